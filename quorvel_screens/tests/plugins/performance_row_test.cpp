/*
 * Drives the performance strip with a real registry and sampler. Switching the plug-in on through
 * the registry brings up the strip in PerformanceUnder and starts AppUsage; switching it off
 * undoes both. AppUsage is the shared state, whose lines and spikes the log page follows. The
 * tests deliver deferred deletions by hand before they look for widgets that should be gone. The
 * rules for rates and bars are tested alone, without a widget.
 */
#include "quorvel_screens/plugins/performance_row.h"

#include "quorvel_screens/analytics/usage.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/plugins/app_store.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "brisomar/src/components/page_frame.h"
#include "stelvane_view/navigator.h"

#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/page_text.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QScrollArea>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace quorvel::plugins_screens {
namespace {

class PerformanceStandIn : public QuorvelPlugin {
public:
    QString id() const override { return QStringLiteral("performance"); }
};

TEST(PerformanceRow, TheStripFollowsThePluginAndCopiesTheLog)
{
    AppState state;
    AppStore store(&state);
    auto plugin = std::make_shared<PerformanceStandIn>();
    PluginRegistry registry({plugin});
    AppUsage usage;
    auto *content = new QWidget;
    // Declared after the four objects whose addresses it is given, so it is destroyed before them.
    PerformanceUnder under(content, &registry, &store, &state, &usage);
    EXPECT_FALSE(under.on());
    EXPECT_FALSE(under.findChild<QWidget *>(QStringLiteral("perf-row")));

    registry.setOn(*plugin, store, true);
    ASSERT_TRUE(under.on());
    EXPECT_TRUE(usage.running());
    auto *row = under.findChild<QWidget *>(QStringLiteral("perf-row"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->height(), 26);
    // No event loop has run since the plug-in was switched on, so there is no figure yet and a
    // dash stands in its place.
    EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("perf-cpu"))->text(), u"CPU –");
    EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("perf-spikes"))->text(), u"0 spikes");
    EXPECT_TRUE(row->findChild<QWidget *>(QStringLiteral("perf-gauge")));
    for (const char *key : {"perf-Log", "perf-Copy"}) {
        auto *button = row->findChild<QAbstractButton *>(QString::fromLatin1(key));
        ASSERT_TRUE(button) << key;
        EXPECT_EQ(button->size(), QSize(26, 26)) << key;
    }
    EXPECT_EQ(row->findChild<QAbstractButton *>(QStringLiteral("perf-Log"))->toolTip(), u"Open the performance log");
    EXPECT_EQ(row->findChild<QAbstractButton *>(QStringLiteral("perf-Copy"))->toolTip(), u"Copy the performance log");

    QTest::mouseClick(row->findChild<QAbstractButton *>(QStringLiteral("perf-Copy")), Qt::LeftButton);
    const QStringList lines = QApplication::clipboard()->text().split(u'\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], u"Stelvane 0.13.62 on linux: performance log");
    // The start time comes from the real clock here, so the pattern checks its shape alone. The
    // log page's test sets usage.now to get exact times.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Began \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d; 0 spikes\\.$"))
                    .match(lines[1])
                    .hasMatch())
        << lines[1].toStdString();

    registry.setOn(*plugin, store, false);
    EXPECT_FALSE(usage.running());
    // A widget passed to deleteLater goes when this event is delivered, and no event loop runs
    // here. Sending it by hand lets findChild see what is really left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(under.findChild<QWidget *>(QStringLiteral("perf-row")));
}

// The Log button opens the log page, which follows the sampler: empty
// words first, then the lines with spikes in the danger colour, and its
// own copy and clear actions.
TEST(PerformanceRow, TheLogPageFollowsTheSamplerAndClears)
{
    AppState state;
    AppStore store(&state);
    auto plugin = std::make_shared<PerformanceStandIn>();
    PluginRegistry registry({plugin});
    AppUsage usage;
    // Set before the plug-in is switched on, so that every line, the sampler's first included, is
    // stamped 10:20:30.
    usage.now = [] { return QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30)); };
    auto *first = new QWidget;
    auto *nav = new stelvane::view::Navigator(first);
    PerformanceUnder under(nav, &registry, &store, &state, &usage);
    under.resize(600, 500);
    under.show();
    registry.setOn(*plugin, store, true);
    auto *row = under.findChild<QWidget *>(QStringLiteral("perf-row"));
    ASSERT_TRUE(row);
    QTest::mouseClick(row->findChild<QAbstractButton *>(QStringLiteral("perf-Log")), Qt::LeftButton);
    ASSERT_TRUE(nav->current());
    QWidget *page = nav->current()->page();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->objectName(), u"performance-log");
    auto *usagePage = dynamic_cast<UsagePage *>(page);
    ASSERT_TRUE(usagePage);
    EXPECT_EQ(usagePage->usagePage(), u"settings/performance-log");
    auto *frame = page->findChild<brisomar::QuorvelPage *>();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->options().heading, u"Performance log");
    // The sampler's start wrote its first line; Clear empties the log.
    const auto shownLines = [&] {
        // Looks the scroll area up afresh on each call, since clearing takes it out of the page;
        // without one the list is empty. isHidden asks about the label's own state, so labels
        // still count when a parent is not on screen.
        QList<QLabel *> out;
        if (auto *log = page->findChild<QScrollArea *>(QStringLiteral("perf-log")))
            for (auto *l : log->findChildren<QLabel *>(QStringLiteral("perf-log-line")))
                if (!l->isHidden())
                    out << l;
        return out;
    };
    EXPECT_GE(shownLines().size(), 1);
    auto *copy = page->findChild<QAbstractButton *>(QStringLiteral("perf-log-copy"));
    auto *clear = page->findChild<QAbstractButton *>(QStringLiteral("perf-log-clear"));
    ASSERT_TRUE(copy && clear);
    EXPECT_EQ(copy->accessibleName(), u"Copy the log");
    EXPECT_EQ(clear->accessibleName(), u"Clear the log");
    // One spike before clearing, so that the 0 checked below proves a reset.
    usage.spike(QStringLiteral("first"));
    clear->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(usage.spikes(), 0);
    EXPECT_FALSE(page->findChild<QScrollArea *>(QStringLiteral("perf-log")));
    auto *empty = page->findChild<QLabel *>(QStringLiteral("perf-log-empty"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), u"Nothing yet. A line is written for each spike, and one a minute.");
    EXPECT_TRUE(empty->alignment() & Qt::AlignHCenter);

    usage.log(QStringLiteral("Sampling every 2 s"));
    usage.spike(QStringLiteral("a frame took 120 ms"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page->findChild<QLabel *>(QStringLiteral("perf-log-empty")));
    const QList<QLabel *> lines = shownLines();
    // Exactly two: the line from the sampler's start went with Clear and does not come back.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0]->text(), u"10:20:30  Sampling every 2 s");
    EXPECT_EQ(lines[1]->text(), u"10:20:30  Spike: a frame took 120 ms");
    // Compares the two colours with each other, so the test does not depend on the theme's exact
    // danger colour.
    EXPECT_NE(lines[1]->palette().color(QPalette::WindowText), lines[0]->palette().color(QPalette::WindowText));
    copy->click();
    EXPECT_TRUE(QApplication::clipboard()->text().contains(u"Spike: a frame took 120 ms"));

    // Switching the plug-in off stops the sampler; the page stays.
    usage.log(QStringLiteral("kept"));
    registry.setOn(*plugin, store, false);
    EXPECT_FALSE(usage.running());
    EXPECT_EQ(nav->current()->page(), page);
}

// Made before it stands under a theme, the strip reads its tokens once it
// does, without waiting for the sampler's next change.
TEST(PerformanceRow, TheStripTakesItsThemeWhenPlaced)
{
    brisomar::testing::Themed desk(QStringLiteral("dark"));
    AppUsage usage;
    auto *row = new PerformanceRow(&usage, [] {});
    desk.add(row);
    desk.show();
    auto *cpu = row->findChild<QLabel *>(QStringLiteral("perf-cpu"));
    ASSERT_TRUE(cpu);
    // The expected family is worked out from the desk's own tokens, not from a name written here,
    // so a new face in the theme needs no edit.
    const brisomar::TextStyle mono = kit::pageText(*desk.tokens(), 12, std::nullopt, std::nullopt, true);
    EXPECT_EQ(cpu->font().family().toStdString(), mono.font().family().toStdString());
}

TEST(PerformanceRow, RatesSpikesAndBars)
{
    // The same 30 frames make 15 a second with the flag and 3 without, so the flag chooses between
    // a span of 2 s and one of 10 s.
    EXPECT_EQ(PerformanceRules::framesPerSecond(30, true), 15);
    EXPECT_EQ(PerformanceRules::framesPerSecond(30, false), 3);
    EXPECT_EQ(PerformanceRules::spikesText(1), u"1 spike");
    EXPECT_EQ(PerformanceRules::spikesText(2), u"2 spikes");

    const QList<double> ninety(90, 10);
    // Ninety readings across 180 leave 2 for each: a bar of 1 and a gap of 1.
    auto bars = PerformanceRules::bars(ninety, 180, 16);
    EXPECT_DOUBLE_EQ(bars[1].left - bars[0].left, 2);
    EXPECT_DOUBLE_EQ(bars[0].width, 1);
    // An even share of 900 would be 10 for each reading, but the first bar starts at 540. The
    // ninety bars take the last 360, which is 4 each: 3 for the bar and 1 for the gap.
    bars = PerformanceRules::bars(ninety, 900, 16);
    EXPECT_DOUBLE_EQ(bars[0].left, 900 - 360);
    EXPECT_DOUBLE_EQ(bars[0].width, 3);
    // Heights stay between 1 and the full 16: a reading of 0 still leaves a thin line, and 150 is
    // cut at the top and marked as danger.
    bars = PerformanceRules::bars({0, 150}, 180, 16);
    EXPECT_DOUBLE_EQ(bars[0].height, 1);
    EXPECT_FALSE(bars[0].danger);
    EXPECT_DOUBLE_EQ(bars[1].height, 16);
    EXPECT_TRUE(bars[1].danger);
    EXPECT_TRUE(PerformanceRules::bars({}, 180, 16).isEmpty());
}

} // namespace
} // namespace quorvel::plugins_screens
