// Haxe: keywords, @:metadata, #if conditional compilation, ~/regex/ literals,
// 'interpolating $x ${e}' and "plain" strings over lines; and HXML, the
// compiler's build files of -flags and their arguments.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

function has(set, word) {
  return set.hasOwnProperty(word) && set[word] === true;
}

var keywords = words("abstract break case cast catch class continue default do dynamic else enum extends extern " +
  "final for function if implements import in inline interface macro new operator overload override package " +
  "private public return static switch this throw try typedef untyped using var while from to");
var types = words("Int Float String Bool Void Dynamic Array Map Null Any Class Enum EnumValue Iterator Iterable " +
  "UInt Single");
var atoms = words("true false null");
var builtins = words("trace Std Math Reflect Type Sys Lambda StringTools");
var defKeywords = words("class interface enum typedef abstract function var final");
var operatorChars = /[+\-*&%=<>!?|\/~^:]/;
var number = /^(?:0[xX][\da-fA-F_]+|(?:\d[\d_]*(?:\.\d[\d_]*|\.(?![\w.]))?|\.\d[\d_]*)(?:[eE][+-]?\d[\d_]*)?)(?:[iuf](?:8|16|32|64))?/;

function skipBraces(stream) {
  var depth = 0;
  while (!stream.eol()) {
    var c = stream.next();
    if (c == "{") depth++;
    else if (c == "}" && --depth <= 0) return;
  }
}

// A string over lines; single-quoted ones interpolate $x and ${...} ($$ is a
// dollar sign).
function tokenString(quote) {
  var interp = quote == "'";
  return function (stream, state) {
    if (interp && stream.pos == stream.start) {
      if (stream.match(/^\$\{/, false)) { skipBraces(stream); return "variable-2"; }
      if (stream.match(/^\$[A-Za-z_]\w*/)) return "variable-2";
    }
    while (!stream.eol()) {
      var ch = stream.peek();
      if (interp && ch == "$") {
        if (stream.match("$$")) continue;
        if (stream.match(/^\$[\{A-Za-z_]/, false)) return "string";
      }
      stream.next();
      if (ch == quote) {
        state.tokenize = null;
        return "string";
      }
      if (ch == "\\") stream.next();
    }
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

function tokenBase(stream, state, wasDef, afterDot) {
  var ch = stream.next();
  if (ch == "'" || ch == '"') return start(stream, state, tokenString(ch));
  if (ch == "~" && stream.match(/^\/(?:\\.|[^\\\/])*\/[gimsu]*/)) return "string-2";
  if (/\d/.test(ch) || (ch == "." && stream.match(/^\d/, false))) {
    stream.backUp(1);
    if (stream.match(number)) return "number";
    stream.next();
  }
  if (ch == "/") {
    if (stream.eat("*")) return start(stream, state, tokenComment);
    if (stream.eat("/")) { stream.skipToEnd(); return "comment"; }
  }
  if (ch == "#" && stream.match(/^(?:if|elseif|else|end|error|line)\b/)) return "meta";
  if (ch == "@") {
    stream.match(/^:?[\w.]*/);
    return "meta";
  }
  if (ch == ".") {
    if (stream.match("..")) return "operator";
    state.afterDot = true;
    return null;
  }
  if (operatorChars.test(ch)) {
    stream.eatWhile(operatorChars);
    return "operator";
  }
  if (!/[A-Za-z_$\u00a1-\uffff]/.test(ch)) return null;
  stream.eatWhile(/[\w\u00a1-\uffff]/);
  var word = stream.current();
  if (afterDot) return "property";
  if (has(keywords, word)) {
    if (has(defKeywords, word)) state.prevDef = true;
    return "keyword";
  }
  if (has(types, word)) return "type";
  if (has(atoms, word)) return "atom";
  if (has(builtins, word)) return "builtin";
  if (wasDef) return "def";
  if (/^[A-Z]/.test(word) && /[a-z]/.test(word)) return "type";
  return "variable";
}

export var haxe = {
  name: "haxe",
  startState: function () {
    return { tokenize: null, prevDef: false, afterDot: false };
  },
  token: function (stream, state) {
    if (state.tokenize) return state.tokenize(stream, state);
    if (stream.eatSpace()) return null;
    var wasDef = state.prevDef, afterDot = state.afterDot;
    state.prevDef = false;
    state.afterDot = false;
    return tokenBase(stream, state, wasDef, afterDot);
  },
  languageData: { commentTokens: { line: "//", block: { open: "/*", close: "*/" } } }
};

// HXML: one compiler argument a line or several; # starts a comment.
export var hxml = {
  name: "hxml",
  startState: function () {
    return { define: false, defineValue: false };
  },
  token: function (stream, state) {
    if (stream.sol()) state.define = state.defineValue = false;
    if (stream.eatSpace()) return null;
    var ch = stream.peek();
    if (ch == "#") {
      stream.skipToEnd();
      return "comment";
    }
    if (ch == "-" && stream.match(/^--?[A-Za-z][\w-]*/)) {
      state.define = /^(?:-D|--define)$/.test(stream.current());
      return "keyword";
    }
    if (state.define) {
      state.define = false;
      if (stream.match(/^[\w-]+/)) {
        if (stream.match(/^=\S*/, false)) state.defineValue = true;
        return "variable-2";
      }
    }
    if (state.defineValue && stream.match(/^=\S*/)) {
      state.defineValue = false;
      return "string";
    }
    if (stream.match(/^\S+\.hxml\b/)) return "string";
    stream.match(/^\S+/);
    return null;
  },
  languageData: { commentTokens: { line: "#" } }
};
