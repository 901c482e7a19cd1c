// Erlang: reserved words, attributes (-module, -export ...), atoms plain and
// quoted, variables, macros, records, characters ($a), based and plain
// numbers, strings (triple-quoted and sigil ones across lines), % comments,
// operators; a function clause at the start of a line defines its name.

function words(s) {
  var set = {};
  var list = s.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var keywords = words("after begin case catch cond end fun if let of receive try when maybe else");
var operatorWords = words("and andalso band bnot bor bsl bsr bxor div not or orelse rem xor");
var guards = words("is_atom is_binary is_bitstring is_boolean is_float is_function is_integer is_list " +
  "is_map is_map_key is_number is_pid is_port is_record is_reference is_tuple");
var bifs = words("abs apply atom_to_list atom_to_binary binary_to_atom binary_to_list binary_to_term " +
  "bit_size byte_size element erase error exit float float_to_list get hd integer_to_list " +
  "integer_to_binary iolist_to_binary length link list_to_atom list_to_binary list_to_integer " +
  "list_to_tuple make_ref map_get map_size max min monitor node now open_port put register round " +
  "self setelement size spawn spawn_link spawn_monitor throw tl trunc tuple_size tuple_to_list " +
  "unlink unregister whereis");

function tokenBase(stream, state) {
  var atLineStart = stream.pos === 0;
  if (stream.eatSpace()) return null;
  var ch = stream.peek();

  if (ch === "%") { stream.skipToEnd(); return "comment"; }
  if (atLineStart && stream.match(/^-\s*[a-z][\w@]*/)) return "meta";

  if (stream.match(/^(?:~[bBsS]?)?"""/)) { stream.skipToEnd(); state.mode = "triple"; return "string"; }
  var sigil = stream.match(/^~[bBsS]?([(\[{<\/|'"`#])/);
  if (sigil) {
    var open = sigil[1];
    var pairs = { "(": ")", "[": "]", "{": "}", "<": ">" };
    state.close = pairs[open] || open;
    state.escapes = !/^~[BS]/.test(sigil[0]);
    state.mode = "sigil";
    return tokenSigil(stream, state);
  }
  if (ch === '"') { stream.next(); state.mode = "string"; return tokenString(stream, state); }
  if (stream.match(/^\$(?:\\(?:x\{[0-9a-fA-F]+\}|x[0-9a-fA-F]{2}|[0-7]{1,3}|\^.|.)|[^\\])/)) return "string";

  if (stream.match(/^\d[\d_]*#[0-9a-zA-Z_]+/) ||
      stream.match(/^\d[\d_]*(?:\.\d[\d_]*(?:[eE][+\-]?\d+)?)?/)) return "number";

  if (ch === "'") {
    stream.next();
    while (!stream.eol()) {
      var c = stream.next();
      if (c === "\\") stream.next();
      else if (c === "'") break;
    }
    return stream.peek() === "(" && atLineStart ? "def" : "atom";
  }
  if (stream.match(/^\?\??[A-Za-z_][\w@]*/)) return "variable-2";
  if (stream.match(/^#[a-z][\w@]*/) || stream.match(/^#'(?:[^'\\]|\\.)*'/)) return "type";
  if (stream.match(/^[A-Z_][\w@]*/)) return "variable";
  var word = stream.match(/^[a-z][\w@]*/);
  if (word) {
    var w = word[0];
    if (keywords[w] === true) return "keyword";
    if (operatorWords[w] === true) return "operator";
    if (stream.peek() === "(") {
      if (atLineStart) return "def";
      if (guards[w] === true || bifs[w] === true) return "builtin";
      return "variable callee";
    }
    if (stream.peek() === ":") return "variable-2";
    return "atom";
  }

  if (stream.match(/^(?:<<|>>)/)) return "bracket";
  if (stream.match(/^(?:\?=|->|<-|<=|=>|:=|=:=|=\/=|==|\/=|=<|>=|\+\+|--|\|\||::|\.\.\.?|[+\-*\/=<>!|#:])/)) return "operator";
  stream.next();
  if (/[()\[\]{}]/.test(ch) || ch === "<" || ch === ">") return "bracket";
  return null;
}

function tokenString(stream, state) {
  while (!stream.eol()) {
    var ch = stream.next();
    if (ch === '"') { state.mode = null; return "string"; }
    if (ch === "\\") stream.next();
  }
  return "string";
}

// A triple-quoted string ends at a line that starts with the quotes.
function tokenTriple(stream, state) {
  if (stream.match(/^\s*"""+/)) { state.mode = null; return "string"; }
  stream.skipToEnd();
  return "string";
}

function tokenSigil(stream, state) {
  while (!stream.eol()) {
    var ch = stream.next();
    if (ch === state.close) { state.mode = null; return "string"; }
    if (ch === "\\" && state.escapes) stream.next();
  }
  state.mode = null;
  return "string";
}

export var erlang = {
  name: "erlang",
  startState: function () { return { mode: null, close: "", escapes: true }; },
  token: function (stream, state) {
    if (state.mode === "string") return tokenString(stream, state);
    if (state.mode === "triple") return tokenTriple(stream, state);
    if (state.mode === "sigil") return tokenSigil(stream, state);
    return tokenBase(stream, state);
  },
  languageData: { commentTokens: { line: "%" } }
};
