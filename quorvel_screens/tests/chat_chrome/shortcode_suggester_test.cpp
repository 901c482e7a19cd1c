/*
 * Types into a real QLineEdit with an EmojiShortcodeSuggester attached and checks which shortcodes
 * are offered, how the highlight moves, and what text and caret a pick, a closing colon or an
 * emoticon leaves. SuggestField supplies a four-row emoji table and the AppState that holds the
 * emoticon setting and the recent picks. Typed text goes through the field's own events, while
 * list keys are handed straight to the suggester. The last test calls mentionKey with plain
 * callbacks and no widget.
 */
#include "quorvel_screens/chat_chrome/shortcode_suggester.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/chat_chrome/emoji_choices.h"
#include "quorvel_screens/chat_chrome/mention_field.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::chat_chrome {
namespace {

// Tab-separated, one emoji a line, with its shortcodes in the last column split by spaces. Three
// rows have a code starting with "sm", and the thumbs-up row has two codes.
const char *kSuggestTable = "😄\t0\t0.6\tgrinning face with smiling eyes\tsmile\t\tsmile\n"
                            "😺\t0\t0.6\tgrinning cat\tcat smile\t\tsmiley_cat\n"
                            "😏\t0\t0.6\tsmirking face\tsmirk\t\tsmirk\n"
                            "👍\t1\t0.6\tthumbs up\thand\t\t+1 thumbsup\n";

struct SuggestField {
    // The loader never suspends, so the single processEvents() in type() is enough for the table
    // to arrive.
    SuggestField() : loader([](QString) -> QCoro::Task<QByteArray> { co_return QByteArray(kSuggestTable); }) {
        suggester = EmojiShortcodeSuggester::forLineEdit(&edit, [this] { return &state; }, loader);
    }
    void type(const QString &text) {
        QTest::keyClicks(&edit, text);
        QCoreApplication::processEvents();
    }
    // The event goes to the suggester and not to the field, so a key it leaves alone changes no
    // text. No answer from key() counts as not handled.
    bool press(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        QKeyEvent e(QEvent::KeyPress, key, mods);
        return suggester->key(&e).value_or(false);
    }
    QStringList codes() const {
        QStringList out;
        for (const ShortcodeMatch &m : suggester->found())
            out << m.shortcode;
        return out;
    }
    AppState state;
    EmojiTableLoader loader;
    QLineEdit edit;
    EmojiShortcodeSuggester *suggester = nullptr;
};

TEST(ShortcodeSuggester, OffersMatchesAfterTwoNameCharactersAndPicksWithTheKeys) {
    SuggestField f;
    f.type(":s"); // the first colon starts the table's load; one character shows nothing
    EXPECT_FALSE(f.suggester->open());
    f.type("m");
    ASSERT_TRUE(f.suggester->open());
    EXPECT_EQ(f.codes(), (QStringList{"smile", "smirk", "smiley_cat"})); // the table ranks them
    // The highlight wraps both ways.
    EXPECT_TRUE(f.press(Qt::Key_Up));
    EXPECT_EQ(f.suggester->highlighted(), 2);
    EXPECT_TRUE(f.press(Qt::Key_Down));
    EXPECT_EQ(f.suggester->highlighted(), 0);
    // Leaves the highlight on 1, the index that the narrower query below has to keep.
    EXPECT_TRUE(f.press(Qt::Key_Down));
    // Shift+Enter is the field's.
    EXPECT_FALSE(f.press(Qt::Key_Return, Qt::ShiftModifier));
    // More characters keep the start, so the highlight keeps its index.
    f.type("il");
    // "smirk" drops out, so index 1 now means smiley_cat: the place is kept, not the entry. Tab
    // therefore picks 😺.
    EXPECT_EQ(f.codes(), (QStringList{"smile", "smiley_cat"}));
    EXPECT_EQ(f.suggester->highlighted(), 1);
    EXPECT_TRUE(f.press(Qt::Key_Tab));
    EXPECT_EQ(f.edit.text(), "😺");
    // The whole ":smil" is replaced. 😺 takes two UTF-16 units in a QString, so the caret behind it
    // is at 2.
    EXPECT_EQ(f.edit.cursorPosition(), 2);
    EXPECT_FALSE(f.suggester->open());
    // Read through a new EmojiChoices, so the pick has to have reached the AppState.
    EXPECT_EQ(EmojiChoices(f.state).recent(), QStringList{"😺"});
}

TEST(ShortcodeSuggester, EscapeDismissesUntilTheQueryChanges) {
    SuggestField f;
    f.type("hi :sm");
    ASSERT_TRUE(f.suggester->open());
    EXPECT_TRUE(f.press(Qt::Key_Escape));
    EXPECT_FALSE(f.suggester->open());
    // "hi :sm" is 6 long, so the caret is already there and the dismissal holds. Typing "i" makes
    // the query "smi", which lifts it.
    f.edit.setCursorPosition(6); // the same query again
    EXPECT_FALSE(f.suggester->open());
    f.type("i");
    EXPECT_TRUE(f.suggester->open());
    // A colon inside a word, or a range selected, shows nothing.
    f.edit.setText("ab:sm");
    EXPECT_FALSE(f.suggester->open());
    f.edit.setText(":smi");
    // Selects "sm" with the caret behind it, where a caret alone would give a query; it is the
    // selection that keeps the list closed.
    f.edit.setSelection(1, 2);
    EXPECT_FALSE(f.suggester->open());
}

TEST(ShortcodeSuggester, ClosingColonAndEmoticonsConvert) {
    SuggestField f;
    f.type("ok :thumbsup:");
    EXPECT_EQ(f.edit.text(), "ok 👍");
    // Three units for "ok " and two for 👍.
    EXPECT_EQ(f.edit.cursorPosition(), 5);
    // A pasted text ending in a shortcode stays as it is.
    f.edit.setText("pasted :smile:");
    EXPECT_EQ(f.edit.text(), "pasted :smile:");
    f.edit.clear();
    f.type(":) ");
    EXPECT_NE(f.edit.text(), ":) ");
    // With emoticons off, both the space and the send leave ":)" alone.
    f.state.set(QStringLiteral("emoticons"), QStringLiteral("off"));
    f.edit.clear();
    f.type(":) ");
    EXPECT_EQ(f.edit.text(), ":) ");
    f.edit.setText("bye :)");
    // Handles a face at the very end of the text, where no space follows to convert it. The
    // setting is looked up on each call, so switching it on converts this same text below.
    f.suggester->finishFaces();
    EXPECT_EQ(f.edit.text(), "bye :)");
    f.state.set(QStringLiteral("emoticons"), QStringLiteral("on"));
    f.suggester->finishFaces();
    EXPECT_NE(f.edit.text(), "bye :)");
    EXPECT_EQ(f.edit.cursorPosition(), f.edit.text().size());
}

TEST(ShortcodeSuggester, ThePanelShowsWhileOpenAndARowTapPicks) {
    SuggestField f;
    EmojiSuggestions panel(f.suggester);
    panel.resize(300, 200);
    EXPECT_TRUE(panel.isHidden());
    EXPECT_EQ(panel.sizeHint().height(), 0);
    f.type("go :smi");
    EXPECT_FALSE(panel.isHidden());
    EXPECT_EQ(panel.accessibleName(), "3 emoji");
    // All three "sm" codes also start with "smi". At its wanted height, half way down the panel
    // falls on a row.
    panel.resize(300, panel.sizeHint().height());
    const int middle = panel.rowAt(QPoint(150, panel.sizeHint().height() / 2));
    ASSERT_GE(middle, 0);
    // Taken before the click, because the pick closes the list.
    const QString expected = f.suggester->found()[middle].entry.emoji;
    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(150, panel.sizeHint().height() / 2));
    EXPECT_EQ(f.edit.text(), QStringLiteral("go ") + expected);
    EXPECT_FALSE(f.suggester->open());
    EXPECT_TRUE(panel.isHidden());
}

// The keys every composer's suggestion list shares, on a list of 3 with
// the last highlighted.
TEST(MentionKeys, MoveRoundPickCloseAndLeaveTheRestAlone) {
    struct Case {
        const char *what;
        QEvent::Type type;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool repeat;
        int count;
        bool handled;
        int moved; // -1: no move
        int picks, closes;
    };
    // Handling a key and acting on it are checked apart: a repeating Enter is taken so that it
    // does not reach the field, yet it makes no second pick.
    const Case cases[] = {
        {"down wraps to the first", QEvent::KeyPress, Qt::Key_Down, {}, false, 3, true, 0, 0, 0},
        {"up from the last", QEvent::KeyPress, Qt::Key_Up, {}, false, 3, true, 1, 0, 0},
        {"down repeating moves too", QEvent::KeyPress, Qt::Key_Down, {}, true, 3, true, 0, 0, 0},
        {"enter picks", QEvent::KeyPress, Qt::Key_Return, {}, false, 3, true, -1, 1, 0},
        {"keypad enter picks", QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, false, 3, true, -1, 1, 0},
        {"enter repeating picks nothing more", QEvent::KeyPress, Qt::Key_Return, {}, true, 3, true, -1, 0, 0},
        {"shift+enter goes on to make a line", QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier, false, 3, false, -1, 0, 0},
        {"tab picks", QEvent::KeyPress, Qt::Key_Tab, {}, false, 3, true, -1, 1, 0},
        {"escape closes", QEvent::KeyPress, Qt::Key_Escape, {}, false, 3, true, -1, 0, 1},
        {"other keys pass", QEvent::KeyPress, Qt::Key_A, {}, false, 3, false, -1, 0, 0},
        {"releases pass", QEvent::KeyRelease, Qt::Key_Down, {}, false, 3, false, -1, 0, 0},
        {"an empty list takes nothing", QEvent::KeyPress, Qt::Key_Down, {}, false, 0, false, -1, 0, 0},
    };
    for (const Case &c : cases) {
        const QKeyEvent e(c.type, c.key, c.mods, QString(), c.repeat);
        // The highlight passed in is 2, so of 3 rows Down gives 0 and Up gives 1. moved stays -1
        // when its callback is not called.
        int moved = -1, picks = 0, closes = 0;
        const bool handled = mention_field::mentionKey(
            &e, [&](int i) { moved = i; }, 2, [&] { ++closes; }, c.count, [&] { ++picks; });
        EXPECT_EQ(handled, c.handled) << c.what;
        EXPECT_EQ(moved, c.moved) << c.what;
        EXPECT_EQ(picks, c.picks) << c.what;
        EXPECT_EQ(closes, c.closes) << c.what;
    }
}

} // namespace
} // namespace quorvel::chat_chrome
