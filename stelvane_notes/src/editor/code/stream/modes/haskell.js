// Haskell: keywords, pragmas, nested block comments, strings (gaps across
// lines too), characters, numbers, constructors and qualified names,
// operators; a name at the start of a line is the one being defined, and
// so is the type after data, newtype, type and class.

function words(s) {
  var set = {};
  var list = s.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var keywords = words("case class data default deriving do else foreign if import in infix infixl " +
  "infixr instance let module newtype of then type where _ forall qualified as hiding family " +
  "pattern mdo rec proc");
var typeDefiners = words("data newtype type class");
var reservedOps = words(".. : :: = \\ | <- -> @ ~ =>");
var prelude = words("abs all and any appendFile asTypeOf break ceiling compare concat concatMap " +
  "const curry cycle div divMod drop dropWhile either elem error errorWithoutStackTrace even exp " +
  "filter flip floor foldl foldl1 foldr foldr1 fromIntegral fromEnum fromInteger fromRational fst " +
  "gcd getChar getContents getLine head id init interact iterate last lcm length lex lines lookup " +
  "map mapM mapM_ max maxBound maximum min minBound minimum mod negate not notElem null odd or " +
  "otherwise pi pred print product putChar putStr putStrLn quot quotRem read readFile readIO " +
  "readLn reads realToFrac recip rem repeat replicate return reverse round scanl scanl1 scanr " +
  "scanr1 seq sequence sequence_ show showString shows signum snd span splitAt sqrt subtract succ " +
  "sum tail take takeWhile toEnum toInteger toRational truncate uncurry undefined unlines until " +
  "unwords unzip unzip3 userError words writeFile zip zip3 zipWith zipWith3 fmap pure traverse " +
  "mempty mappend mconcat foldMap sequenceA");

var symbolChar = /[!#$%&*+.\/<=>?@\\^|\-~:]/;

function tokenBase(stream, state) {
  var atLineStart = stream.pos === 0;
  if (stream.eatSpace()) return null;
  var ch = stream.peek();

  if (stream.match(/^\{-#/)) { state.mode = "pragma"; return tokenPragma(stream, state); }
  if (stream.match(/^\{-/)) { state.mode = "comment"; state.depth = 1; return tokenComment(stream, state); }
  if (stream.match(/^--+(?![!#$%&*+.\/<=>?@\\^|~:])/)) { stream.skipToEnd(); return "comment"; }

  if (ch === '"') { stream.next(); state.mode = "string"; return tokenString(stream, state); }
  if (ch === "'") {
    if (stream.match(/^'(?:[^'\\]|\\(?:x[0-9a-fA-F]+|o[0-7]+|\d+|\^[A-Z@\[\\\]\^_]|[A-Z][A-Z0-9]{1,2}|[abfnrtv\\"']))'/))
      return "string";
    stream.next();
    return null;
  }

  if (stream.match(/^0[xX][0-9a-fA-F_]*[0-9a-fA-F]/) || stream.match(/^0[oO][0-7_]*[0-7]/) ||
      stream.match(/^0[bB][01_]*[01]/) || stream.match(/^\d[\d_]*(?:\.\d[\d_]*)?(?:[eE][+\-]?\d+)?/))
    return "number";

  var defType = state.defType;
  state.defType = false;
  if (stream.match(/^(?:[A-Z][\w']*\.)+[a-z_][\w']*/)) return "variable";
  if (stream.match(/^(?:[A-Z][\w']*\.)*[A-Z][\w']*/)) return defType ? "def" : "type";
  var word = stream.match(/^[a-z_][\w']*/);
  if (word) {
    if (keywords[word[0]] === true) {
      state.defType = typeDefiners[word[0]] === true || (defType && word[0] === "family");
      return "keyword";
    }
    if (atLineStart) return "def";
    if (prelude[word[0]] === true) return "builtin";
    return "variable";
  }

  if (stream.match(/^`[A-Za-z_][\w'.]*`/)) return "operator";
  var op = stream.match(/^[!#$%&*+.\/<=>?@\\^|\-~:]+/);
  if (op) return reservedOps[op[0]] === true ? "keyword" : "operator";
  stream.next();
  if (/[()\[\]{}]/.test(ch)) return "bracket";
  return null;
}

function tokenComment(stream, state) {
  while (!stream.eol()) {
    if (stream.match(/^\{-/)) state.depth++;
    else if (stream.match(/^-\}/)) {
      state.depth--;
      if (state.depth === 0) { state.mode = null; break; }
    } else stream.next();
  }
  return "comment";
}

function tokenPragma(stream, state) {
  if (stream.skipTo("#-}")) { stream.pos += 3; state.mode = null; }
  else stream.skipToEnd();
  return "meta";
}

// A backslash at the end of a line opens a gap that the next line closes.
function tokenString(stream, state) {
  if (state.gap) {
    stream.eatSpace();
    if (stream.eat("\\")) state.gap = false;
    else if (!stream.eol()) { state.gap = false; state.mode = null; return "string"; }
  }
  while (!stream.eol()) {
    var ch = stream.next();
    if (ch === '"') { state.mode = null; return "string"; }
    if (ch === "\\") {
      if (stream.eol()) { state.gap = true; return "string"; }
      if (/\s/.test(stream.peek())) {
        stream.eatSpace();
        if (stream.eol()) { state.gap = true; return "string"; }
        stream.eat("\\");
      } else stream.next();
    }
  }
  state.mode = null;
  return "string";
}

export var haskell = {
  name: "haskell",
  startState: function () { return { mode: null, depth: 0, gap: false, defType: false }; },
  token: function (stream, state) {
    if (state.mode === "comment") return tokenComment(stream, state);
    if (state.mode === "pragma") return tokenPragma(stream, state);
    if (state.mode === "string") return tokenString(stream, state);
    return tokenBase(stream, state);
  },
  languageData: { commentTokens: { line: "--", block: { open: "{-", close: "-}" } } }
};
