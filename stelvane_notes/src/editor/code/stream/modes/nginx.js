// nginx configuration: directives and block directives, arguments
// (variables, numbers with size and time units, on/off, regular
// expressions after location and if matches), strings and # comments.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) set[list[i]] = true;
  return set;
}

function has(set, word) {
  return Object.prototype.hasOwnProperty.call(set, word);
}

// Directives that open a block of their own.
var blocks = words(
  "http server location upstream events stream mail if map geo types limit_except split_clients match " +
  "charset_map js_import perl_set"
);
var atoms = words("on off auto");

function quoted(stream, state) {
  var escaped = false, ch;
  while ((ch = stream.next()) != null) {
    if (ch === state.quote && !escaped) {
      state.tok = "";
      return "string";
    }
    escaped = !escaped && ch === "\\";
  }
  return "string";
}

export var nginx = {
  name: "nginx",
  startState: function () {
    return { tok: "", quote: "", directive: true, regex: false, afterMatch: false };
  },
  token: function (stream, state) {
    if (state.tok === "string") return quoted(stream, state);
    if (stream.eatSpace()) return null;
    var ch = stream.peek();
    if (ch === "#") {
      stream.skipToEnd();
      return "comment";
    }
    if (ch === "\"" || ch === "'") {
      stream.next();
      state.tok = "string";
      state.quote = ch;
      state.directive = false;
      return quoted(stream, state);
    }
    if (ch === ";" || ch === "{" || ch === "}") {
      stream.next();
      state.directive = true;
      state.regex = false;
      return null;
    }
    if (ch === "$" && stream.match(/^\$(?:\{\w+\}|\w+)/)) {
      state.directive = false;
      return "variable-2";
    }
    if (state.directive) {
      state.directive = false;
      if (stream.match(/^[\w.\-]+/)) {
        var name = stream.current();
        if (name === "location" || name === "if") state.regex = name;
        // rewrite's first argument is a regular expression.
        if (name === "rewrite") state.afterMatch = true;
        return has(blocks, name) ? "keyword" : "property";
      }
    }
    if (state.regex && stream.match(/^(?:[~!]\*?|\^~|=|!=|-[fdex]|!-[fdex])(?=[\s(])/)) {
      state.afterMatch = stream.current().indexOf("~") >= 0;
      return "operator";
    }
    if (state.afterMatch) {
      state.afterMatch = false;
      if (stream.match(/^[^\s;{]+?(?=\)?\s*[{;]|\)?\s*$|\s)/)) return "string-2";
    }
    if (ch === "@" && stream.match(/^@[\w-]+/)) return "variable-3";
    if (ch === "(" || ch === ")") {
      stream.next();
      return null;
    }
    if (stream.match(/^\d[\d.:]*(?:k|K|m|M|g|G|ms|s|h|d|w|y)?(?=[\s;{)]|$)/)) return "number";
    if (stream.match(/^[^\s;{}"'$#()]+/)) return has(atoms, stream.current()) ? "atom" : null;
    stream.next();
    return null;
  },
  languageData: { commentTokens: { line: "#" } }
};
