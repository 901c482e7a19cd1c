/*
 * Checks the decoding of pictures given as Base64 text, raw bytes or files, and the caches that
 * spare repeated work. Two helpers make PNG bytes in memory, one of them with a false size in the
 * header. A cached answer is told from a fresh one by its buffer address or image key, not by its
 * contents. The caches sit behind free functions, so a test that expects a miss must use a text
 * not asked for before.
 */
#include "quorvel_screens/kit/picture_decode.h"

#include "stelvane_base/testing/wait.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace quorvel::kit {
namespace {

QByteArray pictureDecodePng(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "PNG");
    return bytes;
}

// A real small PNG whose header claims w × h (the pixels themselves never
// arrive): what a hostile peer would send to make us allocate.
QByteArray pictureDecodeLyingPng(quint32 w, quint32 h) {
    QByteArray bytes = pictureDecodePng(1, 1);
    // The width starts at byte 16, after the 8-byte signature and the first chunk's 4-byte length
    // and 4-byte type; the height follows at 20, both big-endian.
    qToBigEndian(w, bytes.data() + 16);
    qToBigEndian(h, bytes.data() + 20);
    return bytes;
}

TEST(PictureDecode, PicturesCacheKeepsTheNinetySixLatest) {
    const QString text = QString::fromLatin1(pictureDecodePng(2, 2).toBase64());
    const auto first = picture_decode::pictureBytes(text);
    ASSERT_TRUE(first);
    const auto again = picture_decode::pictureBytes(text);
    EXPECT_EQ(again->constData(), first->constData()); // the same shared bytes
    // The 96 numbers are all different texts, so they fill the cache by themselves and push the
    // picture out.
    for (int i = 0; i < 96; ++i)
        picture_decode::pictureBytes(QString::fromLatin1(QByteArray::number(i).toBase64()));
    const auto later = picture_decode::pictureBytes(text);
    ASSERT_TRUE(later);
    // `first` still holds the old bytes, so a new buffer cannot turn up at the same address by
    // chance.
    EXPECT_NE(later->constData(), first->constData()); // decoded again
    EXPECT_EQ(*later, *first);

    EXPECT_FALSE(picture_decode::pictureBytes(QStringLiteral("ab*d")));
    EXPECT_FALSE(picture_decode::pictureBytes(QStringLiteral("ab*d"))); // not cached as a failure either
    EXPECT_TRUE(picture_decode::pictureBytes(QStringLiteral("-_-_"))); // the URL-safe alphabet
}

TEST(PictureDecode, FilesCacheFollowsRewrites) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.png"));
    const auto write = [&](const QByteArray &b) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
    };
    write("one");
    EXPECT_EQ(picture_decode::fileBytes(path), QByteArray("one"));
    // The length goes from 3 to 6 bytes, so the rewrite shows even if both writes get the same
    // time.
    write("second");
    EXPECT_EQ(picture_decode::fileBytes(path), QByteArray("second"));
    EXPECT_FALSE(picture_decode::fileBytes(dir.filePath(QStringLiteral("missing.png"))));
}

// A rewrite of the same size within one millisecond still gives the new bytes.
TEST(PictureDecode, FilesCacheTellsRewritesApartWithinAMillisecond) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("q.png"));
    const std::filesystem::path at(path.toStdU16String());
    // On a whole second, so both times fall in one millisecond.
    const auto hourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    const auto when = std::chrono::floor<std::chrono::seconds>(hourAgo);
    const auto write = [&](const QByteArray &b, std::chrono::microseconds later) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
        // Closing writes out what is buffered; left to the destructor, that write would come after
        // the time is set and replace it.
        f.close();
        std::filesystem::last_write_time(at, when + later);
    };
    write("four", std::chrono::microseconds(0));
    EXPECT_EQ(picture_decode::fileBytes(path), QByteArray("four"));
    write("five", std::chrono::microseconds(400));
    EXPECT_EQ(picture_decode::fileBytes(path), QByteArray("five"));
}

TEST(PictureDecode, PeerPicturesAreCappedBeforeDecoding) {
    const QImage small = picture_decode::decodeCapped(pictureDecodePng(400, 200), 100);
    EXPECT_EQ(small.size(), QSize(100, 50)); // never decoded wider than shown
    EXPECT_EQ(picture_decode::decodeCapped(pictureDecodePng(40, 20), 100).size(), QSize(40, 20));
    // 50 megapixels are let through to the decoder; one pixel more is not.
    EXPECT_TRUE(picture_decode::decodeCapped(pictureDecodeLyingPng(60'000, 60'000), 100).isNull());
    // 100 × 100 is 10,000 pixels: a limit of exactly that lets the picture through, a limit one
    // lower refuses it.
    EXPECT_TRUE(picture_decode::decodeCapped(pictureDecodePng(100, 100), 100, 9'999).isNull());
    EXPECT_FALSE(picture_decode::decodeCapped(pictureDecodePng(100, 100), 100, 10'000).isNull());
    EXPECT_TRUE(picture_decode::decodeCapped("not a picture", 100).isNull());
}

TEST(PictureDecode, DecodesOnAWorkerIntoABoundedCache) {
    const QString text = QString::fromLatin1(pictureDecodePng(300, 300).toBase64());
    EXPECT_TRUE(picture_decode::cachedPicture(text, 80).isNull());
    const QImage image = stelvane::testing::waitFor(picture_decode::decodedPicture(text, 80));
    EXPECT_EQ(image.size(), QSize(80, 80));
    // Copies of one QImage share a cache key, so a second decode would fail here even with equal
    // pixels.
    EXPECT_EQ(picture_decode::cachedPicture(text, 80).cacheKey(), image.cacheKey());
    const QString broken = QString::fromLatin1(QByteArray("garbage").toBase64());
    // Valid Base64 that holds no picture, and below it text that is no Base64, both finish with a
    // null image.
    EXPECT_TRUE(stelvane::testing::waitFor(picture_decode::decodedPicture(broken, 80)).isNull());
    EXPECT_TRUE(stelvane::testing::waitFor(picture_decode::decodedPicture(QStringLiteral("%%"), 80)).isNull());
}

} // namespace
} // namespace quorvel::kit
