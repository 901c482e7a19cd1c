// "Run a relay, earn Quintar" over a rewards service answered in the test:
// the words, the list and its failures, and claiming a relay.

#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "brisomar/src/tokens/token_assets.h"
#include "brisomar/src/tokens/token_sheet.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_screens/settings/community_relays.h"
#include "quorvel_screens/settings/words.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/tests/net_switch/fake_carrier.h"
#include "quorvel_messaging/tests/net_switch/memory_prefs.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <deque>

namespace quorvel::network {
namespace {

using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

// The rewards service: each ask takes the next answer (the last repeats).
struct RewardsDesk {
    // Has to hold an answer before the first ask, because front() on an empty deque is undefined.
    std::deque<AppHttpAnswer> answers;
    QList<AppHttpAsk> asked;
    RelayRewards::Http http() {
        // The returned function keeps a pointer to this desk, so the desk must outlive the screen
        // that calls it; TearDown() deletes the screen while the members still stand.
        return [this](AppHttpAsk ask) -> QCoro::Task<AppHttpAnswer> {
            asked << ask;
            AppHttpAnswer a = answers.front();
            if (answers.size() > 1)
                answers.pop_front();
            co_return a;
        };
    }
};

// The figures sit at edges: r1 was up for 47 of 50 probes, 94%, and carried 1048576 bytes, 1.0 MB.
// r2 has no probes, so no share can be worked out, and stops one byte short of a megabyte, shown
// as 1024 KB.
const QByteArray kTwoRelays = R"({"rules":{"daily":20,"perStep":1,"step":10485760,"most":200,"up":0.9},
  "relays":[{"relay":"r1","host":"one.example","linked":true,"probes":50,"up":47,"bytes":1048576,"paid":25},
            {"relay":"r2","host":"two.example","probes":0,"up":0,"bytes":1048575,"paid":0}]})";

// Gives each test its own toast provider, phone, state, net and rewards desk, with nobody signed
// in. A test that needs an account calls signIn() before open(); the screen is made late so that
// answers can be lined up first.
class CommunityRelays : public ::testing::Test {
protected:
    void SetUp() override {
        phone.setCalls(std::make_shared<MemoryPrefs>());
        phone.setStandalone(true);
        toasts = ui.add(new brisomar::BrisomarToastProvider(place = new QWidget));
        place->setLayout(new QVBoxLayout);
        ui.show();
    }
    void TearDown() override {
        // The screen goes before the net it points to. A test may have deleted it already; the
        // QPointer is then null, and deleting null does nothing.
        delete screen.data();
        if (net.started())
            waitFor(net.shutdown());
    }
    // Starts the net with fresh keys, no peers and a fake carrier in place of the hub. The carrier
    // takes its id from the signer, the same id that ends the reward lines once signed in.
    void signIn() {
        NetSetup s;
        s.signer = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
        s.peers = []() -> QCoro::Task<std::vector<Peer>> { co_return std::vector<Peer>{}; };
        s.hubMaker = [](const QString &, std::shared_ptr<stelvane::crypto::NetSigner> sig, QObject *parent) {
            return new quorvel::testing::FakeCarrier(QStringLiteral("hub"), CarrierTraits::hub(), sig->id(), parent);
        };
        waitFor(net.start(&state, std::move(s)));
        // A failed ASSERT leaves this helper and not the calling test, which would run on.
        ASSERT_TRUE(net.started());
    }
    // Makes the screen, which asks for the list by itself, and runs one round of events. That may
    // not be enough for the answer, so tests wait on relays() or problem() before reading what
    // depends on it.
    void open() {
        screen = new CommunityRelaysScreen(&net, desk.http(), QUrl(QStringLiteral("https://rewards.example/rewards")));
        place->layout()->addWidget(screen);
        QApplication::processEvents();
    }
    kit::SettingRow *row(const QString &key) { return screen->findChild<kit::SettingRow *>(key); }
    QString toast() const { return toasts->current() ? toasts->current()->message : QString(); }

    brisomar::testing::Themed ui;
    QWidget *place = nullptr;
    brisomar::BrisomarToastProvider *toasts = nullptr;
    Sms phone;
    // state is built from phone, so phone has to stay declared above it: members are initialised
    // in declaration order and destroyed in reverse.
    AppState state{phone};
    Net net;
    RewardsDesk desk;
    QPointer<CommunityRelaysScreen> screen;
};

TEST(CommunityRelaysWords, SizesSharesLinesAndRelays) {
    // Kilobytes are rounded to whole numbers with a half going up, so 512 bytes give 1 KB. 1048575
    // / 1024 is about 1023.999, which rounds to 1024 KB because the unit is picked from the byte
    // count before rounding.
    const std::pair<qint64, const char *> sizes[] = {
        {1048575, "1024 KB"}, {1048576, "1.0 MB"}, {10485760, "10.0 MB"}, {512, "1 KB"}, {0, "0 KB"}};
    for (const auto &[bytes, words] : sizes)
        EXPECT_EQ(rewardSize(bytes), QString::fromUtf8(words)) << bytes;
    EXPECT_EQ(rewardPercent(0.9), 90);
    EXPECT_EQ(rewardPercent(0.945), 95); // a half goes up
    EXPECT_EQ(rewardLines(QString()).split(u'\n').last(), QStringLiteral("QUORVEL_REWARD_TO=<your Stelvane id>"));
    EXPECT_EQ(rewardLines(QStringLiteral("abc")).split(u'\n').first(), QStringLiteral("QUORVEL_FED=open"));
    EXPECT_TRUE(rewardLines(QString()).split(u'\n')[1].endsWith(QStringLiteral("/hub")));
    // A default RewardRules reads as 20 a day, 90%, 1 per 10485760 bytes and at most 200, the same
    // figures that kTwoRelays sends.
    EXPECT_EQ(rewardRulesWords(RewardRules{}),
              QStringLiteral("20 Quintar a day for a relay that is up 90% of the time, and 1 more for each 10.0 MB it "
                             "carries for people on Stelvane's relay, up to 200 a day. Paid each morning for the day "
                             "before."));
    RewardedRelay r;
    r.probes = 50;
    r.up = 47;
    r.bytes = 1048576;
    EXPECT_EQ(rewardedRelayWords(r), QStringLiteral("Up 94% today \u00b7 Carried 1.0 MB today"));
    // A share of zero probes would mean dividing by zero, so the uptime part is left out
    // altogether.
    r.probes = 0;
    EXPECT_EQ(rewardedRelayWords(r), QStringLiteral("Carried 1.0 MB today"));
}

TEST_F(CommunityRelays, SignedOutTheLinesAskForAnIdAndClaimingAsksToSignIn) {
    desk.answers = {AppHttpAnswer{kTwoRelays, 200}};
    open();
    ASSERT_TRUE(pumpUntil([&] { return screen->relays().has_value(); }));
    auto *lines = screen->findChild<QLabel *>(QStringLiteral("reward-lines"));
    ASSERT_TRUE(lines);
    EXPECT_TRUE(lines->text().endsWith(QStringLiteral("QUORVEL_REWARD_TO=<your Stelvane id>")));
    // The row is disabled when signed out, yet claim() can still be called directly, so it must
    // check for itself; the count of asks below proves no request went out.
    EXPECT_TRUE(row(QStringLiteral("reward-claim"))->row().disabled);
    ASSERT_TRUE(row(QStringLiteral("reward-relay-one.example")));
    EXPECT_EQ(row(QStringLiteral("reward-relay-one.example"))->row().subtitle,
              QStringLiteral("Up 94% today \u00b7 Carried 1.0 MB today"));
    EXPECT_EQ(row(QStringLiteral("reward-relay-one.example"))->row().value, QStringLiteral("25 \u2728"));
    EXPECT_EQ(row(QStringLiteral("reward-relay-two.example"))->row().subtitle, QStringLiteral("Carried 1024 KB today"));
    waitFor(screen->claim());
    EXPECT_EQ(toast(), QStringLiteral("Sign in first."));
    EXPECT_EQ(desk.asked.size(), 1); // the list alone
}

TEST_F(CommunityRelays, AFailedListShowsWhyAndKeepsTheDefaultRules) {
    desk.answers = {AppHttpAnswer{R"({"err":"Rewards are paused today."})", 503}};
    open();
    // Either state is allowed, as the answer may arrive within the one round of events in open().
    EXPECT_TRUE(row(QStringLiteral("reward-looking")) || screen->problem());
    ASSERT_TRUE(pumpUntil([&] { return screen->problem().has_value(); }));
    EXPECT_EQ(*screen->problem(), QStringLiteral("Rewards are paused today."));
    ASSERT_TRUE(row(QStringLiteral("reward-problem")));
    // This answer carries no rules, so the text falls back to the built-in defaults and isn't left
    // blank.
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("reward-rules"))->text(), rewardRulesWords(RewardRules{}));
}

TEST_F(CommunityRelays, AClaimNeedsAnAddressThenClearsTheFieldAndReadsTheListAgain) {
    signIn();
    // Taken in order by the first list, the claim and the list read after it; the last one would
    // repeat for further asks.
    desk.answers = {AppHttpAnswer{R"({"relays":[]})", 200}, AppHttpAnswer{R"({"host":"mine.example","relay":"r9"})", 200},
                    AppHttpAnswer{kTwoRelays, 200}};
    open();
    ASSERT_TRUE(pumpUntil([&] { return screen->relays().has_value(); }));
    ASSERT_TRUE(row(QStringLiteral("reward-none")));
    EXPECT_TRUE(screen->findChild<QLabel *>(QStringLiteral("reward-lines"))
                    ->text()
                    .endsWith(QStringLiteral("QUORVEL_REWARD_TO=") + net.signer()->id()));
    EXPECT_FALSE(row(QStringLiteral("reward-claim"))->row().disabled);

    waitFor(screen->claim()); // nothing typed: nothing asked
    EXPECT_TRUE(toast().startsWith(QStringLiteral("Your relay's address first, like wss://")));
    EXPECT_EQ(desk.asked.size(), 1);

    // The spaces around the address must be gone from the posted body checked below.
    screen->hubField()->controller()->setValue(QStringLiteral(" wss://mine.example/hub "));
    row(QStringLiteral("reward-claim"))->row().onPress();
    // The press isn't awaited, so the test waits for claiming() to end and for the third ask to be
    // made.
    ASSERT_TRUE(pumpUntil([&] { return !screen->claiming() && desk.asked.size() == 3; }));
    EXPECT_EQ(desk.asked[1].method, QByteArray("POST"));
    EXPECT_EQ(desk.asked[1].url.path(), QStringLiteral("/rewards/claim"));
    EXPECT_EQ(desk.asked[1].body, QByteArray(R"({"hub":"wss://mine.example/hub"})"));
    // The third ask is counted before its answer is read, and relays() may still hold the first,
    // empty list; so the size is awaited too.
    ASSERT_TRUE(pumpUntil([&] { return screen->relays() && screen->relays()->size() == 2; }));
    EXPECT_EQ(toasts->current() ? toasts->current()->message : QString(),
              QStringLiteral("mine.example is yours. It earns from today."));
    EXPECT_EQ(screen->hubField()->text(), QString());

    // A refusal keeps the typed address and says why.
    desk.answers = {AppHttpAnswer{R"({"err":"That relay isn't reachable from here."})", 400}};
    screen->hubField()->controller()->setValue(QStringLiteral("wss://other.example/hub"));
    waitFor(screen->claim());
    EXPECT_EQ(toast(), QStringLiteral("That relay isn't reachable from here."));
    EXPECT_EQ(toasts->current()->tone, brisomar::BrisomarToastTone::danger);
    EXPECT_EQ(screen->hubField()->text(), QStringLiteral("wss://other.example/hub"));
    EXPECT_FALSE(screen->claiming());
}

TEST_F(CommunityRelays, CopyingTheLinesPutsThemOnTheClipboard) {
    desk.answers = {AppHttpAnswer{kTwoRelays, 200}};
    open();
    // The lines don't depend on the list, so copying isn't held back until it arrives. Nobody is
    // signed in, hence the placeholder id in the expected text.
    row(QStringLiteral("reward-copy"))->row().onPress();
    EXPECT_EQ(QApplication::clipboard()->text(), rewardLines(QString()));
    EXPECT_EQ(toast(), QStringLiteral("Copied."));
}

// In another language the screen's words come from the app's table, as every
// other screen's do, also where it says them through its class's own tr.
TEST_F(CommunityRelays, ItsWordsFollowTheAppsLanguage) {
    const std::pair<const char *, const char *> said[] = {
        {"Your relay's address", "L'adresse de votre relais"},
        {"Sign in first.", "Connectez-vous d'abord."},
    };
    settings_screens::Words words(
        [&said](QString path) -> QCoro::Task<QByteArray> {
            const bool english = path.endsWith(u"app_en.arb");
            if (!english && !path.endsWith(u"app_fr.arb"))
                throw std::runtime_error("no asset");
            QJsonObject table;
            // Counting over the same array gives a sentence the same key in both tables, which is
            // what ties the English text to its French one: "Sign in first." is k1 in each.
            int key = 0;
            for (const auto &[en, fr] : said)
                table.insert(QStringLiteral("k%1").arg(key++), QString::fromUtf8(english ? en : fr));
            co_return QJsonDocument(table).toJson();
        },
        QStringLiteral("en"));
    // The French table is loaded and confirmed before install(), and the screen is made after
    // that, so its first words already come from the table.
    waitFor(words.use(QStringLiteral("fr")));
    ASSERT_EQ(words.language(), QStringLiteral("fr"));
    words.install();
    desk.answers = {AppHttpAnswer{kTwoRelays, 200}};
    open();
    ASSERT_TRUE(pumpUntil([&] { return screen->relays().has_value(); }));
    auto *hub = screen->findChild<brisomar::BrisomarInput *>(QStringLiteral("reward-hub"));
    ASSERT_TRUE(hub);
    EXPECT_EQ(hub->accessibleName().toStdString(), "L'adresse de votre relais");
    waitFor(screen->claim());
    EXPECT_EQ(toast().toStdString(), "Connectez-vous d'abord.");
}

// The rows' own titles come from the table too, before and after the list.
TEST_F(CommunityRelays, ItsRowsAreInTheAppsLanguage) {
    const std::pair<const char *, const char *> said[] = {
        {"Copy these lines", "Copier ces lignes"},
        {"Claim my relay", "R\u00e9clamer mon relais"},
        {"Looking\u2026", "Recherche\u2026"},
        {"None yet. Yours could be the first.", "Aucun pour l'instant. Le v\u00f4tre pourrait \u00eatre le premier."},
    };
    settings_screens::Words words(
        [&said](QString path) -> QCoro::Task<QByteArray> {
            const bool english = path.endsWith(u"app_en.arb");
            if (!english && !path.endsWith(u"app_fr.arb"))
                throw std::runtime_error("no asset");
            QJsonObject table;
            int key = 0;
            for (const auto &[en, fr] : said)
                table.insert(QStringLiteral("k%1").arg(key++), QString::fromUtf8(english ? en : fr));
            co_return QJsonDocument(table).toJson();
        },
        QStringLiteral("en"));
    waitFor(words.use(QStringLiteral("fr")));
    ASSERT_EQ(words.language(), QStringLiteral("fr"));
    words.install();
    // The list comes when the test lets it.
    auto answered = std::make_shared<stelvane::web::Latch>();
    // Made by hand in place of open(), because its http has to hold the answer until the latch is
    // woken; the rows shown while looking can then be read without a race.
    screen = new CommunityRelaysScreen(
        &net,
        [answered](AppHttpAsk) -> QCoro::Task<AppHttpAnswer> {
            co_await answered->wait();
            co_return AppHttpAnswer{R"({"relays":[]})", 200};
        },
        QUrl(QStringLiteral("https://rewards.example/rewards")));
    place->layout()->addWidget(screen);
    QApplication::processEvents();
    ASSERT_TRUE(row(QStringLiteral("reward-copy")) && row(QStringLiteral("reward-claim")) &&
                row(QStringLiteral("reward-looking")));
    EXPECT_EQ(row(QStringLiteral("reward-copy"))->row().title.toStdString(), "Copier ces lignes");
    EXPECT_EQ(row(QStringLiteral("reward-claim"))->row().title.toStdString(), "R\u00e9clamer mon relais");
    EXPECT_EQ(row(QStringLiteral("reward-looking"))->row().title.toStdString(), "Recherche\u2026");
    answered->wake();
    ASSERT_TRUE(pumpUntil([&] { return row(QStringLiteral("reward-none")) != nullptr; }));
    EXPECT_EQ(row(QStringLiteral("reward-none"))->row().title.toStdString(),
              "Aucun pour l'instant. Le v\u00f4tre pourrait \u00eatre le premier.");
}

// The page's room comes from the look's steps, and follows a new look.
TEST_F(CommunityRelays, ItsRoomFollowsTheLooksSteps) {
    desk.answers = {AppHttpAnswer{kTwoRelays, 200}};
    open();
    ASSERT_TRUE(pumpUntil([&] { return screen->relays().has_value(); }));
    // Changes go into a copy, so the shipped sheet stays as it is for the tests that follow.
    auto sheet = std::make_shared<brisomar::TokenSheet>(*brisomar::shippedSheet());
    // Repeating :root raises the selector's specificity, and the high order makes these rules win
    // a tie, so they override the shipped steps. They're appended at the end, hence the sort()
    // afterwards.
    for (brisomar::TokenRule r : brisomar::TokenSheet::parse(QStringLiteral(
             ":root:root:root:root:root { --brisomar-space-2: 0.75rem; --brisomar-space-3: 1.125rem; "
             "--brisomar-space-4: 1.5rem; --brisomar-space-6: 2.25rem; }")).rules) {
        r.order = 100000;
        sheet->rules.append(r);
    }
    sheet->sort();
    ui.theme_->setSheet(sheet);
    QApplication::processEvents();
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(screen);
    ASSERT_TRUE(tk);
    const auto step = [&](int n) { return int(std::lround(tk->space(n))); };
    // Checks that the new look has taken hold: at 16 px to the rem, 1.5rem is 24. Were step 4
    // still 16, the comparisons below could pass on the old look.
    ASSERT_NE(step(4), 16);
    const QMargins text(step(4), step(3), step(4), step(3));
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("reward-rules"))->contentsMargins(), text);
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("reward-lines"))->contentsMargins(), text);
    QWidget *fieldBox = screen->hubField()->parentWidget();
    ASSERT_TRUE(fieldBox && fieldBox->layout());
    EXPECT_EQ(fieldBox->layout()->contentsMargins(), QMargins(step(4), step(2), step(4), step(2)));
    auto *scroll = screen->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll && scroll->widget() && scroll->widget()->layout());
    EXPECT_EQ(scroll->widget()->layout()->contentsMargins(), QMargins(step(4), step(2), step(4), step(6)));
    EXPECT_EQ(scroll->widget()->layout()->spacing(), step(4));
}

// Pushed over another page, the screen leaves on Escape as by its back arrow.
TEST_F(CommunityRelays, EscapeLeavesThePage) {
    desk.answers = {AppHttpAnswer{kTwoRelays, 200}};
    auto *first = new QWidget;
    auto *nav = new stelvane::view::Navigator(first);
    place->layout()->addWidget(nav);
    nav->show();
    screen = new CommunityRelaysScreen(&net, desk.http(), QUrl(QStringLiteral("https://rewards.example/rewards")));
    // The screen isn't added to a layout here; push() puts it over first, inside the navigator
    // that holds first.
    ASSERT_TRUE(kit::common::push(first, screen));
    ASSERT_TRUE(pumpUntil([&] { return nav->canPop() && screen && screen->isVisible(); }));
    // From inside the address field, where the user was typing.
    QLineEdit *typing = screen->hubField()->lineEdit();
    ASSERT_TRUE(typing);
    // The click gives the field the focus, and the wait after it matters because Escape has to
    // start from the line edit and still close the page.
    QTest::mouseClick(typing, Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return typing->hasFocus(); }));
    QTest::keyClicks(typing, QStringLiteral("wss://"));
    QTest::keyClick(typing, Qt::Key_Escape);
    // nav alone is asked, since the screen may already be deleted once it is popped.
    EXPECT_TRUE(pumpUntil([&] { return !nav->canPop(); }, 5000));
}

TEST_F(CommunityRelays, ClosingMidReadDropsTheAnswer) {
    signIn();
    desk.answers = {AppHttpAnswer{kTwoRelays, 200}};
    open();
    delete screen.data(); // the read in flight finds the screen gone
    // Gives anything still queued for the deleted screen a chance to run, which must not touch it.
    QApplication::processEvents();
    EXPECT_FALSE(screen);
}

} // namespace
} // namespace quorvel::network
