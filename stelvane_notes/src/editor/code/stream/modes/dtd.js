// XML document type definitions: markup declarations (ELEMENT, ATTLIST,
// ENTITY, NOTATION) with declared names, content models, attribute types and
// defaults, parameter and general entity references, literals, comments,
// processing instructions and conditional sections.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) set[list[i]] = true;
  return set;
}

function has(set, word) {
  return Object.prototype.hasOwnProperty.call(set, word);
}

var types = words("CDATA ID IDREF IDREFS ENTITY ENTITIES NMTOKEN NMTOKENS NOTATION");
var reserved = words("EMPTY ANY SYSTEM PUBLIC NDATA INCLUDE IGNORE");

function until(stream, state, end, style) {
  if (stream.skipTo(end)) {
    stream.pos += end.length;
    state.tok = "";
  } else {
    stream.skipToEnd();
  }
  return style;
}

function quoted(stream, state) {
  var ch;
  while ((ch = stream.next()) != null) {
    if (ch === state.quote) {
      state.tok = "";
      break;
    }
  }
  return "string";
}

export var dtd = {
  name: "dtd",
  startState: function () {
    return { tok: "", quote: "", decl: "", nameNext: false, paren: 0 };
  },
  token: function (stream, state) {
    if (state.tok === "comment") return until(stream, state, "-->", "comment");
    if (state.tok === "pi") return until(stream, state, "?>", "meta");
    if (state.tok === "string") return quoted(stream, state);
    if (stream.eatSpace()) return null;
    var ch = stream.peek();
    if (stream.match("<!--")) {
      state.tok = "comment";
      return until(stream, state, "-->", "comment");
    }
    if (stream.match("<?")) {
      state.tok = "pi";
      return until(stream, state, "?>", "meta");
    }
    if (stream.match("<![") || stream.match("]]>")) return "meta";
    if (stream.match(/^<![A-Z]+/)) {
      state.decl = stream.current().slice(2);
      state.nameNext = true;
      state.paren = 0;
      return "keyword";
    }
    if (ch === "\"" || ch === "'") {
      stream.next();
      state.tok = "string";
      state.quote = ch;
      return quoted(stream, state);
    }
    if (stream.match(/^%[\w.:-]+;/)) return "variable-2";
    if (stream.match(/^&(?:#x[\da-fA-F]+|#\d+|[\w.:-]+);/)) return "atom";
    if (stream.match(/^#(?:PCDATA|REQUIRED|IMPLIED|FIXED)\b/)) return "atom";
    if (stream.match(/^[A-Za-z_:][\w.:-]*/)) {
      var word = stream.current();
      if (has(reserved, word)) return "keyword";
      if (state.decl === "") return null;
      if (has(types, word)) return "type";
      if (state.nameNext) {
        state.nameNext = false;
        return "def";
      }
      if (state.decl === "ELEMENT" && state.paren > 0) return "tag";
      if (state.decl === "ATTLIST" && state.paren === 0) return "attribute";
      return null;
    }
    stream.next();
    if (ch === ">") {
      state.decl = "";
      state.paren = 0;
      return "keyword";
    }
    if (ch === "(") state.paren++;
    else if (ch === ")" && state.paren > 0) state.paren--;
    else if (ch === "%" && state.decl === "ENTITY") return "operator";
    else if (ch === "[" && state.decl === "") return "meta";
    if (/[|,?*+]/.test(ch)) return "operator";
    return null;
  },
  languageData: { commentTokens: { block: { open: "<!--", close: "-->" } } }
};
