// Pictures as text within their budgets, and the pictures store.

#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/pictures.h"
#include "stelvane_base/testing/wait.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::picture_make;
using stelvane::testing::waitFor;

namespace {

// Draws PNG pictures in memory and checks what the picture makers and the profile's stores do with
// them. One helper paints the input, with a transparent middle pixel or transparent corners on
// request, and the other reads the chroma sampling back out of a finished JPEG. The first tests
// follow a picture through cropping and encoding to its size budget and format. The last one skips
// the encoding and feeds plain strings of chosen lengths to the stores, since length and alphabet
// are what it checks there.
QByteArray pictureBytes(int w, int h, bool hole = false, bool corners = false) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(corners ? Qt::transparent : QColor(30, 120, 200));
    QPainter p(&img);
    if (corners) {
        p.setBrush(QColor(30, 120, 200));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(0, 0, w, h));
    }
    // Opaque patches a tenth of the picture's width and height, wrapped around its edges, give the
    // encoders detail to spend bytes on.
    for (int i = 0; i < 40; ++i)
        p.fillRect(QRect((i * 37) % w, (i * 53) % h, w / 10, h / 10), QColor((i * 40) % 255, (i * 90) % 255, 90));
    p.end();
    // Done after the painting, so no patch can cover the hole. In a 300 by 300 picture it is the
    // single pixel at 150, 150.
    if (hole)
        img.setPixelColor(w / 2, h / 2, QColor(0, 0, 0, 0));
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

// The sampling factors (horizontal << 4 | vertical) of each component in a
// JPEG's frame header; empty when there is none.
QList<int> samplingOf(const QByteArray &jpeg) {
    // Starts past the two-byte start marker. A segment is 0xFF, its marker and a two-byte length
    // that counts itself but not the marker, hence the step of 2 + length.
    for (qsizetype i = 2; i + 9 < jpeg.size();) {
        if (quint8(jpeg[i]) != 0xFF)
            return {};
        const int marker = quint8(jpeg[i + 1]);
        const int length = (quint8(jpeg[i + 2]) << 8) | quint8(jpeg[i + 3]);
        // The baseline, extended and progressive frame headers, which share one layout.
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            // Marker, length, precision, height and width take nine bytes, so the count is at i +
            // 9. Components follow in threes (id, factors, table), which puts the factors at i +
            // 11, i + 14 and i + 17.
            const int count = quint8(jpeg[i + 9]);
            QList<int> out;
            for (int c = 0; c < count && i + 11 + 3 * c < jpeg.size(); ++c)
                out << quint8(jpeg[i + 11 + 3 * c]);
            return out;
        }
        i += 2 + length;
    }
    return {};
}

TEST(Pictures, BudgetsAndForms) {
    const QByteArray photo = pictureBytes(1000, 800);
    const auto pic = waitFor(profilePictureOf(photo));
    ASSERT_TRUE(pic.has_value());
    // The budgets count characters of base64 text, so 40000 allows about 30000 bytes of JPEG.
    EXPECT_LE(pic->sharp.size(), 40000);
    EXPECT_FALSE(pic->small.isEmpty());
    EXPECT_LE(pic->small.size(), 14000);
    EXPECT_FALSE(pic->full.isEmpty());
    EXPECT_TRUE(pic->sharp.startsWith(QLatin1String("/9j/"))); // JPEG
    // A crop about 300 pixels on its shorter side has no full form.
    const auto small = waitFor(profilePictureOf(photo, PictureCrop{0, 0, 0.3, 0.375}));
    ASSERT_TRUE(small.has_value());
    EXPECT_TRUE(small->full.isEmpty());

    const auto banner = waitFor(bannerPictureOf(photo, PictureCrop{}));
    ASSERT_TRUE(banner.has_value());
    EXPECT_LE(banner->size(), 12000);

    // The photo has an alpha channel but no transparent pixel, and comes out as JPEG; one clear
    // pixel is enough to turn the next cut into a PNG.
    EXPECT_EQ(waitFor(cutPictureOf(photo, PictureCrop{}, 512, 1))->ext, QStringLiteral("jpg"));
    EXPECT_EQ(waitFor(cutPictureOf(pictureBytes(300, 300, true), PictureCrop{}, 512, 1))->ext, QStringLiteral("png"));
    // From 0.5 to 0.5005 of 1000 pixels is half a pixel across, too thin to cut, so each maker
    // returns nothing.
    const PictureCrop sliver{0.5, 0.5, 0.5005, 0.9};
    EXPECT_FALSE(waitFor(cutPictureOf(photo, sliver, 512, 1)).has_value());
    EXPECT_FALSE(waitFor(pictureStandIn(photo, sliver, 20000, {256, 128}, 1)).has_value());
    EXPECT_FALSE(waitFor(bannerPictureOf(photo, sliver)).has_value());

    // Round pictures: transparent corners don't count, a hole in the middle does.
    const auto roundJpeg = waitFor(pictureStandIn(pictureBytes(300, 300, false, true), PictureCrop{}, 60000, {256}, 1, true));
    ASSERT_TRUE(roundJpeg.has_value());
    EXPECT_TRUE(roundJpeg->startsWith(QLatin1String("/9j/")));
    const auto roundPng = waitFor(pictureStandIn(pictureBytes(300, 300, true, true), PictureCrop{}, 200000, {256}, 1, true));
    ASSERT_TRUE(roundPng.has_value());
    // The PNG signature begins like this in base64, as a JPEG begins with /9j/.
    EXPECT_TRUE(roundPng->startsWith(QLatin1String("iVBOR")));
    // With no sizes to try there is no picture, whatever the budget.
    EXPECT_FALSE(waitFor(pictureStandIn(photo, PictureCrop{}, 20000, {}, 1)).has_value());
    EXPECT_EQ(waitFor(pictureSizeOf(photo)), QSizeF(1000, 800));
    EXPECT_FALSE(waitFor(pictureSizeOf(QByteArray("nope"))).has_value());
}

// A cut keeps the whole chroma; the texts within a budget halve it.
TEST(Pictures, CutsKeepTheWholeChroma) {
    const QByteArray photo = pictureBytes(1000, 800);
    const auto cut = waitFor(cutPictureOf(photo, PictureCrop{}, 512, 1));
    ASSERT_TRUE(cut.has_value());
    ASSERT_EQ(cut->ext, QStringLiteral("jpg"));
    // 0x11 is one sample each way for all three components, so colour is as fine as brightness. In
    // 0x22, 0x11, 0x11 brightness has two samples to colour's one, across and down.
    EXPECT_EQ(samplingOf(cut->bytes), (QList<int>{0x11, 0x11, 0x11}));
    const auto pic = waitFor(profilePictureOf(photo));
    ASSERT_TRUE(pic.has_value());
    for (const QString &text : {pic->sharp, pic->small, pic->full})
        EXPECT_EQ(samplingOf(QByteArray::fromBase64(text.toLatin1())), (QList<int>{0x22, 0x11, 0x11}));
    const auto banner = waitFor(bannerPictureOf(photo, PictureCrop{}));
    ASSERT_TRUE(banner.has_value());
    EXPECT_EQ(samplingOf(QByteArray::fromBase64(banner->toLatin1())), (QList<int>{0x22, 0x11, 0x11}));
}

TEST(Pictures, OwnPicturesAndTheStore) {
    Me me;
    MemoryMeStore store;
    me.start(&store, nullptr, [] { return nullptr; }, [](bool) {});
    me.setPicture(ProfilePicture{QString(20000, u'S'), QString(25000, u's'), QString()});
    EXPECT_EQ(me.picture(), QString(20000, u'S')); // the small form is too long: the sharp one stands in
    // At 30000 the sharp form is too long to stand in as well, so the profile ends up with no
    // picture and the one set before is gone.
    me.setPicture(ProfilePicture{QString(30000, u'S'), QString(25000, u's'), QString()});
    EXPECT_TRUE(me.picture().isEmpty());
    // The fallback is not empty, so an empty answer means the stored value itself was emptied.
    EXPECT_TRUE(store.choice(QStringLiteral("me_picture_sharp"), QStringLiteral("x")).isEmpty());
    // S7 ends up as the current picture, so the past starts at S6 and runs backwards; the limit of
    // six leaves the oldest out.
    for (int i = 0; i < 8; ++i)
        me.setPicture(ProfilePicture{QStringLiteral("S%1").arg(i), QStringLiteral("s%1").arg(i), QString()});
    EXPECT_EQ(me.picturesPast().size(), 6);
    EXPECT_EQ(me.picturesPast().front(), QStringLiteral("S6"));
    me.forgetPast(QStringLiteral("S6"));
    EXPECT_EQ(me.picturesPast().front(), QStringLiteral("S5"));
    me.setBanner(QString(12001, u'b'));
    EXPECT_TRUE(me.banner().isEmpty());

    ProfilePictures pics;
    pics.keep(QStringLiteral("p1"), QStringLiteral("has space"));
    EXPECT_FALSE(pics.of(QStringLiteral("p1")).has_value());
    // QUJD alone is good base64, so the check must cover the text to its very end, line break
    // included.
    pics.keep(QStringLiteral("p1"), QStringLiteral("QUJD\n"));
    EXPECT_FALSE(pics.of(QStringLiteral("p1")).has_value());
    EXPECT_FALSE(ProfilePictures::goodBanner(QStringLiteral("QUJD\n")));
    pics.keep(QStringLiteral("p1"), QString(48001, u'A'));
    EXPECT_FALSE(pics.of(QStringLiteral("p1")).has_value());
    pics.keep(QStringLiteral("p1"), QStringLiteral("QUJD"), QStringLiteral("c21hbGw="));
    // The hash is taken from the small form, yet the lookup returns the main one. A different hash
    // finds nothing, and an empty hash skips the comparison.
    EXPECT_EQ(pics.of(QStringLiteral("p1"), ProfilePictures::hashOf(QStringLiteral("c21hbGw="))), QStringLiteral("QUJD"));
    EXPECT_FALSE(pics.of(QStringLiteral("p1"), QStringLiteral("000000000000")).has_value());
    EXPECT_EQ(pics.of(QStringLiteral("p1"), QString()), QStringLiteral("QUJD"));
    // Keeping an empty text removes what was held for that id.
    pics.keep(QStringLiteral("p1"), QString());
    EXPECT_FALSE(pics.of(QStringLiteral("p1")).has_value());
    EXPECT_TRUE(ProfilePictures::hashOf(QString()).isEmpty());
    EXPECT_EQ(ProfilePictures::hashOf(QStringLiteral("x")).size(), 12);
}

} // namespace
