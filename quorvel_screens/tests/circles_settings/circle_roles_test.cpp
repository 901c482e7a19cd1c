/*
 * Builds signed circles in memory, opens their settings pages in a themed window, drives them with
 * clicks, drags and keys, and checks both what the widgets show and what the stored manifest then
 * holds. A few tests skip the window and ask the wording, search and permission helpers directly.
 * The others share RolesWorld, which joins the keys, the circle store, the page services and the
 * navigator. A page finds the circle in the store by its seed, so a changed manifest must be
 * signed again and put there before the page is made. Writes land later and the page may make its
 * widgets anew, so tests settle or poll after an action and look widgets up again by object name.
 */
#include "stelvane_base/words.h"
#include "quorvel_screens/circles/settings/circle_settings.h"

#include "brisomar/src/components/color_tween.h"
#include "brisomar/src/components/field_core.h"
#include "brisomar/src/components/segmented_control.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/recycled_rows.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "quorvel_screens/circles/settings/perm_toggle.h"
#include "quorvel_screens/circles/circle_pickers.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <algorithm>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

namespace cs = circle_settings;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;

// Rank is the place in the vector, the first role being the highest. The ids are fixed as "r0",
// "r1" and so on because the tests find rows by them, as in "circle-role-r1". Names count from 0
// too, so "Role 1" is the second role. Hues go round after twelve: role 12 has the hue of role 0.
std::vector<CircleRole> rolesNamed(int n) {
    std::vector<CircleRole> out;
    for (int i = 0; i < n; ++i) {
        CircleRole r = CircleRole::make(QStringLiteral("Role %1").arg(i), circleHues().at(i % 12));
        r.id = QStringLiteral("r%1").arg(i);
        out.push_back(r);
    }
    return out;
}

// An owner's signed circle of a voice and a text space, with n roles.
Circle rolesCircle(const NetKeys &owner, int n, std::map<QString, QStringList> held = {}) {
    Circle c;
    c.seed = NetCrypto::hex(NetCrypto::randomBytes(32));
    c.owner = NetCrypto::hex(owner.publicKey());
    CircleManifest m = CircleManifest::make({.name = QStringLiteral("Tea house"), .owner = c.owner, .version = 1});
    // The order matters to callers: tests take spaces[1] as the text space "News", and its lack of
    // a talk permission is part of what they check.
    m.spaces = {CircleSpace::make("General", 0, SpaceKind::Voice), CircleSpace::make("News", 1, SpaceKind::Text)};
    // The roles go into the manifest before it is signed, so the signed copy carries them. The
    // held map goes from a person's id to role ids, in whatever order the caller gave them.
    m.extra = m.withRoles({.roles = rolesNamed(n), .assignments = std::move(held)});
    // The signer is shared and captured by value below, so it lives as long as the signing
    // callback does, even if signing ends later than this scope would.
    auto s = std::make_shared<KeysSigner>(owner);
    c.manifest = stelvane::testing::waitFor(m.signedBy(s->id(), s->publicKey(), [s](QByteArray b) { return s->sign(b); }));
    return c;
}

// A window with one circle, signed in as its owner. The services hold pointers into this object,
// so it must stay where it was built. Tests fill people or replace the stored circle after
// construction, and only then open a page.
struct RolesWorld {
    // The club is signed with the owner's keys, so it relies on owner being declared, and so
    // initialised, ahead of club.
    explicit RolesWorld(int roles, std::map<QString, QStringList> held = {}) : club(rolesCircle(owner, roles, std::move(held))) {
        first = new QWidget;
        nav = new stelvane::view::Navigator(first);
        toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
        nav->setMinimumSize(1000, 700);
        ui.window.resize(1032, 732);
        s.circles = &circles;
        // The people are read when the services are asked, not now, which lets a test assign
        // w.people after the world is built but before it pushes a page.
        s.people = [this](const Circle &) { return people; };
        CirclesTestAccess::put(circles, club);
        CirclesTestAccess::signAs(circles, std::make_shared<KeysSigner>(owner));
        ui.show();
    }
    // Widgets waiting in deleteLater are destroyed here, while the circles and people their
    // services point at still exist. Members are torn down only after this body has run.
    ~RolesWorld() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // One pass is not enough, since a frame can post events that lead to another frame, so twelve
    // rounds are run. It is a fixed amount and not a wait for a result: a test that needs a signed
    // write to land polls around it.
    void settle() {
        for (int i = 0; i < 12; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
        // processEvents leaves objects queued by deleteLater alone when called like this, so they
        // are flushed by hand. Without it findChild could still return a widget the page has
        // already replaced.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Opens the settings on the roles section. Tests of the members section build their page
    // themselves with the same push, resize and settle. The instant transition leaves no animation
    // to wait for before the page is looked at.
    CircleSettingsPage *page() {
        auto *p = new CircleSettingsPage(club.seed, s, cs::Section::roles, false);
        nav->push(p, stelvane::view::Transition::instant());
        p->resize(1000, 700);
        settle();
        return p;
    }
    // An empty string stands for no toast at the moment, which is what a test polls on while it
    // waits for one.
    QString lastToast() const { return toasts->current() ? toasts->current()->message : QString(); }
    // Reads the circle as the store has it now, after the page's writes. The club field is only
    // the copy the test built and does not follow them. The circle must be in the store, since the
    // result of the look-up is dereferenced unchecked.
    const Circle &held() const { return *circles.bySeed(club.seed); }

    brisomar::testing::Themed ui;
    // Keep owner above club: members are initialised in the order they are declared, and club is
    // signed with these keys.
    NetKeys owner = NetKeys::generate();
    Circle club;
    Circles circles;
    cs::CircleSettingsServices s;
    std::vector<CirclePerson> people;
    QWidget *first = nullptr;
    stelvane::view::Navigator *nav = nullptr;
    brisomar::BrisomarToastProvider *toasts = nullptr;
};

TEST(CircleRolesWords, RanksPermissionsAndHues) {
    CircleManifest m;
    m.extra = m.withRoles({.roles = rolesNamed(5)});
    // The words come from the place in the ladder, counted from one: r1 has index 1 of five and
    // reads "Role 2 of 5". The top role gets words of its own instead of "Role 1 of 5".
    EXPECT_EQ(cs::rankWords(m, "r0"), "Highest role");
    EXPECT_EQ(cs::rankWords(m, "r1"), "Role 2 of 5");
    EXPECT_EQ(cs::permsWords(CircleManifest().everyone()), "invite people, write, talk, share files, ask claude");
    // An empty set still gets a word, so a sentence built around it does not end in a blank.
    EXPECT_EQ(cs::permsWords({}), "nothing");
    // The hue for a new role follows the number given and goes round after twelve: 12 lands on 0
    // again, and 29 is two rounds of twelve and 5 more.
    EXPECT_EQ(cs::newRoleHue(0), "blue");
    EXPECT_EQ(cs::newRoleHue(12), "blue");
    EXPECT_EQ(cs::newRoleHue(29), "indigo");
}

TEST(CircleRolesWords, SpacePermissionsByKindAndTheirLines) {
    using P = CirclePerm;
    // The comparison is of whole vectors, so the order counts as well as the content. The
    // permission the kind is about comes first, and invite and claude close each list.
    const std::pair<SpaceKind::Id, std::vector<P>> kinds[] = {
        {SpaceKind::Text, {P::write, P::files, P::invite, P::claude}},
        {SpaceKind::Voice, {P::voice, P::write, P::invite, P::claude}},
        {SpaceKind::Open, {P::voice, P::write, P::invite, P::claude}},
        {SpaceKind::Files, {P::files, P::write, P::invite, P::claude}},
    };
    for (const auto &[kind, perms] : kinds)
        EXPECT_EQ(cs::spacePerms(SpaceKind(kind)), perms) << int(kind);
    // The subject is optional: with none the line speaks of the circle alone, with a role's name
    // it ends in "for Helpers". The bool says whether the circle itself allows the permission.
    EXPECT_EQ(cs::spacePermLine(P::write, true, std::nullopt), "Send messages in chat spaces. The circle allows it.");
    EXPECT_EQ(cs::spacePermLine(P::write, false, QStringLiteral("Helpers")),
              "Send messages in chat spaces. The circle doesn't allow it for Helpers.");
}

TEST(CircleRolesWords, ARoleAllowingOutweighsAnotherDenyingInASpace) {
    const NetKeys owner = NetKeys::generate();
    Circle club = rolesCircle(owner, 2);
    // Works on a copy and does not sign it again, since permsIn is asked on the manifest directly
    // and no store or page is involved.
    CircleManifest m = club.manifest;
    const QString space = m.spaces[1].id;
    CircleOverride deny, allow;
    deny.deny.add(CirclePerm::write);
    allow.allow.add(CirclePerm::write);
    m.extra = m.withRoles({.assignments = std::map<QString, QStringList>{{"member", {"r0", "r1"}}}});
    // The key "@" stands for everyone. The member holds r0, which denies, and r1, which allows,
    // and everyone is denied as well, so one allowing role has to win over two denials.
    m.extra = m.withOverrides({{space, {{"@", deny}, {"r0", deny}, {"r1", allow}}}});
    EXPECT_TRUE(m.permsIn("member", space).has(CirclePerm::write));
    // Someone with no roles has only everyone's entry to go by, so here the denial holds. This
    // also shows that r1's allowance does not leak to people without the role.
    EXPECT_FALSE(m.permsIn("stranger", space).has(CirclePerm::write));
}

TEST(CircleRolesWords, MembersSearchByNameOrRole) {
    CircleManifest m;
    // Only b holds a role, and no person's name contains "role 1", so a match on that text can
    // come only from the role.
    m.extra = m.withRoles({.roles = rolesNamed(2), .assignments = std::map<QString, QStringList>{{"b", {"r1"}}}});
    auto person = [](const char *id, const char *name) {
        CirclePerson p;
        p.id = id;
        p.name = name;
        return p;
    };
    const std::vector<CirclePerson> people{person("a", "Member Ann"), person("b", "Bo"), person("c", "Cy")};
    auto ids = [&](const QString &q) {
        QStringList out;
        for (const CirclePerson &p : cs::membersMatching(m, people, q))
            out << p.id;
        return out;
    };
    EXPECT_EQ(ids("mem"), QStringList{"a"});
    // The query is trimmed and its case ignored before it is compared, so "  ROLE 1 " finds the
    // holder of "Role 1".
    EXPECT_EQ(ids("  ROLE 1 "), QStringList{"b"});
    // An empty query filters nothing and keeps the order the people were given in.
    EXPECT_EQ(ids(""), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(ids("zz").isEmpty());
}

TEST(CircleRolesList, NewRoleRowUpToThirtyAndTheLadder) {
    // The two counts stand on either side of the limit: with 29 roles there is room for one more
    // and the row is shown, with 30 it is gone.
    for (const int n : {29, 30}) {
        RolesWorld w(n);
        auto *page = w.page();
        EXPECT_EQ(page->findChild<QWidget *>("circle-role-new") != nullptr, n == 29) << n;
        auto *everyone = page->findChild<kit::SettingRow *>("circle-role-everyone");
        ASSERT_TRUE(everyone);
        EXPECT_EQ(everyone->row().subtitle,
                  "Everyone in the circle, under every role: invite people, write, talk, share files, ask claude");
        auto *first = page->findChild<kit::SettingRow *>("circle-role-r0");
        ASSERT_TRUE(first);
        EXPECT_TRUE(first->row().icon && *first->row().icon == stelvane::icons::lucide::gripVertical)
            << "the owner manages every role";
        // How many hold it: a person mark and the number.
        auto *holders = first->findChild<QWidget *>("role-holders");
        ASSERT_TRUE(holders) << n;
        EXPECT_TRUE(holders->findChild<brisomar::AppIcon *>());
        auto *count = holders->findChild<QLabel *>("role-holders-count");
        ASSERT_TRUE(count);
        // No assignments were passed to the world, so the count is shown as 0 and not left out.
        EXPECT_EQ(count->text(), "0");
    }
}

TEST(CircleRolesList, TheMenuMovesARoleAndOpensTheEditor) {
    RolesWorld w(3);
    auto *page = w.page();
    auto *second = page->findChild<kit::SettingRow *>("circle-role-r1");
    ASSERT_TRUE(second);
    // The row's "More for" button opens its menu with a plain click.
    auto *more = second->findChild<QAbstractButton *>("circle-role-menu-r1");
    // The look-up is made inside the row, so a button of that name elsewhere on the page would not
    // pass.
    ASSERT_TRUE(more);
    EXPECT_EQ(more->accessibleName(), QStringLiteral("More for ") + w.held().manifest.roles()[1].name);
    QTest::mouseClick(more, Qt::LeftButton, {}, more->rect().center());
    w.settle();
    // The menu is a page pushed on the navigator, so it is found as the current page and not among
    // the settings page's children. The cast gives null if something else is on top.
    auto *sheet = qobject_cast<kit::ChoiceSheet *>(w.nav->current()->page());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->rows().size(), 4); // edit, up, down, delete
    sheet->choose(1);                   // move up
    w.settle();
    // The move is stored only after signing, so this waits for the new order. The limit of 50
    // rounds turns a move that never lands into a failed check below instead of a hang.
    for (int i = 0; i < 50 && w.held().manifest.roles()[0].id != "r1"; ++i)
        w.settle();
    EXPECT_EQ(w.held().manifest.roles()[0].id, "r1");
    // A press opens the editor beside the ladder, on its display tab.
    page->findChild<kit::SettingRow *>("circle-role-r1")->row().onPress();
    w.settle();
    EXPECT_TRUE(page->findChild<QWidget *>("role-editor-r1"));
    auto *line = page->findChild<QLabel *>("role-editor-line");
    ASSERT_TRUE(line);
    // The rank is read after the move: r1 began as the second of three and now stands on top.
    // Nobody was given the role, hence 0 people.
    EXPECT_EQ(line->text(), "0 people · Highest role");
    EXPECT_TRUE(page->findChild<QWidget *>("role-rename"));
}

// Drags a role row by its grip, by whole rows (negative is up).
void dragRoleRows(kit::SettingRow *row, int rows) {
    QWidget *grip = row->chip();
    // A fatal assertion returns from this helper only, not from the test that called it; the test
    // goes on and fails at its own checks.
    ASSERT_TRUE(grip);
    const QPoint at = grip->rect().center();
    // The target is in the grip's own coordinates and may lie far outside it. With rows 50 high,
    // for example, -3 moves it 150 up. It takes the rows passed to be as high as the dragged one.
    const QPointF to = QPointF(at) + QPointF(0, rows * row->height());
    QTest::mousePress(grip, Qt::LeftButton, {}, at);
    // Sent by hand so that the left button is among the held buttons, which marks a drag and not a
    // hover. The button that caused the event is none, as is usual for a move.
    QMouseEvent move(QEvent::MouseMove, to, grip->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(grip, &move);
    // Released at the point of the last move, so the drop place is the one the drag had reached.
    QTest::mouseRelease(grip, Qt::LeftButton, {}, to.toPoint());
}

TEST(CircleRolesList, DraggingByTheHandleUnderTheUsersOwnHighestRole) {
    // The owner drags the fourth of five roles to the top.
    {
        RolesWorld w(5);
        auto *page = w.page();
        auto *fourth = page->findChild<kit::SettingRow *>("circle-role-r3");
        ASSERT_TRUE(fourth);
        EXPECT_EQ(fourth->chip()->accessibleName(), "Drag Role 3 to move it");
        // The role with index 3 goes up three rows and lands on index 0.
        dragRoleRows(fourth, -3);
        for (int i = 0; i < 50 && w.held().manifest.roles()[0].id != "r3"; ++i)
            w.settle();
        QStringList order;
        for (const CircleRole &r : w.held().manifest.roles())
            order << r.id;
        // The whole order is compared, so the roles that were passed over must have kept their
        // places among themselves.
        EXPECT_EQ(order, (QStringList{"r3", "r0", "r1", "r2", "r4"}));
    }
    // An admin whose highest role is third: handles from the fourth on, and
    // a drag to the second place is refused with the toast.
    {
        NetKeys manager = NetKeys::generate();
        // The id comes from the manager's keys, since the assignment, the grant and the signer set
        // later must all name the same person.
        const QString id = KeysSigner(manager).id();
        RolesWorld w(6);
        auto owner = std::make_shared<KeysSigner>(w.owner);
        CircleManifest m = w.club.manifest;
        std::vector<CircleRole> roles = m.roles();
        // The manager's right to handle roles comes from the third role, at index 2, which is also
        // the highest they hold. What they may move is judged from that place.
        roles[2].perms = CirclePerms{CirclePerm::roles};
        m.extra = m.withRoles({.roles = roles, .assignments = std::map<QString, QStringList>{{id, {"r2"}}}});
        // An admin is made by the owner's signature over a message naming the owner and that
        // admin, kept in hex under the admin's id. It is added before the manifest is signed, so
        // the signed copy includes it.
        m.adminGrants[id] =
            NetCrypto::hex(stelvane::testing::waitFor(owner->sign(CircleManifest::grantMessage(m.owner, id))));
        w.club.manifest = stelvane::testing::waitFor(
            m.signedBy(owner->id(), owner->publicKey(), [owner](QByteArray b) { return owner->sign(b); }));
        // The constructor has already stored the first version of this circle, so it is dropped
        // before the one with the manager's role and grant is put in.
        CirclesTestAccess::drop(w.circles);
        CirclesTestAccess::put(w.circles, w.club);
        // Must come before the page is made: from here on the signed-in person is the manager, and
        // the grips are checked against the manager's rank instead of the owner's.
        CirclesTestAccess::signAs(w.circles, std::make_shared<KeysSigner>(manager));
        auto *page = w.page();
        // These two rows are the border: r2 is the manager's own highest role and gets no grip, r3
        // directly below it gets one.
        for (const auto &[key, grip] : {std::pair{"circle-role-r2", false}, std::pair{"circle-role-r3", true}}) {
            auto *row = page->findChild<kit::SettingRow *>(key);
            ASSERT_TRUE(row) << key;
            EXPECT_EQ(*row->row().icon == stelvane::icons::lucide::gripVertical, grip) << key;
        }
        // From index 5 up four rows is index 1, above the manager's role at index 2. The dragged
        // row may be moved as such; it is the place that is refused.
        dragRoleRows(page->findChild<kit::SettingRow *>("circle-role-r5"), -4);
        for (int i = 0; i < 50 && w.lastToast().isEmpty(); ++i)
            w.settle();
        EXPECT_EQ(w.lastToast(), "You can only move roles under your own highest role.");
        // The toast alone would not prove that nothing was written, so the stored order is checked
        // too: r1 is still second.
        EXPECT_EQ(w.held().manifest.roles()[1].id, "r1");
    }
}

// The owner and an admin without a coloured role are named in the owner's
// red; an admin's row opens the person menu, on a press only for the owner.
TEST(CircleRolesList, TheOwnerAndAdminsInTheirRedAndTheAdminsPersonMenu) {
    RolesWorld w(1);
    CirclePerson owner;
    owner.id = KeysSigner(w.owner).id();
    owner.name = QStringLiteral("You");
    owner.owner = true;
    owner.me = true;
    CirclePerson ada;
    ada.id = QStringLiteral("ada");
    ada.name = QStringLiteral("Ada");
    ada.admin = true;
    // Set before the page is opened, since the rows are built from what the services return then.
    w.people = {owner, ada};
    auto *page = w.page();
    for (const char *key : {"circle-role-owner", "circle-role-admin-ada"}) {
        auto *row = page->findChild<kit::SettingRow *>(key);
        ASSERT_TRUE(row) << key;
        ASSERT_TRUE(row->row().titleInk) << key;
        // QColor::name() gives lower-case "#rrggbb", so the expected text has to be written that
        // way.
        EXPECT_EQ(row->row().titleInk->name(), QStringLiteral("#e74c3c")) << key;
    }
    auto *adminRow = page->findChild<kit::SettingRow *>("circle-role-admin-ada");
    EXPECT_TRUE(adminRow->row().onMenu);
    // The world is signed in as the owner, the case in which an admin's row takes a press. The
    // null check comes first because the click needs a widget to go to.
    ASSERT_TRUE(adminRow->pressable());
    QTest::mouseClick(adminRow->pressable(), Qt::LeftButton, {}, QPoint(20, 10));
    w.settle();
    auto *sheet = qobject_cast<kit::ChoiceSheet *>(w.nav->current()->page());
    ASSERT_TRUE(sheet) << "the owner's press opens the person menu";
    QStringList labels;
    for (auto *r : sheet->rows())
        labels << r->semanticLabel();
    // Looks for this one choice among the labels and not for the whole list, so other choices can
    // come and go without breaking the test.
    EXPECT_TRUE(labels.contains(QStringLiteral("Remove as admin"))) << labels.join(u'|').toStdString();
}

// A person's page kicks and bans with the person menu's own choices, each
// asking first in the same words.
TEST(CircleSettingsMembers, APersonsPageKicksAndBansAsThePersonMenuDoes) {
    RolesWorld w(1);
    CirclePerson owner;
    owner.id = KeysSigner(w.owner).id();
    owner.name = QStringLiteral("You");
    owner.owner = true;
    owner.me = true;
    CirclePerson ann;
    ann.id = QStringLiteral("ann");
    ann.name = QStringLiteral("Ann");
    w.people = {owner, ann};
    // Built here because page() opens the roles section and this test starts from the members.
    auto *page = new CircleSettingsPage(w.club.seed, w.s, cs::Section::members, false);
    w.nav->push(page, stelvane::view::Transition::instant());
    page->resize(1000, 700);
    w.settle();
    auto *row = page->findChild<kit::SettingRow *>("circle-person-ann");
    ASSERT_TRUE(row && row->pressable());
    QTest::mouseClick(row->pressable(), Qt::LeftButton, {}, QPoint(20, 10));
    w.settle();
    struct Case {
        const char *key, *title, *detail, *question;
    };
    const Case cases[] = {
        {"person-kick", "Kick from Tea house", "They leave now, and can come back if invited again",
         "Kick Ann from Tea house? They leave now, and can come back if someone invites them again."},
        {"person-ban", "Ban from Tea house", "They leave and can't come back; nobody here hears them",
         "Ban Ann from Tea house? They leave and can't come back, and nobody here hears them, until they're unbanned "
         "in Circle settings › Members."},
    };
    for (const Case &c : cases) {
        kit::SettingRow *put = nullptr;
        // More than one row can carry the same name, and findChild might return a hidden one. The
        // row visible within the page is the one a person could press.
        for (auto *r : page->findChildren<kit::SettingRow *>(c.key))
            if (r->isVisibleTo(page))
                put = r;
        ASSERT_TRUE(put) << c.key;
        EXPECT_EQ(put->row().title.toStdString(), c.title);
        EXPECT_EQ(put->row().subtitle.toStdString(), c.detail);
        ASSERT_TRUE(put->row().titleInk) << "in the danger ink";
        ASSERT_TRUE(put->pressable());
        QTest::mouseClick(put->pressable(), Qt::LeftButton, {}, QPoint(20, 10));
        w.settle();
        auto *sheet = qobject_cast<kit::ChoiceSheet *>(w.nav->current()->page());
        ASSERT_TRUE(sheet) << c.key;
        bool titled = false;
        // The question is looked for among the sheet's labels by its full text, so the name of the
        // person and of the circle must both have been filled in.
        for (auto *l : sheet->findChildren<QLabel *>())
            titled = titled || l->text() == QString::fromUtf8(c.question);
        EXPECT_TRUE(titled) << c.key;
        // The sheet is left without choosing, so Ann is still a member and her page is still open
        // when the next case runs.
        w.nav->maybePop();
        w.settle();
    }
}

TEST(CircleSettingsMembers, EveryRowOpensThePersonMenuOnASecondaryClick) {
    RolesWorld w(1);
    CirclePerson ann;
    ann.id = QStringLiteral("ann");
    ann.name = QStringLiteral("Ann");
    CirclePerson owner;
    owner.id = KeysSigner(w.owner).id();
    owner.name = QStringLiteral("You");
    owner.owner = true;
    owner.me = true;
    w.people = {owner, ann};
    auto *page = new CircleSettingsPage(w.club.seed, w.s, cs::Section::members, false);
    w.nav->push(page, stelvane::view::Transition::instant());
    page->resize(1000, 700);
    w.settle();
    for (const QString &id : {owner.id, ann.id}) {
        auto *row = page->findChild<kit::SettingRow *>("circle-person-" + id);
        ASSERT_TRUE(row) << id.toStdString();
        // The owner's row shows the signed-in person and has no press action, while Ann's has one.
        // The menu must open on both.
        EXPECT_EQ(bool(row->row().onPress), id == ann.id) << "the owner is never opened";
        // A row that can be pressed has an inner widget that takes the right click. One that can't
        // has none, so it is sent a context menu event directly.
        if (row->pressable()) {
            QTest::mouseClick(row->pressable(), Qt::RightButton, {}, QPoint(20, 10));
        } else {
            QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(20, 10), row->mapToGlobal(QPoint(20, 10)));
            QCoreApplication::sendEvent(row, &menu);
        }
        w.settle();
        auto *sheet = qobject_cast<kit::ChoiceSheet *>(w.nav->current()->page());
        EXPECT_TRUE(sheet) << id.toStdString();
        // Pops only if the sheet did open; otherwise the pop could take the settings page away and
        // the next row with it.
        if (sheet)
            w.nav->maybePop();
        w.settle();
    }
}

// A member's roles show as chips in role order, whatever order they were
// given in; the owner and an admin carry their tag, a member on now the dot;
// and a press on the chips still opens the person.
TEST(CircleSettingsMembers, RoleChipsAndTheOwnerOrAdminTag) {
    // Bo is given r2 before r0 on purpose: the chips are expected as Role 0, Role 2, which shows
    // the order comes from the ladder and not from the assignment.
    RolesWorld w(3, {{"bo", {"r2", "r0"}}});
    auto person = [](const QString &id, const char *name) {
        CirclePerson p;
        p.id = id;
        p.name = name;
        return p;
    };
    CirclePerson owner = person(KeysSigner(w.owner).id(), "You");
    owner.owner = owner.me = owner.here = true;
    CirclePerson ann = person("ann", "Ann");
    ann.admin = true;
    CirclePerson bo = person("bo", "Bo");
    bo.here = true;
    w.people = {owner, ann, bo, person("cy", "Cy")};
    auto *page = new CircleSettingsPage(w.club.seed, w.s, cs::Section::members, false);
    w.nav->push(page, stelvane::view::Transition::instant());
    page->resize(1000, 700);
    w.settle();
    struct Case {
        QString id;
        QStringList chips;
        std::optional<QString> tag; // none: no tag at all
        bool dot;
    };
    // The tag has three states. Cy has none, Bo has one with an empty name because only the dot is
    // shown, and the owner has both a word and the dot. An empty string is therefore not the same
    // as no value.
    for (const Case &c : {Case{owner.id, {}, "Owner", true}, Case{"ann", {}, "Admin", false}, Case{"bo", {"Role 0", "Role 2"}, "", true},
                          Case{"cy", {}, std::nullopt, false}}) {
        SCOPED_TRACE(c.id.toStdString());
        auto *row = page->findChild<kit::SettingRow *>("circle-person-" + c.id);
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->row().subtitle.isEmpty()) << "roles are chips, not a line";
        EXPECT_TRUE(row->row().value.isEmpty());
        QStringList names;
        for (auto *press : row->findChildren<brisomar::BrisomarPressable *>()) {
            // The person's id and a dash are part of the prefix, so only that person's role chips
            // in the row are gathered.
            if (press->objectName().startsWith("member-role-" + c.id + "-")) {
                names << press->semanticLabel();
                EXPECT_GT(press->width(), 0);
                EXPECT_NE(press->focusPolicy() & Qt::TabFocus, Qt::TabFocus) << "a plain chip takes no Tab stop";
            }
        }
        EXPECT_EQ(names, c.chips);
        auto *tag = row->findChild<QWidget *>("circle-role-tag");
        EXPECT_EQ(bool(tag), c.tag.has_value());
        if (tag && c.tag) {
            EXPECT_EQ(tag->accessibleName(), *c.tag);
            // With a dot the tag must be wider than 6; without one it only has to take some room.
            EXPECT_GT(tag->width(), c.dot ? 6 : 0);
        }
    }
    auto *chip = page->findChild<QWidget *>("member-role-bo-r2");
    ASSERT_TRUE(chip);
    auto *boRow = page->findChild<kit::SettingRow *>("circle-person-bo");
    ASSERT_TRUE(boRow && boRow->pressable());
    // This check proves that the chip is no obstacle: the topmost widget at the chip's centre is
    // the row's own press area. The click below is sent to that widget by name and would arrive
    // even if the chip stood in the way.
    EXPECT_EQ(QApplication::widgetAt(chip->mapToGlobal(chip->rect().center())), boRow->pressable())
        << "the chips let a press through to the row";
    QTest::mouseClick(boRow->pressable(), Qt::LeftButton, {}, boRow->pressable()->mapFromGlobal(chip->mapToGlobal(chip->rect().center())));
    w.settle();
    EXPECT_TRUE(w.nav->findChild<QWidget *>("person-role-r0")) << "the row under the chip opened Bo";
    // On Bo's page each role's dot leads its row, before the role's name.
    for (const char *key : {"person-role-r0", "person-role-r2"}) {
        SCOPED_TRACE(key);
        auto *roleRow = w.nav->findChild<kit::SettingRow *>(key);
        ASSERT_TRUE(roleRow && roleRow->titleLabel());
        auto *dot = roleRow->findChild<QWidget *>(QStringLiteral("role-dot"));
        ASSERT_TRUE(dot);
        // Both rectangles are mapped into the row first, as the label and the dot can have
        // different parents and their own positions could not be compared.
        const QRect title(roleRow->titleLabel()->mapTo(roleRow, QPoint()), roleRow->titleLabel()->size());
        const QRect at(dot->mapTo(roleRow, QPoint()), dot->size());
        EXPECT_LE(at.right(), title.left()) << "the dot stands after the name";
        // The centres need to be less than one title height apart, which puts the dot on the
        // name's line without asking for exact alignment.
        EXPECT_LT(std::abs(at.center().y() - title.center().y()), title.height());
    }
}

// The banned rows stand in the order of the circle's own list, not sorted.
TEST(CircleSettingsMembers, BannedRowsKeepTheOrderOfTheCirclesList) {
    RolesWorld w(1);
    // These ids are in neither rising nor falling order, so a list sorted either way would fail.
    // They must match the array written into the manifest below.
    const QStringList banned{QStringLiteral("zz11111111"), QStringLiteral("aa22222222"), QStringLiteral("mm33333333")};
    CircleManifest m = w.club.manifest;
    m.extra["rm"] = stelvane::Json::array({"zz11111111", "aa22222222", "mm33333333"});
    auto signer = std::make_shared<KeysSigner>(w.owner);
    w.club.manifest = stelvane::testing::waitFor(
        m.signedBy(signer->id(), signer->publicKey(), [signer](QByteArray b) { return signer->sign(b); }));
    // The page reads the store and not w.club, so the newly signed circle has to take the place of
    // the one the constructor put there.
    CirclesTestAccess::replace(w.circles, w.club);
    auto *page = new CircleSettingsPage(w.club.seed, w.s, cs::Section::members, false);
    w.nav->push(page, stelvane::view::Transition::instant());
    page->resize(1000, 700);
    w.settle();
    auto *section = page->findChild<QWidget *>(QStringLiteral("circle-banned"));
    ASSERT_TRUE(section);
    std::vector<std::pair<int, QString>> rows;
    for (const QString &id : banned) {
        auto *row = section->findChild<kit::SettingRow *>(QStringLiteral("circle-banned-") + id);
        ASSERT_TRUE(row) << id.toStdString();
        rows.emplace_back(row->mapTo(section, QPoint()).y(), id);
    }
    // Sorting by the height on screen gives the rows as they are read from the top. The ids would
    // decide only between rows at the same height.
    std::sort(rows.begin(), rows.end());
    QStringList shown;
    for (const auto &[y, id] : rows)
        shown << id;
    EXPECT_EQ(shown, banned);
}

// A thousand members: only the rows in view are made, a search places its
// matches in order, and the list scrolls to its last member.
TEST(CircleSettingsMembers, ManyMembersMakeOnlyTheRowsInView) {
    RolesWorld w(1);
    for (int i = 0; i < 1000; ++i) {
        CirclePerson p;
        p.id = QStringLiteral("m%1").arg(i);
        p.name = QStringLiteral("Member %1").arg(i);
        w.people.push_back(p);
    }
    auto *page = new CircleSettingsPage(w.club.seed, w.s, cs::Section::members, false);
    w.nav->push(page, stelvane::view::Transition::instant());
    page->resize(1000, 700);
    w.settle();
    auto *list = page->findChild<kit::RecycledRows *>("circle-members-list");
    ASSERT_TRUE(list);
    QAbstractScrollArea *area = nullptr;
    // Climbs from the list to the nearest scroll area around it, whose viewport says which part is
    // in view.
    for (QWidget *up = list->parentWidget(); up && !area; up = up->parentWidget())
        area = qobject_cast<QAbstractScrollArea *>(up);
    ASSERT_TRUE(area);
    const auto titles = [&] {
        QStringList out;
        // The cast is unchecked and rests on the list holding setting rows only, the row that says
        // no one matches included.
        for (QWidget *row : list->shownRows())
            out << static_cast<kit::SettingRow *>(row)->row().title;
        return out;
    };
    // The view shows rows from the first on, with no gap under the last made.
    const auto inView = [&] {
        // Puts the viewport into the list's coordinates, so that it moves down the list as the
        // area scrolls and can be compared with the rows' geometry.
        const QPoint top = list->mapFrom(area->viewport(), QPoint(0, 0));
        const QRect view(top, area->viewport()->size());
        int covered = 0;
        for (QWidget *row : list->shownRows())
            if (row->geometry().intersects(view))
                covered = std::max(covered, row->geometry().bottom());
        // The rows must reach the bottom of the view, or the end of the list if that comes first.
        // A list 300 high at the top of a 700 high view needs rows down to 299, since a
        // rectangle's bottom is its last pixel.
        return covered >= std::min(view.bottom(), list->height() - 1);
    };
    EXPECT_TRUE(inView());
    EXPECT_EQ(titles().value(0), "Member 0");
    // Leaves room for rows kept ready beyond the view but fails at once if a row is made for each
    // of the thousand members.
    EXPECT_LT(list->madeCount(), 100) << "a screenful, not the thousand";
    kit::PaneSection *section = nullptr;
    for (QWidget *up = list->parentWidget(); up && !section; up = up->parentWidget())
        section = qobject_cast<kit::PaneSection *>(up);
    ASSERT_TRUE(section);
    auto *field = page->findChild<brisomar::BrisomarFieldCore *>("circle-members-search");
    ASSERT_TRUE(field);
    QLineEdit *edit = field->lineEdit();
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClicks(edit, "member 99");
    w.settle();
    // The match is on part of the name and ignores case: "Member 99" and 990 to 999 make 11.
    // "Member 199" does not count, as its name has no "member 99" in it.
    EXPECT_EQ(titles(), QStringList({"Member 99", "Member 990", "Member 991", "Member 992", "Member 993", "Member 994",
                                     "Member 995", "Member 996", "Member 997", "Member 998", "Member 999"}));
    EXPECT_EQ(section->heading()->accessibleName(), "11 of 1000");
    QTest::keyClicks(edit, "x ");
    w.settle();
    // The row quotes the text as typed, with the space at its end, although the search itself
    // trims it.
    EXPECT_EQ(titles(), QStringList({"No one matches \"member 99x \""}));
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    w.settle();
    EXPECT_EQ(section->heading()->accessibleName(), "1000 people");
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    w.settle();
    EXPECT_TRUE(inView());
    EXPECT_EQ(titles().value(titles().size() - 1), "Member 999");
    // Two screenfuls have been shown by now, one at each end, so the bound is doubled. Jumping to
    // the end must not make the rows passed over.
    EXPECT_LT(list->madeCount(), 200) << "the top and the bottom screenfuls";
    EXPECT_FALSE(page->findChild<QWidget *>("circle-members-none")) << "the old none row is gone";
}

// A role's name stands on one line in the editor's head, cut with an
// ellipsis rather than widening it; the members tab's words are the word
// table's, the role's name filled in after the look-up.
TEST(CircleRoleEditor, TheHeadCutsALongNameAndTheMembersWordsAreLookedUp) {
    struct Table {
        Table() {
            // Only the text with {role} still in it is known to this table. Had the page put in
            // the name before the look-up, the text would come back in English and the check at
            // the end would fail.
            stelvane::words::setTranslator([](const QString &text) {
                if (text == u"Switch someone on to give them {role}, off to take it away.")
                    return QStringLiteral("Donnez {role} à quelqu'un.");
                return text;
            });
        }
        // The translator is shared by the whole program, so it is taken back even when an
        // assertion leaves the test early. Later tests would otherwise get these words.
        ~Table() { stelvane::words::setTranslator({}); }
    } french;
    RolesWorld w(2, {{"bo", {"r1"}}});
    CirclePerson bo;
    bo.id = QStringLiteral("bo");
    bo.name = QStringLiteral("Bo");
    w.people = {bo};
    auto *page = w.page();
    page->open({"r1", "role"});
    w.settle();
    auto *title = page->findChild<QLabel *>("role-editor-title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Role 1");
    // The least width the label asks for is below that of its full text, so a layout may squeeze
    // it instead of growing to fit the name.
    EXPECT_LT(title->minimumSizeHint().width(), title->fontMetrics().horizontalAdvance(title->text()))
        << "as narrow as its ellipsis";
    auto *tabs = page->findChild<brisomar::BrisomarSegmentedControl *>("role-tabs");
    // Tabs are counted from zero, so this is the third, the one listing the people who can hold
    // the role.
    ASSERT_TRUE(tabs && tabs->segment(2));
    tabs->segment(2)->activate();
    w.settle();
    ASSERT_TRUE(page->findChild<QWidget *>("role-holder-bo"));
    bool said = false;
    for (auto *l : page->findChildren<QLabel *>())
        said = said || l->text() == u"Donnez Role 1 à quelqu'un.";
    EXPECT_TRUE(said) << "the members tab's words, translated, with the role's name";
}

TEST(CircleRoleEditor, EveryonesPermissionsNeverGiveTheCircle) {
    RolesWorld w(1);
    auto *page = w.page();
    // "@" opens everyone's permissions in the same editor. It is no role in the ladder, so there
    // are no tabs and nothing to delete.
    page->open({"@", "role"});
    w.settle();
    EXPECT_FALSE(page->findChild<brisomar::BrisomarSegmentedControl *>("role-tabs"));
    EXPECT_FALSE(page->findChild<QWidget *>("role-delete"));
    // Everyone's head is led by the users mark.
    auto *head = page->findChild<QWidget *>("role-editor-head");
    ASSERT_TRUE(head);
    auto *mark = head->findChild<brisomar::AppIcon *>("role-editor-everyone-mark");
    ASSERT_TRUE(mark) << "no users mark at everyone's head";
    for (const char *code : {"c", "s", "r"}) {
        auto *row = page->findChild<kit::SettingRow *>(QStringLiteral("role-perm-") + code);
        ASSERT_TRUE(row) << code;
        EXPECT_EQ(row->row().reason, "Never everyone's: give it with a role.") << code;
    }
    // The counterpart to the rows above: a permission everyone may have gives no reason, so the
    // text is not simply put on each row.
    auto *write = page->findChild<kit::SettingRow *>("role-perm-w");
    ASSERT_TRUE(write);
    EXPECT_TRUE(write->row().reason.isEmpty());
}

// The editor's colour is the hue picker: a swatch picked is the role's hue.
TEST(CircleRoleEditor, APickedSwatchIsTheRolesHue) {
    RolesWorld w(1);
    auto *page = w.page();
    page->open({"r0", "role"});
    w.settle();
    auto *picker = page->findChild<CircleHuePicker *>("role-hue");
    ASSERT_TRUE(picker);
    const auto swatches = picker->swatches();
    // The swatches stand in the order of circleHues(), and this check on the count guards the
    // look-up below, which uses a hue's index there to pick the swatch.
    ASSERT_EQ(swatches.size(), circleHues().size());
    QTest::mouseClick(swatches.at(circleHues().indexOf("coral")), Qt::LeftButton);
    w.settle();
    EXPECT_EQ(w.held().manifest.roles()[0].hue, "coral");
}

TEST(CircleSpacePermissions, TogglesPerSubjectAndTheChangedMark) {
    RolesWorld w(1);
    auto *page = w.page();
    // Space ids are made when the circle is built, so this one is read from the manifest and not
    // written out.
    const QString news = w.club.manifest.spaces[1].id;
    page->open({news, "space"});
    w.settle();
    ASSERT_TRUE(page->findChild<QWidget *>("space-perms-" + news));
    auto *toggle = page->findChild<PermTriToggle *>("space-perm-toggle-w");
    ASSERT_TRUE(toggle);
    // Nothing has been set for this space yet, and the absence of an entry shows as inherit, not
    // as allow or deny.
    EXPECT_EQ(toggle->value(), PermOverride::inherit);
    EXPECT_EQ(toggle->label(), "Write for everyone");
    EXPECT_FALSE(page->findChild<QWidget *>("space-perm-toggle-v")) << "a text space has no talk";
    toggle->segment(PermOverride::deny)->activate();
    // Waits for the signed write to reach the store; the widget's own state would not show that
    // the choice was kept.
    for (int i = 0; i < 50 && w.held().manifest.overrideOf(news, "@").of(CirclePerm::write) != PermOverride::deny; ++i)
        w.settle();
    EXPECT_EQ(w.held().manifest.overrideOf(news, "@").of(CirclePerm::write), PermOverride::deny);
    w.settle();
    // Looked up again because the page can make the toggle anew after a write, which would leave
    // the earlier pointer dangling.
    toggle = page->findChild<PermTriToggle *>("space-perm-toggle-w");
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->value(), PermOverride::deny) << "the stored state shows after the write";
    // Picking the role's chip keeps the page on the space, now for the role.
    auto *chip = page->findChild<brisomar::BrisomarPressable *>("space-perm-role-r0-press");
    ASSERT_TRUE(chip);
    chip->activate();
    w.settle();
    toggle = page->findChild<PermTriToggle *>("space-perm-toggle-w");
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->label(), "Write for Role 0");
    // Overrides are kept per subject, so the denial just stored for everyone does not appear as
    // the role's own choice.
    EXPECT_EQ(toggle->value(), PermOverride::inherit);
}

// A chosen segment eases into its colour over 140 ms, also when the page
// makes the toggle anew for the stored choice; under the pointer a segment
// eases into its ground.
TEST(CircleSpacePermissions, ASegmentsColoursEaseOver140Ms) {
    // Declared before the world, so it is in place when the widgets are built and is still there
    // when they go. Time for the animations then passes only through advance().
    stelvane::FakeClock clock;
    RolesWorld w(1);
    auto *page = w.page();
    const QString news = w.club.manifest.spaces[1].id;
    page->open({news, "space"});
    w.settle();
    // Finds the toggle afresh on each call, since storing a choice can replace it, and gives null
    // if it isn't there.
    const auto groundOf = [&](PermOverride v) -> brisomar::ColorTween * {
        auto *toggle = page->findChild<PermTriToggle *>("space-perm-toggle-w");
        return toggle ? toggle->segment(v)->findChild<brisomar::ColorTween *>("perm-ground") : nullptr;
    };
    ASSERT_TRUE(groundOf(PermOverride::deny));
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(page);
    ASSERT_TRUE(t);
    page->findChild<PermTriToggle *>("space-perm-toggle-w")->segment(PermOverride::deny)->activate();
    for (int i = 0; i < 50 && page->findChild<PermTriToggle *>("space-perm-toggle-w")->value() != PermOverride::deny; ++i)
        w.settle();
    brisomar::ColorTween *deny = groundOf(PermOverride::deny);
    ASSERT_TRUE(deny);
    EXPECT_EQ(deny->target(), kit::app_colors::danger(*t));
    EXPECT_TRUE(deny->isAnimating()) << "the new toggle stood in its colour at once";
    // Half of the 140 ms, so the colour must have left its start without having arrived.
    clock.advance(70);
    w.settle();
    EXPECT_TRUE(deny->isAnimating());
    EXPECT_NE(deny->value(), deny->target());
    // 70 and 80 make 150 ms, just past the end, so the ease must be over and the value equal to
    // its target.
    clock.advance(80);
    w.settle();
    EXPECT_FALSE(deny->isAnimating());
    EXPECT_EQ(deny->value(), kit::app_colors::danger(*t));
    // Under the pointer, a segment not chosen.
    brisomar::BrisomarPressable *allow = page->findChild<PermTriToggle *>("space-perm-toggle-w")->segment(PermOverride::allow);
    // The pointer's arrival is sent by hand, so the result does not depend on where the real one
    // is.
    QEnterEvent enter(QPointF(4, 4), allow->mapToGlobal(QPointF(4, 4)), allow->mapToGlobal(QPointF(4, 4)));
    QCoreApplication::sendEvent(allow, &enter);
    w.settle();
    allow->grab(); // drawn under the pointer
    brisomar::ColorTween *lit = allow->findChild<brisomar::ColorTween *>("perm-ground");
    ASSERT_TRUE(lit);
    EXPECT_EQ(lit->target(), t->color(QStringLiteral("app-paper-2")));
    EXPECT_TRUE(lit->isAnimating());
    // Again a little more than 140 ms; the second grab() paints the segment once more before its
    // final colour is read.
    clock.advance(150);
    w.settle();
    allow->grab();
    EXPECT_EQ(lit->value(), t->color(QStringLiteral("app-paper-2")));
}

} // namespace
} // namespace quorvel
