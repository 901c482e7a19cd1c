// Dylan: reserved words, defining words and their adjectives, the name
// being defined, <class> names, *variables* and $constants, keyword
// arguments, symbols, #t/#f and #-words, numbers in #x/#o/#b and ratio forms,
// strings and characters with escapes, nested /* */ and // comments, and the
// interchange-file header.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var reserved = words(
  "begin block case cleanup create define else elseif end exception export finally for from handler if in " +
  "import let local macro method otherwise rename select signal unless until use when while to by above " +
  "below using keyed-by");

var definers = words("class generic method function constant variable library module domain macro " +
  "c-function c-struct c-union c-pointer-type c-address c-subtype c-mapped-subtype c-callable-wrapper " +
  "interface sealed-domain copy-down-method");

var adjectives = words(
  "sealed open abstract concrete primary free inline inline-only not-inline may-inline default-inline " +
  "sideways instance virtual each-subclass class constant slot required keyword dynamic");

var operatorWords = words("== ~== ~= = < > <= >= + - * / ^ & | ~ := =>");

var nameChars = /[\w!&*<>|^$%@\-+~?\/=]/;

function tokenComment(stream, state) {
  while (!stream.eol()) {
    if (stream.match("/*")) state.commentDepth++;
    else if (stream.match("*/")) {
      state.commentDepth--;
      if (state.commentDepth == 0) break;
    } else stream.next();
  }
  return "comment";
}

function tokenString(stream, state) {
  if (state.inString == "triple") {
    // """ strings run across lines to the next """.
    if (stream.skipTo("\"\"\"")) {
      stream.pos += 3;
      state.inString = false;
    } else {
      stream.skipToEnd();
    }
    return "string";
  }
  var escaped = false;
  while (!stream.eol()) {
    var c = stream.next();
    if (c == "\"" && !escaped) break;
    escaped = !escaped && c == "\\";
  }
  // A plain string ends with its line.
  state.inString = false;
  return "string";
}

function tokenDylan(stream, state) {
  if (state.header) {
    if (stream.sol()) {
      if (stream.match(/^[\w-]+:/)) return "meta";
      if (stream.match(/^\s+\S/, false)) {
        stream.skipToEnd();
        return "string";
      }
    }
    if (stream.eatSpace()) return null;
    stream.skipToEnd();
    return "string";
  }
  if (state.commentDepth > 0) return tokenComment(stream, state);
  if (state.inString) return tokenString(stream, state);
  if (stream.eatSpace()) return null;
  var ch = stream.peek();
  if (stream.match("//")) {
    stream.skipToEnd();
    return "comment";
  }
  if (stream.match("/*")) {
    state.commentDepth = 1;
    return tokenComment(stream, state);
  }
  if (ch == "\"") {
    state.inString = stream.match("\"\"\"") ? "triple" : "plain";
    if (state.inString == "plain") stream.next();
    return tokenString(stream, state);
  }
  if (ch == "'" && stream.match(/^'(?:\\(?:<[\da-fA-F]+>|.)|[^\\'])'/)) return "string";
  if (ch == "#") {
    if (stream.match(/^#"(?:[^"\\]|\\.)*"/)) return "atom";
    if (stream.match(/^#[xX][\da-fA-F]+/) || stream.match(/^#[oO][0-7]+/) || stream.match(/^#[bB][01]+/)) return "number";
    if (stream.match(/^#(?:t|f|rest|key|next|all-keys|include)(?![\w-])/i)) return "atom";
    if (stream.match(/^#[(\[]/)) return "bracket";
    stream.next();
    return "operator";
  }
  if (stream.match(/^[+-]?\d+(?:\/\d+|\.\d*(?:[eEdDsSxX][+-]?\d+)?|[eEdDsSxX][+-]?\d+)?(?![\w!&*<>|^$%@?=~\/])/)) {
    return "number";
  }
  if (nameChars.test(ch) || ch == "\\") {
    stream.eat("\\");
    stream.eatWhile(nameChars);
    var word = stream.current();
    var lower = word.toLowerCase();
    if (stream.peek() == ":" && stream.string.charAt(stream.pos + 1) != "=" && stream.string.charAt(stream.pos + 1) != ":") {
      stream.next();
      return "atom";
    }
    if (operatorWords[word] === true) return "operator";
    var afterEnd = state.afterEnd;
    state.afterEnd = lower == "end";
    // "end class", "end method": the definer closing its body.
    if (afterEnd && definers[lower] === true) return "keyword";
    if (state.defining) {
      if (definers[lower] === true) {
        state.defining = false;
        state.defNext = true;
        return "keyword";
      }
      if (adjectives[lower] === true) return "keyword";
      state.defining = false;
    }
    if (lower == "slot") {
      state.defNext = true;
      return "keyword";
    }
    if (lower == "define") {
      state.defining = true;
      return "keyword";
    }
    if (state.defNext) {
      state.defNext = false;
      return "def";
    }
    if (reserved[lower] === true) {
      if (lower == "method" || lower == "macro") state.defNext = false;
      return "keyword";
    }
    if (/^<.*>$/.test(word)) return "type";
    if (/^\*.*\*$/.test(word) && word.length > 2) return "variable-2";
    if (word.charAt(0) == "$" && word.length > 1) return "atom";
    if (lower == "end") return "keyword";
    return "variable";
  }
  stream.next();
  state.defNext = false;
  if (/[()\[\]{}]/.test(ch)) return "bracket";
  if (ch == ":" && stream.eat("=")) return "operator";
  if (ch == ":" && stream.eat(":")) return "operator";
  if (ch == ".") return "operator";
  return null;
}

export var dylan = {
  name: "dylan",
  startState: function () {
    return { header: false, headerChecked: false, commentDepth: 0, inString: false, defining: false, defNext: false, afterEnd: false };
  },
  token: function (stream, state) {
    if (!state.headerChecked && stream.sol()) {
      // A file may open with "Keyword: value" lines, ended by a blank line.
      state.headerChecked = true;
      state.header = /^[A-Za-z][\w-]*:\s/.test(stream.string) && !/^\w[\w-]*:\s*[:=]/.test(stream.string);
    }
    return tokenDylan(stream, state);
  },
  blankLine: function (state) {
    state.header = false;
    state.headerChecked = true;
  },
  languageData: { commentTokens: { line: "//", block: { open: "/*", close: "*/" } } }
};
