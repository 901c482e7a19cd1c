/*
 * Drives a HubCarrier over a fake relay link and checks what it says and how it answers its
 * callers when rooms are joined, used, lost and left. A test signs in, calls the hub, reads the
 * JSON texts or binary frames that reached the link, then plays the relay through link()->relay.
 * Time moves by clock.advance, so each wait is checked to the millisecond. PairRoom is tested on
 * top of a joined room, while the mark room and pass phrase helpers are checked as plain static
 * functions.
 */
#include "fake_relay_link.h"

#include "quorvel_messaging/net/pair_room.h"
#include "quorvel_messaging/net/pass_proof.h"

namespace quorvel::testing {
namespace {

using stelvane::testing::waitFor;

// These 32 hex digits decode to the 16 room bytes that follow the kind byte in a binary frame,
// while JSON texts carry the digits as they are.
const QString kRoom = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kToken(64, u'7');

// Picks messages by the presence of the "join" key and keeps their order, so a test can match the
// results by index to the order of its join calls.
std::vector<Json> joinsIn(const std::vector<Json> &said)
{
    std::vector<Json> out;
    for (const auto &m : said)
        if (m.contains("join"))
            out.push_back(m);
    return out;
}

// Two joins of one room share a single relay answer: the one message below completes both tasks
// with the same member list.
TEST_F(HubFixture, JoinWhileConnectingCompletesAfterSignIn)
{
    start();
    auto first = hub->join(kRoom, kToken);
    auto second = hub->join(kRoom, kToken);
    clock.advance(60000); // no time limit before the link is up
    signIn();             // the join goes with the sign-in
    link()->relay(Json{{"room", stelvane::toStd(kRoom)}, {"ok", true}, {"members", {"m1", "m2"}}});
    EXPECT_EQ(waitFor(std::move(first)), (QStringList{"m1", "m2"}));
    EXPECT_EQ(waitFor(std::move(second)), (QStringList{"m1", "m2"}));
}

// Separates the two ways a join can fail. A refusal from the relay drops the room, which lets the
// loop join the same room again, while silence fails the waiting caller and leaves the room
// joined.
TEST_F(HubFixture, JoinAnswersAndTimeOut)
{
    signIn();
    // The first two reasons have their own sentences; "bad room" comes out as a general one that
    // does not repeat the relay's word.
    const std::pair<Json, const char *> refusals[] = {
        {"full", "that room is full"},
        {"admins only", "only the circle's admins can join this call"},
        {"bad room", "the room would not let this app in"},
    };
    for (const auto &[err, sentence] : refusals) {
        auto joining = hub->join(kRoom, kToken);
        link()->relay(Json{{"room", stelvane::toStd(kRoom)}, {"ok", false}, {"err", err}});
        try {
            waitFor(std::move(joining));
            ADD_FAILURE();
        } catch (const CarrierError &e) {
            EXPECT_EQ(e.sentence(), QString::fromUtf8(sentence));
        }
        EXPECT_FALSE(hub->joins(kRoom));
    }
    auto unanswered = hub->join(kRoom, kToken);
    clock.advance(HubCarrier::joinWaitMs);
    try {
        waitFor(std::move(unanswered));
        ADD_FAILURE();
    } catch (const CarrierError &e) {
        EXPECT_EQ(e.sentence(), QStringLiteral("the relay server did not answer"));
    }
    // The timeout ends only this caller's wait. The carrier still counts the room as one to be in,
    // unlike after the refusals above.
    EXPECT_TRUE(hub->joins(kRoom));
}

// The "after" value is the kept mark less 5000 ms, so a little of what was already covered is
// asked for again: 4000000 gives 3995000, and 5000 gives 0.
TEST_F(HubFixture, AfterMarksAndJoinedAtMarks)
{
    QHash<QString, qint64> kept{{kRoom, 4000000}, {hexId('1'), 5000}};
    make();
    // QHash::value gives 0 for a room that has no entry, so this hook answers with a number for an
    // unknown room too, not with an empty optional.
    hub->joinedAtOf = [&](const QString &room) { return std::optional<qint64>(kept.value(room)); };
    hub->keepJoinedAt = [&](const QString &room, qint64 at) { kept[room] = at; };
    signIn();
    auto a = hub->join(kRoom, kToken);
    auto b = hub->join(hexId('1'), kToken);
    auto said = joinsIn(link()->fresh());
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0]["after"], 4000000 - 5000);
    EXPECT_EQ(said[1]["after"], 0);

    // A mark is kept only when the room stays joined for 30 seconds.
    link()->relay(Json{{"room", stelvane::toStd(kRoom)}, {"ok", true}, {"at", 7000000}});
    link()->relay(Json{{"room", stelvane::toStd(hexId('1'))}, {"ok", true}, {"at", 7000000}});
    // Stops one millisecond short of the settling time. The second room leaves here and keeps its
    // old mark of 5000; the first is still joined when the last millisecond passes and takes
    // 7000000.
    clock.advance(HubCarrier::joinSettlesMs - 1);
    hub->leave(hexId('1'));
    clock.advance(1);
    EXPECT_EQ(kept.value(kRoom), 7000000);
    EXPECT_EQ(kept.value(hexId('1')), 5000);

    // The map changes only through keepJoinedAt, so forgetting a mark means storing 0 for the
    // room.
    hub->forgetJoinedAt(kRoom);
    EXPECT_EQ(kept.value(kRoom), 0);
}

// A code is said once, and only when the room is open and a carrier is there. An attempt that
// could not be said does not count as told, so the same code goes out later.
TEST_F(HubFixture, PairRoomShowsEachCodeOnceSealedWithTheRoomKey)
{
    signIn();
    auto joining = hub->join(kRoom, kToken);
    const QByteArray key = stelvane::crypto::NetCrypto::randomBytes(32);
    // Collects the calls of PairRoom's second callback: true when the room opens, false when it
    // closes.
    QList<bool> wants;
    // The lambda below captures this pointer by reference, so setting it later gives the pair room
    // a carrier without making a new one.
    HubCarrier *carrier = nullptr; // no relay carrier at first
    PairRoom pair([&] { return carrier; }, [&](bool on) { wants << on; });
    // A plain room frame starts with kind byte 2 and the 16 room bytes, 17 bytes in all; what
    // follows is the sealed text.
    const QByteArray head = QByteArray(1, 2) + QByteArray::fromHex(kRoom.toLatin1());
    // Takes and clears the frames, so each call sees only what was sent since the last one. A
    // frame that the key does not open becomes "unreadable", which fails the comparison instead of
    // being passed over.
    auto said = [&]() {
        std::vector<Json> out;
        for (const QByteArray &f : link()->frames) {
            if (!f.startsWith(head))
                continue;
            const auto opened = stelvane::crypto::NetCrypto::open(key, f.mid(head.size()));
            out.push_back(opened ? Json::parse(opened->toStdString()) : Json("unreadable"));
        }
        link()->frames.clear();
        return out;
    };

    pair.showCode(QStringLiteral("c1")); // not open: nothing to say it in
    EXPECT_EQ(pair.onShow(), QStringLiteral("c1"));
    pair.open(kRoom, key);
    EXPECT_EQ(wants, QList<bool>{true});
    pair.showCode(QStringLiteral("c1")); // no carrier yet: not told
    EXPECT_TRUE(said().empty());
    carrier = hub.get();
    // Of these three calls two are heard: c1 goes out now because the earlier tries had no way to
    // be said, its repeat is dropped, and c2 goes out because it differs. done() then says
    // "paired" and clears the code on show.
    pair.showCode(QStringLiteral("c1"));
    pair.showCode(QStringLiteral("c1"));
    pair.showCode(QStringLiteral("c2"));
    pair.done();
    EXPECT_EQ(said(), (std::vector<Json>{{{"t", "qr"}, {"url", "c1"}}, {{"t", "qr"}, {"url", "c2"}}, {{"t", "paired"}}}));
    EXPECT_FALSE(pair.onShow());

    // Takes the join text off first, so that the leave is the only text in the check after
    // close().
    link()->fresh();
    pair.close();
    EXPECT_FALSE(pair.isOpen());
    EXPECT_EQ(link()->fresh(), (std::vector<Json>{{{"leave", stelvane::toStd(kRoom)}}}));
    EXPECT_EQ(wants, (QList<bool>{true, false}));
    pair.showCode(QStringLiteral("c3")); // closed: nothing said
    EXPECT_TRUE(said().empty());
}

// Pins the frame layout: one kind byte, 16 room bytes, then the body. The kind is 2 for a plain
// message, 3 for a kept one, 4 for a reaction and 9 for a message to one member, whose 16 id bytes
// stand before the body.
TEST_F(HubFixture, RoomFramesAndLeaving)
{
    signIn();
    EXPECT_THROW(hub->sendRoom(kRoom, "x"), CarrierError);
    // The relay gives no answer to this join, and the sends below still go out: having asked to
    // join is enough, while the same send before it throws.
    auto joining = hub->join(kRoom, kToken, {}, Json{{"base", "b"}});
    hub->sendRoom(kRoom, "plain");
    hub->sendRoom(kRoom, "kept", true);
    hub->sendReaction(kRoom, "+1");
    hub->sendRoomTo(kRoom, hexId('a'), "just you");
    const QByteArray room = QByteArray::fromHex(kRoom.toLatin1());
    ASSERT_EQ(link()->frames.size(), 4u);
    EXPECT_EQ(link()->frames[0], QByteArray(1, 2) + room + "plain");
    EXPECT_EQ(link()->frames[1], QByteArray(1, 3) + room + "kept");
    EXPECT_EQ(link()->frames[2], QByteArray(1, 4) + room + "+1");
    EXPECT_EQ(link()->frames[3], QByteArray(1, 9) + room + idBytes('a') + "just you");
    // A member is named by an id and nothing more, a final line feed included.
    EXPECT_THROW(hub->sendRoomTo(kRoom, hexId('a') + u'\n', "x"), CarrierError);
    // The refused send threw before anything reached the link, so the count is still four.
    EXPECT_EQ(link()->frames.size(), 4u);

    link()->fresh();
    hub->anchorRoom(kRoom, Json{{"gv", 2}});
    hub->anchorRoom(hexId('9'), Json{{"gv", 2}}); // not joined with anchors: nothing
    EXPECT_EQ(link()->fresh(), (std::vector<Json>{{{"anchor", stelvane::toStd(kRoom)}, {"gv", 2}}}));

    hub->leave(kRoom);
    EXPECT_EQ(link()->fresh(), (std::vector<Json>{{{"leave", stelvane::toStd(kRoom)}}}));
    try {
        hub->sendRoom(kRoom, "x", true);
        ADD_FAILURE();
    } catch (const CarrierError &e) {
        EXPECT_EQ(e.sentence(), QStringLiteral("not in that room"));
    }
}

// When the link ends, the joined room is reported as dropped but stays wanted. The next sign-in
// joins it again and repeats the look, without a call from the test.
TEST_F(HubFixture, DroppedRoomsAreJoinedAgain)
{
    signIn();
    auto a = hub->join(kRoom, kToken, {}, Json{{"base", "b"}, {"gv", 1}});
    link()->relay(Json{{"room", stelvane::toStd(kRoom)}, {"ok", true}, {"members", Json::array()}});
    // Updates the anchors the carrier holds as well as telling the relay. The new gv replaces the
    // old one and base stays, so the later join carries base "b" with gv 3, not 1.
    hub->anchorRoom(kRoom, Json{{"gv", 3}});
    hub->look(hexId('2'), QStringLiteral("lt"));
    std::vector<RoomEvent> events;
    QObject::connect(hub.get(), &HubCarrier::roomEvent, hub.get(), [&](const RoomEvent &e) { events.push_back(e); });
    link()->end();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].dropped);
    // The first wait before a new dial is 3000 ms, so the new link exists only after this.
    clock.advance(3000);
    signIn(); // fresh() in signIn has taken what followed the answer
    const auto &said = link()->texts;
    const auto joins = joinsIn(said);
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(joins[0]["ro"], (Json{{"base", "b"}, {"gv", 3}}));
    EXPECT_EQ(said.back(), (Json{{"look", stelvane::toStd(hexId('2'))}, {"token", "lt"}}));

    // Put out: forgotten, with an event.
    link()->relay(Json{{"room", stelvane::toStd(kRoom)}, {"out", "kicked"}});
    EXPECT_TRUE(events.back().out);
    EXPECT_FALSE(hub->joins(kRoom));
}

// Without a third argument the mark stands alone and base is empty. With one, the token stays the
// same, base names the plain mark, and the mark itself becomes a different room.
TEST(HubRooms, MarkRooms)
{
    const RoomMark plain = HubCarrier::markOf(kRoom, kToken, std::nullopt);
    const RoomMark owned = HubCarrier::markOf(kRoom, kToken, QString(32, u'c'));
    EXPECT_FALSE(plain.base);
    EXPECT_EQ(plain.mark.size(), 32);
    EXPECT_EQ(plain.token.size(), 64);
    EXPECT_EQ(owned.token, plain.token);
    EXPECT_EQ(owned.base, plain.mark);
    EXPECT_NE(owned.mark, plain.mark);
    EXPECT_EQ(owned.mark.size(), 32);
}

// Once the room answers with its time, the carrier joins the derived mark room and waits for a
// mark. If one is already held there it settles at once; if none comes within markWaitMs, the
// carrier leaves its own kept mark and settles when a mark arrives. Both runs must report 5555
// exactly once.
TEST_F(HubFixture, SettleThroughTheMarkRoom)
{
    for (const bool heldBefore : {true, false}) {
        SCOPED_TRACE(heldBefore);
        links.clear();
        make();
        signIn();
        std::vector<std::optional<qint64>> settled;
        auto joining = hub->join(
            kRoom, kToken, [] { return qint64(123); }, std::nullopt,
            [&](std::optional<qint64> at) { settled.push_back(at); });
        // A starting point given by the caller's own function goes out as it is, without the 5000
        // ms taken off a kept mark.
        EXPECT_EQ(joinsIn(link()->fresh())[0]["after"], 123);
        link()->relay(Json{{"room", stelvane::toStd(kRoom)}, {"ok", true}, {"at", 5555}});
        const RoomMark mark = HubCarrier::markOf(kRoom, kToken, std::nullopt);
        auto asks = joinsIn(link()->fresh());
        ASSERT_EQ(asks.size(), 1u);
        EXPECT_EQ(asks[0], (Json{{"join", stelvane::toStd(mark.mark)}, {"token", stelvane::toStd(mark.token)}, {"after", 0}}));
        // A frame coming from the relay names its sender between room and body, here 1 + 16 + 16 +
        // 1 = 34 bytes. The carrier's own frame further down has no sender and is 18 bytes long.
        const QByteArray markFrame = QByteArray(1, 2) + QByteArray::fromHex(mark.mark.toLatin1()) + idBytes('a') + "\x01";
        if (!heldBefore) {
            clock.advance(HubCarrier::markWaitMs);
            ASSERT_FALSE(link()->frames.empty());
            EXPECT_EQ(link()->frames.back(), QByteArray(1, 3) + QByteArray::fromHex(mark.mark.toLatin1()) + "\x01");
            // Besides the mark, exactly one more join text goes out after the wait.
            EXPECT_EQ(joinsIn(link()->fresh()).size(), 1u);
        }
        link()->relay(markFrame);
        ASSERT_EQ(settled.size(), 1u);
        EXPECT_EQ(settled[0], 5555);
        // The mark room is needed only for settling, so it is left as soon as the mark has come.
        EXPECT_EQ(link()->fresh(), (std::vector<Json>{{{"leave", stelvane::toStd(mark.mark)}}}));
        if (heldBefore) {
            // With a mark already held, the carrier must not add one of its own.
            EXPECT_TRUE(link()->frames.empty());
        }
    }
}

// A salt must be a string of 1 to 64 characters: 64 pass and 65 do not. Capitals, a number, null
// and a final line feed are turned down as well.
TEST(HubPassProof, SaltsKeysAndProofs)
{
    for (const Json &bad : {Json(""), Json(std::string(65, 'a')), Json("abC"), Json(12), Json(), Json("abc123\n")})
        EXPECT_FALSE(HubPass::saltOk(bad)) << bad.dump();
    EXPECT_TRUE(HubPass::saltOk(Json(std::string(64, 'z'))));

    const QByteArray key = HubPass::keyNow(QStringLiteral("phrase"), QStringLiteral("s1"));
    EXPECT_EQ(key.size(), 32);
    EXPECT_NE(key, HubPass::keyNow(QStringLiteral("phrase"), QStringLiteral("s2")));
    // The proof depends on both the challenge and the id, so changing either one alone must change
    // it. A proof made for one sign-in does not fit another challenge or another account.
    const QByteArray c1(32, '\x01'), c2(32, '\x02');
    const QString id1(32, u'1'), id2(32, u'2');
    const QString p = HubPass::proof(key, c1, id1);
    EXPECT_EQ(p.size(), 64);
    EXPECT_NE(p, HubPass::proof(key, c2, id1));
    EXPECT_NE(p, HubPass::proof(key, c1, id2));
}

// Five salts go through a cache of four, so "a", the oldest, falls out. Asking for "e" and "b"
// derives nothing, and asking for "a" again makes the sixth derivation.
TEST(HubPassProof, CacheKeepsTheLatestFour)
{
    // The cache is shared by the whole process, so keys left by other tests are dropped first. The
    // derivations are counted from a starting value for the same reason.
    HubPass::forgetKeys();
    const int before = HubPass::derivationsStarted();
    for (const char *salt : {"a", "b", "c", "d", "e"})
        waitFor(HubPass::keyOf(QStringLiteral("p"), QString::fromLatin1(salt)));
    EXPECT_EQ(HubPass::derivationsStarted(), before + 5);
    waitFor(HubPass::keyOf(QStringLiteral("p"), QStringLiteral("e")));
    waitFor(HubPass::keyOf(QStringLiteral("p"), QStringLiteral("b")));
    EXPECT_EQ(HubPass::derivationsStarted(), before + 5);
    const QByteArray again = waitFor(HubPass::keyOf(QStringLiteral("p"), QStringLiteral("a")));
    EXPECT_EQ(HubPass::derivationsStarted(), before + 6);
    // A key derived again after falling out must equal the one computed directly.
    EXPECT_EQ(again, HubPass::keyNow(QStringLiteral("p"), QStringLiteral("a")));
}

} // namespace
} // namespace quorvel::testing
