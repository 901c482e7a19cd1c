// Own links and the verified-number cache.

#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/own_links.h"
#include "quorvel_messaging/me/verified_numbers.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::Json;

namespace {

// Covers the smaller profile parts: tidying and judging the user's links, caching which ids and
// names are verified, and reading a badge reply. The link checks are plain calls on text and JSON,
// while the other parts get their answers from coroutine lambdas that record what was asked. Input
// from outside is mixed on purpose, good entries beside malformed ones, to show that the bad ones
// are dropped without losing the rest. Time in the cache test moves by a fake clock, so expiry
// needs no waiting.
TEST(OwnLinks, Problems) {
    const QString label = QStringLiteral("Site");
    EXPECT_EQ(OwnLink::tidyAddress(QStringLiteral(" example.com ")), QStringLiteral("https://example.com"));
    // An address that already has a scheme keeps it. Plain http is not upgraded here but refused
    // later by problemOf.
    EXPECT_EQ(OwnLink::tidyAddress(QStringLiteral("http://example.com")), QStringLiteral("http://example.com"));
    EXPECT_EQ(OwnLink::tidyLabel(QStringLiteral("  My \t shop ")), QStringLiteral("My shop"));
    // The ideographic and the no-break space count as white space too, and a run of them becomes
    // one plain space.
    EXPECT_EQ(OwnLink::tidyLabel(QStringLiteral("My\u3000\u00A0shop")), QStringLiteral("My shop"));
    // Each emoji takes two QChars, so 24 of them fill 48. They pass and 25 fail, which shows the
    // limit counts code points.
    QString emoji24, emoji25;
    for (int i = 0; i < 24; ++i)
        emoji24 += QString::fromUcs4(U"\U0001F600", 1);
    emoji25 = emoji24 + QString::fromUcs4(U"\U0001F600", 1);
    // No problem means the link is accepted. Some rows break more than one rule and pin down which
    // message wins: the 201-character address also lacks a proper site name, but its length is
    // reported. Port 443 passes as the https default, while 8443 is refused.
    struct Case {
        QString label, address;
        std::optional<QString> problem;
    } cases[] = {
        {label, QStringLiteral("https://example.com"), std::nullopt},
        {label, QStringLiteral("https://example.com:443/a"), std::nullopt},
        {emoji24, QStringLiteral("https://example.com"), std::nullopt},
        {QString(), QStringLiteral("https://example.com"), QStringLiteral("Give the link a name, like Website.")},
        {emoji25, QStringLiteral("https://example.com"), QStringLiteral("A link's name is 24 characters at most.")},
        {QStringLiteral("a\u202Eb"), QStringLiteral("https://example.com"), QStringLiteral("That name has a character that can't be shown.")},
        {QStringLiteral("a\u200Bb"), QStringLiteral("https://example.com"), QStringLiteral("That name has a character that can't be shown.")},
        {label, QString(), QStringLiteral("Type the link's address.")},
        {label, QStringLiteral("https://") + QString(193, u'a'), QStringLiteral("An address is 200 characters at most.")},
        {label, QStringLiteral("https://exa mple.com"), QStringLiteral("An address has no spaces in it.")},
        {label, QStringLiteral("https://exa\u3000mple.com"), QStringLiteral("An address has no spaces in it.")},
        {label, QStringLiteral("https://example.com/a\u00A0b"), QStringLiteral("An address has no spaces in it.")},
        {label, QStringLiteral("http://example.com"), QStringLiteral("Only https:// addresses can be added.")},
        {label, QStringLiteral("https://example.com\\x"), QStringLiteral("That isn't an address.")},
        {label, QStringLiteral("https://example.com:8443"), QStringLiteral("An address needs a site's name, like example.com.")},
        {label, QStringLiteral("https://localhost"), QStringLiteral("An address needs a site's name, like example.com.")},
        {label, QStringLiteral("https://example.c"), QStringLiteral("An address needs a site's name, like example.com.")},
        {label, QStringLiteral("https://user@example.com"), QStringLiteral("An address needs a site's name, like example.com.")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OwnLink::problemOf(c.label, c.address), c.problem) << c.address.toStdString();
}

TEST(OwnLinks, ListsAndShortForms) {
    Json twelve = Json::array();
    for (int i = 0; i < 12; ++i)
        twelve.push_back(Json{{"l", "L"}, {"u", stelvane::toStd(QStringLiteral("https://s%1.example.com").arg(i))}});
    // All twelve are good and distinct, so it is the limit on the list's length that leaves five.
    EXPECT_EQ(OwnLink::listOf(twelve)->size(), 5);
    // Bad entries use up the scan as well: after twenty of them the good one in place 21 is not
    // reached. The result is an empty list, whereas something that isn't an array gives no list at
    // all.
    Json late = Json::array();
    for (int i = 0; i < 20; ++i)
        late.push_back(Json{{"l", "L"}, {"u", "http://bad.example.com"}});
    late.push_back(Json{{"l", "L"}, {"u", "https://good.example.com"}});
    EXPECT_TRUE(OwnLink::listOf(late)->isEmpty());
    // Links are the same when their addresses are, whatever the labels, and the first one stays.
    const auto twice = OwnLink::listOf(Json::parse(R"([{"l":"A","u":"https://a.example.com"},{"l":"B","u":"https://a.example.com"}])"));
    ASSERT_EQ(twice->size(), 1);
    EXPECT_EQ(twice->front().label, QStringLiteral("A"));
    EXPECT_FALSE(OwnLink::listOf(Json::object()).has_value());
    // The scheme goes, and so does a slash that is the whole path; a slash that ends a longer path
    // stays.
    EXPECT_EQ((OwnLink{QStringLiteral("A"), QStringLiteral("https://a.example.com/")}).shortForm(), QStringLiteral("a.example.com"));
    EXPECT_EQ((OwnLink{QStringLiteral("A"), QStringLiteral("https://a.example.com/shop/")}).shortForm(),
              QStringLiteral("a.example.com/shop/"));

    Me me;
    MemoryMeStore store;
    me.start(&store, nullptr, [] { return nullptr; }, [](bool) {});
    int changes = 0;
    QObject::connect(&me, &Me::changedHere, &me, [&changes](const QString &) { ++changes; });
    const QList<OwnLink> links{{QStringLiteral("Shop"), QStringLiteral("https://shop.example.com")}};
    me.setOwnLinks(links);
    EXPECT_EQ(changes, 1);
    // Setting an equal list again is not a change, so the signal stays at one.
    me.setOwnLinks(links);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(me.ownLinks(), links);
}

TEST(VerifiedNumbersCache, BatchesFreshnessAndPauses) {
    stelvane::FakeClock clock;
    QList<std::pair<QStringList, QStringList>> asked;
    bool fail = false;
    // The reply names p1 and bob whatever was asked, so an asked id that is missing from it counts
    // as a no. The question is recorded before the throw, so failed lookups show up in asked too.
    VerifiedNumbers v([&](QStringList ids, QStringList names) -> QCoro::Task<std::pair<QSet<QString>, QSet<QString>>> {
        asked.append({ids, names});
        if (fail)
            throw MeError(QStringLiteral("The relay server did not answer."));
        co_return std::make_pair(QSet<QString>{QStringLiteral("p1")}, QSet<QString>{QStringLiteral("bob")});
    });
    // A first question has no answer yet and just puts the id in the queue. Seventy ids go out as
    // a batch of 64 and one of 6.
    for (int i = 0; i < 70; ++i)
        EXPECT_FALSE(v.of(QStringLiteral("p%1").arg(i)).has_value());
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return asked.size() == 2; }, 5000));
    EXPECT_EQ(asked[0].first.size(), 64);
    EXPECT_EQ(asked[1].first.size(), 6);
    EXPECT_EQ(v.of(QStringLiteral("p1")), true);
    // False is a remembered no, unlike the empty answer for an id still to be asked.
    EXPECT_EQ(v.of(QStringLiteral("p2")), false);
    // An id answered no and a name not asked yet: none, and the name is wanted.
    EXPECT_FALSE(v.of(QStringLiteral("p2"), QStringLiteral("Bob")).has_value());
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return asked.size() == 3; }, 5000));
    // Names are lower-cased before they are asked, so BOB below finds the answer given for Bob. A
    // verified name is enough even though the id p2 was a no.
    EXPECT_EQ(asked[2].second, QStringList{QStringLiteral("bob")});
    EXPECT_EQ(v.of(QStringLiteral("p2"), QStringLiteral("BOB")), true);
    EXPECT_FALSE(v.of(QString()).has_value());

    clock.advance(1'800'000);
    // An answer exactly 1,800,000 old still holds; 1000 more and it is stale, which gives no
    // answer and asks again.
    EXPECT_EQ(v.of(QStringLiteral("p1")), true);
    clock.advance(1000);
    fail = true;
    EXPECT_FALSE(v.of(QStringLiteral("p1")).has_value());
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return asked.size() == 4; }, 5000));
    // The question is logged before the failure is thrown, so let the failure arrive before
    // testing the pause it causes.
    QCoreApplication::processEvents();
    // The no for p3 went stale together with p1's answer, so without the pause this would send a
    // fifth question.
    EXPECT_FALSE(v.of(QStringLiteral("p3")).has_value());
    QCoreApplication::processEvents();
    EXPECT_EQ(asked.size(), 4); // paused for 30 seconds after a failure
}

} // namespace

namespace {

TEST(SpecialBadgeNews, ALookupTellsTheRegistryWhatItHeard) {
    Me me;
    Json asked;
    // The reply mixes good and malformed parts: the number 7 among the badges, a text where bb22
    // should have a list, a number as cc33's choice and a text in place of a whole map.
    me.setPhoneRoute([&](Json request) -> QCoro::Task<Json> {
        asked = request;
        co_return Json{{"dir", "badges"},
                       {"ids", {"AA11"}},
                       {"names", {"Bob"}},
                       {"special", {{"AA11", {"founder", 7, "mod"}}, {"bb22", "not a list"}}},
                       {"specialNames", {{"Bob", Json::array()}}},
                       {"show", {{"AA11", "founder"}, {"cc33", 3}}},
                       {"showNames", "not a map"}};
    });
    std::optional<Me::SpecialBadgeNews> news;
    // Copies the news out, so the test can tell that the hook ran and look at it after the lookup
    // has ended.
    me.specialBadgesHeard = [&](const Me::SpecialBadgeNews &n) { news = n; };
    const auto verified = stelvane::testing::waitFor(me.badges({QStringLiteral("AA11")}, {QStringLiteral("Bob")}));
    EXPECT_EQ(asked["dir"], "badges");
    EXPECT_EQ(verified.first, QSet<QString>{QStringLiteral("aa11")});
    EXPECT_EQ(verified.second, QSet<QString>{QStringLiteral("bob")});
    ASSERT_TRUE(news);
    // The ids in the news keep their capitals, while the verified sets and the map keys are
    // lower-cased.
    EXPECT_EQ(news->ids, QStringList{QStringLiteral("AA11")});
    EXPECT_EQ(news->special, (QMap<QString, QStringList>{{"aa11", {"founder", "mod"}}}));
    // Bob's empty list stays as an entry: heard of, with no badges, which is different from not
    // being in the reply. The malformed bb22 and cc33 leave no entry.
    EXPECT_EQ(news->specialNames, (QMap<QString, QStringList>{{"bob", {}}}));
    EXPECT_EQ(news->show, (QMap<QString, QString>{{"aa11", "founder"}}));
    EXPECT_TRUE(news->showNames.isEmpty());
}

} // namespace
