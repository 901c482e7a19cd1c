// D: keywords and basic types, @attributes, nesting /+ +/ comments, and the
// string forms: escaped, r"" and `wysiwyg`, x"hex", q"(delimited)", q"EOS"
// heredocs and q{token strings}, with their c/w/d suffixes.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

function has(set, word) {
  return set.hasOwnProperty(word) && set[word] === true;
}

var keywords = words("abstract alias align asm assert auto body break case cast catch class const continue " +
  "debug default delegate delete deprecated do else enum export extern final finally for foreach foreach_reverse " +
  "function goto if immutable import in inout interface invariant is lazy macro mixin module new nothrow out " +
  "override package pragma private protected public pure ref return scope shared static struct super switch " +
  "synchronized template this throw try typeid typeof union unittest version while with __gshared __traits " +
  "__vector __parameters");
var types = words("bool byte ubyte short ushort int uint long ulong cent ucent char wchar dchar float double real " +
  "ifloat idouble ireal cfloat cdouble creal void string wstring dstring size_t ptrdiff_t noreturn");
var atoms = words("true false null");
var builtins = words("__FILE__ __FILE_FULL_PATH__ __MODULE__ __LINE__ __FUNCTION__ __PRETTY_FUNCTION__ __DATE__ " +
  "__TIME__ __TIMESTAMP__ __VENDOR__ __VERSION__ __EOF__ writeln writefln write writef");
var defKeywords = words("class struct interface union enum template alias module");
var operatorChars = /[+\-*&%=<>!?|\/~^:$]/;
var number = /^(?:0[xX][\da-fA-F_]+(?:\.[\da-fA-F_]*)?(?:[pP][+-]?\d+)?|0[bB][01_]+|(?:\d[\d_]*(?:\.\d[\d_]*|\.(?![\w.]))?|\.\d[\d_]*)(?:[eE][+-]?\d[\d_]*)?)(?:[LuUfFi]{1,3})?/;

// A string closing on `close`, backslash escapes when `escapes`, then an
// optional c, w or d suffix. D strings may run over lines.
function tokenString(close, escapes) {
  return function (stream, state) {
    while (!stream.eol()) {
      if (stream.match(close)) {
        stream.eat(/[cwd]/);
        state.tokenize = null;
        return "string";
      }
      var ch = stream.next();
      if (escapes && ch == "\\") stream.next();
    }
    return "string";
  };
}

// q"EOS ... EOS": the closing identifier starts a line.
function tokenHeredoc(ident) {
  return function (stream, state) {
    if (stream.sol() && stream.match(ident + '"')) {
      state.tokenize = null;
      return "string";
    }
    stream.skipToEnd();
    return "string";
  };
}

// q{ tokens }: balanced braces, over lines.
function tokenTokenString(stream, state) {
  while (!stream.eol()) {
    var ch = stream.next();
    if (ch == "{") state.braces++;
    else if (ch == "}" && --state.braces == 0) {
      state.tokenize = null;
      return "string";
    }
  }
  return "string";
}

function tokenBlockComment(stream, state) {
  if (stream.skipTo("*/")) {
    stream.match("*/");
    state.tokenize = null;
  } else {
    stream.skipToEnd();
  }
  return "comment";
}

function tokenNestedComment(stream, state) {
  while (!stream.eol()) {
    if (stream.match("+/")) {
      if (--state.depth == 0) {
        state.tokenize = null;
        return "comment";
      }
    } else if (stream.match("/+")) {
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
  if (stream.match(/^q"([([{<])/)) {
    var open = stream.current().charAt(2);
    var close = { "(": ")", "[": "]", "{": "}", "<": ">" }[open];
    return start(stream, state, tokenString(close + '"', false));
  }
  var heredoc = stream.match(/^q"([A-Za-z_]\w*)$/);
  if (heredoc) { state.tokenize = tokenHeredoc(heredoc[1]); return "string"; }
  if (stream.match(/^q"(.)/)) return start(stream, state, tokenString(stream.current().charAt(2) + '"', false));
  if (stream.match("q{")) { state.braces = 1; return start(stream, state, tokenTokenString); }
  if (stream.match(/^[rx]"/)) return start(stream, state, tokenString('"', false));
  if (stream.sol() && stream.match(/^#!/)) {
    stream.skipToEnd();
    return "comment";
  }
  var ch = stream.next();
  if (ch == '"') return start(stream, state, tokenString('"', true));
  if (ch == "`") return start(stream, state, tokenString("`", false));
  if (ch == "'") {
    stream.match(/^(?:\\(?:u[\da-fA-F]{4}|U[\da-fA-F]{8}|x[\da-fA-F]{2}|&\w+;|.)|[^\\'])'?/);
    return "string";
  }
  if (/\d/.test(ch) || (ch == "." && stream.match(/^\d/, false))) {
    stream.backUp(1);
    if (stream.match(number)) return "number";
    stream.next();
  }
  if (ch == "/") {
    if (stream.eat("*")) return start(stream, state, tokenBlockComment);
    if (stream.eat("+")) { state.depth = 1; return start(stream, state, tokenNestedComment); }
    if (stream.eat("/")) { stream.skipToEnd(); return "comment"; }
  }
  if (ch == "@") {
    stream.eatWhile(/[\w.]/);
    return "meta";
  }
  if (ch == "#" && stream.match(/^line\b/)) {
    stream.skipToEnd();
    return "meta";
  }
  if (ch == ".") { state.afterDot = true; return null; }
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
  if (has(types, word)) return "type";
  if (has(atoms, word)) return "atom";
  if (has(builtins, word)) return "builtin";
  if (wasDef) return "def";
  if ((state.last == "type" || state.last == "variable") && stream.match(/^\s*\(/, false)) return "def";
  return "variable";
}

export var d = {
  name: "d",
  startState: function () {
    return { tokenize: null, depth: 0, braces: 0, prevDef: false, afterDot: false, last: "" };
  },
  token: function (stream, state) {
    if (state.tokenize) return state.tokenize(stream, state);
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
