// Moving letters in the note page of the started console.

#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/tests/admin/started_windows.h"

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

} // namespace
} // namespace stelvane::admin
