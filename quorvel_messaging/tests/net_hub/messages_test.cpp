/*
 * Drives a HubCarrier over a fake link in both directions: what it makes of the frames and JSON a
 * relay sends, and what it writes for sends, presence, modes and probes. Each test signs in
 * through HubFixture, feeds the current link with relay(), and reads the outcome from the
 * carrier's queries, from a Seen listener or from the frames and texts the link recorded. Time
 * comes from the fixture's clock, so a timeout happens when a test advances it. Acks, naks and
 * pongs name a number counted up from 1, so an extra send or ping in a test shifts the numbers
 * after it.
 */
#include "fake_relay_link.h"

#include "stelvane_base/dev_log.h"

#include <QtEndian>

namespace quorvel::testing {
namespace {

using stelvane::testing::waitFor;

// Collects what the carrier hands up.
struct Seen : QObject {
    // Passing this as the context ends each connection when the Seen is destroyed, so a carrier
    // that outlives it calls nothing stale. Signals sent before construction are missed, so tests
    // build it before relaying anything.
    explicit Seen(HubCarrier *hub)
    {
        connect(hub, &Carrier::arrived, this, [this](const Arrived &a) { arrivals.push_back(a); });
        connect(hub, &HubCarrier::roomPacket, this, [this](const RoomPacket &p) { packets.push_back(p); });
        connect(hub, &HubCarrier::roomReaction, this, [this](const RoomPacket &p) { reactions.push_back(p); });
        connect(hub, &HubCarrier::homes, this, [this](const Json &m) { homes.push_back(m); });
        connect(hub, &HubCarrier::handles, this, [this](const Json &m) { handles.push_back(m); });
        connect(hub, &HubCarrier::roomEvent, this, [this](const RoomEvent &e) { events.push_back(e); });
    }
    std::vector<Arrived> arrivals;
    std::vector<RoomPacket> packets, reactions;
    std::vector<Json> homes, handles;
    std::vector<RoomEvent> events;
};

// Puts the kind byte in front of the rest, the layout the carrier reads from the relay.
QByteArray frame(char kind, const QByteArray &rest)
{
    return QByteArray(1, kind) + rest;
}

TEST_F(HubFixture, BinaryFramesFromTheRelay)
{
    signIn();
    Seen seen(hub.get());
    const QByteArray from = idBytes('a');
    const QByteArray room = idBytes('7');
    // Kind 1 is a 16-byte sender id and then the payload. With nothing after the id the frame is
    // dropped, not delivered as an empty message.
    link()->relay(frame(1, from));                      // 17 bytes: no payload
    link()->relay(frame(1, from + "x"));                // one-byte payload
    // Kind 7 puts a length byte and that many bytes of device name between sender and payload: 3,
    // "dev", then "p".
    link()->relay(frame(7, from + char(3) + "dev" + "p")); // stamped with a device
    // The length says 9 but only 3 bytes follow, so the whole frame is dropped.
    link()->relay(frame(7, from + char(9) + "dev"));    // n points past the end
    // A device name that can't be decoded costs only the name: the payload "q" still arrives, with
    // no device set.
    link()->relay(frame(7, from + char(2) + "\xff\xfe" + "q")); // device not UTF-8
    // Kinds 2 and 4 carry the room id before the sender id. Kind 2 comes out as a room packet and
    // kind 4 as a reaction.
    link()->relay(frame(2, room + from + "room"));
    link()->relay(frame(2, room + from));               // too short
    link()->relay(frame(4, room + from + "+1"));
    link()->relay(frame(9, room + from + "other kind"));
    link()->relay(QByteArray());

    // Five direct frames went in; the one with no payload and the one with the overlong length are
    // gone, leaving "x", "p" and "q".
    ASSERT_EQ(seen.arrivals.size(), 3u);
    EXPECT_EQ(seen.arrivals[0].bytes, QByteArray("x"));
    EXPECT_EQ(seen.arrivals[0].from, hexId('a'));
    EXPECT_EQ(seen.arrivals[0].via, QStringLiteral("hub"));
    EXPECT_FALSE(seen.arrivals[0].device);
    EXPECT_EQ(seen.arrivals[1].bytes, QByteArray("p"));
    EXPECT_EQ(seen.arrivals[1].device, QStringLiteral("dev"));
    EXPECT_EQ(seen.arrivals[2].bytes, QByteArray("q"));
    EXPECT_FALSE(seen.arrivals[2].device);
    ASSERT_EQ(seen.packets.size(), 1u);
    EXPECT_EQ(seen.packets[0].bytes, QByteArray("room"));
    EXPECT_EQ(seen.packets[0].room, hexId('7'));
    EXPECT_EQ(seen.packets[0].from, hexId('a'));
    ASSERT_EQ(seen.reactions.size(), 1u);
    EXPECT_EQ(seen.reactions[0].bytes, QByteArray("+1"));
}

TEST_F(HubFixture, FramesFromLinksDroppedWhileSignedInStillArrive)
{
    signIn();
    Seen seen(hub.get());
    // A QPointer turns null if the link is deleted, which lets the test ask below whether the old
    // link still exists.
    QPointer<FakeLink> first = link();
    // Redialling closes the first link and opens a second, so from here link() and first are
    // different objects.
    hub->redial(QStringLiteral("the way out changed"));
    ASSERT_EQ(links.size(), 2u);
    EXPECT_TRUE(first->closed);
    // A binary frame on the closed link is still taken, since it may hold a message already on its
    // way. The JSON after it is not: presence from the old link must not mix with that of the new
    // one.
    first->relay(frame(1, idBytes('a') + "late"));
    first->relay(Json{{"here", {stelvane::toStd(hexId('a'))}}});
    EXPECT_EQ(seen.arrivals.size(), 1u);
    EXPECT_TRUE(hub->here().isEmpty());
    // Once it is gone, nothing more is taken from it.
    first->end();
    // The end of a link that was already replaced must not be reported as an error of the carrier.
    EXPECT_EQ(hub->lastError(), std::nullopt);
    if (first)
        first->relay(frame(1, idBytes('a') + "later"));
    EXPECT_EQ(seen.arrivals.size(), 1u);
}

TEST_F(HubFixture, JunkFromTheRelayIsDroppedWithALogLine)
{
    signIn();
    Seen seen(hub.get());
    stelvane::LogCapture log;
    for (const QString &text : {QStringLiteral("[1,2]"), QStringLiteral("42"), QStringLiteral("{not json"),
                                QStringLiteral("\"text\"")})
        link()->relayRaw(text);
    // These three are proper JSON objects whose values have the wrong type, so they get past
    // parsing and must be turned away by the handlers.
    link()->relay(Json{{"ack", "seven"}});
    link()->relay(Json{{"nak", Json::array()}});
    link()->relay(Json{{"room", 5}});
    // Seven bad messages give exactly four log lines, as many as there are texts above that aren't
    // JSON objects.
    EXPECT_EQ(log.count(u"hub: dropped"), 4);
    EXPECT_EQ(hub->state(), CarrierState::up);
    EXPECT_TRUE(seen.arrivals.empty());
    EXPECT_EQ(hub->presence(), 0);
}

TEST_F(HubFixture, DirectoryMessagesGoToHomesOrHandles)
{
    signIn();
    Seen seen(hub.get());
    // An error is routed by its "about": "home?" goes to homes, while "name" or no "about" at all
    // goes to handles.
    const Json toHomes[] = {{{"dir", "home"}}, {{"dir", "home?"}}, {{"dir", "err"}, {"about", "home?"}}};
    const Json toHandles[] = {{{"dir", "whois"}}, {{"dir", "err"}, {"about", "name"}}, {{"dir", "err"}}};
    for (const auto &m : toHomes)
        link()->relay(m);
    for (const auto &m : toHandles)
        link()->relay(m);
    EXPECT_EQ(seen.homes.size(), 3u);
    EXPECT_EQ(seen.handles.size(), 3u);
}

TEST_F(HubFixture, DirectSendFrameAndAnswers)
{
    // The sign-in offers "quiet", which lets sendQuiet use its own frame kind below.
    signIn(Json{{"quiet", true}});
    QStringList keptHere;
    int noHome = 0;
    hub->keptHere = [&](const QString &who) { keptHere << who; };
    hub->noHome = [&] { ++noHome; };

    auto here = hub->send(peer('a'), "one");
    ASSERT_EQ(link()->frames.size(), 1u);
    const QByteArray f = link()->frames.back();
    // A sent frame is a kind byte, a 4-byte big-endian number, the 16-byte recipient id at offset
    // 5 and the payload from offset 21. The first send is therefore 01 00000001.
    EXPECT_EQ(f.left(5), QByteArray::fromHex("0100000001"));
    EXPECT_EQ(f.mid(5, 16), idBytes('a'));
    EXPECT_EQ(f.mid(21), QByteArray("one"));
    auto quiet = hub->sendQuiet(peer('b'), "two");
    // Quiet sends are kind 8 but share the counter with ordinary ones, so this is number 2.
    EXPECT_EQ(link()->frames.back().left(5), QByteArray::fromHex("0800000002"));
    auto fed = hub->send(peer('c'), "three");
    auto refused = hub->send(peer('d'), "four");
    auto homeless = hub->send(peer('e'), "five");

    // Answers are matched by number: 1 is for a, 2 for b, and so on to 5 for e. "here" resolves to
    // passed, while "waiting" and "fed" both resolve to held.
    link()->relay(Json{{"ack", 1}, {"here", true}});
    link()->relay(Json{{"ack", 2}, {"waiting", true}});
    link()->relay(Json{{"ack", 3}, {"fed", true}});
    link()->relay(Json{{"nak", 4}, {"err", "full"}});
    link()->relay(Json{{"nak", 5}, {"err", "home"}});
    link()->relay(Json{{"ack", 99}, {"here", true}}); // unknown: nothing changes

    EXPECT_EQ(waitFor(std::move(here)), Handed::passed);
    EXPECT_EQ(waitFor(std::move(quiet)), Handed::held);
    EXPECT_EQ(waitFor(std::move(fed)), Handed::held);
    EXPECT_TRUE(hub->waitingFor(hexId('b')));
    EXPECT_TRUE(hub->passedOn(hexId('c')));
    // Only "waiting" calls keptHere; "fed" is recorded through passedOn instead.
    EXPECT_EQ(keptHere, (QStringList{hexId('b')}));
    // Of the two refusals only "home" calls noHome; "full" does not.
    EXPECT_EQ(noHome, 1);
    try {
        // waitFor rethrows what the send failed with, so ADD_FAILURE is reached only if the send
        // wrongly succeeds.
        waitFor(std::move(refused));
        ADD_FAILURE();
    } catch (const CarrierError &e) {
        EXPECT_EQ(e.sentence(), QStringLiteral("their relay, or yours, is holding too much for them already"));
    }
    try {
        waitFor(std::move(homeless));
        ADD_FAILURE();
    } catch (const CarrierError &e) {
        EXPECT_EQ(e.sentence(),
                  QStringLiteral("your relay didn't know where you live yet; it has been told, and it goes again"));
    }
    // The refusal is also kept by recipient, so it can be asked for after the send itself has
    // failed.
    EXPECT_EQ(hub->refusalOf(hexId('d')), QStringLiteral("their relay, or yours, is holding too much for them already"));
    // A later acknowledgement forgets the refusal.
    auto again = hub->send(peer('d'), "again");
    // Five sends came before, so this one is number 6.
    link()->relay(Json{{"ack", 6}, {"here", true}});
    EXPECT_EQ(waitFor(std::move(again)), Handed::passed);
    EXPECT_FALSE(hub->refusalOf(hexId('d')));
    // A refusal for a number no longer known still tells the homes.
    link()->relay(Json{{"nak", 77}, {"err", "home"}});
    EXPECT_EQ(noHome, 2);
}

TEST_F(HubFixture, RefusalSentences)
{
    signIn();
    // The last two cases, an unknown code and no code, must both fall back to the general
    // sentence.
    const std::pair<Json, const char *> cases[] = {
        {"far", "their relay can't be reached from yours"},
        {"refused", "their relay would not take it"},
        {"busy", "you have sent a lot to other relays just now; it goes again in a while"},
        {"moved", "they started over with new keys"},
        {"retired", "they started over with new keys"},
        {"what", "the relay server would not take it"},
        {Json(), "the relay server would not take it"},
    };
    for (const auto &[err, sentence] : cases) {
        auto sending = hub->send(peer('a'), "x");
        Json nak = {{"nak", 0}};
        // Bytes 1 to 4 of the last frame hold the send's number. Reading it back keeps the nak
        // matched to this pass's send whatever the count is.
        nak["nak"] = quint32(qFromBigEndian<quint32>(link()->frames.back().constData() + 1));
        // The null case leaves "err" out of the message altogether, rather than sending it as
        // null.
        if (!err.is_null())
            nak["err"] = err;
        link()->relay(nak);
        try {
            waitFor(std::move(sending));
            ADD_FAILURE();
        } catch (const CarrierError &e) {
            EXPECT_EQ(e.sentence(), QString::fromUtf8(sentence));
        }
    }
}

TEST_F(HubFixture, SendsFailWhenNotUpOrUnanswered)
{
    // The link exists but no sign-in has happened, so the carrier is not up: sends fail at once
    // and nothing may be written to the link.
    start();
    try {
        waitFor(hub->send(peer('a'), "x"));
        ADD_FAILURE();
    } catch (const CarrierError &e) {
        EXPECT_EQ(e.sentence(), QStringLiteral("not connected to the relay server"));
    }
    EXPECT_TRUE(link()->frames.empty());
    EXPECT_FALSE(hub->sayHandles(Json{{"dir", "whois"}}));
    EXPECT_TRUE(link()->texts.empty());

    // Quiet sends go as ordinary ones to a relay that does not know them.
    signIn();
    // A recipient must be an id and nothing more, a final line feed included.
    const size_t framesBefore = link()->frames.size();
    try {
        waitFor(hub->send(Peer{hexId('a') + u'\n', std::nullopt, std::nullopt, std::nullopt}, "x"));
        ADD_FAILURE();
    } catch (const CarrierError &e) {
        EXPECT_EQ(e.sentence(), QStringLiteral("that is not an account id"));
    }
    EXPECT_EQ(link()->frames.size(), framesBefore);
    auto quiet = hub->sendQuiet(peer('a'), "x");
    // This sign-in did not offer "quiet", so the frame goes out as kind 1 instead of 8.
    EXPECT_EQ(quint8(link()->frames.back()[0]), 1);
    // Reaching the full wait, with no answer relayed, is enough to fail the send.
    clock.advance(HubCarrier::sendWaitMs);
    try {
        waitFor(std::move(quiet));
        ADD_FAILURE();
    } catch (const CarrierError &e) {
        EXPECT_EQ(e.sentence(), QStringLiteral("the relay server did not answer"));
    }
    // The late answer finds nothing.
    link()->relay(Json{{"ack", 1}, {"here", true}});
    EXPECT_FALSE(hub->waitingFor(hexId('a')));

    // Stopping gives the relay 5 s to answer what was said, then fails what
    // is still waiting.
    auto pending = hub->send(peer('b'), "y");
    auto stopping = hub->stop();
    // One millisecond short of the 5 s the stop is still waiting, because the send to b has no
    // answer yet.
    clock.advance(4999);
    EXPECT_FALSE(stopping.isReady());
    clock.advance(1);
    waitFor(std::move(stopping));
    try {
        waitFor(std::move(pending));
        ADD_FAILURE();
    } catch (const CarrierError &e) {
        EXPECT_EQ(e.sentence(), QStringLiteral("stopped"));
    }
    EXPECT_EQ(hub->state(), CarrierState::off);
}

TEST_F(HubFixture, RefusalsKeepTheLatestFiveHundred)
{
    signIn();
    // The loop runs once more than the limit, over ids 0 to mostRefusals, so exactly the oldest
    // refusal has to give way.
    for (int i = 0; i <= HubCarrier::mostRefusals; ++i) {
        // Writes i as 32 hex digits padded with zeros, giving a distinct, well-formed id each
        // pass; 10 becomes thirty zeros and "0a".
        const QString who = QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'));
        auto t = hub->send(Peer{who, {}, {}, {}}, "x");
        // One send per pass, numbered from 1, makes the send for id i number i + 1.
        link()->relay(Json{{"nak", i + 1}, {"err", "far"}});
        EXPECT_THROW(waitFor(std::move(t)), CarrierError);
    }
    EXPECT_FALSE(hub->refusalOf(QStringLiteral("%1").arg(0, 32, 16, QLatin1Char('0'))));
    EXPECT_TRUE(hub->refusalOf(QStringLiteral("%1").arg(1, 32, 16, QLatin1Char('0'))));
    EXPECT_TRUE(hub->refusalOf(QStringLiteral("%1").arg(500, 32, 16, QLatin1Char('0'))));
}

TEST_F(HubFixture, MovedRecipient)
{
    signIn();
    bool refuse = true;
    // refuse is captured by reference, so the same message can be relayed twice and meet a
    // different answer.
    hub->takeMove = [&](const Json &, const QString &) { return !refuse; };
    link()->relay(Json{{"moved", stelvane::toStd(hexId('a'))}, {"move", {{"m", 1}}}});
    // Until takeMove accepts the move, the relay's word alone must not mark the recipient as
    // moved.
    EXPECT_FALSE(hub->refusalOf(hexId('a')));
    refuse = false;
    link()->relay(Json{{"moved", stelvane::toStd(hexId('a'))}, {"move", {{"m", 1}}}});
    // An accepted move is recorded as a refusal even though nothing was sent to this recipient.
    EXPECT_EQ(hub->refusalOf(hexId('a')), QStringLiteral("they started over with new keys"));
}

TEST_F(HubFixture, PresenceOfOthers)
{
    signIn();
    const std::string a = stelvane::toStd(hexId('a')), b = stelvane::toStd(hexId('b'));
    link()->relay(Json{{"away", a}, {"is", true}, {"at", 1234}});
    EXPECT_TRUE(hub->away().contains(hexId('a')));
    EXPECT_EQ(hub->seenAt(hexId('a')), 1234);
    // A full list replaces what was known: a, away until now, is no longer so. The "seen" entry
    // that isn't a number must not spoil the valid one for b.
    link()->relay(Json{{"here", {a, b}}, {"busy", {b}}, {"seen", {{b, 99}, {a, "no"}}}});
    EXPECT_EQ(hub->here(), (QSet<QString>{hexId('a'), hexId('b')}));
    EXPECT_TRUE(hub->away().isEmpty());
    EXPECT_EQ(hub->busy(), QSet<QString>{hexId('b')});
    EXPECT_EQ(hub->seenAt(hexId('b')), 99);
    link()->relay(Json{{"went", b}});
    // "went" carries no time, so the carrier's own clock is used and replaces the 99 from before.
    EXPECT_EQ(hub->seenAt(hexId('b')), clock.nowMs());
    EXPECT_FALSE(hub->here().contains(hexId('b')));
    EXPECT_TRUE(hub->busy().isEmpty());
    link()->relay(Json{{"busy", a}, {"is", true}});
    // Coming back clears the busy mark set just before.
    link()->relay(Json{{"came", a}});
    EXPECT_TRUE(hub->busy().isEmpty());
    const int before = hub->presence();
    link()->relay(Json{{"what", 1}});
    EXPECT_EQ(hub->presence(), before);
    // Five messages have changed presence: away, the full list, went, busy and came. The unknown
    // one did not count.
    EXPECT_EQ(before, 5);
    // A drop empties the sets once.
    link()->end();
    EXPECT_TRUE(hub->here().isEmpty());
    // Clearing several sets on a drop is one change to listeners, so the counter goes up by 1.
    EXPECT_EQ(hub->presence(), before + 1);
}

TEST_F(HubFixture, ModeAndAway)
{
    signIn();
    // An unknown mode is ignored: the old mode stays and nothing is written.
    hub->setMode(QStringLiteral("sleeping"));
    EXPECT_EQ(hub->mode(), QStringLiteral("online"));
    EXPECT_TRUE(link()->fresh().empty());
    hub->setMode(QStringLiteral("away"));
    // fresh() gives the texts written since it was last called. "away" is not a mode to the relay;
    // it goes out as mode online plus a separate away flag.
    EXPECT_EQ(link()->fresh(), (std::vector<Json>{{{"mode", "online"}}, {{"away", true}}}));
    // The relay has already been told away, so nothing is repeated.
    hub->setAwayNow(true);
    EXPECT_TRUE(link()->fresh().empty());
    hub->setMode(QStringLiteral("invisible"));
    EXPECT_TRUE(link()->fresh() == (std::vector<Json>{{{"mode", "invisible"}}}));
    hub->setAwayNow(false);
    EXPECT_EQ(link()->fresh(), (std::vector<Json>{{{"away", false}}}));
    hub->setPush(std::nullopt);
    EXPECT_TRUE(link()->fresh().empty());
    hub->setPush(Json{{"t", 1}});
    hub->setPush(std::nullopt);
    // Clearing push is sent as null, but only once one has been set; clearing it before that wrote
    // nothing.
    EXPECT_EQ(link()->fresh(), (std::vector<Json>{{{"push", {{"t", 1}}}}, {{"push", nullptr}}}));
    hub->watch({hexId('a')});
    hub->watch({hexId('a'), hexId('b')});
    // The second watch sends only the id that was added, b, not the whole set.
    EXPECT_EQ(link()->fresh(), (std::vector<Json>{{{"watch", {stelvane::toStd(hexId('a'))}}},
                                                  {{"watch", {stelvane::toStd(hexId('b'))}}}}));
}

TEST_F(HubFixture, LivenessProbes)
{
    make();
    // With no link at all, and then with one not signed in, the probe answers false straight away
    // and writes nothing.
    EXPECT_FALSE(waitFor(hub->alive(1000)));
    start();
    EXPECT_FALSE(waitFor(hub->alive(1000)));
    EXPECT_TRUE(link()->texts.empty());
    signIn();

    auto answered = hub->alive(1000);
    auto said = link()->fresh();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], (Json{{"ping", 1}}));
    link()->relay(Json{{"pong", 1}});
    EXPECT_TRUE(waitFor(std::move(answered)));

    auto late = hub->alive(1000);
    clock.advance(1000);
    EXPECT_FALSE(waitFor(std::move(late)));
    link()->relay(Json{{"pong", 2}}); // ignored
    // The second probe is numbered 2, so a late pong can't be taken for the answer to a newer
    // ping.
    EXPECT_EQ(link()->fresh(), (std::vector<Json>{{{"ping", 2}}}));

    // With true the probe looks at a made-up room instead of pinging. Any answer naming that room,
    // even an empty list, proves the relay alive, and the carrier then takes the look back with
    // "unlook".
    auto roomProbe = hub->alive(1000, true);
    said = link()->fresh();
    ASSERT_EQ(said.size(), 1u);
    const std::string probe = said[0]["look"].get<std::string>();
    EXPECT_EQ(probe.size(), 32u);
    EXPECT_EQ(said[0]["token"].get<std::string>().size(), 64u);
    link()->relay(Json{{"room", probe}, {"look", Json::array()}});
    EXPECT_TRUE(waitFor(std::move(roomProbe)));
    EXPECT_EQ(link()->fresh(), (std::vector<Json>{{{"unlook", probe}}}));

    // A drop ends what waits.
    auto dropped = hub->alive(1000);
    link()->end();
    EXPECT_FALSE(waitFor(std::move(dropped)));
}

TEST_F(HubFixture, RelayReplacingTheLinkMarksRoomEvents)
{
    for (const int code : {4409, 1000}) {
        links.clear();
        make();
        // A room must have been joined for the drop to have something to report a room event
        // about.
        auto joining = hub->join(hexId('1'), QStringLiteral("t"));
        signIn();
        Seen seen(hub.get());
        link()->end(code);
        ASSERT_EQ(seen.events.size(), 1u);
        EXPECT_TRUE(seen.events[0].dropped);
        // Both codes drop the room, but only 4409 says that another sign-in took this link's
        // place.
        EXPECT_EQ(seen.events[0].replaced, code == 4409);
        EXPECT_EQ(hub->state(), CarrierState::down);
    }
}

} // namespace
} // namespace quorvel::testing
