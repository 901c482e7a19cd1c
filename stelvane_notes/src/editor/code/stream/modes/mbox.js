// Mailbox files: the "From " line that starts each message, header fields
// (folded onto indented lines), addresses, the blank line before the body,
// quoted lines and >From escapes in the body.

var addressOrLink = /^(?:<[^>\s]*>|[\w.+-]+@[\w-]+(?:\.[\w-]+)+|https?:\/\/[^\s>]+)/;

export var mbox = {
  name: "mbox",
  startState: function () { return { inHeaders: false, field: "", seenHeader: false }; },
  token: function (stream, state) {
    if (stream.sol()) {
      if (stream.match(/^From /)) {
        state.inHeaders = true;
        state.field = "From ";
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
        if (stream.match(/^>+From /)) return "string-2";
        if (stream.match(/^>.*/)) return "quote";
      }
    }
    if (stream.eatSpace()) return null;
    if (stream.match(addressOrLink)) return "link";
    if (state.inHeaders) {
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
