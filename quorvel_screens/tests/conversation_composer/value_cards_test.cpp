/*
 * Checks how a thread's messages are read as value cards: payment requests, the payments that
 * answer them, and gifts of souls. Cards travel as plain message text, so the tests make a card,
 * turn it into words, put those in a message list ordered newest first, and have the list read
 * back. Whether a request counts as paid depends on who sent the payment, what it names and what
 * it carries.
 */
#include "composer_fakes.h"

#include "quorvel_screens/conversation/composer/value_cards.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace conversation;
using composer_testing::personAt;
using composer_testing::shapeOf;

const QString kValueTo = QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8");

// All buddies share the same id, so the tests can tell them apart by username and state alone.
Buddy buddyNamed(const QString &username, const QString &state) {
    Buddy b;
    b.username = username;
    b.id = QString(32, QLatin1Char('a'));
    b.name = username;
    b.state = state;
    return b;
}

// The time grows with the id, so a higher id is a later message.
Message said(qint64 id, const QString &body, bool mine) {
    Message m = composer_testing::ownMessage(id, body, 1000 * id);
    m.outgoing = mine;
    return m;
}

TEST(ValueCards, OnlyAnAcceptedFriendByUsernameIsTheSoulsFriend) {
    const QList<Buddy> friends{buddyNamed(QStringLiteral("Bob"), QStringLiteral("yes")),
                               buddyNamed(QStringLiteral("ann"), QStringLiteral("asked"))};
    // The stored name is "Bob" and the address "@bob": they match without regard to case or the
    // leading @.
    EXPECT_TRUE(soulsFriendOf(shapeOf(1, {personAt(QStringLiteral("@bob"))}), true, friends));
    EXPECT_FALSE(soulsFriendOf(shapeOf(1, {personAt(QStringLiteral("@bob"))}), false, friends)) << "paired";
    EXPECT_FALSE(soulsFriendOf(shapeOf(1, {personAt(QStringLiteral("@ann"))}), true, friends)) << "only asked";
    EXPECT_FALSE(soulsFriendOf(shapeOf(1, {personAt(QStringLiteral("+1555"))}), true, friends));
    EXPECT_FALSE(soulsFriendOf(shapeOf(1, {personAt(QStringLiteral("@bob")), personAt(QStringLiteral("@ann"))}), true,
                               friends));
}

TEST(ValueCards, ARequestIsPaidOnlyByTheOtherSidesLaterPayment) {
    using wallet::WalletAsset;
    using wallet::WalletChain;
    using wallet::WalletPayment;
    using wallet::WalletRequest;
    const WalletAsset mon = WalletAsset::nativeOf(WalletChain::monadTestnet());
    const WalletRequest mineAsked{mon, 5, kValueTo, QStringLiteral("0123456789abcdef"), QStringLiteral("rent")};
    const WalletRequest theirsAsked{mon, 7, kValueTo, QStringLiteral("fedcba9876543210"), QString()};
    // The digit fills a 64-character field, which makes the two payments differ in more than the
    // request they name.
    auto paying = [&](const QString &request, QChar digit) {
        return WalletPayment{WalletChain::monadTestnet(), mon, request, 5, kValueTo,
                             QStringLiteral("0x") + QString(64, digit), QString()};
    };
    // Newest first: their payment of my request, my payment of my own.
    const QList<Message> messages{said(5, paying(QStringLiteral("fedcba9876543210"), QLatin1Char('c')).words(), true),
                                  said(4, paying(QStringLiteral("0123456789abcdef"), QLatin1Char('a')).words(), false),
                                  said(3, QStringLiteral("  ") + theirsAsked.words(), true),
                                  said(2, mineAsked.words(), true),
                                  said(1, QStringLiteral("I sent you nothing at all"), false)};
    const WalletLists lists = walletListsOf(messages);
    // Messages 5 and 4 are read as payments, 3 and 2 as requests. Message 1 is ordinary talk and
    // lands in neither list. The ASSERT also guards the indexing below.
    ASSERT_EQ(lists.payments.size(), 2u);
    EXPECT_TRUE(lists.payments[0].mine);
    ASSERT_EQ(lists.requests.size(), 2u);
    // Message 3 starts with two spaces and is still recognised as a request. The lists keep the
    // newest-first order, so it comes before message 2.
    EXPECT_EQ(lists.requests[0].card.id, QStringLiteral("fedcba9876543210"));
    EXPECT_FALSE(lists.requests[0].paid) << "my own payment after my own request";
    EXPECT_EQ(lists.requests[1].card.id, QStringLiteral("0123456789abcdef"));
    // Message 4 comes from the other side, is later than message 2, names its id and carries the 5
    // it asked for.
    EXPECT_TRUE(lists.requests[1].paid);
}

TEST(ValueCards, APaymentNamingARequestPaysItOnlyForWhatItAsked) {
    using wallet::WalletAsset;
    using wallet::WalletChain;
    using wallet::WalletPayment;
    using wallet::WalletRequest;
    const WalletAsset mon = WalletAsset::nativeOf(WalletChain::monadTestnet());
    const QString id = QStringLiteral("0123456789abcdef");
    const WalletRequest asked{mon, 5, kValueTo, id, QString()};
    const QString other = QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC");
    // Amount and address vary while the request id stays right, so naming a request is shown not
    // to be enough.
    const auto answer = [&](wallet::BigInt value, QString to) {
        return WalletPayment{WalletChain::monadTestnet(), mon, id, value, to, QStringLiteral("0x") + QString(64, u'e'),
                             QString()}
            .words();
    };
    const struct {
        const char *what;
        QString payment;
        bool paid;
    } cases[] = {
        {"what was asked", answer(5, kValueTo), true},
        {"less than asked", answer(4, kValueTo), false},
        {"to another address", answer(5, other), false},
    };
    for (const auto &c : cases) {
        const QList<Message> messages{said(2, c.payment, false), said(1, asked.words(), true)};
        const WalletLists lists = walletListsOf(messages);
        ASSERT_EQ(lists.requests.size(), 1u);
        EXPECT_EQ(lists.requests[0].paid, c.paid) << c.what;
    }
    // A transfer the chain did not back pays nothing.
    const QList<Message> failed{said(2, answer(5, kValueTo), false), said(1, asked.words(), true)};
    // This is the same payment that counted as paid in the first case above; the state given by
    // the callback alone turns it down.
    EXPECT_FALSE(walletListsOf(failed, [](const WalletPayment &) { return wallet::PaymentState::failed; })
                     .requests[0]
                     .paid);
}

TEST(ValueCards, GiftsAndTheirRepeats) {
    const QString receipt = QString(32, QLatin1Char('b'));
    const QString gift = SoulsCard{3, QString(), receipt}.words();
    // The same gift text, and so the same receipt, stands at index 0 and again at the oldest
    // place, index 2.
    const QList<Message> messages{said(3, gift, true), said(2, QStringLiteral("hi"), false), said(1, gift, true)};
    const auto hit = soulsHitOf(messages[0], true);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->count, 3);
    EXPECT_FALSE(soulsHitOf(messages[0], false));
    Message withPicture = messages[0];
    // A message with an attachment is not taken for a gift, even when its words are one.
    withPicture.parts << Attachment{};
    EXPECT_FALSE(soulsHitOf(withPicture, true));
    // A gift is a repeat when an older message holds it already. Index 0 has index 2 behind it;
    // index 2 has nothing older, so it is the original.
    EXPECT_TRUE(soulsRepeat(messages, 0, *hit));
    EXPECT_FALSE(soulsRepeat(messages, 2, *hit));
}

} // namespace
} // namespace quorvel
