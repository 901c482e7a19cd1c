// Shift+Enter in a composer: a line break at the caret, only with Shift
// alone (the keypad's Enter too), never while a composition is open.

#include "quorvel_screens/conversation/composer/composer_box.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace quorvel::conversation {
namespace {

// Hands made-up key presses to composerNewLineKey along with a real text field, and checks both
// its answer and what it did to the field. Each row gets a fresh field, so no break carries over
// into the next. A refused press must leave the text untouched.
TEST(ComposerNewLine, ShiftEnterInAMiddleBreaksTheLineOnlyWithShiftAlone) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        bool composing;
        bool breaks;
    };
    // Qt marks the keypad's Enter with KeypadModifier, so that flag must not count as a second
    // modifier. The row with composing set differs from the first in nothing else.
    const Case cases[] = {
        {Qt::Key_Return, Qt::ShiftModifier, false, true},
        {Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier, false, true},
        {Qt::Key_Return, Qt::ShiftModifier | Qt::ControlModifier, false, false},
        {Qt::Key_Return, Qt::ShiftModifier | Qt::AltModifier, false, false},
        {Qt::Key_Return, Qt::ShiftModifier | Qt::MetaModifier, false, false},
        {Qt::Key_Return, Qt::NoModifier, false, false},
        {Qt::Key_Return, Qt::ShiftModifier, true, false},
        {Qt::Key_A, Qt::ShiftModifier, false, false},
    };
    for (const Case &c : cases) {
        QPlainTextEdit field;
        field.setPlainText(QStringLiteral("ab"));
        QTextCursor at = field.textCursor();
        at.setPosition(1); // "a|b"
        field.setTextCursor(at);
        const QKeyEvent press(QEvent::KeyPress, c.key, c.mods);
        EXPECT_EQ(composerNewLineKey(&press, &field, c.composing), c.breaks) << c.key << " " << int(c.mods);
        EXPECT_EQ(field.toPlainText().toStdString(), c.breaks ? "a\nb" : "ab");
        if (c.breaks) {
            // The break takes one position, so the caret moves from 1 to 2, right before the "b".
            EXPECT_EQ(field.textCursor().position(), 2);
        }
    }
    // A selection is replaced by the break.
    QPlainTextEdit field;
    field.setPlainText(QStringLiteral("a-b"));
    QTextCursor sel = field.textCursor();
    sel.setPosition(1);
    // Keeping the anchor at 1 selects the "-" alone.
    sel.setPosition(2, QTextCursor::KeepAnchor);
    field.setTextCursor(sel);
    const QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(composerNewLineKey(&press, &field, false));
    EXPECT_EQ(field.toPlainText().toStdString(), "a\nb");
}

} // namespace
} // namespace quorvel::conversation
