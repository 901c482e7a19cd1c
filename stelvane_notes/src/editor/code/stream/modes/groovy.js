// Groovy: keywords, annotations, numbers with their type suffixes, and the
// string forms: 'plain', "GString ${x} $a.b", '''/""" multi-line, /slashy/
// and $/dollar slashy/$ strings.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

function has(set, word) {
  return set.hasOwnProperty(word) && set[word] === true;
}

var keywords = words("abstract as assert break case catch class const continue def default do else enum extends " +
  "final finally for goto if implements import in instanceof interface native new non-sealed package permits " +
  "private protected public record return sealed static strictfp super switch synchronized this threadsafe throw " +
  "throws trait transient try var volatile while yield");
var types = words("boolean byte char short int long float double void");
var atoms = words("true false null it");
var builtins = words("println print printf sprintf each eachWithIndex collect find findAll inject with any every " +
  "times upto step");
var defKeywords = words("class interface enum trait record def");
var operatorChars = /[+\-*&%=<>!?|~^:]/;
var number = /^(?:0[xX][\da-fA-F_]+|0[bB][01_]+|(?:\d[\d_]*(?:\.\d[\d_]*)?|\.\d[\d_]*)(?:[eE][+-]?\d[\d_]*)?)[gGlLiIdDfF]?/;

// Skips a balanced {...} (or to the line's end when it does not close).
function skipBraces(stream) {
  var depth = 0;
  while (!stream.eol()) {
    var c = stream.next();
    if (c == "{") depth++;
    else if (c == "}" && --depth <= 0) return;
  }
}

// A string closing on `close`. Interpolating strings show $x.y and ${...} as
// their own tokens. `escape` is the escaping character ("" for none); a
// string that is not multi-line ends with its line.
function tokenString(close, escape, multi, interp) {
  return function (stream, state) {
    if (interp && stream.pos == stream.start) {
      if (stream.match(/^\$\{/, false)) { skipBraces(stream); return "variable-2"; }
      if (stream.match(/^\$[A-Za-z_]\w*(?:\.[A-Za-z_]\w*)*/)) return "variable-2";
    }
    while (!stream.eol()) {
      if (stream.match(close)) {
        state.tokenize = null;
        return "string";
      }
      var ch = stream.peek();
      if (interp && ch == "$" && stream.match(/^\$[\{A-Za-z_]/, false)) return "string";
      stream.next();
      if (escape && ch == escape) stream.next();
    }
    if (!multi) state.tokenize = null;
    return "string";
  };
}

function tokenComment(stream, state) {
  if (stream.skipTo("*/")) {
    stream.match("*/");
    state.tokenize = null;
  } else {
    stream.skipToEnd();
  }
  return "comment";
}

function start(stream, state, tokenizer) {
  state.tokenize = tokenizer;
  return tokenizer(stream, state);
}

// A '/' starts a slashy string where an operand may stand, not after one.
function operandExpected(state) {
  var last = state.last;
  return !(last == "variable" || last == "number" || last == "string" || last == "atom" || last == "property" ||
           last == "def" || last == "type" || last == ")" || last == "]" || last == "}");
}

function tokenBase(stream, state, wasDef, afterDot) {
  if (stream.sol() && stream.match(/^#!/)) { stream.skipToEnd(); return "comment"; }
  if (stream.match("'''")) return start(stream, state, tokenString("'''", "\\", true, false));
  if (stream.match('"""')) return start(stream, state, tokenString('"""', "\\", true, true));
  if (stream.match("$/")) return start(stream, state, tokenString("/$", "$", true, true));
  var ch = stream.next();
  if (ch == "'") return start(stream, state, tokenString("'", "\\", false, false));
  if (ch == '"') return start(stream, state, tokenString('"', "\\", false, true));
  if (/\d/.test(ch) || (ch == "." && stream.match(/^\d/, false))) {
    stream.backUp(1);
    if (stream.match(number)) return "number";
    stream.next();
  }
  if (ch == "/") {
    if (stream.eat("*")) return start(stream, state, tokenComment);
    if (stream.eat("/")) { stream.skipToEnd(); return "comment"; }
    if (operandExpected(state) && !stream.match(/^\s/, false))
      return start(stream, state, tokenString("/", "\\", true, true));
    stream.eat("=");
    return "operator";
  }
  if (ch == "@") {
    if (stream.match("interface")) return "keyword";
    stream.eatWhile(/[\w.]/);
    return "meta";
  }
  if (ch == ".") { state.afterDot = true; return null; }
  if (operatorChars.test(ch)) {
    stream.eatWhile(operatorChars);
    return "operator";
  }
  if (!/[A-Za-z_$\u00a1-\uffff]/.test(ch)) return null;
  stream.eatWhile(/[\w$\u00a1-\uffff]/);
  var word = stream.current();
  if (afterDot) return "property";
  if (has(keywords, word)) {
    if (has(defKeywords, word)) state.prevDef = true;
    return "keyword";
  }
  if (has(types, word)) {
    state.prevDef = true;
    return "type";
  }
  if (has(atoms, word)) return "atom";
  if (has(builtins, word)) return "builtin";
  if (wasDef) return "def";
  if (state.last == "type" && stream.match(/^\s*\(/, false)) return "def";
  if (state.last != "type" && /^[A-Z]/.test(word) && /[a-z]/.test(word)) return "type";
  return "variable";
}

export var groovy = {
  name: "groovy",
  startState: function () {
    return { tokenize: null, prevDef: false, afterDot: false, last: "" };
  },
  token: function (stream, state) {
    if (state.tokenize) {
      var inner = state.tokenize(stream, state);
      state.last = inner;
      return inner;
    }
    if (stream.eatSpace()) return null;
    var wasDef = state.prevDef, afterDot = state.afterDot;
    state.prevDef = false;
    state.afterDot = false;
    var style = tokenBase(stream, state, wasDef, afterDot);
    state.last = style && style != "operator" ? style : stream.current();
    return style;
  },
  languageData: { commentTokens: { line: "//", block: { open: "/*", close: "*/" } } }
};
