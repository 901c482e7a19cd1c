// The squares that stand for files: badge, face and tile picture.
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/files/file_face.h"

#include <QBuffer>
#include <QImage>

#include <cmath>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Makes real PNG bytes in memory: one opaque colour, so that a test can tell by a single pixel
// whether the picture was drawn there. The buffer writes into the returned array and has to be
// open for writing before the save.
QByteArray pngOf(QColor c, QSize size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(c);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

TEST(FileFaceMeasures, EndingsMarksAndDecodeWidths) {
    // The part after the last dot counts, in capitals. A four-letter ending such as pptx is shown;
    // markdown and numbers are too long and give nothing, as does a name without a dot.
    EXPECT_EQ(file_face::tileEnding(QStringLiteral("archive.tar.gz")), QStringLiteral("GZ"));
    EXPECT_EQ(file_face::tileEnding(QStringLiteral("read.markdown")), QString());
    EXPECT_EQ(file_face::tileEnding(QStringLiteral("README")), QString());
    EXPECT_EQ(file_face::tileEnding(QStringLiteral("a.numbers")), QString());
    EXPECT_EQ(file_face::tileEnding(QStringLiteral("deck.pptx")), QStringLiteral("PPTX"));
    // The mark grows with the tile between two limits. 150 gives 42, a share of 0.28; by that
    // share 300 would give 84 and is held at 56, and 80 would give 22.4 and is raised to 28.
    EXPECT_EQ(file_face::tileMarkSide(300), 56);
    EXPECT_EQ(file_face::tileMarkSide(80), 28);
    EXPECT_DOUBLE_EQ(file_face::tileMarkSide(150), 42);
    // Width times pixel ratio, kept from 16 to 1024: 1000 x 2 is cut to 1024, 4 x 1 is raised to
    // 16, and 40.3 x 1.5 = 60.45 becomes 60. A width without bound must still give a finite
    // number, 800 at a ratio of 2.
    EXPECT_EQ(file_face::thumbDecodeWidth(100, 2), 200);
    EXPECT_EQ(file_face::thumbDecodeWidth(INFINITY, 2), 800);
    EXPECT_EQ(file_face::thumbDecodeWidth(1000, 2), 1024);
    EXPECT_EQ(file_face::thumbDecodeWidth(4, 1), 16);
    EXPECT_EQ(file_face::thumbDecodeWidth(40.3, 1.5), 60);
}

TEST(FileFaceMeasures, RetroInkFollowsTheTheme) {
    brisomar::testing::Themed dark(QStringLiteral("dark"));
    brisomar::testing::Themed light(QStringLiteral("light"));
    // Code is grey in both themes, light on dark and dark on light. The other two kinds are
    // checked in one theme each.
    EXPECT_EQ(fileRetroInk(*dark.tokens(), FileKind::code), QColor(0xE0, 0xE0, 0xE0));
    EXPECT_EQ(fileRetroInk(*light.tokens(), FileKind::code), QColor(0x40, 0x40, 0x40));
    EXPECT_EQ(fileRetroInk(*dark.tokens(), FileKind::other), QColor(Qt::white));
    EXPECT_EQ(fileRetroInk(*light.tokens(), FileKind::sheet), QColor(0x00, 0x80, 0x00));
}

TEST(FileFaceMeasures, AThumbnailThatDecodesShowsElseTheBadge) {
    brisomar::testing::Themed ui;
    SpaceFile f;
    f.name = QStringLiteral("clip.mp4");
    auto *face = ui.add(new FileFace(f, 40, nullptr));
    auto *tile = ui.add(new FileTilePicture(f, nullptr));
    tile->setFixedSize(160, 200);
    ui.window.show();
    EXPECT_FALSE(face->showsPicture());
    // There are bytes now, but they don't decode. The badge has to stay, so having a thumbnail
    // isn't enough to show a picture.
    f.thumb = QByteArray("not a picture");
    face->setFile(f);
    tile->setFile(f);
    EXPECT_FALSE(face->showsPicture());
    EXPECT_FALSE(tile->showsPicture());
    f.thumb = pngOf(Qt::red, QSize(64, 48));
    // The same widgets are given the file again, which shows that they go from badge to picture
    // without being rebuilt.
    face->setFile(f);
    tile->setFile(f);
    EXPECT_TRUE(face->showsPicture());
    EXPECT_TRUE(tile->showsPicture());
    // The picture covers the square: red to its corners.
    const QImage cover = file_face::coverPicture(*f.thumb, QSizeF(40, 40), 2);
    // 40 x 40 at a ratio of 2 is 80 x 80 pixels. The 64 x 48 source is scaled until its height
    // fills the square and the overhanging sides are cut, so no empty bands remain at the edges.
    ASSERT_EQ(cover.size(), QSize(80, 80));
    EXPECT_EQ(cover.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(cover.pixelColor(79, 79), QColor(Qt::red));
}

// Pictures drawn last are kept within the budget, the oldest going first;
// bytes that change decode again; a null picture is kept too.
TEST(ThumbPicturesKept, TheOldestGoFirstWithinTheBudget) {
    const QByteArray red = pngOf(Qt::red, QSize(64, 48)), blue = pngOf(Qt::blue, QSize(64, 48));
    // One 40 x 40 picture at 1x is 6,400 bytes; the budget holds two.
    const qint64 one = QImage(40, 40, QImage::Format_RGB32).sizeInBytes() + red.size() + 128;
    // Room for two entries and 64 bytes more, far less than a third needs, so adding a third must
    // push one out.
    ThumbPictures kept(2 * one + 64);
    const QImage a = kept.picture(QStringLiteral("a"), red, QSizeF(40, 40), 1);
    ASSERT_FALSE(a.isNull());
    // A QImage keeps its cache key when it is shared and gets a new one when it is made anew, so
    // equal keys mean that the picture was not decoded again.
    EXPECT_EQ(kept.picture(QStringLiteral("a"), red, QSizeF(40, 40), 1).cacheKey(), a.cacheKey()) << "decoded once";
    // The order of use decides. After b the oldest is a; asking for a again makes b the oldest; c
    // then needs room and b goes, leaving a and c.
    kept.picture(QStringLiteral("b"), red, QSizeF(40, 40), 1);
    kept.picture(QStringLiteral("a"), red, QSizeF(40, 40), 1); // a is the newest again
    kept.picture(QStringLiteral("c"), red, QSizeF(40, 40), 1);
    EXPECT_EQ(kept.count(), 2);
    EXPECT_LE(kept.held(), kept.budget());
    EXPECT_EQ(kept.picture(QStringLiteral("a"), red, QSizeF(40, 40), 1).cacheKey(), a.cacheKey()) << "b went, not a";
    // New bytes for a file decode again.
    const QImage again = kept.picture(QStringLiteral("a"), blue, QSizeF(40, 40), 1);
    EXPECT_EQ(again.pixelColor(20, 20), QColor(Qt::blue));
    // Bytes that are no picture give a null picture, and count.
    EXPECT_TRUE(kept.picture(QStringLiteral("x"), QByteArray("no picture"), QSizeF(40, 40), 1).isNull());
    // A smaller budget lets the oldest go at once; the newest always stays.
    kept.setBudget(1);
    EXPECT_EQ(kept.count(), 1);

    // Tiles sharing the pictures draw from them.
    brisomar::testing::Themed ui;
    // Far more than this one tile needs, so nothing is pushed out and the count shows that the
    // tile put its picture here.
    auto shared = std::make_shared<ThumbPictures>(8 * 1024 * 1024);
    SpaceFile f;
    f.id = QStringLiteral("f1");
    f.name = QStringLiteral("red.png");
    f.thumb = red;
    auto *tile = ui.add(new FileTilePicture(f, nullptr, nullptr, shared));
    tile->setFixedSize(160, 120);
    ui.window.show();
    EXPECT_TRUE(tile->showsPicture());
    EXPECT_EQ(shared->count(), 1);
}

TEST(TransferBadgeDot, StandsOutsideTheBadgesBottomEndCornerInItsColour) {
    const QRectF badge(0, 0, 40, 40);
    // Round: 4 px outside the corner; bevelled: 2 px; right to left at the left.
    const QRectF round = file_face::transferDotBox(badge, false, false);
    // The badge ends at 40, so 4 px outside gives 44 for the round form, and 2 px give 42 for the
    // bevelled one.
    EXPECT_DOUBLE_EQ(round.right(), 44);
    EXPECT_DOUBLE_EQ(round.bottom(), 44);
    const QRectF square = file_face::transferDotBox(badge, true, false);
    EXPECT_DOUBLE_EQ(square.right(), 42);
    EXPECT_DOUBLE_EQ(square.bottom(), 42);
    // The badge starts at 4 here because the mirrored dot sticks out by 4 on the left: 4 - 4 puts
    // its edge at 0.
    const QRectF mirrored = file_face::transferDotBox(QRectF(4, 0, 40, 40), false, true);
    EXPECT_DOUBLE_EQ(mirrored.left(), 0);
    EXPECT_DOUBLE_EQ(mirrored.bottom(), 44);

    brisomar::testing::Themed ui;
    struct DotCase {
        TransferDot dot;
        QColor fill;
    };
    const brisomar::Tokens &t = *ui.tokens();
    for (const DotCase c : {DotCase{TransferDot::going, t.color(QStringLiteral("app-accent"))},
                            DotCase{TransferDot::done, kit::app_colors::online(t)},
                            DotCase{TransferDot::failed, kit::app_colors::danger(t)}}) {
        auto *b = ui.add(new TransferBadge(FileKind::pdf, c.dot));
        ui.window.show();
        // The widget is larger than its 40 px badge by the 4 px the dot stands out, or the dot
        // would be cut off.
        EXPECT_EQ(b->size(), QSize(44, 44));
        // Cleared first, so the colour read below comes from the badge's own painting.
        QImage shot(b->size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::transparent);
        b->render(&shot);
        // Inside the ring, above the icon.
        const QRectF dot = file_face::transferDotBox(b->badgeBox(), false, false);
        const QColor seen = shot.pixelColor(int(dot.center().x()), int(dot.top() + 3));
        // Compared without alpha, as rgb() gives the colour as opaque.
        EXPECT_EQ(seen.rgb(), c.fill.rgb()) << int(c.dot);
    }
}

} // namespace
} // namespace quorvel
