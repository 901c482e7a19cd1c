// q (kdb+): reserved words (query and control words apart), system names
// (.z.p, .Q.en), symbols (`sym `:file), strings, numbers with their type
// suffixes, temporal literals and nulls, operators and iterators, system
// commands, / comments (a line, trailing, or a / ... \ block) and the
// \ that ends a script; a name assigned at the start of a line is defined.

function words(s) {
  var set = {};
  var list = s.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var keywords = words("select exec update delete from by where if do while");
var builtins = words("abs acos aj aj0 ajf ajf0 all and any asc asin asof atan attr avg avgs bin binr " +
  "ceiling cols cor cos count cov cross csv cut deltas desc dev differ distinct div dsave each ej " +
  "ema enlist eval except exit exp fby fills first fkeys flip floor get getenv group gtime hclose " +
  "hcount hdel hopen hsym iasc identity idesc ij ijf in insert inter inv key keys last like lj ljf " +
  "load log lower lsq ltime ltrim mavg max maxs mcount md5 mdev med meta min mins mmax mmin mmu mod " +
  "msum neg next not null or over parse peach pj plist prd prds prev prior rand rank ratios raze " +
  "read0 read1 reciprocal reval reverse rload rotate rsave rtrim save scan scov sdev set setenv show " +
  "signum sin sqrt ss ssr string sublist sum sums sv svar system tables tan til trim type uj ujf " +
  "ungroup union upper upsert value var view views vs wavg within wj wj1 wsum ww xasc xbar xcol " +
  "xcols xdesc xexp xgroup xkey xlog xprev xrank");

var time = "\\d{2}(?::\\d{2}(?::\\d{2}(?:\\.\\d+)?)?)?";
var numberRe = new RegExp("^(?:0x[0-9a-fA-F]*|[01]+b|\\d{4}\\.\\d{2}(?:\\.\\d{2}(?:[DT](?:" + time +
  ")?)?|m)|\\d+D(?:" + time + ")?|\\d{2}:\\d{2}(?::\\d{2}(?:\\.\\d+)?)?|0[NnWw][hijefpmdznuvtg]?|" +
  "\\d+(?:\\.\\d*)?(?:e[+\\-]?\\d+)?[hijefpnuvtcg]?|\\.\\d+(?:e[+\\-]?\\d+)?[ef]?)(?![\\w.])");

function tokenBase(stream, state) {
  var atLineStart = stream.pos === 0;
  var afterSpace = stream.pos > 0 && /\s/.test(stream.string.charAt(stream.pos - 1));
  if (stream.eatSpace()) return null;
  var ch = stream.peek();

  if (atLineStart) {
    if (stream.match(/^\/\s*$/)) { state.mode = "block"; return "comment"; }
    if (stream.match(/^\\\s*$/)) { state.mode = "end"; return "comment"; }
    if (ch === "/") { stream.skipToEnd(); return "comment"; }
    if (stream.match(/^\\[a-zA-Z_12]/)) { stream.skipToEnd(); return "meta"; }
  }
  if (ch === "/" && afterSpace) { stream.skipToEnd(); return "comment"; }

  if (ch === '"') {
    stream.next();
    while (!stream.eol()) {
      var c = stream.next();
      if (c === "\\") stream.next();
      else if (c === '"') break;
    }
    return "string";
  }
  if (stream.match(/^`(?::[\w.\/:]*|[\w.]+(?::[\w.\/:]*)?)?/)) return "atom";
  if (stream.match(numberRe)) return "number";

  var name = stream.match(/^\.?[a-zA-Z][\w.]*/);
  if (name) {
    var w = name[0];
    if (keywords[w] === true) return "keyword";
    if (builtins[w] === true) return "builtin";
    if (atLineStart && stream.match(/^\s*::?(?!:)/, false)) return "def";
    if (w.charAt(0) === ".") return "variable-2";
    return "variable";
  }
  if (stream.match(/^(?:[\/\\']:|':|[+\-*%!@#$\^&|<>=~?,_.:'\/\\])+/)) return "operator";
  stream.next();
  if (/[()\[\]{}]/.test(ch)) return "bracket";
  return null;
}

export var q = {
  name: "q",
  startState: function () { return { mode: null }; },
  token: function (stream, state) {
    if (state.mode === "end") { stream.skipToEnd(); return "comment"; }
    if (state.mode === "block") {
      if (stream.pos === 0 && stream.match(/^\\\s*$/)) state.mode = null;
      else stream.skipToEnd();
      return "comment";
    }
    return tokenBase(stream, state);
  },
  languageData: { commentTokens: { line: "/" } }
};
