/*
 * Checks reactions at three levels: the record store fed directly, the emoji test, and two clients
 * reacting through a relay. The store keeps an on or off state with a time for a message, a person
 * and an emoji, and a newer time decides. Rows for display are built from those records, so a
 * reaction taken back loses its row but keeps its record. The relay test reacts from one client,
 * waits for the other to show it, and then feeds a frame straight into the receive path.
 */
#include "quorvel_messaging/message_text/text_reactions.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_messaging/spaces/space_reactions.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using spaces_testing::RoomClient;
using spaces_testing::roomUntil;
using stelvane::Json;

const QString kThumbs = QStringLiteral("👍");
const QString kHeart = QStringLiteral("❤️");

TEST(SpaceReactionRecords, LastWriterWinsWithinBounds) {
    SpaceReactions r;
    EXPECT_TRUE(r.take("m", "p", kThumbs, 10, true));
    EXPECT_FALSE(r.take("m", "p", kThumbs, 10, false)); // same time
    EXPECT_FALSE(r.take("m", "p", kThumbs, 9, false));  // older
    // The result tells whether the shown state changed, not whether the time was newer, so a
    // repeated "on" gives false.
    EXPECT_FALSE(r.take("m", "p", kThumbs, 11, true));  // newer, same state
    EXPECT_TRUE(r.take("m", "p", kThumbs, 12, false));
    EXPECT_TRUE(r.of("m", "p").empty());
    // The off state stays recorded as {0, 12}, state first and then time. Without it a late "on"
    // from time 11 would have nothing to lose against.
    EXPECT_EQ(r.toJson()["m"]["p"][stelvane::toStd(kThumbs)], Json::array({0, 12}));

    // Thirteen hearts are one over the limit of twelve code points; a letter and an empty string
    // are no emoji at all.
    for (const QString &bad : {QStringLiteral("a"), QString(13, QChar(0x2764)), QString()})
        EXPECT_FALSE(r.take("m", "p", bad, 20, true)) << bad.toStdString();

    // 20 recorded emoji: a new one only as off; a known one may come back on
    SpaceReactions full;
    // 21 arrows, each a single UTF-16 unit, so mid(i, 1) cuts out a whole one.
    const QString arrows = QStringLiteral("←↑→↓↔↕↖↗↘↙⇐⇑⇒⇓⇔⇕⇖⇗⇘⇙⇚");
    // Even indexes go in as on and odd ones as off. All twenty count towards the limit, though ten
    // of them show no row.
    for (int i = 0; i < 20; ++i)
        full.take("m", "p", arrows.mid(i, 1), 1, i % 2 == 0);
    EXPECT_FALSE(full.take("m", "p", arrows.mid(20, 1), 2, true));
    full.take("m", "p", arrows.mid(20, 1), 2, false);
    // Arrow 1 was recorded as off at time 1, so "on" at time 3 is newer and needs no new record.
    EXPECT_TRUE(full.take("m", "p", arrows.mid(1, 1), 3, true));

    SpaceReactions many;
    // The 401st message pushes out "0", while "1" keeps its reaction.
    for (int i = 0; i < 401; ++i)
        many.take(QString::number(i), "p", kThumbs, 1, true);
    EXPECT_TRUE(many.of("0", "p").empty());
    EXPECT_EQ(many.of("1", "p").size(), 1u);
}

TEST(SpaceReactionRecords, RowsComeOldestFirstAndKnowTheUser) {
    SpaceReactions r;
    r.take("m", "a", kHeart, 20, true);
    r.take("m", "b", kThumbs, 10, true);
    r.take("m", "a", kThumbs, 30, true);
    // The hook is static and shared by the whole process. It is put back before the first ASSERT,
    // because a failed ASSERT leaves the test at once and would leak the mapping into later tests.
    HangoutRoom::sameAs = [](const QString &id) { return id == u"old-me" ? QStringLiteral("me") : id; };
    r.take("m", "old-me", kHeart, 40, true);
    const auto rows = r.of("m", "me");
    HangoutRoom::sameAs = [](const QString &id) { return id; };
    ASSERT_EQ(rows.size(), 2u);
    // A row is placed by its earliest reaction: thumbs began at 10 and hearts at 20, so the thumb
    // added at 30 does not move its row.
    EXPECT_EQ(rows[0].emoji, kThumbs);
    EXPECT_EQ(rows[0].count, 2);
    EXPECT_FALSE(rows[0].mine);
    EXPECT_EQ(rows[1].emoji, kHeart);
    EXPECT_TRUE(rows[1].mine);
    // The mapping decides "mine", but the row still lists the ids as they were recorded.
    EXPECT_EQ(rows[1].who, (QStringList{"a", "old-me"}));

    // takeAll passes the filter and reads only well-formed entries
    SpaceReactions in;
    // Two entries must drop out here: a's heart, whose time is a string, and b's thumb, which the
    // filter turns away.
    const Json form{{"m", {{"a", {{stelvane::toStd(kThumbs), {1, 5}}, {stelvane::toStd(kHeart), {1, "x"}}}},
                           {"b", {{stelvane::toStd(kThumbs), {1, 6}}}}}}};
    EXPECT_TRUE(in.takeAll(form, [](const QString &p) { return p == u"a"; }));
    ASSERT_EQ(in.of("m", "a").size(), 1u);
    EXPECT_EQ(in.of("m", "a")[0].who, QStringList{"a"});
    EXPECT_FALSE(in.takeAll(Json::array()));
}

TEST(EmojiRuns, CountCodePoints) {
    EXPECT_TRUE(isEmojiRun(QStringLiteral("👍🏽")));
    // Three people and two joiners make five code points but eight UTF-16 units, so the length of
    // the string is not what counts.
    EXPECT_TRUE(isEmojiRun(QStringLiteral("👨‍👩‍👧")));
    EXPECT_FALSE(isEmojiRun(QStringLiteral("ok")));
    EXPECT_FALSE(isEmojiRun(QString(13, QChar(0x2764))));
    EXPECT_TRUE(isEmojiRun(QString(12, QChar(0x2764))));
}

class SpaceReactionRoom : public spaces_testing::SpaceRoomRelay {};

TEST_F(SpaceReactionRoom, ReactionsTravelAndAreTakenOnlyFromTheirAuthors) {
    RoomClient ann(QStringLiteral("Ann")), bob(QStringLiteral("Bob"));
    ann.connect(url);
    bob.connect(url);
    const VoiceChannel space = VoiceChannel::make(QStringLiteral("R"), SpaceKind(SpaceKind::Text), {});
    ann.enter(space);
    bob.enter(space);
    ASSERT_TRUE(ann.room->send(QStringLiteral("react to me")));
    const QString id = ann.room->messages()[0].id;
    ASSERT_TRUE(roomUntil([&] { return bob.message(id); }));

    ASSERT_TRUE(bob.carrier->reacts()); // so the reaction goes on the relay's reaction channel
    int viaChannel = 0;
    QObject::connect(ann.carrier, &HubCarrier::roomReaction, &ann.context, [&](const RoomPacket &) { ++viaChannel; });
    ASSERT_TRUE(bob.room->react(*bob.message(id), kThumbs));
    ASSERT_TRUE(roomUntil([&] { return !ann.room->reactionsOn(*ann.message(id)).empty(); }));
    EXPECT_EQ(viaChannel, 1);
    EXPECT_EQ(ann.room->reactionsOn(*ann.message(id))[0].who, QStringList{bob.id()});
    EXPECT_TRUE(bob.room->reactionsOn(*bob.message(id))[0].mine);
    // a second tap takes it back, on both sides
    ASSERT_TRUE(bob.room->react(*bob.message(id), kThumbs));
    ASSERT_TRUE(roomUntil([&] { return ann.room->reactionsOn(*ann.message(id)).empty(); }));
    // The emoji check applies to the user's own reactions too, not just to received ones.
    EXPECT_FALSE(bob.room->react(*bob.message(id), QStringLiteral("x")));

    // a "reacts" answer carrying someone else's records gives only the sender's
    const QString pat = QString(32, QLatin1Char('e'));
    Json r = Json::object();
    r[stelvane::toStd(id)][stelvane::toStd(pat)][stelvane::toStd(kHeart)] = Json::array({1, 5});
    r[stelvane::toStd(id)][stelvane::toStd(bob.id())][stelvane::toStd(kHeart)] = Json::array({1, 5});
    ann.hear(pat, Json{{"t", "reacts"}, {"to", stelvane::toStd(ann.id())}, {"r", r}});
    const auto rows = ann.room->reactionsOn(*ann.message(id));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].who, QStringList{pat});

    // the records outlive the room
    RoomClient again(QStringLiteral("Ann"));
    again.store = ann.store;
    again.connect(url);
    // The room is made but not opened, so the heart can come only from the shared store.
    again.make(space);
    EXPECT_EQ(again.room->reactionsOn(*ann.message(id)).size(), 1u);
}

} // namespace
} // namespace quorvel
