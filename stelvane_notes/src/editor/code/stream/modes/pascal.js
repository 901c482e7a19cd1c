// Pascal and Object Pascal: reserved words in any case, standard types and
// routines, strings with doubled quotes and #nn character codes, $hex, &octal
// and %binary numbers, { } (* *) and // comments, and {$...} directives.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var keywords = words(
  "absolute abstract and array as asm assembler begin case cdecl class const constructor default deprecated " +
  "destructor dispinterface div do downto dynamic else end except experimental export exports external " +
  "file finalization finally for forward function generic goto helper if implementation in index " +
  "inherited initialization inline interface is label library message mod nil not object of on operator " +
  "or out overload override packed pascal platform private procedure program property protected public " +
  "published raise read readonly record reintroduce repeat resourcestring safecall sealed self set shl shr " +
  "specialize stdcall stored strict then threadvar to try type unit until uses var virtual while with " +
  "write writeonly xor implements nodefault register reference varargs winapi cppdecl");

var types = words(
  "integer shortint smallint longint int64 byte word longword cardinal qword uint64 nativeint nativeuint " +
  "real single double extended comp currency boolean bytebool wordbool longbool char ansichar widechar " +
  "string shortstring ansistring widestring unicodestring pchar pansichar pwidechar pointer variant text");

var builtins = words(
  "abs addr append arctan assert assign assigned blockread blockwrite chr close concat copy cos dec " +
  "delete dispose eof eoln erase exclude exit exp filepos filesize fillchar frac freemem getmem halt hi " +
  "high inc include insert int ioresult length ln lo low move new odd ord pi pos pred ptr random " +
  "randomize read readln rename reset rewrite round seek setlength sin sizeof sqr sqrt str succ swap " +
  "trunc upcase val write writeln");

var atoms = words("true false nil");
var defining = words("program unit library procedure function constructor destructor property");

function tokenComment(stream, state) {
  var close = state.comment;
  if (stream.skipTo(close)) {
    stream.pos += close.length;
    state.comment = null;
  } else {
    stream.skipToEnd();
  }
  return state.directive ? "meta" : "comment";
}

function tokenPascal(stream, state) {
  if (state.comment) return tokenComment(stream, state);
  if (stream.eatSpace()) return null;
  var ch = stream.peek();
  if (stream.match("//")) {
    stream.skipToEnd();
    return "comment";
  }
  if (ch == "{" || stream.match("(*", false)) {
    var open = ch == "{" ? "{" : "(*";
    state.comment = ch == "{" ? "}" : "*)";
    stream.pos += open.length;
    state.directive = stream.peek() == "$";
    return tokenComment(stream, state);
  }
  if (ch == "'" || ch == "#") {
    // A string is quoted parts and #nn character codes side by side.
    while (true) {
      if (stream.eat("'")) {
        while (!stream.eol()) {
          if (stream.next() == "'") {
            if (stream.peek() == "'") stream.next();
            else break;
          }
        }
      } else if (!stream.match(/^#(?:\$[\da-fA-F]+|\d+)/)) {
        break;
      }
    }
    if (stream.pos == stream.start) {
      stream.next();
      return null;
    }
    return "string";
  }
  if (stream.match(/^\$[\da-fA-F_]+/) || stream.match(/^&[0-7_]+/) || stream.match(/^%[01_]+/)) return "number";
  if (stream.match(/^\d[\d_]*(?:\.\d+(?!\.))?(?:[eE][+-]?\d+)?/)) return "number";
  if (/[A-Za-z_&]/.test(ch)) {
    stream.eat("&");
    stream.eatWhile(/\w/);
    var word = stream.current().toLowerCase();
    var last = state.lastWord;
    state.lastWord = word;
    if (state.defNext) {
      state.defNext = false;
      // TShape.Create: the name after the last dot is the one defined.
      if (stream.peek() == ".") {
        state.defAfterDot = true;
        return "variable";
      }
      return "def";
    }
    // A member after a dot is a name, whatever its spelling.
    if (last == ".") return "variable";
    // A declaration in a type or const section: "TShape = class", "Max = 10".
    if (/^\s*$/.test(stream.string.slice(0, stream.start)) && /^\s*(?:<[\w\s,:]*>)?\s*=(?!=)/.test(stream.string.slice(stream.pos))) {
      return "def";
    }
    if (atoms[word] === true) return "atom";
    if (keywords[word] === true) {
      state.defNext = defining[word] === true && last != "of" && last != "=";
      return "keyword";
    }
    if (types[word] === true) return "type";
    if (builtins[word] === true) return "builtin";
    return "variable";
  }
  stream.next();
  state.defNext = ch == "." && state.defAfterDot;
  state.defAfterDot = false;
  state.lastWord = ch;
  if (/[()\[\]]/.test(ch)) return "bracket";
  if (/[+\-*\/=<>:@^.]/.test(ch)) {
    stream.eatWhile(/[=>.]/);
    return "operator";
  }
  return null;
}

export var pascal = {
  name: "pascal",
  startState: function () {
    return { comment: null, directive: false, defNext: false, defAfterDot: false, lastWord: "" };
  },
  token: tokenPascal,
  languageData: { commentTokens: { line: "//", block: { open: "(*", close: "*)" } } }
};
