/*
 * Checks the drawn blend marks from their geometry up to the widgets that carry them. The sizes
 * are compared with hand-worked numbers, the painter is run on an image whose pixels are then read
 * back, and the heading, badge and mark are made as widgets and asked for their texts or types.
 * The tests share no state, so they can run in any order.
 */
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/spaces/blend_marks.h"
#include "quorvel_screens/spaces/space_screens.h"

#include <QImage>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

namespace quorvel::hangout_screen {
namespace {

TEST(BlendMarkSizes, CentresOutlinesRingsAndCorners) {
    // r = 0.29 × 100 × 0.62 = 17.98; the group 2 below the middle.
    const auto c = BlendMarkPainter::centres(100);
    // Three centres sit on a circle of radius r about (50, 52), a third of a turn apart. The top
    // one is at y = 52 − 17.98 = 34.02; the lower two are r / 2 further down, at y = 60.99, and
    // 15.57 to either side.
    const double r = 17.98, drop = 52, across = r * std::cos(M_PI / 6);
    const QPointF want[] = {{50, drop - r}, {50 - across, drop + r / 2}, {50 + across, drop + r / 2}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(c[i].x(), want[i].x(), 1e-9) << i;
        EXPECT_NEAR(c[i].y(), want[i].y(), 1e-9) << i;
    }
    struct Case {
        double side, outline, ring, corner;
    };
    // At 40 the values are plain shares of the side: 0.035 × 40 = 1.4, 0.07 × 40 = 2.8 and 0.32 ×
    // 40 = 12.8. At 18 the first two would be 0.63 and 1.26, so the floors of 0.75 and 1.5 hold,
    // while the corner has no floor in play: 0.32 × 18 = 5.76.
    const Case cases[] = {
        {18, 0.75, 1.5, 5.76}, // both under their least widths
        {40, 1.4, 2.8, 12.8},
    };
    for (const Case &k : cases) {
        EXPECT_NEAR(BlendMarkPainter::outlineWidth(k.side), k.outline, 1e-9) << k.side;
        EXPECT_NEAR(blend_badge::ringWidth(k.side), k.ring, 1e-9) << k.side;
        EXPECT_NEAR(blend_badge::cornerRadius(k.side, false), k.corner, 1e-9) << k.side;
        EXPECT_EQ(blend_badge::cornerRadius(k.side, true), 0) << k.side;
    }
    EXPECT_FALSE(BlendMarkPainter(Qt::white).shouldRepaint(BlendMarkPainter(Qt::white)));
    EXPECT_TRUE(BlendMarkPainter(Qt::white).shouldRepaint(BlendMarkPainter(Qt::black)));
}

TEST(BlendMarkPaint, DiscsAddUpAndAWideAreaUsesItsTopLeftSquare) {
    QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared first; otherwise the alpha check past
    // the square would mean nothing.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&image);
        BlendMarkPainter(Qt::transparent).paint(p, QSizeF(60, 40));
    }
    // The top disc alone is red; where all three meet, white.
    EXPECT_EQ(image.pixelColor(20, 3), QColor(0xFF2D2D));
    // The group's middle is at (20, 20.8) for a side of 40, so this pixel lies in all three discs.
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::white));
    // Past the 40 × 40 square, nothing.
    EXPECT_EQ(image.pixelColor(50, 20).alpha(), 0);
}

TEST(BlendCircleHeadingText, ATaglessHeadingReadsOtherCircles) {
    BlendCircleHeading none(std::nullopt, 3);
    EXPECT_EQ(none.accessibleName(), "Other circles, 3");
    auto *lead = none.findChild<QLabel *>(QStringLiteral("blend-heading-lead"));
    ASSERT_TRUE(lead);
    EXPECT_EQ(lead->text(), "Other circles");
    // The label sets the count off with a dot, while the accessible name uses a comma.
    EXPECT_EQ(none.findChild<QLabel *>(QStringLiteral("blend-heading-count"))->text(), "· 3");
    BlendTag tea{QStringLiteral("c1"), QStringLiteral("Tea club"), QStringLiteral("teal")};
    BlendCircleHeading tagged(tea, 12, new QLabel(tea.name));
    EXPECT_EQ(tagged.accessibleName(), "Tea club, 12");
    // The space kit hands out the drawn marks.
    const space_kit::SpaceKit kit = spaceKit({});
    // The kit's widget comes back without a parent here, so the test owns it and frees it.
    std::unique_ptr<QWidget> badge(space_kit::blendBadgeOf(kit, 18, true));
    // This must hold before the unchecked static_cast on the next line may be used.
    ASSERT_TRUE(dynamic_cast<BlendBadge *>(badge.get()));
    EXPECT_TRUE(static_cast<BlendBadge *>(badge.get())->live());
    std::unique_ptr<QWidget> mark(space_kit::blendMarkOf(kit, 16));
    EXPECT_TRUE(dynamic_cast<BlendMark *>(mark.get()));
}

} // namespace
} // namespace quorvel::hangout_screen
