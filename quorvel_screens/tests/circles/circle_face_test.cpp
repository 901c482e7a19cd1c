#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/circles/circle.h"
#include "quorvel_screens/circles/circle_face.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSet>

namespace quorvel {
namespace {

QByteArray pngOfWidth(int w) {
    QImage img(w, 4, QImage::Format_ARGB32);
    img.fill(Qt::red);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

// A JPEG head: SOI, then the given segments, then a frame of width w.
QByteArray jpegWith(const QList<quint8> &skipped, quint8 frame, int w) {
    QByteArray out("\xFF\xD8", 2);
    for (quint8 m : skipped) {
        out += char(0xFF);
        out += char(m);
        out += QByteArray("\x00\x04\x01\x02", 4); // a 4-byte segment
    }
    out += char(0xFF);
    out += char(frame);
    out += QByteArray("\x00\x11\x08\x00\x10", 5); // length, precision, height 16
    out += char((w >> 8) & 0xFF);
    out += char(w & 0xFF);
    out += QByteArray(12, '\0');
    return out;
}

TEST(CircleFacePictures, WidthSniffing) {
    const QByteArray png = pngOfWidth(321);
    EXPECT_EQ(circle_face::pictureWidthOf(png), 321);
    // 24 bytes with the signature read bytes 16..19; 23 are too few.
    QByteArray head = png.left(24);
    EXPECT_EQ(circle_face::pictureWidthOf(head), 321);
    EXPECT_EQ(circle_face::pictureWidthOf(head.left(23)), std::nullopt);
    // Progressive frames count; C4, C8 and CC are ordinary segments.
    EXPECT_EQ(circle_face::pictureWidthOf(jpegWith({}, 0xC2, 640)), 640);
    EXPECT_EQ(circle_face::pictureWidthOf(jpegWith({0xC4, 0xC8, 0xCC, 0xE0}, 0xC0, 300)), 300);
    EXPECT_EQ(circle_face::pictureWidthOf(jpegWith({0xC4}, 0xC4, 300)), std::nullopt);
    // Fill bytes and markers without a length are stepped over.
    QByteArray filled("\xFF\xD8\xFF\xFF\xD0", 5);
    filled += jpegWith({}, 0xC1, 77).mid(2);
    EXPECT_EQ(circle_face::pictureWidthOf(filled), 77);
    EXPECT_EQ(circle_face::pictureWidthOf("GIF89a.........................."), std::nullopt);
    // A real JPEG from the image writer.
    QImage img(123, 7, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QByteArray jpeg;
    QBuffer b(&jpeg);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPG");
    EXPECT_EQ(circle_face::pictureWidthOf(jpeg), 123);
}

TEST(CircleFacePictures, SharpWidthAndTheCacheOf32) {
    const QString small = QString::fromLatin1(pngOfWidth(64).toBase64());
    EXPECT_EQ(CircleFace::sharpTo(small), 64);
    EXPECT_EQ(CircleFace::sharpTo(QStringLiteral("not base64 !!")), 160);
    EXPECT_EQ(CircleFace::_bytes(QStringLiteral("not base64 !!")), std::nullopt);
    EXPECT_EQ(CircleFace::sharpTo(QString::fromLatin1(QByteArray("plain text").toBase64())), 160);
    // 33 distinct pictures: the least recently used one goes.
    const QString first = QString::fromLatin1(pngOfWidth(1).toBase64());
    CircleFace::_bytes(first);
    for (int i = 2; i <= 32; ++i)
        CircleFace::_bytes(QString::fromLatin1(pngOfWidth(i).toBase64()));
    CircleFace::_bytes(first); // used again: now the newest
    CircleFace::_bytes(QString::fromLatin1(pngOfWidth(33).toBase64()));
    EXPECT_EQ(CircleFace::_cachedCount(), 32);
    EXPECT_TRUE(CircleFace::_cached(first));
    EXPECT_FALSE(CircleFace::_cached(QString::fromLatin1(pngOfWidth(2).toBase64())));
}

TEST(CircleFaceSource, FullSizeOnlyWhenTheSmallOneWouldBlur) {
    struct Case {
        int pictureWidth;
        double ratio;
        bool named; // the manifest names a full-size file for the picture
        bool full;
    };
    const Case cases[] = {{160, 2, true, false}, {64, 2, true, true}, {64, 2, false, false}, {64, 1, true, false}};
    for (const Case &c : cases) {
        const QString picture = QString::fromLatin1(pngOfWidth(c.pictureWidth).toBase64());
        EXPECT_EQ(CircleFace::wantsFullFor(picture, c.named, 40, c.ratio), c.full) << c.pictureWidth << " " << c.ratio;
    }
    // On screen: a circle whose manifest names the full picture of its small one.
    {
        brisomar::testing::Themed ui;
        Circle circle;
        circle.seed = QString(64, QLatin1Char('c'));
        circle.manifest.name = "Tea club";
        circle.manifest.picture = QString::fromLatin1(pngOfWidth(64).toBase64());
        circle.manifest.extra["pf"] = {{"of", CircleManifest::pictureMark(*circle.manifest.picture).toStdString()},
                                       {"id", "f1"}};
        auto *big = ui.add(CircleFace::of(circle, 100));
        auto *small = ui.add(CircleFace::of(circle, 40));
        ui.show();
        EXPECT_TRUE(big->wantsFull());
        EXPECT_FALSE(small->wantsFull());
        EXPECT_EQ(big->accessibleName(), "Tea club");
    }
    // A preview face has no circle and never asks for the full picture.
    brisomar::testing::Themed ui;
    auto *preview = ui.add(new CircleFace(CircleFaceLook{.hue = "rose", .icon = "book", .picture = {}, .size = 200,
                                                         .selected = false, .ringed = true, .label = {}}));
    ui.show();
    EXPECT_FALSE(preview->wantsFull());
    EXPECT_TRUE(preview->accessibleName().isEmpty());
}

TEST(CircleFaceIcons, KeysOldKeysAndTheNamedTable) {
    ASSERT_EQ(circle_face::circleIcons().size(), 24u);
    EXPECT_EQ(circle_face::circleIcons().front().first, "users");
    EXPECT_EQ(circle_face::circleIcons().back().first, "crown");
    auto nameOf = [](const std::optional<QString> &key) { return circle_face::circleIconOf(key).nameText(); };
    EXPECT_EQ(nameOf(QStringLiteral("waves")), "waves-horizontal");
    for (const char *old : {"circle", "image", "message-circle"})
        EXPECT_EQ(nameOf(QString::fromLatin1(old)), QString::fromLatin1(old));
    // An icon's earlier name, which the named table still answers to.
    EXPECT_EQ(nameOf(QStringLiteral("alert-circle")), "circle-alert");
    EXPECT_EQ(nameOf(QStringLiteral("no-such-icon")), "users");
    EXPECT_EQ(nameOf(QString()), "users");
    EXPECT_EQ(nameOf(std::nullopt), "users");
    const auto kinds = circle_face::spaceKindsOffered();
    ASSERT_EQ(kinds.size(), 4u);
    EXPECT_EQ(kinds[0], SpaceKind(SpaceKind::Voice));
    EXPECT_EQ(kinds[3], SpaceKind(SpaceKind::Open));
}

// Every key of the picker draws a picture of its own: none falls back to
// another's (the "users" of a name the icon set lacks), and every key but
// "quorvel" (the app's mark) is a drawn icon of that name.
TEST(CircleFaceIcons, EachKeyDrawsItsOwnIcon) {
    QSet<QString> drawings;
    for (const auto &[key, icon] : circle_face::circleIcons()) {
        if (key != u"quorvel") {
            EXPECT_EQ(icon.nameText(), key == u"waves" ? QStringLiteral("waves-horizontal") : key);
        }
        QImage img(48, 48, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        circle_face::paintCircleIcon(p, key, Qt::black, true, false, 48);
        p.end();
        const QByteArray bits(reinterpret_cast<const char *>(img.constBits()), img.sizeInBytes());
        int inked = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                inked += qAlpha(img.pixel(x, y)) > 0;
        EXPECT_GT(inked, 48) << key.toStdString() << " draws nothing";
        EXPECT_FALSE(drawings.contains(QString::fromLatin1(bits.toBase64()))) << key.toStdString() << " repeats a drawing";
        drawings.insert(QString::fromLatin1(bits.toBase64()));
    }
    EXPECT_EQ(drawings.size(), 24);
}

TEST(CircleFaceIcons, SquareFacesFollowTheTrimmedToken) {
    brisomar::testing::Themed round;
    EXPECT_FALSE(circle_face::circleFaceSquare(*round.tokens()));
    brisomar::testing::Themed sharp("light", 1, false, "sharp");
    EXPECT_TRUE(circle_face::circleFaceSquare(*sharp.tokens()));
}

} // namespace
} // namespace quorvel
