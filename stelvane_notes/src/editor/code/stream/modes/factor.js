// Factor: words, definitions with their names, stack effects, vocabularies,
// numbers in their forms (ratios, hex, binary, octal), strings that may span
// lines, character literals, quotations and sequence brackets, ! comments.
import { simpleMode } from "./simple-mode.js";

var end = "(?=\\s|$)";
function word(alternatives) { return new RegExp("(?:" + alternatives + ")" + end); }

var defining = "::|:|M::|M:|MACRO::|MACRO:|MEMO::|MEMO:|GENERIC#?:|HOOK:|SYNTAX:|C:|TYPED::|TYPED:|IDENTITY-MEMO:";
var naming = "TUPLE:|SYMBOL:|CONSTANT:|SINGLETON:|MIXIN:|UNION:|PREDICATE:|ERROR:|DEFER:|SLOT:|ALIAS:|" +
  "INSTANCE:|BUILTIN:|INTERSECTION:|MAIN:";
var vocab = "IN:|USE:|UNUSE:|QUALIFIED:|QUALIFIED-WITH:|FROM:|EXCLUDE:|RENAME:|USING:";
var builtins = "dup|drop|swap|over|rot|-rot|nip|tuck|pick|dupd|swapd|2dup|2drop|3dup|3drop|2nip|2over|" +
  "call|curry|compose|dip|2dip|3dip|keep|2keep|3keep|bi|tri|bi@|tri@|bi\\*|tri\\*|cleave|spread|if|when|" +
  "unless|if\\*|when\\*|unless\\*|cond|case|each|map|filter|reduce|times|while|until|loop|with|" +
  "accumulate|find|any\\?|all\\?|length|nth|first|second|last|append|suffix|prefix|push|clone|" +
  "print|write|nl|\\.|throw|recover|cleanup|new|boa|get|set|change|inc|dec|and|or|not|xor|=|eq\\?|" +
  "<|>|<=|>=|\\+|-|\\*|/|mod|/i|/f";

export var factor = simpleMode({
  start: [
    { regex: /#!.*/, token: "comment", sol: true },
    { regex: /!(?:\s.*)?$/, token: "comment" },
    { regex: /\((?=\s|$)/, token: "meta", push: "effect" },
    { regex: /"/, token: "string", push: "string" },
    { regex: /\[(=*)\[/, token: "string", push: "long" },
    { regex: /(CHAR:)(\s+)(\S+)/, token: ["keyword", null, "string"] },
    { regex: /(\\|POSTPONE:)(\s+)(\S+)/, token: ["keyword", null, "variable-2"] },
    { regex: new RegExp("(" + defining + ")(\\s+)(\\S+)"), token: ["keyword", null, "def"] },
    { regex: new RegExp("(" + naming + ")(\\s+)(\\S+)"), token: ["keyword", null, "def"] },
    { regex: word("USING:|FROM:|EXCLUDE:"), token: "keyword", push: "vocabs" },
    { regex: new RegExp("(" + vocab + ")(\\s+)(\\S+)"), token: ["keyword", null, "variable-2"] },
    { regex: word(";|<PRIVATE|PRIVATE>|inline|recursive|foldable|flushable|final|delimiter|deprecated|" +
      "initial:|read-only|call\\(|execute\\("), token: "keyword" },
    { regex: word("t|f"), token: "atom" },
    { regex: word("[-+]?(?:0x[0-9a-fA-F][0-9a-fA-F,]*|0b[01][01,]*|0o[0-7][0-7,]*|\\d[\\d,]*(?:\\+\\d+)?(?:/\\d+)?" +
      "(?:\\.\\d*)?(?:e[-+]?\\d+)?|\\.\\d+(?:e[-+]?\\d+)?)"), token: "number" },
    { regex: word("[A-Za-z]*\\{|\\}|\\[|\\]|'\\[|\\$\\[|\\{|_|@"), token: "bracket" },
    { regex: word(builtins), token: "builtin" },
    { regex: /[^\s"]+:(?=\s|$)/, token: "keyword" },
    { regex: /\S+/, token: null }
  ],
  effect: [
    { regex: /\)(?=\s|$)/, token: "meta", pop: true },
    { regex: /--(?=\s|$)/, token: "operator" },
    { regex: /[^\s)]+|\)/, token: "variable" },
    { regex: /\s+/, token: null }
  ],
  vocabs: [
    { regex: /;(?=\s|$)/, token: "keyword", pop: true },
    { regex: /=>(?=\s|$)/, token: "operator" },
    { regex: /!(?:\s.*)?$/, token: "comment" },
    { regex: /\S+/, token: "variable-2" },
    { regex: /\s+/, token: null }
  ],
  string: [
    { regex: /\\(?:u\{[^}]*\}|u[0-9a-fA-F]{6}|x[0-9a-fA-F]{2}|.)/, token: "string-2" },
    { regex: /"/, token: "string", pop: true },
    { regex: /[^"\\]+/, token: "string" },
    { regex: /\\$/, token: "string" }
  ],
  long: [
    { regex: /[^\]]*\](=*)\]/, token: "string", pop: true },
    { regex: /.*/, token: "string" }
  ]
}, {
  name: "factor",
  languageData: { commentTokens: { line: "!" } }
});
