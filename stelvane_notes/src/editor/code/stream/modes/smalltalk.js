// Smalltalk: pseudo-variables, globals and classes, keyword selectors,
// binary selectors, assignment and return, block parameters and
// temporaries, symbols, characters ($a), strings and "comments" across
// lines, radix, scaled and exponent numbers, literal arrays, pragmas; the
// symbol after subclass: is the class being defined.

function words(s) {
  var set = {};
  var list = s.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var pseudo = words("self super thisContext");
var atoms = words("nil true false");

function tokenBase(stream, state) {
  var firstOnLine = /^\s*$/.test(stream.string.substring(0, stream.pos));
  if (stream.eatSpace()) return null;
  var ch = stream.peek();
  // A block's start, or the bar after its parameters, may open temporaries.
  var prev = state.prev;
  state.prev = null;

  // "| a b |" at the start of a method or block declares temporaries.
  if (ch === "|") {
    if (state.temps) { stream.next(); state.temps = false; return "operator"; }
    if (prev === "param") { stream.next(); state.prev = "open"; return "operator"; }
    if ((firstOnLine || prev === "open") && stream.match(/^\|(?:\s*[a-zA-Z_]\w*)*\s*\|/, false)) {
      stream.next();
      state.temps = true;
      return "operator";
    }
  }

  if (ch === '"') { stream.next(); state.mode = "comment"; return tokenQuoted(stream, state); }
  if (ch === "'") { stream.next(); state.mode = "string"; return tokenQuoted(stream, state); }
  if (stream.match(/^\$[\s\S]/)) return "string-2";

  if (stream.match(/^#(?:\(|\[|\{)/)) return "bracket";
  if (stream.match(/^#'(?:[^']|'')*'/) || stream.match(/^#(?:[a-zA-Z_]\w*:)+(?:[a-zA-Z_]\w*)?/) ||
      stream.match(/^#[a-zA-Z_]\w*/) || stream.match(/^#[~!@%&*\-+=|\\<>,?\/]+/)) {
    if (state.def) { state.def = false; return "def"; }
    return "atom";
  }

  if (stream.match(/^\d+r-?[0-9A-Z]+(?:\.[0-9A-Z]+)?(?:e-?\d+)?/) ||
      stream.match(/^\d+(?:\.\d+)?(?:[edq]-?\d+)?(?:s\d*)?/)) return "number";

  if (firstOnLine && stream.match(/^<[a-z]\w*:?[^>]*>/)) return "meta";

  if (stream.match(/^:[a-zA-Z_]\w*/)) { state.prev = "param"; return "def"; }
  var word = stream.match(/^[a-zA-Z_]\w*/);
  if (word) {
    var w = word[0];
    if (state.temps) return "def";
    if (stream.match(/^:(?!=)/)) {
      state.def = w === "subclass";
      return "variable-2";
    }
    if (pseudo[w] === true) return "keyword";
    if (atoms[w] === true) return "atom";
    if (/^[A-Z]/.test(w)) return "type";
    return "variable";
  }
  if (stream.match(/^(?::=|_(?!\w))/)) return "operator";
  if (ch === "^") { stream.next(); return "keyword"; }
  if (stream.match(/^[~!@%&*\-+=|\\<>,?\/]+/)) return "operator";
  stream.next();
  if (ch === "[") state.prev = "open";
  if (/[()\[\]{}]/.test(ch)) return "bracket";
  return null;
}

// Comments and strings run across lines; '' inside a string is a quote.
function tokenQuoted(stream, state) {
  var style = state.mode === "comment" ? "comment" : "string";
  var close = state.mode === "comment" ? '"' : "'";
  while (!stream.eol()) {
    if (stream.next() === close) {
      if (close === "'" && stream.eat("'")) continue;
      state.mode = null;
      break;
    }
  }
  return style;
}

export var smalltalk = {
  name: "smalltalk",
  startState: function () { return { mode: null, def: false, temps: false, prev: null }; },
  token: function (stream, state) {
    if (state.mode) return tokenQuoted(stream, state);
    return tokenBase(stream, state);
  },
  languageData: { commentTokens: { block: { open: "\"", close: "\"" } } }
};
