/*
 * Plays a sealed remote file through a local HTTP address and checks what a client receives, what
 * is fetched and what stays on disk. SealedBlob seals known bytes and acts as the remote side,
 * FileStream fetches and opens the pieces it needs, and curl or a media tool reads from its
 * address. Pieces of 262144 plain bytes collect in a data file with an index beside it, and are
 * joined into the whole file once all are there. The client runs as its own process, so the tests
 * must keep the event loop turning while it reads.
 */
#include "quorvel_messaging/files/file_stream.h"
#include "quorvel_messaging/files/files_error.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/file_seal.h"
#include "stelvane_crypto/net_crypto.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace quorvel {
namespace {

using stelvane::crypto::FileSeal;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::SealRun;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

TEST(FileStreamRanges, HeaderValuesOnAThousandBytes) {
    using Range = std::optional<std::pair<qint64, qint64>>;
    // With 1000 bytes the last position is 999. An open end runs to it, a suffix counts back from
    // the end (1000 - 200 = 800) and stops at 0, and an end that is too large is cut to 999. Of
    // several ranges the first is taken. A start at 1000, a reversed pair and an empty suffix give
    // nothing, and the unit must be lower-case bytes.
    const std::vector<std::pair<QByteArray, Range>> cases = {
        {"bytes=500-", std::pair<qint64, qint64>{500, 999}},
        {"bytes=-200", std::pair<qint64, qint64>{800, 999}},
        {"bytes=-2000", std::pair<qint64, qint64>{0, 999}},
        {"bytes=900-5000", std::pair<qint64, qint64>{900, 999}},
        {"bytes=0-10, 20-30", std::pair<qint64, qint64>{0, 10}},
        {" bytes = 3 - 4 ", std::pair<qint64, qint64>{3, 4}},
        {"bytes=1000-", std::nullopt},
        {"bytes=5-3", std::nullopt},
        {"bytes=-0", std::nullopt},
        {"bytes=-", std::nullopt},
        {"Bytes=0-1", std::nullopt},
        {"items=0-1", std::nullopt},
    };
    for (const auto &[value, want] : cases)
        EXPECT_EQ(FileStream::rangeOf(value, 1000), want) << value.constData();
    // An empty file has no first byte, so even an open range cannot be met.
    EXPECT_EQ(FileStream::rangeOf("bytes=0-", 0), Range{});
    EXPECT_EQ(FileStream::rangeOf("bytes=-5", 0), Range{});
}

// A file sealed here, served by a reader that counts and can spoil its answers.
struct SealedBlob {
    SpaceFile file;
    QByteArray plain;
    QByteArray sealed;
    int reads = 0;
    int spoil = 0; // answers that lose their last byte
    // Positions in the sealed bytes, both ends included; they differ from positions in the plain
    // file.
    std::vector<std::pair<qint64, qint64>> asked;

    explicit SealedBlob(QByteArray bytes, QString name = QStringLiteral("clip.bin"), QString mime = {}) {
        plain = std::move(bytes);
        file.id = NetCrypto::hex(NetCrypto::randomBytes(16));
        file.name = std::move(name);
        file.mime = std::move(mime);
        file.size = plain.size();
        file.key = NetCrypto::randomBytes(32);
        file.noncePrefix = NetCrypto::randomBytes(8);
        // Taken over the plain bytes, so it describes the file after opening, not what travels.
        file.sha256 = QString::fromLatin1(QCryptographicHash::hash(plain, QCryptographicHash::Sha256).toHex());
        // Key, nonce prefix, id and total must equal those in the file record, since the record is
        // all the stream gets for opening what it fetches.
        SealRun run;
        run.fileKey = file.key;
        run.noncePrefix = file.noncePrefix;
        run.blobId = file.id;
        run.total = file.size;
        run.plain = plain;
        sealed = FileSeal::sealRun(run);
    }
    // The reader holds a pointer to this blob, so a test declares the blob before its stream and
    // lets it outlive it.
    FileStream::RangeReader reader() {
        return [this](qint64 first, qint64 last) -> QCoro::Task<QByteArray> {
            ++reads;
            asked.emplace_back(first, last);
            // The last position is included, hence the + 1. QByteArray::mid stops at the end of
            // the data, so a range running past it comes back shorter.
            QByteArray out = sealed.mid(first, last - first + 1);
            if (spoil > 0) {
                --spoil;
                out.chop(1);
            }
            co_return out;
        };
    }
};

// The head is kept in lower case, so header checks below are written in lower case too; the body
// is left as received.
struct CurlAnswer {
    QByteArray head;
    QByteArray body;
};

CurlAnswer curlOf(const QString &url, const QStringList &extra) {
    QTemporaryDir out;
    QProcess p;
    QStringList args = {QStringLiteral("-s"), QStringLiteral("-D"), out.filePath(QStringLiteral("head")),
                        QStringLiteral("-o"), out.filePath(QStringLiteral("body"))};
    args += extra;
    args << url;
    p.start(QStringLiteral("curl"), args);
    // Pumps instead of calling waitForFinished: a server living on this thread's event loop could
    // not answer curl while the thread is blocked.
    EXPECT_TRUE(pumpUntil([&] { return p.state() == QProcess::NotRunning; }, 30000));
    CurlAnswer a;
    QFile h(out.filePath(QStringLiteral("head")));
    // A file that curl did not write leaves its field empty, and the caller's checks then fail on
    // the content.
    if (h.open(QIODevice::ReadOnly))
        a.head = h.readAll().toLower();
    QFile b(out.filePath(QStringLiteral("body")));
    if (b.open(QIODevice::ReadOnly))
        a.body = b.readAll();
    return a;
}

class FileStreamLocal : public ::testing::Test {
protected:
    // Streams of one test share the cache directory, so a later stream for the same blob finds
    // what an earlier one left there. The callbacks write into this fixture and the reader into
    // the blob, so both must outlive the stream.
    std::unique_ptr<FileStream> make(SealedBlob &blob) {
        const QString whole = dir.filePath(QStringLiteral("cache/") + blob.file.id + QStringLiteral("/") + blob.file.name);
        return std::make_unique<FileStream>(
            whole, dir.filePath(QStringLiteral("cache")), blob.file, [this] { ++gone; },
            [this](QString path) { assembled.push_back(path); }, blob.reader());
    }
    QTemporaryDir dir;
    // Counts how often a stream reported its end.
    int gone = 0;
    // Paths of joined files, in the order they were reported.
    std::vector<QString> assembled;
};

TEST_F(FileStreamLocal, APlayerReadsRangesOverLoopback) {
    QByteArray bytes(1000, '\0');
    for (int i = 0; i < 1000; ++i)
        bytes[i] = char(i * 7);
    SealedBlob blob(bytes, QStringLiteral("a b/c.bin"), QStringLiteral("video/webm"));
    auto stream = make(blob);
    const QString url = waitFor(stream->open());
    EXPECT_TRUE(url.startsWith(QStringLiteral("http://127.0.0.1:")));
    // The name must stay one path segment, so the slash becomes an underscore and the space is
    // escaped.
    EXPECT_TRUE(url.endsWith(QStringLiteral("/a%20b_c.bin")));

    const CurlAnswer part = curlOf(url, {QStringLiteral("-H"), QStringLiteral("Range: bytes=500-")});
    EXPECT_TRUE(part.head.startsWith("http/1.1 206")) << part.head.constData();
    EXPECT_TRUE(part.head.contains("content-range: bytes 500-999/1000"));
    EXPECT_TRUE(part.head.contains("content-type: video/webm"));
    EXPECT_TRUE(part.head.contains("cache-control: no-store"));
    EXPECT_EQ(part.body, bytes.mid(500));
    const CurlAnswer all = curlOf(url, {});
    EXPECT_TRUE(all.head.startsWith("http/1.1 200"));
    EXPECT_EQ(all.body, bytes);
    EXPECT_EQ(curlOf(url, {QStringLiteral("-H"), QStringLiteral("Range: bytes=-200")}).body, bytes.mid(800));
    const CurlAnswer refused = curlOf(url, {QStringLiteral("-H"), QStringLiteral("Range: bytes=1000-")});
    EXPECT_TRUE(refused.head.startsWith("http/1.1 416"));
    EXPECT_TRUE(refused.head.contains("content-range: bytes */1000"));

    QString wrong = url;
    const qsizetype tokenAt = wrong.indexOf(QLatin1Char('/'), 7) + 1;
    wrong[tokenAt] = wrong[tokenAt] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    EXPECT_TRUE(curlOf(wrong, {}).head.startsWith("http/1.1 404")) << wrong.toStdString();
    const CurlAnswer posted = curlOf(url, {QStringLiteral("-X"), QStringLiteral("POST")});
    EXPECT_TRUE(posted.head.startsWith("http/1.1 405"));
    EXPECT_TRUE(posted.head.contains("allow: get, head"));
    // One fetch served every answer: the pieces are kept.
    EXPECT_EQ(blob.reads, 1);
    // The 1000 bytes are a single piece, so the first answer already completed the file, and later
    // ones do not join it again.
    EXPECT_EQ(assembled.size(), 1u);
    EXPECT_EQ(stream->haveBytes(), 1000);

    stream->close();
    EXPECT_TRUE(stream->shut());
    // shut() is true at once, while the callback is waited for on the event loop.
    EXPECT_TRUE(pumpUntil([&] { return gone == 1; }));
    // A closed stream cannot be opened again.
    EXPECT_THROW(waitFor(stream->open()), FilesError);
    stream->close(); // no use left: nothing
    EXPECT_EQ(gone, 1);
}

TEST_F(FileStreamLocal, AnEmptyFileAndHeadFetchNothing) {
    // Braces are needed: with round brackets this line would declare a function.
    SealedBlob blob{QByteArray()};
    auto stream = make(blob);
    const QString url = waitFor(stream->open());
    const CurlAnswer all = curlOf(url, {});
    EXPECT_TRUE(all.head.startsWith("http/1.1 200"));
    EXPECT_TRUE(all.head.contains("content-length: 0"));
    const CurlAnswer ranged = curlOf(url, {QStringLiteral("-H"), QStringLiteral("Range: bytes=0-")});
    // The answer names the size 0, since no range of an empty file can be met.
    EXPECT_TRUE(ranged.head.contains("content-range: bytes */0")) << ranged.head.constData();

    SealedBlob big(QByteArray(5 * 262144, 'h'));
    auto other = make(big);
    const QString bigUrl = waitFor(other->open());
    const CurlAnswer head = curlOf(bigUrl, {QStringLiteral("-I")});
    // The length is 5 * 262144 = 1310720, known from the file record, so a HEAD request needs no
    // piece.
    EXPECT_TRUE(head.head.contains("content-length: 1310720"));
    EXPECT_EQ(big.reads, 0);
}

TEST_F(FileStreamLocal, PiecesLieInSlotsByArrivalAndAreJoinedInOrder) {
    QByteArray bytes(5 * 262144 - 100, '\0');
    // Without the second term the pattern would repeat every 256 bytes and all full pieces would
    // look alike. With it neighbouring pieces differ, so a swap of two of them shows.
    for (qint64 i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 13) ^ (i >> 11));
    SealedBlob blob(bytes);
    auto stream = make(blob);
    std::vector<qint32> beforeJoining;
    // Joining rewrites the slots, so the arrival order has to be caught while all pieces are held
    // but no whole file has been reported.
    QObject::connect(stream.get(), &FileStream::changed, stream.get(), [&] {
        const auto &held = stream->pieceSlots();
        if (assembled.empty() && std::all_of(held.begin(), held.end(), [](qint32 s) { return s >= 0; }))
            beforeJoining = held;
    });
    const QString url = waitFor(stream->open());
    const qint64 at3 = 3 * 262144;
    const CurlAnswer third =
        curlOf(url, {QStringLiteral("-H"), QStringLiteral("Range: bytes=%1-%2").arg(at3).arg(at3 + 9)});
    EXPECT_EQ(third.body, bytes.mid(at3, 10));
    // Piece 3, then the read-ahead's piece 4.
    ASSERT_TRUE(pumpUntil([&] { return stream->haveBytes() == 2 * 262144 - 100; }));
    EXPECT_EQ(curlOf(url, {QStringLiteral("-H"), QStringLiteral("Range: bytes=0-10")}).body, bytes.left(11));
    ASSERT_TRUE(pumpUntil([&] { return !assembled.empty(); }));
    // The place in the list is the piece and the value is its slot. Pieces 3 and 4 came first and
    // took slots 0 and 1, then 0, 1 and 2 took slots 2, 3 and 4.
    EXPECT_EQ(beforeJoining, (std::vector<qint32>{2, 3, 4, 0, 1}));
    EXPECT_EQ(stream->pieceSlots(), (std::vector<qint32>{0, 1, 2, 3, 4}));
    QFile whole(assembled[0]);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    EXPECT_EQ(whole.readAll(), bytes);
    // Once the joined file stands, the data file and its index are gone.
    EXPECT_FALSE(QFile::exists(stream->dataPath()));
    EXPECT_FALSE(QFile::exists(stream->indexPath()));
    // Held parts are given as fractions of the file, and touching pieces merge into one span.
    EXPECT_EQ(stream->held(), (std::vector<std::pair<double, double>>{{0.0, 1.0}}));
}

TEST_F(FileStreamLocal, ShortAnswersAreAskedThriceAndAKeptIndexIsTrimmed) {
    SealedBlob blob(QByteArray(3 * 262144, 's'));
    {
        // The inner scope ends this stream before its cache files are written by hand below.
        auto stream = make(blob);
        blob.spoil = 3;
        EXPECT_THROW(waitFor(stream->whole({})), FilesError);
        // One request is tried three times in all. With three spoiled answers none is left to
        // succeed, so whole() throws.
        EXPECT_EQ(blob.reads, 3);
        EXPECT_EQ(stream->error(), QStringLiteral("The file came down short."));
    }
    // A kept index naming a slot past the end of the data fetches that piece again.
    {
        QFile index(dir.filePath(QStringLiteral("cache/") + blob.file.id + QStringLiteral(".chunks")));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        const char entries[] = {0, 0, 0, 0, 1, 0, 0, 0, char(0xff), char(0xff), char(0xff), char(0xff)};
        index.write(entries, 12);
        QFile data(dir.filePath(QStringLiteral("cache/") + blob.file.id + QStringLiteral(".stream")));
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        // The data ends ten bytes into its second slot, so just the first slot can be trusted to
        // hold a full piece.
        data.write(QByteArray(262144 + 10, 's'));
    }
    blob.reads = 0;
    blob.asked.clear();
    auto stream = make(blob);
    const QString path = waitFor(stream->whole({}));
    QFile whole(path);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    EXPECT_EQ(whole.readAll(), blob.plain);
    // Two missing neighbours are asked for in one request, not one each.
    ASSERT_EQ(blob.asked.size(), 1u);
    // A sealed piece is 16 bytes longer than its 262144 plain ones, so piece 1 starts at 262160.
    EXPECT_EQ(blob.asked[0].first, 262160); // pieces 1 and 2
}

// A kept cache whose pieces are all there but spoiled: the joining at load
// fails, and the player's next read fetches the pieces again.
TEST_F(FileStreamLocal, ASpoiledKeptCacheIsFetchedAgainAfterItsJoiningFails) {
    SealedBlob blob(QByteArray(2 * 262144 + 5, 'p'));
    // No stream has run yet in this test, so the directory has to be made before the files can be
    // opened.
    QDir().mkpath(dir.filePath(QStringLiteral("cache")));
    {
        QFile index(dir.filePath(QStringLiteral("cache/") + blob.file.id + QStringLiteral(".chunks")));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        const char entries[] = {0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
        index.write(entries, 12);
        QFile data(dir.filePath(QStringLiteral("cache/") + blob.file.id + QStringLiteral(".stream")));
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        // The length is right and just the content is wrong, so a check of sizes passes and the
        // fault shows when the joined bytes are compared with the record.
        data.write(QByteArray(blob.plain.size(), 'x'));
    }
    auto stream = make(blob);
    const QString url = waitFor(stream->open());
    // open() still returns an address; the failed joining becomes known afterwards through
    // error().
    ASSERT_TRUE(pumpUntil([&] { return stream->error().has_value(); }));
    EXPECT_EQ(stream->error(), QStringLiteral("The file came down different from what was added."));
    const CurlAnswer all = curlOf(url, {});
    EXPECT_TRUE(all.head.startsWith("http/1.1 200")) << all.head.constData();
    EXPECT_EQ(all.body, blob.plain);
    // The error is not final: after the new fetch the file is joined and reported.
    ASSERT_TRUE(pumpUntil([&] { return !assembled.empty(); }));
}

// The media type comes from another member's record: only a plain header
// value reaches the player.
TEST_F(FileStreamLocal, AMediaTypeThatWouldSplitTheAnswerIsNotSent) {
    // A line break, with or without a carriage return, makes the whole value fall back to the
    // general type instead of being cut at the break. An ordinary parameter after a semicolon
    // passes unchanged.
    const std::vector<std::pair<QString, QByteArray>> cases = {
        {QStringLiteral("video/webm\r\nx-planted: yes"), "content-type: application/octet-stream"},
        {QStringLiteral("audio/ogg\nset-cookie: a=b"), "content-type: application/octet-stream"},
        {QStringLiteral("text/plain; charset=utf-8"), "content-type: text/plain; charset=utf-8"},
    };
    for (const auto &[mime, want] : cases) {
        SealedBlob blob(QByteArray(64, 'm'), QStringLiteral("m.bin"), mime);
        auto stream = make(blob);
        const CurlAnswer head = curlOf(waitFor(stream->open()), {QStringLiteral("-I")});
        EXPECT_TRUE(head.head.contains(want)) << head.head.constData();
        // Looks for the planted names as well, since a right content type alone would not show
        // that no extra header came along.
        EXPECT_FALSE(head.head.contains("x-planted") || head.head.contains("set-cookie")) << head.head.constData();
    }
}

// The disk takes no more than the first slot (the file-size limit stands in
// for a full disk): the pieces that could not be written are not counted as
// held, and the player's later read fetches them again.
TEST_F(FileStreamLocal, APieceThatCouldNotBeWrittenIsFetchedAgain) {
    // Forty pieces are more than the first one and its read-ahead of 32, so this single request
    // does not ask for the whole file.
    QByteArray bytes(40 * 262144, '\0');
    for (qint64 i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 31) ^ (i >> 9));
    SealedBlob blob(bytes);
    auto stream = make(blob);
    const QString url = waitFor(stream->open());
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that the
    // stream can handle.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit full = before;
    // Lowers just the soft limit, which an ordinary process may raise again. The first slot fits
    // whole and the second gets 100 bytes at most.
    full.rlim_cur = 262144 + 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    // curl inherits the limit, but its 100 bytes stay far below it.
    const CurlAnswer first = curlOf(url, {QStringLiteral("-H"), QStringLiteral("Range: bytes=0-99")});
    // The read-ahead of pieces 1 to 32 meets the full disk.
    const bool settled =
        pumpUntil([&] { return stream->error().has_value() || stream->haveBytes() > 262144; }, 30000);
    // Limit and signal are restored before the assertions, because a failing ASSERT leaves the
    // test at once and the rest of the process would keep them.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_EQ(first.body, bytes.left(100));
    ASSERT_TRUE(settled);
    EXPECT_EQ(stream->error(), QStringLiteral("The file couldn't be kept here."));
    // Exactly one piece: the part of the second that still fitted must not count.
    EXPECT_EQ(stream->haveBytes(), 262144);
    // Piece 5 was within the read-ahead that could not be kept, so serving it now takes a new
    // fetch.
    const qint64 at5 = 5 * 262144;
    const CurlAnswer later =
        curlOf(url, {QStringLiteral("-H"), QStringLiteral("Range: bytes=%1-%2").arg(at5).arg(at5 + 999)});
    EXPECT_TRUE(later.head.startsWith("http/1.1 206")) << later.head.constData();
    EXPECT_EQ(later.body, bytes.mid(at5, 1000));
}

TEST_F(FileStreamLocal, AMediaToolReadsAVideoThroughTheStream) {
    const QString webm = dir.filePath(QStringLiteral("clip.webm"));
    QProcess make1;
    // Sixty frames at 30 per second give a clip of two seconds, the duration looked for at the
    // end.
    make1.start(QStringLiteral("gst-launch-1.0"),
                {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=60"),
                 QStringLiteral("!"), QStringLiteral("video/x-raw,width=160,height=120,framerate=30/1"),
                 QStringLiteral("!"), QStringLiteral("vp8enc"), QStringLiteral("!"), QStringLiteral("webmmux"),
                 QStringLiteral("!"), QStringLiteral("filesink"), QStringLiteral("location=") + webm});
    // Blocking is fine here, as no stream is serving yet. A missing tool also ends in the skip,
    // since the wait then returns false.
    if (!make1.waitForFinished(60000) || make1.exitCode() != 0)
        GTEST_SKIP() << "no WebM fixture";
    QFile f(webm);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    SealedBlob blob(f.readAll(), QStringLiteral("clip.webm"), QStringLiteral("video/webm"));
    auto stream = make(blob);
    const QString url = waitFor(stream->open());
    QProcess look;
    look.start(QStringLiteral("gst-discoverer-1.0"), {url});
    // From here the tool reads from the stream in this process, so the wait has to pump events.
    ASSERT_TRUE(pumpUntil([&] { return look.state() == QProcess::NotRunning; }, 60000));
    const QByteArray said = look.readAllStandardOutput();
    EXPECT_TRUE(said.contains("Duration: 0:00:02.0")) << said.constData();
}

} // namespace
} // namespace quorvel
