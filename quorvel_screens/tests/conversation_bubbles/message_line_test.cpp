// The message line of the retro look: hidden blocks, notes, the failed line,
// the reactions pill, and which tap does what.

#include "quorvel_screens/conversation/pieces/message_line.h"

#include "quorvel_screens/me/plates/name_tag.h"

#include "brisomar/tests/controls/controls_fixture.h"

#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::conversation {
namespace {

// Checks the text helpers of a message line first, then the line as a widget in a themed window.
// The helpers give back strings and format ranges that can be compared directly; drawing is judged
// by the glyphs laid out or the pixels grabbed. The tests that need certain fonts skip themselves
// where those aren't installed. Taps are counted through the callbacks set in the line's fields,
// and a callback left unset means the tap does nothing.
TEST(MessageLineRules, HiddenBlocksNotesAndTheFailedLine) {
    const QString block(QChar(0x2592));
    // There is one block per character but at least 3 and at most 48, so very short and very long
    // messages don't give away their length.
    EXPECT_EQ(message_line::hiddenBlocks(QStringLiteral("a")), block.repeated(3));
    EXPECT_EQ(message_line::hiddenBlocks(QString(200, QLatin1Char('x'))), block.repeated(48));
    // The thumb with its skin tone is one character to a reader. Counted as code points the text
    // would give 4 blocks, as UTF-16 units 6.
    EXPECT_EQ(message_line::hiddenBlocks(QStringLiteral("👍🏽ab")), block.repeated(3)) << "user-perceived characters";
    EXPECT_EQ(message_line::hiddenBlocks(QStringLiteral("abcdef")), block.repeated(6));
    // The notes go in brackets with their first letter lowered. U+2068 and U+2069 keep the time in
    // its own order inside right-to-left text, and the no-break space keeps "9:41" and "AM" on one
    // line.
    EXPECT_EQ(message_line::trailingNotes(QStringLiteral("Edited · correction sent"), QStringLiteral("9:41 AM"), false),
              QStringLiteral(" (edited · correction sent)  \u20689:41\u00A0AM\u2069"));
    EXPECT_EQ(message_line::trailingNotes(std::nullopt, QStringLiteral("Not sent"), true), QString())
        << "a failed status goes below, not at the end";
    EXPECT_EQ(message_line::failedLine(QStringLiteral("Not sent")).toStdString(), "*** Not sent ***");
}

// Hex figures are drawn without the font's contextual forms, so "0x3C44"
// keeps its "x"; the words around them keep the line's own format.
TEST(MessageLineRules, HexFiguresAreDrawnAsTyped) {
    struct Case {
        const char *text;
        QStringList typed; // the runs drawn as typed, in order
    };
    // A figure is 0x or 0X with at least one hex digit after it, and no letter or digit may stand
    // before its 0. So "10x0" and "a0x12" don't count, but the one after a bracket does. It ends
    // at the first character that isn't a hex digit, which leaves "79C8" after the dots out.
    const Case cases[] = {
        {"Ana's wallet address: 0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC. Receives", {"0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC"}},
        {"to 0x7099…79C8 and 0XFF", {"0x7099", "0XFF"}},
        {"0x1", {"0x1"}},
        {"3x4 is 12, 10x0 and 0x", {}},
        {"a0x12 (0xab)", {"0xab"}},
        {"", {}},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        QTextCharFormat base;
        // Italic stands in for the line's own format, so a range that dropped the base would show
        // up.
        base.setFontItalic(true);
        const auto ranges = message_line::wordRanges(text, 0, int(text.size()), base);
        QStringList typed;
        // Where the next range has to start; a gap or an overlap between two ranges breaks the
        // check below.
        int next = 0;
        for (const auto &r : ranges) {
            EXPECT_EQ(r.start, next) << c.text << ": the ranges cover the words once, in order";
            next = r.start + r.length;
            EXPECT_TRUE(r.format.fontItalic()) << c.text;
            if (r.format.fontStyleStrategy() & QFont::PreferNoShaping)
                typed << text.mid(r.start, r.length);
        }
        EXPECT_EQ(next, int(text.size())) << c.text;
        EXPECT_EQ(typed, c.typed) << c.text;
    }
    // Only the words given are looked at.
    const QString text = QStringLiteral("0x12 0x34");
    // The starts that come back count from the beginning of the text, not from the 5 given here.
    const auto tail = message_line::wordRanges(text, 5, 4, {});
    ASSERT_EQ(tail.size(), 1);
    EXPECT_EQ(tail[0].start, 5);
    EXPECT_EQ(tail[0].length, 4);
}

// With Inter, whose contextual forms turn an "x" between figures into a
// times sign, the laid-out address still draws the font's own "x".
TEST(MessageLineRules, InterDrawsTheXOfAnAddress) {
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(14);
    // Qt quietly puts another font in place of a missing one, so the family really in use has to
    // be compared.
    if (QFontInfo(font).family() != QStringLiteral("Inter"))
        GTEST_SKIP() << "Inter is not installed";
    const QString text = QStringLiteral("address: 0x3C44CdDd");
    // How many times the laid-out text draws the font's own "x".
    const auto plainXs = [&](const QList<QTextLayout::FormatRange> &ranges) {
        QTextLayout layout(text, font);
        layout.setFormats(ranges);
        layout.beginLayout();
        // No width is set, so the whole text stays on this one line.
        layout.createLine();
        layout.endLayout();
        qsizetype n = 0;
        // Glyph numbers belong to a font, so the plain "x" is looked up again in the font of each
        // run.
        for (const QGlyphRun &run : layout.glyphRuns())
            n += run.glyphIndexes().count(run.rawFont().glyphIndexesForString(QStringLiteral("x")).value(0));
        return n;
    };
    // The text has a single "x", inside the address. Finding none without the special ranges
    // proves that the font swaps it; otherwise the 1 expected below would prove nothing.
    ASSERT_EQ(plainXs({{0, int(text.size()), QTextCharFormat()}}), 0)
        << "the font's contextual form is what this guards against";
    EXPECT_EQ(plainXs(message_line::wordRanges(text, 0, int(text.size()), {})), 1);
}

// A text font that holds an outline of an emoji (DejaVu Sans does) still
// leaves the emoji to the colour font: the drawn line has its yellow.
TEST(MessageLineRules, EmojiDrawInColourOverATextFontsOutline) {
    QFont font(QStringLiteral("DejaVu Sans"));
    if (QFontInfo(font).family() != QStringLiteral("DejaVu Sans") ||
        QFontInfo(QFont(QStringLiteral("Noto Color Emoji"))).family() != QStringLiteral("Noto Color Emoji"))
        GTEST_SKIP() << "DejaVu Sans or Noto Color Emoji is not installed";
    brisomar::testing::Themed ui;
    MessageLineFields f;
    f.name = QStringLiteral("Mo");
    f.text = QStringLiteral("\U0001F600 \U0001F600");
    auto *line = ui.add(new MessageLine(f));
    line->setFont(font);
    ui.show();
    const QImage shot = line->grab().toImage();
    int coloured = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            // Black, white and grey have no saturation, so only clearly coloured pixels are
            // counted.
            const QColor c = shot.pixelColor(x, y);
            coloured += c.hsvSaturation() > 120 && c.value() > 120 ? 1 : 0;
        }
    EXPECT_GT(coloured, 20) << "the emoji are drawn as outlines";
}

TEST(MessageLineRules, TheReactionsPill) {
    struct Case {
        QStringList reactions;
        const char *shown;
        const char *label;
    };
    // The pill shows each emoji once and four at the most, while the label names them all. The
    // total follows in the first row, where 3 reactions share 2 emoji, but not in the second,
    // where all five differ.
    const Case cases[] = {
        {{"❤️", "❤️", "👍"}, "❤️ 👍 3", "3 reactions: ❤️ 👍"},
        {{"😂", "👍", "❤️", "🎉", "🔥"}, "😂 👍 ❤️ 🎉", "5 reactions: 😂 👍 ❤️ 🎉 🔥"},
        {{"👍"}, "👍", "1 reaction: 👍"},
    };
    for (const Case &c : cases) {
        const auto pill = message_line::reactionPill(c.reactions);
        ASSERT_TRUE(pill);
        EXPECT_EQ(pill->shown.toStdString(), c.shown);
        EXPECT_EQ(pill->label.toStdString(), c.label);
    }
    // Without reactions there is no pill at all, rather than an empty one.
    EXPECT_FALSE(message_line::reactionPill({}));
}

TEST(MessageLineTaps, HiddenRevealsFailedRetriesOthersDoNothing) {
    brisomar::testing::Themed ui;
    int revealed = 0, retried = 0, reacted = 0;
    QList<QRect> menus;
    MessageLineFields hidden;
    hidden.name = QStringLiteral("Maya");
    hidden.text = QStringLiteral("the code is 4711");
    hidden.hidden = true;
    hidden.onReveal = [&] { ++revealed; };
    auto *a = ui.add(new MessageLine(hidden));
    MessageLineFields failed;
    failed.name = QStringLiteral("You");
    failed.mine = true;
    failed.text = QStringLiteral("late!");
    failed.failed = true;
    failed.status = QStringLiteral("Not sent");
    failed.onRetry = [&] { ++retried; };
    failed.reactions = {QStringLiteral("❤️")};
    failed.onReactions = [&] { ++reacted; };
    auto *b = ui.add(new MessageLine(failed));
    MessageLineFields plain;
    plain.name = QStringLiteral("Maya");
    plain.onMenu = [&](QRect r) { menus << r; };
    auto *c = ui.add(new MessageLine(plain));
    ui.show();
    // The label must not read out the hidden words.
    EXPECT_EQ(a->accessibleName().toStdString(), "Maya: hidden message, tap to reveal");
    EXPECT_EQ(c->shownText().toStdString(), "Maya:") << "an empty text: the name and a colon";
    QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(20, 8));
    EXPECT_EQ(revealed, 1);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(20, 8));
    EXPECT_EQ(retried, 1);
    // The pill lies inside a line that retries when tapped, so its tap must not reach the line as
    // well: retried stays at 1.
    QTest::mouseClick(b, Qt::LeftButton, {}, b->pillRect().center());
    EXPECT_EQ(reacted, 1);
    EXPECT_EQ(retried, 1);
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(20, 8));
    QTest::mouseClick(a, Qt::RightButton, {}, QPoint(20, 8));
    // Covers two clicks: the left one on a line that has onMenu, and the right one on a line that
    // hasn't.
    EXPECT_TRUE(menus.isEmpty()) << "no menu without onMenu";
    QTest::mouseClick(c, Qt::RightButton, {}, QPoint(20, 8));
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0].size(), c->size());
    // The status of a failed message isn't part of the line's own words.
    EXPECT_FALSE(b->shownText().contains(QStringLiteral("Not sent")));
}

// A writer's plate stands at the line's start in place of the bold name;
// the words run on after it, and the line is still read as name and words.
TEST(MessageLinePlates, APlatedNameStartsTheLineAndKeepsItsWords) {
    struct Case {
        const char *plate;
        bool plated;
        bool rtl;
    };
    // An unknown plate and an empty one both fall back to the plain name.
    const Case cases[] = {{"rocket", true, false}, {"rocket", true, true}, {"brackets", true, false},
                          {"no-such-plate", false, false}, {"", false, false}};
    for (const Case &c : cases) {
        brisomar::testing::Themed ui;
        if (c.rtl)
            ui.window.setLayoutDirection(Qt::RightToLeft);
        MessageLineFields f;
        f.name = QStringLiteral("Ann");
        f.text = QStringLiteral("who brings the tent?");
        f.status = QStringLiteral("12:00");
        f.plate = QString::fromUtf8(c.plate);
        f.nameTag = [](const QString &name, const QString &plate, const QFont &font, const QColor &ink) -> QWidget * {
            return plates::plateTagOrNone(name, plate, font, ink);
        };
        auto *line = ui.add(new MessageLine(f));
        ui.show();
        // Expected in every row, so a plate must not change what is read aloud.
        EXPECT_EQ(line->accessibleName().toStdString(), "Ann: who brings the tent?  12:00") << c.plate;
        // The cast gives null for a null plate too, so the rows without one need no check of their
        // own.
        auto *tag = qobject_cast<plates::NameTag *>(line->namePlate());
        ASSERT_EQ(tag != nullptr, c.plated) << c.plate;
        if (!tag)
            continue;
        EXPECT_EQ(tag->name(), QStringLiteral("Ann"));
        EXPECT_TRUE(tag->isVisible());
        EXPECT_TRUE(line->rect().contains(tag->geometry())) << c.plate;
        // The line has to grow when the plate is taller than its words.
        EXPECT_GE(line->height(), tag->height());
        // At the start edge: 8 px in from the left, or from the right.
        if (c.rtl)
            EXPECT_EQ(tag->geometry().right() + 1, line->width() - 8);
        else
            EXPECT_EQ(tag->x(), 8);
        // Taken off again when the writer wears nothing.
        f.plate.clear();
        // nameTag is still set, so the empty plate alone must make the line drop its tag.
        line->setFields(f);
        EXPECT_EQ(line->namePlate(), nullptr);
    }
}

} // namespace
} // namespace quorvel::conversation
