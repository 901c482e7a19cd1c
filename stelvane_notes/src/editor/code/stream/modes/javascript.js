// JavaScript, TypeScript, JSON and JSON-LD: keywords, declared names,
// properties, strings, template literals with ${...}, regular expressions,
// numbers, comments and decorators. One maker reads all four.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) set[list[i]] = true;
  return set;
}

function has(set, word) {
  return Object.prototype.hasOwnProperty.call(set, word);
}

var jsKeywords = words(
  "break case catch class const continue debugger default delete do else export extends finally for " +
  "function if import in instanceof new return super switch this throw try typeof var void while with " +
  "yield let static async await enum"
);
var tsKeywords = words(
  "type interface namespace module declare abstract implements private protected public readonly " +
  "keyof infer is asserts unique override satisfies as"
);
var tsTypes = words("string number boolean any unknown never void object symbol bigint undefined");
var atoms = words("true false null undefined NaN Infinity");
var jsonldKeywords = words(
  "@base @container @context @direction @graph @id @import @included @index @json @language @list " +
  "@nest @none @prefix @propagate @protected @reverse @set @type @value @version @vocab"
);
// Words after which an expression (so a regular expression) may start.
var exprKeywords = words(
  "case delete do else in instanceof new return throw typeof void yield await of extends"
);
var declKeywords = words("var let const");
var defKeywords = words("function class");
var tsDefKeywords = words("interface type enum namespace");

function makeJavaScript(conf) {
  var json = !!(conf.json || conf.jsonld);
  var ts = !!conf.typescript;

  function top(state) {
    return state.stack.length ? state.stack[state.stack.length - 1] : "";
  }

  function quoted(stream, state) {
    var quote = state.quote, escaped = false, ch;
    while ((ch = stream.next()) != null) {
      if (ch === quote && !escaped) {
        state.tok = "base";
        state.expr = false;
        if (json && stream.match(/^\s*:/, false)) {
          return conf.jsonld && has(jsonldKeywords, stream.current().slice(1, -1)) ? "meta" : "property";
        }
        if (conf.jsonld && has(jsonldKeywords, stream.current().slice(1, -1))) return "meta";
        return "string";
      }
      escaped = !escaped && ch === "\\";
    }
    // A backslash at the end of the line carries the string on.
    if (!escaped) state.tok = "base";
    return "string";
  }

  function template(stream, state) {
    var escaped = false, ch;
    while ((ch = stream.next()) != null) {
      if (!escaped && ch === "`") {
        state.tok = "base";
        state.expr = false;
        return "string-2";
      }
      if (!escaped && ch === "$" && stream.eat("{")) {
        state.stack.push("t");
        state.tok = "base";
        state.expr = true;
        return "string-2";
      }
      escaped = !escaped && ch === "\\";
    }
    return "string-2";
  }

  function blockComment(stream, state) {
    if (stream.skipTo("*/")) {
      stream.pos += 2;
      state.tok = "base";
    } else {
      stream.skipToEnd();
    }
    return "comment";
  }

  function regexp(stream) {
    var inClass = false, escaped = false, ch;
    while ((ch = stream.next()) != null) {
      if (!escaped) {
        if (ch === "/" && !inClass) break;
        if (ch === "[") inClass = true;
        else if (ch === "]") inClass = false;
      }
      escaped = !escaped && ch === "\\";
    }
    stream.match(/^[dgimsuvy]+/);
    return "string-2";
  }

  // Whether a colon here starts a type: after a parameter, a member of an
  // interface, type or class body, a declared name, or a parameter list.
  function typePlace(state) {
    var t = top(state), after = state.wordAfter;
    if (state.last === "p)") return true;
    if (state.last !== "word") return false;
    if (state.decl === state.stack.length && (after === "keyword" || after === ",")) return true;
    if (t === "p" || t === "(") return after === "(" || after === "," || after === "keyword";
    if (t === "i") return after === "{" || after === ";" || after === "," || after === "keyword" || after === "";
    return false;
  }

  function word(stream, state, text) {
    var last = state.last;
    state.last = "word";
    state.wordAfter = last;
    if (state.prop) {
      state.prop = false;
      state.expr = false;
      return "property";
    }
    if (json) {
      state.expr = false;
      return text === "true" || text === "false" || text === "null" ? "atom" : null;
    }
    if (has(atoms, text)) {
      state.expr = false;
      return "atom";
    }
    if (ts && state.typeNext) {
      state.typeNext = false;
      state.expr = false;
      return "type";
    }
    var keyword = has(jsKeywords, text) ||
      (ts && has(tsKeywords, text) && (text !== "type" || stream.match(/^\s+[A-Za-z_$][\w$]*\s*[=<]/, false)));
    if (text === "of" && state.forHead) keyword = true;
    if ((text === "get" || text === "set") && stream.match(/^\s+[\w$#]+\s*\(/, false)) keyword = true;
    if ((text === "from" || text === "as") && state.imp) keyword = true;
    if (keyword && last === "." ) keyword = false;
    if (keyword) {
      state.expr = has(exprKeywords, text) || !(text === "this" || text === "super");
      if (has(declKeywords, text)) {
        state.defNext = true;
        state.decl = state.stack.length;
      } else if (has(defKeywords, text) || (ts && has(tsDefKeywords, text))) {
        state.defNext = true;
        if (text === "interface" || text === "class" || text === "type") state.body = true;
        if (text === "function") state.fnHead = true;
      } else if (text === "for") {
        state.forHead = true;
      } else if (text === "import" || text === "export") {
        state.imp = true;
      }
      state.last = "keyword";
      return "keyword";
    }
    state.expr = false;
    if (ts && has(tsTypes, text)) return "type";
    if (state.defNext) {
      state.defNext = false;
      return "def";
    }
    if (top(state) === "p" && (last === "(" || last === ",")) return "def";
    if (top(state) === "{" && (last === "{" || last === ",") && stream.match(/^\s*:(?!:)/, false)) return "property";
    var member = top(state) === "i" && (last === "{" || last === ";" || last === "," || last === "keyword" ||
      last === "" || last === ")");
    if (member && stream.match(/^\s*\??:/, false)) return "property";
    // A method of a class or interface, its parameters defined with it.
    if (member && stream.match(/^\s*(?:<[^>]*>\s*)?\(/, false)) {
      state.fnHead = true;
      return "def";
    }
    return "variable";
  }

  function base(stream, state) {
    var ch = stream.peek();
    if (ch === "#" && stream.pos === 0 && stream.match("#!")) {
      stream.skipToEnd();
      return "meta";
    }
    if (ch === "\"" || ch === "'") {
      stream.next();
      state.tok = "string";
      state.quote = ch;
      state.last = "value";
      return quoted(stream, state);
    }
    if (ch === "`" && !json) {
      stream.next();
      state.tok = "template";
      state.last = "value";
      return template(stream, state);
    }
    if (/\d/.test(ch) || (ch === "." && stream.match(/^\.\d/, false)) || (json && ch === "-" && stream.match(/^-[\d.]/, false))) {
      if (ch === "-") stream.next();
      if (!stream.match(/^0[xX][\da-fA-F_]+n?|^0[oO][0-7_]+n?|^0[bB][01_]+n?/))
        stream.match(/^(?:\d[\d_]*(?:\.[\d_]*)?|\.\d[\d_]*)(?:[eE][+-]?\d[\d_]*)?n?/);
      state.expr = false;
      state.last = "value";
      return "number";
    }
    if (ch === "/") {
      if (stream.match("//")) {
        stream.skipToEnd();
        return "comment";
      }
      if (stream.match("/*")) {
        state.tok = "comment";
        return blockComment(stream, state);
      }
      if (state.expr && !json) {
        stream.next();
        state.expr = false;
        state.last = "value";
        return regexp(stream);
      }
    }
    if (/[A-Za-z_$\u00a1-\uffff]/.test(ch)) {
      stream.match(/^[A-Za-z_$\u00a1-\uffff][\w$\u00a1-\uffff]*/);
      return word(stream, state, stream.current());
    }
    if (!json && ch === "@" && stream.match(/^@[A-Za-z_$][\w$]*(?:\.[A-Za-z_$][\w$]*)*/)) return "meta";
    if (!json && ch === "#" && stream.match(/^#[A-Za-z_$][\w$]*/)) {
      state.expr = false;
      state.last = "word";
      if (state.prop) {
        state.prop = false;
        return "property";
      }
      return "variable-2";
    }
    stream.next();
    if (json) return null;
    if (ch === "." || (ch === "?" && stream.peek() === "." && !/\d/.test(stream.string.charAt(stream.pos + 1)))) {
      if (ch === "?") stream.next();
      if (stream.match("..")) {
        state.expr = true;
        state.last = "op";
        return "operator";
      }
      state.prop = true;
      state.last = ".";
      return null;
    }
    if (ch === "(" || ch === "[" || ch === "{") {
      state.stack.push(ch === "(" && state.fnHead ? "p" : ch === "{" && state.body ? "i" : ch);
      if (ch === "{") state.body = false;
      state.fnHead = false;
      if (ch === "{") state.forHead = false;
      state.defNext = false;
      state.expr = true;
      state.last = ch;
      return null;
    }
    if (ch === ")" || ch === "]" || ch === "}") {
      var open = state.stack.length ? state.stack.pop() : "";
      if (state.decl > state.stack.length) state.decl = -1;
      state.expr = false;
      state.last = ")";
      if (open === "p" && ts && stream.match(/^\s*:/, false)) state.typeNext = true;
      if (open === "t") {
        state.tok = "template";
        return "string-2";
      }
      if (open === "p") state.last = "p)";
      return null;
    }
    if (ch === ";" || ch === ",") {
      if (ch === ";") {
        state.decl = -1;
        state.imp = false;
        state.defNext = false;
        state.body = false;
      } else if (state.decl === state.stack.length) {
        state.defNext = true;
      }
      state.expr = true;
      state.last = ch;
      return null;
    }
    if (/[+\-*%=<>!&|\^~?:\/]/.test(ch)) {
      if (ch === "?" && stream.peek() === ":") stream.next();
      else stream.eatWhile(/[+\-*%=<>!&|\^~?\/]/);
      if (ts && (stream.current() === ":" || stream.current() === "?:") && typePlace(state)) state.typeNext = true;
      state.expr = true;
      state.last = "op";
      return "operator";
    }
    state.expr = true;
    state.last = ch;
    return null;
  }

  return {
    name: conf.name,
    startState: function () {
      return {
        tok: "base", quote: "", stack: [], last: "", expr: true, prop: false, defNext: false, decl: -1,
        fnHead: false, forHead: false, imp: false, typeNext: false, wordAfter: "", body: false
      };
    },
    copyState: function (s) {
      var c = {};
      for (var k in s) c[k] = s[k];
      c.stack = s.stack.slice(0);
      return c;
    },
    token: function (stream, state) {
      if (state.tok === "comment") return blockComment(stream, state);
      if (state.tok === "string") return quoted(stream, state);
      if (state.tok === "template") return template(stream, state);
      if (stream.eatSpace()) return null;
      return base(stream, state);
    },
    languageData: json ? {} : { commentTokens: { line: "//", block: { open: "/*", close: "*/" } } }
  };
}

export var javascript = makeJavaScript({ name: "javascript" });
export var json = makeJavaScript({ name: "json", json: true });
export var jsonld = makeJavaScript({ name: "json-ld", jsonld: true });
export var typescript = makeJavaScript({ name: "typescript", typescript: true });
