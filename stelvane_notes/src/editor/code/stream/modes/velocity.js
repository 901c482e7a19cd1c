// Velocity templates: directives (#set, #if, #foreach, #macro...), macro
// calls, references ($name, $!name, ${name}) with their properties and
// methods, directive arguments (strings, numbers, operators, word
// operators), ## and #* *# comments and #[[ ]]# unparsed blocks.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) set[list[i]] = true;
  return set;
}

function has(set, word) {
  return Object.prototype.hasOwnProperty.call(set, word);
}

var directives = words("set if elseif else end foreach include parse evaluate define macro stop break");
var bare = words("else end stop");
var wordOperators = words("in eq ne lt gt le ge and or not");
var atoms = words("true false null");

function until(stream, state, end, style) {
  if (stream.skipTo(end)) {
    stream.pos += end.length;
    state.tok = "";
  } else {
    stream.skipToEnd();
  }
  return style;
}

// Double-quoted strings hold references, read as references.
function quoted(stream, state) {
  var ch;
  if (state.chain) {
    state.chain = false;
    if (stream.match(/^\.[a-zA-Z][\w-]*/)) {
      state.chain = true;
      return "property";
    }
  }
  if (state.quote === "\"" && stream.match(/^\$!?[{a-zA-Z]/, false)) {
    var ref = reference(stream, state);
    if (ref) return ref;
  }
  var first = true;
  while (first || state.quote !== "\"" || !stream.match(/^\$!?\{?[a-zA-Z]/, false)) {
    first = false;
    ch = stream.next();
    if (ch == null) break;
    if (ch === state.quote) {
      state.tok = "";
      break;
    }
    if (ch === "\\" && state.quote === "\"") stream.next();
  }
  return "string";
}

// A reference and what follows it: .property, .method(, [index].
function reference(stream, state) {
  if (stream.match(/^\$!?\{[a-zA-Z][\w-]*(?:\.[a-zA-Z][\w-]*)*\}/)) return "variable-2";
  if (state.tok !== "string" && stream.match(/^\$!?\{[a-zA-Z][\w-]*/)) {
    // ${name.method(...)}: the closing brace ends the reference.
    state.parens.push("r");
    state.chain = true;
    return "variable-2";
  }
  if (stream.match(/^\$!?[a-zA-Z][\w-]*/)) {
    state.chain = true;
    return "variable-2";
  }
  return null;
}

export var velocity = {
  name: "velocity",
  startState: function () {
    return { tok: "", quote: "", parens: [], chain: false, call: false, args: false, macroDef: false };
  },
  token: function (stream, state) {
    if (state.tok === "comment") return until(stream, state, "*#", "comment");
    if (state.tok === "raw") return until(stream, state, "]]#", "string");
    if (state.tok === "string") return quoted(stream, state);
    if (state.call && stream.peek() === "(") {
      state.call = false;
      stream.next();
      state.parens.push("m");
      return null;
    }
    state.call = false;
    var inArgs = state.parens.length > 0;
    if (state.chain) {
      state.chain = false;
      if (stream.match(/^\.[a-zA-Z][\w-]*/)) {
        if (stream.peek() === "(") {
          state.call = true;
        } else {
          state.chain = true;
        }
        return "property";
      }
      if (stream.peek() === "[") {
        stream.next();
        state.parens.push("i");
        return null;
      }
    }
    if (stream.match("##")) {
      stream.skipToEnd();
      return "comment";
    }
    if (stream.match("#*")) {
      state.tok = "comment";
      return until(stream, state, "*#", "comment");
    }
    if (stream.match("#[[")) {
      state.tok = "raw";
      return until(stream, state, "]]#", "string");
    }
    var ch = stream.peek();
    if (ch === "\\" && stream.match(/^\\+[$#]/)) return null;
    if (ch === "#" && stream.match(/^#\{?[a-zA-Z@][\w-]*\}?/)) {
      var name = stream.current().replace(/[#{}]/g, "");
      if (has(directives, name)) {
        state.args = !has(bare, name);
        state.macroDef = name === "macro";
        return "keyword";
      }
      // Other names are macro calls only with arguments; #fff stays text.
      if (name.charAt(0) === "@" || stream.match(/^\s*\(/, false)) {
        state.args = true;
        return "meta";
      }
      return null;
    }
    if (ch === "$") {
      var ref = reference(stream, state);
      if (ref) return ref;
    }
    if (!inArgs) {
      if (state.args && stream.eatSpace()) return null;
      if (state.args && ch === "(") {
        stream.next();
        state.args = false;
        state.parens.push("d");
        return null;
      }
      state.args = false;
      if (!stream.match(/^[^$#\\]+/)) stream.next();
      return null;
    }
    if (stream.eatSpace()) return null;
    if (ch === "\"" || ch === "'") {
      stream.next();
      state.tok = "string";
      state.quote = ch;
      return quoted(stream, state);
    }
    if (stream.match(/^-?\d+(?:\.\d+)?/)) return "number";
    if (stream.match(/^[a-zA-Z_][\w-]*/)) {
      var word = stream.current();
      if (state.macroDef) {
        state.macroDef = false;
        return "def";
      }
      if (has(atoms, word)) return "atom";
      if (has(wordOperators, word)) return "keyword";
      return null;
    }
    stream.next();
    if (ch === "(" || ch === "[" || ch === "{") {
      state.parens.push(ch);
      return null;
    }
    if (ch === ")" || ch === "]" || ch === "}") {
      var open = state.parens.pop();
      if (open === "r") return "variable-2";
      if ((open === "m" || open === "i") && state.parens.length === 0) state.chain = true;
      state.macroDef = false;
      return null;
    }
    if (/[=!<>&|+\-*\/%]/.test(ch)) {
      stream.eatWhile(/[=&|]/);
      return "operator";
    }
    return null;
  },
  languageData: { commentTokens: { line: "##", block: { open: "#*", close: "*#" } } }
};
