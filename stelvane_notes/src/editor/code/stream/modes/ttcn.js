// TTCN-3, the testing and test control notation: keywords, the predefined
// types and functions, verdicts, "charstrings" with doubled quotes,
// '0101'B / 'FF'H / 'FF'O string literals, @modifiers and both comment forms.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

function has(set, word) {
  return set.hasOwnProperty(word) && set[word] === true;
}

var keywords = words("action activate alive all alt altstep and and4b any break call case catch check class " +
  "clear complement component connect const continue control create deactivate disconnect display do done else " +
  "encode enumerated except exception execute extends extension external finally for from function getcall " +
  "getreply getverdict goto group halt if ifpresent import in interleave kill killed label language length log " +
  "map match message mixed mod modifies module modulepar mtc noblock not not4b nowait object of on optional or " +
  "or4b out override param pattern permutation port present private procedure public raise read realtime " +
  "receive record recursive rem repeat reply return running runs select self send sender set setencode " +
  "setverdict signature start stop subset superset system template testcase timeout timer timestamp to trigger " +
  "type union unmap value valueof var variant while with xor xor4b inout now");
var types = words("address anytype bitstring boolean char charstring default float hexstring integer objid " +
  "octetstring universal verdicttype");
var atoms = words("true false null omit pass fail inconc none error infinity not_a_number");
var builtins = words("int2char int2unichar int2bit int2enum int2hex int2oct int2str int2float float2int char2int " +
  "char2oct unichar2int unichar2oct bit2int bit2hex bit2oct bit2str hex2int hex2bit hex2oct hex2str oct2int " +
  "oct2bit oct2hex oct2str oct2char oct2unichar str2int str2hex str2oct str2float enum2int lengthof sizeof " +
  "ispresent ischosen isvalue isbound istemplatekind regexp substr replace encvalue decvalue encvalue_unichar " +
  "decvalue_unichar encvalue_o decvalue_o any2unistr rnd testcasename log2str get_stringencoding " +
  "remove_bom hostid");
var defKeywords = words("function testcase altstep template module signature port component record set union " +
  "enumerated group const var modulepar timer class type");
var operatorChars = /[+\-*\/&=<>!:@]/;

function tokenString(stream, state) {
  while (!stream.eol()) {
    var ch = stream.next();
    if (ch == '"') {
      if (stream.eat('"')) continue;
      state.tokenize = null;
      return "string";
    }
  }
  return "string";
}

function tokenComment(stream, state) {
  if (stream.skipTo("*/")) {
    stream.match("*/");
    state.tokenize = null;
  } else {
    stream.skipToEnd();
  }
  return "comment";
}

export var ttcn = {
  name: "ttcn",
  startState: function () {
    return { tokenize: null, prevDef: false };
  },
  token: function (stream, state) {
    if (state.tokenize) return state.tokenize(stream, state);
    if (stream.eatSpace()) return null;
    var wasDef = state.prevDef;
    state.prevDef = false;
    if (stream.match("//")) {
      stream.skipToEnd();
      return "comment";
    }
    if (stream.match("/*")) {
      state.tokenize = tokenComment;
      return tokenComment(stream, state);
    }
    if (stream.match(/^'[0-9A-Fa-f?*\s]*'[BHO]/)) return "string-2";
    if (stream.eat('"')) {
      state.tokenize = tokenString;
      return tokenString(stream, state);
    }
    if (stream.match(/^\d+(?:\.\d+)?(?:[eE][+-]?\d+)?/)) return "number";
    if (stream.match(/^@[A-Za-z_]\w*/)) {
      state.prevDef = wasDef;
      return "meta";
    }
    if (stream.match(/^[A-Za-z_]\w*/)) {
      var word = stream.current();
      if (has(keywords, word)) {
        if (has(defKeywords, word)) state.prevDef = true;
        return "keyword";
      }
      if (has(types, word)) {
        if (wasDef) state.prevDef = true;
        return "type";
      }
      if (has(atoms, word)) return "atom";
      if (has(builtins, word)) return "builtin";
      if (wasDef && stream.match(/^\s+[A-Za-z_]/, false)) {
        state.prevDef = true;
        return "type";
      }
      if (wasDef) return "def";
      return "variable";
    }
    var ch = stream.next();
    if (operatorChars.test(ch)) {
      stream.eatWhile(operatorChars);
      return "operator";
    }
    return null;
  },
  languageData: { commentTokens: { line: "//", block: { open: "/*", close: "*/" } } }
};
