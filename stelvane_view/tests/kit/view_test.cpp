/*
 * Checks what happens to live widgets when a view's build() runs again: which are kept, moved,
 * replaced or dropped, and whether typed text, selection and scroll position survive. Tests change
 * state and then either pump frames, as the running program would, or call rebuildNow() to build
 * on the spot. Reuse is proved by comparing pointers, since a new widget could look the same.
 * Where a test expects a widget to be gone, it mostly flushes the deferred deletions first.
 */
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/screenshot.h"
#include "stelvane_view/view.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace stelvane::view {
namespace {

// The example view: a search field over a list of names, filtered by the
// field and ordered by a notifier the owner changes.
class NamesView : public View {
public:
    ValueNotifier<QStringList> names;
    ValueNotifier<QString> title{QStringLiteral("People")};

protected:
    // Reading both notifiers through read(this) makes this view rebuild when either changes. Each
    // row's key is made from its name, not its position, so a row keeps its label when the order
    // changes.
    Element build() override {
        std::vector<Element> rows;
        for (const QString &name : names.read(this))
            rows.push_back(widget<QLabel>("names-row-" + name, [name](QLabel &l) { l.setText(name); }));
        const QString heading = title.read(this);
        return column("names", {
            widget<QLabel>("names-title", [heading](QLabel &l) { l.setText(heading); }),
            widget<QLineEdit>("names-search", [](QLineEdit &e) { e.setPlaceholderText("Search"); }),
            column("names-list", std::move(rows), 4),
            spacer(),
        }, 8, QMargins(12, 12, 12, 12));
    }
};

struct Shown {
    QWidget window;
    NamesView *view = new NamesView;
    Shown() {
        view->names.set({"ada", "bo", "cy"});
        view->setParent(&window);
        window.resize(300, 400);
        view->resize(300, 400);
        // Showing the window builds the view at once through its showEvent(), because a new view
        // starts out marked.
        window.show();
        pumpFrames();
    }
    template <typename W>
    W *find(const QString &key) { return window.findChild<W *>(key); }
};

TEST(View, BuildsOnceForSeveralChangesInAFrame) {
    Shown s;
    saveScreenshot(&s.window, "View.names");
    const int builds = s.view->buildCount();
    s.view->names.set({"ada"});
    s.view->title.set("Friends");
    s.view->title.set("Friends"); // same value: no mark
    EXPECT_EQ(s.view->buildCount(), builds); // nothing until the frame
    pumpFrames();
    // Two notifiers changed, but the second mark found the view already waiting, so a single build
    // took in both.
    EXPECT_EQ(s.view->buildCount(), builds + 1);
    EXPECT_EQ(s.find<QLabel>("names-title")->text(), "Friends");
    EXPECT_EQ(s.find<QLabel>("names-row-bo"), nullptr);
}

TEST(View, FocusedFieldKeepsTextAndCaretThroughRebuilds) {
    Shown s;
    auto *field = s.find<QLineEdit>("names-search");
    ASSERT_TRUE(field);
    // Qt reports a focus widget only for the active window, so the check at the end needs this.
    s.window.activateWindow();
    field->setFocus();
    field->setText("hello world");
    field->setCursorPosition(5);
    // Three characters from index 2 of "hello world" are "llo", which leaves the caret at 5.
    field->setSelection(2, 3);

    // The heading and the rows change, while the field's configure step sets nothing but the
    // placeholder, so what was typed has to survive.
    s.view->names.set({"cy", "dee"});
    s.view->title.set("Others");
    pumpFrames();

    EXPECT_EQ(s.find<QLineEdit>("names-search"), field);
    EXPECT_EQ(field->text(), "hello world");
    EXPECT_EQ(field->selectionStart(), 2);
    EXPECT_EQ(field->selectedText(), "llo");
    EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST(View, KeyedListReorderMovesWidgets) {
    Shown s;
    // A QPointer turns null when its widget is deleted, which is how the dropped row is recognised
    // below.
    QPointer<QLabel> ada = s.find<QLabel>("names-row-ada"), cy = s.find<QLabel>("names-row-cy");
    QPointer<QLabel> bo = s.find<QLabel>("names-row-bo");
    ASSERT_TRUE(ada && bo && cy);

    // One step mixes all the cases: ada and cy swap places, eve is new between them and bo goes.
    s.view->names.set({"cy", "eve", "ada"});
    pumpFrames();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(s.find<QLabel>("names-row-cy"), cy.data());
    EXPECT_EQ(s.find<QLabel>("names-row-ada"), ada.data());
    EXPECT_TRUE(bo.isNull()); // dropped
    auto *list = s.find<QWidget>("names-list");
    ASSERT_TRUE(list && list->layout());
    QStringList order;
    // The order is read from the layout, since the order of child objects says nothing about where
    // widgets stand.
    for (int i = 0; i < list->layout()->count(); ++i)
        order << list->layout()->itemAt(i)->widget()->objectName();
    EXPECT_EQ(order, QStringList({"names-row-cy", "names-row-eve", "names-row-ada"}));
    // Forces the pending layout to run now; without it y() could still give the old positions.
    list->layout()->activate();
    EXPECT_LT(cy->y(), ada->y());
}

// Elements of another type under the same key are made anew; unkeyed
// children of one type match in order.
TEST(View, TypeDecidesReuse) {
    struct Swap : View {
        bool button = false;
        int labels = 2;
        Element build() override {
            std::vector<Element> kids;
            // Both branches use the key "swap-x", so only the widget type tells the two apart.
            if (button)
                kids.push_back(widget<QPushButton>("swap-x"));
            else
                kids.push_back(widget<QLabel>("swap-x"));
            for (int i = 0; i < labels; ++i)
                kids.push_back(widget<QLabel>([i](QLabel &l) { l.setText(QString::number(i)); }));
            return row("swap", std::move(kids));
        }
    };
    QWidget window;
    auto *v = new Swap;
    v->setParent(&window);
    v->rebuildNow();
    QPointer<QLabel> x = window.findChild<QLabel *>("swap-x");
    const auto before = v->findChild<QWidget *>("swap")->findChildren<QLabel *>();
    // The label keyed "swap-x" and the two unkeyed ones.
    ASSERT_EQ(before.size(), 3);
    v->button = true;
    v->labels = 1;
    v->rebuildNow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(x.isNull());
    EXPECT_TRUE(window.findChild<QPushButton *>("swap-x"));
    const auto after = v->findChild<QWidget *>("swap")->findChildren<QLabel *>();
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0]->text(), "0");
    // Only addresses are compared here. Two of the three labels in before are deleted by now and
    // must not be dereferenced.
    EXPECT_TRUE(before.contains(after[0]));
}

TEST(View, ScrollPositionSurvivesRebuild) {
    // A scroll area is a plain widget to the kit: its content is a view of
    // its own, set once.
    struct Content : View {
        int rows = 40;
        Element build() override {
            std::vector<Element> kids;
            for (int i = 0; i < rows; ++i)
                kids.push_back(widget<QLabel>("row-" + QString::number(i), [i](QLabel &l) {
                    l.setText(QString::number(i));
                    // A fixed height keeps the scroll range independent of the font: 40 rows of 30
                    // make at least 1200 pixels in an area 200 high, so position 300 is well
                    // within range.
                    l.setFixedHeight(30);
                }));
            return column("rows", std::move(kids));
        }
    };
    QScrollArea area;
    area.setWidgetResizable(true);
    auto *content = new Content;
    area.setWidget(content);
    area.resize(200, 200);
    area.show();
    pumpFrames();
    area.verticalScrollBar()->setValue(300);
    // rows is a plain field that nothing watches, so the view has to be marked by hand.
    content->rows = 41;
    content->markNeedsBuild();
    pumpFrames();
    EXPECT_EQ(area.verticalScrollBar()->value(), 300);
    // The 41st row proves that the rebuild took place; without this the scroll check would also
    // pass if nothing had happened.
    EXPECT_TRUE(content->findChild<QLabel *>("row-40"));
}

TEST(View, AFailingBuildKeepsTheLastContent) {
    struct Flaky : View {
        bool fail = false;
        Element build() override {
            if (fail)
                throw std::runtime_error("no data");
            return widget<QLabel>("flaky");
        }
    };
    QWidget window;
    auto *v = new Flaky;
    v->setParent(&window);
    v->rebuildNow();
    auto *label = window.findChild<QLabel *>("flaky");
    v->fail = true;
    // The exception must stop inside rebuildNow(), which logs it and returns before touching the
    // widgets.
    v->rebuildNow();
    EXPECT_EQ(window.findChild<QLabel *>("flaky"), label);
    EXPECT_TRUE(stillShown(label));
}

// A configure that throws part way leaves no child lost or doubled.
TEST(View, AFailingConfigureKeepsEveryChild) {
    struct Rows : View {
        bool fail = false;
        Element build() override {
            std::vector<Element> kids;
            for (const char *k : {"a", "b", "c"})
                kids.push_back(widget<QLabel>(k, [this, k](QLabel &) {
                    // Throwing at the middle row stops the update with a already configured and c
                    // still to come.
                    if (fail && QString(k) == "b")
                        throw std::runtime_error("bad row");
                }));
            return column("rows", std::move(kids));
        }
    };
    QWidget window;
    auto *v = new Rows;
    v->setParent(&window);
    v->rebuildNow();
    v->fail = true;
    v->rebuildNow();
    v->fail = false;
    // A good pass after the failed one shows whether the view still knows its children: a
    // forgotten label would now be made a second time.
    v->rebuildNow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const char *k : {"a", "b", "c"})
        EXPECT_EQ(window.findChildren<QLabel *>(k).size(), 1) << k;
}

} // namespace
} // namespace stelvane::view
