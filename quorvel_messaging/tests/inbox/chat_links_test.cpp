// Chat links kept as change entries in the settings: reading the newest
// entry per key, linking, unlinking, and keeping them between runs.

#include "quorvel_messaging/inbox/chat_links.h"
#include "quorvel_messaging/inbox/inbox.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/standalone/sms.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Test entries are spelled with '|' between their fields, and each one is swapped for the real key
// separator, so "5|m:a|p1" becomes the mark 5, the key m:a and the value p1. The entries are then
// joined as one settings text.
QString entryText(std::initializer_list<const char *> entries) {
    QStringList out;
    for (const char *e : entries)
        out.append(QString::fromUtf8(e).replace(QLatin1Char('|'), kInboxKeySep));
    return out.join(kInboxListSep);
}

// Both m:a entries carry the mark 5, and on such a tie the one listed first stays, giving p1. The
// mark x is no number, m:c has two fields and m:d has four, so none of those keys appears. For m:e
// the empty value at 10 outranks p1 at 9.
TEST(ChatLinksTest, NewestEntryWinsAndBadEntriesAreSkipped) {
    const auto map = ChatLinks::parse(entryText({"5|m:a|p1", "5|m:a|p0", "x|m:b|p1", "3|m:c", "3|m:d|p|x",
                                                 "9|m:e|p1", "10|m:e|"}));
    EXPECT_EQ(map.value(QStringLiteral("m:a")).value, QStringLiteral("p1"));
    EXPECT_FALSE(map.contains(QStringLiteral("m:b")));
    EXPECT_FALSE(map.contains(QStringLiteral("m:c")));
    EXPECT_FALSE(map.contains(QStringLiteral("m:d")));
    EXPECT_EQ(map.value(QStringLiteral("m:e")).value, QString());
}

TEST(ChatLinksTest, LinkUnlinkAndKeepBetweenRuns) {
    Sms phone;
    AppState app{phone};
    qint64 now = 1000;
    // Each call gives a higher number, so no two marks tie. The lambda holds now by reference, so
    // the second ChatLinks goes on counting where the first stopped.
    auto clock = [&] { return now++; };
    const QString tg = ChatLinks::chat(QStringLiteral("telegram"), QStringLiteral("1"));
    const QString wa = ChatLinks::chat(QStringLiteral("whatsapp"), QStringLiteral("2"));
    const QString sms = ChatLinks::text(QStringLiteral("+15550001"));
    QString person;
    {
        ChatLinks links(&app, clock);
        person = links.link(tg, wa);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{12}$")).match(person).hasMatch());
        // wa already belongs to a person, so sms joins that one and the id stays the same.
        EXPECT_EQ(links.link(sms, wa), person);
        links.choose(person, wa);
    }
    // A later run reads what the settings kept.
    ChatLinks again(&app, clock);
    // Linking marks both chats anew: the oldest entry first.
    EXPECT_EQ(again.membersOf(person), (QStringList{tg, sms, wa}));
    EXPECT_EQ(again.chosen(person)->first, wa);
    again.unlink(tg);
    EXPECT_EQ(again.membersOf(person), (QStringList{sms, wa}));
    again.unlink(sms); // one chat would be left: the person goes
    EXPECT_FALSE(again.personOf(wa));
    EXPECT_FALSE(again.chosen(person));
    EXPECT_TRUE(again.people().isEmpty());

    // A chat linked to itself gets a person with a single member, though unlinking down to one
    // chat removes the person.
    const QString other = again.link(tg, tg);
    EXPECT_EQ(again.membersOf(other), QStringList{tg});
    EXPECT_NE(again.link(wa, sms), other);
}

// The first argument's person survives. c:1 belongs to p2, so linking it to a:1 brings d:1 along
// too: p1 ends with four chats and p2 with none.
TEST(ChatLinksTest, LinkingTwoPeopleMovesTheSecondsChats) {
    Sms phone;
    AppState app{phone};
    ChatLinks links(&app);
    const QString p1 = links.link(QStringLiteral("a:1"), QStringLiteral("b:1"));
    const QString p2 = links.link(QStringLiteral("c:1"), QStringLiteral("d:1"));
    EXPECT_EQ(links.link(QStringLiteral("a:1"), QStringLiteral("c:1")), p1);
    EXPECT_EQ(links.membersOf(p1).size(), 4);
    EXPECT_TRUE(links.membersOf(p2).isEmpty());
}

} // namespace
} // namespace quorvel
