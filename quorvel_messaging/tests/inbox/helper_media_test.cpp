// File names of sent and downloaded helper media: extensions, MIME types,
// bare names, copies only from the files folder, and media ids.

#include "quorvel_messaging/inbox/helper_media.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace helper_media;

TEST(HelperMediaTest, OnlyPlainExtensionsReachAPath) {
    struct Case {
        const char *name;
        const char *mime;
        const char *ext;
    };
    // The last name part of the first case is "x", which has no dot, so nothing of ".jpg/../../x"
    // gets through. "photo.JPG" is lowered, "a.tar.gz" gives only its last piece, and eleven
    // letters are too many. For "p.bin" the MIME type wins over the name, with its "; q=1"
    // ignored.
    const Case cases[] = {
        {"cat.jpg/../../x", "", ""},        {"photo.JPG", "", ".jpg"},         {"a.tar.gz", "", ".gz"},
        {"x.abcdefghijk", "", ""},          {"noext", "", ""},                 {"p.bin", "image/png; q=1", ".png"},
        {"notes.md", "text/markdown", ".md"}, {"evil.p\xc3\xa9", "", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(extensionFor(QString::fromUtf8(c.mime), QString::fromUtf8(c.name)), QString::fromUtf8(c.ext))
            << c.name;
    // The type comes from the extension, whatever its case; without one it falls back to the
    // general binary type.
    EXPECT_EQ(mimeOfPath(QStringLiteral("/tmp/Photo.JPG")), QStringLiteral("image/jpeg"));
    EXPECT_EQ(mimeOfPath(QStringLiteral("/tmp/README")), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(bareName(QStringLiteral("/home/ann/secret/report.pdf")), QStringLiteral("report.pdf"));
    // Backslashes count as separators on every platform, since the path may come from another
    // system.
    EXPECT_EQ(bareName(QStringLiteral("C:\\Users\\ann\\report.pdf")), QStringLiteral("report.pdf"));
}

TEST(HelperMediaTest, LocalCopiesOnlyFromTheFilesFolder) {
    QTemporaryDir dir;
    const QString files = dir.filePath(QStringLiteral("files"));
    QDir().mkpath(files);
    // Both files really exist, so a refusal below is due to where the path leads and not to a
    // missing file.
    for (const QString &p : {QDir(files).filePath(QStringLiteral("sent-1-0.png")), dir.filePath(QStringLiteral("outside"))}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(insideFiles(files, QDir(files).filePath(QStringLiteral("sent-1-0.png"))));
    // This path begins with the files folder but leads out of it, so comparing the beginnings
    // alone would accept it.
    EXPECT_FALSE(insideFiles(files, QDir(files).filePath(QStringLiteral("../outside"))));
    EXPECT_FALSE(insideFiles(files, dir.filePath(QStringLiteral("outside"))));
    EXPECT_FALSE(insideFiles(files, QStringLiteral("/etc/passwd")));
}

TEST(HelperMediaTest, MediaIdsAreStableAndDoNotCollideAtThirtyBits) {
    const stelvane::Json pointer{{"url", "https://cdn/1"}, {"size", 3}};
    // The two pointers are built separately, so equal content is what gives the equal id.
    EXPECT_EQ(mediaIdOf(pointer), mediaIdOf(stelvane::Json{{"url", "https://cdn/1"}, {"size", 3}}));
    EXPECT_GE(mediaIdOf(pointer), 0);
    // Tens of thousands of pointers: a 30-bit id would give some two the same.
    QSet<qint64> ids;
    for (int i = 0; i < 100000; ++i)
        ids.insert(mediaIdOf(stelvane::Json{{"url", "https://cdn/" + std::to_string(i)}}));
    // 100000 ids form about 5 billion pairs; spread over 2^30 values, between four and five of
    // them would be expected to coincide, leaving the set smaller.
    EXPECT_EQ(ids.size(), 100000);
}

} // namespace
} // namespace quorvel
