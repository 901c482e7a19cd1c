// Asterisk dialplan and configuration files: [context] headers, the
// exten/same/include lines with their patterns, priorities and labels,
// applications, ${variables} and functions, $[ ] expressions, #include and
// #exec lines, ; comments and ;-- --; block comments.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var lineWords = words("exten same include switch ignorepat");

var applications = words(
  "agi answer background bridge busy chanisavail chanspy confbridge congestion dial dictate directory " +
  "disa dumpchan echo exec execif execiftime gosub gosubif goto gotoif gotoiftime hangup log macro " +
  "mixmonitor monitor morsecode musiconhold noop originate page park parkedcall pickup playback " +
  "playtones progress queue read readexten record return ringing saycounted saydigits saynumber " +
  "sayphonetic sendtext senddtmf set setamaflags stackpop system transfer tryexec trysystem verbose " +
  "voicemail voicemailmain wait waitexten waitfornoise waitforsilence while endwhile exitwhile " +
  "continuewhile userevent");

function tokenBlock(stream, state) {
  if (stream.skipTo("--;")) {
    stream.pos += 3;
    state.inBlock = false;
  } else {
    stream.skipToEnd();
  }
  return "comment";
}

function tokenAsterisk(stream, state) {
  if (state.inBlock) return tokenBlock(stream, state);
  if (stream.sol()) {
    state.field = -1;
    state.valueOf = null;
    state.atStart = true;
  }
  if (stream.eatSpace()) return null;
  var ch = stream.peek();
  if (stream.match(";--")) {
    state.inBlock = true;
    return tokenBlock(stream, state);
  }
  if (ch == ";") {
    stream.skipToEnd();
    return "comment";
  }
  if (ch == "\\") {
    stream.next();
    stream.next();
    return "string-2";
  }
  if (state.atStart) {
    if (stream.match(/^\[[^\]]*\]/)) {
      // Template marks and inheritance after the name: [name](!) or [name](tpl).
      stream.match(/^\([^)]*\)/);
      return "header";
    }
    if (stream.match(/^#(?:include|exec|tryinclude)\b/)) {
      stream.skipToEnd();
      return "meta";
    }
    var key = stream.match(/^[\w.\-]+(?=\s*=>?)/);
    if (key) {
      var lower = key[0].toLowerCase();
      if (lineWords[lower] === true) {
        state.valueOf = lower;
        state.field = 0;
        return "keyword";
      }
      state.valueOf = "setting";
      return "property";
    }
  }
  if (stream.match("=>") || ch == "=" && stream.eat("=")) return "operator";
  if (ch == "$" && stream.match(/^\$\{[^}]*\}?/)) return "variable-2";
  if (ch == "$" && stream.match("$[")) return "operator";
  if (ch == "]" && state.valueOf != null) {
    stream.next();
    return "operator";
  }
  if (ch == "\"") {
    stream.next();
    stream.skipTo("\"") ? stream.next() : stream.skipToEnd();
    return "string";
  }
  if (ch == ",") {
    stream.next();
    if (state.field >= 0) state.field++;
    return null;
  }
  if (state.valueOf == "exten" || state.valueOf == "same") {
    if (state.field == 0 && state.valueOf == "exten") {
      // The extension or its pattern.
      stream.match(/^[^,;]+/);
      stream.backUp(stream.current().length - stream.current().replace(/\s+$/, "").length);
      return "string";
    }
    var priorityField = state.valueOf == "exten" ? 1 : 0;
    if (state.field == priorityField) {
      if (stream.match(/^(?:\d+|n|hint|s)(?:[+-]\d+)?/)) {
        stream.match(/^\([\w-]+\)/);
        return "number";
      }
    }
    if (state.field == priorityField + 1) {
      state.field = 99;
      if (stream.match(/^[A-Za-z]\w*/)) return applications[stream.current().toLowerCase()] === true ? "builtin" : "variable";
    }
  }
  if (stream.match(/^[A-Z_][A-Z0-9_]*(?=\()/)) return "builtin";
  if (stream.match(/^-?\d+(?:\.\d+)?(?![\w])/)) return "number";
  if (stream.match(/^[\w.]+/)) return state.valueOf == "setting" ? "string" : null;
  stream.next();
  if (/[()]/.test(ch)) return "bracket";
  if (/[!<>&|+\-*\/%:?]/.test(ch)) return "operator";
  return null;
}

export var asterisk = {
  name: "asterisk",
  startState: function () {
    return { inBlock: false, field: -1, valueOf: null, atStart: true };
  },
  token: function (stream, state) {
    var style = tokenAsterisk(stream, state);
    // Only white space and comments may stand before a line's first word.
    if (style != "comment" && /\S/.test(stream.current())) state.atStart = false;
    return style;
  },
  languageData: { commentTokens: { line: ";", block: { open: ";--", close: "--;" } } }
};
