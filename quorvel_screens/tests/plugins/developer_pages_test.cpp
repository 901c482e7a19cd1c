/*
 * Checks that the action from DeveloperPages::openMe, given only a settingsSection callback, asks
 * it for the "me" page with the line to seek and pushes that page on the surrounding Navigator.
 */
#include "quorvel_screens/plugins/developer_pages.h"

#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

namespace quorvel::plugins_screens {
namespace {

TEST(DeveloperPages, WithoutAShellOpenMePushesTheMeSectionSeekingItsLine)
{
    QStringList asked;
    MarketplaceInputs inputs;
    inputs.settingsSection = [&](QString id, QString seek) -> QWidget * {
        asked << id + QLatin1Char('|') + seek;
        auto *page = new QLabel(QStringLiteral("Me"));
        page->setObjectName(QStringLiteral("me-section"));
        return page;
    };
    auto *start = new QWidget;
    stelvane::view::Navigator nav(start);
    nav.resize(400, 600);
    nav.show();
    const OpenMe open = DeveloperPages::openMe(inputs);
    open(start, QStringLiteral("Become the same you as your phone"));
    // No event loop runs here, so frames and events are pumped by hand; work put off to a later
    // turn would otherwise not have happened yet.
    for (int i = 0; i < 4; ++i) {
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
    EXPECT_EQ(asked, QStringList{QStringLiteral("me|Become the same you as your phone")});
    // The start page is the first level, so one push makes 2.
    EXPECT_EQ(nav.depth(), 2);
    EXPECT_TRUE(nav.findChild<QLabel *>(QStringLiteral("me-section")));

    // Without a section screen to push there is nowhere to go: nothing happens.
    MarketplaceInputs bare;
    DeveloperPages::openMe(bare)(start, std::nullopt);
    EXPECT_EQ(nav.depth(), 2);
}

} // namespace
} // namespace quorvel::plugins_screens
