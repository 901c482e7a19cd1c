// Puppet manifests: keywords, the names classes, defined types, nodes and
// functions take, resource types and Type references, attributes before =>,
// $variables with namespaces, single- and double-quoted strings (with
// ${...} and $var interpolation), @(TAG) heredocs, regular expressions,
// numbers, built-in functions, and # and /* */ comments.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var keywords = words(
  "and application attr case class component consumes define elsif else environment function if import " +
  "in inherits node or private produces site type unless plan apply");

var atoms = words("true false undef default");

var builtins = words(
  "alert assert_type binary_file break contain create_resources crit debug defined dig digest each " +
  "emerg epp err escape fail file filter find_file fqdn_rand hiera hiera_array hiera_hash hiera_include " +
  "include info inline_epp inline_template join lest lookup map match md5 new next notice realize reduce " +
  "regsubst require return reverse_each sha1 sha256 shellquote slice split sprintf step strftime tag " +
  "tagged template then type versioncmp warning with");

var defining = words("class define node function plan type");

var variable = /^\$(?:::)?\w+(?:::\w+)*/;

function tokenDouble(stream, state) {
  // Double-quoted text up to an interpolation or the closing quote.
  while (!stream.eol()) {
    if (stream.match(/^\$\{/, false) || stream.match(variable, false)) {
      if (stream.pos > stream.start) return "string";
      if (stream.match("${")) {
        stream.skipTo("}") ? stream.next() : stream.skipToEnd();
        return "variable-2";
      }
      stream.match(variable);
      return "variable-2";
    }
    var c = stream.next();
    if (c == "\\") stream.next();
    else if (c == "\"") {
      state.quote = null;
      return "string";
    }
  }
  return "string";
}

function tokenSingle(stream, state) {
  while (!stream.eol()) {
    var c = stream.next();
    if (c == "\\") stream.next();
    else if (c == "'") {
      state.quote = null;
      return "string";
    }
  }
  return "string";
}

function tokenHeredoc(stream, state) {
  // The end tag stands alone, after optional blanks, "|" and "-".
  var m = stream.match(/^\s*(?:\|\s*)?(?:-\s*)?([^\s|-]\S*)\s*$/, false);
  if (m && m[1] == state.heredoc) {
    stream.skipToEnd();
    state.heredoc = null;
    return "string";
  }
  if (state.heredocInterpolates) {
    if (stream.match(/^\$\{[^}]*\}?/) || stream.match(variable)) return "variable-2";
    while (!stream.eol() && !stream.match(/^\$\{/, false) && !stream.match(variable, false)) {
      if (stream.next() == "\\") stream.next();
    }
    return "string";
  }
  stream.skipToEnd();
  return "string";
}

function tokenPuppet(stream, state) {
  if (stream.sol() && state.pendingHeredoc) {
    state.heredoc = state.pendingHeredoc;
    state.pendingHeredoc = null;
  }
  if (state.heredoc) return tokenHeredoc(stream, state);
  if (state.quote == "\"") return tokenDouble(stream, state);
  if (state.quote == "'") return tokenSingle(stream, state);
  if (state.inComment) {
    if (stream.skipTo("*/")) {
      stream.pos += 2;
      state.inComment = false;
    } else {
      stream.skipToEnd();
    }
    return "comment";
  }
  if (stream.eatSpace()) return null;
  var ch = stream.peek();
  if (ch == "#") {
    stream.skipToEnd();
    return "comment";
  }
  if (stream.match("/*")) {
    state.inComment = true;
    return tokenPuppet(stream, state);
  }
  if (ch == "\"" || ch == "'") {
    stream.next();
    state.quote = ch;
    state.last = "string";
    return ch == "\"" ? tokenDouble(stream, state) : tokenSingle(stream, state);
  }
  var heredoc = stream.match(/^@\(\s*("?)([^":\/)\s]+)\1\s*(?::\s*\w+)?\s*(?:\/[nrtsuL$]*)?\s*\)/);
  if (heredoc) {
    state.pendingHeredoc = heredoc[2];
    state.heredocInterpolates = heredoc[1] == "\"";
    return "string";
  }
  if (ch == "/" && (state.last == "=~" || state.last == "!~" || state.last == "node" || state.last == "," ||
                    state.last == "(" || state.last == "[") && stream.match(/^\/(?:[^\/\\]|\\.)+\//)) {
    state.last = "regex";
    return "string-2";
  }
  if (ch == "$" && stream.match(variable)) {
    state.last = "variable";
    return "variable-2";
  }
  if (stream.match(/^(?:0[xX][\da-fA-F]+|\d+(?:\.\d+)?(?:[eE][+-]?\d+)?)(?![\w])/)) {
    state.last = "number";
    return "number";
  }
  if (/[A-Za-z_:]/.test(ch) && stream.match(/^(?:::)?[A-Za-z_]\w*(?:::[A-Za-z_]\w*)*/)) {
    var word = stream.current();
    var last = state.last;
    state.last = word;
    if (defining[last] === true && (last != "type" || /^[A-Z]/.test(word))) return "def";
    if (last == "inherits") return "variable";
    if (atoms[word] === true) return "atom";
    if (stream.match(/^\s*[=+]>/, false) && !/^[A-Z]/.test(word)) return "attribute";
    if (keywords[word] === true) return "keyword";
    if (/^(?:::)?[A-Z]/.test(word)) return "type";
    if (stream.match(/^\s*\{/, false)) return "type";
    if (builtins[word] === true) return "builtin";
    return "variable";
  }
  stream.next();
  if (/[()\[\]{}]/.test(ch)) {
    state.last = ch;
    return "bracket";
  }
  if (/[=~!<>+\-*\/%|&?:@.]/.test(ch)) {
    if (ch == "@") stream.eat("@");
    else stream.eatWhile(/[=~<>|\-]/);
    state.last = stream.current();
    return "operator";
  }
  state.last = ch;
  return null;
}

export var puppet = {
  name: "puppet",
  startState: function () {
    return { quote: null, inComment: false, heredoc: null, pendingHeredoc: null, heredocInterpolates: false,
             last: "" };
  },
  token: tokenPuppet,
  blankLine: function (state) {
    if (state.pendingHeredoc) {
      state.heredoc = state.pendingHeredoc;
      state.pendingHeredoc = null;
    }
  },
  languageData: { commentTokens: { line: "#", block: { open: "/*", close: "*/" } } }
};
