// SAS programs: DATA and PROC steps, statements and options, the macro
// language (%macro, %let, &variables), strings with their literal suffixes
// (dates, times, names, hex), numbers, statement comments (* ...;) and block
// comments, and in-stream data lines.

function words(s) {
  var set = {};
  var list = s.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var keywords = words("data proc run quit set merge modify update by if then else do end to by while until " +
  "leave continue return stop abort delete output retain keep drop rename length format informat label array " +
  "attrib input infile file put where select when otherwise goto link call missing options libname filename " +
  "title footnote ods class var model tables table id freq weight output out class model run ways " +
  "create from group order having as on join inner left right full outer distinct into values insert view " +
  "cards cards4 datalines datalines4 lines lines4 endsas dm x sysecho");
// Words that also stand inside a statement (the rest only begin one).
var midWords = words("then else to by do while until as from where on join inner left right full outer group order " +
  "having into values distinct otherwise");
var operators = words("eq ne lt le gt ge and or not in like between is null contains min max");
var macroWords = words("macro mend let put global local if then else do end to by while until include sysfunc " +
  "qsysfunc eval sysevalf str nrstr quote nrquote bquote nrbquote superq unquote length index scan substr upcase " +
  "lowcase sysget symexist symglobl symlocal syscall goto return abort display window input keydef sysexec " +
  "copy symdel sysmacdelete sysmstoresearch sysrput");
var atoms = words("_n_ _error_ _all_ _character_ _numeric_ _null_ _data_ _last_ _infile_ _temporary_");

function readBlock(stream, state) {
  if (stream.skipTo("*/")) {
    stream.pos += 2;
    state.comment = "";
  } else {
    stream.skipToEnd();
  }
  return "comment";
}

function readStar(stream, state) {
  if (stream.skipTo(";")) {
    stream.pos += 1;
    state.comment = "";
    state.stmtStart = true;
  } else {
    stream.skipToEnd();
  }
  return "comment";
}

function readString(stream, state) {
  var q = state.quote;
  while (!stream.eol()) {
    var ch = stream.next();
    if (ch == q) {
      if (stream.peek() == q) {
        stream.next();
      } else {
        state.quote = "";
        stream.match(/^(dt|d|t|n|x|b)\b/i);
        break;
      }
    }
  }
  return "string";
}

export var sas = {
  name: "sas",
  startState: function () {
    return { comment: "", quote: "", stmtStart: true, datalines: false, afterProc: false };
  },
  token: function (stream, state) {
    if (state.datalines) {
      if (stream.sol() && stream.match(/^\s*;+\s*$/)) {
        state.datalines = false;
        state.stmtStart = true;
        return null;
      }
      stream.skipToEnd();
      return "string-2";
    }
    if (state.comment == "block") return readBlock(stream, state);
    if (state.comment == "star") return readStar(stream, state);
    if (state.quote) return readString(stream, state);
    if (stream.eatSpace()) return null;

    var start = state.stmtStart;
    state.stmtStart = false;
    var ch = stream.peek();
    if (stream.match("/*")) {
      state.comment = "block";
      state.stmtStart = start;
      return readBlock(stream, state);
    }
    if (ch == "*" && start) {
      state.comment = "star";
      return readStar(stream, state);
    }
    if (ch == ";") {
      stream.next();
      state.stmtStart = true;
      return null;
    }
    if (ch == "'" || ch == '"') {
      stream.next();
      state.quote = ch;
      return readString(stream, state);
    }
    if (stream.match(/^&+[A-Za-z_]\w*\.?/)) return "variable-2";
    if (stream.match("%*")) {
      state.comment = "star";
      return readStar(stream, state);
    }
    if (ch == "%") {
      var mac = stream.match(/^%([A-Za-z_]\w*)/);
      if (mac) {
        var name = mac[1].toLowerCase();
        if (name == "macro") state.afterProc = true;
        if (name == "macro" || name == "mend" || name == "let") state.stmtStart = false;
        if (macroWords[name] === true) return "keyword";
        return "builtin";
      }
      stream.next();
      return "operator";
    }
    if (stream.match(/^\d[0-9a-f]*x\b/i)) return "number";
    if (stream.match(/^\d+(\.\d*)?(e[+-]?\d+)?/i) || stream.match(/^\.\d+(e[+-]?\d+)?/i)) return "number";
    // Formats and informats: date9. $20. comma10.2
    if (stream.match(/^\$?[A-Za-z_]*\d+\.\d*(?![\w.])/) || stream.match(/^\$\w*\.(?![\w.])/)) return "atom";
    if (stream.match(/^[A-Za-z_][\w]*/)) {
      var w = stream.current().toLowerCase();
      if (state.afterProc) {
        state.afterProc = false;
        return "def";
      }
      if (w == "proc") state.afterProc = true;
      if (w == "datalines" || w == "cards" || w == "lines" || w == "datalines4" || w == "cards4" || w == "lines4") {
        if (start && stream.match(/^\s*;\s*$/, false)) {
          stream.match(/^\s*;/);
          state.datalines = true;
          return "keyword";
        }
      }
      if (atoms[w] === true) return "atom";
      // A statement that starts "name =" assigns to a variable of that name.
      if (start && stream.match(/^\s*=(?!=)/, false)) return null;
      if (start && keywords[w] === true) return "keyword";
      if (operators[w] === true) return "operator";
      if (midWords[w] === true && stream.match(/^\s*[=;(]/, false) == null) return "keyword";
      if (stream.match(/^\s*\(/, false)) return "builtin";
      return null;
    }
    if (stream.match(/^(\*\*|\|\||!!|\^=|~=|<=|>=|[=<>+\-*\/^~!|])/)) return "operator";
    stream.next();
    return null;
  },
  languageData: { commentTokens: { block: { open: "/*", close: "*/" } } }
};
