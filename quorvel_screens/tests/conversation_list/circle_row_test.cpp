// A circle as a conversation-list row: the record's id, date and summary
// line from fake sources (who is in voice, each space's newest message).
#include "quorvel_messaging/circles/circle.h"
#include "quorvel_screens/conversation_list/merged_list.h"
#include "quorvel_screens/conversation_list/row_props.h"
#include "quorvel_screens/conversation_list/circle_row.h"
#include "quorvel_messaging/spaces/hangout_message.h"

#include <QMap>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// A fixed instant in milliseconds since the epoch, passed to circleRowOf as its "now", so no
// result depends on the real clock.
constexpr qint64 kNow = 1'800'000'000'000;

// One text space per name, in the order given; an empty list gives a circle with no spaces, which
// the "0 spaces" case relies on.
Circle circleWith(const QStringList &spaceNames) {
    Circle c;
    c.seed = QString(64, 'c');
    c.manifest.name = QStringLiteral("Tea club");
    for (int i = 0; i < spaceNames.size(); ++i) {
        CircleSpace s = CircleSpace::make(spaceNames[i], i, SpaceKind(SpaceKind::Text));
        // Space 0 gets 64 letters 'a', space 1 gets 64 'b'. Up to two spaces the ids also differ
        // from the seed; a third would get 64 'c', the same string as the seed.
        s.id = QString(64, QChar('a' + i));
        c.manifest.spaces.push_back(s);
    }
    return c;
}

HangoutMessage message(const QString &from, const QString &name, const QString &text, qint64 at) {
    HangoutMessage m;
    m.id = HangoutMessage::newId();
    m.from = from;
    m.name = name;
    m.text = text;
    m.at = at;
    return m;
}

// Newest messages by space name, the people in voice, and "me" as the user.
struct Fakes {
    // Keyed by the space's name and not its id, so two spaces of one name would share a message.
    QMap<QString, HangoutMessage> newest;
    QStringList talking;
    // Two of the lambdas keep a pointer to this Fakes and read its fields when called, so the
    // Fakes must outlive the sources and stay where it is.
    circle_row::RowSources sources() const {
        circle_row::RowSources s;
        // An empty result stands for a space where nothing was said; it is what leads the row to
        // its plain "1 space" line.
        s.lastMessage = [this](const VoiceChannel &space) -> std::optional<HangoutMessage> {
            if (newest.contains(space.name))
                return newest.value(space.name);
            return std::nullopt;
        };
        s.myIdIn = [](const VoiceChannel &) { return std::optional<QString>(QStringLiteral("me")); };
        // The made-up "Name of p2" differs from any name a message carries, so a line shows which
        // source was used: "Ann: hello" came from the message, "Name of p2: hello" from here.
        s.nameOf = [](const QString &id) {
            return id == u"me" ? QStringLiteral("You") : QStringLiteral("Name of ") + id;
        };
        s.inVoice = [this](const Circle &) { return talking; };
        // Unread is 3 while mentions is 0, so a row that mixed the two up would fail in TheRecord.
        s.unread = [](const Circle &) { return 3; };
        s.mentions = [](const Circle &) { return 0; };
        return s;
    }
};

// The cases fix which line wins: people in voice first, then the newest message, then the bare
// count of spaces. Among messages only a strictly later time replaces an earlier space's: kNow - 8
// beats kNow - 9, but at kNow - 8 twice Lounge, listed first, stays.
TEST(CircleRow, SummaryLines) {
    struct Case {
        const char *what;
        QStringList spaces;
        QStringList talking;
        QList<std::pair<QString, HangoutMessage>> newest;
        QString line;
    };
    const Case cases[] = {
        {"one space, nothing said", {"Lounge"}, {}, {}, "1 space"},
        {"no spaces", {}, {}, {}, "0 spaces"},
        {"four in voice: three named", {"Lounge", "Hall"}, {"p1", "p2", "p3", "p4"}, {},
         "2 spaces \u00b7 Name of p1, Name of p2, Name of p3 talking"},
        {"only the user in voice", {"Lounge"}, {"me"}, {}, "1 space \u00b7 You're talking"},
        {"one other in voice", {"Lounge"}, {"p1"}, {}, "1 space \u00b7 Name of p1 is talking"},
        {"voice hides a recent message",
         {"Lounge"},
         {"p1", "p2"},
         {{"Lounge", message("p9", "Ann", "just now", kNow)}},
         "1 space \u00b7 Name of p1, Name of p2 talking"},
        {"the user's own message", {"Lounge"}, {}, {{"Lounge", message("me", "Me", "hi", kNow - 5)}},
         "Lounge \u00b7 You: hi"},
        {"the name the message carries", {"Lounge"}, {}, {{"Lounge", message("p2", "Ann", "hello", kNow - 5)}},
         "Lounge \u00b7 Ann: hello"},
        {"no name carried", {"Lounge"}, {}, {{"Lounge", message("p2", "", "hello", kNow - 5)}},
         "Lounge \u00b7 Name of p2: hello"},
        {"the strictly newer space wins",
         {"Lounge", "Hall"},
         {},
         {{"Lounge", message("p2", "Ann", "older", kNow - 9)}, {"Hall", message("p3", "Bo", "newer", kNow - 8)}},
         "Hall \u00b7 Bo: newer"},
        {"of two as new, the earlier space",
         {"Lounge", "Hall"},
         {},
         {{"Lounge", message("p2", "Ann", "first", kNow - 8)}, {"Hall", message("p3", "Bo", "second", kNow - 8)}},
         "Lounge \u00b7 Ann: first"},
    };
    for (const Case &c : cases) {
        // Fresh fakes for each case, so no message or talker carries over to the next.
        Fakes f;
        f.talking = c.talking;
        for (const auto &[space, m] : c.newest)
            f.newest.insert(space, m);
        const auto row = circle_row::circleRowOf(circleWith(c.spaces), f.sources(), kNow);
        EXPECT_EQ(row.record.snippet, c.line) << c.what;
        // Everyone in voice is counted, also those the line leaves out: with p1 to p4 the line
        // names three but inVoice is 4.
        EXPECT_EQ(row.inVoice, c.talking.size()) << c.what;
        // The time depends on there being a message and not on the line shown: in "voice hides a
        // recent message" the line names the talkers and the time still shows.
        EXPECT_EQ(row.showTime, !c.newest.isEmpty()) << c.what;
    }
}

// The same circle is turned into a row twice, before and after a message arrives, so the change of
// date and showTime can come only from that message.
TEST(CircleRow, TheRecord) {
    Fakes f;
    Circle circle = circleWith({QStringLiteral("Lounge")});
    auto row = circle_row::circleRowOf(circle, f.sources(), kNow);
    // Nothing said: dated now, no time shown.
    EXPECT_EQ(row.record.date, kNow);
    EXPECT_FALSE(row.showTime);
    EXPECT_EQ(row.record.title(), QStringLiteral("Tea club"));
    ASSERT_EQ(row.record.people.size(), 1);
    // The circle stands in the record as its own single person, with the seed behind a "circle:"
    // prefix as address.
    EXPECT_EQ(row.record.people.first().address, QStringLiteral("circle:") + circle.seed);
    EXPECT_EQ(row.record.people.first().name, QStringLiteral("Tea club"));
    EXPECT_EQ(row.unread, 3);
    // The row holds the number and the record just a flag: a count of 3 makes it true.
    EXPECT_TRUE(row.record.unread);
    EXPECT_FALSE(row.mentions);
    EXPECT_FALSE(row.record.pinned || row.record.archived || row.record.error);
    EXPECT_EQ(row.record.id, circle_row::recordId(circle.seed));

    // A message one minute old; the row must now be dated by it and no longer by kNow.
    f.newest.insert(QStringLiteral("Lounge"), message("p2", "Ann", "hello", kNow - 60000));
    row = circle_row::circleRowOf(circle, f.sources(), kNow);
    EXPECT_EQ(row.record.date, kNow - 60000);
    EXPECT_TRUE(row.showTime);
}

// The results fit -1 minus the hash's low 30 bits, so ids run from -1 down to -1073741824. The -1
// matters: without it a hash of 0 would give 0, which is not negative.
TEST(CircleRow, IdsAreAlwaysNegative) {
    EXPECT_EQ(circle_row::recordIdOfHash(0), -1);
    // All 30 low bits set is the far end of the range: -1 - 1073741823 = -1073741824.
    EXPECT_EQ(circle_row::recordIdOfHash(0xFFFFFFFFu), -1 - qint64(0x3FFFFFFF));
    EXPECT_EQ(circle_row::recordIdOfHash(0x40000000u), -1); // only the low 30 bits count
    for (const QString &seed : {QString(), QString(64, '0'), QString(64, 'f'), QStringLiteral("\u00e9t\u00e9")})
        EXPECT_LT(circle_row::recordId(seed), 0) << seed.toStdString();
    // Stable: the same seed gives the same id.
    EXPECT_EQ(circle_row::recordId(QString(64, 'a')), circle_row::recordId(QString(64, 'a')));
    // With 30 bits, two seeds can still share an id; this checks one pair and is no promise of
    // uniqueness.
    EXPECT_NE(circle_row::recordId(QString(64, 'a')), circle_row::recordId(QString(64, 'b')));
}

// The row among the chats: keyed by seed, dated by its record, unread by
// its spaces, in the main list only, found by name and summary.
TEST(CircleRow, InTheMergedList) {
    Fakes f;
    f.newest.insert(QStringLiteral("Lounge"), message("p2", "Ann", "hello", kNow - 60000));
    const auto row = circle_row::circleRowOf(circleWith({QStringLiteral("Lounge")}), f.sources(), kNow);
    conversation_list::ListSources sources;
    sources.circles = {row};
    conversation_list::ListQuery q;
    const auto entries = conversation_list::gatherEntries(sources, q);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].key, QStringLiteral("c:") + row.seed);
    EXPECT_EQ(entries[0].at, kNow - 60000);
    EXPECT_TRUE(entries[0].unread);
    // A circle's entry has no snooze key, so callers must handle the empty result.
    EXPECT_FALSE(conversation_list::snoozeKeyOf(entries[0].item).has_value());
    const auto props = conversation_list::rowPropsOf(entries[0], QDateTime::fromMSecsSinceEpoch(kNow));
    EXPECT_EQ(props.title, QStringLiteral("Tea club"));
    EXPECT_EQ(props.preview, QStringLiteral("Lounge \u00b7 Ann: hello"));
    EXPECT_EQ(props.count, 3);
    EXPECT_FALSE(props.time.isEmpty());

    // The search ignores case and runs across the sender and the text: "ann: hel" is found inside
    // "Lounge · Ann: hello", while "chess" is in neither the name nor the summary.
    q.query = QStringLiteral("ann: hel");
    EXPECT_EQ(conversation_list::gatherEntries(sources, q).size(), 1);
    q.query = QStringLiteral("chess");
    EXPECT_TRUE(conversation_list::gatherEntries(sources, q).isEmpty());
    // The query is cleared before archived is tried, and archived is reset before the tab, so each
    // empty result has one cause.
    q.query.clear();
    q.archived = true;
    EXPECT_TRUE(conversation_list::gatherEntries(sources, q).isEmpty());
    q.archived = false;
    q.tab = QStringLiteral("work");
    EXPECT_TRUE(conversation_list::gatherEntries(sources, q).isEmpty());
}

} // namespace
} // namespace quorvel
