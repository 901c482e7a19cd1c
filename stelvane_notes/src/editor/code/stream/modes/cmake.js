// CMake scripts: commands, flow-control commands, variable references,
// generator expressions, quoted and bracket arguments, line and bracket
// comments, condition operators and keyword arguments.

function words(s) {
  var set = {};
  var list = s.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var flow = words("if elseif else endif foreach endforeach while endwhile function endfunction macro endmacro " +
  "block endblock return break continue");
var operators = words("AND OR NOT COMMAND POLICY TARGET TEST DEFINED EXISTS IS_NEWER_THAN IS_DIRECTORY IS_SYMLINK " +
  "IS_ABSOLUTE IS_READABLE IS_WRITABLE IS_EXECUTABLE PATH_EQUAL IN_LIST MATCHES LESS GREATER EQUAL LESS_EQUAL " +
  "GREATER_EQUAL STRLESS STRGREATER STREQUAL STRLESS_EQUAL STRGREATER_EQUAL VERSION_LESS VERSION_GREATER " +
  "VERSION_EQUAL VERSION_LESS_EQUAL VERSION_GREATER_EQUAL");
var atoms = words("ON OFF TRUE FALSE YES NO Y N IGNORE NOTFOUND");
var argWords = words("PUBLIC PRIVATE INTERFACE REQUIRED QUIET COMPONENTS OPTIONAL_COMPONENTS CONFIG MODULE " +
  "NO_MODULE CACHE STRING BOOL PATH FILEPATH INTERNAL FORCE PARENT_SCOPE STATIC SHARED OBJECT IMPORTED ALIAS " +
  "GLOBAL EXCLUDE_FROM_ALL WIN32 MACOSX_BUNDLE DESTINATION TARGETS FILES PROGRAMS DIRECTORY COMMAND DEPENDS " +
  "OUTPUT WORKING_DIRECTORY COMMENT VERBATIM VERSION LANGUAGES DESCRIPTION HOMEPAGE_URL APPEND PREPEND " +
  "PROPERTIES PROPERTY SOURCES INCLUDES RUNTIME LIBRARY ARCHIVE EXPORT NAMESPACE FATAL_ERROR SEND_ERROR WARNING " +
  "AUTHOR_WARNING DEPRECATION NOTICE STATUS VERBOSE DEBUG TRACE CHECK_START CHECK_PASS CHECK_FAIL BEFORE AFTER " +
  "SYSTEM RANGE ITEMS LISTS ZIP_LISTS REGEX REPLACE GLOB GLOB_RECURSE CONFIGURE_DEPENDS NAMES PATHS HINTS " +
  "PATH_SUFFIXES NO_DEFAULT_PATH ALL");

// ${a_${b}} and $<$<CONFIG:Debug>:x> with their nesting; the opening "$" is
// next in the stream.
function readNested(stream, open, close) {
  var depth = 0;
  while (!stream.eol()) {
    if (stream.match(open)) {
      depth++;
    } else {
      var ch = stream.next();
      if (ch == close) {
        depth--;
        if (depth == 0) return;
      } else if (ch == '"' || ch == " ") {
        stream.backUp(1);
        return;
      }
    }
  }
}

function readBracket(stream, state) {
  var at = stream.string.indexOf(state.close, stream.pos);
  var style = state.bracketStyle;
  if (at < 0) {
    stream.skipToEnd();
  } else {
    stream.pos = at + state.close.length;
    state.close = "";
  }
  return style;
}

function readQuoted(stream, state) {
  // Stops before a variable reference so that it reads as its own token.
  while (!stream.eol()) {
    if (stream.match(/^\$(ENV|CACHE)?\{/, false)) {
      if (stream.pos > stream.start) return "string";
      if (stream.match(/^\$(ENV|CACHE)\{[^}"]*\}?/)) return "variable-2";
      readNested(stream, "${", "}");
      return "variable-2";
    }
    if (stream.match("$<", false)) {
      if (stream.pos > stream.start) return "string";
      readNested(stream, "$<", ">");
      return "meta";
    }
    var ch = stream.next();
    if (ch == "\\") {
      stream.next();
    } else if (ch == '"') {
      state.inString = false;
      return "string";
    }
  }
  return "string";
}

export var cmake = {
  name: "cmake",
  startState: function () {
    return { inString: false, close: "", bracketStyle: "", depth: 0, command: "", argNo: 0 };
  },
  token: function (stream, state) {
    if (state.close) return readBracket(stream, state);
    if (state.inString) return readQuoted(stream, state);
    if (stream.eatSpace()) return null;

    var ch = stream.peek();
    var open;
    if (ch == "#") {
      open = stream.match(/^#\[(=*)\[/);
      if (open) {
        state.close = "]" + open[1] + "]";
        state.bracketStyle = "comment";
        return readBracket(stream, state);
      }
      stream.skipToEnd();
      return "comment";
    }
    open = stream.match(/^\[(=*)\[/);
    if (open) {
      state.close = "]" + open[1] + "]";
      state.bracketStyle = "string";
      state.argNo++;
      return readBracket(stream, state);
    }
    if (ch == '"') {
      stream.next();
      state.inString = true;
      state.argNo++;
      return readQuoted(stream, state);
    }
    if (stream.match(/^\$(ENV|CACHE)\{[^}\s]*\}?/)) {
      state.argNo++;
      return "variable-2";
    }
    if (stream.match("${", false)) {
      readNested(stream, "${", "}");
      state.argNo++;
      return "variable-2";
    }
    if (stream.match("$<", false)) {
      readNested(stream, "$<", ">");
      return "meta";
    }
    if (ch == "(") {
      stream.next();
      state.depth++;
      return "bracket";
    }
    if (ch == ")") {
      stream.next();
      if (state.depth > 0) state.depth--;
      if (state.depth == 0) state.command = "";
      return "bracket";
    }

    if (state.depth == 0) {
      if (stream.match(/^[A-Za-z_][A-Za-z0-9_]*/)) {
        var name = stream.current().toLowerCase();
        state.command = name;
        state.argNo = 0;
        if (flow[name] === true) return "keyword";
        return stream.match(/^\s*\(/, false) ? "builtin" : null;
      }
      stream.next();
      return null;
    }

    if (stream.match(/^\d+(\.\d+)*\b/)) {
      state.argNo++;
      return "number";
    }
    if (stream.match(/^[A-Za-z_][A-Za-z0-9_.+\-]*/)) {
      var w = stream.current();
      state.argNo++;
      if ((state.command == "function" || state.command == "macro") && state.argNo == 1) return "def";
      if (operators[w] === true) return "operator";
      if (atoms[w] === true) return "atom";
      if (argWords[w] === true) return "qualifier";
      return null;
    }
    if (ch == "\\") {
      stream.next();
      stream.next();
      return "string-2";
    }
    stream.next();
    return null;
  },
  languageData: { commentTokens: { line: "#" } }
};
