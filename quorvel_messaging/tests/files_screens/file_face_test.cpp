// The squares that stand for files: badge, face and tile picture.
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/ui/files/file_face.h"

#include <QBuffer>
#include <QImage>

#include <cmath>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Gives a one-colour picture as PNG bytes in memory, so a test can tell from any pixel whether the
// picture reached it. The buffer writes straight into `bytes` and must be open before save is
// called.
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
    EXPECT_EQ(file_face::tileEnding(QStringLiteral("archive.tar.gz")), QStringLiteral("GZ"));
    EXPECT_EQ(file_face::tileEnding(QStringLiteral("read.markdown")), QString());
    EXPECT_EQ(file_face::tileEnding(QStringLiteral("README")), QString());
    EXPECT_EQ(file_face::tileEnding(QStringLiteral("a.numbers")), QString());
    EXPECT_EQ(file_face::tileEnding(QStringLiteral("deck.pptx")), QStringLiteral("PPTX"));
    // The mark is 28% of the side, held between 28 and 56: 150 gives 42, 80 would give 22.4 and is
    // raised to 28, 300 would give 84 and is lowered to 56.
    EXPECT_EQ(file_face::tileMarkSide(300), 56);
    EXPECT_EQ(file_face::tileMarkSide(80), 28);
    EXPECT_DOUBLE_EQ(file_face::tileMarkSide(150), 42);
    // Width times pixel ratio, kept within 16 and 1024: 40.3 at 1.5 is 60.45 and gives 60. An
    // endless width, as a layout may ask before it has a size, gets 800 at ratio 2.
    EXPECT_EQ(file_face::thumbDecodeWidth(100, 2), 200);
    EXPECT_EQ(file_face::thumbDecodeWidth(INFINITY, 2), 800);
    EXPECT_EQ(file_face::thumbDecodeWidth(1000, 2), 1024);
    EXPECT_EQ(file_face::thumbDecodeWidth(4, 1), 16);
    EXPECT_EQ(file_face::thumbDecodeWidth(40.3, 1.5), 60);
}

TEST(FileFaceMeasures, RetroInkFollowsTheTheme) {
    brisomar::testing::Themed dark(QStringLiteral("dark"));
    brisomar::testing::Themed light(QStringLiteral("light"));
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
    // Bytes that don't decode must count as no thumbnail, leaving the badge in place.
    f.thumb = QByteArray("not a picture");
    face->setFile(f);
    tile->setFile(f);
    EXPECT_FALSE(face->showsPicture());
    EXPECT_FALSE(tile->showsPicture());
    f.thumb = pngOf(Qt::red, QSize(64, 48));
    face->setFile(f);
    tile->setFile(f);
    EXPECT_TRUE(face->showsPicture());
    EXPECT_TRUE(tile->showsPicture());
    // The picture covers the square: red to its corners.
    const QImage cover = file_face::coverPicture(*f.thumb, QSizeF(40, 40), 2);
    // 40 units at ratio 2 make 80 pixels. The 64 by 48 source has to be scaled by its short side,
    // to about 107 by 80, and cropped; fitted whole it would be 80 by 60 and leave the corners
    // uncovered.
    ASSERT_EQ(cover.size(), QSize(80, 80));
    EXPECT_EQ(cover.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(cover.pixelColor(79, 79), QColor(Qt::red));
}

} // namespace
} // namespace quorvel
