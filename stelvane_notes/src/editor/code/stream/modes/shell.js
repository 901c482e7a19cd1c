// POSIX shell and bash: reserved words and builtins where a command starts,
// assignments and function names, options, parameters ($x, ${x}, $1, $?),
// command substitution read as code, arithmetic in $(( )) and (( )), single,
// double and $'...' strings, heredocs, and comments; strings and
// substitutions carry across lines.

function words(list) {
  var set = {};
  var parts = list.split(" ");
  for (var i = 0; i < parts.length; i++) if (parts[i]) set[parts[i]] = true;
  return set;
}

var keywords = words("if then else elif fi case esac for select while until do done in function time coproc");
// After these words another command begins.
var commandAfter = words("if then else elif do while until time ! {");
var builtins = words(
  ". : alias bg bind break builtin caller cd command compgen complete compopt continue declare dirs disown echo " +
  "enable eval exec exit export false fc fg getopts hash help history jobs kill let local logout mapfile popd " +
  "printf pushd pwd read readarray readonly return set shift shopt source suspend test times trap true type " +
  "typeset ulimit umask unalias unset wait"
);
// Builtins whose arguments may be assignments.
var declarers = words("declare export local readonly typeset");

function top(state) {
  return state.stack.length ? state.stack[state.stack.length - 1] : null;
}

// A parameter or substitution at "$".
function tokenDollar(stream, state) {
  if (stream.match("$((")) {
    state.stack.push({ kind: "sub", depth: 0, arith: true });
    state.command = false;
    return "variable-2";
  }
  if (stream.match("$(")) {
    state.stack.push({ kind: "sub", depth: 0, arith: false });
    state.command = true;
    return "variable-2";
  }
  if (stream.match("$'")) {
    state.stack.push({ kind: "ansi" });
    return tokenAnsi(stream, state);
  }
  if (stream.match('$"')) {
    state.stack.push({ kind: "dq" });
    return tokenDouble(stream, state);
  }
  if (stream.match(/^\$\{[^}]*\}?/) || stream.match(/^\$(?:[A-Za-z_]\w*|\d|[@*#?$!\-_])/)) return "variable-2";
  stream.next();
  return null;
}

function tokenDouble(stream, state) {
  while (!stream.eol()) {
    var ch = stream.peek();
    if (ch === "$" || ch === "`") {
      if (stream.pos > stream.start) return "string";
      if (ch === "`") {
        stream.next();
        state.stack.push({ kind: "tick" });
        state.command = true;
        return "variable-2";
      }
      if (stream.match(/^\$(?=[\w{(@*#?$!\-])/, false)) return tokenDollar(stream, state);
      stream.next();
      continue;
    }
    stream.next();
    if (ch === "\\") stream.next();
    else if (ch === '"') {
      state.stack.pop();
      return "string";
    }
  }
  return "string";
}

function tokenSingle(stream, state) {
  if (stream.skipTo("'")) {
    stream.next();
    state.stack.pop();
  } else stream.skipToEnd();
  return "string";
}

function tokenAnsi(stream, state) {
  while (!stream.eol()) {
    var ch = stream.next();
    if (ch === "\\") stream.next();
    else if (ch === "'") {
      state.stack.pop();
      break;
    }
  }
  return "string";
}

function tokenHeredoc(stream, state, entry) {
  if (stream.sol()) {
    var line = entry.strip ? stream.string.replace(/^\t+/, "") : stream.string;
    if (line === entry.id) {
      stream.skipToEnd();
      state.stack.pop();
      state.command = true;
      return "string";
    }
  }
  if (!entry.quoted) {
    if (stream.peek() === "$" && stream.match(/^\$(?=[\w{(@*#?$!\-])/, false)) return tokenDollar(stream, state);
    while (!stream.eol()) {
      if (stream.peek() === "$") {
        if (stream.pos > stream.start) return "string";
        stream.next();
        continue;
      }
      if (stream.next() === "\\") stream.next();
    }
    return "string";
  }
  stream.skipToEnd();
  return "string";
}

function tokenBase(stream, state) {
  var entry = top(state);
  if (stream.eatSpace()) return null;
  var ch = stream.peek();
  var prev = stream.pos > 0 ? stream.string.charAt(stream.pos - 1) : " ";
  if (ch === "#" && /[\s;|&()]/.test(prev)) {
    stream.skipToEnd();
    return "comment";
  }
  if (entry && entry.kind === "sub") {
    if (ch === "(") entry.depth++;
    else if (ch === ")") {
      if (entry.depth === 0) {
        stream.next();
        if (entry.arith) stream.eat(")");
        state.stack.pop();
        state.command = false;
        return entry.style || "variable-2";
      }
      entry.depth--;
    }
  }
  if (entry && entry.kind === "sub" && entry.arith) {
    if (stream.match(/^(?:0[xX][0-9a-fA-F]+|\d+(?:#[0-9A-Za-z@_]+)?)(?![\w])/)) return "number";
    if (stream.match(/^[A-Za-z_]\w*/)) return "variable-2";
    if (stream.match(/^(?:\*\*|<<=?|>>=?|<=|>=|==|!=|&&|\|\||\+\+|--|[-+*\/%<>=!~&|^?:,]=?)/)) return "operator";
  }
  if (entry && entry.kind === "tick" && ch === "`") {
    stream.next();
    state.stack.pop();
    state.command = false;
    return "variable-2";
  }
  if (ch === "'") {
    stream.next();
    state.stack.push({ kind: "sq" });
    state.command = false;
    return tokenSingle(stream, state);
  }
  if (ch === '"') {
    stream.next();
    state.stack.push({ kind: "dq" });
    state.command = false;
    return tokenDouble(stream, state);
  }
  if (ch === "`") {
    stream.next();
    state.stack.push({ kind: "tick" });
    state.command = true;
    return "variable-2";
  }
  if (ch === "$") {
    var wasCommand = state.command;
    var dollar = tokenDollar(stream, state);
    if (prev === "=") state.command = wasCommand;
    else if (top(state) === entry) state.command = false;
    else if (!wasCommand && top(state).kind !== "sub") state.command = false;
    return dollar;
  }
  if (ch === "\\") {
    stream.next();
    stream.next();
    return null;
  }
  if (ch === "<") {
    var doc = stream.match(/^<<(-?)\s*(?:'([^']+)'|"([^"]+)"|\\?([\w.-]+))/);
    if (doc) {
      state.heredocs.push({
        kind: "heredoc", id: doc[2] || doc[3] || doc[4], strip: doc[1] === "-", quoted: !doc[4] || doc[0].indexOf("\\") >= 0
      });
      return "string-2";
    }
  }
  if (stream.match(/^(?:;;&?|;&|\|\||&&|\|&?|;|&)/)) {
    state.command = true;
    state.declaring = false;
    return "operator";
  }
  if (stream.match(/^(?:\d*(?:>>|>&|<&|<>|>\||>|<<<|<)&?-?|&>>?)/)) return "operator";
  if (stream.match("((")) {
    state.stack.push({ kind: "sub", depth: 0, arith: true, style: "keyword" });
    return "keyword";
  }
  if (ch === "(" && prev === "=") {
    // An array value: its words are not commands.
    stream.next();
    state.inArray = true;
    state.command = false;
    return null;
  }
  if (ch === ")" && state.inArray) {
    stream.next();
    state.inArray = false;
    state.command = true;
    return null;
  }
  if (ch === "(" || ch === ")" || ch === "{" || ch === "}") {
    stream.next();
    if (ch === "(" || ch === "{") state.command = true;
    return null;
  }
  if (state.command || state.declaring) {
    var assign = stream.match(/^[A-Za-z_]\w*(?:\[[^\]]*\])?(?=\+?=)/);
    if (assign) {
      state.assigning = true;
      return "def";
    }
    var fn = stream.match(/^[\w.:-]+(?=\s*\(\s*\))/);
    if (fn) return "def";
  }
  if (state.assigning) {
    state.assigning = false;
    if (stream.match(/^\+?=/)) return "operator";
  }
  var word = stream.match(/^[^\s|&;()<>"'`$\\]+/);
  if (!word) {
    stream.next();
    return null;
  }
  var w = word[0];
  if (prev === "=") return /^\d+$/.test(w) ? "number" : null;
  if (state.afterFunction) {
    state.afterFunction = false;
    return "def";
  }
  if (state.command) {
    if (keywords[w] === true && w !== "in") {
      if (w === "function") state.afterFunction = true;
      if (w === "for" || w === "case" || w === "select") state.expectIn = true;
      state.command = commandAfter[w] === true || w === "fi" || w === "done" || w === "esac";
      return "keyword";
    }
    state.command = false;
    if (w === "[[" || w === "[" || w === "!") {
      state.command = w === "!";
      return "keyword";
    }
    if (builtins[w] === true) {
      state.declaring = declarers[w] === true;
      return "builtin";
    }
    return null;
  }
  if (state.expectIn && (w === "in" || w === "do")) {
    state.expectIn = false;
    state.command = w === "do";
    return "keyword";
  }
  if (w === "]]" || w === "]") return "keyword";
  if (/^-{1,2}[A-Za-z]/.test(w)) return "attribute";
  if (/^\d+$/.test(w)) return "number";
  return null;
}

export var shell = {
  name: "shell",
  startState: function () {
    return { stack: [], heredocs: [], command: true, afterFunction: false, expectIn: false, continued: false,
      declaring: false, assigning: false, inArray: false };
  },
  copyState: function (s) {
    var stack = [];
    for (var i = 0; i < s.stack.length; i++) stack.push(Object.assign({}, s.stack[i]));
    return {
      stack: stack, heredocs: s.heredocs.slice(), command: s.command, afterFunction: s.afterFunction, expectIn: s.expectIn,
      continued: s.continued, declaring: s.declaring, assigning: false, inArray: s.inArray
    };
  },
  token: function (stream, state) {
    if (stream.sol()) {
      if (!state.stack.length && state.heredocs.length) state.stack.push(state.heredocs.shift());
      var open = top(state);
      if (!open || open.kind === "sub" || open.kind === "tick") {
        var prevLine = state.continued;
        if (!prevLine && !state.inArray) {
          state.command = true;
          state.declaring = false;
        }
      }
      state.continued = false;
    }
    var entry = top(state);
    var style;
    if (entry && entry.kind === "heredoc") style = tokenHeredoc(stream, state, entry);
    else if (entry && entry.kind === "dq") style = tokenDouble(stream, state);
    else if (entry && entry.kind === "sq") style = tokenSingle(stream, state);
    else if (entry && entry.kind === "ansi") style = tokenAnsi(stream, state);
    else style = tokenBase(stream, state);
    if (stream.eol() && stream.string.charAt(stream.string.length - 1) === "\\" && style !== "comment") state.continued = true;
    return style;
  },
  languageData: { commentTokens: { line: "#" } }
};
