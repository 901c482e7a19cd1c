/*
 * Checks which moment of a video is taken for its still picture, and that videoFrame gives a PNG
 * for a real video and nothing for a file that is no video. The video is made on the spot with
 * gst-launch-1.0, so the second test depends on that tool and its plugins.
 */
#include "stelvane_base/testing/wait.h"
#include "stelvane_voice/frames/video_frame.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace stelvane::voice {
namespace {

TEST(VideoFrame, WhereTheFrameIsTaken) {
    // The rows fit a tenth of the duration, held between 1000000 and 60000000 but never past the
    // middle. So 30000000 gives 3000000, 1200000000 stops at 60000000, and 1000000 gives its half,
    // 500000. A zero or negative duration gives 1000000.
    const std::vector<std::pair<qint64, qint64>> cases = {
        {0, 1000000},        {-5, 1000000},        {1000000, 500000},
        {30000000, 3000000}, {1200000000, 60000000}, {2000000, 1000000},
    };
    for (const auto &[duration, at] : cases)
        EXPECT_EQ(frameAt(duration), at) << duration;
}

TEST(VideoFrame, AFrameOfARealVideoAndNoneOfANonVideo) {
    QTemporaryDir dir;
    const QString webm = dir.filePath(QStringLiteral("clip.webm"));
    QProcess make;
    make.start(QStringLiteral("gst-launch-1.0"),
               {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=90"),
                QStringLiteral("!"), QStringLiteral("video/x-raw,width=160,height=120,framerate=30/1"),
                QStringLiteral("!"), QStringLiteral("vp8enc"), QStringLiteral("!"), QStringLiteral("webmmux"),
                QStringLiteral("!"), QStringLiteral("filesink"), QStringLiteral("location=") + webm});
    // The skip leaves the whole test, so the check on the text file below does not run either.
    if (!make.waitForFinished(60000) || make.exitCode() != 0)
        GTEST_SKIP() << "no WebM fixture";
    const auto png = testing::waitFor(videoFrame(webm));
    ASSERT_TRUE(png);
    const QImage frame = QImage::fromData(*png, "PNG");
    EXPECT_EQ(frame.size(), QSize(160, 120));
    const QString text = dir.filePath(QStringLiteral("note.txt"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a video");
    f.close();
    EXPECT_FALSE(testing::waitFor(videoFrame(text)));
}

} // namespace
} // namespace stelvane::voice
