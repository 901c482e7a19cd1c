#include "quorvel_screens/plugins/performance_row.h"

#include "quorvel_screens/analytics/usage.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/plugins/app_store.h"
#include "quorvel_messaging/plugins/plugin_registry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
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
    PerformanceUnder under(content, &registry, &store, &state, &usage);
    EXPECT_FALSE(under.on());
    EXPECT_FALSE(under.findChild<QWidget *>(QStringLiteral("perf-row")));

    registry.setOn(*plugin, store, true);
    ASSERT_TRUE(under.on());
    EXPECT_TRUE(usage.running());
    auto *row = under.findChild<QWidget *>(QStringLiteral("perf-row"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->height(), 26);
    EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("perf-cpu"))->text(), u"CPU –");
    EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("perf-spikes"))->text(), u"0 spikes");

    QTest::mouseClick(row->findChild<QPushButton *>(QStringLiteral("perf-Copy")), Qt::LeftButton);
    const QStringList lines = QApplication::clipboard()->text().split(u'\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], u"Stelvane 0.13.62 on linux: performance log");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Began \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d; 0 spikes\\.$"))
                    .match(lines[1])
                    .hasMatch())
        << lines[1].toStdString();

    registry.setOn(*plugin, store, false);
    EXPECT_FALSE(usage.running());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(under.findChild<QWidget *>(QStringLiteral("perf-row")));
}

TEST(PerformanceRow, RatesSpikesAndBars)
{
    EXPECT_EQ(PerformanceRules::framesPerSecond(30, true), 15);
    EXPECT_EQ(PerformanceRules::framesPerSecond(30, false), 3);
    EXPECT_EQ(PerformanceRules::spikesText(1), u"1 spike");
    EXPECT_EQ(PerformanceRules::spikesText(2), u"2 spikes");

    const QList<double> ninety(90, 10);
    auto bars = PerformanceRules::bars(ninety, 180, 16);
    EXPECT_DOUBLE_EQ(bars[1].left - bars[0].left, 2);
    EXPECT_DOUBLE_EQ(bars[0].width, 1);
    bars = PerformanceRules::bars(ninety, 900, 16);
    EXPECT_DOUBLE_EQ(bars[0].left, 900 - 360);
    EXPECT_DOUBLE_EQ(bars[0].width, 3);
    bars = PerformanceRules::bars({0, 150}, 180, 16);
    EXPECT_DOUBLE_EQ(bars[0].height, 1);
    EXPECT_FALSE(bars[0].danger);
    EXPECT_DOUBLE_EQ(bars[1].height, 16);
    EXPECT_TRUE(bars[1].danger);
    EXPECT_TRUE(PerformanceRules::bars({}, 180, 16).isEmpty());
}

} // namespace
} // namespace quorvel::plugins_screens
