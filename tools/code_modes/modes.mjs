// The stored modules, in the order the registry lists them.
export const MODULES = [
  "apl", "asciiarmor", "asn1", "asterisk", "brainfuck", "clike", "clojure", "cmake", "cobol", "coffeescript",
  "commonlisp", "crystal", "css", "cypher", "d", "diff", "dockerfile", "dtd", "dylan", "ebnf", "ecl", "eiffel",
  "elm", "erlang", "factor", "fcl", "forth", "fortran", "gas", "gherkin", "groovy", "haskell", "haxe", "http",
  "idl", "javascript", "julia", "livescript", "lua", "mathematica", "mbox", "mirc", "mllike", "modelica",
  "mscgen", "mumps", "nginx", "nsis", "ntriples", "octave", "oz", "pascal", "perl", "pig", "powershell",
  "properties", "protobuf", "pug", "puppet", "python", "q", "r", "rpm", "ruby", "sas", "scheme", "shell",
  "sieve", "simple-mode", "smalltalk", "solr", "sparql", "spreadsheet", "sql", "stex", "stylus", "swift", "tcl",
  "textile", "tiddlywiki", "tiki", "toml", "troff", "ttcn", "ttcn-cfg", "turtle", "vb", "vbscript", "velocity",
  "verilog", "vhdl", "webidl", "xquery", "yacas", "z80",
];
