// Cypher graph queries: clauses and operator words, true false and null,
// functions, node labels and relationship types, properties and map keys,
// $parameters, strings with escapes, `quoted names`, numbers, arrows and
// the other operators, // and /* */ comments.

function words(text) {
  var set = {}, list = text.split(" ");
  for (var i = 0; i < list.length; i++) set[list[i].toLowerCase()] = true;
  return set;
}

var keywords = words("MATCH OPTIONAL WHERE RETURN WITH UNWIND CREATE MERGE SET DELETE DETACH REMOVE ORDER BY SKIP " +
  "LIMIT ASC ASCENDING DESC DESCENDING DISTINCT AS AND OR XOR NOT IN IS STARTS ENDS CONTAINS CASE WHEN THEN " +
  "ELSE END UNION ALL CALL YIELD ON FOREACH LOAD CSV FROM HEADERS FIELDTERMINATOR USING INDEX CONSTRAINT " +
  "ASSERT UNIQUE EXISTS DROP EXPLAIN PROFILE SHOW FOR REQUIRE KEY NODE RELATIONSHIP IF ANY NONE SINGLE " +
  "TRANSACTIONS OF ROWS PERIODIC COMMIT SCAN JOIN");
var atoms = words("true false null");
var functions = words("abs acos all any asin atan atan2 avg ceil coalesce collect cos cot count degrees e " +
  "endNode exists exp floor haversin head id keys labels last left length log log10 lTrim max min nodes " +
  "none percentileCont percentileDisc pi point properties radians rand range reduce relationships replace " +
  "reverse right round rTrim sign sin single size split sqrt startNode stDev stDevP substring sum tail tan " +
  "timestamp toBoolean toFloat toInteger toLower toString toUpper trim type date datetime duration " +
  "localdatetime localtime time shortestPath allShortestPaths elementId isEmpty");

function tokenBase(stream, state) {
  if (stream.match("//")) { stream.skipToEnd(); return "comment"; }
  if (stream.match("/*")) { state.inComment = true; return tokenComment(stream, state); }
  var ch = stream.peek();
  if (ch === "'" || ch === "\"") {
    stream.next();
    state.quote = ch;
    return tokenString(stream, state);
  }
  if (stream.match(/^`[^`]*`?/)) return "variable";
  if (stream.match(/^\$(?:[A-Za-z_]\w*|\d+|\{[^}]*\}?)/)) return "variable-2";
  if (stream.match(/^(?:0x[0-9a-fA-F]+|0o[0-7]+|(?:\d+(?:\.\d+)?|\.\d+)(?:[eE][-+]?\d+)?)/)) return "number";
  if (stream.match(/^(?:<-|->|<>|<=|>=|=~|\.\.|\+=|[-=<>+*\/%^|])/)) return "operator";
  if (stream.eat(".")) return "punctuation";
  var w = stream.match(/^[A-Za-z_][\w]*/);
  if (w) {
    var word = w[0].toLowerCase();
    if (stream.string.charAt(stream.start - 1) === ".") return "property";
    if (stream.match(/^\s*:(?!:)/, false) && state.inMap) return "property";
    if (atoms.hasOwnProperty(word)) return "atom";
    if ((word === "count" || word === "collect") && stream.match(/^\s*\{/, false)) return "keyword";
    if (keywords.hasOwnProperty(word)) return "keyword";
    if (functions.hasOwnProperty(word) && stream.match(/^\s*\(/, false)) return "builtin";
    if (stream.match(/^\s*\(/, false)) return "variable callee";
    return "variable";
  }
  var c = stream.next();
  if (c === "{") {
    // a subquery's braces hold clauses; others a map
    state.braces.push(!/\b(?:call|exists|count|collect|foreach|in\s+transactions)\s*$|(?:\s|^)(?:then|do)\s*$/i.test(stream.string.slice(0, stream.start)));
    return "bracket";
  }
  if (c === "}") { state.braces.pop(); return "bracket"; }
  if (c === "(" || c === ")" || c === "[" || c === "]") return "bracket";
  if (c === ":") return "operator";
  if (c === "," || c === ";") return "punctuation";
  return null;
}

function tokenString(stream, state) {
  var quote = state.quote;
  while (!stream.eol()) {
    var ch = stream.next();
    if (ch === "\\") { stream.next(); continue; }
    if (ch === quote) { state.quote = null; break; }
  }
  return "string";
}

function tokenComment(stream, state) {
  if (stream.skipTo("*/")) { stream.pos += 2; state.inComment = false; } else stream.skipToEnd();
  return "comment";
}

export var cypher = {
  name: "cypher",
  startState: function () { return { inComment: false, quote: null, braces: [], afterColon: false, inMap: false }; },
  copyState: function (s) {
    return { inComment: s.inComment, quote: s.quote, braces: s.braces.slice(), afterColon: s.afterColon, inMap: s.inMap };
  },
  token: function (stream, state) {
    if (state.inComment) return tokenComment(stream, state);
    if (state.quote) return tokenString(stream, state);
    if (stream.eatSpace()) return null;
    state.inMap = state.braces.length > 0 && state.braces[state.braces.length - 1];
    var afterColon = state.afterColon;
    // a label or relationship type follows a colon inside ( ) or [ ], or a bar in [r:A|B]
    if (afterColon && (stream.match(/^[A-Za-z_]\w*/) || stream.match(/^`[^`]*`?/))) { state.afterColon = false; return "type"; }
    state.afterColon = false;
    if (!state.inMap && (stream.match(/^:(?=\s*[A-Za-z_`])/) || stream.match(/^\|(?=\s*:?[A-Za-z_`])/) && labelContext(stream))) {
      stream.eat(":");
      state.afterColon = true;
      return "operator";
    }
    return tokenBase(stream, state);
  },
  languageData: { commentTokens: { line: "//", block: { open: "/*", close: "*/" } } }
};

// True when the bar just read stands inside [ ] of a relationship.
function labelContext(stream) {
  var before = stream.string.slice(0, stream.start);
  return before.lastIndexOf("[") > before.lastIndexOf("]") && /\[[^\]]*:[^\]]*$/.test(before);
}
