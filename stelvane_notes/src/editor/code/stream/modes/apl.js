// APL: primitive functions and operators, assignment and branch, the
// arguments and operands of dfns, system names (⎕IO), zilde, numbers with
// high minus, exponent and complex parts, 'strings' with '' inside,
// control structures (:If ... :EndIf), labels, ⍝ comments.

var functions = "+-×÷⌈⌊*⍟|!○~∨∧⍱⍲<≤=≥>≠≡≢⍴,⍪⌽⊖⍉↑↓⊂⊃⊆⌷⍋⍒⍳⍸∊⍷∪∩⊣⊢⍎⍕⊥⊤?⌹";
var operators = "/\\⌿⍀¨⍨⍣.∘⍤⍥@⌸⌺⍠⌶&";
var special = "⍺⍵∇";

function tokenBase(stream, state) {
  if (stream.eatSpace()) return null;
  var ch = stream.peek();

  if (ch === "⍝") { stream.skipToEnd(); return "comment"; }
  if (ch === "'") {
    stream.next();
    while (!stream.eol()) {
      if (stream.next() === "'" && !stream.eat("'")) break;
    }
    return "string";
  }
  if (stream.match(/^¯?(?:\d+\.?\d*|\.\d+)(?:[eE]¯?\d+)?(?:[jJ]¯?(?:\d+\.?\d*|\.\d+)(?:[eE]¯?\d+)?)?/)) return "number";
  if (stream.match(/^:[A-Za-z]+/)) return "keyword";
  if (stream.match(/^⎕[A-Za-z]*/) || stream.match(/^⍞/)) return "variable-2";
  if (ch === "⍬") { stream.next(); return "atom"; }
  if (stream.match(/^(?:⍺⍺|⍵⍵|∇∇)/)) return "builtin";
  if (special.indexOf(ch) >= 0) { stream.next(); return "builtin"; }
  if (ch === "←" || ch === "→") { stream.next(); return "keyword"; }

  if (/^\s*$/.test(stream.string.substring(0, stream.pos)) && stream.match(/^[A-Za-z_∆⍙][A-Za-z_∆⍙0-9¯]*:(?![A-Za-z:])/)) return "meta";
  if (stream.match(/^[A-Za-z_∆⍙][A-Za-z_∆⍙0-9¯]*/)) return "variable";
  stream.next();
  if (functions.indexOf(ch) >= 0) return "operator";
  if (operators.indexOf(ch) >= 0) return "variable-3";
  if (ch === "⋄") return "punctuation";
  if ("()[]{}".indexOf(ch) >= 0) return "bracket";
  return null;
}

export var apl = {
  name: "apl",
  startState: function () { return {}; },
  token: tokenBase,
  languageData: { commentTokens: { line: "⍝" } }
};
