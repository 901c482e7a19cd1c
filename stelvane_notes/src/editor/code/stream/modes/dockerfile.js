// Dockerfiles: instructions, parser directives, comments, flags, strings,
// variables and the JSON form of arguments; a trailing backslash carries an
// instruction into the next line.
import { simpleMode } from "./simple-mode.js";

var instructions = "FROM|RUN|CMD|LABEL|MAINTAINER|EXPOSE|ENV|ADD|COPY|ENTRYPOINT|VOLUME|USER|WORKDIR|ARG|ONBUILD|STOPSIGNAL|HEALTHCHECK|SHELL";

// Rules shared by every argument state.
function args(extra) {
  return extra.concat([
    { regex: /\\[ \t]*$/, token: "operator", cont: true },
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

export var dockerFile = simpleMode({
  start: [
    { regex: /#\s*(?:syntax|escape|check)\s*=.*/i, token: "meta", sol: true },
    { regex: /\s*#.*/, token: "comment", sol: true },
    { regex: /(\s*)(ONBUILD)(\s+)/i, token: [null, "keyword", null] },
    { regex: new RegExp("(\\s*)(FROM)(?=\\s|$)", "i"), token: [null, "keyword"], next: "from" },
    { regex: new RegExp("(\\s*)(" + instructions + ")(?=\\s|$)", "i"), token: [null, "keyword"], next: "args" },
    { regex: /\s+/, token: null },
    { regex: /\S+/, token: "error" }
  ],
  from: args([{ regex: /(?:AS)(?=\s|$)/i, token: "keyword" }]),
  args: args([])
}, {
  name: "dockerfile",
  lineEnd: { args: "start", from: "start" },
  languageData: { commentTokens: { line: "#" } }
});
