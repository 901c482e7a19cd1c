/*
 * Builds a circle whose owner, admins, role holders and plain members have their own key pairs,
 * then checks what each may do to another and how the members drawer lists them. A TeaCircle holds
 * the circle and its Circles model; viewAs picks whose signer the model uses, and person() works
 * out the target's flags from the manifest and that signer, so viewAs has to come first. Where
 * sheets, toasts or drawers appear, a SheetWorld supplies the window, and settle() must run before
 * its top page or last toast is read.
 */
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "quorvel_screens/tests/circles/sheet_world.h"
#include "quorvel_screens/circles/members_drawer.h"
#include "quorvel_screens/circles/person_menu.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_base/words.h"

#include <QHash>
#include "stelvane_crypto/net_signer.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

namespace quorvel {
namespace {

using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;

// Each account generates its own keys, so ids differ from run to run and no test can spell one
// out.
struct MenuAccount {
    std::shared_ptr<KeysSigner> signer = std::make_shared<KeysSigner>(NetKeys::generate());
    QString id() const { return signer->id(); }
    QString key() const { return NetCrypto::hex(signer->publicKey()); }
};

// "Tea club": an owner, a granted admin without a role, a granted admin
// holding Mods (which manages roles), and plain members; the roles Mods,
// Helpers and Stewards (which changes the circle), in that order.
struct TeaCircle {
    // The roles are made first because the assignments refer to them by id. Each next() starts
    // from the manifest the step before returned, so the grants are in m before the roles are laid
    // on top.
    TeaCircle() {
        mods = CircleRole::make("Mods", "blue");
        mods.perms = {CirclePerm::roles};
        helpers = CircleRole::make("Helpers", "green");
        stewards = CircleRole::make("Stewards", "coral");
        stewards.perms = {CirclePerm::circle};
        CircleManifest m = CircleManifest::make({.name = "Tea club", .owner = owner.key()});
        // The signed message is built from the owner's key and the admin's id, so each admin needs
        // a signature of their own.
        auto grant = [&](const QString &to) {
            return NetCrypto::hex(NetCrypto::sign(owner.signer->keys(), CircleManifest::grantMessage(owner.key(), to)));
        };
        m = m.next({.adminGrants = std::map<QString, QString>{{admin.id(), grant(admin.id())},
                                                             {modAdmin.id(), grant(modAdmin.id())}}});
        // withRoles reads m before the assignment replaces it. The order of the roles counts: Mods
        // stands first, so someone holding Mods has Helpers and Stewards below them and can give
        // those two.
        m = m.next({.extra = m.withRoles({.roles = std::vector<CircleRole>{mods, helpers, stewards},
                                          .assignments = std::map<QString, QStringList>{
                                              {modAdmin.id(), {mods.id}}, {bea.id(), {helpers.id}}}})});
        circle.seed = QString(64, 'b');
        circle.manifest = m;
        CirclesTestAccess::put(circles, circle);
    }
    void viewAs(const MenuAccount &who) { CirclesTestAccess::signAs(circles, who.signer); }
    CirclePerson person(const MenuAccount &who, const QString &name, bool here = true) const {
        CirclePerson p;
        p.id = who.id();
        p.name = name;
        p.owner = who.id() == owner.id();
        // The owner is kept out of admin, so at most one of the two flags is set: modAdmin gets
        // owner false and admin true, bea gets false for both.
        p.admin = !p.owner && circle.manifest.granted(who.id());
        p.here = here;
        p.me = who.id() == circles.me();
        return p;
    }
    Circles circles;
    MenuAccount owner, admin, modAdmin, bea, cy;
    CircleRole mods, helpers, stewards;
    Circle circle;
};

QStringList menuLabels(const QList<kit::Choice> &choices) {
    QStringList out;
    for (const kit::Choice &c : choices)
        out << c.label;
    return out;
}

// Each row gives the whole menu in order. An empty list means there is nothing the viewer may do,
// as for a plain member, or for an admin looking at the owner.
TEST(PersonMenu, ChoicesFollowWhoLooksAtWhom) {
    TeaCircle f;
    struct Case {
        const char *what;
        MenuAccount *viewer;
        MenuAccount *target;
        QString name;
        QStringList labels;
    };
    const QStringList kickBan = {"Kick from Tea club", "Ban from Tea club"};
    const std::vector<Case> cases = {
        {"owner on a member", &f.owner, &f.cy, "Cy",
         QStringList{"Give Mods", "Give Helpers", "Give Stewards", "Make admin"} + kickBan},
        {"owner on a member holding a role", &f.owner, &f.bea, "Bea",
         QStringList{"Give Mods", "Take away Helpers", "Give Stewards", "Make admin"} + kickBan},
        {"owner on an admin", &f.owner, &f.admin, "Al",
         QStringList{"Give Mods", "Give Helpers", "Give Stewards", "Remove as admin"} + kickBan},
        {"owner on themselves", &f.owner, &f.owner, "You", {}},
        {"admin without a role on a member", &f.admin, &f.cy, "Cy",
         QStringList{"Give Mods", "Give Helpers", "Give Stewards"} + kickBan},
        {"admin on another admin: no kick or ban", &f.admin, &f.modAdmin, "Mo",
         {"Take away Mods", "Give Helpers", "Give Stewards"}},
        {"admin on the owner", &f.admin, &f.owner, "Olga", {}},
        {"admin holding Mods: the roles below it", &f.modAdmin, &f.cy, "Cy",
         QStringList{"Give Helpers", "Give Stewards"} + kickBan},
        {"plain member on an admin", &f.cy, &f.admin, "Al", {}},
        {"plain member on a member", &f.cy, &f.bea, "Bea", {}},
    };
    for (const Case &c : cases) {
        f.viewAs(*c.viewer);
        const CirclePerson p = f.person(*c.target, c.name);
        // No action is run here, just labels read, so the menu can do without an opener.
        EXPECT_EQ(menuLabels(new_circle::circlePersonChoices(nullptr, {&f.circles, {}}, f.circle, p)), c.labels)
            << c.what;
    }
    f.viewAs(f.owner);
    // The owner's menu on Cy has six entries: 0 to 2 give the roles, 3 makes an admin, 4 kicks and
    // 5 bans. The indexes below rest on that order.
    const auto choices = new_circle::circlePersonChoices(nullptr, {&f.circles, {}}, f.circle, f.person(f.cy, "Cy"));
    EXPECT_EQ(choices[3].detail, "Can change the circle and its spaces");
    EXPECT_FALSE(choices[3].danger);
    EXPECT_TRUE(choices[4].danger);
    EXPECT_EQ(choices[4].detail, "They leave now, and can come back if invited again");
    EXPECT_EQ(choices[5].detail, "They leave and can't come back; nobody here hears them");
    // No signing identity: nothing to do.
    CirclesTestAccess::signAs(f.circles, nullptr);
    EXPECT_TRUE(new_circle::circlePersonChoices(nullptr, {&f.circles, {}}, f.circle, f.person(f.cy, "Cy")).isEmpty());
}

// The menu's words with names are looked up by their keys, each name
// filled in after the look-up.
TEST(PersonMenu, WordsWithNamesComeFromTheWordTable) {
    // The keys still hold their placeholders. A text with the name already filled in, such as
    // "Give Helpers", would miss this table and stay English, and the label check would fail.
    const QHash<QString, QString> table{
        {"Give {role}", "{role} geben"},
        {"Kick from {circle}", "Aus {circle} werfen"},
        {"Ban from {circle}", "Aus {circle} verbannen"},
        {"Kick {name} from {circle}? They leave now, and can come back if someone invites them again.",
         "{name} aus {circle} werfen?"},
        {"Couldn't change that for {name}", "Für {name} ging das nicht"},
    };
    stelvane::words::setTranslator([&table](const QString &text) { return table.value(text, text); });
    TeaCircle f;
    SheetWorld w;
    f.viewAs(f.modAdmin);
    // Someone holding Mods isn't offered Mods, so 0 gives Helpers, 1 gives Stewards, 2 kicks and 3
    // bans.
    const auto choices = new_circle::circlePersonChoices(w.first, {&f.circles, {}}, f.circle, f.person(f.cy, "Cy"));
    EXPECT_EQ(menuLabels(choices), (QStringList{"Helpers geben", "Stewards geben", "Aus Tea club werfen",
                                                "Aus Tea club verbannen"}));
    choices[1].action(); // refused: a role that changes the circle
    w.settle();
    EXPECT_EQ(w.lastToast(), "Für Cy ging das nicht");
    choices[2].action();
    w.settle();
    auto *sheet = qobject_cast<kit::ChoiceSheet *>(w.top());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->findChild<QLabel *>("choice-sheet-title")->text(), "Cy aus Tea club werfen?");
    QTest::keyClick(sheet, Qt::Key_Escape);
    w.settle();
    // The translator refers to this test's table, so it is taken out before the table goes away
    // and other tests look words up.
    stelvane::words::setTranslator({});
}

// Each row sets at most one of me, owner and admin, so this pins the word for each but not which
// wins when two are set. The second half of the line follows here alone.
TEST(PersonMenu, LineUnderTheName) {
    CirclePerson p;
    p.id = "x";
    const std::tuple<bool, bool, bool, bool, const char *> cases[] = {
        {false, false, false, false, "Member · Away"}, {true, true, false, false, "You · On now"},
        {false, true, true, false, "Owner · On now"}, {false, false, false, true, "Admin · Away"},
        {false, true, false, false, "Member · On now"},
    };
    for (const auto &[me, here, owner, admin, line] : cases) {
        p.me = me;
        p.here = here;
        p.owner = owner;
        p.admin = admin;
        EXPECT_EQ(new_circle::circlePersonLine(p), line);
    }
}

// Goes through a refused role and then a kick that is called off: the first must leave a toast,
// the second neither a new toast nor a trace in the circle. The markup in Cy's name shows whether
// names are treated as plain text.
TEST(PersonMenu, RefusalsToastAndCancelledKickLeavesAll) {
    TeaCircle f;
    SheetWorld w;
    f.viewAs(f.modAdmin);
    const CirclePerson cy = f.person(f.cy, "<b>Cy</b>");
    const auto choices = new_circle::circlePersonChoices(w.first, {&f.circles, {}}, f.circle, cy);
    ASSERT_EQ(menuLabels(choices).value(1), "Give Stewards");
    // A role that changes the circle, given by someone who is not the owner.
    choices[1].action();
    w.settle();
    EXPECT_EQ(w.lastToast(), "Couldn't change that for <b>Cy</b>");

    // Kick asks first; Escape leaves everything as it was.
    const int kick = int(menuLabels(choices).indexOf("Kick from Tea club"));
    // indexOf gives -1 for a label that isn't there, which must not be used as an index below.
    ASSERT_GE(kick, 0);
    // Comparing ids tells a new toast from the refusal's, which may still be up; 0 stands for no
    // toast.
    auto toastId = [&] { return w.toasts->current() ? w.toasts->current()->id : 0; };
    const int shownBefore = toastId();
    choices[kick].action();
    w.settle();
    auto *sheet = qobject_cast<kit::ChoiceSheet *>(w.top());
    ASSERT_TRUE(sheet);
    auto *title = sheet->findChild<QLabel *>("choice-sheet-title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(),
              "Kick <b>Cy</b> from Tea club? They leave now, and can come back if someone invites them again.");
    // Under QLabel's default format the label guesses from its text and could render the tags in
    // the name instead of showing them.
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    ASSERT_EQ(sheet->rows().size(), 1);
    QTest::keyClick(sheet, Qt::Key_Escape);
    w.settle();
    EXPECT_EQ(w.top(), w.first);
    EXPECT_EQ(toastId(), shownBefore) << "no toast after a cancelled kick";
    // The circle is fetched afresh from the model, so a kick recorded there would show even if
    // f.circle had stayed as it was.
    EXPECT_TRUE(f.circles.bySeed(f.circle.seed)->manifest.kicked().empty());
}

// A reporter can outlive the widget it was made for. The first half deletes the opener before
// reporting and expects silence; the second reports with a live one, which shows that toasts do
// reach this window.
TEST(PersonMenu, NoToastOnceTheOpenerIsGone) {
    SheetWorld w;
    auto *opener = new QWidget(w.first);
    const new_circle::PersonReporter said = new_circle::personReporter(opener, "Bea");
    delete opener;
    said(false, {});
    w.settle();
    EXPECT_TRUE(w.lastToast().isEmpty());
    new_circle::personReporter(w.first, "Bea")(true, "Bea was kicked");
    w.settle();
    EXPECT_EQ(w.lastToast(), "Bea was kicked");
}

// The list covers the edges of the grouping: olga owns the circle but is away, al is an admin who
// also has a role, mo and ed share a role but stand apart, and bo has a role but is away.
std::vector<CirclePerson> groupPeople() {
    auto p = [](QString id, bool here, bool owner, bool admin, std::optional<QString> role = {}) {
        CirclePerson c;
        c.id = id;
        c.name = id;
        c.here = here;
        c.owner = owner;
        c.admin = admin;
        c.role = role;
        return c;
    };
    return {p("olga", false, true, false), p("al", true, false, true, "Mods"), p("mo", true, false, false, "Mods"),
            p("hy", true, false, false, "Helpers"), p("cy", true, false, false), p("bo", false, false, false, "Mods"),
            p("ed", true, false, false, "Mods")};
}

// A person lands in one group: being away comes before all else, and being an admin comes before a
// role. So al is under Admins and bo under Offline, though both hold Mods.
TEST(MembersGroups, OwnerAdminsRolesOnlineOffline) {
    using members_drawer::circleMemberGroups;
    // Squeezes each group into one string: its title, * for a role's group, ~ for the away one,
    // then the ids. The role group with mo and ed becomes "Mods*:mo,ed".
    auto summary = [](const std::vector<members_drawer::MemberGroup> &groups) {
        QStringList out;
        for (const auto &g : groups) {
            QStringList ids;
            for (const CirclePerson &p : g.people)
                ids << p.id;
            out << members_drawer::memberGroupTitle(g) + (g.role ? "*" : "") + (g.away ? "~" : "") + ":" + ids.join(',');
        }
        return out;
    };
    // The owner away is listed under Offline; roles in order of first member.
    EXPECT_EQ(summary(circleMemberGroups(groupPeople())),
              (QStringList{"Admins:al", "Mods*:mo,ed", "Helpers*:hy", "Online:cy", "Offline~:olga,bo"}));
    // With nobody here, everyone falls into Offline in the order given, and the other groups are
    // left out rather than shown empty.
    std::vector<CirclePerson> nobody = groupPeople();
    for (CirclePerson &p : nobody)
        p.here = false;
    EXPECT_EQ(summary(circleMemberGroups(nobody)), (QStringList{"Offline~:olga,al,mo,hy,cy,bo,ed"}));
    EXPECT_TRUE(circleMemberGroups({}).empty());
    // A role named like a fixed group keeps its own name.
    members_drawer::MemberGroup named{false, {}, true, "Owner"};
    EXPECT_EQ(members_drawer::memberGroupTitle(named), "Owner");
    // With the third field false the given title is passed over: "anything" comes out as
    // "Offline".
    named = {false, {}, false, "anything"};
    EXPECT_EQ(members_drawer::memberGroupTitle(named), "Offline");
}

// Follows the drawer through its contents, Tab stops, the person menu over it, Add people, and
// losing the circle while it is open. Each step leaves the navigator as the next one expects it,
// so their order matters.
TEST(MembersDrawerScreen, RowsMenuAddPeopleAndLeaving) {
    TeaCircle f;
    f.viewAs(f.owner);
    f.circles.noteSeen(f.circle, {{f.bea.id(), "<i>Bea</i>"}});
    SheetWorld w;
    int invites = 0;
    bool drawerGoneFirst = false;
    members_drawer::CircleMembersServices s;
    s.people.circles = &f.circles;
    s.menu.circles = &f.circles;
    // The check is made inside the call, because after settle() the drawer would be gone whichever
    // came first. The cast gives null once the current page is no longer a drawer.
    s.invitePeople = [&](QWidget *, const Circle &c) {
        ++invites;
        drawerGoneFirst = !qobject_cast<MembersDrawer *>(w.nav->current()->page()) && c.seed == f.circle.seed;
    };
    ASSERT_TRUE(members_drawer::showCircleMembers(w.first, s, f.circle));
    w.settle();
    auto *drawer = qobject_cast<MembersDrawer *>(w.top());
    ASSERT_TRUE(drawer);
    EXPECT_EQ(drawer->findChild<QLabel *>("drawer-title")->text(), "Members");
    EXPECT_EQ(drawer->findChild<QLabel *>("drawer-subtitle")->text(), "Tea club");
    EXPECT_TRUE(drawer->findChild<QWidget *>("members-close"));
    EXPECT_EQ(drawer->usagePage().left(6), "drawer");
    // The card sits at the bottom, no wider than 30rem.
    EXPECT_LE(drawer->card()->width(), 480);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: a card ending at row
    // 639 touches the foot of a drawer 640 high.
    EXPECT_EQ(drawer->card()->geometry().bottom() + 1, drawer->height());

    auto *list = drawer->findChild<CircleMembersList *>();
    ASSERT_TRUE(list);
    auto *bea = drawer->findChild<CircleMemberRow *>("circle-member-" + f.bea.id());
    ASSERT_TRUE(bea);
    EXPECT_EQ(bea->findChild<QLabel *>("circle-member-name")->textFormat(), Qt::PlainText);
    EXPECT_EQ(bea->spokenLabel(), "<i>Bea</i>, Offline");
    EXPECT_TRUE(bea->findChild<QWidget *>("circle-member-dot-" + f.bea.id()));
    QStringList headings;
    for (auto *h : drawer->findChildren<DrawerHeading *>())
        headings << h->text();
    EXPECT_EQ(headings.first(), "Owner — 1") << "the user owns it and is always here";
    EXPECT_TRUE(headings.last().startsWith("Offline — "));

    // Tab walks the drawer's stops, each showing its focus.
    int ringed = 0;
    w.ui.window.activateWindow();
    // Qt gives keyboard focus within an active window; without this, focusWidget() could stay null
    // and the Tabs would have no stop to move on from.
    QApplication::setActiveWindow(&w.ui.window);
    drawer->setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : drawer, Qt::Key_Tab);
        // A stop counts if it is a pressable, lies inside the drawer and reports focus; one that
        // misses any of these leaves ringed below 4.
        if (auto *press = qobject_cast<brisomar::BrisomarPressable *>(QApplication::focusWidget()))
            if (drawer->isAncestorOf(press) && press->pressState().focused)
                ++ringed;
    }
    EXPECT_EQ(ringed, 4) << "every Tab stop in the drawer is a pressable that shows its focus";

    // A press on a member opens the person menu with the card on top.
    bea->pressable()->activate();
    w.settle();
    auto *menu = qobject_cast<kit::ChoiceSheet *>(w.top());
    ASSERT_TRUE(menu);
    auto *cardName = menu->findChild<QLabel *>("person-card-name");
    ASSERT_TRUE(cardName);
    EXPECT_EQ(cardName->text(), "<i>Bea</i>");
    EXPECT_EQ(cardName->textFormat(), Qt::PlainText);
    // Bea holds Helpers, yet the line says Member: roles don't enter into it.
    EXPECT_EQ(menu->findChild<QLabel *>("person-card-line")->text(), "Member · Away");
    QTest::keyClick(menu, Qt::Key_Escape);
    w.settle();
    ASSERT_EQ(w.top(), drawer);

    // Add people closes the drawer first.
    ASSERT_TRUE(drawer->addPeople());
    EXPECT_TRUE(drawer->addPeople()->enabledForTaps());
    drawer->addPeople()->activate();
    w.settle();
    EXPECT_EQ(invites, 1);
    EXPECT_TRUE(drawerGoneFirst);
    EXPECT_EQ(w.top(), w.first);

    // Leaving while it is open: the body says so at the next change.
    ASSERT_TRUE(members_drawer::showCircleMembers(w.first, s, f.circle));
    w.settle();
    // The pointer is fetched again because the earlier one belongs to the drawer that Add people
    // closed.
    drawer = qobject_cast<MembersDrawer *>(w.top());
    ASSERT_TRUE(drawer);
    // The drawer stays up when its circle goes and shows the notice in its body, so it still takes
    // an Escape to close it.
    CirclesTestAccess::drop(f.circles);
    w.settle();
    auto *left = drawer->findChild<QLabel *>("circle-members-left");
    ASSERT_TRUE(left);
    EXPECT_EQ(left->text(), "You left this circle.");
    QTest::keyClick(drawer, Qt::Key_Escape);
    w.settle();
    EXPECT_EQ(w.top(), w.first);
}

// Straight after its constructor the list holds some of the rows; the rest come as the event loop
// turns. The first two checks therefore depend on no events being processed between making the
// list and reading it.
TEST(MembersDrawerScreen, ABigCircleOpensWithAScreenfulThenFillsIn) {
    TeaCircle f;
    std::map<QString, QString> seen;
    // Each i becomes an id of 32 hex digits padded with zeros, so 10 ends in "0a" and 149 in "95",
    // and no two are alike.
    for (int i = 0; i < 150; ++i)
        seen[QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'))] = QStringLiteral("Member %1").arg(i);
    f.circles.noteSeen(f.circle, seen);
    QCoreApplication::processEvents();
    members_drawer::CircleMembersServices s;
    s.people.circles = &f.circles;
    CircleMembersList list(f.circle.seed, s);
    EXPECT_LT(list.rows().size(), 150);
    EXPECT_FALSE(list.complete());
    QElapsedTimer waited;
    waited.start();
    // The bound of three seconds turns a list that stops filling into a failed check below instead
    // of a test that hangs.
    while (!list.complete() && waited.elapsed() < 3000)
        QCoreApplication::processEvents();
    // Everyone, the owner's and the admins' rows included, once it filled in.
    EXPECT_GE(list.rows().size(), 150);
    QStringList headings;
    for (auto *h : list.findChildren<DrawerHeading *>())
        headings << h->text();
    EXPECT_TRUE(headings.last().startsWith("Offline — ")) << headings.join(" | ").toStdString();
}

} // namespace
} // namespace quorvel
