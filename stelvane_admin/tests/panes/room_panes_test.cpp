/*
 * Checks the panes that show a space or a circle, and above all how they hold rooms. A pane asks
 * the world's holds for a room, shows a waiting line until it comes, and gives it back when it is
 * deleted or moves on to another space. Setting gated keeps that request open until open() is
 * called, so a test can look at the time in between. The other tests cover the tabs, the who-posts
 * and embed cards and the translated texts. World settings that a pane starts from are made before
 * the pane is built.
 */
#include "stelvane_admin/panes/circle_pane.h"
#include "stelvane_admin/panes/register_panes.h"
#include "stelvane_admin/panes/room_cards.h"
#include "stelvane_admin/panes/space_pane.h"

#include "stelvane_admin/admin_home.h"
#include "stelvane_admin/admin_kit.h"
#include "stelvane_admin/tests/common/panes_fixture.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/segmented_control.h"

#include "stelvane_base/words.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using testing::PanesWindow;
using testing::FakeSpaceRoom;
using testing::PanesWorld;

// Takes an AdminEmpty itself or a widget with one somewhere inside. The cast comes first because
// findChild looks only at descendants, never at the root. Gives an empty string when there is
// none; the root must not be null.
QString roomPanesNote(QWidget *root) {
    auto *empty = qobject_cast<AdminEmpty *>(root);
    empty = empty ? empty : root->findChild<AdminEmpty *>();
    return empty ? empty->note()->textPiece()->text() : QString();
}

class RoomPanesTest : public ::testing::Test {
protected:
    // The window is declared after the world and so is destroyed first: panes still in it go while
    // the holds they release into exist.
    PanesWorld world;
    PanesWindow ui;
};

TEST_F(RoomPanesTest, SpacePaneWaitsThenShowsTheRoomWithItsBans) {
    // The gate has to be closed before the pane is built, or the room could arrive before the
    // waiting line is checked.
    world.holds->gated = true;
    world.roomOf(world.own.seed)->banned = 3;
    auto *pane = ui.put(new SpacePane(world.own, world.screens));
    ui.show();
    EXPECT_EQ(roomPanesNote(pane), "Opening Garden…");
    world.holds->open();
    ui.settle();
    EXPECT_EQ(world.holds->holdsOn(world.own.seed), 1);
    ASSERT_NE(pane->findChild<RoomAdmin *>(), nullptr);
    bool line = false;
    // The head line joins the kind of space, the user's part in it and the number of bans set
    // above, here 3.
    for (AdminText *t : pane->findChildren<AdminText *>())
        line = line || t->text() == "Text · yours · 3 banned";
    EXPECT_TRUE(line);
    // Deleting the pane is what ends the hold, so the count falls from 1 to 0. Qt also takes the
    // deleted pane out of its parent, so the window won't delete it again.
    delete pane;
    EXPECT_EQ(world.holds->holdsOn(world.own.seed), 0);
}

TEST_F(RoomPanesTest, SpacePaneWithoutARoomSaysTheRelayIsNotReached) {
    // With no rooms the hold finishes without one, which the pane has to tell apart from a hold
    // that is still under way.
    world.holds->rooms.clear();
    auto *pane = ui.put(new SpacePane(world.own, world.screens));
    ui.show();
    // tried() tells that the attempt is over. Before that the pane may still show its waiting
    // line.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return pane->hold()->tried(); }, 2000));
    ui.settle();
    EXPECT_EQ(roomPanesNote(pane), "Garden can't be opened until the relay is reached.");
}

TEST_F(RoomPanesTest, APaneLeftBeforeItsHoldCompletesReleasesIt) {
    world.holds->gated = true;
    auto *pane = ui.put(new SpacePane(world.own, world.screens));
    ui.show();
    delete pane;
    // The room arrives when nobody wants it any more. It has to be given back at once: one
    // release, and no hold left on the space.
    world.holds->open();
    QApplication::processEvents();
    EXPECT_EQ(world.holds->releases, 1);
    EXPECT_EQ(world.holds->holdsOn(world.own.seed), 0);
}

TEST_F(RoomPanesTest, TabsKeepTheirPartsBuilt) {
    auto *pane = ui.put(new SpacePane(world.own, world.screens));
    ui.show();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return pane->findChild<RoomAdmin *>() != nullptr; }, 2000));
    auto *admin = pane->findChild<RoomAdmin *>();
    // Looked up before the chat tab is ever chosen, so the part has to exist from the start.
    QWidget *chat = admin->findChild<QWidget *>("admin-room-chat");
    admin->setTab("chat");
    admin->setTab("posting");
    admin->setTab("chat");
    // The same pointer after going away and back shows that the part was only hidden. A rebuilt
    // part would lose whatever the user had done in it.
    EXPECT_EQ(admin->findChild<QWidget *>("admin-room-chat"), chat);
    EXPECT_TRUE(chat->isVisible());
    EXPECT_EQ(roomPanesNote(chat), "The chat screen is not in this build.");
}

// Each tab whose hosted screen this build lacks says so on the tab as well.
TEST_F(RoomPanesTest, TabsOfScreensNotInTheBuildCarryTheSentence) {
    auto *space = ui.put(new SpacePane(world.own, world.screens));
    auto *circle = ui.put(new CirclePane(world.circles[0].seed, world.sources, world.screens));
    ui.show();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return space->findChild<RoomAdmin *>() != nullptr; }, 2000));
    // Without a tab control the answer is "no tabs", so a case fails with a readable text and not
    // on a null pointer.
    auto tip = [](QWidget *pane, int segment) {
        auto *tabs = pane->findChild<brisomar::BrisomarSegmentedControl *>("admin-pane-tabs");
        return tabs ? tabs->segment(segment)->toolTip() : QStringLiteral("no tabs");
    };
    // An empty tip means the tab has something to show in this build. Segments count from 0 at the
    // start side.
    const struct {
        QWidget *pane;
        int segment;
        const char *tip;
    } cases[] = {
        {space, 0, "The roles screen is not in this build."},
        {space, 1, ""},
        {space, 2, "The automod screen is not in this build."},
        {space, 3, "The chat screen is not in this build."},
        {circle, 0, ""}, // the settings page is always handed in
        {circle, 1, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tip(c.pane, c.segment), QString::fromUtf8(c.tip)) << c.segment;
}

// The tabs read from the start side: right to left the first stands at the
// right, and the arrow towards the end side goes on to the next tab.
TEST(RoomPaneTabs, TheFirstTabStandsAtTheStartSideAndArrowsFollowIt) {
    // Each direction gets a world and a window of its own, so the tab chosen in the first round
    // has no bearing on the second.
    for (const bool rtl : {false, true}) {
        PanesWorld world;
        PanesWindow ui;
        // Set on the window before the pane is put in, so that the pane takes over the direction
        // as it is built.
        ui.window.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        auto *pane = ui.put(new SpacePane(world.own, world.screens));
        ui.show();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return pane->findChild<RoomAdmin *>() != nullptr; }, 2000));
        ui.settle();
        auto *tabs = pane->findChild<brisomar::BrisomarSegmentedControl *>("admin-pane-tabs");
        ASSERT_TRUE(tabs);
        ASSERT_EQ(tabs->segmentCount(), 4);
        // Where each tab stands across the window, from the left.
        QList<int> xs;
        for (int i = 0; i < 4; ++i)
            xs << tabs->segment(i)->mapTo(&ui.window, QPoint()).x();
        // Compares the three neighbouring pairs. Left to right the positions rise, so xs[i] > xs[i
        // + 1] is false, the same as rtl; right to left they fall and both are true.
        for (int i = 0; i + 1 < 4; ++i)
            EXPECT_EQ(xs[i] > xs[i + 1], rtl) << "tab " << i << " rtl " << rtl;
        // The tabs stand on the end side of the head, the name on its start side.
        const int head = pane->findChild<RoomAdmin *>()->mapTo(&ui.window, QPoint()).x();
        // The room's left edge plus half the window's width serves as a middle line. Left to right
        // the tabs start beyond it, right to left before it.
        EXPECT_EQ(tabs->mapTo(&ui.window, QPoint()).x() < head + ui.window.width() / 2, rtl);
        // The remainder wraps round: from the last tab, 3, the next is (3 + 1) % 4 = 0. With
        // nothing selected, from would be -1, which the check below rules out before it is used as
        // an index.
        const int from = tabs->selectedIndex(), next = (from + 1) % 4;
        ASSERT_GE(from, 0);
        tabs->segment(from)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tabs->segment(from), rtl ? Qt::Key_Left : Qt::Key_Right);
        EXPECT_EQ(tabs->selectedIndex(), next) << "rtl " << rtl;
        EXPECT_TRUE(tabs->segment(next)->hasFocus());
        // The opposite arrow leads back to where it began, so both directions of travel are
        // checked in each layout.
        QTest::keyClick(tabs->segment(next), rtl ? Qt::Key_Right : Qt::Key_Left);
        EXPECT_EQ(tabs->selectedIndex(), from) << "rtl " << rtl;
    }
}

TEST_F(RoomPanesTest, WhoPostsFollowsTheRosterAndToastsARefusal) {
    FakeSpaceRoom *room = world.roomOf(world.own.seed);
    auto *card = ui.put(new WhoPostsCard(room));
    ui.show();
    // Looked up anew at each use, so no pointer is kept over a change of the room, after which the
    // card may have built its control again.
    auto control = [&] { return card->findChild<brisomar::BrisomarSegmentedControl *>("admin-who-posts"); };
    EXPECT_EQ(control()->value(), "all");
    control()->segment(1)->activate();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return control()->value() == "comment"; }, 2000));
    // The choice "comment" is stored in the room as the role given to newcomers, "commenter".
    EXPECT_EQ(room->newcomerId, "commenter");

    // From here on the room refuses to save the change.
    room->manage = false;
    ui.settle();
    // Enabled by hand so that the press gets through to the save although the user may not manage
    // the room. The test is about the refusal, not about the disabled control.
    card->findChild<brisomar::BrisomarSegmentedControl *>("admin-who-posts")->setDisabled(false);
    control()->segment(2)->activate();
    // Kept in a variable so that the message of a failure can print the state as it is after the
    // wait.
    const bool toasted = stelvane::testing::pumpUntil([&] { return !ui.lastToast().isEmpty(); }, 2000);
    ASSERT_TRUE(toasted) << room->saves << " " << control()->isEnabled() << " " << control()->segmentDisabled(2);
    EXPECT_EQ(ui.lastToast(), "Couldn't change who may post");
    ui.settle();
    // The control returns to the last value that was saved, not to the segment just pressed and
    // not to the first one, "all".
    EXPECT_EQ(control()->value(), "comment");
}

TEST_F(RoomPanesTest, CopyHtmlPutsTheTwoLinesOnTheClipboard) {
    auto *card = ui.put(new EmbedCard("https://quorvel.net/join/#x"));
    ui.show();
    card->findChild<AdminButton *>("admin-embed-copy-html")->pressable()->activate();
    ui.settle();
    // Compared as a whole, so the line break between the two tags and the missing one at the end
    // count as well.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "<script src=\"https://quorvel.net/sdk/stelvane-chat.js\" defer></script>\n"
              "<stelvane-chat space=\"https://quorvel.net/join/#x\"></stelvane-chat>");
    EXPECT_EQ(ui.lastToast(), "HTML copied");
}

TEST_F(RoomPanesTest, EmbedCardHeadsWithCopyLinkAndItsSnippetFollowsTheChoices) {
    // The link ends in an ampersand, a quote and a less-than sign, characters that would break an
    // HTML attribute if they were written as they are.
    auto *card = ui.put(new EmbedCard("https://quorvel.net/join/#a&\"<"));
    ui.show();
    ui.settle();
    auto *head = card->findChild<AdminCardHead *>();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->textPiece()->text(), "The link, and the HTML that puts this space on a page");
    EXPECT_NE(head->findChild<AdminButton *>("admin-embed-copy-link"), nullptr);
    EXPECT_TRUE(card->findChild<AdminButton *>("admin-embed-copy-html")->shape().filled);
    // The label shows its lines parted by Unicode line separators. They are turned into plain
    // newlines so that the text can be cut by line.
    const auto codeText = [&] {
        QString text = card->findChild<QWidget *>("admin-embed-code")->findChild<AdminText *>()->text();
        return text.replace(QChar(QChar::LineSeparator), u'\n');
    };
    // section from 1 leaves out the script line and keeps the rest. In the attribute a&"< has
    // become a&amp;&quot;&lt;. Neither mode nor theme is written as long as both stand at their
    // first choice.
    EXPECT_EQ(codeText().section(u'\n', 1),
              "<stelvane-chat space=\"https://quorvel.net/join/#a&amp;&quot;&lt;\"></stelvane-chat>");
    const auto choose = [&](const char *key, int segment) {
        card->findChild<brisomar::BrisomarSegmentedControl *>(key)->segment(segment)->activate();
        ui.settle();
    };
    // Each choice adds its attribute to the snippet, mode before theme, and the escaped link stays
    // as it was.
    choose("admin-embed-mode", 1);
    choose("admin-embed-theme", 2);
    EXPECT_EQ(codeText().section(u'\n', 1),
              "<stelvane-chat space=\"https://quorvel.net/join/#a&amp;&quot;&lt;\" mode=\"live\" theme=\"dark\">"
              "</stelvane-chat>");
    // The snippet's box comes after the two controls, the link's before them.
    const auto top = [&](const char *key) {
        auto *w = card->findChild<QWidget *>(key);
        return w->mapTo(card, QPoint(0, 0)).y();
    };
    EXPECT_LT(top("admin-embed-link"), top("admin-embed-mode"));
    EXPECT_LT(top("admin-embed-mode"), top("admin-embed-code"));
    EXPECT_LT(top("admin-embed-code"), top("admin-embed-copy-html"));
}

TEST_F(RoomPanesTest, CirclePaneHoldsTheFirstSpaceAndMovesTheHold) {
    const quorvel::Circle &tea = world.circles[0];
    // A copy of the spaces with their seeds, to name both holds below.
    const auto spaces = tea.channels();
    auto *pane = ui.put(new CirclePane(tea.seed, world.sources, world.screens));
    ui.show();
    // Held from the start although "Settings" is shown.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return world.holds->holdsOn(spaces[0].seed) == 1; }, 2000));
    EXPECT_EQ(pane->tab(), "settings");
    bool line = false;
    // Counts spaces, people present and bans for the circle as a whole, not for the held space
    // alone.
    for (AdminText *t : pane->findChildren<AdminText *>())
        line = line || t->text() == "2 spaces · 3 here · 1 banned";
    EXPECT_TRUE(line);

    pane->findChild<brisomar::BrisomarSegmentedControl *>("admin-pane-tabs")->segment(1)->activate();
    ui.settle();
    EXPECT_EQ(pane->tab(), "chats");
    auto *row = pane->findChild<brisomar::BrisomarPressable *>("admin-circle-space-" + spaces[1].seed);
    ASSERT_NE(row, nullptr);
    row->activate();
    ui.settle();
    // The pane holds one room at a time: choosing the second space takes a hold there, and the
    // hold on the first must be gone.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return world.holds->holdsOn(spaces[1].seed) == 1; }, 2000));
    EXPECT_EQ(world.holds->holdsOn(spaces[0].seed), 0);
}

TEST_F(RoomPanesTest, LeavingACirclePaneOnItsSettingsTabReleasesTheChatsHold) {
    // The home builds its panes from what is registered, so this comes before the home is made.
    registerConsolePanes();
    const quorvel::Circle &tea = world.circles[0];
    const QString first = tea.channels()[0].seed;
    auto *home = ui.put(new AdminHome(world.home()));
    ui.show();
    // Goes to a place by its row in the sidebar, as a user would, so the home itself swaps the
    // panes.
    const auto press = [&](const AdminPlace &place) {
        auto *row = home->sidebar()->findChild<brisomar::BrisomarPressable *>(sidebar::rowKey(place) + "-press");
        ASSERT_NE(row, nullptr) << sidebar::rowKey(place).toStdString();
        row->activate();
        ui.settle();
    };
    press({tea.seed, AdminKind::circle});
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return world.holds->holdsOn(first) == 1; }, 2000));
    // Away again without ever opening "Chats": the room is let go.
    press(AdminPlace::overview());
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return world.holds->holdsOn(first) == 0; }, 2000));
    // Exactly one release: the hold is neither kept nor given back twice when the pane goes.
    EXPECT_EQ(world.holds->releases, 1);
}

// The who-posts card, the circle's head line, the refusal and the held
// chat's waiting line speak the language in use.
TEST_F(RoomPanesTest, WhoPostsAndTheCirclePaneAreInTheLanguageInUse) {
    // The translator is set for the whole process. The destructor takes it away again even when an
    // ASSERT returns early, so later tests read their English texts.
    struct Table {
        Table() {
            // Texts are looked up with their placeholders still in them and filled in afterwards:
            // "{n} spaces" becomes "{n} Räume" and then "2 Räume". A text that isn't in the table
            // comes back as it is.
            stelvane::words::setTranslator([](const QString &text) {
                static const QHash<QString, QString> german{
                    {QStringLiteral("Couldn't change who may post"),
                     QStringLiteral("Wer posten darf, ließ sich nicht ändern")},
                    {QStringLiteral("Opening {name}…"), QStringLiteral("{name} wird geöffnet…")},
                    {QStringLiteral("Who may post"), QStringLiteral("Wer posten darf")},
                    {QStringLiteral("Everyone"), QStringLiteral("Alle")},
                    {QStringLiteral("Comments only"), QStringLiteral("Nur Kommentare")},
                    {QStringLiteral("Only roles"), QStringLiteral("Nur Rollen")},
                    {QStringLiteral("Everyone who comes in writes."), QStringLiteral("Wer hereinkommt, schreibt.")},
                    {QStringLiteral("{n} spaces"), QStringLiteral("{n} Räume")},
                    {QStringLiteral("{n} here"), QStringLiteral("{n} hier")},
                    {QStringLiteral("{n} banned"), QStringLiteral("{n} gesperrt")},
                };
                return german.value(text, text);
            });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } german;
    FakeSpaceRoom *room = world.roomOf(world.own.seed);
    // Set before the card is built, so that the save further down is refused and the refusal's
    // text can be read.
    room->manage = false;
    auto *card = ui.put(new WhoPostsCard(room));
    // The gate is never opened in this test, so the waiting line is still there when it is read at
    // the end.
    world.holds->gated = true;
    const quorvel::Circle &tea = world.circles[0];
    auto *pane = ui.put(new CirclePane(tea.seed, world.sources, world.screens));
    ui.show();
    auto *control = card->findChild<brisomar::BrisomarSegmentedControl *>("admin-who-posts");
    EXPECT_EQ(card->findChild<AdminCardHead *>()->titlePiece()->text(), "Wer posten darf");
    QStringList options;
    for (const brisomar::BrisomarSegmentedOption &o : control->options())
        options << o.text;
    EXPECT_EQ(options, QStringList({"Alle", "Nur Kommentare", "Nur Rollen"}));
    EXPECT_EQ(card->findChild<AdminText *>("admin-who-posts-line")->text(), "Wer hereinkommt, schreibt.");
    bool head = false;
    for (AdminText *t : pane->findChildren<AdminText *>())
        head = head || t->text() == "2 Räume · 3 hier · 1 gesperrt";
    EXPECT_TRUE(head);
    // As the user may not manage the room, the control is enabled by hand to let the press reach
    // the refusal.
    control->setDisabled(false);
    control->segment(2)->activate();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !ui.lastToast().isEmpty(); }, 2000));
    EXPECT_EQ(ui.lastToast(), "Wer posten darf, ließ sich nicht ändern");

    pane->findChild<brisomar::BrisomarSegmentedControl *>("admin-pane-tabs")->segment(1)->activate();
    ui.settle();
    auto *held = pane->findChild<HeldChat *>();
    ASSERT_NE(held, nullptr);
    // The held chat's content may be the empty state itself, which is why roomPanesNote tries its
    // root first. The space's name is filled in untranslated.
    EXPECT_EQ(roomPanesNote(held->content()), tea.channels()[0].name + " wird geöffnet…");
}

TEST_F(RoomPanesTest, ASpaceRemovedWhileSettingsShowsMovesTheHoldToTheNewFirstSpace) {
    std::function<void()> changed;
    // Keeps the callback that the pane hands in, so the test can announce a change itself at a
    // chosen moment. It has to be in place before the pane is built.
    world.sources.follow = [&changed](QObject *, std::function<void()> f) { changed = std::move(f); };
    const auto spaces = world.circles[0].channels();
    auto *pane = ui.put(new CirclePane(world.circles[0].seed, world.sources, world.screens));
    ui.show();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return world.holds->holdsOn(spaces[0].seed) == 1; }, 2000));
    // A reference into the world's own circle, so the pane finds the change when it reads its
    // sources again. The list in spaces is a copy and still knows the seed of the space that goes.
    auto &kept = world.circles[0].manifest.spaces;
    std::erase_if(kept, [&](const quorvel::CircleSpace &s) { return s.name == spaces[0].name; });
    ASSERT_TRUE(changed);
    // Until this call the pane has not been told of the change. It then has to move its hold
    // although the chats tab was never opened.
    changed();
    ui.settle();
    EXPECT_EQ(pane->tab(), "settings");
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return world.holds->holdsOn(spaces[1].seed) == 1; }, 2000));
    EXPECT_EQ(world.holds->holdsOn(spaces[0].seed), 0);
}

TEST_F(RoomPanesTest, CirclePaneOfACircleGoneShowsNothing) {
    // A seed of 64 times the letter f belongs to no circle in the world. The pane has to cope with
    // that, as a circle can vanish while its place is still open, and its content stays without a
    // single child widget.
    auto *pane = ui.put(new CirclePane(QString(64, 'f'), world.sources, world.screens));
    ui.show();
    EXPECT_TRUE(pane->content()->findChildren<QWidget *>().isEmpty());
}

} // namespace
} // namespace stelvane::admin
