// APL: primitive functions and operators, assignment and branch, the
// arguments and operands of dfns, system names (⎕IO), zilde, numbers with
// high minus, exponent and complex parts, 'strings' with '' inside,
// control structures (:If ... :EndIf), guards, labels, ⍝ comments; the
// function a ∇ header names is the one being defined.

var functions = "+-×÷⌈⌊*⍟|!○~∨∧⍱⍲<≤=≥>≠≡≢⍴,⍪⌽⊖⍉↑↓⊂⊃⊆⌷⍋⍒⍳⍸∊⍷∪∩⊣⊢⍎⍕⊥⊤?⌹";
var operators = "/\\⌿⍀¨⍨⍣.∘⍤⍥@⌸⌺⍠⌶&";
var special = "⍺⍵∇";

// The function a header such as "∇ R←L Name R;local" defines: of the
// names after the result, the only one, the first of two, or the middle of three.
function headerName(header) {
  var names = header.split(";")[0].replace(/^\s*[A-Za-z_∆⍙][A-Za-z_∆⍙0-9¯]*\s*←/, "").match(/[A-Za-z_∆⍙][A-Za-z_∆⍙0-9¯]*/g);
  if (!names || names.length > 3) return null;
  return names.length === 3 ? names[1] : names[0];
}

function tokenBase(stream, state) {
  if (stream.pos === 0) state.defName = null;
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
  if (ch === "∇" && /^\s*$/.test(stream.string.substring(0, stream.pos))) state.defName = headerName(stream.string.substring(stream.pos + 1));
  if (special.indexOf(ch) >= 0) { stream.next(); return "builtin"; }
  if (ch === "←" || ch === "→") { stream.next(); return "keyword"; }

  if (/^\s*$/.test(stream.string.substring(0, stream.pos)) && stream.match(/^[A-Za-z_∆⍙][A-Za-z_∆⍙0-9¯]*:(?![A-Za-z:])/)) return "meta";
  var name = stream.match(/^[A-Za-z_∆⍙][A-Za-z_∆⍙0-9¯]*/);
  if (name) {
    if (name[0] === state.defName) { state.defName = null; return "def"; }
    return "variable";
  }
  if (ch === ":") { stream.next(); return "keyword"; }
  stream.next();
  if (functions.indexOf(ch) >= 0) return "operator";
  if (operators.indexOf(ch) >= 0) return "variable-3";
  if (ch === "⋄") return "punctuation";
  if ("()[]{}".indexOf(ch) >= 0) return "bracket";
  return null;
}

export var apl = {
  name: "apl",
  startState: function () { return { defName: null }; },
  token: tokenBase,
  languageData: { commentTokens: { line: "⍝" } }
};
