/*
 * Reads single buddy records and whole lists from short-keyed JSON and writes them back as text.
 * The tests start from one minimal valid record and change a few keys, so a result can be traced
 * to the key that was changed. Reading a record ends in one of three ways: a Buddy, an empty
 * result, or a BuddyReadError. The list reader turns the last two into a count of skipped records.
 */
#include "quorvel_messaging/friends/buddy.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::Json;

// Holds just the three texts a record can't do without. Other keys stay absent, so their fallbacks
// show unless a test sets them.
Json baseRecord() { return Json{{"u", "maya"}, {"i", std::string(32, 'a')}, {"k", "AAAA"}}; }

TEST(BuddyRecord, ReadsFieldsWithTheirFallbacks) {
    struct Case {
        const char *what;
        Json extra;
        std::function<void(const Buddy &)> check;
    } cases[] = {
        {"picture of 48000 kept", {{"p", std::string(48000, 'x')}}, [](const Buddy &b) { EXPECT_EQ(b.picture.size(), 48000); }},
        {"picture of 48001 empty", {{"p", std::string(48001, 'x')}}, [](const Buddy &b) { EXPECT_TRUE(b.picture.isEmpty()); }},
        {"ck true is ok", {{"ck", true}}, [](const Buddy &b) { EXPECT_EQ(b.check, "ok"); }},
        {"ck of another text is empty", {{"ck", "maybe"}}, [](const Buddy &b) { EXPECT_EQ(b.check, ""); }},
        {"ck nobody", {{"ck", "nobody"}}, [](const Buddy &b) { EXPECT_EQ(b.check, "nobody"); }},
        {"missing s is a friend", Json::object(), [](const Buddy &b) { EXPECT_EQ(b.state, "yes"); }},
        {"name in its text form", {{"n", 5}}, [](const Buddy &b) { EXPECT_EQ(b.name, "5"); }},
        {"a with its integer part", {{"a", 12.9}}, [](const Buddy &b) { EXPECT_EQ(b.a, 12); }},
        {"w keeps texts of the first four",
         {{"w", Json::array({"w1", 7, "w3", "w4", "w5", "w6"})}},
         [](const Buddy &b) { EXPECT_EQ(b.w, QStringList({"w1", "w3", "w4"})); }},
    };
    for (const Case &c : cases) {
        Json m = baseRecord();
        // Copies the case's keys over the base record. An empty object copies nothing, which is
        // how the case of the missing s works.
        for (auto it = c.extra.begin(); it != c.extra.end(); ++it)
            m[it.key()] = it.value();
        const auto b = Buddy::fromJson(m);
        ASSERT_TRUE(b) << c.what;
        // The checks inside the lambdas don't know their case, so the trace names it when one of
        // them fails.
        SCOPED_TRACE(c.what);
        c.check(*b);
    }
}

TEST(BuddyRecord, LinksLookAtTheFirstSixOnly) {
    Json links = Json::object();
    // Names may come in insertion order or sorted order: both give a to g here. The dropped b and
    // c still use up two of the six places, so four links are kept and g isn't reached.
    links["a"] = std::string(80, 'x');
    links["b"] = std::string(81, 'x'); // dropped
    links["c"] = 3;                    // dropped
    links["d"] = "d";
    links["e"] = "e";
    links["f"] = "f";
    links["g"] = "g"; // seventh: never looked at
    Json m = baseRecord();
    m["l"] = links;
    const auto b = Buddy::fromJson(m);
    ASSERT_TRUE(b);
    QStringList keys;
    for (const auto &[k, v] : b->links)
        keys.append(k);
    EXPECT_EQ(keys, QStringList({"a", "d", "e", "f"}));
}

TEST(BuddyRecord, RefusesWhatIsNoRecordAndFailsOnABadTime) {
    EXPECT_FALSE(Buddy::fromJson(Json::array()));
    for (const char *k : {"u", "i", "k"}) {
        Json m = baseRecord();
        // A required key of the wrong type gives an empty result, not an exception.
        m[k] = 1;
        EXPECT_FALSE(Buddy::fromJson(m)) << k;
    }
    Json m = baseRecord();
    // A text for a throws, where a fraction such as 12.9 is cut to 12.
    m["a"] = "soon";
    EXPECT_THROW(Buddy::fromJson(m), BuddyReadError);
}

TEST(BuddyRecord, WritesOnlyWhatIsSetInKeyOrder) {
    Json m = baseRecord();
    m["s"] = "asked";
    m["a"] = 9;
    m["st"] = "out";
    m["w"] = Json::array({"old"});
    const auto b = Buddy::fromJson(m);
    ASSERT_TRUE(b);
    // The empty n and b are written all the same, while the unset p, ck and l are left out.
    EXPECT_EQ(stelvane::dumpJson(b->toJson()),
              QByteArray(R"({"u":"maya","i":")") + QByteArray(32, 'a') +
                  R"(","k":"AAAA","n":"","b":"","s":"asked","a":9,"st":"out","w":["old"]})");
    // With an empty name, the username is shown.
    EXPECT_EQ(b->shown(), "maya");
}

TEST(BuddyRecord, AListSkipsOnlyItsUnreadableRecords) {
    // The second record throws over its a and the 7 is no record. Both add to skipped, and neither
    // keeps the record after it from being read.
    const QString text = QStringLiteral(R"([{"u":"a","i":"1","k":"k"},{"u":"b","i":"2","k":"k","a":"x"},7,{"u":"c","i":"3","k":"k"}])");
    int skipped = 0;
    const QList<Buddy> list = buddiesFromText(text, &skipped);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].username, "a");
    EXPECT_EQ(list[1].username, "c");
    EXPECT_EQ(skipped, 2);
    EXPECT_TRUE(buddiesFromText(QStringLiteral("not json")).isEmpty());
}

} // namespace
} // namespace quorvel
