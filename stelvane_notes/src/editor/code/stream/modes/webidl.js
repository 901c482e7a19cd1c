// Web IDL: definitions and their keywords, the built-in types, [extended
// attributes], operations, strings, numbers and both comment forms.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

function has(set, word) {
  return set.hasOwnProperty(word) && set[word] === true;
}

var keywords = words("async attribute callback const constructor deleter dictionary enum getter includes inherit " +
  "interface iterable legacycaller maplike mixin namespace optional or partial readonly required setlike setter static " +
  "stringifier typedef unrestricted");
var types = words("any bigint boolean byte double float long object octet short undefined unsigned void DOMString " +
  "ByteString USVString Promise sequence record FrozenArray ObservableArray ArrayBuffer SharedArrayBuffer " +
  "DataView Int8Array Int16Array Int32Array Uint8Array Uint16Array Uint32Array Uint8ClampedArray BigInt64Array " +
  "BigUint64Array Float16Array Float32Array Float64Array ArrayBufferView BufferSource AllowSharedBufferSource " +
  "DOMHighResTimeStamp EventHandler Function VoidFunction");
var atoms = words("true false null Infinity NaN");
var defKeywords = words("interface mixin dictionary enum callback namespace");

function tokenComment(stream, state) {
  if (stream.skipTo("*/")) {
    stream.match("*/");
    state.inComment = false;
  } else {
    stream.skipToEnd();
  }
  return "comment";
}

export var webIDL = {
  name: "webidl",
  startState: function () {
    return { inComment: false, inAttributes: 0, prevDef: false };
  },
  token: function (stream, state) {
    if (state.inComment) return tokenComment(stream, state);
    if (stream.eatSpace()) return null;
    var wasDef = state.prevDef;
    state.prevDef = false;
    if (stream.match("//")) {
      stream.skipToEnd();
      return "comment";
    }
    if (stream.match("/*")) {
      state.inComment = true;
      return tokenComment(stream, state);
    }
    if (stream.match(/^"[^"]*"?/)) return "string";
    if (stream.match(/^-?(?:0[xX][\da-fA-F]+|(?:\d+\.\d*|\.\d+|\d+)(?:[eE][+-]?\d+)?|Infinity)/)) return "number";
    if (stream.match(/^_?[A-Za-z][\w-]*/)) {
      var word = stream.current();
      if (state.inAttributes > 0) return "meta";
      if (has(keywords, word)) {
        if (has(defKeywords, word)) state.prevDef = true;
        return "keyword";
      }
      if (has(types, word)) return "type";
      if (has(atoms, word)) return "atom";
      if (wasDef || stream.match(/^\s*\(/, false)) return "def";
      return "variable";
    }
    var ch = stream.next();
    if (ch == "[") state.inAttributes++;
    else if (ch == "]" && state.inAttributes > 0) state.inAttributes--;
    else if (ch == "=" || ch == "?" || ch == "<" || ch == ">" || ch == ":") return "operator";
    else if (ch == "." && stream.match("..")) return "operator";
    return null;
  },
  languageData: { commentTokens: { line: "//", block: { open: "/*", close: "*/" } } }
};
