/*
 * Checks the menus of a circle, the page that asks for words, the thread rows under a space, and
 * the circle page's summary and banner. Menu tests start from an owned circle whose services share
 * one store, then change its signer or hooks and compare the choices they get. Page tests run in a
 * navigator: they open a page, let it settle, act through keys or row handlers, settle again and
 * look at what is on top. The remaining tests call plain functions or build a list from a view
 * made by hand.
 */
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "quorvel_screens/tests/circles/sheet_world.h"
#include "quorvel_screens/circles/circle_list.h"
#include "quorvel_screens/circles/circle_page.h"
#include "quorvel_screens/circles/circle_screen.h"
#include "quorvel_screens/circles/circle_words.h"
#include "quorvel_screens/circles/members_drawer.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

namespace quorvel {
namespace {

// Keeps the menu's order, so comparing with a full list also catches a choice that moved or
// shouldn't be there.
QStringList labelsOf(const QList<kit::Choice> &choices) {
    QStringList out;
    for (const kit::Choice &c : choices)
        out << c.label;
    return out;
}

// A circle owned by a fresh key, with one grouping, "Games". No signer is set here, so until a
// test calls signAs the person at the menu is a plain member. The services hold the address of the
// circles member, so a copy of this struct would point at the wrong store.
struct OwnedClub {
    OwnedClub() {
        circle.seed = QString(64, 'c');
        circle.manifest.name = "Tea club";
        circle.manifest.owner = stelvane::crypto::NetCrypto::hex(owner.publicKey());
        // withGroupings hands back the new extra data and it has to be assigned; calling it alone
        // would leave the manifest without the grouping.
        circle.manifest.extra = circle.manifest.withGroupings({"Games"});
        // Put in once the name, owner and grouping are set, so the store receives the complete
        // circle.
        CirclesTestAccess::put(circles, circle);
        s.circles = &circles;
        // The members list and its menu look the circle up through their own pointers, which must
        // lead to the same store as the screen's.
        s.members.people.circles = &circles;
        s.members.menu.circles = &circles;
    }
    Circles circles;
    stelvane::crypto::NetKeys owner = stelvane::crypto::NetKeys::generate();
    Circle circle;
    circle_screen::CircleScreenServices s;
};

TEST(CircleMenus, CircleMenuByPermission) {
    OwnedClub f;
    f.s.openSettings = [](QWidget *, const Circle &) {};
    EXPECT_EQ(labelsOf(circle_screen::circleMenuChoices(nullptr, f.s, f.circle)),
              (QStringList{"Mark as read", "Members", "Circle settings", "Leave circle"}))
        << "a member without a signing identity";
    f.s.members.invitePeople = [](QWidget *, const Circle &) {};
    // The stub pages can be null because this test reads the choices and never runs their actions.
    f.s.newSpacePage = [](const Circle &, std::optional<QString>) -> QWidget * { return nullptr; };
    f.s.arrangePage = [](const QString &) -> QWidget * { return nullptr; };
    // Signing with the key named in the manifest as owner is what turns the member into the owner.
    // Together with the hooks above it brings in inviting, new spaces and arranging.
    CirclesTestAccess::signAs(f.circles, std::make_shared<stelvane::crypto::KeysSigner>(f.owner));
    const auto owned = circle_screen::circleMenuChoices(nullptr, f.s, f.circle);
    EXPECT_EQ(labelsOf(owned), (QStringList{"Mark as read", "Members", "Invite people", "New space", "Arrange spaces",
                                            "Circle settings", "Leave circle"}));
    EXPECT_EQ(owned[4].detail, "Move, rename or delete them");
    EXPECT_TRUE(owned.back().danger);
    EXPECT_EQ(labelsOf(circle_screen::circleListMenuChoices(nullptr, f.s, f.circle)),
              (QStringList{"New space", "New grouping"}));
    // The name looks like markup on purpose: it must reach the label unchanged, as plain text.
    const auto grouping = circle_screen::circleGroupingMenuChoices(nullptr, f.s, f.circle, "<b>Games</b>");
    EXPECT_EQ(labelsOf(grouping),
              (QStringList{"New space in <b>Games</b>", "New grouping", "Rename grouping", "Remove grouping"}));
    EXPECT_TRUE(grouping.back().danger);
    EXPECT_EQ(grouping.back().detail, "Its spaces stay, under no grouping");
}

TEST(CircleMenus, MembersOutsideAShellOpenTheDrawer) {
    OwnedClub f;
    SheetWorld w;
    bool toggled = false;
    // Returning false tells the menu that no shell took the request, and it then opens the drawer
    // itself. The flag proves the shell was asked first.
    f.s.toggleMembers = [&](QWidget *, const QString &) {
        toggled = true;
        return false; // no shell above
    };
    const auto choices = circle_screen::circleMenuChoices(w.first, f.s, f.circle);
    // The second choice is "Members", in the order CircleMenuByPermission checks.
    choices[1].action();
    w.settle();
    EXPECT_TRUE(toggled);
    ASSERT_TRUE(qobject_cast<MembersDrawer *>(w.top()));
    QTest::keyClick(w.top(), Qt::Key_Escape);
    w.settle();
    EXPECT_EQ(w.top(), w.first);
}

TEST(CircleMenus, NewGroupingNames) {
    OwnedClub f;
    // Three kinds of answer: a message to show, an empty string for a name refused without a word,
    // and no value for a name that may be used. Outer blanks don't count but case does, so "
    // Games " clashes with "Games" while "games" is accepted.
    const std::tuple<const char *, std::optional<QString>> cases[] = {
        {"  Games ", QString("There's a grouping called Games already.")},
        {"   ", QString()},
        {"Chess", std::nullopt},
        {"games", std::nullopt},
    };
    for (const auto &[text, refusal] : cases)
        EXPECT_EQ(circle_screen::newGroupingRefusal(f.circle, text), refusal) << text;
}

TEST(CircleWords, EmptyAnswersHintsTrimmingAndRefusals) {
    SheetWorld w;
    // Collects answers over the whole test, so a later count also shows that a step answered
    // nothing.
    QStringList answers;
    // Looks up the top page afresh at each use, since pages come and go during the test. Null
    // means the page on top isn't a words page.
    auto fieldOf = [&] {
        auto *page = qobject_cast<new_circle::CircleWordsPage *>(w.top());
        return page ? page->field()->lineEdit() : nullptr;
    };
    // Typed as a user does: everything selected, then the keys.
    auto type = [](QLineEdit *edit, const QString &text) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    };
    // A rename (no hint), cleared: neither Save nor Enter does anything.
    new_circle::askCircleWords(w.first, [&](QString a) { answers << a; }, "Rename Hall", std::nullopt, "Hall");
    w.settle();
    QLineEdit *edit = fieldOf();
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->text(), "Hall");
    EXPECT_TRUE(edit->hasFocus()) << "the field takes the keys when the page opens";
    type(edit, "   ");
    // Enter and Save are both tried on the same blank text, since either could let it through.
    QTest::keyClick(edit, Qt::Key_Return);
    auto *save = w.top()->findChild<kit::SettingRow *>("words-save");
    ASSERT_TRUE(save);
    save->row().onPress();
    w.settle();
    EXPECT_TRUE(answers.isEmpty());
    EXPECT_TRUE(qobject_cast<new_circle::CircleWordsPage *>(w.top()));
    // Trimmed at both ends, inner blanks kept.
    type(edit, "  Great  Hall ");
    QTest::keyClick(edit, Qt::Key_Return);
    w.settle();
    EXPECT_EQ(answers, QStringList{"Great  Hall"});
    EXPECT_EQ(w.top(), w.first);

    // With a hint, blanks mean none.
    new_circle::askCircleWords(w.first, [&](QString a) { answers << a; }, "Grouping for Hall", QString("Leave it empty"));
    w.settle();
    type(fieldOf(), "   ");
    w.top()->findChild<kit::SettingRow *>("words-save")->row().onPress();
    w.settle();
    // The hint is what makes a blank answer valid: the same three blanks were refused above, where
    // no hint was given.
    EXPECT_EQ(answers.last(), "");
    EXPECT_EQ(w.top(), w.first);

    // Backing out answers nothing.
    new_circle::askCircleWords(w.first, [&](QString a) { answers << a; }, "Rename Hall", std::nullopt, "Hall");
    w.settle();
    w.nav->maybePop();
    w.settle();
    // Still the two answers from before, "Great  Hall" and the empty one.
    EXPECT_EQ(answers.size(), 2);

    // A save that is refused keeps the page and what was typed.
    int asked = 0;
    // Unlike askCircleWords, this one waits for a task, and its result decides whether the page
    // may close.
    new_circle::askCircleWordsSaved(
        w.first,
        [&](QString) -> QCoro::Task<bool> {
            ++asked;
            co_return false;
        },
        "Welcome words");
    w.settle();
    type(fieldOf(), "Hello all");
    QTest::keyClick(fieldOf(), Qt::Key_Return);
    w.settle();
    EXPECT_EQ(asked, 1);
    // The lookup gives null once the page has closed, so this also checks that the page is still
    // there.
    ASSERT_TRUE(fieldOf());
    EXPECT_EQ(fieldOf()->text(), "Hello all");
}

TEST(CircleThreads, ThreeNewestUnderTheirSpace) {
    brisomar::testing::Themed ui;
    circle_screen::CircleView view;
    view.circle.seed = QString(64, 'a');
    CircleSpace space = CircleSpace::make("Hall", 0, SpaceKind::Text);
    view.circle.manifest.spaces = {space};
    circle_screen::CircleSpaceView v;
    v.space = space;
    // Root, replies and time. The three latest times are 40, 30 and 20, so the rows are b, c and
    // d, and a is left out.
    v.threads = {{"a", 1, 10}, {"b", 2, 40}, {"c", 5, 30}, {"d", 1, 20}};
    // Line breaks and outer blanks in a summary are folded, giving "Bread rota" on a single line.
    v.threadSummaries["b"] = "  Bread\nrota ";
    v.threadSummaries["c"] = "<b>Stall</b>";
    view.spaces = {v};
    QStringList opened;
    CircleSpaceListHandlers h;
    h.onThread = [&](const circle_screen::CircleSpaceView &, const SpaceThreadEntry &e) { opened << e.root; };
    auto *list = ui.add(new CircleSpaceList(view, h));
    ui.show();
    const auto rows = list->findChildren<CircleThreadRow *>();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->objectName(), "circle-thread-" + space.id + "-b");
    EXPECT_EQ(rows[0]->spokenLabel(), "Bread rota, 2 replies");
    EXPECT_EQ(rows[1]->spokenLabel(), "<b>Stall</b>, 5 replies");
    // Thread d has no summary, so the row falls back to "Thread"; a single reply also takes the
    // singular.
    EXPECT_EQ(rows[2]->spokenLabel(), "Thread, 1 reply");
    EXPECT_TRUE(rows[0]->first());
    EXPECT_FALSE(rows[0]->last());
    EXPECT_TRUE(rows[2]->last());
    EXPECT_EQ(rows[1]->focusPolicy(), Qt::StrongFocus);
    QTest::keyClick(rows[1], Qt::Key_Return);
    QTest::mouseClick(rows[2], Qt::LeftButton);
    // The key press and the click end in the same handler, in the order they were made.
    EXPECT_EQ(opened, (QStringList{"c", "d"}));
}

TEST(CirclePageFrame, SummaryAndShrinkingBanner) {
    circle_screen::CircleView view;
    circle_screen::CircleSpaceView a, b;
    view.spaces = {a};
    EXPECT_EQ(circle_page::circleSummary(view), "1 space");
    // The view holds its own copies of the spaces, so a and b are filled in first and the list is
    // then assigned again.
    b.talking = {"You", "Ann"};
    a.talking = {"Bo"};
    view.spaces = {a, b, circle_screen::CircleSpaceView()};
    view.online = 4;
    // Talkers are added up over the spaces, 1 + 2 + 0 = 3. Parts that are zero are left out, as
    // the summaries before and after this one show.
    EXPECT_EQ(circle_page::circleSummary(view), "3 spaces · 4 on now · 3 talking");
    view.spaces.clear();
    view.online = 0;
    EXPECT_EQ(circle_page::circleSummary(view), "0 spaces");
    // 5 rem at rest, a pixel less per pixel scrolled, never under two steps.
    const std::tuple<double, double, double, double> cases[] = {
        {16, 8, 0, 80}, {16, 8, 30, 50}, {16, 8, 64, 16}, {16, 8, 500, 16}, {16, 8, -20, 80}, {2, 8, 0, 16},
    };
    // Scrolled by 30 px, 5 × 16 - 30 = 50. Pulling past the top (-20) doesn't stretch the banner
    // beyond 80. With a rem of 2 the resting height would be 10, so the floor of 2 × 8 = 16 wins.
    for (const auto &[rem, step, offset, height] : cases)
        EXPECT_DOUBLE_EQ(circle_page::bannerHeightAt(rem, step, offset), height) << offset;
}

TEST(CirclePageFrame, BlurKeepsEdgesAndSize) {
    // One colour throughout, so a change after blurring can only come from how the edges are
    // filled in: dark or empty pixels mixed in would pull the red away from 200.
    QImage flat(40, 20, QImage::Format_ARGB32);
    flat.fill(QColor(200, 40, 90));
    const QImage soft = circle_page::blurredPicture(flat, 14);
    ASSERT_EQ(soft.size(), flat.size());
    // Mirrored edges: a flat picture stays flat, corners included.
    for (const QPoint at : {QPoint(0, 0), QPoint(39, 19), QPoint(20, 10)})
        EXPECT_NEAR(qRed(soft.pixel(at)), 200, 2) << at.x();
}

} // namespace
} // namespace quorvel
