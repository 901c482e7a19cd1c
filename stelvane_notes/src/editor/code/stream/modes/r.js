// R: reserved words and constants, common base functions, names bound to a
// function or a \(x) lambda, `quoted names`, list and slot access ($, @),
// ... and ..1, numbers with L and i suffixes and hexadecimal forms, %op%
// operators, comments, and quoted and raw r"(...)" strings, which carry
// across lines.

function words(list) {
  var set = {};
  var parts = list.split(" ");
  for (var i = 0; i < parts.length; i++) if (parts[i]) set[parts[i]] = true;
  return set;
}

var keywords = words("if else repeat while function for in next break");
var atoms = words("TRUE FALSE NULL Inf NaN NA NA_integer_ NA_real_ NA_character_ NA_complex_ T F");
var builtins = words(
  "return library require source c list vector matrix array data.frame factor print cat paste paste0 format sprintf " +
  "length names nrow ncol dim seq seq_len seq_along rep sum mean median min max range abs sqrt exp log round " +
  "apply lapply sapply vapply mapply tapply Map Reduce Filter do.call is.na is.null identical all any which " +
  "unique sort order rev head tail stop warning message tryCatch invisible missing match.arg switch stopifnot " +
  "new setClass setGeneric setMethod UseMethod NextMethod environment local with within subset merge rbind " +
  "cbind nchar substr strsplit gsub sub grepl regmatches toupper tolower as.numeric as.integer as.character " +
  "as.logical as.factor numeric character logical integer"
);

function top(state) {
  return state.stack.length ? state.stack[state.stack.length - 1] : null;
}

function tokenString(stream, state, entry) {
  if (entry.close) {
    if (stream.skipTo(entry.close)) {
      stream.match(entry.close);
      state.stack.pop();
    } else stream.skipToEnd();
    return "string";
  }
  while (!stream.eol()) {
    var ch = stream.next();
    if (ch === "\\") stream.next();
    else if (ch === entry.quote) {
      state.stack.pop();
      break;
    }
  }
  return entry.quote === "`" ? "variable" : "string";
}

var closeOf = { "(": ")", "[": "]", "{": "}" };

function tokenBase(stream, state) {
  if (stream.eatSpace()) return null;
  var ch = stream.peek();
  if (ch === "#") {
    stream.skipToEnd();
    return "comment";
  }
  var raw = stream.match(/^[rR](["'])(-*)([(\[{])/);
  if (raw) {
    var rawEntry = { kind: "str", quote: raw[1], close: closeOf[raw[3]] + raw[2] + raw[1] };
    state.stack.push(rawEntry);
    return tokenString(stream, state, rawEntry);
  }
  if (ch === '"' || ch === "'" || ch === "`") {
    stream.next();
    var entry = { kind: "str", quote: ch, close: null };
    state.stack.push(entry);
    return tokenString(stream, state, entry);
  }
  if (/\d/.test(ch) || (ch === "." && stream.match(/^\.\d/, false))) {
    stream.match(/^(?:0[xX](?:[0-9a-fA-F]+\.?[0-9a-fA-F]*)(?:[pP][-+]?\d+)?|(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)[Li]?/);
    return "number";
  }
  if (stream.match(/^\.\.(?:\.|\d+)/)) return "variable-2";
  if (ch === "%") {
    if (stream.match(/^%[^%\s]*%/)) return "operator";
  }
  var word = stream.match(/^(?:[A-Za-z\u00a1-\uffff]|\.(?!\d))[\w.\u00a1-\uffff]*/);
  if (word) {
    var w = word[0];
    if (state.lastText === "$" || state.lastText === "@") return "property";
    if (keywords[w] === true) return "keyword";
    if (atoms[w] === true) return "atom";
    if (stream.match(/^\s*(?:<<?-|=)\s*(?:function\b|\\\()/, false)) return "def";
    if (state.lastText === "::" || state.lastText === ":::") return "variable-3";
    if (builtins[w] === true) return "builtin";
    if (stream.match(/^\s*=(?!=)/, false) && state.depth > 0) return "attribute";
    return "variable";
  }
  if (stream.match(/^\\(?=\s*\()/)) return "keyword";
  if (stream.match(/^(?:<<-|->>|<-|->|\|>|:::|::|==|!=|<=|>=|&&|\|\||[-+*\/^~!&|<>=:?$@\\])/)) return "operator";
  stream.next();
  if (ch === "(" || ch === "[") state.depth++;
  else if ((ch === ")" || ch === "]") && state.depth > 0) state.depth--;
  return null;
}

export var r = {
  name: "r",
  startState: function () {
    return { stack: [], lastText: null, depth: 0 };
  },
  copyState: function (s) {
    return { stack: s.stack.slice(), lastText: s.lastText, depth: s.depth };
  },
  token: function (stream, state) {
    var entry = top(state);
    if (entry) return tokenString(stream, state, entry);
    var from = stream.pos;
    var style = tokenBase(stream, state);
    var text = stream.string.slice(from, stream.pos);
    if (!/^\s*$/.test(text) && style !== "comment") state.lastText = text;
    return style;
  },
  languageData: { commentTokens: { line: "#" } }
};
