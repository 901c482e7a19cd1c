/*
 * Drives the role, moderation and member screens of a space against a HangoutRoom, checking both
 * what they show and what they write back. RolesRoom enters the space as Olive, brings other
 * people in by letting her client hear their greetings, and writes through the room's moderation.
 * RolesUi hosts the pages in a real window, where tests press rows by object name and choose from
 * sheets. The room's roster is the shared state: a write or a press changes it, and the pages are
 * then read again for the new words, rows and depth. Each room test calls open() first, and calls
 * settle() or polls before reading a page that a write should have changed. Two plain tests check
 * the wording helpers without a room.
 */
#include "quorvel_screens/calls/role_choice.h"
#include "quorvel_screens/spaces/roles/roles_screen.h"
#include "quorvel_screens/spaces/roles/space_members.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/circles/members_drawer.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/calls/call_face.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_screens/kit/nav_pill.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/me_store.h"
#include "quorvel_messaging/me/verified_numbers.h"
#include "quorvel_messaging/net/official_relays.h"
#include "quorvel_screens/me/faces/special_badges.h"
#include "quorvel_screens/me/faces/verified_badge.h"
#include "quorvel_messaging/spaces/hangout_moderation.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_view/navigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>

#include <gtest/gtest.h>

namespace quorvel::hangout_screen {
namespace {

using spaces_testing::RoomClient;
using stelvane::Json;
using stelvane::toStd;
using stelvane::crypto::NetCrypto;
using stelvane::testing::pumpUntil;

// The client `owner` is the one whose view the screens show. The name holds only for an owned
// space: after open(kind, false) the same client is an ordinary member.
class RolesRoom : public spaces_testing::SpaceRoomRelay {
protected:
    // Ownership is decided by the key alone: the space carries the hex of this client's public
    // key, or no key set here when `owned` is false. It has to be filled in before enter(), which
    // is handed the space.
    void open(SpaceKind kind = SpaceKind(SpaceKind::Voice), bool owned = true) {
        owner.connect(url);
        space = VoiceChannel::make(QStringLiteral("Lounge"), kind, {});
        if (owned)
            space.ownerKey = NetCrypto::hex(owner.signer->publicKey());
        owner.enter(space);
    }
    // Dereferences the client's room, so it may be called only once open() has entered the space.
    HangoutRoom &room() { return *owner.room; }
    // Waits until the room lists the person, so later lines may assign roles to them or look up
    // their rows. The ASSERT leaves only this helper when it fails; the calling test runs on with
    // the failure recorded.
    void hi(const QString &from, const QString &name) {
        owner.hear(from, Json{{"t", "hi"}, {"n", toStd(name)}});
        ASSERT_TRUE(spaces_testing::roomUntil([&] { return room().person(from) != nullptr; }));
    }
    // Runs a moderation task to its end and hands back the room's answer. A bare call would only
    // yield the task, and the roster could be read before the change is in it.
    bool write(QCoro::Task<bool> t) { return stelvane::testing::waitFor(std::move(t)); }

    RoomClient owner{QStringLiteral("Olive")};
    VoiceChannel space;
    // Ids are one letter repeated 32 times, so they are distinct and their alphabetical order is
    // known. That order differs from the order of names, which lets the member list test tell
    // sorting by name from sorting by id.
    const QString pat = QString(32, QLatin1Char('e'));
    const QString sam = QString(32, QLatin1Char('f'));
    const QString kim = QString(32, QLatin1Char('a'));
};

// A themed window with a navigator and a toast host over it.
struct RolesUi {
    // The navigator is the toast host's content and `first` is its bottom page, so pushed pages
    // and toasts share one themed window. The window is 32 pixels larger each way than the
    // navigator's minimum of 640 by 900.
    RolesUi() {
        first = new QWidget;
        nav = new stelvane::view::Navigator(first);
        toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
        nav->setMinimumSize(640, 900);
        ui.window.resize(672, 932);
        ui.show();
    }
    // Runs before the members are destroyed, so widgets waiting on deleteLater go while the window
    // and its theme still exist.
    ~RolesUi() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Several rounds are needed because one frame or event may post the next. processEvents()
    // doesn't deliver deferred deletes here, outside a running event loop, so they are sent by
    // hand. Without that, findChild would still find widgets already given up, and the checks for
    // a missing row or section would fail.
    void settle() {
        for (int i = 0; i < 12; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Returns the page under its own type, so a test can call its methods and search its children.
    // The instant transition and the settle mean the page is in place on return.
    template <typename W>
    W *push(W *page) {
        nav->push(page, stelvane::view::Transition::instant());
        settle();
        return page;
    }
    QString lastToast() const { return toasts->current() ? toasts->current()->message : QString(); }
    // Null when nothing is current or the top page is some other kind, so a non-null result also
    // proves that a choice sheet is on top.
    kit::ChoiceSheet *sheet() const {
        return nav->current() ? qobject_cast<kit::ChoiceSheet *>(nav->current()->page()) : nullptr;
    }
    // Gives an empty list both for no sheet and for a sheet without rows. Comparing with a
    // non-empty list therefore checks that the sheet opened as well.
    QStringList sheetLabels() const {
        QStringList out;
        if (auto *s = sheet())
            for (auto *r : s->rows())
                out << r->semanticLabel();
        return out;
    }

    brisomar::testing::Themed ui;
    // Plain pointers for reaching into the window; RolesUi deletes none of them itself.
    QWidget *first = nullptr;
    stelvane::view::Navigator *nav = nullptr;
    brisomar::BrisomarToastProvider *toasts = nullptr;
};

// Searches all descendants by object name and by type. Null means that no such row is there, which
// is how the tests check that a row is withheld.
kit::SettingRow *rowNamed(QWidget *in, const QString &key) { return in->findChild<kit::SettingRow *>(key); }

TEST(SpaceRoleWords, PermissionLinesBandsAndNewRoles) {
    Role admin = Role::defaults().front();
    // The admin role reads "Everything" even with an empty permission set, while a custom role
    // emptied the same way below reads "Nothing". The admin's power doesn't come from the listed
    // permissions.
    admin.perms.clear();
    EXPECT_EQ(permsLine(admin), "Everything");
    Role r = newRole(QStringLiteral("r1"));
    EXPECT_EQ(r.name, "New role");
    EXPECT_EQ(r.rank, 15);
    EXPECT_EQ(permsLine(r), "Speak, Video, Send messages, Invite");
    r.perms = {Perm::comment};
    EXPECT_EQ(permsLine(r), "Comment");
    r.perms.clear();
    EXPECT_EQ(permsLine(r), "Nothing");

    // A built-in rank belongs to the band beneath it: 20 is still "Between Member and Moderator"
    // and 21 is the first above, just as 10 is "Below Member" and 11 is between.
    const std::vector<std::pair<qint64, QString>> bands{{20, "Between Member and Moderator"},
                                                        {21, "Above Moderator"},
                                                        {10, "Below Member"},
                                                        {11, "Between Member and Moderator"},
                                                        {1, "Below Member"}};
    for (const auto &[rank, label] : bands)
        EXPECT_EQ(bandOf(rank).label, label) << rank;
    // The rank a band sets has to fall back into that band: 25 is above 20, 15 lies within 11 to
    // 20, and 5 is at most 10. The middle value is also the rank a new role starts with.
    EXPECT_EQ(rankBands()[0].sets, 25);
    EXPECT_EQ(rankBands()[1].sets, 15);
    EXPECT_EQ(rankBands()[2].sets, 5);

    // The id is "r" and the time in base 36. The digits run 0 to 9 and then a to z, so 35 is the
    // single digit "z".
    EXPECT_EQ(newRoleId(35), "rz");
    EXPECT_EQ(newRoleId(1700000000000), "r" + QString::number(1700000000000LL, 36));
}

TEST_F(RolesRoom, PickRoleOffersTheRolesBelowTheGiver) {
    open();
    hi(pat, QStringLiteral("Pat"));
    hi(sam, QStringLiteral("Sam"));
    ASSERT_TRUE(write(room().moderation().setRole(pat, QStringLiteral("admin"))));
    const Roster &roster = room().roster();

    auto labels = [](const std::vector<RoleChoice> &list) {
        QStringList out;
        for (const RoleChoice &c : list)
            out << c.label;
        return out;
    };
    // The owner for an admin: every role, admin first and checked.
    EXPECT_EQ(rankToGive(roster, owner.id()), 1000);
    const auto forAdmin = roleChoices(roster, owner.id(), pat);
    // The check mark and its two spaces are part of the label, so one comparison covers the order,
    // the words and which role is current.
    EXPECT_EQ(labels(forAdmin), QStringList({"✓  Admin", "Moderator", "Member"}));
    EXPECT_EQ(forAdmin.front().roleId, "admin");
    // An admin for a member: the roles below admin.
    EXPECT_EQ(rankToGive(roster, pat), 30);
    // Pat's rank is 30, the admin's own, and Admin is missing from the list: a giver may hand out
    // only what stands below them, not a role equal to theirs.
    EXPECT_EQ(labels(roleChoices(roster, pat, sam)), QStringList({"Moderator", "✓  Member"}));

    // A custom role ranked 25 stands between them.
    Role lead = newRole(QStringLiteral("rlead"));
    lead.name = QStringLiteral("Lead");
    // 25 is below the giver's 30 and above Moderator, so Lead is offered to Pat and comes first in
    // the list.
    lead.rank = 25;
    ASSERT_TRUE(write(room().moderation().saveRole(lead)));
    EXPECT_EQ(labels(roleChoices(room().roster(), pat, sam)), QStringList({"Lead", "Moderator", "✓  Member"}));
}

TEST_F(RolesRoom, ModerationRowsFollowWhatTheUserMay) {
    open();
    hi(pat, QStringLiteral("Pat"));
    RolesUi ui;
    // The owner facing a member: all four rows.
    auto *panel = new HangoutModeration(&room(), pat, QStringLiteral("Pat"));
    ui.push(panel);
    for (const char *key : {"moderation-role", "moderation-mute", "moderation-remove", "moderation-ban"})
        EXPECT_NE(rowNamed(panel, key), nullptr) << key;
    EXPECT_TRUE(rowNamed(panel, "moderation-role")->pressable());
    auto *sw = panel->findChild<brisomar::BrisomarSwitch *>("moderation-mute-switch");
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->semanticLabel(), "Mute Pat for everyone");
    EXPECT_FALSE(sw->value());
    // Muted through the room and not through the switch, so this checks that an open panel follows
    // a change made elsewhere.
    ASSERT_TRUE(write(room().moderation().muteForAll(pat, true)));
    ui.settle();
    // Looked up afresh because settle() also carries out deferred deletes; the earlier pointer
    // can't be relied on if the panel replaced its rows.
    sw = panel->findChild<brisomar::BrisomarSwitch *>("moderation-mute-switch");
    ASSERT_NE(sw, nullptr);
    EXPECT_TRUE(sw->value());

    // The user's own panel: the role row alone, not pressable.
    auto *mine = ui.push(new HangoutModeration(&room(), owner.id(), QStringLiteral("Olive")));
    EXPECT_NE(rowNamed(mine, "moderation-role"), nullptr);
    auto *tag = qobject_cast<RoleTag *>(rowNamed(mine, "moderation-role")->row().valueWidget);
    ASSERT_NE(tag, nullptr) << "the role's own tag at the row's end";
    EXPECT_EQ(tag->text(), "Owner");
    // An empty handler is what makes the row inert: nobody changes their own role from here.
    EXPECT_FALSE(rowNamed(mine, "moderation-role")->row().onPress);
    for (const char *key : {"moderation-mute", "moderation-remove", "moderation-ban"})
        EXPECT_EQ(rowNamed(mine, key), nullptr) << key;
}

// A refused remove or ban keeps the sheet and says so; one the room agrees
// to closes it (the ban only once it was published).
TEST_F(RolesRoom, RemoveAndBanWaitForTheRoomsAnswer) {
    open();
    hi(pat, QStringLiteral("Pat"));
    RolesUi ui;
    ModerationActs refusing;
    // These stand in for the room's own acts, so both refusals come at once and the room is left
    // untouched. Remove answers directly, while ban is a task to be awaited.
    refusing.remove = [](const QString &) { return false; };
    refusing.ban = [](QString, bool) -> QCoro::Task<bool> { co_return false; };
    auto *panel = ui.push(new HangoutModeration(&room(), pat, QStringLiteral("Pat"), refusing));
    // Turns null if the panel is deleted. The depth alone would miss a panel that was replaced by
    // another page.
    QPointer<QWidget> held(panel);
    const int depth = ui.nav->depth();

    // Called on the panel itself, which skips the confirming sheet that a press on the row brings
    // up.
    panel->removeNow();
    ui.settle();
    EXPECT_EQ(ui.lastToast(), "Couldn't remove them");
    EXPECT_EQ(ui.nav->depth(), depth);
    panel->banNow();
    ui.settle();
    EXPECT_EQ(ui.lastToast(), "Couldn't ban them");
    EXPECT_EQ(ui.nav->depth(), depth);
    EXPECT_TRUE(held);

    // Through the confirming sheet, against the room itself.
    auto *real = ui.push(new HangoutModeration(&room(), pat, QStringLiteral("Pat")));
    // Taken with the second panel open and before its sheet. If it is 3, the sheet makes it 4, and
    // the awaited value of 2 means that both the sheet and the panel have closed.
    const int before = ui.nav->depth();
    rowNamed(real, "moderation-ban")->row().onPress();
    ui.settle();
    ASSERT_NE(ui.sheet(), nullptr);
    EXPECT_EQ(ui.sheetLabels(), QStringList({"Ban"}));
    ui.sheet()->choose(0);
    ASSERT_TRUE(spaces_testing::roomUntil([&] { return room().roster().banned.count(pat) == 1; }));
    // The roster may hold the ban before the pages have closed, so the depth is polled separately,
    // with a settle in each round to let the closing proceed.
    ASSERT_TRUE(spaces_testing::roomUntil([&] {
        ui.settle();
        return ui.nav->depth() == before - 1;
    }));
    EXPECT_EQ(room().person(pat), nullptr);
}

TEST_F(RolesRoom, RolesPageListsPeopleRolesNewcomerAndBanned) {
    open();
    hi(pat, QStringLiteral("Pat"));
    hi(sam, QStringLiteral("Sam"));
    ASSERT_TRUE(write(room().moderation().setRole(pat, QStringLiteral("moderator"))));
    ASSERT_TRUE(write(room().moderation().ban(sam)));
    RolesUi ui;
    SpaceServices s;
    bool deleted = false;
    RolesHooks hooks;
    // Takes the place of a real deletion: the press only sets the flag, so the room can still be
    // used by the rest of the test.
    hooks.deleteSpace = [&](QWidget *, HangoutRoom *) { deleted = true; };
    auto *page = ui.push(new RolesScreen(s, &room(), true, hooks));

    auto *you = rowNamed(page, "person-" + owner.id());
    ASSERT_NE(you, nullptr);
    EXPECT_EQ(you->row().title, "You");
    // The list shows the owner under "Admin", while the moderation panel's tag for the same person
    // says "Owner".
    EXPECT_EQ(you->row().value, "Admin");
    auto *patRow = rowNamed(page, "person-" + pat);
    ASSERT_NE(patRow, nullptr);
    EXPECT_EQ(patRow->row().title, "Pat");
    EXPECT_EQ(patRow->row().titleInk, QColor("#3498db"));
    EXPECT_TRUE(patRow->row().onPress);
    EXPECT_EQ(rowNamed(page, "person-" + sam), nullptr) << "banned people are not listed";
    // A peer's name is their text, never markup.
    hi(kim, QStringLiteral("<b>Kim</b>"));
    // Kim arrives after the page was pushed, so finding her row also shows that the open page
    // follows the room.
    ui.settle();
    auto *kimRow = rowNamed(page, "person-" + kim);
    ASSERT_NE(kimRow, nullptr);
    // Both the text and the format matter. A QLabel left at its default format would detect the
    // tags and draw a bold "Kim", though text() would still return the raw string.
    bool plain = false;
    for (auto *l : kimRow->findChildren<QLabel *>())
        plain = plain || (l->text() == "<b>Kim</b>" && l->textFormat() == Qt::PlainText);
    EXPECT_TRUE(plain);
    EXPECT_EQ(rowNamed(page, "space-owner")->row().value, "You");
    EXPECT_EQ(rowNamed(page, "role-admin")->row().subtitle, "Everything");
    EXPECT_EQ(rowNamed(page, "role-member")->row().value, "New people");
    EXPECT_NE(rowNamed(page, "role-add"), nullptr);
    EXPECT_EQ(rowNamed(page, "newcomer-role")->row().value, "Member");
    auto *unban = rowNamed(page, "banned-" + sam);
    ASSERT_NE(unban, nullptr);
    EXPECT_EQ(unban->row().value, "Unban");
    // "Delete space" stands before "Banned".
    auto *del = rowNamed(page, "space-delete");
    ASSERT_NE(del, nullptr);
    // Each row's origin is mapped into the page's coordinates, since positions within different
    // parents can't be compared.
    EXPECT_LT(del->mapTo(page, QPoint()).y(), unban->mapTo(page, QPoint()).y());
    del->row().onPress();
    EXPECT_TRUE(deleted);

    // The newcomer choice lists every role but admin, the current checked.
    rowNamed(page, "newcomer-role")->row().onPress();
    ui.settle();
    EXPECT_EQ(ui.sheetLabels(), QStringList({"Moderator", "✓  Member"}));
    // Index 0 is Moderator because Admin isn't offered. The roster stores the role's id,
    // "moderator", while the row shows its name, "Moderator".
    ui.sheet()->choose(0);
    ASSERT_TRUE(spaces_testing::roomUntil([&] { return room().roster().newcomer == u"moderator"; }));
    ui.settle();
    EXPECT_EQ(rowNamed(page, "newcomer-role")->row().value, "Moderator");

    // Unbanning through the row.
    rowNamed(page, "banned-" + sam)->row().onPress();
    ASSERT_TRUE(spaces_testing::roomUntil([&] { return room().roster().banned.empty(); }));
    ui.settle();
    // Lifting the last ban removes the whole section, not just Sam's row.
    EXPECT_EQ(page->findChild<QWidget *>("banned-section"), nullptr);
}

TEST_F(RolesRoom, ASpaceWithoutOwnerShowsTheCalloutAlone) {
    // Without an owner key nobody can manage roles, so the sections for people, roles, newcomers
    // and deletion are all absent.
    open(SpaceKind(SpaceKind::Voice), false);
    RolesUi ui;
    auto *page = ui.push(new RolesScreen({}, &room(), true));
    EXPECT_EQ(rowNamed(page, "space-owner")->row().value, "None");
    for (const char *key : {"people-section", "roles-section", "newcomer-section", "delete-section"})
        EXPECT_EQ(page->findChild<QWidget *>(key), nullptr) << key;
    EXPECT_NE(page->findChild<kit::SettingsCallout *>(), nullptr);
}

TEST_F(RolesRoom, AddARoleOpensItsEditor) {
    open();
    RolesUi ui;
    SpaceServices s;
    // A fixed clock makes the new role's id predictable, since newRoleId() builds it from the time
    // alone.
    s.now = [] { return qint64(1700000000000); };
    auto *page = ui.push(new RolesScreen(s, &room(), false));
    rowNamed(page, "role-add")->row().onPress();
    const QString id = newRoleId(1700000000000);
    // Polls for an editor on top that holds the expected id. Checking the id as well as the page
    // type proves that the editor opened on the role just added.
    ASSERT_TRUE(spaces_testing::roomUntil([&] {
        ui.settle();
        auto *top = ui.nav->current() ? ui.nav->current()->page() : nullptr;
        auto *editor = qobject_cast<RoleScreen *>(top);
        return editor && editor->roleId() == id;
    }));
    const auto role = room().roster().roleById(id);
    ASSERT_TRUE(role);
    EXPECT_EQ(role->name, "New role");
    EXPECT_EQ(role->rank, 15);
}

TEST_F(RolesRoom, RoleEditorShowsWhatMayChange) {
    open();
    RolesUi ui;
    // The admin role: the callout, every switch on and fixed, no name,
    // place or delete; colours still the manager's.
    auto *admin = ui.push(new RoleScreen(&room(), QStringLiteral("admin")));
    EXPECT_NE(admin->findChild<kit::SettingsCallout *>(), nullptr);
    for (const char *key : {"role-name-section", "role-place-section", "role-delete-section"})
        EXPECT_EQ(admin->findChild<QWidget *>(key), nullptr) << key;
    // Walks the permissions that belong to this kind of space, so a permission added to the kind
    // is covered without touching the test.
    for (Perm p : perms::of(space.kind)) {
        auto *r = rowNamed(admin, "role-perm-" + perms::nameOf(p));
        ASSERT_NE(r, nullptr) << perms::nameOf(p).toStdString();
        auto *sw = r->findChild<brisomar::BrisomarSwitch *>();
        EXPECT_TRUE(sw->value());
        EXPECT_TRUE(r->row().disabled);
    }
    // A wider permission that is on includes the narrower one, and the row says so. The custom
    // role below has comment without sending, and there the row can be changed.
    EXPECT_EQ(rowNamed(admin, "role-perm-comment")->row().subtitle, "Covered by Send messages");
    // Uploading isn't among a voice space's permissions, so it has no row at all; the test of a
    // files space finds the same key.
    EXPECT_EQ(rowNamed(admin, "role-perm-uploadFiles"), nullptr);
    EXPECT_TRUE(admin->findChild<QWidget *>("role-colours")->findChild<QAbstractButton *>("swatch-default")->isEnabled());

    // A custom role: name, place and delete; a name of spaces is ignored.
    Role lead = newRole(QStringLiteral("rlead"));
    lead.name = QStringLiteral("Lead");
    // 20 is the top edge of the middle band, hence "Between Member and Moderator" below; 21 would
    // already read "Above Moderator".
    lead.rank = 20;
    lead.perms = {Perm::comment};
    ASSERT_TRUE(write(room().moderation().saveRole(lead)));
    auto *page = ui.push(new RoleScreen(&room(), QStringLiteral("rlead")));
    EXPECT_EQ(rowNamed(page, "role-ranks")->row().value, "Between Member and Moderator");
    // The bands' sheet: up, level, down.
    rowNamed(page, "role-ranks")->row().onPress();
    ui.settle();
    ASSERT_NE(ui.sheet(), nullptr);
    EXPECT_EQ(ui.sheetLabels(), (QStringList{"Above Moderator", "Between Member and Moderator", "Below Member"}));
    QStringList icons;
    // The search starts at the row's parent, so an icon placed beside the row is found too. A row
    // without an icon adds nothing, which would shorten the list and fail the comparison.
    for (auto *r : ui.sheet()->rows())
        if (auto *icon = r->parentWidget()->findChild<brisomar::AppIcon *>())
            icons << icon->icon().nameText();
    EXPECT_EQ(icons, (QStringList{"arrow-up", "minus", "arrow-down"}));
    // Leaves the sheet without choosing, so the role keeps its rank and the editor is on top
    // again.
    ui.nav->pop();
    ui.settle();
    EXPECT_NE(page->findChild<QWidget *>("role-delete-section"), nullptr);
    auto *comment = rowNamed(page, "role-perm-comment");
    EXPECT_EQ(comment->row().title, "Comment");
    EXPECT_FALSE(comment->row().disabled);
    EXPECT_TRUE(comment->findChild<brisomar::BrisomarSwitch *>()->value());

    // A rename elsewhere retitles the page.
    lead.name = QStringLiteral("Leads");
    // Saved under the same id, "rlead", so this changes the existing role and the open editor has
    // to pick it up.
    ASSERT_TRUE(write(room().moderation().saveRole(lead)));
    ui.settle();
    ASSERT_NE(page->findChild<brisomar::QuorvelPage *>(), nullptr);
    EXPECT_EQ(page->findChild<brisomar::QuorvelPage *>()->options().heading, "Leads");
    // Picking a colour saves it; the default swatch clears it.
    page->findChild<QAbstractButton *>("swatch-9b59b6")->click();
    // The click returns before the room holds the new colour, hence the wait. The swatch is named
    // without the "#" that the stored value has.
    ASSERT_TRUE(spaces_testing::roomUntil([&] { return room().roster().roleById("rlead")->color == "#9b59b6"; }));
    ui.settle();
    EXPECT_TRUE(page->findChild<QAbstractButton *>("swatch-9b59b6")->isChecked());
    page->findChild<QAbstractButton *>("swatch-default")->click();
    // Going back to the default unsets the role's colour and doesn't store some default value.
    ASSERT_TRUE(spaces_testing::roomUntil([&] { return !room().roster().roleById("rlead")->color; }));

    // A newcomer role can't be deleted.
    ASSERT_TRUE(write(room().moderation().setNewcomer(QStringLiteral("rlead"))));
    ui.settle();
    EXPECT_EQ(page->findChild<QWidget *>("role-delete-section"), nullptr);
    ASSERT_TRUE(write(room().moderation().setNewcomer(QStringLiteral("member"))));
    ui.settle();
    // Deleting closes the page once the room agreed.
    const int depth = ui.nav->depth();
    rowNamed(page, "role-delete")->row().onPress();
    ASSERT_TRUE(spaces_testing::roomUntil([&] {
        ui.settle();
        return ui.nav->depth() == depth - 1;
    }));
    EXPECT_FALSE(room().roster().roleById("rlead"));
}

TEST_F(RolesRoom, AFilesSpaceShowsItsFilePermissions) {
    open(SpaceKind(SpaceKind::Files));
    RolesUi ui;
    auto *page = ui.push(new RoleScreen(&room(), QStringLiteral("moderator")));
    EXPECT_NE(rowNamed(page, "role-perm-uploadFiles"), nullptr);
    EXPECT_NE(rowNamed(page, "role-perm-manageFiles"), nullptr);
    EXPECT_EQ(page->findChild<QWidget *>("role-name-section"), nullptr);
    // A built-in role other than admin has no name to edit, yet its permissions stay open to
    // change.
    EXPECT_FALSE(rowNamed(page, "role-perm-speak")->row().disabled);
}

} // namespace
} // namespace quorvel::hangout_screen

namespace quorvel::hangout_screen {
namespace {

TEST_F(RolesRoom, MembersGroupTheOwnerOnceAndLeaveBannedOut) {
    open();
    hi(pat, QStringLiteral("pat"));
    hi(sam, QStringLiteral("Sam"));
    const QString zed = QString(32, QLatin1Char('c'));
    const QString amy = QString(32, QLatin1Char('d'));
    ASSERT_TRUE(write(room().moderation().setRole(pat, QStringLiteral("moderator"))));
    ASSERT_TRUE(write(room().moderation().setRole(zed, QStringLiteral("moderator")))); // assigned, never here
    hi(amy, QStringLiteral("Amy"));
    ASSERT_TRUE(write(room().moderation().setRole(amy, QStringLiteral("moderator"))));
    ASSERT_TRUE(write(room().moderation().ban(sam)));
    // The roster alone puts someone on the list: Zed has a role but never said hi, and is still
    // listed. Sam did say hi, but is banned and left out.
    const MemberList list = memberList({}, room());
    ASSERT_EQ(list.groups.size(), 2u);
    EXPECT_EQ(list.groups[0].heading, "Owner");
    // The owner stands in this group only and isn't repeated under a role.
    EXPECT_EQ(list.groups[0].ids, QStringList{owner.id()});
    EXPECT_EQ(list.groups[1].heading, "Moderator");
    // Here before away, then by name whatever its case.
    EXPECT_EQ(list.groups[1].ids, QStringList({amy, pat, zed}));
    // The four are Olive, Amy, Pat and Zed; leaving out Zed, who is away, gives three here now.
    EXPECT_EQ(list.members, 4);
    EXPECT_EQ(list.hereNow, 3);
    EXPECT_EQ(memberStatus({}, room(), pat), "Here now");
    EXPECT_EQ(memberStatus({}, room(), zed), "Away");
    EXPECT_EQ(memberStatus({}, room(), owner.id()), "Here now");

    // Only exactly one takes the singular; zero is written "0 members".
    const std::vector<std::tuple<int, int, QString>> lines{
        {1, 1, "1 member · 1 here now"}, {0, 0, "0 members · 0 here now"}, {4, 3, "4 members · 3 here now"}};
    for (const auto &[n, here, words] : lines)
        EXPECT_EQ(membersLine(n, here), words);

    RolesUi ui;
    auto *members = ui.push(new SpaceMembers({}, &room()));
    EXPECT_NE(members->findChild<QWidget *>("member-" + zed), nullptr);
    EXPECT_EQ(members->findChild<QWidget *>("member-" + sam), nullptr);
}

// The user's own face is named by the display name, else the username, else "You".
TEST(SpaceMemberWords, TheUsersFaceName) {
    EXPECT_EQ(ownFaceName(nullptr), "You");
    MemoryMeStore store;
    Me me;
    // Me is given the store's address, so the store is declared first and outlives it. Later
    // values are set on the store directly, and the name follows without another start.
    me.start(&store, nullptr, [] { return nullptr; }, [](bool) {});
    EXPECT_EQ(ownFaceName(&me), "You");
    store.set(QStringLiteral("me_username"), QStringLiteral("olive"));
    EXPECT_EQ(ownFaceName(&me), "olive");
    // The spaces around the name are trimmed before it is shown.
    store.set(QStringLiteral("me_display"), QStringLiteral("  Olive Oak  "));
    EXPECT_EQ(ownFaceName(&me), "Olive Oak");
    store.set(QStringLiteral("me_display"), QStringLiteral("   "));
    EXPECT_EQ(ownFaceName(&me), "olive") << "a blank display name counts as none";
}

TEST_F(RolesRoom, MembersOfASpaceWithoutOwnerFallIntoTheNewcomerRole) {
    open(SpaceKind(SpaceKind::Voice), false);
    hi(pat, QStringLiteral("Pat"));
    const MemberList list = memberList({}, room());
    ASSERT_EQ(list.groups.size(), 1u);
    EXPECT_EQ(list.groups[0].heading, "Member");
    // Olive and Pat: with no owner key her client counts as an ordinary member, and no "Owner"
    // group appears.
    EXPECT_EQ(list.members, 2);
}

// The members drawer: "Members" over the space's name; a press on a member
// shows their card, with "Change role" only for one the user outranks,
// which opens the role choice. A circle's space in the shell toggles the
// shell's panel instead.
TEST_F(RolesRoom, MembersOpenInTheDrawerAndACardChangesTheRole) {
    open();
    hi(pat, QStringLiteral("Pat"));
    RolesUi ui;
    SpaceServices services;
    QStringList panels;
    // Returning true would claim the press for the shell's panel. The list of seeds has to stay
    // empty, which shows that the hook wasn't used for a space outside circles.
    services.circleMembersPanel = [&](QWidget *, const QString &seed) {
        panels << seed;
        return true;
    };
    HangoutRoom *held = &room();
    // The button is created without a parent, so the test owns it and frees it at the end.
    std::unique_ptr<QWidget> button(membersButton(services, [held] { return held; }));
    EXPECT_EQ(button->objectName(), "space-members");
    EXPECT_EQ(button->accessibleName(), "Members");
    ASSERT_TRUE(showSpaceMembers(ui.first, services, &room())) << "a space outside circles: the drawer";
    ui.settle();
    EXPECT_TRUE(panels.isEmpty());
    auto *drawer = ui.nav->current() ? qobject_cast<MembersDrawer *>(ui.nav->current()->page()) : nullptr;
    ASSERT_TRUE(drawer);
    auto *members = drawer->findChild<SpaceMembers *>();
    ASSERT_TRUE(members);
    // The object named after the member wraps the row, so the row to press is looked up inside it.
    auto *patRow = members->findChild<QWidget *>("member-" + pat)->findChild<kit::SettingRow *>();
    ASSERT_TRUE(patRow);
    patRow->row().onPress();
    ui.settle();
    EXPECT_EQ(ui.sheetLabels(), QStringList{"Change role"});
    // "Change role" is the card's only choice. Taking it puts the role choice on top, and that is
    // the sheet the next labels are read from.
    ui.sheet()->choose(0);
    ui.settle();
    EXPECT_TRUE(ui.sheetLabels().contains("Moderator")) << ui.sheetLabels().join(", ").toStdString();
    // Nobody outranks the owner: the own card offers nothing to change.
    EXPECT_TRUE(memberChoices(members, &room(), owner.id(), QStringLiteral("Olive")).isEmpty());
    EXPECT_EQ(memberChoices(members, &room(), pat, QStringLiteral("Pat")).size(), 1);
}

// A member's title carries the verified mark when their number is verified
// and then their shown special badge; the user's own mark follows their own
// number. The list keeps the navigation pill's inset on both sides.
TEST_F(RolesRoom, MembersCarryTheirMarksAndKeepClearOfThePill) {
    open();
    hi(pat, QStringLiteral("Pat"));
    hi(sam, QStringLiteral("Sam"));
    QStringList asked;
    // Stands in for the lookup of verified numbers: it records the ids it is asked about and
    // answers that only Pat is verified, which leaves Sam asked but unmarked.
    VerifiedNumbers numbers([&asked, this](QStringList ids, QStringList) -> QCoro::Task<std::pair<QSet<QString>, QSet<QString>>> {
        asked << ids;
        co_return std::pair<QSet<QString>, QSet<QString>>{{pat}, {}};
    });
    // Ports 4700 to 4719; the badges' own relay address uses 4700, the first of them. The list is
    // shared by the whole program, so it is emptied again as soon as the badges have been heard.
    QStringList loopback; // the official relays, on loopback while the badges are told
    for (int i = 0; i < 20; ++i)
        loopback << QStringLiteral("127.0.0.1:%1").arg(4700 + i);
    official_relays::setHosts(loopback);
    Me me;
    faces::SpecialBadges badges(&me, [] { return QStringLiteral("wss://127.0.0.1:4700/hub"); });
    badges.heard({{sam, {QStringLiteral("founder")}}}, {}, {sam}, {}, {}, {});
    official_relays::setHosts({});
    SpaceServices services;
    services.verified = &numbers;
    services.badges = &badges;
    RolesUi ui;
    auto *members = ui.push(new SpaceMembers(services, &room()));
    // The list asks on its own time after being pushed. Only once the question was put and the
    // page has settled can a missing mark mean "not verified" and not "no answer yet".
    ASSERT_TRUE(pumpUntil([&] { return !asked.isEmpty(); }, 5000));
    ui.settle();
    auto marksOf = [&](const QString &id) {
        QWidget *row = members->findChild<QWidget *>("member-" + id);
        return row ? row->findChild<QWidget *>("name-marks") : nullptr;
    };
    // A mark counts only if it exists, isn't hidden within the list and is at least 14 pixels
    // wide, so one that was created but squeezed to nothing is treated as not shown.
    auto shown = [&](const QString &id, const QString &name) {
        QWidget *marks = marksOf(id);
        QWidget *mark = marks ? marks->findChild<QWidget *>(name) : nullptr;
        return mark && mark->isVisibleTo(members) && mark->width() >= 14;
    };
    EXPECT_TRUE(shown(pat, "verified-" + pat));
    EXPECT_FALSE(shown(sam, "verified-" + sam)) << "asked, not verified";
    EXPECT_TRUE(shown(sam, "special-founder-" + sam)) << "the special mark stands alone";
    // The owner's row does have a place for marks, so the next check fails to find a mark there
    // and not merely a missing row.
    ASSERT_TRUE(marksOf(owner.id()));
    EXPECT_FALSE(shown(owner.id(), "verified-" + owner.id())) << "the user without a number of their own";
    EXPECT_FALSE(asked.contains(owner.id())) << "the user's own mark is their own number, not asked";
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(members);
    ASSERT_TRUE(t);
    const QMargins m = members->layout()->contentsMargins();
    // The inset is a fractional token value while layout margins are whole pixels, so it is
    // rounded before comparing.
    EXPECT_EQ(m.left(), qRound(NavPill::inset(*t)));
    EXPECT_EQ(m.right(), qRound(NavPill::inset(*t)));
    EXPECT_DOUBLE_EQ(NavPill::inset(*t), t->space(4));
}

} // namespace
} // namespace quorvel::hangout_screen
