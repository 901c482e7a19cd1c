// Added relays, circle relay places and the circle fallback.

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/net/added_relays.h"
#include "quorvel_messaging/circles/circle_fallback.h"
#include "quorvel_messaging/circles/circle_relay_places.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/official_relays.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

using stelvane::testing::waitFor;

// A check that succeeded: it carries a relay card, and a place if one is given. Its federates flag
// is what the list later shows as "linked".
RelayCheck passedAt(std::optional<RelayPlace> place, qint64 ms = 12, bool federates = false) {
    RelayCheck c;
    c.place = std::move(place);
    c.tookMs = ms;
    HubRelay card;
    card.federates = federates;
    c.relay = card;
    return c;
}

// A list of added relays whose setting is a string in memory and whose checks are answered from a
// map. The text is read through a callback, so a test can write to "stored" directly and the list
// sees it. "relays" comes last, so it is destroyed before the members its callbacks use.
struct AddedFixture {
    QString stored;
    std::map<QString, RelayCheck> answers; // by address; missing: refused
    int checks = 0;
    AddedRelays relays{[this] { return stored; }, [this](const QString &t) { stored = t; },
                       [this](QString a) -> QCoro::Task<RelayCheck> {
                           // Counted before the outcome is known, so failed checks count as well.
                           ++checks;
                           auto it = answers.find(a);
                           if (it == answers.end())
                               co_return RelayCheck::failed(QStringLiteral("Nothing answered there in time."));
                           co_return it->second;
                       }};
};

TEST(AddedRelayList, StoredTextsReadLeniently) {
    AddedFixture f;
    // Nothing stored, the wrong kind of JSON and text that isn't JSON must each read as an empty
    // list, not as an error.
    for (const char *text : {"", "{}", "not json", "[]"}) {
        f.stored = QString::fromLatin1(text);
        EXPECT_TRUE(f.relays.urls().isEmpty()) << text;
    }
    f.stored = QStringLiteral(R"(["relay.example.com", "RELAY.EXAMPLE.COM", 5, " ", "wss://b.example.com/hub"])");
    EXPECT_EQ(f.relays.urls(), (QStringList{"wss://relay.example.com/hub", "wss://b.example.com/hub"}));
}

TEST(AddedRelayList, AddingChecksOnceAndRefusesWhatItMust) {
    AddedFixture f;
    const QString own = QStringLiteral("That's one of Stelvane's own relays, already listed.");
    // A bad scheme and one of the official relays are both refused before the network is asked,
    // which the count of 0 proves.
    EXPECT_TRUE(waitFor(f.relays.add(QStringLiteral("ftp://x")))->startsWith(QStringLiteral("That isn't a relay")));
    EXPECT_EQ(waitFor(f.relays.add(official_relays::all()[3].hub())), own);
    EXPECT_EQ(f.checks, 0);

    // A failed check adds nothing.
    EXPECT_EQ(waitFor(f.relays.add(QStringLiteral("down.example.com"))),
              QStringLiteral("Nothing answered there in time."));
    EXPECT_TRUE(f.stored.isEmpty());

    // The key is the full address, as the list fills out what was typed before it checks it.
    f.answers["wss://a.example.com/hub"] = passedAt(RelayPlace{QStringLiteral("Oslo"), 59.9, 10.7}, 40, true);
    int told = 0;
    QObject::connect(&f.relays, &AddedRelays::changed, [&] { ++told; });
    EXPECT_EQ(waitFor(f.relays.add(QStringLiteral("a.example.com"))), std::nullopt);
    EXPECT_EQ(f.stored, QStringLiteral(R"(["wss://a.example.com/hub"])"));
    EXPECT_EQ(told, 1);
    const auto s = f.relays.statusOf(QStringLiteral("wss://a.example.com/hub"));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->answers);
    EXPECT_TRUE(s->linked);
    EXPECT_EQ(s->ms, 40);
    const int checksBefore = f.checks;
    // Adding a listed relay again, here with other letter case, is a quiet success without a new
    // check.
    EXPECT_EQ(waitFor(f.relays.add(QStringLiteral("wss://A.example.com/hub"))), std::nullopt);
    EXPECT_EQ(f.checks, checksBefore);

    // Full at 20: refused without a check; own relays are still "already listed".
    QStringList many;
    // Twenty different hosts, r0 to r19, are written straight to the setting, so no checks are
    // spent on filling the list.
    for (int i = 0; i < 20; ++i)
        many << QStringLiteral("\"r%1.example.com\"").arg(i);
    f.stored = u'[' + many.join(u',') + u']';
    EXPECT_EQ(waitFor(f.relays.add(QStringLiteral("r99.example.com"))),
              QStringLiteral("You can keep 20 relays here. Remove one to add another."));
    // The test for an official relay comes before the one for a full list; the other way round,
    // this would get the "20 relays" sentence.
    EXPECT_EQ(waitFor(f.relays.add(Net::homeHub())), own);
    EXPECT_EQ(f.checks, checksBefore);
}

TEST(AddedRelayList, RefreshKeepsTheLastPlaceAndRemoveForgets) {
    stelvane::FakeClock clock;
    AddedFixture f;
    int told = 0;
    QObject::connect(&f.relays, &AddedRelays::changed, [&] { ++told; });
    waitFor(f.relays.refresh());
    EXPECT_EQ(told, 0); // nothing listed, nothing said

    f.answers["wss://a.example.com/hub"] = passedAt(RelayPlace{QStringLiteral("Oslo"), 59.9, 10.7});
    ASSERT_EQ(waitFor(f.relays.add(QStringLiteral("a.example.com"))), std::nullopt);
    ASSERT_EQ(f.relays.placed().size(), 1u);
    // From here on each check fails, as the map has no answer left.
    f.answers.clear();
    waitFor(f.relays.refresh());
    const auto s = f.relays.statusOf(QStringLiteral("wss://a.example.com/hub"));
    ASSERT_TRUE(s);
    // A relay that has gone silent loses its "answers" mark and its time, but keeps the place it
    // last gave, so it can still be shown there.
    EXPECT_FALSE(s->answers);
    EXPECT_FALSE(s->ms);
    ASSERT_TRUE(s->place);
    EXPECT_EQ(s->place->city, QStringLiteral("Oslo"));

    // Watching: an immediate refresh, one each 30 s, none once unwatched.
    const int before = f.checks;
    f.relays.addListener();
    // The refresh runs as a coroutine, so the event loop has to turn before the count moves.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return f.checks == before + 1; }, 5000));
    // Exactly one period of the fake clock brings exactly one more check.
    clock.advance(30000);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return f.checks == before + 2; }, 5000));
    f.relays.removeListener();
    // Two whole periods pass, so a timer left running would have shown itself.
    clock.advance(60000);
    EXPECT_EQ(f.checks, before + 2);

    const int toldBefore = told;
    // Removing an address that isn't listed changes nothing and so sends no signal.
    f.relays.remove(QStringLiteral("wss://nothere.example.com/hub"));
    EXPECT_EQ(told, toldBefore);
    f.relays.remove(QStringLiteral("wss://a.example.com/hub"));
    EXPECT_EQ(f.stored, QStringLiteral("[]"));
    EXPECT_FALSE(f.relays.statusOf(QStringLiteral("wss://a.example.com/hub")));
}

// The port is left out only when it is the scheme's default: 443 for wss, 80 for ws. The crossed
// pairs keep theirs, and text that is no address comes back as it was.
TEST(AddedRelayList, HostsAsShown) {
    struct Case {
        const char *address, *shown;
    } cases[] = {
        {"wss://a.example.com/hub", "a.example.com"},   {"wss://a.example.com:443/hub", "a.example.com"},
        {"ws://a.example.com:443/hub", "a.example.com:443"}, {"wss://a.example.com:80/hub", "a.example.com:80"},
        {"ws://a.example.com:80/hub", "a.example.com"}, {"no host here", "no host here"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AddedRelays::hostOf(QString::fromLatin1(c.address)), QString::fromLatin1(c.shown)) << c.address;
}

TEST(CircleRelayPlacing, PlacesKeptAndForgotten) {
    // The grants are read through a callback, so changing this vector changes what "places" sees
    // without telling it.
    std::vector<GrantedRelay> granted;
    std::map<QString, RelayCheck> answers;
    int checks = 0;
    CircleRelayPlaces places([&] { return granted; }, [&](QString a) -> QCoro::Task<RelayCheck> {
        ++checks;
        auto it = answers.find(a);
        if (it == answers.end())
            co_return RelayCheck::failed(QStringLiteral("Nothing answered there in time."));
        co_return it->second;
    });
    int told = 0;
    QObject::connect(&places, &CircleRelayPlaces::changed, [&] { ++told; });
    waitFor(places.refresh());
    // With nothing granted a refresh sends no signal.
    EXPECT_EQ(told, 0);

    granted = {{"wss://one.example.com/hub", "Hikers", "one"}, {"wss://two.example.com/hub", "Hikers", "two"}};
    answers["wss://one.example.com/hub"] = passedAt(RelayPlace{QStringLiteral("Lima"), -12, -77}, 30);
    waitFor(places.refresh());
    // Two relays were checked but the change is told once for the whole refresh.
    EXPECT_EQ(told, 1);
    ASSERT_EQ(places.placed().size(), 1u); // "two" never answered
    EXPECT_EQ(places.placed()[0].ms, 30);

    answers.clear();
    waitFor(places.refresh());
    ASSERT_EQ(places.placed().size(), 1u);
    // The silent relay stays on the map with its old place and without a time, as in the list of
    // added relays.
    EXPECT_FALSE(places.placed()[0].answers);
    EXPECT_FALSE(places.placed()[0].ms);
    EXPECT_EQ(places.placed()[0].place.city, QStringLiteral("Lima"));

    // No refresh runs after the grant is taken away, so placed() has to go by the grants of the
    // moment, while kept() still has one entry.
    granted.erase(granted.begin());
    EXPECT_TRUE(places.placed().empty());
    EXPECT_EQ(places.kept().size(), 1u);
}

// The relay in use and the moves the fallback makes.
struct FallbackSeat {
    // An empty string stands for the home relay, as in the real setting; hubUrl below turns it
    // into an address.
    QString hub = official_relays::all()[6].hub();
    // The connection stays down for the whole test, which is the silence the fallback reacts to.
    std::optional<CarrierState> state = CarrierState::down;
    std::vector<QString> moves, notes;
    // The callbacks point into this object, so it must outlive each fallback it is given to. A
    // move is noted and takes effect at once, so the next look already sees the new relay.
    RelaySeat seat() {
        RelaySeat s;
        s.hubState = [this] { return state; };
        s.hubUrl = [this] { return hub.isEmpty() ? Net::homeHub() : hub; };
        s.setHub = [this](QString to) -> QCoro::Task<void> {
            moves.push_back(to);
            hub = to;
            co_return;
        };
        s.note = [this](const QString &t) { notes.push_back(t); };
        return s;
    }
};

// Goes through one full round: silence, a move to a circle's relay, the way back, and then two
// restarts from a stored record. The three fallbacks share one seat and one state, so hub, moves
// and notes carry over from each part to the next.
TEST(CircleFallbackMoves, AwayWhenSilentAndBackWhenOfficialRelaysAnswer) {
    stelvane::FakeClock clock;
    AppState state;
    FallbackSeat seat;
    OfficialRelays relays;
    std::set<QString> answering; // codes of official relays that answer
    relays.ask = [&](OfficialRelay r) -> QCoro::Task<std::optional<MeshAnswer>> {
        // Only codes in the set get an answer, so the test decides which official relays are alive
        // by changing the set.
        if (!answering.count(r.code))
            co_return std::nullopt;
        co_return MeshAnswer{std::nullopt, 20};
    };
    CircleFallback fallback(seat.seat(), &relays);
    Circle hikers;
    hikers.seed = QString(64, QLatin1Char('a'));
    hikers.manifest.name = QStringLiteral("Hikers");
    fallback.circles = [&] { return std::vector<Circle>{hikers}; };
    fallback.relaysOf = [](const Circle &) {
        return std::vector<CircleFallbackRelay>{{QStringLiteral("wss://hikers.example.com/hub"), {}, {}}};
    };
    fallback.start(&state, [] { return false; }, false);

    // Silent for less than 30 s: no move.
    EXPECT_FALSE(waitFor(fallback.look()));
    // The clock had not moved before, so this makes 29 s of silence, and the next second makes
    // exactly 30, which is already enough to move.
    clock.advance(29000);
    EXPECT_FALSE(waitFor(fallback.look()));
    EXPECT_TRUE(seat.moves.empty());
    clock.advance(1000);
    EXPECT_EQ(waitFor(fallback.look()), QStringLiteral("wss://hikers.example.com/hub"));
    ASSERT_TRUE(fallback.onCircle());
    // The relay that was left is remembered, as the place to go back to.
    EXPECT_EQ(fallback.onCircle()->from, official_relays::all()[6].hub());
    EXPECT_EQ(fallback.onCircle()->name, QStringLiteral("Hikers"));
    // The move is also written to the state, from which a restart can pick it up.
    EXPECT_FALSE(state.choice(QStringLiteral("net_circle_fallback"), QString()).isEmpty());

    // Still silent: stays on the circle's relay.
    EXPECT_FALSE(waitFor(fallback.look()));
    // "from" is silent but Paris answers: back to Paris.
    answering = {"cdg"};
    EXPECT_EQ(waitFor(fallback.look()), official_relays::all()[8].hub());
    EXPECT_FALSE(fallback.onCircle());
    // The default "x" tells a record that was emptied from one that isn't there: a missing key
    // would give "x".
    EXPECT_EQ(state.choice(QStringLiteral("net_circle_fallback"), QStringLiteral("x")), QString());
    EXPECT_EQ(seat.notes.back(), QStringLiteral("Back on Stelvane's relays, in Paris"));

    // A restart restores a stored record; moving elsewhere forgets it quietly.
    state.set(QStringLiteral("net_circle_fallback"),
              QStringLiteral(R"({"circle":"c","name":"Hikers","from":"%1","to":"wss://hikers.example.com/hub"})")
                  .arg(Net::homeHub()));
    CircleFallback again(seat.seat(), &relays);
    again.start(&state, [] { return false; }, false);
    ASSERT_TRUE(again.onCircle());
    // The stored record has no "via", which reads as empty and doesn't spoil the rest.
    EXPECT_EQ(again.onCircle()->via, QString());
    // The seat is now on a relay that isn't the record's "to", so somebody else has moved it. The
    // fallback must drop its record and neither move nor say anything.
    seat.hub = QStringLiteral("wss://elsewhere.example.com/hub");
    const size_t notesBefore = seat.notes.size();
    EXPECT_FALSE(waitFor(again.look()));
    EXPECT_FALSE(again.onCircle());
    EXPECT_EQ(seat.notes.size(), notesBefore);

    // Back to the default relay stores the empty setting.
    state.set(QStringLiteral("net_circle_fallback"),
              QStringLiteral(R"({"circle":"c","name":"Hikers","from":"%1","to":"wss://hikers.example.com/hub"})")
                  .arg(Net::homeHub()));
    CircleFallback third(seat.seat(), &relays);
    third.start(&state, [] { return false; }, false);
    // The seat has to be on the record's "to" again, or the look would take it for a move
    // elsewhere and forget the record.
    seat.hub = QStringLiteral("wss://hikers.example.com/hub");
    answering = {"sea"};
    // The default hub is the first relay's: it answers, so it is "from".
    waitFor(third.look());
    // The way back leads to the home relay, and the move is asked for with an empty string instead
    // of its address, so the setting goes on meaning "the default".
    EXPECT_EQ(seat.moves.back(), QString());
}

// An empty "to" or a missing "from" spoils the record, since there would be no way to tell where
// the app is or where to go back to. A "via" of the wrong type only reads as empty, and an empty
// one is left out when the record is written again.
TEST(CircleFallbackMoves, RecordsReadStrictly) {
    using stelvane::Json;
    EXPECT_FALSE(OnCircleRelays::fromJson(Json::parse(R"({"circle":"c","name":"n","from":"f","to":""})")));
    EXPECT_FALSE(OnCircleRelays::fromJson(Json::parse(R"({"circle":"c","name":"n","to":"t"})")));
    const auto r = OnCircleRelays::fromJson(Json::parse(R"({"circle":"c","name":"n","from":"f","to":"t","via":5})"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->via, QString());
    EXPECT_EQ(stelvane::dumpJson(r->toJson()), QByteArray(R"({"circle":"c","name":"n","from":"f","to":"t"})"));
}

} // namespace
} // namespace quorvel::testing
