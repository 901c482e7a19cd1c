// Spreadsheet formulas: functions, cell references (relative and $absolute,
// ranges, whole rows and columns, R1C1), sheet names plain or 'quoted',
// strings with doubled quotes, numbers with exponents and percent, TRUE and
// FALSE, error values, operators, {array constants} and structured
// table references.

export var spreadsheet = {
  name: "spreadsheet",
  startState: function () { return { inString: false, inTableRef: 0 }; },
  token: function (stream, state) {
    if (state.inString) {
      while (!stream.eol()) {
        if (stream.next() === "\"") {
          if (stream.eat("\"")) continue;
          state.inString = false;
          break;
        }
      }
      return "string";
    }
    if (state.inTableRef) {
      if (stream.eat("]")) { state.inTableRef--; return "bracket"; }
      if (stream.eat("[")) { state.inTableRef++; return "bracket"; }
      if (stream.match(/^#(?:All|Data|Headers|Totals|This Row)/i)) return "atom";
      if (stream.match(/^(?:[^\[\]']|'.)+/)) return "property";
      stream.next();
      return null;
    }
    if (stream.eatSpace()) return null;
    if (stream.sol() && stream.eat("=")) return "operator";
    if (stream.eat("\"")) { state.inString = true; return spreadsheet.token(stream, state); }
    if (stream.match(/^'(?:[^']|'')*'!/) || stream.match(/^(?:\[[^\]]*\])?[A-Za-z_][\w.]*(?::[A-Za-z_][\w.]*)?!/)) return "type";
    if (stream.match(/^#(?:NULL!|DIV\/0!|VALUE!|REF!|NAME\?|NUM!|N\/A|GETTING_DATA|SPILL!|CALC!)/)) return "atom";
    if (stream.match(/^(?:TRUE|FALSE)(?![\w(.])/i)) return "atom";
    if (stream.match(/^[A-Za-z_\\][\w.]*(?=\s*\()/)) return "builtin";
    if (stream.match(/^R(?:\[-?\d+\]|\d+)?C(?:\[-?\d+\]|\d+)?(?![\w(])/)) return "variable-2";
    if (stream.match(/^\$?[A-Za-z]{1,3}\$?\d+(?![\w(])/) || stream.match(/^\$?[A-Za-z]{1,3}:\$?[A-Za-z]{1,3}(?![\w(])/) ||
        stream.match(/^\$?\d+:\$?\d+(?![\w(])/)) return "variable-2";
    if (stream.match(/^(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][-+]?\d+)?%?/)) return "number";
    if (stream.match(/^[A-Za-z_\\][\w.]*(?=\[)/)) return "variable";
    if (stream.match(/^[A-Za-z_\\][\w.]*/)) return "variable";
    if (stream.match(/^(?:<>|<=|>=|[-+*\/^&=<>%:])/)) return "operator";
    var c = stream.next();
    if (c === "[") { state.inTableRef = 1; return "bracket"; }
    if (c === "(" || c === ")" || c === "{" || c === "}" || c === "]") return "bracket";
    if (c === "," || c === ";") return "punctuation";
    if (c === "@" || c === "#") return "operator";
    return "error";
  },
  languageData: {}
};
