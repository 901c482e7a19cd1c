// Groups on the open floor: names, hues, the limit, merging by the fixed
// rule in any order of delivery, and the groups kept on this device.

#include "quorvel_messaging/tests/calls/floor_fixture.h"
#include "quorvel_messaging/tests/spaces/spaces_fixture.h"
#include "stelvane_base/testing/wait.h"

#include <QRegularExpression>

#include <algorithm>
#include <random>

namespace quorvel {
namespace {

using namespace floor_testing;
using stelvane::testing::waitFor;

// All tests here run on this fake clock: the stamps they expect come from its nowMs(), so time
// moves forward when a test calls advance() and not by itself. Sides built on the same space share
// a store key, which is how a later side finds what an earlier one kept.
struct OpenFloorGroups : ::testing::Test {
    stelvane::FakeClock clock;
    VoiceChannel space = VoiceChannel::make(QStringLiteral("Plaza"), SpaceKind(SpaceKind::Open), {});
    spaces_testing::SpacesPrefsScope prefs;
};

// Wraps the records as they are, without checking them, so a test can also put malformed ones into
// a message and see what the receiving floor makes of them.
Json groupsMessage(const std::vector<Json> &records) {
    Json g = Json::array();
    for (const Json &r : records)
        g.push_back(r);
    return Json{{"t", "osg"}, {"g", g}};
}

TEST_F(OpenFloorGroups, NamesHuesAndTheLimitOf24) {
    // Outer whitespace goes and each inner run, tabs included, becomes one space. The next check
    // shows the cut: 40 letters come back as 32.
    EXPECT_EQ(OpenSpace::_clean(QStringLiteral("  Tea \t  time  ")), QStringLiteral("Tea time"));
    EXPECT_EQ(OpenSpace::_clean(QString(40, u'x')), QString(32, u'x'));
    // The two ids differ in their third and fourth digits alone, so the hue has to depend on more
    // than the first two.
    EXPECT_EQ(OpenSpaceGroup::hueOf(QStringLiteral("00ffaabbccdd")), QStringLiteral("mint"));
    EXPECT_EQ(OpenSpaceGroup::hueOf(QStringLiteral("0008aabbccdd")), QStringLiteral("purple"));

    FloorSide a(space, "aaaa");
    OpenSpace &floor = a.open();
    // Four spaces clean down to nothing, and a group without a name is refused.
    EXPECT_FALSE(floor.addGroup(QStringLiteral("    ")));
    // A new group is placed where the person stands. The fractions are chosen to round in both
    // directions: 100.6 goes up to 101, 200.4 down to 200.
    floor._me.at = {100.6, 200.4};
    const auto first = floor.addGroup(QStringLiteral("First"));
    ASSERT_TRUE(first);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{12}$")).match(first->id).hasMatch());
    EXPECT_EQ(first->hue, OpenSpaceGroup::hueOf(first->id));
    // Sent rounded.
    const Json record = a.sentOf("osg").back()["g"][0];
    EXPECT_EQ(record["x"], 101);
    EXPECT_EQ(record["y"], 200);
    EXPECT_EQ(record["at"], clock.nowMs());

    // Together with "First" these 23 fill the floor to its 24 groups.
    for (int i = 1; i < 24; ++i)
        ASSERT_TRUE(floor.addGroup(QStringLiteral("G%1").arg(i)));
    EXPECT_FALSE(floor.addGroup(QStringLiteral("One more")));
    // The limit also holds for groups heard from others: a live record with an id not yet held is
    // refused on a full floor.
    EXPECT_FALSE(floor._take(groupAt("newcomer", 10, 10)));
    // A gone mark uses up no place, so it is taken even when the floor is full. Refusing it would
    // let an older live copy in later.
    OpenSpaceGroup gone = groupAt("gone elsewhere", 10, 10);
    gone.gone = true;
    EXPECT_TRUE(floor._take(gone));
    // Removing turns the group into a gone mark and frees its place: 24 live groups become 23, and
    // the next add makes 24 again. groups() counts the live ones, while records() holds the marks
    // as well.
    floor.removeGroup(first->id);
    EXPECT_TRUE(floor.addGroup(QStringLiteral("Room again")));
    EXPECT_EQ(floor.groups().size(), 24u);
    // The three changes do nothing to a removed group.
    const auto before = floor.records();
    floor.renameGroup(first->id, QStringLiteral("Back"));
    floor.moveGroupHere(first->id);
    floor.removeGroup(first->id);
    floor.renameGroup(QStringLiteral("not held"), QStringLiteral("X"));
    EXPECT_EQ(floor.records().size(), before.size());
    // Whole records are compared, stamp included, so a change that merely restamped the removed
    // group would show up too.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(floor.records()[i].second.toJson(), before[i].second.toJson());
}

// The rule compares in steps: the higher stamp wins; on equal stamps a gone mark beats a live
// copy; if that is equal too, the later name wins. An identical record is not taken, so _take()
// returning true means that something changed.
TEST_F(OpenFloorGroups, TheFixedRule) {
    struct Case {
        const char *what;
        OpenSpaceGroup held;
        OpenSpaceGroup incoming;
        bool taken;
    };
    // Id and place are the same in every record, which leaves stamp, name and gone mark to decide
    // the outcome.
    auto g = [](qint64 stamp, const char *name, bool gone) {
        OpenSpaceGroup r = groupAt("g", 50, 50, stamp, name);
        r.gone = gone;
        return r;
    };
    const Case cases[] = {
        {"newer", g(5, "A", false), g(6, "A", false), true},
        {"older, even a gone mark", g(5, "A", false), g(4, "A", true), false},
        {"same stamp, later name", g(5, "Alpha", false), g(5, "Beta", false), true},
        {"same stamp, earlier name", g(5, "Beta", false), g(5, "Alpha", false), false},
        {"same record", g(5, "A", false), g(5, "A", false), false},
        {"same stamp, a gone mark comes", g(5, "Zed", false), g(5, "A", true), true},
        {"same stamp, a live copy comes", g(5, "A", true), g(5, "Zed", false), false},
        {"both gone, later name", g(5, "A", true), g(5, "B", true), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new floor for each case, so that the held record meets nothing from the case before.
        FloorSide a(space, "aaaa");
        OpenSpace &floor = a.open();
        ASSERT_TRUE(floor._take(c.held));
        EXPECT_EQ(floor._take(c.incoming), c.taken);
        // The winner stands whole: no field of the losing record is mixed into it.
        EXPECT_EQ(floor.records().at(0).second.toJson(), (c.taken ? c.incoming : c.held).toJson());
    }
}

TEST_F(OpenFloorGroups, EveryOrderOfDeliveryEndsTheSame) {
    // Versions of four groups as several members changed them.
    std::vector<Json> versions;
    // Versions sharing an id compete with each other. The place is the same unless a version
    // passes its own x, as the moved g3 does.
    auto add = [&](const char *id, qint64 stamp, const char *name, bool gone, double x = 300) {
        OpenSpaceGroup r = groupAt(id, x, 400, stamp, name);
        r.gone = gone;
        versions.push_back(r.toJson());
    };
    add("g1", 10, "Tea", false);
    add("g1", 12, "Tea room", false);
    add("g1", 12, "Tearoom", false); // same stamp: the later name wins
    add("g2", 20, "Stage", false);
    add("g2", 21, "Stage", true);     // removed
    add("g2", 21, "Stage 2", false);  // renamed at the same time: the mark wins
    add("g3", 30, "Corner", false, 900);
    add("g3", 31, "Corner", false, 950); // moved
    add("g4", 40, "Old", true);
    add("g4", 39, "Old", false); // an older live copy cannot bring it back

    std::optional<std::map<QString, Json>> first;
    // The fixed seed makes a failing round come up again on the next run.
    std::mt19937 shuffle(7);
    for (int round = 0; round < 40; ++round) {
        std::vector<Json> order = versions;
        std::shuffle(order.begin(), order.end(), shuffle);
        FloorSide a(space, "aaaa");
        OpenSpace &floor = a.open();
        // Some in batches, some one by one.
        const size_t split = size_t(round) % order.size();
        // With ten versions the batch size is the round modulo 10. Round 13 sends three in one
        // message and seven singly; round 0 starts with an empty list and sends all ten singly.
        a.hear("bbbb", groupsMessage(std::vector<Json>(order.begin(), order.begin() + long(split))));
        for (size_t i = split; i < order.size(); ++i)
            a.hear("cccc", groupsMessage({order[i]}));
        // Keyed by id, so that the comparison does not depend on the order in which records()
        // lists them.
        std::map<QString, Json> end;
        for (const auto &[id, r] : floor.records())
            end[id] = r.toJson();
        if (!first) {
            first = end;
            continue;
        }
        EXPECT_EQ(end, *first) << "round " << round;
    }
    // Equal results in all rounds could still be equally wrong, so the winners are checked by
    // value as well. For g1, stamp 12 beats 10, and "Tearoom" sorts after "Tea room" because a
    // space comes before "r".
    ASSERT_TRUE(first);
    EXPECT_EQ(first->at("g1")["n"], "Tearoom");
    EXPECT_EQ(first->at("g2").value("gone", 0), 1);
    EXPECT_EQ(first->at("g3")["x"], 950);
    EXPECT_EQ(first->at("g4").value("gone", 0), 1);
}

// A change made here is stamped with the clock's time or one more than the held stamp, whichever
// is higher. With the plain clock time, a change to a record from a device whose clock runs ahead
// would count as older and lose everywhere.
TEST_F(OpenFloorGroups, StampsRunAheadOfALaggingClock) {
    FloorSide a(space, "aaaa");
    OpenSpace &floor = a.open();
    const qint64 ahead = clock.nowMs() + 60000;
    ASSERT_TRUE(floor._take(groupAt("g1", 10, 10, ahead)));
    floor.renameGroup("g1", "Renamed");
    EXPECT_EQ(floor.records()[0].second.stamp, ahead + 1);
    // The clock is now 60 s past the stamp it lagged behind, so the next change takes the clock's
    // time again.
    clock.advance(120000);
    floor.moveGroupHere("g1");
    EXPECT_EQ(floor.records()[0].second.stamp, clock.nowMs());
}

TEST_F(OpenFloorGroups, HeardRecordsAreCheckedOneByOne) {
    struct Case {
        const char *what;
        Json record;
        std::optional<Json> held; // none: skipped
    };
    // A record of the right types is repaired: x 5000 is pulled in to 2400, y -20 to 0, 1.4 is
    // rounded to 1, and an unknown or absent hue becomes purple. One with a wrong type, a
    // fractional stamp or an id of unfit length is skipped.
    const Case cases[] = {
        {"off the world", Json{{"i", "a"}, {"n", " A "}, {"x", 5000}, {"y", -20}, {"h", "mint"}, {"at", 3}},
         Json{{"i", "a"}, {"n", "A"}, {"x", 2400}, {"y", 0}, {"h", "mint"}, {"at", 3}}},
        {"unknown hue", Json{{"i", "a"}, {"n", "A"}, {"x", 1.4}, {"y", 2}, {"h", "gold"}, {"at", 3}},
         Json{{"i", "a"}, {"n", "A"}, {"x", 1}, {"y", 2}, {"h", "purple"}, {"at", 3}}},
        {"a gone mark", Json{{"i", "a"}, {"n", ""}, {"x", 1}, {"y", 2}, {"at", 3}, {"gone", 1}},
         Json{{"i", "a"}, {"n", ""}, {"x", 1}, {"y", 2}, {"h", "purple"}, {"at", 3}, {"gone", 1}}},
        {"stamp 1.5", Json{{"i", "a"}, {"n", "A"}, {"x", 1}, {"y", 2}, {"at", 1.5}}, std::nullopt},
        {"empty id", Json{{"i", ""}, {"n", "A"}, {"x", 1}, {"y", 2}, {"at", 3}}, std::nullopt},
        {"id of 33", Json{{"i", std::string(33, 'a')}, {"n", "A"}, {"x", 1}, {"y", 2}, {"at", 3}}, std::nullopt},
        {"name not a text", Json{{"i", "a"}, {"n", 5}, {"x", 1}, {"y", 2}, {"at", 3}}, std::nullopt},
        {"x a text", Json{{"i", "a"}, {"n", "A"}, {"x", "1"}, {"y", 2}, {"at", 3}}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FloorSide a(space, "aaaa");
        OpenSpace &floor = a.open();
        // The good record comes second in the message, so it also shows that a bad one before it
        // does not stop the reading. Hence two records when the first is held and one when it is
        // skipped.
        a.hear("bbbb", groupsMessage({c.record, groupAt("ok", 5, 5).toJson()}));
        ASSERT_EQ(floor.records().size(), c.held ? 2u : 1u);
        if (c.held) {
            EXPECT_EQ(floor.records()[0].second.toJson(), *c.held);
        }
    }

    // Only the first 48 of a message are read; a "g" that is no list is not.
    FloorSide a(space, "aaaa");
    OpenSpace &floor = a.open();
    std::vector<Json> sixty;
    for (int i = 0; i < 60; ++i) {
        OpenSpaceGroup r = groupAt(QStringLiteral("g%1").arg(i), 5, 5);
        // As gone marks they do not run into the limit of 24 live groups, so the count shows the
        // limit per message alone.
        r.gone = true;
        sixty.push_back(r.toJson());
    }
    a.hear("bbbb", groupsMessage(sixty));
    EXPECT_EQ(floor.records().size(), 48u);
    a.hear("bbbb", Json{{"t", "osg"}, {"g", groupAt("x", 1, 1).toJson()}});
    EXPECT_EQ(floor.records().size(), 48u);
}

TEST_F(OpenFloorGroups, GoneMarksHeldAreCappedOldestFirst) {
    AppState state{prefs.link};
    FloorSide a(space, "aaaa");
    OpenSpace &floor = a.open(std::make_shared<AppOpenStore>(&state));
    floor.addGroup("Stays");
    // Five messages of 48 new gone marks, stamps rising: 240 in all.
    for (int batch = 0; batch < 5; ++batch) {
        std::vector<Json> marks;
        // 48 is the most that is read from one message, so no mark is lost before the cap on marks
        // comes into play.
        for (int i = 0; i < 48; ++i) {
            const int n = batch * 48 + i;
            OpenSpaceGroup r = groupAt(QStringLiteral("m%1").arg(n), 5, 5, 1000 + n);
            r.gone = true;
            marks.push_back(r.toJson());
        }
        a.hear("bbbb", groupsMessage(marks));
    }
    int gone = 0;
    QStringList ids;
    for (const auto &[id, r] : floor.records()) {
        gone += r.gone ? 1 : 0;
        ids << id;
    }
    // Of 240 marks the 40 with the lowest stamps are dropped, m0 to m39 with stamps 1000 to 1039.
    // That makes m40 the oldest one left.
    EXPECT_EQ(gone, 200);
    EXPECT_FALSE(ids.contains("m39"));
    EXPECT_TRUE(ids.contains("m40"));
    EXPECT_EQ(floor.groups().size(), 1u);
    // The kept text is capped along with the records: 200 marks and the live group "Stays".
    EXPECT_EQ(stelvane::parseJson(state.choice(floor.storeKey(), "").toUtf8())->size(), 201u);
}

TEST_F(OpenFloorGroups, KeptOnThisDeviceAcrossCalls) {
    const qint64 day = 86400000;
    AppState state{prefs.link};
    waitFor(state.load());
    auto store = std::make_shared<AppOpenStore>(&state);
    QString stage;
    {
        FloorSide a(space, "aaaa");
        OpenSpace &floor = a.open(store);
        floor._me.at = {100.6, 200.4};
        const auto tea = floor.addGroup("Tea");
        stage = floor.addGroup("Stage")->id;
        floor.removeGroup(stage);
        // Heard gone marks, 15 and 13 days old.
        OpenSpaceGroup old = groupAt("old", 1, 1, clock.nowMs() - 15 * day);
        old.gone = true;
        OpenSpaceGroup recent = groupAt("recent", 1, 1, clock.nowMs() - 13 * day);
        recent.gone = true;
        a.hear("bbbb", groupsMessage({old.toJson(), recent.toJson()}));
        const Json kept = *stelvane::parseJson(state.choice(floor.storeKey(), "").toUtf8());
        // Tea, the mark left by Stage and both heard marks. The 15 day old one is still among
        // them, since it is dropped when the next call reads the text.
        ASSERT_EQ(kept.size(), 4u);
        EXPECT_EQ(kept[0]["i"], stelvane::toStd(tea->id));
        EXPECT_EQ(kept[0]["x"], 101);
        EXPECT_EQ(floor.storeKey(), QStringLiteral("open_") + space.room() + QStringLiteral("_groups"));
    }

    // The next call in that space, after a restart.
    AppState again{prefs.link};
    // A second state on the same prefs sees what was written there, not what the first one holds
    // in memory. It is loaded before the floor opens, as the records are looked at straight after
    // that.
    waitFor(again.load());
    FloorSide b(space, "aaaa");
    OpenSpace &floor = b.open(std::make_shared<AppOpenStore>(&again));
    QStringList ids;
    for (const auto &[id, r] : floor.records())
        ids << id;
    // Four were kept, and the mark of 15 days has aged out while the one of 13 days stays.
    EXPECT_EQ(ids.size(), 3);
    EXPECT_FALSE(ids.contains("old"));
    EXPECT_TRUE(ids.contains("recent"));
    // The removal outlasts the restart: Stage returns as a mark, which leaves Tea as the one live
    // group.
    EXPECT_TRUE(floor.records()[1].second.gone);
    EXPECT_EQ(floor.groups().size(), 1u);
    // All of them, gone marks included, go out once the floor is made.
    ASSERT_EQ(b.sentOf("osg").size(), 1u);
    EXPECT_EQ(b.sentOf("osg")[0]["g"].size(), 3u);

    // Another space keeps its own.
    FloorSide c(VoiceChannel::make(QStringLiteral("Other"), SpaceKind(SpaceKind::Open), {}), "aaaa");
    // The same state is used, but the room is part of the store key, so this space finds nothing
    // under its own.
    EXPECT_TRUE(c.open(std::make_shared<AppOpenStore>(&again)).records().empty());
}

TEST_F(OpenFloorGroups, AKeptTextThatBreaksOffKeepsWhatCameBefore) {
    AppState state{prefs.link};
    // Opened just to learn the key, which is the same for every side in this space.
    FloorSide probe(space, "aaaa");
    const QString key = probe.open().storeKey();
    const QString one = QString::fromUtf8(stelvane::dumpJson(groupAt("one", 1, 1).toJson()));
    const QString two = QString::fromUtf8(stelvane::dumpJson(groupAt("two", 2, 2).toJson()));
    struct Case {
        QString text;
        QStringList ids;
    };
    // The second text ends inside its second record, so the first one survives. In the third, the
    // 5 is no record and is passed over without ending the reading. An object in place of a list
    // gives nothing, even though it has an id.
    const Case cases[] = {
        {u'[' + one + u',' + two + u']', {"one", "two"}},
        {u'[' + one + u',' + two.left(two.size() - 4), {"one"}},
        {u'[' + one + QStringLiteral(",5,") + two + u']', {"one", "two"}},
        {QStringLiteral("{\"i\":\"one\"}"), {}},
        {QStringLiteral("not json"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Overwrites the text of the case before, and has to come before open(), which reads it.
        state.keep(key, c.text);
        FloorSide a(space, "aaaa");
        OpenSpace &floor = a.open(std::make_shared<AppOpenStore>(&state));
        QStringList ids;
        for (const auto &[id, r] : floor.records())
            ids << id;
        EXPECT_EQ(ids, c.ids);
    }
}

} // namespace
} // namespace quorvel
