// Eiffel: keywords in any case, class names in capitals, the predefined
// entities, strings and characters with % escapes, verbatim strings across
// lines, numbers in their bases, and -- comments.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var keywords = words(
  "across agent alias all and as assign attached attribute check class convert create debug deferred " +
  "detachable do else elseif end ensure expanded export external feature from frozen if implies inherit " +
  "inspect invariant like local loop not note obsolete old once only or redefine rename require rescue " +
  "retry select separate some then undefine until variant when xor");

var atoms = words("true false void current result precursor");

function tokenVerbatim(stream, state) {
  // The closing line is "]" (or "}") followed by the quote, after optional blanks.
  var rest = stream.string.slice(stream.pos);
  var blanks = rest.length - rest.replace(/^\s+/, "").length;
  if (rest.slice(blanks).indexOf(state.verbatimClose) == 0) {
    stream.pos += blanks + state.verbatimClose.length;
    state.verbatimClose = null;
    return "string";
  }
  stream.skipToEnd();
  return "string";
}

function tokenEiffel(stream, state) {
  if (state.verbatimClose) return tokenVerbatim(stream, state);
  if (stream.eatSpace()) return null;
  var ch = stream.peek();
  if (stream.match("--")) {
    stream.skipToEnd();
    return "comment";
  }
  if (ch == "\"") {
    var open = stream.match(/^"([^"%\[{]*)([\[{])\s*$/);
    if (open) {
      state.verbatimClose = (open[2] == "[" ? "]" : "}") + open[1] + "\"";
      return "string";
    }
    stream.next();
    while (!stream.eol()) {
      var c = stream.next();
      if (c == "%") stream.next();
      else if (c == "\"") break;
    }
    return "string";
  }
  if (ch == "'" && stream.match(/^'(?:%\/\d+\/|%.|[^'%])'/)) return "string";
  if (stream.match(/^0[xX][\da-fA-F_]+/) || stream.match(/^0[cC][0-7_]+/) || stream.match(/^0[bB][01_]+/) ||
      stream.match(/^(?:\d[\d_]*(?:\.[\d_]*)?|\.\d[\d_]*)(?:[eE][+-]?\d+)?/)) return "number";
  if (/[A-Za-z]/.test(ch)) {
    stream.eatWhile(/\w/);
    var word = stream.current();
    var lower = word.toLowerCase();
    var last = state.lastWord;
    state.lastWord = lower;
    var first = /^\s*$/.test(stream.string.slice(0, stream.start));
    if (keywords[lower] === true) {
      if (lower == "feature") {
        state.inFeatures = true;
        state.featureIndent = -1;
      } else if (lower == "invariant" || lower == "end" && first && stream.indentation() == 0) {
        state.inFeatures = false;
      }
      return "keyword";
    }
    if (atoms[lower] === true) return "atom";
    if (last == "class") return "def";
    if (first && state.inFeatures && stream.indentation() > 0) {
      // Feature names stand at the clause's first indentation; bodies go deeper.
      if (state.featureIndent < 0) state.featureIndent = stream.indentation();
      if (stream.indentation() == state.featureIndent) return "def";
    }
    if (/^[A-Z][A-Z0-9_]*$/.test(word)) return "type";
    return "variable";
  }
  stream.next();
  state.lastWord = ch;
  if (/[()\[\]{}]/.test(ch)) return "bracket";
  if (/[-+*\/\\^=<>:~@#|&.]/.test(ch)) {
    if (ch == ".") return null;
    stream.eatWhile(/[=<>\/\\~:]/);
    return "operator";
  }
  return null;
}

export var eiffel = {
  name: "eiffel",
  startState: function () {
    return { verbatimClose: null, lastWord: "", inFeatures: false, featureIndent: -1 };
  },
  token: tokenEiffel,
  languageData: { commentTokens: { line: "--" } }
};
