// Diffs, unified, context and normal: file headers, hunk ranges, added, removed and
// changed lines. Inside a unified hunk the line counts of its range are
// followed, so a removed line that starts with "--" is not read as a header.

function hunkCount(text) { return text === undefined ? 1 : parseInt(text, 10); }

export var diff = {
  name: "diff",
  startState: function () { return { oldLeft: 0, newLeft: 0, context: false }; },
  token: function (stream, state) {
    var line = stream.string;
    stream.skipToEnd();
    var c = line.charAt(0);
    if (state.oldLeft > 0 || state.newLeft > 0) {
      if (c === "+") { state.newLeft--; return "inserted"; }
      if (c === "-") { state.oldLeft--; return "deleted"; }
      if (c === "\\") return "comment";
      if (c === " " || line === "") { state.oldLeft--; state.newLeft--; return null; }
      state.oldLeft = state.newLeft = 0;
    }
    var hunk = /^@@ -\d+(?:,(\d+))? \+\d+(?:,(\d+))? @@/.exec(line);
    if (hunk) {
      state.oldLeft = hunkCount(hunk[1]);
      state.newLeft = hunkCount(hunk[2]);
      state.context = false;
      return "meta";
    }
    if (/^@@@* /.test(line)) return "meta";
    if (/^\d+(?:,\d+)?[acd]\d+(?:,\d+)?$/.test(line) || line === "---") return "meta";
    if (/^\*{15}/.test(line)) { state.context = true; return "meta"; }
    if (state.context && /^(?:\*\*\*|---) \d+(?:,\d+)? (?:\*\*\*\*|----)$/.test(line)) return "meta";
    if (/^(?:\+\+\+|---|\*\*\*) /.test(line)) return "header";
    if (/^(?:diff |index |Index: |Only in |Binary files |(?:new|deleted) file mode |(?:old|new) mode |similarity index |rename (?:from|to) |copy (?:from|to) )/.test(line)) return "header";
    if (/^={10,}$/.test(line)) return "header";
    if (c === "+" || c === ">") return "inserted";
    if (c === "-" || c === "<") return "deleted";
    if (c === "!") return "changed";
    if (c === "\\") return "comment";
    return null;
  },
  // A blank context line whose leading space was trimmed.
  blankLine: function (state) {
    if (state.oldLeft > 0 || state.newLeft > 0) { state.oldLeft--; state.newLeft--; }
  },
  languageData: {}
};
