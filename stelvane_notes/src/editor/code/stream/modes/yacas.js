// Yacas: control and defining functions, constants, common functions,
// pattern variables (_x) and predicates (n_IsInteger), rule precedences
// and arrows (10 # f(0) <-- 1), strings, numbers, the last result (%),
// // line and /* */ block comments; a function or variable assigned at
// the start of a line is the one being defined.

function words(s) {
  var set = {};
  var list = s.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var keywords = words("While Until If Else For ForEach Function Macro Local Prog Return Repeat Break " +
  "Continue TemplateFunction Rule RuleBase RuleBaseListed Bodied Infix Postfix Prefix HoldArg " +
  "Retract UnFence Set Clear Use Load Unbind MacroRule MacroRuleBase Check TrapError Apply MapArgs " +
  "Subst WithValue Hold Eval");
var atoms = words("True False Pi Infinity Undefined I");
var builtins = words("Sin Cos Tan ArcSin ArcCos ArcTan Exp Ln Sqrt Abs Sign Floor Ceil Round Mod Div Gcd " +
  "Lcm Factor Factors Expand Simplify Solve D Integrate Limit Taylor Sum Product N Echo Write " +
  "WriteString Print PrettyForm TeXForm Length Head Tail Nth Append Concat Reverse Sort Select Map " +
  "MapSingle Table Range Contains Find Count Flatten Min Max Numer Denom IsNumber IsInteger " +
  "IsPositiveInteger IsList IsString IsAtom IsZero Matrix Determinant Inverse Transpose");

function tokenBase(stream, state) {
  var atLineStart = stream.pos === 0;
  if (stream.eatSpace()) return null;
  var ch = stream.peek();

  if (stream.match(/^\/\//)) { stream.skipToEnd(); return "comment"; }
  if (stream.match(/^\/\*/)) { state.mode = "comment"; return tokenComment(stream, state); }
  if (ch === '"') { stream.next(); state.mode = "string"; return tokenString(stream, state); }
  if (stream.match(/^(?:\d+\.?\d*|\.\d+)(?:[eE][+\-]?\d+)?/)) return "number";
  if (stream.match(/^_[A-Za-z]\w*/)) return "variable-2";
  if (ch === "%") { stream.next(); return "variable-2"; }

  var word = stream.match(/^[A-Za-z]\w*/);
  if (word) {
    var w = word[0];
    if (/_/.test(w)) return "variable-2";
    if (atLineStart && stream.match(/^(?:\s*\(.*\))?\s*:=/, false)) return "def";
    if (keywords[w] === true) return "keyword";
    if (atoms[w] === true) return "atom";
    if (builtins[w] === true) return "builtin";
    return "variable";
  }
  if (stream.match(/^(?:<--|:=|[\-+*\/^<>=!&|@~?.:#'`$]+)/)) return "operator";
  stream.next();
  if ("()[]{}".indexOf(ch) >= 0) return "bracket";
  return null;
}

function tokenComment(stream, state) {
  if (stream.skipTo("*/")) { stream.pos += 2; state.mode = null; }
  else stream.skipToEnd();
  return "comment";
}

function tokenString(stream, state) {
  while (!stream.eol()) {
    var ch = stream.next();
    if (ch === '"') { state.mode = null; break; }
    if (ch === "\\") stream.next();
  }
  return "string";
}

export var yacas = {
  name: "yacas",
  startState: function () { return { mode: null }; },
  token: function (stream, state) {
    if (state.mode === "comment") return tokenComment(stream, state);
    if (state.mode === "string") return tokenString(stream, state);
    return tokenBase(stream, state);
  },
  languageData: { commentTokens: { line: "//", block: { open: "/*", close: "*/" } } }
};
