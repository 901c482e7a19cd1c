// TOML: [tables] and [[arrays of tables]], keys (bare, quoted, dotted),
// the four string forms (multi-line ones carried across lines), escapes,
// integers in decimal, hex, octal and binary, floats with inf and nan,
// booleans, dates and times, arrays and inline tables, # comments.

var dateTime = /^(?:\d{4}-\d{2}-\d{2}(?:[Tt ]\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:[Zz]|[-+]\d{2}:\d{2})?)?|\d{2}:\d{2}:\d{2}(?:\.\d+)?)(?![\w:.-])/;
var number = /^[-+]?(?:0x[0-9a-fA-F](?:_?[0-9a-fA-F])*|0o[0-7](?:_?[0-7])*|0b[01](?:_?[01])*|(?:0|[1-9](?:_?\d)*)(?:\.\d(?:_?\d)*)?(?:[eE][-+]?\d(?:_?\d)*)?|inf|nan)(?![\w.])/;

var tableHeader = /^\[\[?(?:[^\]"'#]|"(?:[^"\\]|\\.)*"|'[^']*')*\]\]?/;

// Inside a string whose delimiter is state.string.
function tokenString(stream, state) {
  var delim = state.string, quote = delim.charAt(0);
  if (quote === "\"" && stream.pos === stream.start && stream.match(/^\\(?:u[0-9a-fA-F]{4}|U[0-9a-fA-F]{8}|x[0-9a-fA-F]{2}|[btnfr"\\e]|\s*$)/)) return "string-2";
  while (!stream.eol()) {
    if (stream.match(delim)) {
      while (delim.length === 3 && stream.match(quote, false) && stream.eat(quote)) {}
      state.string = null;
      return "string";
    }
    if (quote === "\"" && stream.peek() === "\\") return "string";
    stream.next();
  }
  return "string";
}

export var toml = {
  name: "toml",
  startState: function () { return { string: null, nest: [], afterKey: false }; },
  copyState: function (s) { return { string: s.string, nest: s.nest.slice(), afterKey: s.afterKey }; },
  token: function (stream, state) {
    if (stream.sol()) {
      if (state.string && state.string.length === 1) state.string = null;
      if (!state.nest.length) state.afterKey = false;
    }
    if (state.string) return tokenString(stream, state);
    if (stream.eatSpace()) return null;
    if (stream.match(/^#.*/)) return "comment";
    var top = state.nest.length ? state.nest[state.nest.length - 1] : "";
    if (!state.nest.length && !state.afterKey && stream.string.slice(0, stream.pos).trim() === "" &&
        (stream.match(tableHeader)))
      return "header";
    if ((top === "" || top === "{") && !state.afterKey) {
      if (stream.match(/^[A-Za-z0-9_-]+/) || stream.match(/^"(?:[^"\\]|\\.)*"/) || stream.match(/^'[^']*'/)) return "property";
      if (stream.eat(".")) return "punctuation";
    }
    if (stream.eat("=")) { state.afterKey = true; return "operator"; }
    var m = stream.match(/^(?:"""|'''|"|')/);
    if (m) {
      state.string = m[0];
      return tokenString(stream, state);
    }
    if (stream.match(dateTime) || stream.match(number)) return "number";
    if (stream.match(/^(?:true|false)(?![\w-])/)) return "atom";
    var c = stream.next();
    if (c === "[" || c === "{") { state.nest.push(c); state.afterKey = c === "["; return "bracket"; }
    if (c === "]" || c === "}") {
      state.nest.pop();
      state.afterKey = true;
      return "bracket";
    }
    if (c === ",") { if (top === "{") state.afterKey = false; return "punctuation"; }
    stream.eatWhile(/[^\s,\]}#]/);
    return "error";
  },
  languageData: { commentTokens: { line: "#" } }
};
