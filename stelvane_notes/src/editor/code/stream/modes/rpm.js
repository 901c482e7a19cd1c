// RPM package files: the build recipe (preamble tags, sections, conditionals and
// definitions, macros, shell variables and strings in scriptlets, the change
// log) and the separate changes file (separator lines, dated entry heads,
// items).

function words(s) {
  var set = {};
  var list = s.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var sections = words("package description prep generate_buildrequires conf build install check clean files " +
  "changelog pre post preun postun pretrans posttrans preuntrans postuntrans verifyscript triggerprein triggerin " +
  "triggerun triggerpostun filetriggerin filetriggerun filetriggerpostun transfiletriggerin transfiletriggerun " +
  "transfiletriggerpostun sourcelist patchlist");
var directives = words("if ifarch ifnarch ifos ifnos elif elifarch elifos else endif define global undefine " +
  "setup autosetup patch autopatch include dir doc license config attr defattr docdir exclude ghost verify lang " +
  "readme caps artifact");

var email = /^<[^>\s]+@[^>\s]+>/;

// %{...}, %(...), %name and %% as one token.
function macro(stream) {
  if (stream.match("%%")) return "string-2";
  if (stream.match(/^%\{/)) {
    var depth = 1;
    while (!stream.eol() && depth > 0) {
      var ch = stream.next();
      if (ch == "{") depth++;
      else if (ch == "}") depth--;
    }
    return "variable-2";
  }
  if (stream.match(/^%\(/)) {
    var d = 1;
    while (!stream.eol() && d > 0) {
      var c = stream.next();
      if (c == "(") d++;
      else if (c == ")") d--;
    }
    return "variable-2";
  }
  if (stream.match(/^%[?!]*[A-Za-z_][\w]*/) || stream.match(/^%[0-9*#]/)) return "variable-2";
  return null;
}

// A shell string of a scriptlet; macros and variables inside double quotes read apart.
function readQuote(stream, state) {
  while (!stream.eol()) {
    if (stream.peek() == "%" && state.quote == '"') {
      if (stream.pos > stream.start) return "string";
      var inner = macro(stream);
      if (inner) return inner;
    }
    if (stream.peek() == "$" && state.quote == '"' && stream.match(/^\$(\{[^}]*\}?|[A-Za-z_]\w*)/, false)) {
      if (stream.pos > stream.start) return "string";
      stream.match(/^\$(\{[^}]*\}?|[A-Za-z_]\w*)/);
      return "variable";
    }
    var q = stream.next();
    if (q == "\\" && state.quote == '"') {
      stream.next();
    } else if (q == state.quote) {
      state.quote = "";
      break;
    }
  }
  return "string";
}

export var rpmSpec = {
  name: "rpmSpec",
  startState: function () {
    return { section: "preamble", quote: "", tagValue: false, defNext: false };
  },
  token: function (stream, state) {
    if (state.quote && !(stream.sol() && stream.match(/^%[A-Za-z_]+\b/, false))) return readQuote(stream, state);
    if (stream.sol()) {
      state.tagValue = false;
      state.defNext = false;
      if (stream.match(/^\s*#/)) {
        stream.skipToEnd();
        return "comment";
      }
      var head = stream.match(/^%([A-Za-z_]+)\b/);
      if (head) {
        var name = head[1].toLowerCase();
        if (sections[name] === true) {
          state.section = name;
          state.quote = "";
          return "header";
        }
        if (name == "define" || name == "global") state.defNext = true;
        if (directives[name] === true) return "keyword";
        stream.backUp(head[0].length);
      }
      if (state.section == "preamble" || state.section == "package") {
        if (stream.match(/^[A-Za-z][\w()]*:/)) {
          var tag = stream.current().toLowerCase();
          state.tagValue = tag == "version:" || tag == "release:" || tag == "epoch:";
          return "def";
        }
      }
      if (state.section == "changelog") {
        if (stream.match(/^\*\s+\w{3}\s+\w{3}\s+\d{1,2}\s+(\d\d:\d\d:\d\d\s+)?\d{4}/)) return "string-2";
        if (stream.match(/^-\s/)) return "keyword";
      }
    }
    if (stream.eatSpace()) return null;
    if (state.defNext) {
      state.defNext = false;
      if (stream.match(/^[A-Za-z_]\w*(\([^)]*\))?/)) return "def";
    }
    var ch = stream.peek();
    if (ch == "%") {
      var m = macro(stream);
      if (m) return m;
      stream.next();
      return null;
    }
    if (state.section == "changelog") {
      if (stream.match(email)) return "link";
      if (stream.match(/^-\s+\d[\w.:~+\-]*/)) return "number";
      stream.next();
      return null;
    }
    if (stream.match(/^\$\{[^}]*\}?/) || stream.match(/^\$[A-Za-z_]\w*/) || stream.match(/^\$[0-9#?@*$!]/)) return "variable";
    if (state.section != "preamble" && state.section != "package" && state.section != "description" &&
        (ch == '"' || ch == "'")) {
      stream.next();
      state.quote = ch;
      return readQuote(stream, state);
    }
    if (state.tagValue && stream.match(/^\d[\w.~+]*/)) return "number";
    if (stream.match(/^[<>=]=?/)) return "operator";
    if (stream.match(email)) return "link";
    stream.next();
    stream.eatWhile(/[^\s%$"'<>=]/);
    return null;
  },
  languageData: { commentTokens: { line: "#" } }
};

export var rpmChanges = {
  name: "rpmChanges",
  startState: function () {
    return {};
  },
  token: function (stream, state) {
    if (stream.sol()) {
      if (stream.match(/^-{3,}\s*$/)) return "hr";
      if (stream.match(/^\w{3} \w{3} +\d{1,2} \d\d:\d\d:\d\d( [A-Z]{2,5})? \d{4}/)) return "string-2";
      if (stream.match(/^\s*-\s/)) return "keyword";
    }
    if (stream.eatSpace()) return null;
    if (stream.match(email)) return "link";
    if (stream.match(/^(bsc|boo|bnc|CVE|jsc|gh)[#-][\w#-]*\d/)) return "atom";
    if (stream.match(/^\d+(\.\d+)+\b/)) return "number";
    if (stream.match(/^\w+/)) return null;
    stream.next();
    return null;
  }
};
