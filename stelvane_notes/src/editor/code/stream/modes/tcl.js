// Tcl: the built-in commands where a command starts (line start, after ";"
// or "["), names of procs, classes and methods, $variables (${x}, $ns::x,
// $a(i)), options, numbers, comments at command position, and double-quoted
// strings with $, [ ] and backslash substitution, carried across lines.

function words(list) {
  var set = {};
  var parts = list.split(" ");
  for (var i = 0; i < parts.length; i++) if (parts[i]) set[parts[i]] = true;
  return set;
}

var commands = words(
  "after append apply array binary break catch cd chan clock close concat continue coroutine dict encoding eof " +
  "error eval exec exit expr fblocked fconfigure fcopy file fileevent flush for foreach format gets glob global " +
  "if incr info interp join lappend lassign lindex linsert list llength lmap load lrange lrepeat lreplace " +
  "lreverse lsearch lset lsort namespace oo::class oo::define oo::object open package proc puts pwd read " +
  "regexp regsub rename return scan seek set socket source split string subst switch tailcall tell throw time " +
  "trace try unset update uplevel upvar variable vwait while yield yieldto zlib"
);
// Words that stand inside a command but read as part of its syntax.
var clauses = words("else elseif then on finally trap default");
var atoms = words("true false yes no on off");

function top(state) {
  return state.stack.length ? state.stack[state.stack.length - 1] : null;
}

function tokenVariable(stream) {
  if (stream.match(/^\$\{[^}]*\}?/) || stream.match(/^\$(?:::)?[A-Za-z_0-9]+(?:::[A-Za-z_0-9]+)*(?:\([^)\s]*\)?)?/)) {
    return "variable-2";
  }
  stream.next();
  return null;
}

function tokenQuoted(stream, state) {
  while (!stream.eol()) {
    var ch = stream.peek();
    if (ch === "$" || ch === "[") {
      if (stream.pos > stream.start) return "string";
      if (ch === "$") return tokenVariable(stream);
      stream.next();
      state.stack.push({ kind: "cmd" });
      state.command = true;
      return "bracket";
    }
    stream.next();
    if (ch === "\\") stream.next();
    else if (ch === '"') {
      state.stack.pop();
      state.command = false;
      return "string";
    }
  }
  return "string";
}

function tokenBase(stream, state) {
  var entry = top(state);
  if (stream.eatSpace()) return null;
  var ch = stream.peek();
  if (state.command && ch === "#") {
    stream.skipToEnd();
    if (stream.string.charAt(stream.string.length - 1) === "\\") state.commentGoesOn = true;
    return "comment";
  }
  if (ch === ";") {
    stream.next();
    state.command = true;
    return null;
  }
  if (ch === "[") {
    stream.next();
    state.stack.push({ kind: "cmd" });
    state.command = true;
    return "bracket";
  }
  if (ch === "]" && entry && entry.kind === "cmd") {
    stream.next();
    state.stack.pop();
    state.command = false;
    return "bracket";
  }
  if (ch === "{" || ch === "}") {
    stream.next();
    // A brace followed by a space or the line's end opens a body: a command starts inside it.
    state.command = ch === "{" ? /^(?:\s|$)/.test(stream.string.slice(stream.pos)) || state.command : false;
    return null;
  }
  if (ch === '"') {
    stream.next();
    state.stack.push({ kind: "dq" });
    state.command = false;
    return tokenQuoted(stream, state);
  }
  if (ch === "$") {
    state.command = false;
    return tokenVariable(stream);
  }
  if (ch === "\\") {
    stream.next();
    stream.next();
    return null;
  }
  var word = stream.match(/^[^\s;\[\]{}"$\\]+/);
  if (!word) {
    stream.next();
    return null;
  }
  var w = word[0];
  var wasCommand = state.command;
  state.command = false;
  if (state.defining) {
    if (w === "create") return "keyword";
    state.defining = false;
    return "def";
  }
  if (w === "method" || w === "constructor" || w === "destructor") {
    state.defining = w === "method";
    return "keyword";
  }
  if (wasCommand) {
    if (commands[w] === true) {
      if (w === "proc" || w === "oo::class") state.defining = true;
      return "keyword";
    }
    return "variable";
  }
  if (clauses[w] === true) return "keyword";
  if (/^[-+]?(?:0[xX][0-9a-fA-F]+|0[oO][0-7]+|0[bB][01]+|(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)$/.test(w)) return "number";
  if (/^-[A-Za-z]/.test(w)) return "attribute";
  if (atoms[w] === true) return "atom";
  if (/^(?:==|!=|<=|>=|&&|\|\||\*\*|<<|>>|eq|ne|in|ni|lt|le|gt|ge|[-+*\/%<>!~&|^?:])$/.test(w)) return "operator";
  return null;
}

export var tcl = {
  name: "tcl",
  startState: function () {
    return { stack: [], command: true, defining: false, commentGoesOn: false, continued: false };
  },
  copyState: function (s) {
    return { stack: s.stack.slice(), command: s.command, defining: s.defining, commentGoesOn: s.commentGoesOn,
      continued: s.continued };
  },
  token: function (stream, state) {
    if (stream.sol()) {
      if (state.commentGoesOn) {
        state.commentGoesOn = stream.string.charAt(stream.string.length - 1) === "\\";
        stream.skipToEnd();
        return "comment";
      }
      var entry = top(state);
      var prev = state.continued;
      state.continued = false;
      if (!prev && (!entry || entry.kind === "cmd")) state.command = true;
    }
    if (stream.eol()) return null;
    var open = top(state);
    var style = open && open.kind === "dq" ? tokenQuoted(stream, state) : tokenBase(stream, state);
    if (stream.eol() && style !== "comment" && stream.string.charAt(stream.string.length - 1) === "\\") state.continued = true;
    return style;
  },
  languageData: { commentTokens: { line: "#" } }
};
