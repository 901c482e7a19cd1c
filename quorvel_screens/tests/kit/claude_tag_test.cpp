#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/claude_face.h"

#include <QFontMetricsF>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// A colour laid over another at an opacity, as a painter blends it.
QColor claudeTagOver(const QColor &ground, const QColor &ink, double opacity)
{
    const auto mix = [&](int g, int i) { return int(std::lround(g * (1 - opacity) + i * opacity)); };
    return QColor(mix(ground.red(), ink.red()), mix(ground.green(), ink.green()), mix(ground.blue(), ink.blue()));
}

bool claudeTagNear(const QColor &a, const QColor &b, int within)
{
    return std::abs(a.red() - b.red()) <= within && std::abs(a.green() - b.green()) <= within &&
           std::abs(a.blue() - b.blue()) <= within;
}

} // namespace

// The "AI" tag: bold letters of 9 px (compact) or 10 px in #D97757 on the
// same orange at 16 %, corners of 4, 4 or 5 across and 1 up and down, one
// step of space before it.
TEST(ClaudeTagLook, ABoldOrangeTagOnItsOwnPaleFill)
{
    for (const bool compact : {true, false}) {
        SCOPED_TRACE(compact ? "compact" : "regular");
        brisomar::testing::Themed themed;
        auto *tag = themed.add(new quorvel::kit::ClaudeTag(compact));
        themed.show();
        EXPECT_EQ(tag->objectName().toStdString(), "claude-tag");
        const QFont f = tag->letters();
        EXPECT_TRUE(f.bold());
        EXPECT_EQ(f.pixelSize(), compact ? 9 : 10);
        const QFontMetricsF m(f);
        const double across = compact ? 4 : 5;
        const double step = themed.tokens()->space(1);
        const QRectF pill = tag->pill();
        EXPECT_DOUBLE_EQ(pill.left(), step);
        EXPECT_NEAR(pill.width(), m.horizontalAdvance(QStringLiteral("AI")) + 2 * across, 0.01);
        EXPECT_NEAR(pill.height(), m.height() + 2, 0.01);
        EXPECT_EQ(tag->sizeHint().width(), int(std::ceil(step + pill.width())));

        // Over the window's own ground.
        const QImage shot = themed.window.grab(QRect(tag->mapTo(&themed.window, QPoint()), tag->size()))
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
        const QColor ground = themed.tokens()->color(QStringLiteral("brisomar-bg"));
        const QColor orange(0xD9, 0x77, 0x57);
        // Inside the pill's padding, clear of the letters: the pale fill.
        const QPoint inFill(int(pill.left() + 1.5), int(pill.center().y()));
        const QColor fill = shot.pixelColor(inFill);
        const QColor over = claudeTagOver(ground, orange, 0.16);
        EXPECT_TRUE(claudeTagNear(fill, over, 6)) << fill.name().toStdString() << " vs " << over.name().toStdString();
        // The very corner is rounded off.
        const QColor corner = shot.pixelColor(int(pill.left()), int(pill.top()));
        EXPECT_FALSE(claudeTagNear(corner, over, 3)) << corner.name().toStdString();
        // Some of the letters are drawn in the orange itself.
        bool inked = false;
        for (int y = int(pill.top()); y < int(pill.bottom()) && !inked; ++y)
            for (int x = int(pill.left()); x < int(pill.right()) && !inked; ++x)
                inked = claudeTagNear(shot.pixelColor(x, y), orange, 40);
        EXPECT_TRUE(inked);
    }
}
