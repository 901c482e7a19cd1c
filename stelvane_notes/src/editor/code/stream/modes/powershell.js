// PowerShell: keywords (any case), the dash operators (-eq, -like, -ceq ...),
// parameters, variables with their scopes and drives, splatting, type
// literals and attributes, redirections, Verb-Noun commands, numbers with
// multiplier suffixes, single and double-quoted strings with `escapes and
// $(...) subexpressions, here-strings and <# #> comments, the last two
// carried across lines.

function words(list) {
  var set = {};
  var parts = list.split(" ");
  for (var i = 0; i < parts.length; i++) if (parts[i]) set[parts[i]] = true;
  return set;
}

var keywords = words(
  "begin break catch class clean configuration continue data define do dynamicparam else elseif end enum exit " +
  "filter finally for foreach from function hidden if in inlinescript parallel param process return sequence " +
  "static switch throw trap try until using var while workflow"
);
var operators = words(
  "eq ne gt ge lt le like notlike match notmatch replace contains notcontains in notin is isnot as and or xor " +
  "not band bor bxor bnot shl shr split join f"
);
var atoms = words("$true $false $null");
// Variables the shell sets itself.
var automatic = words(
  "$_ $psitem $this $args $input $pscmdlet $psboundparameters $myinvocation $host $psscriptroot " +
  "$pscommandpath $pshome $pwd $home $error $lastexitcode $matches $profile $ofs $foreach $switch"
);

function top(state) {
  return state.stack.length ? state.stack[state.stack.length - 1] : null;
}

function tokenVariable(stream) {
  var m = stream.match(/^\$\{[^}]*\}?/) ||
    stream.match(/^[$@](?:[A-Za-z_][\w]*:)?[A-Za-z_\u00a1-\uffff][\w\u00a1-\uffff]*/) ||
    stream.match(/^\$[$?^_]/);
  if (!m) return null;
  var name = m[0].toLowerCase();
  return atoms[name] === true ? "atom" : automatic[name] === true ? "builtin" : "variable-2";
}

// Inside "..." and @"..."@: text, `escapes, $variables and $( subexpressions.
function tokenExpandable(stream, state, entry) {
  if (entry.here && stream.sol() && stream.match(/^"@/)) {
    state.stack.pop();
    return "string";
  }
  while (!stream.eol()) {
    var ch = stream.peek();
    if (ch === "$") {
      if (stream.pos > stream.start) return "string";
      if (stream.match("$(")) {
        state.stack.push({ kind: "sub", depth: 0 });
        return "variable-2";
      }
      var v = tokenVariable(stream);
      if (v) return v;
      stream.next();
      continue;
    }
    stream.next();
    if (ch === "`") stream.next();
    else if (ch === '"' && !entry.here) {
      if (stream.eat('"')) continue;
      state.stack.pop();
      return "string";
    }
  }
  return "string";
}

function tokenLiteral(stream, state, entry) {
  if (entry.here) {
    if (stream.sol() && stream.match(/^'@/)) state.stack.pop();
    else stream.skipToEnd();
    return "string";
  }
  while (!stream.eol()) {
    if (stream.next() === "'") {
      if (stream.eat("'")) continue;
      state.stack.pop();
      break;
    }
  }
  return "string";
}

function tokenComment(stream, state) {
  if (stream.skipTo("#>")) {
    stream.match("#>");
    state.stack.pop();
  } else stream.skipToEnd();
  return "comment";
}

function tokenBase(stream, state) {
  var entry = top(state);
  if (stream.eatSpace()) return null;
  var ch = stream.peek();
  if (stream.match("<#")) {
    state.stack.push({ kind: "comment" });
    return tokenComment(stream, state);
  }
  if (ch === "#") {
    stream.skipToEnd();
    return "comment";
  }
  if (entry && entry.kind === "sub") {
    if (ch === "(") entry.depth++;
    else if (ch === ")") {
      if (entry.depth === 0) {
        stream.next();
        state.stack.pop();
        return "variable-2";
      }
      entry.depth--;
    }
  }
  if (stream.match(/^@"\s*$/)) {
    state.stack.push({ kind: "dq", here: true });
    return "string";
  }
  if (stream.match(/^@'\s*$/)) {
    state.stack.push({ kind: "sq", here: true });
    return "string";
  }
  if (ch === '"') {
    stream.next();
    var dq = { kind: "dq", here: false };
    state.stack.push(dq);
    return tokenExpandable(stream, state, dq);
  }
  if (ch === "'") {
    stream.next();
    var sq = { kind: "sq", here: false };
    state.stack.push(sq);
    return tokenLiteral(stream, state, sq);
  }
  if (ch === "$" || ch === "@") {
    if (stream.match("$(") || stream.match("@(")) {
      state.stack.push({ kind: "sub", depth: 0 });
      return "variable-2";
    }
    var v = tokenVariable(stream);
    if (v) return v;
    if (stream.match("@{")) return "operator";
  }
  if (ch === "[") {
    if (stream.match(/^\[[A-Za-z_][\w.]*(?=\()/)) return "meta";
    var type = stream.match(/^\[[A-Za-z_][\w.`]*(?:\[[\w.,\s]*\])*\]/);
    if (type) return "type";
  }
  if (stream.match(/^[1-6*]>>?(?:&[1-6])?/)) return "operator";
  if (/\d/.test(ch) || (ch === "." && stream.match(/^\.\d/, false))) {
    stream.match(/^(?:0[xX][0-9a-fA-F]+|0[bB][01]+|(?:\d+(?:\.\d+)?|\.\d+)(?:[eE][+-]?\d+)?)(?:[lLdDuUnNsSyY]{0,2})(?:kb|mb|gb|tb|pb)?/i);
    return "number";
  }
  if (ch === "-") {
    var dash = stream.match(/^-([A-Za-z][\w]*)/);
    if (dash) {
      var op = dash[1].toLowerCase();
      if (operators[op] === true || (/^[ci]/.test(op) && operators[op.slice(1)] === true && op.length > 2)) return "operator";
      return "attribute";
    }
  }
  var defining = state.lastWord === "function" || state.lastWord === "filter" || state.lastWord === "class" ||
    state.lastWord === "enum" || state.lastWord === "workflow" || state.lastWord === "configuration";
  var cmd = stream.match(/^[A-Za-z]+-[A-Za-z][\w]*/);
  if (cmd) return defining ? "def" : "builtin";
  var word = stream.match(/^[A-Za-z_\u00a1-\uffff][\w\u00a1-\uffff]*/);
  if (word) {
    var w = word[0].toLowerCase();
    if (defining) return "def";
    if (keywords[w] === true) return "keyword";
    if (state.lastText === "." || state.lastText === "::") return "property";
    return null;
  }
  if (stream.match(/^(?:\+\+|--|\+=|-=|\*=|\/=|%=|\?\?=?|\|\||&&|::|\.\.|>>?|[-+*\/%=!|<>?&])/)) return "operator";
  stream.next();
  return null;
}

export var powerShell = {
  name: "powershell",
  startState: function () {
    return { stack: [], lastWord: null, lastText: null };
  },
  copyState: function (s) {
    var stack = [];
    for (var i = 0; i < s.stack.length; i++) stack.push(Object.assign({}, s.stack[i]));
    return { stack: stack, lastWord: s.lastWord, lastText: s.lastText };
  },
  token: function (stream, state) {
    var entry = top(state);
    if (entry && entry.kind === "comment") return tokenComment(stream, state);
    if (entry && entry.kind === "dq") return tokenExpandable(stream, state, entry);
    if (entry && entry.kind === "sq") return tokenLiteral(stream, state, entry);
    var from = stream.pos;
    var style = tokenBase(stream, state);
    var text = stream.string.slice(from, stream.pos);
    if (!/^\s*$/.test(text) && style !== "comment") {
      state.lastWord = style === "keyword" ? text.toLowerCase() : null;
      state.lastText = text;
    }
    return style;
  },
  languageData: { commentTokens: { line: "#", block: { open: "<#", close: "#>" } } }
};
