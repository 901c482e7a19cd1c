// The "Relay server" page over a started network: its words, the address
// field against a door that answers wrongly and the project's relay on
// loopback, and the pass phrase box against a relay that asks for one.

#include "quorvel_messaging/tests/relay_choice/relay_fakes.h"

#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circle_fallback.h"
#include "quorvel_messaging/net/added_relays.h"
#include "quorvel_messaging/net/relay_seat.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/relay_choice.h"
#include "quorvel_screens/settings/relay_page.h"
#include "quorvel_screens/settings/settings_tree.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/tests/net_switch/fake_carrier.h"
#include "quorvel_messaging/tests/net_switch/memory_prefs.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/hub/hub_listener.h"
#include "quorvel_relay/wire_budget.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_crypto/net_crypto.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quorvel::network {
namespace {

using quorvel::testing::FakeCarrier;
using quorvel::testing::FakeDoor;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

// The project's relay on loopback, with a pass phrase when given one.
struct PageRelay {
    // Declared first so that it is destroyed last: the hub is handed a bare pointer to it in its
    // options.
    std::unique_ptr<quorvel::relay::WireBudget> budget =
        std::make_unique<quorvel::relay::WireBudget>(nullptr, 16777216, 4194304);
    std::unique_ptr<quorvel::relay::Hub> hub;
    std::unique_ptr<quorvel::relay::HubListener> listener;

    explicit PageRelay(const QString &pass = {}) {
        quorvel::relay::HubOptions options;
        options.wireBudget = budget.get();
        options.relayId = QStringLiteral("00112233445566778899aabbccddeeff");
        options.passPhrase = pass;
        hub = std::make_unique<quorvel::relay::Hub>(std::move(options));
        // The order matters: the hub runs before the listener is given it, so a client that
        // connects meets a hub already started.
        hub->start();
        listener = std::make_unique<quorvel::relay::HubListener>(hub.get());
        // Port 0 lets the system pick a free one, which url() then reads back from the listener.
        // EXPECT is used because an ASSERT returns from the function, which a constructor doesn't
        // allow.
        EXPECT_TRUE(listener->listen(QHostAddress::LocalHost, 0));
    }
    // Undoes the constructor in reverse. The listener was given a bare pointer to the hub, so it
    // goes first, while the hub is still running.
    ~PageRelay() {
        listener.reset();
        hub->stop();
    }
    QString url() const { return QStringLiteral("ws://127.0.0.1:%1/hub").arg(listener->port()); }
};

// A relay carrier whose state the test sets.
class StateCarrier : public FakeCarrier {
public:
    using FakeCarrier::FakeCarrier;
    // Overrides the problem text alone. hubLine shows it in place of the state's words as long as
    // said holds a value and the route is switched on.
    std::optional<QString> problem() const override { return said; }
    void set(CarrierState s) { setState(s); }
    std::optional<QString> said;
};

QString textOf(QWidget *page, const char *key) {
    if (auto *l = page->findChild<QLabel *>(QString::fromUtf8(key)))
        return l->text();
    return QStringLiteral("<none>");
}

QString titleOf(QWidget *page, const char *key) {
    auto *r = page->findChild<kit::SettingRow *>(QString::fromUtf8(key));
    return r ? r->row().title : QStringLiteral("<none>");
}

class RelayPage : public ::testing::Test {
protected:
    void SetUp() override {
        phone.setCalls(std::make_shared<MemoryPrefs>());
        phone.setStandalone(true);
        toasts = ui.add(new brisomar::BrisomarToastProvider(place = new QWidget));
        place->setLayout(new QVBoxLayout);
        ui.show();
    }
    void TearDown() override {
        // Runs after a failed ASSERT too, so a network left running by a test that stopped early
        // is still shut down before the members go.
        if (net.started())
            waitFor(net.shutdown());
        // The home relay is static to Net and would carry over into later tests. homeBefore stays
        // null unless a test changed it, so the others leave it alone.
        if (!homeBefore.isNull())
            Net::setHomeHub(homeBefore);
    }
    // fake: a relay carrier of the test's; else the real one.
    void start(bool fake) {
        NetSetup s;
        s.signer = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
        s.peers = []() -> QCoro::Task<std::vector<Peer>> { co_return std::vector<Peer>{}; };
        if (fake)
            s.hubMaker = [this](const QString &, std::shared_ptr<stelvane::crypto::NetSigner> sig, QObject *parent) {
                hub = new StateCarrier(QStringLiteral("hub"), CarrierTraits::hub(), sig->id(), parent);
                return hub.data();
            };
        waitFor(net.start(&state, std::move(s)));
        ASSERT_TRUE(net.started());
        settings_screens::SettingsServices services;
        services.state = &state;
        services.net = &net;
        // Built once the network runs. The model is declared after state and net, so it is
        // destroyed before the two it points to.
        model = std::make_unique<settings_screens::SettingsModel>(services);
    }
    // Builds the page into place again, as the settings page does.
    void build() {
        // The old widgets are kept until the new page stands, and deleted after that. A field
        // whose check is running has to outlive the rebuild:
        // CheckItAndUseItChecksOnceAndLeavesTypingAlone compares the pointers. Deleting the old
        // page first would leave nothing to carry over.
        const QList<QWidget *> old = shown;
        shown = routesRelayPage(place, *model);
        for (QWidget *w : shown)
            place->layout()->addWidget(w);
        qDeleteAll(old);
        QApplication::processEvents();
    }
    RelayAddressField *field() { return place->findChild<RelayAddressField *>(QStringLiteral("relay-address-box")); }
    void type(const QString &text) { field()->input()->controller()->setValue(text); }

    brisomar::testing::Themed ui;
    QWidget *place = nullptr;
    brisomar::BrisomarToastProvider *toasts = nullptr;
    Sms phone;
    AppState state{phone};
    Net net;
    QPointer<StateCarrier> hub;
    std::unique_ptr<settings_screens::SettingsModel> model;
    QList<QWidget *> shown;
    QString homeBefore;
};

TEST(RelayPageWords, PassStates) {
    const std::pair<std::optional<QString>, const char *> cases[] = {
        {QStringLiteral("busy"),
         "Too many wrong pass phrases were given to this relay lately. It is asked again in a while."},
        {QStringLiteral("wrong"), "The pass phrase given isn't this relay's."},
        {QStringLiteral("needed"), "This relay asks for a pass phrase: whoever runs it can give it to you."},
        {std::nullopt, "This relay asks for a pass phrase: whoever runs it can give it to you."},
    };
    for (const auto &[state, words] : cases) {
        EXPECT_EQ(passWords(state), QString::fromUtf8(words));
        // Unset and "needed" share one sentence and don't count as trouble; "busy" and "wrong" do.
        // For "wrong" the right side is true, so passTroubled has to be true as well.
        EXPECT_EQ(passTroubled(state), state == u"busy" || state == u"wrong");
    }
}

TEST_F(RelayPage, TheRelayInUseItsLineAndTheWayBack) {
    start(true);
    // The relay route's line follows its switch and carrier.
    const std::pair<CarrierState, const char *> lines[] = {
        {CarrierState::off, "connects when something needs it"},
        {CarrierState::connecting, "connecting\u2026"},
        {CarrierState::up, "connected"},
        {CarrierState::down, "not reachable now"},
    };
    for (const auto &[s, words] : lines) {
        hub->set(s);
        EXPECT_EQ(hubLine(net), QString::fromUtf8(words));
    }
    // The state is still down from the loop's last round, so this shows the carrier's own sentence
    // winning over "not reachable now".
    hub->said = QStringLiteral("Couldn't connect: refused");
    EXPECT_EQ(hubLine(net), QStringLiteral("Couldn't connect: refused"));
    // said is still set here: a route that is switched off says so ahead of its carrier's problem.
    net.switchboard()->switchOff(QStringLiteral("hub"));
    EXPECT_EQ(hubLine(net), QStringLiteral("switched off above"));
    net.switchboard()->switchOn(QStringLiteral("hub"));
    hub->said.reset();
    hub->set(CarrierState::up);

    // On the default relay: no address, the network's relay named, no way back.
    build();
    EXPECT_EQ(field()->input()->text(), QString());
    EXPECT_EQ(titleOf(place, "relay-in-use"), relay_choice::relayInUseWords(Net::homeHub()));
    EXPECT_EQ(titleOf(place, "relay-use-default"), QStringLiteral("<none>"));
    EXPECT_EQ(titleOf(place, "relay-talks"), QStringLiteral("Doesn't pass messages to other relays"));

    // On a relay of the user's own, the way back is offered.
    PageRelay relay;
    const UseRelayResult used = waitFor(net.useRelay(relay.url()));
    ASSERT_FALSE(used.problem) << used.problem.value_or(QString()).toStdString();
    build();
    EXPECT_EQ(field()->input()->text(), relay.url());
    EXPECT_EQ(titleOf(place, "relay-in-use"), relay_choice::relayInUseWords(relay.url()));
    EXPECT_EQ(titleOf(place, "relay-use-default"), QStringLiteral("Go back to Stelvane's relay"));
}

TEST_F(RelayPage, CheckItAndUseItChecksOnceAndLeavesTypingAlone) {
    start(true);
    // Stores an empty address on purpose. Further down the key is read with the fallback "unset",
    // so an empty answer shows that the key is still there and was not rewritten by the failed
    // check.
    state.set(QStringLiteral("net_hub"), QString());
    build();
    RelayAddressField *kept = field();

    // A door that answers in binary is no relay: nothing moves.
    FakeDoor door([](stelvane::web::WebSocket *ws) { ws->sendBinary("\x01\x02"); });
    type(door.url());
    kept->use();
    EXPECT_TRUE(kept->busy());
    kept->use(); // a second press while the check runs does nothing
    build();     // and the page made again keeps the field, busy
    ASSERT_EQ(field(), kept);
    EXPECT_TRUE(kept->busy());
    EXPECT_EQ(titleOf(place, "relay-check-and-use"), QStringLiteral("Checking it answers\u2026"));
    ASSERT_TRUE(pumpUntil([&] { return !kept->busy(); }, 20000));
    // Two presses and one rebuild led to a single connection. A second socket here would mean that
    // a press during the check had started another.
    EXPECT_EQ(door.sockets.size(), 1u);
    EXPECT_EQ(kept->problem(), QStringLiteral("A server answered there, but not as a Stelvane relay."));
    EXPECT_EQ(textOf(place, "relay-problem"), *kept->problem());
    EXPECT_EQ(state.choice(QStringLiteral("net_hub"), QStringLiteral("unset")), QString());
    EXPECT_EQ(field()->input()->text(), door.url());

    // The project's relay passes; the user's say comes, and the move toasts.
    PageRelay relay;
    int asked = 0;
    kept->setDecide([&](QString, RelayCheck) -> QCoro::Task<Net::RelayDecision> {
        ++asked;
        co_return Net::RelayDecision{std::nullopt, true};
    });
    type(relay.url());
    kept->use();
    ASSERT_TRUE(pumpUntil([&] { return !kept->busy(); }, 20000));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(kept->problem());
    EXPECT_EQ(net.hubUrl(), relay.url());
    ASSERT_TRUE(toasts->current());
    EXPECT_EQ(toasts->current()->message, QStringLiteral("Using ") + relay_choice::relayInUseWords(relay.url()));

    // Moving elsewhere while the user typed something else leaves it alone;
    // with the field as it was shown, it follows.
    type(QStringLiteral("wss://mine.example.org/hub"));
    // An empty address asks for the default relay, as onDefaultHub() confirms below. Both
    // callbacks answer yes at once, so the move isn't held up by a question.
    waitFor(net.useRelay(QString(), [](QString) -> QCoro::Task<bool> { co_return true; },
                         [](QString, RelayCheck) -> QCoro::Task<Net::RelayDecision> {
                             co_return Net::RelayDecision{std::nullopt, true};
                         }));
    ASSERT_TRUE(net.onDefaultHub());
    EXPECT_EQ(field()->input()->text(), QStringLiteral("wss://mine.example.org/hub"));
    waitFor(net.useRelay(relay.url(), [](QString) -> QCoro::Task<bool> { co_return true; },
                         [](QString, RelayCheck) -> QCoro::Task<Net::RelayDecision> {
                             co_return Net::RelayDecision{std::nullopt, true};
                         }));
    type(QString());
    waitFor(net.useRelay(QString()));
    EXPECT_EQ(field()->input()->text(), QString()); // "" was shown and is still there
}

// The relay in use is named in the table's words, its host put in after the
// look-up: as the row's title and in the toast of a move.
TEST_F(RelayPage, TheRelayInUseIsNamedInTheTablesWords) {
    start(true);
    state.set(QStringLiteral("net_hub"), QString());
    // The keys hold their placeholders, which is what the test turns on. With the host put in
    // before the look-up, the text would no longer match a key and would come out in English.
    const QHash<QString, QString> table{
        {QStringLiteral("Your own relay: {name}"), QStringLiteral("Eigenes Relais: {name}")},
        {QStringLiteral("Using {relay}"), QStringLiteral("In Gebrauch: {relay}")},
    };
    // A text that isn't in the table comes back as it is. The translator holds table by reference,
    // so table has to outlive it: untranslated is declared later and therefore clears the
    // translator first.
    stelvane::words::setTranslator([&](const QString &text) { return table.value(text, text); });
    struct Untranslated {
        // Runs on the way out of a failed ASSERT as well, so the translator doesn't leak into
        // later tests.
        ~Untranslated() { stelvane::words::setTranslator({}); }
    } untranslated;
    build();
    PageRelay relay;
    const QString host = QStringLiteral("127.0.0.1:%1").arg(relay.listener->port());
    field()->setDecide([](QString, RelayCheck) -> QCoro::Task<Net::RelayDecision> {
        co_return Net::RelayDecision{std::nullopt, true};
    });
    type(relay.url());
    field()->use();
    ASSERT_TRUE(pumpUntil([&] { return !field()->busy(); }, 20000));
    ASSERT_EQ(net.hubUrl(), relay.url());
    ASSERT_TRUE(toasts->current());
    EXPECT_EQ(toasts->current()->message.toStdString(), ("In Gebrauch: Eigenes Relais: " + host).toStdString());
    build();
    auto *inUse = place->findChild<kit::SettingRow *>(QStringLiteral("relay-in-use"));
    ASSERT_TRUE(inUse);
    EXPECT_EQ(inUse->titleLabel()->text().toStdString(), ("Eigenes Relais: " + host).toStdString());
}

TEST_F(RelayPage, ThePassPhraseBoxSaysWrongThenSignsInAndNothingIsLogged) {
    PageRelay relay(QStringLiteral("open sesame"));
    // Saved before the change, so that TearDown can put it back. setHomeHub comes before start(),
    // so the network goes to this relay from the beginning.
    homeBefore = Net::homeHub();
    Net::setHomeHub(relay.url());
    stelvane::LogCapture log;
    QStringList qtLines;
    // The Qt message handler is a plain function pointer, so its lambda can't capture. The static
    // pointer gives it the list, and a null one makes it drop the line.
    static QStringList *seen = nullptr;
    seen = &qtLines;
    const QtMessageHandler before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
        if (seen)
            seen->append(m);
    });
    start(false);
    auto *carrier = qobject_cast<HubCarrier *>(net.hub());
    ASSERT_TRUE(carrier);
    // The relay connects when something needs it, so the test states a need; without it the wait
    // for passState() would run out.
    waitFor(net.want(QStringLiteral("test"), true));
    ASSERT_TRUE(pumpUntil([&] { return carrier->passState().has_value(); }, 20000));
    build();
    EXPECT_EQ(textOf(place, "relay-pass-why"),
              QStringLiteral("This relay asks for a pass phrase: whoever runs it can give it to you."));

    auto *box = place->findChild<RelayPassBox *>(QStringLiteral("relay-pass-box"));
    ASSERT_TRUE(box);
    box->input()->controller()->setValue(QStringLiteral("  guess  "));
    box->tryPass();
    ASSERT_TRUE(pumpUntil([&] { return carrier->passState() == QStringLiteral("wrong"); }, 20000));
    build();
    EXPECT_EQ(textOf(place, "relay-pass-why"), QStringLiteral("The pass phrase given isn't this relay's."));
    EXPECT_EQ(box->input()->text(), QString());

    box = place->findChild<RelayPassBox *>(QStringLiteral("relay-pass-box"));
    ASSERT_TRUE(box);
    box->input()->controller()->setValue(QStringLiteral("open sesame"));
    box->tryPass();
    ASSERT_TRUE(pumpUntil([&] { return carrier->state() == CarrierState::up; }, 20000));
    build();
    EXPECT_FALSE(place->findChild<RelayPassBox *>(QStringLiteral("relay-pass-box")));
    EXPECT_EQ(titleOf(place, "relay-in-use").isEmpty(), false);

    // The handler goes back and seen is cleared before qtLines goes out of scope, since a later
    // message would be added to a dead list.
    qInstallMessageHandler(before);
    seen = nullptr;
    // Both channels are joined, the app's own log and Qt's messages, so a phrase let out through
    // either one is found.
    const QStringList lines = log.lines() + qtLines;
    EXPECT_FALSE(lines.isEmpty()); // the sign-ins were logged, without the phrases
    for (const QString &line : lines) {
        EXPECT_FALSE(line.contains(QStringLiteral("sesame"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("guess"))) << line.toStdString();
    }
}

TEST(RelayPageWords, AddedRelayLines) {
    AddedRelayStatus fast;
    fast.answers = true;
    fast.ms = 42;
    fast.linked = true;
    AddedRelayStatus slow;
    slow.answers = true;
    AddedRelayStatus gone;
    const std::tuple<std::optional<AddedRelayStatus>, bool, const char *> cases[] = {
        {std::nullopt, false, "Asking\u2026"},
        {std::nullopt, true, "In use \u00b7 Asking\u2026"},
        {fast, true, "In use \u00b7 Answers in 42 ms \u00b7 Linked with other relays"},
        {slow, false, "Not linked with other relays"},
        {gone, false, "Not answering"},
    };
    for (const auto &[status, inUse, words] : cases)
        EXPECT_EQ(addedRelayWords(status, inUse), QString::fromUtf8(words)) << words;
}

TEST_F(RelayPage, AddedRelaysAddUseAndTheCircleRelays) {
    start(true);
    QString list;
    int checks = 0;
    // The list is read and written through two functions over a local string, so nothing is stored
    // outside the test. The third is the check, which decides by the address: one with "refuses"
    // in it fails, others pass in 17 ms.
    AddedRelays added([&] { return list; }, [&](const QString &l) { list = l; },
                      [&](QString address) -> QCoro::Task<RelayCheck> {
                          ++checks;
                          if (address.contains(u"refuses"))
                              co_return RelayCheck::failed(QStringLiteral("Couldn't connect: refused"));
                          RelayCheck ok;
                          ok.tookMs = 17;
                          co_return ok;
                      });
    auto *box = new AddedRelaysBox(&added, &net);
    place->layout()->addWidget(box);
    EXPECT_TRUE(added.watched()); // shown, it keeps them checked

    // Nothing typed: nothing asked, the last problem stays.
    box->input()->controller()->setValue(QStringLiteral("   "));
    box->add();
    EXPECT_EQ(checks, 0);
    EXPECT_FALSE(box->adding());

    box->input()->controller()->setValue(QStringLiteral("wss://refuses.example.org/hub"));
    box->add();
    ASSERT_TRUE(pumpUntil([&] { return !box->adding(); }, 5000));
    EXPECT_EQ(box->problem(), QStringLiteral("Couldn't connect: refused"));
    EXPECT_EQ(box->input()->text(), QStringLiteral("wss://refuses.example.org/hub"));
    box->input()->controller()->setValue(QString());
    box->add();
    EXPECT_EQ(box->problem(), QStringLiteral("Couldn't connect: refused"));

    box->input()->controller()->setValue(QStringLiteral("wss://answers.example.org/hub"));
    box->add();
    ASSERT_TRUE(pumpUntil([&] { return !box->adding(); }, 5000));
    EXPECT_FALSE(box->problem());
    EXPECT_EQ(box->input()->text(), QString());
    ASSERT_TRUE(toasts->current());
    EXPECT_EQ(toasts->current()->message, QStringLiteral("Relay added"));
    ASSERT_EQ(added.urls().size(), 1);
    // The address is taken from the list, not from what was typed, because the row is named after
    // the stored form.
    const QString url = added.urls().first();
    auto *rowOf = box->findChild<kit::SettingRow *>(QStringLiteral("added-relay-") + url);
    ASSERT_TRUE(rowOf);
    EXPECT_EQ(rowOf->row().title, AddedRelays::hostOf(url));
    EXPECT_EQ(rowOf->row().subtitle, addedRelayWords(added.statusOf(url), false));
    EXPECT_TRUE(rowOf->row().onPress);

    // The relay in use: "In use" first, the check mark, no press.
    state.set(QStringLiteral("net_hub"), url);
    // net_hub was written straight to the settings, past useRelay, so the signal is sent by hand
    // to make the box draw its rows again.
    Q_EMIT net.changed();
    rowOf = box->findChild<kit::SettingRow *>(QStringLiteral("added-relay-") + url);
    ASSERT_TRUE(rowOf);
    EXPECT_TRUE(rowOf->row().subtitle.startsWith(QStringLiteral("In use \u00b7 ")));
    EXPECT_TRUE(*rowOf->row().icon == stelvane::icons::lucide::circleCheck);
    EXPECT_FALSE(rowOf->row().onPress);
    // Deleting the box ends the watching. It also has to go before added does, since added is a
    // local and the box holds a pointer to it.
    delete box;
    EXPECT_FALSE(added.watched());

    // A circle on its own relays shows by the record's name, and goes with it.
    CircleFallback fallback(RelaySeat::of(net), nullptr);
    // No circle on its own relays gives a null section, not an empty one, so a caller has to test
    // the pointer.
    EXPECT_FALSE(circleRelaysSection(&fallback));
    state.set(QStringLiteral("net_circle_fallback"),
              QStringLiteral(R"({"circle":"c1","name":"<b>Hikers</b>","from":"","to":"wss://c.example.org/hub"})"));
    fallback.restore(&state);
    std::unique_ptr<QWidget> circles(circleRelaysSection(&fallback));
    ASSERT_TRUE(circles);
    // The tags in the name have to come through as plain characters: the row's title holds them
    // just as the record does.
    EXPECT_EQ(titleOf(circles.get(), "relay-circle-fallback"), QStringLiteral("On <b>Hikers</b>'s relays"));
    state.set(QStringLiteral("net_circle_fallback"), QString());
    fallback.restore(&state);
    EXPECT_FALSE(circleRelaysSection(&fallback));
}

// The refusal of an add and the problem of a switch are the network's own
// sentences: the box says them in the interface's language.
TEST_F(RelayPage, AddedRelaysSayTheirProblemsInTheInterfacesLanguage) {
    start(true);
    QString list;
    AddedRelays added([&] { return list; }, [&](const QString &l) { list = l; },
                      [&](QString address) -> QCoro::Task<RelayCheck> {
                          if (address.contains(u"refuses"))
                              co_return RelayCheck::failed(QStringLiteral("Couldn't connect: refused"));
                          RelayCheck ok;
                          ok.tookMs = 17;
                          co_return ok;
                      });
    settings_screens::SettingsServices services;
    services.state = &state;
    services.net = &net;
    services.added = &added;
    // start() built a model without the added relays. It is replaced before the page is built,
    // since the box gets its list from the services.
    model = std::make_unique<settings_screens::SettingsModel>(services);
    // Marks whatever text is looked up, so a sentence that skipped the look-up is recognised by
    // its missing "[de] ".
    stelvane::words::setTranslator([](const QString &text) { return QStringLiteral("[de] ") + text; });
    struct Untranslated {
        ~Untranslated() { stelvane::words::setTranslator({}); }
    } untranslated;
    build();
    auto *box = place->findChild<AddedRelaysBox *>(QStringLiteral("added-relays"));
    ASSERT_TRUE(box);
    auto addIt = [&](const QString &address) {
        box->input()->controller()->setValue(address);
        auto *add = box->findChild<kit::SettingRow *>(QStringLiteral("added-relay-add"));
        ASSERT_TRUE(add);
        add->pressable()->activate();
        ASSERT_TRUE(pumpUntil([&] { return !box->adding(); }, 5000));
    };
    addIt(QStringLiteral("wss://refuses.example.org/hub"));
    EXPECT_EQ(textOf(box, "added-relay-problem"), QStringLiteral("[de] Couldn't connect: refused"));

    // Added, but nothing answers there when the switch checks it.
    addIt(QStringLiteral("ws://127.0.0.1:1/hub"));
    // The check given to added passes this address, as it has no "refuses" in it. The failure
    // below comes from the network's own check once the row is pressed.
    ASSERT_EQ(added.urls().size(), 1);
    auto *row = box->findChild<kit::SettingRow *>(QStringLiteral("added-relay-") + added.urls().first());
    ASSERT_TRUE(row);
    row->pressable()->activate();
    // Waits for the tone and not just for a toast, since the one from the add may still be
    // showing.
    ASSERT_TRUE(pumpUntil([&] {
        const auto now = toasts->current();
        return now && now->tone == brisomar::BrisomarToastTone::danger;
    }, 15000));
    const QString said = toasts->current()->message;
    EXPECT_TRUE(said.startsWith(QStringLiteral("[de] "))) << said.toStdString();
    // "[de] " is five characters long, so a longer text proves that a sentence follows the mark.
    EXPECT_GT(said.size(), 5);
}

} // namespace
} // namespace quorvel::network
