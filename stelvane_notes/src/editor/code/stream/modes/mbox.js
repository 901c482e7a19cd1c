// Mailbox files: the "From " line that starts each message, header fields
// (folded onto indented lines), addresses, the blank line before the body,
// quoted lines and >From escapes in the body, and the MIME boundary lines
// a Content-Type names, with the part headers after each.

var addressOrLink = /^(?:<[^>\s]*>|[\w.+-]+@[\w-]+(?:\.[\w-]+)+|https?:\/\/[^\s>]+)/;

export var mbox = {
  name: "mbox",
  startState: function () { return { inHeaders: false, field: "", boundaries: [] }; },
  copyState: function (s) { return { inHeaders: s.inHeaders, field: s.field, boundaries: s.boundaries.slice() }; },
  token: function (stream, state) {
    if (stream.sol()) {
      if (stream.match(/^From /)) {
        state.inHeaders = true;
        state.field = "From ";
        state.boundaries = [];
        return "keyword";
      }
      if (state.inHeaders) {
        var m = stream.match(/^([!-9;-~]+)(?=:)/);
        if (m) {
          state.field = m[1].toLowerCase();
          return "atom";
        }
        if (!/^[ \t]/.test(stream.string)) state.inHeaders = false;
      } else {
        for (var i = 0; i < state.boundaries.length; i++) {
          var mark = "--" + state.boundaries[i];
          if (stream.string === mark || stream.string === mark + "--" ||
              stream.string.slice(0, mark.length) === mark && /^(?:--)?\s*$/.test(stream.string.slice(mark.length))) {
            stream.skipToEnd();
            if (!/--\s*$/.test(stream.string.slice(mark.length))) { state.inHeaders = true; state.field = ""; }
            return "meta";
          }
        }
        if (stream.match(/^>+From /)) return "string-2";
        if (stream.match(/^>.*/)) return "quote";
      }
    }
    if (stream.eatSpace()) return null;
    if (stream.match(addressOrLink)) return "link";
    if (state.inHeaders) {
      var b = stream.match(/^boundary=(?:"([^"]+)"|([^\s";]+))/i);
      if (b) {
        state.boundaries.push(b[1] || b[2]);
        return "string";
      }
      if (state.field === "From ") { stream.skipToEnd(); return "string"; }
      if (stream.eat(":") && stream.pos === stream.string.indexOf(":") + 1) return "operator";
      if (stream.eat(/[,;]/)) return "punctuation";
      if (state.field === "subject") { stream.skipToEnd(); return "header"; }
      stream.match(/^[^\s<@,;]+/) || stream.next();
      return "string";
    }
    stream.match(/^[^\s<]+/) || stream.next();
    return null;
  },
  blankLine: function (state) { state.inHeaders = false; },
  languageData: {}
};
