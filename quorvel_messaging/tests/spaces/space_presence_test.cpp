// Presence in a room: pictures asked for through the room, usernames and
// worn cosmetics remembered beyond presence, mentions and music in the call.

#include "quorvel_messaging/me/pictures.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "stelvane_base/clock.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvel {
namespace {

using spaces_testing::RoomClient;
using stelvane::Json;
using stelvane::testing::waitFor;

QString presenceId(char c) { return QString(32, QLatin1Char(c)); }

// Fields in more are added to the greeting and replace those of the same name.
Json presenceHi(const char *name, Json more = Json::object()) {
    Json hi{{"t", "hi"}, {"n", name}};
    hi.update(more);
    return hi;
}

class SpacePresence : public spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        ann.connect(url);
        space = VoiceChannel::make(QStringLiteral("Presence"), SpaceKind(SpaceKind::Voice), {});
        // Set before entering, so that Ann is the owner of the room.
        space.ownerKey = stelvane::crypto::NetCrypto::hex(ann.signer->publicKey());
        ann.enter(space);
    }
    // Looks the room up on each call, because some tests replace ann.room; a reference kept across
    // that would dangle.
    HangoutRoom &room() { return *ann.room; }
    RoomClient ann{QStringLiteral("Ann")};
    VoiceChannel space;
};

TEST_F(SpacePresence, PicturesAreKeptOrAskedForOnce) {
    const QString quiet = presenceId('1'), gone = presenceId('2'), asked = presenceId('3'), mute = presenceId('4');
    ann.hear(quiet, presenceHi("Quiet"));
    EXPECT_EQ(waitFor(room().pictureOf(quiet)), std::nullopt) << "present, no picture told";

    // Kept without any greeting from this person, so the answer can only come from the kept
    // pictures. The id asked for next is neither present nor kept and gives none.
    ann.pictures.keep(gone, QStringLiteral("Z29uZQ=="));
    EXPECT_EQ(waitFor(room().pictureOf(gone)), QStringLiteral("Z29uZQ==")) << "not present: the kept one";
    EXPECT_EQ(waitFor(room().pictureOf(presenceId('9'))), std::nullopt);

    // Two asks within 6 s share the first answer.
    const QString pic = QStringLiteral("cGljdHVyZQ==");
    // The greeting carries only the picture's hash. The picture itself is not kept yet, so the
    // room has to ask for it.
    ann.hear(asked, presenceHi("Asked", {{"ph", stelvane::toStd(ProfilePictures::hashOf(pic))}}));
    // QCoro tasks start running when they are called, so both asks are already waiting when the
    // single "pic" answer is heard below.
    auto first = room().pictureOf(asked);
    auto second = room().pictureOf(asked);
    ann.hear(asked, Json{{"t", "pic"}, {"to", stelvane::toStd(ann.id())}, {"p", stelvane::toStd(pic)}});
    EXPECT_EQ(waitFor(std::move(first)), pic);
    EXPECT_EQ(waitFor(std::move(second)), pic);

    // Nobody answers: none after 6 s.
    stelvane::FakeClock clock;
    ann.hear(mute, presenceHi("Mute", {{"ph", "00aa00aa00aa"}}));
    // Started before the clock moves, so that its 6 s are counted in fake time.
    auto unanswered = room().pictureOf(mute);
    // 5999 ms and 1 ms bring the fake time to exactly 6 s, and the task ends without a real wait.
    clock.advance(5999);
    clock.advance(1);
    EXPECT_EQ(waitFor(std::move(unanswered)), std::nullopt);
}

TEST_F(SpacePresence, UsernamesAndCosmeticsAreRememberedAndCapped) {
    const Cosmetics ring = Cosmetics{}.withKind(CosmeticKind::frame, QStringLiteral("gold-ring"));
    const QString bo = presenceId('b');
    ann.hear(bo, presenceHi("Bo", {{"u", "bo"}, {"cx", ring.toJson()}}));
    EXPECT_EQ(room().usernameOf(bo), "bo");
    EXPECT_EQ(room().wornBy(bo), ring);

    // Kept in the store: a room made again reads them back.
    ann.room.reset();
    ann.enter(space);
    // Bo has not greeted the new room, so both values can only have come from the store.
    EXPECT_EQ(room().usernameOf(bo), "bo");
    EXPECT_EQ(room().wornBy(bo), ring);

    ann.hear(bo, presenceHi("Bo", {{"u", "bo"}}));
    EXPECT_EQ(room().wornBy(bo), Cosmetics{}) << "a hello without cosmetics forgets them";

    // 500 remembered: the 501st drops the one whose username changed longest ago.
    for (int i = 0; i < 500; ++i)
        ann.hear(QStringLiteral("%1").arg(i, 32, 10, QLatin1Char('0')),
                 presenceHi("P", {{"u", QStringLiteral("user%1").arg(i).toStdString()}}));
    // Bo and the 500 new people make 501, and Bo's username is the oldest of them.
    EXPECT_TRUE(room().usernameOf(bo).isEmpty());
    const QString p0 = QStringLiteral("%1").arg(0, 32, 10, QLatin1Char('0'));
    const QString p1 = QStringLiteral("%1").arg(1, 32, 10, QLatin1Char('0'));
    // The new username makes p0 the most recent, which leaves p1 as the oldest. The next newcomer
    // therefore pushes out p1 and not p0.
    ann.hear(p0, presenceHi("P", {{"u", "renamed"}}));
    ann.hear(presenceId('c'), presenceHi("C", {{"u", "cy"}}));
    EXPECT_EQ(room().usernameOf(p0), "renamed");
    EXPECT_TRUE(room().usernameOf(p1).isEmpty());
    // The usernames lie in the same store as the votes, under the room's id with ":n" added, and
    // the cap of 500 holds there too.
    const auto kept = stelvane::parseJson(ann.store->votesOf(room().roomId() + ":n").value_or("").toUtf8());
    ASSERT_TRUE(kept && kept->is_object());
    EXPECT_EQ(kept->size(), 500u);
}

// Someone who goes and comes again is shown by the name last heard from them
// until their greeting says it again, never as a blank.
TEST_F(SpacePresence, APersonComingBackKeepsTheNameLastHeard) {
    RoomClient bo{QStringLiteral("Bo")};
    bo.connect(url);
    bo.enter(space);
    // Bo's name has to be heard before he leaves, or there would be no last name to show on his
    // return.
    ASSERT_TRUE(spaces_testing::roomUntil([&] {
        const HangoutPerson *p = room().person(bo.id());
        return p && p->name == QStringLiteral("Bo");
    }));
    waitFor(bo.room->close());
    ASSERT_TRUE(spaces_testing::roomUntil([&] { return room().person(bo.id()) == nullptr; }));
    QStringList shown;
    // Connected only after Bo is gone, it notes his name at every change from his return on. A
    // blank that lasted a moment would be caught here, while a single look at the end would miss
    // it.
    QObject::connect(ann.room.get(), &HangoutRoom::changed, &ann.context, [&] {
        if (const HangoutPerson *p = room().person(bo.id()))
            shown << p->name;
    });
    waitFor(bo.room->open());
    // Waits for two changes with Bo present, so that the check covers more than the first moment
    // of his return.
    ASSERT_TRUE(spaces_testing::roomUntil([&] { return shown.size() >= 2; })) << shown.join(u',').toStdString();
    EXPECT_FALSE(shown.contains(QString())) << "came back nameless: " << shown.join(u',').toStdString();
}

TEST_F(SpacePresence, MentionsAndMusicInTheCall) {
    // A room of a user with a username.
    ann.room = std::make_unique<HangoutRoom>(space, ann.name, ann.route, ann.signer, false, ann.store,
                                             QStringLiteral("ann"));
    waitFor(room().open());
    const QString phone = presenceId('d'), bo = presenceId('e'), cy = presenceId('f');
    // The phone has the same username as this room's user, and that alone makes it the user's
    // other device in the cases below.
    ann.hear(phone, presenceHi("Ann", {{"u", "ann"}}));
    // "mp" is the music and "a" tells whether the person is in the call. Bo's is false, so his
    // music is passed over until Cy, who is in the call, brings some.
    ann.hear(bo, presenceHi("Bo", {{"u", "bo"}, {"a", false}, {"mp", "Not in the call"}}));
    EXPECT_EQ(room().musicInCall(), std::nullopt);
    ann.hear(cy, presenceHi("Cy", {{"a", true}, {"mp", "Song"}}));
    EXPECT_EQ(room().musicInCall(), QStringLiteral("Song"));

    // Builds a message without sending it, since mentionsMe judges whatever message it is given.
    // The mention covers all 8 characters of "@someone".
    auto said = [](const QString &from, std::vector<QString> mentioned) {
        HangoutMessage m;
        m.id = QStringLiteral("m");
        m.from = from;
        m.text = QStringLiteral("@someone");
        for (const QString &id : mentioned)
            m.mentions.push_back(Mention{0, 8, id});
        return m;
    };
    const struct {
        QString from;
        std::vector<QString> mentioned;
        bool mine;
    } cases[] = {
        {bo, {}, false},
        {bo, {ann.id()}, true},
        {bo, {phone}, true},          // names the user's username on another device
        {bo, {cy}, false},
        {phone, {ann.id()}, false},   // the user's own other device
        {ann.id(), {ann.id()}, false}, // written by the user
    };
    for (const auto &c : cases)
        EXPECT_EQ(room().mentionsMe(said(c.from, c.mentioned)), c.mine) << c.from.toStdString();
}

TEST_F(SpacePresence, AGameStartedAtAnUnreadableTimeCountsFromNow) {
    // Start times no clock can hold, or far in the past or future, read as now.
    const qint64 peerStarts[] = {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::min() + 1,
                                 std::numeric_limits<qint64>::max(), -1};
    int n = 0;
    for (const qint64 s : peerStarts) {
        // A new person for each start time, so no game heard earlier can stand in for this one.
        // The first id is 31 letters "a" and a 1.
        const QString who = QStringLiteral("%1").arg(++n, 32, 10, QLatin1Char('a'));
        // This test runs on the real clock, so the start is checked to lie between the times just
        // before and just after the greeting.
        const qint64 before = stelvane::nowMs();
        ann.hear(who, presenceHi("Gamer", {{"ga", Json{{"n", "Chess"}, {"s", s}}}}));
        const qint64 after = stelvane::nowMs();
        const HangoutPerson *p = room().person(who);
        ASSERT_TRUE(p && p->game) << s;
        EXPECT_GE(p->game->since, before) << s;
        EXPECT_LE(p->game->since, after) << s;
        // since is no later than after, so at least one full minute has passed; it stays below two
        // as long as hearing the greeting took less than a minute.
        EXPECT_EQ(p->game->words(after + 60'000), QStringLiteral("Playing Chess · 1 min")) << s;
    }
}

TEST_F(SpacePresence, HelloNamesPassTheNameCheckAndTextsAreCutByCodePoints) {
    AutomodRules rules;
    rules.blocked = {QStringLiteral("rude")};
    // The hook returns its own copy of the rules, so later changes to the local variable would not
    // reach the room.
    room().hooks.circleAutomod = [rules] { return rules; };
    const QString mod = presenceId('a');
    room().hooks.circleModerates = [mod](const QString &p) { return p == mod; };
    const QString pat = QStringLiteral("abcd") + QString(28, QLatin1Char('e'));
    ann.hear(pat, presenceHi("@rude pat"));
    ann.hear(mod, presenceHi("rude mod"));
    auto shown = [&](const QString &id) {
        const HangoutPerson *p = room().person(id);
        return p ? p->name : QStringLiteral("(absent)");
    };
    // The blocked word replaces the whole name with "Member" and the first four characters of the
    // id, which is why pat's id starts with "abcd". The moderator's name holds the same word and
    // is left alone.
    EXPECT_EQ(shown(pat), "Member abcd");
    EXPECT_EQ(shown(mod), "rude mod");

    QString faces;
    for (int i = 0; i < 130; ++i)
        faces += QString::fromUtf8("\xF0\x9F\x98\x80"); // outside the basic plane: two code units each
    ann.hear(pat, presenceHi("Pat", {{"st", faces.toStdString()}, {"a", true}, {"mp", faces.toStdString()}}));
    ASSERT_TRUE(room().person(pat));
    // size() counts code units, two for each face. The 130 faces are cut to 80 in the status and
    // 120 in the music, giving 160 and 240; limits counted in code units would give 80 and 120 and
    // could split a pair.
    EXPECT_EQ(room().person(pat)->status.size(), 160);
    EXPECT_EQ(room().person(pat)->music.size(), 240);
}

} // namespace
} // namespace quorvel
