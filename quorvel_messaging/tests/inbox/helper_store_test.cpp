// The helper store against a download server on loopback: resuming a cut
// download, a whole ".part" left before its rename, a wrong file, a kept
// file of another digest, shared downloads, pruning and forgetting.

#include "quorvel_messaging/inbox/helper_store.h"

#include "stelvane_base/testing/wait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace quorvel {
namespace {

using stelvane::testing::waitFor;

// Serves one file by range; can cut an answer off halfway or ignore ranges.
class DownloadServer : public QObject {
public:
    QByteArray file;
    QStringList ranges; // the Range headers asked, "" for none
    // Counts from 0 in the order of complete requests, the same index as in ranges; -1 cuts none.
    int cutRequest = -1; // this request's answer stops halfway
    bool ignoreRanges = false;
    QTcpServer server;

    DownloadServer() {
        // No port is given, so the system picks a free one, and base() has to read it from the
        // server after this call.
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so they are
            // taken until none is left.
            while (QTcpSocket *s = server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/helpers").arg(server.serverPort())); }

private:
    // Answers one request per connection. A request's head may arrive in several pieces, so the
    // bytes are gathered per socket until the blank line that ends the head; before that the
    // function just returns and waits for the next readyRead.
    void serve(QTcpSocket *s) {
        QByteArray &head = heads[s];
        head.append(s->readAll());
        if (!head.contains("\r\n\r\n"))
            return;
        const QRegularExpression range(QStringLiteral("Range: bytes=(\\d+)-(\\d*)"),
                                       QRegularExpression::CaseInsensitiveOption);
        const auto m = range.match(QString::fromLatin1(head));
        // From here on head must not be used: it refers to the entry removed here. The match stays
        // valid because it was made on a converted copy.
        heads.remove(s);
        // The first 7 characters, "Range: ", are cut off, which leaves for example "bytes=2500-".
        ranges.append(m.hasMatch() ? m.captured(0).mid(7) : QString());
        const int index = int(ranges.size()) - 1;
        QByteArray answer;
        QByteArray body;
        if (!m.hasMatch() || ignoreRanges) {
            body = file;
            answer = "HTTP/1.1 200 OK\r\n";
        } else {
            const qint64 first = m.captured(1).toLongLong();
            // An open range such as "2500-" runs to the last byte, 4999 of a 5000-byte file. A
            // given end is limited to that byte, and both ends count, hence the + 1 where the body
            // is cut out: 4999 - 2500 + 1 = 2500 bytes.
            const qint64 last = m.captured(2).isEmpty() ? file.size() - 1
                                                        : std::min<qint64>(m.captured(2).toLongLong(), file.size() - 1);
            // A start at or past the end has nothing to send. A client asking for the rest of a
            // file it already has whole would land here.
            if (first >= file.size()) {
                s->write("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                s->disconnectFromHost();
                return;
            }
            body = file.mid(first, last - first + 1);
            answer = "HTTP/1.1 206 Partial Content\r\n";
        }
        // The length is written before the body may be halved, so a cut answer promises 5000 bytes
        // and closes after 2500. The client can tell it from a complete one.
        answer += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
        if (index == cutRequest)
            body = body.left(body.size() / 2); // the length says more: the answer ends early
        s->write(answer + body);
        // Qt sends what is still buffered before it closes the connection, so the body isn't lost.
        s->disconnectFromHost();
    }
    QHash<QTcpSocket *, QByteArray> heads;
};

// The same 5000 bytes at each call, so a file can be compared with a fresh copy. The letters
// repeat every 26 bytes, which doesn't divide 2500: the second half starts with "e", so a download
// resumed at the wrong place would not match.
QByteArray helperBytes() {
    QByteArray out;
    for (int i = 0; i < 5000; ++i)
        out.append(char('a' + i % 26));
    return out;
}

// A store with one pinned helper and a server that offers helperBytes(). The pin's digest and size
// come from the bytes passed in, so passing others gives a pin that the served file can't meet.
struct StoreRig {
    QTemporaryDir dir;
    DownloadServer server;
    std::unique_ptr<HelperStore> store;
    HelperPin pin;
    explicit StoreRig(const QByteArray &pinned = helperBytes()) {
        server.file = helperBytes();
        pin = HelperPin{QStringLiteral("slack-sidecar"), QStringLiteral("0123456789ab"),
                        QString::fromLatin1(QCryptographicHash::hash(pinned, QCryptographicHash::Sha256).toHex()),
                        pinned.size()};
        HelperStore::Deps d;
        d.root = dir.filePath(QStringLiteral("helpers"));
        d.base = server.base();
        d.platform = QStringLiteral("test-x64");
        // Pins are looked up by platform and service, so the first half of this key has to equal
        // the platform set above.
        d.pins.insert(QStringLiteral("test-x64/slack"), pin);
        store = std::make_unique<HelperStore>(std::move(d));
    }
    QString path() const { return store->pinnedPath(QStringLiteral("slack"), pin); }
    // Puts a file where the store will look, making its folders first, since the store may not
    // have made them yet.
    void plant(const QString &file, const QByteArray &bytes) const {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

// A file that can't be read gives empty bytes, which fail a comparison with the expected content.
QByteArray readAllOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(HelperStoreTest, ACutDownloadResumesFromItsPart) {
    StoreRig r;
    // The first answer stops after 2500 of 5000 bytes; the second request has index 1 and is
    // served in full.
    r.server.cutRequest = 0;
    const QString slack = QStringLiteral("slack");
    EXPECT_FALSE(waitFor(r.store->ensure(slack), 20000));
    EXPECT_EQ(r.store->error(slack), QStringLiteral("Couldn't download it. Check the connection and try again."));
    EXPECT_EQ(QFileInfo(r.path() + QStringLiteral(".part")).size(), 2500) << "what came is kept";
    // A failed attempt leaves an error but no progress, so the service doesn't look as if it were
    // still downloading.
    EXPECT_FALSE(r.store->progress(slack));

    EXPECT_EQ(waitFor(r.store->ensure(slack), 20000), r.path());
    EXPECT_EQ(readAllOf(r.path()), helperBytes());
    // One open request per attempt, the second after what the first left.
    EXPECT_EQ(r.server.ranges, (QStringList{QString(), QStringLiteral("bytes=2500-")}));
    EXPECT_FALSE(r.store->error(slack));
}

TEST(HelperStoreTest, AWholePartLeftBeforeItsRenameIsCheckedNotAskedFor) {
    StoreRig r;
    r.plant(r.path() + QStringLiteral(".part"), helperBytes());
    // The part has exactly the pinned 5000 bytes, so there is nothing left to ask for: it is
    // checked and takes its final name.
    EXPECT_EQ(waitFor(r.store->ensure(QStringLiteral("slack")), 20000), r.path());
    EXPECT_TRUE(r.server.ranges.isEmpty());
}

TEST(HelperStoreTest, APartLongerThanThePinStartsOver) {
    StoreRig r;
    // 5002 bytes against a pin of 5000. Resuming could only make it longer, so it is dropped and
    // the request has no range.
    QByteArray longer = helperBytes() + "xx"; // longer than the pin: no use
    r.plant(r.path() + QStringLiteral(".part"), longer);
    EXPECT_EQ(waitFor(r.store->ensure(QStringLiteral("slack")), 20000), r.path());
    EXPECT_EQ(r.server.ranges.first(), QString()) << "asked from the start";
}

TEST(HelperStoreTest, AWrongFileLeavesNoPartAndSaysSo) {
    // The pin has the served file's size, 5000, but another digest, so only hashing can find the
    // difference. The part has to go as well: at full size it would be taken for a finished
    // download next time.
    StoreRig r(QByteArray(5000, 'z'));
    EXPECT_FALSE(waitFor(r.store->ensure(QStringLiteral("slack")), 20000));
    EXPECT_EQ(r.store->error(QStringLiteral("slack")),
              QStringLiteral("What came was not the file this version of Stelvane asks for"));
    EXPECT_FALSE(QFile::exists(r.path() + QStringLiteral(".part")));
    EXPECT_FALSE(QFile::exists(r.path()));
}

// A server that sends more than the pinned size is stopped there: what came
// is not the file.
TEST(HelperStoreTest, AnAnswerLongerThanThePinIsCutOffAndThrownAway) {
    StoreRig r;
    // The first 5000 bytes are exactly the pinned file, and the excess follows them. Trimming the
    // answer to the pinned size would give a matching digest, but an answer that is too long must
    // still be refused.
    r.server.file = helperBytes() + QByteArray(200000, 'q');
    EXPECT_FALSE(waitFor(r.store->ensure(QStringLiteral("slack")), 20000));
    EXPECT_EQ(r.store->error(QStringLiteral("slack")),
              QStringLiteral("What came was not the file this version of Stelvane asks for"));
    EXPECT_FALSE(QFile::exists(r.path() + QStringLiteral(".part")));
}

TEST(HelperStoreTest, KeptFilesAreHashedOnceAndReplacedWhenWrong) {
    StoreRig r;
    r.server.ignoreRanges = true; // a 200 for a range: the whole file
    QByteArray wrong = helperBytes();
    // One changed byte keeps the size the same, so the kept file is found out by its digest alone.
    wrong[10] = '!';
    r.plant(r.path(), wrong);
    const QString older = QDir(r.store->root()).filePath(QStringLiteral("slack/oldversion"));
    r.plant(older + QStringLiteral("/slack-sidecar"), "old");
    r.plant(QDir(r.store->root()).filePath(QStringLiteral("slack/note.txt")), "kept");
    EXPECT_EQ(waitFor(r.store->ensure(QStringLiteral("slack")), 20000), r.path());
    EXPECT_EQ(readAllOf(r.path()), helperBytes());
    // Once the pinned version is in place, the folder of another version beside it is removed,
    // while a loose file in the service's folder stays.
    EXPECT_FALSE(QDir(older).exists());
    EXPECT_TRUE(QFile::exists(QDir(r.store->root()).filePath(QStringLiteral("slack/note.txt"))));

    // Two at once share one download; a checked file is not asked for again.
    auto a = r.store->ensure(QStringLiteral("slack"));
    auto b = r.store->ensure(QStringLiteral("slack"));
    EXPECT_EQ(waitFor(std::move(a), 20000), r.path());
    EXPECT_EQ(waitFor(std::move(b), 20000), r.path());
    // This counts the whole test: the one request is the download that replaced the wrong file.
    // The two calls above added none.
    EXPECT_EQ(r.server.ranges.size(), 1);

    waitFor(r.store->forget(QStringLiteral("slack")));
    // Forgetting takes the service's whole folder, including the note that pruning had left alone.
    EXPECT_FALSE(QDir(QDir(r.store->root()).filePath(QStringLiteral("slack"))).exists());
}

TEST(HelperStoreTest, CandidatesBesideTheProgramComeFirstAndEmptyPinsOfferNothing) {
    StoreRig r;
    const QString beside = r.dir.filePath(QStringLiteral("slack-sidecar"));
    r.plant(beside, "here");
    // The empty candidate is passed over. The file beside the program is used as it is, though its
    // bytes match no pin, and the server is not asked.
    EXPECT_EQ(waitFor(r.store->locate(QStringLiteral("slack"), {QString(), beside})), beside);
    EXPECT_TRUE(r.server.ranges.isEmpty());

    HelperStore built({r.dir.filePath(QStringLiteral("other")), r.server.base(), {}, QStringLiteral("windows-x64")});
    EXPECT_FALSE(built.offers(QStringLiteral("discord")));
    // With no pin and no candidate there is no file to give, and no request is made to find one.
    EXPECT_FALSE(waitFor(built.locate(QStringLiteral("discord"), {})));
    EXPECT_TRUE(r.server.ranges.isEmpty());
}

// The build's table has a row for each account helper and the Google
// Messages helper on every desktop platform, named as that platform runs
// programs; none yet pins a release, so none is offered.
TEST(HelperStoreTest, TheBuiltTableNamesEachHelperOnEveryDesktopPlatform) {
    const QHash<QString, HelperPin> pins = HelperStore::builtPins();
    const struct {
        const char *platform;
        const char *suffix;
    } platforms[] = {{"windows-x64", ".exe"}, {"linux-x64", ""}, {"mac-arm64", ""}, {"mac-x64", ""}};
    const struct {
        const char *service;
        const char *file;
    } helpers[] = {{"discord", "discord-sidecar"},     {"gm", "gmsidecar"},         {"instagram", "instagram-sidecar"},
                   {"messenger", "messenger-sidecar"}, {"slack", "slack-sidecar"}, {"twitter", "twitter-sidecar"}};
    for (const auto &p : platforms)
        for (const auto &h : helpers) {
            // Keys have the form "windows-x64/discord", and that row's file is
            // "discord-sidecar.exe". Four platforms times six helpers make 24 rows to find.
            const QString key = QString::fromLatin1(p.platform) + QLatin1Char('/') + QString::fromLatin1(h.service);
            ASSERT_TRUE(pins.contains(key)) << key.toStdString();
            EXPECT_EQ(pins.value(key).file.toStdString(), std::string(h.file) + p.suffix) << key.toStdString();
        }
    // Looks for rows that must not be there: a platform outside the list, and a service whose
    // helper isn't in this table.
    EXPECT_FALSE(pins.contains(QStringLiteral("windows-arm64/discord")));
    EXPECT_FALSE(pins.contains(QStringLiteral("windows-x64/signal")));

    QTemporaryDir dir;
    HelperStore here({dir.filePath(QStringLiteral("helpers")), QUrl(QStringLiteral("https://127.0.0.1:1/helpers")), {},
                      QStringLiteral("linux-x64")});
    EXPECT_FALSE(here.offers(QStringLiteral("discord")));
}

} // namespace
} // namespace quorvel
