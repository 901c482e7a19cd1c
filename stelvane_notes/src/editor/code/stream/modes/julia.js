// Julia: keywords (with the two-word forms mutable struct, abstract type,
// primitive type), names defined by function, struct, macro and module or by
// the short form f(x) = ..., @macros, :symbols, types after :: and the
// standard types, numbers with underscores, exponents and im, characters,
// strings with $ and $( ) interpolation, string macros such as r"..." and
// raw"...", `commands`, triple-quoted strings and nesting #= =# comments
// across lines.

function words(list) {
  var set = {};
  var parts = list.split(" ");
  for (var i = 0; i < parts.length; i++) if (parts[i]) set[parts[i]] = true;
  return set;
}

var keywords = words(
  "baremodule begin break catch const continue do else elseif end export finally for function global if import " +
  "let local macro module quote return struct try using while where in isa outer public mutable abstract " +
  "primitive type"
);
var atoms = words("true false nothing missing Inf Inf32 NaN NaN32 \u03c0 \u212f ARGS ENV stdin stdout stderr");
var types = words(
  "Any Union UnionAll Nothing Missing Bool Char String Symbol Number Real Integer Signed Unsigned AbstractFloat " +
  "Int Int8 Int16 Int32 Int64 Int128 UInt UInt8 UInt16 UInt32 UInt64 UInt128 Float16 Float32 Float64 BigInt " +
  "BigFloat Complex Rational Irrational Array Vector Matrix AbstractArray AbstractVector AbstractMatrix Tuple " +
  "NamedTuple Dict Set Pair Function Type DataType Exception IO Ref Ptr Module Expr Regex"
);
var defining = words("function struct macro module abstract primitive type");

function top(state) {
  return state.stack.length ? state.stack[state.stack.length - 1] : null;
}

function tokenComment(stream, state, entry) {
  while (!stream.eol()) {
    if (stream.match("#=")) entry.depth++;
    else if (stream.match("=#")) {
      entry.depth--;
      if (entry.depth === 0) {
        state.stack.pop();
        return "comment";
      }
    } else stream.next();
  }
  return "comment";
}

function tokenString(stream, state, entry) {
  while (!stream.eol()) {
    if (stream.match(entry.quote)) {
      state.stack.pop();
      if (entry.macro) stream.match(/^[A-Za-z_]\w*/);
      return entry.style;
    }
    var ch = stream.peek();
    if (ch === "$" && entry.interp) {
      if (stream.pos > stream.start) return entry.style;
      if (stream.match("$(")) {
        state.stack.push({ kind: "interp", depth: 0 });
        return "punctuation";
      }
      if (stream.match(/^\$[A-Za-z_\u00a1-\uffff][\w!\u00a1-\uffff]*/)) return "variable-2";
      stream.next();
      continue;
    }
    stream.next();
    if (ch === "\\") stream.next();
  }
  return entry.style;
}

function tokenBase(stream, state) {
  var entry = top(state);
  var spaceBefore = stream.pos > 0 && /\s/.test(stream.string.charAt(stream.pos - 1));
  if (stream.eatSpace()) return null;
  var ch = stream.peek();
  var value = state.value && !spaceBefore;
  if (entry && entry.kind === "interp") {
    if (ch === ")" && entry.depth === 0) {
      stream.next();
      state.stack.pop();
      return "punctuation";
    }
    if (ch === "(") entry.depth++;
    else if (ch === ")") entry.depth--;
  }
  if (stream.match("#=")) {
    var comment = { kind: "comment", depth: 1 };
    state.stack.push(comment);
    return tokenComment(stream, state, comment);
  }
  if (ch === "#") {
    stream.skipToEnd();
    return "comment";
  }
  var prefixed = stream.match(/^([A-Za-z_]\w*)?("""|"|```|`)/, false);
  if (prefixed && !(prefixed[1] && keywords[prefixed[1]] === true)) {
    stream.match(prefixed[0]);
    var macro = !!prefixed[1];
    var q = prefixed[2];
    var str = {
      kind: "str", quote: q, interp: !macro, macro: macro,
      style: q.charAt(0) === "`" ? "string-2" : macro ? "string-2" : "string"
    };
    state.stack.push(str);
    return tokenString(stream, state, str);
  }
  if (ch === "'") {
    if (value) {
      stream.next();
      return "operator";
    }
    if (stream.match(/^'(?:\\(?:[0-7]{1,3}|x[0-9a-fA-F]{1,2}|u[0-9a-fA-F]{1,4}|U[0-9a-fA-F]{1,8}|.)|[^\\'])'/)) return "string";
  }
  if (ch === "@" && stream.match(/^@[A-Za-z_\u00a1-\uffff][\w!\u00a1-\uffff.]*/)) return "meta";
  if (ch === ":" && !value && !stream.match("::", false)) {
    if (stream.match(/^:[A-Za-z_\u00a1-\uffff][\w!\u00a1-\uffff]*/)) return "atom";
  }
  if (/\d/.test(ch) || (ch === "." && stream.match(/^\.\d/, false))) {
    stream.match(/^(?:0[xX][0-9a-fA-F](?:_?[0-9a-fA-F])*(?:\.[0-9a-fA-F]*)?(?:[pP][-+]?\d+)?|0[bB][01](?:_?[01])*|0[oO][0-7](?:_?[0-7])*|(?:\d(?:_?\d)*(?:\.(?!\.)\d*(?:_?\d)*)?|\.\d(?:_?\d)*)(?:[eEf][-+]?\d+)?)(?:im)?/);
    return "number";
  }
  var word = stream.match(/^[A-Za-z_\u00a1-\uffff][\w!\u00a1-\uffff]*/);
  if (word) {
    var w = word[0];
    var last = state.lastText;
    if (last === "::" || last === "<:") return "type";
    if (last === ".") return "property";
    if (keywords[w] === true) {
      if (w === "type" && last !== "abstract" && last !== "primitive") return "variable";
      if ((w === "mutable" || w === "abstract" || w === "primitive") && !stream.match(/^\s+(?:struct|type)\b/, false)) {
        return "variable";
      }
      if (w === "outer" && last !== "for") return "variable";
      return "keyword";
    }
    if (defining[last] === true && state.lastStyle === "keyword") return "def";
    // The short form of a definition: f(x) = ... at the start of a line.
    if (state.first && stream.match(/^(?:\{[^{}]*\})?\((?:[^()]|\([^()]*\))*\)(?:\s*::\s*[\w{}.]+)?(?:\s*where\b[^=]*)?\s*=(?![=>])/, false)) {
      return "def";
    }
    if (atoms[w] === true) return "atom";
    if (types[w] === true) return "type";
    if (stream.peek() === "(") return "variable-3";
    return "variable";
  }
  if (stream.match(/^(?:::|<:|>:|->|=>|\.\.\.|\.\.|\|>|<\||===|!==|==|!=|<=|>=|&&|\|\||\/\/|>>>=?|<<=?|>>=?|\.?[-+*\/\\^%<>=!&|\u00f7\u22bb\u2208\u2209\u2264\u2265\u2260\u2218]=?|[~?$:])/)) {
    return "operator";
  }
  stream.next();
  return null;
}

export var julia = {
  name: "julia",
  startState: function () {
    return { stack: [], lastText: null, lastStyle: null, value: false, first: true };
  },
  copyState: function (s) {
    var stack = [];
    for (var i = 0; i < s.stack.length; i++) stack.push(Object.assign({}, s.stack[i]));
    return { stack: stack, lastText: s.lastText, lastStyle: s.lastStyle, value: s.value, first: s.first };
  },
  token: function (stream, state) {
    if (stream.sol()) {
      state.value = false;
      state.first = true;
    }
    var entry = top(state);
    if (entry && entry.kind === "comment") return tokenComment(stream, state, entry);
    if (entry && entry.kind === "str") {
      var inside = tokenString(stream, state, entry);
      state.value = true;
      return inside;
    }
    var from = stream.pos;
    var style = tokenBase(stream, state);
    var text = stream.string.slice(from, stream.pos);
    if (/^\s*$/.test(text)) {
      state.value = false;
      return style;
    }
    if (style === "comment") return style;
    state.first = false;
    state.lastText = text;
    state.lastStyle = style;
    state.value = style === "variable" || style === "variable-3" || style === "number" || style === "string" ||
      style === "type" || style === "atom" || style === "property" || /^[)\]}]$/.test(text) ||
      (style === "keyword" && text === "end") || (style === "operator" && text === "'");
    return style;
  },
  languageData: { commentTokens: { line: "#", block: { open: "#=", close: "=#" } } }
};
