// GNU assembler sources for x86 and ARM: labels, instruction mnemonics,
// directives, registers, immediates, numbers in the assembler's bases,
// strings and character constants, and each target's comment characters.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var armRegisters = words(
  "sp lr pc fp ip sb sl apsr cpsr spsr fpscr fpexc xzr wzr nzcv fpcr fpsr");

// x86 registers as written without % in Intel syntax.
var x86Register = /^(?:[re]?[abcd]x|[abcd][lh]|[re]?(?:si|di|sp|bp|ip)|[sd]il|[sb]pl|r(?:[89]|1[0-5])[dwb]?|[cdefgs]s|[xyz]mm(?:3[01]|[12]?\d)|st\d?|cr\d|dr\d|k[0-7])$/;

function isArmRegister(word) {
  return armRegisters[word] === true || /^(?:r(?:1[0-5]|\d)|[xw](?:30|[12]?\d)|[sdqv](?:3[01]|[12]?\d)|[bh](?:3[01]|[12]?\d)|c(?:1[0-5]|\d)|p(?:1[0-5]|\d))$/.test(word);
}

function makeGas(arm) {
  function blockComment(stream, state) {
    if (stream.skipTo("*/")) {
      stream.pos += 2;
      state.inComment = false;
    } else {
      stream.skipToEnd();
    }
    return "comment";
  }

  function token(stream, state) {
    if (stream.sol()) state.statementStart = true;
    if (state.inComment) return blockComment(stream, state);
    if (stream.eatSpace()) return null;
    var ch = stream.peek();

    if (ch == "#" && stream.column() == stream.indentation() &&
        stream.match(/^#\s*(?:include|define|undef|ifdef|ifndef|if|elif|else|endif|error|warning)\b/)) {
      stream.skipToEnd();
      return "meta";
    }
    if (stream.match("/*")) {
      state.inComment = true;
      return blockComment(stream, state);
    }
    // Line comments: # on x86; @ and // on ARM, and # opening a line on both.
    if ((!arm && ch == "#") || (arm && (ch == "@" || stream.match("//", false))) ||
        (ch == "#" && stream.column() == stream.indentation() && !/^#\s*[-\d$(]/.test(stream.string.slice(stream.pos)))) {
      stream.skipToEnd();
      return "comment";
    }
    if (ch == ";") {
      stream.next();
      state.statementStart = true;
      return null;
    }
    if (ch == "\"") {
      stream.next();
      var escaped = false;
      while (!stream.eol()) {
        var c = stream.next();
        if (c == "\"" && !escaped) break;
        escaped = !escaped && c == "\\";
      }
      return "string";
    }
    if (ch == "'" && stream.match(/^'(?:\\.|[^\\])'?/)) return "string";
    if (!arm && ch == "%" && stream.match(/^%[a-z][a-z0-9]*/i)) return "variable-2";
    // Symbol types and section flags: @function, @progbits (%function on ARM).
    if ((arm ? ch == "%" : ch == "@") && stream.match(/^[@%][a-z_]\w*/i)) return "atom";
    if ((arm && ch == "#") || (!arm && ch == "$")) {
      stream.next();
      if (stream.match(/^[-+]?(?:0[xX][\da-fA-F]+|0[bB][01]+|\d+(?:\.\d+)?(?:[eE][+-]?\d+)?)/)) return "number";
      return "operator";
    }
    if (state.statementStart && stream.match(/^[\w.$]+:(?!:)/)) return "def";
    if (stream.match(/^(?:0[xX][\da-fA-F]+|0[bB][01]+|0[0-7]*(?![\d.])|\d+[bf](?!\w)|\d+(?:\.\d+)?(?:[eE][+-]?\d+)?)/)) return "number";
    if (stream.match(/^0[fFdDeE][-+]?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?/)) return "number";

    if (/[\w.$]/.test(ch)) {
      stream.eatWhile(arm ? /[\w.$]/ : /[\w.$@]/);
      var word = stream.current();
      var wasStart = state.statementStart;
      state.statementStart = false;
      if (wasStart && /^\s*=/.test(stream.string.slice(stream.pos))) return "def";
      if (word.charAt(0) == "." && wasStart) return "builtin";
      if (wasStart) return "keyword";
      if (arm ? isArmRegister(word.toLowerCase()) : x86Register.test(word.toLowerCase())) return "variable-2";
      return "variable";
    }
    stream.next();
    if (/[()\[\]{}]/.test(ch)) return "bracket";
    if (/[-+*\/%<>|&^~!=:]/.test(ch)) return "operator";
    return null;
  }

  return {
    name: arm ? "gasArm" : "gas",
    startState: function () {
      return { inComment: false, statementStart: true };
    },
    token: token,
    languageData: { commentTokens: { line: arm ? "@" : "#", block: { open: "/*", close: "*/" } } }
  };
}

export var gas = makeGas(false);
export var gasArm = makeGas(true);
