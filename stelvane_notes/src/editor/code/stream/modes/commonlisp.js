// Common Lisp: special operators and standard macros at the head of a
// form, standard functions called there, loop's clause words, lambda-list
// keywords, keywords (:key), special variables (*name*) and constants
// (+name+), characters (#\a), strings across lines, numbers (ratios, #x #b
// #o #nR radix, exponent markers), reader macros and feature expressions,
// ; comments and nested #| |# comments; the name after defun, defvar and
// the like is the one being defined.

function words(s) {
  var set = {};
  var list = s.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var specials = words("block catch eval-when flet function go if labels let let* load-time-value " +
  "locally macrolet multiple-value-call multiple-value-prog1 progn progv quote return-from setq " +
  "symbol-macrolet tagbody the throw unwind-protect and or when unless cond case ccase ecase " +
  "typecase ctypecase etypecase do do* dolist dotimes loop loop-finish prog prog* prog1 prog2 " +
  "return lambda declare declaim proclaim destructuring-bind multiple-value-bind " +
  "multiple-value-setq multiple-value-list setf psetf psetq incf decf push pop pushnew " +
  "handler-case handler-bind ignore-errors restart-case restart-bind with-simple-restart " +
  "with-open-file with-open-stream with-output-to-string with-input-from-string " +
  "with-slots with-accessors with-standard-io-syntax with-hash-table-iterator in-package " +
  "defun defmacro defvar defparameter defconstant defclass defmethod defgeneric defstruct " +
  "deftype define-condition define-modify-macro define-setf-expander define-compiler-macro " +
  "define-symbol-macro defpackage defsetf assert check-type error signal warn cerror");
var defining = words("defun defmacro defvar defparameter defconstant defclass defmethod defgeneric " +
  "defstruct deftype define-condition define-modify-macro define-setf-expander " +
  "define-compiler-macro define-symbol-macro defpackage defsetf");
var builtins = words("car cdr cons list list* append reverse nreverse length nth nthcdr first second " +
  "third rest last butlast member assoc find find-if position remove remove-if remove-if-not delete " +
  "mapcar mapc mapcan maplist reduce sort stable-sort subseq concatenate copy-list copy-seq elt aref " +
  "svref gethash remhash maphash make-hash-table make-array make-instance make-string vector " +
  "funcall apply values format print prin1 princ terpri write-line write-string read read-line " +
  "string string= string-equal string-upcase string-downcase intern symbol-name symbol-value " +
  "equal eq eql equalp not null atom consp listp numberp stringp symbolp functionp zerop plusp " +
  "minusp evenp oddp + - * / = /= < > <= >= 1+ 1- mod rem floor ceiling truncate round abs min max " +
  "expt sqrt exp log gcd lcm random coerce type-of typep identity complement slot-value " +
  "call-next-method next-method-p");
// The clause words of loop, read as keywords directly inside a loop form.
var loopWords = words("named with for as from downfrom upfrom to upto downto below above by in on " +
  "across being the each of hash-key hash-keys hash-value hash-values using symbol symbols " +
  "present-symbol present-symbols external-symbol external-symbols = and initially finally do " +
  "doing return collect collecting append appending nconc nconcing count counting sum summing " +
  "maximize maximizing minimize minimizing into if when unless else end while until repeat always " +
  "never thereis it");
var lambdaKeywords = words("&optional &rest &key &body &aux &allow-other-keys &whole &environment");

var symbolRe = /^(?:[^\s()"';`,|]|\|[^|]*\|)+/;

function tokenBase(stream, state) {
  if (stream.eatSpace()) return null;
  var ch = stream.peek();
  var head = state.head;
  state.head = false;

  if (ch === ";") { stream.skipToEnd(); return "comment"; }
  if (stream.match(/^#\|/)) { state.mode = "comment"; state.depth = 1; return tokenComment(stream, state); }
  if (ch === '"') { stream.next(); state.mode = "string"; return tokenString(stream, state); }
  if (stream.match(/^#\\(?:[A-Za-z][\w\-]+|.)/)) return "string-2";
  if (stream.match(/^#[pP]"/)) { state.mode = "string"; return tokenString(stream, state); }

  if (ch === "(") { stream.next(); state.head = true; state.nest++; return "bracket"; }
  if (ch === ")") {
    stream.next();
    state.def = false;
    if (state.loops.length && state.loops[state.loops.length - 1] === state.nest) state.loops.pop();
    if (state.nest > 0) state.nest--;
    return "bracket";
  }
  if (stream.match(/^#[+\-]/)) return "meta";
  if (stream.match(/^#[xX][+\-]?[0-9a-fA-F]+(?:\/[0-9a-fA-F]+)?/) || stream.match(/^#[bB][+\-]?[01]+(?:\/[01]+)?/) ||
      stream.match(/^#[oO][+\-]?[0-7]+(?:\/[0-7]+)?/) || stream.match(/^#\d+[rR][+\-]?[0-9a-zA-Z]+/))
    return "number";
  if (stream.match(/^#\d*[aA]?\(/)) { state.nest++; return "bracket"; }
  if (stream.match(/^#(?:'|\.|:|\*[01]*|\d+[=#])/)) return "meta";
  if (stream.match(/^(?:,@|,\.|[',`])/)) return "meta";

  if (stream.match(/^[+\-]?(?:\d+\/\d+|\d*\.?\d+(?:[eEsSfFdDlL][+\-]?\d+)?|\d+\.)(?=[\s()"';`,]|$)/)) return "number";

  var sym = stream.match(symbolRe);
  if (sym) {
    var w = sym[0].toLowerCase();
    if (state.def) { state.def = false; return "def"; }
    if (w === "nil" || w === "t") return "atom";
    if (w.charAt(0) === ":") return "atom";
    if (lambdaKeywords[w] === true) return "type";
    if (!head && state.loops.length && state.loops[state.loops.length - 1] === state.nest &&
        loopWords[w] === true) return "keyword";
    if (head && specials[w] === true) {
      if (w === "loop") state.loops.push(state.nest);
      if (defining[w] === true) state.def = true;
      return "keyword";
    }
    if (head && builtins[w] === true) return "builtin";
    if (/^\*.+\*$/.test(w) || /^\+.+\+$/.test(w)) return "variable-2";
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

export var commonLisp = {
  name: "commonlisp",
  startState: function () { return { mode: null, depth: 0, head: false, def: false, nest: 0, loops: [] }; },
  token: function (stream, state) {
    if (state.mode === "comment") return tokenComment(stream, state);
    if (state.mode === "string") return tokenString(stream, state);
    return tokenBase(stream, state);
  },
  languageData: { commentTokens: { line: ";;", block: { open: "#|", close: "|#" } } }
};
