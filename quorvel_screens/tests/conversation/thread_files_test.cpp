/*
 * Checks when thread_files::cardOf reads a message body as a file card. A valid card is built and
 * turned into words once, then a table varies the chat address, the body, the notice and the parts
 * around it. The cases share one ThreadPhone, but get their own ThreadState and Message.
 */
#include "thread_fixture.h"

#include "quorvel_messaging/friends/file_card.h"
#include "quorvel_screens/conversation/thread_files.h"

#include <gtest/gtest.h>

namespace quorvel::convtest {
namespace {

using conversation::ThreadInputs;
using conversation::ThreadState;

// Produces the body through FileCard::words(), so the test follows the card's written form instead
// of holding a copy of it. The ids and keys are filler of fixed length; the file name is what the
// test reads back.
QString cardWords() {
    SpaceFile f;
    f.id = QString(32, QLatin1Char('1'));
    f.name = QStringLiteral("hills.png");
    f.size = 2048;
    f.mime = QStringLiteral("image/png");
    f.key = QByteArray(32, 'k');
    f.noncePrefix = QByteArray(8, 'p');
    f.uploader = QStringLiteral("ann");
    FileCard card;
    card.seed = QString(64, QLatin1Char('a'));
    card.files = {f};
    return card.words();
}

TEST(FriendFileCards, OnlyAChatByUsernameShowsACardsWordsAsTheCard) {
    ThreadPhone p;
    const QString words = cardWords();
    struct Case {
        const char *why;
        QString address;
        QString body;
        bool notice = false;
        bool parts = false;
        bool card = false;
    };
    const Case cases[] = {
        {"a friend's card", QStringLiteral("@ann"), words, false, false, true},
        {"white space before the clip sign", QStringLiteral("@ann"), QStringLiteral(" \n\t") + words, false, false, true},
        {"the same words in a phone chat", QStringLiteral("+15550100"), words, false, false, false},
        {"the clip sign and no card", QStringLiteral("@ann"), QStringLiteral("📎 hills.png (2 KB)"), false, false, false},
        {"a card that does not read", QStringLiteral("@ann"), QStringLiteral("📎 hills.png\nQuorvel file: {\"s\":"), false,
         false, false},
        {"a notice", QStringLiteral("@ann"), words, true, false, false},
        {"a message with parts", QStringLiteral("@ann"), words, false, true, false},
    };
    for (const Case &c : cases) {
        // The thread's person and the message carry the same address, so "@ann" against
        // "+15550100" is all that separates the friend case from the phone one.
        ThreadState s(ThreadInputs{-1, {person(c.address)}, QString(), false, {}}, p.services());
        Message m;
        m.kind = QStringLiteral("sms");
        m.id = 1;
        m.address = c.address;
        m.body = c.body;
        m.date = QDateTime::currentDateTime();
        if (c.notice)
            m.notice = QStringLiteral("key");
        if (c.parts)
            m.parts = {Attachment{7, QStringLiteral("image/png"), QStringLiteral("hills.png")}};
        const std::optional<FileCard> card = thread_files::cardOf(m, s);
        EXPECT_EQ(card.has_value(), c.card) << c.why;
        // An unexpected card has already failed the check above, so its contents are looked at
        // just where one was wanted.
        if (card && c.card) {
            // Stops the test on a wrong count, since front() on an empty list is undefined.
            ASSERT_EQ(card->files.size(), 1) << c.why;
            EXPECT_EQ(card->files.front().name, QStringLiteral("hills.png")) << c.why;
        }
    }
}

} // namespace
} // namespace quorvel::convtest
