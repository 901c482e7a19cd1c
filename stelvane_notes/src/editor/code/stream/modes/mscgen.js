// Message sequence charts: the bracketed chart language, its terse variant
// without attribute lists (labels after a colon), and the extension with
// inline expressions (alt, loop, ...). Keywords, options, attributes, arcs,
// entities, strings, numbers and the three comment forms.

function words(s) {
  var set = {};
  var list = s.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

// Arcs, longest first so that "<<=>>" is not read as "<<".
var arcs = /^(<<=>>|<<>>|<=>>|<<=>|<->|<=>|<:>|=>>|<<=|->|=>|>>|:>|<-|<=|<<|<:|-x|x-|-X|X-|\.\.\.|---|\|\|\||--|==|\.\.|::|=)/;

function chartMode(name, extra) {
  var keywords = words("msc box abox rbox note " + (extra.keywords || ""));
  var options = words("hscale width arcgradient wordwraparcs wordwrapentities watermark " + (extra.options || ""));
  var attributes = words("label idurl id url linecolor linecolour textcolor textcolour textbgcolor textbgcolour " +
    "arclinecolor arclinecolour arctextcolor arctextcolour arctextbgcolor arctextbgcolour arcskip " +
    (extra.attributes || ""));
  var atoms = words("true false on off auto");

  return {
    name: name,
    startState: function () {
      return { comment: false, inList: false, label: false };
    },
    token: function (stream, state) {
      if (state.comment) {
        if (stream.skipTo("*/")) {
          stream.pos += 2;
          state.comment = false;
        } else {
          stream.skipToEnd();
        }
        return "comment";
      }
      if (stream.eatSpace()) return null;
      var ch = stream.peek();
      if (ch == "#" || stream.match("//", false)) {
        stream.skipToEnd();
        return "comment";
      }
      if (stream.match("/*")) {
        state.comment = true;
        if (stream.skipTo("*/")) {
          stream.pos += 2;
          state.comment = false;
        } else {
          stream.skipToEnd();
        }
        return "comment";
      }
      if (ch == '"') {
        stream.next();
        var c;
        while ((c = stream.next()) != null) {
          if (c == "\\") stream.next();
          else if (c == '"') break;
        }
        return "string";
      }
      if (extra.colonLabels && state.label) {
        // The terse form's label runs to the end of the statement.
        stream.eatWhile(/[^;,{}"]/);
        state.label = false;
        return "string";
      }
      if (ch == "[") {
        stream.next();
        state.inList = true;
        return "bracket";
      }
      if (ch == "]") {
        stream.next();
        state.inList = false;
        return "bracket";
      }
      if (ch == "{" || ch == "}") {
        stream.next();
        return "bracket";
      }
      if (stream.match(/^\d+(\.\d+)?/)) return "number";
      if (extra.colonLabels && ch == ":" && !stream.match(/^::|^:>/, false)) {
        stream.next();
        state.label = true;
        return "operator";
      }
      if (stream.match(/^[A-Za-z_][\w]*/)) {
        var w = stream.current();
        var lower = w.toLowerCase();
        if ((lower == "x") && stream.match(/^-/, false)) {
          stream.next();
          return "operator";
        }
        if (atoms[lower] === true && !stream.match(/^\s*[-=<>:]/, false)) return "atom";
        if (state.inList && attributes[lower] === true) return "attribute";
        if (options[lower] === true && stream.match(/^\s*=/, false)) return "attribute";
        if (keywords[lower] === true) return "keyword";
        return "variable";
      }
      if (stream.match(arcs)) return "operator";
      if (ch == "*") {
        stream.next();
        return "variable-2";
      }
      stream.next();
      return null;
    },
    languageData: { commentTokens: { line: "#", block: { open: "/*", close: "*/" } } }
  };
}

var inlineWords = "alt else opt break par seq strict neg critical ignore consider assert loop ref exc";

export var mscgen = chartMode("mscgen", {});
export var xu = chartMode("xu", { keywords: inlineWords, attributes: "title activate deactivate", options: "title" });
export var msgenny = chartMode("msgenny", { keywords: inlineWords, colonLabels: true, options: "title" });
