// TiddlyWiki wiki text: headings, lists, block quotes, rules, tables,
// code (inline, fenced and {{{ }}} blocks), formatting ('' // __ ^^ ,, ~~),
// links, transclusions, macros, widgets and HTML tags, comments, pragmas.

var formats = [
  ["''", "strong"],
  ["//", "em"],
  ["__", "em"],
  ["~~", "deleted"],
  ["^^", "string-2"],
  [",,", "string-2"],
  ["@@", "string-2"]
];

function readComment(stream, state) {
  if (stream.skipTo("-->")) {
    stream.pos += 3;
    state.comment = false;
  } else {
    stream.skipToEnd();
  }
  return "comment";
}

// Styles active formatting adds to a run of text.
function textStyle(state) {
  var parts = [];
  if (state.header) parts.push("header");
  if (state.quote) parts.push("quote");
  for (var k in state.fmt) if (state.fmt[k]) parts.push(state.fmt[k]);
  return parts.length ? parts.join(" ") : null;
}

export var tiddlyWiki = {
  name: "tiddlywiki",
  startState: function () {
    return { code: "", comment: false, quote: false, header: false, fmt: {} };
  },
  copyState: function (s) {
    return { code: s.code, comment: s.comment, quote: s.quote, header: s.header, fmt: Object.assign({}, s.fmt) };
  },
  blankLine: function (state) {
    state.fmt = {};
  },
  token: function (stream, state) {
    if (stream.sol()) {
      state.header = false;
      if (state.code) {
        if (stream.match(state.code == "```" ? /^```\s*$/ : /^\}\}\}\s*$/)) {
          state.code = "";
          return "comment";
        }
        stream.skipToEnd();
        return "string";
      }
    }
    if (state.comment) return readComment(stream, state);
    if (stream.sol()) {
      if (stream.match(/^```[\w\-+]*\s*$/)) {
        state.code = "```";
        return "comment";
      }
      if (stream.match(/^\{\{\{\s*$/)) {
        state.code = "{{{";
        return "comment";
      }
      if (stream.match(/^<<<.*/)) {
        state.quote = !state.quote;
        return "quote";
      }
      if (stream.match(/^\\(define|procedure|function|widget|parameters|import|rules|whitespace|end|relink)\b/)) {
        if (stream.match(/^\s+[\w.$\-]+/)) return "keyword";
        return "keyword";
      }
      if (stream.match(/^-{3,}\s*$/)) return "hr";
      var head = stream.match(/^!{1,6}/);
      if (head) {
        state.header = true;
        return "header";
      }
      if (stream.match(/^[*#;:>]+/)) return "keyword";
      if (stream.peek() == "|" && stream.match(/^\|/)) return "operator";
    }
    if (stream.match("<!--")) {
      state.comment = true;
      return readComment(stream, state);
    }
    if (stream.match(/^`[^`]+`/)) return "string";
    if (stream.match(/^\[\[[^\]]*\]\]/)) return "link";
    if (stream.match(/^\[img[^\[]*\[[^\]]*\]\]/)) return "link";
    if (stream.match(/^\{\{\{[^}]*\}\}\}/)) return "variable-2";
    if (stream.match(/^\{\{[^}]*\}\}/)) return "variable-2";
    if (stream.match(/^<<[^>]*>>/)) return "variable-2";
    if (stream.match(/^\$\([\w\-]+\)\$/)) return "variable-2";
    if (stream.match(/^<\/?\$[\w.\-]+/)) {
      state.inTag = true;
      return "tag";
    }
    if (stream.match(/^<\/?[A-Za-z][\w\-]*/)) {
      state.inTag = true;
      return "tag";
    }
    if (state.inTag) {
      if (stream.eatSpace()) return null;
      if (stream.match(/^\/?>/)) {
        state.inTag = false;
        return "tag";
      }
      if (stream.match(/^[\w\-:$]+/)) return "attribute";
      if (stream.match(/^"[^"]*"?/) || stream.match(/^'[^']*'?/) || stream.match(/^\{\{[^}]*\}\}/) ||
          stream.match(/^<<[^>]*>>/)) return "string";
      stream.next();
      return null;
    }
    if (stream.match(/^(https?|ftp|file|mailto):[^\s\]|<>"]*[^\s\]|<>".,;:!?)]/)) return "link";
    for (var i = 0; i < formats.length; i++) {
      var f = formats[i];
      if (stream.match(f[0])) {
        state.fmt[f[0]] = state.fmt[f[0]] ? "" : f[1];
        return f[1];
      }
    }
    if (stream.peek() == "|") {
      stream.next();
      return "operator";
    }
    stream.next();
    stream.eatWhile(/[^'\/_~^,`\[{<$|h@]/);
    return textStyle(state);
  }
};
