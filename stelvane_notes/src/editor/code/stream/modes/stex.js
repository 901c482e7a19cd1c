// LaTeX and TeX sources: control sequences, environments, comments,
// verbatim text, and math in all its delimiters ($..$, $$..$$, \(..\),
// \[..\], math environments) with its numbers, operators and letters.
// `stexMath` reads text that is math throughout.

var mathEnvs = /^(equation|equation\*|align|align\*|alignat|alignat\*|gather|gather\*|multline|multline\*|flalign|flalign\*|math|displaymath|eqnarray|eqnarray\*)$/;
var verbatimEnvs = /^(verbatim|verbatim\*|Verbatim|lstlisting|minted|comment|alltt)$/;

var sectioning = /^(part|chapter|section|subsection|subsubsection|paragraph|subparagraph|title)\*?$/;
var mathText = /^(text|textrm|textit|textbf|mathrm|mbox|operatorname|label|ref|eqref|tag)$/;

// The argument of a sectioning command reads as a heading, and text inside
// math as plain text.
function readArg(stream, state) {
  var style = state.arg == "header" ? "header" : null;
  state.arg = "";
  if (stream.match(/^\[[^\]]*\]/)) {
    state.arg = style ? "header" : "text";
    return "bracket";
  }
  stream.match(/^\{[^{}]*\}/);
  return style;
}

function readVerbatim(stream, state) {
  var at = stream.string.indexOf(state.verbatim, stream.pos);
  if (at < 0) {
    stream.skipToEnd();
    return "string";
  }
  if (at > stream.pos) {
    stream.pos = at;
    return "string";
  }
  // The closing \end{...} reads as a command again.
  state.verbatim = "";
  state.envNext = "end";
  stream.match("\\end");
  return "tag";
}

function command(stream, state, inMath) {
  // The backslash is read.
  if (!stream.match(/^[A-Za-z@]+\*?/)) {
    stream.next();
    return "tag";
  }
  var name = stream.current().slice(1);
  if (name == "begin" || name == "end") {
    var env = stream.match(/^\{([^}]*)\}/, false);
    if (env) state.envNext = name;
    return "tag";
  }
  if (name == "verb" || name == "verb*" || name == "lstinline") {
    var open = stream.next();
    if (open != null) {
      if (open == "{") open = "}";
      if (!stream.skipTo(open)) stream.skipToEnd();
      else stream.next();
    }
    return "string";
  }
  if (!inMath && sectioning.test(name) && stream.match(/^(\[[^\]]*\])?\{[^{}]*\}/, false)) state.arg = "header";
  if (inMath && mathText.test(name) && stream.match(/^\{[^{}]*\}/, false)) state.arg = "text";
  return "tag";
}

function envName(stream, state) {
  // Reads "{name}" after \begin or \end.
  var m = stream.match(/^\{([^}]*)\}/);
  var env = m[1];
  var kind = state.envNext;
  state.envNext = "";
  if (kind == "begin" && mathEnvs.test(env)) state.math.push("\\end{" + env + "}");
  else if (kind == "end" && mathEnvs.test(env) && state.math.length > 0) state.math.pop();
  if (kind == "begin" && verbatimEnvs.test(env)) state.verbatim = "\\end{" + env + "}";
  return "atom";
}

function tokenText(stream, state) {
  var ch = stream.peek();
  if (ch == "%") {
    stream.skipToEnd();
    return "comment";
  }
  if (stream.match("$$")) {
    state.math.push("$$");
    return "keyword";
  }
  if (ch == "$") {
    stream.next();
    state.math.push("$");
    return "keyword";
  }
  if (stream.match("\\(")) {
    state.math.push("\\)");
    return "keyword";
  }
  if (stream.match("\\[")) {
    state.math.push("\\]");
    return "keyword";
  }
  if (ch == "\\") {
    stream.next();
    return command(stream, state, false);
  }
  if (ch == "{" || ch == "}" || ch == "[" || ch == "]") {
    stream.next();
    return "bracket";
  }
  if (ch == "&" || ch == "~") {
    stream.next();
    return "operator";
  }
  stream.next();
  stream.eatWhile(/[^\\%${}\[\]&~]/);
  return null;
}

function tokenMath(stream, state) {
  var close = state.math[state.math.length - 1];
  if (close && close.charAt(0) != "\\" && stream.match(close)) {
    state.math.pop();
    return "keyword";
  }
  if (close && (close == "\\)" || close == "\\]") && stream.match(close)) {
    state.math.pop();
    return "keyword";
  }
  if (stream.eatSpace()) return null;
  var ch = stream.peek();
  if (ch == "%") {
    stream.skipToEnd();
    return "comment";
  }
  if (ch == "\\") {
    stream.next();
    return command(stream, state, true);
  }
  if (stream.match(/^\d+(\.\d+)?/) || stream.match(/^\.\d+/)) return "number";
  if (ch == "{" || ch == "}" || ch == "[" || ch == "]" || ch == "(" || ch == ")") {
    stream.next();
    return "bracket";
  }
  if (/[\^_=+\-*\/<>!|&',:;]/.test(ch)) {
    stream.next();
    return "operator";
  }
  if (/[A-Za-z]/.test(ch)) {
    stream.eatWhile(/[A-Za-z]/);
    return "variable-2";
  }
  stream.next();
  return null;
}

function makeMode(name, mathOnly) {
  return {
    name: name,
    startState: function () {
      return { math: mathOnly ? [""] : [], verbatim: "", envNext: "", arg: "" };
    },
    copyState: function (s) {
      return { math: s.math.slice(), verbatim: s.verbatim, envNext: s.envNext, arg: "" };
    },
    token: function (stream, state) {
      if (state.verbatim) return readVerbatim(stream, state);
      if (state.arg) return readArg(stream, state);
      if (state.envNext) {
        if (stream.match(/^\{[^}]*\}/, false)) return envName(stream, state);
        state.envNext = "";
      }
      if (state.math.length > 0) return tokenMath(stream, state);
      return tokenText(stream, state);
    },
    languageData: { commentTokens: { line: "%" } }
  };
}

export var stex = makeMode("stex", false);
export var stexMath = makeMode("stexMath", true);
