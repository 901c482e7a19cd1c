// Fortran (free form, with fixed-form comment lines): statements and
// intrinsics in any case, dotted operators and logical constants, numbers
// with exponents and kinds, BOZ constants, strings and preprocessor lines.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var keywords = words(
  "abstract allocatable allocate assign assignment associate asynchronous backspace bind block blockdata " +
  "call case change class close codimension common concurrent contains contiguous continue critical cycle " +
  "data deallocate default deferred dimension do elemental else elseif elsewhere end endassociate endblock " +
  "endblockdata endcritical enddo endenum endfile endforall endfunction endif endinterface endmodule " +
  "endprocedure endprogram endselect endsubmodule endsubroutine endteam endtype endwhere entry enum " +
  "enumerator equivalence error event exit extends external final flush forall form format function generic " +
  "go goto if images implicit import impure in include inout inquire intent interface intrinsic is kind " +
  "len lock memory module namelist none non_intrinsic non_overridable nopass nullify only open operator " +
  "optional out parameter pass pause pointer post print private procedure program protected public pure " +
  "quiet rank read recursive reduce result return rewind save select sequence simple stop submodule " +
  "subroutine sync target team then to type unlock use value volatile wait where while write");

var types = words("integer real complex character logical double precision doubleprecision");

var builtins = words(
  "abs achar acos acosh adjustl adjustr aimag aint all allocated anint any asin asinh associated atan atan2 " +
  "atanh bessel_j0 bessel_j1 bessel_jn bessel_y0 bessel_y1 bessel_yn bit_size btest ceiling char " +
  "cmplx command_argument_count conjg cos cosh count cpu_time cshift date_and_time dble digits dim " +
  "dot_product dprod eoshift epsilon erf erfc exp exponent findloc floor fraction gamma " +
  "get_command get_command_argument get_environment_variable huge hypot iachar iand ibclr ibits ibset ichar " +
  "ieor index int ior ishft ishftc is_iostat_end is_iostat_eor lbound leadz len_trim lge lgt lle llt log " +
  "log10 log_gamma matmul max maxloc maxval merge min minexponent minloc minval mod modulo move_alloc " +
  "nearest new_line nint norm2 not null num_images pack popcnt precision present product radix " +
  "random_number random_seed range repeat reshape rrspacing scale scan selected_char_kind " +
  "selected_int_kind selected_real_kind set_exponent shape sign sin sinh size spacing spread sqrt storage_size " +
  "sum system_clock tan tanh this_image tiny trailz transfer transpose trim ubound unpack verify");

var defining = words("program subroutine function module submodule");

function tokenString(stream, state) {
  var quote = state.quote;
  var ch;
  while ((ch = stream.next()) != null) {
    if (ch == quote) {
      if (stream.peek() == quote) {
        stream.next();
        continue;
      }
      state.quote = null;
      return "string";
    }
    if (ch == "&" && /^\s*$/.test(stream.string.slice(stream.pos))) {
      // Continued onto the next line.
      stream.skipToEnd();
      return "string";
    }
  }
  state.quote = null;
  return "string";
}

function tokenFortran(stream, state) {
  if (stream.sol()) {
    state.defAfterColons = false;
    if (state.quote && stream.match(/^\s*&/)) return tokenString(stream, state);
    // Fixed-form comment lines: a star, or a C followed by wide space.
    if (!state.quote && (stream.match(/^\*/) || stream.match(/^[cC](?:\s{2,}|\s*$)/))) {
      stream.skipToEnd();
      return "comment";
    }
    if (stream.match(/^\s*#\s*[a-z]+/)) {
      stream.skipToEnd();
      return "meta";
    }
  }
  if (state.quote) return tokenString(stream, state);
  if (stream.eatSpace()) return null;
  var ch = stream.peek();
  if (ch == "!") {
    // OpenMP and OpenACC directives live in comments.
    var directive = stream.match(/^!\$(?:omp|acc)\b/i);
    stream.skipToEnd();
    return directive ? "meta" : "comment";
  }
  if (ch == "\"" || ch == "'") {
    stream.next();
    state.quote = ch;
    return tokenString(stream, state);
  }
  if (stream.match(/^[bBoOzZ](?:'[\da-fA-F]+'|"[\da-fA-F]+")/)) return "number";
  if (ch == ".") {
    if (stream.match(/^\.(?:true|false)\.(?:_\w+)?/i)) return "atom";
    if (stream.match(/^\.(?:and|or|not|eqv|neqv|eq|ne|lt|le|gt|ge|[a-z]+)\./i)) return "operator";
  }
  if (stream.match(/^(?:\d+(?:\.(?![a-zA-Z]+\.)\d*)?|\.\d+)(?:[eEdDqQ][+-]?\d+)?(?:_\w+)?/)) return "number";
  if (/[A-Za-z]/.test(ch)) {
    stream.eatWhile(/\w/);
    var word = stream.current().toLowerCase();
    var last = state.lastWord;
    state.lastWord = word;
    if (state.defNext) {
      state.defNext = false;
      return "def";
    }
    if (types[word] === true) return "type";
    if (keywords[word] === true) {
      if (defining[word] === true && last != "end" && !(word == "module" && last == "procedure")) state.defNext = true;
      if (word == "type" && last != "end" && last != "select" && !/^\s*\(/.test(stream.string.slice(stream.pos))) {
        // A derived type: "type name" or "type, attributes :: name".
        if (stream.string.indexOf("::", stream.pos) >= 0) state.defAfterColons = true;
        else state.defNext = true;
      }
      return "keyword";
    }
    if (builtins[word] === true) return "builtin";
    return "variable";
  }
  if (stream.match(/^(?:\*\*|\/\/|==|\/=|<=|>=|=>|::|[+\-*\/=<>%:])/)) {
    state.defNext = state.defAfterColons && stream.current() == "::";
    if (state.defNext) state.defAfterColons = false;
    return "operator";
  }
  stream.next();
  state.defNext = false;
  if (/[()\[\]]/.test(ch)) return "bracket";
  return null;
}

export var fortran = {
  name: "fortran",
  startState: function () {
    return { quote: null, defNext: false, defAfterColons: false, lastWord: "" };
  },
  token: tokenFortran,
  languageData: { commentTokens: { line: "!" } }
};
