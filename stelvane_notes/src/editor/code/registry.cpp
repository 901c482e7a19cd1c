/*
 * Turns the language word on a markdown code fence into a language object that can parse or
 * tokenise the code. The work has two steps: languageNameOf maps an info string to a canonical
 * name through the alias table, and languageNamed looks that name up in a registry built on first
 * use. The two tables are joined only by the spelling of the canonical name, so a row in one must
 * match the other exactly, including case. The registry takes grammar languages first, then native
 * line modes, then script-hosted modes for names still free. Languages that are also nested inside
 * others come from one shared set, which must be built before the registry.
 */
#include "stelvane_notes/src/editor/code/registry.h"

#include "stelvane_notes/src/editor/code/grammars/cpp.h"
#include "stelvane_notes/src/editor/code/grammars/css.h"
#include "stelvane_notes/src/editor/code/grammars/go.h"
#include "stelvane_notes/src/editor/code/grammars/html.h"
#include "stelvane_notes/src/editor/code/grammars/java.h"
#include "stelvane_notes/src/editor/code/grammars/javascript.h"
#include "stelvane_notes/src/editor/code/grammars/jinja.h"
#include "stelvane_notes/src/editor/code/grammars/json.h"
#include "stelvane_notes/src/editor/code/grammars/less.h"
#include "stelvane_notes/src/editor/code/grammars/liquid.h"
#include "stelvane_notes/src/editor/code/grammars/php.h"
#include "stelvane_notes/src/editor/code/grammars/python.h"
#include "stelvane_notes/src/editor/code/grammars/rust.h"
#include "stelvane_notes/src/editor/code/grammars/sass.h"
#include "stelvane_notes/src/editor/code/grammars/sql.h"
#include "stelvane_notes/src/editor/code/grammars/vue.h"
#include "stelvane_notes/src/editor/code/grammars/wast.h"
#include "stelvane_notes/src/editor/code/grammars/xml.h"
#include "stelvane_notes/src/editor/code/grammars/yaml.h"
#include "stelvane_notes/src/editor/code/lezer/lr_language.h"
#include "stelvane_notes/src/editor/code/lezer/nesting.h"
#include "stelvane_notes/src/editor/code/markdown_code.h"
#include "stelvane_notes/src/editor/code/stream/clike_mode.h"
#include "stelvane_notes/src/editor/code/stream/js/js.h"
#include "stelvane_notes/src/editor/code/stream/js_mode.h"
#include "stelvane_notes/src/editor/code/stream/ruby_mode.h"
#include "stelvane_notes/src/editor/code/stream/shell_mode.h"
#include "stelvane_notes/src/editor/code/stream/small_modes.h"
#include "stelvane_notes/src/editor/code/stream/swift_mode.h"

#include <QHash>

#include <vector>

namespace stelvane::notes::code {

namespace {

using lr::LrLanguage;
using lr::MountRule;
using stream::StreamLanguage;
namespace g = grammars;

// ---- fence names

struct AliasRow {
    const char *name;
    std::vector<const char *> aliases; // empty: the name in lower case
};

// Searched in row order; every alias in lower case.
const std::vector<AliasRow> &aliasRows() {
    // Row order decides between rows whose aliases both occur inside one word, because resolve
    // returns the first hit. Moving a row can therefore change what an inexact fence name means,
    // while exact names stay unaffected as long as no alias appears in two rows.
    static const std::vector<AliasRow> rows = {
        {"C", {}}, {"C++", {"cpp", "c++"}}, {"CQL", {"cassandra", "cql"}}, {"CSS", {}}, {"Go", {}},
        {"HTML", {"xhtml", "html"}}, {"Java", {}}, {"JavaScript", {"ecmascript", "js", "node", "javascript"}},
        {"Jinja", {}}, {"JSON", {"json5", "json"}}, {"JSX", {}}, {"LESS", {}}, {"Liquid", {}},
        {"MariaDB SQL", {}}, {"Markdown", {}}, {"MS SQL", {}}, {"MySQL", {}}, {"PHP", {}}, {"PLSQL", {}},
        {"PostgreSQL", {}}, {"Python", {}}, {"Rust", {}}, {"Sass", {}}, {"SCSS", {}}, {"SQL", {}},
        {"SQLite", {}}, {"TSX", {}}, {"TypeScript", {"ts", "typescript"}}, {"WebAssembly", {}},
        {"XML", {"rss", "wsdl", "xsd", "xml"}}, {"YAML", {"yml", "yaml"}},
        // the script-hosted rows, in their table's order
        {"APL", {}}, {"PGP", {"asciiarmor", "pgp"}}, {"ASN.1", {}}, {"Asterisk", {}}, {"Brainfuck", {}},
        {"Cobol", {}}, {"C#", {"csharp", "cs", "c#"}}, {"Clojure", {}}, {"ClojureScript", {}},
        {"Closure Stylesheets (GSS)", {}}, {"CMake", {}}, {"CoffeeScript", {"coffee", "coffee-script", "coffeescript"}},
        {"Common Lisp", {"lisp", "common lisp"}}, {"Cypher", {}}, {"Cython", {}}, {"Crystal", {}}, {"D", {}},
        {"Dart", {}}, {"diff", {}}, {"Dockerfile", {}}, {"DTD", {}}, {"Dylan", {}}, {"EBNF", {}}, {"ECL", {}},
        {"edn", {}}, {"Eiffel", {}}, {"Elm", {}}, {"Erlang", {}}, {"Esper", {}}, {"Factor", {}}, {"FCL", {}},
        {"Forth", {}}, {"Fortran", {}}, {"F#", {"fsharp", "f#"}}, {"Gas", {}}, {"Gherkin", {}}, {"Groovy", {}},
        {"Haskell", {}}, {"Haxe", {}}, {"HXML", {}}, {"HTTP", {}}, {"IDL", {}}, {"JSON-LD", {"jsonld", "json-ld"}},
        {"Julia", {}}, {"Kotlin", {}}, {"LiveScript", {"ls", "livescript"}}, {"Lua", {}}, {"mIRC", {}},
        {"Mathematica", {}}, {"Modelica", {}}, {"MUMPS", {}}, {"Mbox", {}}, {"Nginx", {}}, {"NSIS", {}},
        {"NTriples", {}}, {"Objective-C", {"objective-c", "objc", "objective-c"}},
        {"Objective-C++", {"objective-c++", "objc++", "objective-c++"}}, {"OCaml", {}}, {"Octave", {}}, {"Oz", {}},
        {"Pascal", {}}, {"Perl", {}}, {"Pig", {}}, {"PowerShell", {}},
        {"Properties files", {"ini", "properties", "properties files"}}, {"ProtoBuf", {}}, {"Pug", {"jade", "pug"}},
        {"Puppet", {}}, {"Q", {}}, {"R", {"rscript", "r"}}, {"RPM Changes", {}}, {"RPM Spec", {}},
        {"Ruby", {"jruby", "macruby", "rake", "rb", "rbx", "ruby"}}, {"SAS", {}}, {"Scala", {}}, {"Scheme", {}},
        {"Shell", {"bash", "sh", "zsh", "shell"}}, {"Sieve", {}}, {"Smalltalk", {}}, {"Solr", {}}, {"SML", {}},
        {"SPARQL", {"sparul", "sparql"}}, {"Spreadsheet", {"excel", "formula", "spreadsheet"}}, {"Squirrel", {}},
        {"Stylus", {}}, {"Swift", {}}, {"sTeX", {}}, {"LaTeX", {"tex", "latex"}}, {"SystemVerilog", {}},
        {"Tcl", {}}, {"Textile", {}}, {"TiddlyWiki", {}}, {"Tiki wiki", {}}, {"TOML", {}}, {"Troff", {}},
        {"TTCN", {}}, {"TTCN_CFG", {}}, {"Turtle", {}}, {"Web IDL", {}}, {"VB.NET", {}}, {"VBScript", {}},
        {"Velocity", {}}, {"Verilog", {}}, {"VHDL", {}}, {"XQuery", {}}, {"Yacas", {}}, {"Z80", {}},
        {"MscGen", {}}, {"Xù", {}}, {"MsGenny", {}}, {"Vue", {}}, {"Angular Template", {}},
    };
    return rows;
}

// The decoded form of an AliasRow. Its alias list is never empty: a row without listed aliases
// receives its own name in lower case.
struct Row {
    QString name;
    QStringList aliases;
};

// Decodes the alias table once, on the first call, and hands out the same vector afterwards, so
// resolve compares ready-made strings. Names are read as UTF-8 because one of them, "Xù", is not
// ASCII.
const std::vector<Row> &rows() {
    static const std::vector<Row> out = [] {
        std::vector<Row> r;
        for (const AliasRow &a : aliasRows()) {
            Row row{QString::fromUtf8(a.name), {}};
            // The lower-case name is added only when no alias is listed. A row with its own list
            // must repeat it there, as JSON does with "json5" and "json"; otherwise the plain name
            // would no longer match exactly.
            if (a.aliases.empty())
                row.aliases.push_back(row.name.toLower());
            for (const char *alias : a.aliases)
                row.aliases.push_back(QString::fromUtf8(alias));
            r.push_back(std::move(row));
        }
        return r;
    }();
    return out;
}

// One word character, as the pattern \w reads it.
bool isWordChar(QChar c) {
    // Only ASCII letters, digits and the underscore count, so an accented letter next to a short
    // alias is treated as a separator.
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// Whether alias occurs in word where it counts: anywhere for long aliases;
// for one or two letters only enclosed by non-word characters.
bool occursIn(const QString &word, const QString &alias) {
    const qsizetype at = word.indexOf(alias);
    if (at < 0)
        return false;
    if (alias.size() > 2)
        return true;
    // A short alias needs a real character on both sides, so the start or end of the word does not
    // count as a border. In "{.js}" the alias "js" sits at 2 and ends before 4, with '.' and '}'
    // around it, and it counts. In "js2" it starts at 0 and does not.
    const qsizetype after = at + alias.size();
    return at > 0 && after < word.size() && !isWordChar(word[at - 1]) && !isWordChar(word[after]);
}

// Plain-text fences name no language (they would otherwise contain "tex").
bool isPlainTextWord(const QString &word) {
    return word == QLatin1String("text") || word == QLatin1String("plaintext");
}

// Takes the text up to the first whitespace, lower-cased, and tries it against the aliases in two
// passes, exact and then by containment. "Python {linenos}" is looked up as "python". An empty
// string, or one that begins with whitespace, gives an empty word and names no language.
std::optional<QString> resolve(const QString &info) {
    qsizetype end = 0;
    while (end < info.size() && !info[end].isSpace())
        ++end;
    const QString word = info.left(end).toLower();
    if (word.isEmpty())
        return std::nullopt;
    // The exact pass has to finish over all rows before containment is tried. "javascript"
    // contains "java", and the Java row comes before the JavaScript row, so a single mixed pass
    // would answer Java.
    for (const Row &row : rows())
        if (row.aliases.contains(word))
            return row.name;
    if (isPlainTextWord(word))
        return std::nullopt;
    // Lets decorated or extended names still find a language: "python3" contains "python" and
    // "jsonc" contains "json". The first row that fits wins.
    for (const Row &row : rows())
        for (const QString &alias : row.aliases)
            if (occursIn(word, alias))
                return row.name;
    return std::nullopt;
}

// ---- languages

std::shared_ptr<const LrLanguage> lrLanguage(LrLanguage::ParserFactory factory, MountRule mount = {}) {
    return std::make_shared<const LrLanguage>(std::move(factory), std::move(mount));
}

// Languages that are registered by name and also nested in others, so that both uses refer to one
// object. Members are initialised in declaration order and later ones read earlier ones:
// htmlNesting needs the script and style languages, and both HTML languages need htmlNesting.
// Reordering the members would make an initialiser read a pointer that does not exist yet.
struct Shared {
    std::shared_ptr<const LrLanguage> javascript = lrLanguage([] { return g::javascriptParser(); });
    std::shared_ptr<const LrLanguage> typescript = lrLanguage([] { return g::typescriptParser(); });
    std::shared_ptr<const LrLanguage> jsx = lrLanguage([] { return g::jsxParser(); });
    std::shared_ptr<const LrLanguage> tsx = lrLanguage([] { return g::tsxParser(); });
    std::shared_ptr<const LrLanguage> css = lrLanguage([] { return g::cssParser(); });
    std::shared_ptr<const LrLanguage> expression = singleExpression();
    // The languages are passed by position, so their order here must follow the order
    // HtmlNesting::Languages expects. All of them have the same pointer type, and the compiler
    // would accept a swapped pair.
    std::shared_ptr<const lr::HtmlNesting> htmlNesting = std::make_shared<const lr::HtmlNesting>(lr::HtmlNesting::Languages{
        javascript, typescript, jsx, tsx, singleExpression(), css, lrLanguage([] { return g::cssStylesParser(); })});
    // Both HTML languages use the same nesting object and differ only in the parser they start
    // from.
    std::shared_ptr<const LrLanguage> html = lrLanguage([] { return g::htmlParser(); }, lr::HtmlNesting::rule(htmlNesting));
    std::shared_ptr<const LrLanguage> htmlInMarkdown =
        lrLanguage([] { return g::htmlNoMatchParser(); }, lr::HtmlNesting::rule(htmlNesting));

    // Static, so member initialisers can call it without depending on any other member. Each call
    // makes a new language object; the one held in expression is separate from the one given to
    // htmlNesting.
    static std::shared_ptr<const LrLanguage> singleExpression() {
        return lrLanguage([] { return g::javascriptParser().configure(std::nullopt, QStringLiteral("SingleExpression")); });
    }
};

// Built on the first call and kept until the program ends. Since buildRegistry calls this while
// the registry is being initialised, nothing in Shared may call registry() in turn: that would
// re-enter a static that is still under construction.
const Shared &shared() {
    static const Shared s;
    return s;
}

// A line mode written in the mode script language: (name, module, export, isFactory).
struct ScriptRow {
    const char *name;
    const char *module; // null: the name in lower case, export likewise
    const char *exportName;
    // Passed on unchanged to stream::loadJsMode. ASN.1 is the one row that sets it.
    bool isFactory;
};

// Several rows may draw on one module, as Clojure, ClojureScript and edn do with the same export.
// Rows whose name is already registered natively, such as C# or Lua, are skipped by buildRegistry,
// so editing them has no effect while the native entry exists.
const std::vector<ScriptRow> &scriptRows() {
    static const std::vector<ScriptRow> out = {
        {"APL", nullptr, nullptr, false}, {"PGP", "asciiarmor", "asciiArmor", false},
        {"ASN.1", "asn1", "asn1", true}, {"Asterisk", nullptr, nullptr, false},
        {"Brainfuck", nullptr, nullptr, false}, {"Cobol", nullptr, nullptr, false},
        {"C#", "clike", "csharp", false}, {"Clojure", nullptr, nullptr, false},
        {"ClojureScript", "clojure", "clojure", false}, {"Closure Stylesheets (GSS)", "css", "gss", false},
        {"CMake", nullptr, nullptr, false}, {"CoffeeScript", "coffeescript", "coffeeScript", false},
        {"Common Lisp", "commonlisp", "commonLisp", false}, {"Cypher", nullptr, nullptr, false},
        {"Cython", "python", "cython", false}, {"Crystal", nullptr, nullptr, false}, {"D", nullptr, nullptr, false},
        {"Dart", "clike", "dart", false}, {"diff", nullptr, nullptr, false},
        {"Dockerfile", "dockerfile", "dockerFile", false}, {"DTD", nullptr, nullptr, false},
        {"Dylan", nullptr, nullptr, false}, {"EBNF", nullptr, nullptr, false}, {"ECL", nullptr, nullptr, false},
        {"edn", "clojure", "clojure", false}, {"Eiffel", nullptr, nullptr, false}, {"Elm", nullptr, nullptr, false},
        {"Erlang", nullptr, nullptr, false}, {"Esper", "sql", "esper", false}, {"Factor", nullptr, nullptr, false},
        {"FCL", nullptr, nullptr, false}, {"Forth", nullptr, nullptr, false}, {"Fortran", nullptr, nullptr, false},
        {"F#", "mllike", "fSharp", false}, {"Gas", nullptr, nullptr, false}, {"Gherkin", nullptr, nullptr, false},
        {"Groovy", nullptr, nullptr, false}, {"Haskell", nullptr, nullptr, false}, {"Haxe", nullptr, nullptr, false},
        {"HXML", "haxe", "hxml", false}, {"HTTP", nullptr, nullptr, false}, {"IDL", nullptr, nullptr, false},
        {"JSON-LD", "javascript", "jsonld", false}, {"Julia", nullptr, nullptr, false},
        {"Kotlin", "clike", "kotlin", false}, {"LiveScript", "livescript", "liveScript", false},
        {"Lua", nullptr, nullptr, false}, {"mIRC", nullptr, nullptr, false}, {"Mathematica", nullptr, nullptr, false},
        {"Modelica", nullptr, nullptr, false}, {"MUMPS", nullptr, nullptr, false}, {"Mbox", nullptr, nullptr, false},
        {"Nginx", nullptr, nullptr, false}, {"NSIS", nullptr, nullptr, false}, {"NTriples", nullptr, nullptr, false},
        {"Objective-C", "clike", "objectiveC", false}, {"Objective-C++", "clike", "objectiveCpp", false},
        {"OCaml", "mllike", "oCaml", false}, {"Octave", nullptr, nullptr, false}, {"Oz", nullptr, nullptr, false},
        {"Pascal", nullptr, nullptr, false}, {"Perl", nullptr, nullptr, false}, {"Pig", nullptr, nullptr, false},
        {"PowerShell", "powershell", "powerShell", false}, {"Properties files", "properties", "properties", false},
        {"ProtoBuf", nullptr, nullptr, false}, {"Pug", nullptr, nullptr, false}, {"Puppet", nullptr, nullptr, false},
        {"Q", nullptr, nullptr, false}, {"R", nullptr, nullptr, false}, {"RPM Changes", "rpm", "rpmChanges", false},
        {"RPM Spec", "rpm", "rpmSpec", false}, {"Ruby", nullptr, nullptr, false}, {"SAS", nullptr, nullptr, false},
        {"Scala", "clike", "scala", false}, {"Scheme", nullptr, nullptr, false}, {"Shell", nullptr, nullptr, false},
        {"Sieve", nullptr, nullptr, false}, {"Smalltalk", nullptr, nullptr, false}, {"Solr", nullptr, nullptr, false},
        {"SML", "mllike", "sml", false}, {"SPARQL", nullptr, nullptr, false},
        {"Spreadsheet", nullptr, nullptr, false}, {"Squirrel", "clike", "squirrel", false},
        {"Stylus", nullptr, nullptr, false}, {"Swift", nullptr, nullptr, false}, {"sTeX", nullptr, nullptr, false},
        {"LaTeX", "stex", "stex", false}, {"SystemVerilog", "verilog", "verilog", false},
        {"Tcl", nullptr, nullptr, false}, {"Textile", nullptr, nullptr, false},
        {"TiddlyWiki", "tiddlywiki", "tiddlyWiki", false}, {"Tiki wiki", "tiki", "tiki", false},
        {"TOML", nullptr, nullptr, false}, {"Troff", nullptr, nullptr, false}, {"TTCN", nullptr, nullptr, false},
        {"TTCN_CFG", "ttcn-cfg", "ttcnCfg", false}, {"Turtle", nullptr, nullptr, false},
        {"Web IDL", "webidl", "webIDL", false}, {"VB.NET", "vb", "vb", false},
        {"VBScript", "vbscript", "vbScript", false}, {"Velocity", nullptr, nullptr, false},
        {"Verilog", nullptr, nullptr, false}, {"VHDL", nullptr, nullptr, false},
        {"XQuery", "xquery", "xQuery", false}, {"Yacas", nullptr, nullptr, false}, {"Z80", nullptr, nullptr, false},
        {"MscGen", nullptr, nullptr, false}, {"Xù", "mscgen", "xu", false}, {"MsGenny", "mscgen", "msgenny", false},
    };
    return out;
}

// Keeps the insertion order beside the hash because QHash iterates in no useful order, and
// registeredLanguages promises registration order.
struct Registry {
    QStringList order;
    QHash<QString, CodeLanguageRef> byName;
    // Does not look for duplicates. A second add under one name would list it twice in order while
    // the hash kept only the later language, so callers that may meet a taken name must check
    // byName first.
    void add(const QString &name, CodeLanguageRef language) {
        order.push_back(name);
        byName.insert(name, std::move(language));
    }
};

CodeLanguageRef streamLanguage(const QString &name, StreamLanguage::ModeFactory factory) {
    return std::make_shared<const StreamLanguage>(name, std::move(factory));
}

// Fills the registry in the order registeredLanguages reports. The sequence also sets precedence:
// the script rows come last and yield to any name registered before them.
Registry buildRegistry() {
    const Shared &s = shared();
    Registry r;
    // Shares its name with the namespace lr. Name lookup in front of :: ignores variables, so
    // lr::templateMounter below still reaches the namespace while lr(...) calls this lambda.
    auto lr = [&](const char *name, LrLanguage::ParserFactory factory, MountRule mount = {}) {
        r.add(QString::fromUtf8(name), lrLanguage(std::move(factory), std::move(mount)));
    };
    // These four are the very objects that the HTML nesting refers to, not fresh ones, so a script
    // fence and a script inside HTML use the same language.
    r.add(QStringLiteral("JavaScript"), s.javascript);
    r.add(QStringLiteral("TypeScript"), s.typescript);
    r.add(QStringLiteral("JSX"), s.jsx);
    r.add(QStringLiteral("TSX"), s.tsx);
    lr("JSON", [] { return g::jsonParser(); });
    r.add(QStringLiteral("CSS"), s.css);
    r.add(QStringLiteral("HTML"), s.html);
    // Template languages receive the full HTML language to mount, unlike PHP and Markdown, which
    // receive htmlInMarkdown.
    lr("Liquid", [] { return g::liquid::liquidParser(); }, lr::templateMounter(s.html));
    lr("Jinja", [] { return g::jinja::jinjaParser(); }, lr::templateMounter(s.html));
    {
        // Helper languages for Vue text and attributes. Neither is registered by name, so a fence
        // cannot ask for them; they are reached only through the mounter below. Each one mounts
        // the single-expression JavaScript language on the node type named here, and those node
        // names must match the grammar's spelling.
        auto textLanguage = lrLanguage([] { return g::vue::vueTextParser(); },
                                       lr::nodeMounter(QStringLiteral("InterpolationContent"), s.expression));
        auto attributeLanguage = lrLanguage([] { return g::vue::vueAttributeParser(); },
                                            lr::nodeMounter(QStringLiteral("AttributeScript"), s.expression));
        // Vue starts from the ordinary HTML parser, configured with "selfClosing", and hands its
        // mounter the shared HTML nesting together with the two helper languages.
        lr("Vue", [] { return g::htmlParser().configure(QStringLiteral("selfClosing")); },
           lr::vueMounter(s.htmlNesting, textLanguage, attributeLanguage));
    }
    lr("Python", [] { return g::python::pythonParser(); });
    lr("Rust", [] { return g::rust::rustParser(); });
    lr("Go", [] { return g::go::goParser(); });
    lr("Java", [] { return g::javaParser(); });
    // C and C++ use the same grammar but are separate language objects under separate names.
    lr("C", [] { return g::cpp::cppParser(); });
    lr("C++", [] { return g::cpp::cppParser(); });
    lr("PHP", [] { return g::php::phpParser(); }, lr::phpMounter(s.htmlInMarkdown));
    lr("XML", [] { return g::xml::xmlParser(); });
    lr("YAML", [] { return g::yaml::yamlParser(); });
    lr("WebAssembly", [] { return g::wastParser(); });
    lr("LESS", [] { return g::lessParser(); });
    lr("SCSS", [] { return g::scssParser(); });
    lr("Sass", [] { return g::sassParser(); });
    r.add(QStringLiteral("Markdown"), std::make_shared<const MarkdownCodeLanguage>(s.htmlInMarkdown));

    for (const char *dialect : {"SQL", "PostgreSQL", "MySQL", "MariaDB SQL", "MS SQL", "SQLite", "CQL", "PLSQL"}) {
        const QString name = QString::fromUtf8(dialect);
        // The lambda captures a QString copy of the dialect name, because the parser factory can
        // outlive the loop variable. The same string is the registered name and the argument that
        // selects the dialect.
        lr(dialect, [name] { return g::sql::sqlParser(name); });
    }

    // Registered ahead of the script rows. Each name here also appears in scriptRows, and the
    // contains check below is what keeps the native mode in place.
    const std::vector<std::pair<const char *, StreamLanguage::ModeFactory>> native = {
        {"C#", stream::csharpMode},     {"Kotlin", stream::kotlinMode}, {"Dart", stream::dartMode},
        {"Scala", stream::scalaMode},   {"Objective-C", stream::objectiveCMode}, {"Swift", stream::swiftMode},
        {"Ruby", stream::rubyMode},     {"Shell", stream::shellMode},   {"TOML", stream::tomlMode},
        {"diff", stream::diffMode},     {"Lua", stream::luaMode},       {"Properties files", stream::propertiesMode},
    };
    for (const auto &[name, factory] : native)
        r.add(QString::fromUtf8(name), streamLanguage(QString::fromUtf8(name), factory));

    for (const ScriptRow &row : scriptRows()) {
        const QString name = QString::fromUtf8(row.name);
        if (r.byName.contains(name))
            continue; // a native mode holds the name
        // A null field falls back to the lower-case name: Haskell gives module "haskell" and
        // export "haskell". Names that do not reduce this way spell both out, as Common Lisp does
        // with "commonlisp" and "commonLisp".
        const QString module = row.module ? QString::fromUtf8(row.module) : name.toLower();
        const QString exportName = row.exportName ? QString::fromUtf8(row.exportName) : name.toLower();
        const bool isFactory = row.isFactory;
        // Everything is captured by value, since the factory outlives the row's local strings.
        r.add(name, streamLanguage(name, [name, module, exportName, isFactory] {
                  // The check has to be installed before the load below, and one that is already
                  // set is left alone. wholeJavaScript uses shared() and not registry(), so it can
                  // run even while the registry is still being built.
                  if (!js::syntaxCheck)
                      js::syntaxCheck = wholeJavaScript;
                  return stream::loadJsMode(name, module, exportName, isFactory);
              }));
    }
    return r;
}

// The first call builds every entry; later calls return the same constant registry, so the set of
// languages is fixed for the life of the program.
const Registry &registry() {
    static const Registry r = buildRegistry();
    return r;
}

} // namespace

// An alias row alone does not register a language, so even a name returned by languageNameOf must
// be checked for a null result here.
CodeLanguageRef languageNamed(const QString &name) {
    return registry().byName.value(name);
}

QStringList registeredLanguages() {
    return registry().order;
}

std::optional<QString> languageNameOf(const QString &info) {
    // Misses are stored as well as hits, so an unknown word is not searched again. The key is the
    // whole info string, which means "js a" and "js b" take two entries. The hash is shared and
    // has no lock, so calls must not overlap between threads.
    static QHash<QString, std::optional<QString>> resolved;
    if (auto it = resolved.constFind(info); it != resolved.constEnd())
        return *it;
    std::optional<QString> name = resolve(info);
    // Bounds the cache by emptying it, with no tracking of age. The test runs before the insert:
    // at 500 entries it does not fire and the size becomes 501; the next miss clears the hash and
    // leaves one entry.
    if (resolved.size() > 500)
        resolved.clear();
    resolved.insert(info, name);
    return name;
}

CodeLanguageRef htmlInMarkdown() {
    return shared().htmlInMarkdown;
}

// Parses the text to the end in one blocking call with the shared JavaScript language, then scans
// the resulting records for an error node.
bool wholeJavaScript(const QString &text) {
    // The cast is unchecked. It relies on an LrLanguage starting work of type LrWork.
    auto work = std::static_pointer_cast<lr::LrWork>(shared().javascript->start(text));
    const Budget unlimited;
    // Starts at -1 so that the first round runs even though nothing has been parsed. After that, a
    // round that does not move parsedTo ends the loop, which keeps a stalled parse from spinning
    // forever.
    int before = -1;
    while (!work->done() && work->parsedTo() != before) {
        before = work->parsedTo();
        work->work(int(text.size()), unlimited);
    }
    // The cursor walks the records until it reaches the start of the buffer. Term 0 marks an error
    // node; records with a negative size are not counted as nodes and are passed over.
    for (lr::RecordCursor c = work->cursor(); !c.atStart(); c.next())
        if (c.term() == 0 && c.size() >= 0)
            return false;
    return true;
}

} // namespace stelvane::notes::code
