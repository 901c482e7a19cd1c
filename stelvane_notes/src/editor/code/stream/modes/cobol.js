// COBOL, fixed or free format: reserved words in any case, figurative
// constants, level numbers, picture strings, literals (doubled quotes,
// hexadecimal and national), paragraph names, and comment lines marked in
// the indicator column as well as inline "*>" comments.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var keywords = words(
  "accept access add address advancing after all allocate alphabet alphabetic alphabetic-lower " +
  "alphabetic-upper alphanumeric alphanumeric-edited also alter alternate and any are area areas as " +
  "ascending assign at author based before binary binary-char binary-double binary-long binary-short " +
  "bit blank block by call cancel cd cf ch character characters class clock-units close cobol code " +
  "code-set collating column comma common communication comp comp-1 comp-2 comp-3 comp-4 comp-5 " +
  "computational computational-1 computational-2 computational-3 computational-4 computational-5 " +
  "compute configuration constant contains content continue control controls converting copy corr " +
  "corresponding count crt currency cursor data date date-compiled date-written day day-of-week de " +
  "debug-contents debug-item debug-line debug-name debug-sub-1 debug-sub-2 debug-sub-3 debugging " +
  "decimal-point declaratives default delete delimited delimiter depending descending destination " +
  "detail disable display divide division down duplicates dynamic egi else emi enable end end-accept " +
  "end-add end-call end-compute end-delete end-display end-divide end-evaluate end-if end-multiply " +
  "end-of-page end-perform end-read end-receive end-return end-rewrite end-search end-start end-string " +
  "end-subtract end-unstring end-write entry environment eop equal error esi evaluate every exception " +
  "exit extend external false fd file file-control filler final first footing for free from function " +
  "generate giving global go goback greater group heading i-o i-o-control identification if in index " +
  "indexed indicate initial initialize initiate input input-output inspect installation into invalid " +
  "invoke is just justified key label last leading left length less limit limits linage linage-counter " +
  "line line-counter lines linkage local-storage lock memory merge message method mode modules move " +
  "multiple multiply national native negative next no not number numeric numeric-edited object " +
  "object-computer occurs of off omitted on open optional or order organization other output overflow " +
  "packed-decimal padding page page-counter perform pf ph pic picture plus pointer position positive " +
  "printing procedure procedures proceed program program-id property purge queue quote raise read " +
  "receive record records redefines reel reference references relative release remainder removal " +
  "renames replace replacing report reporting reports repository rerun reserve reset resume retry " +
  "return returning reversed rewind rewrite rf rh right rounded run same screen sd search section " +
  "security segment segment-limit select send sentence separate sequence sequential set sign size sort " +
  "sort-merge source source-computer special-names standard standard-1 standard-2 start status stop " +
  "string sub-queue-1 sub-queue-2 sub-queue-3 subtract sum suppress symbolic sync synchronized table " +
  "tallying tape terminal terminate test text than then through thru time times to top trailing true " +
  "type typedef unit unstring until up upon usage use using value values varying when with working-storage " +
  "write exec end-exec json xml validate function-id class-id method-id interface-id");

var atoms = words("zero zeros zeroes space spaces high-value high-values low-value low-values quote " +
  "quotes null nulls true false");

function tokenString(stream, state) {
  var quote = state.quote;
  while (!stream.eol()) {
    if (stream.next() == quote) {
      if (stream.peek() == quote) stream.next();
      else {
        state.quote = null;
        return "string";
      }
    }
  }
  // An open literal goes on in a continuation line (a "-" in the indicator column).
  return "string";
}

function tokenCobol(stream, state) {
  if (stream.sol()) {
    state.firstWord = true;
    // A numbered sequence area marks fixed format, whose columns 73 on are free text.
    state.numbered = /^\d{6}/.test(stream.string);
    // Fixed format: columns 1-6 for sequence numbers, column 7 for the indicator.
    if (stream.match(/^[\d ]{6}[*\/]/)) {
      stream.skipToEnd();
      return "comment";
    }
    // A "-" in the indicator column continues the line before, an open literal too.
    state.continued = /^[\d ]{6}-/.test(stream.string);
    if (!state.continued) state.quote = null;
    if (stream.match(/^\d{6}(?=[ D-])/)) return "meta";
    if (state.continued && stream.match(/^ {6}/)) return null;
  }
  if (state.continued && stream.pos == 6) {
    stream.next();
    return "meta";
  }
  if (state.continued && state.quote) {
    // The continuation starts again at its own opening quote.
    if (stream.eatSpace()) return null;
    state.continued = false;
    stream.eat(state.quote);
    return tokenString(stream, state);
  }
  if (state.numbered && stream.pos >= 72) {
    stream.skipToEnd();
    return "comment";
  }
  if (state.quote) return tokenString(stream, state);
  if (stream.eatSpace()) return null;
  var ch = stream.peek();
  if (stream.match("*>")) {
    stream.skipToEnd();
    return "comment";
  }
  var first = state.firstWord;
  state.firstWord = false;
  if (state.picture) {
    // The picture string runs to white space; a last period ends the sentence.
    if (stream.match(/^is(?=\s|$)/i)) return "keyword";
    state.picture = false;
    stream.match(/^\S+/);
    if (/\.$/.test(stream.current())) stream.backUp(1);
    if (stream.pos > stream.start) return "string-2";
  }
  // Literals, with their prefixes: X"41", N"..", NX"..", B"101", BX"..", Z"..".
  if (ch == "\"" || ch == "'" || stream.match(/^(?:[nNbB][xX]|[xXnNzZbB])(?=["'])/, false)) {
    stream.match(/^(?:[nNbB][xX]|[xXnNzZbB])/);
    state.quote = stream.next();
    return tokenString(stream, state);
  }
  if (stream.match(/^[+-]?(?:\d+(?:[.,]\d+)?|[.,]\d+)(?:E[+-]?\d+)?(?![\w-])/i)) {
    return "number";
  }
  if (/[A-Za-z0-9]/.test(ch)) {
    stream.match(/^[A-Za-z0-9]+(?:-+[A-Za-z0-9]+)*/);
    var word = stream.current().toLowerCase();
    if (word == "pic" || word == "picture") {
      state.picture = true;
      return "keyword";
    }
    if (state.nameNext) {
      // PROGRAM-ID. NAME.
      state.nameNext = false;
      return "def";
    }
    if (state.intrinsic) {
      // FUNCTION CURRENT-DATE, FUNCTION UPPER-CASE(X).
      state.intrinsic = false;
      return "builtin";
    }
    if (atoms[word] === true) return "atom";
    if (keywords[word] === true) {
      state.intrinsic = word == "function";
      state.nameNext = word == "program-id" || word == "function-id" || word == "class-id" || word == "method-id";
      return "keyword";
    }
    // A paragraph or section name opens its line and ends with a period.
    if (first && stream.match(/^\s*(?:section\s*)?\.\s*$/i, false)) return "def";
    return "variable";
  }
  stream.next();
  if (ch == "(" || ch == ")") return "bracket";
  if (/[+\-*\/=<>&]/.test(ch)) {
    stream.eatWhile(/[=<>*]/);
    return "operator";
  }
  return null;
}

export var cobol = {
  name: "cobol",
  startState: function () {
    return { quote: null, picture: false, firstWord: false, intrinsic: false, nameNext: false, numbered: false, continued: false };
  },
  token: tokenCobol,
  languageData: { commentTokens: { line: "*>" } }
};
