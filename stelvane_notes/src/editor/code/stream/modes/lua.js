// Lua: keywords, the standard functions and libraries, names defined by
// function and local, <const>/<close> attributes, labels, the vararg ...,
// decimal and hexadecimal numbers (with binary exponents), short strings with
// escapes (continued by \z or a final backslash), long [[ ]] / [==[ ]==]
// strings and --[[ ]] comments carried across lines.

function words(list) {
  var set = {};
  var parts = list.split(" ");
  for (var i = 0; i < parts.length; i++) if (parts[i]) set[parts[i]] = true;
  return set;
}

var keywords = words(
  "and break do else elseif end for function goto if in local not or repeat return then until while"
);
var atoms = words("true false nil");
var builtins = words(
  "assert collectgarbage dofile error getmetatable ipairs load loadfile next pairs pcall print rawequal rawget " +
  "rawlen rawset require select setmetatable tonumber tostring type xpcall warn unpack _G _ENV _VERSION " +
  "coroutine debug io math os package string table utf8 self"
);

function top(state) {
  return state.stack.length ? state.stack[state.stack.length - 1] : null;
}

// Inside a long bracket of the given level, up to its closing bracket.
function tokenLong(stream, state, entry) {
  var close = "]";
  for (var i = 0; i < entry.level; i++) close += "=";
  close += "]";
  if (stream.skipTo(close)) {
    stream.match(close);
    state.stack.pop();
  } else stream.skipToEnd();
  return entry.style;
}

function tokenShort(stream, state, entry) {
  entry.cont = false;
  while (!stream.eol()) {
    var ch = stream.next();
    if (ch === entry.quote) {
      state.stack.pop();
      return "string";
    }
    if (ch === "\\") {
      if (stream.eol()) {
        entry.cont = true;
        return "string";
      }
      if (stream.eat("z")) {
        stream.eatSpace();
        if (stream.eol()) entry.cont = true;
        continue;
      }
      stream.next();
    }
  }
  if (!entry.cont) state.stack.pop();
  return "string";
}

function tokenBase(stream, state) {
  if (stream.eatSpace()) return null;
  var ch = stream.peek();
  var long;
  if (stream.match("--")) {
    long = stream.match(/^\[(=*)\[/);
    if (long) {
      var comment = { kind: "long", level: long[1].length, style: "comment" };
      state.stack.push(comment);
      return tokenLong(stream, state, comment);
    }
    stream.skipToEnd();
    return "comment";
  }
  long = stream.match(/^\[(=*)\[/);
  if (long) {
    var text = { kind: "long", level: long[1].length, style: "string" };
    state.stack.push(text);
    return tokenLong(stream, state, text);
  }
  if (ch === '"' || ch === "'") {
    stream.next();
    var entry = { kind: "short", quote: ch, cont: false };
    state.stack.push(entry);
    return tokenShort(stream, state, entry);
  }
  if (/\d/.test(ch) || (ch === "." && stream.match(/^\.\d/, false))) {
    stream.match(/^(?:0[xX](?:[0-9a-fA-F]+\.?[0-9a-fA-F]*|\.[0-9a-fA-F]+)(?:[pP][-+]?\d+)?|(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)/);
    return "number";
  }
  if (stream.match(/^::[A-Za-z_]\w*::/)) return "tag";
  if (stream.match(/^<(?:const|close)>/)) return "meta";
  if (stream.match("...")) return "variable-2";
  var word = stream.match(/^[A-Za-z_]\w*/);
  if (word) {
    var w = word[0];
    var last = state.last;
    if (keywords[w] === true) return "keyword";
    if (atoms[w] === true) return "atom";
    if (last === "function" || last === "local" || last === "goto") return last === "goto" ? "tag" : "def";
    if (state.inFunctionName && (last === "." || last === ":")) return "def";
    if (last === "." || last === ":") return "property";
    if (builtins[w] === true) return "builtin";
    return "variable";
  }
  if (stream.match(/^(?:\.\.\.|\.\.|\/\/|<<|>>|==|~=|<=|>=|[-+*\/%^#&~|<>=])/)) return "operator";
  stream.next();
  return null;
}

export var lua = {
  name: "lua",
  startState: function () {
    return { stack: [], last: null, inFunctionName: false, localList: false };
  },
  copyState: function (s) {
    var stack = [];
    for (var i = 0; i < s.stack.length; i++) stack.push(Object.assign({}, s.stack[i]));
    return { stack: stack, last: s.last, inFunctionName: s.inFunctionName, localList: s.localList };
  },
  token: function (stream, state) {
    var entry = top(state);
    if (entry && entry.kind === "long") return tokenLong(stream, state, entry);
    if (entry && entry.kind === "short") return tokenShort(stream, state, entry);
    var from = stream.pos;
    var style = tokenBase(stream, state);
    var text = stream.string.slice(from, stream.pos);
    if (/^\s*$/.test(text) || style === "comment") return style;
    if (text === "function") state.inFunctionName = true;
    else if (text !== "." && text !== ":" && style !== "def") state.inFunctionName = false;
    state.last = text === "," && state.last !== null && state.localList ? "local" : text;
    if (text === "local") state.localList = true;
    else if (text !== "," && style !== "def") state.localList = false;
    return style;
  },
  languageData: { commentTokens: { line: "--", block: { open: "--[[", close: "]]" } } }
};
