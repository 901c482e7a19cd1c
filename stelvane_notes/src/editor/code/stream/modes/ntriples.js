// N-Triples: one triple a line - subject, predicate, object and the closing
// dot - with IRIs, blank nodes, literals with their escapes, language tags
// and datatypes, and # comments. A term out of its place reads as an error.

var echar = /^\\(?:[tbnrf"'\\]|u[0-9A-Fa-f]{4}|U[0-9A-Fa-f]{8})/;

export var ntriples = {
  name: "ntriples",
  // place: 0 subject, 1 predicate, 2 object, 3 after the object, 4 after the dot
  startState: function () { return { place: 0, inString: false, afterLiteral: false }; },
  token: function (stream, state) {
    if (stream.sol()) { state.place = 0; state.inString = false; state.afterLiteral = false; }
    if (state.inString) {
      if (stream.match(echar)) return "string-2";
      if (stream.eat("\"")) { state.inString = false; state.place = 3; state.afterLiteral = true; return "string"; }
      if (!stream.match(/^[^"\\]+/)) stream.next();
      return "string";
    }
    if (stream.eatSpace()) return null;
    if (stream.match(/^#.*/)) return "comment";
    var place = state.place, afterLiteral = state.afterLiteral;
    state.afterLiteral = false;
    if (afterLiteral && stream.match(/^@[a-zA-Z]+(?:-[a-zA-Z0-9]+)*(?:--(?:ltr|rtl))?/)) return "meta";
    if (afterLiteral && stream.match("^^")) return "operator";
    if (stream.match(/^<[^<>"{}|^`\\\s]*>?/)) {
      if (place === 3 && stream.string.slice(0, stream.start).trim().slice(-2) === "^^") return "type";
      state.place = place + 1;
      if (place === 1) return "property";
      return place === 0 || place === 2 ? "url" : "error";
    }
    if (stream.match(/^_:[A-Za-z0-9_](?:[\w.-]*[\w-])?/)) {
      state.place = place + 1;
      return place === 0 || place === 2 ? "atom" : "error";
    }
    if (stream.eat("\"")) {
      if (place !== 2) { stream.skipToEnd(); return "error"; }
      state.inString = true;
      stream.match(/^[^"\\]*/);
      if (stream.eat("\"")) { state.inString = false; state.place = 3; state.afterLiteral = true; }
      return "string";
    }
    if (stream.eat(".")) {
      state.place = 4;
      return place === 3 ? "punctuation" : "error";
    }
    stream.match(/^[^\s]+/);
    return "error";
  },
  languageData: { commentTokens: { line: "#" } }
};
