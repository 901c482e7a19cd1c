// Turtle: @prefix and @base (and their PREFIX and BASE forms), IRIs,
// prefixed names, blank nodes and [ ] lists, ( ) collections, the keyword a,
// << quoted triples >> and {| annotations |}, the four string forms (the
// long ones carried across lines) with escapes,
// language tags and datatypes, numbers, booleans and # comments.
// Predicates read apart from subjects and objects by their place.

var nameStart = "A-Za-z\\u00C0-\\u00D6\\u00D8-\\u00F6\\u00F8-\\u02FF\\u0370-\\u037D\\u037F-\\u1FFF\\u200C\\u200D\\u2070-\\u218F\\u2C00-\\u2FEF\\u3001-\\uD7FF\\uF900-\\uFDCF\\uFDF0-\\uFFFD";
var nameChar = nameStart + "_0-9\\u00B7\\u0300-\\u036F\\u203F\\u2040\\-";
var localEscape = "%[0-9A-Fa-f]{2}|\\\\[_~.!$&'()*+,;=/?#@%-]";
var prefixedName = new RegExp("^(?:[" + nameStart + "](?:[" + nameChar + ".]*[" + nameChar + "])?)?:" +
  "(?:(?:[" + nameChar + ":]|" + localEscape + ")(?:(?:[" + nameChar + ".:]|" + localEscape + ")*(?:[" + nameChar + ":]|" + localEscape + "))?)?");
var echar = /^\\(?:[tbnrf"'\\]|u[0-9A-Fa-f]{4}|U[0-9A-Fa-f]{8})/;
var number = /^[+-]?(?:\d+\.?\d*[eE][+-]?\d+|\.\d+[eE][+-]?\d+|\d*\.\d+|\d+)/;

function tokenString(stream, state) {
  if (stream.pos === stream.start && stream.match(echar)) return "string-2";
  var delim = state.string;
  while (!stream.eol()) {
    if (stream.match(delim)) {
      state.string = null;
      state.afterLiteral = true;
      return "string";
    }
    if (stream.peek() === "\\") return "string";
    stream.next();
  }
  if (delim.length === 1) state.string = null;
  return "string";
}

// The place after a term has been read in `place`.
function advance(place) { return place === 0 ? 1 : 2; }

export var turtle = {
  name: "turtle",
  // place: 0 subject, 1 predicate, 2 object; directive: "" | "prefix" | "base"
  startState: function () { return { place: 0, stack: [], string: null, afterLiteral: false, directive: "", afterType: false }; },
  copyState: function (s) {
    return { place: s.place, stack: s.stack.slice(), string: s.string, afterLiteral: s.afterLiteral,
             directive: s.directive, afterType: s.afterType };
  },
  token: function (stream, state) {
    if (state.string) return tokenString(stream, state);
    if (stream.eatSpace()) return null;
    if (stream.match(/^#.*/)) return "comment";
    var afterLiteral = state.afterLiteral, afterType = state.afterType;
    state.afterLiteral = false;
    state.afterType = false;
    if (afterLiteral && stream.match(/^@[a-zA-Z]+(?:-[a-zA-Z0-9]+)*(?:--(?:ltr|rtl))?/)) return "meta";
    if (afterLiteral && stream.match("^^")) { state.afterType = true; return "operator"; }
    if (stream.match(/^@(?:prefix|base)\b/) || stream.match(/^(?:PREFIX|BASE)(?=\s|$)/i)) {
      state.directive = stream.current().replace("@", "").toLowerCase();
      return "keyword";
    }
    // quoted triples and annotations
    if (stream.match("<<")) { state.stack.push(state.place); state.place = 0; return "bracket"; }
    if (stream.match(">>")) { state.place = advance(state.stack.length ? state.stack.pop() : 0); return "bracket"; }
    if (stream.match("{|")) { state.stack.push(state.place); state.place = 1; return "bracket"; }
    if (stream.match("|}")) { state.place = state.stack.length ? state.stack.pop() : 2; return "bracket"; }
    if (stream.match(/^<[^<>"{}|^`\\\s]*>?/)) {
      if (afterType) return "type";
      if (state.directive) { state.directive = ""; return "url"; }
      var p = state.place;
      state.place = advance(p);
      return p === 1 ? "property" : "url";
    }
    if (stream.match(/^_:[A-Za-z0-9_\u00C0-\uD7FF](?:[\w.\u00B7\u00C0-\uD7FF-]*[\w\u00B7\u00C0-\uD7FF-])?/)) {
      state.place = advance(state.place);
      return "atom";
    }
    var m = stream.match(/^(?:"""|'''|"|')/);
    if (m) {
      state.string = m[0];
      state.place = advance(state.place);
      return tokenString(stream, state);
    }
    if (stream.match(/^(?:true|false)(?![\w:-])/)) { state.place = advance(state.place); return "atom"; }
    if (state.place === 1 && stream.match(/^a(?=[\s<\[("'_]|$)/)) { state.place = 2; return "keyword"; }
    if (stream.match(prefixedName)) {
      if (afterType) return "type";
      if (state.directive === "prefix") return "def";
      var q = state.place;
      state.place = advance(q);
      return q === 1 ? "property" : "url";
    }
    if (stream.match(number)) { state.place = advance(state.place); return "number"; }
    var c = stream.next();
    switch (c) {
      case "[": state.stack.push(state.place); state.place = 1; return "bracket";
      case "(": state.stack.push(state.place); state.place = 2; return "bracket";
      case "]": case ")":
        var was = state.stack.length ? state.stack.pop() : 0;
        state.place = advance(was);
        return "bracket";
      case ";": state.place = 1; return "punctuation";
      case ",": state.place = 2; return "punctuation";
      case ".": state.place = 0; state.directive = ""; state.stack = []; return "punctuation";
    }
    stream.eatWhile(/[^\s.;,\[\]()<"'#]/);
    return "error";
  },
  languageData: { commentTokens: { line: "#" } }
};
