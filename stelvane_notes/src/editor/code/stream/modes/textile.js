// Textile markup: block signatures (headings, block quotes, code and
// preformatted blocks, footnotes, extended ".." blocks), list and table
// markers, inline phrase markup (strong, emphasis, deleted, inserted, code,
// citations, spans, super- and subscripts), links, images, attributes and
// HTML tags.

var phrases = [
  [/^\*\*[^\s*](?:[^*]*[^\s*])?\*\*/, "strong"],
  [/^\*[^\s*](?:[^*]*[^\s*])?\*(?![\w*])/, "strong"],
  [/^__[^\s_](?:[^_]*[^\s_])?__/, "em"],
  [/^_[^\s_](?:[^_]*[^\s_])?_(?![\w_])/, "em"],
  [/^-[^\s\-](?:[^\-]*[^\s\-])?-(?![\w\-])/, "deleted"],
  [/^\+[^\s+](?:[^+]*[^\s+])?\+(?![\w+])/, "inserted"],
  [/^@[^@]+@/, "string"],
  [/^\?\?[^?]+\?\?/, "em"],
  [/^\^[^\s^][^^]*\^/, "string-2"],
  [/^~[^\s~][^~]*~/, "string-2"],
  [/^%[^\s%][^%]*%/, "string-2"]
];

function blockStyle(kind) {
  if (kind == "bq") return "quote";
  if (kind == "bc" || kind == "pre" || kind == "notextile") return "string";
  if (kind == "fn") return "comment";
  return null;
}

function inline(stream, state) {
  var ch = stream.peek();
  var base = blockStyle(state.block);
  if (state.block == "bc" || state.block == "pre" || state.block == "notextile") {
    stream.skipToEnd();
    return base;
  }
  if (stream.match(/^==[^=]*==/)) return "string";
  if (ch == "<" && stream.match(/^<\/?[A-Za-z][^>]*>/)) return "tag";
  if (ch == '"' && stream.match(/^"[^"]+":[^\s]*[^\s.,;:!?)]/)) return "link";
  if (ch == "!" && stream.match(/^![^\s!][^!]*!(:[^\s]*[^\s.,;:!?)])?/)) return "link";
  if (ch == "[" && stream.match(/^\[\d+\]/)) return "comment";
  for (var i = 0; i < phrases.length; i++) {
    if (stream.match(phrases[i][0])) return base ? base + " " + phrases[i][1] : phrases[i][1];
  }
  if (ch == "|") {
    stream.next();
    return "operator";
  }
  stream.next();
  stream.eatWhile(/[^*_\-+@?^~%"!\[<|=]/);
  return base;
}

export var textile = {
  name: "textile",
  startState: function () {
    return { block: "", extended: false, header: false };
  },
  blankLine: function (state) {
    if (!state.extended) state.block = "";
    state.header = false;
  },
  token: function (stream, state) {
    if (stream.sol()) {
      state.header = false;
      var sig = stream.match(/^(h[1-6]|bq|bc|pre|p|fn\d+|notextile|table)([<>=]|<>|\([^)]*\)|\{[^}]*\}|\[[^\]]*\])*\.(\.?) /);
      if (sig) {
        var kind = sig[1];
        state.extended = sig[3] == ".";
        if (kind.charAt(0) == "h") {
          state.block = "";
          state.header = true;
        } else if (kind.slice(0, 2) == "fn") {
          state.block = "fn";
        } else if (kind == "p" || kind == "table") {
          state.block = "";
        } else {
          state.block = kind;
        }
        return state.header ? "header" : "keyword";
      }
      if (!state.block) {
        if (stream.match(/^[*#]+ /)) return "keyword";
        if (stream.match(/^(_|\^|~|\\\d*|\/\d*|[<>=]|<>|\([^)]*\)|\{[^}]*\})*\. ?(?=\|)/)) return "attribute";
      }
    }
    if (state.header) {
      var style = inline(stream, state);
      return style ? "header " + style : "header";
    }
    return inline(stream, state);
  }
};
