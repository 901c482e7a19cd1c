/*
 * These tests pin down the retro buttons, the page frame, the word helpers and the accessible side
 * of the controls by building real widgets and asking them for geometry, state and pixels. Most
 * tests make a Themed fixture, add widgets to it, call show and only then measure, because
 * positions and sizes are read from a laid-out window. The page tests share the Pages helper for
 * building a page, or wrap one in a PaneRoot when they need to say whether another pane stands
 * beside it. The analytics words and the translator are process-wide settings, so the tests that
 * set them clear them again before they end.
 */
#include "stelvane_base/testing/marked_words.h"
#include "brisomar/src/components/color_picker.h"
#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/title_bar.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/pill.h"
#include "brisomar/src/components/progress.h"
#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/components/segmented_control.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "controls_fixture.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>

using namespace brisomar;
using brisomar::testing::inkSpan;
using brisomar::testing::Themed;
namespace lucide = stelvane::icons::lucide;

namespace {

// --- retro buttons -------------------------------------------------------------

TEST(RetroButtons, TheSendWord) {
    struct Case {
        QString label, word;
    };
    // "Sending" must give "Send" although it has no space to cut at, so taking the first word
    // would not be enough. A label that is already one short word comes back as it is, and so does
    // an empty one.
    for (const Case &c : QList<Case>{{"Send message", "Send"}, {"Sending", "Send"}, {"Save changes", "Save"},
                                     {"Post", "Post"}, {"", ""}})
        EXPECT_EQ(DialupSendButton::wordFor(c.label), c.word) << c.label.toStdString();
}

// The light button gets no handler, so it counts as disabled even while setDown(true) holds it
// down, and its accessible checked state follows the held look. The bevel is 30 high but the size
// hint must still be at least 48 each way: the touch area is larger than the drawn face. Engraving
// is expected in light and not in dark, and neither button has a handler when that is read.
TEST(RetroButtons, DownDisabledTouchAreaAndEngraving) {
    Themed light(QStringLiteral("light"), 1, false, QStringLiteral("dialup"));
    auto *b = light.add(new RetroButton);
    b->setLabel(QStringLiteral("OK"));
    b->setBevelSize(30, 40, QMarginsF(8, 0, 8, 0));
    b->setDown(true);
    light.show();
    EXPECT_TRUE(b->pressState().disabled);
    EXPECT_TRUE(b->isDownNow());
    EXPECT_GE(b->sizeHint().width(), 48);
    EXPECT_GE(b->sizeHint().height(), 48);
    EXPECT_DOUBLE_EQ(b->bevelRect().height(), 30);
    EXPECT_TRUE(b->engraved());
    EXPECT_TRUE(b->accessibleFacts().checked);

    Themed dark(QStringLiteral("dark"), 1, false, QStringLiteral("dialup"));
    auto *d = dark.add(new RetroButton);
    d->setLabel(QStringLiteral("OK"));
    dark.show();
    EXPECT_FALSE(d->engraved());
    int pressed = 0;
    // With a handler set, the button starts up and one click must run the handler exactly once.
    d->setOnPressed([&] { ++pressed; });
    EXPECT_FALSE(d->isDownNow());
    QTest::mouseClick(d, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
}

// setDown takes an optional: true forces the down look, while nullopt hands the look back to the
// real press state. Both ways of being down must move the content by one pixel right and down, and
// leaving the forced state must put it back.
TEST(RetroButtons, ContentTakesThePlaceOfTheLabelAndSinksWhileDown) {
    Themed ui(QStringLiteral("light"), 1, false, QStringLiteral("dialup"));
    auto *b = ui.add(new RetroButton);
    auto *content = new QLabel(QStringLiteral("42"));
    b->setContent(content);
    b->setOnPressed([] {});
    ui.show();
    // Read after show, since the layout has placed the content by then; every later position is
    // compared with this one.
    const QPoint up = content->pos();
    b->setDown(true);
    EXPECT_EQ(content->pos(), up + QPoint(1, 1));
    b->setDown(std::nullopt);
    EXPECT_EQ(content->pos(), up);
    QTest::mousePress(b, Qt::LeftButton);
    EXPECT_EQ(content->pos(), up + QPoint(1, 1));
    QTest::mouseRelease(b, Qt::LeftButton);
}

// The face has room for a short word only, so the accessible name must carry the whole label. The
// bevel is 40 high and at least 72 wide, even though "Send" is short.
TEST(RetroButtons, TheSendButtonIsFramedAndSpeaksItsFullLabel) {
    Themed ui(QStringLiteral("light"), 1, false, QStringLiteral("dialup"));
    auto *send = ui.add(new DialupSendButton(QStringLiteral("Send message"), [] {}));
    ui.show();
    EXPECT_EQ(send->accessibleFacts().name, "Send message");
    EXPECT_DOUBLE_EQ(send->bevelRect().height(), 40);
    EXPECT_GE(send->bevelRect().width(), 72);
}

// Turns the picture round and counts the pixels that differ by more than a
// little from the other one.
int unlikeMirror(const QImage &a, const QImage &b) {
    // Only left and right are swapped. The loops run over the mirrored picture's size, so both
    // pictures must be equally large for the count to mean anything.
    const QImage m = a.mirrored(true, false);
    int differ = 0;
    for (int y = 0; y < m.height(); ++y)
        for (int x = 0; x < m.width(); ++x) {
            const QColor p = m.pixelColor(x, y), q = b.pixelColor(x, y);
            // The three channel differences are added up, so a pixel off by 8 in each channel
            // comes to 24 and still counts as alike, while 9 in each comes to 27 and is counted.
            // This lets small antialiasing differences through.
            if (std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) > 24)
                ++differ;
        }
    return differ;
}

// A back arrow on the retro controls points the way back in right-to-left
// text too, as every drawn icon does.
TEST(RetroButtons, DirectionIconsTurnRoundInRightToLeftText) {
    // Builds both controls in a fresh window for one direction and returns their pictures. The
    // direction is set before the controls are added, and the images are plain copies that outlive
    // the window.
    const auto shots = [](Qt::LayoutDirection dir) {
        Themed ui(QStringLiteral("light"), 1, false, QStringLiteral("dialup"));
        ui.window.setLayoutDirection(dir);
        auto *tool = ui.add(new DialupTool(lucide::arrowLeft, QStringLiteral("Back")));
        tool->setHandler([] {});
        tool->setFixedSize(44, 44);
        auto *button = ui.add(new RetroButton);
        button->setDrawnIcon(lucide::arrowLeft);
        button->setOnPressed([] {});
        button->setBevelSize(40, 40, QMarginsF());
        button->setFixedSize(48, 48);
        ui.show();
        return std::pair{tool->grab().toImage(), button->grab().toImage()};
    };
    const auto [toolLtr, buttonLtr] = shots(Qt::LeftToRight);
    const auto [toolRtl, buttonRtl] = shots(Qt::RightToLeft);
    // Comparing a picture with its own mirror image proves that the icon has a direction. Without
    // this, the next check would also pass for a symmetric drawing that never turned.
    EXPECT_GT(unlikeMirror(toolLtr, toolLtr), 10); // the arrow is not symmetric
    EXPECT_LE(unlikeMirror(toolLtr, toolRtl), 4);
    EXPECT_GT(unlikeMirror(buttonLtr, buttonLtr), 10);
    // The bevel's light and dark edges stay where the light falls; only the
    // icon turns, so the two pictures match inside the face.
    const QRect face(8, 8, 32, 32);
    // The face leaves 8 pixels on each side of the 48-pixel button (8 + 32 + 8), so after
    // mirroring, column 8 is compared with column 39 and the icon stays lined up.
    EXPECT_LE(unlikeMirror(buttonLtr.copy(face), buttonRtl.copy(face)), 4);
}

// Multiplied back by its argument, each width gives a whole number: 1, 2, 2 and 2. So 2.5 needs
// 0.8 and 4 needs 0.5, while at 1 the ring stays a full 1.
TEST(RetroBevel, RingWidths) {
    EXPECT_DOUBLE_EQ(bevel::ringOf(1), 1);
    EXPECT_DOUBLE_EQ(bevel::ringOf(2), 1);
    EXPECT_DOUBLE_EQ(bevel::ringOf(2.5), 0.8);
    EXPECT_DOUBLE_EQ(bevel::ringOf(4), 0.5);
}

// --- page frame ------------------------------------------------------------------

struct Pages : ::testing::Test {
    // Takes the options by value, so a body made here is not written back to the caller and two
    // calls from the same options do not end up sharing one label. A body or trailing widget that
    // the caller did set is only a pointer, and must not be used for two pages.
    QuorvelPage *page(Themed &ui, QuorvelPageOptions options) {
        if (!options.body)
            options.body = new QLabel(QStringLiteral("body"));
        auto *p = new QuorvelPage(std::move(options));
        ui.add(p);
        return p;
    }
};

// Beside another pane the page drops its Back button and uses the large title. An explicit onBack
// overrides that: Back is shown again and the title is no longer large.
TEST_F(Pages, BesideAnotherPaneThereIsNoBackAndTheTitleIsLarge) {
    Themed ui;
    auto *root = new PaneRoot(PaneBeside{true});
    QuorvelPageOptions options;
    options.heading = QStringLiteral("Settings");
    options.body = new QLabel(QStringLiteral("body"));
    auto *p = new QuorvelPage(options);
    root->setContent(p);
    ui.add(root);
    ui.show();
    EXPECT_FALSE(p->backShown());
    EXPECT_TRUE(p->bigTitleNow());
    EXPECT_FALSE(p->findChild<IconTap *>());
    auto *title = p->findChild<QLabel *>("page-title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->font().pixelSize(), int(ui.tokens()->fontSize("2xl")));

    QuorvelPageOptions own = options;
    // The first body already sits in the first page, and a widget has one parent at a time, so the
    // second page needs its own.
    own.body = new QLabel;
    own.onBack = [] {};
    auto *q = new QuorvelPage(own);
    auto *root2 = new PaneRoot(PaneBeside{true});
    root2->setContent(q);
    ui.add(root2);
    EXPECT_TRUE(q->backShown());
    EXPECT_FALSE(q->bigTitleNow());
}

TEST_F(Pages, BannersRulesAndTheUsagePage) {
    Themed ui;
    QuorvelPageOptions options;
    options.heading = QStringLiteral("Circle");
    options.banner = new QWidget;
    options.noBar = true; // no effect over a banner
    options.rule = true;
    options.backColor = QColor(Qt::white);
    auto *p = page(ui, options);
    ui.show();
    auto *box = p->findChild<QWidget *>("page-banner");
    ASSERT_TRUE(box);
    const TokensPtr t = ui.tokens();
    // The parts are added first and the sum is rounded once; rounding each part by itself could
    // end a pixel off.
    EXPECT_EQ(box->height(), int(std::round(t->space(2) + 2 + t->lenOf("3.5rem"))));
    EXPECT_TRUE(p->findChild<QWidget *>("page-bar"));
    EXPECT_TRUE(p->findChild<IconTap *>("page-back"));
    EXPECT_TRUE(p->findChild<QWidget *>("page-rule"));
    EXPECT_TRUE(p->findChild<QWidget *>("page-header-end"));
    // The usage page stays empty until the heading is among the analytics words. Once "Circle" is
    // listed, the result is its lower-case form after "page/".
    EXPECT_EQ(p->usagePage(), "");
    words::setAnalyticsWords({QStringLiteral("Circle")});
    EXPECT_EQ(p->usagePage(), "page/circle");
    {
        // Counted by its English words under any table.
        stelvane::testing::MarkedWords marked;
        EXPECT_EQ(p->usagePage(), "page/circle");
    }
    // Clears the process-wide list so that later tests start without it. Keep ASSERT checks out of
    // the lines between setting and clearing, since a failed one returns early and would leave the
    // list set.
    words::setAnalyticsWords({});
}

// A plain heading stands at the start side, beside Back: right to left it
// stands at the right.
TEST_F(Pages, APlainHeadingStandsAtTheStartSide) {
    for (const Qt::LayoutDirection dir : {Qt::LeftToRight, Qt::RightToLeft}) {
        Themed ui;
        ui.window.setLayoutDirection(dir);
        QuorvelPageOptions options;
        options.heading = QStringLiteral("Relays");
        page(ui, options);
        ui.show();
        auto *title = ui.window.findChild<QLabel *>("page-title");
        ASSERT_TRUE(title);
        const auto ink = inkSpan(title->grab().toImage());
        ASSERT_TRUE(ink);
        // Compares the free space on both sides of the ink. With a width of 200 and ink from 150
        // to 189, the right gap is 10 and the left 150, so the heading is at the right; ink from 0
        // to 39 leaves 160 against 0, so it is not.
        const bool atRight = title->width() - 1 - ink->second < ink->first;
        EXPECT_EQ(atRight, dir == Qt::RightToLeft) << ink->first << "-" << ink->second << " of " << title->width();
    }
}

// Tab goes from Back to the bar's buttons in their order, then to the body,
// also after the bar is made again (Back shown once the page stands alone).
TEST_F(Pages, TabGoesFromBackThroughTheBarsButtonsToTheBody) {
    Themed ui;
    QuorvelPageOptions options;
    options.heading = QStringLiteral("Lounge");
    auto *first = new IconTap(lucide::users, QStringLiteral("Members"));
    auto *second = new IconTap(lucide::settings, QStringLiteral("Settings"));
    options.trailing = QList<QWidget *>{first, second};
    auto *field = new QLineEdit;
    options.body = field;
    // Starts beside another pane, where Back is not shown, so that the later change to false makes
    // the bar again with widgets that already have a place in the focus chain.
    auto *root = new PaneRoot(PaneBeside{true});
    auto *p = new QuorvelPage(options);
    root->setContent(p);
    ui.add(root);
    ui.show();
    root->setValue(PaneBeside{false});
    QApplication::processEvents();
    // Looked up by accessible name and visibility after the events have run, so a Back button that
    // is hidden inside the page is not taken for the live one.
    IconTap *back = nullptr;
    for (auto *tap : p->findChildren<IconTap *>())
        if (tap->accessibleName() == QStringLiteral("Back") && tap->isVisibleTo(p))
            back = tap;
    ASSERT_TRUE(back);
    // Follows Qt's focus chain, which is a ring, and skips whatever is hidden or does not accept
    // Tab. Coming round to the starting widget means there is no other stop, and gives null.
    const auto nextStop = [p](QWidget *from) -> QWidget * {
        for (QWidget *n = from->nextInFocusChain(); n != from; n = n->nextInFocusChain())
            if (n->isVisibleTo(p) && (n->focusPolicy() & Qt::TabFocus))
                return n;
        return nullptr;
    };
    EXPECT_EQ(nextStop(back), first);
    EXPECT_EQ(nextStop(first), second);
    EXPECT_EQ(nextStop(second), field);
}

TEST_F(Pages, TheDefaultBackNeverPopsTheFirstPage) {
    Themed ui;
    auto *nav = new stelvane::view::Navigator;
    ui.add(nav);
    nav->setMinimumSize(300, 300);
    QuorvelPageOptions options;
    options.heading = QStringLiteral("First");
    options.body = new QLabel;
    auto *first = new QuorvelPage(options);
    // The instant transition puts the page in place without an animation to wait for.
    nav->push(first, stelvane::view::Transition::instant());
    ui.show();
    // Asks for Back on the only page. The navigator must still have nothing to pop and the page
    // must still be shown, so the call left the stack as it was.
    first->defaultBack();
    QApplication::processEvents();
    EXPECT_TRUE(nav->canPop() == false);
    EXPECT_TRUE(stelvane::view::stillShown(first));
}

// Here the title bar's close button does the work of Back and must say "Back" to assistive tools,
// not "Close". With showBack off, that button is not made at all.
TEST_F(Pages, UnderTheBevelledChromeTheBarIsTheRetroTitleBar) {
    Themed ui(QStringLiteral("light"), 1, false, QStringLiteral("dialup"));
    QuorvelPageOptions options;
    options.heading = QStringLiteral("Relays");
    auto *withBack = page(ui, options);
    options.showBack = false;
    options.body = nullptr;
    auto *noBack = page(ui, options);
    ui.show();
    EXPECT_TRUE(withBack->dialup());
    ASSERT_TRUE(withBack->findChild<QWidget *>("page-title-bar"));
    auto *close = withBack->findChild<TitleBarButton *>("page-title-close");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->pressable()->accessibleFacts().name, "Back");
    EXPECT_FALSE(noBack->findChild<TitleBarButton *>("page-title-close"));
    EXPECT_DOUBLE_EQ(QuorvelPage::barOf(*ui.tokens()), 28);
}

// Screens that line up with a page's bar take the retro title bar's own
// height: 28 on the desktop, taller on a touch platform.
TEST_F(Pages, TheBarHeightFollowsTheRetroTitleBarOnEveryPlatform) {
    // Parent of the themes made in the loop, so they are deleted with it when the test ends.
    QWidget holder;
    for (const char *platform : {"desktop", "phone"}) {
        auto *theme = new BrisomarTheme(
            shippedSheet(), {{"theme", "light"}, {"platform", QString::fromLatin1(platform)}, {"theme-preset", "dialup"}}, {}, &holder);
        const TokensPtr t = theme->tokens();
        ASSERT_TRUE(bevel::isBevelChrome(*t));
        EXPECT_DOUBLE_EQ(QuorvelPage::barOf(*t), QLatin1String(platform) == "desktop" ? 28 : 40) << platform;
        // Ties the two functions together as well as to the numbers, so a change to one height
        // alone fails here.
        EXPECT_DOUBLE_EQ(QuorvelPage::barOf(*t), TitleBar::heightOf(*t));
    }
}

// A new subtitle remakes the retro title bar's second line; the body stays
// the same widget and a field in it keeps its focus.
TEST_F(Pages, ANewSubtitleLeavesTheBodyAndItsFocus) {
    Themed ui(QStringLiteral("light"), 1, false, QStringLiteral("dialup"));
    QuorvelPageOptions options;
    options.heading = QStringLiteral("Members");
    options.subtitle = QStringLiteral("3 people");
    auto *field = new QLineEdit;
    options.body = field;
    auto *p = page(ui, options);
    ui.show();
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    // Gathers the text of visible labels only, since what counts is what a reader can see.
    const auto texts = [&] {
        QStringList out;
        for (auto *l : p->findChildren<QLabel *>())
            if (l->isVisible())
                out << l->text();
        return out;
    };
    EXPECT_TRUE(texts().contains(QStringLiteral("3 people")));
    p->setSubtitle(QStringLiteral("1 person"));
    // Widgets given to deleteLater are not removed by processEvents when called from the same loop
    // level, so the deferred deletes are sent by hand. The old subtitle is then really gone before
    // the labels are searched.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_TRUE(texts().contains(QStringLiteral("1 person")));
    EXPECT_FALSE(texts().contains(QStringLiteral("3 people")));
    // The same pointer and the kept focus together show that only the bar was remade; a rebuilt or
    // re-parented field would have lost its focus.
    EXPECT_EQ(p->options().body, field);
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(Pages, TheBottomBarSitsOnTheBottomSafeArea) {
    Themed ui;
    // The fraction is deliberate: 23.2 would round to 23, but the bar must start at 24, so the
    // inset has to be rounded up.
    ui.view.safeArea = QMarginsF(0, 23.2, 0, 20);
    // The theme is rebuilt after the safe area changes and before the page is made, so the page is
    // built with the new insets.
    ui.theme_->rebuild();
    QuorvelPageOptions options;
    options.heading = QStringLiteral("Compose");
    auto *bottom = new QLabel(QStringLiteral("bar"));
    options.bottom = bottom;
    auto *p = page(ui, options);
    ui.show();
    QWidget *holder = bottom->parentWidget();
    // The bottom widget must sit in a holder of its own rather than directly in the page, because
    // the inset is read as that holder's bottom margin.
    ASSERT_TRUE(holder && holder != p);
    EXPECT_EQ(holder->layout()->contentsMargins().bottom(), 20);
    auto *bar = p->findChild<QWidget *>("page-bar");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->geometry().top(), 24); // the top inset 23.2, as 24px
}

// The text format must be plain with or without a translator. QLabel otherwise guesses the format
// from the text, and "<b>not bold</b>" would lose its tags and turn bold.
TEST(Words, TrTranslatesPlainText) {
    words::setTranslator([](const QString &t) { return t == "Back" ? QStringLiteral("Zurück") : t; });
    Tr tr(QStringLiteral("Back"));
    EXPECT_EQ(tr.text(), "Zurück");
    EXPECT_EQ(tr.textFormat(), Qt::PlainText);
    // Takes the process-wide translator away again, so the label made next and later tests get
    // their text unchanged.
    words::setTranslator({});
    Tr peer(QStringLiteral("<b>not bold</b>"));
    EXPECT_EQ(peer.textFormat(), Qt::PlainText);
}

// --- accessibility of every component ----------------------------------------------

TEST(Accessibility, EveryComponentHasARoleAndAName) {
    // Each control is given a distinct name, and the table further down expects exactly that name
    // back. The picker gets none: its channel and hex field have to bring their own.
    Themed ui;
    struct Case {
        QWidget *widget;
        QAccessible::Role role;
        QString name;
    };
    auto *pressable = ui.add(new BrisomarPressable);
    pressable->setOnTap([] {});
    pressable->setSemanticLabel(QStringLiteral("Open"));
    auto *sw = ui.add(new BrisomarSwitch);
    sw->setSemanticLabel(QStringLiteral("Mute"));
    auto *seg = ui.add(new BrisomarSegmentedControl);
    BrisomarSegmentedOption o1, o2;
    o1.value = "a";
    o1.text = "Day";
    o2.value = "b";
    o2.text = "Week";
    seg->setOptions({o1, o2});
    seg->setValue("a");
    seg->setSemanticLabel(QStringLiteral("Range"));
    auto *input = ui.add(new BrisomarInput);
    input->setSemanticLabel(QStringLiteral("Name"));
    auto *search = ui.add(new BrisomarSearchField);
    search->setSemanticLabel(QStringLiteral("Search messages"));
    auto *bar = ui.add(new BrisomarProgressBar);
    bar->setValue(30.0);
    bar->setLabel(QStringLiteral("Getting it"));
    auto *pill = ui.add(new BrisomarPill(QStringLiteral("New")));
    auto *picker = ui.add(new BrisomarColorPicker);
    auto *retro = ui.add(new RetroButton);
    retro->setLabel(QStringLiteral("OK"));
    retro->setOnPressed([] {});
    auto *tool = ui.add(new DialupTool(lucide::search, QStringLiteral("Find")));
    auto *check = ui.add(new DialupCheck(true));
    check->setSemanticLabel(QStringLiteral("Remember"));
    ui.show();

    // For compound controls the row names the inner widget that assistive tools land on, such as
    // the line edit of a field or one segment of a group. A segment takes its name from the
    // option's text, not from the group's label.
    const QList<Case> cases{
        {pressable, QAccessible::Button, "Open"},
        {sw, QAccessible::CheckBox, "Mute"},
        {seg, QAccessible::Grouping, "Range"},
        {seg->segment(0), QAccessible::RadioButton, "Day"},
        {input->lineEdit(), QAccessible::EditableText, "Name"},
        {search->lineEdit(), QAccessible::EditableText, "Search messages"},
        {bar, QAccessible::ProgressBar, "Getting it"},
        {pill, QAccessible::StaticText, "New"},
        {picker->channel(0), QAccessible::Slider, "Lightness"},
        {picker->hexField()->lineEdit(), QAccessible::EditableText, "Hex colour"},
        {retro, QAccessible::Button, "OK"},
        {tool, QAccessible::Button, "Find"},
        {check, QAccessible::CheckBox, "Remember"},
    };
    for (const Case &c : cases) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(c.widget);
        // A null interface would be dereferenced on the next line, so this check ends the test
        // instead of only recording a failure.
        ASSERT_TRUE(a) << c.name.toStdString();
        EXPECT_EQ(a->role(), c.role) << c.name.toStdString();
        EXPECT_EQ(a->text(QAccessible::Name), c.name);
    }
    QAccessibleInterface *s = QAccessible::queryAccessibleInterface(sw);
    EXPECT_TRUE(s->state().checkable);
    QAccessibleInterface *p = QAccessible::queryAccessibleInterface(bar);
    ASSERT_TRUE(p->valueInterface());
    // The value is offered twice: as the number 30 and as the text "30", with no decimals and no
    // percent sign.
    EXPECT_EQ(p->valueInterface()->currentValue().toDouble(), 30);
    EXPECT_EQ(p->text(QAccessible::Value), "30");
    // The first segment is checked because the value "a" set above belongs to the first option.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(seg->segment(0))->state().checked);
    QAccessibleInterface *pr = QAccessible::queryAccessibleInterface(pressable);
    ASSERT_TRUE(pr->actionInterface());
    EXPECT_TRUE(pr->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

} // namespace
