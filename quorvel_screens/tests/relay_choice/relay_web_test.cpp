// The relay map over the world map, and the sheet asked before moving to a
// relay, against the project's relay on loopback.

#include "brisomar/tests/controls/controls_fixture.h"
#include "brisomar/src/components/text_field.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/official_relays.h"
#include "quorvel_messaging/net/official_status.h"
#include "quorvel_screens/relay_choice/decide_relay.h"
#include "quorvel_screens/relay_choice/relay_web.h"
#include "quorvel_screens/relay_choice/relay_words.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/tests/net_switch/fake_carrier.h"
#include "quorvel_messaging/tests/net_switch/memory_prefs.h"
#include "quorvel_relay/federation/federation.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/store/home_book.h"
#include "quorvel_relay/hub/hub_listener.h"
#include "quorvel_relay/wire_budget.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/marked_words.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/view.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

using stelvane::testing::waitFor;

// Each row pairs a status with its hue and its ping words. A missing status shows the dots in
// neutral ink, and a relay that is not up says Down whatever ping it carries, here 20.
TEST(RelayWords, HuesAndPingWords) {
    brisomar::testing::Themed ui;
    const auto t = ui.tokens();
    struct Case {
        std::optional<RelayStatus> status;
        QColor hue;
        QString words;
    } cases[] = {
        {std::nullopt, t->color("app-ink-3"), "…"},
        {RelayStatus{false, 20, {}}, kit::app_colors::danger(*t), "Down"},
        {RelayStatus{true, std::nullopt, {}}, kit::app_colors::online(*t), ""},
        {RelayStatus{true, 400, {}}, kit::app_colors::online(*t), "400 ms"},
        {RelayStatus{true, 401, {}}, kit::app_colors::warn(*t), "401 ms"},
    };
    // The ping limit is inclusive: 400 ms keeps the online hue and 401 ms turns to the warning
    // one. A relay that is up but has no ping yet keeps the online hue with empty words.
    for (const Case &c : cases) {
        EXPECT_EQ(relay_pill::relayHue(*t, c.status), c.hue) << c.words.toStdString();
        EXPECT_EQ(relay_pill::pingWords(c.status), c.words);
    }
    // The sentence names the host alone, without scheme or path. Text that gives no host falls
    // back to a general phrase, so the sentence stays whole.
    EXPECT_TRUE(network::movingWords("wss://relay.example.com/hub").startsWith("Friends who stay on relay.example.com reach"));
    EXPECT_TRUE(network::movingWords("not an address").startsWith("Friends who stay on the relay you use now reach"));
}

TEST(RelayWebShapes, ArcsDashesAndNameBoxes) {
    // The control point is raised by 0.15 of the distance between the ends, and a quadratic curve
    // reaches half of that. With ends at y 100 and 100 apart, the top lies at 100 - 7.5 = 92.5; a
    // smaller y is higher on the screen.
    const QPainterPath a = relay_web::arc(QPointF(0, 100), QPointF(100, 100));
    EXPECT_NEAR(a.pointAtPercent(0.5).y(), 100 - 0.15 * 100 / 2, 1e-6); // the curve's top is half the bow
    const QPainterPath d = relay_web::dashed(a);
    int pieces = 0;
    // A dash begins with a move, so counting the moves counts the dashes. One starts every 8 units
    // and a last one cut short counts too: a length of about 101.5 gives 12.7, rounded up to 13.
    for (int i = 0; i < d.elementCount(); ++i)
        pieces += d.elementAt(i).isMoveTo() ? 1 : 0;
    EXPECT_EQ(pieces, int(std::ceil(a.length() / 8)));
    // Only the stretches in a box are kept: a long arc seen through a small
    // view keeps the part inside, whole, and nothing of what lies outside.
    const QPainterPath longArc = relay_web::arc(QPointF(-4000, 300), QPointF(4000, 300));
    // The ends are 8000 apart at y 300, so the curve peaks at 300 - 0.15 * 8000 / 2 = -300, inside
    // the box's range of -400 to -100.
    const QRectF view(0, -400, 400, 300); // around the arc's top, 300 above its ends
    const QPainterPath seen = relay_web::within(longArc, view);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(seen.controlPointRect().intersects(view));
    EXPECT_LT(seen.controlPointRect().width(), 1000); // of the arc's 8,000
    // Ten samples, x 10 to 370, must each meet a kept piece. A gap in the middle would pass the
    // width and overlap checks above but fail here.
    for (double x = 10; x < 400; x += 40) {
        // The control point sits over the middle, so x runs evenly with t.
        const double t = (x + 4000) / 8000;
        // The quadratic Bézier formula with both ends at 300 and the control point at 300 - 1200 =
        // -900. At x 0, t is 0.5 and y is 75 - 450 + 75 = -300.
        const double y = (1 - t) * (1 - t) * 300 + 2 * t * (1 - t) * (300 - 0.15 * 8000) + t * t * 300;
        bool near = false; // a kept segment spans x at about that height
        for (const QPolygonF &c : seen.toSubpathPolygons())
            for (qsizetype i = 1; i < c.size(); ++i)
                if (c[i - 1].x() <= x && x <= c[i].x()) {
                    // The kept path is read as straight segments, so its height at x is
                    // interpolated between a segment's two ends. The tolerance of 3 leaves room
                    // for the difference between segment and curve.
                    const double at = c[i - 1].y() + (c[i].y() - c[i - 1].y()) * (x - c[i - 1].x()) / (c[i].x() - c[i - 1].x());
                    near = near || std::abs(at - y) < 3;
                }
        EXPECT_TRUE(near) << x;
    }
    EXPECT_TRUE(relay_web::within(longArc, QRectF(0, 1000, 100, 100)).isEmpty());
    // The side a name takes depends on the relay's code. Around a dot 10 wide at 100,100, a name
    // to the left or right keeps 5 + 4 from the centre, so lhr starts at 100 - 5 - 4 - 50 = 41,
    // and y 83 centres its height of 34. Above or below, the name touches the dot's edge without
    // the extra 4.
    struct Case {
        const char *code;
        QRectF box;
    } cases[] = {{"lhr", {100 - 5 - 4 - 50, 83, 50, 34}},
                 {"waw", {100 + 5 + 4, 83, 50, 34}},
                 {"syd", {75, 105, 50, 34}},
                 {"mad", {75, 100 - 5 - 34, 50, 34}}};
    for (const Case &c : cases)
        EXPECT_EQ(relay_web::nameRect(c.code, QPointF(100, 100), 10, 50), c.box) << c.code;
}

// A relay map with fake sources: no traffic leaves the test.
struct MapScene {
    // The callbacks capture this, so a scene must stay where it was built and not be copied or
    // moved. An empty hub means that no official relay is in use; compact sets both of the map's
    // flags.
    explicit MapScene(QString hub = {}, bool compact = false) : hubUrl(std::move(hub)) {
        official.ask = [this](OfficialRelay relay) -> QCoro::Task<std::optional<MeshAnswer>> {
            // Counted before the answer is chosen, so asks that get no answer count as well.
            ++asked;
            // No map at all means that no relay answers; a map that lacks a relay's code means
            // that this one does not.
            if (!answers)
                co_return std::nullopt;
            auto it = answers->find(relay.code);
            if (it == answers->end())
                co_return std::nullopt;
            co_return it->second;
        };
        official.hidden = [] { return false; };
        RelayWebSources s;
        s.official = &official;
        s.hubUrl = [this] { return hubUrl; };
        web = ui.add(new RelayWeb(s, compact, compact));
    }
    std::optional<std::map<QString, MeshAnswer>> answers;
    int asked = 0;
    OfficialRelays official;
    QString hubUrl;
    brisomar::testing::Themed ui;
    RelayWeb *web;
};

TEST(RelayWebMap, TheLineAsksFirstAndNamesDoNotCoverDots) {
    MapScene s(official_relays::all()[6].hub()); // Madrid
    EXPECT_EQ(s.web->statusLine(), "Using Madrid · Asking each relay how it stands…");
    // Shown, the map asks at once; here no relay answers.
    s.ui.window.resize(700, 500);
    s.ui.show();
    EXPECT_GE(s.asked, 20);
    // Twenty relays make 20 * 19 / 2 = 190 pairs, each counted once. The fake never suspends, so
    // the result is there without a wait.
    EXPECT_EQ(s.web->statusLine(), "Using Madrid · 0 of 190 links between the relays up");
    const auto &placed = s.web->placed();
    ASSERT_EQ(placed.size(), 20u);
    int named = 0;
    for (const auto &p : placed) {
        named += p.named ? 1 : 0;
        // The relay in use cannot be chosen again, so its mark alone takes no tap.
        EXPECT_EQ(p.tappable, p.key != "relay-web-mad") << p.key.toStdString();
        if (p.named) { // a named box overlaps no other relay's dot
            for (const auto &o : official_relays::all()) {
                if ("relay-web-" + o.code != p.key) {
                    // The box is shrunk by 2 pixels on each side first, so a dot's centre at its
                    // very edge is tolerated. The dot's place comes from the map's own projection,
                    // so the check follows the map's size.
                    EXPECT_FALSE(p.label->adjusted(2, 2, -2, -2).contains(
                        s.web->map()->projection()(o.longitude, o.latitude)))
                        << p.key.toStdString() << " covers " << o.code.toStdString();
                }
            }
        }
    }
    EXPECT_GT(named, 5);
    EXPECT_LT(named, 20); // Europe is crowded at this width
    // The placed marks keep the order of the official list, so index 6 is Madrid in both. Its ask
    // got no answer, hence Down.
    EXPECT_EQ(placed[6].accessible, "Madrid, Down, in use");
    // Wide from 520 pixels, with 28 free under the map.
    EXPECT_NEAR(RelayWeb::mapHeightFor(519, false), 519 / 1.35, 1e-9);
    // Below 520 the height is width / 1.35, so 519 gives about 384; from 520 on the full box's own
    // aspect sets it. With the flag set, a width of 400 takes that aspect too.
    EXPECT_NEAR(RelayWeb::mapHeightFor(520, false), 520 / world_map::fullBox.aspect(), 1e-9);
    EXPECT_NEAR(RelayWeb::mapHeightFor(400, true), 400 / world_map::fullBox.aspect(), 1e-9);
}

TEST(RelayWebMap, LinksCountAgainstAllPairsAndOneSidedReportsCount) {
    MapScene s; // not on an official relay
    const auto &all = official_relays::all();
    stelvane::Json mesh = stelvane::Json::parse(R"({"links":[]})");
    // Relay 0 reports a link up to relay 1 and one down to relay 2. Relay 1 itself gives no
    // answer, so the link that is up is known from one end, which is enough to count it.
    mesh["links"].push_back({{"url", all[1].hub().toStdString()}, {"up", true}, {"ms", 40}});
    mesh["links"].push_back({{"url", all[2].hub().toStdString()}, {"up", false}});
    // Relay 3 answers without a list of links, so it must add nothing to the count.
    s.answers = std::map<QString, MeshAnswer>{{all[0].code, MeshAnswer{mesh, 30}}, {all[3].code, MeshAnswer{{}, 900}}};
    s.ui.window.resize(700, 500);
    s.ui.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.official.asked(); }, 3000));
    EXPECT_EQ(s.web->statusLine(), "1 of 190 links between the relays up");
    for (const auto &p : s.web->placed())
        EXPECT_TRUE(p.tappable) << p.key.toStdString(); // nothing is in use
}

TEST(RelayWebMap, CompactShowsOnlyTheLinksOfTheRelayInUse) {
    MapScene s({}, true);
    s.ui.window.resize(400, 200);
    s.ui.show();
    // The compact map lets the mouse through to what lies beneath, so no mark on it takes a tap,
    // and it has no name boxes.
    EXPECT_TRUE(s.web->testAttribute(Qt::WA_TransparentForMouseEvents));
    for (const auto &p : s.web->placed()) {
        EXPECT_FALSE(p.tappable);
        EXPECT_FALSE(p.label);
    }
    const QRect m = s.web->map()->geometry();
    // Width and height are whole pixels, so their ratio can miss the box's aspect slightly; 0.05
    // leaves room for the rounding.
    EXPECT_NEAR(double(m.width()) / m.height(), world_map::compactBox.aspect(), 0.05);
    // Stockholm stands at the box's northern edge: its mark is moved in
    // whole, as every other.
    const QList<QAbstractButton *> marks = s.web->map()->findChildren<QAbstractButton *>();
    EXPECT_EQ(marks.size(), 20);
    for (const QAbstractButton *mark : marks)
        EXPECT_TRUE(mark->parentWidget()->rect().contains(mark->geometry())) << mark->objectName().toStdString();
}

// ---- The sheet

// The project's relay on loopback; federated, its card says it links with others.
struct WebLoopbackRelay {
    // Members are destroyed in reverse order. The hub's options hold plain pointers to the budget
    // and the federation, so both are declared before the hub, and the folder with the
    // federation's files comes first of all.
    QTemporaryDir dir;
    std::unique_ptr<quorvel::relay::WireBudget> budget =
        std::make_unique<quorvel::relay::WireBudget>(nullptr, 16777216, 4194304);
    std::unique_ptr<quorvel::relay::fed::Federation> federation;
    std::unique_ptr<quorvel::relay::Hub> hub;
    std::unique_ptr<quorvel::relay::HubListener> listener;
    explicit WebLoopbackRelay(bool federated = false) {
        quorvel::relay::HubOptions options;
        options.wireBudget = budget.get();
        // This id stands while the relay is not federated. A federated one takes its federation's
        // id below, so that hub and federation agree.
        options.relayId = QStringLiteral("00112233445566778899aabbccddeeff");
        if (federated) {
            quorvel::relay::fed::FedConfig config;
            config.dialRules.sameMachine = true;
            federation = std::make_unique<quorvel::relay::fed::Federation>(
                std::move(config), dir.path(), nullptr,
                std::make_shared<quorvel::relay::HomeBook>(dir.filePath("homes.json")));
            options.federation = federation.get();
            options.folder = dir.path();
            options.relayId = federation->id();
        }
        hub = std::make_unique<quorvel::relay::Hub>(std::move(options));
        hub->start();
        listener = std::make_unique<quorvel::relay::HubListener>(hub.get());
        // Port 0 lets the system pick a free port, so relays in parallel runs do not collide;
        // url() reads the chosen one back from the listener.
        EXPECT_TRUE(listener->listen(QHostAddress::LocalHost, 0));
    }
    ~WebLoopbackRelay() {
        // The listener points at the hub, so it goes first, and the hub is stopped before it is
        // destroyed. Events still queued then run while the federation, the budget and the folder
        // exist.
        listener.reset();
        hub->stop();
        hub.reset();
        QCoreApplication::processEvents();
    }
    QString url() const { return QStringLiteral("ws://127.0.0.1:%1/hub").arg(listener->port()); }
};

TEST(DecideRelayTexts, KindsOfRelayAndTheirParagraphs) {
    // A check marked as hosted but without a relay card: the sheet cannot be used, yet it still
    // has its four paragraphs, the third giving the reason.
    RelayCheck inApp;
    inApp.hosted = true;
    const auto blocked = relay_host_section::decideTexts("quorvel-relay://00112233445566778899aabbccddeeff", inApp,
                                                          "wss://now.example/hub", "site.example");
    EXPECT_FALSE(blocked.canUse);
    ASSERT_EQ(blocked.paragraphs.size(), 4);
    EXPECT_TRUE(blocked.paragraphs[2].startsWith("It can't be used yet:"));

    // With a card that says it federates, the same check becomes usable. The paragraph about this
    // network now stands where the refusal stood, so the count stays four.
    inApp.relay = HubRelay{};
    inApp.relay->federates = true;
    const auto local = relay_host_section::decideTexts("ws://192.168.1.5:7788/hub", inApp, "wss://now.example/hub",
                                                        "site.example");
    EXPECT_TRUE(local.canUse);
    EXPECT_EQ(local.title, "Use 192.168.1.5:7788?");
    ASSERT_EQ(local.paragraphs.size(), 4);
    EXPECT_TRUE(local.paragraphs[0].startsWith("Friends who stay on now.example reach you"));
    EXPECT_TRUE(local.paragraphs[1].startsWith("This relay runs in someone's Stelvane app."));
    EXPECT_TRUE(local.paragraphs[2].startsWith("On this network, who signs in"));
    EXPECT_TRUE(local.paragraphs[3].contains("@name@their.relay"));
    EXPECT_TRUE(local.paragraphs[3].endsWith("The Marketplace always comes from site.example. How to run one: "
                                             "site.example/docs/routes."));
    EXPECT_EQ(local.subtitle, "It answered as a Stelvane relay.");
    EXPECT_EQ(relay_host_section::decideTexts(official_relays::all()[6].hub(), {}, "", "s").title,
              "Use Stelvane's relay in Madrid?");
    // The relay this app hosts is named as the one on this device.
    EXPECT_EQ(relay_host_section::decideTexts("quorvel-relay://00112233445566778899aabbccddeeff", inApp, "", "s",
                                              QStringLiteral("00112233445566778899aabbccddeeff"))
                  .title,
              "Use The relay on this device?");
    // The title is the table's, the relay's name put in after the look-up.
    const stelvane::testing::MarkedWords marked;
    EXPECT_EQ(relay_host_section::decideTexts("wss://tea.example:8443/hub", {}, "", "s").title.toStdString(),
              "\u27E6Use tea.example:8443?\u27E7");
    // Here the relay's name is itself looked up, so it bears marks of its own inside the title's.
    // The host above bears none, which shows that it was put in as it stands.
    EXPECT_EQ(relay_host_section::decideTexts(official_relays::all()[6].hub(), {}, "", "s").title.toStdString(),
              "\u27E6Use \u27E6Stelvane's relay in Madrid\u27E7?\u27E7");
}

class DecideOnLoopback : public ::testing::Test {
protected:
    // The hub carrier is a fake that takes its id from the signer, so moving to a relay opens no
    // real hub connection. The tests that start a loopback relay still have its card checked for
    // real.
    void SetUp() override {
        phone.setCalls(std::make_shared<MemoryPrefs>());
        phone.setStandalone(true);
        NetSetup s;
        s.signer = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
        s.peers = []() -> QCoro::Task<std::vector<Peer>> { co_return std::vector<Peer>{}; };
        s.hubMaker = [](const QString &, std::shared_ptr<stelvane::crypto::NetSigner> sig, QObject *parent) {
            return new FakeCarrier(QStringLiteral("hub"), CarrierTraits::hub(), sig->id(), parent);
        };
        waitFor(net.start(&state, std::move(s)));
        first = new QLabel("home");
        nav = ui.add(new stelvane::view::Navigator(first));
        nav->setMinimumSize(400, 560);
        ui.window.resize(432, 600);
        ui.show();
    }
    // The net was started with a pointer to the state, so its shutdown is waited for here, while
    // the state and the phone are still alive.
    void TearDown() override {
        waitFor(net.shutdown());
    }
    // Time is fake, so each poll moves the clock 50 ms and pumps frames; otherwise an opening
    // animation would stand still. Returns null when no sheet comes within 10 seconds of real
    // time, so callers assert it before use. Once found, the sheet gets another 400 ms to finish
    // opening.
    kit::ChoiceSheet *sheetWhenShown() {
        kit::ChoiceSheet *sheet = nullptr;
        if (!QTest::qWaitFor([&] {
            clock.advance(50);
            stelvane::view::pumpFrames();
            sheet = qobject_cast<kit::ChoiceSheet *>(nav->current()->page());
            return sheet != nullptr;
        }, 10000))
            return nullptr;
        clock.advance(400);
        stelvane::view::pumpFrames();
        return sheet;
    }
    // The first callback agrees to whatever it is asked, so the sheet alone decides. The task
    // stays pending until a test chooses or closes the sheet. The QPointer turns null if the label
    // goes meanwhile, where a plain pointer would dangle.
    QCoro::Task<UseRelayResult> use(QString address) {
        QPointer<QWidget> context(first);
        return net.useRelay(address, [](QString) -> QCoro::Task<bool> { co_return true; },
                            [context, this](QString a, RelayCheck c) -> QCoro::Task<Net::RelayDecision> {
                                co_return co_await relay_host_section::decideRelay(context, a, c, net.hubUrl());
                            });
    }
    quorvel::Sms phone;
    AppState state{phone};
    Net net;
    stelvane::FakeClock clock;
    brisomar::testing::Themed ui;
    QLabel *first = nullptr;
    stelvane::view::Navigator *nav = nullptr;
};

TEST_F(DecideOnLoopback, ChoosingUseThisRelayMovesThere) {
    WebLoopbackRelay relay(true);
    auto task = use(relay.url());
    kit::ChoiceSheet *sheet = sheetWhenShown();
    ASSERT_TRUE(sheet);
    const auto *title = sheet->findChild<QLabel *>("choice-sheet-title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Use 127.0.0.1:%1?").arg(relay.listener->port()));
    const auto *said = sheet->findChild<QLabel *>("relay-words");
    ASSERT_TRUE(said);
    // Plain text, so markup in an address would be shown as it stands and not interpreted.
    EXPECT_EQ(said->textFormat(), Qt::PlainText);
    EXPECT_TRUE(said->text().contains("On this network, who signs in"));
    EXPECT_FALSE(sheet->findChild<QWidget *>("relay-pass"));
    ASSERT_EQ(sheet->rows().size(), 1);
    sheet->choose(0);
    const UseRelayResult result = waitFor(std::move(task));
    EXPECT_FALSE(result.declined);
    EXPECT_FALSE(result.problem) << result.problem.value_or("").toStdString();
    EXPECT_EQ(net.hubUrl(), relay.url());
}

TEST_F(DecideOnLoopback, AnUnlinkedRelayOffersNoChoiceAndEscapeClosesIt) {
    WebLoopbackRelay relay; // in someone's app, not federated
    // Read before asking, so the end can show that declining left the address unchanged.
    const QString before = net.hubUrl();
    auto task = use(relay.url());
    kit::ChoiceSheet *sheet = sheetWhenShown();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->rows().size(), 0);
    EXPECT_TRUE(sheet->findChild<QLabel *>("relay-words")->text().contains("It can't be used yet:"));
    QTest::keyClick(&ui.window, Qt::Key_Escape);
    const UseRelayResult result = waitFor(std::move(task));
    EXPECT_TRUE(result.declined);
    EXPECT_EQ(net.hubUrl(), before);
}

TEST_F(DecideOnLoopback, APassPhraseIsGivenTrimmedAndABlankOneAsNone) {
    // The spaces around the phrase are cut and the one between its words stays. Three spaces leave
    // nothing, which is given as no phrase, while the decision is still yes.
    for (const auto &[typed, given] : std::vector<std::pair<QString, std::optional<QString>>>{
             {"  open sesame  ", QString("open sesame")}, {"   ", std::nullopt}}) {
        RelayCheck check;
        check.pass = true;
        // Called directly with a check made by hand, so no relay has to run; check.pass is what
        // brings up the field.
        auto task = relay_host_section::decideRelay(first, "wss://relay.example.com/hub", check, net.hubUrl());
        kit::ChoiceSheet *sheet = sheetWhenShown();
        ASSERT_TRUE(sheet);
        auto *field = sheet->findChild<brisomar::BrisomarInput *>("relay-pass");
        ASSERT_TRUE(field);
        EXPECT_EQ(field->accessibleName(), "The relay's pass phrase");
        QTest::keyClicks(field->lineEdit(), typed);
        sheet->choose(0);
        const Net::RelayDecision decision = waitFor(std::move(task));
        EXPECT_TRUE(decision.yes);
        EXPECT_EQ(decision.pass, given);
    }
}

} // namespace
} // namespace quorvel::testing
