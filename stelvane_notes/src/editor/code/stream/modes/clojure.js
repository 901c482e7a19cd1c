// Clojure (and ClojureScript, edn): special forms and core macros at the
// head of a list, core functions called there, keywords (:kw ::kw), characters, strings
// across lines, regex literals, numbers (ratios, radix, big), reader macros
// and metadata, ; comments and #_ discards; the name after def, defn and
// the like is the one being defined.

function words(s) {
  var set = {};
  var list = s.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

var specials = words("def if do let quote var fn loop recur throw try catch finally monitor-enter " +
  "monitor-exit new set! . .. -> ->> as-> cond-> cond->> some-> some->> and or when when-not " +
  "when-let when-some when-first if-let if-not if-some cond condp case let fn letfn binding doseq " +
  "dotimes for while doto defn defn- defmacro defmulti defmethod defonce defprotocol defrecord " +
  "deftype definterface defstruct extend-type extend-protocol reify proxy ns import require use " +
  "refer in-ns comment declare delay future lazy-seq locking assert with-open with-redefs " +
  "with-local-vars time io! sync dosync memfn gen-class");
var defining = words("def defn defn- defmacro defmulti defmethod defonce defprotocol defrecord deftype " +
  "definterface defstruct ns declare");
var core = words("+ - * / = == not= < > <= >= inc dec max min mod rem quot zero? pos? neg? even? odd? " +
  "nil? some? true? false? number? string? keyword? symbol? map? vector? seq? fn? coll? empty? " +
  "str name keyword symbol list vector hash-map hash-set sorted-map set vec seq first second rest " +
  "next last butlast cons conj concat assoc assoc-in dissoc get get-in update update-in contains? " +
  "keys vals count nth take drop take-while drop-while map mapv mapcat filter filterv remove reduce " +
  "reduce-kv into apply partial comp identity constantly juxt complement every? some not-any? range " +
  "repeat repeatedly iterate cycle interleave interpose partition partition-by group-by frequencies " +
  "sort sort-by reverse distinct flatten merge merge-with select-keys zipmap println print prn pr " +
  "printf format atom deref reset! swap! ref alter agent send slurp spit re-find re-matches re-seq " +
  "re-pattern subs split-at split-with not type class instance? ex-info ex-data meta with-meta " +
  "vary-meta doall dorun realized? force");
var atoms = words("nil true false");
var charNames = "newline|space|tab|formfeed|backspace|return|u[0-9a-fA-F]{4}|o[0-7]{1,3}";
var charRe = new RegExp("^\\\\(?:" + charNames + "|.)");
var symbolRe = /^[^\s,()\[\]{}"`;@^\\~']+/;

function tokenBase(stream, state) {
  if (stream.eatSpace()) return null;
  if (stream.eat(",")) return null;
  var ch = stream.peek();
  var head = state.head;
  state.head = false;

  if (ch === ";") { stream.skipToEnd(); return "comment"; }
  if (stream.match(/^#_/)) return "comment";
  if (ch === '"') { stream.next(); state.mode = "string"; return tokenString(stream, state); }
  if (stream.match(/^#"/)) { state.mode = "regex"; return tokenString(stream, state); }
  if (stream.match(charRe)) return "string-2";

  if (ch === "(" || ch === "[" || ch === "{") {
    stream.next();
    if (ch === "(") state.head = true;
    return "bracket";
  }
  if (stream.match(/^#(?:\{|\(|\?@?\(|::?[\w.\-]*\{)/)) {
    if (stream.current().charAt(stream.current().length - 1) === "(") state.head = true;
    return "meta";
  }
  if (ch === ")" || ch === "]" || ch === "}") { stream.next(); state.def = false; return "bracket"; }
  if (stream.match(/^(?:\^|#\^|#'|#=|~@|[`'~@])/)) { state.head = head; return "meta"; }
  if (stream.match(/^##(?:Inf|-Inf|NaN)/)) return "number";
  if (stream.match(/^#[A-Za-z][\w.\-]*(?:\/[\w.\-]+)?/)) return "meta";

  if (stream.match(/^[+\-]?(?:0[xX][0-9a-fA-F]+N?|\d+[rR][0-9a-zA-Z]+|\d+\/\d+|\d+(?:\.\d*)?(?:[eE][+\-]?\d+)?[MN]?)(?=[\s,()\[\]{}"]|$)/))
    return "number";
  if (stream.match(/^::?[^\s,()\[\]{}"`;@^\\~']+/)) return "atom";
  if (stream.match(/^%(?:\d+|&)?/)) return "variable-2";

  var sym = stream.match(symbolRe);
  if (sym) {
    var w = sym[0];
    if (state.def) { state.def = false; return "def"; }
    if (atoms[w] === true) return "atom";
    if (head && specials[w] === true) {
      if (defining[w] === true) state.def = true;
      return "keyword";
    }
    if (head && core[w] === true) return "builtin";
    if (/^[A-Z]/.test(w)) return "type";
    return "variable";
  }
  stream.next();
  return null;
}

// Strings and regex literals run until their closing quote, across lines.
function tokenString(stream, state) {
  var style = state.mode === "regex" ? "string-2" : "string";
  while (!stream.eol()) {
    var ch = stream.next();
    if (ch === '"') { state.mode = null; return style; }
    if (ch === "\\") stream.next();
  }
  return style;
}

export var clojure = {
  name: "clojure",
  startState: function () { return { mode: null, head: false, def: false }; },
  token: function (stream, state) {
    if (state.mode) return tokenString(stream, state);
    return tokenBase(stream, state);
  },
  languageData: { commentTokens: { line: ";;" } }
};
