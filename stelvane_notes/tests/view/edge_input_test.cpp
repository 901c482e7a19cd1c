#include "stelvane_base/clock.h"
#include "stelvane_notes/src/editor/maths/maths_in_notes.h"
#include "stelvane_notes/src/editor/view/note_extensions.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/extras_lines.h"
#include "stelvane_notes/src/editor/view/input/edge_scroll.h"
#include "stelvane_notes/src/editor/view/input/haptic_ticks.h"
#include "stelvane_notes/src/editor/view/markdown_view.h"
#include "stelvane_notes/tests/view/host_window.h"
#include "stelvane_view/root_overlay.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::notes::view {
namespace {

using brisomar::HapticKind;

TEST(HapticTicks, OnePulseEvery28MsSharedByTicksAndNamedPulses) {
    struct Step {
        qint64 at;    // ms since the first call
        QString call; // "tick" or a kind name
        std::optional<HapticKind> fired;
    };
    const std::vector<std::vector<Step>> runs = {
        // Two named pulses 10 ms apart give one.
        {{0, "light", HapticKind::light}, {10, "light", std::nullopt}, {28, "heavy", HapticKind::heavy}},
        // A micro tick 20 ms after a named pulse gives none; at 28 ms it fires.
        {{0, "medium", HapticKind::medium}, {20, "tick", std::nullopt}, {28, "tick", HapticKind::selection}},
        // A name that is no kind fires nothing but still counts as a pulse.
        {{0, "thud", std::nullopt}, {27, "tick", std::nullopt}, {55, "success", HapticKind::success}},
        // The first pulse always fires, even at time 0 of the clock.
        {{0, "tick", HapticKind::selection}, {0, "tick", std::nullopt}},
    };
    for (size_t r = 0; r < runs.size(); ++r) {
        FakeClock clock(0);
        std::vector<HapticKind> played;
        HapticTicks ticks(clock, [&](HapticKind k) { played.push_back(k); });
        qint64 now = 0;
        for (const Step &step : runs[r]) {
            clock.advance(step.at - now);
            now = step.at;
            const size_t before = played.size();
            if (step.call == u"tick")
                ticks.fireMicroTick();
            else
                ticks.fireFelt(step.call);
            if (step.fired) {
                ASSERT_EQ(played.size(), before + 1) << "run " << r << " at " << step.at;
                EXPECT_EQ(played.back(), *step.fired) << "run " << r << " at " << step.at;
            } else {
                EXPECT_EQ(played.size(), before) << "run " << r << " at " << step.at;
            }
        }
    }
}

TEST(EdgeScroll, StepsOnceTheTargetReachesPastAnEdge) {
    struct Case {
        double y, height, step;
    };
    const Case cases[] = {
        {450, 900, 0},  {48, 900, 0},     {852, 900, 0}, // the 96 px target still inside
        {10, 900, -38}, {870, 900, 18},                   // within 48 px of an edge
        {-20, 900, -68}, {950, 900, 98},                  // past the edge
        {10, 60, -38},  {50, 60, 38},                     // a viewport shorter than the target
        {10, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(edgeScrollStep(c.y, c.height), c.step) << c.y << " in " << c.height;
    EXPECT_EQ(kEdgeStepMs, 33);
}

struct EdgeWindow {
    explicit EdgeWindow(const QString &text, std::vector<Extension> extensions = {}) {
        EditorHost::Options options;
        options.clock = &clock;
        options.extensions = std::move(extensions);
        options.haptic = [this](HapticKind kind) { played.push_back(kind); };
        host = new EditorHost(text, options, &window);
        stelvane::view::RootOverlay::of(&window);
        testing::showFocused(window, host);
    }
    void select(int anchor, int head) { testing::selectIn(host, anchor, head); }
    SelectionRange main() const { return host->view().state()->selection().main(); }
    // A point in the viewport over a position's characters.
    QPoint at(int pos) {
        host->layoutLines();
        const auto r = host->view().coordsAtPos(pos, 1);
        EXPECT_TRUE(r.has_value()) << pos;
        return r ? QPoint(int(r->left() + 1), int(r->center().y())) : QPoint();
    }
    // A handle dragged from its grip to where a position's characters are.
    void dragHandle(QWidget *handle, int pos) {
        const QPoint grip(handle->width() / 2, handle->height() / 2);
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        // The grip hangs below the line: the same offset below the target.
        const QPoint target = at(pos);
        const QPoint inHandle =
            handle->mapFromGlobal(host->viewport()->mapToGlobal(target)) + QPoint(0, 10 + handle->height() / 2);
        QMouseEvent move(QEvent::MouseMove, QPointF(inHandle), QPointF(handle->mapToGlobal(inHandle)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, inHandle);
    }
    FakeClock clock;
    QWidget window;
    EditorHost *host = nullptr;
    std::vector<HapticKind> played;
};

TEST(EditorFeel, TypingRunsEachTransactionsFeelOnTheMotor) {
    EdgeWindow w(QStringLiteral("- a"));
    w.select(3, 3);
    // A continued list item is a micro tick.
    QTest::keyClick(w.host, Qt::Key_Return);
    EXPECT_EQ(w.host->text(), QStringLiteral("- a\n- "));
    EXPECT_EQ(w.played, std::vector{HapticKind::selection});
    // Another within 28 ms is swallowed; after that it plays again.
    QTest::keyClicks(w.host, QStringLiteral("b"));
    QTest::keyClick(w.host, Qt::Key_Return);
    EXPECT_EQ(w.played.size(), 1u);
    w.clock.advance(28);
    QTest::keyClicks(w.host, QStringLiteral("c"));
    QTest::keyClick(w.host, Qt::Key_Return);
    EXPECT_EQ(w.played.size(), 2u);
    // Plain letters have no feel.
    w.clock.advance(28);
    QTest::keyClicks(w.host, QStringLiteral("xyz"));
    EXPECT_EQ(w.played.size(), 2u);
}

TEST(EditorPaste, PlugInsAreAskedFirstAndTheFirstTakerWins) {
    QStringList asked;
    const auto handler = [&](QString name, bool takes) {
        auto plugin = std::make_shared<ViewPlugin>();
        plugin->name = name;
        plugin->create = [](EditorView &) { return std::make_unique<PluginValue>(); };
        plugin->paste = [&asked, name, takes](PluginValue &, const QString &, EditorView &) {
            asked << name;
            return takes;
        };
        return plugin;
    };
    const auto declines = handler("declines", false), takes = handler("takes", true);
    EdgeWindow w(QStringLiteral("ab"), {declines->extension(), takes->extension()});
    w.select(1, 1);
    EXPECT_TRUE(w.host->paste(QStringLiteral("x\ny")));
    EXPECT_EQ(w.host->text(), QStringLiteral("ab")); // taken: nothing inserted by the editor
    EXPECT_EQ(asked, (QStringList{"declines", "takes"}));

    // With none taking it, the text goes in; a URL over a selection becomes a link.
    EdgeWindow plain(QStringLiteral("see docs"));
    plain.select(1, 1);
    EXPECT_TRUE(plain.host->paste(QStringLiteral("x\ny")));
    EXPECT_EQ(plain.host->text(), QStringLiteral("sx\nyee docs"));
    plain.select(4 + 3, 4 + 3 + 4);
    EXPECT_TRUE(plain.host->paste(QStringLiteral("https://example.org")));
    EXPECT_TRUE(plain.host->text().endsWith(QStringLiteral("[docs](https://example.org)"))) << plain.host->text().toStdString();
}

TEST(EditorAutoScroll, AMouseDragNearTheBottomScrollsAndSelectsOn) {
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("line %1").arg(i);
    EdgeWindow w(lines.join(u'\n'));
    const QPoint start = w.at(0);
    QTest::mousePress(w.host->viewport(), Qt::LeftButton, {}, start);
    // 10 px above the bottom: the 96 px target reaches 38 px past it.
    const QPoint nearBottom(start.x(), w.host->viewport()->height() - 10);
    QMouseEvent move(QEvent::MouseMove, QPointF(nearBottom), QPointF(w.host->viewport()->mapToGlobal(nearBottom)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.host->viewport(), &move);
    ASSERT_TRUE(w.host->autoScrolling());
    const int headBefore = w.main().head();
    w.clock.advance(33);
    EXPECT_DOUBLE_EQ(w.host->scrollY(), 38);
    w.clock.advance(33 * 4);
    EXPECT_DOUBLE_EQ(w.host->scrollY(), 38 * 5);
    // The selection followed under the pointer; the anchor stayed.
    EXPECT_EQ(w.main().anchor(), 0);
    EXPECT_GT(w.main().head(), headBefore);
    QTest::mouseRelease(w.host->viewport(), Qt::LeftButton, {}, nearBottom);
    EXPECT_FALSE(w.host->autoScrolling());
    w.clock.advance(100);
    EXPECT_DOUBLE_EQ(w.host->scrollY(), 38 * 5);
}

TEST(EditorPointer, PressesBelowTheTextRightPressesAndShiftPresses) {
    EdgeWindow w(QStringLiteral("one two\nthree four"));
    // Below the last line of a short note the press still reaches the editor: the caret goes to the last line.
    w.select(0, 0);
    QTest::mouseClick(w.host->viewport(), Qt::LeftButton, {}, QPoint(60, w.host->viewport()->height() - 20));
    EXPECT_GE(w.main().head(), 8);
    // A secondary press is a tap, never the start of a drag selection.
    const QPoint one = w.at(1), four = w.at(15);
    QTest::mousePress(w.host->viewport(), Qt::RightButton, {}, one);
    QMouseEvent move(QEvent::MouseMove, QPointF(four), QPointF(w.host->viewport()->mapToGlobal(four)), Qt::NoButton,
                     Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(w.host->viewport(), &move);
    QTest::mouseRelease(w.host->viewport(), Qt::RightButton, {}, four);
    EXPECT_TRUE(w.main().empty());
    EXPECT_EQ(w.main().head(), 1);
    // A primary press with Shift held extends from the anchor.
    w.clock.advance(1000);
    QTest::mouseClick(w.host->viewport(), Qt::LeftButton, Qt::ShiftModifier, four);
    EXPECT_EQ(w.main().anchor(), 1);
    EXPECT_EQ(w.main().head(), 15);
}

TEST(EditorHandlesDrag, TheFixedEndStaysAndADragOntoItDoesNothing) {
    EdgeWindow w(QStringLiteral("alpha beta gamma delta"));
    w.select(6, 10); // "beta"
    w.host->handles().show();
    ASSERT_TRUE(w.host->handles().startHandle());
    // The start handle dragged past the end: the end stays, the selection runs from it.
    w.dragHandle(w.host->handles().startHandle(), 17);
    EXPECT_EQ(w.main().anchor(), 10);
    EXPECT_EQ(w.main().head(), 17);
    // Dragging the other handle onto the fixed end keeps the range.
    ASSERT_TRUE(w.host->handles().startHandle());
    w.select(6, 10);
    w.host->handles().update();
    w.dragHandle(w.host->handles().endHandle(), 6);
    EXPECT_EQ(w.main().from(), 6);
    EXPECT_EQ(w.main().to(), 10);
}

TEST(EditorHandlesDrag, ALoneCaretHandleHidesAfter4sUnlessDragged) {
    EdgeWindow w(QStringLiteral("alpha beta gamma"));
    w.select(3, 3);
    w.host->handles().show();
    ASSERT_TRUE(w.host->handles().startHandle());
    EXPECT_FALSE(w.host->handles().endHandle());
    w.clock.advance(3000);
    // Held in a drag, the timer is off; it starts again when the drag ends.
    QWidget *caret = w.host->handles().startHandle();
    ASSERT_TRUE(caret);
    QTest::mousePress(caret, Qt::LeftButton, {}, QPoint(caret->width() / 2, caret->height() / 2));
    w.clock.advance(5000);
    EXPECT_TRUE(w.host->handles().shown());
    QTest::mouseRelease(caret, Qt::LeftButton, {}, QPoint(caret->width() / 2, caret->height() / 2));
    w.clock.advance(3999);
    EXPECT_TRUE(w.host->handles().shown());
    w.clock.advance(1);
    EXPECT_FALSE(w.host->handles().shown());
    EXPECT_FALSE(w.host->handles().startHandle());
}

TEST(EditorHandlesDrag, AHandleScrolledOutOfSightHidesWhileTheOtherStays) {
    QStringList lines;
    for (int i = 0; i < 80; ++i)
        lines << QStringLiteral("row %1").arg(i, 2, 10, QChar(u'0'));
    EdgeWindow w(lines.join(u'\n'));
    const int end = w.host->view().state()->doc()->line(6).from + 2;
    w.select(1, end);
    w.host->handles().show();
    EXPECT_TRUE(w.host->handles().startVisible());
    EXPECT_TRUE(w.host->handles().endVisible());
    w.host->setScrollY(w.host->lineTop(4));
    w.host->handles().update();
    EXPECT_FALSE(w.host->handles().startVisible());
    EXPECT_FALSE(w.host->handles().startHandle());
    EXPECT_TRUE(w.host->handles().endVisible());
    EXPECT_TRUE(w.host->handles().endHandle());
}

TEST(EditorHandlesDrag, ADragIntoHiddenMarkupLandsOnItsNearerEdge) {
    // Formatted: "**" around "bold" is hidden off the caret's line, an atomic range.
    EditorHost::Options options;
    FakeClock clock;
    options.clock = &clock;
    options.display = NoteView::formatted;
    QWidget window;
    auto *host = new EditorHost(QStringLiteral("plain\nsome **bold** text"), options, &window);
    window.resize(480, 400);
    host->resize(480, 400);
    stelvane::view::RootOverlay::of(&window);
    window.show();
    host->setFocus();
    QApplication::setActiveWindow(&window);
    host->view().setFocused(true);
    TransactionSpec desc;
    desc.selection = EditorSelection::single(1, 3);
    host->view().dispatch(desc);
    host->layoutLines();
    host->handles().show();
    QWidget *end = host->handles().endHandle();
    ASSERT_TRUE(end);
    // Just after the hidden "**" before "bold": the drag point lands on the range's edge.
    const int boldOpen = 6 + 5; // "some " then "**"
    const auto r = host->view().coordsAtPos(boldOpen + 2, 1);
    ASSERT_TRUE(r);
    const QPoint grip(end->width() / 2, end->height() / 2);
    QTest::mousePress(end, Qt::LeftButton, {}, grip);
    const QPoint target(int(r->left()), int(r->center().y()));
    const QPoint inHandle = end->mapFromGlobal(host->viewport()->mapToGlobal(target)) + QPoint(0, 10 + end->height() / 2);
    QMouseEvent move(QEvent::MouseMove, QPointF(inHandle), QPointF(end->mapToGlobal(inHandle)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(end, &move);
    QTest::mouseRelease(end, Qt::LeftButton, {}, inHandle);
    const int head = host->view().state()->selection().main().head();
    EXPECT_TRUE(head == boldOpen || head == boldOpen + 2) << head;
    for (const RangeSetRef &set : host->view().atomicRanges())
        set->between(0, 1 << 30, [&](int from, int to, const RangeValueRef &) {
            EXPECT_FALSE(head > from && head < to) << head;
            return true;
        });
}

TEST(EditorRefresh, UpdatesInOneTurnRefreshHandlesAndInputGeometryOnce) {
    EdgeWindow w(QStringLiteral("one two three"));
    const int before = w.host->refreshes();
    for (int pos : {1, 2, 3, 4})
        w.select(pos, pos);
    w.host->viewport()->repaint();
    EXPECT_EQ(w.host->refreshes(), before); // after the frame, not during it
    QTest::qWait(20);
    EXPECT_EQ(w.host->refreshes(), before + 1);
}

TEST(InlineMaths, FormulasAreMarkedWhenTheFinderIsHandedIn) {
    const QString text = QStringLiteral("cost $5 and $10\narea $x^2$ here\n$$a^2+b^2$$ and 2^10^");
    const auto marks = [&](std::vector<Extension> extra) {
        StateRef state = EditorState::create(text, noteExtensions(noteFormats(), extra, false));
        QStringList out;
        const RangeSetRef set = extrasDecorations(*state, {{0, int(text.size())}});
        set->between(0, 1 << 30, [&](int from, int to, const RangeValueRef &v) {
            const auto &cls = static_cast<const Decoration &>(*v).desc.cls;
            if (cls == QStringLiteral("cm-maths") || cls == QStringLiteral("cm-sup"))
                out << *cls + u':' + text.mid(from, to - from);
            return true;
        });
        return out;
    };
    // Two amounts of money make no formula; a formula's "^" is no superscript.
    EXPECT_EQ(marks({maths::inlineMathsMarks()}),
              (QStringList{"cm-maths:$x^2$", "cm-maths:$$a^2+b^2$$", "cm-sup:10"}));
    // Without the finder nothing is a formula.
    EXPECT_EQ(marks({}), (QStringList{"cm-sup:2+b", "cm-sup:10"}));
}

} // namespace
} // namespace stelvane::notes::view
