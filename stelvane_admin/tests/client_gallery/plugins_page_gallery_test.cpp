// Settings › Plugins through the client's window: search and the side pane
// by keys and pointer, and a gallery (STELVANE_GALLERY_OUT)
// in light and dark, at 2x, at 150 % text and right to left, with long names
// and with a search that finds nothing.
#include "stelvane_base/testing/gallery_save.h"
#include "brisomar/src/components/pressable.h"
#include "stelvane_view/effects.h"
#include "quorvel_screens/plugins/plugin_tile.h"
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/client_root.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/kept_attrs.h"
#include "stelvane_admin/tests/common/window_services.h"

#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/title_bar.h"
#include "brisomar/src/components/text_field.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/split_handle.h"
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_messaging/plugins/app_store.h"
#include "quorvel_screens/plugins/builtin_plugins.h"
#include "quorvel_messaging/plugins/installed_plugins.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_screens/plugins/marketplace_screen.h"
#include "quorvel_screens/plugins/plugins_page.h"
#include "quorvel_screens/plugins/plugins_rules.h"
#include "quorvel_screens/settings/plugin_pages.h"
#include "quorvel_screens/settings/plugins_section.h"
#include "quorvel_screens/plugins/shots_strip.h"
#include "quorvel_screens/settings/settings_tree.h"
#include "quorvel_screens/settings/words.h"
#include "quorvel_screens/shell/app_shell.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_base/testing/wait.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

namespace ss = quorvel::settings_screens;
namespace ps = quorvel::plugins_screens;

// Runs 40 frames of 16 ms on the fake clock, 640 ms in all, so animations and delayed work shorter
// than that have finished when it returns. No real time passes, so call it after each step that
// changes the screen and before looking at the result.
void settlePluginsPage(stelvane::FakeClock &clock) {
    for (int i = 0; i < 40; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
    }
    // Widgets dropped with deleteLater stay in the tree until their DeferredDelete event is
    // delivered. Without this flush, findChild could still return a card or page that has already
    // been replaced, and the checks that something is gone would fail.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A plug-in with texts that are too long for one line, added to the list only when a test asks for
// long content. It overrides nothing but texts, so it stands in for layout and not for behaviour.
class LongPlugin : public quorvel::QuorvelPlugin {
public:
    // The gallery finds this plug-in by the same id, both to switch it on and to open its detail,
    // so the two must change together.
    QString id() const override { return QStringLiteral("longplugin"); }
    // The tags are part of the name on purpose: a label that guesses at rich text would show Bills
    // in bold, while one that shows plain text keeps the tags visible in the picture.
    QString name() const override { return QStringLiteral("<b>Bills</b> and statements from every utility, sorted by month"); }
    QString tagline() const override
    {
        return QStringLiteral("Reads only texts from numbers that are not in your contacts, and never sends anything anywhere");
    }
    QString description() const override
    {
        return QStringLiteral("A description long enough to wrap over several lines in the side pane, so that its "
                              "layout shows whether the pane makes room for it.");
    }
    QString hue() const override { return QStringLiteral("amber"); }
};

// The console's plug-ins and the marketplace state, as start-up makes them.
struct PluginsRig {
    // Members are built in this order and destroyed in reverse. The store needs the state, and the
    // market takes the installed plug-ins, so market has to come after installed; dir comes first
    // so that the folder is removed last.
    QTemporaryDir dir;
    // Borrowed from the test, which has to keep the state alive for as long as the rig.
    quorvel::AppState *state;
    quorvel::AppStore store;
    quorvel::PluginRegistry registry;
    quorvel::InstalledPlugins installed;
    quorvel::market::MarketState market;

    PluginsRig(quorvel::AppState *state, bool longContent)
        : state(state), store(state), registry(plugins(longContent)),
          installed(dir.filePath(QStringLiteral("plugins")), quorvel::InstalledFlags{false, false}),
          market(installed, quorvel::market::MarketSetup::builtIn())
    {
    }

    // The built-ins with pages of their own beside the console's fixed list.
    static QList<std::shared_ptr<quorvel::QuorvelPlugin>> plugins(bool longContent) {
        auto all = quorvel::builtInPlugins({});
        const QList<std::shared_ptr<quorvel::QuorvelPlugin>> more{
            std::make_shared<quorvel::CodesPlugin>(),     std::make_shared<quorvel::SpamPlugin>(),
            std::make_shared<quorvel::TranslatePlugin>(), std::make_shared<quorvel::QuietPlugin>(),
            std::make_shared<quorvel::RepliesPlugin>(),   std::make_shared<quorvel::KindsPlugin>()};
        // Adds a plug-in only when no entry has its id yet, so one that is already among the
        // built-ins isn't listed twice. The check runs against the growing list, so it also covers
        // the entries added in this loop.
        for (const auto &p : more)
            if (std::none_of(all.cbegin(), all.cend(), [&p](const auto &q) { return q->id() == p->id(); }))
                all << p;
        // Put in front, so that the long texts come first in the registry's list instead of after
        // all the others.
        if (longContent)
            all.prepend(std::make_shared<LongPlugin>());
        return all;
    }

    // The result holds pointers into this rig, and its two callbacks capture this. The rig must
    // therefore stay where it is and outlive every page made from the inputs; the tests declare it
    // before the host for that reason.
    ps::PluginsPageInputs inputs() {
        ps::PluginsPageInputs in;
        in.registry = &registry;
        in.store = &store;
        in.installed = &installed;
        in.market = &market;
        in.state = state;
        // As start-up gives them: what a plug-in's page says it is set to, and its rows.
        in.summaryOf = [this](const quorvel::QuorvelPlugin &p) { return ss::pluginSummary(&registry, &store, p); };
        in.ownRowsOf = [this](const std::shared_ptr<quorvel::QuorvelPlugin> &p) {
            return ss::pluginOwnRows(p, &registry, &store);
        };
        return in;
    }
};

// Takes the way a user would: settings, the plugins section, then a click on the entry card. It
// returns null when the marketplace screen, the card or the page isn't found, so callers assert on
// the result before using it. The page belongs to the window, not to the caller.
ps::PluginsPage *openPlugins(ClientHost &host, stelvane::FakeClock &clock, QWidget *window) {
    // The settings are opened and settled first, so that the section screen is shown on top of a
    // finished settings view.
    host.shell()->settings();
    settlePluginsPage(clock);
    host.shell()->show(new ss::SettingsSectionScreen(host.settings(), QStringLiteral("plugins"), std::nullopt),
                       {.section = QStringLiteral("plugins"), .showing = QStringLiteral("settings"), .thread = std::nullopt});
    settlePluginsPage(clock);
    // The section's page is the marketplace screen; its card opens Discover.
    auto *market = window->findChild<ps::MarketplaceScreen *>();
    if (!market)
        return nullptr;
    // The compact band's card, in either chrome.
    QWidget *press = market->findChild<brisomar::BrisomarPressable *>(QStringLiteral("plugins-entry"));
    if (!press)
        return nullptr;
    // A real click at the card's centre, not a direct call, so a card that no longer reacts to the
    // pointer makes this function return null.
    QTest::mouseClick(press, Qt::LeftButton, {}, press->rect().center());
    settlePluginsPage(clock);
    return window->findChild<ps::PluginsPage *>();
}

// A small German table: the console's catalogue line and the search field's
// placeholder.
ss::Words::AssetReader germanPluginWords() {
    // The reader captures nothing and takes the path by value, so the coroutine's frame holds its
    // own copy and doesn't depend on the caller's string.
    return [](QString path) -> QCoro::Task<QByteArray> {
        // Only the end of the path is compared, so the folder the tables are asked for in doesn't
        // matter. Any other language ends in the exception below, as a missing asset would.
        const bool english = path.endsWith(u"app_en.arb");
        if (!english && !path.endsWith(u"app_de.arb"))
            throw std::runtime_error("no asset");
        QJsonObject table;
        table.insert(QStringLiteral("marketIos"), english ? QStringLiteral("Plugins from other developers aren't on iPhone.")
                                                          : QStringLiteral("Plugins anderer Entwickler gibt es nicht auf dem iPhone."));
        table.insert(QStringLiteral("searchPlugins"),
                     english ? QStringLiteral("Search plugins") : QStringLiteral("Plugins durchsuchen"));
        co_return QJsonDocument(table).toJson();
    };
}

// Checks that two texts on the Discover page, the search placeholder and the catalogue line, come
// from the word table in use and aren't fixed English.
TEST(PluginsPage, TheCatalogueLineSpeaksTheChosenLanguage) {
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    PluginsRig rig(&state, false);
    ss::Words words(germanPluginWords(), QStringLiteral("en"));
    // The change of language is a coroutine, so it is waited for before the words are installed
    // and before any widget exists. The page is then built with German texts from the start, and
    // the test doesn't rely on open labels being translated again.
    stelvane::testing::waitFor(words.use(QStringLiteral("de")));
    words.install();
    ss::SettingsServices services;
    services.state = &state;
    services.keys = &keys;
    services.words = &words;
    // Makes the section from fresh inputs at each call and refers to the rig by reference, so the
    // rig has to live as long as these services are in use.
    services.contributed = [&] { return QList<ss::SettingsSection>{ps::pluginsSection(rig.inputs())}; };
    ClientHost host(services);
    // The caller owns the opened window. Declared after the host, the rig and the services, it is
    // destroyed before them, while the pointers its pages hold are still good.
    std::unique_ptr<QWidget> window(host.open());
    window->resize(1280, 800);
    settlePluginsPage(clock);
    ps::PluginsPage *page = openPlugins(host, clock, window.get());
    ASSERT_TRUE(page);
    auto *search = page->findChild<brisomar::BrisomarSearchField *>(QStringLiteral("plugins-search"));
    ASSERT_TRUE(search);
    // Compared as std::string so that a failure prints readable text.
    EXPECT_EQ(search->lineEdit()->placeholderText().toStdString(), "Plugins durchsuchen");
    auto *ios = page->findChild<QLabel *>(QStringLiteral("market-ios"));
    ASSERT_TRUE(ios);
    EXPECT_EQ(ios->text().toStdString(), "Plugins anderer Entwickler gibt es nicht auf dem iPhone.");
}

// Follows the entry card through one press that is abandoned and one that counts. The counts are
// worked out from the registry, so the test doesn't break when a built-in plug-in is added.
TEST(PluginsPage, TheEntryCardCountsShrinksWhilePressedAndOpensDiscoverByKeys) {
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    PluginsRig rig(&state, false);
    // Switched on before the host exists, so the card is built with at least one plug-in added and
    // a count stuck at zero would be noticed.
    for (const auto &p : rig.registry.plugins()) {
        if (p->id() == u"codes")
            rig.registry.setOn(*p, rig.store, true);
    }
    ss::SettingsServices services;
    services.state = &state;
    services.keys = &keys;
    services.contributed = [&] { return QList<ss::SettingsSection>{ps::pluginsSection(rig.inputs())}; };
    ClientHost host(services);
    std::unique_ptr<QWidget> window(host.open());
    window->resize(1280, 800);
    settlePluginsPage(clock);
    host.shell()->show(new ss::SettingsSectionScreen(host.settings(), QStringLiteral("plugins"), std::nullopt),
                       {.section = QStringLiteral("plugins"), .showing = QStringLiteral("settings"), .thread = std::nullopt});
    settlePluginsPage(clock);
    auto *entry = window->findChild<brisomar::BrisomarPressable *>(QStringLiteral("plugins-entry"));
    ASSERT_TRUE(entry);
    const int all = int(rig.registry.plugins().size());
    int on = 0;
    for (const auto &p : rig.registry.plugins())
        on += rig.registry.isOn(*p, rig.store) ? 1 : 0;
    // The spoken label and the visible text give the numbers in opposite order. With 2 of 9 added,
    // the label says "Plugins, 2 of 9 added" and the band says "9 plugins · 2 added".
    EXPECT_EQ(entry->semanticLabel().toStdString(),
              QStringLiteral("Plugins, %1 of %2 added").arg(on).arg(all).toStdString());
    auto *count = entry->findChild<QLabel *>(QStringLiteral("plugins-band-count"));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->text().toStdString(), QStringLiteral("%1 plugins · %2 added").arg(all).arg(on).toStdString());
    // The compact band: three tiles, no line.
    auto *band = entry->findChild<QWidget *>(QStringLiteral("plugins-band"));
    ASSERT_TRUE(band);
    int tiles = 0; // the tile has no meta-object of its own: find it by its type
    for (auto *w : band->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        tiles += dynamic_cast<ps::PluginTile *>(w) ? 1 : 0;
    EXPECT_EQ(tiles, 3);
    // Only direct children are counted, so labels deeper down, such as any inside a tile, don't
    // change the number.
    EXPECT_EQ(band->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly).size(), 2);
    auto *pose = entry->findChild<stelvane::view::PoseEffect *>(QStringLiteral("plugins-entry-pose"));
    ASSERT_TRUE(pose);
    QTest::mousePress(entry, Qt::LeftButton, {}, entry->rect().center());
    // One frame at 140 ms after the press has to show the full press scale already. Settling here
    // would run 640 ms and would no longer check how soon the card reacts.
    clock.advance(140);
    stelvane::view::pumpFrames();
    EXPECT_DOUBLE_EQ(pose->pose().scale, 0.985);
    // The point is 50 pixels past both the right and the bottom edge, in the card's own
    // coordinates, so the release is clearly outside.
    const QPoint away(entry->width() + 50, entry->height() + 50); // let go off the card: no tap
    QTest::mouseMove(entry, away);
    QTest::mouseRelease(entry, Qt::LeftButton, {}, away);
    settlePluginsPage(clock);
    EXPECT_DOUBLE_EQ(pose->pose().scale, 1.0);
    // The card is back at full size and no page has opened, so leaving the card cancelled the
    // press. This also makes sure that the page found at the end was opened by the Space key.
    EXPECT_FALSE(window->findChild<ps::PluginsPage *>());
    entry->setFocus(Qt::TabFocusReason);
    QTest::keyClick(entry, Qt::Key_Space);
    settlePluginsPage(clock);
    EXPECT_TRUE(window->findChild<ps::PluginsPage *>());
}

// One long walk through a single window: each part starts from what the one before it left behind,
// so the order matters. The pane that Enter opens is the one that is resized, used to add the
// plug-in and closed at the end.
TEST(PluginsPage, SearchAndPaneByKeysAndPointer) {
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    PluginsRig rig(&state, false);
    ss::SettingsServices services;
    services.state = &state;
    services.keys = &keys;
    services.contributed = [&] { return QList<ss::SettingsSection>{ps::pluginsSection(rig.inputs())}; };
    ClientHost host(services);
    QWidget *window = host.open();
    window->resize(1400, 800);
    settlePluginsPage(clock);
    ps::PluginsPage *page = openPlugins(host, clock, window);
    ASSERT_TRUE(page);
    // The side pane checks below need the wide layout, so the test stops here if the window is too
    // small for it.
    ASSERT_TRUE(page->wide());

    // The console's line, and built-ins only.
    auto *ios = page->findChild<QLabel *>(QStringLiteral("market-ios"));
    ASSERT_TRUE(ios);
    EXPECT_EQ(ios->text(), u"Plugins from other developers aren't on iPhone.");
    auto *count = page->findChild<QLabel *>(QStringLiteral("plugins-band-count"));
    ASSERT_TRUE(count);
    int added = 0;
    for (const auto &p : rig.registry.plugins())
        added += rig.registry.isOn(*p, rig.store) ? 1 : 0;
    EXPECT_EQ(count->text(), ps::PluginsRules::countText(int(rig.registry.plugins().size()), added));

    // Typing searches.
    auto *search = page->findChild<brisomar::BrisomarSearchField *>(QStringLiteral("plugins-search"));
    ASSERT_TRUE(search);
    search->lineEdit()->setFocus();
    QTest::keyClicks(search->lineEdit(), QStringLiteral("codes"));
    settlePluginsPage(clock);
    EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("plugins-shelf-found")));
    EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("plugins-card-codes")));
    EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("plugins-card-spam")));

    // Enter on a card opens it in the pane; the handle resizes it by keys and by pointer.
    auto *card = page->findChild<QWidget *>(QStringLiteral("plugins-card-codes"));
    ASSERT_TRUE(card);
    card->setFocus();
    QTest::keyClick(card, Qt::Key_Return);
    settlePluginsPage(clock);
    ASSERT_TRUE(page->shownPaneWidth());
    const double before = *page->shownPaneWidth();
    // The pane starts at 42 % of the page, but at no more than 440 pixels. A page 1000 wide gives
    // 420; from about 1048 on, the limit applies.
    EXPECT_DOUBLE_EQ(before, std::min(0.42 * page->width(), 440.0));
    auto *handle = page->findChild<quorvel::kit::SplitHandle *>(QStringLiteral("plugins-split"));
    ASSERT_TRUE(handle);
    handle->setFocus();
    // Left makes the pane wider, because the pane lies to the right of the handle. One key press
    // is worth 10 pixels.
    QTest::keyClick(handle, Qt::Key_Left);
    EXPECT_DOUBLE_EQ(*page->shownPaneWidth(), before + 10);
    // Kept as integer text.
    EXPECT_EQ(state.choice(QStringLiteral("pane_width_plugins"), {}), QString::number(std::llround(before + 10)));
    // The drag goes from 500 to 469.4, which is 30.6 to the left, on top of the 10 from the key.
    // From a start of 440 the width becomes 480.6 and is kept as "481"; rounding each step by
    // itself could drift away from that.
    handle->pointerDown(500);
    handle->dragUpdate(469.4, -30.6);
    handle->dragEnd();
    EXPECT_EQ(state.choice(QStringLiteral("pane_width_plugins"), {}), QString::number(std::llround(before + 40.6)));
    page->resetPane();
    EXPECT_EQ(state.choice(QStringLiteral("pane_width_plugins"), QStringLiteral("?")), u"");

    // The detail's "Add to Stelvane" adds the plug-in in the app's settings.
    auto *add = page->findChild<brisomar::BrisomarPressable *>(QStringLiteral("plugins-add-codes"));
    ASSERT_TRUE(add);
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    settlePluginsPage(clock);
    // Read from the state and not from the button, so it shows that the click reached the stored
    // setting.
    EXPECT_EQ(state.choice(QStringLiteral("plugin_codes"), {}), u"on");

    // Escape closes the pane.
    page->setFocus();
    QTest::keyClick(page, Qt::Key_Escape);
    settlePluginsPage(clock);
    EXPECT_FALSE(page->shownPaneWidth());
    // This test holds the window by a plain pointer. It has to be deleted here, before the host,
    // services, rig and state go out of scope, because its pages point into them.
    delete window;
}

// The tiles directly in a window band's rows, by their keys.
QList<QWidget *> windowBandTiles(QWidget *band) {
    // The search goes through all levels below the band and keeps widgets by the start of their
    // name, so it doesn't matter how the rows are nested.
    QList<QWidget *> tiles;
    for (auto *w : band->findChildren<QWidget *>())
        if (w->objectName().startsWith(u"plugins-band-tile-"))
            tiles << w;
    // Sorted from left to right on the screen whatever the layout direction, so in a right-to-left
    // window the first tile is the last in this list. Global positions make tiles with different
    // parents comparable. Only x is compared, so callers that need a single row check y
    // themselves.
    std::sort(tiles.begin(), tiles.end(), [](QWidget *a, QWidget *b) { return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x(); });
    return tiles;
}

// Under the bevelled chrome the band is a raised window: a title bar, the
// line, one row of 36-pixel tiles that neither overlap nor turn, and the
// count; the entry card's compact window counts in its title bar.
TEST(PluginsPage, UnderTheBevelTheBandIsAWindowWithOneRowOfTilesInTheEntryCardAndThePage) {
    struct Look {
        const char *name;
        const char *theme;
        int textPercent;
        bool rtl;
    };
    // The second look changes theme, text size and direction together. A failed ASSERT leaves the
    // whole test, so a problem in the first look keeps the second from running.
    for (const Look &look : {Look{"plugins-band-window-light", "light", 100, false},
                             Look{"plugins-band-window-dark-rtl-150", "dark", 150, true}}) {
        SCOPED_TRACE(look.name);
        client_gallery::ClientShot shot({look.theme, 1, look.textPercent, {1280, 800}});
        stelvane::FakeClock &clock = shot.clock;
        shot.keys.attach(&shot.state);
        PluginsRig rig(&shot.state, false);
        ss::SettingsServices services;
        services.state = &shot.state;
        services.keys = &shot.keys;
        services.contributed = [&] { return QList<ss::SettingsSection>{ps::pluginsSection(rig.inputs())}; };
        ClientHost host(services);
        QWidget *window = host.open();
        window->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        window->resize(1280, 800);
        // The opened widget may be the app root itself or a window around it, so both cases are
        // tried.
        auto *root = dynamic_cast<RovorirAdezizariApp *>(window);
        if (!root)
            root = window->findChild<RovorirAdezizariApp *>();
        ASSERT_TRUE(root);
        // Set before the settings are opened, so the card and the page are built under this preset
        // and not switched over later.
        client_gallery::keepRootAttrs(root->theme(), shot.state, {{QStringLiteral("theme-preset"), QStringLiteral("dialup")}});
        settlePluginsPage(clock);
        // The steps of openPlugins are written out here because the entry card has to be examined
        // before it is pressed.
        host.shell()->settings();
        settlePluginsPage(clock);
        host.shell()->show(new ss::SettingsSectionScreen(host.settings(), QStringLiteral("plugins"), std::nullopt),
                           {.section = QStringLiteral("plugins"), .showing = QStringLiteral("settings"), .thread = std::nullopt});
        settlePluginsPage(clock);
        const int all = int(rig.registry.plugins().size());
        // The wide band is expected to show eight tiles, so with fewer plug-ins the tile count
        // below would fail for the wrong reason.
        ASSERT_GE(all, 8);
        int on = 0;
        for (const auto &p : rig.registry.plugins())
            on += rig.registry.isOn(*p, rig.store) ? 1 : 0;
        const QString counted = ps::PluginsRules::countText(all, on);

        auto *entry = window->findChild<brisomar::BrisomarPressable *>(QStringLiteral("plugins-entry"));
        ASSERT_TRUE(entry);
        auto *band = entry->findChild<QWidget *>(QStringLiteral("plugins-band"));
        ASSERT_TRUE(band);
        EXPECT_TRUE(band->findChild<brisomar::TitleBar *>());
        // Compact: the count rides in the title bar, no line, four tiles.
        EXPECT_FALSE(band->findChild<QLabel *>(QStringLiteral("plugins-band-count")));
        EXPECT_FALSE(band->findChild<QLabel *>(QStringLiteral("plugins-band-line")));
        bool countShown = false;
        // The count has no label name of its own here, so any label in the band with exactly the
        // expected text will do.
        for (auto *label : band->findChildren<QLabel *>())
            countShown = countShown || label->text() == counted;
        EXPECT_TRUE(countShown);
        const auto entryTiles = windowBandTiles(band);
        ASSERT_EQ(entryTiles.size(), 4);
        // No shrinking under the bevel.
        EXPECT_FALSE(entry->findChild<stelvane::view::PoseEffect *>(QStringLiteral("plugins-entry-pose")));
        // The card must be at least as tall as the band wants to be, or the window would be cut
        // off, most easily at 150 % text.
        EXPECT_GE(entry->height(), band->sizeHint().height());
        {
            // The card is drawn by itself on a transparent ground, so whatever it doesn't paint
            // stays clear. This has to happen before Space replaces the card with the page.
            QImage crop(entry->size(), QImage::Format_ARGB32_Premultiplied);
            crop.fill(Qt::transparent);
            entry->render(&crop);
            stelvane::testing::saveShot(crop, QString::fromLatin1(look.name) + QStringLiteral("-entry"), entry);
        }

        entry->setFocus(Qt::TabFocusReason);
        QTest::keyClick(entry, Qt::Key_Space);
        settlePluginsPage(clock);
        auto *page = window->findChild<ps::PluginsPage *>();
        ASSERT_TRUE(page);
        ASSERT_TRUE(page->wide());
        auto *pageBand = page->findChild<QWidget *>(QStringLiteral("plugins-band"));
        ASSERT_TRUE(pageBand);
        auto *line = pageBand->findChild<QLabel *>(QStringLiteral("plugins-band-line"));
        ASSERT_TRUE(line);
        EXPECT_EQ(line->text(), ps::PluginsRules::pluginsLine());
        auto *count = pageBand->findChild<QLabel *>(QStringLiteral("plugins-band-count"));
        ASSERT_TRUE(count);
        EXPECT_EQ(count->text(), counted);
        EXPECT_GT(count->mapTo(pageBand, QPoint()).y(), line->mapTo(pageBand, QPoint()).y());
        // Wide: eight 36-pixel tiles from the start side, 4 pixels apart, on one row.
        const auto tiles = windowBandTiles(pageBand);
        ASSERT_EQ(tiles.size(), 8);
        QList<QWidget *> fromStart = tiles;
        // Turns the left-to-right list into reading order, so that index 0 is the tile at the
        // start side in both directions.
        if (look.rtl)
            std::reverse(fromStart.begin(), fromStart.end());
        for (int i = 0; i < fromStart.size(); ++i) {
            const QRect r(fromStart[i]->mapTo(pageBand, QPoint()), fromStart[i]->size());
            EXPECT_EQ(r.y(), QRect(fromStart[0]->mapTo(pageBand, QPoint()), fromStart[0]->size()).y());
            if (i > 0) {
                const QRect before(fromStart[i - 1]->mapTo(pageBand, QPoint()), fromStart[i - 1]->size());
                // QRect::right() is the last pixel inside, hence the extra 1. A 36-pixel tile at x
                // 10 ends at 45; with the next at 50 the gap is 50 - 45 - 1 = 4. Right to left,
                // the earlier tile is the one further right, so the two change places.
                EXPECT_EQ(look.rtl ? before.left() - r.right() - 1 : r.left() - before.right() - 1, 4) << i;
            }
        }
        // Equal gaps alone would also hold for a row pushed to the wrong end, so the first tile
        // must lie at least partly in the half where reading starts.
        const QRect first(fromStart[0]->mapTo(pageBand, QPoint()), fromStart[0]->size());
        if (look.rtl)
            EXPECT_GT(first.right(), pageBand->width() / 2);
        else
            EXPECT_LT(first.left(), pageBand->width() / 2);
        // The page's own title bar closes it: the band's has no button.
        auto *bar = pageBand->findChild<brisomar::TitleBar *>();
        ASSERT_TRUE(bar);
        EXPECT_FALSE(bar->closeButton());
        shot.saveAndClose(window, look.name);
    }
}

TEST(PluginsPageGallery, LightDarkLargeRightToLeftLongAndEmpty) {
    // One picture. open is the id of the plug-in whose detail is shown and search is the text to
    // look for; both are read without a null check, so a row leaves them empty. look and scrollTo
    // may be null, and rows that don't need them simply end early.
    struct Shot {
        const char *name;
        const char *theme;
        double ratio;
        int textPercent;
        bool rtl;
        QSize size;
        const char *open;
        const char *search;
        bool longContent;
        const char *look = nullptr;
        const char *scrollTo = nullptr; // a part of the open detail brought into view
    };
    // A row with scrollTo has to open a plug-in too, since the part belongs to an open detail. A
    // row that opens longplugin has to ask for long content, because the rig has no such plug-in
    // otherwise; an id that isn't found opens nothing, and the picture is saved all the same.
    const Shot shots[] = {
        {"plugins-page-translate-pane-light-150", "light", 1, 150, false, {1400, 800}, "translate", "", false, nullptr,
         "plugins-detail-preview"},
        {"plugins-page-translate-pane-dialup", "light", 1, 100, false, {1400, 800}, "translate", "", false, "dialup",
         "plugins-detail-preview"},
        {"plugins-page-translate-narrow-dark-rtl-2x", "dark", 2, 100, true, {520, 800}, "translate", "", false, nullptr,
         "plugins-detail-preview"},
        {"plugins-page-translate-settings-light", "light", 1, 100, false, {1400, 800}, "translate", "", false, nullptr,
         "translate-not-here"},
        {"plugins-page-translate-settings-dark-rtl-2x-150", "dark", 2, 150, true, {1400, 800}, "translate", "", false,
         nullptr, "translate-not-here"},
        {"plugins-page-translate-settings-dialup", "light", 1, 100, false, {1400, 800}, "translate", "", false, "dialup",
         "translate-not-here"},
        {"plugins-page-dialup-pane-light", "light", 1, 100, false, {1400, 800}, "codes", "", false, "dialup"},
        {"plugins-page-dialup-dark-rtl-150", "dark", 1, 150, true, {1280, 800}, "", "", true, "dialup"},
        {"plugins-page-light", "light", 1, 100, false, {1280, 800}, "", "", false},
        {"plugins-page-tall-dark-rtl", "dark", 1, 100, true, {1280, 1500}, "", "", true},
        {"plugins-page-tall-narrow-light-150", "light", 1, 150, false, {560, 1600}, "", "", true},
        {"plugins-page-dark-2x", "dark", 2, 100, false, {1280, 800}, "", "", false},
        {"plugins-page-light-150", "light", 1, 150, false, {1280, 800}, "", "", false},
        {"plugins-page-pane-light", "light", 1, 100, false, {1400, 800}, "codes", "", false},
        {"plugins-page-pane-dark-rtl", "dark", 1, 100, true, {1400, 800}, "translate", "", false},
        {"plugins-page-long-pane-light-150", "light", 1, 150, false, {1400, 800}, "longplugin", "", true},
        {"plugins-page-long-dark-rtl-2x", "dark", 2, 100, true, {1280, 800}, "", "", true},
        {"plugins-page-empty-search-dark", "dark", 1, 100, false, {1280, 800}, "", "zzzz", false},
        {"plugins-page-narrow-light", "light", 1, 100, false, {520, 800}, "", "", false},
        {"plugins-page-narrow-detail-dark-rtl", "dark", 1, 100, true, {520, 800}, "codes", "", false},
    };
    // Made once for all pictures and declared outside the loop, so it outlives each host that is
    // given its services.
    client_gallery::WindowServices real;
    for (const Shot &s : shots) {
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, s.size});
        stelvane::FakeClock &clock = shot.clock;
        shot.keys.attach(&shot.state);
        PluginsRig rig(&shot.state, s.longContent);
        // Some plug-ins are added and the rest are left as they are, so the pictures show cards in
        // both states. The long one is in the list only for rows with long content; elsewhere its
        // id matches nothing.
        for (const auto &p : rig.registry.plugins()) {
            if (p->id() == u"codes" || p->id() == u"spam" || p->id() == u"longplugin")
                rig.registry.setOn(*p, rig.store, true);
        }
        ss::SettingsServices services;
        services.state = &shot.state;
        services.keys = &shot.keys;
        services.contributed = [&] { return QList<ss::SettingsSection>{ps::pluginsSection(rig.inputs())}; };
        ClientHost host(services, nullptr, real.services());
        QWidget *window = host.open();
        window->setLayoutDirection(s.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        window->resize(s.size);
        if (s.look) {
            auto *root = dynamic_cast<RovorirAdezizariApp *>(window);
            if (!root)
                root = window->findChild<RovorirAdezizariApp *>();
            ASSERT_TRUE(root) << s.name;
            // Only rows that name a preset come here; the others keep the look that the shot set
            // up.
            client_gallery::keepRootAttrs(root->theme(), shot.state, {{QStringLiteral("theme-preset"), QString::fromLatin1(s.look)}});
        }
        settlePluginsPage(clock);
        ps::PluginsPage *page = openPlugins(host, clock, window);
        ASSERT_TRUE(page) << s.name;
        if (*s.search)
            page->setSearch(QString::fromUtf8(s.search));
        if (*s.open) {
            for (const auto &p : page->every()) {
                if (p->id() == QString::fromUtf8(s.open))
                    page->openPlugin(p);
            }
        }
        settlePluginsPage(clock);
        if (s.scrollTo) {
            // Hidden widgets of the same name are passed over, since scrolling to one would show
            // nothing. If several are visible, the last one found is used.
            QWidget *part = nullptr;
            for (auto *w : window->findChildren<QWidget *>(QString::fromLatin1(s.scrollTo)))
                if (w->isVisible())
                    part = w;
            ASSERT_TRUE(part) << s.name;
            // Climbs to the nearest scroll area around the part and scrolls only that one, with 40
            // pixels kept free above and below. If there is none, nothing moves and the picture is
            // taken as it is.
            for (QWidget *up = part->parentWidget(); up; up = up->parentWidget()) {
                if (auto *area = qobject_cast<QScrollArea *>(up)) {
                    area->ensureWidgetVisible(part, 0, 40);
                    break;
                }
            }
            settlePluginsPage(clock);
        }
        shot.saveAndClose(window, s.name);
    }
}

// A made-up screenshot: a ground, a bar and a few rows.
QByteArray galleryShot(int w, int h, QColor ground) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(ground);
    QPainter p(&image);
    p.fillRect(0, 0, w, h / 8, ground.darker(140));
    for (int i = 0; i < 5; ++i)
        p.fillRect(w / 12, h / 4 + i * h / 9, w * (5 + i % 3) / 10, h / 20, QColor(255, 255, 255, 200));
    // The painter has to let go of the image before it is saved.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Shows the strip alone on a bare page in the settings, with pictures served from memory. Its last
// row has names but no data, to show what is left when nothing can be fetched.
TEST(PluginsPageGallery, ScreenshotsStrip) {
    client_gallery::WindowServices real;
    struct Shot {
        const char *name;
        const char *theme;
        double ratio;
        int textPercent;
        bool rtl;
        int count; // 0: every fetch fails
    };
    const Shot shots[] = {
        {"plugins-shots-light", "light", 1, 100, false, 3},
        {"plugins-shots-dark-2x", "dark", 2, 100, false, 3},
        {"plugins-shots-light-150", "light", 1, 150, false, 3},
        {"plugins-shots-dark-rtl-long", "dark", 1, 100, true, 8},
        {"plugins-shots-none-light", "light", 1, 100, false, 0},
    };
    const QColor grounds[] = {QColor(0x3b6fd6), QColor(0x2f9e6e), QColor(0xc0563a), QColor(0x7a4fc4)};
    for (const Shot &s : shots) {
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, {1100, 700}});
        stelvane::FakeClock &clock = shot.clock;
        shot.keys.attach(&shot.state);
        QHash<QString, QByteArray> store;
        QStringList names;
        // Two names with the 64 characters of a SHA-256 in hex, which is the form the real names
        // below have. The store stays empty, so both fetches come back without data.
        if (s.count == 0)
            names = {QStringLiteral("a").repeated(64), QStringLiteral("b").repeated(64)};
        for (int i = 0; i < s.count; ++i) {
            // Every third picture is upright, the others are wide, and the grounds repeat after
            // four. With eight pictures, number 4 is the same as 0 and number 7 the same as 3,
            // counting from 0.
            const QByteArray png = i % 3 == 2 ? galleryShot(400, 800, grounds[i % 4]) : galleryShot(1280, 720, grounds[i % 4]);
            const QString name = QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex());
            // The name is the hash of the bytes, so equal pictures share one entry: the row with
            // eight names has six entries in the store, and two names appear twice in the list.
            store.insert(name, png);
            names << name;
        }
        ss::SettingsServices services;
        services.state = &shot.state;
        services.keys = &shot.keys;
        ClientHost host(services, nullptr, real.services());
        QWidget *window = host.open();
        window->setLayoutDirection(s.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        window->resize(1100, 700);
        settlePluginsPage(clock);
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("shots-gallery"));
        auto *col = new QVBoxLayout(page);
        col->setContentsMargins(24, 24, 24, 24);
        auto *title = new QLabel(QStringLiteral("How it looks"));
        title->setObjectName(QStringLiteral("shots-gallery-title"));
        col->addWidget(title);
        // The reader keeps its own copy of the store, so it doesn't depend on the loop's variable.
        // A name it doesn't know gives nullopt instead of an exception, which is how the row with
        // a count of 0 makes every fetch fail.
        col->addWidget(new ps::ShotsStrip(names, [store](QString name) -> QCoro::Task<std::optional<QByteArray>> {
            if (!store.contains(name))
                co_return std::nullopt;
            co_return store.value(name);
        }));
        // Takes up the spare height, so the title and the strip stay together at the top.
        col->addStretch(1);
        host.shell()->show(page, {.section = std::nullopt, .showing = QStringLiteral("settings"), .thread = std::nullopt});
        settlePluginsPage(clock);
        // Saved and closed inside the loop, while the host, services and shot that the window was
        // built on still exist.
        shot.saveAndClose(window, s.name);
    }
}

} // namespace
} // namespace stelvane::admin
