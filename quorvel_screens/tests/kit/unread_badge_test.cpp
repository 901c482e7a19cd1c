/*
 * Builds unread badges as plain values and checks what they say, how large they are and which
 * pixels they paint. The size a badge reports is also the rectangle it is then painted into, so
 * measuring and painting are tested against each other. Each test takes its tokens from its own
 * themed fixture, which has to stay alive as long as the reference to them. Pixel sizes rest on a
 * rem of 16, which the first test asserts.
 */
#include "brisomar/src/tokens/tokens.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/unread_badge.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace quorvel::kit {
namespace {

// Zero without a mention counts as no count. Above 99 the drawn text is capped while the spoken
// one keeps the number: 250 is drawn as 99+ and spoken as 250. A count without a mention has an
// empty spoken label.
TEST(UnreadBadgeMark, TextLabelAndShapeByCountAndMentions) {
    struct Case {
        std::optional<int> count;
        bool mentions;
        const char *text;
        const char *spoken;
    };
    const Case cases[] = {
        {std::nullopt, false, "", ""},
        {0, false, "", ""},
        {1, false, "1", ""},
        {99, false, "99", ""},
        {100, false, "99+", ""},
        {std::nullopt, true, "@", "Mentions you"},
        {3, true, "@3", "Mentions you, 3 unread"},
        {250, true, "@99+", "Mentions you, 250 unread"},
    };
    brisomar::testing::Themed ui;
    const brisomar::Tokens &t = *ui.tokens();
    // The sizes below are written in pixels for this rem: 1.375 × 16 = 22 and 0.75 × 16 = 12.
    ASSERT_DOUBLE_EQ(settings_kit::rem(t), 16);
    for (const Case &c : cases) {
        const UnreadBadge b{c.count, QColor(Qt::blue), std::nullopt, false, c.mentions};
        EXPECT_EQ(b.text(), QString::fromUtf8(c.text)) << c.text;
        EXPECT_EQ(b.spokenLabel(), QString::fromUtf8(c.spoken)) << c.text;
        const QSizeF size = b.size(t);
        // The table does not name the shape: the badge's own answer picks which size is expected.
        if (b.pill()) {
            // At least 1.375 rem square, wider for a longer text.
            EXPECT_DOUBLE_EQ(size.height(), 22) << c.text;
            EXPECT_GE(size.width(), 22) << c.text;
        } else {
            EXPECT_EQ(size, QSizeF(12, 12)) << "a 0.75 rem dot for " << c.text;
        }
    }
    // One digit against the capped 99+, the widest plain text in the table.
    const UnreadBadge one{1, QColor(Qt::blue)}, many{100, QColor(Qt::blue)};
    EXPECT_GT(many.size(t).width(), one.size(t).width());
}

TEST(UnreadBadgeMark, InkReadsOnItsColourAndSquareCornersFill) {
    brisomar::testing::Themed ui;
    const brisomar::Tokens &t = *ui.tokens();
    EXPECT_EQ(UnreadBadge({5, QColor(Qt::yellow)}).ink(), QColor(Qt::black));
    EXPECT_EQ(UnreadBadge({5, QColor(20, 20, 120)}).ink(), QColor(Qt::white));
    // An ink that is given wins over the one chosen for contrast, even where black would read
    // better.
    EXPECT_EQ(UnreadBadge({5, QColor(Qt::yellow), QColor(Qt::red)}).ink(), QColor(Qt::red));
    // The corners: round leaves them clear, square fills them.
    for (const bool square : {false, true}) {
        // Larger than the badge and clear at first, so a corner the badge leaves alone keeps an
        // alpha of 0.
        QImage img(40, 40, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        UnreadBadge b{5, QColor(Qt::blue), std::nullopt, square};
        const QSizeF s = b.size(t);
        b.paint(p, t, QRectF(0, 0, s.width(), s.height()));
        p.end();
        EXPECT_EQ(qAlpha(img.pixel(0, 0)) > 200, square) << square;
        // The fill reaches the top middle in both shapes, so a clear corner cannot come from a
        // badge that painted nothing.
        EXPECT_EQ(img.pixelColor(int(s.width() / 2), 1).blue() > 200, true);
    }
}

TEST(UnreadBadgeMark, HeightFollowsTheTextSettingAndTheScale) {
    brisomar::testing::Themed ui;
    const brisomar::Tokens &t = *ui.tokens();
    struct Case {
        double textScale;
        double scale;
        double height;
    };
    // 1.375 rem, grown by larger text (never shrunk by smaller), times the scale.
    const Case cases[] = {{1, 1, 22}, {1.5, 1, 33}, {0.8, 1, 22}, {1, 0.75, 16.5}, {1.5, 0.9, 29.7}};
    // Text scale 0.8 counts as 1 and keeps 22, while 1.5 with scale 0.9 gives 22 × 1.5 × 0.9 =
    // 29.7.
    for (const Case &c : cases) {
        UnreadBadge b{100, QColor(Qt::red)};
        b.textScale = c.textScale;
        b.scale = c.scale;
        EXPECT_NEAR(b.size(t).height(), c.height, 1e-9) << c.textScale << " " << c.scale;
        // The text fits its pill at every setting.
        const QFont f = pageText(t, 13 * c.textScale * c.scale, std::nullopt, 1.15, false, 0, QStringLiteral("bold")).font();
        // The font takes the text scale as it is, even below 1: at 0.8 the size is 13 × 0.8 = 10.4
        // in a pill still 22 high.
        EXPECT_LE(QFontMetricsF(f).height(), b.size(t).height()) << c.textScale << " " << c.scale;
        EXPECT_GE(b.size(t).width(), QFontMetricsF(f).horizontalAdvance(QStringLiteral("99+"))) << c.textScale;
    }
}

TEST(UnreadBadgeMark, AnEdgedSquareDrawsItsEdgeAroundTheFill) {
    brisomar::testing::Themed ui;
    const brisomar::Tokens &t = *ui.tokens();
    UnreadBadge b{7, QColor(Qt::red), QColor(Qt::white), true};
    b.edge = QColor(Qt::black);
    const QSizeF s = b.size(t);
    // Leaves a clear pixel on each side, as the badge is painted from (1, 1).
    QImage img(s.toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    b.paint(p, t, QRectF(1, 1, s.width(), s.height()));
    p.end();
    // Column 1 is the badge's outermost one, at half its height, away from the corners.
    const QColor edge = img.pixelColor(1, int(s.height() / 2) + 1);
    // Three pixels in from both sides, past the edge and short of the digit. White ink here would
    // fail the green limit below.
    const QColor fill = img.pixelColor(4, 4);
    EXPECT_LT(edge.red(), 90) << "the edge is black";
    EXPECT_GT(fill.red(), 200);
    EXPECT_LT(fill.green(), 60) << "inside, the red fill";
}

} // namespace
} // namespace quorvel::kit
