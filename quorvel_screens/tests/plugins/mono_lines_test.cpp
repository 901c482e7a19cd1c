#include "quorvel_screens/plugins/mono_lines.h"

#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using quorvel::plugins_screens::MonoLines;
using quorvel::plugins_screens::MonoLook;

namespace {

MonoLook monoLinesLook(int pixels)
{
    MonoLook look;
    look.font = QFont(QStringLiteral("monospace"));
    look.font.setPixelSize(pixels);
    look.ground = Qt::white;
    look.ink = Qt::black;
    look.added = Qt::darkGreen;
    look.removed = Qt::darkRed;
    look.focus = Qt::blue;
    return look;
}

// The first row from y down that has black ink on it; -1 when none.
int monoInkRowFrom(const QImage &shot, int y)
{
    for (; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (const QRgb px = shot.pixel(x, y); qRed(px) < 128 && qBlue(px) < 128) // the ink, not the blue ring
                return y;
    return -1;
}

} // namespace

// Code lines stand 1.45 of the type's size apart: the pitch of the drawn
// lines and the step of a key press down.
TEST(MonoLinesPitch, LinesAreOnePointFourFiveOfTheTypeApart)
{
    for (const auto &[pixels, pitch] : {std::pair{20, 29}, std::pair{12, 17}}) {
        SCOPED_TRACE(pixels);
        QStringList lines;
        for (int i = 0; i < 40; ++i)
            lines << QStringLiteral("MMMM");
        lines[1] = QString();
        MonoLines box(lines, false, monoLinesLook(pixels));
        box.resize(200, 300);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        // Line 0 inked, line 1 blank, line 2 inked: their tops are two pitches apart.
        const QImage shot = box.grab(box.viewport()->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
        const int first = monoInkRowFrom(shot, 0);
        ASSERT_GE(first, 0);
        int gapEnd = first;
        while (gapEnd < shot.height() && monoInkRowFrom(shot, gapEnd) == gapEnd)
            ++gapEnd;
        const int second = monoInkRowFrom(shot, gapEnd);
        ASSERT_GT(second, first);
        EXPECT_NEAR(second - first, 2 * pitch, 1);
        box.setFocus();
        QTest::keyClick(&box, Qt::Key_Down);
        EXPECT_EQ(box.verticalScrollBar()->value(), pitch);
    }
}
