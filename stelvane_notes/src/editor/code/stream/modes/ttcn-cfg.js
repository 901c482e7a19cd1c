// TTCN-3 test executor configuration files: [SECTION] headers, the
// parameters each section knows, logging masks and verdicts, $macros and
// ${macro, type} references, "strings", numbers and #, // and /* */ comments.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

function has(set, word) {
  return set.hasOwnProperty(word) && set[word] === true;
}

var sections = words("MODULE_PARAMETERS LOGGING TESTPORT_PARAMETERS DEFINE INCLUDE ORDERED_INCLUDE EXECUTE GROUPS " +
  "COMPONENTS MAIN_CONTROLLER EXTERNAL_COMMANDS PROFILER");
var parameters = words("LogFile FileMask ConsoleMask AppendFile TimeStampFormat LogEventTypes SourceInfoFormat " +
  "LogEntityName LogSourceInfo DiskFullAction LogFileNumber LogFileSize MatchingHints Logger LoggerPlugins " +
  "EmergencyLogging EmergencyLoggingBehaviour EmergencyLoggingMask EmergencyLoggingForFailVerdict " +
  "BeginControlPart EndControlPart BeginTestCase EndTestCase TCPPort KillTimer NumHCs LocalAddress UnixSocketsEnabled " +
  "DisableProfiler DisableCoverage DatabaseFile AggregateData StatisticsFile DisableStatistics StatisticsFilter " +
  "StartAutomatically NetLineTimes NetFunctionTimes");
var values = words("LOG_ALL LOG_NOTHING ACTION DEFAULTOP ERROR EXECUTOR FUNCTION MATCHING PARALLEL PORTEVENT " +
  "STATISTICS TESTCASE TIMEROP USER VERDICTOP WARNING DEBUG EXECUTOR_RUNTIME EXECUTOR_CONFIGDATA " +
  "EXECUTOR_EXTCOMMAND EXECUTOR_COMPONENT EXECUTOR_LOGOPTIONS EXECUTOR_UNQUALIFIED TTCN_ERROR TTCN_WARNING " +
  "TTCN_PORTEVENT TTCN_TIMEROP TTCN_VERDICTOP TTCN_DEFAULTOP TTCN_ACTION TTCN_TESTCASE TTCN_FUNCTION TTCN_USER " +
  "TTCN_STATISTICS TTCN_PARALLEL TTCN_EXECUTOR TTCN_MATCHING TTCN_DEBUG Time DateTime Seconds Stack Single " +
  "None File Line Compact Detailed Yes No Buffer Retry Delete Error BufferAll BufferMasked");
var atoms = words("true false pass fail inconc none error omit null mtc system");
var types = words("integer float boolean charstring octetstring hexstring bitstring universal verdicttype objid");

function tokenString(stream, state) {
  while (!stream.eol()) {
    var ch = stream.next();
    if (ch == '"') {
      state.inString = false;
      return "string";
    }
    if (ch == "\\") stream.next();
  }
  return "string";
}

function tokenComment(stream, state) {
  if (stream.skipTo("*/")) {
    stream.match("*/");
    state.inComment = false;
  } else {
    stream.skipToEnd();
  }
  return "comment";
}

export var ttcnCfg = {
  name: "ttcn-cfg",
  startState: function () {
    return { inString: false, inComment: false };
  },
  token: function (stream, state) {
    if (state.inComment) return tokenComment(stream, state);
    if (state.inString) return tokenString(stream, state);
    if (stream.eatSpace()) return null;
    if (stream.match("//") || stream.peek() == "#") {
      stream.skipToEnd();
      return "comment";
    }
    if (stream.match("/*")) {
      state.inComment = true;
      return tokenComment(stream, state);
    }
    var section = stream.match(/^\[\s*([A-Z_]+)\s*\]/);
    if (section) return has(sections, section[1]) ? "header" : "error";
    if (stream.eat('"')) {
      state.inString = true;
      return tokenString(stream, state);
    }
    if (stream.match(/^'[0-9A-Fa-f?*]*'[BHO]/)) return "string-2";
    if (stream.match(/^\$\{[^}]*\}?/) || stream.match(/^\$[A-Za-z_]\w*/)) return "variable-2";
    if (stream.match(/^[+-]?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?/)) return "number";
    if (stream.match(/^[A-Za-z_][\w]*/)) {
      var word = stream.current();
      if (has(parameters, word)) return "keyword";
      if (has(values, word)) return "atom";
      if (has(atoms, word)) return "atom";
      if (has(types, word)) return "type";
      return "variable";
    }
    if (stream.match(/^(?::=|&=|\|)/)) return "operator";
    var ch = stream.next();
    if (ch == "=" || ch == "&") return "operator";
    return null;
  },
  languageData: { commentTokens: { line: "#", block: { open: "/*", close: "*/" } } }
};
