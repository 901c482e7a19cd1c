/*
 * Drives the single-line text fields through offscreen-style Qt input and checks what they show,
 * report and expose. Tests put a field in a themed window, set it up through its setters, then
 * send keys, mouse or menu events to the inner QLineEdit and read the result from the field or
 * from that line edit. Timing matters throughout: a change callback or a focus change is seen at
 * once, while a refused edit goes back only when a frame is pumped. Rules that need no widget,
 * such as autofill words, handle visibility and clear labels, are checked as tables through static
 * or free functions. Further tests render the field or work out colour contrast, to check text
 * direction and the visibility of the border.
 */
#include "brisomar/src/components/field_core.h"
#include "brisomar/src/components/panel_accessibility.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/text_selection.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/surface_effects.h"
#include "brisomar/src/tokens/tokens.h"
#include "controls_fixture.h"
#include "stelvane_base/clock.h"
#include "stelvane_icons/src/icon_data.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointingDevice>

#include <algorithm>
#include <cmath>

using namespace brisomar;
using brisomar::testing::inkSpan;
using brisomar::testing::Themed;
namespace lucide = stelvane::icons::lucide;

namespace {

// Googletest builds a new fixture for every TEST_F, so each test starts with its own window and no
// field, focus or toolbar carries over from another.
struct Fields : ::testing::Test {
    Themed ui;
    // Builds the widget with its default constructor and hands it to the themed window. The
    // returned pointer is for use only: the tests never delete a field themselves.
    template <typename F>
    F *field() {
        auto *f = ui.add(new F);
        return f;
    }
    // Sends the text one key at a time, so a change callback hears each step and not just the
    // final string. Focus is given by a plain setFocus(), which in QLineEdit does not select the
    // content as tabbing in would, so the keys insert at the caret instead of replacing the text.
    void type(BrisomarFieldCore *f, const QString &text) {
        f->lineEdit()->setFocus();
        QTest::keyClicks(f->lineEdit(), text);
    }
};

TEST_F(Fields, AControlledFieldWhoseOwnerIgnoresTheEditReturnsAfterTheFrame) {
    auto *f = field<BrisomarFieldCore>();
    f->setLookFn(&BrisomarInput::lookOf);
    // Giving a value puts the owner in charge of the text. The callback below only records and
    // never calls setValue, so the accepted value stays "abc" while the line edit already shows
    // "abcd".
    f->setValue(QStringLiteral("abc"));
    QStringList heard;
    f->setOnChanged([&](const QString &t) { heard << t; });
    ui.show();
    type(f, "d");
    EXPECT_EQ(heard, QStringList{"abcd"});
    EXPECT_EQ(f->lineEdit()->text(), "abcd"); // shown for one frame
    // The way back happens in the frame, not in the key event. Without this pump the line edit
    // would still read "abcd", as the check above shows.
    stelvane::view::pumpFrames();
    EXPECT_EQ(f->lineEdit()->text(), "abc");
    EXPECT_EQ(f->lineEdit()->cursorPosition(), 3);
    EXPECT_EQ(heard.size(), 1); // the revert is no user edit
}

TEST_F(Fields, AnOwnerThatAdoptsTheEditKeepsTheCaretWhereTheUserPutIt) {
    auto *f = field<BrisomarFieldCore>();
    f->setLookFn(&BrisomarInput::lookOf);
    f->setValue(QStringLiteral("ac"));
    // The owner calls setValue from inside the change callback, with the text the line edit
    // already holds. This re-entry must neither report another change nor move the caret.
    f->setOnChanged([&](const QString &t) { f->setValue(t); });
    ui.show();
    f->lineEdit()->setFocus();
    // With the caret between "a" and "c", typing "b" gives "abc" and caret 2. A field that simply
    // set the text again would leave the caret at the end, 3, which is what a differing value from
    // outside does.
    f->lineEdit()->setCursorPosition(1);
    QTest::keyClicks(f->lineEdit(), "b");
    stelvane::view::pumpFrames();
    EXPECT_EQ(f->lineEdit()->text(), "abc");
    EXPECT_EQ(f->lineEdit()->cursorPosition(), 2);
}

TEST_F(Fields, AValueFromOutsideReplacesTheTextWithoutACallback) {
    auto *f = field<BrisomarFieldCore>();
    f->setValue(QStringLiteral("one"));
    int heard = 0;
    f->setOnChanged([&](const QString &) { ++heard; });
    ui.show();
    // The caret is put inside the old text to show that it is not kept: after "other" it stands at
    // 5, the end of the new text. The count stays 0 because only user edits are reported;
    // otherwise an owner that answers each change with setValue could go round in a loop.
    f->lineEdit()->setCursorPosition(1);
    f->setValue(QStringLiteral("other"));
    EXPECT_EQ(f->lineEdit()->text(), "other");
    EXPECT_EQ(f->lineEdit()->cursorPosition(), 5);
    EXPECT_EQ(heard, 0);
}

TEST_F(Fields, AnUncontrolledInputKeepsWhatIsTyped) {
    auto *f = field<BrisomarInput>();
    // An initial text only seeds the field and does not make it controlled, so there is no owner's
    // value to go back to when the frame is pumped.
    f->setInitialText(QStringLiteral("hi"));
    QString heard;
    f->setOnChanged([&](const QString &t) { heard = t; });
    ui.show();
    f->lineEdit()->setCursorPosition(2);
    type(f, "!");
    stelvane::view::pumpFrames();
    EXPECT_EQ(f->text(), "hi!");
    EXPECT_EQ(heard, "hi!");
}

TEST_F(Fields, GivingAndTakingAControllerSwapsOwnership) {
    auto *f = field<BrisomarFieldCore>();
    ui.show();
    EXPECT_TRUE(f->ownsController());
    // A QPointer turns null when its object is destroyed, so it can show that the field deletes
    // the controller it made for itself once another is given.
    QPointer<BrisomarTextController> own = f->controller();
    // This controller lives on the stack and belongs to the test. It is destroyed before the
    // fixture's window and the field in it, so the field has to be detached from it before the
    // test ends.
    BrisomarTextController given(QStringLiteral("given"));
    f->setController(&given);
    QApplication::processEvents();
    EXPECT_TRUE(own.isNull());
    EXPECT_EQ(f->lineEdit()->text(), "given");
    type(f, "!");
    EXPECT_EQ(given.text(), "given!");
    // Null means that the field makes and owns a controller again. The text is carried over, so
    // the field still reads "given!" and the user loses nothing in the swap.
    f->setController(nullptr);
    EXPECT_TRUE(f->ownsController());
    EXPECT_EQ(f->text(), "given!");
    // A change to the released controller must not reach the field, which shows that the old
    // connection is gone and not just that a new controller was added.
    given.setValue(QStringLiteral("ignored now"));
    EXPECT_EQ(f->text(), "given!");
}

TEST_F(Fields, ADisabledFieldTakesNoFocusAndShowsHalfOpacity) {
    auto *f = field<BrisomarInput>();
    f->setDisabled(true);
    ui.show();
    f->lineEdit()->setFocus();
    EXPECT_FALSE(f->lineEdit()->hasFocus());
    EXPECT_EQ(f->cursor().shape(), Qt::ForbiddenCursor);
    // With this attribute the line edit lets mouse events through to the field around it, so the
    // field's forbidden cursor is the one that applies over the text.
    EXPECT_TRUE(f->lineEdit()->testAttribute(Qt::WA_TransparentForMouseEvents));
    const QColor ink = ui.tokens()->color("brisomar-text");
    // The half opacity is multiplied into the token's own alpha, not set in its place: an ink with
    // alpha 0.9 would give 0.45. The tolerance covers the rounding of stored colour channels.
    EXPECT_NEAR(f->lineEdit()->palette().color(QPalette::Text).alphaF(), ink.alphaF() * 0.5, 0.01);
    EXPECT_FALSE(f->selectionEnabled());
    EXPECT_FALSE(f->autofillHints().has_value());
    // The tap of assistive tools is a second way to focus, apart from setFocus() on the line edit,
    // so the disabled state has to stop it as well.
    f->accessibilityTap();
    EXPECT_FALSE(f->lineEdit()->hasFocus());
}

TEST_F(Fields, TheFocusCallbackFiresOncePerChangeAndCommitOnlyOnLeaving) {
    auto *f = field<BrisomarInput>();
    auto *other = ui.add(new QLineEdit);
    int commits = 0;
    f->setOnCommit([&] { ++commits; });
    ui.show();
    f->lineEdit()->setFocus();
    // A repaint and a round of events while the focus stays put must not count as leaving the
    // field, so the commit count is still 0.
    f->update();
    QApplication::processEvents();
    EXPECT_EQ(commits, 0);
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(commits, 1);
    // The second trip in and out runs no events before the count is read, so the commit has to
    // happen within the focus change itself and not in a later event.
    f->lineEdit()->setFocus();
    other->setFocus();
    EXPECT_EQ(commits, 2);
}

TEST_F(Fields, TheMaximumLengthHoldsAfterTheOwnersFilters) {
    auto *f = field<BrisomarInput>();
    f->setMaxLength(3);
    // A filter that doubles every letter would let more through.
    f->setFilters({[](const QString &, const QString &next) { return std::optional<QString>(next); },
                   [](const QString &, const QString &next) {
                       // A filter that returns nullopt refuses the whole edit and the field keeps
                       // its former text; a returned string is the text to go on with.
                       return next.contains('x') ? std::nullopt : std::optional<QString>(next);
                   }});
    ui.show();
    // Traced key by key: "a" and "ab" pass, "abx" is refused and leaves "ab", "abc" fills the
    // limit of 3, and "d", "e" and "f" find no room. The refused "x" uses up none of the length.
    type(f, "abxcdef");
    EXPECT_EQ(f->text(), "abc");
    EXPECT_EQ(f->lineEdit()->text(), "abc");
}

TEST_F(Fields, AutofocusTakesFocusOnceAndNeverWhileDisabled) {
    auto *on = field<BrisomarInput>();
    on->setAutofocus(true);
    // The disabled field is added second and asks for focus too, so the test also shows that its
    // request does not take the focus from the first one.
    auto *off = field<BrisomarInput>();
    off->setAutofocus(true);
    off->setDisabled(true);
    ui.show();
    EXPECT_TRUE(on->lineEdit()->hasFocus());
    EXPECT_FALSE(off->lineEdit()->hasFocus());
}

TEST_F(Fields, ThePlaceholderShowsWhileEmpty) {
    auto *f = field<BrisomarInput>();
    f->setPlaceholder(QStringLiteral("Name"));
    ui.show();
    EXPECT_EQ(f->lineEdit()->placeholderText(), "Name");
    // The placeholder doubles as the accessible description, so what it says is still available to
    // assistive tools once typed text hides it.
    EXPECT_EQ(f->lineEdit()->accessibleDescription(), "Name");
    type(f, "a");
    EXPECT_FALSE(f->text().isEmpty());
    QTest::keyClick(f->lineEdit(), Qt::Key_Backspace);
    EXPECT_TRUE(f->text().isEmpty());
}

TEST_F(Fields, TheContextMenuIsTheThemesSelectionToolbar) {
    auto *f = field<BrisomarInput>();
    ui.show();
    type(f, "tea");
    f->lineEdit()->selectAll();
    // Searches anew at every call, since the toolbar found first is deleted further down and a
    // kept pointer would dangle. It looks from the window because the toolbar hangs in an overlay
    // there and not under the field.
    const auto bar = [&]() -> BrisomarTextSelectionToolbar * {
        for (auto *b : f->window()->findChildren<BrisomarTextSelectionToolbar *>())
            if (b->isVisible())
                return b;
        return nullptr;
    };
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), f->lineEdit()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(f->lineEdit(), &menu);
    // An assertion and not an expectation, as the next lines use the pointer.
    ASSERT_TRUE(bar());
    QStringList labels;
    for (const auto &e : bar()->entries())
        labels << e.label;
    // Only the first two entries and their order are fixed here; what follows them is left open.
    EXPECT_EQ(labels.mid(0, 2), (QStringList{"Cut", "Copy"}));
    EXPECT_TRUE(f->window()->findChildren<QMenu *>().isEmpty()) << "not the line edit's own menu";
    // Deleting the entry takes the toolbar inside it along, as Qt parents own their children. The
    // window must hold no toolbar now, or the last check could find this one instead of showing
    // that a disabled field opens none.
    delete bar()->parentWidget()->parentWidget(); // the overlay entry
    f->setDisabled(true);
    QApplication::sendEvent(f->lineEdit(), &menu);
    EXPECT_FALSE(bar());
}

// The toolbar's buttons are tappables like any other: a touch on one gives
// the light haptic.
TEST_F(Fields, TheSelectionToolbarsButtonsGiveTheLightHapticToATouch) {
    auto *f = field<BrisomarInput>();
    ui.show();
    type(f, "tea");
    f->lineEdit()->selectAll();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), f->lineEdit()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(f->lineEdit(), &menu);
    BrisomarTextSelectionToolbar *bar = nullptr;
    for (auto *b : f->window()->findChildren<BrisomarTextSelectionToolbar *>())
        if (b->isVisible())
            bar = b;
    ASSERT_TRUE(bar);
    QList<QWidget *> buttons;
    // The buttons are recognised by being visible and having an accessible name, so the test does
    // not depend on their class. The bar itself is ruled out as well.
    for (auto *w : bar->findChildren<QWidget *>())
        if (!w->accessibleName().isEmpty() && w->isVisible() && w != bar)
            buttons << w;
    // Without a minimum the loop below could run over an empty list and pass without having
    // checked anything.
    ASSERT_GE(buttons.size(), 2);
    for (QWidget *b : buttons) {
        SCOPED_TRACE(b->accessibleName().toStdString());
        EXPECT_EQ(hapticMarkAt(b).kind, HapticKind::light);
    }
    delete bar->parentWidget()->parentWidget(); // the overlay entry
}

// A touch on a field with words shows the handles at the selection's ends,
// in the accent, turned by their end; a key takes them away.
TEST_F(Fields, ATouchShowsTheSelectionHandlesAtItsEnds) {
    auto *f = field<BrisomarInput>();
    ui.show();
    type(f, "green tea");
    const QPointF at(f->lineEdit()->rect().center());
    // The synthesized source marks the press as one the system made from a touch. That, and not
    // the button or the position, is what sets it apart from a press of a real mouse.
    QMouseEvent press(QEvent::MouseButtonPress, at, at, f->lineEdit()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier, Qt::MouseEventSynthesizedBySystem, QPointingDevice::primaryPointingDevice());
    QApplication::sendEvent(f->lineEdit(), &press);
    ASSERT_TRUE(f->showsHandles());
    // Nothing is selected after the press, so there is one handle, at the caret. Selecting the
    // five letters of "green" below gives the range two ends and so two handles.
    ASSERT_EQ(f->handles().size(), 1);
    EXPECT_EQ(f->handles()[0]->objectName(), "brisomar-handle-caret");
    f->lineEdit()->setSelection(0, 5);
    ASSERT_EQ(f->handles().size(), 2);
    auto *left = qobject_cast<SelectionHandle *>(f->handles()[0]);
    auto *right = qobject_cast<SelectionHandle *>(f->handles()[1]);
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->type(), SelectionHandleType::left);
    EXPECT_EQ(right->type(), SelectionHandleType::right);
    EXPECT_EQ(left->size(), QSize(22, 22));
    EXPECT_LT(left->geometry().right(), right->geometry().left()) << "the start's foot, then the end's";
    const QPoint fieldFoot = f->lineEdit()->mapTo(f->window(), QPoint(0, f->lineEdit()->height()));
    EXPECT_GE(left->y(), fieldFoot.y() - f->lineEdit()->height()) << "under the words";
    QTest::keyClick(f->lineEdit(), Qt::Key_Right);
    EXPECT_FALSE(f->showsHandles());
    // The rule turns false at once on the key, but a widget given up with deleteLater() lives
    // until its deferred delete event is delivered. The test runs no event loop of its own, so it
    // sends those events by hand before it looks at the list.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(f->handles().isEmpty());
}

// Checks the rule apart from any widget. Each set of inputs differs from the plain one in a single
// flag, so a row that turns false can be put down to that flag or to the cause.
TEST(FieldHandles, TheHandleRuleTable) {
    using C = SelectionCause;
    struct Case {
        C cause;
        HandleInputs in;
        bool shows;
    };
    const HandleInputs plain;
    HandleInputs empty;
    empty.textEmpty = true;
    HandleInputs readOnly;
    readOnly.readOnly = true;
    HandleInputs disabled;
    disabled.disabled = true;
    HandleInputs desktop;
    desktop.builderWantsHandles = false;
    // The cause and the state count together: on an empty text a tap shows no handles but a long
    // press does. Keyboard and scribble show none even with plain inputs, while handwriting with a
    // stylus does.
    const QList<Case> cases{
        {C::tap, plain, true},      {C::longPress, empty, true}, {C::tap, empty, false},
        {C::keyboard, plain, false}, {C::scribble, plain, false}, {C::drag, readOnly, false},
        {C::tap, disabled, false},  {C::tap, desktop, false},   {C::stylusHandwriting, plain, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shouldShowHandles(c.cause, c.in), c.shows) << int(c.cause);
}

TEST(InputRules, AutofillWords) {
    struct Case {
        std::optional<QString> text;
        // An absent list and an empty one are different answers: nullopt means that autofill is
        // off, while an empty list means that nothing was said about it.
        std::optional<QStringList> hints;
    };
    // Words are split at any run of spaces or tabs, and known ones are renamed, such as
    // "one-time-code" to "oneTimeCode"; an unknown word passes as it is. "off" wins wherever it
    // stands. "on" is dropped, so "on username" leaves just "username", while "on" alone leaves
    // nothing and gives nullopt. Only a missing attribute gives the empty list.
    const QList<Case> cases{
        {QStringLiteral("current-password"), QStringList{"password"}},
        {QStringLiteral("username email"), QStringList{"username", "email"}},
        {QStringLiteral("  new-password\tone-time-code "), QStringList{"newPassword", "oneTimeCode"}},
        {QStringLiteral("on username"), QStringList{"username"}},
        {QStringLiteral("tel street-address postal-code"), QStringList{"telephoneNumber", "fullStreetAddress", "postalCode"}},
        {QStringLiteral("given-name family-name nickname organization url country-name name"),
         QStringList{"givenName", "familyName", "nickname", "organizationName", "url", "countryName", "name"}},
        {QStringLiteral("something-else"), QStringList{"something-else"}},
        {QStringLiteral("off"), std::nullopt},
        {QStringLiteral("username off"), std::nullopt},
        {QStringLiteral("on"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {std::nullopt, QStringList{}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BrisomarInput::autofillHintsOf(c.text), c.hints) << c.text.value_or("<none>").toStdString();
}

TEST_F(Fields, APasswordInputObscuresAndOffersNoSuggestions) {
    auto *f = field<BrisomarInput>();
    // The type acts on the line edit directly: the echo mode and the input hints are read without
    // the window ever being shown.
    f->setType(BrisomarInputType::password);
    EXPECT_EQ(f->lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(f->suggestions());
    EXPECT_FALSE(f->autocorrectOn());
    EXPECT_FALSE(f->capitalizesSentences());
    const auto h = f->lineEdit()->inputMethodHints();
    EXPECT_TRUE(h & Qt::ImhSensitiveData);
    EXPECT_TRUE(h & Qt::ImhNoPredictiveText);
    EXPECT_TRUE(h & Qt::ImhNoAutoUppercase);
    // The default type is the counterpart: it has correction and capitals on, so the checks above
    // show what the password type changes and not just how each field starts.
    auto *text = field<BrisomarInput>();
    EXPECT_TRUE(text->autocorrectOn());
    EXPECT_TRUE(text->capitalizesSentences());
    EXPECT_FALSE(text->lineEdit()->inputMethodHints() & Qt::ImhNoPredictiveText);
    text->setType(BrisomarInputType::email);
    EXPECT_TRUE(text->lineEdit()->inputMethodHints() & Qt::ImhEmailCharactersOnly);
    EXPECT_FALSE(text->capitalizesSentences());
}

TEST_F(Fields, InsetsBySizeAndIcon) {
    const TokensPtr t = ui.tokens();
    const double hair = t->len("brisomar-hairline");
    auto *lg = field<BrisomarInput>();
    lg->setFieldSize(BrisomarFieldSize::lg);
    lg->setIcon(lucide::search);
    ui.show();
    EXPECT_DOUBLE_EQ(lg->startInset(), t->space(10));
    EXPECT_DOUBLE_EQ(lg->endInset(), t->space(5));
    const QRectF box = lg->boxRect();
    // The insets count from the inner side of the border, so the text starts one hairline further
    // in than the inset. QRectF has no off-by-one in right(), unlike QRect, so both sides can be
    // compared exactly.
    EXPECT_DOUBLE_EQ(lg->textRect().left() - box.left(), t->space(10) + hair);
    EXPECT_DOUBLE_EQ(box.right() - lg->textRect().right(), t->space(5) + hair);
    EXPECT_DOUBLE_EQ(box.height(), t->len("brisomar-control-height-lg"));
    struct Case {
        BrisomarFieldSize size;
        bool icon;
        double start, end;
    };
    // An icon widens the start inset only: md goes from 4 to 8 at the start and keeps 4 at the
    // end. With an icon sm and md share the start of 8, while lg has 10.
    for (const Case &c : QList<Case>{{BrisomarFieldSize::sm, false, t->space(3), t->space(3)},
                                     {BrisomarFieldSize::md, false, t->space(4), t->space(4)},
                                     {BrisomarFieldSize::md, true, t->space(8), t->space(4)},
                                     {BrisomarFieldSize::sm, true, t->space(8), t->space(3)}}) {
        const auto [s, e] = BrisomarInput::insetsOf(*t, c.size, c.icon);
        EXPECT_DOUBLE_EQ(s, c.start);
        EXPECT_DOUBLE_EQ(e, c.end);
    }
}

TEST_F(Fields, LooksByStatusAndTheirInterpolation) {
    const TokensPtr t = ui.tokens();
    // The flags of the status stand in the order hovered, focused, disabled, and are given by
    // position here, so changing the order of the members would silently change what these lines
    // test.
    const FieldLook focused = BrisomarInput::lookOf(*t, {false, true, false});
    EXPECT_EQ(focused.ringWidth, 3);
    EXPECT_EQ(focused.border, t->color("brisomar-focus-ring"));
    EXPECT_EQ(focused.ring, t->color("brisomar-accent-soft"));
    const FieldLook hovered = BrisomarInput::lookOf(*t, {true, false, false});
    EXPECT_EQ(hovered.border, t->color("brisomar-field-border-hover"));
    const FieldLook disabled = BrisomarInput::lookOf(*t, {false, false, true});
    EXPECT_EQ(disabled.fill, t->color("brisomar-surface-sunken"));
    EXPECT_EQ(disabled.border, t->color("brisomar-field-border"));
    EXPECT_EQ(disabled.ringWidth, 0);
    EXPECT_FALSE(disabled.glass);

    FieldLook a, b;
    a.ring = QColor(0, 0, 0, 0);
    b.ring = QColor(40, 120, 240, 200);
    b.ringWidth = 3;
    // A fully transparent end lends its alpha but not its colour. Mixing channel by channel would
    // give (20, 60, 120), a darkened ring halfway; here the ring keeps (40, 120, 240) and only the
    // alpha goes halfway, from 0 to 100. The reverse direction must agree.
    const FieldLook mid = FieldLook::lerp(a, b, 0.5);
    EXPECT_EQ(mid.ring.red(), 40);
    EXPECT_EQ(mid.ring.green(), 120);
    EXPECT_EQ(mid.ring.blue(), 240);
    EXPECT_EQ(mid.ring.alpha(), 100);
    EXPECT_DOUBLE_EQ(mid.ringWidth, 1.5);
    const FieldLook back = FieldLook::lerp(b, a, 0.5);
    EXPECT_EQ(back.ring.blue(), 240);
    b.glass = true;
    // Glass cannot be half on, so it is there from the very start of a change towards a glass
    // look, even at 0.
    EXPECT_TRUE(FieldLook::lerp(a, b, 0).glass);
    EXPECT_NE(qHash(a), qHash(b));
}

TEST_F(Fields, AGlassLookPutsABlurredBackdropBehindTheBox) {
    auto *f = field<BrisomarFieldCore>();
    f->setLookFn([](const Tokens &t, const FieldStatus &s) {
        FieldLook l = BrisomarInput::lookOf(t, s);
        // The glass flag depends on the status, so a change of status alone must add or remove the
        // backdrop.
        l.glass = !s.disabled;
        return l;
    });
    ui.show();
    EXPECT_TRUE(f->findChild<GlassBackdrop *>());
    f->setDisabled(true);
    // No frame is pumped in between, so the backdrop has to leave the field's children within
    // setDisabled itself.
    EXPECT_FALSE(f->findChild<GlassBackdrop *>());
}

TEST_F(Fields, TheFocusedFieldAnimatesToItsRing) {
    // Time stands still unless the test moves it, so the animation cannot run on between two
    // checks. The clock is set up before the field exists.
    stelvane::FakeClock clock;
    auto *f = field<BrisomarInput>();
    ui.show();
    EXPECT_EQ(f->lookNow().ringWidth, 0);
    f->lineEdit()->setFocus();
    // The target look jumps at once, while the look being drawn follows over time. The drawn one
    // reaches the ring's 3 only after the clock has moved on and a frame has picked up the new
    // time.
    EXPECT_EQ(f->targetLook().ringWidth, 3);
    clock.advance(1000);
    stelvane::view::pumpFrames();
    EXPECT_EQ(f->lookNow().ringWidth, 3);
}

TEST_F(Fields, TheSearchFieldsClearButtonComesWithTextAndLeavesTheTextToTheCaller) {
    auto *f = field<BrisomarSearchField>();
    QStringList heard;
    f->setOnChanged([&](const QString &t) { heard << t; });
    ui.show();
    EXPECT_FALSE(f->findChild<BrisomarPressable *>("brisomar-search-clear-button"));
    type(f, "q");
    auto *clear = f->findChild<BrisomarPressable *>("brisomar-search-clear-button");
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->semanticLabel(), "Clear search");
    // Pressing the button reports an empty text through the same callback as typing, so the caller
    // hears "q" and then "".
    clear->activate();
    EXPECT_EQ(heard, QStringList({"q", ""}));
    stelvane::view::pumpFrames();
    EXPECT_EQ(f->text(), "");
    // Given a value, the field follows it: an edit the caller does not take
    // goes back after the next frame.
    f->setValue(QStringLiteral("kept"));
    // Builds the parts around the text again now, so the button for the new value can be looked up
    // without waiting for a frame.
    f->rebuildSlots();
    EXPECT_TRUE(f->findChild<BrisomarPressable *>("brisomar-search-clear-button"));
    type(f, "x");
    stelvane::view::pumpFrames();
    EXPECT_EQ(f->text(), "kept");
}

// With no value given, what is typed stays across frames and a rebuild's
// initial text never overwrites it.
TEST_F(Fields, ASearchFieldWithNoValueKeepsWhatIsTyped) {
    auto *f = field<BrisomarSearchField>();
    f->setInitialText(QStringLiteral("di"));
    QStringList heard;
    f->setOnChanged([&](const QString &t) { heard << t; });
    ui.show();
    EXPECT_EQ(f->text(), "di");
    type(f, "s");
    // An edit that is refused goes back after one frame; several are pumped so that a later return
    // would be noticed too.
    for (int i = 0; i < 3; ++i)
        stelvane::view::pumpFrames();
    EXPECT_EQ(f->text(), "dis");
    EXPECT_EQ(heard, QStringList{"dis"});
    f->setInitialText(QString());
    EXPECT_EQ(f->text(), "dis");
}

TEST_F(Fields, ASearchKeyHandlerNeverSeesKeyUps) {
    auto *f = field<BrisomarSearchField>();
    QList<QEvent::Type> seen;
    f->setOnKey([&](QKeyEvent &e) {
        seen << e.type();
        // True marks the key as handled, false lets the line edit have it. The handler is asked in
        // both cases.
        return e.key() == Qt::Key_Down;
    });
    ui.show();
    f->lineEdit()->setFocus();
    QTest::keyClick(f->lineEdit(), Qt::Key_Down);
    QTest::keyClick(f->lineEdit(), Qt::Key_A);
    // Each keyClick is a press and a release, so two clicks make four events, of which the handler
    // sees the two presses.
    EXPECT_EQ(seen, QList<QEvent::Type>({QEvent::KeyPress, QEvent::KeyPress}));
}

TEST(SearchLabels, TheClearButtonSpeaksTheLocalesLanguage) {
    struct Case {
        const char *locale;
        QString label;
    };
    // Only the language decides, not the region: "de_AT" gets the German label and "es_MX" the
    // Spanish one. A language without a label of its own, such as "ko", falls back to English, as
    // does the "C" locale.
    const QList<Case> cases{
        {"de_AT", QStringLiteral("Suche löschen")}, {"ko", QStringLiteral("Clear search")},
        {"en_GB", QStringLiteral("Clear search")},  {"es_MX", QStringLiteral("Borrar búsqueda")},
        {"fr", QStringLiteral("Effacer la recherche")}, {"ja", QStringLiteral("検索をクリア")},
        {"pt_BR", QStringLiteral("Limpar pesquisa")}, {"zh_TW", QStringLiteral("清空搜索")},
        {"ar_EG", QStringLiteral("مسح البحث")},      {"C", QStringLiteral("Clear search")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BrisomarSearchField::clearLabelFor(QLocale(QString::fromLatin1(c.locale))), c.label) << c.locale;
}

TEST_F(Fields, TheClearButtonFollowsTheWidgetsLocale) {
    auto *f = field<BrisomarSearchField>();
    // The locale is set on this widget alone, so the label has to come from the widget and not
    // from the application's default locale.
    f->setLocale(QLocale(QStringLiteral("de_AT")));
    f->setValue(QStringLiteral("x"));
    ui.show();
    f->rebuildSlots();
    auto *clear = f->findChild<BrisomarPressable *>("brisomar-search-clear-button");
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->semanticLabel(), QStringLiteral("Suche löschen"));
}

} // namespace


// In a right-to-left window an empty field's placeholder and caret stand at
// its right, whatever the placeholder's own direction, the caret clear of the
// placeholder's last letter; a typed English text goes by its own direction,
// and emptied the field is at the right again.
TEST(FieldDirection, AnEmptyFieldInARightToLeftWindowStartsAtItsStartSide) {
    struct Case {
        const char *placeholder;
        Qt::LayoutDirection dir;
        bool atRight;
    };
    const Case cases[] = {
        {"Search messages", Qt::RightToLeft, true},
        {"\u05d7\u05d9\u05e4\u05d5\u05e9", Qt::RightToLeft, true},
        {"Search messages", Qt::LeftToRight, false},
    };
    for (const Case &c : cases) {
        // Each case has its own window, as the direction is set on the whole window and the field
        // inherits it from there.
        Themed here;
        auto *f = here.add(new BrisomarSearchField);
        f->setPlaceholder(QString::fromUtf8(c.placeholder));
        here.window.setLayoutDirection(c.dir);
        here.show();
        QLineEdit *edit = f->lineEdit();
        const auto ink = inkSpan(edit->grab().toImage());
        ASSERT_TRUE(ink) << c.placeholder;
        const int w = edit->width();
        // Compares the empty columns on both sides of the ink. In a width of 200 with ink from 120
        // to 195, 4 columns are free at the right and 120 at the left, so the text stands at the
        // right.
        EXPECT_EQ(w - 1 - ink->second < ink->first, c.atRight) << c.placeholder << " " << int(c.dir);
        const QRect caret = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        EXPECT_EQ(caret.center().x() > w / 2, c.atRight) << c.placeholder << " caret " << caret.x();
        if (c.dir != Qt::RightToLeft)
            continue;
        // The caret (the middle of its rectangle) stands clear of the
        // placeholder's last letter.
        edit->clearFocus();
        const auto unfocused = inkSpan(edit->grab().toImage());
        ASSERT_TRUE(unfocused);
        EXPECT_LT(unfocused->second + 1, caret.center().x()) << c.placeholder << " caret " << caret.center().x();
        f->setValue(QStringLiteral("abc"));
        stelvane::view::pumpFrames();
        const auto typed = inkSpan(edit->grab().toImage());
        ASSERT_TRUE(typed);
        EXPECT_LT(typed->first, w - 1 - typed->second) << "an English text starts at its left";
        f->setValue(QString());
        stelvane::view::pumpFrames();
        EXPECT_GT(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(), w / 2);
    }
}

namespace {

// Contrast as the accessibility guidelines define it, over the ground for a
// colour with alpha.
double channel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
// The weights add up to 1, so white has luminance 1 and black 0. Alpha is not looked at, so a
// translucent colour has to be laid over its ground first.
double luminanceOf(const QColor &c) {
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
// Mixes by the top colour's alpha and gives an opaque result: black at alpha 0.5 over white gives
// channels of 0.5. The ground's own alpha is not looked at, so it must be opaque already.
QColor over(const QColor &top, const QColor &ground) {
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + ground.redF() * (1 - a)), float(top.greenF() * a + ground.greenF() * (1 - a)),
                            float(top.blueF() * a + ground.blueF() * (1 - a)));
}
// Taking the larger luminance for the numerator makes the order of the arguments irrelevant. Equal
// colours give 1, and black with white gives 1.05 / 0.05 = 21, the most there can be.
double contrast(const QColor &a, const QColor &b) {
    const double la = luminanceOf(a), lb = luminanceOf(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

TEST(FieldEdge, AtRestAndHoveredItStandsOutOfEveryGroundAFieldSitsOn) {
    for (const char *theme : {"light", "dark"})
        for (const char *preset : {"", "mist", "lamplight", "sharp", "dialup"}) {
            TokenAttrs attrs{{"theme", theme}};
            if (*preset)
                attrs.insert("theme-preset", preset);
            const auto t = Tokens::root(shippedSheet(), attrs);
            for (const bool hovered : {false, true}) {
                const QColor edge = BrisomarInput::lookOf(*t, FieldStatus{hovered, false, false}).border;
                for (const char *ground : {"brisomar-bg", "brisomar-surface", "brisomar-surface-raised", "app-paper", "app-paper-2"}) {
                    // A ground may be translucent itself, so it is first laid over white or black,
                    // chosen by the theme's first letter. The edge is then laid over that result,
                    // and both sides of the comparison are opaque.
                    const QColor under = over(t->color(QString::fromUtf8(ground)), QColor(theme[0] == 'l' ? Qt::white : Qt::black));
                    // 3 to 1 is the least contrast the guidelines ask of the parts that make a
                    // control recognisable; text has a stricter limit.
                    EXPECT_GE(contrast(over(edge, under), under), 3.0)
                        << theme << " " << preset << " " << ground << (hovered ? " hovered" : "");
                }
            }
        }
}

namespace {

// What assistive tools read of a field: its text as a text field, whether
// what it controls is open, and which nodes it controls.
TEST_F(Fields, AssistiveToolsReadTheFieldsTextExpandedStateAndWhatItControls) {
    auto *f = field<BrisomarInput>();
    f->setSemanticLabel(QStringLiteral("Find"));
    f->setPlaceholder(QStringLiteral("People and rooms"));
    auto *list = ui.add(new QWidget);
    list->setAccessibleName(QStringLiteral("Suggestions"));
    // The field names what it controls by this id and not by a pointer, so the same string has to
    // be given to setControls further down.
    setAccessibleId(list, QStringLiteral("brisomar-menu-found"));
    ui.show();
    type(f, "ab");
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(f->lineEdit());
    ASSERT_TRUE(node);
    EXPECT_EQ(node->role(), QAccessible::EditableText);
    EXPECT_EQ(node->text(QAccessible::Name).toStdString(), "Find");
    EXPECT_EQ(node->text(QAccessible::Description).toStdString(), "People and rooms");
    EXPECT_EQ(node->text(QAccessible::Value).toStdString(), "ab");
    ASSERT_TRUE(node->textInterface());
    EXPECT_EQ(node->textInterface()->characterCount(), 2);
    EXPECT_EQ(node->textInterface()->cursorPosition(), 2);
    EXPECT_EQ(node->textInterface()->text(0, 1).toStdString(), "a");
    ASSERT_TRUE(node->editableTextInterface());
    EXPECT_TRUE(node->state().editable);
    EXPECT_FALSE(node->state().expandable);

    // The state has three values: open, closed, and none for a field that controls nothing that
    // opens. Only none leaves the node not expandable, so it must not be reported as collapsed.
    const std::pair<std::optional<bool>, const char *> states[] = {{true, "open"}, {false, "closed"}, {std::nullopt, "none"}};
    for (const auto &[open, what] : states) {
        f->setExpanded(open);
        const QAccessible::State s = node->state();
        EXPECT_EQ(bool(s.expandable), open.has_value()) << what;
        EXPECT_EQ(bool(s.expanded), open.value_or(false)) << what;
        EXPECT_EQ(bool(s.collapsed), open.has_value() && !*open) << what;
    }

    // Asks the node for its relations at every call, so a change made through setControls has to
    // show on the interface already held.
    const auto controls = [&] {
        for (const auto &[other, relation] : node->relations(QAccessible::Controlled))
            if (other->object() == list && relation == QAccessible::Controlled)
                return true;
        return false;
    };
    EXPECT_FALSE(controls());
    f->setControls({QStringLiteral("brisomar-menu-found")});
    EXPECT_TRUE(controls());
    f->setControls({});
    EXPECT_FALSE(controls());

    // Typed through the node, the words count as the user's.
    QString told;
    // Set only after the typing above, so what it hears can come from nothing but the insertion
    // through the node.
    f->setOnChanged([&](const QString &t) { told = t; });
    node->editableTextInterface()->insertText(2, QStringLiteral("c"));
    EXPECT_EQ(f->text().toStdString(), "abc");
    EXPECT_EQ(told.toStdString(), "abc");
}

// The node's tap puts the caret at the end and focuses the field; a field
// that is disabled or read-only offers none.
TEST_F(Fields, TheAccessibilityTapIsOfferedOnlyWhereTheFieldCanBeEdited) {
    struct Case {
        const char *what;
        bool disabled, readOnly, offered;
    };
    const Case cases[] = {
        {"editable", false, false, true}, {"read-only", false, true, false}, {"disabled", true, false, false}};
    for (const Case &c : cases) {
        auto *f = field<BrisomarInput>();
        auto *other = ui.add(new QLineEdit);
        f->controller()->setValue(QStringLiteral("hello"));
        f->setDisabled(c.disabled);
        f->setReadOnly(c.readOnly);
        ui.show();
        // The focus is parked elsewhere first, so a focused field at the end can only be the work
        // of the node's actions.
        other->setFocus();
        f->lineEdit()->setCursorPosition(1);
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(f->lineEdit());
        ASSERT_TRUE(node && node->actionInterface()) << c.what;
        const QStringList names = node->actionInterface()->actionNames();
        EXPECT_EQ(names.contains(QAccessibleActionInterface::pressAction()), c.offered) << c.what;
        EXPECT_EQ(names.contains(QAccessibleActionInterface::setFocusAction()), c.offered) << c.what;
        // The actions are carried out even where they are not offered: leaving them out of the
        // list is not enough, they must also do nothing on a disabled or read-only field.
        for (const QString &name : {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::setFocusAction()})
            node->actionInterface()->doAction(name);
        QApplication::processEvents();
        EXPECT_EQ(f->lineEdit()->hasFocus(), c.offered) << c.what;
        EXPECT_EQ(f->text().toStdString(), "hello") << c.what;
    }
}

} // namespace
