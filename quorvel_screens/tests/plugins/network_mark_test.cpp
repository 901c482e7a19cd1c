/*
 * Paints a network's mark on a transparent 48 by 48 image and judges it by its pixels: how many
 * come close to a colour, and what a few single ones hold.
 */
#include "quorvel_screens/plugins/network_mark.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using quorvel::plugins_screens::NetworkMark;

namespace {

QImage markImage(bool badge, std::optional<QColor> colour) {
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    quorvel::me::Network n;
    n.id = QStringLiteral("telegram");
    n.letter = QStringLiteral("T");
    NetworkMark::paint(p, QRectF(0, 0, 48, 48), n, badge, colour, QColor(0, 0, 255));
    // Painting ends before the image is handed back, so no painter is still active on it when it
    // is read.
    p.end();
    return image;
}

int pixelsNear(const QImage &image, QColor colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Fully opaque pixels alone count, which leaves out the see-through edges of a letter
            // drawn without a badge. A channel may be off by 7 at most.
            if (c.alpha() == 255 && std::abs(c.red() - colour.red()) < 8 && std::abs(c.green() - colour.green()) < 8 &&
                std::abs(c.blue() - colour.blue()) < 8)
                ++count;
        }
    return count;
}

} // namespace

TEST(NetworkMark, LetterInTheGivenColourElseTheBrandsAndABadgeBehindIt) {
    const QImage plainGiven = markImage(false, QColor(255, 0, 0));
    EXPECT_GT(pixelsNear(plainGiven, QColor(255, 0, 0)), 20);
    // Blue is the last colour markImage hands to paint; none of it may show once a colour is
    // given.
    EXPECT_EQ(pixelsNear(plainGiven, QColor(0, 0, 255)), 0);
    EXPECT_EQ(plainGiven.pixelColor(1, 1).alpha(), 0); // no ground without the badge

    const QImage plainBrand = markImage(false, std::nullopt);
    EXPECT_GT(pixelsNear(plainBrand, QColor(0, 0, 255)), 20);

    const QImage badge = markImage(true, std::nullopt);
    EXPECT_EQ(badge.pixelColor(24, 3), QColor(0, 0, 255)); // the badge's edge
    EXPECT_GT(pixelsNear(badge, QColor(255, 255, 255)), 20); // the letter on it
    EXPECT_EQ(badge.pixelColor(0, 0).alpha(), 0);           // rounded corners
}
