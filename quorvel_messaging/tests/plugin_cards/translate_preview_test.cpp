/*
 * Checks the preview of a translated message at two levels. The first test sets fields on a sample
 * view and compares the texts derived from it, without building a widget. The second puts the real
 * widget in a themed window, shows it, and then reads sizes, accessible names and painted pixels,
 * since layout must run before those values mean anything. The sample content links the two: the
 * Spanish sentence in the table comes back in the accessible names of the widgets.
 */
#include "quorvel_messaging/plugin_cards/translate_preview.h"

#include "brisomar/tests/controls/controls_fixture.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::plugin_cards;

namespace {

// Starts from the sample view and changes just the three states under test, so the expected
// sentences in the table depend on the wording of the sample.
ShownView previewViewWith(bool flipped, bool original, bool busy)
{
    ShownView v = TranslatePreview::sample();
    v.flipped = flipped;
    if (!original)
        v.shown.original.clear();
    v.shown.busy = busy;
    return v;
}

} // namespace

TEST(TranslatePreview, TheViewsWordsAsShownAndFlipped)
{
    const QString english = QStringLiteral("Are you still coming to dinner on Saturday?");
    const QString spanish = QStringLiteral("¿Sigues viniendo a la cena del sábado?");
    const struct {
        bool flipped, original, busy;
        QString bubble;
        std::optional<QString> card;
        QString heading, word, line;
        bool swaps;
    } cases[] = {
        {false, true, false, english, spanish, "Translated from Spanish", "Show original",
         spanish + "  (translated from Spanish)", true},
        {true, true, false, spanish, english, "English translation", "Swap back", english + "  (translation)", true},
        // Without the words as they came: nothing to offer or copy.
        {false, false, false, english, std::nullopt, "Translated from Spanish", "Show original",
         "(translated from Spanish)", false},
        // Being made: no swap while busy, but the words are there.
        {false, true, true, english, spanish, "Translated from Spanish", "Show original",
         spanish + "  (translated from Spanish)", false},
    };
    for (const auto &c : cases) {
        const ShownView v = previewViewWith(c.flipped, c.original, c.busy);
        // The expected line is also the label printed when a check in this row fails.
        const std::string at = c.line.toStdString();
        EXPECT_EQ(v.bubble().toStdString(), c.bubble.toStdString()) << at;
        EXPECT_EQ(v.card(), c.card) << at;
        EXPECT_EQ(v.heading().toStdString(), c.heading.toStdString()) << at;
        EXPECT_EQ(v.word().toStdString(), c.word.toStdString()) << at;
        EXPECT_EQ(OriginalLine::words(v).toStdString(), at);
        EXPECT_EQ(v.canSwap(), c.swaps) << at;
    }
    // A null string must come back as an empty one, and lowering must reach beyond ASCII.
    EXPECT_EQ(OriginalLine::lower(QString()), u"");
    EXPECT_EQ(OriginalLine::lower(QStringLiteral("É")), u"é");
    EXPECT_EQ(TranslatePreview::sample().key, u"preview");
}

TEST(TranslatePreview, ACardAndABubbleFromTheStartSideOrTheDialupLine)
{
    for (const bool rtl : {false, true}) {
        brisomar::testing::Themed desk;
        auto *preview = desk.add(new TranslatePreview(QColor(0x2f7de1)));
        desk.column->addStretch(1);
        if (rtl)
            desk.window.setLayoutDirection(Qt::RightToLeft);
        desk.show();
        // Read after show(), when the layout has given the preview its width; the limits below are
        // computed from it.
        const int w = preview->width();
        ASSERT_GT(w, 200);
        auto *card = preview->findChild<OriginalCard *>();
        ASSERT_TRUE(card);
        EXPECT_FALSE(preview->findChild<OriginalLine *>());
        // At most 0.86 of the width, and it does not react to touches.
        EXPECT_LE(card->width(), int(std::ceil(0.86 * w)));
        EXPECT_GT(card->height(), 0);
        EXPECT_TRUE(preview->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_EQ(card->accessibleName(),
                  u"Translated from Spanish: ¿Sigues viniendo a la cena del sábado?");
        // QRect::right() is x + width - 1, so a card flush with the right edge of a 410 wide
        // preview ends at 409.
        if (rtl)
            EXPECT_EQ(card->geometry().right(), w - 1);
        else
            EXPECT_EQ(card->x(), 0);
        // The bubble stands under the card: the preview is taller than it.
        EXPECT_GT(preview->height(), card->height() + 20);
        EXPECT_EQ(preview->height(), preview->heightForWidth(w));
        // The ink reaches no further than 0.86 of the width from the start side.
        const QImage shot = preview->grab().toImage();
        const auto span = brisomar::testing::inkSpan(shot);
        ASSERT_TRUE(span);
        // The grabbed image is in device pixels, so the limit is scaled as well. With w = 410 and
        // a ratio of 2, 0.86 * 410 * 2 = 705.2 rounds up to 706, and one spare pixel makes 707.
        const int far = int(std::ceil(0.86 * w * shot.devicePixelRatio())) + 1;
        if (rtl)
            EXPECT_GE(span->first, shot.width() - far);
        else
            EXPECT_LE(span->second, far);
    }

    brisomar::testing::Themed dialup(QStringLiteral("light"), 1, false, QStringLiteral("dialup"));
    auto *preview = dialup.add(new TranslatePreview(QColor(0x2f7de1)));
    dialup.column->addStretch(1);
    dialup.show();
    EXPECT_FALSE(preview->findChild<OriginalCard *>());
    // In this style the original is a plain line under the bubble, so the card must be missing and
    // the line present.
    auto *line = preview->findChild<OriginalLine *>();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->accessibleName(), u"¿Sigues viniendo a la cena del sábado?  (translated from Spanish)");
    EXPECT_GT(line->y(), 0);
    // bottom() + 1 is y + height, so the preview ends exactly where the line does, with no space
    // below.
    EXPECT_EQ(preview->height(), line->geometry().bottom() + 1);
}
