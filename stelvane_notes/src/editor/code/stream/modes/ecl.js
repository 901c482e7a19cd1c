// ECL, the data-flow query language: keywords and built-in actions in any
// case, value types with their sizes (STRING10, INTEGER4, DECIMAL10_2), the
// name each definition gives, #directives, single-quoted strings with
// escapes and prefixes (x'', U'', D'', Q'', V''), ''' strings across lines,
// numbers in decimal, hex and binary, and // and /* */ comments.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var keywords = words(
  "after all and any as atmost before begin beginc++ best between bitmap blob case choosen cluster " +
  "compressed counter csv dedup default descend distributed embed encoding encrypt end endc++ endembed except " +
  "exclusive expire export extend fail failure few field first flat format from full function functionmacro " +
  "group grouped heading hole ifblock import in inner interface joined keep keyed last left limit load " +
  "local locale lookup macro many maxcount maxlength merge min skew module named nocase noroot noscan " +
  "nosort not of on only opt or outer overwrite packed partition penalty physicallength pipe prefetch " +
  "quote record relationship repeat return right rows scan self separator service shared single skew skip " +
  "smart sql store stored success terminator thor threshold token transform trim type unicodeorder " +
  "unsorted unstable update validate virtual when whole wild within xml xpath endmacro feature onfail " +
  "assert persist independent once checkpoint priority success");

var builtins = words(
  "abs acos aggregate allnodes apply ascii asin asstring atan atan2 ave build buildindex case catch choose " +
  "choosen choosesets clustersize combine correlation cos cosh count covariance cron dataset dedup define " +
  "denormalize distribute distribution ebcdic enth error evaluate event eventextra eventname exists exp " +
  "failcode failmessage fetch fromunicode fromxml getenv getisvalid global graph group hash hash32 hash64 " +
  "hashcrc hashmd5 having if index intformat isvalid iterate join keydiff keypatch keyunicode length " +
  "library limit ln loadxml log loop map matched matchlength matchposition matchrow matchtext matchunicode " +
  "max merge mergejoin min nofold nolocal nonempty normalize notify output parallel parse pipe power " +
  "preload process project pull random range rank ranked realformat recordof regexfind regexfindset " +
  "regexreplace regroup rejected rollup round roundup row rowdiff sample sequential set sin sinh sizeof " +
  "soapcall sort sorted sqrt stepped sum table tan tanh thisnode topn tounicode toxml transfer trace " +
  "trim truncate typeof ungroup variance wait which workunit xmldecode xmlencode xmltext xmlunicode");

var atoms = words("true false left right");

var types = words(
  "ascii big_endian boolean data decimal ebcdic grouped integer linkcounted pattern qstring real record " +
  "rule set streamed string token udecimal unicode unsigned utf8 varstring varunicode dataset");

function tokenEcl(stream, state) {
  if (state.inComment) {
    if (stream.skipTo("*/")) {
      stream.pos += 2;
      state.inComment = false;
    } else {
      stream.skipToEnd();
    }
    return "comment";
  }
  if (state.inLong) {
    if (stream.skipTo("'''")) {
      stream.pos += 3;
      state.inLong = false;
    } else {
      stream.skipToEnd();
    }
    return "string";
  }
  if (stream.eatSpace()) return null;
  var ch = stream.peek();
  if (stream.match("//")) {
    stream.skipToEnd();
    return "comment";
  }
  if (stream.match("/*")) {
    state.inComment = true;
    return tokenEcl(stream, state);
  }
  if (stream.match("'''")) {
    state.inLong = true;
    return tokenEcl(stream, state);
  }
  if (ch == "'" || /[xXdDuUqQvVeE]/.test(ch) && stream.string.charAt(stream.pos + 1) == "'" ||
      /[uU]/.test(ch) && /^[uU]8'/.test(stream.string.slice(stream.pos))) {
    stream.match(/^(?:[uU]8|[xXdDuUqQvVeE])?'/);
    while (!stream.eol()) {
      var c = stream.next();
      if (c == "\\") stream.next();
      else if (c == "'") break;
    }
    return "string";
  }
  if (ch == "#" && stream.match(/^#[A-Za-z_]\w*/)) return "meta";
  if (stream.match(/^0[xX][\da-fA-F]+/) || stream.match(/^\d[\da-fA-F]*[xX](?!\w)/) ||
      stream.match(/^0[bB][01]+/) || stream.match(/^[01]+[bB](?!\w)/) ||
      stream.match(/^(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?/)) return "number";
  if (/[A-Za-z_]/.test(ch)) {
    stream.eatWhile(/[\w]/);
    if (/^(?:beginc|endc)$/i.test(stream.current())) stream.match("++");
    var word = stream.current();
    var lower = word.toLowerCase();
    if (stream.start > 0 && stream.string.charAt(stream.start - 1) == ".") return "variable";
    // A definition: "name := ..." or "Type name(params) := ...".
    if (/^\s*(?:\([^)]*\))?\s*:=/.test(stream.string.slice(stream.pos)) && keywords[lower] !== true) return "def";
    if (types[lower] === true || /^(?:string|qstring|unicode|utf8|data|varstring|varunicode)\d+$/.test(lower) ||
        /^(?:integer|unsigned)[1-8]$/.test(lower) || /^real[48]$/.test(lower) ||
        /^u?decimal\d+(?:_\d+)?$/.test(lower)) return "type";
    if (atoms[lower] === true) return "atom";
    if (keywords[lower] === true) return "keyword";
    if (builtins[lower] === true) return "builtin";
    return "variable";
  }
  stream.next();
  if (/[()\[\]{}]/.test(ch)) return "bracket";
  if (/[-+*\/%=<>&|:^~!]/.test(ch)) {
    stream.eatWhile(/[=<>]/);
    return "operator";
  }
  return null;
}

export var ecl = {
  name: "ecl",
  startState: function () {
    return { inComment: false, inLong: false };
  },
  token: tokenEcl,
  languageData: { commentTokens: { line: "//", block: { open: "/*", close: "*/" } } }
};
