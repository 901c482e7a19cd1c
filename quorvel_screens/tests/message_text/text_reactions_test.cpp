/*
 * Checks reactions and corrections that travel as ordinary text messages. A sentence such as
 * "Loved" with a quote is parsed into an emoji and the quoted text, and can be written the same
 * way; quote matching then ties it to a message body. Folding does this for a whole thread:
 * reactions whose target is found leave the list and are filed under the target's key, and
 * corrections are folded onto edited messages in a similar way. The lists run from newest to
 * oldest, so a target stands after the text that refers to it.
 */
#include "quorvel_messaging/message_text/text_reactions.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

const QString kHeartEmoji = QStringLiteral("\u2764\uFE0F");

// Newest first, ids counting down so the newest has the highest id.
struct Thread {
    QList<Message> list;
    Message &add(const QString &body, bool out = false, const QString &from = QStringLiteral("+44 (20) 7946-0001")) {
        Message m;
        // The size is read before the append: the first message gets 1000, the next 999, and the
        // dates step back by a second in the same way.
        m.id = 1000 - list.size();
        m.kind = QStringLiteral("sms");
        m.body = body;
        m.outgoing = out;
        m.address = from;
        m.date = QDateTime::fromSecsSinceEpoch(1'700'000'000 - list.size());
        list.append(m);
        return list.last();
    }
};

std::string describe(const std::optional<ParsedReaction> &r) {
    if (!r)
        return "none";
    // A dash stands for a missing quote. The four values are filled in in one pass, so a percent
    // sign in a quote is not expanded again. Nothing separates the last two, hence "mediaremoved"
    // in the table.
    return QStringLiteral("%1|%2|%3%4")
        .arg(r->emoji, r->quote.value_or(QStringLiteral("-")), r->media ? QStringLiteral("media") : QString(),
             r->removed ? QStringLiteral("removed") : QString())
        .toStdString();
}

TEST(TextReactions, ParsedForms) {
    // The verb alone is not enough: a quote in quotation marks or a media word has to follow, and
    // a blank quote does not count. Where an emoji is expected, a word such as "smile" or a letter
    // fails.
    const struct {
        const char16_t *text;
        const char *parsed;
    } cases[] = {
        {u"Loved \u201CSee you at 8\u201D", "\u2764\uFE0F|See you at 8|"},
        {u"loved see you", "none"},
        {u"Laughed at an image", "\U0001F602|-|media"},
        {u"Emphasised \"x\"", "\u203C\uFE0F|x|"},
        {u"Reacted \U0001F642 to \u201Chi\u201D", "\U0001F642|hi|"},
        {u"Reacted smile to \u201Chi\u201D", "none"},
        {u"\U0001F642 to \u201Chi\u201D", "\U0001F642|hi|"},
        {u"a to \u201Chi\u201D", "none"},
        {u"Removed a heart from \u201Chi\u201D", "\u2764\uFE0F|hi|removed"},
        {u"Removed \U0001F642 from \u201Chi\u201D", "\U0001F642|hi|removed"},
        {u"Removed an exclamation mark from a photo", "\u203C\uFE0F|-|mediaremoved"},
        {u"Liked \u201C \u201D", "none"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(describe(parseReaction(QString::fromUtf16(c.text))), c.parsed) << QString::fromUtf16(c.text).toStdString();
    // The form is right but the text is too long: 6 for "Liked ", 2 quotation marks and 1,995
    // letters.
    EXPECT_EQ(describe(parseReaction(QStringLiteral("Liked \"%1\"").arg(QString(1995, u'a')))), "none"); // 2,003 units
}

TEST(TextReactions, WrittenAndSnippets) {
    Message text;
    text.body = QString(150, u'x');
    // Only the first 100 units of the body are quoted, and the ellipsis tells the reader that the
    // quote is cut.
    EXPECT_EQ(reactionText(kHeartEmoji, text, false),
              QStringLiteral("Loved \u201C") + QString(100, u'x') + QStringLiteral("\u2026\u201D"));
    Message picture;
    picture.parts = {Attachment{1, QStringLiteral("image/jpeg"), std::nullopt}};
    EXPECT_EQ(reactionText(kHeartEmoji, picture, false), QStringLiteral("Loved an image"));
    picture.parts = {Attachment{1, QStringLiteral("video/mp4"), std::nullopt}};
    EXPECT_EQ(reactionText(kHeartEmoji, picture, false), QStringLiteral("Loved a video"));
    text.body = QStringLiteral(" hi ");
    // An emoji without a verb of its own takes the general "Reacted" form. The spaces around the
    // body are trimmed off in the quote.
    EXPECT_EQ(reactionText(QStringLiteral("\U0001F642"), text, false), QStringLiteral("Reacted \U0001F642 to \u201Chi\u201D"));
    EXPECT_EQ(reactionText(kHeartEmoji, text, true), QStringLiteral("Removed a heart from \u201Chi\u201D"));
    EXPECT_EQ(reactionSnippet(QStringLiteral("Liked a photo")), QStringLiteral("Reacted \U0001F44D to a picture"));
    // Straight single quotation marks are understood when read and come out curly in the snippet.
    EXPECT_EQ(reactionSnippet(QStringLiteral("Removed a like from 'ok'")),
              QStringLiteral("Removed \U0001F44D from \u201Cok\u201D"));
    EXPECT_FALSE(reactionSnippet(QStringLiteral("hello")));
    EXPECT_EQ(correctionText(QStringLiteral("new")), QStringLiteral("Correction: new"));
}

TEST(TextReactions, LongTargetNeverSplitsACharacter) {
    // the 100th code unit is the first half of an emoji
    Message m;
    // After 99 letters there is room for one more unit, but the emoji needs two, so it is left out
    // whole and the quote ends after the letters.
    m.body = QString(99, u'a') + QStringLiteral("\U0001F642") + QString(40, u'b');
    const QString sent = reactionText(kHeartEmoji, m, false);
    EXPECT_EQ(sent, QStringLiteral("Loved \u201C") + QString(99, u'a') + QStringLiteral("\u2026\u201D"));
    for (int i = 0; i < sent.size(); ++i)
        if (sent.at(i).isHighSurrogate()) {
            EXPECT_TRUE(i + 1 < sent.size() && sent.at(i + 1).isLowSurrogate());
        }
    // the far side still finds the message from the cut quote
    EXPECT_TRUE(quoteMatches(parseReaction(sent)->quote.value(), m.body));
}

TEST(TextReactions, QuoteMatching) {
    // Letter case, repeated spaces and curly quotation marks make no difference.
    EXPECT_TRUE(quoteMatches(QStringLiteral("See  you \u201Cat\u201D 8"), QStringLiteral("see you \"at\" 8")));
    EXPECT_TRUE(quoteMatches(QStringLiteral("Let's meet tomorrow at the\u2026"), QStringLiteral("Let\u2019s meet tomorrow at the station")));
    // A quote that ends in an ellipsis or three dots matches the start of a body. Three characters
    // before it are enough; the two in the next case are not.
    EXPECT_TRUE(quoteMatches(QStringLiteral("abc..."), QStringLiteral("abcdef")));
    EXPECT_FALSE(quoteMatches(QStringLiteral("ab\u2026"), QStringLiteral("abc")));
    // An emoji is ignored as long as words remain to compare. Two different emoji on their own, as
    // in the next case, do not match.
    EXPECT_TRUE(quoteMatches(QStringLiteral("great \U0001F389"), QStringLiteral("great")));
    EXPECT_FALSE(quoteMatches(QStringLiteral("\U0001F389"), QStringLiteral("\U0001F38A")));
    EXPECT_FALSE(quoteMatches(QString(), QString()));
}

TEST(TextReactions, FoldedOntoTheirMessages) {
    Thread t;
    // newest first
    t.add(QStringLiteral("Removed a heart from \u201Chi\u201D"), false, QStringLiteral("(020) 7946-0001"));
    t.add(QStringLiteral("Reacted \U0001F642 to \u201Chi\u201D"), false);
    t.add(QStringLiteral("Loved \u201Chi\u201D"), false);
    t.add(QStringLiteral("Laughed at an image"), true);
    t.add(QStringLiteral("Liked \u201Cnobody said this\u201D"));
    Message &photo = t.add(QString());
    photo.parts = {Attachment{3, QStringLiteral("image/png"), std::nullopt}};
    photo.reactions = {QStringLiteral("\U0001F525"), QStringLiteral("\U0001F525")};
    t.add(QStringLiteral("HI"), true);
    t.add(QStringLiteral("hi"));
    // Index 6 is "HI", the newer of the two bodies that fit the quote. It receives the reactions,
    // and the older "hi" gets none.
    const QString hiKey = t.list[6].key();

    const Folded f = foldReactions(t.list);
    QStringList kept;
    for (const Message &m : f.messages)
        kept << m.body;
    // Four of the eight messages are folded away. The "Liked" text has no target, so it stays in
    // the list as a message.
    EXPECT_EQ(kept, (QStringList{QStringLiteral("Liked \u201Cnobody said this\u201D"), QString(), QStringLiteral("HI"),
                                 QStringLiteral("hi")}));
    // the heart from +44 (20) 7946-0001 is taken back by "(020) 7946-0001"; the smile stays
    ASSERT_EQ(f.reactions.value(hiKey).size(), 1);
    EXPECT_EQ(f.reactions.value(hiKey)[0].emoji, QStringLiteral("\U0001F642"));
    EXPECT_FALSE(f.reactions.contains(t.list[7].key()));
    const QList<Reaction> onPhoto = f.reactions.value(photo.key());
    // These are the laugh and one fire: the two equal fires stored on the picture count once.
    ASSERT_EQ(onPhoto.size(), 2);
    // A reaction of our own has an empty sender and carries the date of the message that brought
    // it.
    EXPECT_EQ(onPhoto[0], (Reaction{QStringLiteral("\U0001F602"), QString(), t.list[3].date}));
    // Reactions stored on the message come without a sender, which shows as a question mark.
    EXPECT_EQ(onPhoto[1].from, QStringLiteral("?"));
}

TEST(TextReactions, TargetSearchIsBoundedTo400) {
    // With 399 fillers the target is the 400th older message and is found, so 401 messages become
    // 400. With 400 fillers it is one too far, and all 402 stay.
    for (const int between : {399, 400}) {
        Thread t;
        t.add(QStringLiteral("Loved \u201Cfar\u201D"));
        for (int i = 0; i < between; ++i)
            t.add(QStringLiteral("filler %1").arg(i));
        t.add(QStringLiteral("far"));
        const Folded f = foldReactions(t.list);
        EXPECT_EQ(f.messages.size(), between == 399 ? 400 : 402) << between;
    }
}

TEST(TextReactions, SamePersonByLastTenDigits) {
    Thread t;
    // Cutting both numbers to their last ten digits drops the 44 from one and the leading 0 from
    // the other, so they count as one person and the heart goes. The third number ends
    // differently, and its heart stays.
    t.add(QStringLiteral("Removed a heart from \u201Chi\u201D"), false, QStringLiteral("020 7946 0001"));
    t.add(QStringLiteral("Loved \u201Chi\u201D"), false, QStringLiteral("+44 20 7946 0001"));
    t.add(QStringLiteral("Loved \u201Chi\u201D"), false, QStringLiteral("+44 20 7946 0002"));
    t.add(QStringLiteral("hi"), true);
    const Folded f = foldReactions(t.list);
    ASSERT_EQ(f.reactions.value(t.list[3].key()).size(), 1);
    EXPECT_EQ(f.reactions.value(t.list[3].key())[0].from, QStringLiteral("+44 20 7946 0002"));
}

TEST(TextReactions, CorrectionsMatchEditedMessages) {
    Thread t;
    // Two equal corrections each use up a message of their own, so both edited texts of ours are
    // matched.
    t.add(QStringLiteral("Correction: fixed"), true);
    t.add(QStringLiteral("Correction: fixed"), true);
    t.add(QStringLiteral("Correction: nothing like it"), true);
    t.add(QStringLiteral("fixed"), true).edited = true;
    t.add(QStringLiteral("fixed"), false).edited = true; // not ours
    t.add(QStringLiteral(" fixed "), true).edited = true;
    const EditFold f = foldCorrections(t.list);
    // The spaces around the body at index 5 are ignored. Index 4 has the same text but was
    // received, so it is left out.
    EXPECT_EQ(f.edited, (QSet<QString>{t.list[3].key(), t.list[5].key()}));
    ASSERT_EQ(f.messages.size(), 4);
    EXPECT_EQ(f.messages[0].body, QStringLiteral("Correction: nothing like it"));
}

TEST(TextReactions, EmojiRuns) {
    EXPECT_TRUE(isEmojiRun(QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467")));
    EXPECT_TRUE(isEmojiRun(QStringLiteral("\U0001F1EC\U0001F1E7")));
    EXPECT_FALSE(isEmojiRun(QStringLiteral("1\uFE0F\u20E3")));
    EXPECT_FALSE(isEmojiRun(QStringLiteral("\U0001F642a")));
    EXPECT_FALSE(isEmojiRun(QString()));
    QString thirteen;
    for (int i = 0; i < 13; ++i)
        thirteen += QStringLiteral("\U0001F642");
    // The limit counts emoji, not UTF-16 units: the thirteen take up 26 units, and taking off the
    // last two units removes exactly one emoji.
    EXPECT_FALSE(isEmojiRun(thirteen, 12));
    EXPECT_TRUE(isEmojiRun(thirteen.chopped(2), 12));
}

} // namespace
} // namespace quorvel
