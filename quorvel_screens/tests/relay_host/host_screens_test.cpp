/*
 * Tests the hosting screens from the inside out: first the pure functions for the chart and the
 * steps, then single editors, then the whole dashboard. Most dashboard tests run on ScreensRelay
 * through DashboardScene: set the relay's fields, open(), act on a widget found by its key,
 * settle(), then look the widget up again, because a change builds the page anew. The last ones
 * use a real host from DoorHost, where ports, pairing words and links have to be true ones.
 * Building is not immediate, so checks wait on builds() or on the widget itself.
 */
#include "brisomar/src/components/page_frame.h"
// The hosting screens' rules: the traffic chart's geometry and words, the
// limit editors' steps and options, and what the dashboard shows and calls.
#include "quorvel_screens/relay_host/host_controls.h"
#include "quorvel_screens/relay_host/host_dashboard.h"
#include "quorvel_screens/relay_host/host_editors.h"
#include "quorvel_screens/relay_host/traffic_chart.h"
#include "quorvel_screens/tests/relay_host/host_screens_fixture.h"
#include "quorvel_messaging/tests/relay_host/door_fixture.h"

#include "brisomar/src/components/switch.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/findable.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/relay_host/hosting_words.h"
#include "quorvel_messaging/relay_host/relay_manage.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <QSet>

#include <gtest/gtest.h>

namespace quorvel::relay_host {
namespace {

using testing::ScreensRelay;
using testing::screensLimits;
// A decimal gigabyte, in 64 bits because byte counts such as 1500 * G don't fit in 32.
constexpr qint64 G = 1000000000LL;

// ---- traffic chart

// A button's and a chip's words grow with the app's text size, and the
// button and chip with them.
TEST(HostControls, ButtonsAndChipsGrowWithTheTextSize) {
    brisomar::testing::Themed ui;
    auto *plainButton = ui.add(new InkButton(QStringLiteral("Pause"), [] {}));
    auto *plainChip = ui.add(new KindChip(stelvane::icons::lucide::users, QStringLiteral("People"), QStringLiteral("12")));
    auto *holder = ui.add(new QWidget);
    // Set on the parent only: the button and chip inside have to take the scale from the widget
    // around them, while the plain pair stays outside it.
    stelvane::view::setTextScale(holder, 1.5);
    auto *col = new QVBoxLayout(holder);
    auto *grownButton = new InkButton(QStringLiteral("Pause"), [] {});
    auto *grownChip = new KindChip(stelvane::icons::lucide::users, QStringLiteral("People"), QStringLiteral("12"));
    col->addWidget(grownButton);
    col->addWidget(grownChip);
    ui.show();
    // Words half as large again don't make the whole button so, because the gap at its sides is
    // fixed. The bounds of 1.2 and 1.3 leave room for that.
    EXPECT_GT(grownButton->sizeHint().width(), plainButton->sizeHint().width() * 1.2); // its sides keep their gap
    EXPECT_GT(grownChip->sizeHint().width(), plainChip->sizeHint().width() * 1.3);
    EXPECT_GT(grownButton->sizeHint().height(), plainButton->sizeHint().height());
}

TEST(TrafficChartWords, PeakOfTheSpan) {
    // A point holds the bytes of one step in each direction, and the peak is the largest single
    // value divided by the step's seconds. So 3000 over 60 s gives 50; {10, 4000} gives 4000 and
    // not the sum 4010; 901 over 900 s is just above 1 and gives 2.
    struct Case {
        TrafficSeries points;
        int step;
        QString text;
    } cases[] = {
        {{}, 1, "Quiet"},
        {{{0, 0}, {0, 0}}, 1, "Quiet"},
        {{{3000, 0}}, 60, "Top " + hosting_words::rateWords(50)},
        {{{10, 4000}, {20, 0}}, 1, "Top " + hosting_words::rateWords(4000)},
        {{{901, 0}}, 900, "Top " + hosting_words::rateWords(2)}, // rounded up
    };
    for (const Case &c : cases)
        EXPECT_EQ(traffic_chart::peakText(c.points, c.step), c.text);
}

TEST(TrafficChartGeometry, NewestOnTheEndEdgeAndScaledToTheTop) {
    // Chosen for round numbers: 60 slots across 590 leave 59 gaps of 10 each, and a height of 101
    // leaves 99 between the top at 1 and zero at 100.
    const QSizeF size(590, 101);
    TrafficSeries half(30, {0, 0});
    half[29] = {100, 50};
    const auto ups = traffic_chart::linePoints(half, 60, size, false, true);
    ASSERT_EQ(ups.size(), 30u);
    // Thirty points in sixty slots fill the later half, so the oldest sits in slot 30, at x = 300,
    // and the newest on the end edge at 590.
    EXPECT_NEAR(ups[0].x(), 30.0 / 59 * 590, 1e-9);
    EXPECT_NEAR(ups[29].x(), 590, 1e-9);
    EXPECT_NEAR(ups[29].y(), 1, 1e-9);   // the top
    EXPECT_NEAR(ups[0].y(), 100, 1e-9);  // zero on H - 1
    const auto downs = traffic_chart::linePoints(half, 60, size, false, false);
    // Both directions share one scale: 50 is half of the peak of 100 set by the other line, so it
    // lies 49.5 above zero, at y = 50.5.
    EXPECT_NEAR(downs[29].y(), 101 - 0.5 * 99 - 1, 1e-9);

    // A single point belongs on the end edge, which is the right one, or x = 0 when the chart is
    // mirrored.
    const TrafficSeries one{{7, 7}};
    EXPECT_NEAR(traffic_chart::linePoints(one, 60, size, false, true)[0].x(), 590, 1e-9);
    EXPECT_NEAR(traffic_chart::linePoints(one, 60, size, true, true)[0].x(), 0, 1e-9);

    // With a peak of zero there is nothing to scale by; the line has to lie on the zero line.
    const TrafficSeries zeros(5, {0, 0});
    for (const QPointF &p : traffic_chart::linePoints(zeros, 60, size, false, true))
        EXPECT_NEAR(p.y(), 100, 1e-9);
}

TEST(TrafficChartPaint, EmptySeriesDrawsOnlyTheGrid) {
    // A white ground lets the pixels be counted by colour: red and blue are the two lines, black
    // the grid.
    QImage img(60, 31, QImage::Format_ARGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        traffic_chart::paint(p, img.size(), {}, 60, {Qt::red, Qt::blue, Qt::black, false});
    }
    int reds = 0, blacks = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Each comparison adds 0 or 1. The loose thresholds still count a pixel that smoothing
            // has blended a little with the white.
            reds += c.red() > 200 && c.green() < 100;
            blacks += c.red() < 100 && c.green() < 100 && c.blue() < 100;
        }
    EXPECT_EQ(reds, 0);
    // Four rules of one pixel across a width of 60 would give 240 dark pixels; asking for more
    // than 150 allows for some too pale to count.
    EXPECT_GT(blacks, 3 * 50); // four rules across
}

TEST(TrafficChartWidget, RepaintsOnlyForANewSeries) {
    brisomar::testing::Themed ui;
    auto *chart = ui.add(new TrafficChart({{1, 2}}, 1, 60));
    ui.show();
    // Counted from here, since showing the chart may have painted it already.
    const int before = chart->repaints();
    chart->setSeries({{1, 2}}, 1, 60);
    EXPECT_EQ(chart->repaints(), before);
    chart->setSeries({{1, 3}}, 1, 60);
    EXPECT_EQ(chart->repaints(), before + 1);
    // The series is the same, but 96 slots in place of 60 move every point, so this counts as a
    // change.
    chart->setSeries({{1, 3}}, 1, 96);
    EXPECT_EQ(chart->repaints(), before + 2);
    EXPECT_EQ(chart->findChild<QLabel *>("host-chart-peak")->text(), "Top " + hosting_words::rateWords(3));
}

// ---- editors

TEST(HostEditorsSteps, DiskStepsUpToTheTop) {
    const auto hundred = host_editors::diskSteps(100 * G);
    // Ten steps of 1 GB lead up to 10 GB, and thirteen wider ones, starting with 15, go on to 100.
    ASSERT_EQ(hundred.size(), 23u);
    EXPECT_EQ(hundred.front(), 1 * G);
    EXPECT_EQ(hundred[9], 10 * G);
    EXPECT_EQ(hundred[10], 15 * G);
    EXPECT_EQ(hundred.back(), 100 * G);
    const auto odd = host_editors::diskSteps(13700000000LL);
    // The ten single steps and then the top itself: 13.7 GB closes the list, and 15 is left out
    // because it lies above.
    ASSERT_EQ(odd.size(), 11u);
    EXPECT_EQ(odd[9], 10 * G);
    EXPECT_EQ(odd.back(), 13700000000LL);
    // A top of zero still gives one step, so a slider has something to stand on.
    EXPECT_EQ(host_editors::diskSteps(0), std::vector<qint64>{G});
    const auto big = host_editors::diskSteps(1500 * G);
    EXPECT_EQ(big[big.size() - 2], 1250 * G);
    EXPECT_EQ(big.back(), 1500 * G);
}

TEST(HostEditorsSteps, ACapSetElsewhereIsItsOwnOption) {
    const std::vector<qint64> speeds{0, 1000000, 5000000, 10000000, 25000000};
    // 2,000,000 goes in at its place in the order. A cap that is already among the options, as in
    // the next check, is not added twice.
    EXPECT_EQ(host_editors::capOptions(speeds, 2000000),
              (std::vector<qint64>{0, 1000000, 2000000, 5000000, 10000000, 25000000}));
    EXPECT_EQ(host_editors::capOptions(speeds, 5000000), speeds);
}

TEST(HostEditorsDisk, TopFromTheDriveOrTheLimits) {
    brisomar::testing::Themed ui;
    // Of the drive's 500 GB the slider may offer 12: the 8 and the 4 given here added together.
    DriveChoice drive{"/", "", 500 * G, 8 * G, 4 * G, true};
    std::vector<HostLimits> reported;
    auto *onDrive = ui.add(new HostDiskBox(screensLimits(20 * G), [&](const HostLimits &l) { reported.push_back(l); }, drive));
    EXPECT_EQ(onDrive->steps().back(), 12 * G);
    // The stored 20 GB is above the drive's top of 12, so the slider stands at its last step.
    EXPECT_EQ(onDrive->shownStep(), int(onDrive->steps().size()) - 1);
    EXPECT_TRUE(reported.empty()); // the limits stay at 20 GB until the slider moves
    // With no drive known the top is 100 GB, or the stored limit where that is higher: 300 here,
    // and 100 for the 20 GB box below.
    auto *noDrive = ui.add(new HostDiskBox(screensLimits(300 * G), [](const HostLimits &) {}, std::nullopt));
    EXPECT_EQ(noDrive->steps().back(), 300 * G);
    auto *small = ui.add(new HostDiskBox(screensLimits(20 * G), [](const HostLimits &) {}, std::nullopt));
    EXPECT_EQ(small->steps().back(), 100 * G);
    EXPECT_EQ(small->steps()[size_t(small->shownStep())], 20 * G);
    ui.show();
    auto *slider = onDrive->findChild<StepSlider *>("host-disk");
    ASSERT_NE(slider, nullptr);
    // Sized by hand after show(), so that the click's place is known: x = 0 is the first step, 1
    // GB, and y = 16 the middle of the height.
    slider->resize(110, 32);
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(0, 16));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].disk(), 1 * G);
}

TEST(HostEditorsSlider, ReportsOnlyAnotherStep) {
    brisomar::testing::Themed ui;
    std::vector<int> got;
    // With a single step every place on the slider means step 0, which is already shown, so a
    // click reports nothing.
    auto *one = ui.add(new StepSlider(1, 0, [&](int i) { got.push_back(i); }, "One", [](int) { return QString(); }));
    auto *five = ui.add(new StepSlider(5, 2, [&](int i) { got.push_back(i); }, "Five", [](int) { return QString(); }));
    ui.show();
    one->resize(100, 32);
    five->resize(100, 32);
    QTest::mouseClick(one, Qt::LeftButton, {}, QPoint(90, 16));
    // The middle of 100 is step 2 of 0 to 4, the one the slider started on.
    QTest::mouseClick(five, Qt::LeftButton, {}, QPoint(50, 16)); // the step shown
    EXPECT_TRUE(got.empty());
    QTest::mouseClick(five, Qt::LeftButton, {}, QPoint(99, 16));
    // Mirrored, the right end is the first step: the same click that gave 4 now gives 0.
    five->setLayoutDirection(Qt::RightToLeft);
    QTest::mouseClick(five, Qt::LeftButton, {}, QPoint(99, 16));
    EXPECT_EQ(got, (std::vector<int>{4, 0}));
}

TEST(HostEditorsShares, KeysWeightsAndNothingToDivide) {
    brisomar::testing::Themed ui;
    // Neither public use nor a circle is there to share the space, so no box is made and callers
    // have to expect null.
    EXPECT_EQ(hostSharesBox(screensLimits(10 * G), {}, [](const HostLimits &) {}, std::nullopt), nullptr);
    // Public use alone is enough for a box, with one slider of its own.
    QWidget *pub = hostSharesBox(screensLimits(10 * G).withPublic(true), {}, [](const HostLimits &) {}, std::nullopt);
    ASSERT_NE(pub, nullptr);
    ui.add(pub);
    EXPECT_EQ(pub->findChildren<StepSlider *>().size(), 1);
    EXPECT_NE(pub->findChild<QWidget *>("host-share-public"), nullptr);

    HostLimits::Fields f;
    f.disk = 10 * G;
    // The ids are longer than the keys looked for below, which carry the first eight characters
    // only.
    f.shares = {{"aaaaaaaaaaaa", 0}, {"bbbbbbbbbbbb", 25}};
    const std::vector<HostCircle> circles{{"aaaaaaaaaaaa", "Tea"}, {"bbbbbbbbbbbb", "Chess"}};
    std::vector<HostLimits> got;
    QWidget *box = hostSharesBox(HostLimits(f), circles, [&](const HostLimits &l) { got.push_back(l); }, std::nullopt);
    ui.add(box);
    EXPECT_EQ(box->findChild<StepSlider *>("host-share-slider-aaaaaaaa")->index(), 0);
    // index() is the place among the slider's steps and not the weight: 25 stands at place 9, and
    // 0 at place 0.
    EXPECT_EQ(box->findChild<StepSlider *>("host-share-slider-bbbbbbbb")->index(), 9);
}

TEST(HostEditorsTraffic, ResetDayRowFollowsTheMonthlyTotal) {
    brisomar::testing::Themed ui;
    auto *none = ui.add(new HostTrafficBox(screensLimits(10 * G, 0), [](const HostLimits &) {}));
    // Without a monthly total there is nothing to reset, so the row is left out.
    EXPECT_EQ(none->findChild<QWidget *>("host-reset"), nullptr);
    auto *carries = none->findChild<QLabel *>("host-carries");
    ASSERT_TRUE(carries);
    EXPECT_EQ(carries->text(), QStringLiteral("As much as your connection carries."));
    HostLimits::Fields f;
    f.disk = 10 * G;
    f.month = 100 * G;
    // The day runs from 1 to 28, days that every month has. At either end the button that would
    // leave the range is disabled.
    f.resetDay = 1;
    auto *first = ui.add(new HostTrafficBox(HostLimits(f), [](const HostLimits &) {}));
    EXPECT_FALSE(first->findChild<QAbstractButton *>("host-reset-earlier")->isEnabled());
    EXPECT_TRUE(first->findChild<QAbstractButton *>("host-reset-later")->isEnabled());
    f.resetDay = 28;
    std::vector<HostLimits> got;
    auto *last = ui.add(new HostTrafficBox(HostLimits(f), [&](const HostLimits &l) { got.push_back(l); }));
    EXPECT_FALSE(last->findChild<QAbstractButton *>("host-reset-later")->isEnabled());
    last->findChild<QAbstractButton *>("host-reset-earlier")->click();
    // One click gives one report, with the day moved from 28 to 27 and the monthly total carried
    // along unchanged.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].resetDay(), 27);
    EXPECT_EQ(got[0].month(), 100 * G);
}

// ---- dashboard

struct DashboardScene {
    brisomar::testing::Themed ui;
    ScreensRelay relay;
    std::vector<HostCircle> circles;
    int edits = 0;
    HostRelayDashboard *dash = nullptr;

    void open() {
        // Every circle counts as accepted in these scenes, so none is held back by its state.
        dash = ui.add(new HostRelayDashboard(&relay, circles, [this] { ++edits; },
                                             [](const QString &) { return HostCircleState::accepted; }));
        ui.window.resize(1000, 2400);
        ui.show();
        // Waits for the first build, since find() has nothing to look in before it. A failed
        // ASSERT leaves only open(), not the test that called it.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return dash->builds() > 0; }, 5000));
    }
    // Waits for one build more than there are now, for at most two seconds, and does not fail if
    // none comes; the checks after it have to tell. Pointers to widgets found before a build
    // should be looked up again afterwards.
    void settle() {
        const int b = dash->builds();
        stelvane::testing::pumpUntil([&] { return dash->builds() > b; }, 2000);
    }
    template <typename W = QWidget>
    W *find(const QString &key) const { return dash->findChild<W *>(key); }
    // Leaves out labels hidden within the page and keeps repeated texts, so that a test can count
    // how often something is said.
    QStringList labels() const {
        QStringList out;
        for (QLabel *l : dash->findChildren<QLabel *>())
            if (l->isVisibleTo(dash))
                out << l->text();
        return out;
    }
};

TEST(HostDashboardHead, TitleStatusAndButtonByState) {
    DashboardScene s;
    // On but not yet up, a pairing setOn() never leaves behind, so it is set by hand before the
    // page opens.
    s.relay.isOn = true;
    s.relay.hostState = HostState::starting;
    s.open();
    EXPECT_TRUE(s.labels().contains(QStringLiteral("Starting\u2026")));
    auto *pause = s.find<InkButton>("host-pause");
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->label(), "Pause");
    EXPECT_TRUE(pause->subtle());
    // The count of connections is not shown while the relay is still starting.
    EXPECT_FALSE(s.labels().contains(QStringLiteral("0 connected")));

    s.relay.isOn = false;
    s.relay.hostState = HostState::off;
    RelayStats both;
    // With both flags set the head speaks of the month's cap only; the low drive still shows as a
    // warning on the storage tile.
    both.capped = true;
    both.diskLow = true;
    // Also makes the page read isOn and hostState, which were set by hand above without a signal.
    s.relay.publish(both);
    s.settle();
    EXPECT_TRUE(s.labels().contains(QStringLiteral("Paused")));
    EXPECT_TRUE(s.labels().contains(QStringLiteral("Month's cap reached: trickling until it starts again")));
    EXPECT_FALSE(s.labels().contains(QStringLiteral("Drive nearly full: no new files")));
    EXPECT_TRUE(s.find<kit::StatTile>("host-storage-used")->fields().warn);
    // Found again because the page has been built since; the earlier pointer may no longer be
    // good.
    pause = s.find<InkButton>("host-pause");
    EXPECT_EQ(pause->label(), "Resume");
    EXPECT_FALSE(pause->subtle());
    pause->activate();
    EXPECT_TRUE(s.relay.calls.contains("setOn 1"));

    // A failed relay's problem is its title, said once.
    s.relay.isOn = true;
    s.relay.hostState = HostState::failed;
    s.relay.hostProblem = QStringLiteral("It can't be reached just now.");
    // Empty figures clear the two flags set above, so neither message can stand beside the
    // problem.
    s.relay.publish(RelayStats{});
    // A build for an earlier change may come first on a loaded machine.
    stelvane::testing::pumpUntil([&] { return s.labels().contains(QStringLiteral("It can't be reached just now.")); },
                                 2000);
    // Lets a build still on its way finish, so that the count below is taken on the page as it
    // ends up.
    s.settle();
    EXPECT_EQ(s.labels().count(QStringLiteral("It can't be reached just now.")), 1);
}

TEST(HostDashboardTiles, ColumnsByWidthAndFigures) {
    // The widths on each side of both borders: two columns below 560, three from there to 899, six
    // from 900.
    EXPECT_EQ(dashboard::tileColumns(899), 3);
    EXPECT_EQ(dashboard::tileColumns(900), 6);
    EXPECT_EQ(dashboard::tileColumns(559), 2);
    EXPECT_EQ(dashboard::tileColumns(560), 3);

    DashboardScene s;
    s.open();
    const auto month = s.find<kit::StatTile>("host-month-used")->fields();
    EXPECT_EQ(month.detail, "No monthly cap");
    // No cap means no share at all, so the tile has no part of a whole to draw, unlike the storage
    // tile below.
    EXPECT_FALSE(month.share.has_value());
    const auto storage = s.find<kit::StatTile>("host-storage-used")->fields();
    EXPECT_EQ(storage.detail, "of " + hosting_words::sizeWords(0));
    // No limits are stored in this scene, so the space is 0; the share has to be a plain 0 and not
    // the result of dividing by it.
    EXPECT_EQ(storage.share, 0.0);
}

TEST(HostDashboardActivity, FourShownTwelveTakenAtMost) {
    // Four entries need no button and five do. Of twenty only twelve are taken, so the button says
    // 12 and opening it shows 12 rows.
    struct Case {
        int entries;
        int shownClosed;
        QString more;
        int shownOpen;
    } cases[] = {{4, 4, {}, 4}, {5, 4, "Show all 5", 5}, {20, 4, "Show all 12", 12}};
    for (const Case &c : cases) {
        DashboardScene s;
        for (int i = 0; i < c.entries; ++i)
            s.relay.log.push_back({QDateTime::currentDateTime().addSecs(-60 * i), RelayEvent::started, std::nullopt});
        s.open();
        // Counts the keys upwards from 0 and stops at the first one missing, so a gap in the
        // numbering would show as too few rows.
        const auto rows = [&] {
            int n = 0;
            while (s.find(QStringLiteral("host-activity-%1").arg(n)))
                ++n;
            return n;
        };
        EXPECT_EQ(rows(), c.shownClosed) << c.entries;
        auto *more = s.find<kit::SettingRow>("host-activity-more");
        EXPECT_EQ(more != nullptr, !c.more.isEmpty()) << c.entries;
        // The case of four entries ends here, as it has no button to press.
        if (!more)
            continue;
        EXPECT_EQ(more->row().title, c.more);
        more->row().onPress();
        s.settle();
        EXPECT_EQ(rows(), c.shownOpen) << c.entries;
        EXPECT_EQ(s.find<kit::SettingRow>("host-activity-more")->row().title, "Show less");
    }
}

TEST(HostDashboardCircles, RowsKeysAndOffers) {
    DashboardScene s;
    // One id is exactly eight characters long and one is longer, and both are found below by their
    // first eight: 0123456789abcdef becomes 01234567.
    s.circles = {{"abcdefgh", "Tea club", 4}, {"0123456789abcdef", "Chess", 3}, {"ffffffffffff", "Choir", 9}};
    s.relay.chosen = {"abcdefgh", "0123456789abcdef"};
    s.relay.stored = screensLimits(20 * G);
    s.open();
    EXPECT_NE(s.find("host-dash-circle-abcdefgh"), nullptr);
    EXPECT_NE(s.find("host-dash-circle-01234567"), nullptr);
    auto *more = s.find<kit::SettingRow>("host-offer-more");
    ASSERT_NE(more, nullptr);
    // Three circles less the two chosen leaves one.
    EXPECT_EQ(more->row().subtitle, "1 more you're in");
    // Turning a chosen circle off withdraws it at once.
    auto *sw = s.find("host-dash-circle-abcdefgh")->findChild<brisomar::BrisomarSwitch *>();
    sw->activate();
    EXPECT_TRUE(s.relay.calls.contains("chooseCircle abcdefgh off Tea club"));
    // The direct-when-down switch stores at once, beside the draft.
    s.settle();
    // Looked up after settle(), because withdrawing the circle had the page built anew.
    s.find("host-direct-when-down")->findChild<brisomar::BrisomarSwitch *>()->activate();
    ASSERT_EQ(s.relay.limitsSet.size(), 1u);
    EXPECT_TRUE(s.relay.limitsSet[0].directWhenDown());
    // The whole set of limits is sent for this one switch, so the stored disk size has to come
    // along unchanged.
    EXPECT_EQ(s.relay.limitsSet[0].disk(), 20 * G);
}

TEST(HostDashboardLimits, EditDoneUndoAndSave) {
    DashboardScene s;
    s.relay.stored = screensLimits(20 * G);
    s.open();
    EXPECT_EQ(s.find("host-reach-more"), nullptr); // not this app's relay
    EXPECT_EQ(s.find("host-away-back"), nullptr);
    s.find<InkButton>("host-limits-edit")->activate();
    s.settle();
    ASSERT_NE(s.find("host-disk-box"), nullptr);
    // Save appears only once there is a draft; opening the editors does not make one.
    EXPECT_EQ(s.find("host-limits-save"), nullptr);
    s.find<InkButton>("host-limits-edit")->activate(); // Done
    s.settle();
    EXPECT_EQ(s.find("host-disk-box"), nullptr);
    // Opening and closing the editors without a change asks nothing of the relay.
    EXPECT_FALSE(s.relay.calls.contains("setLimits"));

    s.find<InkButton>("host-limits-edit")->activate();
    s.settle();
    auto *wifi = s.find<brisomar::BrisomarSwitch>("host-wifi");
    ASSERT_NE(wifi, nullptr);
    wifi->activate();
    s.settle();
    // The first change makes the draft, and with it the buttons for undo and save.
    ASSERT_TRUE(s.dash->draft().has_value());
    ASSERT_NE(s.find("host-limits-undo"), nullptr);
    s.find<InkButton>("host-limits-undo")->activate();
    s.settle();
    EXPECT_FALSE(s.dash->draft().has_value());
    // Undo drops the draft but leaves the editors open.
    EXPECT_TRUE(s.dash->editing());

    s.find<brisomar::BrisomarSwitch>("host-wifi")->activate();
    s.settle();
    // The refusal is in place before save is pressed, because the relay answers within the call.
    s.relay.refuseLimits = QStringLiteral("Its limits couldn't be kept: disk full");
    s.find<InkButton>("host-limits-save")->activate();
    // A refused save drops the draft as well, so the end of the draft alone does not mean that the
    // limits were kept.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !s.dash->draft().has_value(); }, 2000));
    EXPECT_TRUE(s.dash->editing()); // a failed save leaves the editors open
    EXPECT_TRUE(s.relay.limitsSet.empty());

    // The relay would go on refusing until this is cleared.
    s.relay.refuseLimits.reset();
    s.settle();
    s.find<brisomar::BrisomarSwitch>("host-wifi")->activate();
    s.settle();
    s.find<InkButton>("host-limits-save")->activate();
    // Only a save that was accepted closes the editors, so this is the sign to wait for.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !s.dash->editing(); }, 2000));
    // One entry for two saves: the refused one never reached the list.
    ASSERT_EQ(s.relay.limitsSet.size(), 1u);
    EXPECT_TRUE(s.relay.limitsSet[0].wifiOnly());
}

// The editors open in a page made anew; each box gets the height its styled
// parts need, with no room left over below them (both looks: the fault
// showed in one and not the other).
TEST(HostDashboardLimits, EditorsTakeTheHeightOfTheirStyledParts) {
    for (const char *theme : {"light", "dark"}) {
        ScreensRelay relay;
        relay.isOn = true;
        relay.hostState = HostState::up;
        relay.stored = screensLimits(20 * G, 500 * G);
        // With a drive listed, the disk editor takes its top from the drive and not from the
        // stored limits.
        relay.driveList = {{"/", "", 500 * G, 212 * G, 7 * G, true}};
        brisomar::testing::Themed ui(QString::fromLatin1(theme), 1);
        auto *scope = new kit::SettingsPaneScope(kit::SettingsPane{});
        auto *dash = new HostRelayDashboard(&relay, {}, [] {}, {});
        scope->setContent(dash);
        ui.add(scope);
        ui.window.resize(960, 3200); // room for every editor
        ui.show();
        // The edit button comes with the first build, so it is awaited and not expected at once.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return dash->findChild<InkButton *>("host-limits-edit") != nullptr; }, 2000));
        dash->findChild<InkButton *>("host-limits-edit")->activate();
        // Both boxes have to be there and be exactly as high as their width asks for. A missing
        // box counts as not fitting yet, so the wait goes on.
        const auto boxesFit = [&] {
            for (const char *key : {"host-disk-box", "host-traffic-box"}) {
                QWidget *box = dash->findChild<QWidget *>(QString::fromLatin1(key));
                if (!box || box->height() != box->heightForWidth(box->width())) {
                    return false;
                }
            }
            return true;
        };
        // The outcome is left aside here; the loop below checks each box again and names the look
        // and the box that is off.
        stelvane::testing::pumpUntil(boxesFit, 2000);
        for (const char *key : {"host-disk-box", "host-traffic-box"}) {
            QWidget *box = dash->findChild<QWidget *>(QString::fromLatin1(key));
            ASSERT_NE(box, nullptr) << key;
            EXPECT_EQ(box->height(), box->heightForWidth(box->width())) << theme << " " << key;
        }
        for (auto *rows : dash->findChildren<brisomar::SettingRowBox *>()) {
            if (rows->isVisibleTo(dash)) {
                // A box of rows may be higher than it needs, but not lower, which would cut its
                // rows. The two editor boxes above have to match exactly.
                EXPECT_GE(rows->height(), rows->heightForWidth(rows->width())) << theme;
            }
        }
    }
}


// The relay runs but its local-network door could not open: the reach chip
// says why instead of naming a port nobody listens on, and says the port
// again once the door opens.
class HostDashboardDoor : public door_testing::DoorHost {};

TEST_F(HostDashboardDoor, ReachChipTellsWhyTheDoorIsShut) {
    // Takes the fixture's port before the relay starts, so the relay comes up while its door on
    // the network stays shut.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, port));
    stelvane::testing::waitFor(host->setOn(true));
    ASSERT_EQ(host->state(), HostState::up);

    brisomar::testing::Themed ui;
    auto *dash = ui.add(new HostRelayDashboard(host.get(), {}, [] {}, {}));
    ui.window.resize(1000, 2400);
    ui.show();
    // Read through the chip's accessible description, which carries the whole sentence. The chip
    // is looked up each time, as the page may have been built anew between two tries.
    const auto reachSays = [&] {
        auto *chip = dash->findChild<QWidget *>("host-health-reach");
        return chip ? chip->accessibleDescription() : QString();
    };
    const QString taken = QStringLiteral("Devices on this network can't reach it: port %1 is taken on this device. "
                                         "Choose another port.").arg(port);
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return reachSays() == taken; }, 5000)) << reachSays().toStdString();

    holder.close();
    // The number is the same as before: setting it again, now that the port is free, has the door
    // tried once more. No value means that it opened.
    const auto problem = stelvane::testing::waitFor(host->setPort(port));
    EXPECT_FALSE(problem.has_value());
    const QString open = QStringLiteral("Through its own link out, and on your local network at port %1.").arg(port);
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return reachSays() == open; }, 5000)) << reachSays().toStdString();
}


// The relay hosted here shows, under how it is reached, the words another
// device types to pair with it (its id and a fresh code) and copies the
// pairing link, which goes through the relay's own door.
TEST_F(HostDashboardDoor, ShowsPairingWordsForAnotherDevice) {
    stelvane::testing::waitFor(host->setOn(true));
    ASSERT_EQ(host->state(), HostState::up);
    brisomar::testing::Themed ui;
    auto *dash = ui.add(new HostRelayDashboard(host.get(), {}, [] {}, {}));
    ui.window.resize(1000, 3200);
    ui.show();
    // Gives null while the row isn't there, so the same call serves for waiting and for checking
    // that a row is absent.
    const auto row = [&](const char *key) { return dash->findChild<kit::SettingRow *>(QString::fromLatin1(key)); };
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return row("host-reach-more") != nullptr; }, 5000));
    EXPECT_EQ(row("host-pair-show"), nullptr); // only once opened
    // Two presses lead to the words: the first opens the section, the second asks for them. Each
    // builds new rows, so each is awaited before going on.
    row("host-reach-more")->row().onPress();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return row("host-pair-show") != nullptr; }, 5000));
    row("host-pair-show")->row().onPress();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return row("host-pair-words") != nullptr; }, 5000));

    const QString words = row("host-pair-words")->row().title;
    // The words are read back with the parser for pairing words, so what is shown must be what
    // another device can use. The first part is the relay's id, the second the code.
    const auto parsed = RelayPairing::parse(words);
    ASSERT_TRUE(parsed.has_value()) << words.toStdString();
    EXPECT_EQ(parsed->first, *host->relayId());
    EXPECT_EQ(parsed->second.size(), 12);
    // The link names the relay's door on the local network to go through.
    dash->findChild<InkButton *>("host-pair-copy")->activate();
    const QString link = QGuiApplication::clipboard()->text();
    // The copied link has to carry the same id and the same code as the words on the page, not a
    // fresh code.
    EXPECT_EQ(RelayPairing::parse(link), parsed) << link.toStdString();
    ASSERT_FALSE(host->lanUrls().isEmpty());
    EXPECT_EQ(RelayPairing::viaOf(link), host->lanUrls().first());
}

// Opening "How it's reached" rebuilds the page: its rows are laid out in the
// first frame that shows them (each as high as it needs, its pieces inside
// it), not after a scroll.
TEST_F(HostDashboardDoor, TheReachSectionIsLaidOutInItsFirstFrame) {
    stelvane::testing::waitFor(host->setOn(true));
    ASSERT_EQ(host->state(), HostState::up);
    brisomar::testing::Themed ui;
    auto *dash = ui.add(new HostRelayDashboard(host.get(), {}, [] {}, {}));
    ui.window.resize(1000, 3200);
    ui.show();
    const auto row = [&](const char *key) { return dash->findChild<kit::SettingRow *>(QString::fromLatin1(key)); };
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return row("host-reach-more") != nullptr; }, 5000));
    // Watches every event of the application and judges each row once, at its first paint. Later
    // paints are passed over because the layout may have been put right by then.
    class FirstPaints : public QObject {
    public:
        QStringList stale;
        QSet<QObject *> seen;
        bool eventFilter(QObject *o, QEvent *e) override {
            auto *r = qobject_cast<kit::SettingRow *>(o);
            if (!r || e->type() != QEvent::Paint || seen.contains(o))
                return false;
            seen.insert(o);
            // Two things make a row stale: being lower than its smallest fitting height, or having
            // a visible direct child that reaches outside it.
            bool inside = r->height() >= r->minimumSizeHint().height();
            for (QWidget *c : r->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (c->isVisible() && !r->rect().contains(c->geometry()))
                    inside = false;
            if (!inside)
                stale << r->objectName();
            // Never holds an event back, so the rows paint as they would without the watcher.
            return false;
        }
    } watch;
    // Put on the application because the rows to be judged don't exist yet, and before the press,
    // so that their first frame isn't missed.
    qApp->installEventFilter(&watch);
    row("host-reach-more")->row().onPress();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return row("host-pair-show") != nullptr; }, 5000));
    // The condition is never true, so this simply runs the event loop for 200 ms and lets rows
    // that are painted a little later be seen too.
    stelvane::testing::staysFalse([] { return false; }, 200);
    qApp->removeEventFilter(&watch);
    // With no row seen the list of stale ones would be empty as well, and the next check would
    // prove nothing.
    EXPECT_FALSE(watch.seen.isEmpty());
    EXPECT_TRUE(watch.stale.isEmpty()) << watch.stale.join(", ").toStdString();
}

} // namespace
} // namespace quorvel::relay_host
