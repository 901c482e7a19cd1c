// Circle relays: the grants file, grants in the sign-in and on the standing
// link, withdrawn rooms and storage requests from the via relay.

#include "quorvel_relay/federation/circle_store.h"
#include "quorvel_relay/tests/federation/fed_fixture.h"

#include "quorvel_relay/federation/circle_grants.h"

#include <QCryptographicHash>
#include <QFile>

namespace quorvel::relay::testing {
namespace {

using fed::CircleGrant;
using fed::CircleGrantsFile;

// Checks circle grants from the inside out: the form of one grant, the file that lists them, the
// link that presents them to the via relay, and the chunk store that serves their rooms. The link
// tests build a federation on a grants file, sign in over a memory socket, speak as the via relay
// and read the answers from the socket's texts. Grants made here differ by room, so a room tells
// which grant survived.
Json grantOf(int n, qint64 until = 4'000'000'000'000LL)
{
    // The number in hexadecimal, padded to 64 digits: 10 gives 63 zeros and an "a". The form
    // demands lower case, which this call produces.
    QString room = QString::number(n, 16).rightJustified(64, QLatin1Char('0'));
    return Json{{"t", "relay-grant"}, {"v", 1}, {"relay", std::string(32, 'a')}, {"room", room.toStdString()},
                {"until", until}, {"by", std::string(32, 'b')}, {"owner", std::string(32, 'c')}, {"sig", "c2ln"},
                {"key", "02" + std::string(64, 'd')}, {"disk", 1000}, {"up", 10}, {"down", 10}};
}

// Replaces the whole file. A failed assertion leaves only this helper, so the calling test records
// the failure but runs on.
void writeGrants(const QString &file, const Json &grants)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(stelvane::dumpJson(Json{{"grants", grants}}));
}

// Gives the file a modification time this many seconds from now.
void touchGrants(const QString &file, int seconds)
{
    // ReadWrite keeps the text in place; WriteOnly alone would truncate it.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(seconds), QFileDevice::FileModificationTime));
}

// Only the form is judged: a grant whose end is long past is still taken. Each case changes a
// fresh grant, so no change leaks into the next.
TEST(CircleGrantShapeTest, TheFormOfAGrant)
{
    const struct {
        const char *name;
        std::function<void(Json &)> change;
        bool taken;
    } cases[] = {
        {"as made", [](Json &) {}, true},
        {"past its end", [](Json &g) { g["until"] = 1; }, true},
        {"addr null", [](Json &g) { g["addr"] = nullptr; }, true},
        {"addr of the relay", [](Json &g) { g["addr"] = "quorvel-relay://" + std::string(32, 'a') + "?via=wss%3A%2F%2Fa.example%2Fhub"; }, true},
        {"addr of another relay", [](Json &g) { g["addr"] = "quorvel-relay://" + std::string(32, 'e'); }, false},
        {"addr without a relay id", [](Json &g) { g["addr"] = "quorvel-relay://relay?via=wss%3A%2F%2Fa.example%2Fhub"; }, false},
        {"addr with n", [](Json &g) { g["addr"] = "quorvel-relay://" + std::string(32, 'a') + "?n=1"; }, false},
        {"addr elsewhere", [](Json &g) { g["addr"] = "wss://relay/hub"; }, false},
        {"disk -1", [](Json &g) { g["disk"] = -1; }, false},
        {"up not a count", [](Json &g) { g["up"] = 1.5; }, false},
        {"version 2", [](Json &g) { g["v"] = 2; }, false},
        {"upper-case room", [](Json &g) { g["room"] = std::string(64, 'A'); }, false},
        {"uncompressed key", [](Json &g) { g["key"] = "04" + std::string(64, 'd'); }, false},
        {"key with a final line break", [](Json &g) { g["key"] = "02" + std::string(64, 'd') + "\n"; }, false},
        {"roster not a text", [](Json &g) { g["roster"] = 1; }, false},
        {"too long", [](Json &g) { g["direct"] = std::string(6144, 'x'); }, false},
    };
    for (const auto &c : cases) {
        Json g = grantOf(1);
        c.change(g);
        EXPECT_EQ(CircleGrant::shape(g).has_value(), c.taken) << c.name;
    }
}

// Of 40 entries the one at index 3 is malformed, which leaves 39 good ones for 32 places. The bad
// entry is skipped without using up a place, so index 3 of the result holds grant 4.
TEST(CircleGrantsFileTest, ReadsUpTo32GoodGrantsAndSeesOnlyChanges)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("grants.json");
    Json list = Json::array();
    for (int i = 0; i < 40; ++i)
        list.push_back(i == 3 ? Json{{"t", "relay-grant"}} : grantOf(i));
    writeGrants(file, list);
    CircleGrantsFile grants(file);
    EXPECT_TRUE(grants.reload());
    ASSERT_EQ(grants.grants().size(), 32u);
    EXPECT_EQ(grants.grants()[2], grantOf(2));
    EXPECT_EQ(grants.grants()[3], grantOf(4));

    // The same text with a new modification time announces nothing.
    touchGrants(file, 5);
    writeGrants(file, list);
    touchGrants(file, 10);
    // The result of reload tells whether the grants changed, not whether the file was read.
    EXPECT_FALSE(grants.reload());

    // A bare list reads the same; a file that is not JSON, or gone, gives none.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("not json");
    f.close();
    touchGrants(file, 20);
    // Losing all 32 grants is a change, so unreadable text is announced just like a new list.
    EXPECT_TRUE(grants.reload());
    EXPECT_TRUE(grants.grants().empty());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(stelvane::dumpJson(Json::array({grantOf(7)})));
    f.close();
    // The offsets 5, 10, 20 and 30 grow, so each rewrite has a later modification time than the
    // one before, even though the test runs within moments.
    touchGrants(file, 30);
    EXPECT_TRUE(grants.reload());
    EXPECT_EQ(grants.grants().size(), 1u);
    QFile::remove(file);
    EXPECT_TRUE(grants.reload());
    EXPECT_TRUE(grants.grants().empty());
}

// A circle store that records what it was asked.
class CircleRelayStoreStub : public fed::CircleKeeper {
public:
    // Says "ok" to everything and repeats the id, so an "ok" on the socket shows that the request
    // reached the store, while the federation's own answer without a store is "full".
    std::optional<Json> answer(const Json &request) override
    {
        asked.push_back(request);
        return Json{{"t", "chunk-ans"}, {"id", request["id"]}, {"a", "ok"}, {"left", 5}};
    }
    void dropRoom(const QString &room) override { dropped.push_back(room); }
    std::vector<Json> asked;
    QStringList dropped;
};

class CircleRelayTest : public FedUnitTest {
protected:
    // Null leaves the grants file untouched, so a test can restart on what is already there; an
    // empty array writes a file that holds no grants.
    Federation &makeWith(const Json &grants)
    {
        FedConfig c = viaConfig();
        c.grantsFile = dir.filePath("grants.json");
        if (!grants.is_null())
            writeGrants(c.grantsFile, grants);
        return make(c);
    }
    // The dial message the federation sent to the via relay.
    Json dialOf(MemorySocket *s) const
    {
        for (const Json &t : s->texts)
            if (t.contains("fed") && t.contains("c"))
                return t;
        return {};
    }
    static int count(const MemorySocket &s, const char *t)
    {
        // A message without "t" yields null here, which equals no text, so it is simply not
        // counted.
        return int(std::count_if(s.texts.begin(), s.texts.end(), [t](const Json &j) { return j.value("t", Json()) == t; }));
    }
    // One key for the whole test, so links made before and after a restart belong to the same via
    // relay.
    TestKey via;
};

// The sign-in has room for only some grants. Once the link is accepted as a circle link, the full
// list follows in a message of its own, so the two left out still arrive.
TEST_F(CircleRelayTest, GrantsGoInTheSignInUpToTheirBudgetAndWholeAfterIt)
{
    Json list = Json::array();
    // Each grant's text is about 3000 characters: four fit in 12288, five do not.
    for (int i = 0; i < 6; ++i) {
        Json g = grantOf(i);
        g["direct"] = std::string(2650, 'x');
        list.push_back(g);
    }
    // The extra character stands for the comma between entries. The two assertions hold only while
    // this sum is 2458 to 3072, so a change to the grant's fields that moves the boundary fails
    // here and not in the count of four below.
    const qsizetype each = stelvane::dumpJson(list[0]).size() + 1;
    ASSERT_LE(4 * each, 12288);
    ASSERT_GT(5 * each, 12288);
    makeWith(list);
    MemorySocket *s = linkVia(via, Json{{"stay", true}, {"standing", "circle"}});
    const Json dial = dialOf(s);
    ASSERT_TRUE(dial.contains("grants"));
    EXPECT_EQ(dial["stay"], true);
    EXPECT_EQ(dial["grants"].size(), 4u);
    ASSERT_EQ(fedUnit->links().size(), 1u);
    EXPECT_TRUE(fedUnit->links()[0]->circleStanding);
    ASSERT_EQ(s->last()["t"], "grants");
    EXPECT_EQ(s->last()["grants"].size(), 6u);
}

// A link that signed in with no grants is not sent them later: it is closed with the normal code
// 1000 and the reason "grants".
TEST_F(CircleRelayTest, AStandingLinkWithoutGrantsIsClosedWhenGrantsAppear)
{
    makeWith(Json::array());
    MemorySocket *s = linkVia(via);
    EXPECT_FALSE(dialOf(s).contains("grants"));
    ASSERT_EQ(fedUnit->links().size(), 1u);
    EXPECT_FALSE(fedUnit->links()[0]->circleStanding);
    writeGrants(dir.filePath("grants.json"), Json::array({grantOf(1)}));
    // Sixty seconds ahead sets this rewrite apart from the first one, which may carry nearly the
    // same time.
    touchGrants(dir.filePath("grants.json"), 60);
    // Moves the test clock by up to 11 seconds in steps of one, letting queued events run after
    // each, and stops as soon as the socket closes.
    for (int i = 0; i < 11 && s->open; ++i) {
        clock.advance(1000);
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(s->open);
    EXPECT_EQ(s->closeCode, 1000);
    EXPECT_EQ(s->closeReason, QStringLiteral("grants"));
}

// The steps share one link and build on each other: the store is set only after the first request,
// and the withdrawal must come while both grants are in force.
TEST_F(CircleRelayTest, WithdrawnRoomsAndStorageRequests)
{
    makeWith(Json::array({grantOf(1), grantOf(2)}));
    CircleRelayStoreStub store;
    MemorySocket *s = linkVia(via, Json{{"stay", true}, {"standing", "circle"}});
    ASSERT_TRUE(fedUnit->links()[0]->circleStanding);

    // No circle store yet: every request is "full".
    s->say(Json{{"t", "chunk-put"}, {"id", 4}, {"room", grantOf(1)["room"]}});
    EXPECT_EQ(s->last(), (Json{{"t", "chunk-ans"}, {"id", 4}, {"a", "full"}, {"left", 0}}));
    fedUnit->setCircleStore(&store);
    s->say(Json{{"t", "chunk-get"}, {"id", 5}, {"room", grantOf(1)["room"]}});
    EXPECT_EQ(s->last()["a"], "ok");
    // Only the second request arrives: the one answered "full" was not held back for the store.
    EXPECT_EQ(store.asked.size(), 1u);

    const int before = count(*s, "grants");
    s->say(Json{{"t", "withdrawn"}, {"room", std::string(64, 'e')}});
    // No grant names this room, so nothing is announced and the store is left alone. Counting the
    // messages shows this even when the last text is something else.
    EXPECT_EQ(count(*s, "grants"), before);
    EXPECT_TRUE(store.dropped.isEmpty());

    const QString room = QString::fromStdString(grantOf(2)["room"].get<std::string>());
    s->say(Json{{"t", "withdrawn"}, {"room", room.toStdString()}});
    EXPECT_EQ(store.dropped, QStringList{room});
    ASSERT_EQ(s->last()["t"], "grants");
    // The test does not rewrite the file, which still lists both grants; the shorter list comes
    // from the withdrawal alone.
    EXPECT_EQ(s->last()["grants"], Json::array({grantOf(1)}));
    EXPECT_FALSE(fedUnit->ownGrantRooms().contains(room));

    // A hop-open is refused: no link here opens hops.
    s->say(Json{{"t", "hop-open"}, {"h", 9}});
    EXPECT_EQ(s->last(), (Json{{"t", "hop-close"}, {"h", 9}}));
}

// Two federations run one after the other on the same grants file and folder. The second gets a
// new store object, so the chunk it returns can only come from disk.
TEST_F(CircleRelayTest, ChunksPutOverALinkAreFetchedAgainAfterARestart)
{
    const Json grants = Json::array({grantOf(1)});
    const QString room = QString::fromStdString(grantOf(1)["room"].get<std::string>());
    const QByteArray chunk("a sealed piece of a circle's history");
    const std::string hash = QCryptographicHash::hash(chunk, QCryptographicHash::Sha256).toHex().toStdString();
    const QString folder = dir.filePath("data/circles");
    auto storeOn = [&](Federation &fed) {
        return std::make_unique<CircleStore>(
            [&fed] {
                // The rooms are asked for at each call, not copied when the store is made. The set
                // is kept in a variable so that both iterators belong to the same object.
                const QSet<QString> rooms = fed.ownGrantRooms();
                return QStringList(rooms.begin(), rooms.end());
            },
            folder, [] { return qint64(1000); }, [] { return false; }, [] { return QMap<QString, qint64>{}; });
    };
    {
        Federation &fed = makeWith(grants);
        auto store = storeOn(fed);
        fed.setCircleStore(store.get());
        MemorySocket *s = linkVia(via, Json{{"stay", true}, {"standing", "circle"}});
        s->say(Json{{"t", "chunk-put"}, {"id", 1}, {"room", room.toStdString()}, {"hash", hash},
                    {"bytes", chunk.toBase64().toStdString()}});
        EXPECT_EQ(s->last()["a"], "ok");
        // One more than the budget of 1,000 bytes is refused.
        const QByteArray big(1000, 'b');
        // The 36 bytes stored before and these 1,000 make 1,036, above the grant's "disk" of 1000.
        // The hash is correct, so the refusal is about space.
        s->say(Json{{"t", "chunk-put"}, {"id", 2}, {"room", room.toStdString()},
                    {"hash", QCryptographicHash::hash(big, QCryptographicHash::Sha256).toHex().toStdString()},
                    {"bytes", big.toBase64().toStdString()}});
        EXPECT_EQ(s->last()["a"], "full");
        fed.setCircleStore(nullptr);
        // Ends the first federation before the second is made; its store goes at the end of this
        // block, so the folder is opened afresh.
        fedUnit.reset();
    }
    // Null keeps the grants file from the first run, so the room is still granted.
    Federation &again = makeWith(Json());
    auto store = storeOn(again);
    again.setCircleStore(store.get());
    MemorySocket *s = linkVia(via, Json{{"stay", true}, {"standing", "circle"}});
    s->say(Json{{"t", "chunk-get"}, {"id", 3}, {"room", room.toStdString()}, {"hash", hash}});
    EXPECT_EQ(s->last()["a"], "ok");
    EXPECT_EQ(s->last()["bytes"], chunk.toBase64().toStdString());
    // The store is a local and is destroyed before the fixture's federation, which must not be
    // left with a pointer to it.
    again.setCircleStore(nullptr);
}

// The same question goes over a link to the via relay twice, first with that relay absent from the
// kept list, then with it added.
TEST_F(CircleRelayTest, RoomOwnerQuestionsAreAnsweredOnKeptLinksOnly)
{
    const std::string a(64, 'a'), b(64, 'b');
    Json rooms = Json::array({a, std::string(64, 'A'), 5, std::string(63, 'c'), b});
    // Entries past the first 32 are not read.
    for (int i = 0; i < 30; ++i)
        rooms.push_back(std::string(64, 'd'));
    // This is entry 36: five mixed entries and thirty equal ones come before it. Reading stops
    // after 32, so this room must not show up in the answer.
    rooms.push_back(std::string(64, 'e'));
    const Json ask = {{"fed", "room-owner"}, {"q", 7}, {"rooms", rooms}};

    // The via relay's link, not kept: no answer.
    make(viaConfig());
    MemorySocket *plain = linkVia(via);
    const size_t before = plain->texts.size();
    plain->say(ask);
    // Compares counts because the sign-in has already left texts on the socket.
    EXPECT_EQ(plain->texts.size(), before);

    FedConfig c = viaConfig();
    c.kept << c.via;
    make(c);
    MemorySocket *s = linkVia(via);
    s->say(ask);
    // The upper-case room, the number and the 63-character text are left out, and the repeated
    // room appears once. No owners are set up here, so each value is empty.
    EXPECT_EQ(s->last(), (Json{{"fed", "room-owner"}, {"q", 7},
                               {"owners", Json{{a, ""}, {b, ""}, {std::string(64, 'd'), ""}}}}));

    // Without "rooms", with a "q" that is not an integer, or as an answer: nothing.
    const size_t after = s->texts.size();
    s->say(Json{{"fed", "room-owner"}, {"q", 8}});
    s->say(Json{{"fed", "room-owner"}, {"q", "9"}, {"rooms", Json::array({a})}});
    s->say(Json{{"fed", "room-owner"}, {"q", 10}, {"owners", Json{{a, ""}}}});
    // One check covers all three messages, as even a single reply would raise the count.
    EXPECT_EQ(s->texts.size(), after);
}

} // namespace
} // namespace quorvel::relay::testing
