// GNU Octave: keywords with their end* forms, common built-in functions and
// constants, function and class names, numbers (hex, binary, imaginary),
// single-quoted strings and the transpose they share a quote with,
// double-quoted strings with escapes, % and # comments, %{ %} block comments
// across lines and the ... continuation.

function words(list) {
  var set = {};
  var parts = list.split(" ");
  for (var i = 0; i < parts.length; i++) if (parts[i]) set[parts[i]] = true;
  return set;
}

var keywords = words(
  "if elseif else end endif for endfor parfor endparfor while endwhile do until switch case otherwise endswitch " +
  "function endfunction return break continue try catch end_try_catch unwind_protect unwind_protect_cleanup " +
  "end_unwind_protect global persistent classdef endclassdef methods endmethods properties endproperties " +
  "events endevents enumeration endenumeration arguments endarguments spmd endspmd"
);
var atoms = words("true false pi e Inf inf NaN nan NA eps i j I J realmax realmin intmax intmin");
var builtins = words(
  "disp display printf fprintf sprintf error warning input keyboard zeros ones eye rand randn randi size numel " +
  "length ndims isempty sum prod cumsum max min abs sqrt exp log log2 log10 sin cos tan floor ceil round fix mod " +
  "rem any all find sort unique reshape repmat linspace cat horzcat vertcat cell cellfun arrayfun struct " +
  "fieldnames isfield num2str str2num str2double strcat strsplit strjoin strrep regexp regexprep upper lower " +
  "isnumeric ischar iscell isstruct islogical exist nargin nargout varargin varargout plot figure hold xlabel " +
  "ylabel title legend axis grid tic toc feval func2str str2func numel class isa double single int32 uint8 " +
  "logical char fopen fclose fgetl fread fwrite load save"
);

function tokenBlock(stream, state) {
  if (stream.match(/^\s*[%#]\}\s*$/)) {
    state.depth--;
    return "comment";
  }
  if (stream.match(/^\s*[%#]\{\s*$/)) {
    state.depth++;
    return "comment";
  }
  stream.skipToEnd();
  return "comment";
}

function tokenBase(stream, state) {
  var afterValue = state.value && stream.pos > 0 && !/\s/.test(stream.string.charAt(stream.pos - 1));
  if (stream.eatSpace()) return null;
  var ch = stream.peek();
  if (stream.sol() || stream.string.slice(0, stream.pos).trim() === "") {
    if (stream.match(/^[%#]\{\s*$/)) {
      state.depth = 1;
      return "comment";
    }
  }
  if (ch === "%" || ch === "#") {
    stream.skipToEnd();
    return "comment";
  }
  if (stream.match("...")) {
    stream.skipToEnd();
    return "comment";
  }
  if (ch === "'") {
    if (afterValue) {
      stream.next();
      return "operator";
    }
    stream.next();
    while (!stream.eol()) {
      if (stream.next() === "'") {
        if (stream.eat("'")) continue;
        return "string";
      }
    }
    return "string";
  }
  if (ch === '"') {
    stream.next();
    while (!stream.eol()) {
      var c = stream.next();
      if (c === "\\") stream.next();
      else if (c === '"') {
        if (stream.eat('"')) continue;
        return "string";
      }
    }
    return "string";
  }
  if (/\d/.test(ch) || (ch === "." && stream.match(/^\.\d/, false))) {
    stream.match(/^(?:0[xX][0-9a-fA-F]+|0[bB][01]+|(?:\d+(?:\.(?![*\/\\^'])\d*)?|\.\d+)(?:[eEdD][-+]?\d+)?)(?:[ijIJ](?!\w))?/);
    return "number";
  }
  var word = stream.match(/^[A-Za-z_][\w]*/);
  if (word) {
    var w = word[0];
    if (state.lastText === ".") return "property";
    if (keywords[w] === true) {
      if (w === "function" || w === "classdef") state.defining = true;
      return "keyword";
    }
    if (state.defining) {
      if (stream.match(/^\s*=/, false)) return "variable";
      if (stream.match(/^\s*[,\]]/, false) && state.inBracket) return "variable";
      state.defining = false;
      return "def";
    }
    if (atoms[w] === true) return "atom";
    if (builtins[w] === true) return "builtin";
    return "variable";
  }
  if (stream.match(/^(?:\.\^|\.\*|\.\/|\.\\|\.'|==|~=|!=|<=|>=|&&|\|\||\+\+|--|\+=|-=|\*=|\/=|\^=|[-+*\/\\^<>=&|!~:@])/)) {
    return "operator";
  }
  stream.next();
  if (ch === "[") state.inBracket = true;
  else if (ch === "]") state.inBracket = false;
  return null;
}

export var octave = {
  name: "octave",
  startState: function () {
    return { depth: 0, value: false, lastText: null, defining: false, inBracket: false };
  },
  token: function (stream, state) {
    if (stream.sol()) {
      state.value = false;
      state.defining = false;
      state.inBracket = false;
    }
    if (state.depth > 0) return tokenBlock(stream, state);
    var from = stream.pos;
    var style = tokenBase(stream, state);
    var text = stream.string.slice(from, stream.pos);
    if (/^\s*$/.test(text) || style === "comment") return style;
    state.lastText = text;
    state.value = style === "variable" || style === "number" || style === "atom" || style === "builtin" ||
      style === "property" || style === "def" || /^[)\]}]$/.test(text) || text === "'" || text === ".'" ||
      (style === "keyword" && text === "end");
    return style;
  },
  languageData: { commentTokens: { line: "%", block: { open: "%{", close: "%}" } } }
};
