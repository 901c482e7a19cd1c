/*
 * Tests the last check before the wallet signs a spend: signAsk holds what the user chose against
 * the count in the relay's ask and against the typed data to be signed, and signs only when they
 * agree. The fixture makes a wallet from fixed words and builds asks whose typed data fits their
 * request; the tests then change one part and look at the refusal. Each test gets its own fixture,
 * so a wallet forgotten in one is there again in the next.
 */
#include "quorvel_messaging/quintar/quintar_spending.h"
#include "quorvel_messaging/wallet/eth_tx.h"
#include "quorvel_messaging/wallet/known_chains.h"
#include "quorvel_messaging/wallet/own_wallet.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/account_crypto.h"

#include <gtest/gtest.h>

namespace quorvel::quintar {
namespace {

using stelvane::Json;

const QString kSpendFriend = QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC");

class QuintarSpendingTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto making = wallet::OwnWallet::fromWords(
            QStringLiteral("test test test test test test test test test test test junk").split(' '));
        own = *stelvane::testing::waitFor(std::move(making));
    }
    // A spend carries in "what" the Keccak hash of whatOf(request), which ties the signature to
    // that request; a transfer names its recipient instead.
    QuintarSpendAsk ask(const Json &request, int64_t n, bool transfer, const QString &to = kSpendFriend) const {
        Json message{{"from", own->address().toStdString()},
                     {"amount", (QuintarUnits::of(n)).str()},
                     {"nonce", 1},
                     {"deadline", 1'800'000'000}};
        if (transfer)
            message["to"] = to.toStdString();
        else
            message["what"] = QuintarCalls::hexOf(
                                  stelvane::crypto::AccountCrypto::keccak(quintar_spend::whatOf(request).toUtf8()))
                                  .toStdString();
        const Json typed{{"domain",
                          {{"name", "Quintar"},
                           {"version", "2"},
                           {"chainId", 10143},
                           {"verifyingContract", wallet::quintarToken().toStdString()}}},
                         {"primaryType", transfer ? "Transfer" : "Spend"},
                         {"message", message}};
        return {request, n, *QuintarTyped::fromJson(typed)};
    }
    QString refusal(const QuintarSpendAsk &a, int64_t chose, std::optional<QString> friendWallet = std::nullopt) {
        try {
            quintar_spend::signAsk(a, chose, friendWallet, settings, *own, now);
        } catch (const QuintarSpendError &e) {
            return e.code() + QStringLiteral(": ") + e.message();
        }
        return QStringLiteral("(signed)");
    }

    std::shared_ptr<wallet::OwnWallet> own;
    QuintarSpendSettings settings{10143, wallet::quintarToken()};
    // A thousand seconds before the asks' deadline of 1800000000, so they are still open.
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'799'999'000);
};

TEST_F(QuintarSpendingTest, SignsOnlyTheSpendTheUserChose) {
    const Json shop{{"kind", "shop"}, {"item", "hat"}};
    const QString sig = quintar_spend::signAsk(ask(shop, 5, false), 5, std::nullopt, settings, *own, now);
    // 0x and 130 hex digits, for the 65 bytes of r, s and v.
    EXPECT_EQ(sig.size(), 132);
    // The ask can be made again here because its nonce and deadline are fixed, so the digest is
    // the same.
    EXPECT_EQ(Eip712::signer(ask(shop, 5, false).typed.digest(), wallet::eth_tx::hexBytes(sig)), own->address());
    // Asked for more than chosen: the ask's count, or the typed amount.
    const QString notChosen = QStringLiteral(
        "bad_ask: The relay asked for a signature that wasn't for what you chose. Nothing was signed.");
    EXPECT_EQ(refusal(ask(shop, 6, false), 5), notChosen);
    // The count is set back to 5 while the typed data still says 6, so the amount to be signed has
    // to be checked apart from the count.
    QuintarSpendAsk more = ask(shop, 6, false);
    more.n = 5;
    EXPECT_EQ(refusal(more, 5), notChosen);
    const Json send{{"kind", "send"}, {"to", "friend-id"}, {"n", 5}, {"id", "s1"}};
    EXPECT_EQ(refusal(ask(send, 5, true), 5, kSpendFriend), QStringLiteral("(signed)"));
    // The amount is right but the recipient is the own wallet, which has a code of its own.
    EXPECT_TRUE(refusal(ask(send, 5, true, own->address()), 5, kSpendFriend).startsWith(QStringLiteral("friend_wallet: ")));
    // Without the friend's wallet, a transfer to any `to` is refused; a spend passes.
    EXPECT_EQ(refusal(ask(send, 5, true), 5), notChosen);
    EXPECT_EQ(refusal(ask(send, 5, false), 5), QStringLiteral("(signed)"));
    // Kept to the end, as no ask can be signed with this wallet afterwards.
    own->forget();
    EXPECT_EQ(refusal(ask(shop, 5, false), 5),
              QStringLiteral("no_own_wallet: Your Stelvane wallet was signed out of. Nothing was signed."));
}

TEST_F(QuintarSpendingTest, RefusesSettingsOfAnotherChainOrToken) {
    EXPECT_NO_THROW(quintar_spend::checkSettings(settings, std::nullopt));
    EXPECT_THROW(quintar_spend::checkSettings({143, wallet::quintarToken()}, std::nullopt), QuintarSpendError);
    EXPECT_THROW(quintar_spend::checkSettings({10143, kSpendFriend}, std::nullopt), QuintarSpendError);
    // The first settings are right by themselves; a second set with another token is enough to
    // refuse them.
    EXPECT_THROW(quintar_spend::checkSettings(settings, QuintarSpendSettings{10143, kSpendFriend}), QuintarSpendError);
    // The id goes into the text and the gb doesn't.
    EXPECT_EQ(quintar_spend::whatOf(Json{{"kind", "vpn"}, {"gb", 10}, {"id", "v7"}}), QStringLiteral("vpn:v7"));
}

} // namespace
} // namespace quorvel::quintar
