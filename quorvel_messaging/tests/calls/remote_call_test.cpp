// Remote control of a call on another device of the account: what a device
// with a call reports and when, what a watching device keeps and shows, the
// commands, and two devices of one account on a relay on loopback.

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/envelope.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/own_room.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/tests/spaces/spaces_fixture.h"
#include "quorvel_messaging/spaces/remote_call.h"
#include "quorvel_messaging/tests/calls/call_relay.h"
#include "quorvel_messaging/tests/calls/remote_devices.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::testing::waitFor;

// Every message names its sending device in "d". The bench below always speaks as the first id, so
// a message carrying the second stands for the account's other device.
const QString kHereDevice = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QString kThereDevice = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");

// One device's remote control over a call record held by the test.
struct RemoteBench {
    std::optional<CallHere> here;
    std::vector<Json> sent;
    std::function<void()> changed;
    QStringList did; // commands that reached the call here
    QStringList joined;
    // Declared last on purpose: ports() runs while this member is initialised, and the fields its
    // lambdas use must exist by then. It is also destroyed first, before those fields.
    RemoteCall remote{ports()};

    RemoteCallPorts ports() {
        RemoteCallPorts p;
        // The body never suspends, and a QCoro task starts running when called, so the message is
        // in `sent` before the call returns. Tests rely on this when they check right after
        // received() or ask().
        p.sendMine = [this](Envelope e) -> QCoro::Task<void> {
            EXPECT_EQ(e.kind(), "voice");
            sent.push_back(e.body());
            co_return;
        };
        p.deviceId = [] { return kHereDevice; };
        p.label = [] { return QStringLiteral("Desk"); };
        // Hands out a copy of the record at each call. Writing to `here` is therefore seen at the
        // next read, but nobody is told of it until change() runs.
        p.now = [this] { return here; };
        p.changes = [this](QObject *, std::function<void()> f) { changed = std::move(f); };
        p.join = [this](VoiceChannel space) -> QCoro::Task<void> {
            joined << space.name;
            co_return;
        };
        // The call is gone from `here` once this has run, but change() is not called. The three
        // setters below only note what was asked and leave the record as it was.
        p.leave = [this]() -> QCoro::Task<void> {
            did << "leave";
            here.reset();
            co_return;
        };
        p.setVolume = [this](int v) { did << QStringLiteral("volume %1").arg(v); };
        p.setMuted = [this](bool on) { did << QStringLiteral("mute %1").arg(on); };
        p.setDeafened = [this](bool on) { did << QStringLiteral("deafen %1").arg(on); };
        return p;
    }
    // The call here changed.
    void change() {
        if (changed)
            changed();
    }
    // Keeps the order of sending and leaves other kinds out, so asks ("rcq") that go out on their
    // own timing do not disturb a count of reports ("rcs").
    std::vector<Json> of(const char *t) const {
        std::vector<Json> out;
        for (const Json &b : sent)
            if (b.value("t", "") == t)
                out.push_back(b);
        return out;
    }
};

VoiceChannel remoteSpace(const char *name) {
    return VoiceChannel::make(QString::fromUtf8(name), SpaceKind(SpaceKind::Voice), {});
}

// Entries of `extra` are written last and replace a field of the same name. Without extras the
// report has no name, volume or flags, which is how the tests reach the defaults on the reading
// side.
Json reportOf(const VoiceChannel &space, Json extra = Json::object(), const QString &device = kThereDevice) {
    Json body{{"t", "rcs"}, {"d", stelvane::toStd(device)}, {"c", remoteChannelJson(space)}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        body[it.key()] = it.value();
    return body;
}

TEST(RemoteCallForm, TheFullSpaceFormReachesTheSameCallRoom) {
    VoiceChannel space = remoteSpace("Hall");
    space.circle = QString(64, QLatin1Char('c'));
    space.blended = true;
    space.adminKey = "02" + QString(64, QLatin1Char('a'));
    const Json form = remoteChannelJson(space);
    EXPECT_EQ(form["b"], 1);
    const auto back = remoteChannelOf(form);
    ASSERT_TRUE(back);
    // Both devices must work out the same room from the form, or moving a call would join a
    // different one.
    EXPECT_EQ(back->room(), space.room());
    EXPECT_EQ(back->circle, space.circle);
    EXPECT_TRUE(back->blended);
    Json loose = form;
    // A field of the wrong type is dropped alone: the space is still read, only without its admin
    // key. A form that has just a name gives no space at all.
    loose["a"] = 5; // only texts are taken
    EXPECT_FALSE(remoteChannelOf(loose)->adminKey);
    EXPECT_FALSE(remoteChannelOf(Json{{"n", "no seed"}}));
}

TEST(RemoteCallReports, AChangeIsReportedAfterQuietAndRepeatedWhileTheCallRuns) {
    stelvane::FakeClock clock;
    RemoteBench b;
    const VoiceChannel hall = remoteSpace("Hall");
    b.here = CallHere{hall, false, false, false, 100};
    // The call is already running when watching begins, so the first report must come without any
    // change() from the bench.
    b.remote.watch();
    clock.advance(150);
    ASSERT_EQ(b.of("rcs").size(), 1u);
    const Json first = b.of("rcs")[0];
    // The whole text is compared, so a field too many fails as well: while the microphone is not
    // locked, "l" must be absent rather than 0.
    EXPECT_EQ(stelvane::dumpJson(first),
              stelvane::dumpJson(Json{{"t", "rcs"}, {"d", stelvane::toStd(kHereDevice)}, {"n", "Desk"},
                                      {"c", remoteChannelJson(hall)}, {"m", 0}, {"f", 0}, {"o", 100}}));

    // Muted and unmuted within 150 ms: the state ends where it began.
    b.here->muted = true;
    b.change();
    clock.advance(100);
    b.here->muted = false;
    b.change();
    clock.advance(150);
    // Still only the first report: a change that ends in the state last reported sends nothing.
    EXPECT_EQ(b.of("rcs").size(), 1u);

    // Muted alone, with the microphone locked: one report 150 ms later.
    b.here->muted = true;
    b.here->locked = true;
    b.change();
    clock.advance(149);
    EXPECT_EQ(b.of("rcs").size(), 1u);
    clock.advance(1);
    ASSERT_EQ(b.of("rcs").size(), 2u);
    EXPECT_EQ(b.of("rcs")[1]["m"], 1);
    EXPECT_EQ(b.of("rcs")[1]["l"], 1);

    // Every 20 s while the call runs, the same state again.
    const auto before = b.of("rcs").size();
    // The repeat needs no change(). The test asks for more reports than before, not an exact
    // number, so it does not depend on when the 20 s began.
    clock.advance(20000);
    EXPECT_GT(b.of("rcs").size(), before);
    EXPECT_EQ(b.of("rcs").back()["m"], 1);

    // The call ends: one ended report, and no more repeats.
    b.here.reset();
    b.change();
    clock.advance(150);
    EXPECT_EQ(b.of("rcs").back(), (Json{{"t", "rcs"}, {"d", stelvane::toStd(kHereDevice)}, {"e", 1}}));
    const auto ended = b.sent.size();
    // A minute is room for three repeats, and the extra change() with still no call must not bring
    // a second ended report. Only "rcs" is ruled out in the loop; other kinds may go.
    clock.advance(60000);
    b.change();
    clock.advance(150);
    for (size_t i = ended; i < b.sent.size(); ++i)
        EXPECT_NE(b.sent[i]["t"], "rcs") << stelvane::dumpJson(b.sent[i]).constData();
}

TEST(RemoteCallReports, AsksAtThreeAndTwelveSecondsAndAnswersAskingAtOnce) {
    stelvane::FakeClock clock;
    RemoteBench b;
    b.remote.watch();
    clock.advance(2999);
    EXPECT_TRUE(b.of("rcq").empty());
    clock.advance(1);
    EXPECT_EQ(b.of("rcq").size(), 1u);
    // 3000 + 9000 ms makes 12 s since watch(), the moment of the second ask.
    clock.advance(9000);
    EXPECT_EQ(b.of("rcq").size(), 2u);
    EXPECT_EQ(b.of("rcq")[0], (Json{{"t", "rcq"}, {"d", stelvane::toStd(kHereDevice)}}));

    // Nothing to report: an ask is not answered.
    EXPECT_TRUE(b.remote.received(Json{{"t", "rcq"}, {"d", stelvane::toStd(kThereDevice)}}, true));
    EXPECT_TRUE(b.of("rcs").empty());
    // No change() follows, so the answer below has to come from reading the call at the moment of
    // the ask.
    b.here = CallHere{remoteSpace("Hall"), false, false, false, 100};
    b.remote.received(Json{{"t", "rcq"}, {"d", stelvane::toStd(kThereDevice)}}, true);
    EXPECT_EQ(b.of("rcs").size(), 1u); // no 150 ms wait
}

TEST(RemoteCallWatching, ReportsAreReadKeptShownAndForgotten) {
    stelvane::FakeClock clock;
    RemoteBench b;
    b.remote.watch();
    const VoiceChannel hall = remoteSpace("Hall"), porch = remoteSpace("Porch");

    // Ignored: another account, no device, this device, an unreadable space.
    EXPECT_TRUE(b.remote.received(reportOf(hall), false));
    EXPECT_TRUE(b.remote.received(reportOf(hall, {}, QString()), true));
    EXPECT_TRUE(b.remote.received(reportOf(hall, {}, kHereDevice), true));
    EXPECT_TRUE(b.remote.received(Json{{"t", "rcs"}, {"d", stelvane::toStd(kThereDevice)}, {"c", "junk"}}, true));
    // A kind that is not remote control's is answered with false, unlike the ignored reports
    // above, which are still taken.
    EXPECT_FALSE(b.remote.received(Json{{"t", "call"}}, true));
    EXPECT_TRUE(b.remote.elsewhere().empty());

    // Without n and o: "other device" at 100.
    b.remote.received(reportOf(hall, Json{{"m", 1}, {"o", 37.9}}), true);
    ASSERT_EQ(b.remote.elsewhere().size(), 1u);
    EXPECT_EQ(b.remote.shown()->name, "other device");
    EXPECT_EQ(b.remote.shown()->volume, 37);
    EXPECT_TRUE(b.remote.shown()->muted);
    // A report replaces the former one as a whole: with no "o" the volume goes back to 100 instead
    // of staying 37, and an empty name counts as none.
    b.remote.received(reportOf(hall, Json{{"n", ""}}), true);
    EXPECT_EQ(b.remote.shown()->volume, 100);
    EXPECT_EQ(b.remote.shown()->name, "other device");

    // The same space as the call here: held, not shown.
    b.here = CallHere{hall, false, false, false, 100};
    // elsewhere() keeps what was reported, while shown() also weighs it against the call here each
    // time it is asked. That is why the entry can be shown again below once `here` is reset, with
    // no new report.
    EXPECT_EQ(b.remote.elsewhere().size(), 1u);
    EXPECT_FALSE(b.remote.shown());
    b.here.reset();

    // Hidden: the next report for that space stays hidden, another space shows.
    b.remote.hide(*b.remote.shown());
    b.remote.received(reportOf(hall), true);
    EXPECT_FALSE(b.remote.shown());
    // One device has one entry, so this report moves it from Hall to Porch. The move also ends the
    // hiding of Hall, which is why the next Hall report is shown.
    b.remote.received(reportOf(porch, Json{{"n", "Phone"}}), true);
    ASSERT_TRUE(b.remote.shown());
    EXPECT_EQ(b.remote.shown()->channel.seed, porch.seed);
    b.remote.received(reportOf(hall), true);
    EXPECT_TRUE(b.remote.shown()); // moved back: shows again

    // A device whose reports stop goes at the first sweep after 55 s.
    clock.advance(55000);
    EXPECT_EQ(b.remote.elsewhere().size(), 1u);
    clock.advance(10000);
    EXPECT_TRUE(b.remote.elsewhere().empty());

    // An ended report removes it at once.
    b.remote.received(reportOf(porch), true);
    ASSERT_EQ(b.remote.elsewhere().size(), 1u);
    // An ended report carries no space: the device id alone picks the entry to remove.
    b.remote.received(Json{{"t", "rcs"}, {"d", stelvane::toStd(kThereDevice)}, {"e", 1}}, true);
    EXPECT_TRUE(b.remote.elsewhere().empty());
}

TEST(RemoteCallCommands, TheTargetActsOnlyOnItsOwnCommandsWithinBounds) {
    RemoteBench b;
    // A null value leaves "v" out of the message altogether, which is how a command without a
    // value looks.
    auto command = [&](const char *c, Json v, const QString &to = kHereDevice) {
        Json body{{"t", "rcc"}, {"d", stelvane::toStd(kThereDevice)}, {"to", stelvane::toStd(to)}, {"c", c}};
        if (!v.is_null())
            body["v"] = v;
        return b.remote.received(body, true);
    };
    command("mute", true); // no call here: ignored
    EXPECT_TRUE(b.did.isEmpty());

    b.here = CallHere{remoteSpace("Hall"), false, false, false, 100};
    struct Case {
        const char *c;
        Json v;
        const char *did;
    };
    // Volume is held within 0 to 200 and cut to a whole number, so 250 gives 200 and 99.7 gives
    // 99. A text is not taken as a number, a missing mute value means off, and an unknown command
    // does nothing.
    const Case cases[] = {
        {"volume", 250, "volume 200"}, {"volume", -5, "volume 0"},  {"volume", 99.7, "volume 99"},
        {"volume", "80", nullptr},     {"mute", true, "mute 1"},    {"mute", Json(), "mute 0"},
        {"deafen", true, "deafen 1"},  {"shout", true, nullptr},
    };
    for (const Case &k : cases) {
        b.did.clear();
        command(k.c, k.v);
        EXPECT_EQ(b.did, k.did ? QStringList{k.did} : QStringList{}) << k.c << stelvane::dumpJson(k.v).constData();
    }
    b.did.clear();
    command("mute", true, kThereDevice); // meant for another device
    EXPECT_TRUE(b.did.isEmpty());
    // Comes last because it resets `here`, and without a call the target ignores commands, as the
    // first check shows.
    command("leave", Json());
    EXPECT_EQ(b.did, QStringList{"leave"});
}

TEST(RemoteCallCommands, AskingUpdatesTheCopyAtOnceAndSendsTheCommand) {
    RemoteBench b;
    const VoiceChannel hall = remoteSpace("Hall");
    b.remote.received(reportOf(hall, Json{{"l", 1}, {"m", 1}}), true);
    // A copy taken before the asks. It stays as it was, so each later check has to read shown()
    // again to see the updated entry.
    const RemoteCallState locked = *b.remote.shown();

    b.remote.ask(locked, "mute", false); // a locked microphone: the copy stays muted
    EXPECT_TRUE(b.remote.shown()->muted);
    // The command still goes out with false, although the copy here was left muted.
    EXPECT_EQ(b.of("rcc").back(), (Json{{"t", "rcc"}, {"d", stelvane::toStd(kHereDevice)},
                                        {"to", stelvane::toStd(kThereDevice)}, {"c", "mute"}, {"v", false}}));
    b.remote.ask(locked, "volume", 150);
    EXPECT_EQ(b.remote.shown()->volume, 150);
    EXPECT_EQ(b.of("rcc").back()["v"], 150);
    b.remote.ask(locked, "deafen", true);
    EXPECT_TRUE(b.remote.shown()->deafened);
    // The entry goes at once, without waiting for the other device's ended report, and so a new
    // report is needed before the move below.
    b.remote.ask(locked, "leave");
    EXPECT_FALSE(b.remote.shown());
    EXPECT_FALSE(b.of("rcc").back().contains("v"));

    // Moving it here: the report goes and the space is joined here.
    b.remote.received(reportOf(hall), true);
    waitFor(b.remote.switchHere(*b.remote.shown()));
    EXPECT_TRUE(b.remote.elsewhere().empty());
    EXPECT_EQ(b.joined, QStringList{"Hall"});
}

using call_testing::RemoteDevice;

// Two devices share one account and one own key, which puts them in the same own room on a real
// relay. The members' order matters: `account` and `ownKey` must be built before the devices that
// take them, and the relay outlives both devices.
class RemoteCallRelay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(callRelay.start());
        const QString url = callRelay.url;
        desk.start(url);
        phone.start(url);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return desk.inRoom() && phone.inRoom(); }, 15000));
        // Being in the room is not enough: each side must also have noticed the other before a
        // test starts to send.
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return desk.net.ownRoom()->siblings() && phone.net.ownRoom()->siblings(); }, 15000));
    }
    void TearDown() override {
        // The devices shut down while the relay still runs, so they can part from it in order.
        for (RemoteDevice *d : {&desk, &phone})
            waitFor(d->net.shutdown());
        callRelay.stop();
    }

    spaces_testing::SpacesPrefsScope prefs;
    call_testing::CallRelay callRelay;
    std::shared_ptr<stelvane::crypto::KeysSigner> account =
        std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    QByteArray ownKey = stelvane::crypto::NetCrypto::randomBytes(32);
    RemoteDevice desk{account, ownKey};
    RemoteDevice phone{account, ownKey};
};

TEST_F(RemoteCallRelay, TheOtherDeviceSeesTheCallAndWorksIt) {
    const VoiceChannel hall = remoteSpace("Hall");
    desk.here = CallHere{hall, false, false, false, 100};
    desk.remote->watch();
    phone.remote->watch();

    // The phone sees the desk's call, named by the desk.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return phone.remote->shown().has_value(); }, 15000));
    RemoteCallState there = *phone.remote->shown();
    EXPECT_EQ(there.device, desk.net.deviceId());
    EXPECT_EQ(there.channel.room(), hall.room());
    EXPECT_FALSE(there.muted);
    // The desk does not list its own call as one on another device.
    EXPECT_TRUE(desk.remote->elsewhere().empty());

    // Muted from the phone: the desk mutes, and its next report says so.
    phone.remote->ask(there, "mute", true);
    EXPECT_TRUE(phone.remote->shown()->muted);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return desk.did.contains("mute 1"); }, 15000));
    // ask() already set the phone's copy, so the desk's own state is what proves the command took
    // effect; both have to agree at the same moment.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return desk.here->muted && phone.remote->shown()->muted; }, 15000));

    // Left from the phone: the desk leaves and its ended report arrives.
    phone.remote->ask(there, "leave");
    EXPECT_FALSE(phone.remote->shown());
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return desk.did.contains("leave"); }, 15000));
    EXPECT_FALSE(desk.here);
    // The phone dropped the entry by itself when asking. Half a second of watching checks that
    // nothing arriving late from the desk brings it back.
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return phone.remote->shown().has_value(); }, 500));
}

} // namespace
} // namespace quorvel
