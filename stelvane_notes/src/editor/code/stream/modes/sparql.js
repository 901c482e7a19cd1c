// SPARQL queries and updates: keywords, built-in functions and aggregates,
// ?variables and $variables, IRIs and prefixed names (the name a PREFIX
// declares marked as its definition), blank nodes, the keyword a, the four
// string forms (long ones carried across lines) with escapes, language tags
// and datatypes, numbers, booleans, operators and # comments.

function words(text) {
  var set = {}, list = text.split(" ");
  for (var i = 0; i < list.length; i++) set[list[i].toLowerCase()] = true;
  return set;
}

var keywords = words("BASE PREFIX SELECT CONSTRUCT DESCRIBE ASK FROM NAMED WHERE ORDER BY ASC DESC LIMIT OFFSET " +
  "DISTINCT REDUCED GROUP HAVING VALUES UNDEF OPTIONAL UNION MINUS GRAPH SERVICE SILENT BIND AS FILTER NOT " +
  "EXISTS IN INSERT DELETE DATA LOAD CLEAR CREATE DROP COPY MOVE ADD TO INTO WITH USING DEFAULT ALL " +
  "SEPARATOR");
var builtins = words("STR LANG LANGMATCHES DATATYPE BOUND IRI URI BNODE RAND ABS CEIL FLOOR ROUND CONCAT STRLEN " +
  "UCASE LCASE ENCODE_FOR_URI CONTAINS STRSTARTS STRENDS STRBEFORE STRAFTER YEAR MONTH DAY HOURS MINUTES " +
  "SECONDS TIMEZONE TZ NOW UUID STRUUID MD5 SHA1 SHA256 SHA384 SHA512 COALESCE IF STRLANG STRDT sameTerm " +
  "isIRI isURI isBLANK isLITERAL isNUMERIC REGEX SUBSTR REPLACE COUNT SUM MIN MAX AVG SAMPLE GROUP_CONCAT " +
  "TRIPLE SUBJECT PREDICATE OBJECT isTRIPLE");

var nameStart = "A-Za-z\\u00C0-\\u00D6\\u00D8-\\u00F6\\u00F8-\\u02FF\\u0370-\\u037D\\u037F-\\u1FFF\\u200C\\u200D\\u2070-\\u218F\\u2C00-\\u2FEF\\u3001-\\uD7FF\\uF900-\\uFDCF\\uFDF0-\\uFFFD";
var nameChar = nameStart + "_0-9\\u00B7\\u0300-\\u036F\\u203F\\u2040\\-";
var localEscape = "%[0-9A-Fa-f]{2}|\\\\[_~.!$&'()*+,;=/?#@%-]";
var prefixedName = new RegExp("^(?:[" + nameStart + "](?:[" + nameChar + ".]*[" + nameChar + "])?)?:" +
  "(?:(?:[" + nameChar + ":]|" + localEscape + ")(?:(?:[" + nameChar + ".:]|" + localEscape + ")*(?:[" + nameChar + ":]|" + localEscape + "))?)?");
var variable = new RegExp("^[?$][" + nameChar.replace("\\-", "") + "]+");
var echar = /^\\(?:[tbnrf"'\\]|u[0-9A-Fa-f]{4}|U[0-9A-Fa-f]{8})/;
var number = /^(?:\d+\.?\d*[eE][+-]?\d+|\.\d+[eE][+-]?\d+|\d*\.\d+|\d+)/;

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

export var sparql = {
  name: "sparql",
  startState: function () { return { string: null, afterLiteral: false, afterType: false, prefixNext: false }; },
  token: function (stream, state) {
    if (state.string) return tokenString(stream, state);
    if (stream.eatSpace()) return null;
    if (stream.match(/^#.*/)) return "comment";
    var afterLiteral = state.afterLiteral, afterType = state.afterType, prefixNext = state.prefixNext;
    state.afterLiteral = state.afterType = state.prefixNext = false;
    if (afterLiteral && stream.match(/^@[a-zA-Z]+(?:-[a-zA-Z0-9]+)*(?:--(?:ltr|rtl))?/)) return "meta";
    if (afterLiteral && stream.match("^^")) { state.afterType = true; return "operator"; }
    if (stream.match(variable)) return "variable-2";
    if (stream.match(/^<[^<>"{}|^`\\\s]*>/)) return afterType ? "type" : "url";
    if (stream.match(/^_:[A-Za-z0-9_\u00C0-\uD7FF](?:[\w.\u00B7\u00C0-\uD7FF-]*[\w\u00B7\u00C0-\uD7FF-])?/)) return "atom";
    var m = stream.match(/^(?:"""|'''|"|')/);
    if (m) {
      state.string = m[0];
      return tokenString(stream, state);
    }
    if (stream.match(prefixedName)) return prefixNext ? "def" : afterType ? "type" : "url";
    var w = stream.match(/^[A-Za-z_][A-Za-z0-9_]*/);
    if (w) {
      var word = w[0].toLowerCase();
      if (word === "prefix") state.prefixNext = true;
      if (keywords.hasOwnProperty(word)) return "keyword";
      if (builtins.hasOwnProperty(word)) return "builtin";
      if (word === "true" || word === "false") return "atom";
      if (w[0] === "a") return "keyword";
      return "error";
    }
    if (stream.match(number)) return "number";
    if (stream.match("<<") || stream.match(">>")) return "bracket";
    if (stream.match(/^(?:\|\||&&|!=|<=|>=|\^\^|[=<>!+\-*\/|^?])/)) return "operator";
    var c = stream.next();
    if (/[{}()\[\]]/.test(c)) return "bracket";
    if (/[.,;]/.test(c)) return "punctuation";
    return "error";
  },
  languageData: { commentTokens: { line: "#" } }
};
