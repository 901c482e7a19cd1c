// The developer's marketplace pages through the client's window, where
// installs are allowed: which sections are offered on each kind of build, a
// submission sent from the submit page by keys and pointer and shown in My
// submissions, and a gallery of the submit page, My submissions and one
// submission in light and dark, at 2x, at 150 % text and right to left,
// with long and empty content.
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/client_gallery/market_rig.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "brisomar/tests/controls/controls_fixture.h"

#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/market/listing_plugin.h"
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/me_store.h"
#include "quorvel_messaging/plugins/app_store.h"
#include "quorvel_screens/plugins/builtin_plugins.h"
#include "quorvel_messaging/plugins/installed_plugins.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_screens/plugins/market_text_area.h"
#include "quorvel_screens/plugins/marketplace_screen.h"
#include "quorvel_screens/plugins/developer_pages.h"
#include "quorvel_screens/plugins/my_submissions_page.h"
#include "quorvel_screens/settings/plugins_section.h"
#include "quorvel_screens/plugins/submit_screen.h"
#include "quorvel_screens/plugins/try_pack_section.h"
#include "quorvel_screens/settings/settings_tree.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/plugins/plugin_tile.h"
#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/tests/market/fake_market.h"
#include "quorvel_messaging/tests/plugins/pack_fixture.h"
#include "quorvel_messaging/tests/plugins/plugin_fakes.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/words.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QHash>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

namespace ss = quorvel::settings_screens;
namespace ps = quorvel::plugins_screens;
using stelvane::Json;

// Builds the JSON text of the pack most tests submit, starting from the shared bills pack and
// overwriting what the submit page needs. The developer must be the name SubmitRig signs in with,
// billsmith, or the pack and its sender would not agree. With longWords the tagline and the
// description change and nothing else, so the long pack has the same id and rules as the short
// one.
QByteArray submitPack(bool longWords = false)
{
    Json m = quorvel::plugin_tests::billsPackJson();
    // The picture goes in as base64 text because a JSON string cannot carry raw PNG bytes.
    m["icon"] = market_gallery::rowsPng(64, 64, QColor(0xd08a2a)).toBase64().toStdString();
    m["developer"] = "billsmith";
    m["support"] = "https://bills.example.com/help";
    // Sorts the bills among the sample texts, so that their picture has rows.
    for (const char *phrase : {"bill is ready", "statement is ready", "council tax"})
        m["rules"]["tags"][0]["any"].push_back(phrase);
    // Long enough to wrap at each width the gallery draws; the rules stay as they are, so sorting
    // behaves the same as with the short pack.
    if (longWords) {
        m["tagline"] = "Bills in a tab, every utility by month";
        m["description"] = "Sorts bills, statements and receipts from your utilities into a tab of their own, with "
                           "the amount due ready to copy and a quiet mode for the end of the month. It never reads "
                           "texts from people in your contacts, and it never sends anything anywhere.";
    }
    return stelvane::dumpJson(m, 2);
}

// The client with installs allowed and a marketplace on the fake.
struct SubmitRig : market_gallery::MarketRig {
    // One flag drives both store and developer installs, so a test chooses between the client's
    // build and the console's with a single bool. Developer mode stays off in either case; a test
    // that needs the "In development" page builds a MarketRig itself with devMode set.
    SubmitRig(quorvel::AppState *s, bool installs)
        : MarketRig(s, market_gallery::RigFlags{.trustSigner = false, .withTexts = false, .storeAllowed = installs,
                                                .devAllowed = installs, .devMode = false})
    {
        // The same name submitPack writes as the pack's developer, so the form finds a claimed
        // username and a pack that belongs to it.
        username = QStringLiteral("billsmith");
        // One of the network's own relays unless a test says otherwise.
        hubInUse = QStringLiteral("wss://quorvelrelay.net/hub");
        // The answer to the "my submissions" read: accepted, and empty. It has to hold a value
        // from the start, because tests later write through *mine to replace the "submissions" and
        // "plugins" arrays in place.
        mine = Json{{"ok", true}, {"blocked", false}, {"submissions", Json::array()}, {"plugins", Json::array()}};
    }
};

// Presses a settings row as a person would, with a click in the middle of its pressable part, so a
// row that is drawn but closed fails here and is not silently passed over. The ASSERTs end this
// helper and not the calling test: after a failed press the test goes on and its next checks fail
// as well.
void pressRow(QWidget *in, const QString &key)
{
    auto *row = in->findChild<quorvel::kit::SettingRow *>(key);
    ASSERT_TRUE(row) << key.toStdString();
    ASSERT_TRUE(row->pressable()) << key.toStdString();
    QWidget *press = row->pressable();
    QTest::mouseClick(press, Qt::LeftButton, {}, press->rect().center());
}

// Runs the same steps twice, once as a build that allows installs and once as the console's, and
// compares the marketplace's section rows as a whole list. Each pass makes its own clock, state,
// keys and rig, so nothing from the first build reaches the second.
TEST(SubmitScreens, TheDeveloperPagesAreOfferedOnlyWhereInstallsAre)
{
    for (const bool installs : {true, false}) {
        stelvane::FakeClock clock;
        quorvel::AppState state;
        quorvel::shell::Keys keys;
        keys.attach(&state);
        SubmitRig rig(&state, installs);
        QStringList topics;
        // Handed over as a function, so the settings can ask for inputs when they build a page.
        // The openDocs callback writes to topics by reference, which is why topics must outlive
        // the window.
        auto inputs = [&] {
            ps::MarketplaceInputs in = rig.inputs();
            in.openDocs = [&topics](QString topic) { topics << topic; };
            return in;
        };
        ClientHost host(market_gallery::pluginsSettings(state, keys, inputs));
        QWidget *window = host.open();
        window->resize(1280, 800);
        market_gallery::settle(clock);
        ps::MarketplaceScreen *screen = market_gallery::openMarket(host, clock, window);
        ASSERT_TRUE(screen);
        if (installs) {
            // Comparing the whole list checks the order as well as the presence of the rows. There
            // is no market-row-dev among them even with installs allowed, since SubmitRig leaves
            // developer mode off.
            EXPECT_EQ(market_gallery::sectionRowKeys(screen->shownKeys()),
                      (QStringList{"market-row-discover", "market-row-added", "market-row-submit", "market-row-mine",
                                   "market-docs"}));
            // "How to build a plugin" opens its page of the documentation.
            pressRow(screen, QStringLiteral("market-docs"));
            EXPECT_EQ(topics, QStringList{"build-a-plugin"});
            // The submit page's "Read the Marketplace guidelines" opens theirs.
            pressRow(screen, QStringLiteral("market-row-submit"));
            market_gallery::settle(clock);
            auto *submit = window->findChild<ps::SubmitPluginScreen *>();
            ASSERT_TRUE(submit);
            auto loading = submit->loadBytes(submitPack());
            // The guidelines row is pressed on a page with a pack loaded, so the test waits for
            // the form to hold it and then settles, giving the page time to draw the form before
            // the row is looked up.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return submit->form().loaded.has_value(); }));
            market_gallery::settle(clock);
            pressRow(submit, QStringLiteral("market-submit-guidelines"));
            // The list has kept the first press too, so one comparison shows that each press asked
            // for one topic, in this order.
            EXPECT_EQ(topics, (QStringList{"build-a-plugin", "plugin-guidelines"}));
        } else // the console's build: nothing to make
            EXPECT_EQ(market_gallery::sectionRowKeys(screen->shownKeys()), (QStringList{"market-row-discover", "market-row-added"}));
        // Deleted while the rig, the keys and the state its screens were built on are still alive,
        // and before the next pass opens a window of its own.
        delete window;
    }
}

// A username claimed while the submit page is open: the "Claim a username"
// block gives way to the form without leaving the page.
TEST(SubmitScreens, AUsernameClaimedWhileThePageIsOpenBringsTheForm)
{
    // Uses a real Me and Account over a store in memory, in place of the rig's fixed name, because
    // the test is about a username that changes while the page stands.
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    SubmitRig rig(&state, true);
    quorvel::MemoryMeStore meStore;
    quorvel::Me me;
    // The store is empty at this point, so the account starts without a username, which is the
    // state the claim block is for.
    me.start(&meStore, nullptr, [] { return nullptr; }, [](bool) {});
    quorvel::Account account(me, nullptr);
    auto inputs = [&] {
        ps::MarketplaceInputs in = rig.inputs();
        // With the rig's answer left in, the page would know billsmith from the start and there
        // would be no claim to watch.
        in.username = nullptr; // the account's own username
        in.page.account = &account;
        return in;
    };
    ClientHost host(market_gallery::pluginsSettings(state, keys, inputs));
    QWidget *window = host.open();
    window->resize(1280, 900);
    market_gallery::settle(clock);
    ps::MarketplaceScreen *screen = market_gallery::openMarket(host, clock, window);
    ASSERT_TRUE(screen);
    pressRow(screen, QStringLiteral("market-row-submit"));
    market_gallery::settle(clock);
    auto *page = window->findChild<ps::SubmitPluginScreen *>();
    ASSERT_TRUE(page);
    // Treats a block that was removed and a block that was merely hidden alike, so the checks hold
    // whichever way the page swaps its parts. isVisibleTo(page) asks about the page's own subtree
    // and does not depend on whether the window is on screen.
    const auto shown = [&](const char *key) {
        QWidget *w = page->findChild<QWidget *>(QString::fromLatin1(key));
        return w && w->isVisibleTo(page);
    };
    // Both halves are checked before the claim: the username block is there and the paste row is
    // not. Without this the checks after the claim could pass on a page that had shown the form
    // all along.
    ASSERT_TRUE(shown("market-submit-username"));
    EXPECT_FALSE(shown("market-submit-paste"));

    // The claim's answer keeps the name and tells of the change.
    meStore.set(QStringLiteral("me_username"), QStringLiteral("billsmith"));
    // Sent by hand because the name was written straight into the store, past Me. It comes after
    // the write: a listener that reads the store on this signal would otherwise still find no
    // name.
    Q_EMIT me.changed();
    // Each turn settles again, since the page redraws some time after the signal and not within
    // the emit.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        market_gallery::settle(clock);
        return !shown("market-submit-username");
    }));
    EXPECT_TRUE(shown("market-submit-paste"));
    // The same object means that the page was redrawn in place; a page closed and opened anew
    // would have another address and would have lost what was typed into it.
    EXPECT_EQ(window->findChild<ps::SubmitPluginScreen *>(), page) << "the same page, drawn again";
    delete window;
}

// Another pack pasted over a loaded one asks first, in the language in use,
// with both packs' ids put into the table's sentence after the look-up.
TEST(SubmitScreens, AnotherPackPastedAsksFirstInTheLanguageInUse)
{
    // Puts a small German table in place for the length of the test. The translator is shared by
    // the whole process, so the destructor clears it; being a destructor, it also runs when an
    // ASSERT leaves the test early, and later tests get their English back.
    struct Table {
        Table() {
            // The keys still hold {id} and {loaded}. A screen that put the ids in first would look
            // up "Start again with otherbills", find no such key and show English, so the German
            // text below proves that the look-up comes before the ids.
            stelvane::words::setTranslator([](const QString &text) {
                static const QHash<QString, QString> german{
                    {QStringLiteral("Start again with {id}? What you filled in for {loaded} is kept for when you load "
                                    "it again."),
                     QStringLiteral("Neu mit {id}? Was du für {loaded} eingetragen hast, bleibt.")},
                    {QStringLiteral("Start again with {id}"), QStringLiteral("Neu mit {id}")},
                    {QStringLiteral("Keep {id}"), QStringLiteral("{id} behalten")},
                };
                // Text without an entry comes back unchanged, so the rest of the window stays in
                // English and three entries are enough.
                return german.value(text, text);
            });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } german;
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    SubmitRig rig(&state, true);
    ClientHost host(market_gallery::pluginsSettings(state, keys, [&] { return rig.inputs(); }));
    QWidget *window = host.open();
    window->resize(1280, 900);
    market_gallery::settle(clock);
    ps::MarketplaceScreen *screen = market_gallery::openMarket(host, clock, window);
    ASSERT_TRUE(screen);
    pressRow(screen, QStringLiteral("market-row-submit"));
    market_gallery::settle(clock);
    auto *page = window->findChild<ps::SubmitPluginScreen *>();
    ASSERT_TRUE(page);
    QApplication::clipboard()->setText(QString::fromUtf8(submitPack()));
    pressRow(page, QStringLiteral("market-submit-paste"));
    market_gallery::settle(clock);
    ASSERT_TRUE(page->form().loaded.has_value());
    // A copy taken before the second paste, to compare with at the end and to build the expected
    // sentences from.
    const QString was = page->form().loaded->pack->id;
    // The same pack with another id and nothing else changed, so it is the id alone that makes the
    // page treat it as a different pack.
    Json other = Json::parse(submitPack().toStdString());
    other["id"] = "otherbills";
    QApplication::clipboard()->setText(QString::fromStdString(other.dump()));
    pressRow(page, QStringLiteral("market-submit-paste"));
    market_gallery::settle(clock);
    // The window may hold sheets that are not showing, so each one found is tested for visibility
    // before it is taken as the open one.
    quorvel::kit::ChoiceSheet *sheet = nullptr;
    for (auto *s : window->findChildren<quorvel::kit::ChoiceSheet *>())
        if (s->isVisibleTo(window))
            sheet = s;
    ASSERT_TRUE(sheet);
    auto *title = sheet->findChild<QLabel *>(QStringLiteral("choice-sheet-title"));
    ASSERT_TRUE(title);
    // Both ids land in one sentence, each at its own place: if the loaded id is bills, the title
    // reads "Neu mit otherbills? Was du für bills eingetragen hast, bleibt." Swapped ids would
    // fail here.
    EXPECT_EQ(title->text(), QStringLiteral("Neu mit otherbills? Was du für ") + was + QStringLiteral(" eingetragen hast, bleibt."));
    ASSERT_EQ(sheet->rows().size(), 2);
    // Row 0 starts again and row 1 keeps the loaded pack. The choice made below goes by the same
    // index, so these labels also confirm which of the two is being chosen.
    EXPECT_EQ(sheet->rows()[0]->semanticLabel(), QStringLiteral("Neu mit otherbills"));
    EXPECT_EQ(sheet->rows()[1]->semanticLabel(), was + QStringLiteral(" behalten"));
    // Keeping it leaves the loaded pack as it was.
    sheet->choose(1);
    market_gallery::settle(clock);
    // The second pack must not have replaced the first at the time of the paste; the question has
    // to come before any change to the form.
    EXPECT_EQ(page->form().loaded->pack->id, was);
}

// The loaded pack and the icon row lead with the plug-in's tile as it will
// be listed: the pack's name while the name field is empty, then the name
// typed, and a picture pasted as its icon.
TEST(SubmitScreens, TheTileShowsTheNameTypedAndTheIconPasted)
{
    // Follows the two preview tiles through three states of the form: a name field emptied, a name
    // typed, and an icon pasted. After each change the tiles are fetched again and compared with
    // what the form holds.
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    SubmitRig rig(&state, true);
    ClientHost host(market_gallery::pluginsSettings(state, keys, [&] { return rig.inputs(); }));
    QWidget *window = host.open();
    window->resize(1280, 900);
    market_gallery::settle(clock);
    ps::MarketplaceScreen *screen = market_gallery::openMarket(host, clock, window);
    ASSERT_TRUE(screen);
    pressRow(screen, QStringLiteral("market-row-submit"));
    market_gallery::settle(clock);
    auto *page = window->findChild<ps::SubmitPluginScreen *>();
    ASSERT_TRUE(page);
    QApplication::clipboard()->setText(QString::fromUtf8(submitPack()));
    pressRow(page, QStringLiteral("market-submit-paste"));
    market_gallery::settle(clock);
    ASSERT_TRUE(page->form().loaded.has_value());
    // Kept from the pack as it was parsed, because the name field is about to be cleared and the
    // tile should then fall back to this.
    const QString packName = page->form().loaded->pack->name;
    // Finds the tile in the loaded pack's row and the one in the icon row, anew on each call,
    // since a redraw may have replaced the widgets of the last call. It uses EXPECT because a
    // lambda that returns a value cannot contain ASSERT; a tile not found leaves the list short,
    // and the caller's check for two stops the test.
    const auto tilesOf = [&]() {
        QList<ps::PluginTile *> tiles;
        for (const char *row : {"market-submit-loaded", "market-submit-icon"}) {
            QWidget *r = page->findChild<QWidget *>(QString::fromLatin1(row));
            auto *tile = r ? r->findChild<ps::PluginTile *>(QStringLiteral("market-submit-tile")) : nullptr;
            EXPECT_TRUE(tile && tile->isVisibleTo(page)) << row;
            if (tile)
                tiles << tile;
        }
        return tiles;
    };
    // The name field emptied.
    auto *name = page->findChild<brisomar::BrisomarInput *>(QStringLiteral("market-submit-name"));
    ASSERT_TRUE(name);
    // Select all and Backspace go through the field's own key handling, so the form hears of the
    // change as it would from a person typing.
    name->lineEdit()->setFocus();
    name->lineEdit()->selectAll();
    QTest::keyClick(name->lineEdit(), Qt::Key_Backspace);
    market_gallery::settle(clock);
    // Confirms that the form's name is really empty, so the name seen on the tiles below can only
    // be the pack's.
    ASSERT_TRUE(page->form().name.isEmpty());
    auto tiles = tilesOf();
    ASSERT_EQ(tiles.size(), 2);
    // Tile sizes follow the theme's root length, so the expected width is worked out from it. At a
    // rem of 16 pixels, 1.85 × 16 = 29.6, which rounds up to 30.
    const double rem = brisomar::BrisomarTheme::maybeOf(page)->lenOf(QStringLiteral("1rem"));
    for (ps::PluginTile *tile : tiles) {
        EXPECT_EQ(tile->width(), int(std::ceil(1.85 * rem)));
        // The tile's plug-in goes by the id the pack has in the registry, which is asked for
        // separately from the pack's plain id.
        EXPECT_EQ(tile->plugin()->id(), page->form().loaded->pack->registryId());
        EXPECT_EQ(tile->plugin()->name().toStdString(), packName.toStdString()) << "an empty name field";
    }

    // A name typed, then a picture pasted as the icon.
    name = page->findChild<brisomar::BrisomarInput *>(QStringLiteral("market-submit-name"));
    // The field was looked up again because the page may have been redrawn after the name was
    // emptied, leaving the earlier pointer behind.
    ASSERT_TRUE(name);
    name->lineEdit()->setFocus();
    QTest::keyClicks(name->lineEdit(), QStringLiteral("Bill Sorter"));
    market_gallery::settle(clock);
    const QByteArray picture = market_gallery::rowsPng(128, 128, QColor(0x3a7d5c));
    // Goes on the clipboard as an image and not as a PNG file, so the page has to encode it
    // itself. Its bytes may differ from those of picture, which is why pixels are compared below.
    QApplication::clipboard()->setImage(QImage::fromData(picture));
    pressRow(page, QStringLiteral("market-submit-icon-paste"));
    // The pack already came with an icon, so waiting for bytes to exist would not be enough: they
    // could still be the old ones. Waiting for the corner pixel to match tells the pasted picture
    // from the pack's amber one.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        market_gallery::settle(clock);
        const auto bytes = page->form().iconBytes();
        return bytes && QImage::fromData(*bytes).pixelColor(0, 0) == QImage::fromData(picture).pixelColor(0, 0);
    }));
    tiles = tilesOf();
    ASSERT_EQ(tiles.size(), 2);
    // Both tiles must follow both edits. The icon is compared with the bytes the form holds, as
    // those are the ones a submission would carry.
    for (ps::PluginTile *tile : tiles) {
        EXPECT_EQ(tile->plugin()->name().toStdString(), "Bill Sorter");
        EXPECT_EQ(tile->plugin()->iconPng(), page->form().iconBytes());
    }
    delete window;
}

// At 150 % text each sample's outcome line keeps to two lines, the second
// cut with "…", the whole line in its tooltip.
TEST(SubmitScreens, ASamplesLineKeepsToTwoLinesAtLargeText)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    // Set before the window exists, so the first layout is already made at the large size.
    state.setTextPercent(150);
    quorvel::shell::Keys keys;
    keys.attach(&state);
    SubmitRig rig(&state, true);
    ClientHost host(market_gallery::pluginsSettings(state, keys, [&] { return rig.inputs(); }));
    QWidget *window = host.open();
    // Narrower than the 1280 pixels of the other window tests. Together with the large text it
    // leaves too little room for the longer sample lines, which the test needs.
    window->resize(900, 900);
    market_gallery::settle(clock);
    ps::MarketplaceScreen *screen = market_gallery::openMarket(host, clock, window);
    ASSERT_TRUE(screen);
    pressRow(screen, QStringLiteral("market-row-submit"));
    market_gallery::settle(clock);
    auto *page = window->findChild<ps::SubmitPluginScreen *>();
    ASSERT_TRUE(page);
    QApplication::clipboard()->setText(QString::fromUtf8(submitPack()));
    pressRow(page, QStringLiteral("market-submit-paste"));
    market_gallery::settle(clock);
    ASSERT_TRUE(page->form().loaded.has_value());
    pressRow(page, QStringLiteral("market-submit-samples-run"));
    QWidget *box = nullptr;
    // The outcome lines appear after the run has finished, so the box is looked up again on each
    // turn until it is showing; the pointer from the last turn is the one used below.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        market_gallery::settle(clock);
        box = page->findChild<QWidget *>(QStringLiteral("market-submit-samples"));
        return box && box->isVisibleTo(page);
    }));
    // One more settle after the box appears, so that the labels have their final widths and
    // heights when they are measured.
    market_gallery::settle(clock);
    const QList<QLabel *> lines = box->findChildren<QLabel *>();
    ASSERT_FALSE(lines.isEmpty());
    int cut = 0;
    for (QLabel *line : lines) {
        // Names the label by its whole text in any failure, since the text it shows may be cut.
        SCOPED_TRACE(line->toolTip().toStdString());
        const QMargins m = line->contentsMargins();
        // The limit is worked out from the label's own font and margins, so it holds at any text
        // size. With a line spacing of 24 and margins of 2 above and below, the label may be 2 ×
        // 24 + 4 = 52 pixels high.
        EXPECT_LE(line->height(), 2 * QFontMetrics(line->font()).lineSpacing() + m.top() + m.bottom());
        // A label counts as cut when its tooltip holds something other than what it shows. Labels
        // that fit are held to the height limit alone.
        if (!line->toolTip().isEmpty() && line->text() != line->toolTip()) {
            ++cut;
            // The cut text carries its own line break, so exactly one newline means two lines.
            EXPECT_EQ(line->text().count(u'\n'), 1) << "two lines";
            EXPECT_TRUE(line->text().endsWith(QStringLiteral("…")));
        }
    }
    // Without this the test would pass with no line long enough to be cut, and the checks on the
    // cut form would not have run at all.
    EXPECT_GT(cut, 0) << "a long line is cut at this size";
    delete window;
}

// Sent from a submit page opened without the app's shell, My submissions
// takes the submit page's place: Back from it goes to the page below.
TEST(SubmitScreens, SentOutsideTheShellMySubmissionsTakesTheSubmitPagesPlace)
{
    // Builds a bare navigator on a themed window, with no ClientHost, to take the path a send
    // follows when there is no shell to lead to My submissions. The same steps inside the shell
    // are covered by the test that sends a pasted pack by keys and pointer.
    stelvane::FakeClock clock;
    quorvel::AppState state;
    SubmitRig rig(&state, true);
    brisomar::testing::Themed desk;
    auto *below = new QWidget;
    below->setObjectName(QStringLiteral("below"));
    // The widget below is the navigator's first page and the place Back has to return to at the
    // end.
    auto *nav = new stelvane::view::Navigator(below);
    nav->setMinimumSize(900, 800);
    desk.add(nav);
    desk.window.resize(960, 860);
    desk.show();
    // Pushed from the page below, so the submit page lands on the navigator that page belongs to.
    ASSERT_TRUE(ps::DeveloperPages::push(below, QStringLiteral("Submit a plugin"), ps::DeveloperPages::submit(rig.inputs())));
    QWidget *window = &desk.window;
    // Turns null by itself once the page is destroyed. The wait after the send reads it to learn
    // that the page has gone, where a plain pointer would be left dangling.
    QPointer<ps::SubmitPluginScreen> page;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        market_gallery::settle(clock);
        page = window->findChild<ps::SubmitPluginScreen *>();
        return page && page->isVisible();
    }));
    // The point of the test depends on this: under a shell the send could be led to My submissions
    // in another way, and the replacement of the page would go untested.
    ASSERT_FALSE(quorvel::shell::AppShell::maybeOf(page)) << "no shell over this page";
    QApplication::clipboard()->setText(QString::fromUtf8(submitPack()));
    pressRow(page, QStringLiteral("market-submit-paste"));
    market_gallery::settle(clock);
    // The pack is checked after it has been loaded and the form cannot be sent before that check
    // has passed, so the wait comes ahead of the agreement.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return page->form().check().ok(); }));
    market_gallery::settle(clock);
    pressRow(page, QStringLiteral("market-submit-agree"));
    market_gallery::settle(clock);
    ASSERT_TRUE(page->form().ready()) << page->form().problems().join(u'\n').toStdString();
    pressRow(page, QStringLiteral("market-submit-send"));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !rig.fake.submitted.isEmpty(); }));
    ps::MySubmissionsScreen *mine = nullptr;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        market_gallery::settle(clock);
        // A page dropped with deleteLater is destroyed when its deferred delete event is handled.
        // A test has no outer event loop to do that, so the events are sent by hand; otherwise the
        // QPointer could stay set and the wait run out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mine = window->findChild<ps::MySubmissionsScreen *>();
        return mine && mine->isVisible() && !page;
    })) << "the submit page is still there";

    // Back, by the page's own button: the page below, not the sent form.
    ASSERT_EQ(stelvane::view::Navigator::of(mine), nav);
    // The Back button belongs to the route's top bar and not to the My submissions widget inside
    // it, so the search starts from the route's page.
    QWidget *mineRoute = nav->current()->page();
    QWidget *back = nullptr;
    // Looked up by the name a screen reader would give it, and it has to be visible within this
    // route.
    for (auto *b : mineRoute->findChildren<QWidget *>())
        if (b->accessibleName() == QLatin1String("Back") && b->isVisibleTo(mineRoute))
            back = b;
    ASSERT_TRUE(back);
    QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
    // Had the submit page stayed in the stack, one press of Back would land on it and this wait
    // would fail.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        market_gallery::settle(clock);
        return nav->current() && nav->current()->page() == below;
    }));
    EXPECT_FALSE(window->findChild<ps::SubmitPluginScreen *>());
}

// With store and developer installs allowed in developer mode, "In
// development" is a page of its own: the developer packs' shelf under a row
// that opens Settings › Developer.
TEST(SubmitScreens, InDevelopmentLeadsToTheDeveloperSettings)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    // Built directly as a MarketRig, because SubmitRig fixes developer mode to off and the row for
    // this page would not be offered.
    market_gallery::MarketRig rig(&state, market_gallery::RigFlags{.trustSigner = false, .withTexts = false,
                                                                   .storeAllowed = true, .devAllowed = true,
                                                                   .devMode = true});
    ClientHost host(market_gallery::pluginsSettings(state, keys, [&] { return rig.inputs(); }));
    QWidget *window = host.open();
    window->resize(1280, 900);
    market_gallery::settle(clock);
    ps::MarketplaceScreen *screen = market_gallery::openMarket(host, clock, window);
    ASSERT_TRUE(screen);
    pressRow(screen, QStringLiteral("market-row-dev"));
    quorvel::kit::SettingRow *manage = nullptr;
    // The page opens over several turns, so the row is looked up on each one and must be showing
    // before its title and icon are read.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        market_gallery::settle(clock);
        manage = window->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-dev-manage"));
        return manage && manage->isVisibleTo(window);
    }));
    EXPECT_EQ(manage->row().title, QStringLiteral("Load and manage them in Settings › Developer"));
    ASSERT_TRUE(manage->row().icon);
    EXPECT_EQ(manage->row().icon->nameText(), QStringLiteral("terminal"));
    // No developer pack is loaded in this rig, so the shelf shows its empty state; finding it
    // proves that the shelf is on the page along with the row.
    EXPECT_TRUE(window->findChild<QWidget *>(QStringLiteral("plugins-nothing"))) << "the empty shelf under it";
    market_gallery::settle(clock);
    // Looked up afresh after the settle, and among all rows of this name, because a redraw can
    // leave an older row beside the one on show. The visible one is the one to press.
    manage = nullptr;
    for (auto *r : window->findChildren<quorvel::kit::SettingRow *>(QStringLiteral("market-dev-manage")))
        if (r->isVisibleTo(window))
            manage = r;
    ASSERT_TRUE(manage && manage->pressable());
    // Nothing settles between this click and the two checks after it. The section asked for goes
    // away again in this rig, so the checks have to see it straight after the press.
    QTest::mouseClick(manage->pressable(), Qt::LeftButton, {}, manage->pressable()->rect().center());
    // The shell is asked for the settings' developer section, sought to its
    // packs (this rig's settings hold no such section, so it goes again).
    EXPECT_EQ(host.shell()->shownSection(), QStringLiteral("developer"));
    EXPECT_TRUE(window->findChild<QWidget *>(QStringLiteral("settings-developer-Plugins in development")));
    delete window;
}

// The submit page's top bar carries the help button of its own documentation.
TEST(SubmitScreens, TheSubmitPagesHelpButtonOpensItsDocumentation)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    SubmitRig rig(&state, true);
    // Declared before the host, as the callback below writes to it by reference for as long as the
    // window lives.
    QStringList topics;
    ClientHost host(market_gallery::pluginsSettings(state, keys, [&] {
        ps::MarketplaceInputs in = rig.inputs();
        in.openDocs = [&topics](QString topic) { topics << topic; };
        return in;
    }));
    QWidget *window = host.open();
    window->resize(1280, 900);
    market_gallery::settle(clock);
    ps::MarketplaceScreen *screen = market_gallery::openMarket(host, clock, window);
    ASSERT_TRUE(screen);
    pressRow(screen, QStringLiteral("market-row-submit"));
    market_gallery::settle(clock);
    ASSERT_TRUE(window->findChild<ps::SubmitPluginScreen *>());
    // Searched for in the whole window, since the button stands in the top bar, outside the submit
    // page's own widget.
    auto *help = window->findChild<QAbstractButton *>(QStringLiteral("market-submit-help"));
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->isVisible());
    QTest::mouseClick(help, Qt::LeftButton, {}, help->rect().center());
    // No pack has been loaded, so the help is on offer from the moment the page opens. Its topic
    // is neither of the two that the marketplace's docs row and the guidelines row open.
    EXPECT_EQ(topics, QStringList{"plugin-submit"});
    delete window;
}

// The loaded form's rows carry their own icons, and the short line's field is
// named by its label.
TEST(SubmitScreens, TheFormsRowsShowTheirIconsAndTheShortLineIsNamedByItsLabel)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    SubmitRig rig(&state, true);
    ClientHost host(market_gallery::pluginsSettings(state, keys, [&] { return rig.inputs(); }));
    QWidget *window = host.open();
    window->resize(1280, 900);
    market_gallery::settle(clock);
    ps::MarketplaceScreen *screen = market_gallery::openMarket(host, clock, window);
    ASSERT_TRUE(screen);
    pressRow(screen, QStringLiteral("market-row-submit"));
    market_gallery::settle(clock);
    auto *page = window->findChild<ps::SubmitPluginScreen *>();
    ASSERT_TRUE(page);
    QApplication::clipboard()->setText(QString::fromUtf8(submitPack()));
    pressRow(page, QStringLiteral("market-submit-paste"));
    market_gallery::settle(clock);
    ASSERT_TRUE(page->form().loaded.has_value());

    // Gives an empty string when the widget is null, is not a settings row or has no icon, as
    // qobject_cast passes null through. A row that has gone then shows up as a failed comparison
    // of names and not as a crash.
    const auto iconOf = [&](QWidget *row) -> QString {
        auto *setting = qobject_cast<quorvel::kit::SettingRow *>(row);
        return setting && setting->row().icon ? setting->row().icon->nameText() : QString();
    };
    EXPECT_EQ(iconOf(page->findChild<QWidget *>(QStringLiteral("market-submit-hue"))), stelvane::icons::lucide::palette.nameText());
    EXPECT_EQ(iconOf(page->findChild<QWidget *>(QStringLiteral("market-submit-as"))), stelvane::icons::lucide::atSign.nameText());
    QWidget *version = page->findChild<QWidget *>(QStringLiteral("market-submit-version"));
    ASSERT_TRUE(version);
    // The version's key belongs to the field inside the row, so the test climbs from parent to
    // parent until it meets the row. With no row above it the loop ends at null, and iconOf turns
    // that into a failed check.
    QWidget *versionRow = version->parentWidget();
    while (versionRow && !qobject_cast<quorvel::kit::SettingRow *>(versionRow))
        versionRow = versionRow->parentWidget();
    EXPECT_EQ(iconOf(versionRow), stelvane::icons::lucide::tag.nameText());
    QWidget *tagline = page->findChild<QWidget *>(QStringLiteral("market-submit-tagline"));
    ASSERT_TRUE(tagline);
    // The accessible name is what a screen reader speaks for the field, so it must be the visible
    // label's words.
    EXPECT_EQ(tagline->accessibleName(), QStringLiteral("Short line"));
    delete window;
}

// Walks through a whole submission in the client: a bad paste, a good one, edits to the name and
// the tags, the agreement, the send, the entry in My submissions and its withdrawal. The order
// matters, since each step uses the form or the fake's record as the step before left it.
TEST(SubmitScreens, APackPastedAgreedAndSentShowsInMySubmissionsByKeysAndPointer)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    SubmitRig rig(&state, true);
    ClientHost host(market_gallery::pluginsSettings(state, keys, [&] { return rig.inputs(); }));
    host.useMarketplace(rig.inputs());
    QWidget *window = host.open();
    window->resize(1280, 900);
    market_gallery::settle(clock);
    ps::MarketplaceScreen *screen = market_gallery::openMarket(host, clock, window);
    ASSERT_TRUE(screen);
    pressRow(screen, QStringLiteral("market-row-submit"));
    market_gallery::settle(clock);
    auto *page = window->findChild<ps::SubmitPluginScreen *>();
    ASSERT_TRUE(page);

    // A paste of something that is no pack says what's wrong with it.
    QApplication::clipboard()->setText(QStringLiteral("{\"format\": \"quorvel-plugin/1\"}"));
    pressRow(page, QStringLiteral("market-submit-paste"));
    market_gallery::settle(clock);
    // Valid JSON with the right format line is still no pack. The form stays without one, while
    // the loaded pack's row is present to carry the message.
    EXPECT_FALSE(page->form().loaded.has_value());
    EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("market-submit-loaded")));

    // The failed paste left nothing loaded, so this one goes in at once, without the sheet that
    // asks about replacing a pack.
    QApplication::clipboard()->setText(QString::fromUtf8(submitPack()));
    pressRow(page, QStringLiteral("market-submit-paste"));
    market_gallery::settle(clock);
    ASSERT_TRUE(page->form().loaded.has_value());
    // On a timeout the message gives the form's problems, the number of requests the fake saw and
    // the check's own error, which together tell a refused pack from a check that did not run.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return page->form().check().ok(); }))
        << page->form().problems().join(u'\n').toStdString() << " asked " << rig.fake.seen.size() << " "
        << (page->form().check().error() ? page->form().check().error()->message().toStdString() : std::string());
    market_gallery::settle(clock);

    // The samples picture is the sample rows drawn off screen at ratio 2: 800 pixels wide.
    const auto samples = page->samplesPicture();
    ASSERT_TRUE(samples.has_value());
    const QImage picture = QImage::fromData(*samples);
    // The ratio of 2 makes 800 pixels out of a width of 400. The height depends on how many
    // samples there are, so it only has a lower bound.
    EXPECT_EQ(picture.width(), 800);
    EXPECT_GT(picture.height(), 200);
    {
        // Its head's tile is the pack's own, as the marketplace draws it.
        ps::PluginTile own(quorvel::market::MarketFace::ofPack(*page->form().loaded->pack), 28, 0, false, page);
        own.setFixedSize(28, 28);
        // Draws the tile under the same conditions as the picture: 28 units at a ratio of 2 cover
        // 56 pixels. The background is filled with a colour taken from the picture, so that pixels
        // the tile leaves uncovered, such as its corners, do not count as differences.
        QImage drawn(56, 56, QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(2);
        drawn.fill(picture.pixelColor(4, 4));
        own.render(&drawn);
        // The head's tile starts at pixel 32, which is 16 units at this ratio. Both images are
        // brought to one format before their colours are compared.
        const QImage head = picture.copy(32, 32, 56, 56).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Adds up the differences in red, green and blue over the tile and then takes the mean.
        // There are 56 × 56 × 3 = 9408 values, so a mean under 4 allows a total below 37632 on a
        // scale of 0 to 255 each: room for small differences at the edges, but not for another
        // icon or colour.
        qint64 apart = 0;
        for (int y = 0; y < 56; ++y)
            for (int x = 0; x < 56; ++x) {
                const QColor a = head.pixelColor(x, y), b = drawn.pixelColor(x, y);
                apart += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
            }
        EXPECT_LT(double(apart) / (56 * 56 * 3), 4.0) << "the head's tile is not the pack's";
    }
    // Drawn off screen by the page: no widgets of its own to check.
    {
        // The block keeps the exception alive for this one shot, so the shots taken after it are
        // held to the rule again.
        const stelvane::testing::ShotException offScreen(stelvane::testing::ShotRule::subjectUnseen,
                                                         "by design: a picture the page draws off screen, of no widget", 1);
        stelvane::testing::saveShot(picture, QStringLiteral("submit-samples-picture"), nullptr);
    }

    // Typing in the name keeps the field's focus across the page's rebuilds.
    auto *name = page->findChild<QWidget *>(QStringLiteral("market-submit-name"));
    ASSERT_TRUE(name);
    auto *nameEdit = name->findChild<QLineEdit *>();
    ASSERT_TRUE(nameEdit);
    nameEdit->setFocus();
    // Moves the cursor to the end without selecting anything, so the typed text is added to the
    // name and does not replace it: "Bills" becomes "Bills Plus".
    nameEdit->end(false);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" Plus"));
    market_gallery::settle(clock);
    EXPECT_EQ(page->form().name, QStringLiteral("Bills Plus"));
    ASSERT_TRUE(QApplication::focusWidget());
    // Asks for the kind of widget and not for the same pointer, because a rebuild may put a new
    // line edit in place of the old one as long as the focus moves with it.
    EXPECT_TRUE(qobject_cast<QLineEdit *>(QApplication::focusWidget()));

    // A fifth tag is refused; the agreement and the send go by pointer.
    for (const char *key : {"codes", "money", "work"}) {
        auto *chip = page->findChild<QAbstractButton *>(QStringLiteral("market-submit-label-") + QLatin1String(key));
        ASSERT_TRUE(chip) << key;
        QTest::mouseClick(chip, Qt::LeftButton);
        market_gallery::settle(clock);
    }
    EXPECT_EQ(page->form().labels.size(), 4);
    auto *fifth = page->findChild<QAbstractButton *>(QStringLiteral("market-submit-label-travel"));
    ASSERT_TRUE(fifth);
    QTest::mouseClick(fifth, Qt::LeftButton);
    market_gallery::settle(clock);
    // The press is taken without an error, but the count stays at four.
    EXPECT_EQ(page->form().labels.size(), 4);
    // Back to one tag: the pack checker takes three at most.
    page->label(QStringLiteral("codes"));
    // Calling label() on a tag already chosen takes it off, so these calls undo the three presses
    // above: 4 − 3 = 1.
    page->label(QStringLiteral("money"));
    page->label(QStringLiteral("work"));
    market_gallery::settle(clock);
    pressRow(page, QStringLiteral("market-submit-agree"));
    market_gallery::settle(clock);
    ASSERT_TRUE(page->form().agreed);
    // Asserted before the send so that a form still closed reports its problems here, and not as a
    // wait for a request that does not come.
    ASSERT_TRUE(page->form().ready()) << page->form().problems().join(u'\n').toStdString();
    pressRow(page, QStringLiteral("market-submit-send"));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !rig.fake.submitted.isEmpty(); }));
    market_gallery::settle(clock, 60);
    // A copy of the fake's first record. The name in it comes from the edited form, while the
    // plug-in's id comes from the pack.
    const Json view = rig.fake.submitted.front();
    EXPECT_EQ(view["name"], "Bills Plus");
    EXPECT_EQ(view["plugin"], "bills");

    // My submissions shows it, marked, once the service lists it.
    (*rig.mine)["submissions"] = Json::array({view});
    auto *mine = window->findChild<ps::MySubmissionsScreen *>();
    ASSERT_TRUE(mine);
    // The page's first read may have begun before the submission was put into the answer. The test
    // lets it end and then reads again, so that the second answer is sure to hold it.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !mine->loading(); }));
    auto again = mine->read();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return mine->mine() && !mine->mine()->submissions.isEmpty(); }));
    market_gallery::settle(clock);
    // The id is given out by the fake, so the row's key is put together from the record and not
    // written into the test.
    const QString sid = QString::fromStdString(view["sid"].get<std::string>());
    auto *row = mine->findChild<quorvel::kit::SettingRow *>(QStringLiteral("market-mine-row-") + sid);
    ASSERT_TRUE(row);
    // The mark on the new entry is checked through its accessible description, which is where a
    // selected row is announced.
    EXPECT_EQ(row->accessibleDescription(), QStringLiteral("Selected"));
    EXPECT_EQ(row->row().subtitle, QStringLiteral("Waiting for review"));
    EXPECT_TRUE(row->findChild<ps::PluginTile *>());

    // Its page withdraws it from review, once the sheet has said what that means.
    pressRow(mine, QStringLiteral("market-mine-row-") + sid);
    market_gallery::settle(clock);
    auto *one = window->findChild<ps::MySubmissionScreen *>();
    ASSERT_TRUE(one);
    auto *head = one->findChild<QWidget *>(QStringLiteral("market-submission-head"));
    ASSERT_TRUE(head);
    EXPECT_TRUE(head->findChild<ps::PluginTile *>());
    pressRow(one, QStringLiteral("market-submission-withdraw"));
    market_gallery::settle(clock);
    quorvel::kit::ChoiceSheet *sheet = nullptr;
    // As with any sheet here, the one on show is picked out by its visibility.
    for (auto *open : window->findChildren<quorvel::kit::ChoiceSheet *>()) {
        if (open->isVisible())
            sheet = open;
    }
    ASSERT_TRUE(sheet);
    auto *words = sheet->findChild<QLabel *>(QStringLiteral("market-withdraw-words"));
    ASSERT_TRUE(words);
    EXPECT_EQ(words->text(), QStringLiteral("It leaves the review queue. Send a new version whenever you're ready."));
    // Choice 0 is the withdrawal itself. It is made after the words have been checked, so the
    // sheet is known to have explained the consequence first.
    sheet->choose(0);
    // Reads the fake's own record again, because view is a copy from before the withdrawal and
    // would still show the old status.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return rig.fake.submitted.front()["status"] == "withdrawn"; }));
    delete window;
}

// My submissions carries "Refresh" and the help with submitting in its top
// bar; "Refresh" reads the record again.
TEST(SubmitScreens, MySubmissionsTopBarRefreshesAndOpensTheHelp)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    SubmitRig rig(&state, true);
    QStringList topics;
    auto inputs = [&] {
        ps::MarketplaceInputs in = rig.inputs();
        in.openDocs = [&topics](QString topic) { topics << topic; };
        return in;
    };
    ClientHost host(market_gallery::pluginsSettings(state, keys, inputs));
    QWidget *window = host.open();
    window->resize(1280, 800);
    market_gallery::settle(clock);
    ps::MarketplaceScreen *screen = market_gallery::openMarket(host, clock, window);
    ASSERT_TRUE(screen);
    pressRow(screen, QStringLiteral("market-row-mine"));
    market_gallery::settle(clock);
    auto *mine = window->findChild<ps::MySubmissionsScreen *>();
    ASSERT_TRUE(mine);
    // The read that the page makes on opening has to end first, or it could be counted as the
    // refresh.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !mine->loading(); }));
    market_gallery::settle(clock);
    auto *page = window->findChild<brisomar::QuorvelPage *>(QStringLiteral("market-section-page"));
    ASSERT_TRUE(page);
    auto *refresh = page->findChild<QAbstractButton *>(QStringLiteral("market-mine-refresh"));
    auto *help = page->findChild<QAbstractButton *>(QStringLiteral("market-mine-help"));
    ASSERT_TRUE(refresh && help);
    // Both stand in the top bar, above the page's content.
    EXPECT_FALSE(mine->isAncestorOf(refresh));
    EXPECT_FALSE(mine->isAncestorOf(help));
    EXPECT_TRUE(refresh->isEnabled());
    // Taken just before the press, so the wait can ask for exactly one more read, whatever number
    // the opening needed. It also waits for the button to be enabled, so the refresh has finished
    // before the help is pressed.
    const qsizetype reads = rig.fake.seenAt(QStringLiteral("/market/mine")).size();
    QTest::mouseClick(refresh, Qt::LeftButton);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        return rig.fake.seenAt(QStringLiteral("/market/mine")).size() == reads + 1 && refresh->isEnabled();
    }));
    QTest::mouseClick(help, Qt::LeftButton);
    EXPECT_EQ(topics, QStringList{"plugin-submit"});
    delete window;
}

// Notes for the reviewer that hold a character the Marketplace refuses keep
// the send closed, with the reason beside it, until it is taken out.
TEST(SubmitScreens, NotesHoldingATabKeepTheSendClosed)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    SubmitRig rig(&state, true);
    ClientHost host(market_gallery::pluginsSettings(state, keys, [&] { return rig.inputs(); }));
    host.useMarketplace(rig.inputs());
    QWidget *window = host.open();
    window->resize(1280, 900);
    market_gallery::settle(clock);
    ps::MarketplaceScreen *screen = market_gallery::openMarket(host, clock, window);
    ASSERT_TRUE(screen);
    pressRow(screen, QStringLiteral("market-row-submit"));
    market_gallery::settle(clock);
    auto *page = window->findChild<ps::SubmitPluginScreen *>();
    ASSERT_TRUE(page);
    QApplication::clipboard()->setText(QString::fromUtf8(submitPack()));
    pressRow(page, QStringLiteral("market-submit-paste"));
    market_gallery::settle(clock);
    ASSERT_TRUE(page->form().loaded.has_value());
    // The form is first brought to the point where it could be sent. That way the notes are the
    // one thing that closes it below.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return page->form().check().ok(); }));
    pressRow(page, QStringLiteral("market-submit-agree"));
    market_gallery::settle(clock);
    ASSERT_TRUE(page->form().ready()) << page->form().problems().join(u'\n').toStdString();

    // A tab comes only by a paste: the box takes it, the send does not.
    auto *notes = page->findChild<QPlainTextEdit *>(QStringLiteral("market-submit-notes"));
    ASSERT_TRUE(notes);
    notes->setFocus();
    // Puts the text in as a paste does, without key presses, since Tab as a key would not reach
    // the box as a character.
    notes->insertPlainText(QStringLiteral("Try it\twith a bill"));
    market_gallery::settle(clock);
    EXPECT_FALSE(page->form().ready());
    const QStringList problems = page->form().problems();
    // Matches the beginning and the end of the sentence, which name the field and say what to do;
    // the list of characters between them is left open.
    EXPECT_TRUE(std::any_of(problems.begin(), problems.end(), [](const QString &p) {
        return p.startsWith(u"Notes: Emoji made of several") && p.endsWith(u"can't be sent: take them out.");
    })) << problems.join(u'\n').toStdString();
    // Called on the page directly, because pressRow insists on a row that can be pressed. This
    // shows that the send checks the form itself and does not rely on the closed row.
    page->send();
    market_gallery::settle(clock);
    EXPECT_TRUE(rig.fake.submitted.isEmpty());

    // Looked up again, as the page may have been redrawn when the problem appeared.
    notes = page->findChild<QPlainTextEdit *>(QStringLiteral("market-submit-notes"));
    ASSERT_TRUE(notes);
    notes->setPlainText(QStringLiteral("Try it with a bill"));
    market_gallery::settle(clock);
    EXPECT_TRUE(page->form().ready()) << page->form().problems().join(u'\n').toStdString();
    delete window;
}

// The try box runs the pasted pack as the app would: a bill goes to its
// tab, and the same bill holding a sign-in code stays in Messages.
TEST(SubmitScreens, ATriedTextHoldingASignInCodeIsNotActedOn)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    SubmitRig rig(&state, true);
    ClientHost host(market_gallery::pluginsSettings(state, keys, [&] { return rig.inputs(); }));
    host.useMarketplace(rig.inputs());
    QWidget *window = host.open();
    window->resize(1280, 900);
    market_gallery::settle(clock);
    ps::MarketplaceScreen *screen = market_gallery::openMarket(host, clock, window);
    ASSERT_TRUE(screen);
    pressRow(screen, QStringLiteral("market-row-submit"));
    market_gallery::settle(clock);
    auto *page = window->findChild<ps::SubmitPluginScreen *>();
    ASSERT_TRUE(page);
    QApplication::clipboard()->setText(QString::fromUtf8(submitPack()));
    pressRow(page, QStringLiteral("market-submit-paste"));
    market_gallery::settle(clock);
    ASSERT_TRUE(page->form().loaded.has_value());
    market_gallery::settle(clock);

    // Replaces the text in the try box, presses the try row and returns the words of all labels in
    // the result. A box or field that is not found is reported by EXPECT and gives an empty list,
    // so the caller's check for a sentence fails too.
    const auto tryOn = [&](const QString &text) {
        QStringList lines;
        auto *box = page->findChild<QWidget *>(QStringLiteral("market-submit-try-text"));
        EXPECT_TRUE(box);
        if (!box)
            return lines;
        auto *edit = box->findChild<QLineEdit *>();
        EXPECT_TRUE(edit);
        if (!edit)
            return lines;
        edit->setFocus();
        // Clears what the last call typed. Without this the second text would be added to the
        // first, and its result would say nothing about the new text alone.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        market_gallery::settle(clock);
        pressRow(page, QStringLiteral("market-submit-try"));
        market_gallery::settle(clock);
        if (auto *result = page->findChild<QWidget *>(QStringLiteral("market-submit-try-result")))
            for (const QLabel *l : result->findChildren<QLabel *>())
                lines << l->text();
        return lines;
    };
    // The plain bill comes first, to show that the pack does take this text; the second call adds
    // a code to the very same words, so the code is all that can change the outcome.
    const QStringList bill = tryOn(QStringLiteral("Your bill due this week"));
    EXPECT_TRUE(bill.contains(QStringLiteral("It goes to Bills"))) << bill.join(u'|').toStdString();
    const QStringList coded = tryOn(QStringLiteral("Your bill due this week. Your sign-in code is 482913"));
    EXPECT_TRUE(coded.contains(QStringLiteral("It stays in Messages"))) << coded.join(u'|').toStdString();
    // Checked as well as the sentence above, as a result that gave both answers would otherwise
    // pass.
    EXPECT_FALSE(coded.contains(QStringLiteral("It goes to Bills")));
    delete window;
}

// A tried text that one of the app's own plug-ins would sort first says so,
// naming that plug-in and its section.
TEST(SubmitScreens, ATriedTextABuiltInTakesFirstNamesIt)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    SubmitRig rig(&state, true);
    // The app's plug-ins: the built-ins and one whose section takes bills.
    auto sorter = std::make_shared<quorvel::plugin_tests::MadePlugin>(QStringLiteral("sorter"));
    quorvel::ListSection bills;
    bills.key = QStringLiteral("paid");
    bills.label = QStringLiteral("Paid");
    bills.icon = QStringLiteral("receipt");
    // Takes any text with "bill" in it, in lower case, so "Your bill due this week" belongs to
    // this section as well as to the pasted pack.
    bills.takes = [](const quorvel::MessageFacts &f, const quorvel::TagSet &, const quorvel::PluginPrefs &) {
        return f.text.contains(QStringLiteral("bill"));
    };
    sorter->sectionList << bills;
    // The made plug-in is added behind the built-ins, so the registry holds the app's real set and
    // one plug-in more.
    auto all = quorvel::builtInPlugins({});
    all << sorter;
    quorvel::PluginRegistry app(all);
    const auto inputs = [&] {
        ps::MarketplaceInputs in = rig.inputs();
        // The page gets the address of a registry on this test's stack, which is why the window is
        // deleted before the test returns.
        in.page.registry = &app;
        return in;
    };
    ClientHost host(market_gallery::pluginsSettings(state, keys, inputs));
    host.useMarketplace(inputs());
    QWidget *window = host.open();
    window->resize(1280, 900);
    market_gallery::settle(clock);
    ps::MarketplaceScreen *screen = market_gallery::openMarket(host, clock, window);
    ASSERT_TRUE(screen);
    pressRow(screen, QStringLiteral("market-row-submit"));
    market_gallery::settle(clock);
    auto *page = window->findChild<ps::SubmitPluginScreen *>();
    ASSERT_TRUE(page);
    QApplication::clipboard()->setText(QString::fromUtf8(submitPack()));
    pressRow(page, QStringLiteral("market-submit-paste"));
    market_gallery::settle(clock);
    ASSERT_TRUE(page->form().loaded.has_value());
    market_gallery::settle(clock);
    auto *box = page->findChild<QWidget *>(QStringLiteral("market-submit-try-text"));
    ASSERT_TRUE(box);
    auto *edit = box->findChild<QLineEdit *>();
    ASSERT_TRUE(edit);
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("Your bill due this week"));
    market_gallery::settle(clock);
    pressRow(page, QStringLiteral("market-submit-try"));
    market_gallery::settle(clock);
    QStringList lines;
    // The result is gathered from whatever labels it holds, so the test does not depend on the
    // order or the number of lines.
    if (auto *result = page->findChild<QWidget *>(QStringLiteral("market-submit-try-result")))
        for (const QLabel *l : result->findChildren<QLabel *>())
            lines << l->text();
    // The pack's own verdict does not change because another plug-in comes first; that is told in
    // a line of its own.
    EXPECT_TRUE(lines.contains(QStringLiteral("It goes to Bills"))) << lines.join(u'|').toStdString();
    // The line uses the section's label, "Paid", and not its key, "paid".
    EXPECT_TRUE(lines.contains(QStringLiteral("In this app, sorter › Paid takes this text first")))
        << lines.join(u'|').toStdString();
    delete window;
}

// The limit counts UTF-16 units, the same as QString's size, so one emoji can take two of them.
// The box is tested on its own, without the submit page, starting one unit below its limit, where
// each case turns on whether the new text fits.
TEST(SubmitScreens, TheBoxCountsUnitsAndLetsACompositionPassUntilCommitted)
{
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    ss::SettingsServices services;
    services.state = &state;
    services.keys = &keys;
    ClientHost host(services);
    QWidget *window = host.open();
    ps::MarketTextAreaFields f;
    // The starting text has 499 units, so there is room for one more.
    f.most = 500;
    QString last;
    f.onChanged = [&](const QString &t) { last = t; };
    auto *box = new ps::MarketTextArea(f, QString(499, u'a'), window);
    box->show();
    market_gallery::settle(clock, 4);
    box->setFocus();
    // New text goes in at the cursor, so it has to stand after the last letter for the expected
    // results below.
    box->moveCursor(QTextCursor::End);
    // An emoji of two units at 499: refused whole.
    QKeyEvent emoji(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("\U0001F600"));
    // The emoji is a pair of surrogates: 499 + 2 = 501, one over the limit. Taking just the first
    // half would reach 500 but leave a broken character, so the text must stay at 499.
    QCoreApplication::sendEvent(box, &emoji);
    EXPECT_EQ(box->toPlainText().size(), 499);
    // A composition passes beyond the limit until it is committed, then is cut.
    QInputMethodEvent composing(QStringLiteral("bcd"), {});
    QCoreApplication::sendEvent(box, &composing);
    // Text still being composed is shown in the box but is not part of its document, so the size
    // has not changed yet.
    EXPECT_EQ(box->toPlainText().size(), 499);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("bcd"));
    // The commit offers three units where one is free, so "b" is kept and "cd" is dropped: 499 + 1
    // = 500.
    QCoreApplication::sendEvent(box, &commit);
    EXPECT_EQ(box->toPlainText(), QString(499, u'a') + u'b');
    // The callback hears the text after the cut, so its listener is not handed more than the limit
    // allows.
    EXPECT_EQ(last.size(), 500);
    delete window;
}

// Draws each row of a table as one picture: it sets up the rig for that content, opens the page
// through the client's window, waits for whatever the page loads and saves the shot. Data for the
// submissions is made afresh on each pass, so the shots can be reordered or added to without
// touching one another.
TEST(SubmitGallery, LightDarkLargeRightToLeftLongAndEmpty)
{
    // One picture to take: its name, the look, the window and what to fill it with. The meaning of
    // content depends on page, as with 3, which is a pack that does not load on the submit page
    // and a client without an identity on My submissions.
    struct Shot {
        const char *name;
        const char *theme;
        double ratio;
        int textPercent;
        bool rtl;
        QSize size;
        const char *page; // "submit", "mine" or "one"
        int content;      // 0: empty, 1: a pack / a few, 2: long, 3: not loadable / no identity
    };
    // The heights run from 800 to 4600, since a form with a pack loaded is much longer than an
    // empty one and larger text makes it longer still. The width is 1280 except for the narrow
    // shot at 560.
    const Shot shots[] = {
        {"submit-empty-light", "light", 1, 100, false, {1280, 800}, "submit", 0},
        {"submit-pack-light", "light", 1, 100, false, {1280, 3000}, "submit", 1},
        {"submit-pack-dark-2x", "dark", 2, 100, false, {1280, 3000}, "submit", 1},
        {"submit-long-light-150", "light", 1, 150, false, {1280, 4600}, "submit", 2},
        {"submit-long-dark-rtl", "dark", 1, 100, true, {1280, 3600}, "submit", 2},
        {"submit-unloadable-dark", "dark", 1, 100, false, {1280, 900}, "submit", 3},
        {"submit-other-relay-light", "light", 1, 100, false, {1280, 1000}, "submit", 4},
        {"submit-narrow-light-rtl-150", "light", 1, 150, true, {560, 4400}, "submit", 1},
        {"mine-few-light", "light", 1, 100, false, {1280, 800}, "mine", 1},
        {"mine-long-dark-2x", "dark", 2, 100, false, {1280, 1200}, "mine", 2},
        {"mine-long-light-rtl-150", "light", 1, 150, true, {1280, 1200}, "mine", 2},
        {"mine-empty-dark", "dark", 1, 100, false, {1280, 800}, "mine", 0},
        {"mine-who-light", "light", 1, 100, false, {1280, 800}, "mine", 3},
        {"one-light", "light", 1, 100, false, {1280, 1100}, "one", 1},
        {"one-dark-rtl-150", "dark", 1, 150, true, {1280, 1400}, "one", 2},
    };
    for (const Shot &s : shots) {
        // Brings its own state, keys and clock, already set to the shot's theme, ratio, text size
        // and window size, so no setting carries over to the next picture.
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, s.size});
        stelvane::FakeClock &clock = shot.clock;
        shot.keys.attach(&shot.state);
        SubmitRig rig(&shot.state, true);
        const QString page = QString::fromLatin1(s.page);
        // The developer's submissions.
        Json subs = Json::array();
        Json plugins = Json::array();
        const QByteArray sentPack = submitPack(s.content == 2);
        // The hash of the very bytes served for the package below. The record and the download
        // therefore agree, as they would on a real service.
        const QString packSha = quorvel::market_tests::FakeMarket::hexSha(sentPack);
        const QByteArray shotPng = market_gallery::rowsPng(800, 1600, QColor(0x4060a0));
        const QString shotSha = quorvel::market_tests::FakeMarket::hexSha(shotPng);
        // Three submissions for a few, nine for the long list, and none for the rest.
        const int count = s.content == 1 ? 3 : s.content == 2 ? 9 : 0;
        // Given out in turn. Nine rows show all seven, with the last two starting over at
        // "submitted" and "changes_requested"; three rows stop at "approved".
        const char *statuses[] = {"submitted", "changes_requested", "approved", "rejected", "in_review", "withdrawn", "superseded"};
        for (int i = 0; i < count; ++i) {
            // In the long list rows 0, 3 and 6 get the long name and the long note, so long and
            // short rows stand next to each other.
            const bool longOne = s.content == 2 && i % 3 == 0;
            // The id is the row's number from 1 on, in hexadecimal and filled with zeros to 24
            // digits, so row 1 ends in 2. Versions follow the row too, 1.0.0 and then 1.1.0, and
            // the times move on by a day of 86400000 ms per row. The long name contains <b> tags,
            // so the picture shows whether it is drawn as plain text.
            Json sub{{"sid", QStringLiteral("%1").arg(i + 1, 24, 16, QChar(u'0')).toStdString()},
                     {"plugin", i % 2 == 0 ? "bills" : "quietnights"},
                     {"name", longOne ? "<b>Bills</b> and statements from every utility, sorted by month" :
                                        (i % 2 == 0 ? "Bills" : "Quiet nights")},
                     {"version", QStringLiteral("1.%1.0").arg(i).toStdString()},
                     {"status", statuses[i % 7]},
                     {"hue", i % 2 == 0 ? "amber" : "indigo"},
                     {"sha256", packSha.toStdString()},
                     {"submittedAt", 1741176000000LL + i * 86400000LL},
                     {"updatedAt", 1741262400000LL + i * 86400000LL},
                     {"shots", Json::array({Json{{"sha256", shotSha.toStdString()}}, Json{{"sha256", std::string(64, 'a')}}})},
                     {"notes", Json::array({Json{{"at", 1741262400000LL}, {"by", "reviewer"},
                                                 {"text", longOne ? "The tab's row shows the amount twice; please show "
                                                                    "it once, and say in the description that it never "
                                                                    "reads texts from your contacts."
                                                                  : "Looks good."}},
                                            Json{{"at", 1741348800000LL}, {"by", "developer"}, {"text", "Fixed, thanks."}}})}};
            subs.push_back(sub);
        }
        // The plug-ins' own standing goes with the submissions: one listed, one taken off with a
        // note. The empty pages get neither.
        if (count > 0) {
            plugins.push_back(Json{{"id", "bills"}, {"listing", "listed"}, {"current", "1.2.0"}, {"by", "owner"}});
            plugins.push_back(Json{{"id", "quietnights"}, {"listing", "unlisted"}, {"by", "admin"},
                                   {"note", s.content == 2 ? "Taken off while its links are checked: they pointed at a "
                                                             "page that asked for card numbers."
                                                           : "Broken links"}});
        }
        (*rig.mine)["submissions"] = subs;
        (*rig.mine)["plugins"] = plugins;
        if (s.content == 3 && page == u"mine")
            rig.signing = false;
        // Takes the place of the network's own relay that SubmitRig sets, and is done before the
        // inputs are made from the rig below.
        if (s.content == 4)
            rig.hubInUse = QStringLiteral("wss://relay.example.org/hub");
        // Answers the three kinds of request the pages make for these records. The list is written
        // out from rig.mine at the time of the request, and the package and picture are matched by
        // the end of the path, so they serve for any submission. An empty result means there is no
        // special answer for the request.
        rig.fake.special = [&](const quorvel::market_tests::SeenRequest &r) -> std::optional<stelvane::web::HttpResponse> {
            if (r.path == u"/market/mine")
                return stelvane::web::HttpResponse::json(200, stelvane::dumpJson(*rig.mine));
            if (r.path.endsWith(u"/package")) {
                stelvane::web::HttpResponse out;
                out.status = 200;
                out.body = sentPack;
                return out;
            }
            // Just the first picture of a submission is served here, which is why the wait for a
            // submission's page below asks for picture 0 and not for both.
            if (r.path.endsWith(u"/shots/0")) {
                stelvane::web::HttpResponse out;
                out.status = 200;
                out.body = shotPng;
                return out;
            }
            return std::nullopt;
        };
        // Taken once and used for the settings, the host and the page opened below, so all three
        // work from the same inputs.
        ps::MarketplaceInputs inputs = rig.inputs();
        ClientHost host(market_gallery::pluginsSettings(shot.state, shot.keys, [&] { return inputs; }));
        host.useMarketplace(inputs);
        QWidget *window = host.open();
        // Set on the window before the first settle; Qt hands the direction down to child widgets
        // that have none of their own, so the pages are laid out this way from the beginning.
        window->setLayoutDirection(s.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        window->resize(s.size);
        market_gallery::settle(clock);
        ps::MarketplaceScreen *screen = market_gallery::openMarket(host, clock, window);
        ASSERT_TRUE(screen) << s.name;
        if (page == u"submit") {
            // Opened by a direct call, as the rows that lead here are pressed in the tests above.
            ASSERT_TRUE(ps::openPluginsPage(screen, inputs, QStringLiteral("submit"))) << s.name;
            market_gallery::settle(clock);
            auto *submit = window->findChild<ps::SubmitPluginScreen *>();
            ASSERT_TRUE(submit) << s.name;
            // This text has a format and an id but no name and no rules, so the page shows its
            // answer to something it cannot load.
            if (s.content == 3) {
                auto loading = submit->loadBytes("{\"format\": \"quorvel-plugin/1\", \"id\": \"Bills\"}");
            } else if (s.content == 4) {
                // A sound pack on another relay. It is loaded and nothing more, so the picture
                // shows what the page says about the relay.
                auto loading = submit->loadBytes(submitPack());
            } else if (s.content > 0) {
                auto loading = submit->loadBytes(submitPack(s.content == 2));
                market_gallery::settle(clock);
                // Waits for the check to end with any result. A picture taken during the check
                // would depend on how far it had got.
                stelvane::testing::pumpUntil([&] { return !submit->form().check().checking(); });
                // Adds a screenshot and has the samples drawn, so that the shots of a filled form
                // include the picture rows.
                auto taking = submit->shotFrom(market_gallery::rowsPng(1200, 2400, QColor(0x2f6f4f)));
                auto samples = submit->samples();
                // Fills the long form with a newer version that has no "what's new" and with very
                // long notes, to bring the form's remarks into the picture. These are set on the
                // form by field name, without typing.
                if (s.content == 2) {
                    submit->form().setText(QStringLiteral("version"), QStringLiteral("1.1.0"));
                    submit->form().setText(QStringLiteral("whatsNew"), QString());
                    submit->form().setText(QStringLiteral("notes"), QString(1001, u'n'));
                    auto *tryIt = submit->findChild<ps::TryPackSection *>();
                    if (tryIt) {
                        // Contains "bill is ready", one of the phrases submitPack adds to the
                        // pack's rules, so the try box has a match to show.
                        tryIt->setText(QStringLiteral("Your bill is ready. Amount due: $45.20"));
                        tryIt->tryIt();
                        tryIt->trySamples();
                    }
                } else {
                    // Agreed for the short pack, so its shots show the form with the box ticked,
                    // while the long one shows it without.
                    submit->form().setAgreed(true);
                }
            }
            market_gallery::settle(clock, 60);
        } else if (page == u"mine") {
            // Asks for the second submission to be marked, as it would be after a send. The id is
            // made the same way as in the records above, 2 in 24 digits, and it is left out when
            // the list is empty.
            ASSERT_TRUE(ps::openPluginsPage(screen, inputs, QStringLiteral("mine"), std::nullopt,
                                            count > 1 ? std::optional<QString>(QStringLiteral("%1").arg(2, 24, 16, QChar(u'0')))
                                                      : std::nullopt))
                << s.name;
            market_gallery::settle(clock);
            auto *mine = window->findChild<ps::MySubmissionsScreen *>();
            ASSERT_TRUE(mine) << s.name;
            // Waits for the end of loading and not for a list, because the client without an
            // identity may have no list to show.
            stelvane::testing::pumpUntil([&] { return !mine->loading(); });
            market_gallery::settle(clock, 60);
        } else {
            ASSERT_TRUE(ps::openPluginsPage(screen, inputs, QStringLiteral("mine"))) << s.name;
            market_gallery::settle(clock);
            auto *mine = window->findChild<ps::MySubmissionsScreen *>();
            ASSERT_TRUE(mine) << s.name;
            // Here the list itself is needed, since the next line takes a submission out of it.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return mine->mine().has_value(); })) << s.name;
            // By the order built above, entry 0 of the long list has the long name and note, and
            // entry 1 of the short list is the one with changes requested.
            mine->openSubmission(quorvel::market::SubmissionView::fromJson(mine->mine()->submissions.at(s.content == 2 ? 0 : 1)));
            market_gallery::settle(clock);
            auto *one = window->findChild<ps::MySubmissionScreen *>();
            ASSERT_TRUE(one) << s.name;
            // The page opens first and fetches the pack and the pictures afterwards. Waiting for
            // both keeps half-loaded places out of the shot.
            stelvane::testing::pumpUntil([&] { return one->pack().has_value() && one->shots().contains(0); });
            market_gallery::settle(clock, 60);
        }
        // Also closes the window, so each pass ends before the next one opens its own.
        shot.saveAndClose(window, s.name);
    }
}

} // namespace
} // namespace stelvane::admin
