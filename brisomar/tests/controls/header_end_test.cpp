/*
 * Follows a zero-height marker placed below a header in a scroll area and checks the counter that
 * its moves drive. The counter is fetched from the scroll area before the marker exists, and it
 * rises on a frame in which the marker moved or vanished. A second test checks a flag that widgets
 * read from the cover around them.
 */
#include "brisomar/src/components/header_end.h"
#include "controls_fixture.h"
#include "stelvane_view/frame_scheduler.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace brisomar {
namespace {

using testing::Themed;

TEST(HeaderEndMarker, ReportsMovesNotRepaints) {
    QObject listener;
    Themed ui;
    auto *scroll = ui.add(new QScrollArea);
    HeaderEndCount *count = HeaderEnd::changedIn(scroll);
    QObject::connect(count, &HeaderEndCount::changed, &listener, [] {});
    scroll->setFixedHeight(120);
    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    col->addWidget(new QLabel("Header"));
    auto *end = new HeaderEnd;
    col->addWidget(end);
    auto *tall = new QLabel("Body");
    // Taller than the 120 pixel scroll area, so there is room to scroll by 40 later.
    tall->setMinimumHeight(600);
    col->addWidget(tall);
    scroll->setWidget(page);
    scroll->setWidgetResizable(true);
    ui.show();
    stelvane::view::pumpFrames();
    EXPECT_EQ(end->height(), 0);
    EXPECT_EQ(end->width(), page->contentsRect().width() - col->contentsMargins().left() - col->contentsMargins().right());
    // Later checks count from this value, so the number of reports during the first layout does
    // not matter.
    const int settled = count->value();
    EXPECT_GT(settled, 0); // it reported once ready

    end->update();
    page->repaint();
    stelvane::view::FrameScheduler::instance().runFrame();
    EXPECT_EQ(count->value(), settled); // repainted where it was

    scroll->verticalScrollBar()->setValue(40);
    QApplication::processEvents();
    stelvane::view::FrameScheduler::instance().runFrame();
    EXPECT_EQ(count->value(), settled + 1);
    stelvane::view::FrameScheduler::instance().runFrame();
    EXPECT_EQ(count->value(), settled + 1); // once per frame that moved it

    // Index 1 is the marker, between the header label at 0 and the body at 2.
    delete page->layout()->takeAt(1)->widget(); // gone: reported after the frame
    stelvane::view::FrameScheduler::instance().runFrame();
    EXPECT_EQ(count->value(), settled + 2);
}

TEST(HeaderEndMarker, CoverFlag) {
    Themed ui;
    auto *cover = ui.add(new HeaderCover(true));
    auto *inside = new QLabel("x");
    cover->setContent(inside);
    auto *outside = ui.add(new QLabel("y"));
    EXPECT_TRUE(HeaderCover::of(inside));
    EXPECT_FALSE(HeaderCover::of(outside));
}

} // namespace
} // namespace brisomar
