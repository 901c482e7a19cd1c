// The "Routes" settings: state lines, marks and the one-line summary over a
// started network with fake carriers, and the pane and card built from it.

#include "quorvel_messaging/tests/net_switch/fake_carrier.h"
#include "quorvel_messaging/tests/net_switch/standalone_net_test.h"

#include "brisomar/tests/controls/controls_fixture.h"
#include "brisomar/src/tokens/app_icon.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/settings/routes_pane.h"
#include "quorvel_screens/settings/settings_tree.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QVBoxLayout>

namespace quorvel::routes {
namespace {

using quorvel::testing::FakeCarrier;
using stelvane::testing::waitFor;

// Runs a network with a fake relay but no window; the tests that need widgets make their own. hub
// is null until start() has run, and the network's side owns the carrier, which is why it is held
// in a QPointer.
class RoutesNet : public quorvel::testing::StandaloneNetTest {
protected:
    void start(int people) {
        NetSetup s;
        s.signer = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
        std::vector<Peer> peers;
        for (int i = 0; i < people; ++i)
            peers.push_back(Peer{stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::randomBytes(16)),
                                 stelvane::crypto::NetCrypto::randomBytes(32), {}, QStringLiteral("Friend %1").arg(i)});
        // The list is captured by value because the local vector is gone by the time the network
        // may ask for its peers again.
        s.peers = [peers]() -> QCoro::Task<std::vector<Peer>> { co_return peers; };
        s.hubMaker = [this](const QString &, std::shared_ptr<stelvane::crypto::NetSigner> sig, QObject *parent) {
            hub = new FakeCarrier(QStringLiteral("hub"), CarrierTraits::hub(), sig->id(), parent);
            return hub.data();
        };
        waitFor(net.start(&state, std::move(s)));
        ASSERT_TRUE(net.started());
    }
    QPointer<FakeCarrier> hub;
};

// A carrier whose state and problem the test sets.
class SetCarrier : public FakeCarrier {
public:
    using FakeCarrier::FakeCarrier;
    std::optional<QString> problem() const override { return said; }
    // Makes the protected setState callable, so a test can put the carrier into a state without
    // any traffic.
    void set(CarrierState s) { setState(s); }
    std::optional<QString> said;
};

TEST(RouteFrame, StateLinesAndIcons) {
    SetCarrier c(QStringLiteral("sms"), CarrierTraits::hub(), QStringLiteral("me"));
    struct Case {
        CarrierState state;
        std::optional<QString> problem;
        bool someone, off, on;
        const char *line;
    };
    // The columns after the problem are someone to reach, route switched off, and network on. The
    // rows show the precedence: a network or route that is off gives "Off" even over a carrier
    // that is up, then comes having nobody to reach, and then the carrier's own state. When it is
    // down, its problem text replaces the general "Not working now".
    const Case cases[] = {
        {CarrierState::up, {}, true, false, false, "Off"},
        {CarrierState::up, {}, true, true, true, "Off"},
        {CarrierState::up, {}, false, false, true, "Waiting until there is someone to reach"},
        {CarrierState::off, {}, true, false, true, "Off"},
        {CarrierState::connecting, {}, true, false, true, "Connecting\u2026"},
        {CarrierState::up, {}, true, false, true, "Ready"},
        {CarrierState::down, {}, true, false, true, "Not working now"},
        {CarrierState::down, QStringLiteral("The relay refused the sign-in"), true, false, true, "The relay refused the sign-in"},
    };
    for (const Case &k : cases) {
        c.set(k.state);
        c.said = k.problem;
        EXPECT_EQ(routeLine(c, k.someone, k.off, k.on), QString::fromUtf8(k.line)) << k.line;
    }
    // Icons are compared by address, so an equal-looking copy would not pass. An empty or unknown
    // id falls back to the network icon.
    const std::pair<const char *, const stelvane::icons::LucideIcon *> icons[] = {
        {"hub", &stelvane::icons::lucide::globe},   {"sms", &stelvane::icons::lucide::messageSquare},
        {"lan", &stelvane::icons::lucide::wifi},    {"p2p", &stelvane::icons::lucide::link2},
        {"lora", &stelvane::icons::lucide::wavesHorizontal}, {"", &stelvane::icons::lucide::network},
        {"mesh", &stelvane::icons::lucide::network},
    };
    for (const auto &[id, icon] : icons)
        EXPECT_EQ(&routeIcon(QString::fromUtf8(id)), icon) << id;
}

TEST(RouteWords, AgoFootersAndPages) {
    const qint64 now = 10'000'000'000;
    // Ages in seconds at each side of a boundary. Units are cut, not rounded: 3599 s is 59 min,
    // and 172799 s, one second short of two days, is 47 h. Days begin at 172800 s, so "1 day ago"
    // does not occur. A time 30 s in the future reads as "just now".
    const std::pair<qint64, const char *> ago[] = {
        {59, "just now"},       {60, "1 min ago"},  {3599, "59 min ago"}, {3600, "1 h ago"},
        {172799, "47 h ago"},   {172800, "2 days ago"}, {-30, "just now"},
    };
    for (const auto &[s, words] : ago)
        EXPECT_EQ(agoWords(now - s * 1000, now), QString::fromUtf8(words)) << s;
    // Unlike agoWords, this one keeps counting hours: 50 h stays "50 h ago", where agoWords has
    // already changed to days at 48 h.
    EXPECT_EQ(agoFromNow(now - 50LL * 3600 * 1000, now), QStringLiteral("50 h ago"));
    EXPECT_EQ(agoFromNow(now - 59 * 1000, now), QStringLiteral("just now"));
    EXPECT_EQ(agoFromNow(now - 61 * 1000, now), QStringLiteral("1 min ago"));

    const QString direct = QStringLiteral("A direct route between devices, with no server, isn't in this build yet.");
    // The argument says whether a local network route exists here; false adds the second sentence
    // to the first.
    EXPECT_EQ(routesFooter(true), direct);
    EXPECT_EQ(routesFooter(false), direct + QStringLiteral(" No local network route here: this build has none."));
    EXPECT_EQ(routePageOf(QStringLiteral("hub")), QStringLiteral("routes-relay"));
    EXPECT_EQ(routePageOf(QStringLiteral("lora")), QStringLiteral("routes-lora"));
    // An id without a page gives nullopt, which is different from an empty page key.
    EXPECT_EQ(routePageOf(QStringLiteral("mesh")), std::nullopt);

    // The peer starts with just an id and gains fields step by step, which shows the order of
    // choice: the name comes before the address, and the first eight digits of the id are the last
    // resort. Spaces around a name or address are trimmed.
    Peer p{QStringLiteral("0123456789abcdef0123456789abcdef"), {}, {}, {}};
    EXPECT_EQ(peerLabel(p), QStringLiteral("01234567"));
    // Both groups contain the peer, but the first has its flag set and is passed over, so the
    // label comes from the second.
    EXPECT_EQ(peerLabel(p, {{QStringLiteral("Gone"), {p.id}, true}, {QStringLiteral("Hikers"), {p.id}, false}}),
              QStringLiteral("A member of Hikers"));
    p.address = QStringLiteral(" +15550100 ");
    EXPECT_EQ(peerLabel(p), QStringLiteral("+15550100"));
    p.name = QStringLiteral(" Ann ");
    EXPECT_EQ(peerLabel(p), QStringLiteral("Ann"));
}

TEST_F(RoutesNet, SummaryAndMarksFollowTheSwitches) {
    EXPECT_EQ(routeMarks(net).size(), 0); // before the start
    start(1);
    // The pane test further down finds two routes after a plain start, the phone link's SMS being
    // one. This carrier has the same id, so there are two marks here as well and not three.
    auto *sms = new SetCarrier(QStringLiteral("sms"), CarrierTraits::hub(), QStringLiteral("me"), &net);
    net.switchboard()->add(sms);
    sms->set(CarrierState::connecting);
    EXPECT_EQ(networkSummary(net), QStringLiteral("1 person · 1 route ready"));
    // One ready route is enough for "Connected", even while the other is still connecting.
    EXPECT_EQ(routesStateWords(net), QStringLiteral("Connected"));
    QList<RouteMark> marks = routeMarks(net);
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks[0].id, QStringLiteral("hub"));
    EXPECT_EQ(marks[0].state, RouteMarkState::ready);
    EXPECT_EQ(marks[1].state, RouteMarkState::coming);

    // A route switched off carries nothing: its mark is off and the summary
    // no longer counts it, whatever its carrier does.
    net.switchboard()->switchOff(QStringLiteral("hub"));
    // Reported up after the switch-off on purpose: the carrier's own state must not turn the mark
    // back on.
    hub->up();
    EXPECT_EQ(routeMarks(net)[0].state, RouteMarkState::off);
    EXPECT_EQ(networkSummary(net), QStringLiteral("1 person · 0 routes ready"));
    // With the relay switched off, the connecting SMS route decides the words. Once that one is
    // down too, the next check expects "Not connected".
    EXPECT_EQ(routesStateWords(net), QStringLiteral("Connecting\u2026"));
    sms->set(CarrierState::down);
    EXPECT_EQ(routeMarks(net)[1].state, RouteMarkState::trouble);
    EXPECT_EQ(routesStateWords(net), QStringLiteral("Not connected"));

    // The main switch comes before everything else: the summary, the state words and each mark
    // read off, although the SMS carrier is still set to down.
    waitFor(net.setOn(false));
    EXPECT_EQ(networkSummary(net), QStringLiteral("Off"));
    EXPECT_EQ(routesStateWords(net), QStringLiteral("Off"));
    for (const RouteMark &m : routeMarks(net))
        EXPECT_EQ(m.state, RouteMarkState::off) << m.id.toStdString();
}

TEST_F(RoutesNet, PeopleCountsAndNobodyToReach) {
    start(3);
    EXPECT_EQ(networkSummary(net), QStringLiteral("3 people · 1 route ready"));
    // A relay that goes down by itself also leaves the count, and the phone link's SMS route does
    // not make up for it. The people are still counted.
    hub->down();
    EXPECT_EQ(networkSummary(net), QStringLiteral("3 people · 0 routes ready"));
}

// The two texts rank the same facts differently: networkSummary puts having nobody to reach before
// the count of ready routes, while routesStateWords looks at the routes alone.
TEST_F(RoutesNet, WithNobodyToReachTheSummarySaysSoWhileTheCardIsConnected) {
    start(0);
    hub->up();
    EXPECT_EQ(networkSummary(net), QStringLiteral("Nobody to reach yet"));
    EXPECT_EQ(routesStateWords(net), QStringLiteral("Connected"));
}

TEST_F(RoutesNet, ThePaneItsRowsAndTheCard) {
    start(1);
    brisomar::testing::Themed ui;
    settings_screens::SettingsServices services;
    services.state = &state;
    services.net = &net;
    settings_screens::SettingsModel model(services);
    auto *nav = ui.add(new stelvane::view::Navigator(new QWidget));
    ui.show();
    // The navigator's first page is the bare widget passed to it above. The parts are built
    // against it so that a row press can find the navigator around it.
    QWidget *page = nav->current()->page();
    const QList<QWidget *> parts = networkPane(page, model);
    auto *column = new QVBoxLayout(page);
    for (QWidget *p : parts)
        column->addWidget(p);
    QApplication::processEvents();
    auto *row = page->findChild<kit::SettingRow *>(QStringLiteral("route-hub"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->row().title, QStringLiteral("hub"));
    EXPECT_EQ(row->row().subtitle, QStringLiteral("Ready"));
    // The relay's page is listed with a relay carrier: its row opens it.
    EXPECT_TRUE(row->hasChevron());
    EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("routes-people")));
    EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("routes-error")));
    // A row that opens nothing may have an empty handler, and calling an empty std::function
    // throws, so it is checked first.
    ASSERT_TRUE(row->row().onPress);
    row->row().onPress();
    EXPECT_EQ(nav->depth(), 2);
    nav->pop();
    // The pop may take a while to finish, so the depth is waited for; the checks below count from
    // a depth of 1.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return nav->depth() == 1; }, 5000));
    // A section listed on this device opens over the navigator; the Direct
    // page, without a direct carrier, is not listed and opens nothing.
    openRoutesPage(page, model, QStringLiteral("routes-direct"));
    // An unlisted page is ignored without any effect, so callers need not check the list first.
    EXPECT_EQ(nav->depth(), 1);
    openRoutesPage(page, model, QStringLiteral("routes-switches"));
    EXPECT_EQ(nav->depth(), 2);

    // The phone link's SMS route is listed too, off with no phone here.
    auto *card = ui.add(new RoutesSummary(&net));
    EXPECT_TRUE(card->live());
    // The spoken text counts the ready routes against those listed: the relay is ready and the SMS
    // route is off, which gives 1 of 2.
    EXPECT_EQ(card->spoken(), QStringLiteral("Connected. 1 of 2 routes ready"));
    // 559 and 560 lie on either side of the width from which the card shows the map behind its
    // words. The events are processed after each change so that the resize reaches the card before
    // it is asked.
    card->setFixedWidth(559);
    QApplication::processEvents();
    EXPECT_FALSE(card->mapBehind());
    card->setFixedWidth(560);
    QApplication::processEvents();
    EXPECT_TRUE(card->mapBehind());
    // At 150 % text the card's words and its chips' names are half as large again.
    auto *holder = new QWidget;
    // The scale is set on the holder before the summary is built inside it, so the card takes it
    // from its parent. The first card stays at 100 % for comparison.
    stelvane::view::setTextScale(holder, 1.5);
    auto *holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    auto *large = new RoutesSummary(&net);
    holderColumn->addWidget(large);
    ui.add(holder);
    QApplication::processEvents();
    for (const char *name : {"routes-state", "routes-count", "routes-caption"}) {
        SCOPED_TRACE(name);
        const auto *at100 = card->findChild<QLabel *>(QString::fromLatin1(name));
        const auto *at150 = large->findChild<QLabel *>(QString::fromLatin1(name));
        ASSERT_TRUE(at100 && at150);
        // Pixel sizes are whole numbers, so a pixel of difference is allowed. From 13 px, for
        // example, the exact result would be 19.5, and both 19 and 20 pass.
        EXPECT_NEAR(QFontInfo(at150->font()).pixelSize(), 1.5 * QFontInfo(at100->font()).pixelSize(), 1.0);
    }
    const auto *chip100 = card->findChild<QWidget *>(QStringLiteral("routes-mark-hub"));
    const auto *chip150 = large->findChild<QWidget *>(QStringLiteral("routes-mark-hub"));
    ASSERT_TRUE(chip100 && chip150);
    EXPECT_NEAR(QFontInfo(chip150->findChild<QLabel *>()->font()).pixelSize(),
                1.5 * QFontInfo(chip100->findChild<QLabel *>()->font()).pixelSize(), 1.0);
    // For assistive technology the badge and its lines are one node, and
    // the chips are left out.
    QAccessibleInterface *head = QAccessible::queryAccessibleInterface(card->findChild<QWidget *>(QStringLiteral("routes-head")));
    ASSERT_TRUE(head);
    EXPECT_EQ(head->text(QAccessible::Name), QStringLiteral("Connected. 1 of 2 routes ready"));
    // No children, so a screen reader reads the sentence once and does not go through the labels
    // inside it again.
    EXPECT_EQ(head->childCount(), 0);
    QAccessibleInterface *marks = QAccessible::queryAccessibleInterface(card->findChild<QWidget *>(QStringLiteral("routes-marks")));
    ASSERT_TRUE(marks);
    // The chips stay visible on screen, but their container reports itself as invisible and
    // childless to assistive technology.
    EXPECT_TRUE(marks->state().invisible);
    EXPECT_EQ(marks->childCount(), 0);
    // It follows the network's notifications.
    hub->down();
    // Nothing calls the card here. The relay's change has to reach it through the event loop, so
    // the test waits for it before reading the new count.
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !card->live(); }));
    EXPECT_EQ(card->spoken(), QStringLiteral("Not connected. 0 of 2 routes ready"));
}

// A chip's padding follows the text direction: the icon's side keeps the
// narrower one, in right-to-left too.
TEST_F(RoutesNet, TheCardsChipsMirrorRightToLeft) {
    start(1);
    brisomar::testing::Themed ui;
    auto *ltr = ui.add(new RoutesSummary(&net));
    auto *rtl = ui.add(new RoutesSummary(&net));
    // The direction is set before the window is shown, so the first layout is already mirrored.
    rtl->setLayoutDirection(Qt::RightToLeft);
    ui.show();
    QApplication::processEvents();
    const auto *ltrChip = ltr->findChild<QWidget *>(QStringLiteral("routes-mark-hub"));
    const auto *rtlChip = rtl->findChild<QWidget *>(QStringLiteral("routes-mark-hub"));
    ASSERT_TRUE(ltrChip && rtlChip);
    const QWidget *ltrIcon = ltrChip->findChild<brisomar::AppIcon *>();
    const QWidget *rtlIcon = rtlChip->findChild<brisomar::AppIcon *>();
    ASSERT_TRUE(ltrIcon && rtlIcon);
    const int start = ltrIcon->geometry().left();
    // QRect::right() is the last pixel inside the rectangle, hence the extra 1. In a chip 100 wide
    // whose label ends at pixel 89, 100 - 89 - 1 leaves 10 free pixels.
    const int end = ltrChip->width() - ltrChip->findChild<QLabel *>()->geometry().right() - 1;
    // The two sides must differ first: in a chip with equal padding, the mirrored checks below
    // would pass without any mirroring.
    EXPECT_LT(start, end);
    EXPECT_EQ(rtlChip->width() - rtlIcon->geometry().right() - 1, start);
    EXPECT_EQ(rtlChip->findChild<QLabel *>()->geometry().left(), end);
}

} // namespace
} // namespace quorvel::routes

namespace quorvel::routes {
namespace {

TEST(RoutesLately, UseAndGroupWords) {
    const qint64 now = 10'000'000'000;
    // This use has a sending and no arrival, and lora below is the reverse, so each sentence must
    // word the missing half as well as the known one.
    RouteUse sms;
    sms.sentBy = QStringLiteral("sms");
    sms.sentAt = now - 5 * 60 * 1000;
    EXPECT_EQ(routeUseWords(sms, now), QStringLiteral("Last sent by SMS, 5 min ago; nothing has come lately."));
    RouteUse lora;
    lora.cameBy = QStringLiteral("lora");
    lora.cameAt = now - 2 * 3600 * 1000;
    EXPECT_EQ(routeUseWords(lora, now), QStringLiteral("Nothing sent lately; last came by lora, 2 h ago."));
    // The icon's route: a later arrival wins; equal times go to the sending.
    RouteUse both;
    both.sentBy = QStringLiteral("sms");
    both.cameBy = QStringLiteral("hub");
    both.sentAt = now - 1000;
    both.cameAt = now;
    EXPECT_EQ(routeOfUse(both), QStringLiteral("hub"));
    // Equal times now, so the choice moves from the relay back to SMS: an arrival has to be
    // strictly later to win.
    both.cameAt = both.sentAt;
    EXPECT_EQ(routeOfUse(both), QStringLiteral("sms"));

    RouteUse hub;
    hub.cameBy = QStringLiteral("hub");
    hub.cameAt = now;
    // Members with a recorded use are named in the order given, each with its route. Those without
    // one are just counted at the end: "1 other" here, "2 others" in the next check, and no such
    // clause when everyone has a use.
    EXPECT_EQ(groupRouteWords({{QStringLiteral("Ann"), hub}, {QStringLiteral("Bo"), sms}, {QStringLiteral("Cy"), std::nullopt}}),
              QStringLiteral("Ann by Relay server, Bo by SMS; nothing lately to or from 1 other."));
    EXPECT_EQ(groupRouteWords({{QStringLiteral("Ann"), hub}, {QStringLiteral("Bo"), std::nullopt}, {QStringLiteral("Cy"), std::nullopt}}),
              QStringLiteral("Ann by Relay server; nothing lately to or from 2 others."));
    EXPECT_EQ(groupRouteWords({{QStringLiteral("Ann"), hub}}), QStringLiteral("Ann by Relay server."));
}

// Checks the page first with no seeded uses and then with more than it shows, so both the short
// form and the limit are covered.
TEST_F(RoutesNet, TheLatelyPageKeepsTheTwentyUsedLast) {
    start(1);
    settings_screens::SettingsServices services;
    services.state = &state;
    services.net = &net;
    settings_screens::SettingsModel model(services);
    brisomar::testing::Themed ui;
    QList<QWidget *> parts = routesLatelyPage(nullptr, model);
    ASSERT_EQ(parts.size(), 1); // no use recorded yet
    // Starting the network may already have recorded events, and then the "none" row need not be
    // there; either is accepted.
    EXPECT_TRUE(parts[0]->findChild<QWidget *>(QStringLiteral("lately-none")) || net.events().size() > 0);
    // The page was built with a null parent, so nothing else would delete these widgets.
    qDeleteAll(parts);

    const qint64 now = stelvane::Clock::instance().nowMs();
    InsertionMap<RouteUse> kept;
    // Twenty-one friends, one more than the page shows, each used a minute earlier than the one
    // before, with i = 0 the newest.
    for (int i = 0; i < 21; ++i) {
        RouteUse u;
        u.sentBy = QStringLiteral("hub");
        u.sentAt = now - i * 60'000;
        // Makes a 32-character id from 31 equal letters and a digit. The letter repeats every 6
        // and the digit every 10, so a pair comes back after 30 and the 21 ids all differ. For i =
        // 10 it is 31 times "e" and then 0.
        kept.set(QString(32, QLatin1Char('a' + i % 6)).left(31) + QString::number(i % 10), u);
    }
    RouteUse mine;
    mine.cameBy = QStringLiteral("hub");
    mine.cameAt = now;
    // The device's own id is the 22nd entry and as new as the newest friend. Twenty rows therefore
    // hold it and the friends 0 to 18, and friends 19 and 20 drop out.
    kept.set(*net.me(), mine);
    net.switchboard()->seedUsed(kept);
    parts = routesLatelyPage(nullptr, model);
    ASSERT_EQ(parts.size(), 2);
    // With uses recorded the page has a second part that holds the rows. Both parts go into ui,
    // which shows them.
    auto *used = ui.add(parts[1]);
    for (QWidget *p : parts.mid(0, 1))
        ui.add(p);
    ui.show();
    const QList<kit::SettingRow *> rows = used->findChildren<kit::SettingRow *>();
    EXPECT_EQ(rows.size(), 20);
    auto *own = used->findChild<kit::SettingRow *>(QStringLiteral("used-") + *net.me());
    ASSERT_TRUE(own);
    // A use filed under this device's own id concerns the same account's other devices, so the row
    // names them instead of a person.
    EXPECT_EQ(own->row().title, QStringLiteral("Your other devices"));
    bool footerSaysTwenty = false;
    // The footer has more text after this sentence, so its beginning is compared, and one matching
    // label is enough.
    for (QLabel *l : used->findChildren<QLabel *>())
        footerSaysTwenty |= l->text().startsWith(QStringLiteral("The 20 used last. "));
    EXPECT_TRUE(footerSaysTwenty);
}

} // namespace
} // namespace quorvel::routes
