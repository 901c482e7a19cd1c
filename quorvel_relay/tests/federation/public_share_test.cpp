// The public share: the store's answers and bounds, what it counts at start,
// and the via relay's word on the share.

#include "quorvel_relay/tests/federation/fed_fixture.h"

#include "quorvel_relay/federation/public_store.h"
#include "quorvel_relay/sha256.h"

#include <QDir>
#include <QFile>

namespace quorvel::relay::testing {
namespace {

using fed::PublicStore;

// Drives a PublicStore directly with JSON requests and compares its answers whole or field by
// field, then sends the same kind of request over a via link to a federation unit. An answer
// repeats the request's id and gives its outcome in "a". A put that succeeds also gives the bytes
// left of the bound set when the store was made. In the link tests share() must come first, as it
// makes both the unit and its link. After that the via relay's latest word on the share decides
// whether requests are answered.
const std::string kShareRoom(64, 'a');

// The hash is taken over the raw bytes, before base64, so a put built here is valid as it stands.
// Tests spoil one field at a time to see it refused.
Json chunkPut(int id, const QByteArray &bytes, const std::string &room = kShareRoom)
{
    return Json{{"t", "chunk-put"}, {"id", id}, {"room", room},
                {"hash", sha256::hexOf(sha256::sha256(bytes)).toStdString()},
                {"bytes", bytes.toBase64().toStdString()}};
}

// The size is that of the raw frame, and the store's bound counts it the same way: three frames of
// 100 fill a store of 300, though each is 136 characters in base64.
Json copyPut(int id, const std::string &name, qint64 at, qint64 size)
{
    return Json{{"t", "history-put"}, {"id", id}, {"room", "*"}, {"name", name}, {"at", at},
                {"frame", QByteArray(size, 'f').toBase64().toStdString()}};
}

TEST(PublicStoreTest, Chunks)
{
    QTemporaryDir dir;
    PublicStore store(100, dir.filePath("public"));
    const QByteArray bytes("forty bytes of a room's stored data.....");
    Json bad = chunkPut(1, bytes);
    // Still 64 hex digits, so what refuses the put is that they do not match the bytes.
    bad["hash"] = std::string(64, '0');
    EXPECT_EQ(store.answer(bad), (Json{{"t", "chunk-ans"}, {"id", 1}, {"a", "gone"}}));
    EXPECT_EQ(store.counts().chunks, 0);

    EXPECT_EQ(store.answer(chunkPut(2, bytes)), (Json{{"t", "chunk-ans"}, {"id", 2}, {"a", "ok"}, {"left", 60}}));
    // Putting the same bytes again succeeds but is not charged twice: still 60 left and one chunk.
    EXPECT_EQ(store.answer(chunkPut(3, bytes)), (Json{{"t", "chunk-ans"}, {"id", 3}, {"a", "ok"}, {"left", 60}}));
    EXPECT_EQ(store.counts().chunks, 1);
    EXPECT_EQ(store.answer(chunkPut(4, bytes, "*"))->value("a", Json()), "gone");
    // The room "*" may be asked about, which gives the space left, though the chunk-put to it just
    // above is refused.
    EXPECT_EQ(store.answer(Json{{"t", "chunk-room"}, {"id", 5}, {"room", "*"}}),
              (Json{{"t", "chunk-ans"}, {"id", 5}, {"a", "ok"}, {"left", 60}}));
    // One byte more than the 60 left. Stored chunks are not dropped to make room, unlike the
    // copies in the next test.
    EXPECT_EQ(store.answer(chunkPut(6, QByteArray(61, 'x')))->value("a", Json()), "full");

    const Json get = {{"t", "chunk-get"}, {"id", 7}, {"room", kShareRoom}, {"hash", chunkPut(0, bytes)["hash"]}};
    EXPECT_EQ(store.answer(get)->value("bytes", Json()), bytes.toBase64().toStdString());
    Json del = get;
    del["t"] = "chunk-del";
    // Deleting gives the chunk's 40 bytes back, so the whole 100 is free again.
    EXPECT_EQ(store.answer(del)->value("left", Json()), 100);
    EXPECT_EQ(store.answer(get)->value("a", Json()), "gone");

    // A request without an id gets no answer at all, rather than a refusal, and so does one of an
    // unknown kind.
    EXPECT_EQ(store.answer(Json{{"t", "chunk-get"}, {"room", kShareRoom}}), std::nullopt);
    EXPECT_EQ(store.answer(Json{{"t", "nothing"}, {"id", 1}}), std::nullopt);
}

TEST(PublicStoreTest, CopiesMakeRoomOldestFirstAndAnswerWithinTheirBound)
{
    stelvane::FakeClock clock;
    PublicStore store(300, std::nullopt);
    const std::string a(64, '1'), b(64, '2');
    const qint64 now = stelvane::nowMs();
    EXPECT_EQ(store.answer(copyPut(1, a, now, 100))->value("a", Json()), "ok");
    EXPECT_EQ(store.answer(copyPut(2, b, now, 100))->value("a", Json()), "ok");
    EXPECT_EQ(store.answer(copyPut(3, a, now, 100))->value("left", Json()), 0);
    // The oldest copy, of either name, goes for a new one.
    EXPECT_EQ(store.answer(copyPut(4, b, now, 150))->value("left", Json()), 50);
    // The 150 bytes needed two copies of 100 to go. What stays is one copy of a and the new one of
    // b, 250 bytes in all, which leaves 50.
    EXPECT_EQ(store.counts().copies, 2);
    const Json gotA = *store.answer(Json{{"t", "copies-get"}, {"id", 5}, {"room", "*"}, {"name", a}, {"since", 0}});
    EXPECT_EQ(gotA["copies"].size(), 1u);
    // Larger than the whole store.
    EXPECT_EQ(store.answer(copyPut(6, a, now, 301)), (Json{{"t", "chunk-ans"}, {"id", 6}, {"a", "full"}}));

    // Seven copies come to 917504 bytes, far below this bound, so none is dropped and only the
    // limit on one answer is at work.
    PublicStore big(4'000'000, std::nullopt);
    for (int i = 0; i < 7; ++i)
        ASSERT_EQ(big.answer(copyPut(i, a, now + i, 131072))->value("a", Json()), "ok");
    // "since" includes its own moment: the copy with i = 1 is dated exactly now + 1 and is needed
    // to reach six.
    const Json got = *big.answer(Json{{"t", "copies-get"}, {"id", 9}, {"room", "*"}, {"name", a}, {"since", now + 1}});
    // 786432 bytes hold six copies of 131072: the seventh (and the one before "since") stay out.
    EXPECT_EQ(got["copies"].size(), 6u);
    // Refused for its own size, one byte over 131072, while the store still has about 3 MB free.
    EXPECT_EQ(big.answer(copyPut(10, a, now, 131073))->value("a", Json()), "gone");
}

TEST(PublicStoreTest, OnlyChunkFilesInTheirPlaceAreCountedAtStart)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("public");
    const QString room(64, QLatin1Char('a')), hash(64, QLatin1Char('b'));
    auto put = [](const QString &path, int size) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
    };
    // Each size is twice the one before, so a wrong total tells which files were counted: 30 would
    // mean the upper-case name was taken too.
    put(root + "/" + room + "/" + hash, 10);
    put(root + "/" + room + "/" + hash.toUpper(), 20);
    put(root + "/" + room + "/" + room + "/" + hash, 40);
    put(root + "/" + hash, 80);
    // Made only after the files are written, because it counts what it finds when it starts.
    PublicStore store(1000, root);
    EXPECT_EQ(store.counts().chunks, 1);
    EXPECT_EQ(store.counts().bytes, 10);
}

class PublicShareTest : public FedUnitTest {
protected:
    // The given answer is what the via relay admits the link with, so a test sets the first word
    // on the share there. The bound of 1000 bytes is what the "left" values below count down from.
    MemorySocket *share(Json answer)
    {
        FedConfig c = viaConfig();
        c.sharePublic = true;
        c.publicBytes = 1000;
        make(c);
        return linkVia(via, std::move(answer));
    }
    TestKey via;
};

TEST_F(PublicShareTest, TheViaRelaysWordAndItsRequests)
{
    MemorySocket *s = share(Json{{"stay", true}, {"public", "public"}});
    bool told = false;
    for (const Json &t : s->texts)
        told = told || (t.contains("c") && t.value("public", Json()) == true);
    EXPECT_TRUE(told);
    auto state = fedUnit->publicShare();
    EXPECT_EQ(state.count, 1);
    EXPECT_EQ(state.state, QStringLiteral("public"));

    s->say(chunkPut(3, "a chunk"));
    EXPECT_EQ(s->last(), (Json{{"t", "chunk-ans"}, {"id", 3}, {"a", "ok"}, {"left", 993}}));
    // A request longer than the 8192 characters other links are read to.
    s->say(chunkPut(8, QByteArray(9000, 'z')));
    // The 9000 bytes are 12000 characters in base64. That an answer comes at all shows the text
    // was read; it is "full" because the chunk exceeds the 993 bytes left.
    EXPECT_EQ(s->last(), (Json{{"t", "chunk-ans"}, {"id", 8}, {"a", "full"}, {"left", 993}}));
    s->say(Json{{"t", "hop-open"}, {"to", std::string(32, 'f')}, {"h", 12}});
    EXPECT_EQ(s->last(), (Json{{"t", "hop-close"}, {"h", 12}}));

    s->say(Json{{"t", "public"}, {"public", "none"}});
    EXPECT_EQ(fedUnit->publicShare().state, QStringLiteral("off"));
    // Once the share is off, a put is passed over in silence, so the number of texts is compared
    // instead of the last answer.
    const size_t before = s->texts.size();
    s->say(chunkPut(4, "another"));
    EXPECT_EQ(s->texts.size(), before);
    s->say(Json{{"t", "public"}, {"public", "waiting"}, {"wait", 5000}});
    state = fedUnit->publicShare();
    EXPECT_EQ(state.state, QStringLiteral("waiting"));
    EXPECT_EQ(state.wait, 5000);
}

TEST_F(PublicShareTest, ASilentPublicLinkIsClosedAndDialledAgain)
{
    MemorySocket *s = share(Json{{"stay", true}, {"public", "full"}});
    EXPECT_EQ(fedUnit->publicShare().state, QStringLiteral("full"));
    const size_t dials = dialled.size();
    // The clock moves a second at a time, with events handled in between, and the loop ends as
    // soon as the socket closes.
    for (int i = 0; i < 95 && s->open; ++i) {
        clock.advance(1000);
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(s->open);
    EXPECT_EQ(s->closeReason, QStringLiteral("silent"));
    // The next dial comes after a wait, so the condition itself moves the clock on a second at
    // each look.
    EXPECT_TRUE(waitUntil([&] {
        clock.advance(1000);
        return dialled.size() > dials;
    }));
}

} // namespace
} // namespace quorvel::relay::testing
