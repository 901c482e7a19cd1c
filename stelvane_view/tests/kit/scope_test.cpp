/*
 * Checks how a value held by a scope reaches the widgets below it and who hears when it is
 * replaced. Each test puts readers under a scope, replaces the value with setValue() and lets the
 * change through: pumpFrames() for views, which rebuild, sendPostedEvents() for plain objects,
 * which count the event. A notice uses up the registration, so a reader has to look the value up
 * again to hear of the next change; views do so in each build.
 */
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/scope.h"
#include "stelvane_view/view.h"

#include <QCoreApplication>
#include <QLabel>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace stelvane::view {
namespace {

using IntScope = Scope<int>;

// Shows the nearest (or outermost) int of its scopes as text.
class Reader : public View {
public:
    explicit Reader(bool root = false) : _root(root) {}
    const int *seen = nullptr;

protected:
    Element build() override {
        // Looking the value up inside build() also ties this view to the scope it came from, so a
        // root reader sleeps through changes of nearer scopes.
        seen = _root ? IntScope::rootOf(this) : IntScope::of(this);
        const QString text = seen ? QString::number(*seen) : QStringLiteral("none");
        return widget<QLabel>("value", [text](QLabel &l) { l.setText(text); });
    }

private:
    bool _root;
};

// outer(1) > [a, inner(2) > [b, root]] plus a view that reads nothing.
struct Tree {
    QWidget window;
    IntScope *outer = new IntScope(1);
    IntScope *inner = new IntScope(2);
    Reader *a = new Reader;
    Reader *b = new Reader;
    Reader *root = new Reader(true);
    Tree() {
        auto *top = new QWidget;
        a->setParent(top);
        auto *innerBox = new QWidget;
        b->setParent(innerBox);
        root->setParent(innerBox);
        inner->setContent(innerBox);
        inner->setParent(top);
        outer->setContent(top);
        outer->setParent(&window);
        // The readers were marked when constructed, but build only here, once the parent chain is
        // complete. Built earlier, they would find no scope and show "none".
        pumpFrames();
    }
};

TEST(Scope, LookupFindsNearestAndOutermost) {
    Tree t;
    ASSERT_TRUE(t.a->seen && t.b->seen && t.root->seen);
    EXPECT_EQ(*t.a->seen, 1);
    EXPECT_EQ(*t.b->seen, 2);
    EXPECT_EQ(*t.root->seen, 1);
    QWidget lonely;
    EXPECT_EQ(IntScope::peek(&lonely), nullptr);
    EXPECT_EQ(Scope<QString>::nearest(t.b), nullptr); // other types are not seen
}

TEST(Scope, ReplacingRebuildsExactlyTheReaders) {
    Tree t;
    // Later checks are relative to these counts, so they hold however many builds the set-up took.
    const int a = t.a->buildCount(), b = t.b->buildCount(), r = t.root->buildCount();

    t.inner->setValue(5);
    pumpFrames();
    EXPECT_EQ(t.a->buildCount(), a);
    EXPECT_EQ(t.b->buildCount(), b + 1);
    EXPECT_EQ(t.root->buildCount(), r); // reads the outer scope only
    EXPECT_EQ(t.b->findChild<QLabel *>("value")->text(), "5");

    t.outer->setValue(7);
    pumpFrames();
    // Both a and root read the outer scope and build once more. For b the inner value hides the
    // outer one, so its count stays at b + 1.
    EXPECT_EQ(t.a->buildCount(), a + 1);
    EXPECT_EQ(t.b->buildCount(), b + 1);
    EXPECT_EQ(t.root->buildCount(), r + 1);
    EXPECT_EQ(t.root->findChild<QLabel *>("value")->text(), "7");

    // An equal value notifies nobody; several changes give one build.
    t.outer->setValue(7);
    // Both values are set before a frame runs, so b goes from b + 1 to b + 2 and shows only the 9.
    t.inner->setValue(8);
    t.inner->setValue(9);
    pumpFrames();
    EXPECT_EQ(t.a->buildCount(), a + 1);
    EXPECT_EQ(t.b->buildCount(), b + 2);
    EXPECT_EQ(t.b->findChild<QLabel *>("value")->text(), "9");
}

TEST(Scope, PlainWidgetReaderGetsAnEvent) {
    struct Painter : QWidget {
        int changes = 0;
        bool event(QEvent *e) override {
            if (e->type() == ScopeChangedEvent::eventType())
                ++changes;
            return QWidget::event(e);
        }
    };
    IntScope scope(3);
    auto *w = new Painter;
    scope.setContent(w);
    // This read does more than check the value: it registers w for the next change.
    ASSERT_EQ(*IntScope::of(w), 3);
    scope.setValue(4);
    scope.setValue(6); // not read again: no second event
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(w->changes, 1);
}

// Readers that come and go by the hundred: each one still registered hears
// once, the removed and the destroyed never, however often they came back.
TEST(Scope, ManyReadersComingAndGoingEachHearOnce) {
    struct Counter : QObject {
        int changes = 0;
        bool event(QEvent *e) override {
            if (e->type() == ScopeChangedEvent::eventType())
                ++changes;
            return QObject::event(e);
        }
    };
    IntScope scope(1);
    // Held by unique_ptr so that single readers can be destroyed midway while the others keep
    // their index.
    std::vector<std::unique_ptr<Counter>> readers;
    for (int i = 0; i < 300; ++i)
        readers.push_back(std::make_unique<Counter>());
    // Adding the same reader three times must count once: 300 in all, not 900.
    for (int round = 0; round < 3; ++round)
        for (auto &r : readers)
            scope.addDependant(r.get());
    EXPECT_EQ(scope.dependantCount(), 300);
    // Every third removed, then half of those back; every fifth destroyed.
    for (int i = 0; i < 300; i += 3)
        scope.removeDependant(readers[i].get());
    for (int i = 0; i < 300; i += 6)
        scope.addDependant(readers[i].get());
    for (int i = 0; i < 300; i += 5)
        readers[i].reset();
    // Counted index by index: 100 leave and 50 return, which makes 250. Of the 60 destroyed, the
    // 10 odd multiples of 15 had already left, so 200 remain.
    int expected = 0;
    for (int i = 0; i < 300; ++i)
        expected += readers[i] && (i % 3 != 0 || i % 6 == 0) ? 1 : 0;
    EXPECT_EQ(scope.dependantCount(), expected);
    scope.setValue(2);
    QCoreApplication::sendPostedEvents();
    for (int i = 0; i < 300; ++i) {
        if (!readers[i])
            continue;
        EXPECT_EQ(readers[i]->changes, i % 3 != 0 || i % 6 == 0 ? 1 : 0) << i;
    }
    // Notified readers are forgotten until they read again.
    EXPECT_EQ(scope.dependantCount(), 0);
    scope.setValue(3);
    QCoreApplication::sendPostedEvents();
    for (int i = 0; i < 300; ++i)
        if (readers[i]) {
            // At most one, not exactly one, because readers that were removed and not added back
            // stay at 0.
            EXPECT_LE(readers[i]->changes, 1) << i;
        }
}

TEST(Scope, DeclaredAsAnElement) {
    struct Themed : View {
        int n = 1;
        Element build() override { return scope<int>("theme", n, widget<Reader>("reader")); }
    };
    QWidget window;
    auto *v = new Themed;
    v->setParent(&window);
    pumpFrames();
    auto *reader = window.findChild<Reader *>("reader");
    ASSERT_TRUE(reader && reader->seen);
    EXPECT_EQ(*reader->seen, 1);
    EXPECT_EQ(IntScope::nearest(reader)->objectName(), "theme");
    v->n = 4;
    v->markNeedsBuild();
    // One call covers two steps: the view's build puts 4 into the scope, and that change makes the
    // reader build again.
    pumpFrames();
    // The same pointer shows that the reader was kept; a newly made one would show 4 as well.
    EXPECT_EQ(window.findChild<Reader *>("reader"), reader);
    EXPECT_EQ(*reader->seen, 4);
    EXPECT_EQ(reader->findChild<QLabel *>("value")->text(), "4");
}

} // namespace
} // namespace stelvane::view
