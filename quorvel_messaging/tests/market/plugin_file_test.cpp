/*
 * Checks that a picked file is read only as far as needed to tell that it is too big for a pack.
 * Temporary files of known sizes go through PluginFile::pick by way of a host whose file picker
 * returns fixed paths.
 */
#include "quorvel_messaging/market/plugin_file.h"

#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace quorvel::market {
namespace {

QString fileOf(const QTemporaryDir &dir, const char *name, qint64 size)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(size, 'p'));
    return path;
}

// The picker checks that a single file is asked for. Its paths live in the closure, not in the
// coroutine, so the host must last until the task has finished.
FilePlatformHost picking(QStringList paths)
{
    FilePlatformHost host;
    host.pickFiles = [paths](int most) -> QCoro::Task<std::optional<QStringList>> {
        EXPECT_EQ(most, 1);
        co_return paths;
    };
    return host;
}

TEST(PluginFile, ReadsAtMostOneByteMoreThanAPack)
{
    QTemporaryDir dir;
    const struct {
        const char *name;
        qint64 size;
        qsizetype read;
    } cases[] = {{"fits.json", 262144, 262144}, {"film.mp4", 10'000'000, 262145}, {"empty.json", 0, 0}};
    // The limit is 262144 bytes. The ten-million-byte film stops at 262145: the extra byte shows
    // that it is over without loading the rest.
    for (const auto &c : cases) {
        const QString path = fileOf(dir, c.name, c.size);
        const auto picked = stelvane::testing::waitFor(PluginFile::pick(picking({path})));
        ASSERT_TRUE(picked) << c.name;
        EXPECT_EQ(picked->bytes.size(), c.read) << c.name;
        EXPECT_EQ(picked->name, QString::fromLatin1(c.name));
        EXPECT_EQ(picked->path, path);
    }
    // The picker answers with an empty list here, which counts as nothing picked. A path that
    // can't be opened throws instead.
    EXPECT_FALSE(stelvane::testing::waitFor(PluginFile::pick(picking({}))));
    EXPECT_THROW(PluginFile::readAtMost(dir.filePath(QStringLiteral("gone")), 10), std::runtime_error);
}

} // namespace
} // namespace quorvel::market
