/*
 * Checks the translated-message view in three steps: the words it yields for each state, the
 * preview widget's layout, and the card and line widgets reacting to input. A view starts from the
 * preview's sample and is varied by three flags: flipped, with or without the original, and busy.
 * Swapping needs the original and must not be busy. For the input tests a rig places one widget
 * under a toast host, counts its flips and seeds the clipboard, so that doing nothing can be told
 * apart from copying.
 */
#include "quorvel_screens/plugins/cards/translate_preview.h"

#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::plugin_cards;

namespace {

// Flipped belongs to the view, while the original and the busy state belong to the message inside
// it. Clearing the original is how a message without its first wording is represented.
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
    // Flipping exchanges the two wordings: unflipped, the bubble holds the English and the card
    // the Spanish; flipped, it is the other way round.
    const struct {
        bool flipped, original, busy;
        QString bubble;
        // No value means there is no card text at all, which happens when the original wording is
        // missing.
        std::optional<QString> card;
        QString heading, word, line;
        // True only when the original exists and the view is not busy, so the first two cases swap
        // and the last two do not.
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
        // The expected line text also serves as the label on failures, and is itself compared
        // further down.
        const std::string at = c.line.toStdString();
        EXPECT_EQ(v.bubble().toStdString(), c.bubble.toStdString()) << at;
        EXPECT_EQ(v.card(), c.card) << at;
        EXPECT_EQ(v.heading().toStdString(), c.heading.toStdString()) << at;
        EXPECT_EQ(v.word().toStdString(), c.word.toStdString()) << at;
        EXPECT_EQ(OriginalLine::words(v).toStdString(), at);
        EXPECT_EQ(v.canSwap(), c.swaps) << at;
    }
    // An empty word has no first letter to change and comes back empty. The next check shows that
    // accented letters are lowered as well.
    EXPECT_EQ(OriginalLine::lower(QString()), u"");
    EXPECT_EQ(OriginalLine::lower(QStringLiteral("É")), u"é");
    EXPECT_EQ(TranslatePreview::sample().key, u"preview");
}

TEST(TranslatePreview, ACardAndABubbleFromTheStartSideOrTheDialupLine)
{
    for (const bool rtl : {false, true}) {
        brisomar::testing::Themed desk;
        auto *preview = desk.add(new TranslatePreview(QColor(0x2f7de1)));
        // The stretch takes the spare height, so the preview keeps the height it asks for, which
        // is compared below.
        desk.column->addStretch(1);
        if (rtl)
            desk.window.setLayoutDirection(Qt::RightToLeft);
        desk.show();
        const int w = preview->width();
        // A preview that had not been laid out would make the width limits below meaningless.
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
        // The card hugs the side where reading starts. The right edge of a rectangle is its last
        // column inside, hence w - 1.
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
        // The limit is in the image's own pixels, so it is scaled by the device pixel ratio, with
        // one more for rounding. For a width of 401 at ratio 1 it is 346, and from right to left
        // the ink may then start no earlier than column 55.
        const int far = int(std::ceil(0.86 * w * shot.devicePixelRatio())) + 1;
        if (rtl)
            EXPECT_GE(span->first, shot.width() - far);
        else
            EXPECT_LE(span->second, far);
    }

    // Under this preset the original is shown as a line below the bubble instead of a card above
    // it.
    brisomar::testing::Themed dialup(QStringLiteral("light"), 1, false, QStringLiteral("dialup"));
    auto *preview = dialup.add(new TranslatePreview(QColor(0x2f7de1)));
    dialup.column->addStretch(1);
    dialup.show();
    EXPECT_FALSE(preview->findChild<OriginalCard *>());
    auto *line = preview->findChild<OriginalLine *>();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->accessibleName(), u"¿Sigues viniendo a la cena del sábado?  (translated from Spanish)");
    EXPECT_GT(line->y(), 0);
    // The bottom of a rectangle is its last row inside, so one more gives the full height: nothing
    // is laid out beneath the line.
    EXPECT_EQ(preview->height(), line->geometry().bottom() + 1);
}

// A card or a line under a toast host, given a flip that counts.
struct ShownActRig {
    explicit ShownActRig(const QString &preset = {}) : desk(QStringLiteral("light"), 1, false, preset)
    {
        // The holder is wrapped by the toast host, so widgets added to its column sit inside the
        // host and their toasts can be read from it.
        holder = new QWidget;
        column = new QVBoxLayout(holder);
        toasts = desk.add(new brisomar::BrisomarToastProvider(holder));
        desk.column->addStretch(1);
    }
    // Returns the widget in its own type, so a test can create and place it in one expression and
    // still call its own methods.
    template <typename W>
    W *put(W *w)
    {
        column->addWidget(w);
        // The callback keeps the rig's address, so the rig must live as long as the widget can
        // flip.
        w->setOnFlip([this] { ++flips; });
        desk.show();
        // The clipboard is shared by the whole program, so a known text is set each time; finding
        // it unchanged means that nothing was copied.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        return w;
    }
    QString told() const { return toasts->current() ? toasts->current()->message : QString(); }
    QString clip() const { return QGuiApplication::clipboard()->text(); }

    brisomar::testing::Themed desk;
    QWidget *holder = nullptr;
    QVBoxLayout *column = nullptr;
    brisomar::BrisomarToastProvider *toasts = nullptr;
    int flips = 0;
};

TEST(TranslatePreview, ACardFlipsByTapOrKeysAndCopiesTheOtherWordingOnlyWhileItCanSwap)
{
    const QString english = QStringLiteral("Are you still coming to dinner on Saturday?");
    const QString spanish = QStringLiteral("¿Sigues viniendo a la cena del sábado?");
    // The copied text is the wording on the card, not the one in the bubble, so it changes with
    // the flip. Without the original, or while busy, the card neither flips nor copies.
    const struct {
        bool flipped, original, busy;
        bool reacts;
        QString copied;
    } cases[] = {
        {false, true, false, true, spanish},
        {true, true, false, true, english}, // flipped: the translation is the card's
        {false, false, false, false, {}},   // nothing as it came: no swap, no copy
        {false, true, true, false, {}},     // being made: no action at all
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.flipped << c.original << c.busy);
        ShownActRig rig;
        auto *card = rig.put(new OriginalCard(previewViewWith(c.flipped, c.original, c.busy), 400, false, 1,
                                              QColor(0x2f7de1)));
        EXPECT_EQ(card->reacts(), c.reacts);
        EXPECT_EQ(card->focusPolicy(), c.reacts ? Qt::TabFocus : Qt::NoFocus);
        // Only a card that can flip is a button with its swap word.
        EXPECT_EQ(card->accessibleDescription(), c.reacts ? previewViewWith(c.flipped, true, false).word() : QString());
        const QPoint mid(card->width() / 2, card->height() / 2);
        QTest::mouseClick(card, Qt::LeftButton, {}, mid);
        // The context menu event is sent directly and stands for a copy, so it must not add to the
        // flips.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, mid, card->mapToGlobal(mid));
        QApplication::sendEvent(card, &menu);
        // Keys are handled with the card focused; a card that does not react gets the same keys,
        // to show that they are ignored.
        card->setFocus(Qt::TabFocusReason);
        QTest::keyClick(card, Qt::Key_Return);
        QTest::keyClick(card, Qt::Key_Space);
        // The three are the click, Return and Space.
        EXPECT_EQ(rig.flips, c.reacts ? 3 : 0);
        EXPECT_EQ(rig.clip(), c.reacts ? c.copied : QStringLiteral("before"));
        EXPECT_EQ(rig.told(), c.reacts ? QStringLiteral("Copied") : QString());
    }
}

TEST(TranslatePreview, ACardHeldCopiesInsteadOfFlippingAndFadesWhilePressed)
{
    ShownActRig rig;
    auto *card = rig.put(new OriginalCard(previewViewWith(false, true, false), 400, false, 1, QColor(0x2f7de1)));
    const QPoint mid(card->width() / 2, card->height() / 2);
    // Pressed without letting go, so the fade and then the hold can take effect while the tests
    // below keep polling.
    QTest::mousePress(card, Qt::LeftButton, {}, mid);
    QTRY_COMPARE(card->fade(), 0.7);
    QTRY_COMPARE(rig.clip(), QStringLiteral("¿Sigues viniendo a la cena del sábado?"));
    // The hold has already copied, so this release must not count as a tap as well.
    QTest::mouseRelease(card, Qt::LeftButton, {}, mid);
    EXPECT_EQ(rig.flips, 0);
    EXPECT_EQ(rig.told(), u"Copied");
    QTRY_COMPARE(card->fade(), 1.0);
    // A press let go outside does nothing.
    QTest::mousePress(card, Qt::LeftButton, {}, mid);
    // The release is 20 past the right edge, which cancels the tap although the press began on the
    // card.
    QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(card->width() + 20, mid.y()));
    EXPECT_EQ(rig.flips, 0);
}

TEST(TranslatePreview, TheDialupLineFlipsWhileItCanSwapAndCopiesWheneverThereAreWordsBusyOrNot)
{
    const QString spanish = QStringLiteral("¿Sigues viniendo a la cena del sábado?");
    // Flipping and copying follow different rules here: a busy line cannot flip but still copies,
    // unlike the card. Only a missing original stops both.
    const struct {
        bool original, busy;
        bool flips;
        QString copied;
    } cases[] = {
        {true, false, true, spanish},
        {true, true, false, spanish}, // busy: still copies
        {false, false, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.original << c.busy);
        ShownActRig rig(QStringLiteral("dialup"));
        auto *line = rig.put(new OriginalLine(previewViewWith(false, c.original, c.busy)));
        EXPECT_EQ(line->accessibleDescription(), c.flips ? QStringLiteral("Show original") : QString());
        const QPoint at(4, line->height() / 2);
        QTest::mouseClick(line, Qt::LeftButton, {}, at);
        line->setFocus(Qt::TabFocusReason);
        // The keypad's Enter is used here, where the card test uses Return.
        QTest::keyClick(line, Qt::Key_Enter);
        // The two are the click and the key; the context menu comes afterwards and only copies.
        EXPECT_EQ(rig.flips, c.flips ? 2 : 0);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, line->mapToGlobal(at));
        QApplication::sendEvent(line, &menu);
        EXPECT_EQ(rig.clip(), c.copied.isEmpty() ? QStringLiteral("before") : c.copied);
        EXPECT_EQ(rig.told(), c.copied.isEmpty() ? QString() : QStringLiteral("Copied"));
    }
    // The preview's own sample reacts to nothing.
    ShownActRig rig(QStringLiteral("dialup"));
    // Added to the column directly and not through the rig's helper, so no flip handler is set on
    // it.
    auto *preview = new TranslatePreview(QColor(0x2f7de1));
    rig.column->addWidget(preview);
    rig.desk.show();
    auto *line = preview->findChild<OriginalLine *>();
    ASSERT_TRUE(line);
    // The line carries the same Spanish words that were copied above, yet inside the preview it
    // offers neither action and takes no focus.
    EXPECT_FALSE(line->flips() || line->copies());
    EXPECT_EQ(line->focusPolicy(), Qt::NoFocus);
}
