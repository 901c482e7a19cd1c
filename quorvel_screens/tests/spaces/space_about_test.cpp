/*
 * Follows a space's description from the owner's editor to the member's header line. Two clients
 * share one room: the owner's room opens the page and saves, and the result is read from the
 * member's room, so a pass means the change crossed the relay. The navigator's depth tells whether
 * a page was pushed and whether it closed again. The second half depends on the description that
 * the first half saved.
 */
#include "brisomar/src/components/text_field.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/tests/spaces/space_pair.h"
#include "quorvel_screens/spaces/hangout_screen.h"
#include "quorvel_screens/spaces/space_about.h"
#include "stelvane_view/navigator.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::hangout_screen {
namespace {

using spaces_testing::RoomClient;
using spaces_testing::roomUntil;

// Gives these tests a suite name of their own; owner, member and space come from the pair.
class SpaceAboutRoom : public space_testing::SpacePair {};

TEST_F(SpaceAboutRoom, OnlyManagersReachItAndASaveTrimsCutsAndCloses) {
    brisomar::testing::Themed ui;
    auto *first = new QWidget;
    auto *nav = ui.add(new stelvane::view::Navigator(first));
    ui.window.resize(480, 700);
    ui.show();
    // The refusal returns null and pushes nothing, so the depth stays at 1, the first page alone.
    EXPECT_FALSE(editSpaceAbout(first, member.room.get()));
    EXPECT_EQ(nav->depth(), 1);

    QWidget *page = editSpaceAbout(first, owner.room.get());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->property("usagePage").toString(), "space/about");
    // A few rounds of events let the pushed page settle before its field is looked up and typed
    // into.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    auto *field = page->findChild<brisomar::BrisomarInput *>(QStringLiteral("about-words"));
    ASSERT_TRUE(field);
    ASSERT_TRUE(field->lineEdit());
    EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("about-save")));
    // 310 typed characters stop at 300.
    QTest::keyClicks(field->lineEdit(), QString(310, QLatin1Char('t')));
    EXPECT_EQ(field->text().size(), 300);
    // Select all and Backspace empty the field, so the 300 characters don't use up the room for
    // the next words.
    QTest::keyClick(field->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    // Twenty characters are typed, with two spaces at each end; the 16 between them are what the
    // member must receive.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("  Tea on Saturdays  "));
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(roomUntil([&] { return member.room->about() == QStringLiteral("Tea on Saturdays"); }));
    // Closing is waited for separately, because the member's copy can change before the owner's
    // page has gone.
    ASSERT_TRUE(roomUntil([&] { return nav->depth() == 1; }));
    EXPECT_EQ(spaceHeaderLine(space, member.room.get()), "Tea on Saturdays");

    // An empty description is none: the header line falls back to the kind.
    page = editSpaceAbout(first, owner.room.get());
    ASSERT_TRUE(page);
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    // The second call made a new page, so the field must be looked up again; the earlier pointer
    // belongs to the closed one.
    field = page->findChild<brisomar::BrisomarInput *>(QStringLiteral("about-words"));
    EXPECT_EQ(field->text(), "Tea on Saturdays");
    QTest::keyClick(field->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "");
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    // No value and an empty value both count as no description, so either one ends the wait.
    ASSERT_TRUE(roomUntil([&] { return !member.room->about() || member.room->about()->isEmpty(); }));
    EXPECT_EQ(spaceHeaderLine(space, member.room.get()), SpaceKind(SpaceKind::Text).label());
}

} // namespace
} // namespace quorvel::hangout_screen
