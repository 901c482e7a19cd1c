// Crystal: keywords, types and constants, instance, class and global
// variables, symbols and named-argument labels, characters, numbers with
// their type suffixes, strings with #{} interpolation, percent literals
// (%w() %i() %q() %Q() %r() ...), regex literals, heredocs (<<-ID), macro
// delimiters ({{ }} {% %}), annotations, # comments; the name after def,
// class, module, struct and the like is the one being defined.

function words(s) {
  var set = {};
  var list = s.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var keywords = words("abstract alias annotation as as? asm begin break case class def do else elsif " +
  "end ensure enum extend for fun if in include instance_sizeof is_a? lib macro module next nil? of " +
  "offsetof alignof instance_alignof out pointerof private protected require rescue responds_to? return select self sizeof " +
  "struct super then type typeof uninitialized union unless until verbatim when while with yield " +
  "forall previous_def");
var atoms = words("true false nil");
var defining = words("def class module struct lib enum macro annotation alias fun type");
var builtins = words("puts print p pp raise loop spawn sleep gets printf sprintf record getter setter " +
  "property class_getter class_setter class_property delegate forward_missing_to");
var closers = { "(": ")", "[": "]", "{": "}", "<": ">" };

function top(state) { return state.stack.length ? state.stack[state.stack.length - 1] : null; }

function push(state, frame) { state.stack.push(frame); }

// Reads string text up to its close, an interpolation, or the line's end.
function tokenString(stream, state, frame) {
  if (frame.interp && stream.match(/^#\{/)) {
    push(state, { kind: "interp", depth: 0 });
    return "meta";
  }
  while (!stream.eol()) {
    if (frame.interp && stream.match(/^#\{/, false)) break;
    var ch = stream.next();
    if (ch === "\\" && frame.escapes) { stream.next(); continue; }
    if (frame.open && ch === frame.open) { frame.depth++; continue; }
    if (ch === frame.close) {
      if (frame.depth > 0) { frame.depth--; continue; }
      state.stack.pop();
      if (frame.style === "string-2") stream.match(/^[imx]+/);
      state.afterValue = true;
      break;
    }
  }
  return frame.style;
}

function tokenHeredoc(stream, state, frame) {
  if (stream.pos === 0 && stream.string.trim() === frame.id) {
    stream.skipToEnd();
    state.stack.pop();
    return "string";
  }
  if (frame.interp && stream.match(/^#\{/)) {
    push(state, { kind: "interp", depth: 0 });
    return "meta";
  }
  while (!stream.eol()) {
    if (frame.interp && stream.match(/^#\{/, false)) break;
    if (stream.next() === "\\" && frame.interp) stream.next();
  }
  return "string";
}

function stringFrame(close, open, interp, style) {
  return { kind: "string", close: close, open: open, interp: interp, escapes: true, style: style, depth: 0 };
}

function tokenBase(stream, state, frame) {
  if (stream.eatSpace()) return null;
  var ch = stream.peek();
  var afterValue = state.afterValue;
  state.afterValue = false;

  if (ch === "#") { stream.skipToEnd(); return "comment"; }
  if (frame && frame.kind === "interp") {
    if (ch === "{") frame.depth++;
    else if (ch === "}") {
      if (frame.depth === 0) { stream.next(); state.stack.pop(); return "meta"; }
      frame.depth--;
    }
  }
  if (stream.match(/^(?:\{\{|\}\}|\{%|%\})/)) return "meta";
  if (stream.match(/^@\[[\w:]+/)) return "meta";

  if (ch === '"') { stream.next(); push(state, stringFrame('"', null, true, "string")); return tokenString(stream, state, top(state)); }
  if (stream.match(/^'(?:\\(?:u\{[0-9a-fA-F]+\}|u[0-9a-fA-F]{4}|.)|[^\\'])'/)) { state.afterValue = true; return "string"; }
  if (ch === "`") { stream.next(); push(state, stringFrame("`", null, true, "string")); return tokenString(stream, state, top(state)); }

  var heredoc = stream.match(/^<<-(?:'(\w+)'|(\w+))/);
  if (heredoc) {
    state.pending.push({ kind: "heredoc", id: heredoc[1] || heredoc[2], interp: !heredoc[1] });
    return "string";
  }
  if (!afterValue) {
    var pct = stream.match(/^%([qQwirx]?)([(\[{<|])/);
    if (pct) {
      var kind = pct[1], open = pct[2];
      var style = kind === "i" ? "atom" : kind === "r" ? "string-2" : "string";
      var interp = kind !== "q" && kind !== "w" && kind !== "i";
      push(state, stringFrame(closers[open] || open, closers[open] ? open : null, interp, style));
      return tokenString(stream, state, top(state));
    }
    if (ch === "/" && !stream.match(/^\/[\s=]/, false)) {
      stream.next();
      push(state, stringFrame("/", null, true, "string-2"));
      return tokenString(stream, state, top(state));
    }
  }

  if (stream.match(/^(?:0x[0-9a-fA-F_]+|0o[0-7_]+|0b[01_]+|\d[\d_]*(?:\.\d[\d_]*)?(?:e[+\-]?\d+)?)(?:_?(?:[iu](?:8|16|32|64|128)|f(?:32|64)))?/)) {
    state.afterValue = true;
    return "number";
  }
  if (stream.match(/^@@?\w+/) || stream.match(/^\$(?:\w+|[~?!])/)) { state.afterValue = true; return "variable-2"; }
  if (stream.match(/^:"(?:[^"\\]|\\.)*"/) || stream.match(/^:(?!:)(?:[a-zA-Z_]\w*[?!=]?|\[\]=?|<=>|===?|=~|!=|[+\-*\/%<>]=?|\*\*|<<|>>|[&|^~!])/)) {
    state.afterValue = true;
    return "atom";
  }

  var word = stream.match(/^[a-zA-Z_]\w*[?!]?/);
  if (word) {
    var w = word[0];
    state.afterValue = true;
    if (state.def) {
      // "def self.name": the name after the receiver is the one defined.
      if (w === "self") return "keyword";
      state.def = false;
      if (keywords[w] !== true) return "def";
    }
    if (!/[?!]$/.test(w) && stream.match(/^:(?!:)/, false)) return "atom";
    if (keywords[w] === true) {
      state.afterValue = w === "self" || w === "end";
      if (defining[w] === true) state.def = true;
      return "keyword";
    }
    if (atoms[w] === true) return "atom";
    if (/^[A-Z]/.test(w)) return "type";
    if (builtins[w] === true) return "builtin";
    return "variable";
  }

  if (stream.match(/^(?:\/\/=?|&\.|\*\*=?|<=>|===?|=~|!~|!=|=>|->|::|<<=?|>>=?|&&=?|\|\|=?|\.\.\.?|[+\-*\/%<>&|^]=?|[=!~?:.])/)) {
    if (state.def && stream.current() !== ".") { state.def = false; return "def"; }
    return "operator";
  }
  stream.next();
  if (ch === ")" || ch === "]" || ch === "}") state.afterValue = true;
  if (/[()\[\]{}]/.test(ch)) return "bracket";
  return null;
}

export var crystal = {
  name: "crystal",
  startState: function () { return { stack: [], pending: [], def: false, afterValue: false }; },
  copyState: function (s) {
    var stack = [];
    for (var i = 0; i < s.stack.length; i++) stack.push(Object.assign({}, s.stack[i]));
    return { stack: stack, pending: s.pending.slice(), def: s.def, afterValue: s.afterValue };
  },
  token: function (stream, state) {
    if (stream.pos === 0) {
      state.afterValue = false;
      // Heredocs opened on one line run one after another from the next.
      var open = top(state);
      if (state.pending.length && !(open && open.kind === "heredoc")) push(state, state.pending.shift());
    }
    var frame = top(state);
    if (frame && frame.kind === "string") return tokenString(stream, state, frame);
    if (frame && frame.kind === "heredoc") return tokenHeredoc(stream, state, frame);
    return tokenBase(stream, state, frame);
  },
  languageData: { commentTokens: { line: "#" } }
};
