// Visual Basic .NET: keywords in any case, data types, ' and REM comments,
// strings with doubled quotes and "c" character literals, #date# literals,
// &H/&O/&B numbers with type suffixes, and # preprocessor lines.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var keywords = words(
  "addhandler addressof alias and andalso as byref byval call case catch cbool cbyte cchar cdate cdbl " +
  "cdec cint class clng cobj const continue csbyte cshort csng cstr ctype cuint culng cushort declare " +
  "default delegate dim directcast do each else elseif end endif enum erase error event exit finally for " +
  "friend function get gettype getxmlnamespace global gosub goto handles if implements imports in " +
  "inherits interface is isnot let lib like loop me mod module mustinherit mustoverride mybase myclass " +
  "nameof namespace narrowing new next not notinheritable notoverridable of on operator option optional " +
  "or orelse out overloads overridable overrides paramarray partial private property protected public " +
  "raiseevent readonly redim removehandler resume return select set shadows shared static step stop " +
  "structure sub synclock then throw to try trycast typeof using when while widening with withevents " +
  "writeonly xor yield async await iterator preserve assembly compare distinct explicit infer off strict " +
  "until");

var types = words("boolean byte char date decimal double integer long object sbyte short single string " +
  "uinteger ulong ushort variant");

var atoms = words("true false nothing");
var defining = words("sub function class module structure interface enum namespace property event " +
  "delegate operator");
var noDefAfter = words("end exit continue");
var typeAfter = words("as of new inherits implements");

function tokenVb(stream, state) {
  if (stream.sol()) state.lastWord = "";
  if (stream.eatSpace()) return null;
  var ch = stream.peek();
  if (ch == "'" || ch == "\u2018" || ch == "\u2019") {
    stream.skipToEnd();
    return "comment";
  }
  if (stream.match(/^rem(?=\s|$)/i)) {
    stream.skipToEnd();
    return "comment";
  }
  if (ch == "#") {
    if (stream.match(/^#\s*(?:if|elseif|else|end|const|region|externalsource|disable|enable)\b/i)) {
      stream.skipToEnd();
      return "meta";
    }
    if (stream.match(/^#[^#\n]*#/)) return "number";
  }
  if (ch == "$" && stream.match(/^\$"/)) {
    // An interpolated string: {expressions} inside stay part of it.
    while (!stream.eol()) {
      var c = stream.next();
      if (c == "{") stream.skipTo("}");
      else if (c == "\"") {
        if (stream.peek() == "\"") stream.next();
        else break;
      }
    }
    return "string";
  }
  if (ch == "\"" || ch == "\u201c" || ch == "\u201d") {
    stream.next();
    while (!stream.eol()) {
      if (/["\u201c\u201d]/.test(stream.next())) {
        if (/["\u201c\u201d]/.test(stream.peek())) stream.next();
        else break;
      }
    }
    stream.match(/^c\b/i);
    return "string";
  }
  if (stream.match(/^&[hH][\da-fA-F_]+/) || stream.match(/^&[oO][0-7_]+/) || stream.match(/^&[bB][01_]+/) ||
      stream.match(/^(?:\d[\d_]*(?:\.\d+)?|\.\d+)(?:[eE][+-]?\d+)?/)) {
    stream.match(/^(?:US|UI|UL|[SILDFR]|[%&@!#])(?!\w)/i);
    return "number";
  }
  if (ch == "<" && stream.match(/^<\s*(?:assembly:\s*)?[A-Z]\w*(?:\([^)]*\))?\s*>/)) return "meta";
  if (ch == "[" && stream.match(/^\[[^\]]+\]/)) return "variable";
  if (/[A-Za-z_]/.test(ch)) {
    stream.eatWhile(/\w/);
    var word = stream.current().toLowerCase();
    // A member after a dot is a name, whatever its spelling.
    if (stream.start > 0 && stream.string.charAt(stream.start - 1) == ".") {
      state.lastWord = word;
      return "variable";
    }
    var last = state.lastWord;
    state.lastWord = word;
    if (state.defNext) {
      state.defNext = false;
      if (keywords[word] !== true) return "def";
    }
    if (atoms[word] === true) return "atom";
    if (types[word] === true) return "type";
    // A class named after As, Of, New, Inherits or Implements.
    if (typeAfter[last] === true && keywords[word] !== true) return "type";
    if (keywords[word] === true) {
      if (defining[word] === true && noDefAfter[last] !== true) state.defNext = true;
      return "keyword";
    }
    return "variable";
  }
  stream.next();
  state.defNext = false;
  if (/[()\[\]{}]/.test(ch)) return "bracket";
  if (/[+\-*\/\\=<>&^:]/.test(ch)) {
    stream.eatWhile(/[=<>]/);
    return "operator";
  }
  return null;
}

export var vb = {
  name: "vb",
  startState: function () {
    return { defNext: false, lastWord: "" };
  },
  token: tokenVb,
  languageData: { commentTokens: { line: "'" } }
};
