// Pug templates: tags with class and id shorthands and attribute lists,
// keywords (doctype, include, extends, block, mixin, if, each, case...),
// mixin calls, buffered and unbuffered code, #{...} interpolation (read as
// JavaScript), piped and block text, filters and // comments with their
// indented blocks.

import { javascript } from "./javascript.js";

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) set[list[i]] = true;
  return set;
}

function has(set, word) {
  return Object.prototype.hasOwnProperty.call(set, word);
}

// Keywords whose line goes on as code.
var codeKeywords = words("if else unless while case when each for");
var plainKeywords = words("default yield");

function freshJs(state) {
  state.js = javascript.startState(2);
}

function jsDone(state) {
  return state.js.stack.length === 0 && state.js.tok === "base";
}

// Text with interpolation: #{expr}, !{expr}, #[tag ...].
function text(stream, state) {
  if (stream.match(/^[#!]\{/)) {
    freshJs(state);
    state.inner.push("interp:" + state.mode);
    state.mode = "interp";
    return "variable-2";
  }
  if (stream.match("#[")) {
    state.inner.push("tag:" + state.mode);
    state.mode = "start";
    return "variable-2";
  }
  if (state.inner.length && state.inner[state.inner.length - 1].indexOf("tag:") === 0 && stream.peek() === "]") {
    stream.next();
    state.mode = state.inner.pop().slice(4);
    return "variable-2";
  }
  if (stream.match(/^\\[#!]/)) return null;
  if (!stream.match(/^[^#!\]\\]+/)) stream.next();
  return null;
}

function js(stream, state) {
  return javascript.token(stream, state.js);
}

function attrs(stream, state) {
  if (state.mode === "attrValue") {
    if (jsDone(state)) {
      if (stream.match(/^\s*[,)]/, false) || (!state.js.expr && stream.match(/^\s+(?=[\w@:\[\]().#-]+\s*(?:!?=|[,)]|\s|$))/))) {
        state.mode = "attrs";
        if (stream.current().length) return null;
      }
    }
    if (state.mode === "attrValue") return js(stream, state);
  }
  if (stream.eatSpace()) return null;
  var ch = stream.peek();
  if (ch === ")") {
    stream.next();
    state.mode = "tag";
    return null;
  }
  if (ch === ",") {
    stream.next();
    return null;
  }
  if (stream.match(/^!?=/)) {
    freshJs(state);
    state.mode = "attrValue";
    return "operator";
  }
  if (ch === "\"" || ch === "'") {
    // A quoted attribute name.
    stream.next();
    stream.skipTo(ch) ? stream.next() : stream.skipToEnd();
    return "attribute";
  }
  if (stream.match(/^[^\s=!,()'"]+/)) return "attribute";
  stream.next();
  return null;
}

// What follows a tag name: shorthands, attributes, then code, a block or text.
function afterTag(stream, state) {
  if (stream.match(/^\.[\w-]+/)) return "qualifier";
  if (stream.match(/^#[\w-]+/)) return "builtin";
  if (stream.eat("(")) {
    state.mode = "attrs";
    return null;
  }
  if (stream.match("&attributes")) {
    state.mode = "code";
    freshJs(state);
    return "keyword";
  }
  if (stream.match(/^\.\s*$/)) {
    // A script's text block is code.
    if (state.script) {
      state.block = "code";
      state.blockIndent = state.indent;
      state.js = null;
      return null;
    }
    state.block = "text";
    state.blockIndent = state.indent;
    state.mode = "text";
    return null;
  }
  if (stream.match(/^:\s+/)) {
    state.mode = "start";
    return null;
  }
  if (stream.match(/^!?=/)) {
    state.mode = "code";
    freshJs(state);
    return "operator";
  }
  if (stream.eat("/")) return null;
  state.mode = "text";
  if (stream.eatSpace()) return null;
  return text(stream, state);
}

function lineStart(stream, state) {
  if (stream.eatSpace()) return null;
  var ch = stream.peek();
  if (stream.match(/^\/\/-?/)) {
    stream.skipToEnd();
    state.block = "comment";
    state.blockIndent = state.indent;
    return "comment";
  }
  if (ch === "|") {
    stream.next();
    state.mode = "text";
    return "operator";
  }
  if (ch === "<") {
    state.mode = "text";
    return text(stream, state);
  }
  if (stream.match(/^-\s*$/)) {
    state.block = "code";
    state.blockIndent = state.indent;
    freshJs(state);
    return "operator";
  }
  if (stream.match(/^(?:-|!?=)(?=\s|$)/)) {
    state.mode = "code";
    freshJs(state);
    return "operator";
  }
  if (stream.match(/^\+[\w-]+/)) {
    state.mode = "tag";
    if (stream.peek() === "(") {
      state.mode = "code";
      freshJs(state);
    }
    return "variable";
  }
  if (stream.match(/^:[\w-]+/)) {
    state.mode = "tag";
    return "atom";
  }
  if (stream.match(/^doctype\b/)) {
    state.mode = "meta";
    return "meta";
  }
  if (stream.match(/^(?:include|extends)\b/)) {
    state.mode = "path";
    return "keyword";
  }
  if (stream.match(/^(?:block|append|prepend)\b/)) {
    state.mode = "blockName";
    return "keyword";
  }
  if (stream.match(/^mixin\b/)) {
    state.mode = "mixinName";
    return "keyword";
  }
  var word = stream.match(/^[A-Za-z][\w-]*/, false);
  if (word && has(codeKeywords, word[0]) && !stream.match(/^[\w-]+[.#(:=]/, false)) {
    stream.match(/^[A-Za-z][\w-]*/);
    state.mode = "code";
    freshJs(state);
    return "keyword";
  }
  if (word && has(plainKeywords, word[0]) && stream.match(/^[\w-]+\s*$/, false)) {
    stream.skipToEnd();
    return "keyword";
  }
  if (stream.match(/^[A-Za-z][\w-]*(?::[\w-]+)?/)) {
    state.mode = "tag";
    state.script = stream.current() === "script";
    return "tag";
  }
  if (ch === "." || ch === "#" || ch === "&") {
    state.mode = "tag";
    state.script = false;
    return afterTag(stream, state);
  }
  state.mode = "text";
  return text(stream, state);
}

export var pug = {
  name: "pug",
  startState: function () {
    return { mode: "start", block: "", blockIndent: 0, indent: 0, js: null, inner: [], script: false };
  },
  copyState: function (s) {
    return {
      mode: s.mode, block: s.block, blockIndent: s.blockIndent, indent: s.indent,
      js: s.js ? javascript.copyState(s.js) : null, inner: s.inner.slice(0), script: s.script
    };
  },
  token: function (stream, state) {
    if (stream.sol()) {
      state.indent = stream.indentation();
      if (state.block && state.indent <= state.blockIndent && !stream.match(/^\s*$/, false)) state.block = "";
      var carried = state.mode === "attrs" || state.mode === "attrValue" ||
        (state.js && (state.mode === "code" || state.mode === "interp") && !jsDone(state));
      if (!carried) {
        state.mode = state.block === "text" ? "text" : state.block === "code" ? "code" : "start";
        state.inner = [];
        if (state.block === "code" && !state.js) freshJs(state);
      }
    }
    if (state.block === "comment") {
      stream.skipToEnd();
      return "comment";
    }
    var mode = state.mode;
    if (mode === "interp") {
      if (jsDone(state) && stream.peek() === "}") {
        stream.next();
        state.mode = state.inner.pop().slice(7);
        return "variable-2";
      }
      return js(stream, state);
    }
    if (mode === "code") {
      if (!state.js) freshJs(state);
      return js(stream, state);
    }
    if (mode === "attrs" || mode === "attrValue") return attrs(stream, state);
    if (mode === "text") return text(stream, state);
    if (mode === "tag") return afterTag(stream, state);
    if (stream.eatSpace()) return null;
    if (mode === "meta") {
      stream.skipToEnd();
      return "meta";
    }
    if (mode === "path") {
      if (stream.match(/^:[\w-]+/)) return "atom";
      stream.skipToEnd();
      return "string";
    }
    if (mode === "blockName") {
      state.mode = "text";
      if (stream.match(/^(?:append|prepend)\b/)) {
        state.mode = "blockName";
        return "keyword";
      }
      stream.match(/^[\w-]+/) || stream.next();
      return "def";
    }
    if (mode === "mixinName") {
      state.mode = "code";
      freshJs(state);
      state.js.fnHead = true;
      if (stream.match(/^[\w-]+/)) return "def";
    }
    return lineStart(stream, state);
  },
  languageData: { commentTokens: { line: "//-" } }
};
