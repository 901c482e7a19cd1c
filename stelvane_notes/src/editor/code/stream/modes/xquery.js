// XQuery: keywords, variables, function declarations and calls, atomic type
// names, strings with entity and character references, numbers, nested
// (: comments :), pragmas, and direct XML constructors (tags, attributes,
// element content with enclosed {expressions}, XML comments, CDATA).

function words(s) {
  var set = {};
  var list = s.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var keywords = words("xquery version encoding module namespace declare import schema default element function " +
  "option ordering ordered unordered boundary-space preserve strip copy-namespaces inherit no-inherit no-preserve " +
  "base-uri construction collation variable external context item decimal-format for let where order by stable " +
  "ascending descending empty greatest least return some every satisfies in at as typeswitch switch case if then " +
  "else or and div idiv mod union intersect except instance of treat castable cast to is eq ne lt le gt ge text " +
  "node document attribute comment processing-instruction namespace-node schema-element schema-attribute " +
  "document-node empty-sequence try catch group count allowing window tumbling sliding start end only when " +
  "previous next validate lax strict type map array private updating insert delete replace value rename into " +
  "before after first last with copy modify transform");
var axes = words("child descendant attribute self descendant-or-self following-sibling following parent ancestor " +
  "preceding-sibling preceding ancestor-or-self namespace");

var nameRe = /^[A-Za-z_\u00c0-\uffff][\w.\-\u00c0-\uffff]*(:[A-Za-z_\u00c0-\uffff][\w.\-\u00c0-\uffff]*)?/;
var xmlName = /^[A-Za-z_:\u00c0-\uffff][\w.:\-\u00c0-\uffff]*/;

function top(state) {
  return state.stack[state.stack.length - 1];
}

function push(state, kind, extra) {
  var frame = { kind: kind, name: "", quote: "", depth: 0 };
  if (extra) Object.assign(frame, extra);
  state.stack.push(frame);
  return frame;
}

function readComment(stream, state) {
  while (!stream.eol()) {
    if (stream.match("(:")) {
      state.comment++;
    } else if (stream.match(":)")) {
      state.comment--;
      if (state.comment == 0) break;
    } else {
      stream.next();
    }
  }
  return "comment";
}

// A quoted string in code; doubled quotes and references stay inside.
function readString(stream, frame, state) {
  while (!stream.eol()) {
    var ch = stream.next();
    if (ch == frame.quote) {
      if (stream.peek() == frame.quote) {
        stream.next();
      } else {
        state.stack.pop();
        break;
      }
    }
  }
  return "string";
}

// Does a direct constructor start here ("<name" then attributes or ">")?
function startsTag(stream) {
  return stream.match(/^<[A-Za-z_][\w.:\-]*(\s+[A-Za-z_][\w.:\-]*\s*=|\s*\/?>|\s*$)/, false) != null;
}

function tokenCode(stream, state, frame) {
  if (stream.eatSpace()) return null;
  var ch = stream.peek();
  if (stream.match("(:")) {
    state.comment = 1;
    return readComment(stream, state);
  }
  if (stream.match("(#")) {
    if (stream.skipTo("#)")) stream.pos += 2;
    else stream.skipToEnd();
    return "meta";
  }
  if (ch == '"' || ch == "'") {
    stream.next();
    return readString(stream, push(state, "string", { quote: ch }), state);
  }
  if (stream.match(/^``\[/)) {
    push(state, "template", {});
    return "string";
  }
  if (ch == "<" && stream.match("<!--")) {
    push(state, "xmlcomment", {});
    return readXmlComment(stream, state);
  }
  if (ch == "<" && startsTag(stream)) {
    stream.next();
    stream.match(xmlName);
    push(state, "tag", { name: stream.current().slice(1) });
    return "tag";
  }
  if (ch == "{") {
    stream.next();
    frame.depth++;
    return "bracket";
  }
  if (ch == "}") {
    stream.next();
    if (frame.depth > 0) {
      frame.depth--;
    } else if (state.stack.length > 1) {
      // The end of an enclosed expression inside a constructor.
      state.stack.pop();
    }
    return "bracket";
  }
  if (stream.match(/^\$/)) {
    stream.match(nameRe);
    return "variable";
  }
  if (stream.match(/^\d+(\.\d*)?([eE][+-]?\d+)?/) || stream.match(/^\.\d+([eE][+-]?\d+)?/)) return "number";
  if (stream.match(nameRe)) {
    var w = stream.current();
    if (state.declaring) {
      state.declaring = false;
      return "def";
    }
    if (stream.match(/^::/, false) && axes[w] === true) return "qualifier";
    if (/^xs:/.test(w)) return "type";
    if (w == "function" && state.lastWord == "declare") state.declaring = true;
    state.lastWord = w;
    if (keywords[w] === true && !stream.match(/^\s*(:=|\()/, false)) return "keyword";
    if (keywords[w] === true && (w == "if" || w == "typeswitch" || w == "switch" || w == "element" ||
        w == "attribute" || w == "text" || w == "node" || w == "comment" || w == "document-node" ||
        w == "item" || w == "empty-sequence" || w == "map" || w == "array" || w == "processing-instruction"))
      return "keyword";
    if (stream.match(/^\s*\(/, false)) return "variable callee";
    return null;
  }
  if (stream.match(/^@[A-Za-z_*]/, false)) {
    stream.next();
    if (!stream.eat("*")) stream.match(nameRe);
    return "attribute";
  }
  if (stream.match(/^(\/\/|:=|!=|<=|>=|<<|>>|=>|\|\||::|[=<>+\-*\/|!?])/)) return "operator";
  stream.next();
  return null;
}

function readXmlComment(stream, state) {
  if (stream.skipTo("-->")) {
    stream.pos += 3;
    state.stack.pop();
  } else {
    stream.skipToEnd();
  }
  return "comment";
}

function tokenTag(stream, state, frame) {
  if (stream.eatSpace()) return null;
  if (stream.match("/>")) {
    state.stack.pop();
    return "tag";
  }
  if (stream.eat(">")) {
    frame.kind = "content";
    return "tag";
  }
  if (stream.match(xmlName)) return "attribute";
  if (stream.eat("=")) return null;
  var ch = stream.peek();
  if (ch == '"' || ch == "'") {
    stream.next();
    push(state, "attr", { quote: ch });
    return readAttr(stream, state, top(state));
  }
  stream.next();
  return "error";
}

// An attribute value; {expr} inside is code.
function readAttr(stream, state, frame) {
  while (!stream.eol()) {
    var ch = stream.peek();
    if (ch == "{") {
      if (stream.match("{{")) continue;
      if (stream.pos > stream.start) return "string";
      stream.next();
      push(state, "code", {});
      return "bracket";
    }
    stream.next();
    if (ch == frame.quote) {
      if (stream.peek() == frame.quote) {
        stream.next();
      } else {
        state.stack.pop();
        break;
      }
    }
  }
  return "string";
}

function tokenContent(stream, state, frame) {
  if (stream.match("</")) {
    stream.match(xmlName);
    stream.eatSpace();
    stream.eat(">");
    state.stack.pop();
    return "tag";
  }
  if (stream.match("<!--")) {
    push(state, "xmlcomment", {});
    return readXmlComment(stream, state);
  }
  if (stream.match("<![CDATA[")) {
    push(state, "cdata", {});
    return readCdata(stream, state);
  }
  if (stream.match("<?")) {
    if (stream.skipTo("?>")) stream.pos += 2;
    else stream.skipToEnd();
    return "meta";
  }
  if (stream.peek() == "<") {
    stream.next();
    stream.match(xmlName);
    push(state, "tag", { name: stream.current().slice(1) });
    return "tag";
  }
  if (stream.match("{{") || stream.match("}}")) return null;
  if (stream.eat("{")) {
    push(state, "code", {});
    return "bracket";
  }
  if (stream.match(/^&(#x[0-9a-fA-F]+|#\d+|[A-Za-z]+);/)) return "atom";
  stream.next();
  stream.eatWhile(/[^<{}&]/);
  return null;
}

function readCdata(stream, state) {
  if (stream.skipTo("]]>")) {
    stream.pos += 3;
    state.stack.pop();
  } else {
    stream.skipToEnd();
  }
  return "string-2";
}

function readTemplate(stream, state) {
  // A string constructor: text up to ]`` with `{ expr }` parts.
  while (!stream.eol()) {
    if (stream.match(/^`\{/, false)) {
      if (stream.pos > stream.start) return "string";
      stream.pos += 2;
      push(state, "code", {});
      return "bracket";
    }
    if (stream.match("]``")) {
      state.stack.pop();
      return "string";
    }
    stream.next();
  }
  return "string";
}

export var xQuery = {
  name: "xquery",
  startState: function () {
    return { stack: [{ kind: "code", name: "", quote: "", depth: 0 }], comment: 0, declaring: false, lastWord: "" };
  },
  copyState: function (s) {
    var stack = [];
    for (var i = 0; i < s.stack.length; i++) stack.push(Object.assign({}, s.stack[i]));
    return { stack: stack, comment: s.comment, declaring: s.declaring, lastWord: s.lastWord };
  },
  token: function (stream, state) {
    if (state.comment > 0) return readComment(stream, state);
    var frame = top(state);
    if (!frame) {
      state.stack.push({ kind: "code", name: "", quote: "", depth: 0 });
      frame = top(state);
    }
    if (frame.kind == "string") return readString(stream, frame, state);
    if (frame.kind == "attr") return readAttr(stream, state, frame);
    if (frame.kind == "tag") return tokenTag(stream, state, frame);
    if (frame.kind == "content") return tokenContent(stream, state, frame);
    if (frame.kind == "xmlcomment") return readXmlComment(stream, state);
    if (frame.kind == "cdata") return readCdata(stream, state);
    if (frame.kind == "template") return readTemplate(stream, state);
    // An enclosed expression ends at its closing brace.
    if (frame.kind == "code" && state.stack.length > 1 && frame.depth == 0 && stream.peek() == "}") {
      stream.next();
      state.stack.pop();
      return "bracket";
    }
    return tokenCode(stream, state, frame);
  },
  languageData: { commentTokens: { block: { open: "(:", close: ":)" } } }
};
