// Text effects on the started console's note page: which letters move and
// which lines count as blank, white space read as a script pattern reads it.

#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/tests/admin/started_windows.h"

#include "quorvel_screens/chat_helpers/notes_screen.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/page/note_page.h"

#include <QTemporaryDir>
#include <QTest>

namespace stelvane::admin {
namespace {

// The view's effect letter marks, each as its text and its effect items.
QStringList effectLetters(notes::view::EditorView &view) {
    QStringList out;
    const QString text = view.state()->doc()->toString();
    for (const notes::RangeSetRef &set : view.decorationSets()) {
        if (!set)
            continue;
        set->between(0, int(text.size()), [&](int from, int to, const notes::RangeValueRef &value) {
            const auto *mark = dynamic_cast<const notes::view::MarkDecoration *>(value.get());
            if (mark && mark->attributes.value(QStringLiteral("class")).contains(QStringLiteral("cm-effectLetter")))
                out << text.mid(from, to - from) + u' ' + mark->attributes.value(QStringLiteral("data-fx"));
            return true;
        });
    }
    return out;
}

// Inside a wave U+FEFF is white space (no letter, no step of the delay) and
// U+0085 a letter, as the script reads "\s".
TEST(NotePageEffects, ScriptWhiteSpaceDecidesWhichLettersWave) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        auto *page = opened.screen->page();
        page->showText(QStringLiteral("🌊🌊x\uFEFFy\u0085z🌊🌊\nafter"));
        auto *editor = page->editor();
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        const QStringList expected{QStringLiteral("x wave@-1600"), QStringLiteral("y wave@-1530"),
                                   QStringLiteral("\u0085 wave@-1460"), QStringLiteral("z wave@-1390")};
        stelvane::testing::pumpUntil([&] { return effectLetters(editor->view()) == expected; });
        EXPECT_EQ(effectLetters(editor->view()).join(u'|').toStdString(), expected.join(u'|').toStdString());
    });
}

// A line of a no-break space is blank: the heat's haze passes over it to the
// words above at its full strength.
TEST(NotePageEffects, HazePassesOverALineOfScriptWhiteSpace) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        auto *page = opened.screen->page();
        const QString words = QStringLiteral("the words above the heat");
        page->showText(words + QStringLiteral("\n\u00A0\n🔥🔥too hot🔥🔥\nafter"));
        auto *editor = page->editor();
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        // The letters hazed at full strength.
        const auto hazed = [&] {
            QString out;
            for (const QString &letter : effectLetters(editor->view()))
                if (letter.contains(QStringLiteral(" haze@1.0@")))
                    out += letter.left(1);
            return out;
        };
        stelvane::testing::pumpUntil([&] { return !hazed().isEmpty(); });
        const QString found = hazed();
        EXPECT_FALSE(found.isEmpty()) << "no haze over the words";
        EXPECT_TRUE(QString(words).remove(u' ').contains(found)) << found.toStdString();
    });
}

} // namespace
} // namespace stelvane::admin
