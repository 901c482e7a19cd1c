// The file service survives kill -9 during uploads and log appends: every
// piece and line answered as stored is there after a restart, nothing
// finished is swept, and the log holds only whole, consecutive lines.

#include "quorvel_relay/files/files.h"
#include "quorvel_relay/tests/crash/kill_run.h"

#include "stelvane_base/json.h"
#include "stelvane_base/testing/wait.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

using namespace quorvel::relay;

namespace {

// Runs the writer on one folder in five rounds, killing it each time after a random number of
// printed lines, then opens that folder with a service in this process and compares disk and
// memory with what was acknowledged. The acknowledged offsets, finished ids and highest log number
// carry over, so later rounds also check what earlier ones stored.
QList<QByteArray> runFilesWriterAndKill(const QString &folder, int killAfter, uint32_t seed)
{
    return crash::runUntilKilled(QStringLiteral(FILES_WRITER), {folder, QString::number(seed)}, killAfter);
}

TEST(FilesCrash, AcknowledgedPiecesAndLinesSurviveKills)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.filePath(QStringLiteral("files"));
    const QString spaceId = QStringLiteral("0123456789abcdef0123456789abcdef");
    std::mt19937 rng(24);
    std::map<QString, qint64> acked;
    std::set<QString> finished;
    qint64 lines = 0;
    for (int round = 0; round < 5; ++round) {
        // Gives 5 to 84 lines before the kill.
        const int killAfter = 5 + int(rng() % 80);
        for (const QByteArray &line : runFilesWriterAndKill(root, killAfter, rng())) {
            const QList<QByteArray> w = line.split(' ');
            ASSERT_GE(w.size(), 2) << line.toStdString();
            if (w[0] == "piece")
                acked[QString::fromLatin1(w[1])] = w[2].toLongLong();
            else if (w[0] == "line")
                lines = std::max(lines, w[1].toLongLong());
            else if (w[0] == "done")
                finished.insert(QString::fromLatin1(w[1]));
        }
        // The writer is already dead here, since the helper waits for its end. The stop at the end
        // of the round frees the folder for the next writer.
        Files files(FilesConfig{}, root, nullptr);
        stelvane::testing::waitFor(files.start());
        const FilesSpacePtr space = files.spaceOf(spaceId);
        ASSERT_TRUE(space) << round;
        for (const auto &[id, have] : acked) {
            const FilesBlobPtr *blob = space->blobs.find(id);
            ASSERT_TRUE(blob) << id.toStdString();
            if (finished.count(id)) {
                EXPECT_TRUE((*blob)->done) << id.toStdString();
                EXPECT_EQ(QFileInfo(root + '/' + spaceId + "/blobs/" + id).size(), (*blob)->size);
                continue;
            }
            if ((*blob)->done)
                continue; // finished after its last acknowledged piece
            // More than the acknowledged count is fine: a piece can be stored and the kill come
            // before its line is printed. Less would be a lost piece.
            EXPECT_GE((*blob)->have, have) << id.toStdString();
            // An unfinished upload lies under the name with .part, and its length must match the
            // offset the service will resume from.
            EXPECT_EQ(QFileInfo(root + '/' + spaceId + "/blobs/" + id + ".part").size(), (*blob)->have);
        }
        EXPECT_GE(space->seq, lines);
        QFile log(root + '/' + spaceId + "/log.jsonl");
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        EXPECT_TRUE(text.isEmpty() || text.endsWith('\n'));
        qint64 number = 0;
        for (const QByteArray &l : text.split('\n')) {
            if (l.isEmpty())
                continue;
            const auto json = stelvane::parseJson(l);
            ASSERT_TRUE(json) << l.toStdString();
            // Numbers must run 1, 2, 3 over all rounds, so a gap or repeat after a restart fails
            // here.
            EXPECT_EQ(stelvane::jsonInt(*json, "s"), ++number);
        }
        EXPECT_EQ(number, space->seq);
        files.stop();
    }
    // Without one acknowledged append the log checks above would have proved little.
    EXPECT_GT(lines, 0);
}

} // namespace
