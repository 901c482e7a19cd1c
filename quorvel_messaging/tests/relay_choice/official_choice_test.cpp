// The official relays' status, the asking over HTTPS, and the automatic move
// to the fastest one.

#include "relay_fakes.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/auto_relay.h"
#include "quorvel_messaging/net/official_status.h"
#include "stelvane_base/clock.h"

#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

using stelvane::Json;
using stelvane::testing::waitFor;

// Throws on an unknown code, so a mistyped code ends the test at once instead of comparing against
// the wrong relay.
const OfficialRelay &relayCoded(const char *code) {
    for (const OfficialRelay &r : official_relays::all())
        if (r.code == QLatin1String(code))
            return r;
    throw std::logic_error("no such relay");
}

// Of the five entries only mad and fra come through. mad's time of -5 is dropped while its up flag
// stays, and fra's "yes" is not a boolean, so it reads as down while its 12 ms stays. fra also
// shows that an https address ending in /mesh is matched to its relay as well as a wss one ending
// in /hub. The entry for xyz, the numeric url and the bare 5 are skipped without spoiling the
// rest.
TEST(OfficialStatusReading, LinksOfAMesh) {
    const auto mesh = OfficialRelays::meshFrom(QStringLiteral(R"({"links":[
        {"url":"wss://mad.)") + official_relays::defaultRelayHost() + QStringLiteral(R"(/hub","ms":-5,"up":true},
        {"url":"https://fra.)") + official_relays::defaultRelayHost() + QStringLiteral(R"(/mesh","ms":12,"up":"yes"},
        {"url":"wss://xyz.)") + official_relays::defaultRelayHost() + QStringLiteral(R"(/hub","ms":3,"up":true},
        {"url":7}, 5]})"));
    const auto links = OfficialRelays::linksFrom(mesh);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_FALSE(links.at("mad").ms);
    EXPECT_TRUE(links.at("mad").up);
    EXPECT_EQ(links.at("fra").ms, 12);
    EXPECT_FALSE(links.at("fra").up);
    // The outer value has to be an object: an array gives no mesh at all, whereas an object whose
    // links is no array gives a mesh without links.
    EXPECT_FALSE(OfficialRelays::meshFrom(QStringLiteral("[1]")));
    EXPECT_TRUE(OfficialRelays::linksFrom(OfficialRelays::meshFrom(QStringLiteral(R"({"links":{}})"))).empty());
}

// Answers for the relays a test names; every other relay stays silent.
struct MeshScript {
    std::map<QString, std::pair<int, QString>> answers; // code -> ms, mesh text
    // Counts silent relays too, since it goes up before the lookup; one refresh therefore adds 20,
    // one for each official relay.
    int asked = 0;

    // The lambda holds a pointer to this script, so the script has to stay in place while asks can
    // still run. The relay is taken by value, which keeps it alive in the coroutine across
    // suspensions.
    std::function<QCoro::Task<std::optional<MeshAnswer>>(OfficialRelay)> hook() {
        return [this](OfficialRelay r) -> QCoro::Task<std::optional<MeshAnswer>> {
            ++asked;
            auto it = answers.find(r.code);
            if (it == answers.end())
                co_return std::nullopt;
            co_return MeshAnswer{OfficialRelays::meshFrom(it->second.second), it->second.first};
        };
    }
};

// Without a time the "ms" key is left out altogether. linkTo("sea", false, 80) gives sea's hub as
// the url, then "up":false and "ms":80; the closing brace is added last so that the optional key
// fits before it.
QString linkTo(const char *code, bool up, std::optional<int> ms = std::nullopt) {
    const OfficialRelay &r = relayCoded(code);
    QString out = QStringLiteral(R"({"url":"%1","up":%2)").arg(r.hub(), up ? "true" : "false");
    if (ms)
        out += QStringLiteral(R"(,"ms":%1)").arg(*ms);
    return out + u'}';
}

// With no links this gives {"links":[]}, which is still a proper document: the relay counts as
// answering and merely reports no neighbours.
QString meshOf(std::initializer_list<QString> links) {
    return QStringLiteral(R"({"links":[)") + QStringList(links).join(u',') + QStringLiteral("]}");
}

// Walks one OfficialRelays through its listener counts on a fake clock. The steps build on each
// other: the ask counts 20, 40 and 60 and the clock advances hold only in this order.
TEST(OfficialStatusRefresh, ListenersTimersAndPairs) {
    stelvane::FakeClock clock;
    OfficialRelays relays;
    MeshScript script;
    script.answers["sea"] = {30, meshOf({})};
    script.answers["mad"] = {61, meshOf({linkTo("sea", false, 80)})};
    script.answers["fra"] = {23, meshOf({linkTo("sea", true)})};
    relays.ask = script.hook();
    relays.hidden = [] { return false; };

    EXPECT_FALSE(relays.asked());
    relays.addListener();
    relays.addListener();
    // The answers arrive through coroutines, so the event loop has to turn before the refresh is
    // complete. The fake clock stands still meanwhile, so no timer adds a second round.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return relays.asked(); }, 5000));
    // 20 and not 40: the second listener joins the refresh the first one began.
    EXPECT_EQ(script.asked, 20);
    EXPECT_EQ(relays.period(), 120000);
    EXPECT_EQ(relays.statusOf(relayCoded("fra"))->ms, 23);
    // A relay that was asked and stayed silent has a status with up false, not a missing status.
    EXPECT_FALSE(relays.statusOf(relayCoded("syd"))->up);

    // sea-mad: only mad reports it, with its time; sea-fra: only fra, up.
    const auto pairs = relays.links();
    // sea's own mesh lists nothing, so each pair rests on one side's report. The pair still names
    // sea first, although mad and fra are the ones reporting it.
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].a, QStringLiteral("sea"));
    EXPECT_EQ(pairs[0].b, QStringLiteral("mad"));
    EXPECT_EQ(pairs[0].ms, 80);
    EXPECT_FALSE(pairs[0].up);
    EXPECT_EQ(pairs[1].b, QStringLiteral("fra"));
    EXPECT_TRUE(pairs[1].up);

    // A close looker within 20 s of the last refresh asks nothing more, but
    // the timer goes to 20 s; back to 120 s when it leaves.
    clock.advance(5000);
    relays.addCloseLooker();
    EXPECT_EQ(script.asked, 20);
    EXPECT_EQ(relays.period(), 20000);
    // This takes the clock a full 20 s period past the switch to the short timer, so exactly one
    // more round of 20 asks starts. The wait below also needs busy() to be false, so that the next
    // steps don't run into a refresh still under way.
    clock.advance(20000);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return script.asked == 40 && !relays.busy(); }, 5000));
    relays.removeCloseLooker();
    EXPECT_EQ(relays.period(), 120000);

    // A hidden window skips the tick.
    relays.hidden = [] { return true; };
    // A whole long period passes and the timer comes due, but the count stays at 40 because the
    // hidden check stops the asking.
    clock.advance(120000);
    EXPECT_EQ(script.asked, 40);

    relays.removeListener();
    relays.removeListener();
    relays.removeListener(); // once too often: the count stays at zero
    EXPECT_EQ(relays.listening(), 0);
    EXPECT_EQ(relays.period(), 0);
    // If the extra removal had taken the count to -1, this listener would only bring it back to
    // zero and nothing would be asked. Going from zero to one starts a refresh, and it does so
    // even though hidden still returns true here.
    relays.addListener();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return script.asked == 60; }, 5000));
}

// Every status made here carries a link to sea, the shared relay, because the rule passes over a
// relay that can't reach it. The link has no time, as only its up flag matters to these cases.
RelayStatus statusAt(std::optional<int> ms, bool seaLinkUp = true, bool up = true) {
    RelayStatus s;
    s.up = up;
    s.ms = ms;
    s.links["sea"] = RelayLink{std::nullopt, seaLinkUp};
    return s;
}

// A move needs a gain of at least 25 ms that is also more than a quarter of the current time. From
// 61 to 23 the gain is 38, above both 25 and 15.25, so fra wins. From 40 to 20 it is 20, over the
// quarter but under 25. From 400 to 300 it is exactly the quarter, 100, and is refused; 299 makes
// it 101 and passes. When the current relay is down its time no longer counts, so cdg at 80 wins
// over mad's 10.
TEST(AutoRelayRule, WhenAFasterRelayWins) {
    struct Case {
        const char *name;
        const char *on;
        std::map<QString, RelayStatus> status;
        std::optional<QString> best;
    } cases[] = {
        {"clear gain", "mad", {{"mad", statusAt(61)}, {"fra", statusAt(23)}}, QStringLiteral("fra")},
        {"gain under 25 ms", "mad", {{"mad", statusAt(40)}, {"fra", statusAt(20)}}, std::nullopt},
        {"a quarter of 400", "syd", {{"syd", statusAt(400)}, {"nrt", statusAt(300)}}, std::nullopt},
        {"just over a quarter", "syd", {{"syd", statusAt(400)}, {"nrt", statusAt(299)}}, QStringLiteral("nrt")},
        {"current down", "mad", {{"mad", statusAt(10, true, false)}, {"cdg", statusAt(80)}}, QStringLiteral("cdg")},
        {"no way to the shared relay", "mad", {{"mad", statusAt(61)}, {"fra", statusAt(5, false)}}, std::nullopt},
        {"the shared relay needs no link", "mad", {{"mad", statusAt(61)}, {"sea", RelayStatus{true, 20, {}}}},
         QStringLiteral("sea")},
        {"equal times: the earlier wins", "syd", {{"syd", statusAt(400)}, {"ams", statusAt(50)}, {"cdg", statusAt(50)}},
         QStringLiteral("cdg")},
    };
    for (const Case &c : cases) {
        // Relays the case doesn't list have no status, as if they had never been asked, and so
        // can't be chosen.
        const auto statusOf = [&](const OfficialRelay &r) -> std::optional<RelayStatus> {
            auto it = c.status.find(r.code);
            if (it == c.status.end())
                return std::nullopt;
            return it->second;
        };
        const auto best = AutoRelay::fasterRelay(relayCoded(c.on).hub(), statusOf);
        EXPECT_EQ(best ? std::optional<QString>(best->code) : std::nullopt, c.best) << c.name;
    }
    // Despite its name this gives every official relay a good status of 5 ms. The result is still
    // empty because the current address is not an official relay: someone's own relay is never
    // left automatically.
    const auto none = [](const OfficialRelay &) { return std::optional<RelayStatus>(statusAt(5)); };
    EXPECT_FALSE(AutoRelay::fasterRelay(QStringLiteral("wss://relay.example.com/hub"), none));
}

// Three official relays answering from loopback HTTPS fakes with their own
// times: the automatic choice takes the fastest by the rule and says so.
TEST(AutoRelayLook, PicksAmongThreeLoopbackRelays) {
    TrustFakes trust;
    // The handler keeps its own copy of the mesh text, so it doesn't depend on the caller's
    // string.
    auto meshFake = [](QString mesh) {
        return std::make_unique<HttpsFake>([mesh](const stelvane::web::HttpRequest &) {
            return jsonAnswer(200, mesh.toUtf8());
        });
    };
    auto sea = meshFake(meshOf({}));
    auto mad = meshFake(meshOf({linkTo("sea", true)}));
    auto fra = meshFake(meshOf({linkTo("sea", true)}));
    std::map<QString, HttpsFake *> fakes{{"sea", sea.get()}, {"mad", mad.get()}, {"fra", fra.get()}};
    // Loopback answers in well under a millisecond; the times are the
    // script's, the mesh documents come over HTTPS.
    std::map<QString, int> times{{"sea", 90}, {"mad", 61}, {"fra", 23}};

    OfficialRelays relays;
    // Replaces the measured time with the scripted one but still fetches the document through
    // askMesh, so certificates, connection reuse and parsing take part in the look. Relays without
    // a fake are silent.
    relays.ask = [&](OfficialRelay r) -> QCoro::Task<std::optional<MeshAnswer>> {
        auto it = fakes.find(r.code);
        if (it == fakes.end())
            co_return std::nullopt;
        const int ms = times[r.code];
        auto asking = official_relays_io::askMesh(QUrl(it->second->base() + QStringLiteral("/mesh")), nullptr, 5000, 7000);
        const auto got = co_await std::move(asking);
        // The inner value can be missing on its own, when the asks went through but gave no usable
        // document; that too counts as silence here.
        if (!got || !got->second)
            co_return std::nullopt;
        co_return MeshAnswer{OfficialRelays::meshFrom(*got->second), ms};
    };

    AppState state;
    // Stands for the address in use. setHub below writes it and hubUrl reads it, so the second
    // look starts from the relay the first one moved to.
    QString hub = relayCoded("mad").hub();
    std::vector<QString> moves, notes;
    RelaySeat seat;
    seat.state = [&] { return &state; };
    seat.hubState = [] { return std::optional<CarrierState>(CarrierState::up); };
    seat.hubUrl = [&] { return hub; };
    seat.setHub = [&](QString to) -> QCoro::Task<void> {
        moves.push_back(to);
        hub = to;
        co_return;
    };
    seat.note = [&](const QString &t) { notes.push_back(t); };
    AutoRelay chooser(seat, &relays);
    chooser.start(&state, [] { return false; });

    // Calls look() directly instead of waiting for the timer that start() set. mad takes 61 ms and
    // fra 23 with its link to sea up, a gain of 38, while sea at 90 is slower than both.
    const auto moved = waitFor(chooser.look());
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->code, QStringLiteral("fra"));
    EXPECT_EQ(moves, std::vector<QString>{relayCoded("fra").hub()});
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], QStringLiteral("Moved to the relay in Frankfurt, the fastest from here (23 ms, Madrid 61 ms)"));
    EXPECT_EQ(sea->asked.size(), 4u); // four asks on one connection

    // The shared relay becomes fastest: the setting goes empty, not to its hub.
    times["sea"] = 1;
    // fra is now the current relay at 80 ms and sea takes 1, a gain of 79 against a quarter of 20.
    // mad at 61 would gain only 19, too little for a move.
    times["fra"] = 80;
    const auto back = waitFor(chooser.look());
    ASSERT_TRUE(back);
    EXPECT_EQ(moves.back(), QString());

    // Switched off: no look.
    state.set(QStringLiteral("net_hub_auto"), QStringLiteral("off"));
    // Goes back to mad, where sea at 1 ms would clearly win, so that only the "off" setting can
    // explain why nothing moves.
    hub = relayCoded("mad").hub();
    EXPECT_FALSE(waitFor(chooser.look()));
    EXPECT_EQ(moves.size(), 2u);
}

// mad gives no answer, so it has no time to compare and counts as down; fra wins without any gain
// being worked out. The note then shows a dash in place of the old relay's time. look() works here
// without start() and without a state in the seat.
TEST(AutoRelayLook, NoteWithoutATimeForTheOldRelay) {
    OfficialRelays relays;
    relays.ask = [](OfficialRelay r) -> QCoro::Task<std::optional<MeshAnswer>> {
        if (r.code != u"fra")
            co_return std::nullopt;
        co_return MeshAnswer{OfficialRelays::meshFrom(meshOf({linkTo("sea", true)})), 23};
    };
    QString hub = relayCoded("mad").hub();
    std::vector<QString> notes;
    RelaySeat seat;
    seat.hubState = [] { return std::optional<CarrierState>(CarrierState::down); };
    seat.hubUrl = [&] { return hub; };
    seat.setHub = [&](QString to) -> QCoro::Task<void> {
        hub = to;
        co_return;
    };
    seat.note = [&](const QString &t) { notes.push_back(t); };
    AutoRelay chooser(seat, &relays);
    ASSERT_TRUE(waitFor(chooser.look()));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].endsWith(QStringLiteral(", Madrid – ms)"))) << notes[0].toStdString();
}

TEST(AutoRelayLook, LooksEightSecondsAfterStartThenEveryFifteenMinutes) {
    stelvane::FakeClock clock;
    OfficialRelays relays;
    int refreshes = 0;
    relays.ask = [&](OfficialRelay r) -> QCoro::Task<std::optional<MeshAnswer>> {
        // Only the shared relay's ask is counted, which makes the number that of refreshes and not
        // of single asks.
        if (r.shared())
            ++refreshes;
        co_return std::nullopt;
    };
    RelaySeat seat;
    seat.hubState = [] { return std::optional<CarrierState>(CarrierState::up); };
    seat.hubUrl = [] { return official_relays::all()[6].hub(); };
    seat.setHub = [](QString) -> QCoro::Task<void> { co_return; };
    AutoRelay chooser(seat, &relays);
    AppState state;
    bool held = false;
    chooser.start(&state, [&] { return held; });
    // Its check would hold every look back. The refreshes counted below show that the first
    // start's check is still the one in use.
    chooser.start(&state, [] { return true; }); // a second start changes nothing
    // One millisecond short of 8 s nothing may have been asked; the next millisecond starts the
    // look.
    clock.advance(7999);
    EXPECT_EQ(refreshes, 0);
    clock.advance(1);
    // Waiting for busy() to clear matters as much as the count: the next tick must not find the
    // first look still running.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return refreshes == 1 && !chooser.busy(); }, 5000));
    // 900000 ms are fifteen minutes.
    clock.advance(900000);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return refreshes == 2 && !chooser.busy(); }, 5000));
    held = true; // a held device isn't looked for
    clock.advance(900000);
    EXPECT_EQ(refreshes, 2);
}

// A relay that closes after its first answer, or answers bodies without a
// length, doesn't count as answering; the best of four times is kept.
TEST(OfficialAsking, ClosedConnectionsCountAsSilent) {
    TrustFakes trust;
    // The Connection header is a list of words in mixed case, so "Close" has to be found behind
    // "Keep-Alive" and whatever its capitals. The body and status are good; the closing alone
    // makes the result empty.
    HttpsFake closing([](const stelvane::web::HttpRequest &) {
        auto r = jsonAnswer(200, "{}");
        r.headers.set("Connection", "Keep-Alive, Close");
        return r;
    });
    EXPECT_FALSE(waitFor(official_relays_io::askMesh(QUrl(closing.base() + "/mesh"), nullptr, 5000, 7000)));

    int n = 0;
    HttpsFake mixed([&](const stelvane::web::HttpRequest &) {
        // The third of the four asks fails with 500, yet the relay still counts as answering. The
        // text kept is that of the fourth ask, the last good one, so {"n":4} is expected and not
        // {"n":1} or the error's body.
        ++n;
        if (n == 3)
            return jsonAnswer(500, "{\"third\":true}");
        return jsonAnswer(200, QByteArray("{\"n\":") + QByteArray::number(n) + "}");
    });
    const auto got = waitFor(official_relays_io::askMesh(QUrl(mixed.base() + "/mesh"), nullptr, 5000, 7000));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->second, QStringLiteral("{\"n\":4}"));
    ASSERT_EQ(mixed.asked.size(), 4u);
    // The host header has to carry the port, as it isn't the standard one for HTTPS.
    EXPECT_EQ(mixed.asked[0].header("host"), QStringLiteral("127.0.0.1:%1").arg(mixed.port()).toUtf8());
    EXPECT_EQ(mixed.asked[0].header("user-agent"), QByteArray("Stelvane"));
}

// An official relay whose every answer sends its head at once and the end
// of its mesh document a second later.
class HeadFirstRelay {
public:
    // Speaks HTTP by hand on a TLS socket, because the delay has to fall between the head and the
    // end of one body. VerifyNone means clients aren't asked for a certificate.
    HeadFirstRelay() {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(fakeIdentity().certificate);
        conf.setPrivateKey(fakeIdentity().key);
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        _server.setSslConfiguration(conf);
        QObject::connect(&_server, &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket *s = _server.nextPendingConnection())
                serve(s);
        });
        EXPECT_TRUE(_server.listen(QHostAddress::LocalHost));
    }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(_server.serverPort()); }

    int asked = 0;

private:
    void serve(QTcpSocket *s) {
        // One buffer for each connection, shared with the lambda so that it lasts as long as the
        // connection does.
        auto held = std::make_shared<QByteArray>();
        QObject::connect(s, &QIODevice::readyRead, s, [this, s, held] {
            held->append(s->readAll());
            // A read may bring part of a request or more than one. Each blank line ends a request;
            // what follows it stays in the buffer for the next round. This suits requests without
            // a body only.
            for (qsizetype end = held->indexOf("\r\n\r\n"); end >= 0; end = held->indexOf("\r\n\r\n")) {
                held->remove(0, end + 4);
                ++asked;
                // The length of 7 covers the 5 bytes sent now and the 2 that follow, so the client
                // knows the document is unfinished and keeps the connection for its next ask.
                s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 7\r\n\r\n{\"n\":");
                // The socket is the timer's context, so the late write is dropped if the socket is
                // gone by then.
                QTimer::singleShot(1000, s, [s] { s->write("1}"); });
            }
        });
    }

    QSslServer _server;
};

// The time of an answer is taken when its head comes, so a relay whose mesh
// document is slow to follow doesn't look slow.
TEST(OfficialAsking, TimesEachAnswerAtItsHead) {
    TrustFakes trust;
    HeadFirstRelay seattle;
    QStringList hosts{seattle.host()};
    // 19 closed addresses and the one fake make 20 hosts, one for each official relay.
    for (int i = 2; i <= 20; ++i)
        hosts << QStringLiteral("127.0.0.3:%1").arg(i); // closed ports on loopback
    official_relays::setHosts(hosts);
    // The hosts are global to the process; the guard puts the usual ones back even when an ASSERT
    // leaves the test early, so later tests don't see loopback addresses.
    const auto restore = qScopeGuard([] { official_relays::setHosts({}); });

    OfficialRelays relays;
    // No ask hook is set, so this refresh goes through the real asking over HTTPS.
    waitFor(relays.refresh());
    const auto status = relays.statusOf(official_relays::all().front());
    ASSERT_TRUE(status && status->up);
    ASSERT_TRUE(status->ms.has_value());
    // The end of the body comes 1000 ms after the head, so a time taken at the end of an answer
    // could not stay below this.
    EXPECT_LT(*status->ms, 1000);
    EXPECT_EQ(seattle.asked, 4); // four asks on one connection, each body complete
    const auto silent = relays.statusOf(official_relays::all().back());
    ASSERT_TRUE(silent);
    EXPECT_FALSE(silent->up);
}

} // namespace
} // namespace quorvel::testing
