// Words with colour emoji drawn from kept pictures.

#include "quorvel_screens/message_text/emoji_words.h"

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Each case lists the clusters expected as pictures, in their order in the text. A cluster may
// span several code points, as in a family joined into one or a flag made of two letters, and must
// come out whole.
TEST(EmojiWordsClusters, PicturesOnlyForEmojiPresentation) {
    struct Case {
        const char *text;
        QStringList emoji;
    };
    const Case cases[] = {
        {"😀 @Ow", {"😀"}},
        {"plain words", {}},
        {"✓ done → next", {}},                            // text presentation stays text
        {"❤️ 1", {"❤️"}},                                   // asked for with the selector
        {"👨‍👩‍👧 family", {"👨‍👩‍👧"}},          // one joined cluster
        {"🇫🇷🇩🇪", {"🇫🇷", "🇩🇪"}},                  // two flags
        {"1️⃣ first", {"1️⃣"}},                             // a keycap
        {"a👍🏽b", {"👍🏽"}},                                // a skin tone stays with its hand
    };
    for (const Case &c : cases) {
        // No picture cache is given, as finding the clusters needs none.
        EmojiWords w(QString::fromUtf8(c.text), nullptr);
        EXPECT_EQ(w.emoji(), c.emoji) << c.text;
        w.selectAll();
        EXPECT_EQ(w.selectedText().toStdString(), std::string(c.text)) << "copied as written";
    }
}

TEST(EmojiWordsLayout, OncePerWidthAndEmojiFromOnePicture) {
    auto pictures = std::make_shared<PixelEmojiCache>();
    EmojiWords w(QString::fromUtf8("Yes 👍 and 👍 again, on a line long enough to wrap at a narrow width"), pictures);
    QFont f;
    f.setPixelSize(16);
    w.setFont(f);
    // A layout is kept for each width measured: asking for 600 twice counts one, and 120 makes it
    // two.
    const int wide = w.heightForWidth(600);
    EXPECT_EQ(w.heightForWidth(600), wide);
    EXPECT_EQ(w.layouts(), 1);
    const int narrow = w.heightForWidth(120);
    EXPECT_GT(narrow, wide) << "wrapped onto more lines";
    EXPECT_EQ(w.layouts(), 2);
    // The widget gets exactly the width measured last, so that painting can use that layout and
    // the count stays at two.
    w.resize(120, narrow);
    QImage shot(w.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::white);
    w.render(&shot);
    EXPECT_EQ(w.layouts(), 2) << "painting at a measured width lays nothing out again";
    EXPECT_EQ(pictures->size(), 1) << "both thumbs come from one picture";
    // The thumbs are drawn in colour: some pixel is strongly saturated.
    bool coloured = false;
    // Black, white and grey have a saturation of 0, so a value over 120 of 255 needs real colour.
    // The scan stops at the first such pixel.
    for (int y = 0; y < shot.height() && !coloured; ++y)
        for (int x = 0; x < shot.width() && !coloured; ++x)
            coloured = QColor(shot.pixel(x, y)).hsvSaturation() > 120;
    EXPECT_TRUE(coloured);
}

TEST(EmojiWordsLayout, AnEmojiAtTheEdgeWrapsInsideTheWidth) {
    auto pictures = std::make_shared<PixelEmojiCache>();
    QFont f;
    f.setPixelSize(16);
    EmojiWords probe(QString::fromUtf8("word"), pictures);
    probe.setFont(f);
    // The height of one line, taken with the same font, is the unit for the check at the end.
    const int oneLine = probe.heightForWidth(400);
    // Wide enough for the words, not for the emoji after them.
    const int width = QFontMetrics(f).horizontalAdvance(QStringLiteral("word word")) + 4;
    EmojiWords w(QString::fromUtf8("word word 😀"), pictures);
    w.setFont(f);
    EXPECT_GE(w.heightForWidth(width), 2 * oneLine) << "the emoji goes onto a line of its own";
}

TEST(EmojiWordsCopy, TheCopyKeyCopiesTheSelectionAsWritten) {
    EmojiWords w(QString::fromUtf8("tea 🍵 time"), nullptr);
    w.resize(300, 40);
    w.show();
    // The double click makes the selection that the copy key then takes. The text expected is the
    // whole line with its emoji, not just the word under the pointer.
    QTest::mouseDClick(&w, Qt::LeftButton, {}, QPoint(5, 5));
    w.setFocus();
    QTest::keyClick(&w, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "tea 🍵 time");
}

} // namespace
} // namespace quorvel
