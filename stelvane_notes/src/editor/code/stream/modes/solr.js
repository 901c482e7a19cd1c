// Solr query syntax: field:value terms, AND OR NOT and TO, + and - marks,
// phrases, proximity and fuzzy ~, boosts ^, wildcards, [inclusive] and
// {exclusive} ranges, /regular expressions/, escapes, {!local params} and
// grouping.

var termChar = /^(?:[^\s+\-&|!(){}\[\]^"~*?:\\\/]|\\.)+/;

export var solr = {
  name: "solr",
  startState: function () { return { inPhrase: false, inRange: 0 }; },
  token: function (stream, state) {
    if (state.inPhrase) {
      while (!stream.eol()) {
        var ch = stream.next();
        if (ch === "\\") { stream.next(); continue; }
        if (ch === "\"") { state.inPhrase = false; break; }
      }
      return "string";
    }
    if (stream.eatSpace()) return null;
    if (stream.match(/^\{![^}]*\}?/)) return "meta";
    if (stream.eat("\"")) { state.inPhrase = true; return solr.token(stream, state); }
    if (stream.match(/^\/(?:[^\/\\]|\\.)*\/?/)) return "string-2";
    if (stream.match(/^(?:AND|OR|NOT|TO)(?![^\s()\[\]{}])/)) return "keyword";
    if (stream.match(/^(?:&&|\|\||!)/)) return "operator";
    if (stream.match(/^[+\-](?=\S)/)) return "operator";
    if (stream.match(/^[~^](?:\d+(?:\.\d+)?)?/)) return "operator";
    var c = stream.peek();
    if (c === "[" || c === "{") { stream.next(); state.inRange++; return "bracket"; }
    if (c === "]" || c === "}") { stream.next(); if (state.inRange) state.inRange--; return "bracket"; }
    if (c === "(" || c === ")") { stream.next(); return "bracket"; }
    if (stream.match(/^[*?]+/)) return "atom";
    var field = stream.match(/^((?:[^\s+\-&|!(){}\[\]^"~*?:\\\/]|\\.)+)(?=:)/);
    if (field) return "property";
    if (stream.eat(":")) return "operator";
    if (stream.match(/^-?\d+(?:\.\d+)?(?=[\s)\]}~^]|$)/)) return "number";
    if (stream.match(termChar)) {
      if (stream.match(/^[*?]/, false)) { stream.match(/^(?:[*?]|[^\s+&|!(){}\[\]^"~:\\\/])*/); return "atom"; }
      return null;
    }
    stream.next();
    return "error";
  },
  languageData: {}
};
