// FCL, the fuzzy control language: block keywords, the names of function
// blocks, variables' terms and rule blocks, the accumulation, activation and
// defuzzification methods, numbers, and (* *), /* */ and // comments.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var keywords = words(
  "function_block end_function_block var_input end_var var_output var fuzzify end_fuzzify defuzzify " +
  "end_defuzzify ruleblock end_ruleblock term method default range accu act and or not if then is rule " +
  "with options end_options nc");

var methods = words("cog cogs coa lm rm mm min max prod bdif asum bsum nsum");
var types = words("real integer bool boolean");
var defining = words("function_block fuzzify defuzzify ruleblock term");

function tokenFcl(stream, state) {
  if (state.comment) {
    if (stream.skipTo(state.comment)) {
      stream.pos += 2;
      state.comment = null;
    } else {
      stream.skipToEnd();
    }
    return "comment";
  }
  if (stream.eatSpace()) return null;
  var ch = stream.peek();
  if (stream.match("//")) {
    stream.skipToEnd();
    return "comment";
  }
  if (stream.match("(*") || stream.match("/*")) {
    state.comment = stream.current() == "(*" ? "*)" : "*/";
    return tokenFcl(stream, state);
  }
  if (stream.match(/^[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?/)) return "number";
  if (/[A-Za-z_]/.test(ch)) {
    stream.eatWhile(/\w/);
    var word = stream.current().toLowerCase();
    if (state.defNext) {
      state.defNext = false;
      return "def";
    }
    if (keywords[word] === true) {
      state.defNext = defining[word] === true;
      return "keyword";
    }
    if (methods[word] === true) return "builtin";
    if (types[word] === true) return "type";
    return "variable";
  }
  stream.next();
  state.defNext = false;
  if (/[()\[\]]/.test(ch)) return "bracket";
  if (/[:=<>+\-*\/]/.test(ch)) {
    stream.eatWhile(/[=]/);
    return "operator";
  }
  return null;
}

export var fcl = {
  name: "fcl",
  startState: function () {
    return { comment: null, defNext: false };
  },
  token: tokenFcl,
  languageData: { commentTokens: { line: "//", block: { open: "(*", close: "*)" } } }
};
