// Gherkin feature files: the section keywords and their titles, steps
// (Given When Then And But *), @tags, # comments and the # language line,
// doc strings in """ or ``` carried across lines, data tables, <placeholders>,
// and quoted strings and numbers inside steps.

var sectionKeyword = /^(Feature|Business Need|Ability|Rule|Background|Scenario Outline|Scenario Template|Scenario|Example|Examples|Scenarios)(:)/;
var stepKeyword = /^(?:Given|When|Then|And|But)(?=\s)|^\*(?=\s)/;

export var gherkin = {
  name: "gherkin",
  // place: "" | "title" | "step" | "table"; docString: the fence of an open doc string
  startState: function () { return { place: "", docString: null }; },
  token: function (stream, state) {
    if (stream.sol()) state.place = "";
    if (stream.eatSpace()) return null;
    if (state.docString) {
      if (stream.string.slice(0, stream.start).trim() === "" && stream.match(state.docString) && /^\s*$/.test(stream.string.slice(stream.pos))) {
        state.docString = null;
        return "string";
      }
      stream.skipToEnd();
      return "string";
    }
    if (state.place === "" && stream.string.slice(0, stream.pos).trim() === "") {
      if (stream.match(/^#\s*language\s*:.*/)) return "meta";
      if (stream.match(/^#.*/)) return "comment";
      var fence = stream.match(/^("""|```)[\w-]*/);
      if (fence) {
        state.docString = fence[1];
        return "string";
      }
      if (stream.match(sectionKeyword)) { state.place = "title"; return "keyword"; }
      if (stream.match(stepKeyword)) { state.place = "step"; return "keyword"; }
      if (stream.peek() === "|") state.place = "table";
      if (stream.peek() === "@") state.place = "tags";
    }
    if (state.place === "title") { stream.skipToEnd(); return "def"; }
    if (state.place === "tags") {
      if (stream.match(/^@[^\s@]+/)) return "tag";
      if (stream.match(/^#.*/)) return "comment";
      stream.match(/^[^\s@]+/);
      return null;
    }
    if (stream.match(/^<[^>\s][^>]*>/)) return "variable-2";
    if (state.place === "table") {
      if (stream.eat("|")) return "bracket";
      if (stream.match(/^(?:[^|\\<]|\\.)+/)) {
        var cell = stream.current().trim();
        while (stream.current().length && /\s$/.test(stream.current())) stream.backUp(1);
        return /^-?\d+(?:\.\d+)?$/.test(cell) ? "number" : "string";
      }
      stream.next();
      return null;
    }
    if (state.place === "step") {
      if (stream.match(/^"(?:[^"\\]|\\.)*"/) || stream.match(/^'(?:[^'\\]|\\.)*'/)) return "string";
      if (stream.match(/^-?\d+(?:\.\d+)?(?![\w.])/)) return "number";
    }
    stream.match(/^[^\s<"']+/) || stream.next();
    return null;
  },
  languageData: { commentTokens: { line: "#" } }
};
