// MUMPS (M): line labels, commands in full or abbreviated, with their
// postconditions, intrinsic functions and special variables, extrinsic
// calls, globals, strings with doubled quotes, numbers and ; comments.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var commands = words(
  "b break c close d do e else f for g goto h halt hang i if j job k kill l lock m merge n new o open " +
  "q quit r read s set tc tcommit tre trestart tro trollback ts tstart u use v view w write x xecute");

var functions = words(
  "a ascii c char d data e extract f find fn fnumber g get j justify l length na name o order p piece " +
  "ql qlength qs qsubscript q query r random re reverse s select st stack t text tr translate v view");

var specials = words(
  "d device ec ecode es estack et etrap h horolog i io j job k key p principal q quit st stack s storage " +
  "sy system t test tl tlevel tr trestart x y");

function tokenMumps(stream, state) {
  if (stream.sol()) {
    state.expect = "command";
    state.afterCommand = false;
    state.formals = false;
    // A label starts in the first column; a line of code starts with white space.
    if (stream.match(/^(?:%?[A-Za-z][A-Za-z0-9]*|\d+)/)) {
      if (stream.match(/^\([^)]*\)/, false)) state.formals = true;
      return "def";
    }
  }
  var ch = stream.peek();
  if (ch == " " || ch == "\t") {
    stream.eatSpace();
    if (state.afterCommand) {
      // One space after a command: its argument follows; two: none.
      state.afterCommand = false;
      stream.pos = stream.start + 1;
      state.expect = /\s/.test(stream.peek() || " ") ? "command" : "argument";
      return null;
    }
    state.expect = "command";
    return null;
  }
  if (ch == ";") {
    stream.skipToEnd();
    return "comment";
  }
  if (state.expect == "command" && !state.afterCommand && !state.formals) {
    if (ch == ".") {
      // Block levels of argumentless DO.
      stream.eatWhile(/[.\s]/);
      return "operator";
    }
    if (stream.match(/^[A-Za-z]+/)) {
      var word = stream.current().toLowerCase();
      state.afterCommand = true;
      if (commands[word] === true || /^z[a-z]*$/.test(word)) return "keyword";
      return "error";
    }
  }
  if (ch == "\"") {
    stream.next();
    while (!stream.eol()) {
      if (stream.next() == "\"") {
        if (stream.peek() == "\"") stream.next();
        else break;
      }
    }
    return "string";
  }
  if (stream.match(/^\$\$%?[A-Za-z][A-Za-z0-9]*(?:\^%?[A-Za-z][A-Za-z0-9]*)?/)) return "variable-2";
  if (ch == "$" && stream.match(/^\$[A-Za-z]+/)) {
    var name = stream.current().slice(1).toLowerCase();
    if (stream.peek() == "(") return functions[name] === true || name.charAt(0) == "z" ? "builtin" : "error";
    return specials[name] === true || name.charAt(0) == "z" ? "builtin" : "error";
  }
  if (ch == "^" && stream.match(/^\^(?:%?[A-Za-z][A-Za-z0-9]*|\()/)) return "variable-2";
  if (stream.match(/^(?:\d+\.?\d*|\.\d+)(?:E[+-]?\d+)?/i)) return "number";
  // Pattern match: X?1.3N1"-"4N, codes A C E L N P U.
  if (ch == "?" && stream.match(/^\?(?:\d*\.?\d*(?:[ACELNPU]+|"(?:[^"]|"")*"|\([^)]*\)))+/i)) return "string-2";
  if (stream.match(/^%?[A-Za-z][A-Za-z0-9]*/)) return "variable";
  stream.next();
  if (ch == ")") state.formals = false;
  if (ch == "(" || ch == ")") return "bracket";
  if (/[-+*\/\\#_=<>\[\]'!&?@:,]/.test(ch)) return ch == "," ? null : "operator";
  return null;
}

export var mumps = {
  name: "mumps",
  startState: function () {
    return { expect: "command", afterCommand: false, formals: false };
  },
  token: tokenMumps,
  languageData: { commentTokens: { line: ";" } }
};
