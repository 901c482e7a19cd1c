/*
 * Checks small text helpers of a chat: replies kept as a quoted first line above their body,
 * drafts handed over by key, the key for notes, and tips that show a name as written. Replies are
 * tested both ways, as the quote written must be the quote read back.
 */
#include "quorvel_messaging/message_text/chat_bits.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(DmReplies, ReadAndWritten) {
    EXPECT_EQ(dmReplyOf(QStringLiteral("> Are you coming?\nYes")),
              (DmReply{QStringLiteral("Are you coming?"), QStringLiteral("Yes")}));
    // Each text lacks one piece: the body, a body that is not blank, the quote, or the space after
    // the sign. It is then shown unchanged.
    for (const QString &none : {QStringLiteral("> only a quote"), QStringLiteral("> only a quote\n  "),
                                QStringLiteral(">  \nbody"), QStringLiteral(">no space\nbody")}) {
        EXPECT_FALSE(dmReplyOf(none)) << none.toStdString();
        EXPECT_EQ(dmReplyShown(none), none);
    }
    // a reply to a reply quotes its body, not its quote
    EXPECT_EQ(dmReplyBody(QStringLiteral("> first\n second line \nmore"), QStringLiteral("ok")),
              QStringLiteral("> second line\nok"));
    EXPECT_EQ(dmReplyQuote(QStringLiteral("  \n")), QStringLiteral("A picture or a file"));
    EXPECT_EQ(dmReplyQuote(QString(80, u'a')), QString(80, u'a'));
    // Eighty units fit whole; a longer text keeps 79 and the ellipsis, again 80.
    EXPECT_EQ(dmReplyQuote(QString(200, u'a')), QString(79, u'a') + QChar(0x2026));
}

TEST(DmReplies, LongQuoteNeverSplitsACharacter) {
    // the 79th code unit is the first half of an emoji
    const QString text = QString(78, u'a') + QStringLiteral("\U0001F642") + QString(20, u'b');
    // The text has 78 + 2 + 20 = 100 units, so it is cut. Keeping 79 would end on half the emoji,
    // so the cut falls back to 78.
    const QString quote = dmReplyQuote(text);
    EXPECT_EQ(quote, QString(78, u'a') + QChar(0x2026));
    EXPECT_FALSE(quote.at(quote.size() - 2).isHighSurrogate());
    EXPECT_EQ(dmReplyOf(dmReplyBody(text, QStringLiteral("hi")))->quote, quote);
}

TEST(ChatBits, HandoffIsTakenOnceAndNotesAreNamed) {
    ComposerHandoff handoff;
    handoff.put(QStringLiteral("text:12"), QStringLiteral("draft"));
    EXPECT_EQ(handoff.take(QStringLiteral("text:12")), QStringLiteral("draft"));
    EXPECT_FALSE(handoff.take(QStringLiteral("text:12")));
    EXPECT_FALSE(handoff.take(QStringLiteral("space:12")));
    EXPECT_TRUE(isNotes(QStringLiteral("@:notes")));
    EXPECT_FALSE(isNotes(QStringLiteral("@:Notes")));
}

} // namespace
} // namespace quorvel

#include "quorvel_screens/kit/plain_tip.h"

#include <QTextDocument>

namespace quorvel {
namespace {

TEST(PlainTexts, TipsShowNamesAsWritten) {
    // The double space is here because HTML folds a run of blanks into one.
    for (const QString &name : {QStringLiteral("<b>Ann</b>, <img src=x> & Bo"), QStringLiteral("Ann  Bo"),
                                QStringLiteral("plain")}) {
        const QString tip = plainToolTip(name);
        ASSERT_TRUE(Qt::mightBeRichText(tip)); // read as rich text, as Qt reads tips
        QTextDocument shown;
        shown.setHtml(tip);
        EXPECT_EQ(shown.toPlainText(), name);
    }
    EXPECT_TRUE(Qt::mightBeRichText(QStringLiteral("<b>Ann</b>"))); // the fault: a bare name would be markup
    EXPECT_EQ(plainToolTip(QString()), QString());
}

} // namespace
} // namespace quorvel
