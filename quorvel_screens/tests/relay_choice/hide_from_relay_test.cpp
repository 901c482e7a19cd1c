// "Hide it from your relay too" over a real way out: a hop asked of a relay
// door on loopback, Tor on a fake engine, and the IP mask switch.

#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/spinner.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_screens/settings/hide_from_relay.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/tests/net_switch/fake_carrier.h"
#include "quorvel_messaging/tests/net_switch/memory_prefs.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"
#include "stelvane_base/web/http_server.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <deque>

namespace quorvel::network {
namespace {

using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

// Answers GET /hop on loopback.
struct HideHopDoor {
    stelvane::web::HttpServer server;
    // The default answer names no relay in its "to" list. A test that wants the hop accepted puts
    // the tunnel's own relay host there before it asks.
    QByteArray answer = R"({"hop":true,"to":[]})";
    // Counts requests as they arrive, so a test can tell a fresh check from a remembered answer,
    // or show that opening the box asked nothing.
    int asked = 0;
    HideHopDoor() {
        server.listen();
        // The path is not looked at: whatever request arrives gets the current answer. The handler
        // reads it through this at request time, so a test may change answer after the door is
        // listening, but the door must stay where it was built.
        QObject::connect(&server, &stelvane::web::HttpServer::request, &server, [this](stelvane::web::HttpExchange *x) {
            ++asked;
            x->respond(stelvane::web::HttpResponse::json(200, answer));
        });
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(server.port()); }
};

// A bridge that opens no socket: it reports a fixed port and no problem, so what decides a hop
// test is the door's answer.
struct HideBridge : HopBridge {
    quint16 port() const override { return 4321; }
    std::optional<QString> problem() const override { return std::nullopt; }
    void setTwoHops(bool) override {}
    QCoro::Task<void> close() override { co_return; }
};

// What a test sets and reads for its Tor engine. The tunnel owns the engine through a unique_ptr,
// so the test steers it from outside through this struct, which the engine reads on each call to
// state() and progress().
struct HideTorDial {
    TorState state = TorState::starting;
    int progress = 0;
    int opened = 0;
};

struct HideTor : TorEngine {
    HideTorDial *dial;
    explicit HideTor(HideTorDial *d) : dial(d) {}
    // Ends without waiting, while dial->state may still be starting. That lets a test have Tor
    // chosen first and move the progress or the failure afterwards.
    QCoro::Task<quint16> start() override { co_return quint16(9150); }
    TorState state() const override { return dial->state; }
    int progress() const override { return dial->progress; }
    QString problem() const override { return {}; }
    void stop() override {}
};

class HideFromRelay : public ::testing::Test {
protected:
    void SetUp() override {
        phone.setCalls(std::make_shared<MemoryPrefs>());
        phone.setStandalone(true);
        // Both makers are replaced before useForApp runs, so a bridge or engine the tunnel opens
        // from then on is one of the fakes.
        tunnel.openBridge = [](QString, bool) -> std::unique_ptr<HopBridge> { return std::make_unique<HideBridge>(); };
        tunnel.openTor = [this]() -> std::unique_ptr<TorEngine> {
            ++dial.opened;
            return std::make_unique<HideTor>(&dial);
        };
        waitFor(tunnel.useForApp(&state));
        toasts = ui.add(new brisomar::BrisomarToastProvider(place = new QWidget));
        place->setLayout(new QVBoxLayout);
        ui.show();
    }
    // tor is what the section hears when it asks whether a Tor engine exists. It is captured by
    // value, since the parameter is gone once make returns.
    HideFromRelaySection *make(bool tor = true) {
        auto *s = new HideFromRelaySection(&tunnel, [tor] { return tor; });
        place->layout()->addWidget(s);
        QApplication::processEvents();
        return s;
    }
    // Looks the row up afresh on each call, since a rebuild may replace the widgets. The result is
    // null when the row isn't shown, which the tests use to check that one is gone.
    kit::SettingRow *row(HideFromRelaySection *s, const char *key) {
        return s->findChild<kit::SettingRow *>(QString::fromUtf8(key));
    }
    QString toast() const { return toasts->current() ? toasts->current()->message : QString(); }

    brisomar::testing::Themed ui;
    QWidget *place = nullptr;
    brisomar::BrisomarToastProvider *toasts = nullptr;
    Sms phone;
    // Built on phone, so phone has to stay declared above it.
    AppState state{phone};
    Tunnel tunnel;
    HideTorDial dial;
};

TEST(HideFromRelayWords, ProblemSentencesAndTheIpMaskTexts) {
    const char *known[] = {"Type a relay's address, like relay.example.com.", "That relay doesn't carry hops.",
                           "Tor isn't in this build of Stelvane.", "Tor couldn't be set up"};
    for (const char *s : known)
        EXPECT_EQ(tunnelSays(QString::fromUtf8(s)), QString::fromUtf8(s));
    // Anything else is shown as it came, in English.
    EXPECT_EQ(tunnelSays(QStringLiteral("The socket closed")), QStringLiteral("The socket closed"));
    EXPECT_TRUE(ipMaskHint().startsWith(QStringLiteral("Calls and direct links with friends go through the relay")));
    EXPECT_TRUE(ipMaskFooter().endsWith(QStringLiteral("a VPN hides it from that too.")));
    const auto found = HideFromRelaySection::findable();
    ASSERT_EQ(found.size(), 4);
    EXPECT_EQ(found[0].first, QStringLiteral("Hide it from your relay too"));
    EXPECT_EQ(found[1].second, QStringLiteral("Quickest. Your relay sees your address."));
}

TEST_F(HideFromRelay, AHopIsTypedCheckedAndThenChosenAtOnceWhenStored) {
    HideHopDoor door;
    // The hop carries to the relay in use.
    door.answer = QByteArray(R"({"hop":true,"to":[")") + tunnel.relayHost().toUtf8() + R"("]})";
    HideFromRelaySection *s = make();
    EXPECT_FALSE(s->findChild<QWidget *>(QStringLiteral("tunnel-hop-box")));
    ASSERT_TRUE(row(s, "tunnel-off")->row().extra); // the mark of the way in use
    // Nothing stored: the hop row only opens the box.
    row(s, "tunnel-hop")->row().onPress();
    // Opening the box is a separate state from asking: editing() turns true while busy() stays
    // empty and the door's count stays 0.
    EXPECT_TRUE(s->editing());
    EXPECT_FALSE(s->busy());
    ASSERT_TRUE(s->findChild<QWidget *>(QStringLiteral("tunnel-hop-box")));
    EXPECT_EQ(door.asked, 0);

    s->hopField()->controller()->setValue(door.address());
    row(s, "tunnel-hop-use")->row().onPress();
    // While the hop is asked: no mark on its row, a spinner on the use row,
    // and no other choice starts.
    EXPECT_EQ(s->busy(), TunnelWay::hop);
    EXPECT_EQ(row(s, "tunnel-hop-use")->row().title, QStringLiteral("Checking it answers\u2026"));
    EXPECT_TRUE(qobject_cast<kit::QuorvelSpinner *>(row(s, "tunnel-hop-use")->row().extra));
    EXPECT_FALSE(row(s, "tunnel-hop")->row().extra);
    // A second choice during the check is dropped, not queued: the engine count is still 0 here,
    // and the way ends as hop below.
    s->choose(TunnelWay::tor);
    EXPECT_EQ(dial.opened, 0);

    // The door is served from this process's event loop, which pumpUntil keeps turning until the
    // check ends.
    ASSERT_TRUE(pumpUntil([&] { return !s->busy(); }));
    EXPECT_EQ(tunnel.way(), TunnelWay::hop) << s->shownProblem().value_or(QString()).toStdString();
    EXPECT_FALSE(s->editing());
    EXPECT_FALSE(s->shownProblem());
    EXPECT_EQ(toast(), QStringLiteral("Going through another relay"));
    EXPECT_TRUE(row(s, "tunnel-two-hops"));
    auto *status = s->findChild<QLabel *>(QStringLiteral("tunnel-hop-status"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text(), QStringLiteral("Going through ") + door.address());

    // Back to no hiding, then the hop row goes through the stored hop at once.
    row(s, "tunnel-off")->row().onPress();
    // Waits for both conditions: busy() alone could be read as finished before the way has moved
    // to off.
    ASSERT_TRUE(pumpUntil([&] { return !s->busy() && tunnel.way() == TunnelWay::off; }));
    EXPECT_EQ(toast(), QStringLiteral("Your relay sees your address again"));
    EXPECT_FALSE(row(s, "tunnel-two-hops"));
    // The count so far is kept as a base, so the test rests on the stored hop being asked again
    // and not on how many requests one check makes.
    const int asked = door.asked;
    row(s, "tunnel-hop")->row().onPress();
    EXPECT_EQ(s->busy(), TunnelWay::hop);
    ASSERT_TRUE(pumpUntil([&] { return !s->busy(); }));
    EXPECT_EQ(tunnel.way(), TunnelWay::hop);
    EXPECT_GT(door.asked, asked); // the stored hop, asked again
    EXPECT_FALSE(s->editing());
}

TEST_F(HideFromRelay, ARefusedHopShowsItsSentenceInTheBox) {
    HideHopDoor door;
    door.answer = R"({"hop":false})";
    HideFromRelaySection *s = make();
    row(s, "tunnel-hop")->row().onPress();
    s->hopField()->controller()->setValue(door.address());
    row(s, "tunnel-hop-use")->row().onPress();
    ASSERT_TRUE(pumpUntil([&] { return !s->busy(); }));
    EXPECT_EQ(tunnel.way(), TunnelWay::off);
    EXPECT_EQ(s->shownProblem(), QStringLiteral("That relay doesn't carry hops."));
    // Shown in the box while typing, in the danger colour.
    auto *box = s->findChild<QWidget *>(QStringLiteral("tunnel-hop-box"));
    ASSERT_TRUE(box);
    auto *problem = box->findChild<QLabel *>(QStringLiteral("tunnel-problem"));
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->property("bad").toBool());
    // Counted over the whole section: the sentence stands in the box and isn't repeated elsewhere
    // in the section.
    EXPECT_EQ(s->findChildren<QLabel *>(QStringLiteral("tunnel-problem")).size(), 1);
}

TEST_F(HideFromRelay, TorStartsWithItsProgressAndFailsInTheDangerColour) {
    HideFromRelaySection *s = make();
    row(s, "tunnel-tor")->row().onPress();
    ASSERT_TRUE(pumpUntil([&] { return !s->busy(); }));
    EXPECT_EQ(toast(), QStringLiteral("Going through Tor"));
    // The dial sends no signal, so the test calls rebuild() to have the engine read again: 40 here
    // becomes "40%" in the line.
    dial.progress = 40;
    s->rebuild();
    auto *line = s->findChild<QLabel *>(QStringLiteral("tunnel-tor-status"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), QStringLiteral("Finding a way into Tor\u2026 40%"));
    EXPECT_FALSE(line->property("bad").toBool());
    EXPECT_FALSE(row(s, "tunnel-tor")->row().onPress); // the way in use is not chosen again
    // progress is still 40 at this point, so this also shows that the failed state takes the place
    // of the percentage.
    dial.state = TorState::failed;
    s->rebuild();
    line = s->findChild<QLabel *>(QStringLiteral("tunnel-tor-status"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), QStringLiteral("Tor couldn't find its way into the network."));
    EXPECT_TRUE(line->property("bad").toBool());
}

TEST_F(HideFromRelay, WithoutTheTorEngineTheRowSaysSoAndDoesNothing) {
    HideFromRelaySection *s = make(false);
    kit::SettingRow *tor = row(s, "tunnel-tor");
    ASSERT_TRUE(tor);
    EXPECT_EQ(tor->row().subtitle, QStringLiteral("Not in Stelvane on this device yet."));
    EXPECT_TRUE(tor->row().disabled);
    EXPECT_FALSE(tor->row().onPress);
    EXPECT_EQ(dial.opened, 0);
}

TEST_F(HideFromRelay, TheIpMaskSwitchStoresAndToastsBothWays) {
    Net net;
    // The mask is the network's preference; it is read from the settings store.
    NetSetup setup;
    setup.signer = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    setup.peers = []() -> QCoro::Task<std::vector<Peer>> { co_return std::vector<Peer>{}; };
    // Takes the place of the real relay carrier, so starting the network makes no connection to a
    // relay.
    setup.hubMaker = [](const QString &, std::shared_ptr<stelvane::crypto::NetSigner> sig, QObject *parent) {
        return new quorvel::testing::FakeCarrier(QStringLiteral("hub"), CarrierTraits::hub(), sig->id(), parent);
    };
    waitFor(net.start(&state, std::move(setup)));
    ASSERT_TRUE(net.started());
    QWidget *section = ipMaskSection(net);
    place->layout()->addWidget(section);
    auto *toggle = section->findChild<brisomar::BrisomarSwitch *>(QStringLiteral("ip-mask-switch"));
    ASSERT_TRUE(toggle);
    setIpMask(toggle, net, true);
    EXPECT_TRUE(net.helpersOnly());
    EXPECT_EQ(toast(), QStringLiteral("Your IP address is masked"));
    setIpMask(toggle, net, false);
    EXPECT_FALSE(net.helpersOnly());
    // Turning the mask off stores the word "off" and doesn't clear the key: a cleared key would
    // give the empty fallback passed here.
    EXPECT_EQ(state.choice(QStringLiteral("p2p_helpers_only"), QString()), QStringLiteral("off"));
    EXPECT_EQ(toast(), QStringLiteral("Your IP address is no longer masked"));
    // net is a local, so its shutdown has to finish before the test returns and destroys it.
    waitFor(net.shutdown());
}

} // namespace
} // namespace quorvel::network
