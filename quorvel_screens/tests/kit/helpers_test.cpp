// The shared helpers' exact examples, as tables.
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/flat_line.h"
#include "quorvel_screens/kit/fold.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/picture_decode.h"
#include "quorvel_screens/kit/tile_grid.h"
#include "quorvel_screens/kit/usage_meter.h"
#include "quorvel_screens/kit/window_drag.h"
#include "stelvane_view/root_overlay.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace quorvel::kit {
namespace {

// Checks the helpers behind the screens' labels, colours, sizes and gestures against exact
// answers, mostly as tables of input and expected result. The date helpers are handed the moment
// that counts as now, so their cases give the same words on whatever day they run; helpersAt
// builds those moments, at noon UTC unless told otherwise. The menu tests use real widgets to
// measure the room around an anchor. The gesture test feeds presses, moves and releases in order
// to an object that remembers the click before.
QDateTime helpersAt(int y, int mo, int d, int h = 12, int mi = 0, const QTimeZone &zone = QTimeZone::utc()) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), zone);
}

TEST(KitHelpers, FoldAndLetters) {
    EXPECT_EQ(fold::fold(QStringLiteral("Don\u2019t")), QStringLiteral("don't"));
    EXPECT_EQ(fold::fold(QStringLiteral(" \u201CHi\u201D ")), QStringLiteral(" \"hi\" ")); // blanks stay
    EXPECT_EQ(fold::fold(QStringLiteral("\u2018Émile\u2019")), QStringLiteral("'émile'"));  // no accent folding

    // The first ASCII letter or digit gives the face its letter: the é of émile is passed over and
    // the m after it becomes M. A name with neither, such as a lone dash or an empty one, gives a
    // question mark.
    const std::vector<std::pair<QString, QString>> letters{
        {"42 Bank", "4"}, {QStringLiteral("émile"), "M"}, {QStringLiteral("\u2014"), "?"}, {"", "?"}};
    for (const auto &[name, letter] : letters)
        EXPECT_EQ(brand_face::letterOf(name), letter) << name.toStdString();
    EXPECT_TRUE(brand_face::inkOn(0xFFFF00));
    EXPECT_FALSE(brand_face::inkOn(0x4F5BD5));
    EXPECT_DOUBLE_EQ(brand_face::markShare(QRectF(0, 0, 20, 8)), 0.78);
    EXPECT_DOUBLE_EQ(brand_face::markShare(QRectF(0, 0, 16, 16)), 0.56);
}

TEST(KitHelpers, MeterBytes) {
    // Units are decimal, and the unit is picked before rounding, so 999'999 stays in KB and reads
    // 1000 KB. One byte already counts as 1 KB. The decimal place is settled before rounding too:
    // 99.96 MB is under 100 and keeps it, giving 100.0 MB, while 150.4 MB drops it.
    const std::vector<std::pair<qint64, const char *>> cases{
        {0, "0 KB"},           {1, "1 KB"},           {999'999, "1000 KB"},     {1'000'000, "1 MB"},
        {1'500'000, "1.5 MB"}, {99'960'000, "100.0 MB"}, {150'400'000, "150 MB"}, {999'999'999, "1000 MB"},
        {1'000'000'000, "1 GB"}, {2'240'000'000, "2.2 GB"}};
    for (const auto &[n, words] : cases)
        EXPECT_EQ(usage_meter::meterBytes(n), QString::fromUtf8(words)) << n;
}

TEST(KitHelpers, MeterShares) {
    // With no allowance at all there is nothing to divide by, so the result is marked empty and
    // not over, even though 5 is in use.
    const auto none = usage_meter::sharesOf(5, 0, 0);
    EXPECT_TRUE(none.empty);
    EXPECT_FALSE(none.over);
    EXPECT_FALSE(none.mark);
    // The whole is 10 + 5 = 15. Use of 12 fills the first 10 and spills 2 into the extra part, and
    // the mark sits where the extra part begins.
    const auto some = usage_meter::sharesOf(12, 10, 5);
    EXPECT_FALSE(some.over);
    EXPECT_DOUBLE_EQ(some.used, 10.0 / 15);
    EXPECT_DOUBLE_EQ(some.extra, 2.0 / 15);
    EXPECT_DOUBLE_EQ(*some.mark, 10.0 / 15);
    // Reaching the total counts as over; use does not have to pass it.
    EXPECT_TRUE(usage_meter::sharesOf(15, 10, 5).over);
    const auto noExtra = usage_meter::sharesOf(10, 10, 0);
    EXPECT_TRUE(noExtra.over);
    // Without an extra part there is no boundary to show, so the mark stays unset.
    EXPECT_FALSE(noExtra.mark);
}

TEST(KitHelpers, MenuRoomChoosesBelowOnATie) {
    // Room 0..1000: 300 px below the anchor and 300.5 above it, of which the
    // room above counts one pixel less.
    const QRectF room(0, 0, 400, 1000);
    // The bottom edge is 316.5 + 367.5 = 684, which leaves 1000 - 8 - 692 = 300 below. Above there
    // is 316.5 - 16 = 300.5, less one pixel 299.5, so below wins by half a pixel.
    const QRectF anchor(10, 316.5, 50, 1000 - 316 - 316.5);
    const MenuRoom m = MenuRoom::between(room, anchor);
    EXPECT_DOUBLE_EQ(1000 - 8 - (anchor.bottom() + 8), 300);
    EXPECT_TRUE(m.below);
    EXPECT_DOUBLE_EQ(m.height, 300);
    EXPECT_DOUBLE_EQ(m.width, 384);
    // The 8 px margins on both sides would make this width 10 - 16 = -6; it stops at 0.
    EXPECT_DOUBLE_EQ(MenuRoom::between(QRectF(0, 0, 10, 100), QRectF(0, 0, 5, 5)).width, 0);
    EXPECT_FALSE(MenuRoom::of(nullptr));
    // A widget that was never shown has no room to measure, so the answer is empty, as it is for
    // null.
    QWidget unshown;
    EXPECT_FALSE(MenuRoom::of(&unshown));
    EXPECT_EQ(m.place(), brisomar::Placement::bottomEnd);
    // This anchor ends at 940, leaving 1000 - 8 - 948 = 44 below against 900 - 16 - 1 = 883 above.
    EXPECT_EQ(MenuRoom::between(room, QRectF(10, 900, 50, 40)).place(), brisomar::Placement::topEnd);
}

// Menus open in the root overlay: the room ends where the overlay ends.
TEST(KitHelpers, MenuRoomKeepsToTheRootOverlay) {
    QWidget window;
    window.resize(400, 1000);
    auto *control = new QWidget(&window);
    control->setGeometry(10, 500, 50, 40);
    window.show();
    // The value is dereferenced on the next line, so an empty answer has to end the test here.
    ASSERT_TRUE(MenuRoom::of(control));
    EXPECT_DOUBLE_EQ(MenuRoom::of(control)->height, 500 - 8 - 8 - 1); // the window's room above
    stelvane::view::RootOverlay *overlay = stelvane::view::RootOverlay::of(control);
    // The overlay now spans 100 to 800 and is narrower than the window, so height and width must
    // both follow it. The anchor has 383 px above it and 244 below.
    overlay->setGeometry(0, 100, 300, 700);
    const std::optional<MenuRoom> m = MenuRoom::of(control);
    ASSERT_TRUE(m);
    EXPECT_DOUBLE_EQ(m->height, 500 - 8 - (100 + 8) - 1); // above the anchor, more than 800 - 8 - 548 below
    EXPECT_FALSE(m->below);
    EXPECT_DOUBLE_EQ(m->width, 300 - 16);
}

TEST(KitHelpers, ClockAndLabels) {
    const std::vector<std::pair<QTime, const char *>> clocks{
        {QTime(0, 0), "12:00 AM"}, {QTime(0, 5), "12:05 AM"}, {QTime(12, 0), "12:00 PM"},
        {QTime(13, 30), "1:30 PM"}, {QTime(23, 59), "11:59 PM"}};
    for (const auto &[t, words] : clocks)
        EXPECT_EQ(common::clock(QDateTime(QDate(2026, 3, 4), t, QTimeZone::utc())), QString::fromUtf8(words));

    const QDateTime now = helpersAt(2026, 3, 12, 10);
    // Later on the same day still shows the time, although now is only 10:00.
    EXPECT_EQ(common::listWhen(helpersAt(2026, 3, 12, 23, 0), now), QStringLiteral("11:00 PM"));
    EXPECT_EQ(common::listWhen(helpersAt(2026, 3, 20), now), QStringLiteral("12:00 PM")); // future
    EXPECT_EQ(common::listWhen(helpersAt(2026, 3, 11, 23), now), QStringLiteral("Yesterday"));
    // Two days back gives the weekday. Seven days back, 5 March, gives the date, as the same
    // weekday name would also fit today.
    EXPECT_EQ(common::listWhen(helpersAt(2026, 3, 10), now), QStringLiteral("Tue"));
    EXPECT_EQ(common::listWhen(helpersAt(2026, 3, 5), now), QStringLiteral("Mar 5"));
    // In another year the year is cut to its last digits without a leading zero, so 2009 ends as
    // 9.
    EXPECT_EQ(common::listWhen(helpersAt(2009, 1, 5), now), QStringLiteral("1/5/9"));
    EXPECT_EQ(common::listWhen(helpersAt(2007, 3, 3), now), QStringLiteral("3/3/7"));

    EXPECT_EQ(common::messageWhen(helpersAt(2026, 3, 12, 9, 15), now), QStringLiteral("9:15 AM"));
    EXPECT_EQ(common::messageWhen(helpersAt(2026, 3, 4, 9, 15), now), QStringLiteral("Mar 4 · 9:15 AM"));
    EXPECT_EQ(common::messageWhen(helpersAt(2023, 3, 4, 9, 15), now), QStringLiteral("Mar 4, 2023 · 9:15 AM"));

    EXPECT_EQ(common::dayHeading(helpersAt(2026, 3, 12, 23), now), QStringLiteral("Today"));
    EXPECT_EQ(common::dayHeading(helpersAt(2026, 3, 11), now), QStringLiteral("Yesterday"));
    EXPECT_EQ(common::dayHeading(helpersAt(2026, 3, 9), now), QStringLiteral("Monday"));
    // Nine days back a bare weekday would be unclear, so the heading adds the date; a different
    // year drops the weekday and adds the year.
    EXPECT_EQ(common::dayHeading(helpersAt(2026, 3, 3), now), QStringLiteral("Tue, Mar 3"));
    EXPECT_EQ(common::dayHeading(helpersAt(2023, 3, 4), now), QStringLiteral("Mar 4, 2023"));
}

TEST(KitHelpers, YesterdayAcrossClockChanges) {
    // Berlin springs forward on 29 March 2026 (a 23-hour day) and falls back
    // on 25 October 2026 (25 hours): a day is a day either way.
    const QTimeZone berlin("Europe/Berlin");
    // Without zone data for Berlin the cases below would be built on an invalid zone.
    ASSERT_TRUE(berlin.isValid());
    struct Case {
        QDateTime time, now;
        const char *heading, *list;
    };
    // Elapsed hours would mislead here. From 00:30 on 25 October to 23:50 the next day is 48 h 20
    // min and still Yesterday, while 00:30 to 23:50 within that long day is 24 h 20 min and still
    // Today.
    const std::vector<Case> cases{
        {helpersAt(2026, 3, 29, 0, 30, berlin), helpersAt(2026, 3, 30, 0, 10, berlin), "Yesterday", "Yesterday"},
        {helpersAt(2026, 3, 29, 23, 0, berlin), helpersAt(2026, 3, 30, 0, 10, berlin), "Yesterday", "Yesterday"},
        {helpersAt(2026, 3, 28, 12, 0, berlin), helpersAt(2026, 3, 30, 0, 10, berlin), "Saturday", "Sat"},
        {helpersAt(2026, 10, 25, 0, 30, berlin), helpersAt(2026, 10, 26, 23, 50, berlin), "Yesterday", "Yesterday"},
        {helpersAt(2026, 10, 25, 0, 30, berlin), helpersAt(2026, 10, 25, 23, 50, berlin), "Today", "12:30 AM"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(common::dayHeading(c.time, c.now), QString::fromUtf8(c.heading)) << c.time.toString().toStdString();
        EXPECT_EQ(common::listWhen(c.time, c.now), QString::fromUtf8(c.list)) << c.time.toString().toStdString();
    }
    // These two midnights are only 23 hours apart, so whole days of 24 hours would give 0.
    EXPECT_EQ(common::dayDistance(helpersAt(2026, 3, 29, 0, 0, berlin), helpersAt(2026, 3, 30, 0, 0, berlin)), 1);
}

TEST(KitHelpers, InitialsAndHues) {
    // Words that do not start with an ASCII letter are skipped whole, so 42 bank plc gives BP and
    // émile zola only Z, unlike letterOf, which finds the m. Of three names the first and the last
    // count.
    const std::vector<std::pair<QString, QString>> names{
        {"  Ada   Lovelace ", "AL"}, {"ada", "A"}, {"42 bank plc", "BP"}, {"", ""}, {"123 456", ""},
        {"Grace Brewster Hopper", "GH"}, {QStringLiteral("émile zola"), "Z"}};
    for (const auto &[name, letters] : names)
        EXPECT_EQ(common::initials(name), letters) << name.toStdString();

    EXPECT_EQ(common::hueFor(QString()), QStringLiteral("blue"));
    EXPECT_EQ(common::hueFor(QStringLiteral("--")), QStringLiteral("blue"));
    EXPECT_EQ(common::hueFor(QStringLiteral("a")), QStringLiteral("purple")); // 97 % 12 = 1
    // These ids differ only in their first two characters, which must not change the hue.
    EXPECT_EQ(common::hueFor(QStringLiteral("xx0123456789")), common::hueFor(QStringLiteral("yy0123456789")));
    // Dashes are left out before the hue is worked out, which is also why an id of dashes alone
    // matches the empty one.
    EXPECT_EQ(common::hueFor(QStringLiteral("ab-cd")), common::hueFor(QStringLiteral("abcd")));
}

TEST(KitHelpers, TilesAndWholeTile) {
    // Three columns leave (1200 - 2 * 8) / 3 = 394.67 and two rows (600 - 8) / 2 = 296.
    const auto five = tile_grid::fitTiles(QSizeF(1200, 600), 5, 8);
    EXPECT_EQ(five.columns, 3);
    EXPECT_EQ(five.rows, 2);
    EXPECT_NEAR(five.tile.width(), 394.67, 0.01);
    EXPECT_NEAR(five.tile.height(), 296, 1e-9);
    // A lone tile does not stretch over the full 1200: it stays at 4 to 3, so a height of 600
    // gives a width of 800.
    const auto one = tile_grid::fitTiles(QSizeF(1200, 600), 1, 8);
    EXPECT_EQ(one.columns, 1);
    EXPECT_NEAR(one.tile.width(), 800, 1e-9);
    EXPECT_NEAR(one.tile.height(), 600, 1e-9);
    const auto none = tile_grid::fitTiles(QSizeF(1200, 600), 0, 8);
    EXPECT_EQ(none.columns, 1);
    EXPECT_EQ(none.rows, 0);
    EXPECT_TRUE(none.tile.isEmpty());
    // A gap of 20 is wider than the 10 px box, so two columns would leave less than nothing. The
    // grid falls back to one cell of size zero.
    const auto tiny = tile_grid::fitTiles(QSizeF(10, 10), 4, 20);
    EXPECT_EQ(tiny.columns, 1);
    EXPECT_EQ(tiny.rows, 1);
    EXPECT_EQ(tiny.tile, QSizeF(0, 0));

    // At full height the width is 300 * 16 / 9 = 533.33, which fits in 800. With only 400 to use,
    // the width rules and the height drops to 400 * 9 / 16 = 225.
    const QSizeF whole = tile_grid::wholeTile(300, 16.0 / 9, 800);
    EXPECT_NEAR(whole.width(), 533.33, 0.01);
    EXPECT_NEAR(whole.height(), 300, 1e-9);
    const QSizeF narrow = tile_grid::wholeTile(300, 16.0 / 9, 400);
    EXPECT_NEAR(narrow.width(), 400, 1e-9);
    EXPECT_NEAR(narrow.height(), 225, 1e-9);
}

TEST(KitHelpers, DecodeWidths) {
    // A known width is multiplied by the screen ratio, 1280 * 1.5 = 1920, and capped at 8192. With
    // nothing known the answer is a fixed 2560.
    EXPECT_EQ(picture_decode::fillWidthAt(std::nullopt, 1280.0, 1.5), 1920);
    EXPECT_EQ(picture_decode::fillWidthAt(10'000.0, std::nullopt, 2.0), 8192);
    EXPECT_EQ(picture_decode::fillWidthAt(std::nullopt, std::nullopt, std::nullopt), 2560);
    // Faces are decoded at twice their device size: 40 * 1.25 * 2 = 100. The result stays within 1
    // and 4096.
    EXPECT_EQ(picture_decode::faceWidthAt(40, 1.25), 100);
    EXPECT_EQ(picture_decode::faceWidthAt(0, 2.0), 1);
    EXPECT_EQ(picture_decode::faceWidthAt(5000, 1.0), 4096);
}

TEST(KitHelpers, MessagesApart) {
    const QDateTime a = helpersAt(2026, 3, 4, 9, 0);
    // Exactly five minutes still belongs together and one millisecond more does not, whichever
    // message comes first.
    EXPECT_FALSE(flat_line::apart(a, a.addSecs(300)));
    EXPECT_FALSE(flat_line::apart(a.addSecs(300), a));
    EXPECT_TRUE(flat_line::apart(a, a.addMSecs(300'001)));
    EXPECT_TRUE(flat_line::apart(a.addMSecs(300'001), a));
}

TEST(KitHelpers, WindowStripGestures) {
    using Ask = WindowGesture::Ask;
    {
        WindowGesture g;
        g.press(Qt::LeftButton, {10, 10}, false);
        EXPECT_EQ(g.move({13, 10}), Ask::none); // exactly 3 px
        EXPECT_EQ(g.move({13.1, 10}), Ask::drag);
        EXPECT_EQ(g.move({40, 10}), Ask::none); // once
        EXPECT_EQ(g.release(100, {40, 10}, false), Ask::none);
        // After a drag the release is not remembered: one more click does not zoom.
        g.press(Qt::LeftButton, {40, 10}, false);
        // This release comes 100 ms after the drag's release at the same spot, so it would zoom if
        // the drag had counted as a click.
        EXPECT_EQ(g.release(200, {40, 10}, false), Ask::none);
    }
    struct Click {
        qint64 gap;
        double dx;
        Ask second;
    };
    // A zoom needs a gap under 450 ms and a shift under 6 px; each failing case breaks one limit
    // by the smallest step.
    const std::vector<Click> clicks{
        {449, 5, Ask::zoom}, {450, 5, Ask::none}, {449, 6, Ask::none}};
    for (const Click &c : clicks) {
        WindowGesture g;
        g.press(Qt::LeftButton, {10, 10}, false);
        EXPECT_EQ(g.release(1000, {10, 10}, false), Ask::none);
        g.press(Qt::LeftButton, {10 + c.dx, 10}, false);
        EXPECT_EQ(g.release(1000 + c.gap, {10 + c.dx, 10}, false), c.second) << c.gap << " " << c.dx;
        if (c.second == Ask::none) { // the second release became the last one
            g.press(Qt::LeftButton, {10 + c.dx, 10}, false);
            EXPECT_EQ(g.release(1000 + c.gap + 100, {10 + c.dx, 10}, false), Ask::zoom);
        }
    }
    WindowGesture g;
    // The last argument says the pointer is over a button: neither a zoom nor the menu may start
    // there, and the same right press off the button does open the menu.
    g.press(Qt::LeftButton, {10, 10}, true);
    g.release(0, {10, 10}, true);
    g.press(Qt::LeftButton, {10, 10}, true);
    EXPECT_EQ(g.release(100, {10, 10}, true), Ask::none); // double click on a button
    EXPECT_EQ(g.press(Qt::RightButton, {10, 10}, true), Ask::none);
    EXPECT_EQ(g.press(Qt::RightButton, {10, 10}, false), Ask::menu);
}

} // namespace
} // namespace quorvel::kit

namespace quorvel::kit {
namespace {

TEST(KitHelpers, DocsLinks) {
    // The site has to be set first, since docsLink takes only the page name.
    common::setDocsSite(QStringLiteral("https://site.test"));
    EXPECT_EQ(common::docsLink(), QStringLiteral("https://site.test/docs/"));
    EXPECT_EQ(common::docsLink(QStringLiteral("relays")), QStringLiteral("https://site.test/docs/relays/"));
    // The page name is percent-encoded, so its question mark stays in the path and does not start
    // a query.
    EXPECT_EQ(common::docsLink(QStringLiteral("a b?c")), QStringLiteral("https://site.test/docs/a%20b%3Fc/"));
}

} // namespace
} // namespace quorvel::kit
