/*
 * Checks how an icon is planned and painted from the tokens above it, and how the icon button, the
 * logo and the retro marker build on that. A test parses a small style sheet into a theme and
 * hangs widgets under it; their look follows from that ancestor, so a widget without one falls
 * back to defaults. For the button, look() gives the state it is heading for at once, while
 * scaleNow() follows it frame by frame. Where the look alone does not prove the drawing, the
 * button is rendered into an image and single pixels are read.
 */
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/quorvel_logo.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/frame_scheduler.h"

#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace brisomar;
namespace lucide = stelvane::icons::lucide;

namespace {

// Parses the text into a shared, constant sheet, the form that both BrisomarTheme and Tokens::root
// take.
TokenSheetPtr sheetWith(const QString &css) { return std::make_shared<const TokenSheet>(TokenSheet::parse(css)); }

// The colours that the button tests expect back from look(): #101010 at rest, #808080 with an
// #e0e0e0 fill when pressed, #2060ff under #ffffff for a primary button.
const QString kInks = ":root { --app-ink: #101010; --app-ink-3: #808080; --app-paper-3: #e0e0e0;"
                      " --app-accent: #2060ff; --app-on-accent: #ffffff; --brisomar-focus-ring: #2060ff; }";

} // namespace

// The last three flags ask for the wash, the pixel look and mirroring. The tests show that a flag
// is a request: it takes effect where the icon has the matching form. The viewBox tells the forms
// apart, 256 for the drawn one and 24 for the pixel one.
TEST(AppIcon, PlansDrawnPixelAndMirroredForms) {
    const LucideIcon noWash{u"chevron-down", u"", u"M0 0h10v10H0z"};
    const auto drawn = planAppIcon(lucide::bell, Qt::black, 2, true, false, false);
    EXPECT_EQ(drawn.painter.viewBox, 256);
    EXPECT_EQ(drawn.painter.washes.size(), 1);
    EXPECT_EQ(drawn.painter.washOpacity, 0.2);
    EXPECT_FALSE(drawn.painter.crisp);
    EXPECT_TRUE(planAppIcon(noWash, Qt::black, 2, true, false, false).painter.washes.isEmpty());
    EXPECT_TRUE(planAppIcon(lucide::bell, Qt::black, 2, false, false, false).painter.washes.isEmpty());

    // The wash flag is on here too, yet the pixel form comes without washes: it overrides that
    // flag.
    const auto pixel = planAppIcon(lucide::arrowLeft, Qt::black, 2, true, true, false);
    EXPECT_EQ(pixel.painter.viewBox, 24);
    EXPECT_TRUE(pixel.painter.crisp);
    EXPECT_TRUE(pixel.painter.washes.isEmpty());
    // No pixel twin: the drawn form stays.
    EXPECT_EQ(planAppIcon(lucide::bell, Qt::black, 2, true, true, false).painter.viewBox, 256);

    // Mirroring needs both the flag and an icon that points sideways. A chevron pointing down
    // stays as it is, and so does one pointing right when the flag is off.
    EXPECT_TRUE(planAppIcon(lucide::chevronRight, Qt::black, 2, true, false, true).mirrored);
    EXPECT_FALSE(planAppIcon(lucide::chevronDown, Qt::black, 2, true, false, true).mirrored);
    EXPECT_FALSE(planAppIcon(lucide::chevronRight, Qt::black, 2, true, false, false).mirrored);
}

TEST(AppIcon, ReadsThePixelLookFromTheTokensAbove) {
    // The spaces around the value are part of the check: the token must still be read as pixel.
    BrisomarTheme theme(sheetWith(":root { --app-icons:  pixel ; }"), {});
    auto *icon = new AppIcon(lucide::arrowLeft, 18, &theme);
    EXPECT_EQ(icon->plan().painter.viewBox, 24);
    // The same icon with no theme above it has no token to read and keeps the drawn form.
    AppIcon lonely(lucide::arrowLeft, 18);
    EXPECT_EQ(lonely.plan().painter.viewBox, 256);
}

// Walks one button through rest, pressed, disabled, and disabled while pressed, then a primary
// one. look() is worked out from the present state, so it can be read right after a setter, with
// no frame in between.
TEST(IconTap, LooksFollowThePressState) {
    BrisomarTheme theme(sheetWith(kInks), {});
    auto *tap = new IconTap(lucide::x, "Close", &theme);
    EXPECT_EQ(tap->look().ink, QColor("#101010"));
    EXPECT_EQ(tap->look().fill.alpha(), 0);
    tap->setDown(true);
    EXPECT_EQ(tap->look().ink, QColor("#808080"));
    EXPECT_EQ(tap->look().fill, QColor("#e0e0e0"));
    EXPECT_EQ(tap->look().scale, 0.92);
    tap->setDown(false);
    tap->setEnabled(false);
    EXPECT_EQ(tap->look().opacity, 0.4);
    // Pressing a disabled button still changes the ink, but the scale stays 1: the shrink belongs
    // to enabled buttons.
    tap->setDown(true);
    EXPECT_EQ(tap->look().ink, QColor("#808080"));
    EXPECT_EQ(tap->look().scale, 1);

    auto *send = new IconTap(lucide::send, "Send", &theme);
    send->setPrimary(true);
    EXPECT_EQ(send->look().fill, QColor("#2060ff"));
    EXPECT_EQ(send->look().ink, QColor("#ffffff"));
    send->setEnabled(false);
    // A disabled primary button is not faded like the plain one at 0.4. It keeps opacity 1 and
    // swaps its accent fill for the paper colour, so the two cases must stay apart.
    EXPECT_EQ(send->look().opacity, 1);
    EXPECT_EQ(send->look().fill, QColor("#e0e0e0"));
    EXPECT_EQ(send->boxSide(), 44);
    send->setBox(36);
    EXPECT_EQ(send->boxSide(), 36);
}

// Follows one press and release on the fake clock. The press is at 0, the frame at 60 ms finds the
// scale between 1 and 0.92, and the one at 140 ms finds it at its end.
TEST(IconTap, APressShrinksItOver120MillisecondsAndTheReleaseGrowsItBack) {
    stelvane::FakeClock clock;
    BrisomarTheme theme(sheetWith(kInks), {});
    auto *tap = new IconTap(lucide::x, "Close", &theme);
    tap->resize(44, 44);
    QTest::mousePress(tap, Qt::LeftButton, {}, QPoint(22, 22));
    // The press alone moves nothing; the scale changes in frames. The same holds for the release,
    // after which it is still 0.92 until a frame has run.
    EXPECT_DOUBLE_EQ(tap->scaleNow(), 1);
    clock.advance(60);
    stelvane::view::pumpFrames();
    EXPECT_LT(tap->scaleNow(), 1);
    EXPECT_GT(tap->scaleNow(), 0.92);
    clock.advance(80); // frames come about every 16 ms: the first one past 120 ms ends the run
    stelvane::view::pumpFrames();
    EXPECT_DOUBLE_EQ(tap->scaleNow(), 0.92);
    QTest::mouseRelease(tap, Qt::LeftButton, {}, QPoint(22, 22));
    EXPECT_DOUBLE_EQ(tap->scaleNow(), 0.92);
    clock.advance(140);
    stelvane::view::pumpFrames();
    EXPECT_DOUBLE_EQ(tap->scaleNow(), 1);
}

// The translator holds a reference to the local word, so changing the word is enough to change the
// next lookup. The button looks its label up again on a LanguageChange event, for both the
// accessible name and the tooltip.
TEST(IconTap, ItsLabelIsTheWordsTablesAndFollowsTheLanguage) {
    QString back = "Atrás";
    stelvane::words::setTranslator([&](const QString &text) { return text == "Back" ? back : text; });
    IconTap tap(lucide::arrowLeft, "Back");
    EXPECT_EQ(tap.accessibleName(), "Atrás");
    EXPECT_EQ(tap.toolTip(), "Atrás");
    back = "Zurück";
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&tap, &change);
    EXPECT_EQ(tap.accessibleName(), "Zurück");
    // A name the owner gave since is the owner's.
    tap.setAccessibleName("Back to the circle");
    // The same event as before, but now the name differs from the one the button set, and it must
    // be left alone.
    QCoreApplication::sendEvent(&tap, &change);
    EXPECT_EQ(tap.accessibleName(), "Back to the circle");
    // The translator is global and refers to a local variable. Left in place, it would be called
    // after that variable is gone, so it has to be cleared before the test returns.
    stelvane::words::setTranslator({});
}

// The mark and its kind are separate answers. A disabled button is still found as a mark but
// carries no kind, so a caller has to test the kind before using it.
TEST(IconTap, ATouchOnItGivesALightHapticUnlessDisabled) {
    IconTap tap(lucide::x, "Close");
    EXPECT_TRUE(hapticMarkAt(&tap).found);
    EXPECT_EQ(hapticMarkAt(&tap).kind, HapticKind::light);
    tap.setEnabled(false);
    EXPECT_TRUE(hapticMarkAt(&tap).found);
    EXPECT_FALSE(hapticMarkAt(&tap).kind.has_value());
}

// Under the bevelled chrome an icon button outside a retro marker is the
// chrome's flat tool: the icon alone, in a pressed bevel only while held.
TEST(IconTap, UnderTheBevelledChromeItIsTheFlatToolThatSinksWhilePressed) {
    // Adds a second :root block to the shared inks, and both count: the ink checked below still
    // comes from the first. The two bevel edges get pure red and pure green, so a pixel tells
    // which edge was drawn there.
    const QString bevel = kInks + " :root { --app-chrome-style: bevel; --app-paper: #ffffff; --app-paper-2: #c0c0c0;"
                                  " --app-ink-4: #404040; --app-bevel-dark: #ff0000; --app-bevel-shadow: #00ff00; }";
    BrisomarTheme theme(sheetWith(bevel), {});
    auto *tap = new IconTap(lucide::arrowLeft, "Back", &theme);
    EXPECT_TRUE(tap->look().tool);
    EXPECT_EQ(tap->sizeHint(), QSize(44, 44)); // 2.75rem
    tap->resize(44, 44);
    // Renders without the window background, so a pixel the button did not paint keeps alpha 0.
    auto pixelAt = [&](QPoint at) {
        QImage img(44, 44, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        tap->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        return QColor::fromRgba(img.pixel(at));
    };
    EXPECT_EQ(pixelAt({0, 0}).alpha(), 0); // flat at rest: no circle, no bevel
    EXPECT_EQ(tap->look().ink, QColor("#101010"));
    tap->setDown(true);
    EXPECT_EQ(tap->look().scale, 1); // it sinks, it does not shrink
    // The dark edge is the outermost line and the shadow edge lies one pixel further in, hence x =
    // 0 for red and x = 1 for green.
    EXPECT_EQ(pixelAt({0, 0}), QColor("#ff0000"));
    EXPECT_EQ(pixelAt({1, 20}), QColor("#00ff00"));
    tap->setEnabled(false);
    EXPECT_EQ(pixelAt({0, 0}).alpha(), 0);
    EXPECT_EQ(tap->look().opacity, 0.4);
    // A tight row's smaller box is kept: the bevel sinks within it.
    tap->setEnabled(true);
    tap->setDown(true);
    // The widget itself stays 44 by 44 and the smaller box sits in its middle: (44 - 30) / 2 = 7,
    // so the bevel's corner is at (7, 7).
    tap->setBox(30);
    EXPECT_EQ(tap->sizeHint(), QSize(30, 30));
    EXPECT_EQ(pixelAt({7, 7}), QColor("#ff0000"));

    // A primary button, or one in a retro marker, keeps its own retro form.
    auto *send = new IconTap(lucide::send, "Send message", &theme);
    send->setPrimary(true);
    EXPECT_FALSE(send->look().tool);
    auto *retro = new RetroIcons(&theme);
    // The marker stands between the theme and this button. The theme still asks for the bevel, but
    // the nearer marker takes the flat tool form away.
    EXPECT_FALSE((new IconTap(lucide::x, "Close", retro))->look().tool);
    BrisomarTheme plain(sheetWith(kInks), {});
    EXPECT_FALSE((new IconTap(lucide::x, "Close", &plain))->look().tool);
}

TEST(IconTap, ACloseButtonDrawsTheCrossWithoutItsSquare) {
    BrisomarTheme theme(sheetWith(kInks), {});
    auto *tap = new IconTap(lucide::x, "Close", &theme);
    tap->resize(44, 44);
    // A point inside the drawn set's square behind the ×, off its lines.
    auto inkAt = [&] {
        QImage img(44, 44, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        tap->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        // Returns the alpha at one point, which is enough to tell a wash from nothing, whatever
        // its colour.
        return qAlpha(img.pixel(22, 17));
    };
    EXPECT_GT(inkAt(), 0); // the square, by default
    tap->setWash(false);
    EXPECT_FALSE(tap->wash());
    EXPECT_EQ(inkAt(), 0);
}

// The ring shows where the keyboard brought the focus: Tab, Shift+Tab or a
// shortcut; not a click, a page focusing its first stop or the program.
TEST(IconTap, WearsItsRingOnlyWhenTheKeyboardBroughtTheFocus) {
    BrisomarTheme theme(sheetWith(kInks), {});
    auto *box = new QWidget(&theme);
    auto *column = new QVBoxLayout(box);
    auto *other = new QPushButton("Other");
    auto *tap = new IconTap(lucide::arrowLeft, "Back");
    column->addWidget(other);
    column->addWidget(tap);
    theme.resize(200, 200);
    box->setGeometry(0, 0, 200, 200);
    theme.show();
    theme.activateWindow();
    // A widget gets the real focus only in an active window, so nothing below can be checked until
    // the window is one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&theme));
    const struct {
        Qt::FocusReason reason;
        bool ring;
    } cases[] = {
        {Qt::OtherFocusReason, false}, {Qt::MouseFocusReason, false}, {Qt::TabFocusReason, true},
        {Qt::BacktabFocusReason, true}, {Qt::ShortcutFocusReason, true},
    };
    for (const auto &c : cases) {
        // Takes the focus off the button first, so that each case arrives as a new focus event
        // with its own reason.
        other->setFocus(Qt::OtherFocusReason);
        tap->setFocus(c.reason);
        ASSERT_TRUE(tap->hasFocus()) << c.reason;
        EXPECT_EQ(tap->look().ring, c.ring) << c.reason;
    }
    // A real Tab from the button before it.
    other->setFocus(Qt::MouseFocusReason);
    // Relies on the other button coming just before this one in the focus order, as they were
    // created and added in that order.
    QTest::keyClick(other, Qt::Key_Tab);
    ASSERT_TRUE(tap->hasFocus());
    EXPECT_TRUE(tap->look().ring);
    // Leaving the focus takes the ring away; coming back by a click brings none.
    QTest::keyClick(tap, Qt::Key_Backtab);
    EXPECT_FALSE(tap->look().ring);
    tap->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(tap->look().ring);
}

// One token has a value that is no colour and the rest are not declared. look() must still give a
// valid ink, and grab() runs the painting as well, where a throw would be just as bad.
TEST(IconTap, MissingInksFallBackInsteadOfThrowing) {
    BrisomarTheme theme(sheetWith(":root { --app-ink: not-a-colour; }"), {});
    auto *tap = new IconTap(lucide::x, "Close", &theme);
    IconTap::Look look;
    EXPECT_NO_THROW(look = tap->look());
    EXPECT_TRUE(look.ink.isValid());
    tap->resize(44, 44);
    EXPECT_NO_THROW(tap->grab());
}

// Without a preset, or with dialup, the mark gets no ink. The sheet's radius scale of 0.5 also
// counts only when tinted: 0.27 * 44 = 11.88 plain, against 0.27 * 40 * 0.5 = 5.4 under mist. With
// no side given, 44 is used.
TEST(QuorvelLogo, TintsOnlyUnderAPresetOtherThanDialup) {
    const auto sheet = sheetWith(":root { --app-rule: #333333; --app-paper-3: #eeeeee; --app-ink: #222222;"
                                 " --brisomar-radius-scale: 0.5; }");
    const auto plain = Tokens::root(sheet, {});
    const auto look = QuorvelLogo::lookFor(plain.get(), std::nullopt);
    EXPECT_EQ(look.tile, QColor(Qt::black));
    EXPECT_FALSE(look.markInk);
    EXPECT_EQ(look.side, 44);
    EXPECT_NEAR(look.radius, 0.27 * 44, 1e-9);
    EXPECT_FALSE(QuorvelLogo::lookFor(Tokens::root(sheet, {{"theme-preset", "dialup"}}).get(), 40).markInk);
    const auto tinted = QuorvelLogo::lookFor(Tokens::root(sheet, {{"theme-preset", "mist"}}).get(), 40);
    EXPECT_EQ(tinted.tile, QColor("#eeeeee"));
    EXPECT_EQ(tinted.markInk, QColor("#222222"));
    EXPECT_NEAR(tinted.radius, 0.27 * 40 * 0.5, 1e-9);
    // A path starting with a colon is a Qt resource, so this fails when the picture is not built
    // into the program or cannot be decoded.
    EXPECT_FALSE(QImage(":/assets/art/quorvel-mark.png").isNull());
}

// The marker is found by going up from a widget, so a child sees it and a separate top-level
// widget does not.
TEST(RetroIcons, MarksTheSubtree) {
    RetroIcons retro;
    auto *inner = new QWidget(&retro);
    EXPECT_TRUE(RetroIcons::of(inner));
    QWidget outside;
    EXPECT_FALSE(RetroIcons::of(&outside));
}
