// The hosting records and words: statistics and activity in their JSON form,
// sizes and times in words, relay addresses, the zone's place and the
// public share's budget.

#include "quorvel_messaging/net/relay_choice.h"
#include "quorvel_messaging/relay_host/hosting_error.h"
#include "quorvel_messaging/relay_host/hosting_words.h"
#include "quorvel_messaging/relay_host/public_share.h"
#include "quorvel_messaging/relay_host/relay_activity.h"
#include "quorvel_messaging/relay_host/relay_stats.h"
#include "quorvel_messaging/relay_host/zone_place.h"
#include "stelvane_base/json.h"
#include "stelvane_base/words.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace quorvel::relay_host {
namespace {

using stelvane::Json;
namespace words = hosting_words;

// Reading never fails on the wrong kind of JSON; a list, text, null or bare number gives a default
// snapshot. The other way round, toJson() leaves out the four optional values when they are unset
// and writes the remaining 24 keys even when they are zero or empty.
TEST(RelayStatsJson, AnythingButAnObjectIsTheEmptySnapshot)
{
    for (const char *text : {"[1]", "\"x\"", "null", "3"})
        EXPECT_EQ(RelayStats::fromJson(Json::parse(text)), RelayStats()) << text;
    const Json empty = RelayStats().toJson();
    for (const char *absent : {"resets", "oldestKept", "driveFree", "driveTotal"})
        EXPECT_FALSE(empty.contains(absent)) << absent;
    EXPECT_EQ(empty.size(), 24u);
}

TEST(RelayStatsJson, ValuesOfAnotherVersionAreReadTolerantly)
{
    struct Case {
        const char *json;
        qint64 up;
    };
    // A negative number, text, true and a number too large for a double all read as 0, while a
    // fraction is cut down, 12.9 to 12. Parsing is told not to throw, so that 1e400 reaches
    // fromJson() as a value instead of ending the test.
    for (const Case c : {Case{R"({"up": -5})", 0}, Case{R"({"up": "7"})", 0}, Case{R"({"up": 12.9})", 12},
                         Case{R"({"up": 1e400})", 0}, Case{R"({"up": true})", 0}})
        EXPECT_EQ(RelayStats::fromJson(Json::parse(c.json, nullptr, false)).up, c.up) << c.json;

    // Each field falls back by itself, so one bad value does not spoil its neighbours. Of the
    // minute entries only the first survives, with its third number ignored; text or a fraction
    // inside a pair drops that pair, and so does an entry that is not a pair.
    const RelayStats s = RelayStats::fromJson(Json::parse(
        R"({"minute": [[5, 7, 9], [5, "7"], [5.5, 7], 3], "resets": "soon", "diskLow": "true", "capped": true,
            "driveFree": 10.5, "month": 4})"));
    EXPECT_EQ(s.minute, (std::vector<RelayStats::Pair>{{5, 7}}));
    EXPECT_EQ(s.resets, std::nullopt);
    // The text "true" is not taken for a boolean.
    EXPECT_FALSE(s.diskLow);
    EXPECT_TRUE(s.capped);
    // A lone fraction is cut down, 10.5 to 10, unlike a fraction inside a pair.
    EXPECT_EQ(s.driveFree, 10);
    EXPECT_EQ(s.month, QString());

    // Long series and room maps are looked at only so far.
    Json long_ = Json::object();
    long_["hour"] = Json::array();
    for (int i = 0; i < 1500; ++i)
        long_["hour"].push_back(Json::array({i, i}));
    long_["diskByRoom"] = Json::object();
    // Names are padded to four digits, r0000 to r5999, giving 6000 different rooms, a thousand
    // more than are read.
    for (int i = 0; i < 6000; ++i)
        long_["diskByRoom"][QStringLiteral("r%1").arg(i, 4, 10, QLatin1Char('0')).toStdString()] = i;
    const RelayStats big = RelayStats::fromJson(long_);
    // The caps are 1000 pairs for a series and 5000 rooms for a map; the surplus is ignored
    // without an error.
    EXPECT_EQ(big.hour.size(), 1000u);
    EXPECT_EQ(big.diskByRoom.size(), 5000);

    // The exception to the lenient reading: a time this far out throws HostingError, whereas the
    // unreadable resets above simply became nothing.
    EXPECT_THROW(RelayStats::fromJson(Json::parse(R"({"oldestKept": 8640000000000001})")), HostingError);
}

TEST(RelayStatsJson, ASnapshotRoundTripsAndSumsRooms)
{
    RelayStats s;
    s.up = 1;
    s.down = 2;
    s.minute = {{1, 2}, {3, 4}};
    s.day = {{5, 6}};
    s.month = QStringLiteral("2026-12");
    s.monthCap = 9;
    s.resets = QDateTime::fromMSecsSinceEpoch(1767225600000LL);
    s.oldestKept = QDateTime::fromMSecsSinceEpoch(1766000000000LL);
    s.diskByRoom = {{QStringLiteral("a"), 10}, {QStringLiteral("b"), 5}};
    s.trafficByRoom = {{QStringLiteral("a"), 3}};
    s.driveFree = 100;
    s.driveTotal = 200;
    s.diskLow = true;
    s.connections = 4;
    // Equality covers the whole record, so a new field has to be both written and read or this
    // fails once it is given a value here.
    EXPECT_EQ(RelayStats::fromJson(s.toJson()), s);
    // A room without an entry adds nothing: 10 + 5 + 0.
    EXPECT_EQ(s.diskOf({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}), 15);
    EXPECT_EQ(s.diskOf({QStringLiteral("x")}), 0);
    EXPECT_EQ(s.trafficOf({QStringLiteral("a"), QStringLiteral("b")}), 3);
}

TEST(RelayActivityLog, UnreadableEntriesAreDroppedAndTheLogKeepsFifty)
{
    // Two of the five entries are dropped, one for an event name that is not known and one for a
    // time that is not a whole number.
    const auto log = RelayActivity::readAll(QStringLiteral(
        R"([{"at": 1700000000000, "e": "started"}, {"at": 1700000000000, "e": "exploded"},
            {"at": 1.5, "e": "paused"}, {"at": 1700000001000, "e": "circleOn", "c": "Hikers"},
            {"at": 1700000002000, "e": "paused", "c": 5}])"));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].event, RelayEvent::started);
    EXPECT_EQ(log[1].circle, QStringLiteral("Hikers"));
    // A circle name of the wrong type loses only the name; the entry itself stays.
    EXPECT_EQ(log[2].circle, std::nullopt);
    EXPECT_TRUE(RelayActivity::readAll(QStringLiteral("{\"not\": \"a list\"}")).empty());

    std::vector<RelayActivity> many;
    // One more than the log keeps, each a millisecond apart so that entries can be told from one
    // another.
    for (int i = 0; i < 51; ++i)
        many.push_back(RelayActivity{QDateTime::fromMSecsSinceEpoch(1700000000000LL + i), RelayEvent::paused, {}});
    const auto kept = RelayActivity::readAll(RelayActivity::writeAll(many));
    EXPECT_EQ(kept.size(), 50u);
    // The cut goes by place in the list: the entry at the front is kept, although it is the oldest
    // here.
    EXPECT_EQ(kept.front(), many.front());
}

TEST(HostingWords, SizesRatesAndCaps)
{
    struct Case {
        qint64 n;
        const char *words;
    };
    // The unit is picked before rounding, so 999999 stays in KB and reads "1000 KB", not "1.0 MB".
    // MB and GB show one decimal below 10 and none from there on, while TB keeps its decimal, as
    // in "25.0 TB". Negative amounts are written in bytes.
    for (const Case c : {Case{0, "0 B"}, Case{-3, "-3 B"}, Case{999, "999 B"}, Case{1000, "1 KB"},
                         Case{1499, "1 KB"}, Case{999999, "1000 KB"}, Case{1000000, "1.0 MB"},
                         Case{10000000, "10 MB"}, Case{999999999, "1000 MB"}, Case{1000000000, "1.0 GB"},
                         Case{2500000000LL, "2.5 GB"}, Case{20000000000LL, "20 GB"}, Case{999500000000LL, "1000 GB"},
                         Case{1000000000000LL, "1.0 TB"}, Case{2000000000000LL, "2.0 TB"},
                         Case{25000000000000LL, "25.0 TB"}})
        EXPECT_EQ(words::sizeWords(c.n), QString::fromUtf8(c.words)) << c.n;
    EXPECT_EQ(words::rateWords(25000000), QStringLiteral("25 MB/s"));
    // Zero means that there is no limit, so both choices have a word for it instead of "0 B".
    EXPECT_EQ(words::rateChoice(0), QStringLiteral("Unlimited"));
    EXPECT_EQ(words::monthChoice(0), QStringLiteral("No cap"));
    EXPECT_EQ(words::monthChoice(2000000000), QStringLiteral("2.0 GB"));
}

// Builds limits from the three numbers these words depend on; up and down default to 0, meaning
// unlimited.
HostLimits wordsLimits(qint64 disk, qint64 up = 0, qint64 down = 0)
{
    HostLimits::Fields f;
    f.disk = disk;
    f.up = up;
    f.down = down;
    return HostLimits(f);
}

TEST(HostingWords, WhatLimitsHoldAndCarry)
{
    // Of 20 GB, 14 are promised to files, which leaves 6 for the history of 8 circles.
    EXPECT_EQ(words::holdsWords(wordsLimits(20000000000LL)),
              QStringLiteral("About a month of history for 8 circles, and 14 GB of their files."));
    // The count does not go below 1, and it does not simply grow with the disk: 1 TB is fifty
    // times 20 GB, yet gives 200 circles, not 400. The word "circles" is the same for every count.
    EXPECT_TRUE(words::holdsWords(wordsLimits(1000000000LL)).contains(QStringLiteral("for 1 circles")));
    EXPECT_TRUE(words::holdsWords(wordsLimits(1000000000000LL)).contains(QStringLiteral("for 200 circles")));

    EXPECT_EQ(words::carriesWords(wordsLimits(1000000000LL)), QStringLiteral("As much as your connection carries."));
    // The slower direction decides. At 1,000,000 bytes a second a 1 GB file takes 1000 seconds,
    // about 17 minutes, and 40 members come to 25,000 bytes a second each.
    EXPECT_EQ(words::carriesWords(wordsLimits(1000000000LL, 1000000, 25000000)),
              QStringLiteral("About 40 members chatting, or one 1 GB file in 17 minutes."));
    // An upload of 0 is unlimited and must not be taken for the slowest direction, so the download
    // limit decides here.
    EXPECT_EQ(words::carriesWords(wordsLimits(1000000000LL, 0, 1000000)),
              QStringLiteral("About 40 members chatting, or one 1 GB file in 17 minutes."));
    // 10,000 bytes a second would carry less than one member, so the count is raised to 1. The
    // file takes 100,000 seconds, or 27.8 hours, which rounds to 28.
    EXPECT_EQ(words::carriesWords(wordsLimits(1000000000LL, 10000)),
              QStringLiteral("About 1 members chatting, or one 1 GB file in 28 hours."));
    EXPECT_EQ(words::carriesWords(wordsLimits(1000000000LL, 100000000)),
              QStringLiteral("About 4000 members chatting, or one 1 GB file in 10 seconds."));
}

TEST(HostingWords, TimesAgoAndDurations)
{
    // A fixed moment handed in as the present, so the results do not depend on the clock.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1767000000000LL);
    struct Case {
        qint64 agoMs;
        const char *words;
    };
    // The first case lies five seconds in the future and still reads "now". Minutes and hours are
    // cut down, not rounded: 3599 seconds give 59 minutes, and a minute short of a day gives 23
    // hours.
    for (const Case c : {Case{-5000, "now"}, Case{59999, "now"}, Case{60000, "1 min ago"},
                         Case{3599000, "59 min ago"}, Case{86340000, "23 h ago"}})
        EXPECT_EQ(words::whenWords(now.addMSecs(-c.agoMs), now), QString::fromLatin1(c.words)) << c.agoMs;
    // From exactly 24 hours on, the wording passes to dayWords().
    EXPECT_EQ(words::whenWords(now.addMSecs(-86400000), now), words::dayWords(now.addMSecs(-86400000)));
    EXPECT_EQ(words::dayWords(QDateTime(QDate(2025, 3, 7), QTime(12, 0))), QStringLiteral("2025-03-07"));

    // The same struct is used again, with agoMs now a length of time. 90,000,000 ms is 25 hours,
    // and once there are whole days the spare hour is left out, giving "1 days".
    for (const Case c : {Case{59000, "less than a minute"}, Case{60000, "1 min"}, Case{5400000, "1 h 30 min"},
                         Case{90000000, "1 days"}})
        EXPECT_EQ(words::forWords(c.agoMs), QString::fromLatin1(c.words)) << c.agoMs;
}

TEST(HostingWords, CircleLinesAndActivity)
{
    HostCircle c;
    c.members = 1;
    // With neither an owner nor mine set, the line is the member count alone, with no separator
    // after it.
    EXPECT_EQ(words::circleLine(c), QStringLiteral("1 member"));
    c.members = 5;
    c.owner = QStringLiteral("Ada");
    EXPECT_EQ(words::circleLine(c), QStringLiteral("5 members · Owned by Ada"));
    // The owner's name is still set, so this shows that "Yours" takes the place of "Owned by".
    c.mine = true;
    EXPECT_EQ(words::circleLine(c), QStringLiteral("5 members · Yours"));

    const RelayActivity on{QDateTime::currentDateTime(), RelayEvent::circleOn, QStringLiteral("Hikers")};
    EXPECT_EQ(words::activityWords(on), QStringLiteral("Offered to Hikers"));
    EXPECT_EQ(words::activityIcon(RelayEvent::capReached), QStringLiteral("triangle-alert"));
    EXPECT_EQ(words::activityIcon(RelayEvent::limitsChanged), QStringLiteral("sliders-horizontal"));
}

// The words go through the app's words table, placeholders in braces.
TEST(HostingWords, PassThroughTheWordsTable)
{
    // The keys are whole phrases with their placeholders still in braces, so the words must be
    // looked up before the values are filled in. Filling in first would make "2 min ago", which no
    // table holds.
    const QMap<QString, QString> table{{QStringLiteral("{n} min ago"), QStringLiteral("il y a {n} min")},
                                       {QStringLiteral("Owned by {name}"), QStringLiteral("à {name}")},
                                       {QStringLiteral("{n} members"), QStringLiteral("{n} membres")},
                                       {QStringLiteral("Offered to {circle}"), QStringLiteral("Offert à {circle}")},
                                       {QStringLiteral("No cap"), QStringLiteral("Sans plafond")}};
    // Phrases missing from the table come back unchanged. The lambda holds its own copy of the
    // table.
    stelvane::words::setTranslator([table](const QString &text) { return table.value(text, text); });
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1767000000000LL);
    EXPECT_EQ(words::whenWords(now.addMSecs(-120000), now).toStdString(), "il y a 2 min");
    HostCircle c;
    c.members = 5;
    c.owner = QStringLiteral("Ada");
    // Each part of the line is translated by itself and joined afterwards, so the separator is not
    // in the table.
    EXPECT_EQ(words::circleLine(c).toStdString(), "5 membres · à Ada");
    const RelayActivity on{QDateTime::currentDateTime(), RelayEvent::circleOn, QStringLiteral("Hikers")};
    EXPECT_EQ(words::activityWords(on).toStdString(), "Offert à Hikers");
    EXPECT_EQ(words::monthChoice(0).toStdString(), "Sans plafond");
    // The translator outlives this test and the other tests expect English, so it has to be
    // cleared. The checks above are EXPECT, not ASSERT, so a failed one does not skip this line.
    stelvane::words::setTranslator({});
}

TEST(RelayAddresses, LocalNetworkHubsAndAppLinks)
{
    struct Case {
        const char *url;
        bool local;
    };
    // Only plain ws counts; the same kind of address under wss does not. The private 172 block
    // runs from 172.16 to 172.31, so 172.15 falls outside it. 256 is no valid part of an address,
    // .local needs a name before it, and fd12::1 is a unique local IPv6 address. Port and path
    // make no difference.
    for (const Case c : {Case{"ws://172.15.0.1", false}, Case{"ws://172.16.0.1", true},
                         Case{"ws://172.31.255.255", true}, Case{"ws://256.1.1.1", false},
                         Case{"ws://printer.local", true}, Case{"ws://.local", false}, Case{"ws://[fd12::1]", true},
                         Case{"ws://[::1]", true}, Case{"ws://[2001:db8::1]", false},
                         Case{"wss://192.168.1.5/hub", false}, Case{"ws://10.1.2.3:7787/hub", true}})
        EXPECT_EQ(address::isLocalNetworkHub(QString::fromLatin1(c.url)), c.local) << c.url;

    // The scheme is matched without regard to case or to spaces around the address.
    EXPECT_TRUE(address::isQuorvelRelay(QStringLiteral("  QUORVEL-RELAY://abc")));
    EXPECT_FALSE(address::isQuorvelRelay(QStringLiteral("quorvelmsg://relay?a=x")));
    const QString local = QStringLiteral("ws://192.168.1.5:7787/hub");
    EXPECT_EQ(address::relayFromLink(address::relayLink(local)), local);
    // The address is percent-encoded, as a bare ? or & would be read as part of the link's own
    // query.
    EXPECT_TRUE(address::relayLink(QStringLiteral("a?b&c")).endsWith(QStringLiteral("a%3Fb%26c")));
    // relayLink() wraps any of these; it is relayFromLink() that turns them down: the first for
    // wss, the second for an address outside the local network, the third for a path other than
    // /hub.
    for (const char *a : {"wss://192.168.1.5/hub", "ws://8.8.8.8:7787/hub", "ws://192.168.1.5:7787/"})
        EXPECT_EQ(address::relayFromLink(address::relayLink(QString::fromLatin1(a))), std::nullopt) << a;
    EXPECT_EQ(address::relayFromLink(QStringLiteral("quorvelmsg://relay-pair?r=x&c=y")), std::nullopt);
}

TEST(ZonePlaces, CoordinatesAndTables)
{
    // Latitude has two digits for degrees and longitude three, so +4043 is 40 + 43/60 = 40.7167
    // and -07400 is 74 degrees west.
    const auto ny = zone_place::zoneCoordinates(QStringLiteral("+4043-07400"));
    ASSERT_TRUE(ny);
    EXPECT_NEAR(ny->first, 40.7167, 0.0001);
    EXPECT_DOUBLE_EQ(ny->second, -74.0);
    const auto secs = zone_place::zoneCoordinates(QStringLiteral("+404330-0740036"));
    ASSERT_TRUE(secs);
    EXPECT_NEAR(secs->first, 40 + 43 / 60.0 + 30 / 3600.0, 1e-9);
    // The sign applies to the whole sum. Negating only the degrees would move the place east by
    // twice its minutes and seconds.
    EXPECT_NEAR(secs->second, -(74 + 0 / 60.0 + 36 / 3600.0), 1e-9);
    // Degrees without minutes are not accepted.
    EXPECT_FALSE(zone_place::zoneCoordinates(QStringLiteral("+40-074")));

    QTemporaryDir dir;
    // The file is closed, and so flushed, when f goes out of scope, which lets the code under test
    // read it at once.
    auto write = [&](const char *name, const char *text) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // Holds a comment line and a fourth column, both of which the reader has to cope with.
    write("zone1970.tab", "# comment\nUS\t+4043-07400\tAmerica/New_York\tEastern\n");
    write("zone.tab", "XX\t+4852+00220\tEurope/Paris\n");
    const QString none = dir.filePath(QStringLiteral("absent"));
    // The arguments are the TZ value, the local-time link, the timezone file and the folder of the
    // tables. The colon that TZ may begin with is dropped, and the place name is the last part of
    // the zone with underscores turned into spaces.
    auto ny2 = zone_place::zonePlaceFrom(QStringLiteral(":America/New_York"), none, none, dir.path());
    ASSERT_TRUE(ny2);
    EXPECT_EQ(ny2->name, QStringLiteral("New York"));
    // Found in zone.tab after zone1970.tab was read in vain.
    auto paris = zone_place::zonePlaceFrom(QStringLiteral("Europe/Paris"), none, none, dir.path());
    ASSERT_TRUE(paris);
    EXPECT_EQ(paris->name, QStringLiteral("Paris"));
    // Without TZ, the local-time link and /etc/timezone, no place.
    EXPECT_FALSE(zone_place::zonePlaceFrom(std::nullopt, none, none, dir.path()));
    // The spaces and the line break around the name have to be trimmed before it is looked up.
    write("timezone", " America/New_York \n");
    // UTC is in neither table, so a TZ without a place does not end the search; the timezone file
    // is tried next.
    EXPECT_TRUE(zone_place::zonePlaceFrom(QStringLiteral("UTC"), none, dir.filePath(QStringLiteral("timezone")),
                                          dir.path()));
    EXPECT_EQ(zone_place::zoneOfLink(QStringLiteral("/usr/share/zoneinfo/Europe/Paris")),
              QStringLiteral("Europe/Paris"));
    // A link that ends at the zoneinfo folder names no zone, so the result is nothing, not an
    // empty name.
    EXPECT_EQ(zone_place::zoneOfLink(QStringLiteral("/usr/share/zoneinfo/")), std::nullopt);
}

TEST(PublicShareBudget, TheDiskLentToEveryone)
{
    struct Case {
        const char *limits;
        qint64 bytes;
    };
    // Without shares the public gets 35 percent, cut down to whole bytes: 350 of 1000. With shares
    // it gets its part of their sum, counting as 1 when it is not listed, so room1 alone gives 1
    // of 2 and 500, and 3 against 1 gives 750. A share of 0 lends nothing, even as the only one. A
    // disk of 0 or none falls back to 1073741824, hence 375809638.
    for (const Case c : {Case{"{}", 375809638}, Case{R"({"disk": 1000})", 350},
                         Case{R"({"disk": 1000, "shares": {"room1": 1}})", 500},
                         Case{R"({"disk": 1000, "shares": {"public": 3, "room1": 1}})", 750},
                         Case{R"({"disk": 1000, "shares": {"public": 0}})", 0}, Case{R"({"disk": 0})", 375809638}})
        EXPECT_EQ(public_share::publicDiskOf(Json::parse(c.limits)), c.bytes) << c.limits;

    const Json given = Json::object();
    const Json made = public_share::limitsWithPublic(given, true);
    // The limits passed in are left alone and the change is made in the copy returned.
    EXPECT_TRUE(given.empty());
    // A missing disk size is filled in with the default, while the 5 given below is kept.
    EXPECT_EQ(made["disk"], 1073741824);
    EXPECT_EQ(made["public"], true);
    EXPECT_EQ(public_share::limitsWithPublic(Json{{"disk", 5}}, false), (Json{{"disk", 5}, {"public", false}}));
}

} // namespace
} // namespace quorvel::relay_host

#include "quorvel_screens/relay_host/host_pages.h"

namespace quorvel::relay_host {
namespace {

TEST(PublicShareWords, SizesWaitsAndStates)
{
    using namespace host_relay_public;
    // These sizes count in steps of 1024, unlike sizeWords(). A single byte already shows as 1 KB,
    // and the unit is again picked before rounding, so one byte short of 1 MB reads "1024 KB".
    const std::pair<qint64, const char *> sizes[] = {
        {0, "0 KB"}, {1, "1 KB"}, {1048575, "1024 KB"}, {1048576, "1.0 MB"}, {1073741823, "1024.0 MB"}, {1073741824, "1.0 GB"}};
    for (const auto &[bytes, words] : sizes)
        EXPECT_EQ(sizeText(bytes), QString::fromUtf8(words)) << bytes;
    // Less than a minute still reads "1 min", while hours are cut down: 3 hours 59 minutes gives
    // "3 h".
    EXPECT_EQ(waitWords(59 * 1000), "1 min");
    EXPECT_EQ(waitWords((3 * 60 + 59) * 60 * 1000), "3 h");
    // The second value is the wait left in milliseconds, added to the text when present: 90
    // minutes reads "1 h left". A state that is not known reads the same as "off".
    const std::pair<PublicShareView, const char *> states[] = {
        {{QStringLiteral("public"), std::nullopt}, "Sharing"},
        {{QStringLiteral("waiting"), std::nullopt}, "Waiting"},
        {{QStringLiteral("waiting"), 90 * 60 * 1000}, "Waiting · 1 h left"},
        {{QStringLiteral("full"), std::nullopt}, "No room on Stelvane's relays now"},
        {{QStringLiteral("off"), std::nullopt}, "Not linked yet"},
        {{QStringLiteral("odd"), std::nullopt}, "Not linked yet"}};
    for (const auto &[view, words] : states)
        EXPECT_EQ(publicShareState(view), QString::fromUtf8(words)) << view.state.toStdString();
}

} // namespace
} // namespace quorvel::relay_host
