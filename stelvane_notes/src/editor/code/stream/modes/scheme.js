// Scheme (R7RS): syntax keywords at the head of a form, standard
// procedures, booleans, characters (#\a #\x41), strings across lines,
// numbers with radix and exactness prefixes, quotation marks, vectors and
// bytevectors, #!fold-case directives and datum labels, ; comments, nested
// #| |# comments and #; datum comments; the name after define (or inside
// its head) is the one being defined.

function words(s) {
  var set = {};
  var list = s.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var keywords = words("define define-syntax define-record-type define-values define-library lambda " +
  "case-lambda if cond case and or when unless let let* letrec letrec* let-values let*-values " +
  "let-syntax letrec-syntax do delay delay-force make-promise parameterize guard quote quasiquote " +
  "unquote unquote-splicing set! begin syntax-rules syntax-error import export include include-ci " +
  "cond-expand else => ... _ assert");
var defining = words("define define-syntax define-record-type define-values define-library");
var builtins = words("car cdr cons list append reverse length list-ref list-tail memq memv member assq " +
  "assv assoc map for-each apply vector make-vector vector-ref vector-set! vector-length " +
  "vector->list list->vector string make-string string-ref string-set! string-length substring " +
  "string-append string->list list->string string->symbol symbol->string string->number " +
  "number->string char->integer integer->char display write newline read error raise " +
  "with-exception-handler call-with-current-continuation call/cc values call-with-values " +
  "dynamic-wind eq? eqv? equal? not null? pair? list? symbol? string? char? number? integer? " +
  "procedure? vector? boolean? zero? positive? negative? odd? even? + - * / = < > <= >= abs quotient " +
  "remainder modulo gcd lcm min max floor ceiling round truncate exact inexact sqrt expt exp log " +
  "force caar cadr cdar cddr set-car! set-cdr!");

var symbolRe = /^(?:[^\s()\[\]"';`,|]|\|[^|]*\|)+/;

function tokenBase(stream, state) {
  if (stream.eatSpace()) return null;
  var ch = stream.peek();
  var head = state.head;
  state.head = false;

  if (ch === ";") { stream.skipToEnd(); return "comment"; }
  if (stream.match(/^#\|/)) { state.mode = "comment"; state.depth = 1; return tokenComment(stream, state); }
  if (stream.match(/^#;/)) return "comment";
  if (stream.match(/^#!(?:fold-case|no-fold-case)\b/)) return "meta";
  if (stream.pos === 0 && stream.match(/^#!\//)) { stream.skipToEnd(); return "meta"; }
  if (stream.match(/^#\d+[=#]/)) return "meta";
  if (ch === '"') { stream.next(); state.mode = "string"; return tokenString(stream, state); }
  if (stream.match(/^#\\(?:x[0-9a-fA-F]+|[A-Za-z]+|.)/)) return "string-2";
  if (stream.match(/^#(?:true|false|t|f)(?![^\s()\[\]"';`,])/)) return "atom";

  if (ch === "(" || ch === "[") {
    stream.next();
    state.head = true;
    return "bracket";
  }
  if (ch === ")" || ch === "]") { stream.next(); return "bracket"; }
  if (stream.match(/^#(?:u8)?\(/)) return "bracket";
  if (stream.match(/^(?:,@|[',`])/)) return "meta";

  if (stream.match(/^(?:#[eEiI])?(?:#[xX](?:#[eEiI])?[+\-]?[0-9a-fA-F]+(?:\/[0-9a-fA-F]+)?|#[bB](?:#[eEiI])?[+\-]?[01]+(?:\/[01]+)?|#[oO](?:#[eEiI])?[+\-]?[0-7]+(?:\/[0-7]+)?|(?:#[dD])?[+\-]?(?:\d+\/\d+|\d*\.?\d+(?:[eE][+\-]?\d+)?|\d+\.|inf\.0|nan\.0))(?=[\s()\[\]"';`,]|$)/))
    return "number";

  var sym = stream.match(symbolRe);
  if (sym) {
    var w = sym[0];
    if (state.def) {
      state.def = false;
      return "def";
    }
    if (head && keywords[w] === true) {
      if (defining[w] === true) state.def = true;
      return "keyword";
    }
    if (keywords[w] === true && (w === "else" || w === "=>")) return "keyword";
    if (head && builtins[w] === true) return "builtin";
    return "variable";
  }
  stream.next();
  return null;
}

function tokenComment(stream, state) {
  while (!stream.eol()) {
    if (stream.match(/^#\|/)) state.depth++;
    else if (stream.match(/^\|#/)) {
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

export var scheme = {
  name: "scheme",
  startState: function () { return { mode: null, depth: 0, head: false, def: false }; },
  token: function (stream, state) {
    if (state.mode === "comment") return tokenComment(stream, state);
    if (state.mode === "string") return tokenString(stream, state);
    // "(define (name args) ...)": the name inside the head is defined too.
    if (state.def && stream.peek() === "(") {
      stream.next();
      return "bracket";
    }
    return tokenBase(stream, state);
  },
  languageData: { commentTokens: { line: ";;", block: { open: "#|", close: "|#" } } }
};
