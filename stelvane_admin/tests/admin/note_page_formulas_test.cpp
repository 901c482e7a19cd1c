// Formulas in the note page of the started console, typed as a user types
// them: a display formula wider than the note scrolls sideways.

#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/tests/admin/started_windows.h"

#include "stelvane_notes/src/editor/maths/drawn_maths.h"
#include "stelvane_notes/src/editor/view/editor_host.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

namespace stelvane::admin {
namespace {

using stelvane::notes::maths::DrawnMaths;

DrawnMaths *shownBlockFormula(stelvane::notes::view::EditorHost *editor) {
    editor->layoutLines();
    for (auto *maths : editor->viewport()->findChildren<DrawnMaths *>())
        if (maths->place().block && maths->isVisible())
            return maths;
    return nullptr;
}

// The formula's own ink, drawn on a clear picture of its size.
QImage inkOf(DrawnMaths *maths) {
    QImage image(maths->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    maths->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

int rightmostInk(const QImage &image) {
    for (int x = image.width() - 1; x >= 0; --x)
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) > 0)
                return x;
    return -1;
}

void turnWheel(QWidget *target, QPoint angle) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(target, &wheel);
}

// A display block longer than the note is wide: turning the wheel sideways
// over it brings its hidden end into sight, up to the right edge and no
// further, and back.
TEST(NotePageFormulas, WideDisplayScrollsSideways) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        auto *editor = opened.screen->page()->editor();
        QString sum = QStringLiteral("a");
        for (int i = 0; i < 90; ++i)
            sum += QStringLiteral(" + a");
        QTest::keyClicks(editor, QStringLiteral("$$"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, sum);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, QStringLiteral("$$"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, QStringLiteral("after"));
        ASSERT_TRUE(editor->text().contains(QStringLiteral("$$\n") + sum + QStringLiteral("\n$$\nafter")));
        DrawnMaths *maths = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (maths = shownBlockFormula(editor)) != nullptr; }));
        ASSERT_TRUE(maths->formula() && maths->formula()->tree);
        ASSERT_GT(maths->sizeHint().width(), maths->width()) << "the formula is not wider than the note";
        const QImage start = inkOf(maths);
        for (int i = 0; i < 400; ++i)
            turnWheel(maths, QPoint(-120, 0));
        const QImage end = inkOf(maths);
        EXPECT_TRUE(start != end) << "a sideways turn of the wheel moved nothing";
        // Scrolled to its end, the formula's last sign stands at the right
        // edge; further turns move nothing, and turning back shows the start.
        EXPECT_GT(rightmostInk(end), maths->width() - 40);
        turnWheel(maths, QPoint(-120, 0));
        EXPECT_TRUE(inkOf(maths) == end) << "scrolled past the formula's end";
        for (int i = 0; i < 400; ++i)
            turnWheel(maths, QPoint(120, 0));
        EXPECT_TRUE(inkOf(maths) == start) << "turning back did not return to the formula's start";
    });
}

} // namespace
} // namespace stelvane::admin
