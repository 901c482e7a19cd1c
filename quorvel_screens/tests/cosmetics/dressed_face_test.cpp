/*
 * Checks how a face is put together from layers and which source its picture comes from.
 * DressedFace takes a ProfileFace, its size and the cosmetics worn, and reports its layers by key
 * from back to front. ProfileFace picks its content by falling through a fixed order, and a file's
 * picture is decoded for the width shown.
 */
#include "quorvel_screens/me/faces/cosmetic_effects.h"
#include "quorvel_screens/me/faces/dressed_face.h"

#include "brisomar/tests/controls/controls_fixture.h"

#include "quorvel_screens/kit/picture_decode.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace quorvel::faces {
namespace {

// {} for either id leaves that kind bare, as the ringed and shaded faces below do.
Cosmetics wearing(const QString &border, const QString &decoration) {
    return Cosmetics{}.withKind(CosmeticKind::border, border).withKind(CosmeticKind::decoration, decoration);
}

TEST(DressedFaceLayers, LayersStackFromTheBackHalfToTheFrontHalf) {
    brisomar::testing::Themed ui;
    auto *host = new QWidget;
    auto *framed = new DressedFace(new ProfileFace({QStringLiteral("ann"), std::nullopt, {}, {}, 48}), 48,
                                   wearing(QStringLiteral("neon-tube"), QStringLiteral("lotus-5-moonfae")), host);
    auto *ringed = new DressedFace(new ProfileFace({QStringLiteral("bo"), std::nullopt, {}, {}, 48}), 48, wearing(QStringLiteral("neon-tube"), {}), host);
    auto *shaded = new DressedFace(new ProfileFace({QStringLiteral("cy"), std::nullopt, {}, {}, 60}), 60, wearing({}, QStringLiteral("corona")), host);
    auto *plain = new DressedFace(new ProfileFace({QStringLiteral("di"), std::nullopt, {}, {}, 48}), 48,
                                  wearing(QStringLiteral("no-such"), QStringLiteral("../x")), host);
    ui.add(host);
    ui.show();
    // The worn id lotus-5-moonfae gives keys with plain lotus, and the piece has one layer behind
    // the face and one in front of the border.
    EXPECT_EQ(framed->layerKeys(), (QStringList{"decoration-behind-lotus", "face", "border-neon-tube", "decoration-lotus"}));
    // Without a picture the border is the ring, inside the face's square.
    ASSERT_EQ(ringed->layerKeys(), (QStringList{"face", "border-neon-tube"}));
    auto *ring = ringed->findChild<RingStandIn *>();
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->geometry(), ringed->findChild<ProfileFace *>()->geometry());
    EXPECT_EQ(ring->width(), 48);
    EXPECT_EQ(shaded->layerKeys(), (QStringList{"face", "decoration-corona"}));
    EXPECT_EQ(shaded->width(), 100); // the shader's size / 0.6
    // Ids the catalogue lacks count as nothing worn.
    EXPECT_EQ(plain->layerKeys(), QStringList{"face"});
    EXPECT_EQ(plain->size(), 48);
    EXPECT_EQ(plain->width(), 48);
}

TEST(ProfileFaceChoice, PictureThenFileThenInitialThenIcon) {
    brisomar::testing::Themed ui;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("face.png"));
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(file));
    struct Case {
        QString name, picture, file;
        const char *shown;
    };
    // In turn: leading spaces are skipped, a name of spaces has no initial, a picture that does
    // not decode gives way to the file, and a path with no file gives way to the initial.
    for (const Case &c : {Case{QStringLiteral("  ann"), {}, {}, "initial"}, Case{QStringLiteral("   "), {}, {}, "icon"},
                          Case{QStringLiteral("ann"), QStringLiteral("not base64 at all!"), file, "file"},
                          Case{QStringLiteral("ann"), {}, dir.filePath(QStringLiteral("gone.png")), "initial"}}) {
        ProfileFace face({c.name, std::nullopt, c.picture, c.file, 40});
        EXPECT_EQ(face.shown().toStdString(), c.shown) << c.name.toStdString();
    }
    EXPECT_EQ(ProfileFace::initialOf(QStringLiteral("  ann")), "A");
    // This letter takes two QChars, so cutting after one would leave half of a surrogate pair.
    EXPECT_EQ(ProfileFace::initialOf(QStringLiteral("\U0001D4D0bc")), QStringLiteral("\U0001D4D0"));
    // Upper-casing can lengthen the text: one ß becomes two letters.
    EXPECT_EQ(ProfileFace::initialOf(QStringLiteral("ß")), "SS");
}

// A kept picture file is decoded at the face's width, not at its own size.
TEST(ProfileFaceChoice, AFilesPictureIsDecodedAtTheFacesWidth) {
    brisomar::testing::Themed ui;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("large.png"));
    QImage large(2000, 1500, QImage::Format_RGB32);
    large.fill(Qt::blue);
    ASSERT_TRUE(large.save(file));
    auto *face = ui.add(new ProfileFace({QStringLiteral("ann"), std::nullopt, {}, file, 40}));
    ui.show();
    EXPECT_EQ(face->shown(), QStringLiteral("file"));
    const QImage drawn = face->drawn();
    ASSERT_FALSE(drawn.isNull());
    EXPECT_LE(drawn.width(), kit::picture_decode::faceDecodeWidth(face, 40));
    // Still catches a decode at full size if the helper's limit were ever to grow to 2000 or more.
    EXPECT_LT(drawn.width(), 2000);
}

} // namespace
} // namespace quorvel::faces
