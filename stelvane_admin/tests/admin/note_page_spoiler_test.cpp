// Spoilers on the started console's note page: which letters go under the
// smoke, white space read as a script pattern reads it.

#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/tests/admin/started_windows.h"

#include "quorvel_screens/chat_helpers/notes_screen.h"
#include "stelvane_notes/src/editor/marks/wisp_format.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/page/note_page.h"

#include <QTemporaryDir>
#include <QTest>

namespace stelvane::admin {
namespace {

// The letters the note's smoke marks cover, in document order.
QStringList smokedLetters(notes::view::EditorView &view) {
    QStringList out;
    const notes::view::PluginValue *smoke = view.plugin(notes::marks::_wispFormatPlugin());
    if (!smoke || !smoke->decorations())
        return out;
    const QString text = view.state()->doc()->toString();
    smoke->decorations()->between(0, int(text.size()), [&](int from, int to, const notes::RangeValueRef &) {
        out << text.mid(from, to - from);
        return true;
    });
    return out;
}

// A spoiler line led by a no-break space is a spoiler line; inside an inline
// spoiler U+FEFF is white space and U+0085 a letter, as the script reads "\s".
TEST(NotePageSpoilers, ScriptWhiteSpaceDecidesWhatIsSmoked) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        auto *page = opened.screen->page();
        page->showText(QStringLiteral("\u00A0>| plot\na ||x\uFEFFy\u0085z|| b\nafter"));
        auto *editor = page->editor();
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        const QStringList expected{QStringLiteral("p"), QStringLiteral("l"), QStringLiteral("o"), QStringLiteral("t"),
                                   QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("\u0085"), QStringLiteral("z")};
        stelvane::testing::pumpUntil([&] { return smokedLetters(editor->view()) == expected; });
        EXPECT_EQ(smokedLetters(editor->view()).join(u'|').toStdString(), expected.join(u'|').toStdString());
    });
}

} // namespace
} // namespace stelvane::admin
