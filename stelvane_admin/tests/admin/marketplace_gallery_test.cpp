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
#include "quorvel_messaging/plugins_screens/report_pages.h"
#include "quorvel_messaging/plugins_screens/review_item_page.h"
#include "quorvel_messaging/plugins_screens/review_queue_page.h"
#include "quorvel_messaging/tests/plugins/pack_fixture.h"
#include "stelvane_crypto/key_seal.h"
#include "quorvel_messaging/settings_screens/settings_tree.h"
#include "quorvel_messaging/shell/app_shell.h"
#include "quorvel_messaging/tests/market/fake_market.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/user_error.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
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

// Runs the app for a fixed number of frames. Each pass moves the fake clock by 16, pumps the frame
// scheduler and then delivers Qt events, so the default 40 passes cover 640 on the fake clock. It
// waits for no particular outcome; where a reply from the fake server matters, the tests use
// pumpUntil on the screen's state instead.
void settleMarket(stelvane::FakeClock &clock, int frames = 40)
{
    for (int i = 0; i < frames; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QCoreApplication::processEvents();
    }
    // processEvents does not by itself promise to run deleteLater, so deferred deletes are sent by
    // hand. Without this, a later findChild could still find a screen that has already been
    // closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Builds one row of the queue answer. Two fields are derived: plugin is the lowercased name cut to
// 12 characters ("Bills" gives "bills"), and verified is true exactly when perms is non-empty.
// submittedAt is noon UTC on 5 March 2025 and updatedAt is one day later, so a test can tell which
// of the two a row shows.
Json queueRowJson(const QString &sid, const QString &name, const QString &status, bool update, QStringList perms,
                  std::optional<QString> developer)
{
    // Starts as an array so that a row without permissions carries [] and not null.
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
    // Without a developer the key is absent from the row, which is not the same as sending it as
    // null or empty.
    if (developer)
        row["developer"] = developer->toStdString();
    return row;
}

// The console's plug-ins and a marketplace on the fake, a reviewer signed in.
struct MarketRig {
    // Declared before installed, which keeps its path inside this directory. Members are destroyed
    // in reverse order, so the directory is removed only after installed is gone.
    QTemporaryDir dir;
    quorvel::market_tests::FakeMarket fake;
    // A new key pair for each rig, shared with the callback that makes API objects. No fixed list
    // of trusted keys can contain it, so it counts as trusted only when the constructor is told to
    // add it.
    std::shared_ptr<stelvane::crypto::KeysSigner> signer =
        std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    // Not owned. The caller's state has to outlive the rig, because store keeps working with it
    // too.
    quorvel::AppState *state;
    quorvel::AppStore store;
    quorvel::PluginRegistry registry;
    quorvel::InstalledPlugins installed;
    // Created in the constructor body, since its setup needs the fake's hub and the signer, and it
    // is built over installed.
    std::unique_ptr<quorvel::market::MarketState> market;
    // Read through a callback at the time of use, so a test can change who is signed in after the
    // screens exist. The default is the one name in setup.reviewers.
    QString username = QStringLiteral("mara");
    // The body served at /market/review. It is serialised anew for each request, so a test may
    // edit or replace it at any time before the request arrives.
    Json queue = Json{{"ok", true}, {"open", Json::array()}, {"recent", Json::array()}, {"counts", Json::object()}};
    int queueStatus = 200;
    // Answers by exact path, looked up before the queue answer. One entry serves every method on
    // its path, GET and POST alike, so tests swap the entry between loading an item and deciding
    // on it.
    QHash<QString, stelvane::web::HttpResponse> routes;

    // Wires the marketplace to the fake. With trustSigner false the signer still signs requests,
    // but its key is not in trustedKeys, which is the state the screens explain as a key not
    // trusted by this build.
    explicit MarketRig(quorvel::AppState *s, bool trustSigner = false)
        : state(s), store(s), registry(quorvel::builtInPlugins({}), true, [] { return false; }),
          installed(dir.filePath(QStringLiteral("plugins")), quorvel::InstalledFlags{false, false})
    {
        quorvel::market::MarketSetup setup;
        setup.defaultHub = fake.hub();
        setup.reviewers = {QStringLiteral("mara")};
        if (trustSigner) // the test reviewer key
            setup.trustedKeys = {QString::fromLatin1(signer->publicKey().toBase64())};
        // Captures the hub and the shared signer by value, so the callback does not depend on the
        // rig's address. Each call makes a new MarketApi with the same identity.
        setup.live = [hub = fake.hub(), signer = signer] { return quorvel::market::MarketApi(hub, signer); };
        market = std::make_unique<quorvel::market::MarketState>(installed, setup);
        state->setFlag(QStringLiteral("dev_mode"), true);
        // Captures this, so the rig has to stay where it was built for as long as the fake can
        // receive requests.
        fake.special = [this](const quorvel::market_tests::SeenRequest &r)
            -> std::optional<stelvane::web::HttpResponse> {
            if (routes.contains(r.path))
                return routes.value(r.path);
            // The comparison is for the whole path. "/market/review/" followed by a sid does not
            // match, so an item without an entry in routes gets nullopt here and not the queue's
            // body.
            if (r.path != u"/market/review")
                return std::nullopt;
            return stelvane::web::HttpResponse::json(queueStatus, stelvane::dumpJson(queue));
        };
    }

    // The result holds raw pointers to the rig's members, and its username callback captures the
    // rig. Copies are cheap and all refer to the same rig, so the rig must outlive every screen
    // made from them.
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

// Goes to the plugins section in two steps: settings first, then the section screen, with frames
// run after each. Returns null when no marketplace screen exists in the window, so callers assert
// on the result before using it.
ps::MarketplaceScreen *openMarket(ClientHost &host, stelvane::FakeClock &clock, QWidget *window)
{
    host.shell()->settings();
    settleMarket(clock);
    host.shell()->show(new ss::SettingsSectionScreen(host.settings(), QStringLiteral("plugins"), std::nullopt),
                       {.section = QStringLiteral("plugins"), .showing = QStringLiteral("settings"), .thread = std::nullopt});
    settleMarket(clock);
    return window->findChild<ps::MarketplaceScreen *>();
}

// The review item of submission sid, opened from the plugins page's review
// queue; none when a step did not come up or the item never loaded.
ps::ReviewItemScreen *openReviewItem(ClientHost &host, stelvane::FakeClock &clock, QWidget *window,
                                     const ps::MarketplaceInputs &inputs, const QString &sid)
{
    // Walks the same way a reviewer does, from the marketplace to the queue to the item, and each
    // step looks up a screen that the step before had to create. The frames run between steps give
    // that screen time to appear.
    settleMarket(clock);
    ps::MarketplaceScreen *screen = openMarket(host, clock, window);
    if (!screen || !ps::openPluginsPage(screen, inputs, QStringLiteral("review")))
        return nullptr;
    settleMarket(clock);
    auto *queue = window->findChild<ps::ReviewQueueScreen *>();
    if (!queue)
        return nullptr;
    queue->openItem(sid);
    settleMarket(clock);
    auto *item = window->findChild<ps::ReviewItemScreen *>();
    // The screen exists before its content does. The reply comes over a socket, so a fixed number
    // of frames can't promise it, and the wait is on the loaded item itself.
    if (!item || !stelvane::testing::pumpUntil([&] { return item->state().item.has_value(); }))
        return nullptr;
    return item;
}

// Keeps the order of the keys and drops all but the section rows and the docs row. Keeping
// market-docs means that a docs row, if shown, makes the exact comparisons below fail.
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
    // Both rows are sent under "open", but the second has the status "approved" and neither
    // permissions nor developer. It is there to be left out of the list, which is checked further
    // down.
    rig.queue["open"] = Json::array(
        {queueRowJson("aaaaaaaaaaaaaaaaaaaaaaa1", "Bills", "submitted", true, {"links", "copy"}, QStringLiteral("bill")),
         queueRowJson("aaaaaaaaaaaaaaaaaaaaaaa2", "Quiet", "approved", false, {}, std::nullopt)});
    // There is no count for reports of people, so the row for them has to fall back to 0.
    rig.queue["counts"] = Json{{"submitted", 1}, {"reports", 2}};
    ss::SettingsServices services;
    services.state = &state;
    services.keys = &keys;
    // Captures by reference and asks the rig for inputs on each call, so host and window must not
    // outlive rig.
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
    // An empty search makes the screen work out its rows again, and that reads the username anew.
    // Changing the name alone would leave the old rows standing.
    screen->setSearch({});
    EXPECT_EQ(rowKeys(screen->shownKeys()), (QStringList{"market-row-discover", "market-row-added"}));
    rig.username = QStringLiteral("mara");

    // Typing searches sections and plug-ins together; nothing found says so.
    auto *search = screen->findChild<brisomar::BrisomarSearchField *>(QStringLiteral("market-search"));
    ASSERT_TRUE(search);
    search->lineEdit()->setFocus();
    // Sent as key events to the inner line edit, so the field's own change handling starts the
    // search, not a direct call to setSearch.
    QTest::keyClicks(search->lineEdit(), QStringLiteral("dis"));
    settleMarket(clock);
    // Compares the full list without rowKeys, so it also proves that no plug-in or other row
    // matched "dis".
    EXPECT_EQ(screen->shownKeys(), QStringList{"market-row-discover"});
    // Typing appends to what is there. Without clearing, the next search would be for "dis!!!".
    search->lineEdit()->clear();
    QTest::keyClicks(search->lineEdit(), QStringLiteral("!!!"));
    settleMarket(clock);
    auto *nothing = screen->findChild<QLabel *>(QStringLiteral("market-nothing"));
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->text(), QStringLiteral("Nothing called \u201c!!!\u201d."));
    search->lineEdit()->clear();
    // Brings all sections back, now with the reviewer's name restored, so the review row needed
    // next exists again.
    screen->setSearch({});
    settleMarket(clock);

    // The review queue opens by pointer and reads the signed queue.
    auto *row = screen->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-row-review"));
    ASSERT_TRUE(row) << screen->shownKeys().join(u' ').toStdString();
    ASSERT_TRUE(row->pressable());
    QWidget *press = row->pressable();
    // The click goes to the widget that takes presses, not to the row around it, and the position
    // is in that widget's own coordinates.
    QTest::mouseClick(press, Qt::LeftButton, {}, press->rect().center());
    settleMarket(clock);
    auto *queue = window->findChild<ps::ReviewQueueScreen *>();
    ASSERT_TRUE(queue);
    // The screen appears at once and its queue arrives later; the rows checked below exist only
    // after the reply has been read.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return queue->state().queue.has_value(); }));
    settleMarket(clock);
    const auto asked = rig.fake.seenAt(QStringLiteral("/market/review"));
    ASSERT_FALSE(asked.isEmpty());
    // Checks that the request for the queue carried a valid signature, as judged by the fake.
    EXPECT_TRUE(asked.front().signedWell);
    // Two rows were sent as open, so 1 shows that the count is of what is submitted and not the
    // length of the list.
    EXPECT_EQ(rig.market->reviewQueueCount(), 1);
    auto *bills = queue->findChild<quorvel::kit::SettingRow *>(QStringLiteral("review-row-aaaaaaaaaaaaaaaaaaaaaaa1"));
    ASSERT_TRUE(bills);
    EXPECT_EQ(bills->row().title, "Bills 1.2.0 · @bill");
    // "Update" comes from isUpdate, and the names after it come from newPermissions in the order
    // they were sent.
    EXPECT_EQ(bills->row().subtitle, "Update · can now: links, copy");
    // This is submittedAt. Were updatedAt shown, the date would be 6 March. Noon UTC keeps the day
    // the same in time zones from UTC-12 up to, but not including, UTC+12.
    EXPECT_EQ(bills->row().value, "5 Mar 2025");
    // An open row of another status is not listed.
    EXPECT_FALSE(queue->findChild<QWidget *>(QStringLiteral("review-row-aaaaaaaaaaaaaaaaaaaaaaa2")));
    EXPECT_EQ(queue->findChild<quorvel::kit::SettingRow *>(QStringLiteral("review-reports"))->row().title,
              "Reports · 2 open");
    EXPECT_EQ(queue->findChild<quorvel::kit::SettingRow *>(QStringLiteral("review-people"))->row().title,
              "Reports of people · 0 open");
    // Only the end of the text is compared. The key is generated on each run, so anything taken
    // from it would differ from run to run.
    EXPECT_TRUE(queue->findChild<quorvel::kit::SettingRow *>(QStringLiteral("review-key"))
                    ->row()
                    .subtitle.endsWith(u"not trusted by this build: its approvals wouldn't install"));

    // Escape goes back to the marketplace, whose summary now counts what waits.
    queue->setFocus();
    QTest::keyClick(queue, Qt::Key_Escape);
    settleMarket(clock);
    // Passes whether the queue screen was destroyed or only hidden.
    EXPECT_FALSE(window->findChild<ps::ReviewQueueScreen *>() && window->findChild<ps::ReviewQueueScreen *>()->isVisible());
    // Looks the row up again instead of using the earlier pointer, since the marketplace may have
    // rebuilt its rows while the queue was open.
    auto *review = screen->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-row-review"));
    ASSERT_TRUE(review);
    EXPECT_EQ(review->row().subtitle, "1 waiting");
    // The screens work with pointers into rig and state, so the window is deleted while those
    // locals are still alive.
    delete window;
}

TEST(MarketplaceGallery, LightDarkLargeRightToLeftLongAndEmpty)
{
    // One picture per entry. Besides the values noted below, rows can be -2: the marketplace
    // answers, but refuses the queue with 403 until an admin signs in.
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
        {"review-queue-signin-light", "light", 1, 100, false, {1280, 800}, "review", "", -2},
        {"review-queue-signin-dark-rtl-150", "dark", 1, 150, true, {1280, 800}, "review", "", -2},
    };
    // Clock, state, keys, rig and window are made anew for each entry, so no shot depends on the
    // ones before it.
    for (const Shot &s : shots) {
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, s.size});
        stelvane::FakeClock &clock = shot.clock;
        shot.keys.attach(&shot.state);
        MarketRig rig(&shot.state);
        Json open = Json::array();
        Json recent = Json::array();
        // The special values -1 and -2 are clamped to 0 and so produce no rows.
        for (int i = 0; i < std::max(0, s.rows); ++i) {
            // Gives 24 hex digits, padded with zeros and unique for each row: i = 11 becomes 23
            // zeros followed by "b".
            const QString sid = QStringLiteral("%1").arg(i, 24, 16, QChar(u'0'));
            // Only the 12-row shots mix in long rows, at i = 0, 3, 6 and 9. The 4-row shot has
            // none.
            const bool longOne = s.rows > 4 && i % 3 == 0;
            // The long name contains tags, so the picture shows how the row treats markup in a
            // name that a developer chose.
            const QString name = longOne ? QStringLiteral("<b>Bills</b> and statements from every utility, sorted by month")
                                         : QStringLiteral("Plugin %1").arg(i + 1);
            // The three statuses repeat, so 4 rows give submitted, in_review, changes_requested,
            // submitted.
            const char *status = i % 3 == 0 ? "submitted" : i % 3 == 1 ? "in_review" : "changes_requested";
            const QStringList perms = longOne ? QStringList{"links", "copy", "move", "markread"} : QStringList{};
            // Even rows are updates, and rows 3, 7 and 11 have no developer. The cycles of 2, 3
            // and 4 overlap, so the 12 rows show many combinations of status, update and
            // developer.
            open.push_back(queueRowJson(sid, name, QString::fromLatin1(status), i % 2 == 0, perms,
                                        i % 4 == 3 ? std::nullopt : std::optional<QString>(QStringLiteral("dev%1").arg(i))));
        }
        if (s.rows > 0) {
            // The sid of 24 f's can't collide with the counted ones above, which stay below 12.
            Json decided = queueRowJson(QStringLiteral("f").repeated(24), QStringLiteral("Quiet hours"), "approved",
                                        false, {}, QStringLiteral("quietdev"));
            decided["listing"] = "listed";
            recent.push_back(decided);
        }
        rig.queue["open"] = open;
        rig.queue["recent"] = recent;
        // With rows at -1 or -2 the submitted count is negative here, but it is not shown: the
        // first case stops the server before the window opens, and the second replaces the whole
        // body just below.
        rig.queue["counts"] = Json{{"submitted", s.rows}, {"reports", 3}, {"abuse", 1}};
        if (s.rows == -1)
            rig.fake.server.stopListening();
        // Has to come after the queue is filled, because it replaces the entire body with the
        // refusal. The status goes with it, so the screen sees a 403 with the error not_admin.
        if (s.rows == -2) {
            rig.queueStatus = 403;
            rig.queue = Json{{"ok", false}, {"error", "not_admin"}, {"message", "Sign in as an admin first."}};
        }
        ps::MarketplaceInputs marketInputs = rig.inputs();
        // rig.inputs() leaves the admin callback unset. Here it is given, with an answer that is
        // not ok, and services must use this copy and not a new one from the rig.
        marketInputs.admin = [](Json) -> QCoro::Task<Json> { co_return Json{{"ok", false}}; };
        ss::SettingsServices services;
        services.state = &shot.state;
        services.keys = &shot.keys;
        services.contributed = [&] { return QList<ss::SettingsSection>{ps::pluginsSection(marketInputs)}; };
        ClientHost host(services);
        QWidget *window = host.open();
        // Child widgets inherit the direction from the window, so it is set before the screens are
        // opened.
        window->setLayoutDirection(s.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        window->resize(s.size);
        settleMarket(clock);
        ps::MarketplaceScreen *screen = openMarket(host, clock, window);
        ASSERT_TRUE(screen) << s.name;
        // Tests the first character: an empty string leaves the search untouched.
        if (*s.search)
            screen->setSearch(QString::fromUtf8(s.search));
        if (QLatin1String(s.page) == u"review") {
            ASSERT_TRUE(ps::openPluginsPage(screen, marketInputs, QStringLiteral("review"))) << s.name;
            settleMarket(clock);
            auto *queue = window->findChild<ps::ReviewQueueScreen *>();
            ASSERT_TRUE(queue) << s.name;
            // Waits for loading to end and not for a queue, because the shots that are unreachable
            // or refused also finish loading, without a queue to show. The result is not checked,
            // so the picture is taken either way.
            stelvane::testing::pumpUntil([&] { return !queue->state().loading; });
        }
        settleMarket(clock);
        shot.saveAndClose(window, s.name);
    }
}

// Draws a plain picture in memory and returns it as PNG bytes, so the gallery needs no image
// files. Sizes are whole-number fractions of w and h; below a height of 18 the bars would be 0
// pixels high.
QByteArray galleryPng(int w, int h, QColor ground)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(ground);
    QPainter p(&image);
    // Five pale bars. For 64 by 64 they start at x = 6 and at y = 12, 20, 28, 36 and 44, each 3
    // high, with widths 32, 38, 44, 32 and 38, because i % 3 runs 0, 1, 2, 0, 1.
    for (int i = 0; i < 5; ++i)
        p.fillRect(w / 10, h / 5 + i * h / 8, w * (5 + i % 3) / 10, h / 18, QColor(255, 255, 255, 210));
    // Painting is finished before the image is read for saving.
    p.end();
    QByteArray bytes;
    // The buffer writes straight into bytes, so bytes is declared first and outlives it. The
    // buffer must be open for writing before the save.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Makes the bytes of a package from the shared bills fixture, with its version, icon and developer
// replaced. Callers hash and send exactly the bytes returned here, so the hash and the package
// agree unless a test sets another hash on purpose.
QByteArray galleryPack(const QString &version, const QString &developer, bool longWords)
{
    Json m = quorvel::plugin_tests::billsPackJson();
    m["version"] = version.toStdString();
    m["icon"] = galleryPng(64, 64, QColor(0xd08a2a)).toBase64().toStdString();
    m["developer"] = developer.toStdString();
    m["support"] = "https://bills.example.com/help";
    if (longWords)
        m["tagline"] = "Bills in a tab, with every utility sorted by month and the amounts ready to copy";
    // Parsing yields the canonical form of the package, which is what gets returned. If the pack
    // doesn't parse, the plain JSON is returned instead, so this helper never reports a failure
    // itself.
    const auto p = quorvel::Manifest::parsePack(stelvane::dumpJson(m),
                                                quorvel::PackParseOptions{.submission = true, .minimumAppCheck = false});
    return p.canonical.value_or(stelvane::dumpJson(m));
}

// Works on a copy and sets ok to true, replacing any value already there. The status is always
// 200; refusals are built separately.
stelvane::web::HttpResponse galleryJson(const Json &j)
{
    Json body = j;
    body["ok"] = true;
    return stelvane::web::HttpResponse::json(200, stelvane::dumpJson(body));
}

TEST(Marketplace, AReviewWhosePackageDiffersWarnsAndKeepsApprovalClosed)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    MarketRig rig(&state);
    const QString sid = QStringLiteral("0123456789abcdef01234567");
    // The submission below claims a sha256 of 64 times "e", which is not the hash of these bytes.
    // That difference is what the warning is about.
    const QByteArray sent = galleryPack("1.3.0", "billsmith", false);
    rig.routes.insert(QStringLiteral("/market/review/") + sid,
                      galleryJson(Json{{"submission", Json{{"sid", sid.toStdString()}, {"plugin", "bills"},
                                                           {"version", "1.3.0"}, {"status", "in_review"},
                                                           {"developer", "billsmith"},
                                                           {"sha256", std::string(64, 'e')}}},
                                       {"package", sent.toBase64().toStdString()}}));
    ss::SettingsServices services;
    services.state = &state;
    services.keys = &keys;
    services.contributed = [&] { return QList<ss::SettingsSection>{ps::pluginsSection(rig.inputs())}; };
    ClientHost host(services);
    QWidget *window = host.open();
    window->resize(1280, 800);
    // Passes a second set of inputs from the same rig. It holds the same pointers as the one in
    // services, so both act on one marketplace.
    ps::ReviewItemScreen *item = openReviewItem(host, clock, window, rig.inputs(), sid);
    ASSERT_TRUE(item);
    settleMarket(clock);
    auto *warning = item->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-review-mismatch"));
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->row().title, "This package isn't the one the store lists. Don't approve it.");
    auto *approve = item->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-review-approve"));
    ASSERT_TRUE(approve);
    // The row is still shown, only turned off, so that the reason can stand beside it.
    EXPECT_TRUE(approve->row().off());
    // Two conditions hold here: the hash differs and the rig's key is not trusted. The text
    // explains the key, while the difference has its own row, checked above.
    EXPECT_EQ(item->findChild<QLabel *>(QStringLiteral("market-review-approve-why"))->text(),
              "This build doesn't trust this device's key for reviews: its approvals wouldn't install.");
    // Calls the action directly, past the row that is off, so the refusal has to come from
    // approve() itself and not just from the row.
    item->approve();
    settleMarket(clock);
    // The same path also received the request that loaded the item, so only POSTs are counted.
    int posts = 0;
    for (const auto &r : rig.fake.seenAt(QStringLiteral("/market/review/") + sid))
        posts += r.method == "POST" ? 1 : 0;
    EXPECT_EQ(posts, 0);
    // Escape goes back to the queue.
    item->setFocus();
    QTest::keyClick(item, Qt::Key_Escape);
    settleMarket(clock);
    // Stricter than a check for visibility: the item must be destroyed, because findChild also
    // finds hidden widgets. This relies on settleMarket running the deferred deletes.
    EXPECT_FALSE(window->findChild<ps::ReviewItemScreen *>());
    delete window;
}

TEST(Marketplace, ARefusedDecisionWaitsForTheAdminSignInThenGoesAsSigned)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    MarketRig rig(&state);
    const QString sid = QStringLiteral("0123456789abcdef01234567");
    const QByteArray sent = galleryPack("1.3.0", "billsmith", false);
    rig.routes.insert(QStringLiteral("/market/review/") + sid,
                      galleryJson(Json{{"submission", Json{{"sid", sid.toStdString()}, {"plugin", "bills"},
                                                           {"version", "1.3.0"}, {"status", "in_review"}}},
                                       {"package", sent.toBase64().toStdString()}}));
    // Records each request made to the admin callback. The callback refers to this list and to
    // refuse, so both must live until the window is deleted.
    QList<Json> asked;
    bool refuse = false;
    ps::MarketplaceInputs inputs = rig.inputs();
    // The request is taken by value, so it lives in the coroutine's own frame and not in the
    // caller's.
    inputs.admin = [&](Json request) -> QCoro::Task<Json> {
        // Recorded before the refusal is thrown, so a refused sign-in counts as well. That is why
        // two are expected at the end.
        asked << request;
        if (refuse)
            throw stelvane::UserError(QStringLiteral("Admin sign-in goes only to the official relays."));
        co_return Json{{"ok", true}};
    };
    ss::SettingsServices services;
    services.state = &state;
    services.keys = &keys;
    // Uses the local inputs and not rig.inputs(), because only this copy has the admin callback.
    services.contributed = [&] { return QList<ss::SettingsSection>{ps::pluginsSection(inputs)}; };
    ClientHost host(services);
    QWidget *window = host.open();
    window->resize(1280, 900);
    // The item has to load before its route is replaced with the 403: loading and deciding use the
    // same path, so swapping earlier would make the load fail.
    ps::ReviewItemScreen *item = openReviewItem(host, clock, window, inputs, sid);
    ASSERT_TRUE(item);

    // The decision is refused for want of a fresh sign-in and kept.
    rig.routes.insert(QStringLiteral("/market/review/") + sid,
                      stelvane::web::HttpResponse::json(403, R"({"ok":false,"error":"not_admin","message":"Sign in."})"));
    // Set before the decision is asked for, because the note travels in the same body as the
    // decision.
    item->setNote(QStringLiteral("Please say what it reads."));
    item->ask(QStringLiteral("changes"));
    // The 403 with not_admin does not drop the decision: the screen marks it as held, which is
    // what brings up the sign-in form.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return item->state().heldForSignIn; }));
    settleMarket(clock);
    auto *reason = item->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-review-signin-reason"));
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->row().title, "The Marketplace wants a fresh admin sign-in for that. Your note and decision are kept.");
    ASSERT_TRUE(item->signIn());

    // On a relay that refuses, the form shows the refusal and nothing more is sent.
    refuse = true;
    // Both values are typed with spaces around them. The name must arrive trimmed as "mara", but
    // the password must arrive exactly as typed, since spaces can belong to it.
    QTest::keyClicks(item->signIn()->user(), QStringLiteral("  mara  "));
    QTest::keyClicks(item->signIn()->pass(), QStringLiteral(" s3cret "));
    QTest::keyClick(item->signIn()->pass(), Qt::Key_Return);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !item->signIn()->busy(); }));
    // The message of the UserError thrown by the callback reaches the form word for word.
    EXPECT_EQ(item->signIn()->error(), "Admin sign-in goes only to the official relays.");
    // Collects the POST bodies afresh on each call, so it can be used both as a snapshot and
    // inside a wait.
    auto posts = [&] {
        QList<QByteArray> bodies;
        for (const auto &r : rig.fake.seenAt(QStringLiteral("/market/review/") + sid)) {
            if (r.method == "POST")
                bodies << r.body;
        }
        return bodies;
    };
    // This one is the decision that got the 403. The refused sign-in must not have sent it again.
    EXPECT_EQ(posts().size(), 1);

    // Signed in, the held decision goes again, unchanged.
    refuse = false;
    rig.routes.insert(QStringLiteral("/market/review/") + sid,
                      galleryJson(Json{{"submission", Json{{"sid", sid.toStdString()}, {"status", "changes_requested"}}}}));
    // Submits by pointer this time, where the first attempt used Return. Nothing is typed again,
    // so the values compared below show that the form kept them after the refusal.
    auto *press = item->signIn()->findChild<quorvel::kit::SettingRow *>(QStringLiteral("admin-sign-in"))->pressable();
    QTest::mouseClick(press, Qt::LeftButton, {}, press->rect().center());
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return posts().size() == 2; }));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1], (Json{{"dir", "admin-login"}, {"user", "mara"}, {"pass", " s3cret "}}));
    // Compares the raw bytes, so even another order of keys in the repeated body would fail.
    EXPECT_EQ(posts()[0], posts()[1]);
    EXPECT_EQ(stelvane::parseJson(posts()[1]).value(),
              (Json{{"decision", "changes"}, {"note", "Please say what it reads."}}));
    delete window;
}

TEST(Marketplace, ATrustedReviewerApprovesByPointerAndTheApprovalVerifies)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    // Passing true puts the rig's own public key among the trusted keys, so approving is open
    // here, unlike in the tests above.
    MarketRig rig(&state, true);
    const QString sid = QStringLiteral("0123456789abcdef01234567");
    const QByteArray sent = galleryPack("1.3.0", "billsmith", false);
    // The hash of the very bytes that are served. It is used twice: as the submission's sha256, so
    // that the package matches, and later in the text whose signature is checked.
    const QString sha = quorvel::market_tests::FakeMarket::hexSha(sent);
    rig.routes.insert(QStringLiteral("/market/review/") + sid,
                      galleryJson(Json{{"submission", Json{{"sid", sid.toStdString()}, {"plugin", "bills"},
                                                           {"version", "1.3.0"}, {"status", "in_review"},
                                                           {"developer", "billsmith"}, {"sha256", sha.toStdString()}}},
                                       {"package", sent.toBase64().toStdString()}}));
    ss::SettingsServices services;
    services.state = &state;
    services.keys = &keys;
    services.contributed = [&] { return QList<ss::SettingsSection>{ps::pluginsSection(rig.inputs())}; };
    ClientHost host(services);
    QWidget *window = host.open();
    window->resize(1280, 2400);
    ps::ReviewItemScreen *item = openReviewItem(host, clock, window, rig.inputs(), sid);
    ASSERT_TRUE(item);
    settleMarket(clock);
    auto *approve = item->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-review-approve"));
    ASSERT_TRUE(approve);
    // If the row is off, the failure prints the reason the rules give. value_or covers the case
    // where they give none.
    ASSERT_FALSE(approve->row().off()) << quorvel::market::ReviewRules::approveWhy(item->state(), item->keyFacts())
                                              .value_or(QString())
                                              .toStdString();
    // Replaced before the click, so the POST gets the answer for an approved submission. The
    // package is already loaded and no longer needed from this path.
    rig.routes.insert(QStringLiteral("/market/review/") + sid,
                      galleryJson(Json{{"submission", Json{{"sid", sid.toStdString()}, {"status", "approved"},
                                                           {"listing", "listed"}}}}));
    QTest::mouseClick(approve->pressable(), Qt::LeftButton, {}, approve->pressable()->rect().center());
    QList<quorvel::market_tests::SeenRequest> posts;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        // The condition runs many times while waiting, so the list is emptied on each run to keep
        // one request from being collected twice.
        posts.clear();
        for (const auto &r : rig.fake.seenAt(QStringLiteral("/market/review/") + sid)) {
            if (r.method == "POST")
                posts << r;
        }
        return !posts.isEmpty();
    }));
    // This is the signature on the request as a whole. The approval inside the body has a
    // signature of its own, checked next.
    EXPECT_TRUE(posts.front().signedWell);
    const Json body = stelvane::parseJson(posts.front().body).value();
    EXPECT_EQ(body["decision"], "approve");
    // The signed text is four lines without a final line break: the fixed heading, the plug-in,
    // the version and the package's hex hash. Any change to that format, or an approval of other
    // bytes, makes this check fail. sig is sent as base64.
    EXPECT_TRUE(quorvel::market_tests::pythonVerifies(
        rig.signer->publicKey(), "quorvel-market approve v1\nbills\n1.3.0\n" + sha.toLatin1(),
        QByteArray::fromBase64(QByteArray::fromStdString(body["approval"]["sig"].get<std::string>()))));
    delete window;
}

TEST(MarketplaceGallery, ReviewPagesAndReports)
{
    // page also takes "loading", an item that gets no route of its own, and "people-open", the
    // people's reports with one report opened.
    struct Shot {
        const char *name;
        const char *theme;
        double ratio;
        int textPercent;
        bool rtl;
        const char *page; // "item", "mismatch", "reports", "people", "reports-empty"
    };
    const Shot shots[] = {
        {"review-item-light", "light", 1, 100, false, "item"},
        {"review-item-dark-2x", "dark", 2, 100, false, "item"},
        {"review-item-light-150", "light", 1, 150, false, "item"},
        {"review-item-dark-rtl", "dark", 1, 100, true, "item"},
        {"review-item-mismatch-light", "light", 1, 100, false, "mismatch"},
        {"review-item-tall-light", "light", 1, 100, false, "item"},
        {"review-item-tall-dark-rtl-150", "dark", 1, 150, true, "item"},
        {"review-item-loading-dark", "dark", 1, 100, false, "loading"},
        {"reports-light", "light", 1, 100, false, "reports"},
        {"reports-dark-rtl-150", "dark", 1, 150, true, "reports"},
        {"reports-empty-dark", "dark", 1, 100, false, "reports-empty"},
        {"people-reports-light", "light", 1, 100, false, "people"},
        {"people-reports-dark-2x", "dark", 2, 100, false, "people"},
        {"people-report-open-light-150", "light", 1, 150, false, "people-open"},
    };
    const QString sid = QStringLiteral("0123456789abcdef01234567");
    for (const Shot &s : shots) {
        // The name decides the height: entries with "tall" in it get 3000, which shows far more of
        // the page in one picture than 800 does.
        const QSize size(1280, QByteArray(s.name).contains("tall") ? 3000 : 800);
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, size});
        stelvane::FakeClock &clock = shot.clock;
        shot.keys.attach(&shot.state);
        MarketRig rig(&shot.state);
        const QString page = QString::fromLatin1(s.page);
        // The long tagline goes only into the two item shots at 150 % text, where it takes the
        // most room.
        const QByteArray sent = galleryPack("1.3.0", "billsmith", page == u"item" && s.textPercent == 150);
        // The older version, served below as "previous" with its own matching hash, gives the item
        // page two packages to compare.
        const QByteArray listed = galleryPack("1.2.0", "billsmith", false);
        const QByteArray shot0 = galleryPng(720, 1280, QColor(0x3b6fd6));
        const QByteArray shot1 = galleryPng(1280, 720, QColor(0x2f9e6e));
        const QString sentSha = quorvel::market_tests::FakeMarket::hexSha(sent);
        Json sub{{"sid", sid.toStdString()},
                 {"plugin", "bills"},
                 {"version", "1.3.0"},
                 {"status", "submitted"},
                 {"name", "Bills"},
                 {"developer", "billsmith"},
                 {"sha256", page == u"mismatch" ? std::string(64, 'e') : sentSha.toStdString()},
                 {"submittedAt", 1741176000000LL},
                 {"verified", true},
                 {"notes", Json::array({Json{{"by", "developer"}, {"text", "Try it with a bill from your power company."}}})}};
        // Holds what the item page draws on: the submission, the package itself, the previous
        // version, the history and the facts about the developer.
        Json item{{"submission", sub},
                  {"package", sent.toBase64().toStdString()},
                  {"previous", Json{{"version", "1.2.0"},
                                    {"sha256", quorvel::market_tests::FakeMarket::hexSha(listed).toStdString()},
                                    {"package", listed.toBase64().toStdString()}}},
                  {"history", Json::array({Json{{"version", "1.2.0"}, {"status", "approved"}, {"listing", "listed"},
                                                {"submittedAt", 1738000000000LL}}})},
                  {"developer", Json{{"id", std::string(32, 'd')}, {"username", "billsmith"}, {"plugins", 1},
                                     {"submissions", 2}, {"firstAt", 1738000000000LL}}}};
        // For the loading shot the path gets no answer from routes, and the wait for the item is
        // skipped further down, so the picture is taken without it.
        if (page != u"loading")
            rig.routes.insert(QStringLiteral("/market/review/") + sid, galleryJson(item));
        // The picture is a raw body and not JSON, so the response is put together by hand, status
        // included.
        stelvane::web::HttpResponse png0;
        png0.status = 200;
        png0.body = shot0;
        rig.routes.insert(QStringLiteral("/market/submissions/%1/shots/0").arg(sid), png0);
        // Stays empty for every page but "reports". The empty list is still served, which is what
        // the reports-empty shot shows.
        Json reports = Json::array();
        if (page == u"reports") {
            // The text contains tags, to show how words written by a user are drawn.
            reports.push_back(Json{{"rid", "00000000000000a1"}, {"plugin", "bills"}, {"version", "1.2.0"},
                                   {"reason", "privacy"}, {"text", "It read my <b>bank</b> texts and wanted more."},
                                   {"username", "alice"}, {"verified", true}, {"at", 1741176000000LL}});
            // Has neither text nor username, and its reason is a made-up word, so the row must
            // cope with all three.
            reports.push_back(Json{{"rid", "00000000000000a2"}, {"plugin", "quiet"}, {"version", "2.0.0"},
                                   {"reason", "odd_reason"}, {"at", 1741262400000LL}});
            // Marked as done and older than the other two: 3 March, against 5 and 6 March.
            reports.push_back(Json{{"rid", "00000000000000a3"}, {"plugin", "codes"}, {"version", "1.0.1"},
                                   {"reason", "broken"}, {"text", "Nothing happens."}, {"username", "bob"},
                                   {"at", 1741000000000LL}, {"done", true}});
        }
        rig.routes.insert(QStringLiteral("/market/reports"), galleryJson(Json{{"reports", reports}}));
        // The reviewer's key pair. Reports sealed to its public key can be opened through opener,
        // which shares it.
        auto holder = std::make_shared<stelvane::crypto::NetKeys>(stelvane::crypto::NetKeys::generate());
        // Opens sealed reports with keys held in memory. keys must be set before either method is
        // called, since both dereference it.
        struct GalleryKeys : quorvel::market::SealOpener {
            std::shared_ptr<stelvane::crypto::NetKeys> keys;
            QByteArray publicKey() const override { return keys->publicKey(); }
            // The arguments are taken by value because the coroutine may run on after the call
            // returns. The result is optional, so a slot that doesn't unwrap with these keys can
            // be reported as empty.
            QCoro::Task<std::optional<QByteArray>> openSlot(QByteArray from, QByteArray wrapped) override
            {
                co_return stelvane::crypto::key_seal::unwrap(*keys, from, wrapped);
            }
        };
        auto opener = std::make_shared<GalleryKeys>();
        opener->keys = holder;
        Json sealed = Json::array();
        // Matches both "people" and "people-open". The other pages serve an empty list and skip
        // the sealing.
        if (page.startsWith(u"people")) {
            quorvel::market::AbuseReport a;
            a.kind = QStringLiteral("message");
            a.reason = QStringLiteral("spam");
            a.note = QStringLiteral("Keeps sending <i>links</i> to everyone in the space");
            a.personUsername = QStringLiteral("mallory");
            a.personName = QStringLiteral("Mallory");
            a.personId = QString(32, u'f');
            a.whereKind = QStringLiteral("space");
            a.whereName = QStringLiteral("Garden club");
            // The second message is the reporter's own, has no text and is not the one reported,
            // so the opened report shows both kinds side by side.
            a.messages = {{.from = QStringLiteral("@mallory"), .name = QStringLiteral("Mallory"), .at = 1741176000000,
                           .text = QStringLiteral("buy now at example.com"), .reported = true, .mine = false},
                          {.from = QStringLiteral("@alice"), .name = QStringLiteral("Alice"), .at = 1741176060000,
                           .text = QString(), .reported = false, .mine = true}};
            a.reporterUsername = QStringLiteral("alice");
            a.at = 1741176100000;
            a.platform = QStringLiteral("linux");
            a.appVersion = QStringLiteral("0.13.62");
            auto reporter = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
            // Sealed for the reviewer's key alone. seal is a coroutine, and waitFor runs it to its
            // end here, since the sealed text is needed at once.
            const QString toMe = stelvane::testing::waitFor(quorvel::market::abuse_report::seal(a, {holder->publicKey()}, reporter));
            // Sealed for a key pair that is thrown away immediately, so the reviewer's keys can't
            // open it. This gives the list a report that stays closed.
            const QString toOther = stelvane::testing::waitFor(
                quorvel::market::abuse_report::seal(a, {stelvane::crypto::NetKeys::generate().publicKey()}, reporter));
            // The same sealed text serves the first and the third report; only the rid, the time
            // and the done mark differ.
            sealed.push_back(Json{{"rid", "00000000000000b1"}, {"sealed", toMe.toStdString()}, {"at", 1741176100000LL}});
            sealed.push_back(Json{{"rid", "00000000000000b2"}, {"sealed", toOther.toStdString()}, {"at", 1741262400000LL}});
            sealed.push_back(Json{{"rid", "00000000000000b3"}, {"sealed", toMe.toStdString()}, {"at", 1741000000000LL},
                                  {"done", true}});
        }
        rig.routes.insert(QStringLiteral("/market/abuse"), galleryJson(Json{{"reports", sealed}}));
        ps::MarketplaceInputs inputs = rig.inputs();
        // Captures the shared pointer by value, so the opener lives for as long as some copy of
        // the callback does.
        inputs.reviewerKeys = [opener]() -> QCoro::Task<std::shared_ptr<quorvel::market::SealOpener>> { co_return opener; };
        ss::SettingsServices services;
        services.state = &shot.state;
        services.keys = &shot.keys;
        services.contributed = [&] { return QList<ss::SettingsSection>{ps::pluginsSection(inputs)}; };
        ClientHost host(services);
        QWidget *window = host.open();
        window->setLayoutDirection(s.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        window->resize(size);
        settleMarket(clock);
        ps::MarketplaceScreen *screen = openMarket(host, clock, window);
        ASSERT_TRUE(screen) << s.name;
        ASSERT_TRUE(ps::openPluginsPage(screen, inputs, QStringLiteral("review"))) << s.name;
        settleMarket(clock);
        auto *queue = window->findChild<ps::ReviewQueueScreen *>();
        ASSERT_TRUE(queue) << s.name;
        if (page == u"item" || page == u"mismatch" || page == u"loading") {
            queue->openItem(sid);
            settleMarket(clock);
            auto *itemPage = window->findChild<ps::ReviewItemScreen *>();
            ASSERT_TRUE(itemPage) << s.name;
            // Waits for three things: the item is loaded, the comparison with the previous version
            // has ended, and at least one picture has been dealt with. A shot taken earlier could
            // show a half-filled page.
            if (page != u"loading")
                stelvane::testing::pumpUntil([&] { return itemPage->state().item && !itemPage->state().comparing &&
                                                          itemPage->state().picturesDone.size() >= 1; });
        } else if (page.startsWith(u"reports")) {
            // false opens the reports about plug-ins and true, in the branch below, the reports
            // about people.
            queue->openReports(false);
            settleMarket(clock);
            auto *r = window->findChild<ps::PluginReportsScreen *>();
            ASSERT_TRUE(r) << s.name;
            // An empty list counts as a value too, so this wait also ends for the reports-empty
            // shot.
            stelvane::testing::pumpUntil([&] { return r->state().reports.has_value(); });
        } else {
            queue->openReports(true);
            settleMarket(clock);
            auto *r = window->findChild<ps::PeopleReportsScreen *>();
            ASSERT_TRUE(r) << s.name;
            stelvane::testing::pumpUntil([&] { return r->state().reports.has_value(); });
            // The state has its reports now, but the rows are built in the frames that follow, and
            // the next step looks for one of them.
            settleMarket(clock);
            if (page == u"people-open") {
                // This is the report sealed for the reviewer's own key, so there is content to
                // show once it is pressed.
                auto *row = r->findChild<quorvel::kit::SettingRow *>(QStringLiteral("people-report-00000000000000b1"));
                ASSERT_TRUE(row && row->pressable()) << s.name;
                QTest::mouseClick(row->pressable(), Qt::LeftButton, {}, row->pressable()->rect().center());
            }
        }
        // The waits above end on state. These frames let the widgets catch up before the picture
        // is taken.
        settleMarket(clock);
        shot.saveAndClose(window, s.name);
    }
}

} // namespace
} // namespace stelvane::admin
