// Oz: keywords, variables (capitalised or `quoted`), atoms (lowercase or
// 'quoted'), strings, characters (&a), numbers (~ for minus, hex, octal,
// binary, floats), operators, % line and /* */ block comments; the name
// after proc {, fun { and class is the one being defined.

function words(s) {
  var set = {};
  var list = s.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var keywords = words("andthen at attr break case catch choice class cond declare define dis do else " +
  "elsecase elseif elseof end export fail feat finally for from fun functor if import in local " +
  "lazy lock meth not of or orelse prepare proc prop raise require return skip then thread try");
var operatorWords = words("div mod andthen orelse");
var atoms = words("true false unit self");
var definers = words("proc fun class functor meth");

function tokenBase(stream, state) {
  if (stream.eatSpace()) return null;
  var ch = stream.peek();

  if (ch === "%") { stream.skipToEnd(); return "comment"; }
  if (stream.match(/^\/\*/)) { state.mode = "comment"; return tokenComment(stream, state); }
  if (ch === '"') { stream.next(); state.mode = "string"; state.quote = '"'; return tokenQuoted(stream, state); }
  if (ch === "'") { stream.next(); state.mode = "atom"; state.quote = "'"; return tokenQuoted(stream, state); }
  if (stream.match(/^&(?:\\(?:[0-7]{3}|x[0-9a-fA-F]{2}|.)|.)/)) return "string";

  if (stream.match(/^~?(?:0[xX][0-9a-fA-F]+|0[bB][01]+|\d+\.\d*(?:[eE]~?\d+)?|\d+)/)) return "number";

  if (stream.match(/^`(?:[^`\\]|\\.)*`/) || stream.match(/^[A-Z]\w*/)) {
    if (state.def) { state.def = false; return "def"; }
    return "variable-2";
  }
  if (stream.match(/^!!?[A-Z]\w*/)) return "variable-2";
  var word = stream.match(/^[a-z]\w*/);
  if (word) {
    var w = word[0];
    if (operatorWords[w] === true) return "operator";
    if (keywords[w] === true) {
      state.def = definers[w] === true || (state.def && w === "lazy");
      return "keyword";
    }
    if (state.def) { state.def = false; return "def"; }
    if (atoms[w] === true) return "keyword";
    return "atom";
  }
  // "proc {Name ...}": the brace keeps the name to come a definition.
  if (ch === "{") { stream.next(); return "bracket"; }
  if (stream.match(/^(?:\.\.\.|\.\.|:=|<-|==|\\=|=<|>=|<:|=:|>:|\\=:|=<:|::|:::|!!|\$|[+\-*\/=<>#@^|.:,~!])/)) {
    state.def = false;
    return "operator";
  }
  stream.next();
  if (/[()\[\]}]/.test(ch)) return "bracket";
  return null;
}

function tokenComment(stream, state) {
  if (stream.skipTo("*/")) { stream.pos += 2; state.mode = null; }
  else stream.skipToEnd();
  return "comment";
}

function tokenQuoted(stream, state) {
  var style = state.mode === "atom" ? "atom" : "string";
  while (!stream.eol()) {
    var ch = stream.next();
    if (ch === state.quote) { state.mode = null; break; }
    if (ch === "\\") stream.next();
  }
  return style;
}

export var oz = {
  name: "oz",
  startState: function () { return { mode: null, quote: "", def: false }; },
  token: function (stream, state) {
    if (state.mode === "comment") return tokenComment(stream, state);
    if (state.mode) return tokenQuoted(stream, state);
    return tokenBase(stream, state);
  },
  languageData: { commentTokens: { line: "%", block: { open: "/*", close: "*/" } } }
};
