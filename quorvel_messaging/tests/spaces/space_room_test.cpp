// Space rooms on the project's relay on loopback: posts, edits, deletes,
// typing, late joiners, queues, and what the receive path refuses.

#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_messaging/typing.h"
#include "stelvane_base/clock.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using spaces_testing::RoomClient;
using spaces_testing::roomUntil;
using stelvane::Json;
using stelvane::crypto::NetCrypto;

VoiceChannel roomSpace() { return VoiceChannel::make(QStringLiteral("Tea"), SpaceKind(SpaceKind::Voice), {}); }

// Builds a post as it travels. It names no author: hear() gets the sender beside the frame, and
// fromJson() takes the author as its second argument.
Json roomPost(const char *id, qint64 at, const char *text = "hi") {
    return Json{{"t", "msg"}, {"id", id}, {"x", text}, {"at", at}, {"n", "X"}};
}

// TEST_F names the suite after the fixture class, so the empty subclass gives these tests a name
// of their own while the set-up stays in the base.
class SpaceRoomTest : public spaces_testing::SpaceRoomRelay {};

TEST_F(SpaceRoomTest, PostsEditsDeletesAndTypingReachTheOtherClient) {
    RoomClient ann(QStringLiteral("Ann")), bob(QStringLiteral("Bob"));
    ann.connect(url);
    bob.connect(url);
    const VoiceChannel space = roomSpace();
    ann.enter(space);
    bob.enter(space);

    ASSERT_TRUE(ann.room->send(QStringLiteral("  hello  ")));
    ASSERT_EQ(ann.room->messages().size(), 1u); // local first
    // The id is copied, since the list it comes from changes with the edit and the delete below.
    const QString id = ann.room->messages()[0].id;
    ASSERT_TRUE(roomUntil([&] { return bob.message(id); }));
    EXPECT_EQ(bob.message(id)->from, ann.id());
    EXPECT_EQ(bob.message(id)->name, "Ann");
    // The spaces around the text are trimmed before the post goes out.
    EXPECT_EQ(bob.message(id)->text, "hello");

    ASSERT_TRUE(ann.room->edit(ann.room->messages()[0], QStringLiteral("hello again"), {}));
    ASSERT_TRUE(roomUntil([&] { return bob.message(id)->text == u"hello again"; }));
    EXPECT_TRUE(bob.message(id)->edited);

    ann.room->sayTyping(true);
    ASSERT_TRUE(roomUntil([&] { return bob.typing.typing(bob.room->typingChat(), ann.id()); }));

    // Bob may not delete Ann's message; Ann may.
    EXPECT_FALSE(bob.room->canDelete(*bob.message(id)));
    // The delete acts on ann's own list at once, like a post; bob's copy goes when the frame
    // reaches him.
    ann.room->deleteMessage(ann.room->messages()[0]);
    EXPECT_TRUE(ann.room->messages().empty());
    ASSERT_TRUE(roomUntil([&] { return !bob.message(id); }));

    // A late joiner gets the kept posts; the typing note was not kept.
    ASSERT_TRUE(ann.room->send(QStringLiteral("second")));
    ASSERT_TRUE(roomUntil([&] { return bob.room->messages().size() == 1; }));
    RoomClient cy(QStringLiteral("Cy"));
    cy.connect(url);
    cy.enter(space);
    // One message means that the deleted "hello" does not come back for a client who joins after
    // the delete.
    ASSERT_TRUE(roomUntil([&] { return cy.room->messages().size() == 1; }));
    EXPECT_EQ(cy.room->messages()[0].text, "second");
}

TEST_F(SpaceRoomTest, ALateJoinerSyncsTheHistoryFromAPeer) {
    RoomClient ann(QStringLiteral("Ann")), bob(QStringLiteral("Bob"));
    ann.connect(url);
    bob.connect(url);
    const VoiceChannel space = roomSpace();
    // Bob's device holds messages the relay never kept: his own and one of
    // someone else.
    std::vector<HangoutMessage> held;
    for (int i = 0; i < 3; ++i)
        held.push_back(*HangoutMessage::fromJson(roomPost(qPrintable(QStringLiteral("b%1").arg(i)), 1000 + i), bob.id()));
    // This one has an author who is not in the room. Bob holds it but may not pass it on as
    // history, since a receiver takes from a batch just the sender's own messages.
    held.push_back(*HangoutMessage::fromJson(roomPost("other", 2000), QString(32, QLatin1Char('e'))));
    // The messages must be in the store before bob enters, so that his room starts out with them
    // and can answer ann's request.
    bob.store->keepMessages(space.hangoutRoom(), held);
    bob.enter(space);
    ann.enter(space);
    ASSERT_TRUE(roomUntil([&] { return ann.room->messages().size() == 3; }));
    for (const HangoutMessage &m : ann.room->messages())
        EXPECT_EQ(m.from, bob.id());
    // An absence can't be waited for, so the test watches for a while that the message does not
    // turn up.
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return ann.message("other") != nullptr; }, 300));
    // Ann now lacks nothing: a second ask brings no history.
    EXPECT_TRUE(HangoutRoom::missedBy(bob.room->messages(),
                                      Json{{"since", 1002}, {"from", 0}, {"have", {"b0", "b1", "b2", "other"}}})
                    .empty());
}

TEST_F(SpaceRoomTest, TheRouteLetsTheCarriersErrorsThrough) {
    RoomClient ann(QStringLiteral("Ann")), bob(QStringLiteral("Bob"));
    ann.connect(url);
    bob.connect(url);
    const VoiceChannel space = roomSpace();
    const QString room = space.hangoutRoom();
    // The frame is sealed with the space's key here, and the last check expects the very same
    // bytes at the other end.
    const QByteArray sealed = NetCrypto::seal(space.key(), QByteArrayLiteral("{\"t\":\"x\"}"));
    // signed in but not in the room: every send says so
    const std::vector<std::function<void()>> sends{
        [&] { ann.route->send(room, sealed); },
        [&] { ann.route->sendKept(room, sealed); },
        [&] { ann.route->sendTo(room, bob.id(), sealed); },
        [&] { ann.route->sendReaction(room, sealed); },
    };
    // The same refusal must come out of all four ways to send. A route that swallowed the error
    // would leave the caller believing that the frame had gone out.
    for (const auto &send : sends) {
        try {
            send();
            // Reached only if send() returned without throwing.
            ADD_FAILURE() << "a send outside the room went without a word";
        } catch (const CarrierError &e) {
            EXPECT_EQ(e.sentence().toStdString(), "not in that room");
        }
    }
    // once joined, a kept frame reaches a later joiner
    stelvane::testing::waitFor(ann.route->join(room, space.chatToken()));
    ann.route->sendKept(room, sealed);
    // The optional tells "nothing heard yet" from a frame that was heard.
    std::optional<QByteArray> heard;
    // The handler is connected before bob joins, because the kept frame is delivered on joining
    // and would otherwise be missed.
    QObject::connect(bob.carrier, &HubCarrier::roomPacket, &bob.context, [&](const RoomPacket &p) {
        if (p.room == room && p.from == ann.id())
            heard = p.bytes;
    });
    stelvane::testing::waitFor(bob.route->join(room, space.chatToken()));
    ASSERT_TRUE(roomUntil([&] { return heard.has_value(); }));
    EXPECT_EQ(*heard, sealed);
}

TEST_F(SpaceRoomTest, PostsWaitWhileTheRoomIsClosedAndGoOutInOrder) {
    RoomClient ann(QStringLiteral("Ann")), bob(QStringLiteral("Bob"));
    ann.connect(url);
    bob.connect(url);
    const VoiceChannel space = roomSpace();
    // make() builds the room without opening it, so the posts below are accepted and queued
    // instead of sent.
    ann.make(space);
    // The queue holds 200 posts and drops its oldest: with m0 to m200 sent, m0 falls out. The
    // message list has no such limit here and keeps all 201.
    for (int i = 0; i < 201; ++i)
        ASSERT_TRUE(ann.room->send(QStringLiteral("m%1").arg(i)));
    EXPECT_EQ(ann.room->messages().size(), 201u);
    EXPECT_EQ(ann.room->unsentCount(), 200u); // the first fell out
    // the queue outlives the room
    ann.make(space);
    EXPECT_EQ(ann.room->unsentCount(), 200u);
    bob.enter(space);
    stelvane::testing::waitFor(ann.room->open());
    EXPECT_EQ(ann.room->unsentCount(), 0u);
    auto hasText = [&](const QString &text) {
        return std::any_of(bob.room->messages().begin(), bob.room->messages().end(),
                           [&](const HangoutMessage &m) { return m.text == text; });
    };
    const bool all = roomUntil([&] {
        // Starts at 1, because m0 left the queue and was not sent.
        for (int i = 1; i <= 200; ++i)
            if (!hasText(QStringLiteral("m%1").arg(i)))
                return false;
        return true;
    });
    ASSERT_TRUE(all) << bob.room->messages().size() << " arrived";
}

TEST_F(SpaceRoomTest, TheReceivePathRefusesWhatItMust) {
    RoomClient ann(QStringLiteral("Ann"));
    ann.connect(url);
    const VoiceChannel space = roomSpace();
    const QString banned = QString(32, QLatin1Char('b'));
    const QString putOut = QString(32, QLatin1Char('c'));
    const QString mute = QString(32, QLatin1Char('d'));
    const QString peer = QString(32, QLatin1Char('e'));
    // The ban is put in the store before the room is made, so it holds from the first frame
    // without a roster having to arrive.
    Roster stored = Roster::fresh({}, space.kind);
    stored.banned = {banned};
    ann.store->keepRoster(space.hangoutRoom(), stored);
    ann.make(space);
    // The hooks are set before open(), so that no frame is judged without them.
    ann.room->hooks.putOutOf = [&](const QString &p) { return p == putOut; };
    ann.room->hooks.mayPost = [&](const QString &p) { return p != mute; };
    stelvane::testing::waitFor(ann.room->open());

    // Each refused frame has one reason: a banned sender, one who was put out, one who may not
    // post, a frame addressed to someone else, a post without a time, and a greeting from a banned
    // sender. The ids differ, so a wrong one in the list shows which check failed. The good post
    // "6" comes last and proves that the path still takes what it should.
    ann.hear(banned, roomPost("1", 1));
    ann.hear(putOut, roomPost("2", 2));
    ann.hear(mute, roomPost("3", 3));
    Json addressed = roomPost("4", 4);
    addressed["to"] = stelvane::toStd(peer);
    ann.hear(peer, addressed);
    ann.hear(peer, Json{{"t", "msg"}, {"id", "5"}, {"x", "no time"}});
    ann.hear(banned, Json{{"t", "hi"}, {"n", "Spam"}});
    ann.hear(peer, roomPost("6", 6));
    ASSERT_EQ(ann.room->messages().size(), 1u);
    EXPECT_EQ(ann.room->messages()[0].id, "6");
    EXPECT_FALSE(ann.room->person(banned));

    // a history batch brings only its sender's own messages
    Json mine = roomPost("h1", 10);
    mine["f"] = stelvane::toStd(peer);
    Json theirs = roomPost("h2", 11);
    theirs["f"] = stelvane::toStd(mute);
    ann.hear(peer, Json{{"t", "hist"}, {"to", stelvane::toStd(ann.id())}, {"m", {mine, theirs}}});
    EXPECT_TRUE(ann.message("h1"));
    EXPECT_FALSE(ann.message("h2"));

    // greetings: no camera outside the call, no music line with "g"
    ann.hear(peer, Json{{"t", "hi"}, {"n", "@Pat"}, {"a", false}, {"pv", "c"}});
    ASSERT_TRUE(ann.room->person(peer));
    EXPECT_EQ(ann.room->person(peer)->name, "Pat");
    EXPECT_FALSE(ann.room->person(peer)->camera);
    // With "a" true the "pv" value counts and the screen shows, while "g" still suppresses the
    // music line sent beside it.
    ann.hear(peer, Json{{"t", "hi"}, {"n", "Pat"}, {"a", true}, {"g", true}, {"mp", "Song"}, {"pv", "s"}});
    EXPECT_TRUE(ann.room->person(peer)->music.isEmpty());
    EXPECT_TRUE(ann.room->person(peer)->screen);
}

TEST_F(SpaceRoomTest, EditsAndDeletesThatComeFirstWaitForTheirMessage) {
    RoomClient ann(QStringLiteral("Ann"));
    ann.connect(url);
    ann.enter(roomSpace());
    const QString pat = QString(32, QLatin1Char('e'));
    const QString other = QString(32, QLatin1Char('f'));

    // No message "e1" exists yet, so the edit is held. When the post arrives with "typo", the held
    // text is trimmed and applied, and its stamp 50 is kept as the time of the edit.
    ann.hear(pat, Json{{"t", "edit"}, {"id", "e1"}, {"x", " fixed "}, {"ed", 50}});
    ann.hear(pat, roomPost("e1", 10, "typo"));
    ASSERT_TRUE(ann.message("e1"));
    EXPECT_EQ(ann.message("e1")->text, "fixed");
    EXPECT_EQ(ann.message("e1")->edited, 50);
    // an older stamp and another author change nothing
    ann.hear(pat, Json{{"t", "edit"}, {"id", "e1"}, {"x", "older"}, {"ed", 40}});
    ann.hear(other, Json{{"t", "edit"}, {"id", "e1"}, {"x", "not yours"}, {"ed", 60}});
    EXPECT_EQ(ann.message("e1")->text, "fixed");

    ann.hear(pat, Json{{"t", "del"}, {"id", "d1"}});
    ann.hear(pat, roomPost("d1", 20));
    EXPECT_FALSE(ann.message("d1"));
    // Whether a deleter has the right can be told only once the message and its author are known,
    // so this delete waits and is then dropped. The repeat below meets a message that is already
    // there and fails for the same reason.
    ann.hear(other, Json{{"t", "del"}, {"id", "d2"}});
    ann.hear(pat, roomPost("d2", 21));
    EXPECT_TRUE(ann.message("d2")); // the deleter had no right
    ann.hear(other, Json{{"t", "del"}, {"id", "d2"}});
    EXPECT_TRUE(ann.message("d2"));
    ann.hear(pat, Json{{"t", "del"}, {"id", "d2"}});
    EXPECT_FALSE(ann.message("d2"));

    // at most 200 edits wait
    for (int i = 0; i < 201; ++i)
        ann.hear(pat, Json{{"t", "edit"}, {"id", stelvane::toStd(QStringLiteral("w%1").arg(i))}, {"x", "e"}, {"ed", 9}});
    ann.hear(pat, roomPost("w200", 5, "late"));
    EXPECT_EQ(ann.message("w200")->text, "late");
    ann.hear(pat, roomPost("w199", 5, "late"));
    EXPECT_EQ(ann.message("w199")->text, "e");
}

TEST_F(SpaceRoomTest, RostersAreTakenOnlyWhenNewerAndTrusted) {
    auto owner = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    VoiceChannel space = roomSpace();
    // The owner's key belongs to the space and is set before ann enters, so her room knows whose
    // signature to accept.
    space.ownerKey = NetCrypto::hex(owner->publicKey());
    RoomClient ann(QStringLiteral("Ann"));
    ann.connect(url);
    ann.enter(space);
    const QString pat = QString(32, QLatin1Char('e'));
    // Signing is asynchronous, so the helper waits for the result. The callback holds its own
    // shared pointer to the signer, which keeps the signer alive until it has run.
    auto sign = [&](const Roster &r, std::shared_ptr<stelvane::crypto::KeysSigner> by) {
        return stelvane::testing::waitFor(
            r.signedBy(by->id(), by->publicKey(), [by](QByteArray b) { return by->sign(std::move(b)); }));
    };
    auto banning = [](std::set<QString> ids) {
        Roster::Changes c;
        c.banned = std::move(ids);
        return c;
    };
    // next() raises the version by one and applies the changes; the signature is made over the
    // result.
    const Roster v1 = sign(ann.room->roster().next(banning({pat})), owner);
    // Pat delivers the very roster that bans him. Who brings it doesn't matter, as long as the
    // owner signed it.
    ann.hear(pat, Json{{"t", "roster"}, {"r", v1.toJson()}});
    EXPECT_EQ(ann.room->roster().version, 1);
    ann.hear(pat, roomPost("x", 1)); // now banned
    EXPECT_FALSE(ann.message("x"));

    // Signed by the owner but again at version 1 and without bans. Were an equal version taken,
    // the ban on pat would be lost.
    Roster sameVersion = sign(Roster::fresh(space.ownerKey, space.kind).next({}), owner);
    ann.hear(owner->id(), Json{{"t", "roster"}, {"r", sameVersion.toJson()}});
    EXPECT_EQ(ann.room->roster().banned.size(), 1u);
    auto stranger = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    // Version 2 would be new enough, and the frame even comes under the owner's id, but the
    // signature is a stranger's, so it is refused.
    ann.hear(owner->id(), Json{{"t", "roster"}, {"r", sign(v1.next({}), stranger).toJson()}});
    EXPECT_EQ(ann.room->roster().version, 1);
    ann.hear(owner->id(), Json{{"t", "roster"}, {"r", sign(v1.next(banning({ann.id()})), owner).toJson()}});
    EXPECT_EQ(ann.room->roster().version, 2);
    EXPECT_EQ(ann.room->removedNote(), QStringLiteral("You were banned from this space."));
    // The accepted roster is stored as well, so the ban still holds for a room made later from
    // this store.
    EXPECT_EQ(ann.store->roster(space.hangoutRoom())->version, 2);
}

TEST_F(SpaceRoomTest, SendingRefusesCutsAndHolds) {
    RoomClient ann(QStringLiteral("Ann"));
    ann.connect(url);
    // The room stays closed: these checks concern what sendWith() accepts and puts in the local
    // list, so no relay traffic is needed.
    ann.make(roomSpace());
    HangoutRoom &room = *ann.room;
    AutomodRules rules;
    rules.blocked = {QStringLiteral("forbidden")};
    rules.held = {QStringLiteral("dubious")};
    room.hooks.circleAutomod = [rules] { return rules; };
    const SpaceFile file = *SpaceFile::fromJson(Json{{"id", std::string(32, 'f')},
                                                     {"n", "a.txt"},
                                                     {"z", 1},
                                                     {"k", QByteArray(32, 'k').toBase64().toStdString()},
                                                     {"p", QByteArray(8, 'p').toBase64().toStdString()}},
                                                ann.id());

    int made = 0;
    // Gives each post the next id, "p1", "p2" and so on, which lets last() find it again.
    auto post = [&](const QString &text, std::vector<SpaceFile> files = {}) {
        HangoutRoom::Post p;
        p.text = text;
        p.files = std::move(files);
        p.id = QStringLiteral("p%1").arg(++made);
        return p;
    };
    // Looks up the post built last by its id, so it may be called only after that post was
    // accepted. For a refused one, find_if would return end() and the dereference would be
    // invalid.
    auto last = [&] {
        const QString id = QStringLiteral("p%1").arg(made);
        return *std::find_if(room.messages().begin(), room.messages().end(),
                             [&](const HangoutMessage &m) { return m.id == id; });
    };
    EXPECT_FALSE(room.sendWith(post("   ")));
    HangoutRoom::Post sticker = post({}, {file});
    // A sticker name outside the allowed form refuses the whole post, even though a file is
    // attached.
    sticker.sticker = QStringLiteral("Bad!");
    EXPECT_FALSE(room.sendWith(sticker));
    sticker.sticker = QStringLiteral("cat-wave");
    EXPECT_TRUE(room.sendWith(sticker));
    // A sticker stands alone: the attached file is dropped and the post still goes out.
    EXPECT_TRUE(last().files.empty());
    // Blank text is fine as long as there is a file; without one the post above was refused.
    EXPECT_TRUE(room.sendWith(post("  ", {file})));
    EXPECT_TRUE(last().text.isEmpty());
    // Text that is too long is cut, not refused. The limit is 4000 alone and 2000 beside a file,
    // so one character over shows each cut.
    EXPECT_TRUE(room.sendWith(post(QString(4001, 'x'))));
    EXPECT_EQ(last().text.size(), 4000);
    EXPECT_TRUE(room.sendWith(post(QString(2001, 'x'), {file})));
    EXPECT_EQ(last().text.size(), 2000);
    // A voice post may carry just one file. With two, the mark is dropped and both files go out as
    // a plain post.
    HangoutRoom::Post voice = post("v", {file, file});
    voice.voice = true;
    EXPECT_TRUE(room.sendWith(voice));
    EXPECT_FALSE(last().voice);
    EXPECT_EQ(last().files.size(), 2u);
    EXPECT_TRUE(room.sendWith(post("many", std::vector<SpaceFile>(11, file))));
    EXPECT_EQ(last().files.size(), 10u);

    const size_t before = room.messages().size();
    EXPECT_FALSE(room.sendWith(post("a forbidden word")));
    EXPECT_EQ(room.messages().size(), before);
    // A held post also returns true, so the return value alone doesn't tell it from a sent one;
    // its id in ownHeld() does.
    HangoutRoom::Post dubious = post("a dubious word");
    dubious.id = QStringLiteral("held1");
    EXPECT_TRUE(room.sendWith(dubious));
    EXPECT_EQ(room.ownHeld().back(), "held1");

    // An empty result from the hook means that no stamp was given, and the post is refused. The
    // hook is cleared afterwards so that the posts below go through.
    room.hooks.paidStamp = [](const HangoutMessage &) { return std::optional<HangoutMessage>(); };
    EXPECT_FALSE(room.sendWith(post("unpaid")));
    room.hooks.paidStamp = {};

    // Time stands still from here on, so both edits below fall on the same moment. The second must
    // then take the first one's stamp plus one, or receivers couldn't tell which edit is later.
    stelvane::FakeClock clock;
    ASSERT_TRUE(room.sendWith(post("first")));
    const QString id = last().id;
    // Fetches the message anew each time, since an edit changes the copy in the list.
    auto current = [&] { return *std::find_if(room.messages().begin(), room.messages().end(),
                                              [&](const HangoutMessage &m) { return m.id == id; }); };
    // Trimmed, this is the text the post already has, so there is nothing to edit.
    EXPECT_FALSE(room.edit(current(), QStringLiteral(" first "), {}));
    ASSERT_TRUE(room.edit(current(), QStringLiteral("second"), {}));
    const qint64 stamp = *current().edited;
    ASSERT_TRUE(room.edit(current(), QStringLiteral("third"), {}));
    EXPECT_EQ(*current().edited, stamp + 1);
}

TEST(SpaceRoomList, KeepsCutsAsksAndBatches) {
    const qint64 now = 1'700'000'000'000LL;
    const qint64 day = 86'400'000LL;
    auto list = [&](int n, int oldOnes) {
        std::vector<HangoutMessage> out;
        for (int i = 0; i < n; ++i) {
            HangoutMessage m;
            // Five digits with leading zeros make the ids sort like the times. The first oldOnes
            // messages are 31 days old and the rest one day.
            m.id = QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0'));
            m.text = "x";
            m.at = i < oldOnes ? now - 31 * day + i : now - day + i;
            out.push_back(m);
        }
        return out;
    };
    EXPECT_EQ(HangoutRoom::kept(list(301, 0), now, 300).front().id, "00001");
    EXPECT_EQ(HangoutRoom::kept(list(5001, 0), now, 5000).size(), 5000u);
    // Age alone doesn't remove a message: 150 are past the limit, but 50 of them are among the
    // newest 300 and stay.
    const auto aged = HangoutRoom::kept(list(400, 150), now, 5000);
    EXPECT_EQ(aged.size(), 300u); // 100 old ones go, the newest 300 stay
    EXPECT_EQ(aged.front().id, "00100");

    const auto all = list(10, 0);
    Json have = Json::array();
    for (const HangoutMessage &m : all)
        have.push_back(stelvane::toStd(m.id.left(12)));
    EXPECT_TRUE(HangoutRoom::missedBy(all, Json{{"since", all.back().at}, {"from", 0}, {"have", have}}).empty());
    // Without "have", the times alone decide: the messages 5 to 9 are later than message 4.
    EXPECT_EQ(HangoutRoom::missedBy(all, Json{{"since", all[4].at}}).size(), 5u);
    // Fields of the wrong type are treated as absent, so the asker gets the whole list instead of
    // an error.
    EXPECT_EQ(HangoutRoom::missedBy(all, Json{{"since", "x"}, {"have", 3}}).size(), 10u);

    std::vector<HangoutMessage> big;
    // The texts alone come to 120000 bytes, more than double what one lot may hold.
    for (int i = 0; i < 30; ++i) {
        HangoutMessage m;
        m.id = QString::number(i);
        m.text = QString(4000, 'y');
        big.push_back(m);
    }
    const auto lots = HangoutRoom::histLots(big);
    ASSERT_GT(lots.size(), 1u);
    size_t count = 0;
    for (const Json &lot : lots) {
        qint64 bytes = 0;
        for (const Json &m : lot)
            bytes += stelvane::dumpJson(m).size() + 1;
        EXPECT_LE(bytes, 53120);
        count += lot.size();
    }
    // Splitting must neither lose a message nor send one twice.
    EXPECT_EQ(count, 30u);
}

TEST(SpaceRoomList, PostsDropThumbnailsLargestFirst) {
    auto withThumb = [](int bytes) {
        SpaceFile f;
        f.id = QString(32, 'a');
        f.name = "p.png";
        f.key = QByteArray(32, 'k');
        f.noncePrefix = QByteArray(8, 'n');
        f.thumb = QByteArray(bytes, 'x');
        return f;
    };
    // Measures the post as it travels, with "t" beside the message's own fields, because the limit
    // applies to the whole frame.
    auto postSize = [](const HangoutMessage &m) {
        Json j{{"t", "msg"}};
        const Json fields = m.toJson();
        for (auto it = fields.begin(); it != fields.end(); ++it)
            j[it.key()] = it.value();
        return qint64(stelvane::dumpJson(j).size());
    };
    HangoutMessage m;
    m.id = "m";
    m.files = {withThumb(9000), withThumb(6000), withThumb(9000)}; // 12000, 8000, 12000 in base64
    // Pads the post to about 5000 bytes over the limit; the division by two is there because each
    // character counts twice. Dropping any one thumbnail would be enough, even the one of 8000, so
    // the result shows which is chosen first and that dropping stops as soon as the post fits.
    m.text = QString(int(53248 + 5000 - postSize(m)) / 2, 'z'); // the text stands in "x" and "w"
    ASSERT_GT(postSize(m), 53248 + 4000);
    const HangoutMessage fitted = HangoutRoom::fitted(m);
    EXPECT_FALSE(fitted.files[0].thumb); // the earlier of the two largest
    EXPECT_TRUE(fitted.files[1].thumb);
    EXPECT_TRUE(fitted.files[2].thumb);
    EXPECT_LE(postSize(fitted), 53248);

    HangoutMessage huge;
    huge.id = "h";
    huge.text = QString(60000, 'z');
    // With no thumbnail to drop, the post comes back unchanged although it is too large; fitted()
    // doesn't cut text.
    EXPECT_EQ(HangoutRoom::fitted(huge), huge);
}

} // namespace
} // namespace quorvel
