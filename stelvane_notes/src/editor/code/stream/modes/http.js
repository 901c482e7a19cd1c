// HTTP messages: the request line (method, target, version) or the status
// line (version, status code, reason), header fields with their folded
// continuation lines, and the body after the first empty line.

function startLine(stream, state) {
  if (stream.eatSpace()) return null;
  var part = state.part;
  if (part === "code") {
    state.part = "reason";
    if (stream.match(/^\d{3}(?=\s|$)/)) return "number";
  } else if (part === "reason") {
    stream.skipToEnd();
    return "string";
  } else if (part === "target") {
    state.part = "version";
    if (stream.match(/^\S+/)) return "string-2";
  } else if (part === "version") {
    state.part = "";
    if (stream.match(/^HTTP\/\d(?:\.\d)?(?=\s|$)/)) return "atom";
  }
  state.part = "";
  stream.skipToEnd();
  return null;
}

function headerLine(stream, state) {
  if (stream.sol()) {
    state.part = "";
    if (state.field && stream.match(/^[ \t]+\S/, false)) {
      // A folded line goes on with the field above.
      stream.skipToEnd();
      return "string";
    }
    state.field = false;
    if (stream.match(/^[!#$%&'*+.\^_`|~\w-]+(?=[ \t]*:)/)) {
      state.field = true;
      state.part = "colon";
      return "property";
    }
    stream.skipToEnd();
    return null;
  }
  if (state.part === "colon") {
    stream.match(/^[ \t]*:[ \t]*/);
    state.part = "value";
    return null;
  }
  stream.skipToEnd();
  return state.part === "value" ? "string" : null;
}

export var http = {
  name: "http",
  startState: function () {
    return { phase: "start", part: "", field: false };
  },
  token: function (stream, state) {
    if (state.phase === "body") {
      stream.skipToEnd();
      return null;
    }
    if (state.phase === "start" && stream.sol()) {
      state.phase = "headers";
      if (stream.match(/^HTTP\/\d(?:\.\d)?(?=\s)/)) {
        state.part = "code";
        return "atom";
      }
      if (stream.match(/^[A-Z][A-Z-]*(?=\s+\S)/)) {
        state.part = "target";
        return "keyword";
      }
    }
    if (!stream.sol() && state.part !== "" && state.part !== "colon" && state.part !== "value")
      return startLine(stream, state);
    return headerLine(stream, state);
  },
  blankLine: function (state) {
    if (state.phase === "headers") state.phase = "body";
  }
};
