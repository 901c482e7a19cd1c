// Verilog and SystemVerilog: keywords, sized and based numbers, system tasks,
// compiler directives, attributes and comments. The TL-Verilog export adds
// the timing-abstract region markers, pipelines, stages and pipe signals.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var keywords = words(
  "accept_on alias always always_comb always_ff always_latch and assert assign assume automatic before begin " +
  "bind bins binsof bit break buf bufif0 bufif1 byte case casex casez cell chandle checker class clocking cmos " +
  "config const constraint context continue cover covergroup coverpoint cross deassign default defparam design " +
  "disable dist do edge else end endcase endchecker endclass endclocking endconfig endfunction endgenerate " +
  "endgroup endinterface endmodule endpackage endprimitive endprogram endproperty endspecify endsequence " +
  "endtable endtask enum event eventually expect export extends extern final first_match for force foreach " +
  "forever fork forkjoin function generate genvar global highz0 highz1 if iff ifnone ignore_bins illegal_bins " +
  "implements implies import incdir include initial inout input inside instance int integer interconnect " +
  "interface intersect join join_any join_none large let liblist library local localparam logic longint " +
  "macromodule matches medium modport module nand negedge nettype new nexttime nmos nor noshowcancelled not " +
  "notif0 notif1 null or output package packed parameter pmos posedge primitive priority program property " +
  "protected pull0 pull1 pulldown pullup pulsestyle_ondetect pulsestyle_onevent pure rand randc randcase " +
  "randsequence rcmos real realtime ref reg reject_on release repeat restrict return rnmos rpmos rtran " +
  "rtranif0 rtranif1 s_always s_eventually s_nexttime s_until s_until_with scalared sequence shortint " +
  "shortreal showcancelled signed small soft solve specify specparam static string strong strong0 strong1 " +
  "struct super supply0 supply1 sync_accept_on sync_reject_on table tagged task this throughout time " +
  "timeprecision timeunit tran tranif0 tranif1 tri tri0 tri1 triand trior trireg type typedef union unique " +
  "unique0 unsigned until until_with untyped use uwire var vectored virtual void wait wait_order wand weak " +
  "weak0 weak1 while wildcard wire with within wor xnor xor");

// Words after which the next name is the one being declared.
var defining = words("module macromodule interface program package class function task primitive checker " +
  "property sequence covergroup config");

function tokenBlockComment(stream, state) {
  if (stream.skipTo("*/")) {
    stream.pos += 2;
    state.tokenize = null;
  } else {
    stream.skipToEnd();
  }
  return "comment";
}

function tokenString(stream, state) {
  var escaped = false;
  var ch;
  while ((ch = stream.next()) != null) {
    if (ch == "\"" && !escaped) {
      state.tokenize = null;
      return "string";
    }
    escaped = !escaped && ch == "\\";
  }
  // A backslash at the end carries the string onto the next line.
  if (!escaped) state.tokenize = null;
  return "string";
}

function tokenAttribute(stream, state) {
  if (stream.skipTo("*)")) {
    stream.pos += 2;
    state.tokenize = null;
  } else {
    stream.skipToEnd();
  }
  return "meta";
}

function tokenVerilog(stream, state) {
  if (state.tokenize == "comment") return tokenBlockComment(stream, state);
  if (state.tokenize == "string") return tokenString(stream, state);
  if (state.tokenize == "attribute") return tokenAttribute(stream, state);
  if (stream.eatSpace()) return null;
  var ch = stream.peek();

  if (stream.match("//")) {
    stream.skipToEnd();
    return "comment";
  }
  if (stream.match("/*")) {
    state.tokenize = "comment";
    return tokenBlockComment(stream, state);
  }
  if (ch == "(" && stream.match(/^\(\*(?!\))/)) {
    state.tokenize = "attribute";
    return tokenAttribute(stream, state);
  }
  if (ch == "\"") {
    stream.next();
    state.tokenize = "string";
    return tokenString(stream, state);
  }
  if (ch == "`") {
    stream.next();
    stream.eatWhile(/[\w$]/);
    return "meta";
  }
  if (ch == "$" && stream.match(/^\$[A-Za-z_][\w$]*/)) return "builtin";
  if (ch == "\\") {
    // An escaped name runs to the next white space.
    stream.next();
    stream.eatWhile(/\S/);
    return "variable";
  }
  // Sized and based literals: 8'hFF, 'b1010, 4'sd3, '0, 'x.
  if (stream.match(/^(?:\d[\d_]*\s*)?'[sS]?(?:[bB]\s*[01xXzZ?_]+|[oO]\s*[0-7xXzZ?_]+|[dD]\s*[\dxXzZ?_]+|[hH]\s*[\da-fA-FxXzZ?_]+)/) ||
      stream.match(/^'[01xXzZ](?![\w'])/)) return "number";
  if (stream.match(/^\d[\d_]*(?:\.[\d_]+)?(?:[eE][+-]?\d[\d_]*)?(?:fs|ps|ns|us|ms|s|step)?(?![\w$])/)) return "number";
  if (/[A-Za-z_]/.test(ch)) {
    stream.eatWhile(/[\w$]/);
    var word = stream.current();
    if (keywords[word] === true) {
      if (defining[word] === true) state.defNext = true;
      if (word == "typedef") {
        state.typedef = true;
        state.depth = 0;
      }
      return "keyword";
    }
    // typedef ... name; the name comes last, outside any braces.
    if (state.typedef && state.depth == 0 && /^\s*(?:\[[^\]]*\]\s*)*;/.test(stream.string.slice(stream.pos))) {
      state.typedef = false;
      return "def";
    }
    if (state.defNext) {
      state.defNext = false;
      return "def";
    }
    return "variable";
  }
  stream.next();
  if (ch == "(" || ch == "{" || ch == ";" || ch == "=") state.defNext = false;
  if (ch == "{") state.depth++;
  else if (ch == "}") state.depth--;
  else if (ch == ";" && state.depth <= 0) state.typedef = false;
  if (/[()\[\]{}]/.test(ch)) return "bracket";
  if (/[+\-*\/%=<>!&|^~?:#@]/.test(ch)) {
    stream.eatWhile(ch == "#" ? "#" : /[+\-*\/%=<>!&|^~]/);
    return "operator";
  }
  return null;
}

function startVerilog() {
  return { tokenize: null, defNext: false, typedef: false, depth: 0 };
}

export var verilog = {
  name: "verilog",
  startState: startVerilog,
  token: tokenVerilog,
  languageData: { commentTokens: { line: "//", block: { open: "/*", close: "*/" } } }
};

// TL-Verilog: region lines (\TLV, \SV, \m4_...) and the timing-abstract
// identifiers; the rest reads as SystemVerilog.
function tokenTlv(stream, state) {
  if (state.tokenize == null && stream.sol()) {
    if (stream.match(/^\\(?:TLV|SV|m4|m5)\w*.*/)) {
      var head = stream.current();
      state.tlv = head.indexOf("\\TLV") == 0;
      return "keyword";
    }
  }
  if (state.tlv && state.tokenize == null) {
    if (stream.eatSpace()) return null;
    var ch = stream.peek();
    if (stream.match("//")) {
      stream.skipToEnd();
      return "comment";
    }
    if (ch == "|" && stream.match(/^\|[a-zA-Z_]\w*/)) return "def";
    if (ch == "/" && stream.match(/^\/[a-zA-Z_]\w*(?:\[[^\]]*\])?/)) return "property";
    if (ch == "@" && stream.match(/^@-?\d+/)) return "number";
    if (ch == "?" && stream.match(/^\?\$+[a-zA-Z_]\w*/)) return "qualifier";
    if (ch == "$" && stream.match(/^\$+[a-zA-Z_]\w*/)) return "variable";
    if (ch == "*" && stream.match(/^\*[a-zA-Z_]\w*/)) return "variable-2";
    if ((ch == ">" || ch == "<") && stream.match(/^(?:>>|<<)\d+/)) return "operator";
    if (ch == "%" && stream.match(/^%[+-]\d+/)) return "operator";
    if (ch == "#" && stream.match(/^#[a-zA-Z_]\w*/)) return "variable-2";
  }
  // Macro calls read the same in every region.
  if (state.tokenize == null && stream.match(/^m[45]_\w+/)) return "meta";
  return tokenVerilog(stream, state);
}

export var tlv = {
  name: "tlv",
  startState: function () {
    return { tokenize: null, defNext: false, typedef: false, depth: 0, tlv: false };
  },
  token: tokenTlv,
  languageData: { commentTokens: { line: "//", block: { open: "/*", close: "*/" } } }
};
