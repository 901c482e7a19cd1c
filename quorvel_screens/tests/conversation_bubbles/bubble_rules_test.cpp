// The bubble's rules: its words, corners, part views, big emoji, the pill
// of a message with nothing to show, delivery marks, reactions and the
// shapes pictures wait in.

#include "quorvel_screens/conversation/bubbles/bubble_look.h"
#include "quorvel_screens/conversation/bubbles/picture_shapes.h"
#include "quorvel_screens/conversation/bubbles/skeleton_chat.h"

#include <gtest/gtest.h>

namespace quorvel::conversation::bubbles {
namespace {

// Checks the rules that turn a message into what its bubble shows, mostly by running tables of
// cases whose streamed text names the row that failed. Most tests start from one plain incoming
// text message and change only the field under test. What wordsOf returns is handed on to
// bigEmojiRem, so one reading of the body decides both the words and the emoji size. The picture
// memory is tested as one long sequence, where each step relies on the entries kept before it.
Message textOf(const QString &body, bool outgoing = false) {
    Message m;
    m.id = 7;
    m.kind = QStringLiteral("sms");
    m.body = body;
    m.outgoing = outgoing;
    return m;
}

TEST(BubbleWordsRule, UndecryptableWinsOverTranslationAndReply) {
    // The body quotes and a translation is passed as well, so both lower sources compete with the
    // notice; a plain body would not show the order.
    Message m = textOf(QStringLiteral("> earlier\nthe reply"));
    m.notice = QStringLiteral("undecryptable");
    const BubbleWords w = wordsOf(m, QStringLiteral("a translation"));
    EXPECT_TRUE(w.undecryptable);
    EXPECT_FALSE(w.reply);
    EXPECT_EQ(w.shown.toStdString(), "Encrypted message that can't be opened on this phone");
}

TEST(BubbleWordsRule, TranslationThenReplyThenBodyWithoutTheEffectPhrase) {
    // The line after "> " becomes the quote without its marker, and the rest becomes the shown
    // words.
    const Message reply = textOf(QStringLiteral("> where?\nat the pier"));
    EXPECT_EQ(wordsOf(reply).shown.toStdString(), "at the pier");
    // Stops here when there is no reply, because the next line dereferences it.
    ASSERT_TRUE(wordsOf(reply).reply);
    EXPECT_EQ(wordsOf(reply).reply->quote.toStdString(), "where?");
    EXPECT_EQ(wordsOf(reply, QStringLiteral("am Pier")).shown.toStdString(), "am Pier");
    // The phrase is cut together with the space before it, and comes back as the effect.
    const BubbleWords ink = wordsOf(textOf(QStringLiteral("secret (sent with Invisible Ink)")));
    EXPECT_EQ(ink.shown.toStdString(), "secret");
    EXPECT_EQ(ink.effect, effects::BubbleEffect::invisibleInk);
}

TEST(BubbleCornersRule, TheMiddleOfARunIsSmallOnTheFarSide) {
    struct Case {
        bool outgoing, starts, ends;
        // In the order top start, top end, bottom end, bottom start.
        Corners want;
    };
    // Incoming bubbles shrink start corners, outgoing ones end corners, and only towards a
    // neighbour in the run: the top one when starts is false, the bottom one when ends is false.
    // The last row starts a run without ending it, so only its bottom end is 4.
    const Case cases[] = {
        {false, true, false, {16, 16, 16, 4}},  // first incoming: top start large
        {false, false, false, {4, 16, 16, 4}},  // middle incoming: both start corners small
        {false, false, true, {4, 16, 16, 16}},  // last incoming
        {true, true, true, {16, 16, 16, 16}},   // alone
        {true, false, false, {16, 4, 4, 16}},   // middle outgoing: both end corners small
        {true, true, false, {16, 16, 4, 16}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cornersOf(c.outgoing, c.starts, c.ends, 16, 4), c.want)
            << c.outgoing << c.starts << c.ends;
}

TEST(BubblePartsRule, EachPartFindsItsView) {
    struct Case {
        const char *type;
        const char *name;
        PartView want;
    };
    // The sticker row is image/png too, so its name has to count before its type. With an empty or
    // general type the file extension decides, and what fits no view becomes a pill.
    const Case cases[] = {
        {"image/png", "parts/quorvel-sticker-cat.png", PartView::sticker},
        {"image/jpeg", "IMG_1.jpg", PartView::picture},
        {"application/octet-stream", "photo.png", PartView::picture},
        {"", "photo.webp", PartView::picture},
        {"video/mp4", "clip.mp4", PartView::video},
        {"audio/ogg", "note.ogg", PartView::voice},
        {"text/x-vcard", "Ann.vcf", PartView::pill},
        {"application/octet-stream", "run.exe", PartView::pill},
    };
    for (const Case &c : cases) {
        Attachment a;
        a.type = QString::fromUtf8(c.type);
        a.name = QString::fromUtf8(c.name);
        EXPECT_EQ(partViewOf(a), c.want) << c.type << " " << c.name;
    }
}

TEST(BubbleBigEmojiRule, OneToThreeEmojiGoWithoutABox) {
    struct Case {
        const char *body;
        bool on;
        double want;
    };
    // One emoji gives 5, two or three give 4, and 0 leaves the message in its box. The spaces
    // around the thumb are ignored, while a single word beside an emoji is enough for 0.
    const Case cases[] = {
        {"❤️", true, 5},       {" 👍 ", true, 5},        {"👍👍", true, 4}, {"😂😂😂", true, 4},
        {"😂😂😂😂", true, 0}, {"❤️", false, 0},         {"hi 👍", true, 0}, {"", true, 0},
    };
    for (const Case &c : cases) {
        const Message m = textOf(QString::fromUtf8(c.body));
        EXPECT_EQ(bigEmojiRem(m, wordsOf(m), c.on), c.want) << c.body;
    }
    // An attachment beside the emoji rules out the big size, though the words alone would get 5.
    Message withPart = textOf(QStringLiteral("❤️"));
    withPart.parts << Attachment{1, QStringLiteral("image/png"), QStringLiteral("a.png")};
    EXPECT_EQ(bigEmojiRem(withPart, wordsOf(withPart), true), 0);
    // The body is still a lone emoji, but the notice replaces the words shown, so the body must
    // not decide by itself.
    Message locked = textOf(QStringLiteral("❤️"));
    locked.notice = QStringLiteral("undecryptable");
    EXPECT_EQ(bigEmojiRem(locked, wordsOf(locked), true), 0);
}

TEST(BubbleMissingRule, WordsOfAMessageWithNothingToShow) {
    EXPECT_EQ(missingWords(textOf({}, true)).toStdString(), "Picture or file, not kept on this phone");
    EXPECT_EQ(missingWords(textOf({}, false)).toStdString(), "Attachment");
    // A stated kind of content goes before the general words and opens the sentence.
    Message m = textOf({});
    m.missing = QStringLiteral("A voice message");
    EXPECT_EQ(missingWords(m).toStdString(), "A voice message: open it in Google Messages to see it");
}

TEST(BubbleMarkRule, DeliveryMarksByState) {
    struct Case {
        const char *state;
        bool outgoing;
        DeliveryMark want;
    };
    // Delivered and read share one mark and differ only in the accent checked below. An incoming
    // message has no mark, even when its state is read.
    const Case cases[] = {
        {"sending", true, DeliveryMark::clock},     {"waiting", true, DeliveryMark::clock},
        {"delivered", true, DeliveryMark::doubleCheck}, {"read", true, DeliveryMark::doubleCheck},
        {"sent", true, DeliveryMark::check},        {"failed", true, DeliveryMark::none},
        {"read", false, DeliveryMark::none},
    };
    for (const Case &c : cases) {
        Message m = textOf(QStringLiteral("x"), c.outgoing);
        m.state = QString::fromUtf8(c.state);
        EXPECT_EQ(deliveryMarkOf(m), c.want) << c.state;
    }
    Message read = textOf(QStringLiteral("x"), true);
    read.state = QStringLiteral("read");
    EXPECT_TRUE(markIsAccent(read));
    read.state = QStringLiteral("delivered");
    EXPECT_FALSE(markIsAccent(read));
}

TEST(BubbleReactionsRule, FoldedInFirstOrderUnnamedCountedNotListed) {
    const QList<Reaction> r = {{QStringLiteral("❤️"), QStringLiteral("+1555"), {}},
                               {QStringLiteral("👍"), QStringLiteral("?"), {}},
                               {QStringLiteral("❤️"), QString(), {}}};
    // An empty sender is this phone's own user. The "?" sender gets no name, so that reaction
    // still counts but lists nobody.
    const auto nameOf = [](const QString &from) -> std::optional<QString> {
        if (from == u"+1555")
            return QStringLiteral("Ann");
        if (from.isEmpty())
            return QStringLiteral("You");
        return std::nullopt;
    };
    const QList<ReactionFold> folds = foldReactions(r, nameOf);
    ASSERT_EQ(folds.size(), 2);
    EXPECT_EQ(folds[0], (ReactionFold{QStringLiteral("❤️"), 2, {QStringLiteral("Ann"), QStringLiteral("You")}}));
    EXPECT_EQ(folds[1], (ReactionFold{QStringLiteral("👍"), 1, {}}));
    // The number adds up the folds, 2 + 1 = 3, while each emoji is written once.
    EXPECT_EQ(reactionsLabel(folds).toStdString(), "3 reactions: ❤️ 👍");
    EXPECT_EQ(reactionsLabel(foldReactions({r[1]})).toStdString(), "1 reaction: 👍");
}

TEST(PictureShapesMemory, KeepsTheNewest400) {
    PictureShapes shapes;
    // Never seen: a square of 0.7 × the width.
    EXPECT_EQ(shapes.room(1, 200), QSizeF(140, 140));
    shapes.keep(1, QSizeF(200, 100), 200);
    // The picture filled the 200 wide room at half that height, so in a 300 wide room it takes 300
    // by 150.
    EXPECT_EQ(shapes.room(1, 300), QSizeF(300, 150));
    // Nothing kept for an empty side or width.
    shapes.keep(2, QSizeF(0, 100), 200);
    shapes.keep(3, QSizeF(100, 100), 0);
    EXPECT_FALSE(shapes.shapeOf(2));
    EXPECT_FALSE(shapes.shapeOf(3));
    // These 399 ids and the 1 kept above make exactly 400, so nothing is dropped yet.
    for (qint64 id = 2; id <= 400; ++id)
        shapes.keep(id, QSizeF(100, 100), 100);
    EXPECT_EQ(shapes.size(), 400);
    // Keeping 1 again makes it the newest; the 401st drops the oldest (2).
    shapes.keep(1, QSizeF(100, 50), 100);
    shapes.keep(401, QSizeF(100, 100), 100);
    EXPECT_EQ(shapes.size(), 400);
    EXPECT_FALSE(shapes.shapeOf(2));
    // Had the second keep left 1 in its old place, 1 would have gone instead of 2.
    EXPECT_TRUE(shapes.shapeOf(1));
    EXPECT_TRUE(shapes.shapeOf(3));
}

} // namespace
} // namespace quorvel::conversation::bubbles

namespace quorvel::conversation::bubbles {
namespace {

TEST(SkeletonChatCycles, TwelvePlaceholdersShowTheSidesOnceThe13thRepeatsTheFirst) {
    const bool sides[] = {false, true, true, false, false, true, false, false, true, false, true, false};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(skeleton_chat::bubbleAt(i).outgoing, sides[i]) << i;
    // The 13th takes the first's side and lines; widths run on a cycle of 8.
    EXPECT_EQ(skeleton_chat::bubbleAt(12).outgoing, skeleton_chat::bubbleAt(0).outgoing);
    EXPECT_EQ(skeleton_chat::bubbleAt(12).lines, skeleton_chat::bubbleAt(0).lines);
    // The 13th reads width slot (12 + 2) % 8 = 6, the same 0.48 that bubble 4 starts from below;
    // having one line, it adds no 0.12.
    EXPECT_DOUBLE_EQ(skeleton_chat::bubbleAt(12).share, 0.48);
    // Widths: the share two ahead in its cycle, wider for two lines or more, kept in 0.2..0.78.
    EXPECT_DOUBLE_EQ(skeleton_chat::bubbleAt(0).share, 0.64);
    EXPECT_DOUBLE_EQ(skeleton_chat::bubbleAt(2).share, 0.58 + 0.12);
    EXPECT_DOUBLE_EQ(skeleton_chat::bubbleAt(4).share, 0.48 + 0.12);
    EXPECT_DOUBLE_EQ(skeleton_chat::bubbleAt(4).height, 18 * 3 + 20);
    // Placeholders count upwards from the bottom, so the one below i is i - 1. Nothing lies below
    // 0, and 3 rests on 2, which is on the other side; that 3 and 4 share a side doesn't matter.
    EXPECT_FALSE(skeleton_chat::tightBelow(0));
    EXPECT_TRUE(skeleton_chat::tightBelow(2));  // 1 and 2 are both outgoing
    EXPECT_FALSE(skeleton_chat::tightBelow(3));
    const skeleton_chat::FlatBone f = skeleton_chat::flatAt(2);
    EXPECT_DOUBLE_EQ(f.nameWidth, 0.44 * 80 + 70);
    ASSERT_EQ(f.lineShares.size(), 2u);
    // The sum is 0.47, so the cap of 1 doesn't come into play here.
    EXPECT_DOUBLE_EQ(f.lineShares[1], std::min(1.0, 0.32 + 0.15));
}

} // namespace
} // namespace quorvel::conversation::bubbles
