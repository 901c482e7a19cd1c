// Dockerfiles: instructions, parser directives, comments, flags, strings,
// variables, the names ENV, ARG and LABEL set, the JSON form of arguments and
// here-documents; a trailing backslash carries an instruction into the next
// line, where comment lines may stand between.
import { simpleMode } from "./simple-mode.js";

var instructions = "RUN|CMD|MAINTAINER|EXPOSE|ADD|COPY|ENTRYPOINT|VOLUME|USER|WORKDIR|ONBUILD|STOPSIGNAL|HEALTHCHECK|SHELL";

// Rules shared by every argument state.
function args(extra) {
  return [{ regex: /\s*#.*/, token: "comment", sol: true, cont: true }].concat(extra, [
    { regex: /\\[ \t]*$/, token: "operator", cont: true },
    { regex: /<<-?(?:"[A-Za-z_]\w*"|'[A-Za-z_]\w*'|[A-Za-z_]\w*)/, token: "string-2" },
    { regex: /\s+/, token: null },
    { regex: /--[A-Za-z][\w-]*(?:=)?/, token: "attribute" },
    { regex: /"(?:[^"\\]|\\.)*"?/, token: "string" },
    { regex: /'[^']*'?/, token: "string" },
    { regex: /\$\{[^}\s]*\}?|\$[A-Za-z_]\w*/, token: "variable-2" },
    { regex: /\[|\]|,/, token: "bracket" },
    { regex: /\d+(?:\.\d+)*(?:\/(?:tcp|udp))?(?=\s|$)/, token: "number" },
    { regex: /[^\s"'$\\\[\],]+|\\./, token: null }
  ]);
}

var base = simpleMode({
  start: [
    { regex: /#\s*(?:syntax|escape|check)\s*=.*/i, token: "meta", sol: true },
    { regex: /\s*#.*/, token: "comment", sol: true },
    { regex: /(\s*)(ONBUILD)(\s+)/i, token: [null, "keyword", null] },
    { regex: new RegExp("(\\s*)(FROM)(?=\\s|$)", "i"), token: [null, "keyword"], next: "from" },
    { regex: /(\s*)(ENV|ARG|LABEL)(?=\s|$)/i, token: [null, "keyword"], next: "assign" },
    { regex: new RegExp("(\\s*)(" + instructions + ")(?=\\s|$)", "i"), token: [null, "keyword"], next: "args" },
    { regex: /\s+/, token: null },
    { regex: /\S+/, token: "error" }
  ],
  from: args([{ regex: /(?:AS)(?=\s|$)/i, token: "keyword" }]),
  assign: args([{ regex: /(?:[A-Za-z_][\w.-]*|"[^"]*")(?==|\s|$)/, token: "def" }, { regex: "=", token: "operator", next: "value" }]),
  value: args([{ regex: /\s+/, token: null, next: "assign" }]),
  args: args([])
}, {
  name: "dockerfile",
  lineEnd: { args: "start", from: "start", assign: "start", value: "start" },
  languageData: { commentTokens: { line: "#" } }
});

// Here-documents: the body lines after an instruction that opened one, up
// to the line holding only its word.
export var dockerFile = {
  name: "dockerfile",
  startState: function () {
    var s = base.startState();
    s.heredocs = [];
    s.opened = [];
    return s;
  },
  copyState: function (s) {
    var c = base.copyState(s);
    c.heredocs = s.heredocs.slice();
    c.opened = s.opened.slice();
    return c;
  },
  token: function (stream, state) {
    if (stream.sol() && state.opened.length) {
      state.heredocs = state.heredocs.concat(state.opened);
      state.opened = [];
    }
    if (state.heredocs.length) {
      var word = state.heredocs[0];
      var line = stream.string;
      stream.skipToEnd();
      if (line.replace(/^\t+/, "") === word.replace(/^-/, "") && (word.charAt(0) === "-" || line === word)) {
        state.heredocs.shift();
        return "string-2";
      }
      return "string";
    }
    var style = base.token(stream, state);
    var m = style === "string-2" && /^<<(-?)["']?(\w+)/.exec(stream.current());
    if (m) state.opened.push(m[1] + m[2]);
    return style;
  },
  indent: base.indent,
  languageData: base.languageData
};
