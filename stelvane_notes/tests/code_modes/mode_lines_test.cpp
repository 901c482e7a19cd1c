// Real lines of every stored mode and the tokens they read to, from the case
// files in lines/ (one per module).
//
// A case file holds cases of this form, with # lines between them:
//     === <export>          (!<export> for a mode factory, called with {})
//     <source lines>
//     ---
//     <as many lines of expected tokens, "[text]style" joined by spaces>
//
// The modes come from the built-in store. For trying modes without a build,
// STELVANE_MODE_JSON_DIR names a folder of module trees as JSON
// (tools/mode_modules/store.py --json-dir) to load them from instead, and
// STELVANE_MODE_LINES_DIR another folder of case files.

#include "stelvane_notes/src/editor/code/stream/js/js.h"
#include "stelvane_notes/src/editor/code/stream/js_mode.h"
#include "stelvane_notes/tests/code_stream/stream_test_util.h"

#include "stelvane_base/dev_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace stelvane::notes::code::stream {
namespace {

using testing::styledLines;

// One case. `module` is the file's base name, `lineNo` the 1-based line of the "===" header for
// messages, and `source` and `expected` pair up line by line.
struct LineCase {
    QString module, exportName;
    bool factory = false;
    int lineNo = 0;
    QStringList source, expected;
};

// An unset variable and an empty one both give an empty string, which callers take as "not set".
QString envDir(const char *name) { return QString::fromLocal8Bit(qgetenv(name)); }

// The variable wins over the folder of the same name compiled in as a macro.
QString linesDir() {
    const QString dir = envDir("STELVANE_MODE_LINES_DIR");
    return dir.isEmpty() ? QStringLiteral(STELVANE_MODE_LINES_DIR) : dir;
}

// Parses one case file; a malformed file is a failure of its own.
std::vector<LineCase> readCases(const QString &path, QStringList &problems) {
    std::vector<LineCase> cases;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        problems << path + QStringLiteral(": cannot be read");
        return cases;
    }
    const QString module = QFileInfo(path).completeBaseName();
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    // A final newline makes split() add one empty item. Just that one goes, so an empty last line
    // of expected tokens is kept.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    // The index moves in the body, because a case takes up many lines at once.
    for (int i = 0; i < lines.size();) {
        const QString &line = lines[i];
        if (!line.startsWith(u"=== ")) {
            if (!line.isEmpty() && !line.startsWith(u'#'))
                problems << QStringLiteral("%1:%2: outside a case").arg(path).arg(i + 1);
            ++i;
            continue;
        }
        LineCase c;
        c.module = module;
        c.exportName = line.mid(4).trimmed();
        c.factory = c.exportName.startsWith(u'!');
        if (c.factory) c.exportName.remove(0, 1);
        c.lineNo = i + 1;
        ++i;
        while (i < lines.size() && lines[i] != u"---") c.source << lines[i++];
        // Source lines run to the first line that is exactly "---", so a # line among them is
        // source, not a comment. Without the separator the rest of the file has been consumed, and
        // no case is added.
        if (i >= lines.size()) {
            problems << QStringLiteral("%1:%2: a case without ---").arg(path).arg(c.lineNo);
            break;
        }
        ++i;
        // Expected lines are taken by count, not up to a marker: three source lines claim the next
        // three lines, even if these are empty or begin with "===". If the file ends early, the
        // case is still kept, with fewer expected lines, and the comparison will report it too.
        for (int k = 0; k < c.source.size(); ++k) {
            if (i >= lines.size()) {
                problems << QStringLiteral("%1:%2: fewer expected lines than source lines").arg(path).arg(c.lineNo);
                break;
            }
            c.expected << lines[i++];
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

// Modules from a folder of trees, imports too, each run once.
js::Exports loadFromDir(const QString &module) {
    // Lives as long as the process and serves both tests. A module is entered after it has run, so
    // one that throws is tried again on the next request.
    static QHash<QString, js::Exports> cache;
    if (auto it = cache.constFind(module); it != cache.cend()) return *it;
    QFile f(QDir(envDir("STELVANE_MODE_JSON_DIR")).filePath(module + QStringLiteral(".json")));
    if (!f.open(QIODevice::ReadOnly)) throw js::JsFault(QStringLiteral("No mode file ") + module);
    const nlohmann::ordered_json program = nlohmann::ordered_json::parse(f.readAll().toStdString());
    // The fuel is a shared counter that running scripts use up, so it is filled before a module
    // runs.
    js::fuel = js::kModuleFuel;
    js::Exports exports = js::runModule(program);
    cache.insert(module, exports);
    return exports;
}

bool fromDir() { return !envDir("STELVANE_MODE_JSON_DIR").isEmpty(); }

std::shared_ptr<StreamModeBase> modeOf(const QString &module, const QString &exportName, bool factory) {
    const QString name = QStringLiteral("lines %1.%2").arg(module, exportName);
    if (!fromDir()) return loadJsMode(name, module, exportName, factory);
    // Must be set before the module runs, so that its imports are taken from the same folder.
    js::setModuleLoader(loadFromDir);
    try {
        const js::Exports exports = loadFromDir(module);
        const js::Value *found = js::findExport(exports, exportName);
        if (!found) throw js::JsFault(QStringLiteral("%1 does not export %2").arg(module, exportName));
        js::Value mode = *found;
        if (factory) {
            js::JsCallable *f = mode.asCallable();
            if (!f) throw js::JsFault(exportName + QStringLiteral(" is not a function"));
            // The module may have come from the cache, leaving the fuel at whatever an earlier run
            // left, so the factory call gets its own fill.
            js::fuel = js::kModuleFuel;
            mode = f->call(js::Value(), {js::Value(js::make<js::JsObject>())});
        }
        return jsModeOf(name, mode);
    } catch (const std::exception &e) {
        // Recorded under the same kind of name the tests look up, so a failure to load reaches
        // them as a reason and not as an exception.
        unloadedModes().insert(name, QString::fromUtf8(e.what()));
        return noMode();
    }
}

TEST(ModeLines, EveryCaseReadsAsWritten) {
    // Problems are gathered and reported together at the end, so one bad case does not hide the
    // ones after it.
    QStringList problems;
    int cases = 0;
    const QFileInfoList files = QDir(linesDir()).entryInfoList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        for (const LineCase &c : readCases(file.filePath(), problems)) {
            ++cases;
            const QString where = QStringLiteral("%1.txt:%2 (%3)").arg(c.module).arg(c.lineNo).arg(c.exportName);
            auto mode = modeOf(c.module, c.exportName, c.factory);
            // Has to be spelled as in modeOf(), since it is the key under which a failed load is
            // recorded.
            const QString name = QStringLiteral("lines %1.%2").arg(c.module, c.exportName);
            if (unloadedModes().contains(name)) {
                problems << where + QStringLiteral(": did not load: ") + unloadedModes().value(name);
                continue;
            }
            LogCapture log;
            const int failuresBefore = failedModeCalls();
            const QStringList got = styledLines(*mode, c.source.join(u'\n'));
            // Reported apart from the comparison, because the tokens may match even though a call
            // failed.
            if (failedModeCalls() != failuresBefore)
                problems << where + QStringLiteral(": a call into the mode failed: ") + log.lines().join(u' ');
            if (got != c.expected)
                problems << where + QStringLiteral(":\n  source:   ") + c.source.join(QStringLiteral("\n            ")) +
                                QStringLiteral("\n  expected: ") + c.expected.join(QStringLiteral("\n            ")) +
                                QStringLiteral("\n  read:     ") + got.join(QStringLiteral("\n            "));
        }
    }
    // With a wrong or empty folder the loops would do nothing, and the check for problems alone
    // would pass.
    EXPECT_GT(cases, 0) << "no case files in " << linesDir().toStdString();
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

// Text of many shapes, unfinished forms included, through every mode a
// folder of trees exports (the store's own modes have ModeStore's check).
TEST(ModeLines, EveryModeInAFolderReadsMixedTextWithoutAFailedCall) {
    if (!fromDir()) GTEST_SKIP() << "only for trees in STELVANE_MODE_JSON_DIR";
    // Strings, comments and brackets are left open and the text ends without a line break, so
    // modes meet unfinished forms at line ends and at the end of the text.
    const QString sample = QStringLiteral(
        "# head\n"
        "a = \"b\" + 12.5e3; // c /* d */\n"
        "\n"
        "  if (x) { y[0] = 'z'; } -- e\n"
        "\t<tag attr=\"v\">text</tag> @name $v %p &amp; \\n\n"
        "\"open text\n"
        "/* open comment\n"
        "'''x''' `y` r\"z\" 0x1F 1_000 .5 1e-3 #{a} ${b} $(c) @{d}\n"
        "(((( ]]]] }}}} \\\n"
        "end");
    QStringList problems;
    const QFileInfoList files =
        QDir(envDir("STELVANE_MODE_JSON_DIR")).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        const QString module = file.completeBaseName();
        js::setModuleLoader(loadFromDir);
        js::Exports exports;
        try {
            exports = loadFromDir(module);
        } catch (const std::exception &e) {
            problems << module + QStringLiteral(": did not run: ") + QString::fromUtf8(e.what());
            continue;
        }
        for (const auto &[exportName, value] : exports) {
            // Functions are passed over, factories included, as they would need arguments. The
            // object check comes before the property lookup, and what remains counts as a mode if
            // it has a token function.
            if (value.asCallable() || !value.isObject() || !js::getNamed(value, QStringLiteral("token")).asCallable())
                continue;
            auto mode = modeOf(module, exportName, false);
            LogCapture log;
            const int failuresBefore = failedModeCalls();
            try {
                // The styled lines are dropped: the sample has no right answer for a given
                // language, so just exceptions and failed calls count.
                styledLines(*mode, sample);
            } catch (const std::exception &e) {
                problems << QStringLiteral("%1.%2 starting: %3").arg(module, exportName, QString::fromUtf8(e.what()));
            }
            if (failedModeCalls() != failuresBefore) problems << QStringLiteral("%1.%2: a call failed: %3").arg(module, exportName, log.lines().join(u' '));
        }
    }
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

} // namespace
} // namespace stelvane::notes::code::stream
