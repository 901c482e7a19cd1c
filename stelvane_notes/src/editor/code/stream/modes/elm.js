// Elm: keywords, nested block and doc comments, strings (triple-quoted ones
// across lines), characters, numbers, types and qualified names, operators;
// a name at the start of a line is the one being defined, and so is the
// name after type, type alias and port.

function words(s) {
  var set = {};
  var list = s.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var keywords = words("if then else case of let in type alias module exposing import as port where " +
  "effect command subscription infix");
var reservedOps = words("= : -> | \\ .. _");
var basics = words("identity always not xor modBy remainderBy abs negate sqrt clamp min max compare " +
  "toFloat round floor ceiling truncate fst snd never");

function tokenBase(stream, state) {
  var atLineStart = stream.pos === 0;
  if (stream.eatSpace()) return null;
  var ch = stream.peek();

  if (stream.match(/^\{-/)) { state.mode = "comment"; state.depth = 1; return tokenComment(stream, state); }
  if (stream.match(/^--/)) { stream.skipToEnd(); return "comment"; }

  if (stream.match(/^"""/)) { state.mode = "long"; return tokenLong(stream, state); }
  if (ch === '"') {
    stream.next();
    while (!stream.eol()) {
      var c = stream.next();
      if (c === "\\") stream.next();
      else if (c === '"') break;
    }
    return "string";
  }
  if (stream.match(/^'(?:[^'\\]|\\(?:u\{[0-9a-fA-F]+\}|[nrt\\"']))'/)) return "string";

  if (stream.match(/^0x[0-9a-fA-F]+/) || stream.match(/^\d+(?:\.\d+)?(?:[eE][+\-]?\d+)?/)) return "number";

  var def = state.def;
  state.def = false;
  if (stream.match(/^(?:[A-Z]\w*\.)+[a-z_]\w*/)) return "variable";
  if (stream.match(/^(?:[A-Z]\w*\.)*[A-Z]\w*/)) return def ? "def" : "type";
  var word = stream.match(/^[a-z_]\w*/);
  if (word) {
    if (keywords[word[0]] === true) {
      state.def = word[0] === "type" || word[0] === "port" || (def && word[0] === "alias");
      return "keyword";
    }
    if (def) return "def";
    if (word[0] === "_") return "keyword";
    if (atLineStart) return "def";
    if (basics[word[0]] === true) return "builtin";
    return "variable";
  }
  if (stream.match(/^\.[a-z]\w*/)) return "property";

  var op = stream.match(/^[!#$%&*+.\/<=>?@\\^|\-~:]+/);
  if (op) return reservedOps[op[0]] === true ? "keyword" : "operator";
  stream.next();
  if (/[()\[\]{}]/.test(ch)) return "bracket";
  return null;
}

function tokenComment(stream, state) {
  while (!stream.eol()) {
    if (stream.match(/^\{-/)) state.depth++;
    else if (stream.match(/^-\}/)) {
      state.depth--;
      if (state.depth === 0) { state.mode = null; break; }
    } else stream.next();
  }
  return "comment";
}

function tokenLong(stream, state) {
  while (!stream.eol()) {
    if (stream.match(/^"""/)) { state.mode = null; break; }
    if (stream.next() === "\\") stream.next();
  }
  return "string";
}

export var elm = {
  name: "elm",
  startState: function () { return { mode: null, depth: 0, def: false }; },
  token: function (stream, state) {
    if (state.mode === "comment") return tokenComment(stream, state);
    if (state.mode === "long") return tokenLong(stream, state);
    return tokenBase(stream, state);
  },
  languageData: { commentTokens: { line: "--", block: { open: "{-", close: "-}" } } }
};
