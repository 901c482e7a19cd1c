// Python and Cython: keywords and soft keywords, built-ins, names defined by
// def and class, decorators, numbers in every base (underscores, imaginary),
// and strings with r/b/u/f prefixes. Triple-quoted strings carry across lines
// and the fields of an f-string are read as code.

function words(list) {
  var set = {};
  var parts = typeof list === "string" ? list.split(" ") : list || [];
  for (var i = 0; i < parts.length; i++) if (parts[i]) set[parts[i]] = true;
  return set;
}

var pyKeywords =
  "and as assert async await break class continue def del elif else except finally for from global if " +
  "import in is lambda nonlocal not or pass raise return try while with yield";
var pyAtoms = "True False None Ellipsis NotImplemented __debug__";
var pyBuiltins =
  "abs aiter all anext any ascii bin bool breakpoint bytearray bytes callable chr classmethod compile complex " +
  "delattr dict dir divmod enumerate eval exec filter float format frozenset getattr globals hasattr hash help " +
  "hex id input int isinstance issubclass iter len list locals map max memoryview min next object oct open ord " +
  "pow print property range repr reversed round set setattr slice sorted staticmethod str sum super tuple type " +
  "vars zip __import__ __name__ __file__ __doc__ " +
  "BaseException Exception ArithmeticError AssertionError AttributeError EOFError ImportError IndexError " +
  "KeyError KeyboardInterrupt LookupError MemoryError ModuleNotFoundError NameError NotImplementedError OSError " +
  "OverflowError RecursionError RuntimeError StopIteration StopAsyncIteration SyntaxError SystemExit TypeError " +
  "ValueError ZeroDivisionError FileNotFoundError PermissionError TimeoutError UnicodeError Warning " +
  "DeprecationWarning UserWarning";
var cyKeywords =
  "cdef cpdef ctypedef cimport include extern struct union enum nogil gil inline public readonly api " +
  "DEF IF ELIF ELSE by new del sizeof cppclass namespace";
var cyTypes =
  "char short int long float double void bint size_t Py_ssize_t unsigned signed const object " +
  "list dict tuple str bytes";

function mkPython(config) {
  config = config || {};
  var name = config.name || "python";
  var keywords = words(pyKeywords);
  var extra = words(config.extraKeywords);
  for (var k in extra) keywords[k] = true;
  var atoms = words(pyAtoms);
  var builtins = words(pyBuiltins);
  var extraBuiltins = words(config.extraBuiltins);
  for (var b in extraBuiltins) builtins[b] = true;
  var types = words(config.types);
  // Words after which a name is defined.
  var definers = words("def class " + (config.definers || ""));
  var identifier = /^[A-Za-z_\u00a1-\uffff][\w\u00a1-\uffff]*/;
  var number = /^(?:0[xX](?:_?[0-9a-fA-F])+|0[oO](?:_?[0-7])+|0[bB](?:_?[01])+|(?:\d(?:_?\d)*(?:\.(?:\d(?:_?\d)*)?)?|\.\d(?:_?\d)*)(?:[eE][+-]?\d(?:_?\d)*)?[jJ]?)/;
  var operator = /^(?:\*\*=?|\/\/=?|<<=?|>>=?|->|:=|[-+*\/%@&|^<>!=]=?|~)/;

  function top(state) {
    return state.stack.length ? state.stack[state.stack.length - 1] : null;
  }

  // A prefix of letters before a quote: r, b, u, f and the pairs rb, br, fr, rf.
  function stringPrefix(text) {
    var p = text.toLowerCase();
    return p === "" || p === "r" || p === "b" || p === "u" || p === "f" ||
      p === "rb" || p === "br" || p === "fr" || p === "rf";
  }

  function tokenString(stream, state, entry) {
    while (!stream.eol()) {
      if (stream.match(entry.quote)) {
        state.stack.pop();
        return "string";
      }
      var ch = stream.peek();
      if (entry.f && ch === "{") {
        if (stream.match("{{")) continue;
        if (stream.pos > stream.start) return "string";
        stream.next();
        state.stack.push({ kind: "field", depth: 0, inFormat: false });
        return "punctuation";
      }
      if (entry.f && ch === "}") {
        stream.next();
        stream.eat("}");
        continue;
      }
      stream.next();
      if (ch === "\\") {
        if (stream.eol()) entry.cont = true;
        else if (!entry.raw) stream.next();
        else stream.next();
      }
    }
    return "string";
  }

  function tokenField(stream, state, entry) {
    var ch = stream.peek();
    if (entry.inFormat) {
      if (ch === "{") {
        stream.next();
        state.stack.push({ kind: "field", depth: 0, inFormat: false });
        return "punctuation";
      }
      if (ch === "}") {
        stream.next();
        state.stack.pop();
        return "punctuation";
      }
      stream.eatWhile(/[^{}]/);
      return "string-2";
    }
    if (entry.depth === 0) {
      if (ch === "}") {
        stream.next();
        state.stack.pop();
        return "punctuation";
      }
      if (stream.match(/^![rsa](?=[:}])/)) return "string-2";
      if (ch === ":" && !stream.match(":=", false)) {
        stream.next();
        entry.inFormat = true;
        return "punctuation";
      }
      if (stream.match(/^=(?=\s*[!:}])/)) return "operator";
    }
    if (ch === "(" || ch === "[" || ch === "{") entry.depth++;
    else if (ch === ")" || ch === "]" || ch === "}") entry.depth = Math.max(0, entry.depth - 1);
    return tokenBase(stream, state);
  }

  function tokenWord(stream, state, word) {
    var last = state.last;
    if (definers[last] === true && state.lastKeyword) return "def";
    if (last === ".") return "property";
    if (keywords[word] === true) return "keyword";
    if (atoms[word] === true) return "atom";
    if (types[word] === true) return "type";
    if ((word === "match" || word === "case") && state.first) {
      if (stream.match(/^(?=\s*[^\s=.,)\]:]).*:\s*(#.*)?$/, false)) {
        state.caseLine = word === "case";
        return "keyword";
      }
    }
    if (word === "type" && state.first && stream.match(/^\s+[A-Za-z_]\w*\s*(\[[^\]]*\])?\s*=/, false)) return "keyword";
    if (word === "_" && state.caseLine) return "keyword";
    if (builtins[word] === true) return "builtin";
    if (word === "self" || word === "cls") return "variable-2";
    return "variable";
  }

  function tokenBase(stream, state) {
    if (stream.eatSpace()) return null;
    var ch = stream.peek();
    if (ch === "#") {
      stream.skipToEnd();
      return "comment";
    }
    var quoted = stream.match(/^([A-Za-z]{0,2})("""|'''|"|')/, false);
    if (quoted && stringPrefix(quoted[1])) {
      stream.match(quoted[0]);
      var prefix = quoted[1].toLowerCase();
      var entry = {
        kind: "string", quote: quoted[2], raw: prefix.indexOf("r") >= 0, f: prefix.indexOf("f") >= 0, cont: false
      };
      state.stack.push(entry);
      return tokenString(stream, state, entry);
    }
    if (ch === "@" && stream.column() === stream.indentation() && stream.match(/^@[A-Za-z_][\w.]*/)) return "meta";
    if (stream.match("...")) return "atom";
    if (/\d/.test(ch) || (ch === "." && stream.match(/^\.\d/, false))) {
      stream.match(number);
      return "number";
    }
    var word = stream.match(identifier);
    if (word) return tokenWord(stream, state, word[0]);
    if (stream.match(operator)) return "operator";
    stream.next();
    return null;
  }

  function startLine(state) {
    for (var i = 0; i < state.stack.length; i++) {
      var e = state.stack[i];
      if (e.kind === "string" && e.quote.length === 1 && !e.cont) {
        state.stack.length = i;
        break;
      }
    }
    for (var j = 0; j < state.stack.length; j++) state.stack[j].cont = false;
  }

  return {
    name: name,
    startState: function () {
      return { stack: [], last: null, lastKeyword: false, first: true, caseLine: false };
    },
    copyState: function (s) {
      var stack = [];
      for (var i = 0; i < s.stack.length; i++) stack.push(Object.assign({}, s.stack[i]));
      return { stack: stack, last: s.last, lastKeyword: s.lastKeyword, first: s.first, caseLine: s.caseLine };
    },
    token: function (stream, state) {
      if (stream.sol()) {
        startLine(state);
        state.first = true;
        state.caseLine = false;
        if (!state.stack.length) state.last = null;
      }
      var entry = top(state);
      var style;
      var startPos = stream.pos;
      if (entry && entry.kind === "string") style = tokenString(stream, state, entry);
      else if (entry && entry.kind === "field") style = tokenField(stream, state, entry);
      else style = tokenBase(stream, state);
      var text = stream.string.slice(startPos, stream.pos);
      if (style === null && /^\s*$/.test(text)) return null;
      if (style !== "string" && style !== "comment") {
        state.last = text;
        state.lastKeyword = style === "keyword";
      }
      state.first = false;
      return style;
    },
    blankLine: function (state) {
      startLine(state);
    },
    languageData: { commentTokens: { line: "#" } }
  };
}

var python = mkPython({ name: "python" });
var cython = mkPython({
  name: "cython", extraKeywords: cyKeywords, types: cyTypes, definers: "struct union enum cppclass"
});

export { mkPython, python, cython };
