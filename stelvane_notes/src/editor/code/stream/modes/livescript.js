// LiveScript: keywords and their English aliases, dashed names, @-properties,
// names bound to functions, the arrow and pipe operators, numbers with radix
// and unit forms, strings with #{} and #name interpolation, block strings,
// \word strings and <[ ]> word lists, regular expressions and // heregexes,
// and # and /* */ comments; the multi-line forms carry across lines.

function words(list) {
  var set = {};
  var parts = list.split(" ");
  for (var i = 0; i < parts.length; i++) if (parts[i]) set[parts[i]] = true;
  return set;
}

var keywords = words(
  "and or not xor is isnt unless until loop then of by when in instanceof typeof new delete return break " +
  "continue throw try catch finally class extends implements super if else switch case default fallthrough for " +
  "while do own import export from to til let const var function async await yield match otherwise where " +
  "debugger"
);
var atoms = words("true false null undefined void yes no on off NaN Infinity this it that arguments");

function top(state) {
  return state.stack.length ? state.stack[state.stack.length - 1] : null;
}

function pushString(state, quote, interp, style) {
  var entry = { kind: "str", quote: quote, interp: interp, style: style };
  state.stack.push(entry);
  return entry;
}

function tokenString(stream, state, entry) {
  while (!stream.eol()) {
    if (stream.match(entry.quote, false)) {
      stream.match(entry.quote);
      state.stack.pop();
      if (entry.quote === "//") stream.eatWhile(/[gimsuy]/);
      return entry.style;
    }
    if (entry.interp && stream.match(/^#[A-Za-z_$@]/, false) && !stream.match("#{", false)) {
      if (stream.pos > stream.start) return entry.style;
      stream.match(/^#@?[A-Za-z_$]?(?:[\w$]|-[A-Za-z])*/);
      return "variable-2";
    }
    if (entry.interp && stream.match("#{", false)) {
      if (stream.pos > stream.start) return entry.style;
      stream.match("#{");
      state.stack.push({ kind: "interp", depth: 0 });
      return "punctuation";
    }
    var ch = stream.next();
    if (ch === "\\" && entry.style !== "comment") stream.next();
  }
  return entry.style;
}

function tokenBase(stream, state) {
  var entry = top(state);
  if (stream.eatSpace()) return null;
  var ch = stream.peek();
  var operand = state.operand;
  if (entry && entry.kind === "interp") {
    if (ch === "}" && entry.depth === 0) {
      stream.next();
      state.stack.pop();
      return "punctuation";
    }
    if (ch === "{") entry.depth++;
    else if (ch === "}") entry.depth--;
  }
  if (stream.match("/*")) return tokenString(stream, state, pushString(state, "*/", false, "comment"));
  if (ch === "#") {
    stream.skipToEnd();
    return "comment";
  }
  if (stream.match('"""')) return tokenString(stream, state, pushString(state, '"""', true, "string"));
  if (stream.match("'''")) return tokenString(stream, state, pushString(state, "'''", false, "string"));
  if (stream.match("<[")) return tokenString(stream, state, pushString(state, "]>", false, "string"));
  if (ch === "\\" && stream.match(/^\\[^\s,;)\]}]+/)) return "string";
  if (ch === '"' || ch === "'" || ch === "`") {
    stream.next();
    return tokenString(stream, state, pushString(state, ch, ch === '"', ch === "`" ? "string-2" : "string"));
  }
  if (operand && stream.match("//")) return tokenString(stream, state, pushString(state, "//", true, "string-2"));
  if (ch === "/" && (operand || (state.spaceBefore && stream.match(/^\/(?![\s=])/, false)))) {
    var re = stream.match(/^\/(?![\s\/*])(?:[^\/\\\[]|\\.|\[(?:[^\]\\]|\\.)*\])+\/[gimsuy]*/);
    if (re) return "string-2";
  }
  if (ch === "@") {
    stream.next();
    stream.match(/^[A-Za-z_$][\w$]*/);
    return "variable-2";
  }
  if (/\d/.test(ch) || (ch === "." && stream.match(/^\.\d/, false))) {
    stream.match(/^(?:0[xX][0-9a-fA-F_]+|\d+~[0-9A-Za-z_]+|(?:\d[\d_]*(?:\.\d[\d_]*)?|\.\d[\d_]*)(?:[eE][-+]?\d+)?[A-Za-z_]*)/);
    return "number";
  }
  var word = stream.match(/^[A-Za-z_$\u00a1-\uffff](?:[\w$\u00a1-\uffff]|-[A-Za-z\u00a1-\uffff])*/);
  if (word) {
    var w = word[0];
    if (state.lastText === "class") return "def";
    if (state.lastText === "." || state.lastText === "::" || state.lastText === "?.") return "property";
    if (keywords[w] === true) return "keyword";
    if (atoms[w] === true) return "atom";
    if (stream.match(/^\s*[:=]\s*(?:\([^)]*\)\s*|[\w$-]+(?:\s*,\s*[\w$-]+)*\s*)?!?(?:--|~~|-|~)>/, false)) return "def";
    if (stream.match(/^\s*:(?!:)/, false)) return "property";
    return "variable";
  }
  if (stream.match(/^(?:!?(?:--|~~|-|~)>|<~|<-|\|>|<\||>>|<<|\+\+|\.\.\.?|::=?|:=|\?\.|\?=|\*\*=?|\/\/=?|%%=?|&&=?|\|\|=?|[-+*\/%<>=!&|^~?]=?|\.(?=\s))/)) {
    return "operator";
  }
  stream.next();
  return null;
}

export var liveScript = {
  name: "livescript",
  startState: function () {
    return { stack: [], operand: true, lastText: null, spaceBefore: false };
  },
  copyState: function (s) {
    var stack = [];
    for (var i = 0; i < s.stack.length; i++) stack.push(Object.assign({}, s.stack[i]));
    return { stack: stack, operand: s.operand, lastText: s.lastText, spaceBefore: false };
  },
  token: function (stream, state) {
    if (stream.sol()) state.operand = true;
    var entry = top(state);
    if (entry && entry.kind === "str") {
      var inside = tokenString(stream, state, entry);
      state.operand = false;
      return inside;
    }
    var from = stream.pos;
    var style = tokenBase(stream, state);
    var text = stream.string.slice(from, stream.pos);
    if (/^\s+$/.test(text)) {
      state.spaceBefore = true;
      return style;
    }
    state.spaceBefore = false;
    if (style === "comment") return style;
    state.lastText = text;
    if (style === "operator" || style === "punctuation") state.operand = true;
    else if (style === "keyword") state.operand = true;
    else if (style === null) state.operand = !/^[)\]}]$/.test(text);
    else state.operand = false;
    return style;
  },
  languageData: { commentTokens: { line: "#", block: { open: "/*", close: "*/" } } }
};
