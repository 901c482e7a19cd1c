// The People page and the LoRa, local-network and SMS pages over a started
// network with fake carriers and a board on loopback.

#include "quorvel_messaging/tests/net_switch/fake_carrier.h"
#include "quorvel_messaging/tests/net_switch/standalone_net_test.h"

#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/net/lora_carrier.h"
#include "quorvel_screens/settings/route_pages.h"
#include "quorvel_screens/settings/routes_pane.h"
#include "quorvel_screens/settings/settings_tree.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/shell/keys.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_routes/lora/lora_radio.h"
#include "stelvane_routes/tests/common/fake_board.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/navigator.h"

#include <QApplication>

#include <QCoro/QCoroTimer>

#include <chrono>
#include <QLabel>
#include <QVBoxLayout>

namespace quorvel::routes {
namespace {

using quorvel::testing::FakeCarrier;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

// A relay whose answer comes a moment after the send, as a real one's does.
class LateCarrier : public FakeCarrier {
public:
    using FakeCarrier::FakeCarrier;
    // Peer and bytes are taken by value, so they live in the coroutine's frame across the wait and
    // can be moved into the base send afterwards. Until the 300 ms are over the base carrier has
    // not been asked at all.
    QCoro::Task<Handed> send(Peer peer, QByteArray bytes) override {
        co_await QCoro::sleepFor(std::chrono::milliseconds(300));
        auto handing = FakeCarrier::send(std::move(peer), std::move(bytes));
        co_return co_await std::move(handing);
    }
};

// Runs a network with a fake relay and gives the pages a visible place inside a navigator and a
// toast provider. A test calls start() first, since that makes hub, model, nav and place, and then
// show() with the parts of a page. Toasts are read back through the provider.
class RoutePagesNet : public quorvel::testing::StandaloneNetTest {
protected:
    // Builds the network, the model and the window around place. It returns void because
    // ASSERT_TRUE needs that. With 0 people the peer list is empty, which is how a test gets the
    // "nobody to reach" state.
    void start(int people) {
        NetSetup s;
        s.signer = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
        // Sixteen random bytes in hex give a 32-digit id, and the third field, the address, stays
        // empty. The ids differ from run to run, so tests build row keys from peers[i].id.
        for (int i = 0; i < people; ++i)
            peers.push_back(Peer{stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::randomBytes(16)),
                                 stelvane::crypto::NetCrypto::randomBytes(32), {}, QStringLiteral("Friend %1").arg(i)});
        // The list is copied into the lambda, so what the network is told does not follow later
        // edits to the fixture's vector.
        auto known = peers;
        s.peers = [known]() -> QCoro::Task<std::vector<Peer>> { co_return known; };
        // The network calls this to make its relay carrier, and late is read at that moment, so a
        // test must set it before start(). The carrier belongs to the parent passed in; hub is a
        // QPointer and turns null if that parent deletes it.
        s.hubMaker = [this](const QString &, std::shared_ptr<stelvane::crypto::NetSigner> sig, QObject *parent) {
            hub = late ? new LateCarrier(QStringLiteral("hub"), CarrierTraits::hub(), sig->id(), parent)
                       : new FakeCarrier(QStringLiteral("hub"), CarrierTraits::hub(), sig->id(), parent);
            return hub.data();
        };
        waitFor(net.start(&state, std::move(s)));
        ASSERT_TRUE(net.started());
        settings_screens::SettingsServices services;
        services.state = &state;
        services.net = &net;
        model = std::make_unique<settings_screens::SettingsModel>(services);
        // The page stands in a navigator, as settings pages do.
        toasts = ui.add(new brisomar::BrisomarToastProvider(nav = new stelvane::view::Navigator(place = new QWidget)));
        // show() adds its widgets to this layout, so it has to exist before the first page is
        // shown.
        place->setLayout(new QVBoxLayout);
        ui.show();
    }
    // Builds a page into place, as the settings page does.
    void show(const QList<QWidget *> &parts) {
        // The parts argument is built before this runs, so the old and the new page exist together
        // for a moment and a page can take a widget over from the old one. The list holds
        // QPointers: a widget already destroyed reads as null, and deleting null does nothing.
        qDeleteAll(shown);
        shown.clear();
        for (QWidget *w : parts) {
            place->layout()->addWidget(w);
            shown << w;
        }
        QApplication::processEvents();
    }
    kit::SettingRow *row(const QString &key) { return place->findChild<kit::SettingRow *>(key); }
    // Compares whole label texts below place, hidden labels included, so a part of a sentence does
    // not match.
    bool saysAnywhere(const QString &text) {
        for (QLabel *l : place->findChildren<QLabel *>())
            if (l->text() == text)
                return true;
        return false;
    }

    // Members are destroyed in reverse order: model goes before ui and the widgets in it, and the
    // base class's net and state outlast both.
    brisomar::testing::Themed ui;
    bool late = false; // the relay answers 300 ms after a send
    QWidget *place = nullptr;
    stelvane::view::Navigator *nav = nullptr;
    brisomar::BrisomarToastProvider *toasts = nullptr;
    std::vector<Peer> peers;
    QPointer<FakeCarrier> hub;
    std::unique_ptr<settings_screens::SettingsModel> model;
    QList<QPointer<QWidget>> shown;
};

TEST(RoutePageWords, CountsNodesIdsAndTestOutcomes) {
    // Each row holds a count, then the words for devices found and for devices linked. Zero has
    // its own sentence, one takes the singular, and two stands for the plural.
    const std::tuple<int, const char *, const char *> counts[] = {
        {0, "Nobody's device found on this network yet", "Not linked to any now"},
        {1, "Found 1 device on this network", "Linked to 1 device now"},
        {2, "Found 2 devices on this network", "Linked to 2 devices now"},
    };
    for (const auto &[n, found, linked] : counts) {
        EXPECT_EQ(lanFoundWords(n), QString::fromUtf8(found));
        EXPECT_EQ(lanLinkedWords(n), QString::fromUtf8(linked));
    }
    // 6699 is 0x1a2b (4096 + 2560 + 32 + 11). The node id is written in lower-case hex, padded to
    // eight digits after the "!", so 0 still shows eight zeros.
    EXPECT_EQ(loraNodeWords(6699), QStringLiteral("!00001a2b"));
    EXPECT_EQ(loraNodeWords(0), QStringLiteral("!00000000"));
    // Sixteen of the id's 32 digits are shown, in two groups of eight.
    EXPECT_EQ(ownIdWords(QStringLiteral("0123456789abcdef0123456789abcdef")), QStringLiteral("01234567 89abcdef"));
    EXPECT_TRUE(inviteBody().startsWith(QStringLiteral("Join me on Stelvane: calls and private chats straight between "
                                                       "our phones. Get it at https://")));

    Net unstarted; // names a route by its id when no carrier is listed
    struct Case {
        std::optional<QString> via;
        Handed handed;
        bool acked;
        qint64 took;
        const char *words;
        bool danger;
    };
    // The four outcomes in turn: no route at all, acknowledged, held by the relay, and passed on
    // without an acknowledgement. The time appears just in the acknowledged case, and danger is
    // set just when no route took the message.
    const Case cases[] = {
        {std::nullopt, Handed::passed, false, 0, "Couldn't send it: no route; the relay is down", true},
        {QStringLiteral("hub"), Handed::passed, true, 1900, "Reached them by hub in 1900 ms", false},
        {QStringLiteral("hub"), Handed::held, false, 40, "They are away: the relay server is keeping it for them", false},
        {QStringLiteral("sms"), Handed::passed, false, 40, "Sent by sms. Their phone shows it under Settings \u203a Routes.", false},
    };
    for (const Case &c : cases) {
        NetTest r;
        r.delivery.via = c.via;
        r.delivery.handed = c.handed;
        r.delivery.acked = c.acked;
        // The notes are set for each case, but the expected words show them, joined by "; ", just
        // where there was no route. A delivery that found one must not repeat why other routes
        // failed.
        r.delivery.notes = {QStringLiteral("no route"), QStringLiteral("the relay is down")};
        r.tookMs = c.took;
        const TestOutcome said = testOutcome(unstarted, r);
        EXPECT_EQ(said.text, QString::fromUtf8(c.words));
        EXPECT_EQ(said.danger, c.danger) << c.words;
    }
}

TEST_F(RoutePagesNet, PeopleRowsTheirRoutesTheChoicesAndATestHeldForSomeoneAway) {
    start(2);
    show(routesPeoplePage(place, *model));
    kit::SettingRow *first = row(QStringLiteral("people-") + peers[0].id);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->row().title, QStringLiteral("Friend 0"));
    EXPECT_EQ(first->row().subtitle, QStringLiteral("By hub"));
    EXPECT_TRUE(saysAnywhere(QStringLiteral("Press one to send a test and see which route carries it.")));
    ASSERT_TRUE(row(QStringLiteral("routes-own-id")));
    EXPECT_EQ(row(QStringLiteral("routes-own-id"))->row().title, ownIdWords(net.signer()->id()));
    // reachWords asks the network when it is called, so the change shows without building the page
    // again.
    hub->reach = false;
    EXPECT_EQ(reachWords(net, peers[0]), QStringLiteral("By no route now"));

    // The choices follow the carriers listed (the relay and the phone link's
    // texts here); a local-network carrier adds nothing while its route is off.
    using Choices = QList<std::pair<std::optional<QString>, QString>>;
    // The order matters: ACoveredPageDropsTheTestsOutcome picks from the sheet by position, where
    // 1 is the relay. The first choice has no route id and leaves the route to the network.
    const Choices base{{std::nullopt, QStringLiteral("Send a test")},
                       {QStringLiteral("hub"), QStringLiteral("By the relay server only")},
                       {QStringLiteral("sms"), QStringLiteral("By SMS only (one text on your plan)")}};
    EXPECT_EQ(testChoices(net), base);
    // Listing a carrier is not enough for a choice to appear; the route has to be on as well. The
    // base list must therefore come back unchanged after setLan(false).
    net.switchboard()->add(new FakeCarrier(QStringLiteral("lan"), CarrierTraits::hub(), *net.me(), &net));
    waitFor(net.setLan(false));
    EXPECT_EQ(testChoices(net), base);
    // (The route is on only with the device's own local-network sockets.)
    EXPECT_EQ(testChoices(net).size(), net.lanOn() ? 4 : 3);

    // The relay keeps the test for someone away: a neutral toast says so.
    hub->reach = true;
    // Sets what the fake relay reports for the next send: taken in to keep, not passed on.
    hub->handed = Handed::held;
    // The call returns before the test message has been answered, and its outcome arrives as a
    // toast, so the events have to be pumped before the toast is read.
    runRouteTest(place, net, peers[1], QStringLiteral("hub"));
    ASSERT_TRUE(pumpUntil([&] { return toasts->current().has_value(); }));
    EXPECT_EQ(toasts->current()->message, QStringLiteral("They are away: the relay server is keeping it for them"));
    // Held is not a failure: testOutcome gives it danger = false, which the page turns into the
    // neutral tone.
    EXPECT_EQ(toasts->current()->tone, brisomar::BrisomarToastTone::neutral);
}

// A test whose page another page covers by the time it ends says nothing.
TEST_F(RoutePagesNet, ACoveredPageDropsTheTestsOutcome) {
    // Set before start(), because hubMaker picks the carrier class while the network starts. The
    // 300 ms delay leaves time to cover the page before the outcome is known.
    late = true;
    start(1);
    show(routesPeoplePage(place, *model));
    kit::SettingRow *first = row(QStringLiteral("people-") + peers[0].id);
    ASSERT_TRUE(first);
    first->row().onPress();
    kit::ChoiceSheet *sheet = nullptr;
    // The sheet opens through the event loop, so it is looked up again on each round until it is
    // visible.
    ASSERT_TRUE(pumpUntil([&] {
        sheet = nav->findChild<kit::ChoiceSheet *>();
        return sheet && sheet->isVisible();
    }));
    // "By the relay server only", then another page over this one.
    hub->handed = Handed::held;
    // Position 1 in testChoices is the relay. Left uncovered, the page would answer this held test
    // with the "They are away" toast.
    sheet->choose(1);
    // An instant transition covers the page at once. An animated one could still be running when
    // the relay answers after 300 ms, and then the outcome might find its page visible.
    nav->push(new QWidget, stelvane::view::Transition::instant());
    ASSERT_FALSE(place->isVisible());
    // Watches for a full second, more than three times the relay's delay, so the answer has come
    // in well before the watch ends. A shorter watch would pass without testing anything.
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return toasts->current().has_value(); }, 1000));
}

TEST_F(RoutePagesNet, NobodyToReachAndTheInvitationOpensTheShellsNewMessage) {
    start(0);
    shell::Keys keys;
    QPointer<QWidget> opened;
    shell::ShellScreens screens;
    // Gives a widget just for "new" and null for other places, so opened stays null unless the
    // invitation goes to the new-message screen.
    screens.place = [&](QString where) -> QWidget * {
        if (where != u"new")
            return nullptr;
        opened = new QWidget;
        return opened.data();
    };
    shell::AppShellState shellState(&keys, screens);
    auto *frame = new shell::AppShell(&shellState);
    ui.add(frame);
    // The page inside the shell.
    auto *inShell = new QWidget(frame);
    // This page is laid out below the shell's frame instead of in the fixture's place, because the
    // invitation is handed to the shell around the page.
    auto *column = new QVBoxLayout(inShell);
    for (QWidget *w : routesPeoplePage(inShell, *model))
        column->addWidget(w);
    const auto rowIn = [&](const char *key) { return inShell->findChild<kit::SettingRow *>(QString::fromUtf8(key)); };
    ASSERT_TRUE(rowIn("people-none"));
    EXPECT_EQ(rowIn("people-none")->row().title, QStringLiteral("Nobody to reach yet"));
    // The hint about pressing a person must be gone when there is no one to press.
    for (QLabel *l : inShell->findChildren<QLabel *>())
        EXPECT_NE(l->text(), QStringLiteral("Press one to send a test and see which route carries it."));
    kit::SettingRow *invite = rowIn("routes-invite");
    ASSERT_TRUE(invite);
    invite->row().onPress();
    // Checked straight after the press with no pumping: the shell asks for the screen within
    // onPress itself.
    ASSERT_TRUE(opened);
    // The invitation's text travels as a "draft" property on the new screen's widget.
    EXPECT_EQ(opened->property("draft").toString(), inviteBody());
}

TEST_F(RoutePagesNet, TheLoraBoardBoxRefusesUsbNamesABoardAndShowsWhoIsHeard) {
    start(1);
    show(routesLoraPage(place, *model));
    // No board: the page is the box alone.
    EXPECT_FALSE(row(QStringLiteral("route-page-lora")));
    // The row that holds the board's place is there without a board, since it is where one gets
    // named.
    ASSERT_TRUE(row(QStringLiteral("lora-board-place")));
    EXPECT_EQ(row(QStringLiteral("lora-board-place"))->row().subtitle,
              QStringLiteral("None. Name where your Meshtastic board is to send by radio when nothing else reaches."));
    auto *box = place->findChild<LoraBoardBox *>(QStringLiteral("lora-board"));
    ASSERT_TRUE(box);
    box->field()->controller()->setValue(QStringLiteral("usb"));
    row(QStringLiteral("lora-board-use"))->row().onPress();
    // The refusal comes back through the event loop, not from the press itself.
    ASSERT_TRUE(pumpUntil([&] { return box->refused(); }));
    // isVisibleTo(place) asks whether the line would show if place did, so the check does not
    // depend on the window's own state.
    EXPECT_TRUE(place->findChild<QLabel *>(QStringLiteral("lora-board-refused"))->isVisibleTo(place));
    // A refused place must not be kept as the network's board.
    EXPECT_EQ(net.loraBoard(), QString());

    // The fake board listens on loopback, and place() gives the text a person would type to name
    // it. It is local to the test, so it has to stay in scope while the network is linked to it.
    stelvane::routes::testing::FakeBoard board(0x0000A001);
    box->field()->controller()->setValue(board.place());
    box->use();
    // The board's name and the end of the refusal are waited for one after the other, because the
    // box may clear its line later than the network takes the name.
    ASSERT_TRUE(pumpUntil([&] { return net.loraBoard() == board.place(); }));
    ASSERT_TRUE(pumpUntil([&] { return !box->refused(); }));
    // The box is kept across the page's rebuild, with what was typed.
    show(routesLoraPage(place, *model));
    EXPECT_EQ(place->findChild<LoraBoardBox *>(QStringLiteral("lora-board")), box);
    EXPECT_TRUE(row(QStringLiteral("route-page-lora")));
    EXPECT_EQ(box->field()->text(), board.place());
    ASSERT_TRUE(net.lora());
    // Tells the radio that the friend was heard from node 6699, which the row shows as !00001a2b.
    // The box draws its friend rows when it is built, so rebuild() is called before looking for
    // the new one.
    net.lora()->radio()->heard(peers[0].id, 6699);
    box->rebuild();
    kit::SettingRow *heard = row(QStringLiteral("lora-friend-") + peers[0].id);
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->row().title, QStringLiteral("Friend 0"));
    EXPECT_EQ(heard->row().subtitle, QStringLiteral("!00001a2b"));

    // An empty field takes the board away and clears the line.
    box->field()->controller()->setValue(QString());
    box->use();
    // Both conditions are waited for together: the stored name has to be empty and the LoRa
    // carrier gone.
    ASSERT_TRUE(pumpUntil([&] { return net.loraBoard().isEmpty() && !net.lora(); }));
    EXPECT_FALSE(box->refused());
}

TEST_F(RoutePagesNet, TheRouteListStandsInForLoraAndThePagesAreListed) {
    start(1);
    show(networkPane(place, *model));
    kit::SettingRow *lora = row(QStringLiteral("route-lora"));
    ASSERT_TRUE(lora);
    // The row stands in the list although no LoRa carrier exists yet, and its chevron leads to the
    // page where a board can be named.
    EXPECT_EQ(lora->row().subtitle, QStringLiteral("No board named yet"));
    EXPECT_TRUE(lora->hasChevron());
    // Listed as the device has them: LoRa and People always, SMS and the local
    // network only with their carriers.
    EXPECT_TRUE(model->section(QStringLiteral("routes-lora")));
    EXPECT_TRUE(model->section(QStringLiteral("routes-people")));
    EXPECT_TRUE(model->section(QStringLiteral("routes-sms")));
    EXPECT_EQ(routesSmsPage(nullptr, *model).size(), 1);
    // The same model answers differently after the carrier is added below, so section() looks at
    // the carriers when asked and not at a list made once.
    EXPECT_FALSE(model->section(QStringLiteral("routes-lan")));
    net.switchboard()->add(new FakeCarrier(QStringLiteral("lan"), CarrierTraits::hub(), *net.me(), &net));
    EXPECT_TRUE(model->section(QStringLiteral("routes-lan")));
    // The local-network page follows every change of its carrier, which the
    // network's own listeners hear of only for newly linked accounts.
    settings_screens::SettingsHub shared(model->services());
    // take() hands out the shared model and give() below returns it; the two calls belong
    // together.
    settings_screens::SettingsModel *following = shared.take();
    // Waits for a first refresh, so that one already on its way is not mistaken for the effect of
    // the signal below.
    ASSERT_TRUE(pumpUntil([&] { return following->refreshes() > 0; }));
    const int before = following->refreshes();
    // The signal is raised by hand with the next change count, which tests the model's own
    // connection without a real local-network link.
    Q_EMIT net.lanChanged(net.lanChanges() + 1);
    EXPECT_TRUE(pumpUntil([&] { return following->refreshes() > before; }));
    // So do the routes used lately, which change with every message.
    const int beforeSend = following->refreshes();
    // The message asks for no acknowledgement, because no real device stands behind the fake relay
    // to send one.
    const Delivery sent = waitFor(net.send(peers[0], Envelope::make(QStringLiteral("text"), {.ack = false})));
    EXPECT_EQ(sent.via, QStringLiteral("hub"));
    EXPECT_TRUE(pumpUntil([&] { return following->refreshes() > beforeSend; }));
    shared.give(following);
    // With the route off the page is its head alone.
    waitFor(net.setLan(false));
    // The lan carrier is still listed here, so it is the switched-off route that cuts the page
    // down to one part.
    EXPECT_EQ(routesLanPage(nullptr, *model).size(), 1);
}

} // namespace
} // namespace quorvel::routes
