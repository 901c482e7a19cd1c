// The circle settings page through the client's real root: opened
// full-window over the shell, each section in light and dark at 2x, at
// 150 % text, right to left and narrow, with long and empty content
// (STELVANE_GALLERY_OUT).
#include "stelvane_admin/client_root.h"
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "brisomar/src/components/field_core.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/segmented_control.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_messaging/plugins/claude_plugin.h"
#include "quorvel_screens/plugins/builtin_plugins.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/reorder_rows.h"
#include "quorvel_screens/circles/settings/circle_settings.h"
#include "quorvel_screens/circles/settings/space_settings_page.h"
#include "quorvel_messaging/circles/blend.h"
#include "quorvel_screens/circles/blend_invite.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using quorvel::Circle;
using quorvel::CircleSpace;
using quorvel::SpaceKind;
namespace cs = quorvel::circle_settings;

// Steps fake time forward 40 times by 16 ms, 640 ms in all, pumping frames and events at each
// step. Time moves first so that the frame and the events after it see the new moment. An
// animation or timer on this clock that needs longer than 640 ms is still under way when this
// returns, so a slower one needs a second call.
void settleCircleSettings(stelvane::FakeClock &clock) {
    for (int i = 0; i < 40; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QCoreApplication::processEvents();
    }
    // processEvents alone does not carry out deleteLater requests made outside a running event
    // loop, so they are sent by hand here. Without this, replaced widgets would linger in the tree
    // and a later findChild could return one of them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A widget on the client's root navigator's first page.
QWidget *settingsContext(QWidget *window) {
    // Falls back to the window itself when there is no navigator or it has no current page, so
    // callers get a usable widget as long as the window is not null.
    auto *nav = window->findChild<stelvane::view::Navigator *>();
    return nav && nav->current() ? nav->current()->page() : window;
}

// Builds a signed circle to show. With full set it has a long name, five spaces, one role and a
// permission override; otherwise just a short name, so spaces[0] and roles()[0] may be used only
// on a full one.
Circle settingsCircle(const crypto::NetKeys &owner, bool full) {
    Circle c;
    // The seed is the same 64 characters for each circle made here. That does not clash, because
    // the tests make a new Circles for each picture and put one circle in it.
    c.seed = QString(64, 'd');
    c.owner = crypto::NetCrypto::hex(owner.publicKey());
    quorvel::CircleManifest m = quorvel::CircleManifest::make(
        {.name = full ? QStringLiteral("The Northern Allotments Tea, Bread and Long Walks Society")
                      : QStringLiteral("Tea house"),
         .owner = c.owner,
         .version = 1});
    if (full) {
        m.hue = QStringLiteral("rose");
        // The grouping is optional: a space made without one keeps an empty section, so the list
        // shows both grouped and ungrouped spaces.
        auto space = [](const QString &name, qint64 order, SpaceKind kind, std::optional<QString> grouping = {}) {
            CircleSpace s = CircleSpace::make(name, order, kind);
            s.section = grouping;
            return s;
        };
        // The positions matter to the tests below: index 0 is General, a voice space, and index 1
        // is the text space with the long name. Put new spaces at the end, or the tests that open
        // spaces[0] and spaces[1] will show something else.
        m.spaces = {space(QStringLiteral("General"), 0, SpaceKind::Voice),
                    space(QStringLiteral("Announcements and notices from the committee, read before posting"), 1,
                          SpaceKind::Text),
                    space(QStringLiteral("Lounge"), 2, SpaceKind::Voice, QStringLiteral("Games")),
                    space(QStringLiteral("قاعة الاجتماعات"), 3, SpaceKind::Text,
                          QStringLiteral("مجموعة النقاش الطويلة جدا")),
                    space(QStringLiteral("Recipes"), 4, SpaceKind::Files)};
        quorvel::CircleRole helpers = quorvel::CircleRole::make(QStringLiteral("Helpers"), QStringLiteral("green"));
        // withRoles returns the new extra instead of changing m, so the result has to be assigned
        // back. The same goes for withOverrides below, which runs on the m that already holds the
        // roles.
        m.extra = m.withRoles({.roles = std::vector<quorvel::CircleRole>{helpers}});
        quorvel::CircleOverride deny;
        deny.deny.add(quorvel::CirclePerm::write);
        m.extra["iw"] = "tea-and-bread";
        // Comes after the spaces are set, because the override is keyed by the id of spaces[0]. It
        // denies the write permission there under the key "@".
        m.extra = m.withOverrides({{m.spaces[0].id, {{QStringLiteral("@"), deny}}}});
    }
    // Empty: the owner's circle with nothing in it yet.
    auto s = std::make_shared<crypto::KeysSigner>(owner);
    // Signing comes last, since a signature covers the manifest as it stands and a later edit
    // would not be covered. The signing is asynchronous: waitFor blocks until it is done, and the
    // lambda holds its own shared_ptr so the signer lives as long as the callback does.
    m = stelvane::testing::waitFor(m.signedBy(s->id(), s->publicKey(), [s](QByteArray b) { return s->sign(b); }));
    c.manifest = m;
    return c;
}

// One way of drawing a picture. The name ends the picture's file name, so two looks in one table
// need different names or their pictures would share one.
struct SettingsLook {
    const char *name;
    const char *theme;
    int textPercent;
    bool rtl;
    QSize size;
};

// The wide looks every gallery here draws.
const SettingsLook kSettingsLooks[] = {
    {"light-2x", "light", 100, false, {1100, 720}},
    {"dark-2x", "dark", 100, false, {1100, 720}},
    {"light-150-2x", "light", 150, false, {1100, 720}},
    {"dark-rtl-2x", "dark", 100, true, {1100, 720}},
};

// The circle put in, with the circles signing as its owner.
std::shared_ptr<crypto::KeysSigner> putOwned(quorvel::Circles &circles, const Circle &club, const crypto::NetKeys &owner) {
    // The circle goes in as it is, so edits to its manifest must be made and signed before this
    // call. Changing the local club afterwards is no way to alter what the pages read.
    quorvel::CirclesTestAccess::put(circles, club);
    auto signer = std::make_shared<crypto::KeysSigner>(owner);
    // The signer is built from the same keys that signed the manifest, so what the circles sign
    // from here on comes from the circle's owner. It is returned because some callers need its id
    // for the owner's entry in the people list.
    quorvel::CirclesTestAccess::signAs(circles, signer);
    return signer;
}

// The next manifest after m, signed by the owner.
quorvel::CircleManifest ownerSigned(const quorvel::CircleManifest &m, const crypto::NetKeys &owner) {
    auto sg = std::make_shared<crypto::KeysSigner>(owner);
    // Edits belong on m before the call: next({}) derives the following manifest from m, and that
    // one is signed. The result is a new value, which the callers store back in club.manifest
    // before putting the circle in.
    return stelvane::testing::waitFor(
        m.next({}).signedBy(sg->id(), sg->publicKey(), [sg](QByteArray b) { return sg->sign(b); }));
}

// The client's window from its host, sized and settled.
QWidget *openedSettingsWindow(ClientHost &host, client_gallery::ClientShot &shot, bool rtl, QSize size) {
    QWidget *window = host.open();
    // Direction and size are set before settling, so the layout they cause is finished when the
    // caller looks for widgets. Child widgets take the direction from the window unless they set
    // their own.
    window->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    window->resize(size);
    settleCircleSettings(shot.clock);
    return window;
}

// What the settings read, over these circles.
cs::CircleSettingsServices settingsServices(quorvel::Circles &circles) {
    cs::CircleSettingsServices s;
    // A plain pointer with no ownership: the circles must outlive the pages that use these
    // services. The tests declare them before the host, so they are destroyed after it.
    s.circles = &circles;
    s.siteHost = QStringLiteral("quorvel.net");
    return s;
}

// Draws 44 pictures. The plain light and dark looks give 14 each: six sections plus the pickers,
// for the long and the empty circle. The large-text and right-to-left looks give 6 each, and the
// narrow one gives 4. Keys, circles and window are made anew for each, so nothing carries over
// from one picture to the next.
TEST(CircleSettingsGallery, EverySectionLightDarkLargeTextRightToLeftNarrowLongAndEmpty) {
    // The four wide looks again, plus a narrow one. It is kept out of kSettingsLooks because the
    // other tests drive the page only in its wide form.
    const SettingsLook looks[] = {
        {"light-2x", "light", 100, false, {1100, 720}},   {"dark-2x", "dark", 100, false, {1100, 720}},
        {"light-150-2x", "light", 150, false, {1100, 720}}, {"dark-rtl-2x", "dark", 100, true, {1100, 720}},
        {"light-narrow-2x", "light", 100, false, {420, 760}},
    };
    const cs::Section sections[] = {cs::Section::overview, cs::Section::spaces, cs::Section::invite,
                                    cs::Section::plugins, cs::Section::automod, cs::Section::paid};
    for (const SettingsLook &look : looks)
        for (const bool full : {true, false})
            for (const cs::Section section : sections)
              for (const bool pickers : {false, true}) {
                // The narrow look is 420 wide and falls below this limit; the others are 1100. It
                // decides whether the test picks a section on the page directly or goes through
                // the sidebar's tabs.
                const bool wide = look.size.width() >= 720;
                // The overview once more, scrolled to its colour and icon pickers.
                if (pickers && (section != cs::Section::overview || !wide))
                    continue;
                // Narrow: the sidebar page once, then the section pages.
                const bool extra = QString::fromUtf8(look.name) != u"light-2x" && QString::fromUtf8(look.name) != u"dark-2x";
                // Looks other than the two plain ones keep only the overview and the spaces
                // section. For the narrow look that leaves the sidebar and one section page.
                if (extra && section != cs::Section::overview && section != cs::Section::spaces)
                    continue;
                // Comes before everything else in the turn, because it supplies the state and keys
                // the host is built on and the clock that settling advances.
                client_gallery::ClientShot shot({look.theme, 2, look.textPercent, look.size});
                const crypto::NetKeys owner = crypto::NetKeys::generate();
                quorvel::Circles circles;
                const Circle club = settingsCircle(owner, full);
                putOwned(circles, club, owner);
                ClientServices services;
                services.circles = &circles;
                ClientHost host(&shot.state, &shot.keys, nullptr, services);
                QWidget *window = openedSettingsWindow(host, shot, look.rtl, look.size);
                cs::CircleSettingsServices s = settingsServices(circles);
                s.ownWallet = [] { return std::optional<QString>(QStringLiteral("0x1111111111111111111111111111111111111111")); };
                // The long circle has Claude, call recordings and the soundboard
                // for everyone.
                quorvel::PluginRegistry registry({std::make_shared<quorvel::ClaudePlugin>(),
                                                  std::make_shared<quorvel::RecordCallPlugin>(),
                                                  std::make_shared<quorvel::SoundboardPlugin>()});
                // The empty circle keeps plugins as settingsServices left it, so its plugins
                // section is drawn without this registry.
                if (full)
                    s.plugins = &registry;
                // The page is told only the circle's seed and looks the circle up in the services,
                // so putOwned must have run first.
                cs::openFull(settingsContext(window), s, club.seed);
                settleCircleSettings(shot.clock);
                auto *page = window->findChild<quorvel::CircleSettingsPage *>();
                // A failed ASSERT leaves the whole test, not just this turn of the loops, so the
                // pictures after it are not drawn either.
                ASSERT_TRUE(page);
                // The default name; the pickers and the narrow sidebar replace it below. The long
                // circle in the narrow look, for example, ends up as
                // circle-settings-sidebar-long-light-narrow-2x.
                QString name = QStringLiteral("circle-settings-%1-%2-%3")
                                   .arg(cs::infoOf(section).name, full ? "long" : "empty", QString::fromUtf8(look.name));
                if (wide) {
                    page->pick(section);
                    settleCircleSettings(shot.clock);
                    if (pickers) {
                        // Climbs from the icon picker to the nearest scroll area around it and
                        // scrolls that one. The page was settled just before, so the picker
                        // already has its final position. If the picker is not found the loop does
                        // not run and the picture shows the unscrolled overview.
                        auto *icons = page->findChild<QWidget *>(QStringLiteral("circle-icon"));
                        for (QWidget *up = icons; up; up = up->parentWidget())
                            if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
                                scroll->ensureWidgetVisible(icons, 0, 0);
                                break;
                            }
                        // Without a name of its own this picture would share one with the plain
                        // overview, which is drawn in the turn before.
                        name = QStringLiteral("circle-settings-overview-pickers-%1-%2")
                                   .arg(full ? "long" : "empty", QString::fromUtf8(look.name));
                        settleCircleSettings(shot.clock);
                    }
                    if (section == cs::Section::invite) {
                        // Calls the row's press handler directly, so the picture shows what
                        // pressing the QR row brings up. If the row is missing, the section is
                        // drawn as it is.
                        if (auto *qr = page->findChild<quorvel::kit::SettingRow *>(QStringLiteral("circle-qr")))
                            qr->row().onPress();
                        settleCircleSettings(shot.clock);
                    }
                } else if (section != cs::Section::overview) {
                    // In the narrow look the section is reached by activating its tab in the
                    // sidebar, found by an object name built from the section's own name. If that
                    // name changes, no tab is found and the picture still shows the sidebar.
                    auto *tab = page->findChild<brisomar::BrisomarPressable *>(QStringLiteral("circle-settings-tab-") +
                                                                              cs::infoOf(section).name + "-press");
                    if (tab)
                        tab->activate();
                    settleCircleSettings(shot.clock);
                } else {
                    name = QStringLiteral("circle-settings-sidebar-%1-%2").arg(full ? "long" : "empty", QString::fromUtf8(look.name));
                }
                // A Tab stop shows its focus.
                if (auto *first = page->findChild<brisomar::BrisomarPressable *>(QStringLiteral("circle-settings-tab-spaces-press")))
                    if (wide && section == cs::Section::spaces)
                        first->setFocus(Qt::TabFocusReason);
                // Settles once more so that a focus given just above is painted before the picture
                // is taken.
                settleCircleSettings(shot.clock);
                shot.saveAndClose(window, name.toUtf8().constData());
            }
}

// The space's rows opened beside the sidebar.
TEST(CircleSettingsGallery, ASpaceOpenedBesideTheSidebar) {
    // Uses the full circle only, because the test opens spaces[0], which the empty one does not
    // have.
    for (const char *theme : {"light", "dark"}) {
        client_gallery::ClientShot shot({theme, 2, 100, {1100, 720}});
        const crypto::NetKeys owner = crypto::NetKeys::generate();
        quorvel::Circles circles;
        const Circle club = settingsCircle(owner, true);
        putOwned(circles, club, owner);
        ClientServices services;
        services.circles = &circles;
        ClientHost host(&shot.state, &shot.keys, nullptr, services);
        QWidget *window = host.open();
        window->resize(1100, 720);
        settleCircleSettings(shot.clock);
        cs::CircleSettingsServices s = settingsServices(circles);
        cs::openFull(settingsContext(window), s, club.seed);
        settleCircleSettings(shot.clock);
        auto *page = window->findChild<quorvel::CircleSettingsPage *>();
        ASSERT_TRUE(page);
        // The section is picked before the space is opened in it. The id comes from the same
        // manifest that was put into the circles, so the page can find the space.
        page->pick(cs::Section::spaces);
        page->open({club.manifest.spaces[0].id, QStringLiteral("space")});
        settleCircleSettings(shot.clock);
        // Shows that the space's own rows are really open. EXPECT lets the test go on, so the
        // picture is saved even when this fails and can be looked at.
        EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("space-slow")));
        shot.saveAndClose(window, (QStringLiteral("circle-settings-space-open-") + theme).toUtf8().constData());
    }
}

// People for the members pictures: the owner, a long name, a right-to-left
// name, someone holding the role.
std::vector<quorvel::CirclePerson> galleryPeople(const QString &ownerId) {
    // The name's hue is the only optional argument; a person made without one keeps an empty
    // nameHue.
    auto person = [](QString id, QString name, bool owner, bool me, std::optional<QString> hue = {}) {
        quorvel::CirclePerson p;
        p.id = std::move(id);
        p.name = std::move(name);
        p.owner = owner;
        p.me = me;
        p.nameHue = std::move(hue);
        return p;
    };
    // Ids and order are both relied on: role assignments in the roles test name p1 and p3, and
    // galleryMembers changes people by index. The green of p1 matches the Helpers role made in
    // settingsCircle.
    return {person(ownerId, QStringLiteral("You"), true, true),
            person(QStringLiteral("p1"), QStringLiteral("Wenceslas Abernathy-Okonkwo the Younger of the Northern Allotments"),
                   false, false, QStringLiteral("green")),
            person(QStringLiteral("p2"), QStringLiteral("نور الهدى"), false, false),
            person(QStringLiteral("p3"), QStringLiteral("Member Mo"), false, false)};
}

// The same, with who is on now and an admin, for the members' tags.
std::vector<quorvel::CirclePerson> galleryMembers(const QString &ownerId) {
    auto people = galleryPeople(ownerId);
    // The indexes follow galleryPeople: 0 is the owner, 2 the right-to-left name, 3 Member Mo.
    // Index 1 is left untouched, and p4 is added with just an id and a name, so untagged rows
    // appear beside tagged ones.
    people[0].here = true;
    people[2].admin = true;
    people[3].here = true;
    quorvel::CirclePerson plain;
    plain.id = QStringLiteral("p4");
    plain.name = QStringLiteral("Quiet Quinn");
    people.push_back(plain);
    return people;
}

// Draws 28 pictures: seven views in each of the four wide looks. The view's name selects the
// people, the section and what is opened in it, and also goes into the file name.
TEST(CircleSettingsGallery, RolesEditorMembersAndToggleInEveryLook) {
    for (const SettingsLook &look : kSettingsLooks)
        for (const char *what : {"roles", "editor", "editor-perms", "members", "members-search", "person", "space-perms"}) {
            client_gallery::ClientShot shot({look.theme, 2, look.textPercent, look.size});
            const crypto::NetKeys owner = crypto::NetKeys::generate();
            quorvel::Circles circles;
            Circle club = settingsCircle(owner, true);
            // A ban to list.
            {
                quorvel::CircleManifest m = club.manifest;
                // The removed id belongs to nobody in the people lists, so the ban does not take a
                // member out of the other pictures.
                m.extra = m.withRemoved(QStringLiteral("0123456789abcdef0123"), false);
                // More roles for the members' chips: a long name, a right-to-left one.
                std::vector<quorvel::CircleRole> roles = m.roles();
                // The new roles follow those already in the manifest, so Helpers stays at index 0,
                // where the editor views look for it. Tea makers becomes 1, the long name 2 and
                // the right-to-left one 3.
                roles.push_back(quorvel::CircleRole::make(QStringLiteral("Tea makers"), QStringLiteral("orange")));
                roles.push_back(quorvel::CircleRole::make(QStringLiteral("Keepers of the long list of everything"),
                                                          QStringLiteral("purple")));
                roles.push_back(quorvel::CircleRole::make(QStringLiteral("مرحبا"), QStringLiteral("none")));
                // p1 gets all four roles and p3 only Tea makers, so the members show a crowded row
                // of chips, a single one and none.
                m.extra = m.withRoles({.roles = roles,
                                       .assignments = std::map<QString, QStringList>{
                                           {QStringLiteral("p1"), {roles[0].id, roles[1].id, roles[2].id, roles[3].id}},
                                           {QStringLiteral("p3"), {roles[1].id}}}});
                // The edits were made on a copy and reach the circle only here, once signed. Ids
                // used below are read from club.manifest after this point.
                club.manifest = ownerSigned(m, owner);
            }
            const auto signer = putOwned(circles, club, owner);
            ClientServices services;
            services.circles = &circles;
            ClientHost host(&shot.state, &shot.keys, nullptr, services);
            QWidget *window = openedSettingsWindow(host, shot, look.rtl, look.size);
            cs::CircleSettingsServices s = settingsServices(circles);
            // The tagged people are used for the members and person views only; members-search
            // matches neither name and starts from the plain four.
            auto people = QString::fromUtf8(what) == u"members" || QString::fromUtf8(what) == u"person"
                              ? galleryMembers(signer->id())
                              : galleryPeople(signer->id());
            if (QString::fromUtf8(what) == u"members-search")
                // Many members: the rows are made as they scroll in.
                for (int i = 0; i < 1000; ++i) {
                    quorvel::CirclePerson p;
                    p.id = QStringLiteral("m%1").arg(i);
                    p.name = QStringLiteral("Member %1").arg(i);
                    people.push_back(p);
                }
            // The lambda holds its own copy of the list, so the 1000 extra members must be added
            // before this line to be seen.
            s.people = [people](const Circle &) { return people; };
            cs::openFull(settingsContext(window), s, club.seed);
            settleCircleSettings(shot.clock);
            auto *page = window->findChild<quorvel::CircleSettingsPage *>();
            ASSERT_TRUE(page);
            const QString w = QString::fromUtf8(what);
            // Read from the signed manifest, so the role the editor opens is one the circles hold:
            // Helpers.
            const QString role = club.manifest.roles()[0].id;
            if (w == u"roles") {
                page->pick(cs::Section::roles);
            } else if (w.startsWith(u"editor")) {
                // The prefix covers both editor and editor-perms. They open the same role, and
                // only the second goes on to switch tabs below.
                page->pick(cs::Section::roles);
                page->open({role, QStringLiteral("role")});
            } else if (w.startsWith(u"members")) {
                page->pick(cs::Section::members);
            } else if (w == u"person") {
                // A member with roles: each role's dot leads its row.
                page->pick(cs::Section::members);
                page->open({QStringLiteral("p1"), QStringLiteral("person")});
            } else {
                page->pick(cs::Section::spaces);
                page->open({club.manifest.spaces[0].id, QStringLiteral("space")});
            }
            settleCircleSettings(shot.clock);
            if (w == u"editor-perms") {
                // The tab control tells the page; pick it as a user would.
                if (auto *tabs = page->findChild<brisomar::BrisomarSegmentedControl *>(QStringLiteral("role-tabs")))
                    if (auto *seg = tabs->segment(1))
                        seg->activate();
                settleCircleSettings(shot.clock);
            }
            if (w == u"members-search")
                if (auto *field = page->findChild<brisomar::BrisomarFieldCore *>(QStringLiteral("circle-members-search"))) {
                    // Typed key by key into the inner line edit, so the field sees real key
                    // events. Apart from case, "mem" begins 1001 of the 1004 names: Member 0 to
                    // Member 999 and Member Mo.
                    QTest::keyClicks(field->lineEdit(), QStringLiteral("mem"));
                    settleCircleSettings(shot.clock);
                }
            if (w == u"space-perms")
                if (auto *seg = page->findChild<brisomar::BrisomarPressable *>(QStringLiteral("perm-inherit")))
                    seg->setFocus(Qt::TabFocusReason);
            // One last settle for all the views, so that the focus set for space-perms is painted
            // too.
            settleCircleSettings(shot.clock);
            shot.saveAndClose(window, QStringLiteral("circle-settings-%1-%2").arg(w, QString::fromUtf8(look.name)).toUtf8().constData());
        }
}

// Draws 16 pictures: four views in each wide look. The two space views push a page of their own;
// the other two go through the circle settings page.
TEST(CircleSettingsGallery, SpaceSettingsPageWelcomeAndARoleDragged) {
    for (const SettingsLook &look : kSettingsLooks)
        for (const char *what : {"space-page", "space-page-long", "welcome", "roles-drag"}) {
            client_gallery::ClientShot shot({look.theme, 2, look.textPercent, look.size});
            const crypto::NetKeys owner = crypto::NetKeys::generate();
            quorvel::Circles circles;
            Circle club = settingsCircle(owner, true);
            {
                // Four roles to drag among; the call of General for admins only.
                quorvel::CircleManifest m = club.manifest;
                // Starts from the one role settingsCircle made. The size is read before each push,
                // so the three new roles take hues 1, 2 and 3, and the remainder keeps the index
                // below 12 if more are added.
                std::vector<quorvel::CircleRole> roles = m.roles();
                for (const char *name : {"Gardeners", "Bakers and long-walk leaders of the Tuesday group", "Guests"})
                    roles.push_back(quorvel::CircleRole::make(QString::fromUtf8(name),
                                                              quorvel::circleHues().at(roles.size() % 12)));
                m.extra = m.withRoles({.roles = roles});
                // Set before signing, so the flag is part of the manifest the owner signs. It
                // touches only General, so space-page shows it and space-page-long, which uses
                // index 1, does not.
                m.spaces[0].extra["adm"] = true;
                club.manifest = ownerSigned(m, owner);
            }
            const auto signer = putOwned(circles, club, owner);
            ClientServices services;
            services.circles = &circles;
            ClientHost host(&shot.state, &shot.keys, nullptr, services);
            QWidget *window = openedSettingsWindow(host, shot, look.rtl, look.size);
            cs::CircleSettingsServices s = settingsServices(circles);
            const QString w = QString::fromUtf8(what);
            if (w.startsWith(u"space-page")) {
                const CircleSpace &space = club.manifest.spaces[w == u"space-page" ? 0 : 1];
                // Pushed straight onto the root navigator's page without opening the circle
                // settings first, so the page is given the seed, the space's id and the services
                // itself.
                quorvel::kit::common::push(settingsContext(window),
                                           new quorvel::SpaceSettingsPage(club.seed, space.id, s));
                settleCircleSettings(shot.clock);
                EXPECT_TRUE(window->findChild<QWidget *>(QStringLiteral("space-settings-head")));
            } else {
                cs::openFull(settingsContext(window), s, club.seed);
                settleCircleSettings(shot.clock);
                auto *page = window->findChild<quorvel::CircleSettingsPage *>();
                ASSERT_TRUE(page);
                page->pick(w == u"welcome" ? cs::Section::welcome : cs::Section::roles);
                settleCircleSettings(shot.clock);
                if (w == u"roles-drag") {
                    auto *list = page->findChild<quorvel::kit::ReorderRows *>(QStringLiteral("circle-roles-list"));
                    ASSERT_TRUE(list);
                    // Positions are measured in heights of the first row, so the drag fits larger
                    // text too. The page has to be settled first, or the row would not have its
                    // final height.
                    const int h = list->rows()[0]->height();
                    list->beginDrag(0, h / 2.0);
                    // Grabs the first row at its middle and pulls it down by 1.4 row heights: with
                    // h at 50, from 25 to 95. The drag is not ended, so the picture shows the row
                    // still held over its neighbours.
                    list->dragTo(h * 1.9);
                    settleCircleSettings(shot.clock);
                }
            }
            shot.saveAndClose(window, QStringLiteral("circle-settings-%1-%2").arg(w, QString::fromUtf8(look.name)).toUtf8().constData());
        }
}

// Draws 12 pictures: three views in each wide look. Only blend-section opens the circle settings;
// the drawer and the link sheet are shown directly over the shell.
TEST(CircleSettingsGallery, TheBlendSectionAndTheInviteDrawer) {
    for (const SettingsLook &look : kSettingsLooks)
        for (const char *what : {"blend-section", "blend-drawer", "blend-link"}) {
            client_gallery::ClientShot shot({look.theme, 2, look.textPercent, look.size});
            const crypto::NetKeys owner = crypto::NetKeys::generate();
            quorvel::Circles circles;
            Circle club = settingsCircle(owner, true);
            {
                // General hosts a blend: one circle in, a friend's invite and a link waiting.
                quorvel::BlendCircle in = quorvel::BlendCircle::invite(QStringLiteral("Book club"));
                in.n = QStringLiteral("The Riverside Book Club and Occasional Poetry Evening");
                in.h = QStringLiteral("amber");
                // Setting j equal to t is what sets this entry apart from the two invites still
                // waiting, whose j stays as invite made it.
                in.j = in.t;
                quorvel::BlendCircle friendInvite = quorvel::BlendCircle::invite(QStringLiteral("Sam"));
                friendInvite.t -= 2LL * 86400000;
                // Must stay last in the list handed to withCircles below, because the blend-link
                // view takes its key from the last entry.
                quorvel::BlendCircle linkInvite = quorvel::BlendCircle::invite({});
                quorvel::CircleManifest m = club.manifest;
                // withBlendHost returns a changed space instead of editing the one it is given, so
                // the result replaces spaces[0] before the manifest is signed.
                m.spaces[0] = quorvel::SpaceBlend::withBlendHost(
                    m.spaces[0], quorvel::BlendHost::fresh().withCircles({in, friendInvite, linkInvite}));
                club.manifest = ownerSigned(m, owner);
            }
            putOwned(circles, club, owner);
            ClientServices services;
            services.circles = &circles;
            ClientHost host(&shot.state, &shot.keys, nullptr, services);
            QWidget *window = openedSettingsWindow(host, shot, look.rtl, look.size);
            cs::CircleSettingsServices s = settingsServices(circles);
            const QString w = QString::fromUtf8(what);
            if (w == u"blend-section") {
                cs::openFull(settingsContext(window), s, club.seed);
                settleCircleSettings(shot.clock);
                auto *page = window->findChild<quorvel::CircleSettingsPage *>();
                ASSERT_TRUE(page);
                page->pick(cs::Section::spaces);
                page->open({club.manifest.spaces[0].id, QStringLiteral("space")});
                settleCircleSettings(shot.clock);
                // Looked up only after settling, since the space's rows have to exist and be laid
                // out before scrolling can bring this section into view.
                auto *section = page->findChild<QWidget *>(QStringLiteral("blend-section"));
                ASSERT_TRUE(section);
                if (auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("circle-settings-scroll")))
                    scroll->ensureWidgetVisible(section, 0, 0);
            } else if (w == u"blend-drawer") {
                quorvel::blend_invite::BlendServices b;
                b.circles = &circles;
                quorvel::blend_invite::showInviteCircle(settingsContext(window), b, club, club.manifest.spaces[0].id);
            } else {
                // The waiting link's sheet, its QR code over the choices.
                const quorvel::CircleSpace &general = club.manifest.spaces[0];
                quorvel::BlendInvite invite;
                invite.space = general.id;
                // hostOf is dereferenced without a check: General was given a blend host above,
                // with three entries. The last of them is the waiting link.
                invite.key = quorvel::SpaceBlend::hostOf(general)->c.back().x;
                invite.hostOwner = club.owner;
                invite.hostName = club.manifest.name;
                invite.name = general.name;
                invite.kind = general.kind;
                // Taken from the shot's fake clock, the same one that settling advances, and not
                // from the real time of day.
                invite.at = shot.clock.nowMs();
                quorvel::blend_invite::BlendServices b;
                b.circles = &circles;
                quorvel::blend_invite::showBlendInviteLink(settingsContext(window), b, invite);
            }
            // The three branches leave their last change unsettled, the scroll, the drawer or the
            // sheet, so this call finishes it before the picture is taken.
            settleCircleSettings(shot.clock);
            shot.saveAndClose(window, QStringLiteral("circle-settings-%1-%2").arg(w, QString::fromUtf8(look.name)).toUtf8().constData());
        }
}

} // namespace
} // namespace stelvane::admin
