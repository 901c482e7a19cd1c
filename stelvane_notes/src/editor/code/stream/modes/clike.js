// The C family and its relatives: C, C++, Java, C#, Scala, Kotlin, GLSL, nesC,
// Objective-C and Objective-C++, Squirrel, Ceylon and Dart. One maker reads a
// language's word lists and literal forms; each language is a config of it.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

function has(set, word) {
  return set.hasOwnProperty(word) && set[word] === true;
}

// Skips a balanced {...} (or to the line's end when it does not close).
function skipBraces(stream) {
  var depth = 0;
  while (!stream.eol()) {
    var c = stream.next();
    if (c == "{") depth++;
    else if (c == "}" && --depth <= 0) return;
  }
}

// A string closing on `close`. esc: "\\" for backslash escapes, "double" for a
// doubled quote, "" for none. interp: "$" ($x and ${...}), "{" ({...}), "`"
// (``...``) or "". A string that is not multi-line ends with its line unless
// the line ends in a backslash.
function tokenString(close, esc, multi, interp, suffix) {
  var quote = close.charAt(0);
  return function (stream, state) {
    if (stream.pos == stream.start && interp) {
      if (interp == "$" && stream.match(/^\$\{/, false)) { skipBraces(stream); return "variable-2"; }
      if (interp == "$" && stream.match(/^\$[A-Za-z_][\w]*/)) return "variable-2";
      if (interp == "{" && stream.peek() == "{" && !stream.match("{{", false)) { skipBraces(stream); return "variable-2"; }
      if (interp == "`" && stream.match("``")) {
        if (!stream.skipTo("``")) stream.skipToEnd(); else stream.match("``");
        return "variable-2";
      }
    }
    var escapedEnd = false;
    while (!stream.eol()) {
      if (esc == "double" && stream.match(quote + quote)) continue;
      if (stream.match(close)) {
        if (suffix) stream.match(suffix);
        state.tokenize = null;
        return "string";
      }
      var ch = stream.peek();
      if (interp == "$" && ch == "$") {
        if (stream.match("$$")) continue;
        if (stream.match(/^\$[\{A-Za-z_]/, false)) return "string";
      }
      if (interp == "{" && ch == "{") {
        if (stream.match("{{")) continue;
        return "string";
      }
      if (interp == "`" && stream.match("``", false)) return "string";
      stream.next();
      if (esc == "\\" && ch == "\\") {
        if (stream.eol()) escapedEnd = true;
        else stream.next();
      }
    }
    if (!multi && !escapedEnd) state.tokenize = null;
    return "string";
  };
}

function tokenComment(nested) {
  return function (stream, state) {
    while (!stream.eol()) {
      if (stream.match("*/")) {
        if (--state.commentDepth <= 0) { state.commentDepth = 0; state.tokenize = null; return "comment"; }
      } else if (nested && stream.match("/*")) {
        state.commentDepth++;
      } else {
        stream.next();
      }
    }
    return "comment";
  };
}

var defaultNumber = /^(?:0[xX][\da-fA-F_]+(?:\.[\da-fA-F_]*)?(?:[pP][+-]?\d+)?|0[bB][01_]+|(?:\d[\d_]*(?:\.\d[\d_]*|\.(?![\w.]))?|\.\d[\d_]*)(?:[eE][+-]?\d[\d_]*)?)(?:[a-zA-Z]\w*)?/;
var cppNumber = /^(?:0[xX][\da-fA-F](?:'?[\da-fA-F])*(?:\.[\da-fA-F]*)?(?:[pP][+-]?\d+)?|0[bB][01](?:'?[01])*|(?:\d(?:'?\d)*(?:\.(?:\d(?:'?\d)*|(?=[eE][+-]?\d|[fFlL]\b)|(?![.\w])))?|\.\d(?:'?\d)*)(?:[eE][+-]?\d+)?)(?:[a-zA-Z_]\w*)?/;

function startString(stream, state, close, esc, multi, interp, suffix) {
  state.tokenize = tokenString(close, esc, multi, interp, suffix);
  return state.tokenize(stream, state);
}

function tokenBase(stream, state, conf, wasDef, afterDot) {
  var ch = stream.next();
  var hook = conf.hooks[ch];
  if (hook) {
    var hooked = hook(stream, state, wasDef);
    if (hooked !== false) return hooked;
    stream.backUp(stream.pos - stream.start - 1);
  }
  if (conf.quotes.indexOf(ch) >= 0) {
    var triple = conf.triple.indexOf(ch) >= 0 && stream.match(ch + ch);
    var interp = conf.interpQuotes.indexOf(ch) >= 0 || state.interpNext ? conf.interp : "";
    state.interpNext = false;
    if (triple) return startString(stream, state, ch + ch + ch, conf.tripleEscapes ? "\\" : "", true, interp);
    return startString(stream, state, ch, "\\", conf.multiLineStrings, interp, conf.stringSuffix);
  }
  if (/\d/.test(ch) || (ch == "." && stream.match(/^\d/, false))) {
    stream.backUp(1);
    if (stream.match(conf.number)) return "number";
    stream.next();
  }
  if (ch == "/") {
    if (stream.eat("*")) {
      state.commentDepth = 1;
      state.tokenize = conf.comment;
      return state.tokenize(stream, state);
    }
    if (stream.eat("/")) { stream.skipToEnd(); return "comment"; }
  }
  if (ch == "<" && state.include && stream.match(/^[^>\s]*>/)) return "string";
  if (ch == ".") {
    if (stream.match(/^\.[.<]?/)) return "operator";
    state.afterDot = true;
    return null;
  }
  if (conf.operatorChars.test(ch)) {
    stream.eatWhile(conf.operatorChars);
    return "operator";
  }
  if (!/[A-Za-z_$\u00a1-\uffff]/.test(ch)) return null;
  stream.eatWhile(/[\w$\u00a1-\uffff]/);
  var word = stream.current();
  if (conf.interpPrefix && stream.peek() == '"') { state.interpNext = true; return "string-2"; }
  if (afterDot) return "property";
  if (has(conf.keywords, word)) {
    if (has(conf.defKeywords, word)) state.prevDef = word;
    return "keyword";
  }
  if (has(conf.types, word)) return "type";
  if (has(conf.atoms, word)) return "atom";
  if (has(conf.builtin, word) || (conf.builtinPattern && conf.builtinPattern.test(word))) return "builtin";
  if (has(conf.annotations, word)) return "meta";
  if (wasDef) {
    // struct s x; names a type; struct s { ... } defines it.
    if (has(conf.bodyDefs, wasDef) && !stream.match(/^\s*(?:[{:]|final\b|$)/, false)) return "type";
    return "def";
  }
  if (conf.typeFirst && stream.match(/^\s*\(/, false) && (state.last == "type" || state.last == "variable" ||
      (state.last == ">" && /^\s*(?!return\b)[\w\s<>,?.\[\]]*$/.test(stream.string.slice(0, stream.start)))))
    return "def";
  if (conf.capitalTypes && state.last != "type" && /^[A-Z]/.test(word) && /[a-z]/.test(word)) return "type";
  return "variable";
}

export function clike(config) {
  var conf = {
    name: config.name || "clike",
    keywords: config.keywords || words(""),
    types: config.types || words(""),
    atoms: config.atoms || words("true false null"),
    builtin: config.builtin || words(""),
    builtinPattern: config.builtinPattern || null,
    annotations: config.annotations || words(""),
    defKeywords: config.defKeywords || words(""),
    bodyDefs: config.bodyDefs || words(""),
    hooks: config.hooks || {},
    number: config.number || defaultNumber,
    operatorChars: config.operatorChars || /[+\-*&%=<>!?|\/~^:]/,
    quotes: config.quotes || "\"'",
    triple: config.triple || "",
    tripleEscapes: !!config.tripleEscapes,
    interp: config.interp || "",
    interpQuotes: config.interpQuotes || "",
    interpPrefix: !!config.interpPrefix,
    multiLineStrings: !!config.multiLineStrings,
    typeFirst: !!config.typeFirst,
    stringSuffix: config.stringSuffix || null,
    capitalTypes: !!config.capitalTypes,
    comment: tokenComment(!!config.nestedComments)
  };
  return {
    name: conf.name,
    startState: function () {
      return { tokenize: null, commentDepth: 0, lineStart: true, prevDef: false, afterDot: false,
               include: false, interpNext: false, last: "" };
    },
    token: function (stream, state) {
      if (stream.sol()) { state.lineStart = true; state.include = false; }
      if (state.tokenize) return state.tokenize(stream, state);
      if (stream.eatSpace()) return null;
      var wasDef = state.prevDef, afterDot = state.afterDot;
      state.prevDef = false;
      state.afterDot = false;
      var style = tokenBase(stream, state, conf, wasDef, afterDot);
      state.lineStart = false;
      state.last = style && style != "operator" ? style : stream.current();
      return style;
    },
    languageData: { commentTokens: { line: config.lineComment || "//", block: { open: "/*", close: "*/" } } }
  };
}

// '#' starting a line: a preprocessor directive.
function preprocessor(stream, state) {
  if (!state.lineStart) return false;
  stream.eatSpace();
  var m = stream.match(/^\w+/);
  if (m && /^(?:include|include_next|import)$/.test(m[0])) state.include = true;
  if (m && m[0] == "define") state.prevDef = true;
  if (m && /^(?:region|endregion|error|warning|pragma|line|nullable)$/.test(m[0])) stream.skipToEnd();
  return "meta";
}

// C and C++ prefixes on strings and characters: u8"", L'', R"x(...)x".
function stringPrefix(raw) {
  return function (stream, state) {
    var ch = stream.string.charAt(stream.start);
    var m = raw && (ch == "R" ? stream.match(/^"([^()\\\s]{0,16})\(/) : stream.match(/^8?R"([^()\\\s]{0,16})\(/));
    if (m) return startString(stream, state, ")" + m[1] + '"', "", true, "");
    if (ch != "R" && stream.match(/^8?["']/)) {
      var q = stream.string.charAt(stream.pos - 1);
      return startString(stream, state, q, "\\", false, "");
    }
    return false;
  };
}

// [[attribute]] lists of C23 and C++.
function attributes(stream) {
  if (!stream.eat("[")) return false;
  if (!stream.skipTo("]]")) { stream.skipToEnd(); return "meta"; }
  stream.match("]]");
  return "meta";
}

// `quoted` identifiers.
function backquoted(stream, state, wasDef) {
  if (stream.match(/^[^`]+`/)) return wasDef ? "def" : "variable";
  return false;
}

function annotation(stream) {
  stream.eatWhile(/[\w$.]/);
  return "meta";
}

var cKeywords = "auto break case const constexpr continue default do else enum extern for goto if inline " +
  "register restrict return sizeof static static_assert struct switch thread_local typedef typeof typeof_unqual " +
  "union volatile while alignas alignof _Alignas _Alignof _Atomic _Generic _Noreturn _Static_assert _Thread_local";
var cTypes = "void char short int long float double signed unsigned bool _Bool _Complex _Imaginary _BitInt " +
  "_Decimal32 _Decimal64 _Decimal128 size_t ssize_t ptrdiff_t intptr_t uintptr_t intmax_t uintmax_t wchar_t " +
  "int8_t int16_t int32_t int64_t uint8_t uint16_t uint32_t uint64_t char16_t char32_t FILE va_list";
var cppKeywords = cKeywords + " and and_eq asm bitand bitor catch class co_await co_return co_yield compl concept " +
  "const_cast consteval constinit decltype delete dynamic_cast explicit export final friend import module mutable " +
  "namespace new noexcept not not_eq operator or or_eq override private protected public reinterpret_cast requires " +
  "static_cast template this throw try typeid typename using virtual xor xor_eq";
var objCKeywords = "@interface @implementation @end @protocol @property @synthesize @dynamic @class @public " +
  "@private @protected @package @selector @encode @try @catch @finally @throw @autoreleasepool @synchronized " +
  "@optional @required @import @available @defs @compatibility_alias self super in out inout oneway bycopy byref " +
  "nonatomic atomic strong weak copy assign retain readonly readwrite getter setter nullable nonnull " +
  "_Nullable _Nonnull __block __weak __strong";
var objCTypes = "id Class SEL IMP BOOL instancetype NSInteger NSUInteger CGFloat";

// Objective-C's '@': keywords, @"strings" and literal collections.
function objCAt(stream, state) {
  if (stream.eat('"')) return startString(stream, state, '"', "\\", false, "");
  if (stream.match(/^[+-]?(?:\d+(?:\.\d+)?(?:[eE][+-]?\d+)?|0[xX][\da-fA-F]+)[uUlLfF]*/)) return "number";
  if (stream.match(/^(?:YES|NO)\b/)) return "atom";
  var m = stream.match(/^\w+/);
  if (!m) return "atom";
  if (/^(?:interface|implementation|protocol|class)$/.test(m[0])) state.prevDef = true;
  return "keyword";
}

export var c = clike({
  name: "c",
  bodyDefs: words("struct union enum class nx_struct nx_union"),
  keywords: words(cKeywords),
  types: words(cTypes),
  atoms: words("true false NULL nullptr"),
  builtin: words("__FILE__ __LINE__ __func__ __DATE__ __TIME__ __STDC__ __STDC_VERSION__ defined"),
  defKeywords: words("struct union enum"),
  hooks: { "#": preprocessor, "u": stringPrefix(false), "U": stringPrefix(false), "L": stringPrefix(false),
           "[": attributes },
  typeFirst: true
});

export var cpp = clike({
  name: "cpp",
  bodyDefs: words("struct union enum class nx_struct nx_union"),
  keywords: words(cppKeywords),
  types: words(cTypes + " char8_t"),
  atoms: words("true false NULL nullptr"),
  builtin: words("std __FILE__ __LINE__ __func__ __cplusplus defined"),
  defKeywords: words("struct union enum class namespace concept"),
  hooks: { "#": preprocessor, "u": stringPrefix(true), "U": stringPrefix(true), "L": stringPrefix(true),
           "R": stringPrefix(true), "[": attributes },
  number: cppNumber,
  stringSuffix: /^[A-Za-z_]\w*/,
  typeFirst: true
});

export var java = clike({
  name: "java",
  keywords: words("abstract assert break case catch class const continue default do else enum exports extends " +
    "final finally for goto if implements import instanceof interface module native new non-sealed open opens " +
    "package permits private protected provides public record requires return sealed static strictfp super " +
    "switch synchronized this throw throws to transient transitive try uses var void volatile when while with yield"),
  types: words("boolean byte char short int long float double"),
  defKeywords: words("class interface enum record"),
  hooks: { "@": function (stream) {
    if (stream.match("interface")) return "keyword";
    return annotation(stream);
  } },
  triple: "\"",
  tripleEscapes: true,
  typeFirst: true,
  capitalTypes: true
});

// C#'s $"..{x}..", @"verbatim" and """raw""" strings.
function csharpString(stream, state) {
  var ch = stream.string.charAt(stream.start);
  var interp = ch == "$", verbatim = ch == "@";
  if (interp) stream.match(/^\$+/);
  if (interp && stream.eat("@")) verbatim = true;
  else if (verbatim && stream.eat("$")) interp = true;
  var mode = interp ? "{" : "";
  if (stream.match('"""')) return startString(stream, state, '"""', "", true, mode);
  if (stream.eat('"')) return startString(stream, state, '"', verbatim ? "double" : "\\", verbatim, mode);
  if (ch == "@" && stream.match(/^[A-Za-z_]\w*/)) return "variable";
  return false;
}

// C#'s [Attribute] lists before a declaration: the attribute's name.
function csharpAttribute(stream, state) {
  if (!state.lineStart || !stream.match(/^\s*(?:(?:assembly|module|return|field|method|param|property|type):\s*)?[A-Za-z_][\w.]*(?=\s*[\](,])/))
    return false;
  return "meta";
}

export var csharp = clike({
  name: "csharp",
  keywords: words("abstract as base break case catch checked class const continue default delegate do else enum " +
    "event explicit extern finally fixed for foreach goto if implicit in interface internal is lock namespace new " +
    "operator out override params private protected public readonly ref return sealed sizeof stackalloc static " +
    "struct switch this throw try typeof unchecked unsafe using virtual volatile while add alias and ascending " +
    "async await by descending equals file from get global group init into join let managed nameof not notnull " +
    "on or orderby partial record remove required scoped select set unmanaged value var when where with yield"),
  types: words("bool byte char decimal double dynamic float int long nint nuint object sbyte short string uint " +
    "ulong ushort void"),
  defKeywords: words("class struct interface enum namespace record delegate"),
  hooks: { "@": csharpString, "$": csharpString, "#": preprocessor, "[": csharpAttribute },
  stringSuffix: /^u8\b/,
  triple: "\"",
  typeFirst: true,
  capitalTypes: true
});

// Scala's 'c' characters and old 'symbols.
function scalaQuote(stream, state) {
  if (stream.match(/^(?:\\u[\da-fA-F]{4}|\\.|[^\\'])'/)) return "string";
  if (stream.match(/^[A-Za-z_]\w*/)) return "atom";
  return false;
}

export var scala = clike({
  name: "scala",
  keywords: words("abstract case catch class def do else enum export extends extension final finally for " +
    "forSome given if implicit import inline lazy match new object opaque open override package private protected " +
    "return sealed super then this throw trait transparent try type using val var while with yield derives"),
  types: words("Any AnyRef AnyVal Nothing Null Unit Boolean Byte Short Int Long Float Double Char String"),
  builtin: words("println print require assert Some None Nil List Seq Vector Map Set Option Either Left Right"),
  defKeywords: words("class trait object def val var type enum given"),
  hooks: { "@": annotation, "'": scalaQuote, "`": backquoted },
  operatorChars: /[+\-*&%=<>!?|\/~^:#\\@]/,
  triple: "\"",
  interp: "$",
  interpPrefix: true,
  nestedComments: true,
  capitalTypes: true
});

export var kotlin = clike({
  name: "kotlin",
  keywords: words("as break class continue do else for fun if in interface is object package return super this " +
    "throw try typealias typeof val var when while by catch constructor delegate dynamic field file finally get " +
    "import init param property receiver set setparam value where abstract actual annotation companion const " +
    "crossinline data enum expect external final infix inline inner internal lateinit noinline open operator out " +
    "override private protected public reified sealed suspend tailrec vararg"),
  types: words("Any Unit Nothing Boolean Byte Short Int Long Float Double Char String UByte UShort UInt ULong " +
    "Array List MutableList Map MutableMap Set MutableSet"),
  builtin: words("println print listOf mutableListOf mapOf mutableMapOf setOf arrayOf lazy require check error " +
    "TODO repeat run let apply also with takeIf"),
  defKeywords: words("class interface object fun val var typealias"),
  hooks: { "@": annotation, "`": backquoted },
  triple: "\"",
  interp: "$",
  interpQuotes: "\"",
  nestedComments: true,
  capitalTypes: true
});

export var shader = clike({
  name: "shader",
  keywords: words("attribute const uniform varying buffer shared coherent volatile restrict readonly writeonly " +
    "layout centroid flat smooth noperspective patch sample break continue do for while switch case default if " +
    "else subroutine in out inout invariant precise discard return lowp mediump highp precision struct"),
  types: words("void bool int uint float double vec2 vec3 vec4 dvec2 dvec3 dvec4 bvec2 bvec3 bvec4 ivec2 ivec3 " +
    "ivec4 uvec2 uvec3 uvec4 mat2 mat3 mat4 mat2x2 mat2x3 mat2x4 mat3x2 mat3x3 mat3x4 mat4x2 mat4x3 mat4x4 dmat2 " +
    "dmat3 dmat4 sampler1D sampler2D sampler3D samplerCube sampler1DShadow sampler2DShadow samplerCubeShadow " +
    "sampler2DArray sampler2DArrayShadow samplerBuffer sampler2DMS isampler2D usampler2D isampler3D usampler3D " +
    "image1D image2D image3D imageCube image2DArray atomic_uint"),
  builtin: words("radians degrees sin cos tan asin acos atan sinh cosh tanh pow exp log exp2 log2 sqrt " +
    "inversesqrt abs sign floor trunc round roundEven ceil fract mod modf min max clamp mix step smoothstep isnan " +
    "isinf length distance dot cross normalize faceforward reflect refract matrixCompMult outerProduct transpose " +
    "determinant inverse lessThan lessThanEqual greaterThan greaterThanEqual equal notEqual any all not texture " +
    "textureSize textureLod textureProj texelFetch texture2D textureCube dFdx dFdy fwidth emit EmitVertex " +
    "EndPrimitive barrier memoryBarrier imageLoad imageStore"),
  builtinPattern: /^gl_\w+$/,
  defKeywords: words("struct"),
  hooks: { "#": preprocessor },
  typeFirst: true
});

export var nesC = clike({
  name: "nesc",
  bodyDefs: words("struct union enum class nx_struct nx_union"),
  keywords: words(cKeywords + " as atomic async call command component components configuration event generic " +
    "implementation includes interface module new norace nx_struct nx_union post provides signal task uses " +
    "abstract extends"),
  types: words(cTypes + " nx_int8_t nx_int16_t nx_int32_t nx_uint8_t nx_uint16_t nx_uint32_t error_t"),
  atoms: words("true false NULL TRUE FALSE SUCCESS FAIL"),
  defKeywords: words("struct union enum module configuration nx_struct nx_union"),
  hooks: { "#": preprocessor },
  typeFirst: true
});

export var objectiveC = clike({
  name: "objectivec",
  bodyDefs: words("struct union enum class nx_struct nx_union"),
  keywords: words(cKeywords + " " + objCKeywords),
  types: words(cTypes + " " + objCTypes),
  atoms: words("YES NO nil Nil NULL true false"),
  defKeywords: words("struct union enum"),
  hooks: { "#": preprocessor, "@": objCAt, "u": stringPrefix(false), "U": stringPrefix(false),
           "L": stringPrefix(false) },
  typeFirst: true
});

export var objectiveCpp = clike({
  name: "objectivecpp",
  bodyDefs: words("struct union enum class nx_struct nx_union"),
  keywords: words(cppKeywords + " " + objCKeywords),
  types: words(cTypes + " char8_t " + objCTypes),
  atoms: words("YES NO nil Nil NULL nullptr true false"),
  builtin: words("std __FILE__ __LINE__ __func__ __cplusplus defined"),
  defKeywords: words("struct union enum class namespace"),
  hooks: { "#": preprocessor, "@": objCAt, "u": stringPrefix(true), "U": stringPrefix(true),
           "L": stringPrefix(true), "R": stringPrefix(true) },
  number: cppNumber,
  stringSuffix: /^[A-Za-z_]\w*/,
  typeFirst: true
});

export var squirrel = clike({
  name: "squirrel",
  keywords: words("base break case catch class clone continue const default delete else enum extends for foreach " +
    "function if in instanceof local resume return static switch this throw try typeof while yield constructor " +
    "rawcall"),
  atoms: words("true false null"),
  builtin: words("__LINE__ __FILE__ print assert array getroottable setroottable getconsttable newthread " +
    "suspend type callee"),
  defKeywords: words("class function local enum const"),
  hooks: {
    "#": function (stream) { stream.skipToEnd(); return "comment"; },
    "@": function (stream, state) {
      if (stream.eat('"')) return startString(stream, state, '"', "double", true, "");
      return false;
    }
  },
  lineComment: "//"
});

export var ceylon = clike({
  name: "ceylon",
  keywords: words("assembly module package import alias class interface object given value assign void function " +
    "new of extends satisfies abstracts in out return break continue throw assert dynamic if else switch case for " +
    "while try catch finally then let this outer super is exists nonempty"),
  types: words("Anything Object Null Nothing Boolean Integer Float Character String Byte Sequence Sequential " +
    "Iterable Empty Callable Tuple Entry Range Map Set List"),
  annotations: words("shared abstract formal default actual variable late native deprecated final sealed " +
    "annotation suppressWarnings static doc by license see throws tagged optional"),
  atoms: words("true false null empty"),
  builtin: words("print"),
  defKeywords: words("class interface object value function alias given void"),
  hooks: {
    "#": function (stream) { stream.match(/^[\da-fA-F_]+/); return "number"; },
    "$": function (stream) { if (stream.match(/^[01_]+/)) return "number"; return false; },
    "`": function (stream) { if (stream.match(/^[^`]*`/)) return "atom"; return false; }
  },
  number: /^(?:\d[\d_]*(?:\.\d[\d_]*)?(?:[eE][+-]?\d+)?[kMGTPmunpf]?)/,
  triple: "\"",
  multiLineStrings: true,
  interp: "`",
  interpQuotes: "\"",
  nestedComments: true,
  typeFirst: true,
  capitalTypes: true
});

// Dart's r'raw' strings and #symbols.
function dartRaw(stream, state) {
  var m = stream.match(/^(?:'''|"""|'|")/);
  if (!m) return false;
  return startString(stream, state, m[0], "", m[0].length == 3, "");
}

export var dart = clike({
  name: "dart",
  keywords: words("abstract as assert async await base break case catch class const continue covariant default " +
    "deferred do else enum export extends extension external factory final finally for get hide if implements " +
    "import in interface is late library mixin new on operator part required rethrow return sealed set show static " +
    "super switch sync this throw try type typedef var when while with yield"),
  types: words("void int double num bool String List Map Set Object dynamic Never Null Future Stream Iterable " +
    "Function Record Symbol Type"),
  builtin: words("print identical"),
  defKeywords: words("class enum mixin extension typedef"),
  hooks: {
    "@": annotation,
    "r": dartRaw,
    "#": function (stream) { if (stream.match(/^(?:[A-Za-z_][\w]*(?:\.[A-Za-z_]\w*)*|[+\-*\/<>=~%^&|\[\]]+)/)) return "atom"; return false; }
  },
  triple: "\"'",
  tripleEscapes: true,
  interp: "$",
  interpQuotes: "\"'",
  nestedComments: true,
  typeFirst: true,
  capitalTypes: true
});
