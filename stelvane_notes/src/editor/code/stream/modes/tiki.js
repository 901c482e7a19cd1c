// Tiki wiki markup: headings, lists, rules, tables, title bars, text
// formatting (__ '' === -- -+ +- :: ^ ~~colour:~~), wiki and external links,
// plugins and their parameters, no-parse, preformatted and hidden-comment
// sections, dynamic variables and smileys.

var formats = [
  ["__", "strong"],
  ["''", "em"],
  ["===", "em"],
  ["--", "deleted"],
  ["::", "string-2"]
];

var raws = { np: "string", pp: "string", hc: "comment" };

function readRaw(stream, state) {
  var close = "~/" + state.raw + "~";
  var style = raws[state.raw];
  var at = stream.string.indexOf(close, stream.pos);
  if (at < 0) {
    stream.skipToEnd();
  } else {
    stream.pos = at + close.length;
    state.raw = "";
  }
  return style;
}

function textStyle(state) {
  var parts = [];
  if (state.header) parts.push("header");
  for (var k in state.fmt) if (state.fmt[k]) parts.push(state.fmt[k]);
  return parts.length ? parts.join(" ") : null;
}

export var tiki = {
  name: "tiki",
  startState: function () {
    return { raw: "", header: false, fmt: {}, inPlugin: false };
  },
  copyState: function (s) {
    return { raw: s.raw, header: s.header, fmt: Object.assign({}, s.fmt), inPlugin: s.inPlugin };
  },
  blankLine: function (state) {
    state.fmt = {};
  },
  token: function (stream, state) {
    if (state.raw) return readRaw(stream, state);
    if (stream.sol()) {
      state.header = false;
      if (stream.match(/^!{1,6}[+\-]?/)) {
        state.header = true;
        return "header";
      }
      if (stream.match(/^-{3,}\s*$/)) return "hr";
      if (stream.match(/^[*#+]+/)) return "keyword";
      if (stream.match(/^;[^:]*:/)) return "keyword";
    }
    var open = stream.match(/^~(np|pp|hc)~/);
    if (open) {
      state.raw = open[1];
      return readRaw(stream, state);
    }
    if (state.inPlugin) {
      if (stream.eatSpace()) return null;
      if (stream.match(/^\)?\s*\}/)) {
        state.inPlugin = false;
        return "tag";
      }
      if (stream.match(/^[\w\-]+(?=\s*=)/)) return "attribute";
      if (stream.match(/^"[^"]*"?/) || stream.match(/^'[^']*'?/)) return "string";
      if (stream.eat("=")) return "operator";
      stream.next();
      stream.eatWhile(/[^\s=)}"']/);
      return "string";
    }
    if (stream.match(/^\{[A-Z][A-Z0-9_]*\}/) || stream.match(/^\{[a-z][\w]*\}/)) return "tag";
    if (stream.match(/^\{[A-Z][A-Z0-9_]*\(/) || stream.match(/^\{[a-z][\w]*(?=[\s}])/)) {
      state.inPlugin = true;
      return "tag";
    }
    if (stream.match(/^\(\([^)]*\)\)/)) return "link";
    if (stream.match(/^\[(https?|ftp|mailto):[^\]]*\]/)) return "link";
    if (stream.match(/^\(:[a-z]+:\)/)) return "atom";
    if (stream.match("%%%")) return "operator";
    if (stream.match(/^%[A-Za-z_]\w*%/)) return "variable-2";
    if (stream.match(/^-=[^=]*=-/)) return "header";
    if (stream.match(/^-\+[^+]*\+-/)) return "string";
    if (stream.match(/^~~[#\w]+:/)) {
      state.fmt["~~"] = "string-2";
      return "attribute";
    }
    if (state.fmt["~~"] && stream.match("~~")) {
      state.fmt["~~"] = "";
      return "attribute";
    }
    if (stream.match("||") || stream.match("|")) return "operator";
    for (var i = 0; i < formats.length; i++) {
      var f = formats[i];
      if (stream.match(f[0])) {
        state.fmt[f[0]] = state.fmt[f[0]] ? "" : f[1];
        return f[1];
      }
    }
    stream.next();
    stream.eatWhile(/[^_'=\-:~{(\[%|]/);
    return textStyle(state);
  }
};
