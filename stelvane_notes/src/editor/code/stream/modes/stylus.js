// Stylus style sheets: indented selector lines, properties with or without
// a colon, variable assignments, mixin and function definitions, keywords
// (if, unless, for...in, return), at-rules, {interpolation}, values (colours,
// numbers with units, strings), and // and /* */ comments.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) set[list[i]] = true;
  return set;
}

function has(set, word) {
  return Object.prototype.hasOwnProperty.call(set, word);
}

var tags = words(
  "a abbr address area article aside audio b base bdi bdo blockquote body br button canvas caption cite code col " +
  "colgroup data datalist dd del details dfn dialog div dl dt em embed fieldset figcaption figure footer form h1 h2 " +
  "h3 h4 h5 h6 head header hgroup hr html i iframe img input ins kbd label legend li link main map mark menu meta " +
  "meter nav noscript object ol optgroup option output p param picture pre progress q rp rt ruby s samp script " +
  "section select slot small source span strong style sub summary sup svg table tbody td template textarea tfoot " +
  "th thead time title tr track u ul var video wbr path circle rect g line polygon polyline ellipse text tspan"
);
var properties = words(
  "align-content align-items align-self animation animation-delay animation-duration animation-name aspect-ratio " +
  "background background-color background-image background-position background-repeat background-size border " +
  "border-bottom border-collapse border-color border-left border-radius border-right border-spacing border-style " +
  "border-top border-width bottom box-shadow box-sizing clear clip color column-gap columns content cursor " +
  "direction display fill filter flex flex-basis flex-direction flex-flow flex-grow flex-shrink flex-wrap float " +
  "font font-family font-size font-style font-variant font-weight gap grid grid-area grid-column grid-row " +
  "grid-template-areas grid-template-columns grid-template-rows height inset justify-content justify-items " +
  "justify-self left letter-spacing line-height list-style margin margin-bottom margin-left margin-right " +
  "margin-top max-height max-width min-height min-width object-fit opacity order outline overflow overflow-x " +
  "overflow-y padding padding-bottom padding-left padding-right padding-top place-items pointer-events position " +
  "resize right row-gap stroke table-layout text-align text-decoration text-indent text-overflow text-shadow " +
  "text-transform top transform transform-origin transition transition-duration transition-property user-select " +
  "vertical-align visibility white-space width will-change word-break word-spacing word-wrap z-index zoom src"
);
var values = words(
  "absolute auto baseline block bold bolder border-box both bottom capitalize center collapse column contain " +
  "content-box cover dashed dotted double ease ease-in ease-in-out ease-out ellipsis fixed flex flex-end " +
  "flex-start grid hidden inherit initial inline inline-block inline-flex italic left lighter linear lowercase " +
  "middle no-repeat none normal nowrap pointer relative repeat right row scroll solid space-around " +
  "space-between static sticky stretch table top transparent underline unset uppercase visible wrap " +
  "currentcolor sans-serif serif monospace"
);
var colors = words(
  "aqua black blue fuchsia gray green grey lime maroon navy olive orange purple red silver teal white yellow " +
  "pink brown gold indigo violet cyan magenta coral crimson khaki salmon tomato turquoise"
);
var keywords = words("if else unless for in return and or not is isnt defined");
var atoms = words("true false null");

function quoted(stream, state) {
  var escaped = false, ch;
  while ((ch = stream.next()) != null) {
    if (ch === state.quote && !escaped) {
      state.tok = "";
      return "string";
    }
    escaped = !escaped && ch === "\\";
  }
  if (!escaped) state.tok = "";
  return "string";
}

// How a line's first word reads: "selector", "property", "variable" or "call".
function lineKind(stream, word) {
  var rest = stream.string.slice(stream.pos).replace(/\/\/.*$/, "");
  if (/^\s*[?:+\-*\/]?=(?!=)/.test(rest)) return "variable";
  if (/^\(/.test(rest)) return "call";
  if (/[{,]\s*$/.test(rest)) return "selector";
  if (/^\s*:\s/.test(rest) || (/^:?\s+\S/.test(rest) && (has(properties, word) || /^-[a-z]+-/.test(word))))
    return "property";
  if (has(tags, word) || rest === "" || /^[\s.#:\[>~+&]/.test(rest)) return "selector";
  return "property";
}

function valueWord(stream, word) {
  if (has(atoms, word)) return "atom";
  if (has(keywords, word)) return "keyword";
  if (stream.peek() === "(") return "builtin";
  var lower = word.toLowerCase();
  if (has(values, lower) || has(colors, lower) || /^-[a-z]+-/.test(lower)) return "keyword";
  return "variable";
}

export var stylus = {
  name: "stylus",
  startState: function () {
    return { tok: "", quote: "", kind: "" };
  },
  token: function (stream, state) {
    if (state.tok === "comment") {
      if (stream.skipTo("*/")) {
        stream.pos += 2;
        state.tok = "";
      } else {
        stream.skipToEnd();
      }
      return "comment";
    }
    if (state.tok === "string") return quoted(stream, state);
    if (stream.sol()) state.kind = "";
    if (stream.eatSpace()) return null;
    var ch = stream.peek();
    if (stream.match("//")) {
      stream.skipToEnd();
      return "comment";
    }
    if (stream.match("/*")) {
      state.tok = "comment";
      return stylus.token(stream, state);
    }
    if (ch === "\"" || ch === "'") {
      stream.next();
      state.tok = "string";
      state.quote = ch;
      return quoted(stream, state);
    }
    if (ch === "{" && stream.match(/^\{[^{}\s]+\}/)) return "variable-2";
    if (ch === "@" && stream.match(/^@[\w-]+/)) {
      if (state.kind === "") state.kind = "at";
      return state.kind === "at" ? "def" : "variable-2";
    }
    if (ch === "$" && stream.match(/^\$[\w-]+/)) {
      if (state.kind === "" && lineKind(stream, "") === "variable") {
        state.kind = "value";
        return "def";
      }
      return "variable-2";
    }
    if (ch === "!" && stream.match(/^!\s*(?:important|optional)\b/)) return "keyword";
    var first = state.kind === "";
    if (first && stream.match(/^-?[A-Za-z_][\w-]*/)) {
      var word = stream.current();
      if (has(keywords, word)) {
        state.kind = "value";
        return "keyword";
      }
      var kind = lineKind(stream, word);
      if (kind === "variable") {
        state.kind = "value";
        return "def";
      }
      if (kind === "call") {
        state.kind = "value";
        return stream.indentation() === 0 ? "def" : "variable";
      }
      if (kind === "property") {
        state.kind = "value";
        return "property";
      }
      state.kind = "selector";
      return "tag";
    }
    if (first) state.kind = /[.#:&\[>~+*]/.test(ch) ? "selector" : "value";
    if (state.kind === "selector") {
      if (stream.match(/^[.#][\w-]+/)) return stream.current().charAt(0) === "." ? "qualifier" : "builtin";
      if (stream.match(/^::?[\w-]+/)) return "variable-3";
      if (stream.match(/^[A-Za-z_][\w-]*/)) return has(keywords, stream.current()) ? "keyword" : "tag";
      stream.next();
      if (ch === "&") return "keyword";
      return /[>~+*]/.test(ch) ? "operator" : null;
    }
    if (ch === "#" && stream.match(/^#[\da-fA-F]{3,8}\b/)) return "atom";
    if (stream.match(/^(?:\d*\.\d+|\d+)(?:%|[a-zA-Z]+)?/)) return "number";
    if (stream.match(/^-?[A-Za-z_][\w-]*/)) {
      if (state.kind === "at") {
        var w = stream.current();
        if (stream.match(/^\s*:/, false)) return "property";
        return has(keywords, w) ? "keyword" : w === "screen" || w === "print" || w === "all" ? "attribute" : "variable";
      }
      return valueWord(stream, stream.current());
    }
    stream.next();
    if (/[+\-*\/%=<>!?:~^|&]/.test(ch)) {
      if (ch === ":" && (state.kind === "value" || state.kind === "at")) return null;
      stream.eatWhile(/[=<>&|.]/);
      return "operator";
    }
    return null;
  },
  languageData: { commentTokens: { line: "//", block: { open: "/*", close: "*/" } } }
};
