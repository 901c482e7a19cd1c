// Swift: keywords, #directives, @attributes, #/regex/# literals, nesting /* */ comments, numbers
// in all four bases, and strings: "\(interpolated)", """multi-line""" and
// #"extended"# delimiters.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

function has(set, word) {
  return set.hasOwnProperty(word) && set[word] === true;
}

var keywords = words("associatedtype borrowing class consuming deinit enum extension fileprivate func import init " +
  "inout internal let nonisolated open operator private precedencegroup protocol public rethrows static struct " +
  "subscript typealias var break case catch continue default defer do else fallthrough for guard if in repeat " +
  "return throw switch where while as await is throws try associativity async convenience didSet dynamic final " +
  "get indirect infix lazy left mutating none nonmutating optional override package postfix precedence prefix " +
  "required right set some any unowned weak willSet actor macro isolated consume copy each discard");
var atoms = words("true false nil self Self super");
var types = words("Int Int8 Int16 Int32 Int64 UInt UInt8 UInt16 UInt32 UInt64 Float Double Bool String Character " +
  "Array Dictionary Set Optional Result Void Never Any AnyObject Error Type Protocol");
var builtins = words("print debugPrint assert assertionFailure precondition fatalError min max abs stride zip " +
  "type dump repeatElement swap");
var defKeywords = words("func class struct enum protocol extension typealias let var actor associatedtype macro " +
  "precedencegroup case");
var operatorChars = /[+\-*&%=<>!?|\/~^]/;
var number = /^(?:0b[01][01_]*|0o[0-7][0-7_]*|0x[\da-fA-F][\da-fA-F_]*(?:\.[\da-fA-F][\da-fA-F_]*)?(?:[pP][+-]?\d[\d_]*)?|\d[\d_]*(?:\.\d[\d_]*)?(?:[eE][+-]?\d[\d_]*)?)/;

// Skips \( ... ) with its nested parentheses, on this line.
function skipParens(stream) {
  var depth = 0;
  while (!stream.eol()) {
    var c = stream.next();
    if (c == "(") depth++;
    else if (c == ")" && --depth <= 0) return;
  }
}

// A string closing on `close` (quotes and then `hashes` #s); its escapes and
// interpolations start with a backslash and the same #s.
function tokenString(close, hashes, multi) {
  var escape = "\\" + hashes;
  return function (stream, state) {
    if (stream.pos == stream.start && stream.match(escape + "(", false)) {
      stream.match(escape);
      skipParens(stream);
      return "variable-2";
    }
    while (!stream.eol()) {
      if (stream.match(close + hashes)) {
        state.tokenize = null;
        return "string";
      }
      if (stream.match(escape + "(", false)) return "string";
      if (stream.match(escape)) {
        stream.next();
        continue;
      }
      stream.next();
    }
    if (!multi) state.tokenize = null;
    return "string";
  };
}

function tokenComment(stream, state) {
  while (!stream.eol()) {
    if (stream.match("*/")) {
      if (--state.depth == 0) {
        state.tokenize = null;
        return "comment";
      }
    } else if (stream.match("/*")) {
      state.depth++;
    } else {
      stream.next();
    }
  }
  return "comment";
}

function start(stream, state, tokenizer) {
  state.tokenize = tokenizer;
  return tokenizer(stream, state);
}

function tokenBase(stream, state, wasDef, afterDot) {
  var raw = stream.match(/^(#+)("""|")/);
  if (raw) return start(stream, state, tokenString(raw[2], raw[1], raw[2].length == 3));
  if (stream.match('"""')) return start(stream, state, tokenString('"""', "", true));
  var ch = stream.next();
  if (ch == '"') return start(stream, state, tokenString('"', "", false));
  if (/\d/.test(ch)) {
    stream.backUp(1);
    stream.match(number);
    return "number";
  }
  if (ch == "/") {
    if (stream.eat("/")) { stream.skipToEnd(); return "comment"; }
    if (stream.eat("*")) { state.depth = 1; return start(stream, state, tokenComment); }
  }
  if (ch == "#") {
    if (stream.match(/^\/(?:\\.|[^\\])*?\/#/)) return "string-2";
    stream.eatWhile(/\w/);
    return "meta";
  }
  if (ch == "@") {
    stream.eatWhile(/\w/);
    return "meta";
  }
  if (ch == "`") {
    stream.match(/^[^`]*`?/);
    return wasDef ? "def" : "variable";
  }
  if (ch == "$" && stream.match(/^\d+/)) return "variable-2";
  if (ch == ".") {
    if (stream.match(/^\.[.<]?/)) return "operator";
    state.afterDot = true;
    return null;
  }
  if (operatorChars.test(ch)) {
    stream.eatWhile(operatorChars);
    return "operator";
  }
  if (!/[A-Za-z_\u00a1-\uffff]/.test(ch)) return null;
  stream.eatWhile(/[\w\u00a1-\uffff]/);
  var word = stream.current();
  if (afterDot) return "property";
  if (has(keywords, word)) {
    if (has(defKeywords, word)) state.prevDef = true;
    return "keyword";
  }
  if (has(atoms, word)) return "atom";
  if (wasDef) return "def";
  if (has(types, word)) return "type";
  if (has(builtins, word)) return "builtin";
  if (/^[A-Z]/.test(word)) return "type";
  return "variable";
}

export var swift = {
  name: "swift",
  startState: function () {
    return { tokenize: null, depth: 0, prevDef: false, afterDot: false };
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
