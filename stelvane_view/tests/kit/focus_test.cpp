/*
 * Exercises focus, tab order, accessibility and per-frame callbacks on shown windows, judging by
 * what Qt itself reports: the application's focus widget and the accessible interfaces. Focus
 * tests activate the window and run frames first, then send keys straight to a widget. Changes
 * that take effect on a frame, such as a marked rebuild or a panel following a scroll, are checked
 * after pumping frames, while a push or pop is also checked right after the call.
 */
#include "stelvane_base/clock.h"
#include "stelvane_view/tests/common/frames.h"
#include "stelvane_view/focus.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/frame_scope.h"
#include "stelvane_view/lazy_list.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/root_overlay.h"
#include "stelvane_view/semantics.h"
#include "stelvane_view/text.h"
#include "stelvane_view/view.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <functional>

#include <gtest/gtest.h>

namespace stelvane::view {
namespace {

class FocusBuilt : public View {
public:
    std::function<Element()> make;

protected:
    Element build() override { return make(); }
};

// Sends both halves of a key stroke synchronously, so the outcome can be checked on the next line.
// The release matters because a button clicks when Space is let go, and the space text is what a
// line edit inserts. Both events go to the same widget, even if the press moved the focus.
void key(QWidget *to, int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, k == Qt::Key_Space ? QStringLiteral(" ") : QString());
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, k == Qt::Key_Space ? QStringLiteral(" ") : QString());
    QApplication::sendEvent(to, &press);
    QApplication::sendEvent(to, &release);
}

TEST(Focus, PushedSheetTakesFocusAndPopGivesItBackToItsTrigger) {
    FakeClock clock;
    int opened = 0;
    auto *home = new FocusBuilt;
    home->make = [&] {
        return column("home", {
            widget<QLineEdit>("home-field"),
            widget<QPushButton>("home-open").on(&QPushButton::clicked, [&] { ++opened; }),
        });
    };
    QWidget window;
    auto *nav = new Navigator(home, &window);
    window.resize(400, 300);
    nav->resize(400, 300);
    window.show();
    // The application reports a focus widget only for its active window.
    window.activateWindow();
    pumpFrames();
    auto *trigger = window.findChild<QPushButton *>("home-open");
    trigger->setFocus();
    // The starting point for the rest: returning focus to the trigger means nothing unless the
    // trigger had it.
    ASSERT_EQ(QApplication::focusWidget(), trigger);

    auto *sheet = new FocusBuilt;
    sheet->make = [] {
        return focusGroup("sheet", column("sheet-form", {
            widget<QLineEdit>("sheet-name"),
            widget<QLineEdit>("sheet-link"),
        }));
    };
    nav->push(sheet, Transition::sheet());
    pumpFrames();
    EXPECT_EQ(QApplication::focusWidget(), window.findChild<QLineEdit *>("sheet-name"));
    // Space goes to the sheet, never to the button it was opened from.
    key(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(opened, 0);
    // Tab off the sheet's end comes back into the sheet, not the page below.
    key(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window.findChild<QLineEdit *>("sheet-link"));
    key(QApplication::focusWidget(), Qt::Key_Tab);
    // A widget is not its own ancestor, so the focus has to be on something inside the sheet.
    // Which field it is stays open.
    EXPECT_TRUE(sheet->isAncestorOf(QApplication::focusWidget()));

    nav->pop();
    EXPECT_EQ(QApplication::focusWidget(), trigger);
    // Checked again after more frames, so that nothing left over from the pop may move the focus
    // later.
    runFrames(clock, 200);
    EXPECT_EQ(QApplication::focusWidget(), trigger);
}

// A page whose first stop is made on its first frame gets the focus then,
// on the frames the scope above the navigator hands down.
TEST(Focus, APageWhoseFirstStopComesOnItsFirstFrameGetsItThen) {
    FrameScope frames(&FrameScheduler::instance());
    auto *home = new QPushButton(QStringLiteral("home"));
    auto *nav = new Navigator(home);
    frames.setContent(nav);
    frames.resize(400, 300);
    frames.show();
    frames.activateWindow();
    pumpFrames();
    home->setFocus();
    auto *page = new QWidget;
    QPointer<QLineEdit> field;
    // Registered before the push, with the page as context. The page is still empty when pushed,
    // so the focus rests on the page itself and moves to the field once this has run.
    FrameScheduler::instance().afterFrame(page, [page, &field] {
        field = new QLineEdit(page);
        field->show();
    });
    nav->push(page, Transition::instant());
    EXPECT_EQ(QApplication::focusWidget(), page); // nothing to focus yet
    pumpFrames();
    ASSERT_TRUE(field);
    EXPECT_EQ(QApplication::focusWidget(), field.data());
}

// Tab follows the screen's order after a rebuild puts B between A and C,
// though B's widget was made last.
TEST(Focus, TabReachesAFieldInsertedBetweenTwoOthers) {
    bool withB = false;
    auto *view = new FocusBuilt;
    view->make = [&] {
        std::vector<Element> fields;
        fields.push_back(widget<QLineEdit>("field-a"));
        // The new field sits in a row of its own, one level deeper than its neighbours. Qt's
        // default tab order follows the order in which widgets were made, which would put it last.
        if (withB)
            fields.push_back(row("b-row", {widget<QLineEdit>("field-b")}));
        fields.push_back(widget<QLineEdit>("field-c"));
        return column("form", std::move(fields));
    };
    QWidget window;
    auto *box = new QVBoxLayout(&window);
    box->addWidget(view);
    window.show();
    window.activateWindow();
    pumpFrames();
    withB = true;
    // Only marks the view; the frames pumped next do the build.
    view->markNeedsBuild();
    pumpFrames();
    auto *a = window.findChild<QLineEdit *>("field-a");
    auto *b = window.findChild<QLineEdit *>("field-b");
    auto *c = window.findChild<QLineEdit *>("field-c");
    ASSERT_TRUE(a && b && c);
    a->setFocus();
    key(a, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), b);
    key(b, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), c);
}

// A painted row: no text widget inside, so assistive technology has only
// what the semantics say.
class PaintedRow : public QWidget {
public:
    // Reaches the screen through drawText alone, and so has to be given to semantics separately.
    QString name;
    QSize sizeHint() const override { return {200, 24}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.drawText(rect(), Qt::AlignVCenter, name);
    }
};

TEST(Semantics, PaintedRowsCarryAccessibleNamesAndRoles) {
    const QStringList names{"Ada Okafor", "Bo Lind", "Cyrus Brandt"};
    auto *view = new FocusBuilt;
    view->make = [&] {
        LazyListOptions options;
        options.count = int(names.size());
        options.keyOf = [&](int i) { return "person-" + QString::number(i); };
        options.item = [&](int i) {
            // Copied into the lambda, so each row keeps its own name.
            const QString name = names[i];
            return semantics(widget<PaintedRow>("", [name](PaintedRow &r) { r.name = name; }),
                             Semantics{name, QAccessible::ListItem, {}, false, false});
        };
        // The summary sets the last flag and is read as one item: the texts "3" and "people" join
        // into "3 people" and it reports no children. The ornament sets the flag before it and is
        // reported as invisible.
        return column("people", {
            lazyList("people-list", std::move(options)).flex(),
            semantics(row("summary", {text("count", "3"), text("unit", "people")}),
                      Semantics{{}, QAccessible::StaticText, {}, false, true}),
            semantics(widget<QWidget>("ornament"), Semantics{{}, QAccessible::NoRole, {}, true, false}),
        });
    };
    QWidget window;
    auto *box = new QVBoxLayout(&window);
    box->addWidget(view);
    // Three rows of 24 need 72, so all of them are in view and the list can be asked for each
    // one's widget.
    window.resize(300, 300);
    window.show();
    pumpFrames();
    auto *list = window.findChild<LazyList *>("people-list");
    for (int i = 0; i < names.size(); ++i) {
        QWidget *row = list->itemWidget("person-" + QString::number(i));
        ASSERT_TRUE(row) << i;
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(row);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->text(QAccessible::Name), names[i]);
        EXPECT_EQ(a->role(), QAccessible::ListItem);
    }
    QAccessibleInterface *summary = QAccessible::queryAccessibleInterface(window.findChild<QWidget *>("summary"));
    EXPECT_EQ(summary->text(QAccessible::Name), "3 people");
    EXPECT_EQ(summary->childCount(), 0);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(window.findChild<QWidget *>("ornament"))->state().invisible);
    EXPECT_EQ(accessibleName(window.findChild<Text *>("count")), "3");
}

// A panel in the overlay placed under its trigger on every frame, with
// callbacks that ask for no frame of their own: a scroll brings the frame.
TEST(Frames, AnchoredPanelFollowsItsTriggerThroughAScroll) {
    QWidget window;
    window.resize(300, 300);
    auto *area = new QScrollArea(&window);
    area->setFrameShape(QFrame::NoFrame);
    area->setGeometry(0, 0, 300, 300);
    auto *content = new QWidget;
    content->resize(280, 2000);
    auto *trigger = new QPushButton("Open", content);
    trigger->setGeometry(10, 500, 100, 30);
    area->setWidget(content);
    window.show();
    auto *entry = new OverlayEntry;
    auto *panel = new QWidget(entry);
    panel->resize(120, 80);
    RootOverlay::of(&window)->show(entry);
    // The trigger's height, so the panel's top meets the trigger's lower edge: 500 + 30 = 530
    // before any scroll.
    const QPoint below(0, 30);
    // Refers to itself in order to register again, so this local has to outlive the registered
    // callback. Deleting the panel, which is the callback's context, ends the chain before the
    // function returns.
    std::function<void(qint64)> follow = [&](qint64) {
        panel->move(trigger->mapTo(&window, below));
        // Each registration serves one frame, so it is renewed here. The false keeps it from
        // asking for that frame; otherwise every frame would bring on another.
        FrameScheduler::instance().addFrameCallback(panel, follow, false);
    };
    FrameScheduler::instance().addFrameCallback(panel, follow);
    pumpFrames();
    EXPECT_EQ(panel->pos(), QPoint(10, 530));
    area->verticalScrollBar()->setValue(400);
    pumpFrames();
    // Scrolled by 400 the trigger is at 100 in the window, and the panel 30 below it.
    EXPECT_EQ(panel->pos(), QPoint(10, 130));
    area->verticalScrollBar()->setValue(450);
    pumpFrames();
    EXPECT_EQ(panel->pos(), QPoint(10, 80));
    delete panel; // its callback goes with it
    // A callback that outlived its context would move a deleted panel on this frame.
    pumpFrames();
}

} // namespace
} // namespace stelvane::view
