// Settings › Plugins as the marketplace screen, through the client's window:
// the sections this console offers, the search, and the reviewer's queue
// against a fake marketplace on 127.0.0.1, by keys and pointer; and a
// gallery in light and dark, at 2x, at 150 % text and right to left, with
// long and empty content.
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/client_gallery/market_rig.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/kept_attrs.h"
#include "stelvane_admin/client_root.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/exact_lines.h"
#include "quorvel_screens/analytics/usage.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/plugins/market_flows.h"
#include "quorvel_screens/plugins/market_look.h"
#include "quorvel_screens/circles/circle_words.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/page_text.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_messaging/market/review_loads.h"
#include "quorvel_messaging/plugins/app_store.h"
#include "quorvel_screens/plugins/builtin_plugins.h"
#include "quorvel_messaging/plugins/installed_plugins.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_screens/plugins/marketplace_screen.h"
#include "quorvel_screens/plugins/plugins_page.h"
#include "quorvel_screens/settings/plugins_section.h"
#include "quorvel_screens/plugins/report_pages.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/plugins/review_item_page.h"
#include "quorvel_screens/plugins/review_queue_page.h"
#include "quorvel_screens/plugins/try_pack_section.h"
#include "quorvel_screens/friends/skeleton_people.h"
#include "quorvel_screens/plugins/plugin_tile.h"
#include "quorvel_messaging/tests/plugins/pack_fixture.h"
#include "brisomar/src/components/switch.h"
#include "stelvane_crypto/key_seal.h"
#include "quorvel_screens/settings/settings_tree.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_messaging/tests/market/fake_market.h"
#include "stelvane_base/testing/wait.h"
#include "quorvel_messaging/market/market_words.h"
#include "stelvane_base/words.h"
#include "stelvane_base/user_error.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QPainter>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>
#include <QTest>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>

#include "stelvane_base/words.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

namespace ss = quorvel::settings_screens;
namespace ps = quorvel::plugins_screens;
using stelvane::Json;
using market_gallery::MarketRig;
using market_gallery::openMarket;

// Makes one row of the queue answer. Two fields are derived rather than passed: the plug-in id is
// the name in lower case cut to 12 characters, so "Bills" gives "bills" and a name that begins
// "<b>Bills</b> and" gives "<b>bills</b>"; and verified is true just when perms isn't empty, so a
// row with permissions also counts as verified.
Json queueRowJson(const QString &sid, const QString &name, const QString &status, bool update, QStringList perms,
                  std::optional<QString> developer)
{
    // Begins as an array, so a row without permissions still sends an array under newPermissions.
    Json perm = Json::array();
    for (const QString &p : perms)
        perm.push_back(p.toStdString());
    // The times are milliseconds since 1970. submittedAt is noon UTC on 5 March 2025 and updatedAt
    // is 86,400,000 ms later, a day on, so a row that showed the wrong one of the two would show
    // another date.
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
    // Without a developer the key is left out altogether, not sent as null or empty, which is how
    // the gallery gets rows that name nobody.
    if (developer)
        row["developer"] = developer->toStdString();
    return row;
}

// The review item of submission sid, opened from the plugins page's review
// queue; none when a step did not come up or the item never loaded.
ps::ReviewItemScreen *openReviewItem(ClientHost &host, stelvane::FakeClock &clock, QWidget *window,
                                     const ps::MarketplaceInputs &inputs, const QString &sid)
{
    // The inputs given here go to the pages opened from the screen, while the Plugins section
    // itself gets what the host's function returns. A test that changes an input, such as admin,
    // has to hand the changed copy to both.
    market_gallery::settle(clock);
    ps::MarketplaceScreen *screen = openMarket(host, clock, window);
    // Failures come back as null because gtest's ASSERT macros return nothing and can't stand in a
    // function with a result; the callers assert on the pointer instead.
    if (!screen || !ps::openPluginsPage(screen, inputs, QStringLiteral("review")))
        return nullptr;
    // The page just pushed needs its frames before the search through the window's children can
    // find it.
    market_gallery::settle(clock);
    auto *queue = window->findChild<ps::ReviewQueueScreen *>();
    if (!queue)
        return nullptr;
    // Opening the item starts a read from the fake over a local connection. settle moves 40 frames
    // of 16 ms, 640 ms of fake time, which says nothing about when that answer arrives, so the
    // wait after it is on the item itself.
    queue->openItem(sid);
    market_gallery::settle(clock);
    auto *item = window->findChild<ps::ReviewItemScreen *>();
    // The item's value appears when the read has come through. A refused or unanswered read leaves
    // it empty, the wait runs out, and the caller gets null.
    if (!item || !stelvane::testing::pumpUntil([&] { return item->state().item.has_value(); }))
        return nullptr;
    // The page is laid out for the item once its developer's row stands.
    if (!stelvane::testing::pumpUntil([&] {
            // Waiting for this row as well matters to callers that look up rows or press them at
            // once: the state can hold the item before the page has been built from it. It is
            // waited for even where the submission names no developer.
            return item->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-review-developer")) != nullptr;
        }))
        return nullptr;
    // The pointer belongs to the window's tree. It is good until the page closes or the window is
    // deleted.
    return item;
}

// One pass through a single window, in which later steps lean on earlier ones: the name is set
// back to the reviewer before the queue is opened, the search is emptied before its row is
// pressed, and the summary checked at the end comes from the queue read in between.
TEST(Marketplace, SectionsSearchAndTheReviewQueueByKeysAndPointer)
{
    // The order of these locals matters, as they go in reverse: the rig keeps a pointer to state,
    // the host's function refers to the rig and to topics, so each has to be declared after what
    // it uses.
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    // With its defaults the rig trusts the build's own keys and not its signer's, and has no texts
    // to sort. That is why the key's row in the queue further on says its approvals wouldn't
    // install.
    MarketRig rig(&state);
    // The second row is already approved though it comes under "open". It is there to show that
    // the page picks rows by status and doesn't list whatever the answer holds.
    rig.queue["open"] = Json::array(
        {queueRowJson("aaaaaaaaaaaaaaaaaaaaaaa1", "Bills", "submitted", true, {"links", "copy"}, QStringLiteral("bill")),
         queueRowJson("aaaaaaaaaaaaaaaaaaaaaaa2", "Quiet", "approved", false, {}, std::nullopt)});
    // There is no "abuse" count here on purpose for the check further on: a missing count is shown
    // as 0 open, beside the 2 given for reports.
    rig.queue["counts"] = Json{{"submitted", 1}, {"reports", 2}};
    QStringList topics;
    // Called whenever the section is made, so it starts from the rig's present inputs and swaps in
    // a documentation opener that records the topic. It refers to topics, which therefore has to
    // outlive the host.
    ClientHost host(market_gallery::pluginsSettings(state, keys, [&] {
        ps::MarketplaceInputs in = rig.inputs();
        in.openDocs = [&topics](QString topic) { topics << topic; };
        return in;
    }));
    QWidget *window = host.open();
    window->resize(1280, 800);
    market_gallery::settle(clock);
    ps::MarketplaceScreen *screen = openMarket(host, clock, window);
    ASSERT_TRUE(screen);
    // The title's help button opens the plug-ins' documentation.
    auto *help = screen->findChild<QAbstractButton *>(QStringLiteral("market-help"));
    ASSERT_TRUE(help);
    // click() runs the handlers before it returns, so the topic can be checked straight away with
    // no frames in between.
    help->click();
    EXPECT_EQ(topics, QStringList{"plugins"});

    // The console: Discover, Added and, for the reviewer, Review queue; nothing to make.
    EXPECT_EQ(market_gallery::sectionRowKeys(screen->shownKeys()), (QStringList{"market-row-discover", "market-row-added", "market-row-review"}));
    // The rig's market has "mara" as its one reviewer, and the screen asks for the user name
    // through a function that reads this field. Changing it announces nothing; setting the empty
    // search is what makes the screen list its rows anew, now without the review queue.
    rig.username = QStringLiteral("someone");
    screen->setSearch({});
    EXPECT_EQ(market_gallery::sectionRowKeys(screen->shownKeys()), (QStringList{"market-row-discover", "market-row-added"}));
    // Put back before the search steps, since the rows listed after them must include the review
    // queue that is pressed later.
    rig.username = QStringLiteral("mara");

    // Typing searches sections and plug-ins together; nothing found says so.
    auto *search = screen->findChild<brisomar::BrisomarSearchField *>(QStringLiteral("market-search"));
    ASSERT_TRUE(search);
    // The letters are typed into the line edit inside the search field, as that is the widget that
    // takes keys.
    search->lineEdit()->setFocus();
    QTest::keyClicks(search->lineEdit(), QStringLiteral("dis"));
    market_gallery::settle(clock);
    // The whole list is compared, not the part sectionRowKeys would keep, so a plug-in that
    // matched "dis" as well would fail here.
    EXPECT_EQ(screen->shownKeys(), QStringList{"market-row-discover"});
    search->lineEdit()->clear();
    QTest::keyClicks(search->lineEdit(), QStringLiteral("!!!"));
    market_gallery::settle(clock);
    auto *nothing = screen->findChild<QLabel *>(QStringLiteral("market-nothing"));
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->text(), QStringLiteral("Nothing called \u201c!!!\u201d."));
    search->lineEdit()->clear();
    // The search is set empty on the screen as well as in the field, so that the section rows are
    // listed again and the review row can be found below.
    screen->setSearch({});
    market_gallery::settle(clock);

    // The review queue opens by pointer and reads the signed queue.
    auto *row = screen->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-row-review"));
    ASSERT_TRUE(row) << screen->shownKeys().join(u' ').toStdString();
    // A row has a pressable part just when it can be pressed, and that part, not the row, takes
    // the click. It is asserted first because the click reads its rectangle.
    ASSERT_TRUE(row->pressable());
    QWidget *press = row->pressable();
    QTest::mouseClick(press, Qt::LeftButton, {}, press->rect().center());
    market_gallery::settle(clock);
    auto *queue = window->findChild<ps::ReviewQueueScreen *>();
    ASSERT_TRUE(queue);
    // The page is there before its content. The queue has a value once the signed read has been
    // answered, and the rows checked below are made from it.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return queue->state().queue.has_value(); }));
    market_gallery::settle(clock);
    // The first request seen at the path is the read the page made on opening. The fake notes on
    // each request whether its signature held; the rig signs because signing is true by default.
    const auto asked = rig.fake.seenAt(QStringLiteral("/market/review"));
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_TRUE(asked.front().signedWell);
    // One, although two rows came: the approved one doesn't wait for a review, and the counts give
    // one submitted as well.
    EXPECT_EQ(rig.market->reviewQueueCount(), 1);
    auto *bills = queue->findChild<quorvel::kit::SettingRow *>(QStringLiteral("review-row-aaaaaaaaaaaaaaaaaaaaaaa1"));
    ASSERT_TRUE(bills);
    // The three texts are put together from the row's fields: name, version and developer in the
    // title; isUpdate and newPermissions in the subtitle; submittedAt as the date. updatedAt would
    // have read 6 Mar. Noon UTC keeps the day the same in time zones less than twelve hours ahead.
    EXPECT_EQ(bills->row().title, "Bills 1.2.0 · @bill");
    EXPECT_EQ(bills->row().subtitle, "Update · can now: links, copy");
    EXPECT_EQ(bills->row().value, "5 Mar 2025");
    // Led by the plug-in's own tile, drawn from the submission.
    EXPECT_TRUE(bills->findChild<ps::PluginTile *>());
    // An open row of another status is not listed.
    EXPECT_FALSE(queue->findChild<QWidget *>(QStringLiteral("review-row-aaaaaaaaaaaaaaaaaaaaaaa2")));
    // These two come from the counts and not from any list of reports: 2 was given for reports,
    // and nothing for reports of people, which reads as 0.
    EXPECT_EQ(queue->findChild<quorvel::kit::SettingRow *>(QStringLiteral("review-reports"))->row().title,
              "Reports · 2 open");
    EXPECT_EQ(queue->findChild<quorvel::kit::SettingRow *>(QStringLiteral("review-people"))->row().title,
              "Reports of people · 0 open");
    EXPECT_TRUE(queue->findChild<quorvel::kit::SettingRow *>(QStringLiteral("review-key"))
                    ->row()
                    .subtitle.endsWith(u"not trusted by this build: its approvals wouldn't install"));

    // "Refresh" in the top bar reads the queue again.
    const qsizetype reads = rig.fake.seenAt(QStringLiteral("/market/review")).size();
    // Looked for from the window, not from the queue page, since the button stands in the shell's
    // top bar.
    auto *refresh = window->findChild<QAbstractButton *>(QStringLiteral("review-refresh"));
    ASSERT_TRUE(refresh);
    // A disabled button ignores click(), so the first read has to be over before it is pressed;
    // otherwise nothing would be sent and the wait below would run out.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return refresh->isEnabled(); }));
    refresh->click();
    // Exactly one more request is expected, so a press that read twice would fail. The button
    // being enabled again shows that the second read has ended too.
    ASSERT_TRUE(stelvane::testing::pumpUntil(
        [&] { return rig.fake.seenAt(QStringLiteral("/market/review")).size() == reads + 1 && refresh->isEnabled(); }));
    market_gallery::settle(clock);

    // A retirement asks first, saying why to keep it offline; "Not now" copies nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    auto *retire = queue->findChild<quorvel::kit::SettingRow *>(QStringLiteral("review-retire"));
    ASSERT_TRUE(retire && retire->pressable());
    QTest::mouseClick(retire->pressable(), Qt::LeftButton, {}, retire->pressable()->rect().center());
    market_gallery::settle(clock);
    quorvel::kit::ChoiceSheet *sheet = nullptr;
    // Sheets that were closed may still be in the tree, so visibility decides which one is meant,
    // not the mere presence of a child of that type.
    for (auto *open : window->findChildren<quorvel::kit::ChoiceSheet *>()) {
        if (open->isVisible())
            sheet = open;
    }
    ASSERT_TRUE(sheet);
    auto *why = sheet->findChild<QLabel *>(QStringLiteral("review-retire-words"));
    ASSERT_TRUE(why);
    EXPECT_EQ(why->text(), "Keep it offline. Sending it later makes every build stop trusting this key, for good.");
    // Row 1 is "Not now". The clipboard was given a known text before the sheet opened, so finding
    // that same text afterwards proves that nothing was copied.
    sheet->choose(1);
    market_gallery::settle(clock);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");

    // Escape goes back to the marketplace, whose summary now counts what waits.
    queue->setFocus();
    QTest::keyClick(queue, Qt::Key_Escape);
    market_gallery::settle(clock);
    // Either outcome counts as closed: the page may be gone from the tree or be kept there hidden.
    EXPECT_FALSE(window->findChild<ps::ReviewQueueScreen *>() && window->findChild<ps::ReviewQueueScreen *>()->isVisible());
    // The screen is the one found at the start, but its row is looked up anew, because the summary
    // may have come with a newly built row.
    auto *review = screen->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-row-review"));
    ASSERT_TRUE(review);
    EXPECT_EQ(review->row().subtitle, "1 waiting");
    // The screens hold plain pointers into the rig and the state, so the window has to go while
    // both still live; they are destroyed when the test's scope ends.
    delete window;
}

// While the queue is on its way, four placeholder rows of people stand in
// for it, announced as "Loading".
TEST(Marketplace, TheQueueOnItsWayStandsAsFourPlaceholderPeople)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    MarketRig rig(&state);
    // The fake takes requests at this path and leaves them unanswered, so the read stays on its
    // way for as long as the test looks at the page. It has to be set before the queue is opened.
    rig.fake.silentPaths << QStringLiteral("/market/review");
    ClientHost host(market_gallery::pluginsSettings(state, keys, [&] { return rig.inputs(); }));
    QWidget *window = host.open();
    window->resize(1280, 800);
    market_gallery::settle(clock);
    ps::MarketplaceScreen *screen = openMarket(host, clock, window);
    ASSERT_TRUE(screen);
    auto *row = screen->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-row-review"));
    ASSERT_TRUE(row && row->pressable());
    QTest::mouseClick(row->pressable(), Qt::LeftButton, {}, row->pressable()->rect().center());
    market_gallery::settle(clock);
    auto *queue = window->findChild<ps::ReviewQueueScreen *>();
    ASSERT_TRUE(queue);
    // Waiting until the fake has seen the request tells a read that is under way from one that
    // hasn't started, which would show an empty state as well.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !rig.fake.seenAt(QStringLiteral("/market/review")).isEmpty(); }));
    market_gallery::settle(clock);
    EXPECT_FALSE(queue->state().queue.has_value());
    auto *skeleton = queue->findChild<quorvel::SkeletonPeople *>();
    ASSERT_TRUE(skeleton) << "placeholder people while the queue loads";
    EXPECT_TRUE(skeleton->isVisible());
    EXPECT_EQ(skeleton->accessibleName(), QStringLiteral("Loading"));
    // The placeholders are counted by the name they share, so the test doesn't depend on how they
    // are nested.
    EXPECT_EQ(skeleton->findChildren<QWidget *>(QStringLiteral("skeleton-person")).size(), 4);
}

// Each entry gets its own shot, rig, host and window, so nothing set for one picture reaches the
// next. The order within an entry is fixed: shape the fake first, then open the window and its
// pages, wait for what the picture needs, and save.
TEST(MarketplaceGallery, LightDarkLargeRightToLeftLongAndEmpty)
{
    // Besides the values named on the field, rows can be -2: the marketplace then refuses the read
    // with 403 "not_admin", which gives the sign-in pictures. Negative values make no rows.
    struct Shot {
        const char *name;
        const char *theme;
        double ratio;
        int textPercent;
        bool rtl;
        QSize size;
        const char *page; // "" the marketplace, "review" the queue
        const char *search;
        int rows;         // queue rows; -1: the marketplace can't be reached; -3: the queue is on its way
    };
    // Names have to differ, as they are what the pictures are saved under. Four rows stay with
    // short texts; above four, every third row takes the long name and four permissions.
    const Shot shots[] = {
        {"marketplace-light", "light", 1, 100, false, {1280, 800}, "", "", 0},
        {"marketplace-dark-2x", "dark", 2, 100, false, {1280, 800}, "", "", 0},
        {"marketplace-light-150", "light", 1, 150, false, {1280, 800}, "", "", 0},
        {"marketplace-dark-rtl", "dark", 1, 100, true, {1280, 800}, "", "", 0},
        {"marketplace-search-found-light", "light", 1, 100, false, {1280, 800}, "", "translate", 0},
        {"marketplace-search-found-dark-rtl", "dark", 1, 100, true, {1280, 800}, "", "voice", 0},
        {"marketplace-search-none-dark", "dark", 1, 100, false, {1280, 800}, "", "zzzz", 0},
        {"marketplace-narrow-light", "light", 1, 100, false, {520, 800}, "", "", 0},
        {"review-queue-light", "light", 1, 100, false, {1280, 800}, "review", "", 4},
        {"review-queue-long-dark-rtl-2x", "dark", 2, 100, true, {1280, 800}, "review", "", 12},
        {"review-queue-long-light-150", "light", 1, 150, false, {1280, 800}, "review", "", 12},
        {"review-queue-empty-dark", "dark", 1, 100, false, {1280, 800}, "review", "", 0},
        {"review-queue-unreachable-light", "light", 1, 100, false, {1280, 800}, "review", "", -1},
        {"review-queue-signin-light", "light", 1, 100, false, {1280, 800}, "review", "", -2},
        {"review-queue-signin-dark-rtl-150", "dark", 1, 150, true, {1280, 800}, "review", "", -2},
        {"review-queue-loading-light", "light", 1, 100, false, {1280, 800}, "review", "", -3},
        {"review-queue-loading-dark-rtl-2x", "dark", 2, 100, true, {1280, 800}, "review", "", -3},
        {"review-queue-loading-light-150", "light", 1, 150, false, {1280, 800}, "review", "", -3},
    };
    for (const Shot &s : shots) {
        // The shot owns the clock, state and keys used below, so it is made before the rig and the
        // host, which keep pointers to them.
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, s.size});
        stelvane::FakeClock &clock = shot.clock;
        shot.keys.attach(&shot.state);
        MarketRig rig(&shot.state);
        Json open = Json::array();
        Json recent = Json::array();
        // The negative codes are raised to 0, so those shots pass through without a row.
        for (int i = 0; i < std::max(0, s.rows); ++i) {
            // The index as 24 hexadecimal digits padded with zeros, the length the other
            // submission ids here have: row 11 gets 23 zeros and a "b". Distinct ids keep the
            // rows' names apart.
            const QString sid = QStringLiteral("%1").arg(i, 24, 16, QChar(u'0'));
            // In the twelve-row shots this is true for rows 0, 3, 6 and 9. The markup in the name
            // would show as bold text if a row drew it as rich text.
            const bool longOne = s.rows > 4 && i % 3 == 0;
            const QString name = longOne ? QStringLiteral("<b>Bills</b> and statements from every utility, sorted by month")
                                         : QStringLiteral("Plugin %1").arg(i + 1);
            // The status goes round in threes, so four rows give submitted, in review, changes
            // requested and submitted again. The long rows, being multiples of three, are all
            // submitted ones.
            const char *status = i % 3 == 0 ? "submitted" : i % 3 == 1 ? "in_review" : "changes_requested";
            const QStringList perms = longOne ? QStringList{"links", "copy", "move", "markread"} : QStringList{};
            // Rows with an even index are updates, and rows 3, 7 and 11 have no developer, so a
            // twelve-row queue shows both forms of each text.
            open.push_back(queueRowJson(sid, name, QString::fromLatin1(status), i % 2 == 0, perms,
                                        i % 4 == 3 ? std::nullopt : std::optional<QString>(QStringLiteral("dev%1").arg(i))));
        }
        // A decided submission for the recent list goes with any shot that has rows. Its id of 24
        // "f" can't meet one of the counted ids.
        if (s.rows > 0) {
            Json decided = queueRowJson(QStringLiteral("f").repeated(24), QStringLiteral("Quiet hours"), "approved",
                                        false, {}, QStringLiteral("quietdev"));
            decided["listing"] = "listed";
            recent.push_back(decided);
        }
        rig.queue["open"] = open;
        rig.queue["recent"] = recent;
        // For the negative codes this puts a negative count in the answer, but none of those shots
        // gets it: the server is stopped, the path stays silent, or the answer is replaced below.
        rig.queue["counts"] = Json{{"submitted", s.rows}, {"reports", 3}, {"abuse", 1}};
        // With the server no longer listening the connection itself fails, which differs from an
        // answer that refuses.
        if (s.rows == -1)
            rig.fake.server.stopListening();
        if (s.rows == -3)
            rig.fake.silentPaths << QStringLiteral("/market/review");
        // Both parts are needed: the status makes the answer a refusal, and the error code
        // "not_admin" says that a sign-in would help. The body replaces the queue prepared above.
        if (s.rows == -2) {
            rig.queueStatus = 403;
            rig.queue = Json{{"ok", false}, {"error", "not_admin"}, {"message", "Sign in as an admin first."}};
        }
        // One copy of the inputs serves both the section and the page opened below, so both have
        // the same admin function. No shot submits the form, so what that function answers doesn't
        // matter.
        ps::MarketplaceInputs marketInputs = rig.inputs();
        marketInputs.admin = [](Json) -> QCoro::Task<Json> { co_return Json{{"ok", false}}; };
        ClientHost host(market_gallery::pluginsSettings(shot.state, shot.keys, [&] { return marketInputs; }));
        QWidget *window = host.open();
        // Set on the window before any page is opened, since child widgets take the direction from
        // their parent.
        window->setLayoutDirection(s.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        window->resize(s.size);
        market_gallery::settle(clock);
        ps::MarketplaceScreen *screen = openMarket(host, clock, window);
        ASSERT_TRUE(screen) << s.name;
        // An empty search in the table leaves the screen as it opened; the test is on the first
        // character of the text.
        if (*s.search)
            screen->setSearch(QString::fromUtf8(s.search));
        if (QLatin1String(s.page) == u"review") {
            ASSERT_TRUE(ps::openPluginsPage(screen, marketInputs, QStringLiteral("review"))) << s.name;
            market_gallery::settle(clock);
            auto *queue = window->findChild<ps::ReviewQueueScreen *>();
            ASSERT_TRUE(queue) << s.name;
            // A read that is left unanswered would keep this waiting until its time ran out, so
            // the loading shots skip it and are taken as they stand.
            if (s.rows != -3)
                stelvane::testing::pumpUntil([&] { return !queue->state().loading; });
        }
        market_gallery::settle(clock);
        // This closes the window too, so there is no delete in the loop.
        shot.saveAndClose(window, s.name);
    }
}

// Builds the bytes of a pack as a developer would send them, from the bills fixture with the given
// version and developer. Other arguments give other bytes and so another SHA-256, which tests use
// to make a package that isn't the listed one.
QByteArray galleryPack(const QString &version, const QString &developer, bool longWords)
{
    Json m = quorvel::plugin_tests::billsPackJson();
    m["version"] = version.toStdString();
    // The icon is a real PNG in base64, so pages that decode it have something to draw. The number
    // is a plain RGB value; QColor takes it as opaque.
    m["icon"] = market_gallery::rowsPng(64, 64, QColor(0xd08a2a)).toBase64().toStdString();
    m["developer"] = developer.toStdString();
    m["support"] = "https://bills.example.com/help";
    if (longWords)
        m["tagline"] = "Bills in a tab, with every utility sorted by month and the amounts ready to copy";
    // The pack is read under the rules for submissions and without the check of the least app
    // version, so the result depends on the pack alone and not on the version of the build running
    // the test.
    const auto p = quorvel::Manifest::parsePack(stelvane::dumpJson(m),
                                                quorvel::PackParseOptions{.submission = true, .minimumAppCheck = false});
    // The canonical form is preferred, as digests are taken over these bytes. If the pack doesn't
    // pass, the plain JSON is returned, so a fixture that stops being valid shows up in the page
    // under test and not here.
    return p.canonical.value_or(stelvane::dumpJson(m));
}

// Wraps the fields in the form of a successful answer: status 200 and "ok": true. An "ok" already
// in the argument is overwritten, so refusals have to be built with HttpResponse::json directly.
stelvane::web::HttpResponse galleryJson(const Json &j)
{
    Json body = j;
    body["ok"] = true;
    return stelvane::web::HttpResponse::json(200, stelvane::dumpJson(body));
}

// Submission sid of bills 1.3.0 in review, with the package sent; more: the
// submission's further fields.
void billsInReview(MarketRig &rig, const QString &sid, const QByteArray &sent, const Json &more = Json::object())
{
    // The version is fixed at 1.3.0 here, so the package sent should be made with that version too
    // unless a difference is wanted.
    Json submission{{"sid", sid.toStdString()}, {"plugin", "bills"}, {"version", "1.3.0"}, {"status", "in_review"}};
    // Fields in more replace those of the same name, so a caller can add a developer and a digest
    // or give another status. Without a sha256 the submission carries no digest to compare the
    // package with.
    submission.update(more);
    // A route answers its path whatever the method, reads and posts alike, and a later insert
    // replaces it. Tests use that: they load the item with this answer, then put in the one that
    // the decision's post should get.
    rig.routes.insert(QStringLiteral("/market/review/") + sid,
                      galleryJson(Json{{"submission", submission}, {"package", sent.toBase64().toStdString()}}));
}

// Two things keep approval closed here: the digest in the queue isn't that of the package, and the
// rig's key isn't trusted. The page shows the mismatch as a warning of its own, and the row's
// reason names the key.
TEST(Marketplace, AReviewWhosePackageDiffersWarnsAndKeepsApprovalClosed)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    MarketRig rig(&state);
    const QString sid = QStringLiteral("0123456789abcdef01234567");
    const QByteArray sent = galleryPack("1.3.0", "billsmith", false);
    // 64 times "e" has the form of a SHA-256 in hex but isn't the digest of the bytes sent, which
    // is what sets off the warning.
    billsInReview(rig, sid, sent, Json{{"developer", "billsmith"}, {"sha256", std::string(64, 'e')}});
    ClientHost host(market_gallery::pluginsSettings(state, keys, [&] { return rig.inputs(); }));
    QWidget *window = host.open();
    window->resize(1280, 800);
    ps::ReviewItemScreen *item = openReviewItem(host, clock, window, rig.inputs(), sid);
    ASSERT_TRUE(item);
    market_gallery::settle(clock);
    auto *warning = item->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-review-mismatch"));
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->row().title, "This package isn't the one the store lists. Don't approve it.");
    auto *approve = item->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-review-approve"));
    ASSERT_TRUE(approve);
    EXPECT_TRUE(approve->row().off());
    EXPECT_EQ(item->findChild<QLabel *>(QStringLiteral("market-review-approve-why"))->text(),
              "This build doesn't trust this device's key for reviews: its approvals wouldn't install.");
    // Called directly, past the row that is off, to show that the item page itself declines and
    // doesn't depend on the row being unpressable.
    item->approve();
    market_gallery::settle(clock);
    // Reads and decisions share one path, so the requests are told apart by method; the read that
    // opened the item is expected to be there.
    int posts = 0;
    for (const auto &r : rig.fake.seenAt(QStringLiteral("/market/review/") + sid))
        posts += r.method == "POST" ? 1 : 0;
    EXPECT_EQ(posts, 0);
    // Escape goes back to the queue.
    item->setFocus();
    QTest::keyClick(item, Qt::Key_Escape);
    market_gallery::settle(clock);
    // The page has to be gone and not merely hidden: settle ends by carrying out deferred deletes,
    // so a closed page no longer turns up among the children.
    EXPECT_FALSE(window->findChild<ps::ReviewItemScreen *>());
    delete window;
}

// The admin sign-in page's words go through the word table with the
// reviewer's name filled in after the look-up, and the gap under its reason
// is the look's fourth spacing step.
TEST(Marketplace, TheAdminSignInPageSaysItsWordsThroughTheTable)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    MarketRig rig(&state);
    const QString sid = QStringLiteral("0123456789abcdef01234567");
    billsInReview(rig, sid, galleryPack("1.3.0", "billsmith", false));
    // The copy is changed once and then given both to the host's function and to openReviewItem,
    // so the review page has the sign-in that this test needs.
    ps::MarketplaceInputs inputs = rig.inputs();
    inputs.admin = [](Json) -> QCoro::Task<Json> { co_return Json{{"ok", true}}; };
    ClientHost host(market_gallery::pluginsSettings(state, keys, [&] { return inputs; }));
    QWidget *window = host.open();
    window->resize(1280, 900);
    // This has to be the page's text letter for letter, placeholder included, because the table is
    // looked up by it. If the page filled in the name first, the text would no longer match and
    // the label would stay in English.
    const QString key = QStringLiteral(
        "The admin username and password. Only your account (@{reviewer}) can sign in, and only while this device "
        "is connected.");
    // The function keeps its own copy of the key, as it is handed to the process-wide word table.
    // Texts other than this one come back unchanged.
    stelvane::words::setTranslator([key](const QString &text) {
        return text == key ? QStringLiteral("Nur dein Konto (@{reviewer}) darf sich anmelden.") : text;
    });
    // The table is shared by the whole test program. The guard empties it on each way out, a
    // failed ASSERT included, so that later tests don't read German words.
    const auto untranslated = qScopeGuard([] { stelvane::words::setTranslator({}); });
    ps::ReviewItemScreen *item = openReviewItem(host, clock, window, inputs, sid);
    ASSERT_TRUE(item);
    // Put in after the item has loaded, so the read succeeded and it is the decision that is
    // refused. Set earlier, it would stop the item from opening at all.
    rig.routes.insert(QStringLiteral("/market/review/") + sid,
                      stelvane::web::HttpResponse::json(403, R"({"ok":false,"error":"not_admin","message":"Sign in."})"));
    item->setNote(QStringLiteral("Please say what it reads."));
    item->ask(QStringLiteral("changes"));
    // A refusal with "not_admin" doesn't drop the decision: the state keeps it and sets
    // heldForSignIn, and the sign-in page follows from that.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return item->state().heldForSignIn; }));
    market_gallery::settle(clock);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return item->signInPage() && item->signInPage()->isVisible(); }));
    market_gallery::settle(clock);
    auto *words = item->signIn()->findChild<QLabel *>(QStringLiteral("admin-words"));
    ASSERT_TRUE(words);
    // The comparison stops right after "(@", so it proves that the translated sentence was used
    // without fixing the name. The check after it proves that the placeholder was filled in.
    EXPECT_TRUE(words->text().startsWith(QStringLiteral("Nur dein Konto (@"))) << words->text().toStdString();
    EXPECT_FALSE(words->text().contains(QStringLiteral("{reviewer}")));
    auto *gap = item->signInPage()->findChild<QWidget *>(QStringLiteral("market-review-signin-sheet-gap"));
    ASSERT_TRUE(gap);
    // The theme is asked for at the gap itself, so the expected height follows whatever look is in
    // force there instead of a fixed number of pixels.
    const auto theme = brisomar::BrisomarTheme::maybeOf(gap);
    ASSERT_TRUE(theme);
    EXPECT_EQ(gap->height(), int(theme->space(4)));
    delete window;
}

// The review page's lines with a version, a note, a reason or a date in
// them are the word table's, with those put in after the look-up.
TEST(Marketplace, TheReviewPagesLinesWithValuesAreInTheLanguageInUse)
{
    // Sets the words when made and empties them when destroyed. As the first local it is there
    // before any page is built and goes last, after the window has been deleted, also when an
    // ASSERT leaves early.
    struct Table {
        Table() {
            stelvane::words::setTranslator([](const QString &text) {
                static const QHash<QString, QString> german{
                    {QStringLiteral("You asked: {note}"), QStringLiteral("Du hast gefragt: {note}")},
                    {QStringLiteral("Of {version}, not accepted."), QStringLiteral("Zu {version}, nicht angenommen.")},
                    {QStringLiteral("Withdrawn by review: {why}"), QStringLiteral("Vom Review zurückgezogen: {why}")},
                    {QStringLiteral("Sent {date} · its developer lists it themselves"),
                     QStringLiteral("Gesendet {date} · die Entwicklerin listet es selbst")},
                };
                // A text without an entry falls back to itself, so the rest of the page stays in
                // English and its rows are found as usual.
                return german.value(text, text);
            });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } german;
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    MarketRig rig(&state);
    const QString sid = QStringLiteral("0123456789abcdef01234567");
    const QByteArray sent = galleryPack("1.3.0", "billsmith", false);
    // The fields are chosen for the lines under test: approved with "list" at "later" and a
    // submittedAt gives the closing line about the developer listing it, and "revoked" with its
    // reason gives the withdrawn line.
    const Json submission{{"sid", sid.toStdString()}, {"plugin", "bills"}, {"version", "1.3.0"}, {"status", "approved"},
                          {"developer", "billsmith"}, {"list", "later"}, {"submittedAt", 1700000000000},
                          {"revoked", Json{{"at", 1700000100000}, {"why", "It sends texts away"}}}};
    // The earlier submission that a note was left on. It is sent beside the submission in the
    // answer, not inside it, and its version and its rejected status give the words "Zu 1.2.0,
    // nicht angenommen.".
    const Json asked{{"sid", "aaaaaaaaaaaaaaaaaaaaaaaa"}, {"version", "1.2.0"}, {"note", "Fix the tabs"},
                     {"status", "rejected"}, {"package", sent.toBase64().toStdString()}};
    rig.routes.insert(QStringLiteral("/market/review/") + sid,
                      galleryJson(Json{{"submission", submission}, {"package", sent.toBase64().toStdString()},
                                       {"asked", asked}}));
    ClientHost host(market_gallery::pluginsSettings(state, keys, [&] { return rig.inputs(); }));
    QWidget *window = host.open();
    window->resize(1280, 800);
    ps::ReviewItemScreen *item = openReviewItem(host, clock, window, rig.inputs(), sid);
    ASSERT_TRUE(item);
    market_gallery::settle(clock);
    auto *question = item->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-review-asked"));
    ASSERT_TRUE(question);
    EXPECT_EQ(question->row().title, QStringLiteral("Du hast gefragt: Fix the tabs"));
    EXPECT_EQ(question->row().subtitle, QStringLiteral("Zu 1.2.0, nicht angenommen."));
    // The withdrawn line is looked for among the titles of all rows, so the test doesn't depend on
    // the name or place of its row.
    QStringList titles;
    for (auto *row : item->findChildren<quorvel::kit::SettingRow *>())
        titles << row->row().title;
    EXPECT_TRUE(titles.contains(QStringLiteral("Vom Review zurückgezogen: It sends texts away"))) << titles.join(u'|').toStdString();
    auto *closing = item->findChild<QLabel *>(QStringLiteral("market-review-sent"));
    ASSERT_TRUE(closing);
    // The date is formed by the same function the page's words use, so the check holds in any time
    // zone and tests the sentence around it.
    EXPECT_EQ(closing->text(), QStringLiteral("Gesendet ") + quorvel::market::MarketWords::date(1700000000000) +
                                   QStringLiteral(" · die Entwicklerin listet es selbst"));
    delete window;
}

// Follows one decision through three answers: refused by the marketplace, then a sign-in that
// fails, then a sign-in that works. At each stage the number of posts shows whether the decision
// was sent, and at the end the two bodies are compared.
TEST(Marketplace, ARefusedDecisionWaitsForTheAdminSignInThenGoesAsSigned)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    MarketRig rig(&state);
    const QString sid = QStringLiteral("0123456789abcdef01234567");
    const QByteArray sent = galleryPack("1.3.0", "billsmith", false);
    billsInReview(rig, sid, sent);
    // Both are reached by reference from the admin function, so they have to outlive the inputs
    // and the host. Flipping refuse later changes what the next sign-in gets without touching the
    // page.
    QList<Json> asked;
    bool refuse = false;
    ps::MarketplaceInputs inputs = rig.inputs();
    // The request is taken by value, so it stays alive in the coroutine's own frame. The request
    // is noted before the refusal, so failed sign-ins count in asked too.
    inputs.admin = [&](Json request) -> QCoro::Task<Json> {
        asked << request;
        // Thrown inside the coroutine, so it travels through the task to the form that awaits it.
        // The text of a UserError is what the form shows.
        if (refuse)
            throw stelvane::UserError(QStringLiteral("Admin sign-in goes only to the official relays."));
        co_return Json{{"ok", true}};
    };
    ClientHost host(market_gallery::pluginsSettings(state, keys, [&] { return inputs; }));
    QWidget *window = host.open();
    window->resize(1280, 900);
    ps::ReviewItemScreen *item = openReviewItem(host, clock, window, inputs, sid);
    ASSERT_TRUE(item);

    // The decision is refused for want of a fresh sign-in and kept.
    rig.routes.insert(QStringLiteral("/market/review/") + sid,
                      stelvane::web::HttpResponse::json(403, R"({"ok":false,"error":"not_admin","message":"Sign in."})"));
    // The note is part of the decision that is held, so it has to be set before asking; the body
    // compared at the end contains it.
    item->setNote(QStringLiteral("Please say what it reads."));
    item->ask(QStringLiteral("changes"));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return item->state().heldForSignIn; }));
    market_gallery::settle(clock);
    auto *reason = item->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-review-signin-reason"));
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->row().title, "The Marketplace wants a fresh admin sign-in for that. Your note and decision are kept.");
    // The sign-in stands on a page of its own over the review, with the reason on top.
    ASSERT_TRUE(item->signInPage());
    // The name tells this page, opened for a decision, from the one the reviewer's other actions
    // open, which is called "market-review-act-signin-page".
    EXPECT_EQ(item->signInPage()->objectName(), QStringLiteral("market-review-signin-sheet-page"));
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return item->signInPage()->isVisible(); }));
    auto *pageReason =
        item->signInPage()->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-review-signin-sheet-reason"));
    ASSERT_TRUE(pageReason);
    EXPECT_EQ(pageReason->row().title,
              "The Marketplace wants a fresh admin sign-in for that. Your note and decision are kept.");
    ASSERT_TRUE(item->signIn());
    EXPECT_FALSE(item->isAncestorOf(item->signIn())) << "not in the review's own body";
    EXPECT_EQ(item->signIn()->objectName(), QStringLiteral("market-review-signin-sheet"));

    // The kit's own fields, the password hidden.
    auto *user = qobject_cast<brisomar::BrisomarInput *>(item->signIn()->findChild<QWidget *>(QStringLiteral("admin-user")));
    auto *pass = qobject_cast<brisomar::BrisomarInput *>(item->signIn()->findChild<QWidget *>(QStringLiteral("admin-pass")));
    ASSERT_TRUE(user && pass);
    EXPECT_TRUE(pass->obscured());
    EXPECT_FALSE(user->obscured());
    // Its words in the page's secondary ink and small size.
    auto *words = item->signIn()->findChild<QLabel *>(QStringLiteral("admin-words"));
    ASSERT_TRUE(words);
    const auto theme = brisomar::BrisomarTheme::maybeOf(words);
    ASSERT_TRUE(theme);
    EXPECT_EQ(words->palette().color(QPalette::WindowText), theme->color(QStringLiteral("app-ink-2")));
    EXPECT_EQ(words->font().pixelSize(), int(theme->fontSize(QStringLiteral("sm"))));

    // On a relay that refuses, the form shows the refusal and nothing more is sent.
    refuse = true;
    // The spaces are there for the comparison below: the user name arrives as "mara", trimmed,
    // while the password arrives as " s3cret ", just as it was typed.
    QTest::keyClicks(item->signIn()->user(), QStringLiteral("  mara  "));
    QTest::keyClicks(item->signIn()->pass(), QStringLiteral(" s3cret "));
    QTest::keyClick(item->signIn()->pass(), Qt::Key_Return);
    // The form is busy while its sign-in is under way. Once it isn't, the error it shows belongs
    // to this attempt.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !item->signIn()->busy(); }));
    EXPECT_EQ(item->signIn()->error(), "Admin sign-in goes only to the official relays.");
    // Collects the bodies of the posts alone; the item's own reads at the same path are left out.
    auto posts = [&] {
        QList<QByteArray> bodies;
        for (const auto &r : rig.fake.seenAt(QStringLiteral("/market/review/") + sid)) {
            if (r.method == "POST")
                bodies << r.body;
        }
        return bodies;
    };
    // The one post is the decision that was refused at first. A failed sign-in must not send it
    // again.
    EXPECT_EQ(posts().size(), 1);

    // Signed in, the held decision goes again, unchanged.
    refuse = false;
    // The answer has to be changed before the sign-in, because the held decision goes out as soon
    // as the sign-in is through.
    rig.routes.insert(QStringLiteral("/market/review/") + sid,
                      galleryJson(Json{{"submission", Json{{"sid", sid.toStdString()}, {"status", "changes_requested"}}}}));
    // Nothing is typed again: the form kept both fields after the refusal, which the second
    // request proves by carrying the same user and password.
    auto *press = item->signIn()->findChild<quorvel::kit::SettingRow *>(QStringLiteral("admin-sign-in"))->pressable();
    QTest::mouseClick(press, Qt::LeftButton, {}, press->rect().center());
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return posts().size() == 2; }));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1], (Json{{"dir", "admin-login"}, {"user", "mara"}, {"pass", " s3cret "}}));
    // The bodies are compared byte for byte, so the decision sent again is the one held, not one
    // built anew from what the page shows now.
    EXPECT_EQ(posts()[0], posts()[1]);
    EXPECT_EQ(stelvane::parseJson(posts()[1]).value(),
              (Json{{"decision", "changes"}, {"note", "Please say what it reads."}}));
    // Gone through, the decision's note is spent, and the sign-in page closed.
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return item->note().isEmpty(); }));
    market_gallery::settle(clock);
    // Closed can mean that the page is gone or that it is hidden, so both are accepted.
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !item->signInPage() || !item->signInPage()->isVisible(); }));
    delete window;
}

// A decision that couldn't reach the Marketplace goes again from "Try again";
// once through, its note is emptied as after any decision.
TEST(Marketplace, ADecisionSentAgainByTryAgainEmptiesTheNote)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    MarketRig rig(&state);
    const QString sid = QStringLiteral("0123456789abcdef01234567");
    billsInReview(rig, sid, galleryPack("1.3.0", "billsmith", false));
    ps::MarketplaceInputs inputs = rig.inputs();
    ClientHost host(market_gallery::pluginsSettings(state, keys, [&] { return inputs; }));
    QWidget *window = host.open();
    window->resize(1280, 900);
    ps::ReviewItemScreen *item = openReviewItem(host, clock, window, inputs, sid);
    ASSERT_TRUE(item);

    // Reads and the decision share this path, so its route is swapped twice: to the failure after
    // the item has loaded, and to the answer before the second try.
    const QString at = QStringLiteral("/market/review/") + sid;
    // An answer that isn't the Marketplace's: it wasn't reached.
    rig.routes.insert(at, stelvane::web::HttpResponse::json(502, QByteArrayLiteral("Bad gateway")));
    item->setNote(QStringLiteral("It reads texts it shouldn't."));
    item->ask(QStringLiteral("reject"));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return item->state().unreachable; }));
    EXPECT_EQ(item->note(), u"It reads texts it shouldn't.");
    market_gallery::settle(clock);

    rig.routes.insert(at, galleryJson(Json{{"submission", Json{{"sid", sid.toStdString()}, {"status", "rejected"}}}}));
    // The row is there while a decision is held as unreachable. Pressing it sends what is held,
    // with no new call to ask.
    auto *again = item->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-review-again"));
    ASSERT_TRUE(again && again->pressable());
    QTest::mouseClick(again->pressable(), Qt::LeftButton, {}, again->pressable()->rect().center());
    // held going away shows that the answer was accepted; the note is emptied after that, hence a
    // second wait.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !item->state().held; }));
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return item->note().isEmpty(); }));
    delete window;
}

// Both report pages, when the Marketplace wants a fresh admin sign-in: the
// form in the page's place reads again once signed in; a refused "Mark done"
// opens the sign-in page with its note and marks the same report after it.
// A "Mark done" that fails with something other than the marketplace's own
// answer leaves the report to be marked again, and the page says it failed.
class ReportsThatFailToMark : public ps::PluginReportsScreen {
public:
    using ps::PluginReportsScreen::PluginReportsScreen;

private:
    QCoro::Task<void> resolve(quorvel::market::MarketApi, QString) override
    {
        // Stands in for a failure that has nothing to do with the marketplace's answer: a plain
        // exception, raised before any request is made.
        throw std::runtime_error("the disk is full");
        // Not reached, but its presence makes the function a coroutine. Without it the exception
        // would leave the call itself instead of being carried by the task to the code that awaits
        // it.
        co_return;
    }
};

// Shows the page alone on a themed test window, with no client or settings around it, since a
// subclass has to be put in place of the usual page. There is no fake clock either, so the waits
// pump the frames themselves.
TEST(Marketplace, AMarkDoneThatFailsOtherwiseCanBeMarkedAgain)
{
    quorvel::AppState state;
    MarketRig rig(&state);
    const Json row{{"rid", "00000000000000b2"}, {"plugin", "bills"}, {"version", "1.2.0"},
                   {"reason", "spam"},          {"text", "Too many."}, {"at", 1741176000000LL}};
    rig.routes.insert(QStringLiteral("/market/reports"), galleryJson(Json{{"reports", Json::array({row})}}));
    brisomar::testing::Themed desk;
    // The page gets its connection directly: the fake's address and the rig's signer. The rig's
    // market isn't involved in this test.
    auto *page = desk.add(new ReportsThatFailToMark(quorvel::market::MarketApi(rig.fake.hub(), rig.signer)));
    page->setMinimumSize(600, 500);
    desk.window.resize(640, 560);
    desk.show();
    const QString key = QStringLiteral("report-done-00000000000000b2");
    QPushButton *done = nullptr;
    // The button comes with the report's row, so it is looked up at every try. It has to be
    // visible within the page and enabled before a click can count.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        stelvane::view::pumpFrames();
        done = page->findChild<QPushButton *>(key);
        return done && done->isVisibleTo(page) && done->isEnabled();
    }));
    QTest::mouseClick(done, Qt::LeftButton, {}, done->rect().center());
    // The row may be built again after the failure, so the old pointer isn't relied on. Sending
    // the deferred deletes keeps a discarded button from being found in place of the present one.
    // Text and enabled state together show that the report is open again.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        stelvane::view::pumpFrames();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        done = page->findChild<QPushButton *>(key);
        return done && done->isEnabled() && done->text() == QStringLiteral("Mark done");
    })) << "left marking";
}

// The same course is run for reports of plug-ins and of people, which differ in paths and names
// alone: a refused list, sign-in on the page, a refresh, a refused mark, sign-in on its own page,
// and the same mark sent again.
TEST(Marketplace, ReportPagesSignInWhereAskedAndMarkTheSameReportAgain)
{
    struct Case {
        bool people;
        const char *list;   // what the page reads
        const char *mark;   // where "Mark done" posts
        const char *card;   // the sign-in in the page's place
        const char *sheet;  // the sign-in page "Mark done" opens
        const char *done;   // the report's "Mark done"
    };
    const Case cases[] = {
        {false, "/market/reports", "/market/reports/00000000000000a1", "reports-signin", "reports-signin-sheet",
         "report-done-00000000000000a1"},
        {true, "/market/abuse", "/market/abuse/00000000000000a1", "people-reports-signin", "people-reports-signin-sheet",
         "people-report-done-00000000000000a1"},
    };
    const auto notAdmin = stelvane::web::HttpResponse::json(403, R"({"ok":false,"error":"not_admin","message":"Sign in."})");
    // Everything is made anew for each case, so the counts of requests and sign-ins start from
    // zero.
    for (const Case &c : cases) {
        // Adds the form's name to failure messages, which tells which of the two cases failed.
        SCOPED_TRACE(c.card);
        stelvane::FakeClock clock;
        quorvel::AppState state;
        quorvel::shell::Keys keys;
        keys.attach(&state);
        MarketRig rig(&state);
        QList<Json> asked;
        ps::MarketplaceInputs inputs = rig.inputs();
        inputs.admin = [&](Json request) -> QCoro::Task<Json> {
            asked << request;
            co_return Json{{"ok", true}};
        };
        // A key holder that opens nothing: each slot comes back empty, so the report of a person
        // stays sealed. It can be marked done all the same, which is all that this test needs from
        // it.
        struct NoKeys : quorvel::market::SealOpener {
            QByteArray publicKey() const override { return QByteArray(33, '\x02'); }
            QCoro::Task<std::optional<QByteArray>> openSlot(QByteArray, QByteArray) override { co_return std::nullopt; }
        };
        auto opener = std::make_shared<NoKeys>();
        inputs.reviewerKeys = [opener]() -> QCoro::Task<std::shared_ptr<quorvel::market::SealOpener>> { co_return opener; };
        // Refused from the start, so the page's first read already ends at the sign-in form.
        rig.routes.insert(QString::fromLatin1(c.list), notAdmin);
        ClientHost host(market_gallery::pluginsSettings(state, keys, [&] { return inputs; }));
        QWidget *window = host.open();
        window->resize(1280, 900);
        market_gallery::settle(clock);
        ps::MarketplaceScreen *screen = openMarket(host, clock, window);
        ASSERT_TRUE(screen);
        ASSERT_TRUE(ps::openPluginsPage(screen, inputs, QStringLiteral("review")));
        market_gallery::settle(clock);
        auto *queue = window->findChild<ps::ReviewQueueScreen *>();
        ASSERT_TRUE(queue);
        queue->openReports(c.people);
        // Both forms are of one type and may be looked for at the same time, so the name decides.
        // Null means that the form isn't in the window, which the waits below use to see it close.
        auto signInNamed = [&](const char *key) {
            return window->findChild<ps::AdminSignIn *>(QString::fromLatin1(key));
        };
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return signInNamed(c.card) != nullptr; }));
        market_gallery::settle(clock);

        // Signed in on the page, the reports are read again and the form goes.
        const Json row = c.people ? Json{{"rid", "00000000000000a1"}, {"sealed", "not for this key"}, {"at", 1741176000000LL}}
                                  : Json{{"rid", "00000000000000a1"}, {"plugin", "bills"}, {"version", "1.2.0"},
                                         {"reason", "spam"}, {"text", "Too many."}, {"at", 1741176000000LL}};
        // The list has to answer before the sign-in is sent, because the page reads again by
        // itself once signed in; otherwise that read would be refused as well.
        rig.routes.insert(QString::fromLatin1(c.list), galleryJson(Json{{"reports", Json::array({row})}}));
        ps::AdminSignIn *card = signInNamed(c.card);
        QTest::keyClicks(card->user(), QStringLiteral("mara"));
        QTest::keyClicks(card->pass(), QStringLiteral("pw"));
        QTest::keyClick(card->pass(), Qt::Key_Return);
        QPushButton *done = nullptr;
        // Both are needed: the report's button shows that the list was read again, and the missing
        // form shows that it gave way to the list.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            done = window->findChild<QPushButton *>(QString::fromLatin1(c.done));
            return done != nullptr && signInNamed(c.card) == nullptr;
        }));
        EXPECT_EQ(asked.size(), 1);
        if (!c.people) {
            // The reporter's words stand on a line of their own above who sent them.
            market_gallery::settle(clock);
            auto *row = window->findChild<quorvel::kit::SettingRow *>(QStringLiteral("report-00000000000000a1"));
            ASSERT_TRUE(row);
            int lines = 0;
            // Of the row's texts, the one that begins with the reporter's words is measured. Two
            // lines are expected: the words on the first and who sent them on the second.
            for (auto *text : row->findChildren<brisomar::ExactLinesText *>()) {
                if (text->text().startsWith(u"Too many."))
                    lines = text->box().lineCount();
            }
            EXPECT_EQ(lines, 2);
        }

        // "Refresh" in the top bar reads once more.
        const qsizetype readsBefore = rig.fake.seenAt(QString::fromLatin1(c.list)).size();
        auto *refresh = window->findChild<QAbstractButton *>(c.people ? QStringLiteral("people-reports-refresh")
                                                                      : QStringLiteral("reports-refresh"));
        ASSERT_TRUE(refresh);
        refresh->click();
        // Exactly one more read, so a refresh that read twice would be noticed.
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return rig.fake.seenAt(QString::fromLatin1(c.list)).size() == readsBefore + 1; }));
        market_gallery::settle(clock);

        // "Mark done" refused: the sign-in page with its note, then the same report again.
        rig.routes.insert(QString::fromLatin1(c.mark), notAdmin);
        // The refresh may have built the rows again, so the button is looked up anew and the
        // pointer from before isn't used.
        done = window->findChild<QPushButton *>(QString::fromLatin1(c.done));
        ASSERT_TRUE(done);
        done->click();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return signInNamed(c.sheet) != nullptr; }));
        market_gallery::settle(clock);
        auto *reason = window->findChild<quorvel::kit::SettingRow *>(QString::fromLatin1(c.sheet) + QStringLiteral("-reason"));
        ASSERT_TRUE(reason);
        EXPECT_EQ(reason->row().title, "The Marketplace wants a fresh admin sign-in for that.");
        // As with the list, the answer is changed before the sign-in, since the held mark is sent
        // as soon as that succeeds. An empty object becomes {"ok": true}.
        rig.routes.insert(QString::fromLatin1(c.mark), galleryJson(Json::object()));
        ps::AdminSignIn *sheet = signInNamed(c.sheet);
        QTest::keyClicks(sheet->user(), QStringLiteral("mara"));
        QTest::keyClicks(sheet->pass(), QStringLiteral("pw"));
        QTest::keyClick(sheet->pass(), Qt::Key_Return);
        // Each try moves the fake clock by two frames, so the page can finish closing while this
        // waits. Two posts are expected in all: the refused one and its repeat.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            market_gallery::settle(clock, 2);
            return rig.fake.seenAt(QString::fromLatin1(c.mark)).size() == 2 && signInNamed(c.sheet) == nullptr;
        }));
        // A report that is done loses its button, so its absence shows that the mark was taken in
        // by the list.
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return window->findChild<QPushButton *>(QString::fromLatin1(c.done)) == nullptr; }));
        // One sign-in for the list and one for the mark; the mark didn't make use of the first.
        EXPECT_EQ(asked.size(), 2);
        delete window;
        // Widgets left to be deleted later are cleared before the next case builds its own state,
        // clock and window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A trusted reviewer's console on submission sid, bills 1.3.0 from
// billsmith whose sha256 the queue gives; the window closes with it.
struct ReviewDesk {
    // The order of the members is the order they are built in and, reversed, the order they go in.
    // The rig points to state and the host's function reaches the rig, so both stand after what
    // they use.
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    // Optional, so that the rig can be made in the constructor's body after the keys have been
    // attached; the same goes for the host, which needs the rig's answers in place.
    std::optional<MarketRig> rig;
    const QString sid = QStringLiteral("0123456789abcdef01234567");
    QString sha;
    std::optional<ClientHost> host;
    QWidget *window = nullptr;

    ReviewDesk()
    {
        keys.attach(&state);
        // The second argument puts the rig's own signer among the trusted keys. Without it the
        // approve row would be off, as in the test of a differing package.
        rig.emplace(&state, true);
        const QByteArray sent = galleryPack("1.3.0", "billsmith", false);
        // The digest is taken over the very bytes that are served, so the package counts as the
        // one listed and approval isn't held back.
        sha = quorvel::market_tests::FakeMarket::hexSha(sent);
        billsInReview(*rig, sid, sent, Json{{"developer", "billsmith"}, {"sha256", sha.toStdString()}});
        // The function keeps this, so the desk has to stay where it was built. That is why copying
        // is ruled out below.
        host.emplace(market_gallery::pluginsSettings(state, keys, [this] { return rig->inputs(); }));
        window = host->open();
        window->resize(1280, 2400);
    }
    // The body of a destructor runs before the members are destroyed, so the window goes while the
    // host, rig and state that its pages use still exist.
    ~ReviewDesk() { delete window; }
    ReviewDesk(const ReviewDesk &) = delete;
    ReviewDesk &operator=(const ReviewDesk &) = delete;

    // Call it once the routes are as wanted: a test that needs another item replaces the route
    // first. Null when the item didn't come up.
    ps::ReviewItemScreen *open() { return openReviewItem(*host, clock, window, rig->inputs(), sid); }
};

// Two signatures are checked apart from each other: the one on the request, which the fake
// verifies, and the one inside the body, which stands for the approval and has to hold on its own
// later.
TEST(Marketplace, ATrustedReviewerApprovesByPointerAndTheApprovalVerifies)
{
    ReviewDesk d;
    ps::ReviewItemScreen *item = d.open();
    ASSERT_TRUE(item);
    market_gallery::settle(d.clock);
    auto *approve = item->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-review-approve"));
    ASSERT_TRUE(approve);
    // Should the row be off, the message gives the page's own reason for it, worked out from the
    // same state and key.
    ASSERT_FALSE(approve->row().off()) << quorvel::market::ReviewRules::approveWhy(item->state(), item->keyFacts())
                                              .value_or(QString())
                                              .toStdString();
    // The read is over by now, so this answers the approval's post, which shares the path.
    d.rig->routes.insert(QStringLiteral("/market/review/") + d.sid,
                      galleryJson(Json{{"submission", Json{{"sid", d.sid.toStdString()}, {"status", "approved"},
                                                           {"listing", "listed"}}}}));
    QTest::mouseClick(approve->pressable(), Qt::LeftButton, {}, approve->pressable()->rect().center());
    QList<quorvel::market_tests::SeenRequest> posts;
    // The list is collected from scratch at each try, so a request isn't counted twice.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        posts.clear();
        for (const auto &r : d.rig->fake.seenAt(QStringLiteral("/market/review/") + d.sid)) {
            if (r.method == "POST")
                posts << r;
        }
        return !posts.isEmpty();
    }));
    EXPECT_TRUE(posts.front().signedWell);
    const Json body = stelvane::parseJson(posts.front().body).value();
    EXPECT_EQ(body["decision"], "approve");
    // The text that was signed is spelled out here: four lines with the purpose, the id, the
    // version and the digest, and no line feed at the end. Any change to their order or separators
    // makes older signatures fail, so this also pins the format.
    EXPECT_TRUE(quorvel::market_tests::pythonVerifies(
        d.rig->signer->publicKey(), "quorvel-market approve v1\nbills\n1.3.0\n" + d.sha.toLatin1(),
        QByteArray::fromBase64(QByteArray::fromStdString(body["approval"]["sig"].get<std::string>()))));
}

TEST(Marketplace, TheReviewPageShowsTheTileAndTriesThePackItReadKeepingWhatWasTried)
{
    ReviewDesk d;
    ps::ReviewItemScreen *item = d.open();
    ASSERT_TRUE(item);
    // The icon is decoded apart from the item's read, so it is waited for before the head of the
    // page is looked at.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return item->state().icon.has_value(); }));
    market_gallery::settle(d.clock);
    auto *head = item->findChild<QWidget *>(QStringLiteral("market-review-head"));
    ASSERT_TRUE(head);
    EXPECT_TRUE(head->findChild<ps::PluginTile *>());
    // The decoded icon lies over the tile.
    EXPECT_TRUE(head->findChild<QWidget *>(QStringLiteral("market-review-icon")));
    QStringList words;
    for (auto *label : head->findChildren<QLabel *>())
        words << label->text();
    // The head has two texts and no more: name with version, and a second line that ends with
    // developer and status.
    ASSERT_EQ(words.size(), 2);
    EXPECT_EQ(words[0], "Bills 1.3.0");
    EXPECT_TRUE(words[1].endsWith(u"@billsmith · In review")) << words[1].toStdString();

    auto *trying = item->findChild<ps::TryPackSection *>(QStringLiteral("market-review-try-") + d.sid);
    ASSERT_TRUE(trying);
    // Taken before anything is tried, so that the growth can be measured against it.
    const int before = trying->height();
    trying->setText(QStringLiteral("Your council tax bill is ready to view"));
    trying->tryIt();
    ASSERT_TRUE(trying->resultLines().has_value());
    // A copy of the lines, kept to compare with what the section shows after the page has changed.
    const QStringList tried = *trying->resultLines();
    // The try-out grew with what it showed: its section makes room for all
    // of it, and the file below starts after it.
    market_gallery::settle(d.clock);
    EXPECT_GT(trying->height(), before);
    // Where the text wraps, the height needed depends on the width the section really has, so
    // heightForWidth is asked; sizeHint serves when it has no such dependence.
    const int needs = trying->hasHeightForWidth() ? trying->heightForWidth(trying->width()) : trying->sizeHint().height();
    EXPECT_GE(trying->height(), needs);
    auto *file = item->findChild<QWidget *>(QStringLiteral("market-review-manifest"));
    ASSERT_TRUE(file);
    // Both points are mapped into the item page, as the two widgets may have different parents.
    // The lower edge of the try-out must not lie below the upper edge of the file's section.
    EXPECT_LE(trying->mapTo(item, QPoint(0, trying->height())).y(), file->mapTo(item, QPoint()).y());
    auto *note = item->findChild<QPlainTextEdit *>(QStringLiteral("market-review-note"));
    ASSERT_TRUE(note);
    note->setPlainText(QStringLiteral("Half a note"));

    // A change that reads nothing again keeps the try-out and what it showed,
    // and the note as typed; the decision's rows follow the decision sent.
    item->state().deciding = QStringLiteral("approve");
    Q_EMIT item->state().changed();
    market_gallery::settle(d.clock);
    auto *after = item->findChild<ps::TryPackSection *>(QStringLiteral("market-review-try-") + d.sid);
    // The pointers are compared: it has to be the same widget, as one built anew would have lost
    // what was typed and shown.
    ASSERT_EQ(after, trying);
    EXPECT_EQ(after->resultLines(), tried);
    EXPECT_TRUE(after->isVisible());
    EXPECT_EQ(item->note(), "Half a note");
    auto *approve = item->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-review-approve"));
    ASSERT_TRUE(approve);
    EXPECT_EQ(approve->row().title, "Approving…");
    EXPECT_TRUE(approve->row().off());
    // Ending the pretended decision has to turn the row back, title included. The row is looked up
    // again since the change may have replaced it.
    item->state().deciding.reset();
    Q_EMIT item->state().changed();
    market_gallery::settle(d.clock);
    approve = item->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-review-approve"));
    ASSERT_TRUE(approve);
    EXPECT_EQ(approve->row().title, "Approve and list");
    // Counts the rows by name, so one left over from before a rebuild would be found out.
    EXPECT_EQ(item->findChildren<quorvel::kit::SettingRow *>(QStringLiteral("market-review-approve")).size(), 1);

    // "Refresh" in the top bar reads the item again.
    const QString itemPath = QStringLiteral("/market/review/") + d.sid;
    const qsizetype reads = d.rig->fake.seenAt(itemPath).size();
    auto *refresh = d.window->findChild<QAbstractButton *>(QStringLiteral("market-review-refresh"));
    ASSERT_TRUE(refresh);
    refresh->click();
    // The read goes to the path the item came from, and there has to be exactly one more of it.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return d.rig->fake.seenAt(itemPath).size() == reads + 1; }));
    market_gallery::settle(d.clock);
}

// The review desk's item again, with a previous version that checks out
// and a pack that lists one screenshot, whose file the route gives.
void billsWithPreviousAndShot(ReviewDesk &d, const QByteArray &shot)
{
    // Replaces the desk's route for the item, so it has to be called before open(). Apart from the
    // list of screenshots the pack is put together as galleryPack does it.
    Json m = quorvel::plugin_tests::billsPackJson();
    m["version"] = "1.3.0";
    m["developer"] = "billsmith";
    m["icon"] = market_gallery::rowsPng(64, 64, QColor(0xd08a2a)).toBase64().toStdString();
    m["support"] = "https://bills.example.com/help";
    // The pack names its screenshot by the SHA-256 of the file. As it is taken from the bytes
    // served below, the file passes as the right one whatever it contains.
    m["shots"] = Json::array({quorvel::market_tests::FakeMarket::hexSha(shot).toStdString()});
    const auto p = quorvel::Manifest::parsePack(stelvane::dumpJson(m),
                                                quorvel::PackParseOptions{.submission = true, .minimumAppCheck = false});
    const QByteArray sent = p.canonical.value_or(stelvane::dumpJson(m));
    // The previous version is a whole pack of its own, with its digest sent beside it, so it can
    // be checked in the same way as the new one.
    const QByteArray listed = galleryPack("1.2.0", "billsmith", false);
    // The digest is that of the bytes sent, and the screenshot's digest is repeated from the pack,
    // so submission and package agree with each other.
    Json sub{{"sid", d.sid.toStdString()},     {"plugin", "bills"},
             {"version", "1.3.0"},             {"status", "in_review"},
             {"developer", "billsmith"},       {"sha256", quorvel::market_tests::FakeMarket::hexSha(sent).toStdString()},
             {"shots", Json::array({Json{{"sha256", m["shots"][0]}}})}};
    Json item{{"submission", sub},
              {"package", sent.toBase64().toStdString()},
              {"previous", Json{{"version", "1.2.0"},
                                {"sha256", quorvel::market_tests::FakeMarket::hexSha(listed).toStdString()},
                                {"package", listed.toBase64().toStdString()}}}};
    d.rig->routes.insert(QStringLiteral("/market/review/") + d.sid, galleryJson(item));
    // A bare answer with the file's bytes and no JSON around them. The path ends in the index of
    // the screenshot within the pack, here 0.
    stelvane::web::HttpResponse file;
    file.status = 200;
    file.body = shot;
    d.rig->routes.insert(QStringLiteral("/market/submissions/%1/shots/0").arg(d.sid), file);
}

TEST(Marketplace, TheReviewNoteHoldsWhatTheMarketplaceTakesAndGoesWhole)
{
    ReviewDesk d;
    ps::ReviewItemScreen *item = d.open();
    ASSERT_TRUE(item);
    market_gallery::settle(d.clock);
    // The samples' row wears the checked list.
    auto *samples = item->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-review-samples-run"));
    // The message about the icon would be of no use on a missing row, so row and icon are asserted
    // before the name is read.
    ASSERT_TRUE(samples && samples->row().icon);
    EXPECT_EQ(samples->row().icon->nameText(), "list-checks");
    auto *note = item->findChild<QPlainTextEdit *>(QStringLiteral("market-review-note"));
    ASSERT_TRUE(note);
    // Pasted past the limit, the box keeps the 2000 units the Marketplace takes.
    QGuiApplication::clipboard()->setText(QString(2100, u'a'));
    note->setFocus();
    QTest::keyClick(note, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(note->toPlainText().size(), 2000);
    // What the box shows is what goes.
    d.rig->routes.insert(QStringLiteral("/market/review/") + d.sid,
                         galleryJson(Json{{"submission", Json{{"sid", d.sid.toStdString()}, {"status", "changes_requested"}}}}));
    item->ask(QStringLiteral("changes"));
    QByteArray posted;
    // The request arrives some time after ask() returns. Only a post is taken, as the item's read
    // is among the requests at this path.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        for (const auto &r : d.rig->fake.seenAt(QStringLiteral("/market/review/") + d.sid)) {
            if (r.method == "POST")
                posted = r.body;
        }
        return !posted.isEmpty();
    }));
    // All 2000 characters have to arrive; a second, shorter cut on the way out would show here.
    EXPECT_EQ(stelvane::parseJson(posted).value()["note"].get<std::string>(), std::string(2000, 'a'));
}

TEST(Marketplace, WithdrawingThePreviousVersionTooIsASwitchAndAPictureThatWontDecodeIsNoFailedFetch)
{
    ReviewDesk d;
    // The text isn't a picture in any format, but its digest is the one the pack names. Fetching
    // and checking therefore succeed and it is the decoding that fails.
    billsWithPreviousAndShot(d, QByteArray("not a picture at all"));
    ps::ReviewItemScreen *item = d.open();
    ASSERT_TRUE(item);
    // A picture counts as done when its fetch has ended, whether or not it could be decoded. The
    // message gives the number of fetches and whether the pack was read, the two likely reasons
    // for waiting in vain.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        market_gallery::settle(d.clock, 1);
        return item->state().picturesDone.contains(0);
    })) << d.rig->fake.seenAt(QStringLiteral("/market/submissions/%1/shots/0").arg(d.sid)).size() << " "
        << item->state().pack().operator bool();
    market_gallery::settle(d.clock);

    // The previous version checks out here: its row carries a switch, off.
    ASSERT_TRUE(item->state().pack()) << [&] {
        QStringList out;
        for (const auto &i : item->state().parse ? item->state().parse->issues : QList<quorvel::PackIssue>())
            out << i.code + u' ' + i.path + u' ' + i.message;
        return out.join(u'\n').toStdString();
    }();
    // The switch depends on these: the earlier pack has to have been read and its digest worked
    // out before it can be withdrawn as well.
    ASSERT_TRUE(item->state().previousPack);
    ASSERT_TRUE(item->state().previousDigest.has_value());
    quorvel::kit::SettingRow *row = nullptr;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        market_gallery::settle(d.clock, 1);
        row = item->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-review-revoke-previous"));
        return row != nullptr;
    }));
    EXPECT_EQ(row->row().title, "Withdraw 1.2.0 too");
    auto *sw = row->findChild<brisomar::BrisomarSwitch *>();
    ASSERT_TRUE(sw);
    EXPECT_FALSE(sw->value());
    // The choice is kept in the state at once, while the rows may be built again after it. That is
    // why the row and its switch are looked up anew before the value is checked.
    QTest::mouseClick(sw, Qt::LeftButton, {}, sw->rect().center());
    EXPECT_TRUE(item->state().withdrawPreviousToo);
    market_gallery::settle(d.clock);
    row = item->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-review-revoke-previous"));
    ASSERT_TRUE(row && row->findChild<brisomar::BrisomarSwitch *>());
    EXPECT_TRUE(row->findChild<brisomar::BrisomarSwitch *>()->value());
    EXPECT_EQ(row->row().title, "Withdraw 1.2.0 too");

    // The screenshot came and names itself, but isn't a picture: it can't be
    // shown here, and it isn't fetched again as if the fetch had failed.
    EXPECT_FALSE(item->state().picturesFailed.contains(0));
    EXPECT_EQ(quorvel::market::ReviewRules::approveWhy(item->state(), item->keyFacts()).value_or(QString()),
              "A screenshot can't be shown on this device, so it can't be checked: ask for changes.");
    // Noted before the item is read again, so that the same number afterwards proves the picture
    // wasn't asked for a second time.
    const qsizetype fetched = d.rig->fake.seenAt(QStringLiteral("/market/submissions/%1/shots/0").arg(d.sid)).size();
    // Starts another read of the item without waiting for it here. Opening the item was the first,
    // so the wait below for two reads ends when this one has run.
    auto r = item->state().read();
    Q_UNUSED(r);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return item->state().reads >= 2; }));
    market_gallery::settle(d.clock);
    EXPECT_EQ(d.rig->fake.seenAt(QStringLiteral("/market/submissions/%1/shots/0").arg(d.sid)).size(), fetched);
}

TEST(MarketplaceGallery, ReviewPagesAndReports)
{
    // page also takes "loading", "reports-signin", "reports-mark" and "people-open". The branches
    // below test for its beginning, so the name decides which page is opened as well as what the
    // fake answers.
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
        {"reports-signin-light", "light", 1, 100, false, "reports-signin"},
        {"reports-signin-dark-rtl-150", "dark", 1, 150, true, "reports-signin"},
        {"reports-mark-signin-light", "light", 1, 100, false, "reports-mark"},
        {"reports-mark-signin-dark-rtl-150", "dark", 1, 150, true, "reports-mark"},
        {"people-reports-light", "light", 1, 100, false, "people"},
        {"people-reports-dark-2x", "dark", 2, 100, false, "people"},
        {"people-report-open-light-150", "light", 1, 150, false, "people-open"},
    };
    const QString sid = QStringLiteral("0123456789abcdef01234567");
    for (const Shot &s : shots) {
        // The picture's name has a say here: one that contains "tall" gets a window 3000 high
        // instead of 800, which shows the long item page in one piece.
        const QSize size(1280, QByteArray(s.name).contains("tall") ? 3000 : 800);
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, size});
        stelvane::FakeClock &clock = shot.clock;
        shot.keys.attach(&shot.state);
        MarketRig rig(&shot.state);
        const QString page = QString::fromLatin1(s.page);
        // Long words in the tall 150 % shot; the other 150 % one is set beside
        // the light window turned to 150 %, so it holds the same pack.
        const bool tall = QByteArray(s.name).contains("tall");
        // All three conditions hold for one entry, the tall 150 % picture from right to left; the
        // others get the short tagline.
        const QByteArray sent = galleryPack("1.3.0", "billsmith", page == u"item" && s.textPercent == 150 && tall);
        const QByteArray listed = galleryPack("1.2.0", "billsmith", false);
        const QByteArray shot0 = market_gallery::rowsPng(720, 1280, QColor(0x3b6fd6));
        const QByteArray shot1 = market_gallery::rowsPng(1280, 720, QColor(0x2f9e6e));
        const QString sentSha = quorvel::market_tests::FakeMarket::hexSha(sent);
        // The submission agrees with its package except on the mismatch page, where the digest is
        // replaced by 64 times "e" and the warning is drawn.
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
        // Beside the submission the answer has what the item page draws further down: the version
        // now listed with a digest that fits, the history and the developer's record.
        Json item{{"submission", sub},
                  {"package", sent.toBase64().toStdString()},
                  {"previous", Json{{"version", "1.2.0"},
                                    {"sha256", quorvel::market_tests::FakeMarket::hexSha(listed).toStdString()},
                                    {"package", listed.toBase64().toStdString()}}},
                  {"history", Json::array({Json{{"version", "1.2.0"}, {"status", "approved"}, {"listing", "listed"},
                                                {"submittedAt", 1738000000000LL}}})},
                  {"developer", Json{{"id", std::string(32, 'd')}, {"username", "billsmith"}, {"plugins", 1},
                                     {"submissions", 2}, {"firstAt", 1738000000000LL}}}};
        // For "loading" the path gets no route, and the wait for the item is left out further on
        // as well.
        if (page != u"loading")
            rig.routes.insert(QStringLiteral("/market/review/") + sid, galleryJson(item));
        stelvane::web::HttpResponse png0;
        png0.status = 200;
        png0.body = shot0;
        rig.routes.insert(QStringLiteral("/market/submissions/%1/shots/0").arg(sid), png0);
        Json reports = Json::array();
        // Three reports for three looks: one with its fields filled in and markup in its words;
        // one with a reason the app doesn't know and neither words nor sender; and one already
        // done. With "reports-empty" the list stays empty.
        if (page == u"reports" || page == u"reports-mark") {
            reports.push_back(Json{{"rid", "00000000000000a1"}, {"plugin", "bills"}, {"version", "1.2.0"},
                                   {"reason", "privacy"}, {"text", "It read my <b>bank</b> texts and wanted more."},
                                   {"username", "alice"}, {"verified", true}, {"at", 1741176000000LL}});
            reports.push_back(Json{{"rid", "00000000000000a2"}, {"plugin", "quiet"}, {"version", "2.0.0"},
                                   {"reason", "odd_reason"}, {"at", 1741262400000LL}});
            reports.push_back(Json{{"rid", "00000000000000a3"}, {"plugin", "codes"}, {"version", "1.0.1"},
                                   {"reason", "broken"}, {"text", "Nothing happens."}, {"username", "bob"},
                                   {"at", 1741000000000LL}, {"done", true}});
        }
        // A refused list puts the sign-in form in the page's place; the other pages get the
        // reports collected above.
        rig.routes.insert(QStringLiteral("/market/reports"),
                          page == u"reports-signin"
                              ? stelvane::web::HttpResponse::json(403, R"({"ok":false,"error":"not_admin","message":"Sign in."})")
                              : galleryJson(Json{{"reports", reports}}));
        // The reviewer's key pair. Its public half is what a report is sealed for and its private
        // half opens it, so sealing and opening have to use this same object.
        auto holder = std::make_shared<stelvane::crypto::NetKeys>(stelvane::crypto::NetKeys::generate());
        struct GalleryKeys : quorvel::market::SealOpener {
            std::shared_ptr<stelvane::crypto::NetKeys> keys;
            QByteArray publicKey() const override { return keys->publicKey(); }
            // Opens a slot with the keys held here. A slot meant for another key gives nothing,
            // and that report is shown as sealed.
            QCoro::Task<std::optional<QByteArray>> openSlot(QByteArray from, QByteArray wrapped) override
            {
                co_return stelvane::crypto::key_seal::unwrap(*keys, from, wrapped);
            }
        };
        auto opener = std::make_shared<GalleryKeys>();
        opener->keys = holder;
        Json sealed = Json::array();
        // Sealing takes work and is needed by "people" and "people-open" alone, so the list stays
        // empty for the other pages.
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
            // Two messages for context: the reported one, and one by the reporter with no text,
            // which shows how an empty message is drawn.
            a.messages = {{.from = QStringLiteral("@mallory"), .name = QStringLiteral("Mallory"), .at = 1741176000000,
                           .text = QStringLiteral("buy now at example.com"), .reported = true, .mine = false},
                          {.from = QStringLiteral("@alice"), .name = QStringLiteral("Alice"), .at = 1741176060000,
                           .text = QString(), .reported = false, .mine = true}};
            a.reporterUsername = QStringLiteral("alice");
            a.at = 1741176100000;
            a.platform = QStringLiteral("linux");
            a.appVersion = QStringLiteral("0.13.62");
            auto reporter = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
            // Sealed twice: once for the reviewer's key above, and once for a fresh key that
            // nobody keeps, so the second can't be opened here. waitFor runs the event loop until
            // the task has its result.
            const QString toMe = stelvane::testing::waitFor(quorvel::market::abuse_report::seal(a, {holder->publicKey()}, reporter));
            const QString toOther = stelvane::testing::waitFor(
                quorvel::market::abuse_report::seal(a, {stelvane::crypto::NetKeys::generate().publicKey()}, reporter));
            sealed.push_back(Json{{"rid", "00000000000000b1"}, {"sealed", toMe.toStdString()}, {"at", 1741176100000LL}});
            sealed.push_back(Json{{"rid", "00000000000000b2"}, {"sealed", toOther.toStdString()}, {"at", 1741262400000LL}});
            // The same sealed text as the first under another id and marked done, so the list has
            // an open report, an unreadable one and a finished one.
            sealed.push_back(Json{{"rid", "00000000000000b3"}, {"sealed", toMe.toStdString()}, {"at", 1741000000000LL},
                                  {"done", true}});
        }
        rig.routes.insert(QStringLiteral("/market/abuse"), galleryJson(Json{{"reports", sealed}}));
        ps::MarketplaceInputs inputs = rig.inputs();
        inputs.reviewerKeys = [opener]() -> QCoro::Task<std::shared_ptr<quorvel::market::SealOpener>> { co_return opener; };
        inputs.admin = [](Json) -> QCoro::Task<Json> { co_return Json{{"ok", true}}; };
        ClientHost host(market_gallery::pluginsSettings(shot.state, shot.keys, [&] { return inputs; }));
        QWidget *window = host.open();
        window->setLayoutDirection(s.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        window->resize(size);
        market_gallery::settle(clock);
        ps::MarketplaceScreen *screen = openMarket(host, clock, window);
        ASSERT_TRUE(screen) << s.name;
        ASSERT_TRUE(ps::openPluginsPage(screen, inputs, QStringLiteral("review"))) << s.name;
        market_gallery::settle(clock);
        auto *queue = window->findChild<ps::ReviewQueueScreen *>();
        ASSERT_TRUE(queue) << s.name;
        if (page == u"item" || page == u"mismatch" || page == u"loading") {
            // The item page is asserted for each of the three kinds, "loading" included: it is
            // there before its content.
            queue->openItem(sid);
            market_gallery::settle(clock);
            auto *itemPage = window->findChild<ps::ReviewItemScreen *>();
            ASSERT_TRUE(itemPage) << s.name;
            if (page != u"loading")
                stelvane::testing::pumpUntil([&] { return itemPage->state().item && !itemPage->state().comparing &&
                                                          itemPage->state().picturesDone.size() >= 1; });
        } else if (page.startsWith(u"reports")) {
            queue->openReports(false);
            market_gallery::settle(clock);
            auto *r = window->findChild<ps::PluginReportsScreen *>();
            ASSERT_TRUE(r) << s.name;
            // Either result ends the wait, as the sign-in pictures get an error and no list.
            stelvane::testing::pumpUntil([&] { return r->state().reports.has_value() || r->state().error.has_value(); });
            if (page == u"reports-mark") {
                // "Mark done" refused for want of a fresh sign-in: the sign-in page.
                rig.routes.insert(QStringLiteral("/market/reports/00000000000000a1"),
                                  stelvane::web::HttpResponse::json(403, R"({"ok":false,"error":"not_admin","message":"Sign in."})"));
                market_gallery::settle(clock);
                auto *done = r->findChild<QPushButton *>(QStringLiteral("report-done-00000000000000a1"));
                ASSERT_TRUE(done) << s.name;
                done->click();
                stelvane::testing::pumpUntil(
                    [&] { return window->findChild<QWidget *>(QStringLiteral("reports-signin-sheet-page")) != nullptr; });
            }
        } else {
            queue->openReports(true);
            market_gallery::settle(clock);
            auto *r = window->findChild<ps::PeopleReportsScreen *>();
            ASSERT_TRUE(r) << s.name;
            stelvane::testing::pumpUntil([&] { return r->state().reports.has_value(); });
            market_gallery::settle(clock);
            if (page == u"people") {
                // An open report's flag in the danger colour, its lines under the title at most three; one
                // that didn't open here under a muted lock.
                const auto t = brisomar::BrisomarTheme::maybeOf(r);
                // The colours expected are taken from the theme in force at the page, so the same
                // checks serve the light and the dark picture.
                ASSERT_TRUE(t) << s.name;
                auto *open = r->findChild<quorvel::kit::SettingRow *>(QStringLiteral("people-report-00000000000000b1"));
                auto *sealedRow = r->findChild<quorvel::kit::SettingRow *>(QStringLiteral("people-report-00000000000000b2"));
                ASSERT_TRUE(open && sealedRow) << s.name;
                ASSERT_TRUE(open->row().iconInk && sealedRow->row().iconInk) << s.name;
                EXPECT_EQ(open->row().iconInk(*t), quorvel::kit::app_colors::danger(*t)) << s.name;
                EXPECT_EQ(open->row().subtitleLines, 3) << s.name;
                EXPECT_EQ(sealedRow->row().iconInk(*t), t->color(QStringLiteral("app-ink-3"))) << s.name;
            }
            if (page == u"people-open") {
                // The report that could be opened is pressed, which leads to its own page; the
                // other two wouldn't show the messages.
                auto *row = r->findChild<quorvel::kit::SettingRow *>(QStringLiteral("people-report-00000000000000b1"));
                ASSERT_TRUE(row && row->pressable()) << s.name;
                QTest::mouseClick(row->pressable(), Qt::LeftButton, {}, row->pressable()->rect().center());
            }
        }
        market_gallery::settle(clock);
        if (page == u"item" || page == u"mismatch") {
            // A digest wraps rather than running past its row at any text size.
            auto *sha = window->findChild<QWidget *>(QStringLiteral("market-review-sha"));
            ASSERT_TRUE(sha) << s.name;
            for (auto *label : sha->findChildren<QLabel *>()) {
                // Hidden labels and those on one line are left out, as their smallest width says
                // nothing about wrapping. For the rest, the widest part that can't be broken has
                // to fit in the label.
                if (label->isVisible() && label->wordWrap()) {
                    EXPECT_LE(label->minimumSizeHint().width(), label->width()) << s.name;
                }
            }
        }
        if (page == u"item") {
            // Rows that wrap to many lines at any text size keep clear of the next.
            auto *what = window->findChild<quorvel::kit::PaneSection *>(QStringLiteral("market-review-what"));
            ASSERT_TRUE(what) << s.name;
            QList<QWidget *> rows = what->card()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
            // The children come in the order they were made, which needn't be the order on the
            // page, so they are sorted by their top edge before neighbours are compared.
            std::sort(rows.begin(), rows.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
            // bottom() is the last line of pixels inside a row, so two rows that just touch pass:
            // one from 0 to 39 and the next from 40 give 39 <= 40. With fewer than two rows there
            // is nothing to compare.
            for (qsizetype i = 1; i < rows.size(); ++i)
                EXPECT_LE(rows[i - 1]->geometry().bottom(), rows[i]->y()) << s.name << " row " << i;
        }
        shot.saveAndClose(window, s.name);
    }
}

// --- adding, reporting and the reviewer's actions ---

QString toastText(QWidget *window)
{
    // Gathers the texts of the toasts still in the window, older ones included, with a bar between
    // them. Tests therefore look for a part of the result and don't compare it whole.
    QStringList out;
    for (auto *t : window->findChildren<brisomar::BrisomarToast *>())
        out << t->message()->text();
    return out.join(u'|');
}

// The first visible sheet, or null. Closed sheets can stay in the tree for a while, so finding one
// isn't enough; null is also what tests use to show that no question was asked.
quorvel::kit::ChoiceSheet *openSheet(QWidget *window)
{
    for (auto *sheet : window->findChildren<quorvel::kit::ChoiceSheet *>()) {
        if (sheet->isVisible())
            return sheet;
    }
    return nullptr;
}

// Clicks the middle of the widget itself. The event goes straight to it, so this doesn't show
// whether something else lies on top; w must not be null.
void press(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// A control of the open detail by the start of its key ("plugins-add-",
// "plugins-report-"); the cards on the list have controls of their own.
brisomar::BrisomarPressable *detailControl(QWidget *page, const QString &prefix)
{
    // The name has to begin with the prefix, its last dash included: "plugins-add-" doesn't match
    // "plugins-adding-bills", which lets a test tell the button from its state under way.
    for (auto *detail : page->findChildren<QWidget *>(QStringLiteral("plugins-pane"))) {
        for (auto *w : detail->findChildren<brisomar::BrisomarPressable *>()) {
            if (w->objectName().startsWith(prefix) && w->isVisible())
                return w;
        }
    }
    return nullptr;
}

// The bills listing in the fake's catalogue, approved with the rig's key, refreshed in.
QString listBills(MarketRig &rig, bool longWords = false)
{
    // The listing uses version 1.2.0 throughout: the pack, the approval and the catalogue entry
    // have to name the same one.
    const QByteArray bytes = galleryPack("1.2.0", "billsmith", longWords);
    const QString sha = rig.fake.addPackage(bytes);
    // The approval is signed by the rig's own signer, so the listing counts as approved when the
    // rig was made to trust that key. The time comes from a fixed function, which keeps it apart
    // from the test's clock.
    const auto approval = stelvane::testing::waitFor(stelvane::plugin_kit::Review::signApproval(
        rig.signer.get(), QStringLiteral("bills"), sha, QStringLiteral("1.2.0"), [] { return qint64(1741176000000); }));
    rig.fake.catalogJson["plugins"] = Json::array({Json{{"id", "bills"}, {"version", "1.2.0"}, {"sha256", sha.toStdString()},
                                                        {"approval", quorvel::market::MarketApproval::toJson(approval)},
                                                        {"size", bytes.size()}, {"listedAt", 1741176000000LL},
                                                        {"updatedAt", 1741176000000LL}}});
    // The forced refresh reads the catalogue just written, so the listing is there when the
    // function returns.
    stelvane::testing::waitFor(rig.market->refresh(true));
    return sha;
}

// What was fetched is no longer held or kept, so the next add fetches it.
void forgetPackage(MarketRig &rig, const QString &sha)
{
    // Something as large as all that may be held, under another digest, takes the place of the
    // package in memory.
    rig.market->hold(QString(64, u'0'), QByteArray(quorvel::market::MarketState::kMostHeldBytes, '\0'));
    // The copy on disk has to go too. With either of the two left, the next add would find the
    // package and send no request.
    QFile::remove(rig.market->packageFile(sha));
}

ps::PluginsPage *openListing(ClientHost &host, stelvane::FakeClock &clock, QWidget *window, const ps::MarketplaceInputs &in)
{
    // Opens Discover at the listing itself. Its key there is the plug-in's id with an "x" before
    // it, so bills is "xbills". Null when the screen or the page didn't come up.
    ps::MarketplaceScreen *screen = openMarket(host, clock, window);
    if (!screen || !ps::openPluginsPage(screen, in, QStringLiteral("discover"), QStringLiteral("xbills")))
        return nullptr;
    market_gallery::settle(clock);
    return window->findChild<ps::PluginsPage *>();
}

// The three flags matter together: the key is trusted, so the listing is approved; there are texts
// to sort; and installs are allowed. The test then counts the fetches of one package over two
// asks.
TEST(Marketplace, AddingAListingAsksFirstAndOneFetchServesTwoQuickPresses)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    MarketRig rig(&state, true, true, true);
    const QString sha = listBills(rig);
    ASSERT_EQ(rig.market->listings().size(), 1);
    ClientHost host(market_gallery::pluginsSettings(state, keys, [&] { return rig.inputs(); }));
    QWidget *window = host.open();
    window->resize(1280, 900);
    ASSERT_TRUE(openListing(host, clock, window, rig.inputs()));
    // The page is built again as the state changes: the button is looked up each time.
    auto addButton = [&]() -> brisomar::BrisomarPressable * {
        auto *page = window->findChild<ps::PluginsPage *>();
        return page ? detailControl(page, QStringLiteral("plugins-add-")) : nullptr;
    };
    brisomar::BrisomarPressable *add = addButton();
    ASSERT_TRUE(add);

    // The consent sheet: what it reaches, reviewed, and nothing added until asked.
    press(add);
    market_gallery::settle(clock);
    quorvel::kit::ChoiceSheet *sheet = openSheet(window);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->findChild<ps::MarketConsent *>(QStringLiteral("market-consent")));
    EXPECT_TRUE(sheet->findChild<QWidget *>(QStringLiteral("market-consent-reviewed")));
    EXPECT_FALSE(sheet->findChild<QWidget *>(QStringLiteral("market-consent-dev")));
    // Escape leaves the sheet without a choice. The button is found again later, which shows that
    // nothing was added by opening the question.
    QTest::keyClick(sheet, Qt::Key_Escape);
    market_gallery::settle(clock);
    EXPECT_FALSE(openSheet(window));

    // Two quick adds by keys while the package is on its way: one fetch, the
    // second told it is under way.
    forgetPackage(rig, sha);
    // From here the fake keeps requests for packages waiting until releasePackages, so the first
    // add is sure to be under way when the second is asked for.
    rig.fake.holdPackages = true;
    // Not taken as zero, since the steps so far may have fetched the package already; the check
    // below is for one request more than this.
    const int before = int(rig.fake.seenAt(QStringLiteral("/market/packages/") + sha).size());
    add = addButton();
    ASSERT_TRUE(add);
    add->setFocus();
    QTest::keyClick(add, Qt::Key_Space);
    market_gallery::settle(clock, 4);
    sheet = openSheet(window);
    ASSERT_TRUE(sheet);
    // Row 0 of the consent sheet goes ahead with the add; the package is asked for after it.
    sheet->choose(0);
    market_gallery::settle(clock, 2);
    // The detail now reads "Adding…" and does nothing; the card's menu still
    // offers Add, and that second ask is told it is under way.
    auto *page = window->findChild<ps::PluginsPage *>();
    ASSERT_TRUE(page);
    auto *adding = detailControl(page, QStringLiteral("plugins-adding-"));
    ASSERT_TRUE(adding);
    EXPECT_FALSE(adding->enabledForTaps());
    EXPECT_FALSE(addButton());
    // The card's menu is opened by a direct call with the listing, which gets round the detail's
    // control that is off by now. The consent sheet comes up again, and the second ask is stopped
    // after it.
    page->cardMenu(rig.market->listings()[0]);
    market_gallery::settle(clock, 2);
    ASSERT_TRUE(openSheet(window));
    openSheet(window)->choose(1); // Add
    market_gallery::settle(clock, 4);
    ASSERT_TRUE(openSheet(window));
    openSheet(window)->choose(0);
    market_gallery::settle(clock, 2);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return toastText(window).contains(u"Bills is being added."); }))
        << toastText(window).toStdString();
    rig.fake.releasePackages();
    // The add has ended when the market no longer names the plug-in as being added, whatever its
    // result.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !rig.market->adding(QStringLiteral("bills")); }));
    market_gallery::settle(clock);
    EXPECT_EQ(rig.fake.seenAt(QStringLiteral("/market/packages/") + sha).size(), before + 1);
    // The package did arrive, and the step after it declined, as this rig hasn't read its
    // installed plug-ins. So nothing is installed, and the listing can be added again below.
    EXPECT_TRUE(toastText(window).contains(u"Plugins haven't been read on this device yet. Try again in a moment."))
        << toastText(window).toStdString();

    // A package that isn't the listed one is refused before the installer.
    rig.fake.packages.insert(sha, galleryPack("1.2.0", "someoneelse", false));
    // Needed again, since the good package from the first add would otherwise be used and the
    // changed one never asked for.
    forgetPackage(rig, sha);
    add = addButton();
    ASSERT_TRUE(add);
    press(add);
    market_gallery::settle(clock, 4);
    ASSERT_TRUE(openSheet(window));
    openSheet(window)->choose(0);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return toastText(window).contains(u"Couldn't fetch Bills."); }))
        << toastText(window).toStdString();
    EXPECT_TRUE(toastText(window).contains(u"Couldn't fetch Bills. Try again in a moment."));
    delete window;
}

TEST(Marketplace, AnUnreachableCatalogueOffersTryAgain)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    MarketRig rig(&state, true, true, true);
    rig.routes.insert(QStringLiteral("/market/catalog"),
                      stelvane::web::HttpResponse::json(500, QByteArrayLiteral("{\"ok\":false}")));
    // The task ends even though the catalogue failed; the failure is kept as the market's problem,
    // which the page reads.
    stelvane::testing::waitFor(rig.market->refresh(true));
    ASSERT_TRUE(rig.market->problem());
    ASSERT_EQ(rig.market->problem()->reason, u"unreachable");
    ClientHost host(market_gallery::pluginsSettings(state, keys, [&] { return rig.inputs(); }));
    // Declared after the rig and the host, so it is destroyed before them, also when an ASSERT
    // ends the test early.
    std::unique_ptr<QWidget> window(host.open());
    window->resize(1280, 900);
    ps::MarketplaceScreen *screen = openMarket(host, clock, window.get());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(ps::openPluginsPage(screen, rig.inputs(), QStringLiteral("discover")));
    market_gallery::settle(clock);
    auto *page = window->findChild<ps::PluginsPage *>();
    ASSERT_TRUE(page);
    QWidget *line = page->findChild<QWidget *>(QStringLiteral("market-catalog-problem"));
    ASSERT_TRUE(line && line->isVisible());
    EXPECT_EQ(static_cast<QLabel *>(line)->text(), u"Plugins from other developers couldn't be loaded.");
    auto *again = page->findChild<brisomar::BrisomarPressable *>(QStringLiteral("market-catalog-again"));
    ASSERT_TRUE(again && again->isVisible());

    // The service is back: "Try again" reads the catalogue by force, and the line goes.
    rig.routes.remove(QStringLiteral("/market/catalog"));
    const qsizetype asked = rig.fake.seenAt(QStringLiteral("/market/catalog")).size();
    again->setFocus();
    QTest::keyClick(again, Qt::Key_Space);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !rig.market->problem(); }));
    EXPECT_GT(rig.fake.seenAt(QStringLiteral("/market/catalog")).size(), asked);
    market_gallery::settle(clock);
    // The old line may be waiting to be deleted; clearing it and finding the page anew keeps the
    // checks from seeing leftovers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    page = window->findChild<ps::PluginsPage *>();
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("market-catalog-problem")));
    EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("market-catalog-again")));
}

TEST(Marketplace, ANarrowPageOpenedAtAListingPushesItsPageWhichClosesOnceTheListingGoes)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    MarketRig rig(&state, true, true, true);
    listBills(rig);
    ASSERT_EQ(rig.market->listings().size(), 1);
    ClientHost host(market_gallery::pluginsSettings(state, keys, [&] { return rig.inputs(); }));
    std::unique_ptr<QWidget> window(host.open());
    // 600 wide is too little for list and detail side by side, which wide() confirms below, so the
    // detail is pushed as a page of its own.
    window->resize(600, 900);
    ps::MarketplaceScreen *screen = openMarket(host, clock, window.get());
    ASSERT_TRUE(screen);
    // Asked for as a listing, as the marketplace's search does.
    ASSERT_TRUE(ps::openPluginsPage(screen, rig.inputs(), QStringLiteral("discover"), QStringLiteral("xbills"),
                                    QStringLiteral("listing")));
    market_gallery::settle(clock);
    // Goes by visibility, because a closed detail page may still be a child of the window.
    const auto shownDetail = [&]() -> QWidget * {
        for (auto *w : window->findChildren<QWidget *>(QStringLiteral("plugins-detail-page")))
            if (w->isVisible())
                return w;
        return nullptr;
    };
    auto *page = window->findChild<ps::PluginsPage *>();
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->wide());
    QWidget *detail = shownDetail();
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->findChild<QWidget *>(QStringLiteral("plugins-detail-xbills")));
    // The pane beside the list exists on a narrow page too; it just isn't shown, so the listing
    // isn't open in two places.
    EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("plugins-pane"))->isVisible());

    // The catalogue drops it: the pushed page empties and closes, back to the list.
    rig.fake.catalogJson["plugins"] = Json::array();
    rig.fake.etag = "\"c2\""; // a new catalogue, not a 304
    stelvane::testing::waitFor(rig.market->refresh(true));
    ASSERT_TRUE(rig.market->listings().isEmpty());
    market_gallery::settle(clock);
    EXPECT_FALSE(shownDetail());
    page = window->findChild<ps::PluginsPage *>();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isVisible());
    // Searched by name within the list's page, so a detail that had moved back into its pane would
    // be found.
    EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("plugins-detail-xbills")));
}

TEST(Marketplace, WithoutTextsToSortAListingSaysWhyItCantBeAdded)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    // The key is trusted and installs are allowed, so the one thing missing is texts to sort, and
    // the words checked below can have no other cause.
    MarketRig rig(&state, true, false, true);
    listBills(rig);
    ClientHost host(market_gallery::pluginsSettings(state, keys, [&] { return rig.inputs(); }));
    QWidget *window = host.open();
    window->resize(1280, 900);
    ps::PluginsPage *page = openListing(host, clock, window, rig.inputs());
    ASSERT_TRUE(page);
    // "Add to Stelvane" stays off, under the notice that says why.
    auto *add = detailControl(page, QStringLiteral("plugins-add-"));
    ASSERT_TRUE(add);
    EXPECT_FALSE(add->enabledForTaps());
    QWidget *notice = page->findChild<QWidget *>(QStringLiteral("plugins-detail-nohere"));
    ASSERT_TRUE(notice);
    QStringList said;
    for (auto *l : notice->findChildren<QLabel *>())
        said << l->text();
    EXPECT_TRUE(said.contains("This plugin sorts texts, which this computer doesn't have.")) << said.join('|').toStdString();
    // The add step itself refuses with the same words and no sheet.
    ps::market_flows::addListing(page, rig.market->listings()[0], rig.market.get(), &rig.installed);
    market_gallery::settle(clock);
    EXPECT_FALSE(openSheet(window));
    EXPECT_TRUE(toastText(window).contains(u"This plugin sorts texts, which this computer doesn't have."));
    delete window;
}

// A notice of the detail stands on the marketplace's card: in the app's look
// and under the bevelled chrome its edge is drawn as the card's is.
TEST(Marketplace, ADetailsNoticeStandsOnTheMarketplacesCard)
{
    for (const char *preset : {"", "dialup"}) {
        stelvane::FakeClock clock;
        quorvel::AppState state;
        quorvel::shell::Keys keys;
        keys.attach(&state);
        MarketRig rig(&state, true, false, true);
        listBills(rig);
        ClientHost host(market_gallery::pluginsSettings(state, keys, [&] { return rig.inputs(); }));
        QWidget *window = host.open();
        window->resize(1280, 900);
        // An empty preset leaves the app's own look. Otherwise the root is either the window
        // itself or a child of it, and the attribute is put there before the listing is opened.
        if (*preset) {
            auto *root = dynamic_cast<RovorirAdezizariApp *>(window);
            if (!root)
                root = window->findChild<RovorirAdezizariApp *>();
            ASSERT_TRUE(root);
            client_gallery::keepRootAttrs(root->theme(), state, {{QStringLiteral("theme-preset"), QString::fromLatin1(preset)}});
        }
        ps::PluginsPage *page = openListing(host, clock, window, rig.inputs());
        ASSERT_TRUE(page) << preset;
        QWidget *notice = page->findChild<QWidget *>(QStringLiteral("plugins-detail-nohere"));
        ASSERT_TRUE(notice) << preset;
        // The marketplace's card, made beside it at its size.
        QWidget *card = ps::marketCard(notice->parentWidget(), new QWidget);
        card->setParent(notice->parentWidget());
        // The same size as the notice and 8 pixels below it, so the pixels halfway down the two
        // can be compared one for one.
        card->setGeometry(notice->geometry().translated(0, notice->height() + 8));
        // A widget given a parent stays hidden until it is shown, so this is needed before it is
        // grabbed.
        card->show();
        market_gallery::settle(clock);
        const QImage a = notice->grab().toImage(), b = card->grab().toImage();
        // The column at the start edge, from the outside in, halfway down.
        for (int x = 0; x <= 4; ++x)
            EXPECT_EQ(a.pixelColor(x, a.height() / 2).name(QColor::HexArgb).toStdString(),
                      b.pixelColor(x, b.height() / 2).name(QColor::HexArgb).toStdString())
                << preset << " at " << x;
        delete window;
    }
}

TEST(Marketplace, AReportIsASignedPostWithTheChosenReasonAndTidiedName)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    MarketRig rig(&state, true, false, true);
    // Given with an "@" and a capital, which the page has to tidy: the row shows "@mara" and the
    // request carries "mara".
    rig.username = QStringLiteral("@Mara");
    listBills(rig);
    ClientHost host(market_gallery::pluginsSettings(state, keys, [&] { return rig.inputs(); }));
    QWidget *window = host.open();
    window->resize(1280, 900);
    ps::PluginsPage *page = openListing(host, clock, window, rig.inputs());
    ASSERT_TRUE(page);
    auto *report = detailControl(page, QStringLiteral("plugins-report-"));
    ASSERT_TRUE(report);
    press(report);
    market_gallery::settle(clock);
    quorvel::kit::ChoiceSheet *sheet = openSheet(window);
    ASSERT_TRUE(sheet);
    // Six reasons are offered, and the index chosen next counts from zero, so 3 is the fourth. On
    // the wire it is "privacy".
    ASSERT_EQ(sheet->rows().size(), 6);
    sheet->choose(3); // "It asks too much of my texts"
    market_gallery::settle(clock);
    auto *body = window->findChild<ps::PluginReportPage *>();
    ASSERT_TRUE(body);
    auto *say = body->findChild<quorvel::kit::PaneSection *>(QStringLiteral("market-report-say"));
    ASSERT_TRUE(say);

    // A tab can't be sent: nothing goes, the words stay.
    body->words()->setFocus();
    QTest::keyClicks(body->words(), QStringLiteral("It reads"));
    // The tab is put in as text, since pressed as a key it could move the focus. send() is then
    // called directly and must stop before any request.
    body->words()->insertPlainText(QStringLiteral("\tall"));
    body->send();
    market_gallery::settle(clock);
    EXPECT_TRUE(toastText(window).contains(u"Your words: Emoji made of several")) << toastText(window).toStdString();
    EXPECT_TRUE(rig.fake.seenAt(QStringLiteral("/market/report")).isEmpty());

    // Windows line ends go as line feeds, trimmed; the name only when asked for, tidied.
    body->words()->setPlainText(QStringLiteral("  It reads\r\nevery bank text.\r  "));
    auto *name = body->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-report-name"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->row().subtitle, "@mara, so the reviewer can ask you about it.");
    ASSERT_TRUE(name->row().icon);
    EXPECT_EQ(name->row().icon->nameText(), "at-sign");
    // The name is left out by default. Turning it on is what adds "username" to the body compared
    // below.
    body->setSendName(true);
    market_gallery::settle(clock);
    auto *send = body->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-report-send"));
    ASSERT_TRUE(send && send->pressable());
    press(send->pressable());
    // First the request, then the toast: the thanks come after the answer, so both are waited for
    // in that order.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !rig.fake.seenAt(QStringLiteral("/market/report")).isEmpty(); }));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return toastText(window).contains(u"Thanks: it will be looked at."); }));
    market_gallery::settle(clock);
    const auto sent = rig.fake.seenAt(QStringLiteral("/market/report"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].signedWell);
    // Compared as text, which pins the order of the fields and shows that nothing beyond them is
    // sent.
    EXPECT_EQ(QString::fromUtf8(sent[0].body),
              R"({"plugin":"bills","version":"1.2.0","reason":"privacy","text":"It reads\nevery bank text.","username":"mara"})");
    EXPECT_FALSE(window->findChild<ps::PluginReportPage *>());
    delete window;
}

// The report's words hold 1000 units as every marketplace box does: a paste
// over a selection at the limit is cut to the limit, not refused whole, and
// typing at the limit with nothing selected changes nothing.
TEST(Marketplace, TheReportsWordsCutAPasteOverASelectionToTheLimit)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    MarketRig rig(&state, true, false, true);
    listBills(rig);
    ClientHost host(market_gallery::pluginsSettings(state, keys, [&] { return rig.inputs(); }));
    QWidget *window = host.open();
    window->resize(1280, 900);
    ps::PluginsPage *page = openListing(host, clock, window, rig.inputs());
    ASSERT_TRUE(page);
    auto *report = detailControl(page, QStringLiteral("plugins-report-"));
    ASSERT_TRUE(report);
    press(report);
    market_gallery::settle(clock);
    quorvel::kit::ChoiceSheet *sheet = openSheet(window);
    ASSERT_TRUE(sheet);
    sheet->choose(0);
    market_gallery::settle(clock);
    auto *body = window->findChild<ps::PluginReportPage *>();
    ASSERT_TRUE(body);
    QPlainTextEdit *words = body->words();
    words->setFocus();
    // Exactly at the limit, so the letter typed next has no room and has to leave the text as it
    // was.
    words->setPlainText(QString(1000, u'a'));
    words->moveCursor(QTextCursor::End);
    QTest::keyClicks(words, QStringLiteral("b"));
    EXPECT_EQ(words->toPlainText(), QString(1000, u'a'));
    // Selects the last ten characters. They are replaced by the paste, so they give their room
    // back.
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(words, Qt::Key_Left, Qt::ShiftModifier);
    // The sum of the check below: 1000 less the ten selected leaves 990, so ten of the twenty
    // characters fit, and the result is 990 "a" and 10 "b".
    QGuiApplication::clipboard()->setText(QString(20, u'b'));
    QTest::keyClick(words, Qt::Key_V, Qt::ControlModifier);
    market_gallery::settle(clock);
    EXPECT_EQ(words->toPlainText().toStdString(), (QString(990, u'a') + QString(10, u'b')).toStdString());
    // Its lines stand 1.4 times the text's size apart, inside the third spacing step.
    words->setPlainText(QStringLiteral("one\ntwo"));
    market_gallery::settle(clock);
    const brisomar::TokensPtr tokens = brisomar::BrisomarTheme::maybeOf(words);
    ASSERT_TRUE(tokens);
    // Two lines are set because the last line of the text may differ in height; the first of them
    // is measured.
    const QTextBlock first = words->document()->firstBlock();
    ASSERT_TRUE(first.next().isValid());
    // A line that is not the last is exactly its pitch high.
    EXPECT_NEAR(words->document()->documentLayout()->blockBoundingRect(first).height(),
                1.4 * tokens->fontSize(QStringLiteral("md")), 0.5);
    // The distance between the frame's inner edge and the area for text is the padding at the
    // left, which is the third spacing step cut to whole pixels.
    EXPECT_EQ(words->viewport()->geometry().left() - words->contentsRect().left(), int(tokens->space(3)));
    delete window;
}

// Without a relay carrier's identity, a report goes signed by the spaces'.
TEST(Marketplace, AReportWithoutTheRelaysIdentityIsSignedByTheSpaces)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    MarketRig rig(&state, true, false, true);
    listBills(rig);
    ClientHost host(market_gallery::pluginsSettings(state, keys, [&] { return rig.inputs(); }));
    QWidget *window = host.open();
    window->resize(1280, 900);
    ps::PluginsPage *page = openListing(host, clock, window, rig.inputs());
    ASSERT_TRUE(page);
    // The rig's functions read both fields when they are called, so changing them after the page
    // has opened is enough: the next connection has no signer, and the spaces' signer is there to
    // be used.
    rig.signing = false;
    rig.spaces = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    auto *report = detailControl(page, QStringLiteral("plugins-report-"));
    ASSERT_TRUE(report);
    press(report);
    market_gallery::settle(clock);
    quorvel::kit::ChoiceSheet *sheet = openSheet(window);
    ASSERT_TRUE(sheet);
    sheet->choose(4); // "It doesn't work"
    market_gallery::settle(clock);
    auto *body = window->findChild<ps::PluginReportPage *>();
    ASSERT_TRUE(body);
    body->words()->setFocus();
    QTest::keyClicks(body->words(), QStringLiteral("Nothing happens"));
    auto *send = body->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-report-send"));
    ASSERT_TRUE(send && send->pressable());
    press(send->pressable());
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !rig.fake.seenAt(QStringLiteral("/market/report")).isEmpty(); }))
        << toastText(window).toStdString();
    const auto sent = rig.fake.seenAt(QStringLiteral("/market/report"));
    // The signature has to hold, and the key in the header has to be that of the spaces. A report
    // signed by the rig's usual signer would pass the first check and fail the second.
    EXPECT_TRUE(sent[0].signedWell);
    EXPECT_EQ(sent[0].headers.value("x-quorvel-key"), rig.spaces->publicKey().toBase64());
    delete window;
}

// The words of a sheet's rows, in order.
QStringList sheetLabels(quorvel::kit::ChoiceSheet *sheet)
{
    // Reads the labels given to screen readers, in the order the sheet holds its rows, so index
    // and label belong together when a row is chosen.
    QStringList out;
    for (auto *row : sheet->rows())
        out << row->semanticLabel();
    return out;
}

// Takes the menu on two cards and by two ways, the pointer's context menu and Shift+F10. Each way
// has to give the same kind of sheet, with rows that depend on the plug-in's state.
TEST(Marketplace, ACardsMenuOffersWhatAppliesAndItsReportAsksTheReason)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    MarketRig rig(&state, true, true, true);
    listBills(rig);
    ClientHost host(market_gallery::pluginsSettings(state, keys, [&] { return rig.inputs(); }));
    std::unique_ptr<QWidget> window(host.open());
    window->resize(1280, 900);
    struct Case {
        const char *section;
        const char *card;
        bool byKeys;
        QStringList labels;
    };
    // A listing not yet added can be added and reported; a built-in that is on
    // can only be opened or removed.
    const Case cases[] = {
        {"discover", "plugins-card-xbills", false, {"Open", "Add", "Report"}},
        {"added", "plugins-card-autoleveler", true, {"Open", "Remove"}},
    };
    for (const Case &c : cases) {
        ps::MarketplaceScreen *screen = openMarket(host, clock, window.get());
        ASSERT_TRUE(screen);
        ASSERT_TRUE(ps::openPluginsPage(screen, rig.inputs(), QString::fromLatin1(c.section)));
        market_gallery::settle(clock);
        QWidget *card = nullptr;
        // The page of the earlier case may still be in the window, hidden, so the card is taken
        // from a page that is visible.
        for (auto *page : window->findChildren<ps::PluginsPage *>()) {
            if (page->isVisible())
                card = page->findChild<QWidget *>(QString::fromLatin1(c.card));
        }
        ASSERT_TRUE(card) << c.card;
        if (c.byKeys) {
            card->setFocus(Qt::TabFocusReason);
            QTest::keyClick(card, Qt::Key_F10, Qt::ShiftModifier);
        } else {
            // Sent as the event a right click leads to, with its place given both within the card
            // and on the screen.
            QContextMenuEvent menu(QContextMenuEvent::Mouse, card->rect().center(), card->mapToGlobal(card->rect().center()));
            QCoreApplication::sendEvent(card, &menu);
        }
        market_gallery::settle(clock);
        quorvel::kit::ChoiceSheet *sheet = openSheet(window.get());
        ASSERT_TRUE(sheet) << c.card;
        EXPECT_EQ(sheetLabels(sheet), c.labels) << c.card;
        // "Report" comes last in the list, so its index is the number of labels less one: 2 of
        // three. It opens a second sheet, which becomes the one that Escape has to close.
        if (c.labels.last() == u"Report") {
            sheet->choose(int(c.labels.size()) - 1);
            market_gallery::settle(clock);
            quorvel::kit::ChoiceSheet *reasons = openSheet(window.get());
            ASSERT_TRUE(reasons);
            EXPECT_EQ(reasons->rows().size(), 6);
            EXPECT_TRUE(reasons->findChild<QWidget *>(QStringLiteral("market-report")));
            sheet = reasons;
        }
        QTest::keyClick(sheet, Qt::Key_Escape);
        market_gallery::settle(clock);
        EXPECT_FALSE(openSheet(window.get())) << c.card;
    }
}

// A listed, approved submission of bills with a developer, for the reviewer's actions.
Json approvedItem(const QString &sid, const QByteArray &sent)
{
    // The digest is taken from the package, so the item checks out and the actions aren't held
    // back by a mismatch. The developer's id of 32 "d" is part of the path that blocking posts to.
    return Json{{"submission", Json{{"sid", sid.toStdString()}, {"plugin", "bills"}, {"version", "1.2.0"},
                                    {"status", "approved"}, {"listing", "listed"}, {"name", "Bills"},
                                    {"developer", "billsmith"},
                                    {"sha256", quorvel::market_tests::FakeMarket::hexSha(sent).toStdString()}}},
                {"package", sent.toBase64().toStdString()},
                {"developer", Json{{"id", std::string(32, 'd')}, {"username", "billsmith"}, {"plugins", 1},
                                   {"submissions", 1}}}};
}

// A withdrawal is signed once and kept. The refusal, the sign-in and the second post must all
// carry that one record, so the bodies are compared whole and the signature is checked on the
// last.
TEST(Marketplace, AWithdrawalVerifiesWithItsTimeAndARefusalWaitsForTheSignIn)
{
    // Starts the clock at a real date, since the withdrawal carries a time. The clock moves on
    // with each settle, so the time is read back from the request and not assumed.
    stelvane::FakeClock clock(1741176000000);
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    MarketRig rig(&state, true);
    const QString sid = QStringLiteral("0123456789abcdef01234567");
    const QByteArray sent = galleryPack("1.2.0", "billsmith", false);
    const QString sha = quorvel::market_tests::FakeMarket::hexSha(sent);
    rig.routes.insert(QStringLiteral("/market/review/") + sid, galleryJson(approvedItem(sid, sent)));
    QList<Json> asked;
    ps::MarketplaceInputs inputs = rig.inputs();
    inputs.admin = [&](Json request) -> QCoro::Task<Json> {
        asked << request;
        co_return Json{{"ok", true}};
    };
    ClientHost host(market_gallery::pluginsSettings(state, keys, [&] { return inputs; }));
    QWidget *window = host.open();
    window->resize(1280, 2600);
    ps::ReviewItemScreen *item = openReviewItem(host, clock, window, inputs, sid);
    ASSERT_TRUE(item);
    market_gallery::settle(clock);
    // The listing's rows stand once the page has taken the listing in.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        return item->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-review-revoke")) != nullptr;
    }));
    auto *revoke = item->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-review-revoke"));
    ASSERT_FALSE(revoke->row().off()) << revoke->row().subtitle.toStdString();
    EXPECT_EQ(revoke->row().subtitle, "Switched off on every device that has it, with your reason.");
    EXPECT_TRUE(item->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-review-unlist")));
    auto revokes = [&] { return rig.fake.seenAt(QStringLiteral("/market/plugins/bills/revoke")); };

    // A reason that isn't one line of at most 200 goes nowhere.
    for (const QString &bad : {QString(), QString(201, u'a'), QStringLiteral("two\nlines")}) {
        item->withdrawFor(bad);
        market_gallery::settle(clock);
        EXPECT_FALSE(openSheet(window));
    }
    EXPECT_TRUE(toastText(window).contains(u"Say why in one line of up to 200 characters."));

    // By pointer: the words page asks why, the confirm sheet asks again.
    press(revoke->pressable());
    market_gallery::settle(clock);
    auto *words = window->findChild<quorvel::new_circle::CircleWordsPage *>();
    ASSERT_TRUE(words);
    QTest::keyClicks(words->field()->lineEdit(), QStringLiteral("It mutes texts it shouldn't"));
    words->done();
    market_gallery::settle(clock);
    quorvel::kit::ChoiceSheet *sheet = openSheet(window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("market-review-confirm"))->text(),
              "It's switched off on every device that has it, with \"It mutes texts it shouldn't\" on its page. This "
              "can't be undone.");
    // "not_admin" first: the same signed record goes again after the sign-in.
    rig.fake.notAdmin = true;
    sheet->choose(0);
    // acting() turning false shows that the refusal has been taken in. The post alone is seen
    // earlier than that.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return revokes().size() == 1 && !item->acting(); }));
    market_gallery::settle(clock);
    auto *reason = item->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-review-act-signin-reason"));
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->row().title, "The Marketplace wants a fresh admin sign-in for that.");
    // The sign-in stands on a page of its own over the review.
    ASSERT_TRUE(item->signInPage());
    EXPECT_EQ(item->signInPage()->objectName(), QStringLiteral("market-review-act-signin-page"));
    ASSERT_TRUE(item->signIn());
    EXPECT_FALSE(item->isAncestorOf(item->signIn()));
    // Lifted before the sign-in, because the held withdrawal is sent right after it.
    rig.fake.notAdmin = false;
    QTest::keyClicks(item->signIn()->user(), QStringLiteral(" mara "));
    QTest::keyClicks(item->signIn()->pass(), QStringLiteral("pw"));
    QTest::keyClick(item->signIn()->pass(), Qt::Key_Return);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return revokes().size() == 2; }));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return toastText(window).contains(u"Bills 1.2.0 was withdrawn"); }));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], (Json{{"dir", "admin-login"}, {"user", "mara"}, {"pass", "pw"}}));
    // Equal bodies mean equal time and signature. A record made anew would have a later time, as
    // the clock has moved since.
    EXPECT_EQ(revokes()[0].body, revokes()[1].body);
    EXPECT_TRUE(revokes()[1].signedWell);
    const Json body = stelvane::parseJson(revokes()[1].body).value();
    EXPECT_EQ(body["sha256"], sha.toStdString());
    const qint64 at = body["at"].get<qint64>();
    // The text signed for a withdrawal has five lines: purpose, id, digest, time and reason. The
    // reason comes last and has to be one line, or it couldn't be told from further fields.
    EXPECT_TRUE(quorvel::market_tests::pythonVerifies(
        rig.signer->publicKey(),
        "quorvel-market revoke v1\nbills\n" + sha.toLatin1() + '\n' + QByteArray::number(at) + "\nIt mutes texts it shouldn't",
        QByteArray::fromBase64(QByteArray::fromStdString(body["sig"].get<std::string>()))));
    delete window;
}

TEST(Marketplace, BlockingAndUnlistingConfirmFirstAndCarryTheirNotes)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    MarketRig rig(&state, true);
    const QString sid = QStringLiteral("0123456789abcdef01234567");
    const QByteArray sent = galleryPack("1.2.0", "billsmith", false);
    rig.routes.insert(QStringLiteral("/market/review/") + sid, galleryJson(approvedItem(sid, sent)));
    ClientHost host(market_gallery::pluginsSettings(state, keys, [&] { return rig.inputs(); }));
    QWidget *window = host.open();
    window->resize(1280, 2600);
    ps::ReviewItemScreen *item = openReviewItem(host, clock, window, rig.inputs(), sid);
    ASSERT_TRUE(item);
    market_gallery::settle(clock);
    // The address is built from the developer's id in the item's answer, not from the user name.
    const QString dev = QStringLiteral("/market/developers/") + QString(32, u'd') + QStringLiteral("/block");

    // Closing the sheet sends nothing and leaves no action running.
    auto *block = item->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-review-block"));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->row().title, "Block this developer");
    press(block->pressable());
    market_gallery::settle(clock);
    ASSERT_TRUE(openSheet(window));
    // Leaving the sheet has to clear the running action as well; otherwise the actions after it
    // couldn't start.
    QTest::keyClick(openSheet(window), Qt::Key_Escape);
    market_gallery::settle(clock);
    EXPECT_TRUE(rig.fake.seenAt(dev).isEmpty());
    EXPECT_FALSE(item->acting());

    // Block and unlist, with a 2500-character note cut to 500.
    item->setNote(QString(2500, u'n'));
    item->blockDeveloper();
    market_gallery::settle(clock);
    ASSERT_TRUE(openSheet(window));
    // Three rows, of which row 1 blocks and unlists together; the body below shows it with both
    // "blocked" and "unlist" true.
    ASSERT_EQ(openSheet(window)->rows().size(), 3);
    openSheet(window)->choose(1);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return toastText(window).contains(u"@billsmith is blocked"); }));
    ASSERT_EQ(rig.fake.seenAt(dev).size(), 1);
    const Json blocked = stelvane::parseJson(rig.fake.seenAt(dev)[0].body).value();
    EXPECT_EQ(blocked["blocked"], true);
    EXPECT_EQ(blocked["unlist"], true);
    EXPECT_EQ(blocked["note"].get<std::string>().size(), 500u);

    // Unlisting, then a note with a tab is refused before anything goes.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !item->acting(); }));
    market_gallery::settle(clock);
    item->setNote(QStringLiteral("Off for now."));
    auto *unlist = item->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-review-unlist"));
    ASSERT_TRUE(unlist);
    press(unlist->pressable());
    market_gallery::settle(clock);
    ASSERT_TRUE(openSheet(window));
    openSheet(window)->choose(0);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return toastText(window).contains(u"Bills was unlisted"); }));
    const auto listing = rig.fake.seenAt(QStringLiteral("/market/plugins/bills/listing"));
    ASSERT_EQ(listing.size(), 1);
    EXPECT_EQ(QString::fromUtf8(listing[0].body), R"({"listed":false,"note":"Off for now."})");
    // A tab isn't allowed in a note. setListed has to stop before the confirming sheet, with the
    // refusal as a toast.
    item->setNote(QStringLiteral("a\tb"));
    item->setListed(true);
    market_gallery::settle(clock);
    EXPECT_FALSE(openSheet(window));
    EXPECT_TRUE(toastText(window).contains(u"The note: Emoji made of several"));
    delete window;
}

TEST(MarketplaceGallery, AddingReportingAndTheReviewersSheets)
{
    struct Shot {
        const char *name;
        const char *theme;
        double ratio;
        int textPercent;
        bool rtl;
        // Decides how far each picture goes: "why-not" stops at the listing, "reasons" at the
        // sheet after Report, and "report" or "report-anon" at the page behind it; the others each
        // have a branch of their own.
        const char *what;
        bool longWords;
    };
    const Shot shots[] = {
        {"add-consent-light", "light", 1, 100, false, "consent", false},
        {"add-consent-dark-2x", "dark", 2, 100, false, "consent", false},
        {"add-consent-long-light-150", "light", 1, 150, false, "consent", true},
        {"add-consent-dark-rtl", "dark", 1, 100, true, "consent", false},
        {"listing-why-not-light", "light", 1, 100, false, "why-not", false},
        {"report-reasons-light", "light", 1, 100, false, "reasons", false},
        {"report-reasons-dark-rtl-150", "dark", 1, 150, true, "reasons", false},
        {"report-page-light", "light", 1, 100, false, "report", false},
        {"report-page-dark-2x", "dark", 2, 100, false, "report", false},
        {"report-page-long-light-150", "light", 1, 150, false, "report", true},
        {"report-page-no-name-dark-rtl", "dark", 1, 100, true, "report-anon", false},
        {"card-menu-light", "light", 1, 100, false, "card-menu", false},
        {"card-menu-dark-rtl-150", "dark", 1, 150, true, "card-menu", true},
        {"card-menu-dark-2x", "dark", 2, 100, false, "card-menu", false},
        {"updates-light", "light", 1, 100, false, "updates", false},
        {"updates-dark-rtl-150", "dark", 1, 150, true, "updates", false},
        {"review-actions-tall-light", "light", 1, 100, false, "actions", false},
        {"review-actions-tall-dark-rtl-150", "dark", 1, 150, true, "actions", false},
        {"review-actions-tall-dark-2x", "dark", 2, 100, false, "actions", false},
        {"review-block-sheet-light", "light", 1, 100, false, "block", false},
        {"review-block-sheet-dark-rtl-150", "dark", 1, 150, true, "block", false},
        {"review-withdraw-sheet-dark", "dark", 1, 100, false, "withdraw", false},
        {"review-withdraw-sheet-light-150", "light", 1, 150, false, "withdraw", false},
    };
    const QString sid = QStringLiteral("0123456789abcdef01234567");
    for (const Shot &s : shots) {
        const QString what = QString::fromLatin1(s.what);
        // The reviewer's actions stand far down the item page, so their pictures get a window 3200
        // high.
        const QSize size(1280, what == u"actions" ? 3200 : 860);
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, size});
        stelvane::FakeClock &clock = shot.clock;
        shot.keys.attach(&shot.state);
        // There are texts to sort for all pictures but "why-not", where their lack is what the
        // notice explains.
        MarketRig rig(&shot.state, true, what != u"why-not", true);
        // A user name that is present but empty, so the report page has no name to offer.
        if (what == u"report-anon")
            rig.username = QString();
        const QString sha = listBills(rig, s.longWords);
        // Made with the same arguments as the listing, so the item under review is the package
        // that the catalogue lists.
        const QByteArray sent = galleryPack("1.2.0", "billsmith", s.longWords);
        rig.routes.insert(QStringLiteral("/market/review/") + sid, galleryJson(approvedItem(sid, sent)));
        ps::MarketplaceInputs inputs = rig.inputs();
        ClientHost host(market_gallery::pluginsSettings(shot.state, shot.keys, [&] { return inputs; }));
        QWidget *window = host.open();
        window->setLayoutDirection(s.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        window->resize(size);
        market_gallery::settle(clock);
        // All three open the review item. For "actions" the page itself is the picture; the other
        // two call the action, which puts its sheet on top.
        if (what == u"actions" || what == u"block" || what == u"withdraw") {
            ps::ReviewItemScreen *item = openReviewItem(host, clock, window, inputs, sid);
            ASSERT_TRUE(item) << s.name;
            market_gallery::settle(clock);
            if (what == u"block")
                item->blockDeveloper();
            else if (what == u"withdraw")
                item->withdrawFor(QStringLiteral("It mutes texts it shouldn't"));
        } else if (what == u"updates") {
            ps::MarketplaceScreen *screen = openMarket(host, clock, window);
            ASSERT_TRUE(screen && ps::openPluginsPage(screen, inputs, QStringLiteral("updates"))) << s.name;
        } else if (what == u"card-menu") {
            ps::MarketplaceScreen *screen = openMarket(host, clock, window);
            ASSERT_TRUE(screen && ps::openPluginsPage(screen, inputs, QStringLiteral("discover"))) << s.name;
            market_gallery::settle(clock);
            QWidget *card = window->findChild<QWidget *>(QStringLiteral("plugins-card-xbills"));
            ASSERT_TRUE(card) << s.name;
            // The card needs the focus before the menu key is sent, and focus by Tab is the kind
            // that shows its ring.
            card->setFocus(Qt::TabFocusReason);
            QTest::keyClick(card, Qt::Key_Menu);
        } else {
            ASSERT_TRUE(openListing(host, clock, window, inputs)) << s.name;
            auto *page = window->findChild<ps::PluginsPage *>();
            if (what == u"consent") {
                auto *add = detailControl(page, QStringLiteral("plugins-add-"));
                ASSERT_TRUE(add) << s.name;
                press(add);
            } else if (what != u"why-not") {
                auto *report = detailControl(page, QStringLiteral("plugins-report-"));
                ASSERT_TRUE(report) << s.name;
                press(report);
                if (what != u"reasons") {
                    market_gallery::settle(clock);
                    ASSERT_TRUE(openSheet(window)) << s.name;
                    // The pictures with long words take the last of the six reasons, the others
                    // the second.
                    openSheet(window)->choose(s.longWords ? 5 : 1);
                    market_gallery::settle(clock);
                    auto *body = window->findChild<ps::PluginReportPage *>();
                    ASSERT_TRUE(body) << s.name;
                    // The sentence is 124 characters, so four of them make 496 and stay under the
                    // 1000 the box holds. The markup in it has to appear as typed.
                    if (s.longWords)
                        body->words()->setPlainText(
                            QStringLiteral("It keeps moving my <b>bank</b> texts to its own tab, even the ones that "
                                           "aren't bills, and I couldn't find where to stop it. ")
                                .repeated(4));
                    // Leaves the focus in the box, so the picture shows it as it is while someone
                    // writes.
                    body->words()->setFocus();
                }
            }
        }
        market_gallery::settle(clock);
        shot.saveAndClose(window, s.name);
        Q_UNUSED(sha);
    }
}

// The settings search finds "Plugins"; clicking the found row opens the
// marketplace, as the key does (the row's hue scope once took the click),
// and typing in its search keeps the words.
TEST(Marketplace, TheSettingsSearchOpensPluginsAndItsSearchKeepsWhatIsTyped)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    MarketRig rig(&state);
    ClientHost host(market_gallery::pluginsSettings(state, keys, [&] { return rig.inputs(); }));
    QWidget *window = host.open();
    window->resize(1280, 800);
    market_gallery::settle(clock);
    host.shell()->go(QStringLiteral("settings"));
    market_gallery::settle(clock);
    auto *screen = window->findChild<ss::SettingsScreen *>();
    ASSERT_TRUE(screen);
    screen->setSearch(QStringLiteral("Plugins"));
    market_gallery::settle(clock);
    const auto hits = screen->hits();
    // Looks for the section among the hits without fixing how many there are, as other settings
    // may match the word too.
    EXPECT_TRUE(std::any_of(hits.begin(), hits.end(), [](const ss::SettingsScreen::Hit &h) { return h.section == u"plugins"; }));
    auto *row = screen->findChild<ss::SettingsSectionRow *>(QStringLiteral("settings-row-plugins"));
    ASSERT_TRUE(row);
    // Pressed where it shows, as a pointer would.
    QWidget *press = row->pressable();
    // The middle of the row in the window's coordinates, which both the look-up and the click
    // below need.
    const QPoint middle = press->mapTo(window, press->rect().center());
    // childAt gives the uppermost widget at the point. Anything laid over the row would be
    // returned here instead of its pressable part.
    EXPECT_EQ(window->childAt(middle), press) << "nothing over the row takes the pointer";
    // Sent to the window and not to the widget, so Qt finds the receiver as it does for a real
    // pointer. A click sent straight to the row would reach it even through something on top.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, middle);
    market_gallery::settle(clock);
    EXPECT_EQ(host.shell()->shownSection().value_or(""), "plugins");
    auto *market = window->findChild<ps::MarketplaceScreen *>();
    ASSERT_TRUE(market);
    EXPECT_TRUE(market->isVisible());

    auto *search = market->findChild<brisomar::BrisomarSearchField *>(QStringLiteral("market-search"));
    ASSERT_TRUE(search);
    search->lineEdit()->setFocus();
    // One letter at a time with three frames between, so the screen lists its results anew while
    // the typing goes on. If that replaced the field or emptied it, letters would be missing at
    // the end.
    for (const QChar c : QStringLiteral("dis")) {
        QTest::keyClick(search->lineEdit(), c.toLatin1());
        market_gallery::settle(clock, 3);
    }
    market_gallery::settle(clock);
    // Looked up again, so the text is read from the field now on the screen and not from one that
    // may have been replaced.
    search = market->findChild<brisomar::BrisomarSearchField *>(QStringLiteral("market-search"));
    ASSERT_TRUE(search);
    EXPECT_EQ(search->lineEdit()->text(), QStringLiteral("dis"));
    EXPECT_EQ(market->shownKeys(), QStringList{"market-row-discover"});
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}


// A plug-in found by the search shows its own symbol on its own hue, and the
// marketplace's pages go by their usage names.
TEST(Marketplace, SearchHitsShowTheirOwnIconAndHueAndPagesSayTheirUsageNames)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    MarketRig rig(&state);
    ClientHost host(market_gallery::pluginsSettings(state, keys, [&] { return rig.inputs(); }));
    QWidget *window = host.open();
    window->resize(1280, 800);
    market_gallery::settle(clock);
    ps::MarketplaceScreen *screen = openMarket(host, clock, window);
    ASSERT_TRUE(screen);
    auto *settingsPage = window->findChild<ss::SettingsSectionScreen *>();
    ASSERT_TRUE(settingsPage);
    EXPECT_EQ(quorvel::usage::screenOfPage(settingsPage), QStringLiteral("settings/plugins"));

    std::shared_ptr<quorvel::QuorvelPlugin> drawn;
    // Takes the first plug-in whose symbol isn't the puzzle used for those that name none, since
    // with the puzzle the check would prove nothing. Its name has to be one word, as it is typed
    // in as the search.
    for (const auto &p : rig.registry.plugins()) {
        if (ps::pluginIcon(*p).nameText() != u"puzzle" && !p->name().contains(u' ')) {
            drawn = p;
            break;
        }
    }
    ASSERT_TRUE(drawn);
    auto *search = screen->findChild<brisomar::BrisomarSearchField *>(QStringLiteral("market-search"));
    ASSERT_TRUE(search);
    search->lineEdit()->setFocus();
    QTest::keyClicks(search->lineEdit(), drawn->name());
    market_gallery::settle(clock);
    auto *hit = screen->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-hit-") + drawn->id());
    ASSERT_TRUE(hit) << screen->shownKeys().join(u' ').toStdString();
    ASSERT_TRUE(hit->row().icon);
    EXPECT_EQ(hit->row().icon->nameText(), ps::pluginIcon(*drawn).nameText());
    const auto theme = brisomar::BrisomarTheme::maybeOf(screen);
    ASSERT_TRUE(theme);
    ASSERT_TRUE(hit->row().iconGround);
    // name() gives the colour without its opacity, so the hue is compared and not how strongly it
    // is laid on.
    EXPECT_EQ(hit->row().iconGround->name(), quorvel::kit::app_colors::hueSwatch(*theme, drawn->hue()).name());
    search->lineEdit()->clear();
    screen->setSearch({});
    market_gallery::settle(clock);

    auto *row = screen->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-row-discover"));
    ASSERT_TRUE(row && row->pressable());
    QTest::mouseClick(row->pressable(), Qt::LeftButton, {}, row->pressable()->rect().center());
    market_gallery::settle(clock);
    auto *section = window->findChild<ps::MarketSectionScreen *>();
    ASSERT_TRUE(section);
    // The usage name of a section is "marketplace/" and the section's key, while the settings page
    // that holds the marketplace goes by "settings/plugins".
    EXPECT_EQ(quorvel::usage::screenOfPage(section), QStringLiteral("marketplace/discover"));
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}


// A submission is drawn with the symbol its pack names, not with the puzzle
// of a plug-in that names none: two rows alike but for the symbol differ.
TEST(Marketplace, AReviewRowsTileDrawsTheSymbolItsPackNames)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    MarketRig rig(&state);
    // The two rows share name, version, status and times, so apart from the id the symbol is the
    // one difference that a tile could draw.
    Json receipt = queueRowJson("aaaaaaaaaaaaaaaaaaaaaaa1", "Bills", "submitted", false, {}, std::nullopt);
    receipt["symbol"] = "receipt";
    Json puzzle = queueRowJson("aaaaaaaaaaaaaaaaaaaaaaa2", "Bills", "submitted", false, {}, std::nullopt);
    puzzle["symbol"] = "puzzle";
    rig.queue["open"] = Json::array({receipt, puzzle});
    ClientHost host(market_gallery::pluginsSettings(state, keys, [&] { return rig.inputs(); }));
    QWidget *window = host.open();
    window->resize(1280, 800);
    market_gallery::settle(clock);
    ps::MarketplaceScreen *screen = openMarket(host, clock, window);
    ASSERT_TRUE(screen);
    auto *row = screen->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-row-review"));
    ASSERT_TRUE(row && row->pressable());
    QTest::mouseClick(row->pressable(), Qt::LeftButton, {}, row->pressable()->rect().center());
    market_gallery::settle(clock);
    auto *queue = window->findChild<ps::ReviewQueueScreen *>();
    ASSERT_TRUE(queue);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return queue->state().queue.has_value(); }));
    market_gallery::settle(clock);
    // Gives whether the tile was found, and its picture. Without a tile the picture is one
    // transparent pixel, so the first value has to be checked before the pictures are compared.
    const auto tileOf = [&](const char *sid) {
        auto *r = queue->findChild<quorvel::kit::SettingRow *>(QStringLiteral("review-row-") + QLatin1String(sid));
        auto *tile = r ? r->findChild<ps::PluginTile *>() : nullptr;
        QImage shot(tile ? tile->size() : QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds whatever was in memory. Without this, two tiles drawn alike could
        // still differ in the pixels they leave free.
        shot.fill(Qt::transparent);
        // Draws the tile with its children and without the window's background behind it, so what
        // is compared comes from the tile alone.
        if (tile)
            tile->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        return std::pair{tile != nullptr, shot};
    };
    const auto [drawn, withReceipt] = tileOf("aaaaaaaaaaaaaaaaaaaaaaa1");
    const auto [drawnToo, withPuzzle] = tileOf("aaaaaaaaaaaaaaaaaaaaaaa2");
    ASSERT_TRUE(drawn && drawnToo);
    EXPECT_NE(withReceipt, withPuzzle);
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Switching a plug-in on elsewhere updates the screen's "Added" summary and
// the card's count without another visit.
TEST(Marketplace, ASwitchFlippedElsewhereUpdatesTheAddedSummaryAndTheCard)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    MarketRig rig(&state);
    ClientHost host(market_gallery::pluginsSettings(state, keys, [&] { return rig.inputs(); }));
    QWidget *window = host.open();
    window->resize(1280, 800);
    market_gallery::settle(clock);
    ps::MarketplaceScreen *screen = openMarket(host, clock, window);
    ASSERT_TRUE(screen);
    std::shared_ptr<quorvel::QuorvelPlugin> off;
    int on = 0;
    // Counts the plug-ins that are on and keeps the first that is off and doesn't use the network.
    // The counts expected below start from this number, so the test holds whatever is on by
    // default.
    for (const auto &p : rig.registry.plugins()) {
        if (rig.registry.isOn(*p, rig.store))
            ++on;
        else if (!off && !p->networkOn())
            off = p;
    }
    ASSERT_TRUE(off);
    // Looks the row up at each call, as it may be built anew; a missing row gives an empty text,
    // which fails the comparison and doesn't crash.
    const auto addedWords = [&] {
        auto *row = screen->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-row-added"));
        return row ? row->row().subtitle : QString();
    };
    const auto cardLabel = [&] {
        auto *card = screen->findChild<brisomar::BrisomarPressable *>(QStringLiteral("plugins-entry"));
        return card ? card->semanticLabel() : QString();
    };
    const QString wasAdded = addedWords();
    const QString wasCard = cardLabel();
    // With nothing on the summary is words and not "0 added"; from one on it is the number.
    EXPECT_EQ(wasAdded, on == 0 ? QStringLiteral("None yet") : QString::number(on) + QStringLiteral(" added"));

    // Changes the registry and the store directly and touches no widget, so the screen has to hear
    // of it by itself. With none on before, the summary goes from "None yet" to "1 added" and the
    // card's label begins "Plugins, 1 of ".
    rig.registry.setOn(*off, rig.store, true);
    market_gallery::settle(clock);
    EXPECT_EQ(addedWords(), QString::number(on + 1) + QStringLiteral(" added"));
    EXPECT_NE(cardLabel(), wasCard);
    EXPECT_TRUE(cardLabel().startsWith(QStringLiteral("Plugins, %1 of ").arg(on + 1))) << cardLabel().toStdString();
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace stelvane::admin
