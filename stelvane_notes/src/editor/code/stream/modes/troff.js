// troff and manual-page sources: request and macro lines, section headings,
// comments, escapes (fonts, sizes, special characters, strings, registers,
// macro arguments), quoted arguments and numbers on request lines.

function escape(stream) {
  // The backslash is read; one escape follows. Inside a macro body the
  // backslash is doubled (copy mode) and the escape still reads as one.
  while (stream.match(/^\\(?=[\\fFs*ngk$(\[])/)) {}
  var ch = stream.next();
  if (ch == null) return "string-2";
  if (ch == "f" || ch == "F") {
    if (!stream.match(/^\[[^\]]*\]/)) stream.match(/^\(../) || stream.next();
    return "attribute";
  }
  if (ch == "s") {
    stream.match(/^[+-]?(\d\d?|\(\d\d|\[\d+\]|'\d+')/);
    return "attribute";
  }
  if (ch == "*" || ch == "n" || ch == "g" || ch == "k") {
    if (ch == "n") stream.eat(/[+-]/);
    if (!stream.match(/^\[[^\]]*\]/)) stream.match(/^\(../) || stream.next();
    return "variable-2";
  }
  if (ch == "$") {
    stream.match(/^(\d|\*|@|\(\d\d|\[\d+\])/);
    return "variable-2";
  }
  if (ch == "(") {
    stream.next();
    stream.next();
    return "string-2";
  }
  if (ch == "[") {
    stream.skipTo("]") ? stream.next() : stream.skipToEnd();
    return "string-2";
  }
  if (/[hvwlLbDoXZNARVYxuS]/.test(ch) && stream.peek() == "'") {
    stream.next();
    stream.skipTo("'") ? stream.next() : stream.skipToEnd();
    return "string-2";
  }
  return "string-2";
}

export var troff = {
  name: "troff",
  startState: function () {
    return { request: false, heading: false, defNext: false, inQuote: false };
  },
  token: function (stream, state) {
    if (stream.sol()) {
      state.request = false;
      state.heading = false;
      state.inQuote = false;
      if (stream.match(/^[.']\s*\\"/) || stream.match(/^[.']\s*\\#/)) {
        stream.skipToEnd();
        return "comment";
      }
      var req = stream.match(/^[.']\s*([A-Za-z0-9_]+|\.)/);
      if (req) {
        state.request = true;
        var name = req[1];
        if (name == "SH" || name == "SS" || name == "NH" || name == "Sh" || name == "Ss") state.heading = true;
        if (/^(de|de1|dei|am|am1|ami|ds|ds1|as|as1|nr|rn|rm|rr|alias|als)$/.test(name)) {
          if (stream.match(/^\s+[^\s\\]/, false)) state.defNext = true;
        }
        return "keyword";
      }
    }
    if (stream.match('\\"') || stream.match("\\#")) {
      stream.skipToEnd();
      return "comment";
    }
    if (stream.eat("\\")) return escape(stream);
    if (stream.eatSpace()) return null;
    if (state.defNext) {
      state.defNext = false;
      stream.eatWhile(/[^\s\\]/);
      return "def";
    }
    if (state.heading) {
      stream.eatWhile(/[^\\]/);
      return "header";
    }
    if (state.request) {
      if (state.inQuote || stream.eat('"')) {
        state.inQuote = true;
        while (!stream.eol()) {
          if (stream.peek() == "\\") break;
          if (stream.next() == '"') {
            if (stream.peek() == '"') {
              stream.next();
            } else {
              state.inQuote = false;
              break;
            }
          }
        }
        return "string";
      }
      if (stream.match(/^[+-]?\d+(\.\d+)?[icpPmnuvMs]?(?![\w])/)) return "number";
    }
    stream.next();
    stream.eatWhile(/[^\\\s"]/);
    return null;
  },
  languageData: { commentTokens: { line: '.\\"' } }
};
