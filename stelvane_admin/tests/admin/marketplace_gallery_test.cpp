// Settings › Plugins as the marketplace screen, through the client's window:
// the sections this console offers, the search, and the reviewer's queue
// against a fake marketplace on 127.0.0.1, by keys and pointer; and a
// gallery in light and dark, at 2x, at 150 % text and right to left, with
// long and empty content.
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "brisomar/src/components/text_field.h"
#include "quorvel_messaging/kit/settings_rows.h"
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_messaging/market/review_loads.h"
#include "quorvel_messaging/plugins/app_store.h"
#include "quorvel_messaging/plugins/builtin_plugins.h"
#include "quorvel_messaging/plugins/installed_plugins.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_messaging/plugins_screens/marketplace_screen.h"
#include "quorvel_messaging/plugins_screens/plugins_page.h"
#include "quorvel_messaging/plugins_screens/plugins_section.h"
#include "quorvel_messaging/plugins_screens/review_queue_page.h"
#include "quorvel_messaging/settings_screens/settings_tree.h"
#include "quorvel_messaging/shell/app_shell.h"
#include "quorvel_messaging/tests/market/fake_market.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

namespace ss = quorvel::settings_screens;
namespace ps = quorvel::plugins_screens;
using stelvane::Json;

void settleMarket(stelvane::FakeClock &clock, int frames = 40)
{
    for (int i = 0; i < frames; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

Json queueRowJson(const QString &sid, const QString &name, const QString &status, bool update, QStringList perms,
                  std::optional<QString> developer)
{
    Json perm = Json::array();
    for (const QString &p : perms)
        perm.push_back(p.toStdString());
    Json row{{"sid", sid.toStdString()},
             {"plugin", name.toLower().left(12).toStdString()},
             {"version", "1.2.0"},
             {"status", status.toStdString()},
             {"name", name.toStdString()},
             {"submittedAt", 1741176000000LL},
             {"updatedAt", 1741262400000LL},
             {"isUpdate", update},
             {"verified", !perms.isEmpty()},
             {"newPermissions", perm}};
    if (developer)
        row["developer"] = developer->toStdString();
    return row;
}

// The console's plug-ins and a marketplace on the fake, a reviewer signed in.
struct MarketRig {
    QTemporaryDir dir;
    quorvel::market_tests::FakeMarket fake;
    std::shared_ptr<stelvane::crypto::KeysSigner> signer =
        std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    quorvel::AppState *state;
    quorvel::AppStore store;
    quorvel::PluginRegistry registry;
    quorvel::InstalledPlugins installed;
    std::unique_ptr<quorvel::market::MarketState> market;
    QString username = QStringLiteral("mara");
    Json queue = Json{{"ok", true}, {"open", Json::array()}, {"recent", Json::array()}, {"counts", Json::object()}};
    int queueStatus = 200;

    explicit MarketRig(quorvel::AppState *s)
        : state(s), store(s), registry(quorvel::builtInPlugins({}), true, [] { return false; }),
          installed(dir.filePath(QStringLiteral("plugins")), quorvel::InstalledFlags{false, false})
    {
        quorvel::market::MarketSetup setup;
        setup.defaultHub = fake.hub();
        setup.reviewers = {QStringLiteral("mara")};
        setup.live = [hub = fake.hub(), signer = signer] { return quorvel::market::MarketApi(hub, signer); };
        market = std::make_unique<quorvel::market::MarketState>(installed, setup);
        state->setFlag(QStringLiteral("dev_mode"), true);
        fake.special = [this](const quorvel::market_tests::SeenRequest &r)
            -> std::optional<stelvane::web::HttpResponse> {
            if (r.path != u"/market/review")
                return std::nullopt;
            return stelvane::web::HttpResponse::json(queueStatus, stelvane::dumpJson(queue));
        };
    }

    ps::MarketplaceInputs inputs()
    {
        ps::MarketplaceInputs in;
        in.page.registry = &registry;
        in.page.store = &store;
        in.page.installed = &installed;
        in.page.market = market.get();
        in.page.state = state;
        in.username = [this] { return std::optional<QString>(username); };
        return in;
    }
};

ps::MarketplaceScreen *openMarket(ClientHost &host, stelvane::FakeClock &clock, QWidget *window)
{
    host.shell()->settings();
    settleMarket(clock);
    host.shell()->show(new ss::SettingsSectionScreen(host.settings(), QStringLiteral("plugins"), std::nullopt),
                       {.section = QStringLiteral("plugins"), .showing = QStringLiteral("settings"), .thread = std::nullopt});
    settleMarket(clock);
    return window->findChild<ps::MarketplaceScreen *>();
}

QStringList rowKeys(const QStringList &keys)
{
    QStringList out;
    for (const QString &k : keys) {
        if (k.startsWith(u"market-row-") || k == u"market-docs")
            out << k;
    }
    return out;
}

TEST(Marketplace, SectionsSearchAndTheReviewQueueByKeysAndPointer)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    MarketRig rig(&state);
    rig.queue["open"] = Json::array(
        {queueRowJson("aaaaaaaaaaaaaaaaaaaaaaa1", "Bills", "submitted", true, {"links", "copy"}, QStringLiteral("bill")),
         queueRowJson("aaaaaaaaaaaaaaaaaaaaaaa2", "Quiet", "approved", false, {}, std::nullopt)});
    rig.queue["counts"] = Json{{"submitted", 1}, {"reports", 2}};
    ss::SettingsServices services;
    services.state = &state;
    services.keys = &keys;
    services.contributed = [&] { return QList<ss::SettingsSection>{ps::pluginsSection(rig.inputs())}; };
    ClientHost host(services);
    QWidget *window = host.open();
    window->resize(1280, 800);
    settleMarket(clock);
    ps::MarketplaceScreen *screen = openMarket(host, clock, window);
    ASSERT_TRUE(screen);

    // The console: Discover, Added and, for the reviewer, Review queue; nothing to make.
    EXPECT_EQ(rowKeys(screen->shownKeys()), (QStringList{"market-row-discover", "market-row-added", "market-row-review"}));
    rig.username = QStringLiteral("someone");
    screen->setSearch({});
    EXPECT_EQ(rowKeys(screen->shownKeys()), (QStringList{"market-row-discover", "market-row-added"}));
    rig.username = QStringLiteral("mara");

    // Typing searches sections and plug-ins together; nothing found says so.
    auto *search = screen->findChild<brisomar::BrisomarSearchField *>(QStringLiteral("market-search"));
    ASSERT_TRUE(search);
    search->lineEdit()->setFocus();
    QTest::keyClicks(search->lineEdit(), QStringLiteral("dis"));
    settleMarket(clock);
    EXPECT_EQ(screen->shownKeys(), QStringList{"market-row-discover"});
    search->lineEdit()->clear();
    QTest::keyClicks(search->lineEdit(), QStringLiteral("!!!"));
    settleMarket(clock);
    auto *nothing = screen->findChild<QLabel *>(QStringLiteral("market-nothing"));
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->text(), QStringLiteral("Nothing called \u201c!!!\u201d."));
    search->lineEdit()->clear();
    screen->setSearch({});
    settleMarket(clock);

    // The review queue opens by pointer and reads the signed queue.
    auto *row = screen->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-row-review"));
    ASSERT_TRUE(row) << screen->shownKeys().join(u' ').toStdString();
    ASSERT_TRUE(row->pressable());
    QWidget *press = row->pressable();
    QTest::mouseClick(press, Qt::LeftButton, {}, press->rect().center());
    settleMarket(clock);
    auto *queue = window->findChild<ps::ReviewQueueScreen *>();
    ASSERT_TRUE(queue);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return queue->state().queue.has_value(); }));
    settleMarket(clock);
    const auto asked = rig.fake.seenAt(QStringLiteral("/market/review"));
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_TRUE(asked.front().signedWell);
    EXPECT_EQ(rig.market->reviewQueueCount(), 1);
    auto *bills = queue->findChild<quorvel::kit::SettingRow *>(QStringLiteral("review-row-aaaaaaaaaaaaaaaaaaaaaaa1"));
    ASSERT_TRUE(bills);
    EXPECT_EQ(bills->row().title, "Bills 1.2.0 · @bill");
    EXPECT_EQ(bills->row().subtitle, "Update · can now: links, copy");
    EXPECT_EQ(bills->row().value, "5 Mar 2025");
    // An open row of another status is not listed.
    EXPECT_FALSE(queue->findChild<QWidget *>(QStringLiteral("review-row-aaaaaaaaaaaaaaaaaaaaaaa2")));
    EXPECT_EQ(queue->findChild<quorvel::kit::SettingRow *>(QStringLiteral("review-reports"))->row().title,
              "Reports · 2 open");
    EXPECT_EQ(queue->findChild<quorvel::kit::SettingRow *>(QStringLiteral("review-people"))->row().title,
              "Reports of people · 0 open");
    EXPECT_TRUE(queue->findChild<quorvel::kit::SettingRow *>(QStringLiteral("review-key"))
                    ->row()
                    .subtitle.endsWith(u"not trusted by this build: its approvals wouldn't install"));

    // Escape goes back to the marketplace, whose summary now counts what waits.
    queue->setFocus();
    QTest::keyClick(queue, Qt::Key_Escape);
    settleMarket(clock);
    EXPECT_FALSE(window->findChild<ps::ReviewQueueScreen *>() && window->findChild<ps::ReviewQueueScreen *>()->isVisible());
    auto *review = screen->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-row-review"));
    ASSERT_TRUE(review);
    EXPECT_EQ(review->row().subtitle, "1 waiting");
    delete window;
}

TEST(MarketplaceGallery, LightDarkLargeRightToLeftLongAndEmpty)
{
    struct Shot {
        const char *name;
        const char *theme;
        double ratio;
        int textPercent;
        bool rtl;
        QSize size;
        const char *page; // "" the marketplace, "review" the queue
        const char *search;
        int rows;         // queue rows; -1: the marketplace can't be reached
    };
    const Shot shots[] = {
        {"marketplace-light", "light", 1, 100, false, {1280, 800}, "", "", 0},
        {"marketplace-dark-2x", "dark", 2, 100, false, {1280, 800}, "", "", 0},
        {"marketplace-light-150", "light", 1, 150, false, {1280, 800}, "", "", 0},
        {"marketplace-dark-rtl", "dark", 1, 100, true, {1280, 800}, "", "", 0},
        {"marketplace-search-found-light", "light", 1, 100, false, {1280, 800}, "", "codes", 0},
        {"marketplace-search-none-dark", "dark", 1, 100, false, {1280, 800}, "", "zzzz", 0},
        {"marketplace-narrow-light", "light", 1, 100, false, {520, 800}, "", "", 0},
        {"review-queue-light", "light", 1, 100, false, {1280, 800}, "review", "", 4},
        {"review-queue-long-dark-rtl-2x", "dark", 2, 100, true, {1280, 800}, "review", "", 12},
        {"review-queue-long-light-150", "light", 1, 150, false, {1280, 800}, "review", "", 12},
        {"review-queue-empty-dark", "dark", 1, 100, false, {1280, 800}, "review", "", 0},
        {"review-queue-unreachable-light", "light", 1, 100, false, {1280, 800}, "review", "", -1},
    };
    for (const Shot &s : shots) {
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, s.size});
        stelvane::FakeClock &clock = shot.clock;
        shot.keys.attach(&shot.state);
        MarketRig rig(&shot.state);
        Json open = Json::array();
        Json recent = Json::array();
        for (int i = 0; i < std::max(0, s.rows); ++i) {
            const QString sid = QStringLiteral("%1").arg(i, 24, 16, QChar(u'0'));
            const bool longOne = s.rows > 4 && i % 3 == 0;
            const QString name = longOne ? QStringLiteral("<b>Bills</b> and statements from every utility, sorted by month")
                                         : QStringLiteral("Plugin %1").arg(i + 1);
            const char *status = i % 3 == 0 ? "submitted" : i % 3 == 1 ? "in_review" : "changes_requested";
            const QStringList perms = longOne ? QStringList{"links", "copy", "move", "markread"} : QStringList{};
            open.push_back(queueRowJson(sid, name, QString::fromLatin1(status), i % 2 == 0, perms,
                                        i % 4 == 3 ? std::nullopt : std::optional<QString>(QStringLiteral("dev%1").arg(i))));
        }
        if (s.rows > 0) {
            Json decided = queueRowJson(QStringLiteral("f").repeated(24), QStringLiteral("Quiet hours"), "approved",
                                        false, {}, QStringLiteral("quietdev"));
            decided["listing"] = "listed";
            recent.push_back(decided);
        }
        rig.queue["open"] = open;
        rig.queue["recent"] = recent;
        rig.queue["counts"] = Json{{"submitted", s.rows}, {"reports", 3}, {"abuse", 1}};
        if (s.rows < 0)
            rig.fake.server.stopListening();
        ss::SettingsServices services;
        services.state = &shot.state;
        services.keys = &shot.keys;
        services.contributed = [&] { return QList<ss::SettingsSection>{ps::pluginsSection(rig.inputs())}; };
        ClientHost host(services);
        QWidget *window = host.open();
        window->setLayoutDirection(s.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        window->resize(s.size);
        settleMarket(clock);
        ps::MarketplaceScreen *screen = openMarket(host, clock, window);
        ASSERT_TRUE(screen) << s.name;
        if (*s.search)
            screen->setSearch(QString::fromUtf8(s.search));
        if (QLatin1String(s.page) == u"review") {
            ASSERT_TRUE(ps::openPluginsPage(screen, rig.inputs(), QStringLiteral("review"))) << s.name;
            settleMarket(clock);
            auto *queue = window->findChild<ps::ReviewQueueScreen *>();
            ASSERT_TRUE(queue) << s.name;
            stelvane::testing::pumpUntil([&] { return !queue->state().loading; });
        }
        settleMarket(clock);
        shot.saveAndClose(window, s.name);
    }
}

} // namespace
} // namespace stelvane::admin
