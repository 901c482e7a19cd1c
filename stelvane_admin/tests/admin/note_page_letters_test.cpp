// Moving letters in the note page of the started console.

#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/tests/admin/started_windows.h"

#include "quorvel_messaging/app_state.h"

#include "stelvane_notes/src/editor/looks/effects.h"
#include "stelvane_notes/src/editor/view/editor_host.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QTemporaryDir>
#include <QTest>

namespace stelvane::admin {
namespace {

// Waving words keep one motion clock when the note opens a second time
// beside the first: the clock the letters read never steps back, so they do
// not jump between two phases of their wave.
TEST(NotePageLetters, TheMotionClockNeverStepsBack) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        auto *editor = opened.screen->page()->editor();
        const QString waves = QStringLiteral("\U0001F30A\U0001F30A");
        QInputMethodEvent typed;
        typed.setCommitString(waves + QStringLiteral("out to sea") + waves);
        QApplication::sendEvent(editor, &typed);
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(editor->text().contains(waves + QStringLiteral("out to sea") + waves));
        // The waves move: the clock runs past a quarter of a second.
        ASSERT_TRUE(stelvane::testing::pumpUntil([] { return stelvane::notes::looks::motionClock() > 0.25; }));
        // The note opened again (a new page, its own ticker) while the first stays.
        opened.host->shell()->openThread(opened.thread, {QString::fromLatin1(quorvel::UsernameChats::kNotes)},
                                         QStringLiteral("again"));
        double last = stelvane::notes::looks::motionClock();
        double lowest = last;
        QElapsedTimer watch;
        watch.start();
        while (watch.elapsed() < 600) {
            QTest::qWait(5);
            const double now = stelvane::notes::looks::motionClock();
            lowest = std::min(lowest, now - last);
            last = now;
        }
        EXPECT_GE(lowest, 0.0) << "the motion clock stepped back";
    });
}

// Pixels of the picture strongly tinted by the light look's rime (#5aa6da):
// far bluer than red, and darker than the paper; the letters' own ink and its
// soft edges stay grey.
int strongRime(const QImage &picture) {
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.red() < 110 && c.blue() - c.red() > 90 && c.green() > c.red())
                ++count;
        }
    return count;
}

// Types the text on a line of its own in the light look's note and waits
// up to the pump's bound for strong rime pixels around the word.
bool showsStrongRime(ClientCore &core, const QString &text, const QString &word) {
    core.state->setTheme(QStringLiteral("light")); // as the settings write it
    NotesOpened opened;
    openNoteOnANewLine(core, opened);
    if (::testing::Test::HasFatalFailure())
        return false;
    auto *editor = opened.screen->page()->editor();
    QInputMethodEvent typed;
    typed.setCommitString(text);
    QApplication::sendEvent(editor, &typed);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(editor->text().contains(text));
    editor->layoutLines();
    // The word and a little room around it for the rime.
    const int at = int(editor->text().indexOf(word));
    const auto first = editor->view().coordsAtPos(at, 1);
    const auto last = editor->view().coordsAtPos(at + int(word.size()), -1);
    if (!first || !last)
        return false;
    const QRect box = first->united(*last).adjusted(-6, -6, 6, 6).toAlignedRect();
    // The rime swells and shrinks; some moment of a few seconds shows it.
    return stelvane::testing::pumpUntil([&] { return strongRime(editor->viewport()->grab(box).toImage()) >= 3; });
}

// Frozen words wear a grainy rime: the icy rim is kept only where the
// frost's grain is dense, so part of it shows at nearly full strength and
// part not at all, instead of an even faint halo.
TEST(NotePageLetters, FrostWearsAGrainyRime) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        const QString flakes = QStringLiteral("\u2744\uFE0F\u2744\uFE0F");
        EXPECT_TRUE(showsStrongRime(core, flakes + QStringLiteral("frozen words") + flakes, QStringLiteral("frozen words")))
            << "the rime is an even faint halo";
    });
}

// Frozen words inside heated ones waver with the heat and keep their rime.
TEST(NotePageLetters, FrostInsideHeatKeepsItsRime) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        const QString flakes = QStringLiteral("\u2744\uFE0F\u2744\uFE0F");
        const QString flames = QStringLiteral("\U0001F525\U0001F525");
        EXPECT_TRUE(showsStrongRime(core, flames + flakes + QStringLiteral("icy heat") + flakes + flames,
                                    QStringLiteral("icy heat")))
            << "the heat drew its letters without their rime";
    });
}

} // namespace
} // namespace stelvane::admin
