// Perl: keywords and named operators, built-in functions, sub and package
// names, scalar/array/hash variables, dereferences and the punctuation
// variables, file tests, bare hash keys, numbers, quoted strings, the
// quote-like operators (q qq qw qx m qr s tr y) with any delimiter, regular
// expressions, heredocs, POD blocks and the data after __END__, all carried
// across lines.

function words(list) {
  var set = {};
  var parts = list.split(" ");
  for (var i = 0; i < parts.length; i++) if (parts[i]) set[parts[i]] = true;
  return set;
}

var keywords = words(
  "if elsif else unless while until for foreach do last next redo goto return my our local state sub package " +
  "use no require BEGIN END INIT CHECK UNITCHECK AUTOLOAD DESTROY and or not xor eq ne lt gt le ge cmp x " +
  "given when default continue __PACKAGE__ __FILE__ __LINE__ __SUB__ __DATA__ __END__"
);
var builtins = words(
  "abs accept alarm atan2 bind binmode bless caller chdir chmod chomp chop chown chr chroot close closedir " +
  "connect cos crypt dbmclose dbmopen defined delete die dump each eof eval exec exists exit exp fcntl fileno " +
  "flock fork format formline getc getppid glob gmtime grep hex index int ioctl join keys kill lc lcfirst " +
  "length link listen localtime lock log lstat map mkdir msgctl oct open opendir ord pack pipe pop pos print " +
  "printf prototype push quotemeta rand read readdir readline readlink readpipe recv ref rename reset reverse " +
  "rewinddir rindex rmdir say scalar seek seekdir select send setpgrp shift shutdown sin sleep socket sort " +
  "splice split sprintf sqrt srand stat study substr symlink syscall sysopen sysread sysseek system syswrite " +
  "tell telldir tie tied time times truncate uc ucfirst umask undef unlink unpack unshift untie utime values " +
  "vec wait waitpid wantarray warn write STDIN STDOUT STDERR ARGV ENV INC"
);
// Quote-like operators: how many delimited parts each takes and its style.
var quoteOps = {
  q: [1, "string", false], qq: [1, "string", false], qw: [1, "string", false], qx: [1, "string-2", false],
  m: [1, "string-2", true], qr: [1, "string-2", true], s: [2, "string-2", true], tr: [2, "string-2", true],
  y: [2, "string-2", true]
};
var closers = { "(": ")", "[": "]", "{": "}", "<": ">" };

function top(state) {
  return state.stack.length ? state.stack[state.stack.length - 1] : null;
}

function pushQuote(state, delim, parts, style, regex) {
  var open = closers[delim] ? delim : null;
  var entry = {
    kind: "quote", open: open, close: open ? closers[open] : delim, depth: 0, parts: parts, style: style,
    regex: regex, needOpen: false
  };
  state.stack.push(entry);
  return entry;
}

function tokenQuote(stream, state, entry) {
  if (entry.needOpen) {
    if (stream.eatSpace()) return null;
    var d = stream.next();
    entry.open = closers[d] ? d : null;
    entry.close = closers[d] || d;
    entry.depth = 0;
    entry.needOpen = false;
  }
  while (!stream.eol()) {
    var ch = stream.next();
    if (ch === "\\") {
      stream.next();
    } else if (entry.open && ch === entry.open) {
      entry.depth++;
    } else if (ch === entry.close) {
      if (entry.depth > 0) {
        entry.depth--;
        continue;
      }
      entry.parts--;
      if (entry.parts === 0) {
        state.stack.pop();
        if (entry.regex) stream.eatWhile(/[a-zA-Z]/);
        return entry.style;
      }
      if (entry.open) {
        entry.needOpen = true;
        return entry.style;
      }
    }
  }
  return entry.style;
}

function tokenBase(stream, state) {
  if (stream.eatSpace()) return null;
  var operand = state.operand;
  var ch = stream.peek();
  if (ch === "#") {
    stream.skipToEnd();
    return "comment";
  }
  if (ch === "'" || ch === '"' || ch === "`") {
    stream.next();
    return tokenQuote(stream, state, pushQuote(state, ch, 1, ch === "`" ? "string-2" : "string", false));
  }
  if (ch === "/" && operand) {
    stream.next();
    return tokenQuote(stream, state, pushQuote(state, "/", 1, "string-2", true));
  }
  if (ch === "<") {
    var doc = stream.match(/^<<(~?)(?:"([^"]*)"|'([^']*)'|([A-Za-z_]\w*))/, false);
    var quotedId = doc && /["']/.test(doc[0]);
    if (doc && (operand || quotedId || /^[A-Z_]+$/.test(doc[4] || ""))) {
      stream.match(doc[0]);
      var id = doc[2] || doc[3] || doc[4] || "";
      state.heredocs.push({ kind: "heredoc", id: id, indented: doc[1] === "~" });
      return "string";
    }
    if (operand && stream.match(/^<\$?\w*>/)) return "variable-2";
  }
  if (ch === "$") {
    if (stream.match(/^\$\$+[A-Za-z_]\w*/)) return "variable";
    if (stream.match(/^\$#\{?\$?[A-Za-z_][\w:]*\}?/) ||
        stream.match(/^\$(?:::)?[A-Za-z_]\w*(?:::\w+)*/) ||
        stream.match(/^\$\{\^?\w+\}/) ||
        stream.match(/^\$\^[A-Z]/) ||
        stream.match(/^\$(?:\d+|[_&`'+!@\/\\,;.0<>\[\]$?|:"~=%-])/)) return "variable";
    stream.next();
    return "variable";
  }
  if ((ch === "@" || ch === "%") && (operand || ch === "@") && stream.match(/^[@%](?:::)?[A-Za-z_]\w*(?:::\w+)*|^[@%]\$+[A-Za-z_]\w*|^[@%][_{$+-]/)) {
    return "variable-2";
  }
  if (ch === "-" && operand && stream.match(/^-[rwxoRWXOezsfdlpSbcugktTBAMC](?=\s)/)) return "builtin";
  if (/\d/.test(ch)) {
    stream.match(/^(?:0[xX][0-9a-fA-F_]+|0[bB][01_]+|0[oO]?[0-7_]+|\d[\d_]*(?:\.[\d_]+)?(?:[eE][+-]?\d+)?)/);
    return "number";
  }
  var word = stream.match(/^[A-Za-z_][\w]*(?:::\w+)*/);
  if (word) {
    var w = word[0];
    var op = quoteOps.hasOwnProperty(w) ? quoteOps[w] : null;
    // A bare word alone in a subscript is a hash key.
    var subscript = state.lastText === "{" && (state.beforeLast === "->" || /^[$@%]/.test(state.beforeLast || ""));
    if (subscript && stream.match(/^\s*\}/, false)) return "string";
    if (op && state.lastText !== "->") {
      var delim = stream.match(/^\s*([^\w\s,;)}=])/, false);
      if (delim && !(delim[1] === "=" && stream.peek() === "=")) {
        stream.match(delim[0]);
        return tokenQuote(stream, state, pushQuote(state, delim[1], op[0], op[1], op[2]));
      }
    }
    if (stream.match(/^\s*=>/, false)) return "string";
    if (state.lastText === "sub" || state.lastText === "package") return "def";
    if (state.lastText === "->") return "property";
    if (keywords[w] === true) return "keyword";
    if (builtins[w] === true) return "builtin";
    if (stream.peek() === "(" || /::/.test(w)) return "variable-3";
    return null;
  }
  if (stream.match(/^(?:<=>|\*\*=?|=~|!~|->|=>|\+\+|--|&&=?|\|\|=?|\/\/=?|\.\.\.?|<<=?|>>=?|[-+*\/%.x<>!=&|^~]=?)/)) return "operator";
  stream.next();
  return null;
}

export var perl = {
  name: "perl",
  startState: function () {
    return { stack: [], heredocs: [], operand: true, lastText: null, beforeLast: null };
  },
  copyState: function (s) {
    var stack = [];
    for (var i = 0; i < s.stack.length; i++) stack.push(Object.assign({}, s.stack[i]));
    return { stack: stack, heredocs: s.heredocs.slice(), operand: s.operand, lastText: s.lastText,
      beforeLast: s.beforeLast };
  },
  token: function (stream, state) {
    if (stream.sol()) {
      if (!state.stack.length && state.heredocs.length) state.stack.push(state.heredocs.shift());
      if (!state.stack.length) {
        if (stream.match(/^=[a-zA-Z]/, false)) state.stack.push({ kind: "pod" });
        else if (stream.match(/^__(?:END|DATA)__\b/)) {
          state.stack.push({ kind: "data" });
          return "keyword";
        }
      }
    }
    var entry = top(state);
    if (entry && entry.kind === "pod") {
      if (stream.sol() && stream.match(/^=cut\b/)) state.stack.pop();
      stream.skipToEnd();
      return "comment";
    }
    if (entry && entry.kind === "data") {
      stream.skipToEnd();
      return "comment";
    }
    if (entry && entry.kind === "heredoc") {
      var line = entry.indented ? stream.string.trim() : stream.string;
      if (line === entry.id) state.stack.pop();
      stream.skipToEnd();
      return "string";
    }
    if (entry && entry.kind === "quote") {
      var quoted = tokenQuote(stream, state, entry);
      if (!top(state) || top(state).kind !== "quote") state.operand = false;
      return quoted;
    }
    var from = stream.pos;
    var style = tokenBase(stream, state);
    var text = stream.string.slice(from, stream.pos);
    if (style === "comment" || /^\s+$/.test(text)) return style;
    if (top(state) && top(state).kind === "quote") {
      state.operand = false;
      return style;
    }
    state.beforeLast = state.lastText;
    state.lastText = text;
    if (style === "keyword" || style === "builtin" || style === "operator") state.operand = true;
    else if (style === null) state.operand = !/^[)\]}]$/.test(text);
    else state.operand = false;
    return style;
  },
  languageData: { commentTokens: { line: "#" } }
};
