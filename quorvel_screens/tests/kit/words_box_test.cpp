// The words box: its hint follows the page's words, its field grows from 3
// to 14 lines and then scrolls, its words stay inside its view, the whole
// area focuses the field, and a read-only box keeps its words.
#include "quorvel_screens/kit/words_box.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/tests/controls/controls_fixture.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace quorvel::kit {
namespace {

// A window with one words box over a document that the test keeps in hand, so words can be changed
// as the page does, through the document, or as a user does, through the field.
struct WordsBoxWindow {
    WordsBoxWindow(QString hint, bool readOnly) : ui(QStringLiteral("light")) {
        box = ui.add(new WordsBox(&words, std::move(hint), readOnly, QStringLiteral("proof-words")));
        ui.window.resize(420, 600);
        ui.show();
        settle();
    }
    // Handling one layout request can post another, so events are run three times before sizes or
    // positions are read.
    void settle() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    // The box is given the address of this document. Declared before ui, it is built first and
    // destroyed after the window.
    QTextDocument words;
    brisomar::testing::Themed ui;
    WordsBox *box = nullptr;
};

// The hint is read straight after each change with no events run between, so it has to follow the
// document at once and not at the next layout.
TEST(WordsBoxHint, FollowsTheWordsTypedOrSetByThePage) {
    WordsBoxWindow w(QStringLiteral("I am @ann on Stelvane."), false);
    EXPECT_TRUE(w.box->hintShown());
    EXPECT_EQ(w.box->field()->objectName(), QStringLiteral("proof-words")) << "the key is the field's";
    w.box->field()->setFocus();
    QTest::keyClicks(w.box->field(), QStringLiteral("x"));
    EXPECT_FALSE(w.box->hintShown());
    w.words.setPlainText(QString());
    EXPECT_TRUE(w.box->hintShown()) << "cleared by the page";
    w.words.setPlainText(QStringLiteral("-----BEGIN QUORVEL PROOF-----"));
    EXPECT_FALSE(w.box->hintShown());
    // Set on the document but read through the field, which shows that the two stay joined.
    EXPECT_EQ(w.box->field()->toPlainText(), QStringLiteral("-----BEGIN QUORVEL PROOF-----"));

    WordsBoxWindow blank(QString(), false);
    EXPECT_FALSE(blank.box->hintShown()) << "an empty hint shows nothing";
}

// The words stand 1.4 times their size apart, the lines the field counts too.
TEST(WordsBoxSize, LinesStandOnePointFourTimesTheirSizeApart) {
    WordsBoxWindow w(QString(), false);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(w.box);
    ASSERT_TRUE(t);
    // Taken from the theme in force at the box, so the expected distance follows the token and not
    // a fixed pixel size.
    const double line = 1.4 * t->fontSize(QStringLiteral("md"));
    // Each newline starts a new block and none of these words is long enough to wrap, so the
    // distance between block tops is the distance between lines.
    w.words.setPlainText(QStringLiteral("one\ntwo\nthree"));
    w.settle();
    const QTextDocument *shown = w.box->field()->document();
    const QAbstractTextDocumentLayout *laid = shown->documentLayout();
    const QTextBlock first = shown->firstBlock(), second = first.next(), third = second.next();
    ASSERT_TRUE(third.isValid());
    EXPECT_NEAR(laid->blockBoundingRect(second).top() - laid->blockBoundingRect(first).top(), line, 0.5);
    EXPECT_NEAR(laid->blockBoundingRect(third).top() - laid->blockBoundingRect(second).top(), line, 0.5);
    // A line typed at the end keeps the same room.
    QTextCursor end(w.box->field()->document());
    // The cursor has to stand after "three", or Return would split an earlier line and the fourth
    // block would not be the new one.
    end.movePosition(QTextCursor::End);
    w.box->field()->setTextCursor(end);
    w.box->field()->setFocus();
    QTest::keyClick(w.box->field(), Qt::Key_Return);
    QTest::keyClicks(w.box->field(), QStringLiteral("four"));
    w.settle();
    const QTextBlock fourth = third.next();
    ASSERT_TRUE(fourth.isValid());
    // The new block came from typing and not from setPlainText, so the spacing must reach blocks
    // made later too.
    EXPECT_NEAR(laid->blockBoundingRect(fourth).top() - laid->blockBoundingRect(third).top(), line, 0.5);
}

// Walks through the three ranges: empty stays at 3 lines, 8 lines fit exactly, and 30 stop at 14
// with the other 16 reached by scrolling.
TEST(WordsBoxSize, ThreeToFourteenLinesThenScrolls) {
    WordsBoxWindow w(QString(), false);
    QTextEdit *field = w.box->field();
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(w.box);
    ASSERT_TRUE(t);
    const double line = 1.4 * t->fontSize(QStringLiteral("md"));
    EXPECT_NEAR(field->height(), 3 * line, 3) << "never shorter than 3 lines";
    // 6 × 16 = 96. The area is held to its own least height, apart from the field's.
    EXPECT_GE(w.box->height(), 96) << "the area at least 6 rem";
    QStringList lines;
    for (int i = 0; i < 8; ++i)
        lines << QStringLiteral("line %1").arg(i);
    // Short lines, so that none wraps and the number of entries is the number of lines.
    w.words.setPlainText(lines.join(QLatin1Char('\n')));
    w.settle();
    EXPECT_NEAR(field->height(), 8 * line, 3);
    for (int i = 8; i < 30; ++i)
        lines << QStringLiteral("line %1").arg(i);
    w.words.setPlainText(lines.join(QLatin1Char('\n')));
    w.settle();
    EXPECT_NEAR(field->height(), 14 * line, 3);
    EXPECT_GT(field->verticalScrollBar()->maximum(), 0) << "the rest scrolls inside";
}

// The view has no sideways bar: whatever the words, none stand past it.
TEST(WordsBoxWidth, KeysAndTheScrollBarLeaveTheWordsInsideTheView) {
    // Thirty entries exceed the 14 lines shown, so the vertical bar appears and narrows the view.
    // The run of 44 equal letters starts at a and begins again after z.
    QStringList many;
    for (int i = 0; i < 30; ++i)
        many << QStringLiteral("Signature: ") + QString(44, QChar(u'a' + i % 26)) + QStringLiteral(" and more words");
    // The first case has no space where it could break near the box's end, so it must break inside
    // a word. The second has spaces, but its wide letters fill the lines.
    const struct {
        const char *name;
        QString words;
    } cases[] = {
        {"a key longer than the box", QStringLiteral("Account: did:key:") + QString(120, u'z')},
        {"words breaking at the box's end", QString(40, u'W') + u' ' + QString(40, u'W') + u' ' + QString(40, u'W')},
        {"more lines than the box shows, its bar taking room", many.join(u'\n')},
    };
    for (const auto &c : cases) {
        // A new window for each case, so no scroll bar or width is left over from the one before.
        WordsBoxWindow w(QString(), true);
        w.words.setPlainText(c.words);
        w.settle();
        const QTextEdit *field = w.box->field();
        // Compared with the viewport and not with the field, because the viewport is what remains
        // once the vertical bar has taken its room.
        EXPECT_LE(field->document()->documentLayout()->documentSize().width(), field->viewport()->width()) << c.name;
        EXPECT_EQ(field->horizontalScrollBar()->maximum(), 0) << c.name;
    }
}

TEST(WordsBoxInput, TheAreaFocusesTheFieldAndReadOnlyKeepsItsWords) {
    WordsBoxWindow w(QString(), true);
    w.words.setPlainText(QStringLiteral("signed block"));
    // Showing the window may already have focused the field, and then the click below would prove
    // nothing.
    w.box->field()->clearFocus();
    ASSERT_FALSE(w.box->field()->hasFocus());
    // The empty lower part of the area.
    const QPoint low(w.box->width() / 2, w.box->height() - 4);
    // The point must miss the field, since a click on the field would focus it without the area's
    // help. One short line leaves it at 3 lines, above the area's lower end.
    ASSERT_FALSE(w.box->field()->geometry().contains(low));
    QTest::mouseClick(w.box, Qt::LeftButton, {}, low);
    EXPECT_TRUE(w.box->field()->hasFocus());
    // Adding and deleting are both tried, as the field can hold the focus while it refuses
    // changes.
    QTest::keyClicks(w.box->field(), QStringLiteral("more"));
    QTest::keyClick(w.box->field(), Qt::Key_Backspace);
    EXPECT_EQ(w.words.toPlainText(), QStringLiteral("signed block"));
}

} // namespace
} // namespace quorvel::kit
