/*
 * Checks the thread view from its plain rules up to its widgets. The rule tests call free
 * functions for ages, counts, one-line text, pane widths and grouping, with fixed input and no
 * window. The card tests build ThreadLine from inputs made by one shared helper and read the
 * result back through named child labels, the spoken name and the card's rectangle. The pane test
 * sets a ThreadAside beside a conversation and resizes the pair, expecting the same widths as the
 * plain rule gives.
 */
#include "quorvel_screens/conversation/pieces/thread_aside.h"
#include "quorvel_screens/kit/common.h"
#include "stelvane_base/testing/marked_words.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/tests/controls/controls_fixture.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::conversation {
namespace {

TEST(ThreadAsideRules, AgeOfTheNewestReply) {
    // A fixed moment is handed in as now, so the ages do not depend on when the test runs.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    const auto before = [&](qint64 s) { return now.addSecs(-s); };
    struct Case {
        qint64 seconds;
        QString text;
    };
    // The cases sit at the edges of the units, and ages round down: 23 h 59 min is still "23h",
    // and 6 days 23 h is "6d". A reply dated 60 s in the future, as from a clock that runs ahead,
    // reads "now" and not a negative age.
    const QList<Case> cases{
        {59, "now"},  {60, "1m"},       {59 * 60, "59m"}, {3600, "1h"},
        {23 * 3600 + 59 * 60, "23h"}, {24 * 3600, "1d"}, {6 * 86400 + 23 * 3600, "6d"}, {-60, "now"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(thread_aside::ago(before(c.seconds), now), c.text) << c.seconds;
    // From seven days on the age gives way to the day heading. It is compared with dayHeading
    // itself, so the two have to stay in step.
    EXPECT_EQ(thread_aside::ago(before(7 * 86400), now), kit::common::dayHeading(before(7 * 86400), now));
}

TEST(ThreadAsideRules, CountsWordsPanesAndGroups) {
    EXPECT_EQ(thread_aside::countText(1), QStringLiteral("1 reply"));
    EXPECT_EQ(thread_aside::countText(2), QStringLiteral("2 replies"));
    EXPECT_EQ(thread_aside::ruleText(0), QStringLiteral("No replies yet"));
    EXPECT_EQ(thread_aside::oneLine(QStringLiteral(" \n \r\n ")), QString());
    EXPECT_EQ(thread_aside::oneLine(QStringLiteral("see you\nat noon\n")), QStringLiteral("see you at noon"));

    // Below 600 there is no room for two panes, and nullopt says so. 600 gives the pane 300, while
    // 1200 gives 420 and not half, which would be 600.
    EXPECT_EQ(thread_aside::paneWidthBeside(599), std::nullopt);
    EXPECT_EQ(thread_aside::paneWidthBeside(600), 300);
    EXPECT_EQ(thread_aside::paneWidthBeside(1200), 420);

    HangoutMessage a;
    a.from = QStringLiteral("ann");
    a.at = 1'000'000;
    HangoutMessage same = a, later = a, other = a;
    // A gap of exactly 300,000 from the same sender still joins the group; the next one, 300,001,
    // starts a new group. The last message follows by just 1 but has another sender, so it gets a
    // head as well.
    same.at = a.at + 300'000;
    later.at = same.at + 300'001;
    other.from = QStringLiteral("bo");
    other.at = later.at + 1;
    EXPECT_EQ(thread_aside::heads({a, same, later, other}), (std::vector<bool>{true, false, true, true}));
}

// The shared inputs carry the awkward cases: a name with markup in it, words that are all blank,
// and a time of now so that the age is "now". An empty onOpen is allowed, for cards that are not
// opened.
ThreadLineInputs cardInputs(std::function<void()> onOpen) {
    ThreadLineInputs in;
    in.replyCount = 1;
    in.newestWho = QStringLiteral("Ann <i>B</i>");
    in.newestWords = QStringLiteral("  \n ");
    in.newestAt = QDateTime::currentDateTime();
    in.indent = 40;
    in.onOpen = std::move(onOpen);
    return in;
}

// The card's count and spoken name are in the language in use, the count
// and the name put in after the look-up.
TEST(ThreadLineCard, ItsWordsAreTheWordTables) {
    // Has to be in place before the cards are built, so that their texts are looked up through it.
    // It puts ⟦ ⟧ around what it looks up: the nested pair in the spoken name shows that the count
    // was looked up on its own, while the name carries no marks.
    const stelvane::testing::MarkedWords marked;
    brisomar::testing::Themed ui;
    auto *card = ui.add(new ThreadLine(cardInputs({})));
    ThreadLineInputs two = cardInputs({});
    two.replyCount = 2;
    auto *twice = ui.add(new ThreadLine(two));
    ui.show();
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("thread-count"))->text(), QStringLiteral("⟦1 reply⟧"));
    EXPECT_EQ(twice->findChild<QLabel *>(QStringLiteral("thread-count"))->text(), QStringLiteral("⟦2 replies⟧"));
    EXPECT_EQ(card->accessibleName(), QStringLiteral("⟦Open the thread, ⟦1 reply⟧, the newest from Ann <i>B</i>⟧"));
}

// The card: its count, no words line for blank words, the start side with
// its indent (the end side for the user's own), opened by pointer and keys.
TEST(ThreadLineCard, ReadsItsCountStandsByItsSideAndOpens) {
    brisomar::testing::Themed ui;
    int opened = 0;
    auto *theirs = ui.add(new ThreadLine(cardInputs([&] { ++opened; })));
    ThreadLineInputs mine = cardInputs({});
    mine.mine = true;
    mine.newestWords = QStringLiteral("one\ntwo");
    auto *own = ui.add(new ThreadLine(mine));
    ui.show();
    EXPECT_EQ(theirs->findChild<QLabel *>(QStringLiteral("thread-count"))->text(), QStringLiteral("1 reply"));
    EXPECT_EQ(theirs->findChild<QLabel *>(QStringLiteral("thread-age"))->text(), QStringLiteral("now"));
    // A QLabel left to itself guesses the format and could render the <i> in the name. As plain
    // text, the name shows just as it was typed.
    EXPECT_EQ(theirs->findChild<QLabel *>(QStringLiteral("thread-who"))->textFormat(), Qt::PlainText);
    // Blank words make no label at all, not an empty one, so there is nothing that could take up a
    // line.
    EXPECT_EQ(theirs->findChild<QLabel *>(QStringLiteral("thread-words")), nullptr);
    EXPECT_EQ(own->findChild<QLabel *>(QStringLiteral("thread-words"))->text(), QStringLiteral("one two"));
    EXPECT_EQ(theirs->accessibleName(), QStringLiteral("Open the thread, 1 reply, the newest from Ann <i>B</i>"));
    EXPECT_EQ(theirs->card().left(), 40);
    // QRect::right() is left + width - 1, hence the extra 1 besides the indent of 40.
    EXPECT_EQ(own->card().right(), own->width() - 40 - 1);
    EXPECT_LE(own->card().width(), 420);

    QTest::mouseClick(theirs, Qt::LeftButton, {}, theirs->card().center());
    EXPECT_EQ(opened, 1);
    QTest::mouseClick(theirs, Qt::LeftButton, {}, QPoint(10, theirs->height() / 2)); // the indent: not the card
    EXPECT_EQ(opened, 1);
    theirs->setFocus(Qt::TabFocusReason);
    QTest::keyClick(theirs, Qt::Key_Return);
    EXPECT_EQ(opened, 2);

    // The direction is set on the window and reaches the cards from there. Events are processed
    // first so that the card is measured after the change; its indent of 40 then counts from the
    // right.
    ui.window.setLayoutDirection(Qt::RightToLeft);
    QCoreApplication::processEvents();
    EXPECT_EQ(theirs->card().right(), theirs->width() - 40 - 1);
}

// The pane: "Thread", its title, closed by its button and by Escape; beside
// the conversation by the width.
TEST(ThreadAsidePane, ClosesAndStandsBesideTheConversationByTheWidth) {
    brisomar::testing::Themed ui;
    int closed = 0;
    // The close action just counts and leaves the pane standing, so the button and Escape can both
    // be tried on the same one.
    auto *pane = new ThreadAside(QStringLiteral("Book club"), [&] { ++closed; }, new QLabel(QStringLiteral("replies")));
    auto *conversation = new QLabel(QStringLiteral("messages"));
    auto *beside = ui.add(new BesideThread(conversation, pane));
    ui.show();
    EXPECT_EQ(pane->findChild<QLabel *>(QStringLiteral("thread-title"))->text(), QStringLiteral("Book club"));
    auto *close = pane->findChild<brisomar::IconTap *>(QStringLiteral("thread-panel-close"));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(closed, 1);
    pane->setFocus();
    QTest::keyClick(pane, Qt::Key_Escape);
    EXPECT_EQ(closed, 2);

    struct Case {
        int width;
        bool conversationShown;
        int paneWidth;
    };
    // At 599 the conversation is hidden and the pane takes the full width; from 600 on the widths
    // are those of paneWidthBeside.
    for (const Case &c : {Case{599, false, 599}, Case{600, true, 300}, Case{1200, true, 420}}) {
        beside->setFixedSize(c.width, 400);
        // The resize has to be worked through before visibility and geometry are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(conversation->isVisible(), c.conversationShown) << c.width;
        EXPECT_EQ(pane->width(), c.paneWidth) << c.width;
        EXPECT_EQ(pane->geometry().right(), c.width - 1) << c.width;
    }
    ThreadCount none(0), some(3);
    EXPECT_EQ(none.text(), QStringLiteral("No replies yet"));
    EXPECT_EQ(some.text(), QStringLiteral("3 replies"));
}

} // namespace
} // namespace quorvel::conversation
