/*
 * Drives CleanerSheet, which deletes groups of conversations, with clicks and keys and checks the
 * words, steps and callbacks that follow. A run goes from choosing groups to confirming, deleting
 * and done, and the sheet does its work through two coroutines it is given, one that deletes a
 * thread and one that reloads. CleanerRig supplies both and records the calls, so a test sets its
 * failures and its hook before the click that starts the deletion. The later tests cover the usage
 * name, translated words, the focus ring, presses around the card and its spacing.
 */
#include "quorvel_screens/plugins/cards/card_look.h"
#include "quorvel_screens/plugins/cards/cleaner_sheet.h"
#include "quorvel_screens/analytics/usage.h"

#include "brisomar/src/tokens/token_assets.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_view/navigator.h"

#include "stelvane_base/testing/wait.h"
#include "stelvane_base/words.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quorvel;
using namespace quorvel::plugin_cards;

namespace {

// Gives n ids in a row, so (100, 15) yields 100 to 114; with n at 0 or below the list is empty.
QList<qint64> cleanerRange(qint64 from, int n)
{
    QList<qint64> out;
    for (int i = 0; i < n; ++i)
        out << from + i;
    return out;
}

// A shown sheet plus the record of what it asked for. The callbacks capture this, so the rig has
// to stay where it was built while the sheet lives.
struct CleanerRig {
    explicit CleanerRig(QList<ListGroup> groups)
    {
        CleanerDeps deps;
        deps.groups = std::move(groups);
        deps.deleteThread = [this](qint64 t) -> QCoro::Task<void> {
            // The thread is noted before the hook runs and before a failure is thrown, so
            // deletedThreads counts attempts, failed ones included.
            deletedThreads << t;
            // The hook runs while the deletion is still under way, which lets a test read the
            // sheet or press its buttons in mid-run.
            if (onDelete)
                onDelete(t);
            // The exception is kept in the task and comes out where the task is awaited, which is
            // how one thread fails.
            if (failing.contains(t))
                throw std::runtime_error("couldn't");
            co_return;
        };
        deps.reload = [this]() -> QCoro::Task<void> {
            // Notes how many deletions had been tried at the time of the reload, so {10, 20, 25}
            // means three reloads, after those counts.
            reloadsAt << int(deletedThreads.size());
            co_return;
        };
        sheet = std::make_unique<CleanerSheet>(std::move(deps));
        // The sheet needs a size and a processed layout first, since the clicks aim at the centre
        // of a widget's rectangle.
        sheet->resize(420, 640);
        sheet->show();
        QApplication::processEvents();
    }
    void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    void runToDone()
    {
        // The run moves on through the event loop, so the loop is pumped until the last step. A
        // timeout isn't reported here; it shows in the expectations that follow.
        stelvane::testing::pumpUntil([&] { return sheet->step() == CleanerStep::done; }, 2000);
    }

    QList<qint64> deletedThreads;
    QList<int> reloadsAt;
    QSet<qint64> failing;
    std::function<void(qint64)> onDelete;
    // Declared last so it is destroyed first, while the lists and the hook its callbacks use still
    // exist.
    std::unique_ptr<CleanerSheet> sheet;
};

} // namespace

TEST(CleanerSheetFlow, NothingTickedThenOneGroupOfOneByKeys) {
    CleanerRig rig({{"codes", "Codes", "key", {7}}, {"*other", "Personal & other", "message-circle", {8, 9}}});
    CleanerSheet &s = *rig.sheet;
    EXPECT_EQ(s.titleText().toStdString(), "Clean up");
    EXPECT_EQ(s.secondButton()->text().toStdString(), "Delete");
    EXPECT_FALSE(s.secondButton()->isEnabled());
    rig.click(s.secondButton()); // does nothing
    EXPECT_EQ(s.step(), CleanerStep::choose);
    EXPECT_EQ(s.rowOf("*other")->accessibleName().toStdString(), "Personal & other, 2 conversations, not ticked");

    // Tab reaches the first row; Space ticks it
    s.rowOf("codes")->setFocus(Qt::TabFocusReason);
    // The key goes to whichever widget holds the focus, so the tick also proves that the row took
    // it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(s.ticked().contains("codes"));
    EXPECT_EQ(s.rowOf("codes")->accessibleName().toStdString(), "Codes, 1 conversation, ticked");
    EXPECT_EQ(s.secondButton()->text().toStdString(), "Delete 1 conversation");
    rig.click(s.secondButton());
    EXPECT_EQ(s.step(), CleanerStep::confirm);
    EXPECT_EQ(s.titleText().toStdString(), "Delete 1 conversation?");
    EXPECT_EQ(s.bodyText().toStdString(),
              "Every message in it is deleted from this phone, for every app: Codes. This can't be undone.");
    rig.click(s.firstButton()); // Back keeps the ticks
    EXPECT_EQ(s.step(), CleanerStep::choose);
    EXPECT_TRUE(s.ticked().contains("codes"));
    QTest::keyClick(&s, Qt::Key_Escape);
    EXPECT_FALSE(s.isVisible());
}

TEST(CleanerSheetFlow, AThreadInTwoGroupsGoesOnceAndReloadsEveryTen) {
    // 10 ids in the first group and 15 + 1 in this one make 26 entries but 25 different threads.
    QList<qint64> second = cleanerRange(100, 15);
    second << 1; // also in the first group
    CleanerRig rig({{"a", "Bills", "receipt", cleanerRange(1, 10)}, {"b", "Spam", "shield", second}});
    CleanerSheet &s = *rig.sheet;
    rig.click(s.rowOf("a"));
    rig.click(s.rowOf("b"));
    EXPECT_EQ(s.secondButton()->text().toStdString(), "Delete 25 conversations") << "thread 1 counts once";
    rig.click(s.secondButton());
    EXPECT_EQ(s.titleText().toStdString(), "Delete 25 conversations?");
    EXPECT_EQ(s.bodyText().toStdString(),
              "Every message in them is deleted from this phone, for every app: Bills, Spam. This can't be undone.");
    QStringList titles;
    // Read from inside the deletion, so the first entry already says 1 of 25 while thread 1 is
    // being deleted.
    rig.onDelete = [&](qint64) { titles << s.titleText() + "|" + s.current(); };
    rig.click(s.secondButton());
    rig.runToDone();
    EXPECT_EQ(rig.deletedThreads.size(), 25);
    // A reload after ten attempts, one after twenty, and one at the end for the five left over.
    EXPECT_EQ(rig.reloadsAt, (QList<int>{10, 20, 25}));
    EXPECT_EQ(titles.front().toStdString(), "Deleting 1 of 25|Spam"); // thread 1: the later group's label
    EXPECT_EQ(titles.back().toStdString(), "Deleting 25 of 25|Spam");
    EXPECT_EQ(s.titleText().toStdString(), "Done");
    EXPECT_EQ(s.bodyText().toStdString(), "25 conversations deleted.");
    rig.click(s.firstButton());
    EXPECT_FALSE(s.isVisible());
}

TEST(CleanerSheetFlow, StopAfterFourOfTenWithOneFailure) {
    CleanerRig rig({{"a", "Bills", "receipt", cleanerRange(1, 10)}});
    CleanerSheet &s = *rig.sheet;
    rig.failing = {2};
    rig.click(s.rowOf("a"));
    rig.click(s.secondButton());
    rig.onDelete = [&](qint64 t) {
        if (t == 4) {
            // At this point 1 and 3 are deleted and 2 has failed; thread 4 is still under way and
            // counts for neither.
            EXPECT_EQ(s.progressText().toStdString(), "2 deleted · 1 couldn't be");
            EXPECT_EQ(s.firstButton()->text().toStdString(), "Stop");
            rig.click(s.firstButton()); // the deletion under way still finishes
            EXPECT_EQ(s.firstButton()->text().toStdString(), "Stopping…");
            EXPECT_FALSE(s.firstButton()->isEnabled());
        }
        // Had Escape closed the sheet here, the run would have ended after thread 3 instead of 4.
        if (t == 3)
            QTest::keyClick(&s, Qt::Key_Escape); // no way out while deleting
    };
    rig.click(s.secondButton());
    rig.runToDone();
    EXPECT_EQ(rig.deletedThreads.size(), 4);
    EXPECT_EQ(s.titleText().toStdString(), "Stopped");
    // Four attempts with one failure make 3 deleted, and 10 - 4 = 6 were not tried.
    EXPECT_EQ(s.bodyText().toStdString(), "3 conversations deleted, 1 couldn't be, 6 left as they were.");
    EXPECT_EQ(rig.reloadsAt, (QList<int>{4}));
}

TEST(CleanerSheetFlow, ClosedDuringTheRunEndsItAndReloadsOnce) {
    CleanerRig rig({{"a", "Bills", "receipt", cleanerRange(1, 5)}});
    CleanerSheet &s = *rig.sheet;
    rig.click(s.rowOf("a"));
    rig.click(s.secondButton());
    rig.onDelete = [&](qint64 t) {
        if (t == 2)
            s.hide();
    };
    rig.click(s.secondButton());
    // Waits for the reload because the step stays at deleting once the sheet is hidden, so
    // runToDone would wait out its limit.
    stelvane::testing::pumpUntil([&] { return !rig.reloadsAt.isEmpty(); }, 2000);
    EXPECT_EQ(rig.deletedThreads.size(), 2);
    EXPECT_EQ(rig.reloadsAt, (QList<int>{2}));
    EXPECT_EQ(s.step(), CleanerStep::deleting); // no state change once off screen
    EXPECT_EQ(CleanerSheet::countText(1).toStdString(), "1 conversation");
    EXPECT_EQ(CleanerSheet::countText(0).toStdString(), "0 conversations");
}

// Shown over a page, the sheet is counted as the cleaner's drawer.
TEST(CleanerSheetFlow, ItsUsagePageIsTheCleanersDrawer) {
    brisomar::testing::Themed ui;
    auto *first = new QLabel("list");
    auto *nav = ui.add(new stelvane::view::Navigator(first));
    nav->setMinimumSize(400, 600);
    ui.window.resize(432, 640);
    ui.show();
    CleanerDeps deps;
    deps.groups = {ListGroup{"codes", "Codes", "key-round", {1}}};
    stelvane::view::Route *route = cleaner_sheet::showCleanerSheet(first, std::move(deps));
    ASSERT_TRUE(route);
    EXPECT_EQ(usage::screenOf(route), "drawer/cleaner");
}

TEST(CleanerSheetFlow, ItsStepsReadAsCleanerStepDotMember) {
    EXPECT_EQ(toText(CleanerStep::choose).toStdString(), "CleanerStep.choose");
    EXPECT_EQ(toText(CleanerStep::done).toStdString(), "CleanerStep.done");
}

// The sheet's words come from the word table, counts and all.
TEST(CleanerSheetFlow, ItsWordsComeFromTheWordTable) {
    // Built before the rig, so the translator is in place when the sheet makes its texts, and
    // taken away after the sheet is gone.
    struct Table {
        Table()
        {
            stelvane::words::setTranslator([](const QString &text) {
                static const QHash<QString, QString> german{{"Clean up", "Aufräumen"},
                                                            {"Cancel", "Abbrechen"},
                                                            {"Delete {count}", "{count} löschen"},
                                                            {"{n} conversations", "{n} Unterhaltungen"}};
                // A text without an entry comes back unchanged, which is why "not ticked" stays
                // English below.
                return german.value(text, text);
            });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } table;
    CleanerRig rig({{"codes", "Codes", "key", {7, 8}}});
    CleanerSheet &s = *rig.sheet;
    EXPECT_EQ(s.titleText().toStdString(), "Aufräumen");
    EXPECT_EQ(s.firstButton()->text().toStdString(), "Abbrechen");
    EXPECT_EQ(s.rowOf("codes")->accessibleName().toStdString(), "Codes, 2 Unterhaltungen, not ticked");
    rig.click(s.rowOf("codes"));
    // The count is put into words first and then set into {count}, so the German text can place it
    // before the verb.
    EXPECT_EQ(s.secondButton()->text().toStdString(), "2 Unterhaltungen löschen");
}

// A row and a button show their focus ring when Tab reaches them, not when a
// click gives them focus.
TEST(CleanerSheetFlow, TheFocusRingOnlyFromTheKeyboard) {
    CleanerRig rig({{"codes", "Codes", "key", {7}}});
    CleanerSheet &s = *rig.sheet;
    s.activateWindow();
    // hasFocus is false in a window that isn't active, so the test stops here if activation fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
    for (QWidget *w : {s.rowOf("codes"), static_cast<QWidget *>(s.firstButton())}) {
        const QImage rest = w->grab().toImage();
        w->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(w->hasFocus());
        EXPECT_EQ(w->grab().toImage(), rest) << w->objectName().toStdString() << ": no ring from a click";
        // A widget that already has the focus ignores a second setFocus, so the focus is dropped
        // before the Tab case.
        w->clearFocus();
        QTest::keyClick(&s, Qt::Key_Shift); // the keys are in use
        w->setFocus(Qt::TabFocusReason);
        EXPECT_NE(w->grab().toImage(), rest) << w->objectName().toStdString() << ": a ring from Tab";
        w->clearFocus();
    }
}

// A press on the card itself (its title, its text, its padding) keeps the
// sheet; only a press on the shade around the card closes it.
TEST(CleanerSheetFlow, APressOnTheCardKeepsTheSheetAndOneOutsideClosesIt) {
    CleanerRig rig({{"codes", "Codes", "key", {7}}});
    CleanerSheet &s = *rig.sheet;
    QWidget *title = s.findChild<QWidget *>("cleaner-title");
    QWidget *card = s.findChild<QWidget *>("cleaner-card");
    ASSERT_TRUE(title && card);
    QTest::mouseClick(title, Qt::LeftButton, {}, title->rect().center());
    EXPECT_TRUE(s.isVisible()) << "a press on the title";
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(2, card->height() / 2));
    EXPECT_TRUE(s.isVisible()) << "a press on the card's padding";
    // The next press lands halfway between the sheet's top and the card's, so there has to be some
    // shade above the card.
    ASSERT_GT(card->geometry().top(), 4);
    QTest::mouseClick(&s, Qt::LeftButton, {}, QPoint(s.width() / 2, card->geometry().top() / 2));
    EXPECT_FALSE(s.isVisible()) << "a press above the card";
}

// The card's room comes from the look's spacing steps, also when the user's
// own style sets them apart from the stock ones.
TEST(CleanerSheetFlow, ItsRoomFollowsTheLooksSpacingSteps) {
    brisomar::testing::Themed ui;
    brisomar::ShippedSheets sheets = brisomar::loadShippedSheets();
    // Appended last so these values win over the shipped ones. The three numbers differ, so a
    // mixed-up step shows: 30 for the margins, 18 for the gaps, 6 for the progress bar.
    sheets.app += QStringLiteral("\n:root { --brisomar-space-2: 6px; --brisomar-space-3: 18px; --brisomar-space-5: 30px; }\n");
    ui.theme_->setSheet(sheets.sheet());
    auto *first = new QLabel("list");
    auto *nav = ui.add(new stelvane::view::Navigator(first));
    nav->setMinimumSize(400, 600);
    ui.window.resize(432, 640);
    ui.show();
    // Confirms that the user's values took hold before the card is measured against them.
    ASSERT_EQ(ui.tokens()->space(5), 30);
    CleanerDeps deps;
    deps.groups = {ListGroup{"codes", "Codes", "key-round", {1}}};
    stelvane::view::Route *route = cleaner_sheet::showCleanerSheet(first, std::move(deps));
    ASSERT_TRUE(route);
    auto *sheet = qobject_cast<CleanerSheet *>(route->page());
    ASSERT_TRUE(sheet);
    stelvane::testing::pumpUntil([&] { return sheet->isVisible(); }, 2000);
    QWidget *title = sheet->findChild<QWidget *>("cleaner-title");
    ASSERT_TRUE(title && title->parentWidget()->layout());
    auto *column = qobject_cast<QVBoxLayout *>(title->parentWidget()->layout());
    ASSERT_TRUE(column);
    EXPECT_EQ(column->contentsMargins(), QMargins(30, 30, 30, 30));
    EXPECT_EQ(column->spacing(), 18);
    EXPECT_EQ(sheet->findChild<QWidget *>("cleaner-progress")->maximumHeight(), 6);
    const QWidget *cancel = sheet->firstButton(), *del = sheet->secondButton();
    // QRect::right() is the last pixel inside, hence the - 1: with Cancel ending at 129 and Delete
    // starting at 148 the gap is 18.
    EXPECT_EQ(del->geometry().left() - cancel->geometry().right() - 1, 18) << "the gap between the buttons";
}
