// .properties and ini files: # ; and ! comments, [sections], keys and
// their values after = : or white space, escapes (\n, \uXXXX, an escaped
// separator), and a trailing backslash that carries a value onto the next
// line.

export var properties = {
  name: "properties",
  startState: function () { return { inValue: false, continued: false, gap: false, lead: false }; },
  token: function (stream, state) {
    if (stream.sol()) {
      state.inValue = state.continued;
      state.lead = state.continued;
      state.continued = false;
      state.gap = false;
      if (!state.inValue) {
        if (stream.eatSpace()) return null;
        if (stream.match(/^[#;!].*/)) return "comment";
        if (stream.match(/^\[[^\]]*\]?/)) return "header";
      }
    }
    if (!state.inValue) {
      if (stream.eatSpace()) { state.gap = true; return null; }
      if (stream.eat(/[=:]/)) { state.inValue = true; state.lead = true; return "operator"; }
      if (!state.gap) {
        if (stream.match(/^\\(?:u[0-9a-fA-F]{4}|.)/)) return "string-2";
        if (stream.eat("\\")) { state.continued = true; return "string-2"; }
        stream.match(/^[^=:\s\\]+/);
        return "property";
      }
      state.inValue = true;
    }
    if (state.lead && stream.eatSpace()) return null;
    state.lead = false;
    if (stream.eat("\\")) {
      if (stream.eol()) { state.continued = true; return "string-2"; }
      if (!stream.match(/^u[0-9a-fA-F]{4}/)) stream.next();
      return "string-2";
    }
    stream.match(/^[^\\]+/);
    return "string";
  },
  languageData: { commentTokens: { line: "#" } }
};
