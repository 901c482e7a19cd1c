/*
 * Tests the circle settings from their plain rules and words up to whole pages, with fakes where a
 * server would answer. SettingsWorld holds the shared state: a window with a navigator and toasts,
 * a circles service filled through a test door, and the services struct that pages and free
 * functions receive. A test presses a row or runs a coroutine to its end, lets the event loop
 * turn, then reads the held manifest, the last toast or the widgets. The signer set on the service
 * decides the rights, so swapping it turns the owner into a member.
 */
#include "stelvane_base/words.h"
#include "quorvel_screens/circles/settings/circle_settings.h"
#include "quorvel_screens/circles/settings/space_settings_page.h"
#include "quorvel_screens/circles/settings/circle_settings_sidebar.h"
#include "quorvel_screens/circles/circle_face.h"
#include "brisomar/src/tokens/theme_scope.h"

#include "brisomar/src/components/field_core.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/circles/blend.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/circles/slow_mode.h"
#include "quorvel_messaging/plugins/claude_plugin.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_messaging/tests/plugins/plugin_fakes.h"
#include "quorvel_screens/kit/claude_face.h"
#include "brisomar/src/components/switch.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "quorvel_screens/circles/circle_pickers.h"
#include "quorvel_screens/files/file_words.h"
#include "brisomar/src/components/text_field.h"
#include "quorvel_screens/kit/choices.h"
#include "stelvane_base/testing/marked_words.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_view/navigator.h"

#include <QImage>
#include <cmath>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

namespace cs = circle_settings;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;

CircleSpace settingsSpace(const QString &name, qint64 order, SpaceKind kind) { return CircleSpace::make(name, order, kind); }

// "Tea house": three spaces, two roles, owned by owner and signed by them.
Circle teaHouse(const NetKeys &owner, bool sign = true) {
    Circle c;
    // The seed is random for each circle, while the role ids below are fixed at r1 and r2 so that
    // tests can name them. Space ids come from make() and have to be read from the manifest.
    c.seed = NetCrypto::hex(NetCrypto::randomBytes(32));
    c.owner = NetCrypto::hex(owner.publicKey());
    CircleManifest m = CircleManifest::make({.name = QStringLiteral("Tea house"), .owner = c.owner, .version = 1});
    m.spaces = {settingsSpace("General", 0, SpaceKind::Voice), settingsSpace("News", 1, SpaceKind::Text),
                settingsSpace("Recipes", 2, SpaceKind::Files)};
    CircleRole helpers = CircleRole::make("Helpers", "green");
    helpers.id = "r1";
    CircleRole cooks = CircleRole::make("<i>Cooks</i>", "rose");
    cooks.id = "r2";
    // Roles are kept in the manifest's extra data. withRoles gives back a whole new extra, which
    // does nothing until it is assigned.
    m.extra = m.withRoles({.roles = std::vector<CircleRole>{helpers, cooks}});
    c.manifest = m;
    // Signing comes last because a signature covers the manifest as it stands at that moment.
    // Without it the circle still names its owner, but a change to it can't be published, which
    // one of the invite tests relies on.
    if (sign) {
        // The lambda holds the signer by shared pointer, so the key stays alive for as long as the
        // signing task needs it.
        auto s = std::make_shared<KeysSigner>(owner);
        c.manifest = stelvane::testing::waitFor(
            c.manifest.signedBy(s->id(), s->publicKey(), [s](QByteArray b) { return s->sign(b); }));
    }
    return c;
}

// A themed window with a root navigator and toasts over a circles service
// that was never started.
struct SettingsWorld {
    explicit SettingsWorld(QSize size = {1000, 700}) {
        // An empty widget is the navigator's first page. Depth 1 therefore means that no settings
        // are open, depth 2 that the settings page is, and depth 3 that something sits above it.
        first = new QWidget;
        nav = new stelvane::view::Navigator(first);
        toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
        // The minimum size holds the navigator to the width a test asks for, which matters near
        // the limit between the wide and the narrow form.
        nav->setMinimumSize(size);
        ui.window.resize(size + QSize(32, 32));
        s.circles = &circles;
        s.siteHost = QStringLiteral("quorvel.net");
        // Reads the member when called, so a test can fill people after the world is built.
        s.people = [this](const Circle &) { return people; };
        s.copy = [this](const QString &t) { copied << t; };
        // The circle goes straight into the service, with no joining or syncing, and the owner's
        // key becomes the signer. A new world thus starts with the owner's rights.
        CirclesTestAccess::put(circles, club);
        CirclesTestAccess::signAs(circles, std::make_shared<KeysSigner>(owner));
        ui.show();
    }
    // A destructor's body runs before the members are destroyed, so widgets waiting on deleteLater
    // are freed here while the circles and services they use still exist.
    ~SettingsWorld() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Several turns are taken because the work of one turn, such as a rebuild, can queue more for
    // the next.
    void settle(int turns = 12) {
        for (int i = 0; i < turns; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
        // processEvents leaves deferred deletes alone, so they are sent by hand. Without this,
        // findChild could still return a widget that a rebuild has already replaced.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    CircleSettingsPage *page(bool embedded = false) {
        // The page is given the seed and not the circle: it looks the circle up in the service,
        // and so follows later changes to it and its loss.
        auto *p = new CircleSettingsPage(club.seed, s, cs::Section::overview, embedded);
        stelvane::view::Navigator *at = nav;
        // With an instant transition there is no animation to wait for before a test looks at the
        // page.
        at->push(p, stelvane::view::Transition::instant());
        settle();
        return p;
    }
    // No toast reads as an empty string. A test that expects silence first dismisses the old toast
    // and then compares with "".
    QString lastToast() const { return toasts->current() ? toasts->current()->message : QString(); }
    // The service's present copy, which moves on with each saved change, while club stays as it
    // was built. It dereferences the look-up, so it must not be called once the circle has been
    // dropped.
    const Circle &held() const { return *circles.bySeed(club.seed); }

    brisomar::testing::Themed ui;
    // Has to stay above club, whose initialiser signs with this key: members are initialised in
    // the order they are declared.
    NetKeys owner = NetKeys::generate();
    Circle club = teaHouse(owner);
    Circles circles;
    cs::CircleSettingsServices s;
    std::vector<CirclePerson> people;
    QStringList copied;
    QWidget *first = nullptr;
    stelvane::view::Navigator *nav = nullptr;
    brisomar::BrisomarToastProvider *toasts = nullptr;
};

QStringList sectionNames(const std::vector<cs::Section> &list) {
    QStringList out;
    for (cs::Section s : list)
        out << cs::infoOf(s).name;
    return out;
}

TEST(CircleSettingsWords, Counting) {
    // An empty plural means the word plus "s", so 3 with "space" gives "3 spaces". Zero counts as
    // plural too, and a plural that is given is used as it stands: 2 gives "2 people".
    const std::tuple<int, const char *, const char *, const char *> cases[] = {
        {1, "space", "", "1 space"},   {3, "space", "", "3 spaces"},         {0, "role", "", "0 roles"},
        {1, "person", "people", "1 person"}, {2, "person", "people", "2 people"},
    };
    for (const auto &[n, word, plural, said] : cases)
        EXPECT_EQ(cs::count(n, word, plural), said);
}

TEST(CircleSettingsWords, SummaryNamesTheOwnerAndCounts) {
    const NetKeys owner = NetKeys::generate();
    const Circle club = teaHouse(owner, false);
    auto person = [](const char *name, bool isOwner, bool me) {
        CirclePerson p;
        p.id = QString::fromUtf8(name);
        p.name = QString::fromUtf8(name);
        p.owner = isOwner;
        p.me = me;
        return p;
    };
    std::vector<CirclePerson> five{person("You", true, true), person("Ann", false, false), person("Bo", false, false),
                                   person("Cy", false, false), person("Di", false, false)};
    // The sentence turns on the person flagged as owner: "You own" if that one is also me,
    // otherwise their name, and the sentence about the missing key if nobody is the owner. The
    // counts follow in the same shape each time.
    EXPECT_EQ(cs::summaryLine(club, five), "You own this circle. 5 people · 3 spaces · 2 roles");
    Circle small = club;
    // Cuts the circle down to its first space, so that each of the three counts is 1 and shows its
    // singular.
    small.manifest.spaces.resize(1);
    small.manifest.extra = small.manifest.withRoles({.roles = std::vector<CircleRole>{CircleRole::make("A", "blue")}});
    EXPECT_EQ(cs::summaryLine(small, {person("<b>Ann</b>", true, false)}),
              "<b>Ann</b> owns this circle. 1 person · 1 space · 1 role");
    Circle bare;
    bare.manifest.extra = bare.manifest.withRoles({.roles = std::vector<CircleRole>{}});
    EXPECT_EQ(cs::summaryLine(bare, {}),
              "No one can change it: it was made without an owner's key. 0 people · 0 spaces · 0 roles");
}

// The words page gives its words on Enter only: leaving it by Escape keeps
// the old name.
TEST(CircleSettingsWords, TheWordsPageSavesOnEnterNotWhenLeft) {
    SettingsWorld w;
    auto *page = w.page();
    page->resize(1000, 700);
    w.settle();
    // Opens the words page from the rename row, types over the old name and ends with the given
    // key. A failed ASSERT in here leaves the lambda and not the test, as it returns from the
    // function it stands in.
    const auto ask = [&](const char *typed, int key) {
        auto *rename = page->findChild<kit::SettingRow *>("circle-rename");
        ASSERT_TRUE(rename);
        rename->row().onPress();
        w.settle();
        auto *field = w.nav->current()->page()->findChild<brisomar::BrisomarFieldCore *>("circle-words-field");
        ASSERT_TRUE(field);
        QLineEdit *edit = field->lineEdit();
        edit->setFocus();
        // The old name is selected and removed first; otherwise the typed words could be added to
        // "Tea house" instead of taking its place.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key(key));
        w.settle();
        // Escape goes to the page, as a user's key does when the field lets it by.
        if (key == Qt::Key_Escape && w.nav->depth() > 2)
            QTest::keyClick(w.nav->current()->page(), Qt::Key_Escape);
        w.settle();
        // The words page may need some frames to close, so the wait runs until the settings are on
        // top again, for two seconds at the longest.
        stelvane::testing::pumpUntil([&] { return w.nav->depth() == 2; }, 2000);
    };
    ask("Tea room", Qt::Key_Escape);
    EXPECT_EQ(w.nav->depth(), 2) << "back on the settings";
    // The name is watched for 300 milliseconds instead of being read once, since a save that came
    // a little late would slip past a single look.
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return w.held().manifest.name != u"Tea house"; }, 300));
    // The same words are typed again with Enter, so the key is the one difference between the run
    // that saves and the run that doesn't.
    ask("Tea room", Qt::Key_Return);
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return w.held().manifest.name == u"Tea room"; }, 3000));
}

// The overview's colour and icon are the pickers themselves: a press on
// another swatch or icon saves it, a press on the chosen one sends nothing.
TEST(CircleSettingsOverview, ThePickersSaveAnotherHueOrIconAndNothingForTheChosenOne) {
    SettingsWorld w;
    auto *page = w.page();
    page->resize(1000, 700);
    w.settle();
    // Several buttons can carry the same object name, for instance while a replaced copy is still
    // around, so the visible one is sought and clicked at its centre. A plain findChild might
    // return a hidden one.
    const auto tap = [&](const QString &key) {
        brisomar::BrisomarPressable *hit = nullptr;
        for (auto *p : page->findChildren<brisomar::BrisomarPressable *>(key))
            if (p->isVisible())
                hit = p;
        ASSERT_TRUE(hit) << key.toStdString();
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->rect().center());
        w.settle();
    };
    // Both are copied, because the manifest behind held() changes with the saves below.
    const QString hue = w.held().manifest.hue, icon = w.held().manifest.icon;
    // If the circle were cyan to begin with, the later press on cyan would be a press on the
    // chosen hue and save nothing.
    ASSERT_NE(hue, "cyan");
    ASSERT_TRUE(page->findChild<CircleHuePicker *>("circle-hue"));
    ASSERT_TRUE(page->findChild<CircleIconPicker *>("circle-icon"));
    EXPECT_FALSE(page->findChild<kit::ChoiceSheet *>()) << "no sheet between the user and the colours";
    // The version tells whether anything was saved: after a press on the chosen hue and one on the
    // chosen icon it must still be the same.
    const qint64 before = w.held().manifest.version;
    tap("circle-hue-" + hue);
    tap("circle-icon-" + icon);
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return w.held().manifest.version != before; }, 300));
    tap("circle-hue-cyan");
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return w.held().manifest.hue == u"cyan"; }, 3000));
    // Picks an icon that is sure to differ from the present one: "music" if the circle has
    // "rocket", otherwise "rocket".
    const QString other = icon == u"rocket" ? QStringLiteral("music") : QStringLiteral("rocket");
    w.settle();
    tap("circle-icon-" + other);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return w.held().manifest.icon == other; }, 3000));
    // Rebuilt from the new manifest: the chosen marks follow, on the new hue.
    w.settle();
    // The matches are gathered with or, so one visible swatch whose label ends in ", chosen" is
    // enough, whatever hidden copies say.
    bool cyanChosen = false;
    for (auto *p : page->findChildren<brisomar::BrisomarPressable *>("circle-hue-cyan"))
        cyanChosen |= p->isVisible() && p->semanticLabel().endsWith(", chosen");
    EXPECT_TRUE(cyanChosen);
}

TEST(CircleSettingsShown, OwnerSeesNineOthersFollowTheirPermissions) {
    SettingsWorld w;
    EXPECT_TRUE(cs::isOwner(w.s, w.club));
    EXPECT_EQ(sectionNames(cs::shown(w.s, w.club)),
              (QStringList{"overview", "roles", "plugins", "members", "invite", "welcome", "paid", "automod", "spaces"}));
    // A member holds everyone's permissions: invite people, write, talk,
    // share files, ask claude; of the sections only the invites.
    const NetKeys member = NetKeys::generate();
    // The new signer is the whole change: circle and service stay as they were, and the same two
    // calls now answer for a member.
    CirclesTestAccess::signAs(w.circles, std::make_shared<KeysSigner>(member));
    EXPECT_FALSE(cs::isOwner(w.s, w.club));
    EXPECT_EQ(w.club.manifest.everyone(), (CirclePerms{CirclePerm::invite, CirclePerm::write, CirclePerm::voice,
                                                        CirclePerm::files, CirclePerm::claude}));
    EXPECT_EQ(sectionNames(cs::shown(w.s, w.club)), QStringList{"invite"});
    // A circle made without an owner's key has no owner: the owner's own
    // key passes no owner rule there.
    CirclesTestAccess::signAs(w.circles, std::make_shared<KeysSigner>(w.owner));
    // The owner is named in the circle and in its manifest, so both are cleared to make a circle
    // that has none.
    Circle ownerless = w.club;
    ownerless.owner.clear();
    ownerless.manifest.owner.clear();
    EXPECT_FALSE(cs::isOwner(w.s, ownerless));
}

// A target is an id with a kind. An id that isn't found gives no title at all, which a caller can
// tell from an empty one. "@" stands for the role everyone has, and a kind other than role or
// space is looked up among the people: "ann" with "anything" still gives "Ann".
TEST(CircleSettingsShown, OpenTitles) {
    SettingsWorld w;
    CirclePerson ann;
    ann.id = "ann";
    ann.name = "Ann";
    w.people = {ann};
    const struct {
        cs::OpenTarget target;
        std::optional<QString> title;
    } cases[] = {
        {{"@", "role"}, QStringLiteral("@everyone")},
        {{"r2", "role"}, QStringLiteral("<i>Cooks</i>")},
        {{"gone", "role"}, std::nullopt},
        {{w.club.manifest.spaces[1].id, "space"}, QStringLiteral("News")},
        {{"gone", "space"}, std::nullopt},
        {{"ann", "person"}, QStringLiteral("Ann")},
        {{"ann", "anything"}, QStringLiteral("Ann")},
        {{"bo", "person"}, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cs::openTitle(w.s, w.club, c.target), c.title) << c.target.kind.toStdString() << c.target.id.toStdString();
}

TEST(CircleSettingsSpaces, RowsAndSubtitlesFollowKindBlendAndOverrides) {
    const CircleSpace voice = settingsSpace("V", 0, SpaceKind::Voice);
    const CircleSpace text = settingsSpace("T", 1, SpaceKind::Text);
    const CircleSpace files = settingsSpace("F", 2, SpaceKind::Files);
    const CircleSpace open = settingsSpace("O", 3, SpaceKind::Open);
    // Made from the voice space, which has both rows, yet the table expects neither for it. Being
    // a blend host outweighs the kind.
    const CircleSpace host = SpaceBlend::withBlendHost(voice, BlendHost::fresh());
    const struct {
        const char *what;
        CircleSpace space;
        bool readOnly, adminsOnly;
    } rows[] = {{"voice", voice, true, true},  {"text", text, true, false},    {"files", files, false, false},
                {"open", open, true, true},    {"blend host", host, false, false}};
    for (const auto &r : rows) {
        EXPECT_EQ(cs::hasReadOnlyRow(r.space), r.readOnly) << r.what;
        EXPECT_EQ(cs::hasAdminsOnlyRow(r.space), r.adminsOnly) << r.what;
    }
    CircleManifest m;
    CircleRole r1 = CircleRole::make("One", "blue"), r2 = CircleRole::make("Two", "rose");
    r1.id = "r1";
    r2.id = "r2";
    m.extra = m.withRoles({.roles = std::vector<CircleRole>{r1, r2}});
    // A space that is put in a section shows its name after the kind, here "Text · Games".
    CircleSpace grouped = text;
    grouped.section = "Games";
    m.spaces = {voice, grouped, host};
    EXPECT_EQ(cs::spaceSubtitle(m, host), "Chat & voice · Open to blend");
    EXPECT_EQ(cs::spaceSubtitle(m, grouped), "Text · Games");
    CircleOverride deny;
    deny.deny.add(CirclePerm::write);
    m.extra = m.withOverrides({{voice.id, {{"r1", deny}}}});
    EXPECT_EQ(cs::spaceSubtitle(m, voice), "Chat & voice · 1 role changed");
    // "@" counts as a role like the others, so overrides for "@", r1 and r2 read as three roles
    // changed.
    m.extra = m.withOverrides({{voice.id, {{"@", deny}, {"r1", deny}, {"r2", deny}}}});
    EXPECT_EQ(cs::spaceSubtitle(m, voice), "Chat & voice · 3 roles changed");
    // A stored delay that is not one of the twelve reads as off.
    CircleSpace odd = voice;
    odd.extra["slow"] = 7;
    EXPECT_EQ(slowModeOf(odd), 0);
    EXPECT_EQ(slowModeLabel(slowModeOf(odd)), "Off");
}

TEST(CircleSettingsPageLayout, WideFromSevenHundredTwentyNarrowBelow) {
    SettingsWorld w({720, 600});
    auto *page = w.page();
    // The page is resized by itself, since its own width decides the form. 720 is the smallest
    // wide width and 719 the largest narrow one.
    page->resize(720, 600);
    w.settle();
    EXPECT_TRUE(page->wide());
    EXPECT_TRUE(page->findChild<QWidget *>("circle-settings-sidebar"));
    EXPECT_TRUE(page->findChild<QWidget *>("circle-settings-close")) << "full-window pages can be closed";
    page->resize(719, 600);
    w.settle();
    EXPECT_FALSE(page->wide());
    // The object name belongs to the column of the wide form and goes with it. The sidebar widget
    // is looked up by type below, because in the narrow form it fills the page.
    EXPECT_FALSE(page->findChild<QWidget *>("circle-settings-sidebar"));
    EXPECT_TRUE(page->findChild<CircleSettingsSidebar *>()) << "narrow, the sidebar is the page";
    // The name reported for usage keeps the section the page was opened with, though the narrow
    // form shows the list at this point.
    EXPECT_EQ(page->usagePage(), "circle/settings/overview");
}

TEST(CircleSettingsPageLayout, PickingASectionAndOpeningASpace) {
    SettingsWorld w;
    auto *page = w.page(true);
    page->resize(1000, 700);
    w.settle();
    EXPECT_FALSE(page->findChild<QWidget *>("circle-settings-close")) << "embedded: no close control";
    EXPECT_TRUE(page->findChild<QWidget *>("circle-settings-overview"));
    auto *summary = page->findChild<QLabel *>("circle-overview-summary");
    ASSERT_TRUE(summary);
    // The summary goes by the list of people, which is empty in this test, and not by the owner's
    // key in the manifest.
    EXPECT_TRUE(summary->text().startsWith("No one can change it")) << "no person in the list is the owner";
    auto *tab = page->findChild<brisomar::BrisomarPressable *>("circle-settings-tab-spaces-press");
    ASSERT_TRUE(tab);
    tab->activate();
    w.settle();
    EXPECT_EQ(page->section(), cs::Section::spaces);
    const QString general = w.club.manifest.spaces[0].id;
    auto *row = page->findChild<kit::SettingRow *>("circle-settings-space-" + general);
    ASSERT_TRUE(row);
    // A row without an action has an empty onPress. Checking it first gives a clear failure, where
    // calling an empty std::function would throw.
    ASSERT_TRUE(row->row().onPress) << "the owner manages spaces";
    row->row().onPress();
    w.settle();
    EXPECT_TRUE(page->findChild<QWidget *>("circle-settings-open-space-" + general));
    // General is a voice space, a kind that has the admins-only row; a text or files space would
    // not show it.
    EXPECT_TRUE(page->findChild<QWidget *>("space-slow"));
    EXPECT_TRUE(page->findChild<QWidget *>("space-admins-only"));
    // Picking a section clears the open target.
    page->findChild<brisomar::BrisomarPressable *>("circle-settings-tab-invite-press")->activate();
    w.settle();
    // The target has to be cleared with the pick, or the page would go on showing the opened space
    // in place of the invites.
    EXPECT_FALSE(page->target());
    EXPECT_TRUE(page->findChild<QWidget *>("circle-settings-invite"));
    // A space that is gone leaves the section shown, without a word.
    page->open({"gone", "space"});
    w.settle();
    EXPECT_TRUE(page->findChild<QWidget *>("circle-settings-invite"));
    // The welcome section, from the sidebar.
    page->findChild<brisomar::BrisomarPressable *>("circle-settings-tab-welcome-press")->activate();
    w.settle();
    EXPECT_TRUE(page->findChild<QWidget *>("circle-welcome-text"));
    // A space opened from the spaces section ends with "Delete space".
    page->open({general, "space"});
    w.settle();
    EXPECT_TRUE(page->findChild<QWidget *>("space-delete"));
    // The circle left: "You left this circle."
    CirclesTestAccess::drop(w.circles);
    w.settle();
    auto *left = page->findChild<QLabel *>("circle-settings-left");
    ASSERT_TRUE(left);
    EXPECT_EQ(left->text(), "You left this circle.");
}

// A blended space's row in the Spaces section is led by the blend's mark.
// The sidebar's head starts at the list's top inset, space-1, with no gap of
// its own above it.
TEST(CircleSettingsPageLayout, TheSidebarsHeadStartsAtTheListsTopInset) {
    SettingsWorld w;
    auto *page = w.page();
    page->resize(1000, 700);
    w.settle();
    ASSERT_TRUE(page->wide());
    auto *list = page->findChild<QWidget *>("circle-settings-sidebar-inset");
    ASSERT_TRUE(list);
    auto *face = list->findChild<CircleFace *>();
    ASSERT_TRUE(face);
    // The tokens are read at the list itself, so the expected inset comes from the theme that
    // applies there.
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(list);
    ASSERT_TRUE(t);
    // mapTo gives the face's top in the list's own coordinates. The token is rounded because
    // widgets sit on whole pixels while its value may be a fraction.
    EXPECT_EQ(face->mapTo(list, QPoint(0, 0)).y(), int(std::lround(t->space(1))));
}

TEST(CircleSettingsPageLayout, ABlendedSpacesRowIsLedByTheBlendMark) {
    SettingsWorld w;
    // A copy is blended and then put in the service, so w.club keeps its unblended spaces. The ids
    // are read from the copy below.
    Circle blended = w.club;
    BlendGuest guest;
    guest.x = QString(64, 'b');
    guest.ho = stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetKeys::generate().publicKey());
    blended.manifest.spaces[0] = SpaceBlend::withBlendGuest(blended.manifest.spaces[0], guest);
    CirclesTestAccess::replace(w.circles, blended);
    // Puts a plain named widget in place of the real mark, so the test can look for it by name. It
    // has to be set before the page is built, as the page receives w.s in its constructor.
    w.s.blend.kit.blendMark = [](double size) -> QWidget * {
        auto *mark = new QWidget;
        mark->setObjectName(QStringLiteral("kit-blend-mark"));
        mark->setFixedSize(int(size), int(size));
        return mark;
    };
    // Built by hand because w.page() opens on the overview, and this test needs the spaces
    // section.
    auto *page = new CircleSettingsPage(blended.seed, w.s, cs::Section::spaces, false);
    w.nav->push(page, stelvane::view::Transition::instant());
    page->resize(1000, 700);
    w.settle();
    for (const CircleSpace &sp : blended.manifest.spaces) {
        auto *row = page->findChild<kit::SettingRow *>("circle-settings-space-" + sp.id);
        ASSERT_TRUE(row) << sp.name.toStdString();
        const bool isBlended = sp.id == blended.manifest.spaces[0].id;
        // Compares both ways: the blended row must have the mark and the other two must not.
        EXPECT_EQ(row->findChild<QWidget *>("kit-blend-mark") != nullptr, isBlended) << sp.name.toStdString();
    }
}

TEST(CircleSettingsPageLayout, AMemberSeesNoDeleteAndNoSectionWithoutRights) {
    SettingsWorld w;
    // Everyone may do nothing of the sections' permissions.
    Circle bare = w.club;
    bare.manifest.extra["re"] = stelvane::Json::array();
    // The changed circle has the same seed as the one already held, so the old one is dropped
    // before this one is put in.
    CirclesTestAccess::drop(w.circles);
    CirclesTestAccess::put(w.circles, bare);
    // A newly made key matches neither the owner nor anyone with a role, so this signer is left
    // with what everyone may do, which is now nothing.
    CirclesTestAccess::signAs(w.circles, std::make_shared<KeysSigner>(NetKeys::generate()));
    auto *page = w.page();
    page->resize(1000, 700);
    w.settle();
    EXPECT_FALSE(page->findChild<QWidget *>("circle-delete"));
    EXPECT_TRUE(page->findChild<QWidget *>("circle-leave"));
    auto *none = page->findChild<QLabel *>("circle-settings-none-line");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->text(), "Your roles don't let you change this circle's settings.");
}

TEST(CircleSettingsInvites, WordsAreTidiedCheckedAndClaimedOnce) {
    SettingsWorld w;
    std::vector<stelvane::Json> asked;
    // Plays the directory: it notes each request and answers with an empty object, which counts as
    // a yes. The length of asked then tells how many requests went out.
    w.circles.askDirectory = [&asked](stelvane::Json m) -> QCoro::Task<stelvane::Json> {
        asked.push_back(m);
        co_return stelvane::Json::object();
    };
    QPointer<QWidget> context(w.nav);
    stelvane::testing::waitFor(cs::chooseInviteWord(context, w.s, w.club, QStringLiteral("Book Club")));
    // The typed "Book Club" is put in lower case and its space becomes a hyphen before it is
    // claimed and stored.
    EXPECT_EQ(w.held().manifest.inviteWord(), "book-club");
    EXPECT_EQ(w.lastToast(), "quorvel.net/c/book-club is Tea house's now");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["dir"], "word-set");
    // The same word again, in another case and spacing, sends nothing.
    w.toasts->dismiss();
    // Uses the held circle and not w.club, which was built before the claim and has no word.
    // Tidied, "  book club " is "book-club" again, equal to the word already stored.
    stelvane::testing::waitFor(cs::chooseInviteWord(context, w.s, w.held(), QStringLiteral("  book club ")));
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(w.lastToast(), "");
    // Too short, or empty: the rule, nothing stored.
    for (const char *bad : {"", "ab"}) {
        stelvane::testing::waitFor(cs::chooseInviteWord(context, w.s, w.held(), QString::fromUtf8(bad)));
        EXPECT_EQ(w.lastToast(), "A word is 3 to 32 letters, numbers or hyphens.") << bad;
    }
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(w.held().manifest.inviteWord(), "book-club");
    // A directory that fails: its sentence, the old word kept.
    w.circles.askDirectory = [](stelvane::Json) -> QCoro::Task<stelvane::Json> {
        // The co_return after the throw is never reached, but it is what makes this lambda a
        // coroutine. The error is then kept in the task and comes out where the task is awaited,
        // not at the call.
        throw stelvane::UserError(QStringLiteral("The relay didn't answer."));
        co_return stelvane::Json::object();
    };
    stelvane::testing::waitFor(cs::chooseInviteWord(context, w.s, w.held(), QStringLiteral("tea")));
    EXPECT_EQ(w.lastToast(), "The relay didn't answer.");
    EXPECT_EQ(w.held().manifest.inviteWord(), "book-club");
}

TEST(CircleSettingsInvites, ARefusedPublishKeepsTheOldWord) {
    SettingsWorld w;
    // Unsigned, the manifest can't be published.
    Circle unsignedClub = teaHouse(w.owner, false);
    // teaHouse makes a new random seed, so the first circle's seed is copied over; w.held() looks
    // by that one.
    unsignedClub.seed = w.club.seed;
    CirclesTestAccess::drop(w.circles);
    CirclesTestAccess::put(w.circles, unsignedClub);
    QStringList dirs;
    w.circles.askDirectory = [&dirs](stelvane::Json m) -> QCoro::Task<stelvane::Json> {
        dirs << QString::fromStdString(m["dir"].get<std::string>());
        co_return stelvane::Json::object();
    };
    stelvane::testing::waitFor(cs::chooseInviteWord(QPointer<QWidget>(w.nav), w.s, unsignedClub, QStringLiteral("tea-time")));
    EXPECT_EQ(w.lastToast(), "The circle couldn't be changed.");
    // The order shows the steps: the word is claimed, the publish is refused, and the claim is
    // given up. Without the last step the word would stay taken by a circle that doesn't use it.
    EXPECT_EQ(dirs, (QStringList{"word-set", "word-drop"})) << "the new claim is taken back";
    EXPECT_FALSE(w.held().manifest.inviteWord());
}

// A plug-in a circle may run for everyone, on the relay server too.
class RelayBotPlugin : public QuorvelPlugin {
public:
    QString id() const override { return QStringLiteral("relaybot"); }
    QString name() const override { return QStringLiteral("Relay bot"); }
    QString description() const override { return QStringLiteral("Answers in the spaces."); }
    QString icon() const override { return QStringLiteral("bot"); }
    // The circle scope puts the plug-in in the settings list, and the server scope adds the note
    // about the relay server to its subtitle.
    QSet<PluginScope> scopes() const override { return {PluginScope::circle, PluginScope::server}; }
};

// The circle's own plug-ins each have a row: Claude with its mark, another
// with its icon and, running on the relay server, a note that says so; a
// plug-in of the user's own is not listed. Each switch names what it turns
// on for whom, and a change is written or said to have failed.
TEST(CircleSettingsPlugins, EachCirclePluginHasItsRowAndSwitch) {
    SettingsWorld w;
    // This page is built while w.s.plugins is still unset, which must show the empty line instead
    // of failing.
    auto *none = w.page();
    none->pick(cs::Section::plugins);
    w.settle();
    EXPECT_TRUE(none->findChild<QWidget *>("circle-plugins-none")) << "no registry, no circle plug-in";

    PluginRegistry registry({std::make_shared<ClaudePlugin>(), std::make_shared<RelayBotPlugin>(),
                             std::make_shared<plugin_tests::MadePlugin>(QStringLiteral("personal"))});
    // Has to come before the second page is built, as the services are handed over in its
    // constructor.
    w.s.plugins = &registry;
    auto *page = w.page();
    page->resize(1000, 700);
    page->pick(cs::Section::plugins);
    w.settle();
    // The look-ups go through page and not the window, because the first page is still on the
    // navigator and does have the empty line.
    EXPECT_FALSE(page->findChild<QWidget *>("circle-plugins-none"));
    EXPECT_FALSE(page->findChild<QWidget *>("circle-plugin-personal"));
    auto *claude = page->findChild<kit::SettingRow *>("circle-plugin-claude");
    auto *bot = page->findChild<kit::SettingRow *>("circle-plugin-relaybot");
    ASSERT_TRUE(claude && bot);
    EXPECT_TRUE(claude->findChild<kit::ClaudeMark *>());
    EXPECT_EQ(claude->row().title, QStringLiteral("Claude"));
    EXPECT_EQ(claude->row().subtitle, ClaudePlugin().description());
    EXPECT_EQ(bot->row().subtitle,
              QStringLiteral("Answers in the spaces. Runs on the relay server, which then holds the space's key."));
    auto *sw = claude->findChild<brisomar::BrisomarSwitch *>();
    ASSERT_TRUE(sw);
    // The circle has nothing stored for Claude yet, and a plug-in without an entry counts as off.
    EXPECT_FALSE(sw->value());
    EXPECT_EQ(sw->accessibleName(), QStringLiteral("Claude for everyone in Tea house"));
    QTest::mouseClick(sw, Qt::LeftButton);
    // Either end is accepted: the manifest says the plug-in is on, or a toast says the change
    // failed. A switch that does neither runs into the time limit.
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
        return w.held().manifest.pluginOn(QStringLiteral("claude")).value_or(false) ||
               w.lastToast() == QStringLiteral("Couldn't change Claude for the circle");
    })) << w.lastToast().toStdString();
}

// A plug-in that runs for whole circles only, under the given id.
class CircleWidePlugin : public QuorvelPlugin {
public:
    explicit CircleWidePlugin(QString id) : _id(std::move(id)) {}
    QString id() const override { return _id; }
    QString name() const override { return _id; }
    QSet<PluginScope> scopes() const override { return {PluginScope::circle}; }

private:
    QString _id;
};

// Types into the words page once it shows, by keys, and presses Enter.
bool typeIntoWordsPage(SettingsWorld &w, const QString &words) {
    FileWordsPage *page = nullptr;
    // The words page is sought in the whole window because it opens above the settings page. Its
    // opening needs turns of the event loop, so the condition settles a little each time before it
    // looks.
    if (!stelvane::testing::pumpUntil([&] {
            w.settle(2);
            page = w.ui.window.findChild<FileWordsPage *>();
            return page && page->isVisible();
        }))
        return false;
    QLineEdit *edit = page->field()->lineEdit();
    // Selects the old text, so the typed words replace it.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, words);
    QTest::keyClick(edit, Qt::Key_Return);
    w.settle();
    return true;
}

// The recording plug-in's circle settings: where a call recorded here is
// saved, shown while the plug-in is off too; changing the folder keeps the
// space and changing the space keeps the folder, never switching the
// plug-in on. The soundboard row counts the circle's sounds out of 16 and
// opens them for everybody.
TEST(CircleSettingsPlugins, RecordingsPlaceAndTheCircleSoundboard) {
    SettingsWorld w;
    PluginRegistry registry({std::make_shared<CircleWidePlugin>(QStringLiteral("recordcall")),
                             std::make_shared<CircleWidePlugin>(QStringLiteral("soundboard"))});
    w.s.plugins = &registry;
    QStringList opened;
    // Notes which circle the soundboard was opened for instead of opening one.
    w.s.openSoundboard = [&opened](QWidget *, const Circle &c) { opened << c.manifest.name; };
    // Finds the visible row of a name and returns null if there is none. Rows of a page that is
    // being replaced can share the name, so hidden ones are passed over.
    auto rowOn = [&w](const QString &key) -> kit::SettingRow * {
        for (auto *r : w.ui.window.findChildren<kit::SettingRow *>(key))
            if (r->isVisible())
                return r;
        return nullptr;
    };
    auto *page = w.page();
    page->resize(1000, 700);
    page->pick(cs::Section::plugins);
    w.settle();
    auto *group = page->findChild<kit::PaneSection *>("circle-recordings");
    ASSERT_TRUE(group) << "shown while the plug-in is off";
    kit::SettingRow *space = rowOn("recordings-space");
    kit::SettingRow *folder = rowOn("recordings-folder");
    ASSERT_TRUE(space && folder);
    // Nothing is stored yet, so both rows show what would be used by default: the circle's one
    // files space and a folder called "Recordings".
    EXPECT_EQ(space->row().value, "Recipes");
    EXPECT_FALSE(space->row().onPress) << "one files space: nothing to pick, even for the owner";
    EXPECT_EQ(folder->row().value, "Recordings");

    folder->row().onPress();
    // The outer blanks are to be cut and the slash kept, so " Calls/2027 " is stored as
    // "Calls/2027".
    ASSERT_TRUE(typeIntoWordsPage(w, " Calls/2027 "));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        // The map is taken once, so both checks look at the same state. count() comes first
        // because at() throws for a plug-in that has no entry.
        const auto p = w.held().manifest.plugins();
        return p.count("recordcall") && p.at("recordcall").value("folder", "") == "Calls/2027";
    }));
    // Index 2 is Recipes, whose order is 2 after General with 0 and News with 1. Saving the folder
    // has to write down the space in use as well.
    const QString recipes = w.held().manifest.ordered()[2].id;
    EXPECT_EQ(w.held().manifest.plugins().at("recordcall").value("space", ""), recipes.toStdString());
    EXPECT_FALSE(w.held().manifest.pluginOn(QStringLiteral("recordcall")).value_or(false)) << "never switched on";

    // A folder name that cleans to nothing stores nothing.
    page->pick(cs::Section::plugins);
    w.settle();
    // The row is looked up again because the save may have rebuilt the section and deleted the row
    // that the older pointer refers to.
    rowOn("recordings-folder")->row().onPress();
    ASSERT_TRUE(typeIntoWordsPage(w, "/"));
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return w.lastToast() == "That can't be a folder's name"; }))
        << w.lastToast().toStdString();

    // A second files space: the owner picks it, the folder stays.
    {
        QPointer<Circles> c = &w.circles;
        // A copy, since adding a space changes the circle that held() refers to.
        const Circle cur = w.held();
        auto added = c->addSpace(cur, QStringLiteral("Tapes"), stelvane::Json::object(), SpaceKind::Files);
        ASSERT_TRUE(stelvane::testing::waitFor(std::move(added)));
    }
    page->pick(cs::Section::plugins);
    w.settle();
    kit::SettingRow *pick = rowOn("recordings-space");
    // With Recipes and Tapes there are two files spaces to choose from, so the row now has an
    // action.
    ASSERT_TRUE(pick && pick->row().onPress);
    pick->row().onPress();
    kit::ChoiceSheet *sheet = nullptr;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        w.settle(2);
        sheet = w.ui.window.findChild<kit::ChoiceSheet *>();
        return sheet && sheet->isVisible();
    }));
    auto *title = sheet->findChild<QLabel *>("choice-sheet-title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Save recordings in");
    ASSERT_EQ(sheet->rows().size(), 2);
    // Tapes was added last and comes second. value(1) would give null for a short list, which the
    // size check above rules out.
    QWidget *tapes = sheet->rows().value(1);
    QTest::mouseClick(tapes, Qt::LeftButton, {}, tapes->rect().center());
    // Waits until the stored space is no longer Recipes. The folder and the on state are read
    // after that, so they come from the manifest that holds the new choice.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        const auto p = w.held().manifest.plugins();
        return p.count("recordcall") && p.at("recordcall").value("space", "") != recipes.toStdString();
    }));
    EXPECT_EQ(w.held().manifest.plugins().at("recordcall").value("folder", ""), "Calls/2027");
    EXPECT_FALSE(w.held().manifest.pluginOn(QStringLiteral("recordcall")).value_or(false));

    // The soundboard row, for the owner.
    page->pick(cs::Section::plugins);
    w.settle();
    kit::SettingRow *sounds = rowOn("circle-soundboard");
    ASSERT_TRUE(sounds);
    EXPECT_EQ(sounds->row().title, "Its sounds");
    EXPECT_EQ(sounds->row().value, "0 of 16");
    sounds->row().onPress();
    EXPECT_EQ(opened, QStringList{"Tea house"});
}

TEST(CircleSettingsInvites, SectionRowsAndTheQrCode) {
    SettingsWorld w;
    auto *page = w.page();
    page->resize(1000, 700);
    page->pick(cs::Section::invite);
    w.settle();
    EXPECT_TRUE(page->findChild<QWidget *>("circle-word-choose"));
    EXPECT_FALSE(page->findChild<QWidget *>("circle-word-copy"));
    auto *copy = page->findChild<kit::SettingRow *>("circle-copy-link");
    ASSERT_TRUE(copy);
    copy->row().onPress();
    EXPECT_EQ(w.copied, QStringList{w.club.link()});
    EXPECT_EQ(w.lastToast(), "Invite link copied");
    EXPECT_FALSE(page->findChild<QWidget *>("circle-qr-code"));
    // The same row shows and hides the code, and its title names what the next press will do.
    page->findChild<kit::SettingRow *>("circle-qr")->row().onPress();
    w.settle();
    EXPECT_TRUE(page->qrShown());
    EXPECT_TRUE(page->findChild<QWidget *>("circle-qr-code"));
    EXPECT_EQ(page->findChild<kit::SettingRow *>("circle-qr")->row().title, "Hide the QR code");
    // The drawn code reads back, with a standard reader, as the copied link.
    const QString zbar = QStandardPaths::findExecutable("zbarimg");
    // The skip marks the whole test as skipped on a machine without the reader, but the checks
    // above have run by then.
    if (zbar.isEmpty())
        GTEST_SKIP() << "zbarimg is not installed";
    QWidget *code = page->findChild<QWidget *>("circle-qr-code");
    // Drawn at four times the size, so each module of the code covers enough pixels for the
    // reader. The pixel ratio lets the widget paint in its usual coordinates.
    QImage shot(code->size() * 4, QImage::Format_ARGB32);
    shot.setDevicePixelRatio(4);
    // A new QImage holds undefined pixels, so it is filled; white also gives the code a light
    // ground where the widget paints none.
    shot.fill(Qt::white);
    code->render(&shot);
    QTemporaryDir dir;
    const QString png = dir.filePath("qr.png");
    ASSERT_TRUE(shot.save(png));
    QProcess read;
    // --raw prints the content without the name of the code type and -q leaves out the statistics.
    // What is left besides the link is a line end, which trimmed() takes off.
    read.start(zbar, {"--raw", "-q", png});
    ASSERT_TRUE(read.waitForFinished(20000));
    EXPECT_EQ(QString::fromUtf8(read.readAllStandardOutput()).trimmed(), w.club.link());
    EXPECT_TRUE(w.club.link().contains("/join/#c."));
}

TEST(CircleSettingsDelete, ARefusalKeepsTheCircleAndSaysHowManyFailed) {
    SettingsWorld w;
    for (const bool refuse : {true, false}) {
        QStringList removed;
        int leaves = 0;
        // Starts from the steps as they are for the service and replaces the two that would change
        // something. The circle is therefore still there for the second round.
        cs::DeleteSteps steps = cs::DeleteSteps::on(&w.circles);
        steps.removeSpace = [&removed, refuse](Circle, QString space) -> QCoro::Task<bool> {
            removed << space;
            // Fails the second of three removals in the refusing round. The third space is still
            // tried after it, which the order check below confirms.
            co_return !(refuse && removed.size() == 2);
        };
        steps.leave = [&leaves](Circle) -> QCoro::Task<void> {
            ++leaves;
            co_return;
        };
        stelvane::testing::waitFor(cs::deleteWith(QPointer<QWidget>(w.nav), w.s, w.club, steps));
        QStringList order;
        for (const CircleSpace &space : w.club.manifest.ordered())
            order << space.id;
        EXPECT_EQ(removed, order) << "every space is tried in space order";
        if (refuse) {
            EXPECT_EQ(leaves, 0) << "the owner stays while spaces are left for everyone";
            EXPECT_EQ(w.lastToast(), "Couldn't delete 1 of Tea house's spaces");
        } else {
            EXPECT_EQ(leaves, 1);
            EXPECT_EQ(w.lastToast(), "Tea house deleted");
        }
    }
}

TEST(CircleSettingsDelete, ADeletionClosesTheFullWindowPageAndSendsTheShellToItsMessages) {
    SettingsWorld w;
    auto *page = new CircleSettingsPage(w.club.seed, w.s);
    page->setProperty("route", QStringLiteral("circle-settings"));
    w.nav->push(page, stelvane::view::Transition::instant());
    w.settle();
    int toMessages = 0;
    // Set after the page was built and still in force, because deleteWith is given w.s itself.
    // shellShows answers yes, and the shell is then sent to its messages once.
    w.s.shellShows = [](const QWidget *, const QString &) { return true; };
    w.s.shellToMessages = [&toMessages](const QWidget *) { ++toMessages; };
    cs::DeleteSteps steps = cs::DeleteSteps::on(&w.circles);
    steps.removeSpace = [](Circle, QString) -> QCoro::Task<bool> { co_return true; };
    steps.leave = [](Circle) -> QCoro::Task<void> { co_return; };
    // The settings page is the context here, so it is the page that the deletion closes. The
    // QPointer turns null if the page is deleted along the way.
    stelvane::testing::waitFor(cs::deleteWith(QPointer<QWidget>(page), w.s, w.club, steps));
    w.settle();
    EXPECT_EQ(w.nav->depth(), 1) << "the full-window settings page closes";
    EXPECT_EQ(toMessages, 1);
}

TEST(CircleSettingsDelete, TheCircleGoingMeanwhileStopsTheRemovals) {
    SettingsWorld w;
    int tries = 0;
    int leaves = 0;
    cs::DeleteSteps steps = cs::DeleteSteps::on(&w.circles);
    steps.removeSpace = [&](Circle, QString) -> QCoro::Task<bool> {
        ++tries;
        // The circle goes away inside the first removal, which itself reports success. The loop
        // has to look again after each step: of three spaces just one is tried.
        CirclesTestAccess::drop(w.circles);
        co_return true;
    };
    steps.leave = [&leaves](Circle) -> QCoro::Task<void> {
        ++leaves;
        co_return;
    };
    // Calls the removal step by itself, since its result tells a circle that is gone from spaces
    // that were refused. deleteWith would show this as a toast at most.
    const auto out = stelvane::testing::waitFor(cs::removeSpaces(steps, w.club));
    EXPECT_EQ(tries, 1);
    EXPECT_TRUE(out.gone);
    EXPECT_EQ(out.refused, 0);
}

TEST(CircleSettingsKey, ARenewalSaysHowItWentAndAFailureNeverEscapes) {
    SettingsWorld w;
    const struct {
        int outcome; // 1 renewed, 0 refused, -1 throws
        const char *toast;
    } cases[] = {{1, "Tea house has a new key"}, {0, "Couldn't make a new key"}, {-1, "Couldn't make a new key"}};
    for (const auto &c : cases) {
        w.toasts->dismiss();
        const int outcome = c.outcome;
        w.s.renewKeyNow = [outcome](Circle) -> QCoro::Task<bool> {
            // The exception comes out where the task is awaited. renewKey has to catch it and show
            // the same words as for a refusal; otherwise waitFor would bring it into the test.
            if (outcome < 0)
                throw std::runtime_error("the signer is gone");
            co_return outcome == 1;
        };
        stelvane::testing::waitFor(cs::renewKey(QPointer<QWidget>(w.nav), w.s, w.club));
        EXPECT_EQ(w.lastToast(), c.toast) << c.outcome;
    }
    // Gone before the answer: nothing shows.
    w.toasts->dismiss();
    w.s.renewKeyNow = [](Circle) -> QCoro::Task<bool> { co_return true; };
    // A null context stands for a page closed before the answer came. The renewal itself succeeds,
    // but there is nowhere left to show a toast.
    stelvane::testing::waitFor(cs::renewKey(QPointer<QWidget>(), w.s, w.club));
    EXPECT_EQ(w.lastToast(), "");
}

// The renewal's toasts are looked up in the word table by their own words,
// the circle's name filled in after the look-up.
// The plug-in rows' own words are the table's, names put in after.
TEST(CircleSettingsPlugins, TheRowsWordsAreTheTables) {
    // While this lives, words taken from the table come back between marks. It is made before the
    // pages, since they look their words up while they are built.
    stelvane::testing::MarkedWords marked;
    SettingsWorld w;
    PluginRegistry registry({std::make_shared<ClaudePlugin>(), std::make_shared<RelayBotPlugin>(),
                             std::make_shared<CircleWidePlugin>(QStringLiteral("soundboard"))});
    w.s.plugins = &registry;
    auto *page = w.page();
    page->resize(1000, 700);
    page->pick(cs::Section::plugins);
    w.settle();
    auto *claude = page->findChild<kit::SettingRow *>("circle-plugin-claude");
    auto *bot = page->findChild<kit::SettingRow *>("circle-plugin-relaybot");
    auto *sounds = page->findChild<kit::SettingRow *>("circle-soundboard");
    ASSERT_TRUE(claude && bot && sounds);
    // The description is the plug-in's own text and stays unmarked, while the added note is
    // marked. The marks thus show which half went through the table.
    EXPECT_EQ(bot->row().subtitle.toStdString(),
              (RelayBotPlugin().description() +
               QStringLiteral(" \u27E6Runs on the relay server, which then holds the space's key.\u27E7"))
                  .toStdString());
    ASSERT_TRUE(claude->findChild<brisomar::BrisomarSwitch *>());
    // The circle's name stands inside the marks because the sentence is looked up with a
    // placeholder, and the names are filled into the marked result.
    EXPECT_EQ(claude->findChild<brisomar::BrisomarSwitch *>()->accessibleName().toStdString(),
              "\u27E6Claude for everyone in Tea house\u27E7");
    EXPECT_EQ(sounds->row().value.toStdString(), "\u27E60 of 16\u27E7");
}

// The files spaces offered for recordings go by their own names, and the
// sheet's title is looked up once.
TEST(CircleSettingsPlugins, TheRecordingsSpacesAreOfferedAsNamed) {
    stelvane::testing::AskedWords words;
    SettingsWorld w;
    PluginRegistry registry({std::make_shared<CircleWidePlugin>(QStringLiteral("recordcall"))});
    w.s.plugins = &registry;
    {
        QPointer<Circles> c = &w.circles;
        // With a single files space the row can't be pressed, so a second one is added before the
        // page is built.
        auto added = c->addSpace(w.held(), QStringLiteral("Tapes"), stelvane::Json::object(), SpaceKind::Files);
        ASSERT_TRUE(stelvane::testing::waitFor(std::move(added)));
    }
    auto *page = w.page();
    page->resize(1000, 700);
    page->pick(cs::Section::plugins);
    w.settle();
    kit::SettingRow *pick = nullptr;
    for (auto *r : w.ui.window.findChildren<kit::SettingRow *>("recordings-space"))
        if (r->isVisible())
            pick = r;
    ASSERT_TRUE(pick && pick->row().onPress);
    // Forgets what was asked while the page was built, so the count below covers the opening of
    // the sheet alone.
    words.asked.clear();
    pick->row().onPress();
    kit::ChoiceSheet *sheet = nullptr;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        w.settle(2);
        sheet = w.ui.window.findChild<kit::ChoiceSheet *>();
        return sheet && sheet->isVisible();
    }));
    ASSERT_EQ(sheet->rows().size(), 2);
    EXPECT_EQ(words.asked.count(QStringLiteral("Save recordings in")), 1);
    // Space names belong to the users. Looking them up could swap a name for a translation if it
    // happened to match a word in the table.
    EXPECT_FALSE(words.asked.contains(QStringLiteral("Tapes")));
    EXPECT_FALSE(words.asked.contains(QStringLiteral("Recipes")));
}

TEST(CircleSettingsKey, TheToastsComeFromTheWordTable) {
    SettingsWorld w;
    // The table is asked with the placeholder still in the text. "{circle} a une nouvelle clé"
    // comes back, and "Tea house" is put in after that. A look-up with the name already filled in
    // would match neither entry and leave the English words.
    stelvane::words::setTranslator([](const QString &text) {
        if (text == u"{circle} has a new key")
            return QStringLiteral("{circle} a une nouvelle clé");
        if (text == u"Couldn't make a new key")
            return QStringLiteral("Pas de nouvelle clé");
        return text;
    });
    for (const bool renewed : {true, false}) {
        w.toasts->dismiss();
        w.s.renewKeyNow = [renewed](Circle) -> QCoro::Task<bool> { co_return renewed; };
        stelvane::testing::waitFor(cs::renewKey(QPointer<QWidget>(w.nav), w.s, w.club));
        EXPECT_EQ(w.lastToast(), renewed ? QStringLiteral("Tea house a une nouvelle clé") : QStringLiteral("Pas de nouvelle clé"));
    }
    // The translator is shared by the whole process, so it is taken away again for the tests that
    // follow. The checks above are EXPECTs, which don't return early and skip this line.
    stelvane::words::setTranslator({});
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

TEST(SpaceSettings, SectionsByKindThePermissionsPageAndGone) {
    SettingsWorld w;
    // A copy, because the last part of the test drops the circle from the service.
    const auto spaces = w.club.manifest.spaces;
    struct Case {
        int space;
        bool call;
        bool readOnly;
    };
    // General, a voice space, has the call section and the read-only row; News, a text space, has
    // the row alone; Recipes, a files space, has neither.
    for (const Case c : {Case{0, true, true}, Case{1, false, true}, Case{2, false, false}}) {
        auto *page = new SpaceSettingsPage(w.club.seed, spaces[size_t(c.space)].id, w.s);
        w.nav->push(page, stelvane::view::Transition::instant());
        w.settle();
        auto *name = page->findChild<QLabel *>("space-settings-name");
        ASSERT_TRUE(name);
        EXPECT_EQ(name->text(), spaces[size_t(c.space)].name);
        EXPECT_EQ(page->findChild<QWidget *>("space-settings-call") != nullptr, c.call) << c.space;
        auto *chat = page->findChild<QWidget *>("space-settings-chat");
        ASSERT_TRUE(chat);
        EXPECT_TRUE(chat->findChild<QWidget *>("space-slow"));
        EXPECT_EQ(chat->findChild<QWidget *>("space-read-only") != nullptr, c.readOnly) << c.space;
        EXPECT_TRUE(page->findChild<QWidget *>("space-settings-delete")) << "the owner manages spaces";
        // Takes the page off again, so each kind is opened from the same empty start.
        w.nav->maybePop();
        w.settle();
    }
    // "Permissions" pushes the space's permissions, which follow the circle.
    const QString general = spaces[0].id;
    auto *page = new SpaceSettingsPage(w.club.seed, general, w.s);
    w.nav->push(page, stelvane::view::Transition::instant());
    w.settle();
    auto *perms = page->findChild<kit::SettingRow *>("space-settings-perms");
    ASSERT_TRUE(perms);
    perms->row().onPress();
    w.settle();
    // The permissions open as a page of their own, so they are found on top of the navigator and
    // not inside the space's page.
    QWidget *pushed = w.nav->current()->page();
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->objectName(), "space-perms-" + general);
    EXPECT_TRUE(pushed->findChild<QWidget *>("space-perm-role-@"));
    // A member sees no "Delete space", and the permissions still open.
    w.nav->maybePop();
    w.settle();
    CirclesTestAccess::signAs(w.circles, std::make_shared<KeysSigner>(NetKeys::generate()));
    // The signer was swapped through the test door, so the page is told to build itself again and
    // read the new rights. The dropped circle further down needs no such call.
    page->rebuild();
    w.settle();
    EXPECT_FALSE(page->findChild<QWidget *>("space-settings-delete"));
    EXPECT_TRUE(page->findChild<QWidget *>("space-settings-perms"));
    // The circle gone: "This space is gone." under the same title.
    CirclesTestAccess::drop(w.circles);
    w.settle();
    auto *gone = page->findChild<QLabel *>("space-settings-gone");
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->text(), "This space is gone.");
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// Escape leaves the settings from wherever the focus is inside them, as
// their close control does; on a section page above them it leaves that
// page only.
TEST(CircleSettingsEscape, EscapeLeavesTheSettingsAndASectionAboveThemFirst) {
    // One width on each side of the 720 limit, each with a world of its own, so the narrow round
    // doesn't start from the state the wide one leaves.
    for (const QSize size : {QSize(1000, 700), QSize(480, 700)}) {
        SettingsWorld w(size);
        auto *page = w.page();
        ASSERT_EQ(w.nav->depth(), 2);
        QWidget *inside = nullptr;
        // Takes the first visible child that accepts focus, whichever it is, because Escape has to
        // work from inside the page and not just from the page itself.
        for (auto *c : page->findChildren<QWidget *>())
            if (c->isVisible() && c->focusPolicy() != Qt::NoFocus) {
                inside = c;
                break;
            }
        ASSERT_NE(inside, nullptr);
        inside->setFocus(Qt::TabFocusReason);
        if (size.width() < 720) {
            // The narrow settings list their sections; one opened sits above.
            brisomar::BrisomarPressable *section = nullptr;
            // Looks for the first visible row that opens a section. Leave and Delete are passed
            // over because a press on them would start something else.
            for (auto *p : page->findChildren<brisomar::BrisomarPressable *>())
                if (p->objectName().endsWith(QStringLiteral("-press")) && p->isVisible() && !section &&
                    p->semanticLabel() != u"Leave circle" && p->semanticLabel() != u"Delete circle")
                    section = p;
            ASSERT_NE(section, nullptr);
            QTest::mouseClick(section, Qt::LeftButton, {}, section->rect().center());
            w.settle();
            ASSERT_EQ(w.nav->depth(), 3);
            QWidget *top = w.nav->current()->page();
            // QTest sends a key to the widget it is given, so the focused one is sought, as the
            // keyboard would do; the page itself stands in if nothing has focus.
            QTest::keyClick(top->focusWidget() ? top->focusWidget() : top, Qt::Key_Escape);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { w.settle(1); return w.nav->depth() == 2; }, 5000))
                << "the section page goes first";
            // The focus may have moved while the section page was open, so the place for the next
            // Escape is read again.
            inside = page->focusWidget() ? page->focusWidget() : page;
        }
        // This second Escape in the narrow form, and the first in the wide one, takes the settings
        // off and leaves just the empty first page.
        QTest::keyClick(inside, Qt::Key_Escape);
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { w.settle(1); return w.nav->depth() == 1; }, 5000))
            << size.width() << " wide: the settings stay";
    }
}

} // namespace
} // namespace quorvel
