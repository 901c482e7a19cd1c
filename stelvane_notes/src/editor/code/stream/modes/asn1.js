// ASN.1 modules: the reserved words, built-in types and value words, type
// and value references, the name an assignment defines, &fields of classes,
// numbers, quoted, bit ('0101'B) and hex ('FF'H) strings, and -- and /* */
// comments. A maker: asn1(config) answers the mode; config may add words
// (keywords, types, atoms: objects used as sets) to the standard ones.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var standardKeywords = words(
  "ABSENT ABSTRACT-SYNTAX ALL APPLICATION AUTOMATIC BEGIN BY CLASS COMPONENT COMPONENTS CONSTRAINED " +
  "CONTAINING DEFAULT DEFINITIONS ENCODED ENCODING-CONTROL END EXCEPT EXPLICIT EXPORTS EXTENSIBILITY " +
  "FROM IDENTIFIER IMPLICIT IMPLIED IMPORTS INCLUDES INSTANCE INSTRUCTIONS INTERSECTION OF OPTIONAL " +
  "PATTERN PRESENT PRIVATE SETTINGS SIZE SUCCESSORS DESCENDANTS SYNTAX TAGS UNION UNIQUE UNIVERSAL WITH");

var standardTypes = words(
  "BIT BMPString BOOLEAN CHARACTER CHOICE DATE DATE-TIME DURATION EMBEDDED ENUMERATED EXTERNAL " +
  "GeneralString GeneralizedTime GraphicString IA5String INTEGER ISO646String NULL NumericString OBJECT " +
  "ObjectDescriptor OCTET OID-IRI PDV PrintableString REAL RELATIVE-OID RELATIVE-OID-IRI SEQUENCE SET STRING " +
  "T61String TeletexString TIME TIME-OF-DAY TYPE-IDENTIFIER UTCTime UTF8String UniversalString " +
  "VideotexString VisibleString");

var standardAtoms = words("TRUE FALSE MAX MIN PLUS-INFINITY MINUS-INFINITY NOT-A-NUMBER");

function merged(base, extra) {
  var set = {};
  for (var k in base) set[k] = true;
  if (extra) for (var e in extra) if (extra[e]) set[e] = true;
  return set;
}

export function asn1(config) {
  config = config || {};
  var keywords = merged(standardKeywords, config.keywords);
  var types = merged(standardTypes, config.types);
  var atoms = merged(standardAtoms, config.atoms);

  function token(stream, state) {
    if (state.inComment) {
      if (stream.skipTo("*/")) {
        stream.pos += 2;
        state.inComment = false;
      } else {
        stream.skipToEnd();
      }
      return "comment";
    }
    if (state.inString) {
      while (!stream.eol()) {
        if (stream.next() == "\"") {
          if (stream.peek() == "\"") stream.next();
          else {
            state.inString = false;
            break;
          }
        }
      }
      return "string";
    }
    if (stream.eatSpace()) return null;
    var ch = stream.peek();
    if (stream.match("--")) {
      // A comment ends at the next "--" or with the line.
      var end = stream.string.indexOf("--", stream.pos);
      stream.pos = end < 0 ? stream.string.length : end + 2;
      return "comment";
    }
    if (stream.match("/*")) {
      state.inComment = true;
      return token(stream, state);
    }
    if (ch == "\"") {
      stream.next();
      state.inString = true;
      return token(stream, state);
    }
    if (stream.match(/^'[01\s]*'B/) || stream.match(/^'[\dA-Fa-f\s]*'H/)) return "string-2";
    if (stream.match(/^-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?/)) return "number";
    if (ch == "&" && stream.match(/^&[A-Za-z][\w-]*/)) return "property";
    if (ch == "@" && stream.match(/^@\.*[a-z][\w-]*/)) return "variable-2";
    if (/[A-Za-z]/.test(ch)) {
      stream.match(/^[A-Za-z](?:-?[A-Za-z0-9])*/);
      var word = stream.current();
      var opening = !state.named;
      state.named = true;
      if (keywords[word] === true) return "keyword";
      if (types[word] === true) return "builtin";
      if (atoms[word] === true) return "atom";
      // A module opens with its name.
      if (opening && /^[A-Z]/.test(word)) return "def";
      // The left side of an assignment: "Name ::= ..." or "name Type ::= ...", "Module DEFINITIONS ... ::=".
      var first = /^\s*$/.test(stream.string.slice(0, stream.start));
      if (first && stream.match(/^(?:\s*(?:[A-Za-z][\w-]*(?![\w-])|\{[^}]*\})){0,6}\s*::=/, false)) return "def";
      return /^[A-Z]/.test(word) ? "type" : "variable";
    }
    stream.next();
    if (/[()\[\]{}]/.test(ch)) return "bracket";
    if (ch == ":" && stream.match(":=")) return "operator";
    if (ch == "." && stream.match("..")) return "operator";
    if (ch == "." && stream.eat(".")) return "operator";
    if (/[|^!<@:]/.test(ch)) return "operator";
    return null;
  }

  return {
    name: "asn1",
    startState: function () {
      return { inComment: false, inString: false, named: false };
    },
    token: token,
    languageData: { commentTokens: { line: "--", block: { open: "/*", close: "*/" } } }
  };
}
