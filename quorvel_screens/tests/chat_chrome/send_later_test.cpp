/*
 * Runs the scheduling of a message end to end in a themed window: the menu opened by openSendMenu,
 * the time page behind its last row, and the strip that lists a chat's waiting messages.
 * LaterWorld ties them to one Scheduled store whose sender records each text and answers with
 * sendTakes, so a test can have a send refused or taken. Tests call settle() after a step in the
 * window, so that frames and events have run before pages, toasts and rows are read.
 */
#include "quorvel_screens/chat_chrome/schedule_page.h"
#include "quorvel_screens/chat_chrome/schedule_times.h"
#include "quorvel_screens/chat_chrome/scheduled_strip.h"
#include "quorvel_screens/chat_chrome/send_later.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace quorvel::chat_chrome {
namespace {

class SilentPhone : public SmsCalls {
public:
    // Answers at once with an invalid QVariant, whatever the method; the texts the tests look at
    // go through the sender set on the store instead.
    QCoro::Task<QVariant> invokeMethod(QString, QVariant) override { co_return QVariant(); }
};

// A themed window with a root navigator and toasts, a store whose sends
// are recorded and answered as told, and a composer stand-in on the first page.
struct LaterWorld {
    // The page goes into the navigator, the navigator into the toast provider and that into the
    // window, so each has to exist before the next is made.
    LaterWorld() {
        first = new QWidget;
        nav = new stelvane::view::Navigator(first);
        toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
        nav->setMinimumSize(420, 640);
        ui.window.resize(452, 680);
        // Reads sendTakes when a send happens, not when the sender is set, so a test may flip it
        // between sends. It holds this, so a LaterWorld must stay where it was built.
        store.setSender([this](ScheduledMessage m) -> QCoro::Task<bool> {
            sent << m.text;
            co_return sendTakes;
        });
        ui.show();
    }
    // A destructor's body runs before the members go, so widgets waiting on deleteLater() are
    // deleted while the store and the phone still exist.
    ~LaterWorld() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    void settle() {
        // A frame can post events and an event can ask for another frame, so the two alternate for
        // twelve rounds instead of running once each.
        for (int i = 0; i < 12; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
    // Null when the page on top is not a menu. labels() uses the result unchecked, so a test
    // asserts sheet() first.
    kit::ChoiceSheet *sheet() const { return qobject_cast<kit::ChoiceSheet *>(nav->current()->page()); }
    ScheduleTimePage *timePage() const {
        // The time page may be the top page itself or sit somewhere inside it, so both are tried;
        // null means neither holds one.
        QWidget *top = nav->current()->page();
        if (auto *page = qobject_cast<ScheduleTimePage *>(top))
            return page;
        return top->findChild<ScheduleTimePage *>();
    }
    QString lastToast() const { return toasts->current() ? toasts->current()->message : QString(); }
    // Each row's label, and its detail line after " | ".
    QStringList labels() const {
        QStringList out;
        // Texts are collected from the row's parent, so each row needs a parent of its own or its
        // neighbours' texts would be joined in. Empty labels are dropped, which is why a row
        // without a detail line gives its title alone, with no " | ".
        for (auto *row : sheet()->rows()) {
            QStringList texts;
            for (auto *l : row->parentWidget()->findChildren<QLabel *>())
                if (!l->text().isEmpty())
                    texts << l->text();
            out << texts.join(QStringLiteral(" | "));
        }
        return out;
    }

    brisomar::testing::Themed ui;
    // calls, phone and store stay in this order, as each is built from the one above it.
    std::shared_ptr<SilentPhone> calls = std::make_shared<SilentPhone>();
    Sms phone{calls};
    Scheduled store{phone};
    QStringList sent;
    bool sendTakes = true;
    QWidget *first = nullptr;
    stelvane::view::Navigator *nav = nullptr;
    brisomar::BrisomarToastProvider *toasts = nullptr;
};

const ScheduleTarget kAnn{QStringLiteral("text"), QStringLiteral("+15550100"), QStringLiteral("Ann")};

TEST(SendLater, RefusesWithoutTargetOrWords) {
    LaterWorld w;
    int scheduled = 0;
    struct Case {
        std::optional<ScheduleTarget> target;
        QString text;
        QString toast;
    };
    // Both refusals come before any menu opens, so the depth stays at 1, the first page alone. The
    // second text is only spaces and a line break, which counts as no words. Both cases share one
    // window, so the second toast also has to take the first one's place.
    for (const Case &c : {Case{std::nullopt, QStringLiteral("hi"), QStringLiteral("Messages here can't be scheduled.")},
                          Case{kAnn, QStringLiteral("   \n "), QStringLiteral("Write something to schedule it.")}}) {
        openSendMenu(w.first, w.store, [&] { ++scheduled; }, c.text, c.target);
        w.settle();
        EXPECT_EQ(w.lastToast(), c.toast);
        EXPECT_EQ(w.nav->depth(), 1);
    }
    EXPECT_EQ(scheduled, 0);
    EXPECT_TRUE(w.store.items().isEmpty());
}

TEST(SendLater, ASuggestionSchedulesTheTrimmedWords) {
    LaterWorld w;
    int scheduled = 0;
    // Passed in as the present moment, so the labels do not depend on when the test runs. One hour
    // after 10:07:45 is 11:07:45, but the seconds are dropped: the label and the stored time are
    // both 11:07. As the last day of the year, it also makes "Tomorrow" fall in the next one.
    const QDateTime thursday(QDate(2026, 12, 31), QTime(10, 7, 45));
    openSendMenu(w.first, w.store, [&] { ++scheduled; }, QStringLiteral("  see you \n"), kAnn, thursday);
    w.settle();
    ASSERT_TRUE(w.sheet());
    const QStringList labels = w.labels();
    ASSERT_EQ(labels.size(), 4) << labels.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(labels, (QStringList{QStringLiteral("In 1 hour | Today, 11:07 AM"),
                                   QStringLiteral("This evening | Today, 6:00 PM"),
                                   QStringLiteral("Tomorrow morning | Tomorrow, 9:00 AM"),
                                   QStringLiteral("Pick a time…")}))
        << labels.join(QLatin1Char(',')).toStdString();
    w.sheet()->choose(0);
    w.settle();
    ASSERT_EQ(w.store.items().size(), 1);
    const ScheduledMessage m = w.store.items().first();
    EXPECT_EQ(m.text, QStringLiteral("see you"));
    EXPECT_EQ(m.kind, kAnn.kind);
    EXPECT_EQ(m.thread, kAnn.thread);
    EXPECT_EQ(m.when(), QDateTime(thursday.date(), QTime(11, 7)));
    EXPECT_EQ(scheduled, 1);
    EXPECT_TRUE(w.lastToast().startsWith(QStringLiteral("Scheduled for "))) << w.lastToast().toStdString();
}

TEST(SendLater, PickATimeSchedulesOnlyWhenConfirmed) {
    LaterWorld w;
    int scheduled = 0;
    // Opens the menu and takes its last row, the one that leads to the time page. The row is
    // counted from the end because no fixed moment is passed here, so the suggestions above it may
    // differ with the time of day.
    auto open = [&] {
        openSendMenu(w.first, w.store, [&] { ++scheduled; }, QStringLiteral("later"), kAnn);
        w.settle();
        if (!w.sheet())
            return false;
        w.sheet()->choose(int(w.sheet()->rows().size()) - 1);
        w.settle();
        return w.timePage() != nullptr;
    };
    // Left without choosing: nothing, and the page is gone.
    ASSERT_TRUE(open());
    w.timePage()->leave();
    w.settle();
    EXPECT_EQ(w.nav->depth(), 1);
    EXPECT_TRUE(w.store.items().isEmpty());
    // Confirmed: the page's time, and back to the composer.
    ASSERT_TRUE(open());
    // Read before confirm(), since the page is closed by it and timePage() would then find
    // nothing.
    const QDateTime at = w.timePage()->state().at();
    w.timePage()->confirm();
    w.settle();
    EXPECT_EQ(w.nav->depth(), 1);
    ASSERT_EQ(w.store.items().size(), 1);
    EXPECT_EQ(w.store.items().first().when(), at);
    EXPECT_EQ(scheduled, 1);
}

TEST(ScheduledStrip, ListsTheChatsMessagesAndFollowsTheStore) {
    LaterWorld w;
    const QDateTime soon = QDateTime::currentDateTime().addSecs(3600);
    auto *strip = new ScheduledStrip(&w.store, kAnn);
    w.first->setLayout(new QVBoxLayout);
    // Adding the strip to the layout makes it a child of the first page, which owns it from here
    // on. With no messages it stays hidden although its window is shown.
    w.first->layout()->addWidget(strip);
    w.settle();
    EXPECT_FALSE(strip->isVisible());
    w.store.add(kAnn, QStringLiteral("one"), soon);
    // A message for another chat goes in between the two, so the strip has to pick by target and
    // still keep "one" before "two".
    w.store.add(ScheduleTarget{QStringLiteral("text"), QStringLiteral("+15550199"), {}}, QStringLiteral("other"), soon);
    w.store.add(kAnn, QStringLiteral("two"), soon.addDays(1));
    w.settle();
    ASSERT_TRUE(strip->isVisible());
    ASSERT_EQ(strip->rows().size(), 2);
    EXPECT_EQ(strip->rows()[0]->message().text, QStringLiteral("one"));
    EXPECT_EQ(strip->rows()[1]->message().text, QStringLiteral("two"));
    const ScheduledMessage first = strip->rows()[0]->message();
    EXPECT_EQ(strip->rows()[0]->objectName(), QStringLiteral("scheduled-") + first.id);
    EXPECT_EQ(strip->rows()[0]->accessibleName(),
              QStringLiteral("Scheduled for ") + scheduleWhen(soon, QDateTime::currentDateTime()) + QStringLiteral(": one"));

    // Cancel from the row's menu.
    strip->rows()[0]->openMenu();
    w.settle();
    ASSERT_TRUE(w.sheet());
    EXPECT_EQ(w.labels().size(), 3);
    // Index 2 is the last of the three entries. Once "one" is cancelled, "two" moves up to row 0.
    w.sheet()->choose(2);
    w.settle();
    ASSERT_EQ(strip->rows().size(), 1);
    EXPECT_EQ(strip->rows()[0]->message().text, QStringLiteral("two"));

    // Another chat: its own messages; none: hidden.
    strip->setTarget(ScheduleTarget{QStringLiteral("text"), QStringLiteral("+15550199"), {}});
    w.settle();
    ASSERT_EQ(strip->rows().size(), 1);
    EXPECT_EQ(strip->rows()[0]->message().text, QStringLiteral("other"));
    strip->setTarget(std::nullopt);
    w.settle();
    EXPECT_FALSE(strip->isVisible());
}

// A strip made before its parent, over a chat with messages, opens no window.
TEST(ScheduledStrip, MadeWithoutAParentItStaysOffScreen) {
    LaterWorld w;
    w.store.add(kAnn, QStringLiteral("one"), QDateTime::currentDateTime().addSecs(3600));
    // Held by unique_ptr because no parent will delete it. A widget without a parent becomes a
    // window of its own when shown, so having rows must not be enough to show the strip.
    auto strip = std::make_unique<ScheduledStrip>(&w.store, kAnn);
    EXPECT_TRUE(strip->isHidden());
    EXPECT_EQ(strip->rows().size(), 1);
    // Nothing is pumped before the checks, so the strip has to take up the new message within
    // add() itself.
    w.store.add(kAnn, QStringLiteral("two"), QDateTime::currentDateTime().addSecs(7200));
    EXPECT_TRUE(strip->isHidden());
    EXPECT_EQ(strip->rows().size(), 2);
}

TEST(ScheduledStrip, FailedRowsAndTheirMenu) {
    LaterWorld w;
    const QDateTime soon = QDateTime::currentDateTime().addSecs(7200);
    // 3 tries: "Not sent"; 2 tries: the time.
    for (int tries : {2, 3}) {
        // Filled in by hand and not added to the store, so that tries can be set directly.
        ScheduledMessage m;
        m.id = QString::number(tries);
        m.text = QStringLiteral("x");
        m.at = soon.toMSecsSinceEpoch();
        m.tries = tries;
        ScheduledRow row(m, &w.store);
        EXPECT_EQ(row.failed(), tries == 3);
        EXPECT_EQ(row.findChild<QLabel *>(QStringLiteral("scheduled-when"))->text(),
                  tries == 3 ? QStringLiteral("Not sent") : scheduleWhen(soon, QDateTime::currentDateTime()));
    }

    auto *strip = new ScheduledStrip(&w.store, kAnn);
    w.first->setLayout(new QVBoxLayout);
    w.first->layout()->addWidget(strip);
    w.store.add(kAnn, QStringLiteral("hello"), soon);
    w.settle();
    ASSERT_EQ(strip->rows().size(), 1);
    // A copy, because changing the time replaces the entry; the checks below compare against the
    // old id and time.
    const ScheduledMessage before = strip->rows()[0]->message();

    // Change the time, left without a choice: as it was.
    strip->rows()[0]->changeTime();
    w.settle();
    ASSERT_TRUE(w.timePage());
    w.timePage()->leave();
    w.settle();
    ASSERT_EQ(w.store.items().size(), 1);
    EXPECT_EQ(w.store.items().first().id, before.id);
    EXPECT_EQ(w.store.items().first().at, before.at);
    // Confirmed a later time: added again with a new id.
    strip->rows()[0]->changeTime();
    w.settle();
    ASSERT_TRUE(w.timePage());
    // One step of the hour gives a time other than the one the page opened with, so an unchanged
    // message could not pass for a moved one.
    w.timePage()->findChild<QAbstractButton *>(QStringLiteral("schedule-hour-more"))->click();
    const QDateTime later = w.timePage()->state().at();
    w.timePage()->confirm();
    w.settle();
    // Still one item: the old entry goes when the new one is added. Text and thread carry over,
    // while tries starts again at 0.
    ASSERT_EQ(w.store.items().size(), 1);
    const ScheduledMessage moved = w.store.items().first();
    EXPECT_NE(moved.id, before.id);
    EXPECT_EQ(moved.when(), later);
    EXPECT_EQ(moved.text, before.text);
    EXPECT_EQ(moved.thread, before.thread);
    EXPECT_EQ(moved.tries, 0);

    // Send now, refused: the danger toast, the message stays.
    w.sendTakes = false;
    ASSERT_EQ(strip->rows().size(), 1);
    strip->rows()[0]->sendNow();
    // Waits for the toast for up to 5000 ms instead of a fixed number of rounds. The wait ends on
    // whatever toast is current, so none may be showing when sendNow() is called.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !w.lastToast().isEmpty(); }, 5000))
        << w.sent.join(QLatin1Char(',')).toStdString() << strip->rows()[0]->isVisible();
    EXPECT_EQ(w.lastToast(), QStringLiteral("Couldn't send it just now."));
    EXPECT_EQ(w.toasts->current()->tone, brisomar::BrisomarToastTone::danger);
    EXPECT_EQ(w.store.items().size(), 1);
    EXPECT_EQ(w.sent, QStringList{QStringLiteral("hello")});
    // Taken: gone from the strip.
    w.sendTakes = true;
    strip->rows()[0]->sendNow();
    // Waits on the store this time, because the toast of the refused send may still be up and
    // would end a wait for a toast too early.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return w.store.items().isEmpty(); }, 5000));
    w.settle();
    EXPECT_TRUE(strip->rows().isEmpty());
    EXPECT_FALSE(strip->isVisible());
}

} // namespace
} // namespace quorvel::chat_chrome
