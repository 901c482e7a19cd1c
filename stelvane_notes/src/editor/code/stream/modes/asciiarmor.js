// OpenPGP ASCII armour: the BEGIN and END lines, armour headers (Version,
// Comment, Hash...), the radix-64 body and its =checksum line, and the text of
// a cleartext-signed message with its dash-escaped lines. Text outside any
// armour reads as a comment.

var armorLine = /^-----(BEGIN|END) PGP (MESSAGE(?:, PART \d+(?:\/\d+)?)?|PUBLIC KEY BLOCK|PRIVATE KEY BLOCK|SIGNATURE|SIGNED MESSAGE|ARMORED FILE)-----\s*$/;
var knownHeaders = /^(?:Version|Comment|MessageID|Hash|Charset)$/;

export var asciiArmor = {
  name: "asciiarmor",
  // place: "top" | "headers" | "body" | "clear"; clear: the armour opened a signed text
  startState: function () { return { place: "top", clear: false, type: "" }; },
  token: function (stream, state) {
    var line = stream.string;
    if (stream.sol()) {
      var m = armorLine.exec(line);
      if (m) {
        stream.skipToEnd();
        if (m[1] === "BEGIN") {
          state.type = m[2];
          state.clear = m[2] === "SIGNED MESSAGE";
          state.place = "headers";
        } else {
          var ok = state.place === "body" && state.type === m[2];
          state.place = "top";
          return ok ? "tag" : "tag error";
        }
        return "tag";
      }
      if (/^-----(?:BEGIN|END) /.test(line)) { stream.skipToEnd(); return "error"; }
    }
    if (state.place === "headers") {
      var h = stream.match(/^([^:\s]+)(: )/, false);
      if (h && stream.sol()) {
        stream.pos += h[1].length;
        return knownHeaders.test(h[1]) ? "keyword" : "variable";
      }
      if (stream.match(/^: /)) return "operator";
      if (!stream.sol()) { stream.skipToEnd(); return "string"; }
      // no blank line before the body: read it as body text
      state.place = state.clear ? "clear" : "body";
    }
    if (state.place === "clear") {
      if (stream.sol() && stream.match(/^- /)) return "meta";
      stream.skipToEnd();
      return null;
    }
    if (state.place === "body") {
      stream.skipToEnd();
      if (/^=[A-Za-z0-9+\/]{4}\s*$/.test(line)) return "number";
      return /^[A-Za-z0-9+\/=\s]*$/.test(line) ? null : "error";
    }
    stream.skipToEnd();
    return "comment";
  },
  blankLine: function (state) {
    if (state.place === "headers") state.place = state.clear ? "clear" : "body";
  },
  languageData: {}
};
