// Modelica: keywords, the predefined types and built-in operators and
// functions, class names after their restriction, quoted identifiers,
// strings across lines, numbers, and // and /* */ comments.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var keywords = words(
  "algorithm and annotation block break class connect connector constant constrainedby der discrete each " +
  "else elseif elsewhen encapsulated end enumeration equation expandable extends external final flow for " +
  "function if import impure in initial inner input loop model not operator or outer output package " +
  "parameter partial protected public pure record redeclare replaceable return stream then type when " +
  "while within");

var types = words("Real Integer Boolean String Clock ExternalObject StateSelect AssertionLevel");
var atoms = words("true false time");

var builtins = words(
  "abs acos actualStream asin assert atan atan2 backSample cardinality cat ceil change cos cosh cross " +
  "delay diagonal div edge exp fill floor getInstanceName hold homotopy identity inStream initialState " +
  "integer interval linspace log log10 matrix max min mod ndims noClock noEvent ones outerProduct pre " +
  "previous product reinit rem sample scalar semiLinear shiftSample sign sin sinh size skew smooth " +
  "spatialDistribution sqrt subSample sum superSample symmetric tan tanh terminal terminate transition " +
  "transpose vector zeros");

var defining = words("class model block connector record package function type operator");

function tokenModelica(stream, state) {
  if (state.inComment) {
    if (stream.skipTo("*/")) {
      stream.pos += 2;
      state.inComment = false;
    } else {
      stream.skipToEnd();
    }
    return "comment";
  }
  if (state.inString) {
    var escaped = false;
    while (!stream.eol()) {
      var c = stream.next();
      if (c == "\"" && !escaped) {
        state.inString = false;
        break;
      }
      escaped = !escaped && c == "\\";
    }
    return "string";
  }
  if (stream.eatSpace()) return null;
  var ch = stream.peek();
  if (stream.match("//")) {
    stream.skipToEnd();
    return "comment";
  }
  if (stream.match("/*")) {
    state.inComment = true;
    return tokenModelica(stream, state);
  }
  if (ch == "\"") {
    stream.next();
    state.inString = true;
    return tokenModelica(stream, state);
  }
  if (ch == "'") {
    // Quoted identifiers may hold any character but the quote.
    stream.next();
    while (!stream.eol()) {
      var q = stream.next();
      if (q == "\\") stream.next();
      else if (q == "'") break;
    }
    state.defNext = false;
    return "variable";
  }
  if (stream.match(/^(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?/)) return "number";
  if (/[A-Za-z_]/.test(ch)) {
    stream.eatWhile(/\w/);
    var word = stream.current();
    var last = state.lastWord;
    state.lastWord = word;
    if (keywords[word] === true) {
      // "partial model M", "operator record R": the name follows the last restriction word.
      if (word == "end") state.defNext = false;
      else if (defining[word] === true && last != "end" && last != ".") state.defNext = true;
      return "keyword";
    }
    if (state.defNext) {
      state.defNext = false;
      return "def";
    }
    if (atoms[word] === true) return "atom";
    if (types[word] === true) return "type";
    if (builtins[word] === true && stream.match(/^\s*\(/, false)) return "builtin";
    return "variable";
  }
  stream.next();
  state.defNext = false;
  state.lastWord = ch;
  if (/[()\[\]{}]/.test(ch)) return "bracket";
  if (ch == ".") return stream.eat(/[-+*\/^]/) ? "operator" : null;
  if (/[-+*\/^=<>:]/.test(ch)) {
    stream.eatWhile(/[=>]/);
    return "operator";
  }
  return null;
}

export var modelica = {
  name: "modelica",
  startState: function () {
    return { inComment: false, inString: false, defNext: false, lastWord: "" };
  },
  token: tokenModelica,
  languageData: { commentTokens: { line: "//", block: { open: "/*", close: "*/" } } }
};
