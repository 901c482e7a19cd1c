// IDL, the interactive data language: case-blind keywords and library
// routines, ; comments, '' and "" strings with doubled quotes, numbers with
// their type suffixes and 'FF'x / "17 forms, !system variables and
// .executive commands and @batch files.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

function has(set, word) {
  return set.hasOwnProperty(word) && set[word] === true;
}

var keywords = words("and begin break case common compile_opt continue do else end endcase endelse endfor " +
  "endforeach endif endrep endswitch endwhile eq for foreach forward_function function ge goto gt if inherits le " +
  "lt mod ne not of on_ioerror or pro repeat switch then until while xor");
var builtins = words("abs acos alog alog10 array_equal asin atan bytarr byte ceil complex cos cosh dblarr " +
  "dcomplex double execute exp fft file_search findgen fix float floor fltarr help indgen intarr keyword_set " +
  "lindgen long lonarr max mean median min n_elements n_params obj_new obj_destroy obj_valid openr openw openu " +
  "close free_lun get_lun plot oplot contour surface image print printf read readf reform replicate reverse " +
  "round shift sin sinh size sort sqrt stddev strarr string strjoin strlen strlowcase strmid strpos strsplit " +
  "strtrim strupcase tan tanh total transpose uniq where widget_base widget_button widget_control xmanager " +
  "ptr_new ptr_free ptr_valid isa hash list dictionary orderedhash message on_error catch systime tic toc " +
  "return stop strcompress strcmp stregex file_lines file_test dialog_pickfile call_procedure call_function");
var defKeywords = words("pro function");
var number = /^(?:0[xX][\da-fA-F]+|(?:\d+(?:\.\d*)?|\.\d+)(?:[eEdD][+-]?\d+)?)(?:ull|ul|ll|us|u|b|s|l|d|e)?(?![\w])/i;

function tokenString(quote) {
  return function (stream, state) {
    while (!stream.eol()) {
      var ch = stream.next();
      if (ch == quote) {
        if (stream.eat(quote)) continue;
        state.tokenize = null;
        return "string";
      }
    }
    state.tokenize = null;
    return "string";
  };
}

export var idl = {
  name: "idl",
  startState: function () {
    return { tokenize: null, prevDef: false };
  },
  token: function (stream, state) {
    if (state.tokenize) return state.tokenize(stream, state);
    if (stream.sol() && stream.match(/^\s*(?:\.[A-Za-z]\w*|@)/)) {
      stream.skipToEnd();
      return "meta";
    }
    if (stream.eatSpace()) return null;
    var wasDef = state.prevDef;
    state.prevDef = false;
    var ch = stream.peek();
    if (ch == ";") {
      stream.skipToEnd();
      return "comment";
    }
    if (stream.match(/^'[\da-fA-F]+'[xX]/) || stream.match(/^'[0-7]+'[oO]/) || stream.match(/^'[01]+'[bB]/) ||
        stream.match(/^"[0-7]+(?:ull|ul|ll|us|u|b|s|l)?(?!["\w])/i))
      return "number";
    if (ch == "'" || ch == '"') {
      stream.next();
      state.tokenize = tokenString(ch);
      return state.tokenize(stream, state);
    }
    if (/\d/.test(ch) || (ch == "." && stream.match(/^\.\d/, false))) {
      if (stream.match(number)) return "number";
    }
    if (ch == "!" && stream.match(/^![A-Za-z_]\w*/)) return "variable-2";
    if (stream.match(/^[A-Za-z_][\w$]*/)) {
      var word = stream.current().toLowerCase();
      if (has(keywords, word)) {
        if (has(defKeywords, word)) state.prevDef = true;
        return "keyword";
      }
      if (wasDef) return "def";
      if (has(builtins, word)) return "builtin";
      return "variable";
    }
    stream.next();
    if (ch == "$" && stream.match(/^\s*(?:;.*)?$/, false)) return "meta";
    if (/[+\-*\/^#<>=~?:&|]/.test(ch)) {
      stream.eatWhile(/[+\-*\/^#<>=~&|]/);
      return "operator";
    }
    return null;
  },
  languageData: { commentTokens: { line: ";" } }
};
