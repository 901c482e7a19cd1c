/*
 * Checks how a poll is written and asked, from the bare rule for a ready poll up to the page that
 * applies it. The rule is tried on plain strings first. The page is then opened through the chat's
 * plus menu, filled in by typing and sent, and the poll is looked for in the other member's room.
 * Further tests refuse the poll while the page is open, and check that the page's words come from
 * the word table. The page rebuilds its rows as it changes, so they are looked up by name each
 * time they are needed.
 */
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/tests/spaces/space_pair.h"
#include "quorvel_screens/spaces/new_poll_screen.h"
#include "quorvel_screens/spaces/poll_card.h"
#include "quorvel_screens/spaces/space_chat.h"
#include "quorvel_screens/spaces/space_composer.h"
#include "stelvane_base/testing/marked_words.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::hangout_screen {
namespace {

using spaces_testing::roomUntil;

// Each case is worked through by trimming the answers, dropping the blank ones, cutting the rest
// to 80 characters and keeping the first ten. "  Tea  ", "   " and " Coffee" leave Tea and Coffee,
// which is enough; without the last, one answer is left and there is no poll.
TEST(SpaceNewPollWords, ReadyNeedsAQuestionAndTwoAnswersLeftAfterTrimming) {
    struct Case {
        QString question;
        QStringList answers;
        std::optional<QStringList> poll;
    };
    // One answer over the limit: mid(0, 10) keeps a to j and drops k, and the poll is still ready.
    const QStringList eleven{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"};
    const Case cases[] = {
        {"Tea?", {"Tea", "Coffee"}, QStringList{"Tea", "Coffee"}},
        {"   ", {"Tea", "Coffee"}, std::nullopt},
        {"Tea?", {"  Tea  ", "   "}, std::nullopt},
        {"Tea?", {"  Tea  ", "   ", " Coffee"}, QStringList{"Tea", "Coffee"}},
        {"Tea?", {QString(81, 'x'), "y"}, QStringList{QString(80, 'x'), "y"}},
        {"Tea?", eleven, eleven.mid(0, 10)},
    };
    for (const Case &c : cases) {
        const std::optional<PollSpec> p = readyPoll(c.question, c.answers, true);
        // Both sides must have a poll or both lack one, so after this a check of p alone makes it
        // right to read *c.poll as well.
        ASSERT_EQ(p.has_value(), c.poll.has_value()) << c.question.toStdString() << c.answers.join('|').toStdString();
        if (p) {
            EXPECT_EQ(p->options, *c.poll);
            EXPECT_TRUE(p->multi);
        }
    }
}

class SpaceNewPoll : public space_testing::SpacePair {
protected:
    // A fixed number of rounds, enough for the page to take in a change made locally. What has to
    // cross the relay is awaited with roomUntil.
    static void settle() {
        for (int i = 0; i < 8; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
    // Null when the page has no such row, which is also how a test sees that "Add an answer" is
    // gone.
    static kit::SettingRow *row(QWidget *page, const char *key) { return page->findChild<kit::SettingRow *>(key); }
    // Types key by key, as a user would, so the field's change signals run and the page works out
    // anew whether it is ready. The text is added to what is already there. A failed assertion
    // here ends this helper, not the test that called it.
    static void type(brisomar::BrisomarInput *field, const QString &text) {
        ASSERT_TRUE(field && field->lineEdit());
        QTest::keyClicks(field->lineEdit(), text);
        settle();
    }
    // The space's services as the app gives them: "Poll" pushes the page.
    static SpaceServices services() {
        SpaceServices s;
        // The page is given the room it was opened from, so the poll is asked there.
        s.newPoll = [](QWidget *context, HangoutRoom *room) { kit::common::push(context, new NewPollScreen(room)); };
        return s;
    }
};

TEST_F(SpaceNewPoll, ThePlusMenusPollAsksInTheChatAndClosesThePage) {
    brisomar::testing::Themed ui;
    auto *chat = new HangoutChat(services(), owner.room.get());
    auto *nav = new stelvane::view::Navigator(chat);
    ui.add(new brisomar::BrisomarToastProvider(nav));
    ui.window.resize(480, 800);
    ui.show();
    settle();
    // Taken as a function and checked before the call, since calling an empty one would throw.
    auto plus = chat->composer()->plusAction();
    ASSERT_TRUE(plus);
    plus();
    settle();
    auto *sheet = qobject_cast<kit::ChoiceSheet *>(nav->current()->page());
    ASSERT_TRUE(sheet);
    sheet->choose(0); // "Poll", the only way here without files
    settle();
    auto *page = nav->current() ? qobject_cast<NewPollScreen *>(nav->current()->page()) : nullptr;
    ASSERT_TRUE(page);
    // A new page starts with two empty answers, the fewest a poll can have.
    EXPECT_EQ(page->answers().size(), 2);
    ASSERT_TRUE(row(page, "poll-ask"));
    EXPECT_TRUE(row(page, "poll-ask")->row().disabled);
    EXPECT_EQ(row(page, "poll-ask")->row().subtitle, "Write a question and at least two answers.");

    type(page->question(), QStringLiteral("Tea or coffee?"));
    // The spaces around the word are typed on purpose: the poll that arrives must hold "Tea"
    // without them.
    type(page->answers()[0], QStringLiteral("  Tea  "));
    type(page->answers()[1], QStringLiteral("   "));
    EXPECT_FALSE(page->ready()) << "spaces alone are no answer";
    EXPECT_TRUE(row(page, "poll-ask")->row().disabled);
    // Answers up to ten, then no "Add an answer".
    for (int n = 3; n <= 10; ++n) {
        // The row is looked up afresh in each round, as the last click may have replaced it. The
        // page starts with two answers, so the first click makes the third and the eighth makes
        // the tenth.
        ASSERT_TRUE(row(page, "poll-add-answer")) << n;
        QTest::mouseClick(row(page, "poll-add-answer")->pressable(), Qt::LeftButton);
        settle();
        ASSERT_EQ(page->answers().size(), n);
    }
    EXPECT_FALSE(row(page, "poll-add-answer"));
    // Calls the method directly, past the missing row: the limit of ten is kept there too, not
    // just by hiding the button.
    page->addAnswer();
    EXPECT_EQ(page->answers().size(), 10);
    // Names count from 0, so the tenth answer is number 9.
    EXPECT_EQ(page->answers()[9]->objectName(), "poll-answer-9");
    // Goes into the third field while the second holds spaces and the rest are empty. Blank fields
    // between answers don't matter, so the poll sent has just Tea and Coffee.
    type(page->answers()[2], QStringLiteral("Coffee"));
    ASSERT_TRUE(page->ready());
    EXPECT_FALSE(row(page, "poll-ask")->row().disabled);
    EXPECT_EQ(row(page, "poll-ask")->row().subtitle, "Everyone here can vote.");
    QTest::mouseClick(page->multiSwitch(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(page->multi());
    EXPECT_TRUE(page->multiSwitch()->value());

    QTest::mouseClick(row(page, "poll-ask")->pressable(), Qt::LeftButton);
    settle();
    // The depth is back to 1 when the page has closed and the chat alone is left.
    ASSERT_TRUE(roomUntil([&] { return nav->depth() == 1; }));
    const HangoutMessage *asked = nullptr;
    // Keeps the pointer found by the last try, so the checks below read the very message that
    // ended the wait.
    ASSERT_TRUE(roomUntil([&] { return (asked = find(member, "Tea or coffee?")) != nullptr; }));
    ASSERT_TRUE(asked->poll);
    EXPECT_EQ(asked->poll->options, (QStringList{"Tea", "Coffee"}));
    EXPECT_TRUE(asked->poll->multi);
    // The asker's own chat shows the poll too, on a card named after the message's id.
    ASSERT_TRUE(roomUntil([&] { return chat->findChild<PollCard *>("poll-" + asked->id) != nullptr; }));
}

// The refusal has to come after the page is ready, so that what fails is the asking and not the
// check of the words.
TEST_F(SpaceNewPoll, ARefusedPollToastsAndKeepsThePage) {
    brisomar::testing::Themed ui;
    auto *first = new QWidget;
    auto *nav = new stelvane::view::Navigator(first);
    auto *toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
    ui.show();
    auto *page = new NewPollScreen(member.room.get());
    kit::common::push(first, page);
    settle();
    type(page->question(), QStringLiteral("Tea?"));
    type(page->answers()[0], QStringLiteral("Tea"));
    type(page->answers()[1], QStringLiteral("Coffee"));
    ASSERT_TRUE(page->ready());
    // The member's right to post went while the page was open.
    member.room->hooks.mayPostPaid = [] { return false; };
    page->ask();
    settle();
    ASSERT_TRUE(toasts->current());
    EXPECT_EQ(toasts->current()->message, "Couldn't ask the poll here.");
    EXPECT_EQ(toasts->current()->tone, brisomar::BrisomarToastTone::danger);
    // Two pages, the first and this one: a refusal doesn't close the page, and the words typed
    // stay for another try.
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_EQ(page->question()->text(), "Tea?");
    EXPECT_EQ(page->answers()[1]->text(), "Coffee");
    // The refused poll must not show up in the sender's own room either.
    EXPECT_FALSE(find(member, "Tea?"));
}

// The page's words for the ear and under "Ask" are the table's.
TEST_F(SpaceNewPoll, ItsToldAndDetailWordsAreTheTables) {
    // Puts marks around words that come from the table, so a text written straight into the page
    // would show up without them. It stands before the page is made, because the words are looked
    // up while the page is built.
    stelvane::testing::MarkedWords marked;
    brisomar::testing::Themed ui;
    auto *chat = new HangoutChat(services(), owner.room.get());
    auto *nav = new stelvane::view::Navigator(chat);
    ui.add(new brisomar::BrisomarToastProvider(nav));
    ui.window.resize(480, 800);
    ui.show();
    settle();
    chat->composer()->plusAction()();
    settle();
    auto *sheet = qobject_cast<kit::ChoiceSheet *>(nav->current()->page());
    ASSERT_TRUE(sheet);
    sheet->choose(0);
    settle();
    auto *page = nav->current() ? qobject_cast<NewPollScreen *>(nav->current()->page()) : nullptr;
    ASSERT_TRUE(page);
    EXPECT_EQ(row(page, "poll-ask")->row().subtitle, u"\u27E6Write a question and at least two answers.\u27E7");
    EXPECT_EQ(page->question()->lineEdit()->accessibleName(), u"\u27E6Question\u27E7");
    // The index counts from 0 and the spoken name from 1. The number stands inside the marks
    // together with the word.
    EXPECT_EQ(page->answers()[1]->lineEdit()->accessibleName(), u"\u27E6Answer 2\u27E7");
    EXPECT_EQ(page->multiSwitch()->accessibleName(), u"\u27E6Let people choose more than one\u27E7");
    type(page->question(), QStringLiteral("Tea?"));
    type(page->answers()[0], QStringLiteral("Tea"));
    type(page->answers()[1], QStringLiteral("Coffee"));
    ASSERT_TRUE(page->ready());
    // The line under "Ask" changes once the poll is ready, and the new words must come from the
    // table as well.
    EXPECT_EQ(row(page, "poll-ask")->row().subtitle, u"\u27E6Everyone here can vote.\u27E7");
}

} // namespace
} // namespace quorvel::hangout_screen
