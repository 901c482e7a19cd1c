// Wolfram Language: nested (* *) comments and strings across lines,
// numbers in base (16^^FF), precision (1.5`20) and *^ exponent forms,
// patterns (x_, x__Integer, _.), slots (#, #1, ##), out references (%),
// named characters (\[Alpha]), contexts (System`Plus), message names
// (f::usage), control and scoping functions, common system functions,
// constants, operators; a symbol assigned at the start of a line is defined.

function words(s) {
  var set = {};
  var list = s.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var keywords = words("If Which Switch Do For While Module Block With Function Return Break Continue " +
  "Goto Label Throw Catch Check Abort Condition CompoundExpression Set SetDelayed Unset Clear " +
  "ClearAll Begin End BeginPackage EndPackage Needs Get Protect Unprotect Hold HoldForm Evaluate " +
  "Unevaluated Sow Reap Quiet Enclose Confirm");
var atoms = words("True False Null None All Automatic Infinity ComplexInfinity Indeterminate Pi E I " +
  "Degree GoldenRatio EulerGamma Catalan Missing");
var builtins = words("Abs And Append Apply Array ArcTan Association Cases Ceiling Characters Chop " +
  "Coefficient Complement Count D Delete DeleteCases Det Dimensions Dot Drop Dynamic Eigenvalues " +
  "Expand Exp Export Factor FactorInteger First Flatten Floor Fold FoldList FixedPoint FromDigits " +
  "FullSimplify GCD Graphics Head IntegerDigits Integrate Import Inverse Join Keys KeyValueMap Last " +
  "Length Limit List ListPlot Log Manipulate Map MapIndexed MapThread Max Mean Min Mod N Nest " +
  "NestList NIntegrate Norm Not NSolve Or Part Partition Plot Plot3D Plus Position Power Prepend " +
  "Prime Print Product Range Replace ReplaceAll ReplacePart Rest Reverse Round Rule RuleDelayed " +
  "Scan Select Series Simplify Sin Cos Tan Solve Sort SortBy Sqrt StringJoin StringLength " +
  "StringReplace StringSplit StringTake Sum Table Take Thread Times Total Transpose Tuples Union " +
  "Values");

var numberRe = /^(?:\d+\^\^[0-9a-zA-Z]+(?:\.[0-9a-zA-Z]*)?|\d+\.?\d*|\.\d+)(?:``?(?:[+\-]?\d+\.?\d*)?)?(?:\*\^[+\-]?\d+)?/;
var symbolRe = /^`?[A-Za-z$][A-Za-z0-9$]*(?:`[A-Za-z$][A-Za-z0-9$]*)*/;

function tokenBase(stream, state) {
  var atLineStart = stream.pos === 0;
  if (stream.eatSpace()) return null;
  var ch = stream.peek();

  if (stream.match(/^\(\*/)) { state.mode = "comment"; state.depth = 1; return tokenComment(stream, state); }
  if (ch === '"') { stream.next(); state.mode = "string"; return tokenString(stream, state); }
  if (stream.match(numberRe)) return "number";

  if (stream.match(/^\\\[[A-Za-z]+\]/)) return "variable-2";
  if (stream.match(/^##?\d*/) || stream.match(/^#[A-Za-z]\w*/)) return "variable-2";
  if (stream.match(/^%(?:%*|\d+)/)) return "variable-2";
  if (stream.match(/^_{1,3}\.?(?:[A-Za-z$][A-Za-z0-9$]*)?/)) return "variable-2";

  var sym = stream.match(symbolRe);
  if (sym) {
    var w = sym[0];
    if (stream.match(/^_{1,3}\.?(?:[A-Za-z$][A-Za-z0-9$]*)?/)) return "variable-2";
    if (atLineStart && stream.match(/^(?:\[.*\])?\s*(?::=|\^:=|\^=|=(?![=!]))/, false)) return "def";
    if (keywords[w] === true) return "keyword";
    if (atoms[w] === true) return "atom";
    if (builtins[w] === true) return "builtin";
    return "variable";
  }
  if (stream.match(/^::[A-Za-z$][A-Za-z0-9$]*/)) return "meta";
  if (stream.match(/^(?:[\-+*\/^<>=!&|@~?.;:'%]|\\\[(?:Rule|Element|Equal)\])+/)) return "operator";
  stream.next();
  if ("()[]{}<>".indexOf(ch) >= 0) return "bracket";
  return null;
}

function tokenComment(stream, state) {
  while (!stream.eol()) {
    if (stream.match(/^\(\*/)) state.depth++;
    else if (stream.match(/^\*\)/)) {
      state.depth--;
      if (state.depth === 0) { state.mode = null; break; }
    } else stream.next();
  }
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

export var mathematica = {
  name: "mathematica",
  startState: function () { return { mode: null, depth: 0 }; },
  token: function (stream, state) {
    if (state.mode === "comment") return tokenComment(stream, state);
    if (state.mode === "string") return tokenString(stream, state);
    return tokenBase(stream, state);
  },
  languageData: { commentTokens: { block: { open: "(*", close: "*)" } } }
};
