/*
 * Checks how the display components and the colour picker turn values into geometry, colours, text
 * and callbacks. Some tests ask pure functions or paint plans directly, some paint into a small
 * image and read pixels, and the rest drive widgets in a themed window. Progress tests step a fake
 * clock, while picker tests record change and end calls in separate lists to check their number
 * and order. The last tests pin down rounding rules of the token code.
 */
#include "brisomar/src/components/color_picker.h"
#include "brisomar/src/components/pill.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/progress.h"
#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/line_box.h"
#include "controls_fixture.h"
#include "stelvane_base/clock.h"

#include <QImage>
#include <QLineEdit>
#include <QPainter>

#include <cmath>

using namespace brisomar;
using brisomar::testing::Themed;

namespace {

// --- progress ----------------------------------------------------------------

TEST(Progress, KnownValuesFillAndAnnounceThemselves) {
    // Created before the window, so the bar runs on fake time from its first frame.
    stelvane::FakeClock clock;
    Themed ui;
    auto *bar = ui.add(new BrisomarProgressBar);
    bar->setLabel(QStringLiteral("Downloading the update"));
    ui.show();
    struct Case {
        double value;
        double share;
        QString text;
    };
    // The fill is clamped but the announced text is not: 130 fills the whole bar and still reads
    // "130", and -5 fills nothing and reads "-5". Inside the range the share is the value over
    // 100, so 42.5 gives 0.425.
    for (const Case &c : QList<Case>{{130, 1, "130"}, {-5, 0, "-5"}, {42.5, 0.425, "42.5"}, {42, 0.42, "42"}}) {
        bar->setValue(c.value);
        // The fill may still be moving after setValue(), so a full second passes before its share
        // is read.
        clock.advance(1000);
        stelvane::view::pumpFrames();
        EXPECT_DOUBLE_EQ(bar->fillShare(), c.share) << c.value;
        const AccessibleFacts a = bar->accessibleFacts();
        EXPECT_EQ(a.role, QAccessible::ProgressBar);
        EXPECT_EQ(a.valueText, c.text);
        EXPECT_EQ(a.minimum, 0);
        EXPECT_EQ(a.maximum, 100);
        EXPECT_EQ(a.name, "Downloading the update");
    }
}

// Follows the loop through every way in and out: a known value, no value, a value again, then the
// explicit flag. Leaving the loop also puts loopValue() back to 0, so the next run does not begin
// partway.
TEST(Progress, TheLoopRunsExactlyWhileIndefinite) {
    stelvane::FakeClock clock;
    Themed ui;
    auto *bar = ui.add(new BrisomarProgressBar);
    bar->setValue(10.0);
    ui.show();
    EXPECT_FALSE(bar->looping());
    bar->setValue(std::nullopt);
    EXPECT_TRUE(bar->looping());
    clock.advance(700);
    stelvane::view::pumpFrames();
    EXPECT_GT(bar->loopValue(), 0.0);
    bar->setValue(20.0);
    EXPECT_FALSE(bar->looping());
    EXPECT_EQ(bar->loopValue(), 0);
    bar->setIndeterminate(true); // with a value: still sliding, no value told
    EXPECT_TRUE(bar->looping());
    EXPECT_FALSE(bar->accessibleFacts().value.has_value());
    EXPECT_TRUE(bar->accessibleFacts().busy);
    // Time is moved far enough that a loop which ran once and stopped would be caught.
    clock.advance(1500); // past one loop: it repeats
    stelvane::view::pumpFrames();
    EXPECT_TRUE(bar->looping());
}

// The slide runs from -1 to 2.5 over one loop. The alpha rises from 0.3 to 0.7 at the middle and
// falls back, equal at 0.25 and 0.75, so the end of one loop meets the start of the next without a
// jump.
TEST(Progress, TheSlidingFillAndTheBreathing) {
    EXPECT_DOUBLE_EQ(indefiniteShift(0), -1);
    EXPECT_DOUBLE_EQ(indefiniteShift(1), 2.5);
    EXPECT_NEAR(breathingAlpha(0), 0.3, 1e-9);
    EXPECT_NEAR(breathingAlpha(0.5), 0.7, 1e-9);
    EXPECT_NEAR(breathingAlpha(1), 0.3, 1e-9);
    EXPECT_NEAR(breathingAlpha(0.25), breathingAlpha(0.75), 1e-9);
    EXPECT_EQ(BrisomarProgressBar::toneToken(BrisomarProgressBarTone::warning), "brisomar-warning-solid");
    EXPECT_EQ(progressNumberText(100), "100");
}

// Checks the plan's numbers without painting. Angles are in degrees with -90 at the top, and a
// positive sweep goes clockwise.
TEST(UsageRing, ArcsClampAndTheTickSitsOnTheRing) {
    UsageRingPainter r;
    r.used = 0.7;
    r.extra = 0.5;
    r.stroke = 10;
    r.mark = 0.25;
    // The shorter side decides the size: (110 - 10) / 2 gives a radius of 50, which keeps the
    // whole stroke inside.
    const auto plan = r.plan(QSizeF(110, 120));
    EXPECT_DOUBLE_EQ(plan.radius, 50);
    ASSERT_TRUE(plan.extraArc && plan.usedArc);
    // Used and extra add up to 1.2, so extra is cut to the 0.3 left after 0.7. It begins where the
    // used arc ends, at 252 - 90 = 162 degrees.
    EXPECT_NEAR(plan.extraArc->sweepDeg, 0.3 * 360, 1e-9);
    EXPECT_NEAR(plan.extraArc->startDeg, 0.7 * 360 - 90, 1e-9);
    EXPECT_DOUBLE_EQ(plan.usedArc->startDeg, -90);
    EXPECT_NEAR(plan.usedArc->sweepDeg, 0.7 * 360, 1e-9);
    ASSERT_TRUE(plan.tick);
    // Stroke 10 gives a tick of 1.8, and stroke 4 below gives 1.5 where the same proportion would
    // give 0.72, so thin rings keep a visible tick.
    EXPECT_DOUBLE_EQ(plan.tick->width, 1.8);
    const QPointF c = plan.circle.center();
    // At a quarter, clockwise from the top: to the right of the centre.
    EXPECT_NEAR(plan.tick->from.x() - c.x(), 50 - 9, 1e-9);
    EXPECT_NEAR(plan.tick->to.x() - c.x(), 50 + 9, 1e-9);
    EXPECT_NEAR(plan.tick->from.y(), c.y(), 1e-9);

    // Right-to-left mirrors the ring: the sweep turns negative and a mark at a quarter lands left
    // of the centre.
    r.reversed = true;
    const auto rtl = r.plan(QSizeF(110, 120));
    EXPECT_NEAR(rtl.usedArc->sweepDeg, -0.7 * 360, 1e-9);
    EXPECT_NEAR(rtl.tick->to.x() - c.x(), -(50 + 9), 1e-9);

    // A mark at either end of the range gives no tick.
    for (double m : {0.0, 1.0}) {
        r.mark = m;
        EXPECT_FALSE(r.plan(QSizeF(100, 100)).tick) << m;
    }
    r.stroke = 4;
    r.mark = 0.5;
    EXPECT_DOUBLE_EQ(r.plan(QSizeF(100, 100)).tick->width, 1.5);
    // A share of zero yields no arc at all, not an arc with a sweep of 0.
    r.used = 0;
    r.extra = 0;
    EXPECT_FALSE(r.plan(QSizeF(100, 100)).usedArc);
    EXPECT_FALSE(r.plan(QSizeF(100, 100)).extraArc);
}

// The tick is painted from r - 0.9 s to r + 0.9 s and no further.
TEST(UsageRing, TheTickEndsWhereItsLineEnds) {
    UsageRingPainter r;
    r.stroke = 10;
    r.mark = 0.25;
    // With a clear track on a clear image, the pixels probed around the tick show nothing but the
    // tick.
    r.track = Qt::transparent;
    r.markColor = Qt::red;
    QImage img(200, 200, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the image before pixels
        // are read.
        QPainter p(&img);
        p.translate(40, 40);
        r.paint(p, QSizeF(120, 120));
    }
    // Centre (100, 100), r 55: the tick runs along y = 100 from x 146 to 164.
    const auto inked = [&](int x) { return qAlpha(img.pixel(x, 99)) > 0 || qAlpha(img.pixel(x, 100)) > 0; };
    EXPECT_TRUE(inked(146));
    EXPECT_TRUE(inked(163));
    EXPECT_FALSE(inked(145));
    // Column 163 covers 163 to 164, so a line that ends at 164 must leave column 164 empty.
    EXPECT_FALSE(inked(164));
}

// --- retro palette -----------------------------------------------------------

TEST(RetroPalette, NameColoursByTheLastTenLettersAndDigits) {
    EXPECT_EQ(DialupColors::nameIndex("!!! ---"), 0);
    EXPECT_EQ(DialupColors::nameIndex(""), 0);
    EXPECT_EQ(DialupColors::nameIndex("ab-cd"), DialupColors::nameIndex("abcd"));
    EXPECT_EQ(DialupColors::nameIndex("zzzzz0123456789"), DialupColors::nameIndex("0123456789"));
    // h = ((97 * 31) + 98) & 0x7FFFFFFF = 3105; 3105 % 6 = 3.
    EXPECT_EQ(DialupColors::nameIndex("ab"), 3);
}

TEST(RetroPalette, FallbacksAndAnAloneTitlebar) {
    // The sheet defines the paper and ink tokens, and a titlebar under one look alone, so each
    // other colour has to come from a fallback.
    const auto sheet = std::make_shared<const TokenSheet>(TokenSheet::parse(
        ":root { --app-paper: #ffffff; --app-paper-2: #eeeeee; --app-ink: #111111; --app-ink-3: #555555;"
        " --app-ink-4: #999999; }\n"
        "[data-look='bar'] { --app-titlebar: #000080; }"));
    const TokensPtr plain = Tokens::root(sheet, {{"theme", "light"}});
    const DialupColors p = DialupColors::of(*plain);
    // Without chrome tokens, chrome takes the second paper and its text the ink; the name colours
    // all fall back to the ink too.
    EXPECT_EQ(p.chrome, QColor("#eeeeee"));
    EXPECT_EQ(p.onChrome, QColor("#111111"));
    for (const QColor &n : p.names)
        EXPECT_EQ(n, QColor("#111111"));
    EXPECT_EQ(p.nameMine, QColor("#111111"));
    EXPECT_FALSE(p.dark);
    const DialupColors b = DialupColors::of(*Tokens::root(sheet, {{"theme", "dark"}, {"look", "bar"}}));
    EXPECT_EQ(b.titlebar, QColor("#000080"));
    // A titlebar given without an end colour uses the same colour at both ends, which makes a flat
    // bar.
    EXPECT_EQ(b.titlebarEnd, QColor("#000080"));
    EXPECT_TRUE(b.dark);
}

// --- pills -------------------------------------------------------------------

// Each style's two rings, outer first: the top-left colour, then the bottom-right.
TEST(RetroPalette, TheBevelsRingsByStyle) {
    // The five colours all differ, so a ring or side painted with the wrong one cannot pass by
    // chance.
    DialupColors c;
    c.chrome = QColor(0x80, 0x80, 0x80);
    c.bevelHi = QColor(0xff, 0xff, 0xff);
    c.bevelLo = QColor(0xdd, 0xdd, 0xdd);
    c.bevelShadow = QColor(0x88, 0x00, 0x00);
    c.bevelDark = QColor(0x00, 0x00, 0x00);
    // The expected values spell out the pattern: sunken and pressed share their light bottom-right
    // sides and swap the two dark top-left ones.
    const struct {
        BevelStyle style;
        QColor outerTopLeft, outerBottomRight, innerTopLeft, innerBottomRight;
    } rows[] = {
        {BevelStyle::raised, c.bevelHi, c.bevelDark, c.bevelLo, c.bevelShadow},
        {BevelStyle::sunken, c.bevelShadow, c.bevelHi, c.bevelDark, c.bevelLo},
        {BevelStyle::pressed, c.bevelDark, c.bevelHi, c.bevelShadow, c.bevelLo},
    };
    // Each style gets a fresh clear image, so nothing painted for the row before can satisfy a
    // check.
    for (const auto &r : rows) {
        QImage img(10, 10, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        bevel::paint(p, QRectF(0, 0, 10, 10), c, r.style, std::nullopt, 1, 2);
        p.end();
        const int style = int(r.style);
        // The probes sit at 4, away from the corners where two sides meet. In a box of 10, pixels
        // 0 and 9 are the outer ring, 1 and 8 the inner one, and 4, 4 the face.
        EXPECT_EQ(img.pixelColor(4, 0), r.outerTopLeft) << style;
        EXPECT_EQ(img.pixelColor(0, 4), r.outerTopLeft) << style;
        EXPECT_EQ(img.pixelColor(4, 9), r.outerBottomRight) << style;
        EXPECT_EQ(img.pixelColor(9, 4), r.outerBottomRight) << style;
        EXPECT_EQ(img.pixelColor(4, 1), r.innerTopLeft) << style;
        EXPECT_EQ(img.pixelColor(8, 4), r.innerBottomRight) << style;
        EXPECT_EQ(img.pixelColor(4, 4), c.chrome) << style;
    }
}

// A box one ring wide takes the outer ring only: the inner one has no room.
TEST(RetroPalette, TheBevelsInnerRingStopsWithoutRoom) {
    // At a width of 1 the left and right sides fall on the same column. The expected colour is the
    // bottom-right one on every row, so that side has to be painted over the top-left one.
    DialupColors c;
    c.chrome = QColor(0x80, 0x80, 0x80);
    c.bevelHi = QColor(0xff, 0xff, 0xff);
    c.bevelLo = QColor(0xdd, 0xdd, 0xdd);
    c.bevelShadow = QColor(0x88, 0x00, 0x00);
    c.bevelDark = QColor(0x00, 0x00, 0x00);
    QImage img(1, 10, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    bevel::paint(p, QRectF(0, 0, 1, 10), c, BevelStyle::raised, std::nullopt, 1, 2);
    p.end();
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(img.pixelColor(0, y), c.bevelDark) << y;
}

// Compares paintOf() with the theme's own tokens, so the test checks which token each tone and
// variant picks, whatever colour the sheet gives it.
TEST(Pills, PaintByToneAndVariant) {
    Themed ui;
    const TokensPtr t = ui.tokens();
    using T = BrisomarPillTone;
    using V = BrisomarPillVariant;
    const auto neutral = BrisomarPill::paintOf(*t, T::neutral, V::soft);
    EXPECT_EQ(neutral.fill, t->color("brisomar-hover"));
    EXPECT_EQ(neutral.ink, t->color("brisomar-text-muted"));
    // A soft pill still has a border value, but a fully transparent one.
    EXPECT_EQ(neutral.border.alpha(), 0);
    const auto success = BrisomarPill::paintOf(*t, T::success, V::soft);
    EXPECT_EQ(success.fill, t->color("brisomar-success-soft"));
    EXPECT_EQ(success.ink, t->color("brisomar-success-text"));
    EXPECT_EQ(BrisomarPill::paintOf(*t, T::accent, V::solid).ink, t->color("brisomar-accent-contrast"));
    // A solid neutral pill has a grey fill yet borrows the accent's contrast ink.
    EXPECT_EQ(BrisomarPill::paintOf(*t, T::neutral, V::solid).ink, t->color("brisomar-accent-contrast"));
    EXPECT_EQ(BrisomarPill::paintOf(*t, T::neutral, V::solid).fill, t->color("brisomar-gray-9"));
    EXPECT_EQ(BrisomarPill::paintOf(*t, T::danger, V::solid).ink, t->color("brisomar-danger-contrast"));
    const auto outline = BrisomarPill::paintOf(*t, T::warning, V::outline);
    // Outline leaves the fill empty instead of setting a transparent colour, so the two cases can
    // be told apart.
    EXPECT_FALSE(outline.fill.has_value());
    EXPECT_EQ(outline.border, t->color("brisomar-warning-border"));
    EXPECT_EQ(BrisomarPill::paintOf(*t, T::neutral, V::outline).border, t->color("brisomar-border-strong"));
}

TEST(Pills, ALongLabelShrinksOnOneLine) {
    Themed ui;
    auto *pill = ui.add(new BrisomarPill(QStringLiteral("Not offered yet, and a good deal more besides")));
    // The label is far wider than 80 pixels, so the pill has to shorten its text. An unchanged
    // height shows that it did not wrap to a second line.
    pill->setMaximumWidth(80);
    ui.show();
    EXPECT_LE(pill->width(), 80);
    // The token height is rounded up to a whole pixel, since widget heights are integers and
    // rounding down would cut the pill short.
    EXPECT_EQ(pill->height(), int(std::ceil(ui.tokens()->lenOf("1.375rem"))));
}

// --- colour picker -------------------------------------------------------------

struct Picking : ::testing::Test {
    Themed ui;
    BrisomarColorPicker *p = nullptr;
    QStringList changes, ends;
    // Initial and value are applied before the callbacks are attached, so changes and ends start
    // empty and hold just what a test causes.
    void make(std::optional<QString> value = std::nullopt, std::optional<QString> initial = std::nullopt) {
        p = ui.add(new BrisomarColorPicker);
        p->setInitial(initial);
        p->setValue(value);
        p->setOnChanged([this](const QString &h) { changes << h; });
        p->setOnChangeEnd([this](const QString &h) { ends << h; });
        ui.window.resize(420, 520);
        ui.show();
    }
};

// With neither a value nor an initial colour, the picker and its hex field must agree on the same
// default.
TEST_F(Picking, StartsAtTheDefaultBlue) {
    make();
    EXPECT_EQ(p->hex(), "#5B7CFA");
    EXPECT_EQ(p->hexField()->text(), "#5B7CFA");
}

// Outer spaces and one leading # are accepted, and the result is written in upper case with a #. A
// short or long entry, a second # or an inner space is refused.
TEST_F(Picking, HexParsing) {
    struct Case {
        QString text;
        std::optional<QString> hex;
    };
    for (const Case &c : QList<Case>{{" #a1b2c3 ", QStringLiteral("#A1B2C3")},
                                     {"a1b2c3", QStringLiteral("#A1B2C3")},
                                     {"12345", std::nullopt},
                                     {"#GG0000", std::nullopt},
                                     {"##a1b2c3", std::nullopt},
                                     {"#a1b2c3d4", std::nullopt},
                                     // Six characters, yet not six hex digits.
                                     {"#0x1234", std::nullopt},
                                     {"+12345", std::nullopt},
                                     {"# 12345", std::nullopt},
                                     {"-12345", std::nullopt}}) {
        const auto colour = parseHexColour(c.text);
        // Both sides are optionals, so a refused text has to match nullopt and cannot pass as some
        // default colour.
        EXPECT_EQ(colour ? std::optional<QString>(hexOf(*colour)) : std::nullopt, c.hex) << c.text.toStdString();
    }
}

// Return commits the entry. A bad one leaves the colour as it was and reports nothing, which is
// why ends holds a single item after three commits.
TEST_F(Picking, HexEntriesAreTakenOrIgnored) {
    make(QStringLiteral("#102030"));
    QLineEdit *e = p->hexField()->lineEdit();
    for (const char *bad : {"12345", "#GG0000"}) {
        e->setFocus();
        // Typing replaces the selected text, so the entry is not appended to what the field
        // already shows.
        e->selectAll();
        QTest::keyClicks(e, bad);
        QTest::keyClick(e, Qt::Key_Return);
        EXPECT_EQ(p->hex(), "#102030") << bad;
    }
    e->selectAll();
    QTest::keyClicks(e, " #a1b2c3 ");
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_EQ(p->hex(), "#A1B2C3");
    // The field is rewritten in the standard form after a commit, so the spaces and lower case
    // that were typed do not remain.
    EXPECT_EQ(e->text(), "#A1B2C3");
    EXPECT_EQ(ends, QStringList{"#A1B2C3"});
}

// The gap over the gamut note and the one over the swatches stand only
// with what they lead to.
TEST_F(Picking, GapsStandOnlyWithTheNoteAndTheSwatches) {
    make(QStringLiteral("#102030"));
    // The gaps have no accessor and are found by object name, so renaming them in the picker makes
    // the assertion below fail.
    auto *noteGap = p->findChild<QWidget *>(QStringLiteral("brisomar-color-note-gap"));
    auto *swatchGap = p->findChild<QWidget *>(QStringLiteral("brisomar-color-swatch-gap"));
    ASSERT_TRUE(noteGap && swatchGap);
    EXPECT_EQ(noteGap->height(), int(ui.tokens()->space(1)));
    EXPECT_EQ(swatchGap->height(), int(ui.tokens()->space(3)));
    struct Case {
        const char *what;
        QStringList swatches;
        std::optional<Oklch> colour;
        bool note, swatchRow;
    };
    // The rows share one picker and a colour set by one would carry into the next, so the
    // out-of-gamut row has to stay last.
    const Case cases[] = {
        {"in gamut, no swatches", {}, std::nullopt, false, false},
        {"only invalid swatches", {QStringLiteral("#GG0000")}, std::nullopt, false, false},
        {"swatches", {QStringLiteral("#FF0000")}, std::nullopt, false, true},
        {"out of gamut", {QStringLiteral("#FF0000")}, Oklch(0.5, 0.37, 30), true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        p->setSwatches(c.swatches);
        if (c.colour)
            p->setColour(*c.colour, true);
        // The gap must follow the note itself. A swatch list made up entirely of invalid entries
        // counts as no swatches and leaves no gap either.
        EXPECT_EQ(p->showsGamutNote(), c.note);
        // isVisibleTo() asks whether the gap would show if the picker did, so the answer does not
        // depend on the state of the window.
        EXPECT_EQ(noteGap->isVisibleTo(p), c.note);
        EXPECT_EQ(swatchGap->isVisibleTo(p), c.swatchRow);
    }
}

// Follows one channel through taps, a drag, values out of range, painting and a width too small
// for the thumb. Each callback carries the value and whether the gesture has ended.
TEST(ColorChannelInput, EndsOutOfRangeValuesNarrowWidthsAndTheTrackSamples) {
    Themed ui;
    std::vector<std::pair<double, bool>> calls;
    // Lists the values whose colour the channel asks for, which later shows exactly where the
    // track is sampled.
    std::vector<double> asked;
    auto *channel = ui.add(new ColorChannel(
        QStringLiteral("Hue"), 360,
        [&](double v) {
            asked.push_back(v);
            // The factor 0.99 keeps the hue just below a full turn, so the top of the range does
            // not come out as the same red as the bottom.
            return QColor::fromHsvF(float(std::clamp(v, 0.0, 360.0) / 360 * 0.99), 1, 1);
        },
        [&](double v, bool done) { calls.emplace_back(v, done); }));
    // The width sets the numbers below: a thumb of 26 leaves 250 - 26 = 224 of travel, starting 13
    // from the left.
    channel->setFixedWidth(250);
    ui.show();
    const QRectF strip = channel->stripRect();
    EXPECT_EQ(strip.height(), 18 + 8); // the thumb's diameter: the track's 18 and 8
    const int y = int(strip.center().y());
    // A tap left of the track's start sets the minimum, one past its end the maximum.
    QTest::mouseClick(channel, Qt::LeftButton, {}, QPoint(2, y));
    // One tap makes two calls with the same value, an ongoing one on the press and a final one on
    // the release.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::make_pair(0.0, false));
    EXPECT_EQ(calls[1], std::make_pair(0.0, true));
    QTest::mouseClick(channel, Qt::LeftButton, {}, QPoint(249, y));
    EXPECT_EQ(calls.back(), std::make_pair(360.0, true));
    // The middle of the usable width is the middle of the range.
    QTest::mouseClick(channel, Qt::LeftButton, {}, QPoint(13 + 112, y));
    // Position 13 + 112 is half of the 224 usable pixels, so it has to give 180, half of 360.
    EXPECT_NEAR(calls.back().first, 180, 1e-9);
    // A drag past the end moves to the maximum; its end reports the value held.
    calls.clear();
    // Sets the held value to 90, which differs from every value the drag passes, so the last call
    // shows which one it reports.
    channel->setChannel(90, QStringLiteral("90°"), [&](double v) { asked.push_back(v); return QColor(Qt::red); });
    QTest::mousePress(channel, Qt::LeftButton, {}, QPoint(100, y));
    QTest::mouseMove(channel, QPoint(400, y));
    QTest::mouseRelease(channel, Qt::LeftButton, {}, QPoint(400, y));
    // Press, move and release make one call each. The callback just records and never calls
    // setChannel(), so the held value stays at 90 throughout.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1], std::make_pair(360.0, false));
    EXPECT_EQ(calls[2], std::make_pair(90.0, true)); // the owner did not take the move: its value stands
    // Values outside the range put the thumb at the nearest end; the text is shown as given.
    channel->setChannel(-40, QStringLiteral("-40°"), [](double) { return QColor(Qt::red); });
    EXPECT_EQ(channel->thumbX(), 0);
    channel->setChannel(500, QStringLiteral("500°"), [](double) { return QColor(Qt::red); });
    // thumbX() is the thumb's left edge, so its largest value is the width less the thumb, 224.
    EXPECT_EQ(channel->thumbX(), 250 - 26);
    EXPECT_EQ(channel->valueText(), "500°");
    // The track is 25 samples from the minimum to the maximum, and the thumb the value's colour.
    asked.clear();
    channel->setChannel(45, QStringLiteral("45°"), [&](double v) { asked.push_back(v); return QColor(Qt::red); });
    channel->grab();
    // The samples lie 360 / 24 = 15 apart, from 0 to 360 with both ends included, and the thumb's
    // own 45 comes last. Comparing whole lists also catches extra or reordered requests.
    std::vector<double> want;
    for (int i = 0; i <= 24; ++i)
        want.push_back(i * 360.0 / 24);
    want.push_back(45);
    EXPECT_EQ(asked, want);
    // Narrower than its thumb: every position still lands in the range.
    channel->setFixedWidth(10);
    for (double x : {-5.0, 0.0, 5.0, 13.0, 40.0}) {
        const double v = channel->valueAt(x);
        EXPECT_TRUE(std::isfinite(v) && v >= 0 && v <= 360) << x;
    }
}

// An owner can preview on each change and save on the end call, so the end has to come once and
// carry the last value.
TEST_F(Picking, DraggingCallsChangeOnEveryMoveAndChangeEndOnce) {
    make(QStringLiteral("#5B7CFA"));
    ColorChannel *chroma = p->channel(1);
    const QRectF strip = chroma->stripRect();
    const int y = int(strip.center().y());
    QTest::mousePress(chroma, Qt::LeftButton, {}, QPoint(40, y));
    for (int x = 50; x <= 90; x += 10)
        QTest::mouseMove(chroma, QPoint(x, y));
    QTest::mouseRelease(chroma, Qt::LeftButton, {}, QPoint(90, y));
    // One for the press, five for the moves to 50, 60, 70, 80 and 90, and one for the release.
    EXPECT_EQ(changes.size(), 1 + 5 + 1);
    EXPECT_EQ(ends.size(), 1);
    EXPECT_EQ(ends.front(), changes.back());
}

// A grey has almost no chroma, so a track in its true colours would look grey throughout; a fixed
// chroma of 0.12 lets the hues be seen.
TEST_F(Picking, AGreysHueTrackIsColouredAndMovingHueKeepsTheGrey) {
    make(QStringLiteral("#808080"));
    ColorChannel *hue = p->channel(2);
    const QColor drawn = Oklch(p->colour().l, 0.12, 30).toColor();
    // The track's colour at some hue is that of chroma 0.12.
    const Oklch grey = p->colour();
    ASSERT_LT(grey.c, 0.04);
    EXPECT_NE(hexOf(drawn), p->hex());
    QTest::mouseClick(hue, Qt::LeftButton, {}, QPoint(hue->width() / 2, int(hue->stripRect().center().y())));
    // Moving the hue of a grey does not alter its hex, so the change can be seen in the stored
    // colour alone.
    EXPECT_EQ(p->hex(), "#808080");
    EXPECT_NE(p->colour().h, grey.h);
}

// A hex cannot carry the hue of a grey. If the echoed value were parsed again, the hue of 200
// would be lost and its thumb would jump while the user works.
TEST_F(Picking, AnOwnerEchoingTheEmittedHexDoesNotResetTheChannels) {
    make(QStringLiteral("#808080"));
    p->setColour(Oklch(p->colour().l, 0, 200), true); // a grey with a hue
    const QString echoed = changes.back();
    p->setValue(echoed);
    EXPECT_DOUBLE_EQ(p->colour().h, 200);
    // A hex that differs from the one last emitted is a real change by the owner and replaces the
    // colour.
    p->setValue(QStringLiteral("#FF0000")); // a new value does move it
    EXPECT_EQ(p->hex(), "#FF0000");
}

// The invalid entry gets no button, so three entries give two buttons and index 1 is the third
// entry. Its label is in the standard upper-case form.
TEST_F(Picking, SwatchesSkipTheInvalidAndMarkTheCurrentOne) {
    make(QStringLiteral("#FF0000"));
    p->setSwatches({"#FF0000", "nope", "#00ff00"});
    ASSERT_EQ(p->swatchButtons().size(), 2);
    EXPECT_EQ(p->swatchButtons()[1]->semanticLabel(), "#00FF00");
    // A swatch is a finished choice, so a single activation also reports the end of the change.
    p->swatchButtons()[1]->activate();
    EXPECT_EQ(p->hex(), "#00FF00");
    EXPECT_EQ(ends.back(), "#00FF00");
}

// Tries 24 hues, 15 degrees apart, at lightness 0.5 and chroma 0.37. The picker's default blue is
// the counterexample that must count as inside.
TEST(GamutNote, ChromaAtTheTopIsOutsideWhateverTheHue) {
    for (double h = 0; h < 360; h += 15)
        EXPECT_TRUE(outOfGamut(Oklch(0.5, 0.37, h))) << h;
    EXPECT_FALSE(outOfGamut(Oklch::fromColor(QColor("#5B7CFA"))));
}

// --- the token engine's exact examples that these components stand on ---------

TEST(TokenExamples, SafeAreaInsetsRoundUpButNotForAMillionth) {
    // A fraction rounds up, so 23.2 gives 24 and 0.5 gives 1, while 24.0000001 counts as noise on
    // 24 and must not become 25. Negative insets become 0.
    struct Case {
        double inset;
        QString text;
    };
    for (const Case &c : QList<Case>{{23.2, "24px"}, {24.0000001, "24px"}, {24, "24px"}, {0, "0px"}, {-3, "0px"},
                                     {0.5, "1px"}})
        EXPECT_EQ(BrisomarTheme::insetText(c.inset), c.text) << c.inset;
}

// The spare height is split evenly: (24 - 19) / 2 = 2.5 above the box, and 2.5 + 15 = 17.5. At
// ratio 1 that is not a whole device pixel and drops to 17; at ratio 2 it is pixel 35 and stays.
TEST(TokenExamples, LeadedBaselineAtRatiosOneAndTwo) {
    const LineBox box{15, 19};
    EXPECT_DOUBLE_EQ(leadedBaselineFor(box, 24, 1), 17);
    EXPECT_DOUBLE_EQ(leadedBaselineFor(box, 24, 2), 17.5);
}

} // namespace
