// Pig Latin scripts: operators and keywords (case-insensitive), types,
// built-in functions, strings, numbers with their suffixes, line and block
// comments, parameters ($name) and field positions ($0).

function words(s) {
  var set = {};
  var list = s.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var keywords = words("all and any are arrange as asc assert by cache cat cd cogroup copy cp cross cube define desc " +
  "describe distinct dump eval exec explain filter flatten foreach full generate group if illustrate import " +
  "in inner input into is join kill left limit load ls matches mkdir mv not onschema or order outer output " +
  "parallel partition pwd quit register returns right rm rmf rollup run sample set ship split stderr stdin " +
  "stdout store stream then through union using void when case else end rank dense sh fs history");
var types = words("boolean int long float double chararray bytearray biginteger bigdecimal datetime tuple bag map");
var builtins = words("avg bagtostring bagtotuple bloom concat count count_star diff isempty max min plucktuple size " +
  "subtract sum tokenize abs acos asin atan cbrt ceil cos cosh exp floor log log10 random round round_to sin sinh " +
  "sqrt tan tanh endswith equalsignorecase indexof last_index_of lcfirst lower ltrim regex_extract " +
  "regex_extract_all regex_search replace rtrim sprintf startswith strsplit strsplittobag substring trim ucfirst " +
  "upper uniqueid totuple tobag tomap top currenttime getday getmonth getyear todate tostring " +
  "binstorage jsonloader jsonstorage pigstorage pigdump textloader avrostorage orcstorage hbasestorage");
var atoms = words("true false null");

function readComment(stream, state) {
  if (stream.skipTo("*/")) {
    stream.pos += 2;
    state.comment = false;
  } else {
    stream.skipToEnd();
  }
  return "comment";
}

export var pig = {
  name: "pig",
  startState: function () {
    return { comment: false };
  },
  token: function (stream, state) {
    if (state.comment) return readComment(stream, state);
    if (stream.eatSpace()) return null;
    var ch = stream.peek();
    if (stream.match("--")) {
      stream.skipToEnd();
      return "comment";
    }
    if (stream.match("/*")) {
      state.comment = true;
      return readComment(stream, state);
    }
    if (ch == "'" || ch == '"' || ch == "`") {
      stream.next();
      var c;
      while ((c = stream.next()) != null) {
        if (c == "\\") stream.next();
        else if (c == ch) break;
      }
      return ch == "`" ? "string-2" : "string";
    }
    if (stream.match(/^\$\d+/)) return "variable-2";
    if (stream.match(/^\$[A-Za-z_]\w*/) || stream.match(/^\$\{[^}]*\}?/)) return "variable-2";
    if (stream.match(/^0x[0-9a-f]+/i) || stream.match(/^\d+(\.\d*)?(e[+-]?\d+)?[lf]?/i) ||
        stream.match(/^\.\d+(e[+-]?\d+)?f?/i)) return "number";
    if (stream.match(/^[A-Za-z_][\w]*/)) {
      var w = stream.current().toLowerCase();
      if (atoms[w] === true) return "atom";
      if (keywords[w] === true) return "keyword";
      if (types[w] === true) return "type";
      if (builtins[w] === true && stream.match(/^\s*\(/, false)) return "builtin";
      return "variable";
    }
    if (stream.match(/^(==|!=|<=|>=|::|[<>=+\-*\/%?:!#])/)) return "operator";
    stream.next();
    return null;
  },
  languageData: { commentTokens: { line: "--", block: { open: "/*", close: "*/" } } }
};
