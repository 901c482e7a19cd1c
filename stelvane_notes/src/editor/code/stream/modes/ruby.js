// Ruby: keywords, method and class definitions, instance, class and global
// variables, symbols and hash labels, numbers with their r/i suffixes, and the
// literal forms: quoted and %-delimited strings, arrays and regular
// expressions with #{} interpolation, ?c characters, heredocs and
// =begin/=end comments, all carried across lines; data after __END__ is plain.

function words(list) {
  var set = {};
  var parts = list.split(" ");
  for (var i = 0; i < parts.length; i++) if (parts[i]) set[parts[i]] = true;
  return set;
}

var keywords = words(
  "__ENCODING__ __LINE__ __FILE__ BEGIN END alias and begin break case class def defined? do else elsif end " +
  "ensure for if in module next not or redo rescue retry return super then undef unless until when while yield"
);
var atoms = words("true false nil self");
var builtins = words(
  "puts print p pp require require_relative load attr_accessor attr_reader attr_writer include extend prepend " +
  "raise fail lambda proc loop private protected public module_function catch throw gets sprintf format " +
  "block_given? binding caller freeze frozen? new initialize"
);
// After these a slash, percent or question mark starts a literal.
var operandAfter = words("and or not if unless while until when in return then do else elsif case puts print p yield");

var closers = { "(": ")", "[": "]", "{": "}", "<": ">" };

function top(state) {
  return state.stack.length ? state.stack[state.stack.length - 1] : null;
}

function pushString(state, close, open, interp, style, regex) {
  var entry = { kind: "str", close: close, open: open || null, depth: 0, interp: interp, style: style, regex: regex };
  state.stack.push(entry);
  return entry;
}

function tokenString(stream, state, entry) {
  while (!stream.eol()) {
    var ch = stream.next();
    if (ch === "\\") {
      stream.next();
      continue;
    }
    if (entry.interp && ch === "#" && stream.peek() === "{") {
      stream.backUp(1);
      if (stream.pos > stream.start) return entry.style;
      stream.match("#{");
      state.stack.push({ kind: "interp", depth: 0 });
      return "punctuation";
    }
    if (entry.open && ch === entry.open) entry.depth++;
    else if (ch === entry.close) {
      if (entry.depth > 0) entry.depth--;
      else {
        state.stack.pop();
        if (entry.regex) stream.eatWhile(/[imxounse]/);
        return entry.style;
      }
    }
  }
  return entry.style;
}

function tokenHeredoc(stream, state, entry) {
  if (stream.sol()) {
    var line = entry.squiggly ? stream.string.trim() : stream.string;
    if (line === entry.id) {
      stream.skipToEnd();
      state.stack.pop();
      return "string";
    }
  }
  while (!stream.eol()) {
    if (entry.interp && stream.match("#{", false)) {
      if (stream.pos > stream.start) return "string";
      stream.match("#{");
      state.stack.push({ kind: "interp", depth: 0 });
      return "punctuation";
    }
    if (stream.next() === "\\" && entry.interp) stream.next();
  }
  return "string";
}

function tokenInterp(stream, state, entry) {
  var ch = stream.peek();
  if (ch === "}" && entry.depth === 0) {
    stream.next();
    state.stack.pop();
    return "punctuation";
  }
  if (ch === "{") entry.depth++;
  else if (ch === "}") entry.depth--;
  return tokenBase(stream, state);
}

function tokenBase(stream, state) {
  if (stream.eatSpace()) return null;
  var operand = state.operand;
  var ch = stream.peek();
  if (ch === "#") {
    stream.skipToEnd();
    return "comment";
  }
  if (ch === "'") {
    stream.next();
    return tokenString(stream, state, pushString(state, "'", null, false, "string", false));
  }
  if (ch === '"') {
    stream.next();
    return tokenString(stream, state, pushString(state, '"', null, true, "string", false));
  }
  if (ch === "`") {
    stream.next();
    return tokenString(stream, state, pushString(state, "`", null, true, "string-2", false));
  }
  // After a method name and a space, "/x/" is a regular expression when it
  // closes on the same line and does not begin with a digit ("x /2" divides).
  var called = state.lastStyle === "variable" || state.lastStyle === "property" || state.lastStyle === "builtin";
  if (ch === "/" && (operand || (state.spaceBefore && called &&
      stream.match(/^\/(?![\s=\d])(?:[^\/\\]|\\.)*\//, false)))) {
    stream.next();
    return tokenString(stream, state, pushString(state, "/", null, true, "string-2", true));
  }
  if (ch === "%" && (operand || state.spaceBefore)) {
    var pct = stream.match(/^%([qQwWiIrsx]?)([^\w\s])/, false);
    if (pct && (operand || pct[1] !== "" || pct[2] === "(")) {
      stream.match(pct[0]);
      var kind = pct[1];
      var open = closers[pct[2]] ? pct[2] : null;
      var close = open ? closers[open] : pct[2];
      var style = kind === "r" ? "string-2" : kind === "s" || kind === "i" || kind === "I" ? "atom" :
        kind === "x" ? "string-2" : "string";
      var interp = kind === "" || kind === "Q" || kind === "W" || kind === "I" || kind === "r" || kind === "x";
      return tokenString(stream, state, pushString(state, close, open, interp, style, kind === "r"));
    }
  }
  if (ch === "<") {
    var doc = stream.match(/^<<([~-]?)(['"`]?)([A-Za-z_]\w*)\2/, false);
    if (doc && (doc[1] || doc[2] || operand || /^[A-Z_][A-Z0-9_]*$/.test(doc[3]))) {
      stream.match(doc[0]);
      state.heredocs.push({ kind: "heredoc", id: doc[3], squiggly: doc[1] !== "", interp: doc[2] !== "'" });
      return "string";
    }
  }
  if (state.inDef && stream.match(/^(?:\[\]=?|<=>|===?|=~|![=~]?|[+\-!~]@|\*\*|<<|>>|<=|>=|[+\-*\/%<>&|^~])/)) {
    state.inDef = false;
    return "def";
  }
  if (ch === "?" && operand && stream.match(/^\?(?:\\(?:[MC]-)*.|[^\s\\])(?!\w)/)) return "string";
  if (ch === ":") {
    if (stream.match("::")) return null;
    if (stream.match(/^:(?:[A-Za-z_\u00a1-\uffff][\w\u00a1-\uffff]*[?!=]?|@@?\w+|\$\w+|\[\]=?|\*\*|<=>|===?|=~|![=~]?|[+\-*\/%<>&|^~]+@?)/)) return "atom";
    if (stream.match(/^:(["'])/, false)) {
      stream.next();
      var q = stream.next();
      return tokenString(stream, state, pushString(state, q, null, q === '"', "atom", false));
    }
    stream.next();
    return "operator";
  }
  if (ch === "@") {
    if (stream.match(/^@@?[A-Za-z_]\w*/)) return "variable-2";
    stream.next();
    return null;
  }
  if (ch === "$") {
    if (stream.match(/^\$(?:[A-Za-z_]\w*|-\w|[0-9]+|[!@&`'+~=\/\\,;.<>_*$?:"])/)) return "variable-3";
    stream.next();
    return null;
  }
  if (/\d/.test(ch)) {
    stream.match(/^(?:0[xX][0-9a-fA-F](?:_?[0-9a-fA-F])*|0[bB][01](?:_?[01])*|0[oO]?[0-7](?:_?[0-7])*|0[dD]\d(?:_?\d)*|\d(?:_?\d)*(?:\.\d(?:_?\d)*)?(?:[eE][+-]?\d(?:_?\d)*)?)(?:ri|r|i)?/);
    return "number";
  }
  var word = stream.match(/^[A-Za-z_\u00a1-\uffff][\w\u00a1-\uffff]*(?:[?!](?![=~]))?/);
  if (word) {
    var w = word[0];
    var last = state.lastText;
    if (stream.match(/^:(?!:)/, false) && !operandAfter[w] && state.lastText !== "?") {
      stream.next();
      return "atom";
    }
    if (state.inDef) {
      if (w === "self" && stream.peek() === ".") return "atom";
      state.inDef = false;
      stream.match(/^=(?![=~>(])/);
      return "def";
    }
    if (last === "class" || last === "module") return /^[A-Z]/.test(w) ? "def" : keywords[w] === true ? "keyword" : "def";
    if (last === "." || last === "&.") return "property";
    if (keywords[w] === true) return "keyword";
    if (atoms[w] === true) return "atom";
    if (builtins[w] === true) return "builtin";
    if (/^[A-Z]/.test(w)) return "type";
    return "variable";
  }
  if (stream.match(/^(?:\*\*=?|<=>|===?|=~|!~|!=|<<=?|>>=?|&&=?|\|\|=?|&\.|\.\.\.?|->|=>|[-+*\/%<>&|^!~=]=?|\?)/)) return "operator";
  stream.next();
  return null;
}

function startLine(stream, state) {
  if (!state.stack.length && state.heredocs.length) state.stack.push(state.heredocs.shift());
}

export var ruby = {
  name: "ruby",
  startState: function () {
    return { stack: [], heredocs: [], operand: true, lastText: null, lastStyle: null, spaceBefore: false, inDef: false };
  },
  copyState: function (s) {
    var stack = [];
    for (var i = 0; i < s.stack.length; i++) stack.push(Object.assign({}, s.stack[i]));
    return {
      stack: stack, heredocs: s.heredocs.slice(), operand: s.operand, lastText: s.lastText, lastStyle: s.lastStyle,
      spaceBefore: false, inDef: s.inDef
    };
  },
  token: function (stream, state) {
    if (stream.sol()) {
      startLine(stream, state);
      if (!state.stack.length && stream.match(/^=begin\b/)) {
        stream.skipToEnd();
        state.stack.push({ kind: "doc" });
        return "comment";
      }
      state.operand = state.operand || !state.stack.length;
      state.inDef = false;
    }
    var entry = top(state);
    if (entry && entry.kind === "data") {
      stream.skipToEnd();
      return null;
    }
    if (stream.sol() && !entry && stream.match(/^__END__$/)) {
      state.stack.push({ kind: "data" });
      return "keyword";
    }
    if (entry && entry.kind === "doc") {
      if (stream.sol() && stream.match(/^=end\b/)) state.stack.pop();
      stream.skipToEnd();
      return "comment";
    }
    if (entry && entry.kind === "heredoc") return tokenHeredoc(stream, state, entry);
    if (entry && entry.kind === "str") return tokenString(stream, state, entry);
    var from = stream.pos;
    var style = entry && entry.kind === "interp" ? tokenInterp(stream, state, entry) : tokenBase(stream, state);
    var text = stream.string.slice(from, stream.pos);
    if (/^\s+$/.test(text)) {
      state.spaceBefore = true;
      return style;
    }
    state.spaceBefore = false;
    if (style === "comment") return style;
    if (top(state) && top(state).kind === "str") {
      state.operand = false;
      return style;
    }
    state.lastStyle = style;
    if (style === "keyword" || style === "builtin") {
      state.lastText = text;
      if (text === "def") state.inDef = true;
      state.operand = text !== "end" && text !== "self";
    } else if (style === "operator" || style === null || style === "punctuation") {
      state.lastText = text;
      state.operand = !/^[)\]}]$/.test(text);
    } else {
      state.lastText = text;
      state.operand = false;
    }
    return style;
  },
  languageData: { commentTokens: { line: "#" } }
};
