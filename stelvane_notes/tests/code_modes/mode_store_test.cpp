/*
 * Runs the stored syntax modes and their regular expressions through the script interpreter and
 * the pattern engine and checks what comes out. One table of modules and exports drives both the
 * test that loads each mode and the test that compiles patterns built at run time; a generated
 * table supplies the literal patterns, and the remaining tests use short tables of their own. Load
 * failures, module runs and failed mode calls are kept outside the tests in shared records, so the
 * tests look them up by mode name or compare a count before and after a step.
 */
#include "stelvane_notes/src/editor/code/stream/js_mode.h"
#include "stelvane_notes/src/editor/code/stream/js/compile.h"
#include "stelvane_notes/src/editor/code/stream/js/js.h"
#include "stelvane_notes/src/editor/code/stream/js/regex_engine.h"
#include "stelvane_notes/tests/code_modes/mode_regexes.g.h"
#include "stelvane_notes/tests/code_stream/stream_test_util.h"

#include "stelvane_base/dev_log.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace stelvane::notes::code::stream {
namespace {


using testing::styledLines;
using testing::kModeRegexLiteralCount;
using testing::kModeRegexLiterals;
using testing::ModeRegexLiteral;

// One row is one module. The exports are split at spaces with empty parts skipped, so an empty
// string is a valid row: it gives no mode to load, yet the test of built patterns still loads that
// module because it uses only the module name.
struct StoreExport {
    const char *module;
    const char *exports; // space separated; "!" before a factory
};

// Every module with the mode objects it exports (the function exports that
// only build modes, and css's word tables, are left out).
const StoreExport kStoreExports[] = {
    {"apl", "apl"}, {"asciiarmor", "asciiArmor"}, {"asn1", "!asn1"}, {"asterisk", "asterisk"},
    {"brainfuck", "brainfuck"},
    {"clike", "c cpp java csharp scala kotlin shader nesC objectiveC objectiveCpp squirrel ceylon dart"},
    {"clojure", "clojure"}, {"cmake", "cmake"}, {"cobol", "cobol"}, {"coffeescript", "coffeeScript"},
    {"commonlisp", "commonLisp"}, {"crystal", "crystal"}, {"css", "css sCSS less gss"}, {"cypher", "cypher"},
    {"d", "d"}, {"diff", "diff"}, {"dockerfile", "dockerFile"}, {"dtd", "dtd"}, {"dylan", "dylan"},
    {"ebnf", "ebnf"}, {"ecl", "ecl"}, {"eiffel", "eiffel"}, {"elm", "elm"}, {"erlang", "erlang"},
    {"factor", "factor"}, {"fcl", "fcl"}, {"forth", "forth"}, {"fortran", "fortran"}, {"gas", "gas gasArm"},
    {"gherkin", "gherkin"}, {"groovy", "groovy"}, {"haskell", "haskell"}, {"haxe", "haxe hxml"},
    {"http", "http"}, {"idl", "idl"}, {"javascript", "javascript json jsonld typescript"}, {"julia", "julia"},
    {"livescript", "liveScript"}, {"lua", "lua"}, {"mathematica", "mathematica"}, {"mbox", "mbox"},
    {"mirc", "mirc"}, {"mllike", "oCaml fSharp sml"}, {"modelica", "modelica"}, {"mscgen", "mscgen msgenny xu"},
    {"mumps", "mumps"}, {"nginx", "nginx"}, {"nsis", "nsis"}, {"ntriples", "ntriples"}, {"octave", "octave"},
    {"oz", "oz"}, {"pascal", "pascal"}, {"perl", "perl"}, {"pig", "pig"}, {"powershell", "powerShell"},
    {"properties", "properties"}, {"protobuf", "protobuf"}, {"pug", "pug"}, {"puppet", "puppet"},
    {"python", "python cython"}, {"q", "q"}, {"r", "r"}, {"rpm", "rpmChanges rpmSpec"}, {"ruby", "ruby"},
    {"sas", "sas"}, {"scheme", "scheme"}, {"shell", "shell"}, {"sieve", "sieve"}, {"simple-mode", ""},
    {"smalltalk", "smalltalk"}, {"solr", "solr"}, {"sparql", "sparql"}, {"spreadsheet", "spreadsheet"},
    {"sql", "standardSQL msSQL mySQL mariaDB sqlite cassandra plSQL hive pgSQL gql gpSQL sparkSQL esper"},
    {"stex", "stex stexMath"}, {"stylus", "stylus"}, {"swift", "swift"}, {"tcl", "tcl"}, {"textile", "textile"},
    {"tiddlywiki", "tiddlyWiki"}, {"tiki", "tiki"}, {"toml", "toml"}, {"troff", "troff"}, {"ttcn", "ttcn"},
    {"ttcn-cfg", "ttcnCfg"}, {"turtle", "turtle"}, {"vb", "vb"}, {"vbscript", "vbScript vbScriptASP"},
    {"velocity", "velocity"}, {"verilog", "verilog tlv"}, {"vhdl", "vhdl"}, {"webidl", "webIDL"},
    {"xquery", "xQuery"}, {"yacas", "yacas"}, {"z80", "z80 ez80"},
};

// Lines of the shapes most languages share.
const char kStoreSampleText[] =
    "# head\n"
    "a = \"b\" + 12.5e3; // c /* d */\n"
    "\n"
    "  if (x) { y[0] = 'z'; } -- e\n"
    "\t<tag attr=\"v\">text</tag> @name $v %p &amp; \\n\n"
    "end";

// The mode name has the same form as in the test that loads everything, so "sql" and "standardSQL"
// give "store sql.standardSQL". The result is passed on unchecked: after a failed load the caller
// holds noMode().
std::shared_ptr<StreamModeBase> storeMode(const char *module, const char *exportName, bool factory = false) {
    const QString name = QStringLiteral("store %1.%2").arg(QLatin1String(module), QLatin1String(exportName));
    return loadJsMode(name, QLatin1String(module), QLatin1String(exportName), factory);
}

// Problems are gathered in one list and reported together at the end, so a single broken module
// does not hide the ones after it.
TEST(ModeStore, EveryStoredModuleLoadsAndEveryModeReadsALine) {
    // A row added to or removed from the table has to change this number too. The assertion ends
    // the test at once, before any mode is loaded.
    ASSERT_EQ(std::size(kStoreExports), 95u);
    QStringList failed;
    // Holds the messages logged while a mode runs. It is cleared before each mode, so the lines
    // quoted in a failure belong to that mode alone.
    LogCapture log;
    for (const StoreExport &row : kStoreExports) {
        for (const QString &e : QString::fromLatin1(row.exports).split(u' ', Qt::SkipEmptyParts)) {
            // The mark is taken off before the name is used: "!asn1" gives factory = true and the
            // export name "asn1", while "apl" is used as it stands.
            const bool factory = e.startsWith(u'!');
            const QString exportName = factory ? e.mid(1) : e;
            // A failed load is recorded under this name, so it has to differ for each export. With
            // the module name alone, the four exports of css would share one entry.
            const QString name = QStringLiteral("store %1.%2").arg(QLatin1String(row.module), exportName);
            auto mode = loadJsMode(name, QLatin1String(row.module), exportName, factory);
            // The record is asked rather than the returned mode, because it also holds the reason.
            // A mode that did not load is skipped: reading the sample with it would show nothing
            // about the module.
            if (unloadedModes().contains(name)) {
                failed << name + QStringLiteral(": ") + unloadedModes().value(name);
                continue;
            }
            // A start state, copies, a blank line and lines of mixed text:
            // no call into the mode may fail.
            log.clear();
            // The counter covers all modes and is not reset here, so only its change across the
            // next call belongs to this mode.
            const int failuresBefore = failedModeCalls();
            try {
                // The styled text is thrown away; the sample only has to be read to its end.
                // Failures show in two ways, as an exception caught below or as a higher count of
                // failed calls, and both are looked at.
                styledLines(*mode, QString::fromUtf8(kStoreSampleText));
            } catch (const std::exception &ex) {
                failed << name + QStringLiteral(" starting: ") + QString::fromUtf8(ex.what());
            }
            // This comes after the catch, so a mode that both threw and raised the count is listed
            // twice, once with each reason.
            if (failedModeCalls() != failuresBefore) failed << name + QStringLiteral(": ") + log.lines().join(u' ');
        }
    }
    // simple-mode is only imported; loading it by name runs it too.
    useModeStore();
    // This goes to the module loader directly, without loadJsMode, so useModeStore() comes first,
    // as it does in the other test that calls loadModule itself.
    js::Exports simple = js::loadModule(QStringLiteral("simple-mode"));
    EXPECT_NE(js::findExport(simple, QStringLiteral("simpleMode")), nullptr);
    EXPECT_TRUE(failed.isEmpty()) << failed.join(u'\n').toStdString();
}

// The test compares counts of module runs. Mode names differ from call to call even where module
// and export are the same, so what is shared is the module and not a mode found again by its name.
TEST(ModeStore, AModuleRunsOnceForAllItsExportsAndImporters) {
    loadJsMode(QStringLiteral("Once OCaml"), QStringLiteral("mllike"), QStringLiteral("oCaml"), false);
    // Taken after mllike has run for oCaml, so asking the same module for fSharp should add
    // nothing to it.
    const int loads = modeModuleLoads();
    auto fsharp = loadJsMode(QStringLiteral("Once F#"), QStringLiteral("mllike"), QStringLiteral("fSharp"), false);
    EXPECT_NE(fsharp, noMode());
    // pug imports javascript: both are run at most once, whichever comes first.
    loadJsMode(QStringLiteral("Once JavaScript"), QStringLiteral("javascript"), QStringLiteral("javascript"), false);
    const int withJavaScript = modeModuleLoads();
    // At most one, not exactly one: another test in the same process may have run javascript
    // before. From a count of 10, fSharp adds 0 and javascript adds 0 or 1, so the difference is 0
    // or 1.
    EXPECT_LE(withJavaScript - loads, 1);
    loadJsMode(QStringLiteral("Once Pug"), QStringLiteral("pug"), QStringLiteral("pug"), false);
    // By now javascript has run, so the import inside pug may not run it again. The single run
    // allowed here is that of pug itself.
    EXPECT_LE(modeModuleLoads() - withJavaScript, 1);
    loadJsMode(QStringLiteral("Once Pug again"), QStringLiteral("pug"), QStringLiteral("pug"), false);
    loadJsMode(QStringLiteral("Once TypeScript"), QStringLiteral("javascript"), QStringLiteral("typescript"), false);
    // Still measured from the count before pug. The second pug mode and typescript, which comes
    // from the javascript module, must add nothing to the one run allowed above.
    EXPECT_LE(modeModuleLoads() - withJavaScript, 1);
}

TEST(ModeStore, AMissingModuleOrExportHighlightsNothingAndIsRecorded) {
    auto missing = loadJsMode(QStringLiteral("Nowhere"), QStringLiteral("nowhere"), QStringLiteral("nowhere"), false);
    // Shared pointers compare by address, so this holds only while noMode() hands out the same
    // object each time.
    EXPECT_EQ(missing, noMode());
    // The record is keyed by the name given to the mode, here with a capital N, and its value is
    // the reason as text.
    EXPECT_EQ(unloadedModes().value(QStringLiteral("Nowhere")), "No mode file nowhere");

    // Here the module exists and runs, and the load fails later, at the export. Such a failure has
    // to end in noMode() and a record just like a missing module.
    auto wrongExport = loadJsMode(QStringLiteral("Wrong"), QStringLiteral("css"), QStringLiteral("keywords"), false);
    EXPECT_EQ(wrongExport, noMode()); // a word table, not a mode
    EXPECT_TRUE(unloadedModes().contains(QStringLiteral("Wrong")));
    auto absent = loadJsMode(QStringLiteral("Absent"), QStringLiteral("css"), QStringLiteral("nothing"), false);
    EXPECT_EQ(absent, noMode());
    // Only part of the message is compared, so the text around it may change; the name of the
    // export has to stay in it.
    EXPECT_TRUE(unloadedModes().value(QStringLiteral("Absent")).contains(u"does not export nothing"));
}

// The literals are compiled straight from the generated table, without running a module, so this
// also covers patterns in code that loading a module would not reach.
TEST(ModeStore, EveryRegularExpressionLiteralCompiles) {
    QStringList failed;
    for (int i = 0; i < kModeRegexLiteralCount; ++i) {
        const ModeRegexLiteral &r = kModeRegexLiterals[i];
        const QString flags = QLatin1String(r.flags);
        // Only flags with an option here affect compiling: "gi" sets ignoreCase, and the g is
        // passed over because it governs repeated matching, not how the pattern is read.
        js::regex::Options options;
        options.ignoreCase = flags.contains(u'i');
        options.multiline = flags.contains(u'm');
        options.unicode = flags.contains(u'u');
        options.dotAll = flags.contains(u's');
        QString error;
        const QString pattern = QString::fromUtf16(r.pattern);
        // A pattern that does not compile gives an empty result and fills in error; there is no
        // exception to catch here.
        if (!js::regex::Pattern::compile(pattern, options, &error))
            failed << QStringLiteral("%1: /%2/%3: %4").arg(QLatin1String(r.module), pattern, flags, error);
    }
    // With an empty table the loop would check nothing and the test would pass, so the table must
    // hold at least one literal.
    EXPECT_GT(kModeRegexLiteralCount, 0);
    EXPECT_TRUE(failed.isEmpty()) << failed.join(u'\n').toStdString();
}

// Every regular expression reachable from a module's exports, through
// objects, arrays, prototypes and the environments of its functions.
void reachablePatterns(const js::Value &v, std::unordered_set<const void *> &seen, std::vector<js::JsRegExp *> &out) {
    // Numbers, texts and other values that are not objects give null here, which ends the
    // recursion.
    js::JsObject *o = v.object();
    // The object is marked before its contents are visited. Objects that refer to each other would
    // otherwise recurse without end.
    if (!o || !seen.insert(o).second) return;
    // There is no return after a hit, so the prototype and properties of a regular expression are
    // walked like those of any other object.
    if (js::JsRegExp *re = v.asRegExp()) out.push_back(re);
    if (o->proto) reachablePatterns(js::Value(o->proto), seen, out);
    for (const auto &entry : o->properties.entries()) reachablePatterns(entry.second, seen, out);
    // Elements are stored apart from the named properties, so the loop above does not reach them.
    if (js::JsArray *a = v.asArray())
        for (const js::Value &e : a->elements) reachablePatterns(e, seen, out);
    // A pattern kept in a variable that only a function uses is found through that function's
    // environment, then through each enclosing one. The walk stops at an environment already seen,
    // since the visit that marked it also takes care of its parents. The class test has to come
    // before the cast.
    if (o->cls == js::JsObject::Class::Closure)
        for (js::Env *env = static_cast<js::Closure *>(o)->env.get(); env && seen.insert(env).second;
             env = env->parent.get())
            for (const js::Value &slot : env->vars) reachablePatterns(slot, seen, out);
}

// Patterns built while a module runs (from word lists and the like), beside
// the literals: each compiles.
TEST(ModeStore, EveryPatternTheModulesBuildCompiles) {
    // Needed before the direct loadModule calls below, which do not go through loadJsMode.
    useModeStore();
    QStringList failed;
    int count = 0;
    for (const StoreExport &row : kStoreExports) {
        // Both collections start afresh for each module, so a pattern reachable from two modules
        // is checked under each and a failure names the module it was reached from.
        std::unordered_set<const void *> seen;
        std::vector<js::JsRegExp *> patterns;
        // The raw pointers gathered here are used after this loop has ended, so the modules'
        // objects have to live longer than the list of exports returned by this call.
        for (const auto &[name, value] : js::loadModule(QLatin1String(row.module))) reachablePatterns(value, seen, patterns);
        for (js::JsRegExp *re : patterns) {
            ++count;
            try {
                // Asking for the compiled pattern is the whole check. One that does not compile
                // throws, and the catch lists its source and flags.
                re->re();
            } catch (const std::exception &e) {
                failed << QStringLiteral("%1: /%2/%3: %4").arg(QLatin1String(row.module), re->source, re->flags,
                                                             QString::fromUtf8(e.what()));
            }
        }
    }
    // A count of zero would mean that the walk found no pattern at all, and the empty failure list
    // would then prove nothing.
    EXPECT_GT(count, 0);
    EXPECT_TRUE(failed.isEmpty()) << failed.join(u'\n').toStdString();
}

// Patterns mean what they mean to a script: without the u flag a dash next
// to a class escape in [...] is a dash; \s is the script's white space; \v
// is one character.
TEST(ModeStore, PatternsReadAsTheScriptReadsThem) {
    // matches says whether the pattern is found in text. The patterns are anchored with ^ and $,
    // so a hit has to cover the whole text.
    struct Case {
        const char16_t *pattern, *text;
        bool matches;
    };
    // Many rows come in pairs that rule out a wrong reading: [\w-.] takes "a-b.c" but not "a,b",
    // and [a-c] takes "b" but not "-", so a dash between plain letters still makes a range. \v
    // takes U+000B but neither a line feed nor a carriage return. In the last row the backslash
    // itself is escaped, so the pattern wants a backslash and the letter s, not white space.
    const Case cases[] = {
        {u"^[\\w-.]+$", u"a-b.c", true},  {u"^[\\w-.]+$", u"a,b", false}, {u"^[.-\\d]+$", u"-.5", true},
        {u"^[a-c]+$", u"b", true},          {u"^[a-c]+$", u"-", false},      {u"^[\\s-]+$", u" -", true},
        {u"^[\\]-]+$", u"]-", true},      {u"^[^\\w-]+$", u"a", false},   {u"^[^\\w-]+$", u".", true},
        {u"^\\s+$", u"\u00a0\u3000\ufeff", true}, {u"^\\S$", u"\u00a0", false}, {u"^\\S$", u"x", true},
        {u"^[\\s,]+$", u"\u2028,", true},   {u"^[^\\s]$", u"\u00a0", false}, {u"^a\\sb$", u"a\tb", true},
        {u"^\\v$", u"\x0b", true},          {u"^\\v$", u"\n", false},      {u"^[ \\v]$", u"\r", false},
        {u"^\\\\s$", u"\\s", true},
    };
    for (const Case &c : cases) {
        const QString pattern = QString::fromUtf16(c.pattern);
        QString error;
        // The empty options leave unicode off, and that is the condition under which a dash beside
        // a class escape is accepted.
        auto re = js::regex::Pattern::compile(pattern, {}, &error);
        // An assertion rather than an expectation, because re is dereferenced just below.
        ASSERT_TRUE(re) << pattern.toStdString() << ": " << error.toStdString();
        js::regex::Match m;
        EXPECT_EQ(re->match(QString::fromUtf16(c.text), 0, false, m) == js::regex::Pattern::Result::Found, c.matches)
            << pattern.toStdString();
    }
}

// Small real lines read by a few stored modes, token by token.
TEST(ModeStore, StoredModesReadRealLinesToTheirClasses) {
    // In expected, each styled token is written as [text]class with spaces between, and text
    // without a class is left out: the semicolon after 'a' does not appear in the first row, nor
    // do the names a, t and b in the SQL row.
    struct Case {
        const char *module, *exportName, *line, *expected;
    };
    const Case cases[] = {
        {"javascript", "javascript", "var x = 'a'; // note",
         "[var]keyword [x]def [=]operator ['a']string [// note]comment"},
        {"python", "python", "def f(a): return 1  # c",
         "[def]keyword [f]def [a]variable [return]keyword [1]number [# c]comment"},
        {"sql", "standardSQL", "SELECT a FROM t WHERE b = 'x'",
         "[SELECT]keyword [FROM]keyword [WHERE]keyword [=]operator ['x']string"},
        {"diff", "diff", "+added", "[+added]inserted"},
        {"css", "css", "a { color: red; }", "[a]tag [color]property [red]keyword"},
        // A state carried across lines: the comment and the text stay open.
        {"javascript", "javascript", "/* one\ntwo */ 1", "[/* one]comment\n[two */]comment [1]number"},
        {"python", "python", "s = \"\"\"a\nb\"\"\" # c", "[s]variable [=]operator [\"\"\"a]string\n[b\"\"\"]string [# c]comment"},
    };
    for (const Case &c : cases) {
        auto mode = storeMode(c.module, c.exportName);
        // A row may hold several lines, which come back as separate entries and are joined with
        // line feeds to fit expected. A mode that failed to load would style nothing, so its row
        // fails here as well.
        EXPECT_EQ(styledLines(*mode, QString::fromUtf8(c.line)).join(u'\n'), QString::fromUtf8(c.expected)) << c.module;
    }
}

} // namespace
} // namespace stelvane::notes::code::stream
