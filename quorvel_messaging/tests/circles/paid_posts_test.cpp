// Paid posts: spend receipts, the stretch each post claims of a member's
// running total, and a post whose account can't be read yet.

#include "quorvel_messaging/circles/paid_access.h"
#include "quorvel_messaging/circles/paid_posts.h"
#include "quorvel_messaging/wallet/chain_rpc.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/account_crypto.h"
#include "stelvane_crypto/net_crypto.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <coroutine>

using namespace quorvel;
using stelvane::Json;
using stelvane::crypto::AccountCrypto;
using stelvane::crypto::NetCrypto;
using stelvane::testing::waitFor;

namespace {

// Writes a value as one 32-byte word of a contract's answer: lowercase hex without "0x", filled
// with zeros on the left to 64 digits. 10 becomes 63 zeros and "a".
QString postsWord(const BigInt &v) {
    return QString::fromStdString(v.str(0, std::ios_base::hex)).rightJustified(64, u'0');
}

// Suspends the awaiting coroutine and resumes it from the Qt event loop, so a read can't finish
// inside the call that started it. Nothing resumes until a test runs the loop, which waitFor and
// pumpUntil do.
struct PostsLater {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { QTimer::singleShot(0, [h] { h.resume(); }); }
    void await_resume() const noexcept {}
};

// The pass contract as the posts read it: one member's account and the
// terms it holds.
struct PostsChain {
    // The epoch is the one receipt() signs for by default, and postPrice equals the "pp" of
    // postsTerms(). A test that changes one of them makes the chain and the terms or receipts
    // disagree.
    BigInt deposit = 100, spent = 0, closing = 0, epoch = 2;
    BigInt postPrice = 10;
    bool down = false;
    int reads = 0;
    // The returned lambda points at this chain, so the chain must outlive it. The lambda is itself
    // a coroutine: its captured pointer lives in the lambda object, not in the coroutine's frame,
    // so whoever holds the reader must keep it while a read is suspended.
    PaidAccess::Reader reader() {
        return [this](qint64, QString, QString data) -> QCoro::Task<QByteArray> {
            // Counted before the wait, so a read that then fails counts too, and so do both kinds
            // of call.
            ++reads;
            co_await PostsLater{};
            if (down)
                throw wallet::RpcError(QStringLiteral("Monad testnet didn't answer."));
            QString words;
            // The start of the call data picks the answer: this prefix gets the member's account,
            // anything else the contract's terms. The order of the four account words is what the
            // code under test decodes by position.
            if (data.startsWith(u"0x899d2696"))
                words = postsWord(deposit) + postsWord(spent) + postsWord(closing) + postsWord(epoch);
            else
                words = QString(24, u'0') + QStringLiteral("70997970c51812dc3a010c7d01b50e0d17dc79c8") + postsWord(0) +
                        postsWord(0) + postsWord(postPrice);
            // Both answers are 256 hex digits, so 128 bytes. In the terms, 24 zeros and the 40
            // digits of the address fill the first word, and three numbers follow.
            const QByteArray bytes = QByteArray::fromHex(words.toLatin1());
            co_return bytes;
        };
    }
};

// Goes through fromJson, so the tests use terms that passed its checks. The "o" address is the one
// PostsChain answers with.
CirclePay postsTerms(const QString &contract = *passContract()) {
    return *CirclePay::fromJson(Json{{"o", "0x70997970c51812dc3a010c7d01b50e0d17dc79c8"},
                                     {"t", "0x" + std::string(63, '0') + "7"},
                                     {"c", 10143},
                                     {"a", contract.toStdString()},
                                     {"p", "0"},
                                     {"d", 0},
                                     {"pp", "10"}});
}

// Order matters here: posts is given the address of access, access.reader points into chain, and
// wallet is computed from walletKey. Each is declared after what it needs and destroyed before it.
struct PostsFixture {
    PostsChain chain;
    PaidAccess access;
    PaidPosts posts{&access};
    const QByteArray walletKey = QByteArray::fromHex("59c6995e998f97a5a0044966f0945389dc9e86dae88c7a8412f4603b6b78690d");
    const QString wallet = AccountCrypto::addressOf(AccountCrypto::publicOf(walletKey));
    const QString member = QString(32, u'7');
    PostsFixture() { access.reader = chain.reader(); }
    // total is the member's running total with this post included, not the price of the post: at
    // 10 a post, the third receipt is signed for 30.
    SpendReceipt receipt(const CirclePay &t, const QString &post, const BigInt &total, qint64 epoch = 2) {
        return SpendReceipt::sign(t, member, post, wallet, epoch, total,
                                  [this](const QByteArray &d) { return AccountCrypto::signHash(walletKey, d); });
    }
    PaidCheck check(const CirclePay &t, const QString &post, const std::optional<SpendReceipt> &r) {
        return waitFor(posts.pays(t, member, post, r, std::nullopt));
    }
};

} // namespace

TEST(SpendReceipts, JsonFormAndWhatIsRefused) {
    PostsFixture f;
    const CirclePay t = postsTerms();
    const SpendReceipt r = f.receipt(t, QStringLiteral("room/1"), 10);
    const Json j = r.toJson();
    QStringList keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys << QString::fromStdString(it.key());
    // The keys come out in the order toJson wrote them, not sorted; a sorting Json would give e,
    // n, p, s, w.
    EXPECT_EQ(keys, QStringList({"n", "e", "w", "s", "p"}));
    EXPECT_EQ(j["n"], "10");
    ASSERT_TRUE(SpendReceipt::fromJson(j));
    EXPECT_TRUE(SpendReceipt::fromJson(j)->signedFor(t, f.member, QStringLiteral("room/1")));
    // The signature covers the post and the member, so a receipt can't be moved to another post or
    // shown for another member.
    EXPECT_FALSE(r.signedFor(t, f.member, QStringLiteral("room/2")));
    EXPECT_FALSE(r.signedFor(t, QString(32, u'8'), QStringLiteral("room/1")));
    EXPECT_EQ(*r.p, AccountCrypto::keccak("stelvane-post v1\nroom/1"));
    // Each case spoils one field of a fresh copy, so the refusal can be laid to that field: a zero
    // total, a total as a number instead of a string, a negative epoch, a short address, and a
    // post hash of the wrong type or length.
    for (const auto &[key, value] : std::vector<std::pair<std::string, Json>>{
             {"n", "0"}, {"n", 10}, {"e", -1}, {"w", "0x12"}, {"p", 5}, {"p", "0x12"}}) {
        Json bad = j;
        bad[key] = value;
        EXPECT_FALSE(SpendReceipt::fromJson(bad)) << key << value.dump();
    }
    Json badV = j;
    std::string s = badV["s"];
    // The signature's last two hex digits are its v byte. The rest stays as signed, so it is v
    // that gets this receipt refused; 27 and 28 are the usual values.
    s.replace(s.size() - 2, 2, "1d"); // v = 29
    badV["s"] = s;
    EXPECT_FALSE(SpendReceipt::fromJson(badV));
    // Older contracts take receipts without a post hash, and only those.
    const CirclePay older = postsTerms(olderPassContracts()[0]);
    EXPECT_FALSE(older.namesPosts());
    EXPECT_FALSE(r.signedFor(older, f.member, QStringLiteral("room/1")));
    const SpendReceipt before = f.receipt(older, QStringLiteral("room/1"), 10);
    EXPECT_FALSE(before.p);
    EXPECT_TRUE(before.signedFor(older, f.member, QStringLiteral("room/1")));
    Json noPost = j;
    noPost.erase("p");
    // A receipt without "p" still parses, because older contracts use that form. It is signedFor,
    // knowing the terms, that refuses it here.
    EXPECT_FALSE(SpendReceipt::fromJson(noPost)->signedFor(t, f.member, QStringLiteral("room/1")));
}

TEST(PaidPostChecks, EachPostClaimsItsOwnStretch) {
    PostsFixture f;
    const CirclePay t = postsTerms();
    // With a price of 10, a total of 30 claims the stretch from 20 to 30, 10 claims 0 to 10 and 20
    // claims 10 to 20. They don't overlap, so the order they arrive in doesn't matter.
    EXPECT_EQ(f.check(t, "p/30", f.receipt(t, "p/30", 30)), PaidCheck::paid);
    EXPECT_EQ(f.check(t, "p/10", f.receipt(t, "p/10", 10)), PaidCheck::paid);
    EXPECT_EQ(f.check(t, "p/20", f.receipt(t, "p/20", 20)), PaidCheck::paid);
    EXPECT_EQ(f.check(t, "p/20", f.receipt(t, "p/20", 20)), PaidCheck::paid) << "the same post heard again";
    // 25 would claim 15 to 25, which cuts into the stretches of both p/20 and p/30.
    EXPECT_EQ(f.check(t, "p/25", f.receipt(t, "p/25", 25)), PaidCheck::unpaid);
    EXPECT_EQ(f.check(t, "p/other", f.receipt(t, "p/other", 30)), PaidCheck::unpaid) << "a total already spent";
    EXPECT_EQ(f.check(t, "p/big", f.receipt(t, "p/big", 110)), PaidCheck::unpaid) << "above the deposit";
    EXPECT_EQ(f.check(t, "p/old", f.receipt(t, "p/old", 50, 1)), PaidCheck::unpaid) << "another epoch";
    EXPECT_EQ(f.check(t, "p/none", std::nullopt), PaidCheck::unpaid);
    EXPECT_EQ(f.chain.reads, 1); // one read of the account serves five minutes
    // The newest receipt of the wallet is kept to collect.
    ASSERT_EQ(f.posts.toCollect(t).size(), 1u);
    // The highest total is kept, not the last one heard: 10 and 20 were checked after 30.
    EXPECT_EQ(f.posts.toCollect(t)[0].r.n, 30);
    // The wallet is given in capitals, with the "0x" put back in lower case, to show that the
    // letter case of an address doesn't matter when the receipt is looked up.
    f.posts.collected(t, f.member, f.wallet.toUpper().replace(QStringLiteral("0X"), QStringLiteral("0x")));
    EXPECT_TRUE(f.posts.toCollect(t).empty());
}

// The member's account can't be read: the post is neither paid nor unpaid,
// so the room holds it and asks again once the chain answers.
TEST(PaidPostChecks, UnreadAccountHoldsThePost) {
    PostsFixture f;
    const CirclePay t = postsTerms();
    f.chain.down = true;
    EXPECT_EQ(f.check(t, "p/10", f.receipt(t, "p/10", 10)), PaidCheck::unverified);
    f.chain.down = false;
    // The failed read was not kept as an answer, and the unverified check left no claim in the
    // way: the same post and total now pass.
    EXPECT_EQ(f.check(t, "p/10", f.receipt(t, "p/10", 10)), PaidCheck::paid);
}

TEST(PaidPostChecks, SendingNeedsTheReadTermsAndEnoughLeft) {
    PostsFixture f;
    const CirclePay t = postsTerms();
    auto signer = [&f](const QByteArray &d) { return AccountCrypto::signHash(f.walletKey, d); };
    // mayPost answers at once from what has been read and starts the missing reads, so the first
    // call says no and a later one yes.
    EXPECT_FALSE(f.posts.mayPost(t, f.member, f.wallet)); // nothing read yet
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return f.posts.mayPost(t, f.member, f.wallet); }, 5000));
    Json spent;
    f.posts.keepSpent = [&spent](const Json &j) { spent = j; };
    auto r = f.posts.next(t, f.member, QStringLiteral("p/1"), f.wallet, signer);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->n, 10);
    // Each receipt adds the price to the total before it: 0 + 10, then 10 + 10. The 80 left below
    // is the deposit of 100 less 20.
    EXPECT_EQ(f.posts.next(t, f.member, QStringLiteral("p/2"), f.wallet, signer)->n, 20);
    EXPECT_EQ(spent.begin().value(), "20");
    EXPECT_EQ(*f.posts.left(t, f.member, f.wallet), 80);
    // Another post price on the contract than in the terms: no receipt.
    PostsFixture g;
    g.chain.postPrice = 11;
    // Called for the read it starts. Waiting for the held terms afterwards makes sure the refusals
    // below come from 11 against 10, not from terms that haven't arrived.
    g.posts.mayPost(t, g.member, g.wallet);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return g.access.heldTerms(t).has_value(); }, 5000));
    EXPECT_FALSE(g.posts.mayPost(t, g.member, g.wallet));
    EXPECT_FALSE(g.posts.next(t, g.member, QStringLiteral("p/1"), g.wallet, signer));
}

TEST(PaidPostChecks, AtMost300TotalsAreRemembered) {
    PostsFixture f;
    f.chain.deposit = 100000;
    Json pay = postsTerms().toJson();
    // At a price of 1 each total claims a stretch of its own; at 10, totals one apart would
    // overlap. The chain's postPrice can stay at 10, since checking a receipt reads the account
    // and not the terms.
    pay["pp"] = "1";
    const CirclePay t = *CirclePay::fromJson(pay);
    Json seen;
    f.posts.keepSeen = [&seen](const Json &j) { seen = j; };
    for (int i = 1; i <= 301; ++i) {
        const QString post = QStringLiteral("p/%1").arg(i);
        ASSERT_EQ(f.check(t, post, f.receipt(t, post, i)), PaidCheck::paid) << i;
    }
    // Hands the remembered totals to keepSeen now, so the test needn't wait for a later save. They
    // are keyed by the total as text, and the 301st pushed out the lowest, "1".
    f.posts.keepSeenNow();
    ASSERT_EQ(seen.size(), 1u);
    const Json &totals = seen.begin().value();
    EXPECT_EQ(totals.size(), 300u);
    EXPECT_FALSE(totals.contains("1"));
    EXPECT_TRUE(totals.contains("301"));
}
