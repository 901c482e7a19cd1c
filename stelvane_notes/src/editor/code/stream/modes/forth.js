// Forth: words split on white space, the standard control and defining
// words, the name each definition makes, the core words, numbers in the
// current and prefixed bases, ." s" c" abort" strings, and \ and ( ) comments.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var control = words(
  "if else then begin until while repeat again do ?do loop +loop leave unloop exit recurse case of endof " +
  "endcase ; ;code does> immediate postpone literal 2literal sliteral [ ] ['] [char] [compile] [if] " +
  "[else] [then] [defined] [undefined] :noname execute catch throw abort quit bye ahead cs-pick cs-roll [: ;] " +
  "{: :}");

// Words that take the next word as the name they define.
var defining = words(
  ": variable 2variable fvariable constant 2constant fconstant value 2value fvalue create defer marker " +
  "buffer: synonym field: +field cfield: ffield: begin-structure code to is action-of");

var core = words(
  "! # #> #s ' * */ */mod + +! , - . .r .s / /mod 0< 0<> 0= 0> 1+ 1- 2! 2* 2/ 2@ 2drop 2dup 2over 2rot " +
  "2swap 2>r 2r> 2r@ < <# <> = > >body >in >number >r ?dup @ abs accept align aligned allot and base bl c! " +
  "c, c@ cell+ cells char char+ chars cmove cmove> count cr decimal depth drop dup emit environment? erase " +
  "evaluate false fill find fm/mod here hex hold i j key lshift max min mod move negate nip or over pad " +
  "parse parse-name pick refill r> r@ roll rot -rot rshift s>d sign sm/rem source space spaces state swap " +
  "true tuck type u. u.r u< u> um* um/mod unused within word words xor invert f! f@ f+ f- f* f/ f. fdrop " +
  "fdup fswap fover allocate free resize open-file close-file read-file write-file read-line write-line " +
  "include included require");

// Words that read text up to a delimiter, with that delimiter.
var parsing = { ".\"": "\"", "s\"": "\"", "c\"": "\"", "abort\"": "\"", "s\\\"": "\"", ".(": ")" };

function tokenForth(stream, state) {
  if (state.inParen) {
    if (stream.skipTo(")")) {
      stream.next();
      state.inParen = false;
    } else {
      stream.skipToEnd();
    }
    return "comment";
  }
  if (stream.eatSpace()) return null;
  stream.eatWhile(/\S/);
  var word = stream.current();
  var lower = word.toLowerCase();
  if (state.defNext) {
    state.defNext = false;
    return "def";
  }
  if (lower == "\\") {
    stream.skipToEnd();
    return "comment";
  }
  if (lower == "(") {
    state.inParen = true;
    return tokenForth(stream, state);
  }
  var close = parsing[lower];
  if (typeof close == "string") {
    // The text starts after one blank; s\" allows backslash escapes.
    var escapes = lower == "s\\\"";
    while (!stream.eol()) {
      var c = stream.next();
      if (escapes && c == "\\") stream.next();
      else if (c == close) break;
    }
    return lower == ".(" ? "comment" : "string";
  }
  if (lower == "char" || lower == "[char]") {
    state.charNext = true;
    return "builtin";
  }
  if (state.charNext) {
    state.charNext = false;
    return "string";
  }
  // The base changes only when HEX or DECIMAL runs, not inside a definition.
  if (lower == ":" || lower == ":noname" || lower == "]") state.compiling = true;
  else if (lower == ";" || lower == "[") state.compiling = false;
  else if (!state.compiling && lower == "hex") state.hex = true;
  else if (!state.compiling && lower == "decimal") state.hex = false;
  if (defining[lower] === true) {
    state.defNext = true;
    return "keyword";
  }
  if (control[lower] === true) return "keyword";
  if (core[lower] === true) return "builtin";
  // Numbers: decimal, #decimal, $hex, %binary, doubles ending in ".", floats, 'c'.
  if (/^-?\d+\.?$/.test(word) || /^#-?\d+\.?$/.test(word) || /^\$-?[\da-f]+\.?$/i.test(word) || /^-?0x[\da-f]+$/i.test(word) ||
      /^%-?[01]+\.?$/.test(word) || state.hex && /^-?[\da-f]+\.?$/i.test(word) ||
      /^-?\d+(?:\.\d*)?[eE][+-]?\d*$/.test(word) || /^'.'$/.test(word)) {
    return "number";
  }
  return "variable";
}

export var forth = {
  name: "forth",
  startState: function () {
    return { inParen: false, defNext: false, charNext: false, hex: false, compiling: false };
  },
  token: tokenForth,
  languageData: { commentTokens: { line: "\\", block: { open: "(", close: ")" } } }
};
