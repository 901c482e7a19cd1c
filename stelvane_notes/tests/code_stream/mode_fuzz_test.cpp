/*
 * Feeds random text to the stream modes through StreamLanguage and checks properties that hold for
 * any text, not particular styles. A work must finish, its runs must be ordered and inside the
 * text, and a work resumed after an edit must give the same runs as one started afresh on the
 * edited text.
 */
#include "stelvane_notes/src/editor/code/stream/clike_mode.h"
#include "stelvane_notes/src/editor/code/stream/ruby_mode.h"
#include "stelvane_notes/src/editor/code/stream/shell_mode.h"
#include "stelvane_notes/src/editor/code/stream/small_modes.h"
#include "stelvane_notes/src/editor/code/stream/stream_language.h"
#include "stelvane_notes/src/editor/code/stream/swift_mode.h"

#include <gtest/gtest.h>

#include <random>

namespace stelvane::notes::code::stream {
namespace {

// Random text from the characters every mode treats specially: whatever the
// text, a mode must end each line, and the runs must lie in order inside it.
QString fuzzText(std::mt19937 &rng, int length) {
    static const QString alphabet = QStringLiteral(
        "ab_Z09 \t\n\n\"'`\\/*#$@%<>=-+.,;:()[]{}|?!~^&rxbo\u00e9\u00a0=begin=end<<~EOF<<EOF\"\"\"]]--[[");
    // Both bounds are inclusive, hence the - 1. Single characters are drawn, so a sequence such as
    // "=begin" in the alphabet only makes its characters more frequent.
    std::uniform_int_distribution<qsizetype> pick(0, alphabet.size() - 1);
    QString text;
    for (int i = 0; i < length; ++i) text += alphabet.at(pick(rng));
    return text;
}

// Writes the runs as one string, such as "0-2 codeKeyword", so that two works can be compared at
// once and a failure shows both.
std::string fuzzRuns(CodeWork &work, int length) {
    QStringList runs;
    work.spans(0, length, [&](int a, int b, const QString &classes) {
        runs.append(QStringLiteral("%1-%2 %3").arg(a).arg(b).arg(classes));
    });
    return runs.join(u", ").toStdString();
}

TEST(StreamModeFuzz, EveryModeEndsEveryLine) {
    const std::vector<std::pair<const char *, StreamLanguage::ModeFactory>> modes{
        {"Properties", propertiesMode}, {"TOML", tomlMode},   {"diff", diffMode},
        {"Lua", luaMode},               {"C#", csharpMode},   {"Kotlin", kotlinMode},
        {"Dart", dartMode},             {"Scala", scalaMode}, {"Objective-C", objectiveCMode},
        {"Ruby", rubyMode},             {"Swift", swiftMode}, {"Shell", shellMode},
    };
    // The fixed seed makes a failure repeatable with the same standard library. The generator is
    // shared by all modes, so reordering or adding a mode changes the texts of those after it.
    std::mt19937 rng(32);
    for (const auto &[name, factory] : modes) {
        auto language = std::make_shared<StreamLanguage>(QString::fromLatin1(name), factory);
        for (int round = 0; round < 40; ++round) {
            const QString text = fuzzText(rng, 400);
            CodeWorkRef work = language->start(text);
            work->work(int(text.size()), Budget());
            ASSERT_TRUE(work->done()) << name;
            int last = 0;
            bool ordered = true;
            work->spans(0, int(text.size()), [&](int a, int b, const QString &) {
                // Touching runs are allowed (a == last), empty or overlapping ones are not. The
                // flag gathers the answer so that a bad text fails once, not once per run.
                ordered = ordered && a >= last && b > a && b <= text.size();
                last = b;
            });
            EXPECT_TRUE(ordered) << name << " round " << round;
            // Resuming after an edit in the middle answers what reading the
            // edited text afresh answers: stored line states were not disturbed.
            QString edited = text;
            // The inserted text opens a brace and a string, so the state after position 200 can
            // differ from the stored one and the rest has to be read anew.
            edited.insert(int(text.size()) / 2, QStringLiteral("{\"x"));
            CodeWorkRef resumed = language->resume(work, edited);
            resumed->work(int(edited.size()), Budget());
            CodeWorkRef fresh = language->start(edited);
            fresh->work(int(edited.size()), Budget());
            EXPECT_EQ(fuzzRuns(*resumed, int(edited.size())), fuzzRuns(*fresh, int(edited.size()))) << name;
        }
    }
}

} // namespace
} // namespace stelvane::notes::code::stream
