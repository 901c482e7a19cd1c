// Protocol buffer definitions (.proto): keywords, scalar types, options,
// strings with escapes, numbers, and // and /* */ comments.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

function has(set, word) {
  return set.hasOwnProperty(word) && set[word] === true;
}

var keywords = words("syntax edition import weak public package option message enum service rpc returns stream " +
  "oneof map reserved extensions extend to max optional required repeated group");
var types = words("double float int32 int64 uint32 uint64 sint32 sint64 fixed32 fixed64 sfixed32 sfixed64 bool " +
  "string bytes");
var atoms = words("true false inf nan");
var defKeywords = words("message enum service rpc oneof extend group");

function tokenString(quote) {
  return function (stream, state) {
    while (!stream.eol()) {
      var ch = stream.next();
      if (ch == quote) {
        state.tokenize = null;
        return "string";
      }
      if (ch == "\\") stream.next();
    }
    state.tokenize = null;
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

export var protobuf = {
  name: "protobuf",
  startState: function () {
    return { tokenize: null, prevDef: false };
  },
  token: function (stream, state) {
    if (state.tokenize) return state.tokenize(stream, state);
    if (stream.eatSpace()) return null;
    var wasDef = state.prevDef;
    state.prevDef = false;
    if (stream.match("//")) {
      stream.skipToEnd();
      return "comment";
    }
    if (stream.match("/*")) {
      state.tokenize = tokenComment;
      return tokenComment(stream, state);
    }
    if (stream.match(/^[+-]?(?:0[xX][\da-fA-F]+|(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?)/)) return "number";
    var ch = stream.peek();
    if (ch == '"' || ch == "'") {
      stream.next();
      state.tokenize = tokenString(ch);
      return state.tokenize(stream, state);
    }
    if (stream.match(/^[A-Za-z_][\w]*/)) {
      var word = stream.current();
      if (has(keywords, word)) {
        if (has(defKeywords, word)) state.prevDef = true;
        return "keyword";
      }
      if (has(types, word)) return "type";
      if (has(atoms, word)) return "atom";
      if (wasDef) return "def";
      return "variable";
    }
    if (stream.match(/^\.?[A-Za-z_][\w.]*/)) return "variable";
    stream.next();
    if (ch == "=") return "operator";
    return null;
  },
  languageData: { commentTokens: { line: "//", block: { open: "/*", close: "*/" } } }
};
