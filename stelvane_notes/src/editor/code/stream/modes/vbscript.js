// VBScript: statements and operators in any case, the built-in functions
// and constants, ' and Rem comments, strings with doubled quotes, #date#
// literals and &H/&O numbers. The ASP export also knows the server objects
// and the <% %> script delimiters.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var keywords = words(
  "and byref byval call case class const default dim do each else elseif empty end eqv erase error " +
  "execute executeglobal exit explicit for function get goto if imp in is let loop mod new next not " +
  "on option or preserve private property public randomize redim rem resume select set step stop sub " +
  "then to until wend while with xor");

var atoms = words("true false nothing null empty");

var builtins = words(
  "abs array asc atn cbool cbyte ccur cdate cdbl chr cint clng cos createobject csng cstr date dateadd " +
  "datediff datepart dateserial datevalue day escape eval exp filter fix formatcurrency formatdatetime " +
  "formatnumber formatpercent getlocale getobject getref hex hour inputbox instr instrrev int isarray " +
  "isdate isempty isnull isnumeric isobject join lbound lcase left len loadpicture log ltrim mid minute " +
  "month monthname msgbox now oct replace rgb right rnd round rtrim scriptengine " +
  "scriptenginebuildversion scriptenginemajorversion scriptengineminorversion second setlocale sgn sin " +
  "space split sqr strcomp string strreverse tan time timer timeserial timevalue trim typename ubound " +
  "ucase unescape vartype weekday weekdayname year err wscript");

var constants = words(
  "vbcr vbcrlf vblf vbnewline vbnullchar vbnullstring vbtab vbback vbformfeed vbverticaltab vbobjecterror " +
  "vbtrue vbfalse vbusedefault vbbinarycompare vbtextcompare vbsunday vbmonday vbtuesday vbwednesday " +
  "vbthursday vbfriday vbsaturday vbgeneraldate vblongdate vbshortdate vblongtime vbshorttime vbokonly " +
  "vbokcancel vbabortretryignore vbyesnocancel vbyesno vbretrycancel vbcritical vbquestion vbexclamation " +
  "vbinformation vbok vbcancel vbabort vbretry vbignore vbyes vbno vbempty vbnull vbinteger vblong " +
  "vbsingle vbdouble vbcurrency vbdate vbstring vbobject vberror vbboolean vbvariant vbdataobject " +
  "vbdecimal vbbyte vbarray vbblack vbred vbgreen vbyellow vbblue vbmagenta vbcyan vbwhite");

var aspObjects = words("response request server session application objectcontext asperror");

var defining = words("sub function class property");

function makeVBScript(asp) {
  function token(stream, state) {
    if (stream.sol()) state.lastWord = "";
    if (stream.eatSpace()) return null;
    var ch = stream.peek();
    if (asp && (stream.match(/^<%[=@]?/) || stream.match("%>"))) return "meta";
    if (ch == "'") {
      if (asp) {
        // A comment in a page ends at the closing delimiter.
        var close = stream.string.indexOf("%>", stream.pos);
        if (close >= 0) {
          stream.pos = close;
          return "comment";
        }
      }
      stream.skipToEnd();
      return "comment";
    }
    if (stream.match(/^rem(?=\s|$)/i)) {
      stream.skipToEnd();
      return "comment";
    }
    if (ch == "\"") {
      stream.next();
      while (!stream.eol()) {
        if (stream.next() == "\"") {
          if (stream.peek() == "\"") stream.next();
          else break;
        }
      }
      return "string";
    }
    if (ch == "#" && stream.match(/^#[^#]*#/)) return "number";
    if (stream.match(/^&[hH][\da-fA-F]+&?/) || stream.match(/^&[oO]?[0-7]+&?/) ||
        stream.match(/^(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?/)) return "number";
    if (/[A-Za-z]/.test(ch)) {
      stream.eatWhile(/\w/);
      var word = stream.current().toLowerCase();
      var last = state.lastWord;
      state.lastWord = word;
      if (stream.start > 0 && stream.string.charAt(stream.start - 1) == ".") return "variable";
      if (state.defNext) {
        // Property Get Name: the accessor word comes before the name.
        if (last == "property" && (word == "get" || word == "let" || word == "set")) return "keyword";
        state.defNext = false;
        if (keywords[word] !== true) return "def";
      }
      if (atoms[word] === true) return "atom";
      if (keywords[word] === true) {
        if (defining[word] === true && last != "end" && last != "exit") state.defNext = true;
        return "keyword";
      }
      if (builtins[word] === true) return "builtin";
      if (constants[word] === true) return "atom";
      if (asp && aspObjects[word] === true) return "builtin";
      return "variable";
    }
    if (ch == "[" && stream.match(/^\[[^\]]*\]/)) return "variable";
    stream.next();
    state.defNext = false;
    if (/[()]/.test(ch)) return "bracket";
    if (/[+\-*\/\\=<>&^]/.test(ch)) {
      stream.eatWhile(/[=<>]/);
      return "operator";
    }
    return null;
  }
  return {
    name: asp ? "vbscript_asp" : "vbscript",
    startState: function () {
      return { defNext: false, lastWord: "" };
    },
    token: token,
    languageData: { commentTokens: { line: "'" } }
  };
}

export var vbScript = makeVBScript(false);
export var vbScriptASP = makeVBScript(true);
