// mIRC scripts: alias, event (on, raw, ctcp) and menu headers, the name an
// alias defines, control words, commands, $identifiers, %variables and
// &binary variables, #channels, comparison operators, numbers, and ; and
// /* */ comments.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var control = words("if elseif else while return halt haltdef break continue goto var set unset inc dec " +
  "returnex");
var headers = words("alias on raw ctcp menu dialog");

var commands = words(
  "aline ame amsg auser away ban beep channel clear clearall close closemsg cnick color copy ctcp dcc ddeserver " +
  "debug describe dialog did disable disconnect dns echo emailaddr enable events exit filter findtext " +
  "flash flood flush fopen fclose fseek fwrite font fullname hadd hdel hfree hload hmake hsave ial ignore " +
  "ctcpreply drawtext invite join kick linesep links list load loadbuf localinfo log mdi me menubar mkdir mnick mode msg " +
  "nick noop notice notify omsg onotice part partall pdcc perform play pop protect pvoice query quit " +
  "quote raw remini remote remove rename renwin reseterror resetidle rlevel rmdir run ruser save savebuf " +
  "say scid scon server showmirc signal sline sockaccept sockclose socklist socklisten sockmark sockopen " +
  "sockpause sockread sockrename sockudp sockwrite sound speak splay sreq strip timer timestamp titlebar " +
  "tnick tokenize topic ulist unload updatenl url username window winhelp write writeini");

var operators = words("isin isincs iswm iswmcs isnum isletter isalnum isalpha islower isupper ison isop " +
  "ishop isvoice isreg isban isignore isprotect isnotify ischan isaop isavoice isupper");

function tokenComment(stream, state) {
  if (stream.match(/^\s*\*\/.*/)) {
    state.inComment = false;
    return "comment";
  }
  stream.skipToEnd();
  return "comment";
}

function tokenMirc(stream, state) {
  if (state.inComment) return tokenComment(stream, state);
  var sol = stream.sol();
  if (sol) state.expectCommand = true;
  if (stream.eatSpace()) return null;
  var ch = stream.peek();
  // Comments: ";" where a command may stand, "/*" opening a line.
  if (ch == ";" && state.expectCommand) {
    stream.skipToEnd();
    return "comment";
  }
  if (state.header) {
    // After alias: [-l] name; after an event word: level:event:... up to the brace.
    if (state.header == "alias") {
      if (stream.match(/^-l(?=\s)/)) return "attribute";
      state.header = null;
      if (stream.match(/^[^\s{(]+/)) return "def";
    } else {
      // The match text may hold spaces: the header runs to the colon before the brace.
      state.header = null;
      if (stream.match(/^[^{]*?:(?=\s*\{)/) || stream.match(/^[^\s{]+/)) return "attribute";
    }
  }
  if (stream.column() == stream.indentation() && stream.match("/*")) {
    state.inComment = true;
    return tokenComment(stream, state);
  }
  if (ch == "{" || ch == "}" || ch == "|") {
    stream.next();
    state.expectCommand = true;
    return ch == "|" ? "operator" : "bracket";
  }
  if (ch == "$" && stream.match(/^\$(?:\+|\$?[\w.]*(?:-\d*)?)/)) {
    state.expectCommand = false;
    return "builtin";
  }
  if (ch == "%" && stream.match(/^%[\w.\-]+/)) {
    state.expectCommand = false;
    return "variable-2";
  }
  if (ch == "&" && stream.match(/^&[A-Za-z][\w]*/)) {
    state.expectCommand = false;
    return "variable-2";
  }
  if (ch == "#" && stream.match(/^#[^\s,)]*/)) {
    state.expectCommand = false;
    return "string-2";
  }
  if (ch == "-" && !state.expectCommand && stream.match(/^-[a-zA-Z]+(?=\s|$)/)) return "attribute";
  var wasCommand = state.expectCommand;
  state.expectCommand = false;
  if (stream.match(/^-?\d+(?:\.\d+)?(?![\w])/)) return "number";
  if (/[A-Za-z]/.test(ch) || stream.match(/^\/(?=[A-Za-z])/)) {
    stream.eatWhile(/[\w\-]/);
    var word = stream.current().replace(/^\//, "").toLowerCase();
    if (wasCommand && headers[word] === true && stream.column() == stream.indentation()) {
      state.header = word;
      return "keyword";
    }
    if (control[word] === true) {
      state.expectCommand = word == "else";
      if (word == "if" || word == "elseif" || word == "while") {
        state.condition = true;
        state.depth = 0;
      }
      return "keyword";
    }
    if (operators[word] === true) return "operator";
    if (wasCommand && (commands[word] === true || stream.current().charAt(0) == "/")) return "keyword";
    return null;
  }
  stream.next();
  if (state.condition && ch == "(") state.depth++;
  if (state.condition && ch == ")" && --state.depth <= 0) {
    // A command may follow the condition on the same line.
    state.condition = false;
    state.expectCommand = true;
  }
  if (ch == "(" || ch == ")" || ch == "[" || ch == "]") return "bracket";
  if (/[=<>!&*+\-\/^%:]/.test(ch)) {
    stream.eatWhile(/[=<>&|]/);
    return "operator";
  }
  return null;
}

export var mirc = {
  name: "mirc",
  startState: function () {
    return { inComment: false, expectCommand: true, header: null, condition: false, depth: 0 };
  },
  token: tokenMirc,
  languageData: { commentTokens: { line: ";", block: { open: "/*", close: "*/" } } }
};
