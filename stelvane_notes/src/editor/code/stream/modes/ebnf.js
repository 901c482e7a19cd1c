// EBNF grammars, both the ISO form (= , | - * ; and ., [option], {repeat}
// and their (/ /) and (: :) spellings,
// (* nested comments *), ?special sequences?) and the W3C form (::=,
// [character classes], #xN characters, ? * + after a term, /* comments */):
// rule names where defined, terminals in either quote, numbers and operators.

export var ebnf = {
  name: "ebnf",
  // comment: nesting depth of (* *) comments; block: inside /* */; w3c: a ::= was seen
  startState: function () { return { comment: 0, block: false, special: false, w3c: false }; },
  token: function (stream, state) {
    if (state.comment > 0) {
      while (!stream.eol()) {
        if (stream.match("(*")) state.comment++;
        else if (stream.match("*)")) { if (--state.comment === 0) break; }
        else stream.next();
      }
      return "comment";
    }
    if (state.block) {
      if (stream.skipTo("*/")) { stream.pos += 2; state.block = false; } else stream.skipToEnd();
      return "comment";
    }
    if (state.special) {
      if (stream.skipTo("?")) { stream.next(); state.special = false; } else stream.skipToEnd();
      return "string-2";
    }
    if (stream.eatSpace()) return null;
    if (stream.match("(*")) { state.comment = 1; return ebnf.token(stream, state); }
    if (stream.match("/*")) { state.block = true; return ebnf.token(stream, state); }
    if (stream.match(/^"[^"]*"?/) || stream.match(/^'[^']*'?/)) return "string";
    if (stream.match(/^#x[0-9a-fA-F]+/)) return "number";
    if (state.w3c && stream.match(/^\[\^?(?:[^\]\\]|\\.)*\]?/)) return "string-2";
    if (stream.match(/^\d+/)) return "number";
    if (stream.match("::=")) { state.w3c = true; return "operator"; }
    // ISO names may hold spaces; W3C ones stand side by side
    var name = state.w3c ? stream.match(/^[A-Za-z_][\w-]*/) : stream.match(/^[A-Za-z_][\w-]*(?:[ \t]+[A-Za-z_][\w-]*)*/);
    if (name) {
      var before = stream.string.slice(0, stream.start).trim();
      if ((before === "" || /[;.]$/.test(before)) && /^\s*(?:::=|=)/.test(stream.string.slice(stream.pos))) return "def";
      return "variable";
    }
    if (stream.match(/^<[^>]+>/)) return /^\s*(?:::=|=)/.test(stream.string.slice(stream.pos)) ? "def" : "variable";
    if (!state.w3c && stream.match(/^(?:\(\/|\/\)|\(:|:\))/)) return "bracket";
    if (!state.w3c && stream.eat("?")) { state.special = true; return ebnf.token(stream, state); }
    if (stream.match(/^(?:=|,|\||\/|!|-|\*|\+|\?|;|\.)/)) return "operator";
    if (stream.match(/^[\[\]{}()]/)) return "bracket";
    stream.next();
    return "error";
  },
  languageData: { commentTokens: { block: { open: "(*", close: "*)" } } }
};
