/*
 * Checks file digests against the system's sha256sum and thumbnails against pictures built in
 * memory. The digest is computed both directly, with progress told as running byte totals, and
 * through a worker awaited with waitFor. Thumbnails are held to a byte budget, which decides how
 * large a scaled picture may be.
 */
#include "quorvel_messaging/files/file_digest.h"
#include "stelvane_base/testing/wait.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::testing::waitFor;

// The file object closes when the function returns, so the bytes are flushed before a caller opens
// the path.
QString writeDigestFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

TEST(FileDigests, AgreeWithSha256sum) {
    QTemporaryDir dir;
    // Two full steps of 4 MiB and a rest of 1 MiB and 17 bytes, so progress is told three times:
    // 4194304, 8388608 and 9437201.
    QByteArray big(9 * 1024 * 1024 + 17, '\0');
    // A fixed seed gives the same bytes on each run.
    QRandomGenerator gen(7);
    for (auto &c : big)
        c = char(gen.bounded(256));
    const QString path = writeDigestFile(dir, QStringLiteral("big.bin"), big);
    QProcess sum;
    sum.start(QStringLiteral("sha256sum"), {path});
    ASSERT_TRUE(sum.waitForFinished(10000));
    // sha256sum prints 64 hex digits and then the file name, which is cut off here.
    const QString expected = QString::fromLatin1(sum.readAllStandardOutput().left(64));
    std::vector<qint64> told;
    EXPECT_EQ(shaOfFile(path, [&](qint64 n) { told.push_back(n); }), expected);
    EXPECT_EQ(told, (std::vector<qint64>{4194304, 8388608, big.size()}));
    EXPECT_EQ(waitFor(shaOfFileAside(path)), expected);

    // An empty file still has a digest, that of no bytes, but there is no step to report.
    const QString empty = writeDigestFile(dir, QStringLiteral("empty"), {});
    int calls = 0;
    EXPECT_EQ(shaOfFile(empty, [&](qint64) { ++calls; }),
              QString::fromLatin1(QCryptographicHash::hash({}, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(calls, 0);
    // A quick file tells no progress through the worker, only its digest.
    EXPECT_EQ(waitFor(shaOfFileAside(path, [&](qint64) { ++calls; })), expected);
    EXPECT_EQ(calls, 0);
}

TEST(FileDigests, AMissingFileIsAFileError) {
    const QString path = QStringLiteral("/nonexistent/quorvel-missing.bin");
    try {
        // The failure has to reach the awaiting side as FileReadError with its path intact, not as
        // a general exception.
        waitFor(shaOfFileAside(path, [](qint64) {}));
        // Without this line a call that throws nothing would pass the test.
        ADD_FAILURE() << "no error";
    } catch (const FileReadError &e) {
        EXPECT_EQ(e.path(), path);
    }
}

// Builds an encoded picture in memory, either one flat colour, which compresses well, or seeded
// noise, which hardly does. RGB32 ignores the top byte, so a raw random number can serve as a
// pixel.
QByteArray pictureBytes(int w, int h, bool noisy, const char *format = "PNG") {
    QImage image(w, h, QImage::Format_RGB32);
    QRandomGenerator gen(3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, noisy ? gen.generate() : qRgb(200, 30, 30));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

TEST(FileThumbs, LargestTargetThatFitsTheBudget) {
    const auto flat = file_thumbs::thumbnailOf(pictureBytes(4000, 3000, false, "JPG"));
    ASSERT_TRUE(flat);
    // Width and height describe the source picture, while the PNG is scaled to a longest side of
    // 160.
    EXPECT_EQ(flat->width, 4000);
    EXPECT_EQ(flat->height, 3000);
    EXPECT_EQ(QImage::fromData(flat->png).size(), QSize(160, 120));

    const auto tall = file_thumbs::thumbnailOf(pictureBytes(300, 600, false));
    EXPECT_EQ(QImage::fromData(tall->png).size(), QSize(80, 160));

    // Noise does not compress: a PNG of it at 160 is far above 18,432 bytes.
    const QByteArray noise = pictureBytes(400, 300, true);
    const auto fitted = file_thumbs::thumbnailOf(noise);
    ASSERT_TRUE(fitted);
    EXPECT_LE(fitted->png.size(), 18432);
    EXPECT_LT(QImage::fromData(fitted->png).width(), 160);
    // Under a smaller budget 48 and 32 are tried after 64.
    const auto small = file_thumbs::thumbnailOf(noise, 4000);
    ASSERT_TRUE(small);
    EXPECT_LE(small->png.size(), 4000);
    // Either size is accepted, since the one that fits depends on how well the scaled noise packs.
    EXPECT_LE(QImage::fromData(small->png).width(), 48);
    // When no target fits the budget the result is empty, never a PNG above it.
    EXPECT_FALSE(file_thumbs::thumbnailOf(noise, 100));
    EXPECT_FALSE(file_thumbs::thumbnailOf("not a picture"));

    QTemporaryDir dir;
    const QString path = writeDigestFile(dir, QStringLiteral("p.png"), pictureBytes(64, 64, false));
    EXPECT_TRUE(waitFor(file_thumbs::thumbnailOfFile(path, false)));
    // The same readable picture is passed, so the flag alone turns the result to nothing.
    EXPECT_FALSE(waitFor(file_thumbs::thumbnailOfFile(path, true))); // no frame source
}

} // namespace
} // namespace quorvel
