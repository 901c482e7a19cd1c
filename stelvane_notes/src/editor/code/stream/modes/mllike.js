// The ML family: OCaml, F# and Standard ML from one maker. Keywords, nested
// block comments, strings across lines (quoted, verbatim and triple-quoted
// ones where the language has them), characters, type variables, numbers,
// constructors and module paths, operators; the name after let, fun, val,
// type and the like is the one being defined.

function words(s) {
  var set = {};
  var list = s.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

function makeML(conf) {
  var keywords = words(conf.keywords);
  var atoms = words(conf.atoms);
  var builtins = words(conf.builtins || "");
  var defining = words(conf.defining);

  function tokenBase(stream, state) {
    var atLineStart = stream.pos === 0;
    if (stream.eatSpace()) return null;
    var ch = stream.peek();

    if (stream.match(/^\(\*(?!\))/)) { state.mode = "comment"; state.depth = 1; return tokenComment(stream, state); }
    if (conf.lineComment && stream.match(/^\/\/\/?/)) { stream.skipToEnd(); return "comment"; }
    if (conf.directives && atLineStart && stream.match(/^#[a-z]+\b/)) { stream.skipToEnd(); return "meta"; }
    if (conf.attributes && stream.match(/^\[<[^\]]*>\]/)) return "meta";
    if (conf.ocamlAttributes && stream.match(/^\[@@?@?[\w.]+/)) { state.def = false; return "meta"; }

    if (conf.tripleStrings && stream.match(/^\$?"""/)) { state.mode = "triple"; return tokenTriple(stream, state); }
    if (conf.verbatim && stream.match(/^\$?@"/)) { state.mode = "verbatim"; return tokenVerbatim(stream, state); }
    if (conf.quotedStrings) {
      var q = stream.match(/^\{([a-z_]*)\|/);
      if (q) { state.mode = "quoted"; state.delim = "|" + q[1] + "}"; return tokenQuoted(stream, state); }
    }
    if (stream.match(conf.interpolated ? /^\$?"/ : /^"/)) { state.mode = "string"; return tokenString(stream, state); }
    if (conf.hashChars && stream.match(/^#"(?:[^"\\]|\\(?:\d{3}|u[0-9a-fA-F]{4}|\^.|.))"/)) return "string";
    if (ch === "'") {
      if (stream.match(/^'(?:[^'\\\n]|\\(?:\d{3}|x[0-9a-fA-F]{2}|o[0-7]{3}|u[0-9a-fA-F]{4}|u\{[0-9a-fA-F]+\}|[\\'"ntbr ]))'B?/))
        return "string";
      if (stream.match(/^''?[A-Za-z_][\w']*/)) return "variable-2";
      stream.next();
      return null;
    }

    if (stream.match(conf.number)) return "number";

    var word = stream.match(/^[A-Za-z_][\w']*/);
    if (word) {
      var w = word[0];
      if (conf.bang && stream.eat("!")) {
        if (keywords[w + "!"] === true) {
          if (defining[w] === true) state.def = true;
          return "keyword";
        }
        stream.backUp(1);
      }
      // "member this.Name": the receiver comes first, the name after the dot.
      if (state.def && stream.peek() === "." && keywords[w] !== true) {
        state.receiver = true;
        return "variable";
      }
      if (state.def && w !== "rec" && w !== "inline" && w !== "private" && w !== "mutable" && w !== "op") {
        state.def = false;
        if (keywords[w] !== true) return "def";
      }
      if (keywords[w] === true) {
        if (defining[w] === true) state.def = true;
        return "keyword";
      }
      if (atoms[w] === true) return "atom";
      if (builtins[w] === true) return "builtin";
      if (/^[A-Z]/.test(w)) return "type";
      return "variable";
    }
    if (conf.polyVariants && stream.match(/^`[A-Za-z_][\w']*/)) return "atom";
    if (conf.ocamlAttributes && stream.match(/^\[%%?[\w.]+/)) { state.def = false; return "meta"; }
    if (conf.ocamlAttributes && /\w/.test(stream.string.charAt(stream.pos - 1)) && stream.match(/^%[a-z_][\w.]*/)) return "meta";
    var receiver = state.receiver;
    state.receiver = false;
    if (stream.match(/^[!$%&*+\-.\/:<=>?@\^|~#]+/)) {
      if (!(receiver && stream.current() === ".")) state.def = false;
      return "operator";
    }
    state.def = false;
    stream.next();
    if (/[()\[\]{}]/.test(ch)) return "bracket";
    return null;
  }

  function tokenComment(stream, state) {
    while (!stream.eol()) {
      if (stream.match(/^\(\*/)) state.depth++;
      else if (stream.match(/^\*\)/)) {
        state.depth--;
        if (state.depth === 0) { state.mode = null; break; }
      } else if (conf.stringsInComments && stream.peek() === '"') {
        stream.next();
        while (!stream.eol()) {
          var c = stream.next();
          if (c === "\\") stream.next();
          else if (c === '"') break;
        }
      } else stream.next();
    }
    return "comment";
  }

  // Strings run across lines; SML's \ ... \ gaps do too.
  function tokenString(stream, state) {
    while (!stream.eol()) {
      var ch = stream.next();
      if (ch === '"') { state.mode = null; return "string"; }
      if (ch === "\\") stream.next();
    }
    return "string";
  }

  function tokenTriple(stream, state) {
    if (stream.skipTo('"""')) {
      stream.pos += 3;
      stream.eat('"');
      state.mode = null;
    } else stream.skipToEnd();
    return "string";
  }

  function tokenVerbatim(stream, state) {
    while (!stream.eol()) {
      if (stream.next() === '"') {
        if (!stream.eat('"')) { state.mode = null; break; }
      }
    }
    return "string";
  }

  function tokenQuoted(stream, state) {
    if (stream.skipTo(state.delim)) {
      stream.pos += state.delim.length;
      state.mode = null;
    } else stream.skipToEnd();
    return "string";
  }

  var block = { open: "(*", close: "*)" };
  return {
    name: conf.name,
    startState: function () { return { mode: null, depth: 0, def: false, receiver: false, delim: "" }; },
    token: function (stream, state) {
      switch (state.mode) {
        case "comment": return tokenComment(stream, state);
        case "string": return tokenString(stream, state);
        case "triple": return tokenTriple(stream, state);
        case "verbatim": return tokenVerbatim(stream, state);
        case "quoted": return tokenQuoted(stream, state);
      }
      return tokenBase(stream, state);
    },
    languageData: { commentTokens: conf.lineComment ? { line: "//", block: block } : { block: block } }
  };
}

export var oCaml = makeML({
  name: "ocaml",
  keywords: "and as assert asr begin class constraint do done downto else end exception external for " +
    "fun function functor if in include inherit initializer land lazy let lor lsl lsr lxor match method " +
    "mod module mutable new nonrec object of open or private rec sig struct then to try type val " +
    "virtual when while with effect",
  defining: "let and val type method external module class exception",
  atoms: "true false",
  builtins: "raise failwith invalid_arg ignore fst snd not ref incr decr print_string print_endline " +
    "print_int print_float print_newline printf sprintf string_of_int int_of_string string_of_float " +
    "float_of_string float_of_int int_of_float exit min max compare succ pred abs int float string " +
    "char bool unit list array option exn bytes",
  number: /^(?:0[xX][0-9a-fA-F_]+(?:\.[0-9a-fA-F_]*)?(?:[pP][+\-]?\d+)?|0[oO][0-7_]+|0[bB][01_]+|\d[\d_]*(?:\.[\d_]*)?(?:[eE][+\-]?\d[\d_]*)?)[lLn]?/,
  quotedStrings: true,
  ocamlAttributes: true,
  polyVariants: true,
  stringsInComments: true
});

export var fSharp = makeML({
  name: "fsharp",
  keywords: "abstract and as assert base begin class default delegate do done downcast downto elif " +
    "else end exception extern finally fixed for fun function global if in inherit inline interface " +
    "internal lazy let match member module mutable namespace new not of open or override private " +
    "public rec return select sig static struct then to try type upcast use val void when while with " +
    "yield const let! use! do! yield! return! match! and!",
  defining: "let and val type member module namespace exception override abstract default use",
  atoms: "true false null",
  builtins: "printf printfn sprintf failwith failwithf raise ignore id fst snd not ref box unbox " +
    "string int int64 float decimal char byte bool unit obj seq list array option async task " +
    "nameof typeof sizeof",
  number: /^(?:0[xX][0-9a-fA-F_]+|0[oO][0-7_]+|0[bB][01_]+|\d[\d_]*(?:\.\d[\d_]*)?(?:[eE][+\-]?\d+)?)(?:uy|us|ul|UL|y|s|l|L|u|n|m|M|f|F|I)?/,
  lineComment: true,
  directives: true,
  attributes: true,
  tripleStrings: true,
  verbatim: true,
  interpolated: true,
  bang: true
});

export var sml = makeML({
  name: "sml",
  keywords: "abstype and andalso as case datatype do else end eqtype exception fn fun functor handle " +
    "if in include infix infixr let local nonfix of op open orelse raise rec sharing sig signature " +
    "struct structure then type val where while with withtype",
  defining: "val fun and type datatype structure signature functor exception eqtype abstype",
  atoms: "true false nil",
  builtins: "not ref print hd tl null length rev map app foldl foldr explode implode size ord chr " +
    "str concat ignore int real string char bool unit list option exn word",
  number: /^~?(?:0x[0-9a-fA-F]+|0w(?:x[0-9a-fA-F]+|\d+)|\d+(?:\.\d+)?(?:[eE]~?\d+)?)/,
  hashChars: true
});
