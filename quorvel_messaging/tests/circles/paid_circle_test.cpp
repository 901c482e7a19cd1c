// Paid circles: the terms, the pass contract's calls and answers, the
// reader with its five-minute memory, and who may have the key.

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circle_keys.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/circles/paid_access.h"
#include "quorvel_messaging/circles/paid_circle.h"
#include "quorvel_messaging/circles/paid_posts.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/tests/wallet/loopback_chain.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/account_crypto.h"
#include "stelvane_crypto/fs_store.h"
#include "stelvane_crypto/net_crypto.h"

#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <coroutine>

using namespace quorvel;
using stelvane::Json;
using stelvane::crypto::AccountCrypto;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::MemoryFsStore;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::waitFor;
using wallet::RpcError;

namespace {

// The mixed case matters. Terms go in with this address in lower case, and the tests compare what
// comes out of CirclePay and PassTerms with this exact spelling.
const QString kPaidOwnerWallet = QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8");

// One valid, unsigned set of terms. Tests take a fresh object and change a single key, so a
// refusal can only come from that key.
Json paidTermsJson() {
    return Json{{"o", kPaidOwnerWallet.toLower().toStdString()},
                {"t", "0x" + std::string(62, '0') + "ab"},
                {"c", 10143},
                {"a", passContract()->toLower().toStdString()},
                {"p", "5"},
                {"d", 30},
                {"pp", "0"}};
}

// The parsed result is dereferenced unchecked, so price has to be text that CirclePay::fromJson
// accepts, such as "0", "5" or "7".
CirclePay paidTerms(const QString &price = QStringLiteral("5")) {
    Json j = paidTermsJson();
    j["p"] = price.toStdString();
    return *CirclePay::fromJson(j);
}

// One 32-byte contract word as 64 hex digits without "0x", so that words can be joined by plain
// concatenation. word(224) is 62 zeros followed by "e0". A quint64 needs at most 16 digits, so
// nothing is ever cut off.
QString word(quint64 v) { return QString::number(v, 16).rightJustified(64, u'0'); }

// Stands in for the phone's platform side: whatever method is invoked, the answer is an empty
// QVariant.
class PaidPrefs : public SmsCalls {
public:
    QCoro::Task<QVariant> invokeMethod(QString, QVariant) override { co_return QVariant(); }
};

// Resumes on a later turn of the event loop.
struct PaidLaterTurn {
    bool await_ready() const noexcept { return false; }
    // The zero timer fires only once control is back in the event loop, so a coroutine waiting
    // here needs a caller that pumps events, as waitFor and pumpUntil do.
    void await_suspend(std::coroutine_handle<> h) { QTimer::singleShot(0, [h] { h.resume(); }); }
    void await_resume() const noexcept {}
};

// A reader that answers from a table and counts its requests.
struct PaidReader {
    // Goes up as soon as the reader is called, before any waiting, so requests that later fail are
    // counted too.
    int asked = 0;
    // Starts as one word of zero. It has to hold a value whenever a read resumes without fail set,
    // because the reader dereferences it.
    std::optional<QByteArray> answer = QByteArray::fromHex(word(0).toLatin1());
    bool fail = false;
    // The returned function keeps a pointer to this object, so the object must outlive its reads.
    // The chain, contract and call data are ignored: every request gets the same answer, whichever
    // pass it asks about.
    PaidAccess::Reader reader() {
        return [this](qint64, QString, QString) -> QCoro::Task<QByteArray> {
            ++asked;
            // Answers on a later turn, as the network does.
            co_await PaidLaterTurn{};
            // Both fail and answer are looked at after the wait, so the values in force when the
            // read resumes decide the outcome, not those at the time of the request.
            if (fail)
                throw RpcError(QStringLiteral("Monad testnet didn't answer."));
            const QByteArray bytes = *answer;
            co_return bytes;
        };
    }
};

} // namespace

TEST(CirclePayTerms, WhatParses) {
    struct Case {
        const char *key;
        Json value;
        bool parses;
    };
    // Limits are tested in pairs, the last accepted value beside the first refused one: 3650 and
    // 3651 for "d", 10^30 and 10^30 + 1 for "p". The bare number 5 fails where the text "5"
    // passes, because prices must be quoted.
    const std::vector<Case> cases{
        {"d", 3650, true},
        {"d", 3651, false},
        {"d", -1, false},
        {"p", "1000000000000000000000000000000", true},
        {"p", "1000000000000000000000000000001", false},
        {"p", "-1", false},
        {"p", 5, false},
        {"pp", "x", false},
        {"o", "0x123", false},
        {"t", "0xab", false},
        // Whole shapes: a line end after the address or the tag is no match.
        {"a", "0x" + std::string(40, '1') + "\n", false},
        {"t", "0x" + std::string(64, 'a') + "\n", false},
    };
    // Each round starts from the valid terms again, so an earlier case can't affect a later one.
    for (const Case &c : cases) {
        Json j = paidTermsJson();
        j[c.key] = c.value;
        EXPECT_EQ(bool(CirclePay::fromJson(j)), c.parses) << c.key << " " << c.value.dump();
    }
    const CirclePay t = *CirclePay::fromJson(paidTermsJson());
    // The JSON held this address in lower case, so equality with the mixed-case constant shows
    // that parsing rewrites it in checksummed form.
    EXPECT_EQ(t.o, kPaidOwnerWallet);
    EXPECT_EQ(t.a, AccountCrypto::checksummed(*passContract()));
    EXPECT_TRUE(t.here());
    EXPECT_TRUE(t.sellsAccess());
    EXPECT_FALSE(t.billsPosts());
    // The signed text is built from the kept forms, prices as quoted text.
    EXPECT_EQ(t.signedText(),
              QByteArray("Stelvane circle pay {\"o\":\"") + kPaidOwnerWallet.toLatin1() + "\",\"t\":\"0x" +
                  QByteArray(62, '0') + "ab\",\"c\":10143,\"a\":\"" + t.a.toLatin1() +
                  "\",\"p\":\"5\",\"d\":30,\"pp\":\"0\"}");
    // Other chains, and a contract that differs only in case.
    Json other = paidTermsJson();
    // Terms for another chain still parse; it is here() that turns them down. The dereference
    // relies on that difference.
    other["c"] = 143;
    EXPECT_FALSE(CirclePay::fromJson(other)->here());
    other = paidTermsJson();
    // toUpper also changes the "x" of the prefix, so the prefix is put back and only the digits
    // differ in case.
    other["a"] = passContract()->toUpper().replace(QStringLiteral("0X"), QStringLiteral("0x")).toStdString();
    EXPECT_TRUE(CirclePay::fromJson(other)->here());
    // A signature that is not lower-case hex of at most 200 digits is dropped.
    for (const std::string &g : {std::string(128, 'A'), std::string(201, 'a')}) {
        // The first value has an acceptable length but upper-case digits, the second is one digit
        // over the limit. In both cases the terms must still parse and lose only "g", or the
        // dereference below would have nothing to read.
        Json j = paidTermsJson();
        j["g"] = g;
        EXPECT_FALSE(CirclePay::fromJson(j)->g);
    }
}

TEST(CirclePayTerms, ManifestViewAndBuilders) {
    KeysSigner owner(NetKeys::generate());
    CircleManifest m = CircleManifest::make({.name = QStringLiteral("T"), .owner = NetCrypto::hex(owner.publicKey()), .version = 1});
    // An unrelated entry, there to show that withPay carries over what it doesn't own.
    m.extra["x"] = 1;
    EXPECT_FALSE(payBrokenOf(m));
    // Taking terms away from a manifest that has none leaves its extra entries as they were.
    EXPECT_EQ(withPay(m, std::nullopt), m.extra);
    const CirclePay terms = paidTerms();
    // The signature is made over signedText(), which holds no "g", so adding the signature
    // afterwards doesn't change the text it covers.
    const QByteArray sig = waitFor(owner.sign(terms.signedText()));
    const CirclePay signedTerms = terms.signedWith(NetCrypto::hex(sig));
    CircleManifest paid = m;
    paid.extra = withPay(m, signedTerms);
    // Added after "pay", so the order is now x, pay, y. Setting the terms once more must give x,
    // y, pay: the entry is moved to the end, not replaced in place.
    paid.extra["y"] = 2;
    paid.extra = withPay(paid, signedTerms);
    QStringList keys;
    for (auto it = paid.extra.begin(); it != paid.extra.end(); ++it)
        keys << QString::fromStdString(it.key());
    EXPECT_EQ(keys, QStringList({"x", "y", "pay"}));
    ASSERT_TRUE(payOf(paid));
    EXPECT_FALSE(payBrokenOf(paid));
    // Unsigned, or with an upper-case signature: broken.
    CircleManifest broken = m;
    broken.extra = withPay(m, terms);
    EXPECT_TRUE(payBrokenOf(broken));
    // The same signature in upper case is not accepted, yet payClaimedOf still says yes. A
    // manifest can therefore claim to charge while its terms are broken, and the two questions
    // must be kept apart.
    broken.extra["pay"]["g"] = NetCrypto::hex(sig).toUpper().toStdString();
    EXPECT_TRUE(payClaimedOf(broken));
    EXPECT_TRUE(payBrokenOf(broken));
    // Free passes, kept sorted.
    CircleManifest comped = m;
    // The last argument is false to give a free pass and true to take it back. Giving b, a and b
    // again leaves ["a","b"], so a second grant adds no duplicate; taking back a leaves only b.
    comped.extra = withComped(m, QStringLiteral("b"), false);
    comped.extra = withComped(comped, QStringLiteral("a"), false);
    comped.extra = withComped(comped, QStringLiteral("b"), false);
    EXPECT_EQ(comped.extra["pc"], Json::array({"a", "b"}));
    comped.extra = withComped(comped, QStringLiteral("a"), true);
    EXPECT_EQ(compedOf(comped), QSet<QString>({"b"}));
}

TEST(PassContractCalls, SelectorsWordsAndAnswers) {
    const CirclePay t = paidTerms();
    const QString id = QString(32, u'7');
    // The member word is the Keccak hash of the tag's bytes followed by the id as text. The id's
    // 32 characters are hashed as they stand, not decoded from hex to 16 bytes.
    const QString member = NetCrypto::hex(AccountCrypto::keccak(t.tagBytes() + id.toUtf8()));
    EXPECT_EQ(NetCrypto::hex(memberOf(t.t, id)), member);
    // An address has 40 hex digits, so 24 zeros in front fill it up to a 64-digit word.
    const QString ownerWord = QString(24, u'0') + kPaidOwnerWallet.mid(2).toLower();
    // The layout is "0x", 8 selector digits, then the owner, tag and member words. The member
    // comes last, and the fixture's chain relies on that to tell whose pass is asked about.
    EXPECT_EQ(PassCalls::accessUntilCall(t, id), QStringLiteral("0x6b59fe39") + ownerWord + t.t.mid(2) + member);
    const QString wallet = QStringLiteral("0x000000000000000000000000000000000000dEaD");
    const std::vector<std::pair<QString, QString>> selectors{
        {PassCalls::accountOfCall(t, id, wallet), "899d2696"},
        {PassCalls::termsOfCall(t), "cd3a389d"},
        {PassCalls::setTermsCall(t, kPaidOwnerWallet), "07ce3e10"},
        {PassCalls::approveCall(wallet, 5), "095ea7b3"},
        {PassCalls::depositCall(t, id, 5), "270a233e"},
        {PassCalls::buyCall(t, id, 2, 10), "461ee8e3"},
        {PassCalls::withdrawCall(t, id), "c71b29bf"},
        {PassCalls::leaveCall(t, id), "cad16999"},
    };
    // mid(2, 8) steps over "0x" and takes the 4-byte selector.
    for (const auto &[call, selector] : selectors)
        EXPECT_EQ(call.mid(2, 8), selector) << selector.toStdString();
    // 65 bytes don't fill a whole number of words, so the encoder has to pad them to 96. That
    // padding is part of the sizes checked below.
    const QByteArray sig(65, '\x11');
    const QString withHash = PassCalls::collectCall(t, id, wallet, 7, QByteArray(32, '\x22'), sig);
    const QString without = PassCalls::collectCall(t, id, wallet, 7, std::nullopt, sig);
    EXPECT_EQ(withHash.mid(2, 8), "d34c257c");
    EXPECT_EQ(without.mid(2, 8), "701bd0df");
    // 4 selector bytes, 7 head words (224), a length word (32) and the padded signature (96) make
    // 356. Without the hash there is one head word fewer, which gives 324.
    EXPECT_EQ((withHash.size() - 2) / 2, 356);
    EXPECT_EQ((without.size() - 2) / 2, 324);
    // The last head word holds the offset of the signature, counted from the end of the selector:
    // 7 * 32 = 224 with the hash, 6 * 32 = 192 without. An offset left unchanged between the two
    // forms would point at the wrong place.
    EXPECT_EQ(withHash.mid(2 + 8 + 6 * 64, 64), word(224));
    EXPECT_EQ(without.mid(2 + 8 + 5 * 64, 64), word(192));
    // A malformed address and a negative amount throw while the call is being built, so no call
    // data comes out of them.
    EXPECT_THROW(PassCalls::approveCall(QStringLiteral("0x12"), 1), std::exception);
    EXPECT_THROW(PassCalls::approveCall(wallet, -1), std::exception);

    // Answers.
    EXPECT_FALSE(PassAccount::fromWords(QByteArray(127, '\0')));
    // The zero in the third word is what makes the account open, and the fourth word is its epoch.
    const auto acc = PassAccount::fromWords(QByteArray::fromHex((word(10) + word(4) + word(0) + word(3)).toLatin1()));
    ASSERT_TRUE(acc);
    EXPECT_TRUE(acc->open());
    EXPECT_EQ(acc->epoch, 3);
    // The owner's word is turned back into a checksummed address, and the 30 in the third word is
    // the number of days.
    const auto terms = PassTerms::fromWords(QByteArray::fromHex((ownerWord + word(5) + word(30) + word(1)).toLatin1()));
    ASSERT_TRUE(terms);
    EXPECT_EQ(terms->payTo, kPaidOwnerWallet);
    EXPECT_EQ(terms->days, 30);
    // Take-back.
    EXPECT_FALSE(takeBackOf({10, 10, 0, 0}, 100));
    EXPECT_TRUE(takeBackOf({10, 4, 0, 0}, 100)->open);
    // With 101 against a present time of 100, one second is left and days still says 1, so a part
    // of a day counts as a whole one. The amount is 10 - 4 = 6. When the time equals 100 exactly,
    // the money is ready.
    const auto waiting = takeBackOf({10, 4, 101, 0}, 100);
    EXPECT_TRUE(waiting->waiting);
    EXPECT_EQ(waiting->days, 1);
    EXPECT_EQ(waiting->amount, 6);
    EXPECT_TRUE(takeBackOf({10, 4, 100, 0}, 100)->ready);
}

TEST(PaidAccessReads, HeldFiveMinutesJoinedInFlightAndKeptOnFailure) {
    PaidAccess access;
    PaidReader fake;
    access.reader = fake.reader();
    // Milliseconds, while passes are in seconds; hence the divisions by 1000 below.
    qint64 now = 1'700'000'000'000;
    access.clock = [&] { return now; };
    int told = 0;
    QObject::connect(&access, &PaidAccess::changed, [&] { ++told; });
    const CirclePay t = paidTerms();
    const QString id = QString(32, u'7');

    // A free circle reads without asking.
    EXPECT_EQ(access.reads(paidTerms(QStringLiteral("0")), id), true);
    EXPECT_EQ(fake.asked, 0);

    fake.answer = QByteArray::fromHex(word(quint64(now / 1000)).toLatin1()); // exactly now
    // No value means "not known yet", which is different from false. The first call starts a read
    // and the second joins it while it is in flight, so the reader is asked once and changed fires
    // once.
    EXPECT_EQ(access.reads(t, id), std::nullopt);
    EXPECT_EQ(access.reads(t, id), std::nullopt);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return access.heldUntil(t, id).has_value(); }, 5000));
    EXPECT_EQ(fake.asked, 1);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(access.reads(t, id), false); // the comparison is strict

    // Within five minutes the held value answers; the same value again
    // tells nobody.
    now += 299999;
    EXPECT_EQ(waitFor(access.until(t, id)), now / 1000 - 299);
    EXPECT_EQ(fake.asked, 1);
    // The true forces a new read although the held value is still fresh. The chain repeats the
    // same value, so told stays at 1.
    EXPECT_EQ(waitFor(access.until(t, id, true)), now / 1000 - 299);
    EXPECT_EQ(fake.asked, 2);
    EXPECT_EQ(told, 1);

    // Lasting access, then a failing chain: the earlier value stands.
    fake.answer = QByteArray::fromHex(QByteArray(64, 'f'));
    // A word with every bit set comes back as -1, the mark for access that doesn't end. Code
    // comparing it with the time as an ordinary number would take it for long expired.
    EXPECT_EQ(waitFor(access.until(t, id, true)), -1);
    EXPECT_EQ(told, 2);
    fake.fail = true;
    // An hour makes the held value stale, so the next call has to ask again and meets the failure.
    now += 3600000;
    EXPECT_EQ(waitFor(access.until(t, id)), -1);
    EXPECT_EQ(access.reads(t, id), true);
    // A first read that fails passes the error on.
    EXPECT_THROW(waitFor(access.until(t, QString(32, u'8'))), RpcError);
    // Short answers.
    fake.fail = false;
    fake.answer = QByteArray();
    // An empty answer is handled differently by each call: no access for until, an error for
    // terms, and PassAccount::none() for account.
    EXPECT_EQ(waitFor(access.until(t, QString(32, u'9'))), 0);
    EXPECT_THROW(waitFor(access.terms(t)), RpcError);
    EXPECT_EQ(waitFor(access.account(t, id, kPaidOwnerWallet)), PassAccount::none());
}

// Circles given no reader keep their own, and their paid posts read through it.
TEST(PaidAccessReads, EachCirclesServiceHasItsOwnReader) {
    Circles one, two;
    // The posts must share the circle's own PaidAccess; with a separate one, the two could hold
    // different answers about the same pass.
    EXPECT_EQ(one.posts()->access(), one.paid());
    EXPECT_NE(one.paid(), two.paid());
    PaidPosts alone;
    EXPECT_NE(alone.access(), nullptr);
}

TEST(PaidAccessReads, OnlyTheMonadTestnetIsKnown) {
    try {
        waitFor(PaidAccess::rpcCall(143, *passContract(), QStringLiteral("0x")));
        // Reached only if the call didn't throw; without it the test would pass silently in that
        // case.
        ADD_FAILURE();
    } catch (const RpcError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("No chain 143 here."));
    }
}

namespace {

class PaidCircles : public ::testing::Test {
protected:
    // The chain client reaches this through a process-wide hook, which may outlive the fixture.
    Tunnel chainWay;
    void SetUp() override {
        phone.setCalls(std::make_shared<PaidPrefs>());
        phone.setStandalone(true);
        wallet::ChainRpc::relayHub() = [this] { return chain.hub(); };
        // TearDown doesn't reset this hook. The QPointer turns null when the tunnel is destroyed,
        // so a later call gets null instead of a dangling pointer.
        wallet::ChainRpc::wayOut() = [held = QPointer<Tunnel>(&chainWay)]() -> Tunnel * { return held.data(); };
        access.clock = [this] { return clock.nowMs(); };
        chain.callAnswer = [this](const QString &, const QString &data) -> std::optional<QString> {
            // No value makes the chain refuse the call, which is how a test plays a failing chain.
            if (refuse)
                return std::nullopt;
            // The last 64 digits are the member word of an accessUntil call. A member without an
            // entry in untilOf gets 0, that is, no access.
            const QString id = data.right(64);
            auto it = untilOf.find(id);
            return QStringLiteral("0x") + word(it == untilOf.end() ? 0 : it->second);
        };
    }
    void TearDown() override {
        wallet::ChainRpc::relayHub() = [] { return QString(); };
    }
    // Every test calls this first, before it makes a circle.
    void start() {
        CirclesSetup s;
        // Reads as on each call, so a test can change who is acting after the service has started.
        s.signer = [this] { return as; };
        s.secrets = secrets;
        s.moves = &moves;
        s.paid = &access;
        s.posts = &posts;
        s.ownWallet = [] { return std::shared_ptr<wallet::OwnWallet>(); };
        waitFor(circles.start(&state, std::move(s)));
    }
    // Looks the circle up afresh each time. The tests' own c is a copy taken when the circle was
    // made, so its manifest doesn't show later changes. The seed must belong to a held circle.
    const Circle &held(const QString &seed) { return *circles.bySeed(seed); }
    void joined(const QString &seed, const QString &id) {
        // A member known in the circle, as its "joined" makes it.
        circles.noteSeen(held(seed), {{id, QStringLiteral("Mo")}});
    }
    // Stores the time under the same hash that the call carries. It depends on the tag and the id
    // but not on the price, so the entry still holds when the price changes.
    void pays(const QString &id, quint64 until) {
        untilOf[NetCrypto::hex(memberOf(paidTerms().t, id))] = until;
    }

    quorvel::Sms phone;
    stelvane::FakeClock clock;
    wallet::testing::LoopbackChain chain;
    // Declared before posts and circles, which hold pointers to it. Members are destroyed in
    // reverse order, so both are gone before it is.
    PaidAccess access;
    PaidPosts posts{&access};
    std::map<QString, quint64> untilOf;
    bool refuse = false;
    std::shared_ptr<MemoryFsStore> secrets = std::make_shared<MemoryFsStore>();
    Moves moves;
    AppState state{phone};
    Circles circles;
    std::shared_ptr<KeysSigner> owner = std::make_shared<KeysSigner>(NetKeys::generate());
    std::shared_ptr<KeysSigner> admin = std::make_shared<KeysSigner>(NetKeys::generate());
    // Has to follow owner, from which it is initialised.
    std::shared_ptr<KeysSigner> as = owner;
};

} // namespace

// The pass is read from the chain: an answer of now + 3600 s lets the
// member have the key, 0 does not, and the call is the documented one.
TEST_F(PaidCircles, ChainAnswerDecidesWhoGetsTheKey) {
    start();
    const Circle c = *waitFor(circles.make({.name = QStringLiteral("Paid club")}));
    const QString payer = QString(32, u'7'), lapsed = QString(32, u'8');
    joined(c.seed, payer);
    joined(c.seed, lapsed);
    // The fake clock stands still unless moved, so this time can be compared exactly at the end of
    // the test.
    pays(payer, quint64(clock.nowMs() / 1000 + 3600));
    ASSERT_TRUE(waitFor(circles.setPay(held(c.seed), paidTerms())));
    ASSERT_TRUE(payOf(held(c.seed).manifest));
    EXPECT_EQ(circles.keys()->known(c.seed), 1); // charging from free renews the key

    // Nothing read yet counts as no; the reads tell the service again.
    EXPECT_FALSE(circles.mayHaveKey(c.seed, payer));
    EXPECT_FALSE(circles.mayHaveKey(c.seed, lapsed));
    int told = 0;
    QObject::connect(&circles, &Circles::changed, [&] { ++told; });
    // Waits for both members; checking after only one read could take "not read yet" for a real
    // "no" about the lapsed member.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return access.heldUntil(paidTerms(), payer) &&
                                                          access.heldUntil(paidTerms(), lapsed); }, 10000));
    EXPECT_GE(told, 1);
    EXPECT_TRUE(circles.mayHaveKey(c.seed, payer));
    EXPECT_FALSE(circles.mayHaveKey(c.seed, lapsed));
    EXPECT_TRUE(circles.mayHaveKey(c.seed, owner->id()));
    const CirclePay t = paidTerms();
    EXPECT_TRUE(chain.callData.contains(PassCalls::accessUntilCall(t, payer)));
    EXPECT_TRUE(chain.callData.first().startsWith(
        QStringLiteral("0x6b59fe39") + QString(24, u'0') + kPaidOwnerWallet.mid(2).toLower() + t.t.mid(2)));

    // A free pass lets the lapsed member in and renews nothing; taking it
    // back renews the key.
    ASSERT_TRUE(waitFor(circles.setComped(held(c.seed), lapsed, false)));
    EXPECT_TRUE(circles.mayHaveKey(c.seed, lapsed));
    EXPECT_EQ(circles.keys()->known(c.seed), 1);
    ASSERT_TRUE(waitFor(circles.setComped(held(c.seed), lapsed, true)));
    EXPECT_FALSE(circles.mayHaveKey(c.seed, lapsed));
    EXPECT_EQ(circles.keys()->known(c.seed), 2);

    // Another price renews nothing; an admin may not set terms.
    ASSERT_TRUE(waitFor(circles.setPay(held(c.seed), paidTerms(QStringLiteral("7")))));
    EXPECT_EQ(circles.keys()->known(c.seed), 2);
    ASSERT_TRUE(waitFor(circles.grantAdmin(held(c.seed), admin->id())));
    as = admin;
    EXPECT_FALSE(waitFor(circles.setPay(held(c.seed), std::nullopt)));
    EXPECT_TRUE(payOf(held(c.seed).manifest));
    // A failed read keeps what was read before.
    refuse = true;
    // Counting the calls shows that the forced read really went to the chain, and that the value
    // isn't simply the held one given back without asking.
    const qsizetype asked = chain.callData.size();
    EXPECT_EQ(waitFor(access.until(paidTerms(QStringLiteral("7")), payer, true)), clock.nowMs() / 1000 + 3600);
    EXPECT_GT(chain.callData.size(), asked);
    EXPECT_TRUE(circles.mayHaveKey(c.seed, payer));
}

// Terms that do not sell access let everyone in; broken terms only the
// signers and free passes.
TEST_F(PaidCircles, FreeAccessAndBrokenTerms) {
    start();
    const Circle c = *waitFor(circles.make({.name = QStringLiteral("Posts club")}));
    const QString member = QString(32, u'7'), friendOf = QString(32, u'6');
    joined(c.seed, member);
    joined(c.seed, friendOf);
    Json postsOnly = paidTermsJson();
    // With "p" at 0 no access is sold, so the key stays at 0 and the member is let in without a
    // single chain call.
    postsOnly["p"] = "0";
    postsOnly["pp"] = "3";
    ASSERT_TRUE(waitFor(circles.setPay(held(c.seed), *CirclePay::fromJson(postsOnly))));
    EXPECT_EQ(circles.keys()->known(c.seed), 0);
    EXPECT_TRUE(circles.paidMay(held(c.seed).manifest, member));
    EXPECT_TRUE(chain.callData.isEmpty());

    // Terms for another contract: only the owner and comped members.
    const auto saved = passContract();
    // The signed manifest stays as it is; only the contract it is measured against changes, and
    // that alone makes its terms broken.
    passContract() = QStringLiteral("0x000000000000000000000000000000000000bEEF");
    EXPECT_TRUE(payBrokenOf(held(c.seed).manifest));
    EXPECT_FALSE(circles.paidMay(held(c.seed).manifest, member));
    EXPECT_TRUE(circles.paidMay(held(c.seed).manifest, owner->id()));
    // Free passes can still be given while the terms are broken, and they take effect at once.
    ASSERT_TRUE(waitFor(circles.setComped(held(c.seed), friendOf, false)));
    EXPECT_TRUE(circles.paidMay(held(c.seed).manifest, friendOf));
    EXPECT_FALSE(circles.mayHaveKey(c.seed, member));
    // passContract() hands out one shared value, so other tests would see the changed address if
    // it weren't put back.
    passContract() = saved;
}

// Only members pay for posts: the owner, admins and comped members post
// free, and so does everyone in a read-only space.
TEST_F(PaidCircles, WhoseMessagesNeedAReceipt) {
    start();
    const Circle c = *waitFor(circles.make({.name = QStringLiteral("Posts club")}));
    const QString member = QString(32, u'7');
    Json postsTerms = paidTermsJson();
    postsTerms["p"] = "0";
    postsTerms["pp"] = "10";
    ASSERT_TRUE(waitFor(circles.setPay(held(c.seed), *CirclePay::fromJson(postsTerms))));
    // Relies on a newly made circle having at least two spaces: one is left open to posts and the
    // other becomes read-only.
    const QString general = c.manifest.spaces[0].id, lounge = c.manifest.spaces[1].id;
    ASSERT_TRUE(waitFor(circles.setReadOnly(held(c.seed), lounge, true)));
    const VoiceChannel talk = held(c.seed).channelOf(*held(c.seed).space(general));
    const VoiceChannel news = held(c.seed).channelOf(*held(c.seed).space(lounge));
    EXPECT_TRUE(circles.billsIn(talk, member));
    EXPECT_FALSE(circles.billsIn(talk, owner->id()));
    EXPECT_FALSE(circles.billsIn(news, member));
    ASSERT_TRUE(waitFor(circles.setComped(held(c.seed), member, false)));
    EXPECT_FALSE(circles.billsIn(talk, member));
    // The post name is the space's room name and the message id.
    EXPECT_EQ(Circles::postNameOf(talk, QStringLiteral("m1")),
              NetCrypto::hex(NetCrypto::derive(QByteArray::fromHex(general.toLatin1()), QStringLiteral("hangout room")).left(16)) +
                  QStringLiteral("/m1"));
    // Without a wallet on this device a billed member may not send.
    ASSERT_TRUE(waitFor(circles.setComped(held(c.seed), member, true)));
    as = std::make_shared<KeysSigner>(NetKeys::generate());
    const QString stranger = as->id();
    const PaidPostHooks hooks = circles.paidPostHooks(talk);
    EXPECT_FALSE(hooks.mayPost());
    // No value means the message may not go out. The owner gets an empty object instead: the
    // message may be sent and needs no receipt. Callers have to tell the two apart.
    EXPECT_FALSE(hooks.outgoing(stranger, QStringLiteral("m2")));
    EXPECT_EQ(hooks.outgoing(owner->id(), QStringLiteral("m3")), Json::object());
}
