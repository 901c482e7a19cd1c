/*
 * Checks Presence, which answers directory requests and tells watching members when an account
 * comes, goes, or turns away or busy. Room plays the members: arrive registers a callback that
 * piles up messages by member, take empties a pile, and ask sends a message and returns the newest
 * reply. A pile has to be emptied before the next exact comparison, or older news shows up in it.
 * The times in the news come from FakeClock.
 */
#include "quorvel_relay/accounts/presence.h"

#include "stelvane_base/clock.h"

#include <gtest/gtest.h>

#include <map>

namespace quorvel::relay {
namespace {

using stelvane::Json;

// Pads n to 32 lowercase hex digits, so id(10) is 31 zeros and an a.
std::string id(int n) { return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')).toStdString(); }
QString qid(int n) { return QString::fromStdString(id(n)); }

// Members whose news is collected per member.
struct Room {
    // Declared before p, so the fake time is in place when Presence is built and is still there
    // when it is destroyed.
    stelvane::FakeClock clock;
    Presence p;
    std::map<Presence::Id, std::vector<Json>> told;

    void arrive(Presence::Id m, int account, const QString &mode = {})
    {
        p.arrive(m, qid(account), mode, [this, m](const Json &j) { told[m].push_back(j); });
    }
    std::vector<Json> take(Presence::Id m) { return std::exchange(told[m], {}); }
    // Empties the pile of the asking member as well: earlier news for m is lost, and news for
    // other members stays in theirs. The result is a null Json when nothing was said.
    Json ask(Presence::Id m, Json message)
    {
        p.said(m, message);
        auto got = take(m);
        return got.empty() ? Json() : got.back();
    }
};

TEST(PresenceTest, DirectoryRequestsGetFixedAnswers)
{
    Room r;
    r.arrive(1, 1);
    struct Case {
        const char *dir;
        const char *err;
    } cases[] = {
        {"acct-find", "This server keeps no accounts."}, {"acct-wasnt", "This server keeps no accounts."},
        {"word", "This server keeps no invite words."}, {"invites-drop", "This server keeps no invites."},
        {"whois", "This server keeps no handles."},     {"home?", "This server keeps no handles."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(r.ask(1, Json{{"dir", c.dir}}), (Json{{"dir", "err"}, {"about", c.dir}, {"err", c.err}})) << c.dir;
    r.p.setMoveSaid([](Presence::Id, const Json &) { return Json{{"dir", "move"}, {"ok", false}}; });
    EXPECT_EQ(r.ask(1, Json{{"dir", "move"}}), (Json{{"dir", "move"}, {"ok", false}}));
    // Values of the wrong type do not count: a number for mode, a text for away.
    EXPECT_FALSE(Presence::isShared(Json{{"mode", 1}, {"away", "yes"}}));
}

TEST(PresenceTest, WatchListsAreFilteredAndBounded)
{
    Room r;
    r.arrive(1, 9999);
    r.arrive(2, 1);
    // The number and the upper-case text are dropped, which leaves 600 good ids. The first 500 of
    // them, id(1) to id(500), become watched.
    Json list = Json::array({5, "UPPER0000000000000000000000000000", id(1)});
    for (int i = 2; i <= 600; ++i)
        list.push_back(id(i));
    const Json answer = r.ask(1, Json{{"watch", list}});
    EXPECT_EQ(answer["here"], Json::array({id(1)}));
    EXPECT_EQ(r.p.watching(1), 500);

    // Already at 500: more ids are answered but not watched.
    r.arrive(3, 700);
    const Json more = r.ask(1, Json{{"watch", Json::array({id(700)})}});
    EXPECT_EQ(more["here"], Json::array({id(700)}));
    r.p.depart(3);
    EXPECT_TRUE(r.take(1).empty());
    r.arrive(4, 500); // within the watched 500
    EXPECT_EQ(r.take(1), (std::vector<Json>{{{"came", id(500)}}}));
}

TEST(PresenceTest, ModesTellWatchersOfChangesOnly)
{
    Room r;
    r.arrive(1, 9999);
    r.arrive(2, 1);
    r.ask(1, Json{{"watch", Json::array({id(1)})}});
    r.ask(2, Json{{"mode", "busy"}});
    // Saying the same mode again changes nothing, so one message is expected for the two.
    r.ask(2, Json{{"mode", "busy"}});
    EXPECT_EQ(r.take(1), (std::vector<Json>{{{"busy", id(1)}, {"is", true}}}));
    r.ask(2, Json{{"mode", "online"}});
    EXPECT_EQ(r.take(1), (std::vector<Json>{{{"busy", id(1)}, {"is", false}}}));

    r.ask(2, Json{{"mode", "busy"}});
    r.take(1);
    r.ask(2, Json{{"away", true}});
    r.take(1);
    // The clock moves on after this, so the time the account went away can be told apart from the
    // time it went invisible.
    const qint64 awaySince = r.clock.nowMs();
    r.clock.advance(5000);
    r.ask(2, Json{{"mode", "invisible"}});
    // To watchers, turning invisible looks like leaving: went carries the present time, and a new
    // watch request no longer lists the account as here.
    EXPECT_EQ(r.take(1), (std::vector<Json>{{{"went", id(1)}, {"at", r.clock.nowMs()}}}));
    EXPECT_EQ(r.ask(1, Json{{"watch", Json::array({id(1)})}})["here"], Json::array());
    // Becoming visible again replays the whole state in order. The away flag outlived the
    // invisible spell and keeps its first time, not the time of the return.
    r.ask(2, Json{{"mode", "busy"}});
    EXPECT_EQ(r.take(1), (std::vector<Json>{{{"came", id(1)}},
                                            {{"away", id(1)}, {"is", true}, {"at", awaySince}},
                                            {{"busy", id(1)}, {"is", true}}}));
}

TEST(PresenceTest, AwayFollowsEveryDeviceOfTheAccount)
{
    Room r;
    r.arrive(1, 9999);
    r.arrive(2, 1);
    r.ask(1, Json{{"watch", Json::array({id(1)})}});
    r.ask(2, Json{{"away", true}});
    const qint64 t = r.clock.nowMs();
    EXPECT_EQ(r.take(1), (std::vector<Json>{{{"away", id(1)}, {"is", true}, {"at", t}}}));
    EXPECT_EQ(r.ask(1, Json{{"watch", Json::array({id(1)})}})["away"], Json::array({id(1)}));

    r.clock.advance(1000);
    // A second device that is not away makes the whole account present. When it leaves, the
    // account is away from that moment, t + 2000, although its remaining device has been away
    // since t.
    r.arrive(3, 1);
    EXPECT_EQ(r.take(1), (std::vector<Json>{{{"away", id(1)}, {"is", false}, {"at", t + 1000}}}));
    r.clock.advance(1000);
    r.p.depart(3);
    EXPECT_EQ(r.take(1), (std::vector<Json>{{{"away", id(1)}, {"is", true}, {"at", t + 2000}}}));

    // Gone while all away: last seen is the time it went away.
    r.clock.advance(1000);
    r.p.depart(2);
    EXPECT_EQ(r.take(1), (std::vector<Json>{{{"went", id(1)}, {"at", t + 2000}}}));
    EXPECT_EQ(r.ask(1, Json{{"watch", Json::array({id(1)})}})["seen"], (Json{{id(1), t + 2000}}));
    // A departed account has no mode, but it is still remembered.
    EXPECT_FALSE(r.p.modeOf(qid(1)));
    EXPECT_TRUE(r.p.knows(qid(1)));
}

TEST(PresenceTest, AnInvisibleAccountLeavesQuietly)
{
    Room r;
    r.arrive(1, 9999);
    r.arrive(2, 1, QStringLiteral("invisible"));
    r.ask(1, Json{{"watch", Json::array({id(1)})}});
    // Online and invisible follow each other without the clock moving, so t0 is the one moment the
    // account was visible. It has to stay the last-seen time, however much later its devices
    // leave.
    const qint64 t0 = r.clock.nowMs();
    r.ask(2, Json{{"mode", "online"}});
    r.ask(2, Json{{"mode", "invisible"}});
    r.take(1);
    r.clock.advance(60000);
    // A further device arriving without a mode does not make the invisible account show, so
    // neither its coming nor its going is news.
    r.arrive(3, 1);
    r.p.depart(3);
    r.p.depart(2);
    EXPECT_TRUE(r.take(1).empty());
    EXPECT_EQ(r.ask(1, Json{{"watch", Json::array({id(1)})}})["seen"], (Json{{id(1), t0}}));

    // An arrival in busy mode says so right after "came".
    r.arrive(4, 2, QStringLiteral("busy"));
    r.ask(1, Json{{"watch", Json::array({id(2)})}});
    r.p.depart(4);
    // Drops the news about the first device, so that the next comparison sees the new arrival
    // alone.
    r.take(1);
    r.arrive(5, 2, QStringLiteral("busy"));
    EXPECT_EQ(r.take(1), (std::vector<Json>{{{"came", id(2)}}, {{"busy", id(2)}, {"is", true}}}));
}

} // namespace
} // namespace quorvel::relay
