// Scam signs in strangers' chats.

#include "quorvel_messaging/inbox/scams.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Builds the chat the signs are meant for: one with a stranger, not marked as a group or as having
// our own message last. The tests then change one condition at a time.
InboxChat strangerSays(const QString &title, const QString &last) {
    InboxChat c;
    c.network = QStringLiteral("telegram");
    c.id = QStringLiteral("1");
    c.title = title;
    c.last = last;
    c.stranger = true;
    return c;
}

TEST(ScamsTest, Signs) {
    const QString rose = QString::fromUcs4(U"\U0001F339");
    const QString star = QString::fromUcs4(U"\U0001F31F");
    struct Case {
        QString title;
        QString last;
        std::optional<QString> warning;
    };
    // The rows mark the edges: capitals in BITCOIN still match, "investor" alone does not, two
    // stars pass and three count as full of emoji. Several signs are joined by commas, the name's
    // before the message's.
    const Case cases[] = {
        {"Kim", "Hello my dear, how was your day", QStringLiteral("Looks like a scam: a romance opener")},
        {"Kim", "I am an investor", std::nullopt},
        {"Kim", "Try BITCOIN now", QStringLiteral("Looks like a scam: an investment pitch")},
        {"Kim" + rose, "bitcoin", QStringLiteral("Looks like a scam: hearts and roses in the name, an investment pitch")},
        {"Kim" + star + star + star, "hey", QStringLiteral("Looks like a scam: a name full of emoji")},
        {"Kim" + star + star, "hey", std::nullopt},
        {"Kim", "earn $500 per day, work from home",
         QStringLiteral("Looks like a scam: a too-good job")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scams::scamOf(strangerSays(c.title, c.last)), c.warning) << c.last.toStdString();

    // An opener that draws a warning from a stranger draws none in a group, nor when the last
    // message is ours.
    InboxChat group = strangerSays("Kim", "Hello my dear");
    group.group = true;
    EXPECT_FALSE(scams::scamOf(group));
    InboxChat own = strangerSays("Kim", "Hello my dear");
    own.mine = true;
    EXPECT_FALSE(scams::scamOf(own));
    // A warning already on the chat is given back unchanged, even with mine set.
    own.warning = QStringLiteral("Telegram marks this account as a scam");
    EXPECT_EQ(scams::scamOf(own), own.warning);

    // The name check needs no stranger and looks past case and punctuation; only the official mark
    // lifts it.
    InboxChat support = strangerSays("** telegram SUPPORT! **", "hi");
    support.stranger = false;
    EXPECT_EQ(scams::scamOf(support), QStringLiteral("Pretends to be Telegram"));
    support.official = true;
    EXPECT_FALSE(scams::scamOf(support));
}

} // namespace
} // namespace quorvel
