// The plug-ins' settings pages through the client's window: each page's lead,
// switch and summary, and a gallery (STELVANE_GALLERY_OUT) in
// light and dark, at 2x, at 150 % text and right to left, with a long name and
// with the plug-in off.
#include "stelvane_admin/client_root.h"
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "brisomar/src/components/switch.h"
#include "quorvel_screens/inbox/network_card.h"
#include "brisomar/src/components/text_field.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/plugins/cards/words_field.h"
#include "quorvel_screens/tests/inbox/chat_fake.h"
#include "quorvel_messaging/plugins/app_store.h"
#include "quorvel_screens/analytics/usage.h"
#include "quorvel_screens/plugins/builtin_plugins.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_screens/settings/plugin_pages.h"
#include "quorvel_screens/settings/settings_tree.h"
#include "quorvel_screens/shell/app_shell.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

namespace ss = quorvel::settings_screens;

// Runs 40 steps of 16 on the fake clock, 640 in all, and pumps frames after each step, so work
// spread over several frames sees time pass bit by bit and not in one jump. The tests call it
// after each change of page and before they look widgets up.
void settlePluginPages(stelvane::FakeClock &clock) {
    for (int i = 0; i < 40; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
    }
    // Qt holds back deleteLater() objects until control returns to an event loop, and these tests
    // run none. Without this, widgets of a page already left could still turn up in findChild().
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Opens a plug-in's page in the shell's pane, as the plug-ins page will: the
// settings list routes "plugin-" ids to that page.
void openPluginPage(ClientHost &host, const QString &id, stelvane::FakeClock &clock) {
    // The settings list is opened and settled first, and the section is then shown over it. The
    // page itself is not settled here, so callers settle again before they look for its widgets.
    host.shell()->settings();
    settlePluginPages(clock);
    host.shell()->show(new ss::SettingsSectionScreen(host.settings(), id, std::nullopt),
                       {.section = id, .showing = QStringLiteral("settings"), .thread = std::nullopt});
}

// A plug-in with a long name, a markup-like tagline and rows of every kind.
class LongNamedPlugin : public quorvel::QuorvelPlugin {
public:
    // Part of several names the tests look up: the page "plugin-longnamed", its row
    // "plugin-longnamed-mine" and the stored key "plugin_longnamed_mine". A change here has to be
    // made in those strings too.
    QString id() const override { return QStringLiteral("longnamed"); }
    // The tags here and in the tagline are searched for letter by letter in SwitchSummaryAndLead,
    // so they must stay as written.
    QString name() const override { return QStringLiteral("<b>Bills</b> and statements from every utility, sorted"); }
    QString tagline() const override { return QStringLiteral("Reads <i>only</i> texts from numbers not in your contacts"); }
    std::optional<quorvel::PluginSettingsPage> settingsPage() const override
    {
        // The summary ignores the preferences it is given, so it reads "Every bill" whatever is
        // stored.
        return quorvel::PluginSettingsPage{QStringLiteral("amber"),
                                           [](const quorvel::PluginPrefs &) { return QStringLiteral("Every bill"); },
                                           QStringLiteral("A lead long enough to wrap over several lines on a narrow page, "
                                                          "so that its layout shows whether the page makes room for it.")};
    }
    QList<quorvel::PluginSetting> settings() const override
    {
        // Neither options nor the words flag is set on this one, which is what sets it apart from
        // the two settings below.
        quorvel::PluginSetting toggle;
        toggle.key = QStringLiteral("quiet");
        toggle.label = QStringLiteral("Quiet bills");
        toggle.hint = QStringLiteral("Switch it on in Stelvane on your phone: it does nothing here.");
        quorvel::PluginSetting choice;
        choice.key = QStringLiteral("when");
        choice.label = QStringLiteral("Remind me");
        choice.options = {{"day", "A day before", ""}, {"week", "A week before", ""}};
        // Names an option by its id, the first string of its entry, and not by the label "A day
        // before".
        choice.defaultOption = QStringLiteral("day");
        quorvel::PluginSetting words;
        // The words test finds this setting's field as "words-mine", built from this key without
        // the plug-in's id.
        words.key = QStringLiteral("mine");
        words.label = QStringLiteral("My billers");
        words.words = true;
        return {toggle, choice, words};
    }
};

// Makes new plug-in objects on each call, so two registries never share one. The list holds 13, a
// number SwitchSummaryAndLead checks, and it must include each plug-in whose page a test or a
// gallery shot opens by id.
QList<std::shared_ptr<quorvel::QuorvelPlugin>> pagedPlugins() {
    return {std::make_shared<quorvel::ActionsPlugin>(), std::make_shared<quorvel::CleanerPlugin>(),
            std::make_shared<quorvel::CodesPlugin>(),   std::make_shared<quorvel::EmbedsPlugin>(),
            std::make_shared<quorvel::HumanCheckPlugin>(), std::make_shared<quorvel::KindsPlugin>(),
            std::make_shared<quorvel::QuietPlugin>(),   std::make_shared<quorvel::RepliesPlugin>(),
            std::make_shared<quorvel::SpamPlugin>(),    std::make_shared<quorvel::StrangersPlugin>(),
            std::make_shared<quorvel::TranslatePlugin>(), std::make_shared<quorvel::VoiceChangerPlugin>(),
            std::make_shared<LongNamedPlugin>()};
}

// Checks the codes page in the window first, then asks the same section for its summary before and
// after its key is stored, and last opens the long-named page to see how its labels treat markup.
TEST(PluginPages, SwitchSummaryAndLead) {
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    quorvel::AppStore store(&state);
    quorvel::PluginRegistry registry(pagedPlugins());
    const auto sections = ss::pluginSections(&registry, &store);
    EXPECT_EQ(sections.size(), 13);
    ss::SettingsServices services;
    services.state = &state;
    services.keys = &keys;
    // Builds the sections anew on each call and holds the registry and store by reference, so both
    // must outlive the host and its window. The list taken above is a separate one, used for the
    // count and the summaries.
    services.contributed = [&] { return ss::pluginSections(&registry, &store); };
    ClientHost host(services);
    QWidget *window = host.open();
    settlePluginPages(clock);
    openPluginPage(host, QStringLiteral("plugin-codes"), clock);
    settlePluginPages(clock);
    auto *lead = window->findChild<quorvel::kit::PaneSection *>(QStringLiteral("plugin-codes-lead"));
    ASSERT_TRUE(lead);
    // One matching label among the lead's children is enough, so the test does not depend on how
    // many labels the lead has or on their order.
    bool leadShown = false;
    for (auto *l : lead->findChildren<QLabel *>())
        leadShown = leadShown || l->text() == u"Sign-in codes in a tab of their own, a tap to copy one.";
    EXPECT_TRUE(leadShown);
    auto *sw = window->findChild<brisomar::BrisomarSwitch *>(QStringLiteral("plugin-codes-switch"));
    ASSERT_TRUE(sw);
    EXPECT_FALSE(sw->value()); // off by default
    quorvel::MemoryStore none;
    const auto codes = *std::find_if(sections.begin(), sections.end(), [](const auto &s) { return s.id == u"plugin-codes"; });
    // Made from the same services as the window, so it reads the same state. The summary is worked
    // out at each call: the one section object gives "Off" now and another text once the state
    // changes.
    ss::SettingsModel model(services);
    // A section without a summary would give an empty string here and fail the comparison.
    EXPECT_EQ(codes.summary(model).value_or("").toStdString(), "Off");
    // Writes the stored key directly, without clicking the switch. No other setting of the plug-in
    // is stored, so the summary expected next is made from its defaults.
    state.set(QStringLiteral("plugin_codes"), QStringLiteral("on"));
    EXPECT_EQ(codes.summary(model).value_or("").toStdString(), "Read when copied · Named by company");

    // A plug-in's own words draw as plain text, markup and all.
    openPluginPage(host, QStringLiteral("plugin-longnamed"), clock);
    settlePluginPages(clock);
    // Counts the labels whose raw text holds one of the tags. text() returns the markup whether or
    // not it is rendered, so the format has to be checked as well: QLabel's default, AutoText,
    // would take such a string for rich text.
    int literal = 0;
    for (auto *l : window->findChildren<QLabel *>()) {
        if (l->text().contains(QStringLiteral("<b>Bills</b>")) || l->text().contains(QStringLiteral("<i>only</i>"))) {
            EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
            ++literal;
        }
    }
    // Keeps the loop from passing with nothing checked: at least two labels, enough for the name
    // and the tagline, must have been found.
    EXPECT_GE(literal, 2);
    // The window goes while the host, registry, store and state are still alive; as locals they
    // are destroyed only when the test returns.
    delete window;
}

// Builds the sections twice from one registry: without a card maker there are none, and with one
// the network gets a page. The rest checks that the card is on that page and where it stands.
TEST(PluginPages, ANetworkPluginsPageOpensWithItsConnectionCard) {
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    quorvel::AppStore store(&state);
    quorvel::inbox_screens_testing::ChatFake bluesky;
    // The first callback answers true each time and the second ignores what it is given, so
    // nothing the page does can change the answer during the test.
    auto plugin = std::make_shared<quorvel::NetworkPlugin>(
        QStringLiteral("bluesky"), QStringLiteral("Bluesky"), [] { return std::optional<bool>(true); }, [](bool) {});
    quorvel::PluginRegistry registry({plugin});
    // Gets the network's bare id, "bluesky", while the page's id is "plugin-netbluesky". Other ids
    // get a null card. It refers to the fake chat, which therefore has to outlive the window.
    const ss::NetworkCard card = [&](const QString &id) -> QWidget * {
        return id == u"bluesky" ? quorvel::inbox_screens::networkPluginCard(bluesky, {}) : nullptr;
    };
    // Without the inbox's card the network has no page.
    EXPECT_TRUE(ss::pluginSections(&registry, &store).isEmpty());
    ss::SettingsServices services;
    services.state = &state;
    services.keys = &keys;
    services.contributed = [&] { return ss::pluginSections(&registry, &store, card); };
    ClientHost host(services);
    QWidget *window = host.open();
    settlePluginPages(clock);
    openPluginPage(host, QStringLiteral("plugin-netbluesky"), clock);
    settlePluginPages(clock);
    auto *row = window->findChild<quorvel::kit::SettingRow *>(QStringLiteral("plugin-connection-bluesky"));
    ASSERT_TRUE(row);
    bool titled = false;
    for (auto *l : row->findChildren<QLabel *>())
        titled = titled || l->text() == u"Signed in"; // ready, with no account name
    EXPECT_TRUE(titled);
    // The card stands above the plug-in's switch.
    auto *lead = window->findChild<QWidget *>(QStringLiteral("plugin-netbluesky-lead"));
    ASSERT_TRUE(lead);
    // The row and the lead may have different parents, so their top left corners are both mapped
    // to the window before they are compared. The smaller y is the higher one.
    EXPECT_LT(row->mapTo(window, QPoint(0, 0)).y(), lead->mapTo(window, QPoint(0, 0)).y());
    delete window;
}

// A words setting is edited in its field: the stored words joined by ", ",
// typed words stored one a line as they are typed, the field keeping its
// focus while the page makes its rows again, and the words there again
// after leaving the page and coming back.
TEST(PluginPages, AWordsSettingIsEditedInItsFieldAndStoredOneALine) {
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    keys.attach(&state);
    quorvel::AppStore store(&state);
    quorvel::PluginRegistry registry(pagedPlugins());
    const QString key = QStringLiteral("plugin_longnamed_mine");
    // Mixes a comma with stray spaces around it, a line break and an empty line. The field must
    // make three words of this: split at commas and line breaks, trimmed, with the empty one
    // dropped.
    state.set(key, QStringLiteral("Gas company ,  Water board\n\nCity power"));
    ss::SettingsServices services;
    services.state = &state;
    services.keys = &keys;
    services.contributed = [&] { return ss::pluginSections(&registry, &store); };
    ClientHost host(services);
    QWidget *window = host.open();
    window->show();
    window->activateWindow();
    // Keyboard focus goes to a widget only in an active window, so without this the focus checks
    // and the typing below could not work.
    QApplication::setActiveWindow(window);
    settlePluginPages(clock);
    // Looks the field up afresh each time and skips hidden ones, since findChildren() returns
    // those too. Null means no words field is on show, which the test relies on after leaving the
    // page.
    const auto fieldShown = [&]() -> quorvel::plugin_cards::WordsField * {
        for (auto *f : window->findChildren<quorvel::plugin_cards::WordsField *>(QStringLiteral("words-mine")))
            if (f->isVisible())
                return f;
        return nullptr;
    };
    openPluginPage(host, QStringLiteral("plugin-longnamed"), clock);
    settlePluginPages(clock);
    quorvel::plugin_cards::WordsField *field = fieldShown();
    ASSERT_TRUE(field);
    // In a stacked row under its label.
    auto *row = window->findChild<quorvel::kit::SettingRow *>(QStringLiteral("plugin-longnamed-mine"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isAncestorOf(field));
    EXPECT_EQ(row->row().layout, quorvel::kit::SettingRowLayout::stacked);
    EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("My billers"));
    QLineEdit *edit = field->input()->lineEdit();
    EXPECT_EQ(edit->text().toStdString(), "Gas company, Water board, City power");
    // Shown as it is stored: nothing written.
    EXPECT_EQ(state.choice(key, {}).toStdString(), "Gas company ,  Water board\n\nCity power");

    edit->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), edit);
    // Puts the cursor after the last word with nothing selected, so the typed keys add to the text
    // and replace none of it.
    edit->end(false);
    // Typed in two pieces with the page settled in between. The first stops after "Phone" and the
    // second carries on the same word, so "Phone line" comes out only if the field kept its text,
    // cursor and focus while the rows were remade.
    for (const QString &typed : {QStringLiteral(", Phone"), QStringLiteral(" line")}) {
        // Sent to whatever has the focus and not to the field directly, so keys would go astray
        // here, as they would for a user, if the focus had moved.
        QTest::keyClicks(QApplication::focusWidget(), typed);
        settlePluginPages(clock);
        // The page made its rows again around the same field, still typed in.
        ASSERT_EQ(fieldShown(), field);
        ASSERT_EQ(QApplication::focusWidget(), edit)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    }
    // The first edit rewrites the whole value: the old comma, spaces and empty line are gone, and
    // each word has a line of its own.
    EXPECT_EQ(state.choice(key, {}).toStdString(), "Gas company\nWater board\nCity power\nPhone line");

    // Away and back: the words as stored, joined again.
    openPluginPage(host, QStringLiteral("plugin-codes"), clock);
    settlePluginPages(clock);
    EXPECT_FALSE(fieldShown());
    openPluginPage(host, QStringLiteral("plugin-longnamed"), clock);
    settlePluginPages(clock);
    ASSERT_TRUE(fieldShown());
    EXPECT_EQ(fieldShown()->input()->lineEdit()->text().toStdString(), "Gas company, Water board, City power, Phone line");
    EXPECT_EQ(state.choice(key, {}).toStdString(), "Gas company\nWater board\nCity power\nPhone line");
    delete window;
    // Delivers deletions still waiting after the window is gone, while the objects the services
    // point to are alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each shot builds a whole client from nothing, opens one page and hands the window over to be
// saved. The loop makes no checks of its own on how a page looks.
TEST(PluginPagesGallery, LightDarkLargeAndRightToLeft) {
    struct Shot {
        const char *name;
        const char *theme;
        double ratio;
        int textPercent;
        bool rtl;
        QSize size;
        // With no characters in it, the shot shows the settings list instead of a plug-in's page.
        const char *section;
        // Applied to all the plug-ins in the registry, not just the one whose page is shown, so
        // the list shots change as a whole.
        bool on;
    };
    // Names are only labels, and the columns decide: "plugins-long-narrow-dark-2x" is also at 150
    // % text, in a window 420 wide.
    const Shot shots[] = {
        {"plugins-codes-light", "light", 1, 100, false, {1100, 720}, "plugin-codes", true},
        {"plugins-codes-dark-2x", "dark", 2, 100, false, {1100, 720}, "plugin-codes", true},
        {"plugins-translate-light-150", "light", 1, 150, false, {1100, 720}, "plugin-translate", true},
        {"plugins-kinds-dark-150", "dark", 1, 150, false, {1100, 720}, "plugin-kinds", false},
        {"plugins-spam-rtl", "light", 1, 100, true, {1100, 720}, "plugin-spam", true},
        {"plugins-long-light", "light", 1, 100, false, {1100, 720}, "plugin-longnamed", true},
        {"plugins-long-dark-rtl-150", "dark", 1, 150, true, {1100, 720}, "plugin-longnamed", true},
        {"plugins-long-narrow-dark-2x", "dark", 2, 150, false, {420, 720}, "plugin-longnamed", true},
        {"plugins-humancheck-light", "light", 1, 100, false, {1100, 720}, "plugin-humancheck", true},
        {"plugins-humancheck-dark-2x", "dark", 2, 100, false, {1100, 720}, "plugin-humancheck", true},
        {"plugins-humancheck-tall-dark", "dark", 1, 100, false, {1100, 1240}, "plugin-humancheck", true},
        {"plugins-humancheck-rtl-150", "light", 1, 150, true, {1100, 720}, "plugin-humancheck", true},
        {"plugins-humancheck-narrow-dark-150", "dark", 1, 150, false, {420, 720}, "plugin-humancheck", false},
        {"plugins-list-light", "light", 1, 100, false, {1100, 720}, "", true},
        {"plugins-list-dark-off", "dark", 1, 100, false, {1100, 720}, "", false},
    };
    for (const Shot &s : shots) {
        // Brings its own clock, state and keys, so settings stored for one shot do not reach the
        // next.
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, s.size});
        stelvane::FakeClock &clock = shot.clock;
        shot.keys.attach(&shot.state);
        quorvel::AppStore store(&shot.state);
        quorvel::PluginRegistry registry(pagedPlugins());
        for (const auto &p : registry.plugins())
            registry.setOn(*p, store, s.on);
        // Words in the dark ones' field, none in the light ones'.
        if (QByteArrayView(s.theme) == "dark") {
            // Stored for every dark shot, whichever page it shows. The third entry is much longer
            // than the others, to try the field with more text than usual.
            shot.state.set(QStringLiteral("plugin_longnamed_mine"),
                           QStringLiteral("Gas company\nWater board\nCity power and light of the northern valleys\nPhone line"));
            shot.state.set(QStringLiteral("plugin_humancheck_net_signal"), QStringLiteral("on"));
            shot.state.set(QStringLiteral("plugin_humancheck_groups"), QStringLiteral("on"));
        }
        ss::SettingsServices services;
        services.state = &shot.state;
        services.keys = &shot.keys;
        services.contributed = [&] { return ss::pluginSections(&registry, &store); };
        ClientHost host(services);
        QWidget *window = host.open();
        // Set before the page is opened, so the page is built in a window that already has its
        // direction. Child widgets take theirs from the window unless they set their own.
        window->setLayoutDirection(s.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        window->resize(s.size);
        settlePluginPages(clock);
        if (*s.section)
            openPluginPage(host, QString::fromUtf8(s.section), clock);
        else
            host.shell()->settings();
        // Serves both branches, as neither opening a page nor opening the list settles by itself.
        settlePluginPages(clock);
        shot.saveAndClose(window, s.name);
    }
}

} // namespace
} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

// The performance strip over the client and its log page, in every look,
// with a long log and with an empty one.
TEST(PluginPagesGallery, ThePerformanceStripAndItsLog) {
    struct Shot {
        const char *name;
        const char *theme;
        double ratio;
        int textPercent;
        bool rtl;
        int lines;
        // Null leaves the look alone. The default lets the rows that need no other look leave this
        // column out.
        const char *look = nullptr;
    };
    const Shot shots[] = {
        {"performance-log-light", "light", 1, 100, false, 6},
        {"performance-log-dark-2x", "dark", 2, 100, false, 6},
        {"performance-log-light-150", "light", 1, 150, false, 6},
        {"performance-log-rtl", "light", 1, 100, true, 6},
        {"performance-log-long-dark", "dark", 1, 100, false, 120},
        {"performance-log-empty-light", "light", 1, 100, false, 0},
        {"performance-log-dialup-light", "light", 1, 100, false, 6, "dialup"},
    };
    for (const Shot &s : shots) {
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, {1000, 640}});
        stelvane::FakeClock &clock = shot.clock;
        shot.keys.attach(&shot.state);
        quorvel::AppStore store(&shot.state);
        quorvel::PluginRegistry registry({std::make_shared<quorvel::PerformancePlugin>()});
        quorvel::AppUsage usage;
        // A fixed time and a fixed memory figure keep the pictures the same from run to run. The
        // memory is in bytes: 412 * 1048576 is 432013312, or 412 MB.
        usage.now = [] { return QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30)); };
        usage.memory = [] { return std::optional<qint64>(412 * 1048576LL); };
        ss::SettingsServices services;
        services.state = &shot.state;
        services.keys = &shot.keys;
        // Here the plug-ins reach the host through these pointers and not through contributed
        // sections. They point at locals of this loop, which are declared before the host and so
        // outlive it.
        ClientServices client;
        client.plugins = &registry;
        client.pluginStore = &store;
        client.usage = &usage;
        ClientHost host(services, nullptr, client);
        QWidget *window = host.open();
        window->setLayoutDirection(s.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        window->resize(1000, 640);
        // Switched on with the window already open. first() is the performance plug-in because the
        // registry holds no other.
        registry.setOn(*registry.plugins().first(), store, true);
        // After the switch, whose settings change would set the look again.
        if (s.look) {
            // The window may be the root itself or only contain it, so both are tried.
            auto *root = dynamic_cast<RovorirAdezizariApp *>(window);
            if (!root)
                root = window->findChild<RovorirAdezizariApp *>();
            ASSERT_TRUE(root) << s.name;
            // Takes all the current attributes, changes one and sets them back together, so the
            // shot's theme and text size are not lost.
            auto attrs = root->theme()->tokens()->attrs();
            attrs.insert(QStringLiteral("theme-preset"), QString::fromLatin1(s.look));
            root->theme()->setAttrs(attrs);
        }
        // Drops whatever was recorded while the window opened and the plug-in was switched on, so
        // the log starts with exactly the lines added below, or with none for the empty shot.
        usage.clear();
        for (int i = 0; i < s.lines; ++i) {
            // Every third line is a spike. With 6 lines, i = 2 and i = 5 give frames of 42 and 45
            // ms, and the others read 400, 401, 403 and 404 MB. With 120 lines there are 40
            // spikes, the last of 159 ms.
            if (i % 3 == 2)
                usage.spike(QStringLiteral("a frame took %1 ms to draw, well over the frame's budget").arg(40 + i));
            else
                usage.log(QStringLiteral("Memory %1 MB, 60 fps").arg(400 + i));
        }
        // Added in every shot, the one with the empty log too. The processor figure runs 0, 17,
        // 34, 51, 68, 85, 12 and so on, which gives an uneven but repeatable curve that stays
        // below 90.
        for (int i = 0; i < 40; ++i)
            usage.addSample({.cpu = double((i * 17) % 90), .memory = 412 * 1048576LL, .frames = 120, .inView = true});
        settlePluginPages(clock);
        // More than one button may have this name, hidden ones included. The last visible one is
        // taken, and the test stops if there is none.
        QAbstractButton *log = nullptr;
        for (auto *b : window->findChildren<QAbstractButton *>(QStringLiteral("perf-Log")))
            if (b->isVisible())
                log = b;
        ASSERT_TRUE(log);
        log->click();
        settlePluginPages(clock);
        shot.saveAndClose(window, s.name);
    }
}

} // namespace
} // namespace stelvane::admin
