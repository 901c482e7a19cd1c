// The relay key and its file, the card, signing and the small helpers.

#include "quorvel_relay/tests/federation/fed_fixture.h"

#include "quorvel_relay/p256.h"

#include <QFile>
#include <QFileInfo>

#include "stelvane_base/bytes.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/testing/memory_scan.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <string.h>
#include <utility>

namespace quorvel::relay::testing {
namespace {

// Checks the relay's key from its file through to the signatures, card and signed texts built on
// it. Each make() builds the unit anew over the same directory: it reads the key file if there is
// one and otherwise makes a key and writes it. A test that wants a certain key must therefore
// write the file before calling make(). A file whose key is unfit is not overwritten but moved
// aside, which broken() finds by its name.
class RelayKeyTest : public FedUnitTest {
protected:
    QString keyFile() const { return dir.filePath("relay-key.json"); }
    // The file is closed, and so written out, when it goes out of scope; the text is on disk
    // before make() reads it.
    void writeKeyFile(const QByteArray &text)
    {
        QFile f(keyFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QStringList broken() const { return QDir(dir.path()).entryList({"relay-key.json.broken-*"}); }
    // Writes the pieces straight from where they stand, through no buffer
    // of the test's own.
    void writeKeyPieces(std::initializer_list<const char *> pieces)
    {
        const int fd = ::open(QFile::encodeName(keyFile()).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        for (const char *piece : pieces)
            ASSERT_EQ(::write(fd, piece, std::strlen(piece)), ssize_t(std::strlen(piece)));
        ::close(fd);
    }
};

// Copies of a key in this process's memory: of its hex (as UTF-8 or
// UTF-16) and of its 32 bytes.
// Clears the stack below the caller: the test's own reading leaves pieces there.
[[gnu::noinline]] void relayKeyScrubStack()
{
    // As large a frame as this covers the stack that calls made just before have used and left. It
    // must not be inlined, or it would not lie below the caller. The compiler may not drop
    // explicit_bzero, as it might a plain memset of an array that is not read again.
    char pad[65536];
    explicit_bzero(pad, sizeof pad);
    asm volatile("" : : "r"(pad) : "memory");
}

// Gives the copies of the hex text first and of the raw bytes second, so (0, 1) means the key
// stands once as bytes and nowhere as text.
std::pair<qsizetype, qsizetype> keyCopies(const QString &hex, const QByteArray &raw)
{
    return {stelvane::testing::copiesInMemory(hex).size(), stelvane::testing::bytesInMemory(raw).size()};
}

TEST_F(RelayKeyTest, AKeyIsMadeOnceWrittenOwnerOnlyAndGivesTheSameIdAfterwards)
{
    const QString first = make().id();
    ASSERT_TRUE(QFile::exists(keyFile()));
    // Only the bits for group and others are looked at; any of them set fails the test.
    EXPECT_EQ(QFileInfo(keyFile()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    const auto json = stelvane::parseJson(*stelvane::durable::readAll(keyFile()));
    ASSERT_TRUE(json);
    std::vector<std::string> keys;
    for (auto it = json->begin(); it != json->end(); ++it)
        keys.push_back(it.key());
    // Compares the order in the file as well as the names, as this is not alphabetical order.
    EXPECT_EQ(keys, (std::vector<std::string>{"v", "id", "key", "scalar"}));
    EXPECT_EQ((*json)["id"], first.toStdString());
    // The second unit finds the file and reads the same key back instead of making another.
    EXPECT_EQ(make().id(), first);
    EXPECT_EQ(Hub::nameOf(fedUnit->key()), first);
}

TEST_F(RelayKeyTest, TheIdComesFromTheScalarWhateverTheFileSays)
{
    // The id and key written beside this scalar do not belong to it. Both are worked out anew from
    // the scalar, and the mismatch alone does not get the file set aside.
    const QByteArray scalar = QByteArray::fromHex("0000000000000000000000000000000000000000000000000000000000000007");
    writeKeyFile(R"({"v":1,"id":"00000000000000000000000000000000","key":"AAAA","scalar":")" + scalar.toHex() + "\"}");
    EXPECT_EQ(make().id(), Hub::nameOf(P256::publicOf(scalar)));
    EXPECT_TRUE(broken().isEmpty());
}

TEST_F(RelayKeyTest, AnUnfitScalarIsSetAsideAndANewKeyMade)
{
    // This is the order of the P-256 group. A private scalar must lie from 1 to n - 1, so the list
    // holds zero, n itself and n + 1, besides wrong lengths and upper case.
    const QByteArray n = "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551";
    const std::vector<QByteArray> unfit = {
        "00000000000000000000000000000000000000000000000000000000000000AB", // upper case
        QByteArray(63, '1'), QByteArray(65, '1'), QByteArray(64, '0'), n,
        "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632552",
    };
    for (const QByteArray &s : unfit) {
        // Each case starts in an empty directory, so exactly one file set aside belongs to it.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        writeKeyFile(R"({"v":1,"scalar":")" + s + "\"}");
        make();
        EXPECT_EQ(broken().size(), 1) << s.toStdString();
        EXPECT_TRUE(QFile::exists(keyFile()));
    }
    QDir(dir.path()).removeRecursively();
    QDir().mkpath(dir.path());
    // A file that is not JSON at all goes the same way as one with an unfit scalar.
    writeKeyFile("not json");
    make();
    EXPECT_EQ(broken().size(), 1);
}

// The relay's key, read from its file or made and written there, stands
// once in memory while the relay runs and signs, and nowhere once the relay
// is gone: the file's text, the parsed hex and every copy are wiped.
TEST_F(RelayKeyTest, TheKeyLeavesNoCopyInFreedMemory)
{
    using Copies = std::pair<qsizetype, qsizetype>;
    // The same key as text and as bytes, held in the program's constant data, so that the test
    // itself makes no working copy of it.
    static constexpr char kHex[] = "5ca1ab1e908fab5e2cc008b7cad9beb52ac6cf7e31ca854fed954229ed2f493a";
    static constexpr char kRaw[] = "\x5c\xa1\xab\x1e\x90\x8f\xab\x5e\x2c\xc0\x08\xb7\xca\xd9\xbe\xb5"
                                   "\x2a\xc6\xcf\x7e\x31\xca\x85\x4f\xed\x95\x42\x29\xed\x2f\x49\x3a";
    const QString hex = QString::fromLatin1(kHex);
    // Wraps the constant without copying it; an ordinary QByteArray would put a second copy of the
    // key on the heap.
    const QByteArray raw = QByteArray::fromRawData(kRaw, 32);
    // The starting point: if anything were found before the relay has read the key, the counts
    // below would say nothing about the relay.
    ASSERT_EQ(keyCopies(hex, raw), Copies(0, 0));
    writeKeyPieces({R"({"v":1,"id":"00000000000000000000000000000000","key":"AAAA","scalar":")", kHex, "\"}"});
    Federation &f = make();
    EXPECT_EQ(f.key(), P256::publicOf(raw));
    EXPECT_EQ(keyCopies(hex, raw), Copies(0, 1)) << "the relay's own, read from the file";
    EXPECT_FALSE(f.signReached(QByteArray(32, 'c'), "relay.example").isEmpty());
    EXPECT_EQ(keyCopies(hex, raw), Copies(0, 1)) << "after signing";
    fedUnit.reset();
    EXPECT_EQ(keyCopies(hex, raw), Copies(0, 0)) << "once the relay is gone";

    // A key made here and written: found again in the file, by the test
    // reading it into room it wipes.
    ASSERT_TRUE(QFile::remove(keyFile()));
    make();
    // Read with plain calls into one array that can be wiped, as a QFile or a JSON parser would
    // leave copies of its own. One byte is kept back so the text ends in a zero for strstr.
    char text[512] = {};
    const int fd = ::open(QFile::encodeName(keyFile()).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    const char *at = got > 0 ? std::strstr(text, "\"scalar\":\"") : nullptr;
    ASSERT_TRUE(at);
    at += std::strlen("\"scalar\":\"");
    // Makes sure all 64 digits lie within what was read before they are taken.
    ASSERT_LE(at + 64, text + got);
    const QString madeHex = QString::fromLatin1(at, 64);
    const QByteArray madeRaw = QByteArray::fromHex(QByteArray::fromRawData(at, 64));
    // Wiped before the counting, or the hex in this array would be found as a copy.
    explicit_bzero(text, sizeof text);
    ASSERT_EQ(madeRaw.size(), 32);
    EXPECT_EQ(fedUnit->key(), P256::publicOf(madeRaw));
    relayKeyScrubStack(); // what reading the file here left on the stack is the test's, not the relay's
    EXPECT_EQ(keyCopies(madeHex, madeRaw), Copies(0, 1)) << "the relay's own, made and written";
    fedUnit.reset();
    EXPECT_EQ(keyCopies(madeHex, madeRaw), Copies(0, 0)) << "once the relay that made it is gone";
}

TEST_F(RelayKeyTest, WithFederationOffThereIsNoCardNoTimerAndNoKey)
{
    FedConfig off;
    off.mode = FedMode::off;
    Federation &f = make(off);
    EXPECT_TRUE(f.card().is_null());
    EXPECT_TRUE(f.signReached(QByteArray(32, 'c'), "x").isEmpty());
    EXPECT_FALSE(f.viaLink());
    // Counted before start(), so the check concerns only timers that start() itself would set.
    const int timers = clock.activeTimers();
    f.start();
    EXPECT_EQ(clock.activeTimers(), timers);
    EXPECT_FALSE(QFile::exists(keyFile()));
}

TEST_F(RelayKeyTest, AHostedRelaysCardSaysFedOnlyWhileItsViaRelayKeepsItsLink)
{
    Federation &f = make();
    Json card = f.card();
    EXPECT_EQ(card["fed"], false);
    EXPECT_EQ(card["via"], "wss://via.example/hub");
    std::vector<std::string> keys;
    for (auto it = card.begin(); it != card.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "key", "via", "fed"}));

    TestKey via;
    // The link is up, yet the card still says false: "fed" follows the via relay's word to stay,
    // not the link alone.
    linkVia(via, Json::object()); // linked, but not asked to stay
    ASSERT_TRUE(f.viaLink()->linked);
    EXPECT_EQ(f.card()["fed"], false);
    // The first link must be gone before the same via relay is linked again with a different
    // answer.
    fedUnit->stop();
    linkVia(via);
    EXPECT_EQ(f.card()["fed"], true);
}

TEST_F(RelayKeyTest, SignaturesOverOneMessageDifferAndVerify)
{
    Federation &f = make();
    const QByteArray challenge(32, '\x42');
    const QByteArray one = f.signReached(challenge, "Relay.Example");
    const QByteArray two = f.signReached(challenge, "relay.example");
    // The host is put in lower case before signing, so both calls sign the same message. The
    // signatures still differ, so they cannot be compared byte for byte and have to be verified.
    EXPECT_NE(one, two);
    const QByteArray message = QByteArrayLiteral("quorvel-hub relay v1 ") + challenge + "relay.example";
    EXPECT_EQ(Federation::reachedMessage(challenge, "Relay.Example"), message);
    EXPECT_TRUE(P256::verify(f.key(), message, one));
    EXPECT_TRUE(P256::verify(f.key(), message, two));
}

TEST_F(RelayKeyTest, SmallHelpers)
{
    // An odd last digit is dropped. QByteArray::fromHex would instead read "abc" from its end, as
    // 0a bc.
    EXPECT_EQ(Federation::_unhex("abc"), QByteArray("\xab", 1));
    EXPECT_EQ(*Federation::hubAt("  Relay.Example.COM "), "wss://relay.example.com/hub");
    EXPECT_EQ(*Federation::hubAt("relay.example:8443"), "wss://relay.example:8443/hub");
    // The default port is left out, so an address given with or without it comes to the same text.
    EXPECT_EQ(*Federation::hubAt("relay.example:443"), "wss://relay.example/hub");
    EXPECT_FALSE(Federation::hubAt("relay_example"));
    EXPECT_FALSE(Federation::hubAt(QString(121, 'a')));
    EXPECT_FALSE(Federation::hubAt("https://relay.example"));

    Federation &f = make();
    const QString mark = f.placeMark("10.1.2.3");
    EXPECT_EQ(mark.size(), 16);
    EXPECT_TRUE(stelvane::isLowerHex(mark, 16));
    EXPECT_EQ(f.placeMark("10.1.2.3"), mark);
    // The reference f belongs to the unit replaced here, so only fedUnit is used afterwards. The
    // key file is the same but the mark differs, so marks from two units cannot be matched.
    make();
    EXPECT_NE(fedUnit->placeMark("10.1.2.3"), mark);
}

TEST(FederationWaits, BackoffAndPauseTables)
{
    // The wait doubles from the second failure on: the seventh gives 320000, and the eighth would
    // give 640000 but stops at 600000. The entry for 100 shows that a long run of failures does
    // not overflow.
    const std::vector<std::pair<int, qint64>> backoff = {{0, 5000},   {1, 5000},   {2, 10000},  {3, 20000},
                                                         {4, 40000},  {5, 80000},  {6, 160000}, {7, 320000},
                                                         {8, 600000}, {9, 600000}, {100, 600000}};
    for (auto [n, ms] : backoff)
        EXPECT_EQ(Federation::backoff(n), ms) << n;
    // Doubles from 15000 up to 1920000 at the eighth; the ninth would be 3840000 and is held to
    // one hour.
    const std::vector<std::pair<int, qint64>> pause = {{1, 15000},   {2, 30000},    {3, 60000},
                                                       {8, 1920000}, {9, 3600000}, {50, 3600000}};
    for (auto [n, ms] : pause)
        EXPECT_EQ(Federation::pauseAfter(n), ms) << n;
}

TEST(FederationTexts, LongAddressesAreCutTo255BytesInBothSignedTexts)
{
    // 310 characters in all, so the cut at 255 takes off the end, "/hub" included.
    const QString address = "wss://" + QString(300, 'a') + "/hub";
    const QString them = "00112233445566778899aabbccddeeff", us = "ffeeddccbbaa99887766554433221100";
    const QByteArray ours(32, 'o'), theirs(32, 't');
    const QByteArray dial = Federation::dialBytes(them, ours, address, us, theirs, true);
    const QByteArray label = "quorvel-fed-dial v2 ";
    ASSERT_EQ(dial.size(), label.size() + 32 + 16 + 16 + 32 + 1 + 1 + 255 + 1);
    EXPECT_EQ(dial.left(label.size()), label);
    // The text puts the other side's 32 bytes and our id first, the reverse of the order of the
    // arguments.
    EXPECT_EQ(dial.mid(label.size(), 32), theirs);
    EXPECT_EQ(dial.mid(label.size() + 32, 16), QByteArray::fromHex(us.toLatin1()));
    EXPECT_EQ(dial.mid(label.size() + 48, 16), QByteArray::fromHex(them.toLatin1()));
    EXPECT_EQ(dial.mid(label.size() + 64, 32), ours);
    EXPECT_EQ(dial[label.size() + 96], '\x01');
    // The address has its length in one byte before it, and 255 is the most that byte can hold.
    EXPECT_EQ(uchar(dial[label.size() + 97]), 255);
    EXPECT_EQ(dial.right(1), QByteArray(1, '\0'));

    const QByteArray answer = Federation::answerBytes(them, ours, address, us);
    const QByteArray alabel = "quorvel-fed v2 ";
    ASSERT_EQ(answer.size(), alabel.size() + 32 + 16 + 16 + 1 + 255);
    // Here our 32 bytes come first and the other side's are absent. The label differs too, so
    // neither text can pass for the other.
    EXPECT_EQ(answer.mid(alabel.size(), 32), ours);
    EXPECT_EQ(answer.mid(alabel.size() + 32, 16), QByteArray::fromHex(us.toLatin1()));
    EXPECT_EQ(answer.mid(alabel.size() + 48, 16), QByteArray::fromHex(them.toLatin1()));
}

} // namespace
} // namespace quorvel::relay::testing
