#include "stelvane_base/clock.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/lazy_list.h"
#include "stelvane_view/ready_ahead.h"
#include "stelvane_view/screenshot.h"
#include "stelvane_view/text.h"
#include "stelvane_view/view.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <map>

#include <gtest/gtest.h>

namespace stelvane::view {
namespace {

// Items of varied heights: every third is 60 high, the rest 20.
int heightOf(int id) { return id % 3 == 0 ? 60 : 20; }

class ListView : public View {
public:
    std::vector<int> ids;
    ScrollController controller;
    int columns = 1;
    int minTile = 0;
    int builds = 0;

protected:
    Element build() override {
        LazyListOptions options;
        options.count = int(ids.size());
        auto ids = this->ids;
        options.keyOf = [ids](int i) { return QStringLiteral("item-%1").arg(ids[size_t(i)]); };
        options.item = [this, ids](int i) {
            ++builds;
            const int id = ids[size_t(i)];
            return widget<QLabel>("", [id](QLabel &l) { l.setText(QString::number(id)); })
                .fixedHeight(columns == 1 && minTile == 0 ? heightOf(id) : 30);
        };
        options.estimatedExtent = 20;
        options.columns = columns;
        options.minTileWidth = minTile;
        options.controller = &controller;
        return lazyList("list", std::move(options));
    }
};

struct Shown {
    QWidget window;
    ListView *view = new ListView;
    explicit Shown(int count, QSize size = {300, 200}) {
        for (int i = 0; i < count; ++i)
            view->ids.push_back(i);
        auto *box = new QVBoxLayout(&window);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(view);
        window.resize(size);
        window.show();
        pumpFrames();
    }
    LazyList *list() { return window.findChild<LazyList *>("list"); }
    QWidget *item(int id) { return list()->itemWidget(QStringLiteral("item-%1").arg(id)); }
};

TEST(LazyList, BuildsOnlyWhatIsInViewAndRecyclesWidgets) {
    Shown s(5000);
    LazyList *list = s.list();
    ASSERT_TRUE(list);
    const int built = list->builtCount();
    EXPECT_GT(built, 0);
    EXPECT_LT(built, 40); // 200 high plus 200 of overscan each way
    for (double at = 0; at < list->maxOffset(); at += 150)
        s.view->controller.jumpTo(at);
    EXPECT_EQ(s.view->controller.offset(), std::min(list->maxOffset(), s.view->controller.offset()));
    EXPECT_LT(list->madeCount(), 60); // every item seen, few widgets made
    EXPECT_LT(s.view->builds, 5000 * 2);
}

TEST(LazyList, ShowIndexAlignsRowsOfVariedHeights) {
    Shown s(2000);
    LazyList *list = s.list();
    struct Case {
        double alignment;
        int expectTop; // in the viewport, for an item 60 high in a 200 high view
    };
    for (const Case &c : {Case{0, 0}, Case{1, 140}, Case{0.5, 70}}) {
        s.view->controller.showIndex(999, c.alignment);
        QWidget *w = s.item(999);
        ASSERT_TRUE(w) << c.alignment;
        EXPECT_EQ(w->height(), 60);
        EXPECT_EQ(w->y(), c.expectTop) << c.alignment;
    }
    // None: the least move; already whole in view, nothing moves.
    const double before = s.view->controller.offset();
    s.view->controller.showIndex(999);
    EXPECT_EQ(s.view->controller.offset(), before);
    // Where the list says the item is, it is.
    EXPECT_EQ(list->itemRect(999).top() - int(before), s.item(999)->y());
    EXPECT_EQ(s.item(1000)->y(), s.item(999)->y() + 60);
}

TEST(LazyList, AnimatedScrollRunsOnTheFrameClock) {
    FakeClock clock;
    Shown s(500);
    s.view->controller.animateTo(400, 200);
    EXPECT_TRUE(s.view->controller.isAnimating());
    pumpFrames();
    for (int t = 0; t < 240; t += FrameScheduler::kFrameMs)
        clock.advance(FrameScheduler::kFrameMs);
    EXPECT_EQ(s.view->controller.offset(), 400);
    EXPECT_EQ(s.list()->verticalScrollBar()->value(), 400);
    EXPECT_FALSE(s.view->controller.isAnimating());
}

TEST(LazyList, WidgetsStayWithTheirItemsWhenTheListChanges) {
    Shown s(50);
    QPointer<QWidget> four = s.item(4);
    ASSERT_TRUE(four);
    s.view->ids = {9, 4, 7};
    s.view->markNeedsBuild();
    pumpFrames();
    EXPECT_EQ(s.item(4), four.data());
    EXPECT_EQ(static_cast<QLabel *>(s.item(4))->text(), "4");
    EXPECT_EQ(s.item(4)->y(), 60); // below item 9 (60 high)
    EXPECT_EQ(s.list()->builtCount(), 3);
}

TEST(LazyList, TheFocusedItemKeepsFocusWhenScrolledAway) {
    struct Fields : View {
        ScrollController controller;
        Element build() override {
            LazyListOptions options;
            options.count = 500;
            options.keyOf = [](int i) { return QStringLiteral("field-%1").arg(i); };
            options.item = [](int) { return widget<QLineEdit>("").fixedHeight(24); };
            options.controller = &controller;
            return lazyList("fields", std::move(options));
        }
    };
    QWidget window;
    auto *view = new Fields;
    auto *box = new QVBoxLayout(&window);
    box->addWidget(view);
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    pumpFrames();
    auto *list = window.findChild<LazyList *>("fields");
    auto *field = static_cast<QLineEdit *>(list->itemWidget("field-2"));
    ASSERT_TRUE(field);
    field->setFocus();
    field->setText("typing");
    view->controller.jumpTo(5000);
    EXPECT_EQ(list->itemWidget("field-2"), field);
    EXPECT_EQ(QApplication::focusWidget(), field);
    view->controller.jumpTo(0);
    EXPECT_EQ(list->itemWidget("field-2"), field);
    EXPECT_EQ(field->text(), "typing");
}

TEST(LazyList, GridFitsColumnsAndMirrorsInRightToLeft) {
    for (Qt::LayoutDirection dir : {Qt::LeftToRight, Qt::RightToLeft}) {
        Shown s(0, {450, 300});
        s.window.setLayoutDirection(dir);
        s.view->minTile = 100;
        for (int i = 0; i < 40; ++i)
            s.view->ids.push_back(i);
        s.view->markNeedsBuild();
        pumpFrames();
        LazyList *list = s.list();
        const int port = list->viewport()->width();
        EXPECT_EQ(list->columnCount(), port / 100);
        const int tile = port / list->columnCount();
        SCOPED_TRACE(dir == Qt::RightToLeft ? "rtl" : "ltr");
        EXPECT_EQ(s.item(0)->x(), dir == Qt::RightToLeft ? port - tile : 0);
        EXPECT_EQ(s.item(0)->width(), tile);
        EXPECT_EQ(s.item(list->columnCount())->y(), 30); // the second row
    }
}


} // namespace
} // namespace stelvane::view

namespace stelvane::view {
namespace {

// A row with two steps of work to do ahead, that notes who asked.
class AheadRow : public QLabel, public ReadyAhead {
public:
    int id = -1;
    std::map<int, int> *asked = nullptr;
    bool readyAhead(double) override {
        const int done = (*asked)[id]++;
        return done < 2;
    }
};

class AheadList : public View {
public:
    int count = 100;
    std::map<int, int> asked; // steps asked of each item, by id

protected:
    Element build() override {
        LazyListOptions options;
        options.count = count;
        options.keyOf = [](int i) { return QStringLiteral("row-%1").arg(i); };
        options.item = [this](int i) {
            return widget<AheadRow>("", [this, i](AheadRow &r) {
                       r.id = i;
                       r.asked = &asked;
                       r.setText(QString::number(i));
                   })
                .fixedHeight(20);
        };
        options.estimatedExtent = 20;
        options.overscan = 40; // two rows beyond each edge
        return lazyList("list", std::move(options));
    }
};

// Rows 0-9 are in a view 200 high; 10 to 12 are built below it. After
// each frame one step is done, nearest row first, until no built row out
// of sight has any left; rows in sight and rows not built are never asked.
TEST(LazyListReadyAhead, RowsJustOutOfSightGetReadyAStepAFrame) {
    QWidget window;
    auto *view = new AheadList;
    auto *box = new QVBoxLayout(&window);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(view);
    window.resize(300, 200);
    window.show();
    pumpFrames();
    auto *list = window.findChild<LazyList *>("list");
    ASSERT_TRUE(list);
    // Each: two steps, and one more asking that found none.
    EXPECT_EQ(view->asked, (std::map<int, int>{{10, 3}, {11, 3}, {12, 3}}));
    EXPECT_EQ(list->readyAheadSteps(), 6);

    // Scrolled down by a row: 0 stays built above, 13 is built below; one
    // step a frame. Rows that had none left are asked once more.
    list->setOffset(20);
    FrameScheduler::instance().runFrame();
    EXPECT_EQ(list->readyAheadSteps(), 7);
    FrameScheduler::instance().runFrame();
    EXPECT_EQ(list->readyAheadSteps(), 8);
    pumpFrames();
    EXPECT_EQ(list->readyAheadSteps(), 10);
    EXPECT_EQ(view->asked[0], 3);
    EXPECT_EQ(view->asked[13], 3);
    EXPECT_EQ(view->asked[12], 4);
    EXPECT_EQ(view->asked[10], 3); // in sight now: not asked again
    for (const auto &[id, n] : view->asked)
        EXPECT_TRUE(id == 0 || id >= 10) << id << " asked while in sight";
    EXPECT_EQ(view->asked.rbegin()->first, 13); // nothing beyond the built rows

    // Hidden, a list asks nothing.
    const auto before = view->asked;
    window.hide();
    list->setOffset(400);
    pumpFrames();
    EXPECT_EQ(view->asked, before);
    EXPECT_EQ(list->readyAheadSteps(), 10);
}

// A built row that grows is measured again in place: the rows below move
// down, the content grows with it, and no key is asked for again.
TEST(LazyListRemeasure, TakesARowsNewHeightWithoutKeyingAgain) {
    QWidget window;
    auto *list = new LazyList;
    auto *box = new QVBoxLayout(&window);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(list);
    window.resize(300, 200);
    int keyed = 0;
    std::map<int, QPointer<QLabel>> made;
    LazyListOptions o;
    o.count = 1000;
    o.keyOf = [&keyed](int i) {
        ++keyed;
        return QStringLiteral("row-%1").arg(i);
    };
    o.item = [&made](int i) {
        return widget<QLabel>("", [&made, i](QLabel &l) {
            l.setText(QString::number(i));
            made[i] = &l;
        });
    };
    o.estimatedExtent = 20;
    list->setOptions(o);
    window.show();
    QApplication::processEvents();
    ASSERT_TRUE(made[0]);
    made[0]->setFixedHeight(20);
    list->remeasure();
    const int contentBefore = int(list->maxOffset());
    const int secondTop = list->itemRect(1).top();
    const int keyedBefore = keyed;
    made[0]->setFixedHeight(50);
    list->remeasure();
    EXPECT_EQ(keyed, keyedBefore);
    EXPECT_EQ(list->itemRect(1).top(), secondTop + 30);
    EXPECT_EQ(int(list->maxOffset()), contentBefore + 30);
    EXPECT_EQ(list->itemWidget(QStringLiteral("row-1"))->geometry().top(), secondTop + 30);
    // Rows out of sight finish getting ready while the list stands.
    for (int i = 0; i < 30; ++i)
        pumpFrames();
}

} // namespace
} // namespace stelvane::view
