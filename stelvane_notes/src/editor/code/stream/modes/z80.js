// Z80 and eZ80 assembly: labels, the processors' mnemonics, registers and
// condition codes, assembler directives, numbers in $, &, %, h, b and 0x
// forms, strings and character constants, and ; comments. The eZ80 export
// adds its instructions, its MB register and the .S/.L/.IS/.IL suffixes.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var z80Ops = "adc add and bit call ccf cp cpd cpdr cpi cpir cpl daa dec di djnz ei ex exx halt im in inc ind " +
  "indr ini inir jp jr ld ldd lddr ldi ldir neg nop or otdr otir out outd outi pop push res ret reti retn " +
  "rl rla rlc rlca rld rr rra rrc rrca rrd rst sbc scf set sla sll sl1 sra srl sub xor";
var ez80Ops = " lea pea mlt tst tstio slp rsmix stmix in0 out0 otim otimr otdm otdmr ini2 ini2r ind2 ind2r " +
  "inim inimr indm indmr indrx inirx outi2 oti2r outd2 otd2r otdrx otirx ld.s ld.l";

var registers = "a b c d e h l f i r af bc de hl ix iy ixh ixl iyh iyl xh xl yh yl sp pc";
var conditions = "nz z nc po pe p m";

var directives = words(
  "org equ defl db dw dd ds dl defb defw defs defm defl dm dt dz end include incbin binary macro endm " +
  "rept endr if ifdef ifndef else endif local public extern global assume section align export list " +
  "nolist title byte word text ascii asciz fill");

function makeZ80(ez80) {
  var ops = words(z80Ops + (ez80 ? ez80Ops : ""));
  var regs = words(registers + (ez80 ? " mb adl" : ""));
  var conds = words(conditions);

  function token(stream, state) {
    var sol = stream.sol();
    if (sol) state.operands = false;
    if (stream.eatSpace()) return null;
    var ch = stream.peek();
    if (ch == ";") {
      stream.skipToEnd();
      return "comment";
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
    if (ch == "'" && stream.match(/^'(?:\\.|[^\\'])'/)) return "string";
    if (stream.match(/^(?:\$|&[hH]?|0[xX])[\da-fA-F]+/) || stream.match(/^%[01]+/) ||
        stream.match(/^\d[\da-fA-F]*[hH](?!\w)/) || stream.match(/^[01]+[bB](?!\w)/) ||
        stream.match(/^[0-7]+[oOqQ](?!\w)/) || stream.match(/^\d+[dD]?(?!\w)/)) return "number";
    if (ch == "$" || ch == "&" || ch == "%") {
      // Alone, $ is the current address.
      stream.next();
      return ch == "$" ? "variable-2" : "operator";
    }
    if (/[\w.@?]/.test(ch)) {
      stream.eatWhile(/[\w.@?]/);
      var word = stream.current();
      var lower = word.toLowerCase();
      if (sol && ops[lower] !== true && directives[lower.replace(/^\./, "")] !== true) {
        stream.eat(":");
        return "def";
      }
      if (stream.eat(":")) return "def";
      if (!state.operands) {
        state.operands = true;
        var base = lower;
        if (ez80) base = lower.replace(/\.(?:s|l|is|il|sis|lis|sil|lil)$/, "");
        if (ops[base] === true) return "keyword";
        if (directives[base.replace(/^\./, "")] === true) return "builtin";
        state.operands = false;
        return "variable";
      }
      if (directives[lower.replace(/^\./, "")] === true && regs[lower] !== true) return "builtin";
      if (regs[lower] === true) {
        stream.eat("'");
        return "variable-2";
      }
      if (conds[lower] === true) return "atom";
      return "variable";
    }
    stream.next();
    if (/[()\[\]]/.test(ch)) return "bracket";
    if (/[-+*\/<>=|^~!]/.test(ch)) return "operator";
    return null;
  }

  return {
    name: ez80 ? "ez80" : "z80",
    startState: function () {
      return { operands: false };
    },
    token: token,
    languageData: { commentTokens: { line: ";" } }
  };
}

export var z80 = makeZ80(false);
export var ez80 = makeZ80(true);
