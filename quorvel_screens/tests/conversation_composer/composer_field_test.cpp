// The composers' field: Enter sends where it sends, Shift+Enter always
// breaks the line (never during a composition), Tab passes through, a tap
// and the app's return ask for the keyboard.

#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/conversation/composer/composer_field.h"

#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <memory>

namespace quorvel::conversation {
namespace {

struct FieldRig {
    int submitted = 0;
    bool enterSends = true;
    std::unique_ptr<ComposerField> field;

    FieldRig() {
        ComposerFieldSettings s;
        s.hint = QStringLiteral("Message");
        s.submit = [this] { ++submitted; };
        // Reads the flag at the time of the call, which lets a test set enterSends after the field
        // has been built.
        s.enterSends = [this] { return enterSends; };
        field = std::make_unique<ComposerField>(std::move(s));
    }
    // "a|b", or "a[-]b" selected.
    void put(const QString &text, int from, int to) {
        field->setPlainText(text);
        QTextCursor c = field->textCursor();
        // The first call moves caret and anchor together, the second moves the caret alone.
        // put("a-b", 1, 2) thus selects the dash, and equal positions leave a bare caret.
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        field->setTextCursor(c);
    }
    void key(int key, Qt::KeyboardModifiers mods, bool repeat = false) {
        // Sent straight to the field, so no window or focus is needed. The repeat flag marks the
        // press as coming from a key held down.
        QKeyEvent press(QEvent::KeyPress, key, mods, QStringLiteral("\r"), repeat);
        QApplication::sendEvent(field.get(), &press);
    }
    void preedit(const QString &text, const QString &commit = QString()) {
        // Preedit text is shown but is not yet in the document; commit text is inserted for good.
        // An empty preedit with a commit ends the composition.
        QInputMethodEvent ime(text, {});
        if (!commit.isEmpty())
            ime.setCommitString(commit);
        QApplication::sendEvent(field.get(), &ime);
    }
    // Counts paragraphs, so a soft line separator inside a paragraph does not raise it, although
    // toPlainText shows both as a newline.
    int blocks() const { return field->document()->blockCount(); }
};

TEST(ComposerField, EnterSendsOrBreaksAndShiftEnterAlwaysBreaks) {
    struct Case {
        const char *name;
        int key;
        Qt::KeyboardModifiers mods;
        bool enterSends;
        int sends;
        bool breaks; // a new block at the caret
    };
    // Keypad Enter has its own key code and brings KeypadModifier, so that modifier must not count
    // as a difference. Ctrl, Alt or Meta together with Shift does: those presses neither send nor
    // break.
    const Case cases[] = {
        {"shift+enter where enter sends", Qt::Key_Return, Qt::ShiftModifier, true, 0, true},
        {"shift+keypad enter", Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier, true, 0, true},
        {"shift+enter where enter breaks", Qt::Key_Return, Qt::ShiftModifier, false, 0, true},
        {"ctrl+shift+enter", Qt::Key_Return, Qt::ShiftModifier | Qt::ControlModifier, true, 0, false},
        {"alt+shift+enter", Qt::Key_Return, Qt::ShiftModifier | Qt::AltModifier, true, 0, false},
        {"meta+shift+enter", Qt::Key_Return, Qt::ShiftModifier | Qt::MetaModifier, true, 0, false},
        {"enter", Qt::Key_Return, Qt::NoModifier, true, 1, false},
        {"keypad enter", Qt::Key_Enter, Qt::KeypadModifier, true, 1, false},
        {"ctrl+enter", Qt::Key_Return, Qt::ControlModifier, true, 0, false},
        {"enter where enter breaks", Qt::Key_Return, Qt::NoModifier, false, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FieldRig rig;
        rig.enterSends = c.enterSends;
        rig.put(QStringLiteral("ab"), 1, 1);
        // The on-screen keyboard's Enter says what it does.
        EXPECT_EQ(rig.field->inputMethodQuery(Qt::ImEnterKeyType).toInt(),
                  int(c.enterSends ? Qt::EnterKeySend : Qt::EnterKeyReturn));
        // The key type and this hint must both follow the flag, which was changed after the field
        // was built.
        EXPECT_EQ(bool(rig.field->inputMethodQuery(Qt::ImHints).toInt() & Qt::ImhMultiLine), !c.enterSends);
        rig.key(c.key, c.mods);
        EXPECT_EQ(rig.submitted, c.sends);
        EXPECT_EQ(rig.blocks(), c.breaks ? 2 : 1);
        if (c.breaks) {
            EXPECT_EQ(rig.field->toPlainText(), QStringLiteral("a\nb"));
            // The caret started between the letters at 1 and has to end behind the new break, at
            // 2.
            EXPECT_EQ(rig.field->textCursor().position(), 2);
        }
    }
}

TEST(ComposerField, ShiftEnterReplacesTheSelectionAndHeldEnterSendsOnce) {
    FieldRig rig;
    rig.put(QStringLiteral("a-b"), 1, 2);
    rig.key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(rig.field->toPlainText(), QStringLiteral("a\nb"));
    EXPECT_EQ(rig.field->textCursor().position(), 2);

    rig.key(Qt::Key_Return, Qt::NoModifier);
    rig.key(Qt::Key_Return, Qt::NoModifier, true);
    rig.key(Qt::Key_Return, Qt::NoModifier, true);
    // The two repeats must not send, and they must not fall through to the editor as line breaks
    // either: the two blocks come from the Shift+Enter above.
    EXPECT_EQ(rig.submitted, 1);
    EXPECT_EQ(rig.blocks(), 2);
}

TEST(ComposerField, NothingBreaksOrSendsDuringAComposition) {
    FieldRig rig;
    rig.put(QStringLiteral("ab"), 2, 2);
    rig.preedit(QStringLiteral("ka"));
    // Without a running composition the checks below would prove nothing, so the test stops here.
    ASSERT_TRUE(rig.field->composing());
    // Left to the editor (an input method takes them first): no paragraph
    // of ours, no send.
    rig.key(Qt::Key_Return, Qt::ShiftModifier);
    // The raw text keeps paragraph and line separators apart, so a soft break made by the editor
    // itself does not fail this check.
    EXPECT_FALSE(rig.field->document()->toRawText().contains(QChar::ParagraphSeparator));
    rig.key(Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(rig.submitted, 0);

    // Starts again from a known text, since the key presses above were left to the editor and may
    // have changed it.
    rig.put(QStringLiteral("ab"), 2, 2);
    rig.preedit(QStringLiteral("ka"));
    rig.preedit(QString(), QStringLiteral("か"));
    ASSERT_FALSE(rig.field->composing());
    rig.key(Qt::Key_Return, Qt::ShiftModifier);
    // The commit puts the third character in at the caret, and the break follows it. This shows
    // that Shift+Enter works again as soon as the composition ends.
    EXPECT_EQ(rig.field->toPlainText(), QStringLiteral("abか\n"));
    EXPECT_EQ(rig.blocks(), 2);
}

TEST(ComposerField, TabPassesThroughTheFieldAndNothingElse) {
    brisomar::testing::Themed theme;
    auto *before = theme.add(new QLineEdit);
    FieldRig rig;
    // The window takes the field over, so the rig has to let go of it. rig.field is null from here
    // on, and put, key, preedit and blocks can no longer be used.
    ComposerField *field = theme.add(rig.field.release());
    auto *after = theme.add(new QPushButton(QStringLiteral("Send")));
    // Whether a push button takes the focus by Tab can depend on the platform, so the policy is
    // set by hand.
    after->setFocusPolicy(Qt::StrongFocus);
    theme.show();
    before->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return before->hasFocus(); }));
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    // Qt reports Shift+Tab as a key of its own, Key_Backtab.
    QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), field);
    // A plain text edit normally types a tab character, so moving the focus alone would not prove
    // that the key passed through.
    EXPECT_TRUE(field->toPlainText().isEmpty());
}

TEST(ComposerField, ATapWithinSlopAndTheReturnToTheFrontAskForTheKeyboard) {
    brisomar::testing::Themed theme;
    auto *other = theme.add(new QLineEdit);
    FieldRig rig;
    ComposerField *field = theme.add(rig.field.release());
    theme.show();
    QSignalSpy asked(field, &ComposerField::keyboardAsked);
    QWidget *pad = field->viewport();
    // 18 pixels is a drag, not a tap.
    for (const int dx : {17, 18}) {
        SCOPED_TRACE(dx);
        // Takes the focus away so that both rounds start alike.
        other->setFocus();
        asked.clear();
        QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(4, 8));
        QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(4 + dx, 8));
        // From x = 4, a release at 21 is still a tap and one at 22 is a drag.
        EXPECT_EQ(asked.count(), dx < 18 ? 1 : 0);
    }
    // The last round was the drag: it still gave the field the focus, though it asked for no
    // keyboard.
    EXPECT_TRUE(field->hasFocus());

    // Back at the front with the focus: the keyboard once the frame ran.
    asked.clear();
    // Emitted by hand, so the test does not depend on the desktop really bringing the application
    // to the front.
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(asked.count(), 0);
    stelvane::view::pumpFrames();
    EXPECT_EQ(asked.count(), 1);
    // Without it, or going to the back: nothing.
    other->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }));
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    // The field has the focus again before the frame runs, so an ask wrongly put off by the signal
    // just before would show up in the count. One frame serves both cases, and the count stays at
    // the earlier 1.
    field->setFocus();
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    stelvane::view::pumpFrames();
    EXPECT_EQ(asked.count(), 1);
}

} // namespace
} // namespace quorvel::conversation
