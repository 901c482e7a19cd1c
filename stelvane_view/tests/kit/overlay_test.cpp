/*
 * Clicks through a real window to check which widget gets a press when an overlay lies over the
 * page. The shared fixture puts one panel over a page-wide button, and the tests then move, hide,
 * restack or cover it, reading the click counts and the widget found at a point. The last test
 * covers the screenshot helper alone.
 */
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/pointer_route.h"
#include "stelvane_view/root_overlay.h"
#include "stelvane_view/screenshot.h"

#include <QFileInfo>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace stelvane::view {
namespace {

struct Panel : QWidget {
    int presses = 0;
    // Doesn't pass the event on to QWidget, which would ignore it, so a press on the panel ends
    // here and isn't offered to its parents.
    void mousePressEvent(QMouseEvent *) override { ++presses; }
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(40, 60, 200)); }
};

// A window whose page is one big button, with a panel over its middle.
struct Window {
    QWidget window;
    QPushButton *page = new QPushButton("page");
    int pageClicks = 0;
    RootOverlay *overlay;
    OverlayEntry *entry = new OverlayEntry;
    Panel *panel = new Panel;
    Window() {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // A button's height is fixed by default; without this a click at (20, 20) would miss it.
        page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(page);
        QObject::connect(page, &QPushButton::clicked, [this] { ++pageClicks; });
        window.resize(300, 200);
        // Must follow addWidget, which makes the page a child of the window; until then the page
        // is a top-level widget itself.
        overlay = RootOverlay::of(page);
        panel->setParent(entry);
        // Covers x 100 to 199 and y 50 to 149, so (150, 100) hits the panel and (20, 20) the page.
        panel->setGeometry(100, 50, 100, 100);
        overlay->show(entry);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        pumpFrames();
    }
    // Sent to the native window, so that Qt picks the receiver; a click sent to a widget would
    // skip the hit testing under test.
    void click(QPoint at) { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at); }
};

TEST(Overlay, OneOverlayPerWindowAbovePagesAddedLater) {
    Window w;
    EXPECT_EQ(RootOverlay::of(w.page), w.overlay);
    EXPECT_EQ(RootOverlay::find(w.panel), w.overlay);
    auto *late = new QWidget(&w.window); // a page added after the overlay
    late->setGeometry(w.window.rect());
    late->show();
    pumpFrames();
    EXPECT_EQ(w.window.childAt(150, 100), w.panel);
    EXPECT_EQ(w.entry->geometry(), w.window.rect());
    // No frames are pumped before the next check, so the entry must follow the resize at once.
    w.window.resize(400, 300);
    EXPECT_EQ(w.entry->geometry(), QRect(0, 0, 400, 300));
}

TEST(Overlay, PressesOutsidePanelsReachThePageAndTheRouteSeesThem) {
    Window w;
    std::vector<QWidget *> seen;
    QObject owner;
    addPointerRoute(&owner, [&](const PointerPress &p) { seen.push_back(p.target); });

    w.click({20, 20}); // outside the panel
    EXPECT_EQ(w.pageClicks, 1);
    w.click({150, 100}); // on the panel
    EXPECT_EQ(w.pageClicks, 1);
    EXPECT_EQ(w.panel->presses, 1);
    ASSERT_EQ(seen.size(), 2u); // each press once, not once per parent
    EXPECT_EQ(seen[0], w.page);
    EXPECT_EQ(seen[1], w.panel);

    // Panels moved or hidden change where the overlay catches.
    w.panel->move(0, 0);
    pumpFrames();
    w.click({150, 100});
    EXPECT_EQ(w.pageClicks, 2);
    w.overlay->hide(w.entry);
    // Inside the moved panel, now at 0 to 99 both ways, so only hiding the entry lets this click
    // through.
    w.click({50, 50});
    EXPECT_EQ(w.pageClicks, 3);
    EXPECT_FALSE(w.overlay->isVisible());
}

TEST(Overlay, LaterEntriesAreAboveAndAScrimCatchesEverything) {
    Window w;
    auto *second = new OverlayEntry;
    auto *top = new Panel;
    top->setParent(second);
    top->setGeometry(120, 60, 40, 40);
    w.overlay->show(second);
    // (130, 70) lies in both panels, so the stacking order alone decides the answer.
    EXPECT_EQ(w.window.childAt(130, 70), top);
    w.overlay->show(w.entry); // shown again: moves to the top
    EXPECT_EQ(w.window.childAt(130, 70), w.panel);
    ASSERT_EQ(w.overlay->entries().back(), w.entry);

    auto *scrim = new OverlayEntry;
    // This entry has no panel, so without the flag the click would reach the page.
    scrim->setCatchesAll(true);
    w.overlay->show(scrim);
    w.click({20, 20});
    EXPECT_EQ(w.pageClicks, 0);
    w.overlay->remove(scrim);
    w.click({20, 20});
    EXPECT_EQ(w.pageClicks, 1);
    EXPECT_FALSE(saveScreenshot(&w.window, "Overlay.panels").isEmpty());
}

TEST(Overlay, ScreenshotIsWrittenBesideTheTestOutput) {
    Panel p;
    p.resize(30, 20);
    // The slash and the space both become underscores in the file name.
    const QString path = saveScreenshot(&p, "Overlay/shot one");
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.endsWith("Overlay_shot_one.png"));
    EXPECT_EQ(QImage(path).size(), QSize(30, 20));
    EXPECT_FALSE(p.isVisible());
    QFile::remove(path);
}

} // namespace
} // namespace stelvane::view
