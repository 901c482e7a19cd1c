// Formulas in the note page of the started console, typed as a user types
// them: a display formula wider than the note scrolls sideways.

#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/tests/admin/started_windows.h"

#include "stelvane_notes/src/editor/maths/drawn_maths.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/app_state.h"
#include "brisomar/src/tokens/tokens.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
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

// The coverage a text leaves, drawn in a face at a pixel size on a clear picture.
double inkOfText(const QString &text, const QFont &face) {
    const QFontMetricsF metrics(face);
    QImage image(int(metrics.horizontalAdvance(text)) + 8, int(metrics.height()) + 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setFont(face);
    p.setPen(Qt::black);
    p.drawText(QPointF(4, 4 + metrics.ascent()), text);
    p.end();
    double ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += qAlpha(image.pixel(x, y)) / 255.0;
    return ink;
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

// A display scrolled sideways stands where it stood when the look or the
// text size changes: the note makes its formula again in the new look.
TEST(NotePageFormulas, AWideDisplayKeepsItsSidewaysScrollThroughAChangeOfLook) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.state);
        core.state->setTheme(QStringLiteral("light"));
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
        DrawnMaths *maths = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (maths = shownBlockFormula(editor)) != nullptr; }));
        for (int i = 0; i < 4; ++i)
            turnWheel(maths, QPoint(-120, 0));
        const double scrolled = maths->sidewaysScroll();
        ASSERT_GT(scrolled, 0) << "the wheel did not scroll the formula";
        const auto turnTo = [&](const std::function<void()> &turn, const char *what) {
            const QPointer<DrawnMaths> before(maths);
            turn();
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
                maths = shownBlockFormula(editor);
                return maths && maths != before.data();
            })) << what << ": the formula was not made again";
            EXPECT_DOUBLE_EQ(maths->sidewaysScroll(), scrolled) << what;
        };
        turnTo([&] { core.state->setTheme(QStringLiteral("dark")); }, "dark");
        turnTo([&] { core.state->setTextPercent(150); }, "150 %");
        turnTo([&] { core.state->setTheme(QStringLiteral("light")); }, "light");
        turnTo([&] { core.state->setTextPercent(100); }, "100 %");
    });
}

// An unreadable formula shows its source in the app's monospaced face, the
// one inline code is set in, with its dotted underline.
TEST(NotePageFormulas, UnreadableSourceIsInTheAppsMonospacedFace) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        auto *editor = opened.screen->page()->editor();
        const QString source = QStringLiteral("$\\frac{1}$");
        QTest::keyClicks(editor, QStringLiteral("see ") + source + QStringLiteral(" here"));
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(editor->text().contains(source));
        DrawnMaths *maths = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            editor->layoutLines();
            for (auto *m : editor->viewport()->findChildren<DrawnMaths *>())
                if (m->isVisible() && m->formula() && !m->formula()->tree)
                    maths = m;
            return maths != nullptr;
        }));
        const auto tokens = brisomar::BrisomarTheme::maybeOf(editor);
        ASSERT_TRUE(tokens);
        const int size = int(std::lround(0.92 * editor->view().look()->env().size));
        QFont app;
        app.setFamilies(tokens->families(QStringLiteral("brisomar-font-mono")));
        app.setPixelSize(size);
        QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        system.setPixelSize(size);
        const double inApp = inkOfText(source, app), inSystem = inkOfText(source, system);
        ASSERT_GT(std::abs(inApp - inSystem), 0.05 * inApp) << "the two faces leave alike ink";
        // The formula's ink less its dots, the dots being one colour's full squares.
        const QImage drawn = inkOf(maths);
        double ink = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                ink += qAlpha(drawn.pixel(x, y)) / 255.0;
        const QFontMetricsF metrics(app);
        double dots = 0;
        for (const QRectF &dot : stelvane::notes::maths::underlineDots(
                 QRectF(0, 0, metrics.horizontalAdvance(source), 1), 0, 0.92 * editor->view().look()->env().size))
            dots += dot.width() * dot.height();
        ink -= dots;
        EXPECT_LT(std::abs(ink - inApp), std::abs(ink - inSystem))
            << "drawn " << ink << ", the app's face " << inApp << ", the system's " << inSystem;
    });
}

} // namespace
} // namespace stelvane::admin
