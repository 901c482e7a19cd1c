// VHDL: reserved words in any case, standard types and functions, character
// and bit-string literals, based numbers, attributes and both comment forms.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var keywords = words(
  "abs access after alias all and architecture array assert assume assume_guarantee attribute begin block " +
  "body buffer bus case component configuration constant context cover default disconnect downto else " +
  "elsif end entity exit fairness file for force function generate generic group guarded if impure in " +
  "inertial inout is label library linkage literal loop map mod nand new next nor not null of on open or " +
  "others out package parameter port postponed private procedure process property protected pure range " +
  "record register reject release rem report restrict return rol ror select sequence severity shared " +
  "signal sla sll sra srl strong subtype then to transport type unaffected units until use variable view " +
  "vmode vprop vunit wait when while with xnor xor");

var types = words(
  "bit bit_vector boolean boolean_vector character integer integer_vector natural positive real real_vector " +
  "severity_level string time time_vector delay_length file_open_kind file_open_status std_logic " +
  "std_logic_vector std_ulogic std_ulogic_vector signed unsigned line text");

var builtins = words(
  "rising_edge falling_edge to_integer to_unsigned to_signed to_stdlogicvector to_stdulogicvector to_bit " +
  "to_bitvector to_01 to_x01 to_ux01 is_x resize shift_left shift_right rotate_left rotate_right std_match " +
  "conv_integer conv_std_logic_vector readline writeline read write hread hwrite oread owrite endfile " +
  "file_open file_close deallocate now minimum maximum to_string to_hstring to_ostring");

var atoms = words("true false note warning error failure");

var defining = words("entity architecture package component configuration function procedure process " +
  "context type subtype");

function tokenBlockComment(stream, state) {
  if (stream.skipTo("*/")) {
    stream.pos += 2;
    state.inComment = false;
  } else {
    stream.skipToEnd();
  }
  return "comment";
}

function tokenVhdl(stream, state) {
  if (state.inComment) return tokenBlockComment(stream, state);
  if (stream.eatSpace()) return null;
  var ch = stream.peek();
  if (stream.match("--")) {
    stream.skipToEnd();
    return "comment";
  }
  if (stream.match("/*")) {
    state.inComment = true;
    return tokenBlockComment(stream, state);
  }
  if (ch == "\"") {
    // Strings double their quote; they end with the line.
    stream.next();
    while (!stream.eol()) {
      if (stream.next() == "\"") {
        if (stream.peek() == "\"") stream.next();
        else break;
      }
    }
    state.afterName = false;
    return "string";
  }
  if (ch == "'") {
    if (!state.afterName && stream.match(/^'.'/)) return "string";
    if (stream.match(/^'[A-Za-z]\w*/)) return "attribute";
    stream.next();
    return null;
  }
  // Bit strings: X"FF", 8UB"1010", B"1010_0101".
  if (stream.match(/^\d*[uUsS]?[bBoOxXdD]"[^"]*"/)) {
    state.afterName = false;
    return "number";
  }
  if (/\d/.test(ch)) {
    if (!stream.match(/^\d[\d_]*#[\da-fA-F_]+(?:\.[\da-fA-F_]+)?#(?:[eE][+-]?\d+)?/))
      stream.match(/^\d[\d_]*(?:\.[\d_]+)?(?:[eE][+-]?\d[\d_]*)?/);
    state.afterName = false;
    return "number";
  }
  if (ch == "\\") {
    // Extended identifiers.
    stream.next();
    stream.skipTo("\\") ? stream.next() : stream.skipToEnd();
    state.afterName = true;
    return "variable";
  }
  if (/[A-Za-z]/.test(ch)) {
    stream.eatWhile(/\w/);
    var word = stream.current().toLowerCase();
    state.afterName = true;
    if (keywords[word] === true) {
      var defines = defining[word] === true && state.lastWord != "end";
      state.lastWord = word;
      state.defNext = defines;
      state.afterName = false;
      return "keyword";
    }
    state.lastWord = word;
    if (state.defNext) {
      state.defNext = false;
      return "def";
    }
    if (atoms[word] === true) return "atom";
    if (types[word] === true) return "type";
    if (builtins[word] === true) return "builtin";
    return "variable";
  }
  stream.next();
  state.afterName = ch == ")" || ch == "]";
  state.defNext = false;
  if (/[()\[\]]/.test(ch)) return "bracket";
  if (/[+\-*\/=<>&|?:]/.test(ch)) {
    stream.eatWhile(/[=<>*\/?]/);
    return "operator";
  }
  return null;
}

export var vhdl = {
  name: "vhdl",
  startState: function () {
    return { inComment: false, afterName: false, defNext: false, lastWord: "" };
  },
  token: tokenVhdl,
  languageData: { commentTokens: { line: "--", block: { open: "/*", close: "*/" } } }
};
