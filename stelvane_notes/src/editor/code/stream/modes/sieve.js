// Sieve mail filters: control commands, actions and tests of the base
// language and its common extensions, :tagged arguments, strings with
// escapes, text: blocks ended by a lone dot, numbers with K/M/G, and # and
// /* */ comments.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var control = words("require if elsif else stop foreverypart break include return global");

var actions = words(
  "keep discard redirect fileinto reject ereject vacation setflag addflag removeflag notify set " +
  "addheader deleteheader replace enclose extracttext convert error");

var tests = words(
  "address allof anyof envelope exists header not size true false body date currentdate duplicate " +
  "environment hasflag ihave mailboxexists metadata metadataexists servermetadata valid_notify_method " +
  "notify_method_capability spamtest virustest string");

function tokenSieve(stream, state) {
  if (state.inText) {
    // A multi-line string ends at a line holding only a dot.
    if (stream.sol() && stream.match(/^\.\s*$/)) {
      state.inText = false;
      return "string";
    }
    stream.skipToEnd();
    return "string";
  }
  if (state.inComment) {
    if (stream.skipTo("*/")) {
      stream.pos += 2;
      state.inComment = false;
    } else {
      stream.skipToEnd();
    }
    return "comment";
  }
  if (state.inString) {
    // Variables (${name}) stand out inside strings.
    if (stream.pos == stream.start && stream.match(/^\$\{[\w.]+\}/)) return "variable-2";
    var escaped = false;
    while (!stream.eol()) {
      if (!escaped && stream.match(/^\$\{[\w.]+\}/, false)) return "string";
      var c = stream.next();
      if (c == "\"" && !escaped) {
        state.inString = false;
        break;
      }
      escaped = !escaped && c == "\\";
    }
    return "string";
  }
  if (stream.eatSpace()) return null;
  var ch = stream.peek();
  if (ch == "#") {
    stream.skipToEnd();
    return "comment";
  }
  if (stream.match("/*")) {
    state.inComment = true;
    return tokenSieve(stream, state);
  }
  if (ch == "\"") {
    stream.next();
    state.inString = true;
    return tokenSieve(stream, state);
  }
  if (stream.match(/^text:[ \t]*(?:#.*)?$/i)) {
    state.inText = true;
    return "string";
  }
  if (ch == ":" && stream.match(/^:[A-Za-z_]\w*/)) return "atom";
  if (stream.match(/^\d+[KMG]?(?!\w)/i)) return "number";
  if (/[A-Za-z_]/.test(ch)) {
    stream.eatWhile(/\w/);
    var word = stream.current().toLowerCase();
    if (word == "true" || word == "false") return "atom";
    if (control[word] === true) return "keyword";
    if (actions[word] === true) return "builtin";
    if (tests[word] === true) return "keyword";
    return "variable";
  }
  stream.next();
  if (/[()\[\]{}]/.test(ch)) return "bracket";
  return null;
}

export var sieve = {
  name: "sieve",
  startState: function () {
    return { inText: false, inComment: false, inString: false };
  },
  token: tokenSieve,
  languageData: { commentTokens: { line: "#", block: { open: "/*", close: "*/" } } }
};
