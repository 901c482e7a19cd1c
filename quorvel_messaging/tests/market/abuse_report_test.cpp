/*
 * Follows an abuse report from end to end: it is sealed to reviewer keys and signed by the
 * reporter, posted to the market, then opened again through a SealOpener. ReviewDesk sets up a key
 * holder over a temporary store, a second reviewer's keys and a reporter, with a recording wrapper
 * between the opener and the holder to show what crosses that line. Other tests damage the sealed
 * text, the signature, the key list or the JSON, and tell apart what refuses a report from what
 * only marks it. waitFor runs each coroutine to its end, so the tests read from top to bottom.
 */
#include "quorvel_messaging/market/abuse_report.h"
#include "quorvel_messaging/market/report_sender.h"
#include "quorvel_messaging/tests/market/fake_market.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/tests/standalone/store_fixture.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/user_error.h"
#include "stelvane_crypto/key_seal.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

#include <QVariantMap>

#include <stdexcept>

using namespace quorvel;
using namespace quorvel::market;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::waitFor;

namespace {

// Passes calls on to the key holder and keeps what went by.
class WatchedCalls : public SmsCalls {
public:
    explicit WatchedCalls(std::shared_ptr<SmsCalls> inner) : _inner(std::move(inner)) {}
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override {
        methods.append(method);
        // The method is noted before the call and the answer after it, so a call that throws
        // leaves a method without an answer.
        QVariant answer = co_await _inner->invokeMethod(method, arguments);
        answers.append(answer);
        co_return answer;
    }
    QStringList methods;
    QList<QVariant> answers;

private:
    std::shared_ptr<SmsCalls> _inner;
};

// Gives out the key it was made with, so a report can be sealed for it, yet each attempt to open a
// slot fails.
class FailingOpener : public SealOpener {
public:
    explicit FailingOpener(QByteArray key) : _key(std::move(key)) {}
    QByteArray publicKey() const override { return _key; }
    QCoro::Task<std::optional<QByteArray>> openSlot(QByteArray, QByteArray) override {
        throw std::runtime_error("link gone");
        // Never reached, but the co_return makes this a coroutine, so the exception is kept in the
        // task and comes out when it is awaited, not at the call.
        co_return std::nullopt;
    }

private:
    QByteArray _key;
};

// Signs something other than what it is asked to.
class WrongSigner : public KeysSigner {
public:
    using KeysSigner::KeysSigner;
    // The signature is well formed and made with the signer's real key, so only the comparison
    // with the report's own text can fail.
    QCoro::Task<QByteArray> sign(QByteArray) override { co_return NetCrypto::sign(keys(), "other words"); }
};

// Each call gives the same report, with fixed times, so a test can compare an opened report with a
// fresh sample. The note holds a non-ASCII letter, which must come through sealing and JSON
// unchanged.
AbuseReport sampleReport() {
    AbuseReport r;
    r.kind = QStringLiteral("message");
    r.reason = QStringLiteral("spam");
    r.note = QStringLiteral("keeps sending links \u00e9");
    r.personId = QStringLiteral("ab12");
    r.personUsername = QStringLiteral("@mallory");
    r.personName = QStringLiteral("Mallory");
    r.whereKind = QStringLiteral("space");
    r.whereName = QStringLiteral("Garden");
    r.messages = {{.from = QStringLiteral("@mallory"), .name = QStringLiteral("Mallory"), .at = 1700000000000,
                   .text = QStringLiteral("buy now"), .reported = true, .mine = false},
                  {.from = QStringLiteral("@me"), .name = QStringLiteral("You"), .at = 1700000000500,
                   .text = QStringLiteral("stop"), .reported = false, .mine = true}};
    r.reporterUsername = QStringLiteral("@alice");
    r.at = 1700000001000;
    r.platform = QStringLiteral("linux");
    r.appVersion = QStringLiteral("0.13.62");
    return r;
}

// The order of the members matters: holder is built from folder's files, so folder has to be
// declared before it, which also makes it outlive the holder when the desk is taken down.
struct ReviewDesk {
    quorvel::testing::StoreFolder folder;
    std::shared_ptr<StandaloneCalls> holder = StandaloneCalls::on(folder.files());
    std::shared_ptr<WatchedCalls> watched;
    std::shared_ptr<LinkSealOpener> opener;
    NetKeys other = NetKeys::generate();
    std::shared_ptr<KeysSigner> reporter = std::make_shared<KeysSigner>(NetKeys::generate());

    ReviewDesk() {
        // The load is waited for before the holder's public key is read for the opener below.
        waitFor(holder->loadAgain());
        watched = std::make_shared<WatchedCalls>(holder);
        // The opener gets the public key and the watched calls only, so whatever needs the private
        // key has to pass through invokeMethod and is recorded.
        opener = std::make_shared<LinkSealOpener>(watched, holder->keys().publicKey());
    }
    QByteArray reviewKey() const { return holder->keys().publicKey(); }
    // Blocks until the text is sealed; an error from sealing comes out of waitFor to the caller,
    // which the EXPECT_THROW checks rely on.
    QString sealFor(QList<QByteArray> keys, AbuseReport r = sampleReport()) const {
        return waitFor(abuse_report::seal(std::move(r), std::move(keys), reporter));
    }
};

} // namespace

TEST(AbuseReport, OpensInsideTheKeyHolderAndTheScalarNeverLeavesIt) {
    ReviewDesk desk;
    // The desk's key is given second, so opening cannot depend on the reader's key being the first
    // in the list.
    const QString sealed = desk.sealFor({desk.other.publicKey(), desk.reviewKey()});
    auto opened = waitFor(abuse_report::openReport(sealed, desk.opener));
    ASSERT_TRUE(opened);
    // Comparing the dumped JSON covers each field that toJson writes, without naming them one by
    // one.
    EXPECT_EQ(stelvane::dumpJson(opened->report.toJson()), stelvane::dumpJson(sampleReport().toJson()));
    EXPECT_TRUE(opened->report.isMessage());
    EXPECT_EQ(opened->report.messages, sampleReport().messages);
    EXPECT_TRUE(opened->signatureOk);
    EXPECT_EQ(opened->reporterKey, desk.reporter->publicKey());
    EXPECT_EQ(opened->reporterId, desk.reporter->id());

    // Only the holder's own call went by, and nothing it answered or was
    // asked with holds the private scalar.
    EXPECT_EQ(desk.watched->methods, QStringList{QStringLiteral("openSealed")});
    const QByteArray scalar = desk.holder->keys().scalar();
    for (const QVariant &answer : desk.watched->answers) {
        EXPECT_FALSE(answer.toByteArray().contains(scalar));
        // The scalar could also slip out as text, so its hex form is looked for beside the raw
        // bytes.
        EXPECT_FALSE(answer.toByteArray().contains(NetCrypto::hex(scalar).toLatin1()));
    }
    EXPECT_FALSE(sealed.contains(NetCrypto::hex(scalar)));

    // The other reviewer opens the same text with its own keys.
    struct HeldKeys : SealOpener {
        // Unwraps in place with keys it owns, where the desk's opener asks the holder; openReport
        // has to work with both.
        NetKeys keys;
        explicit HeldKeys(NetKeys k) : keys(std::move(k)) {}
        QByteArray publicKey() const override { return keys.publicKey(); }
        QCoro::Task<std::optional<QByteArray>> openSlot(QByteArray from, QByteArray wrapped) override {
            co_return stelvane::crypto::key_seal::unwrap(keys, from, wrapped);
        }
    };
    auto byOther = waitFor(abuse_report::openReport(sealed, std::make_shared<HeldKeys>(desk.other)));
    ASSERT_TRUE(byOther);
    EXPECT_EQ(byOther->report.note, sampleReport().note);
}

TEST(AbuseReport, DamagedOrForeignTextsGiveNone) {
    ReviewDesk desk;
    const QString good = desk.sealFor({desk.reviewKey()});
    const QByteArray bytes = QByteArray::fromBase64(good.toLatin1());
    // Flips the lowest bit of one byte in a fresh copy. The length stays the same and the result
    // is still valid base64, so a refusal comes from the changed content and not from the
    // encoding.
    auto flipped = [&](qsizetype at) {
        QByteArray b = bytes;
        b[at] = char(b[at] ^ 0x01);
        return QString::fromLatin1(b.toBase64());
    };
    // The offsets are those of a text sealed to one key: the format at byte 0, the one-time key
    // after it, the slot id at 36 with 16 bytes, and the wrapped key from 52. So 36 + 16 + 20 = 72
    // falls inside the wrapped key, and a cut at 35 ends before the slot begins.
    const struct {
        const char *what;
        QString text;
    } cases[] = {
        {"sealed to another key only", desk.sealFor({desk.other.publicKey()})},
        {"empty", QString()},
        {"not base64", QStringLiteral("%%%not base64%%%")},
        {"unknown format", flipped(0)},
        {"one-time key changed", flipped(5)},
        {"slot id changed", flipped(36)},
        {"wrapped key changed", flipped(36 + 16 + 20)},
        {"body changed", flipped(bytes.size() - 3)},
        {"cut short", QString::fromLatin1(bytes.left(bytes.size() - 20).toBase64())},
        {"head only", QString::fromLatin1(bytes.left(35).toBase64())},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(waitFor(abuse_report::openReport(c.text, desk.opener))) << c.what;
    // The untouched text still opens, which shows that the refusals above come from the damage and
    // not from the desk.
    EXPECT_TRUE(waitFor(abuse_report::openReport(good, desk.opener)));

    // A holder that cannot answer leaves the report sealed; nothing throws.
    EXPECT_FALSE(waitFor(abuse_report::openReport(good, std::make_shared<FailingOpener>(desk.reviewKey()))));
}

TEST(AbuseReport, ASignatureOverOtherWordsOpensButDoesNotVerify) {
    ReviewDesk desk;
    auto wrong = std::make_shared<WrongSigner>(NetKeys::generate());
    const QString sealed = waitFor(abuse_report::seal(sampleReport(), {desk.reviewKey()}, wrong));
    auto opened = waitFor(abuse_report::openReport(sealed, desk.opener));
    ASSERT_TRUE(opened);
    // A signature that does not match is no reason to withhold the report: it opens, and
    // reporterId still names the signer's key. Callers have to look at signatureOk before they
    // take the reporter as proven.
    EXPECT_FALSE(opened->signatureOk);
    EXPECT_EQ(opened->reporterId, wrong->id());
}

TEST(AbuseReport, SealingNeedsOneUsableReviewerKey) {
    ReviewDesk desk;
    EXPECT_THROW(desk.sealFor({}), stelvane::UserError);
    // The first key has the 33 bytes of a compressed point but no valid first byte, so the right
    // length alone does not make a key usable. With no usable key left, sealing throws.
    EXPECT_THROW(desk.sealFor({QByteArray(33, '\x07'), QByteArray("short")}), stelvane::UserError);
    // A bad key beside a good one is passed over.
    EXPECT_TRUE(waitFor(abuse_report::openReport(desk.sealFor({QByteArray("short"), desk.reviewKey()}), desk.opener)));
}

TEST(AbuseReport, ReadsOnlyItsOwnShape) {
    const stelvane::Json good = sampleReport().toJson();
    ASSERT_TRUE(AbuseReport::fromJson(good));
    const struct {
        const char *what;
        const char *pointer;
        stelvane::Json value;
    } cases[] = {
        {"version 2", "/v", 2},
        {"kind not text", "/kind", 5},
        {"empty kind", "/kind", ""},
        {"at not whole", "/at", 1.5},
        {"who not object", "/who", "x"},
        {"message text not text", "/messages/0/t", 3},
        {"message flag not flag", "/messages/0/r", "yes"},
        {"messages not a list", "/messages", stelvane::Json::object()},
    };
    for (const auto &c : cases) {
        // Each row starts from a fresh copy of the good report, so exactly one value is wrong at a
        // time. The pointer reaches into nested parts: "/messages/0/t" is the text of the first
        // message.
        stelvane::Json changed = good;
        changed[stelvane::Json::json_pointer(c.pointer)] = c.value;
        EXPECT_FALSE(AbuseReport::fromJson(changed)) << c.what;
    }
    EXPECT_FALSE(AbuseReport::fromJson(stelvane::Json::array()));
}

// A chat's report, as the report sheet hands it over: sealed to the
// reviewers' keys, posted to "abuse" signed by the reporter, and what a
// reviewer opens is the sheet's target by the reporter's handle.
TEST(AbuseReport, AChatsReportGoesSealedAndSignedAndOpensAsTheSheetsTarget) {
    ReviewDesk desk;
    quorvel::market_tests::FakeMarket fake;
    // The fake has no route for "abuse" and would answer a signed post with 404, so the reply is
    // given here. Other requests get nullopt and go on to the normal routes.
    fake.special = [](const quorvel::market_tests::SeenRequest &r) -> std::optional<stelvane::web::HttpResponse> {
        if (r.method == "POST" && r.path.endsWith(QLatin1String("/abuse")))
            return stelvane::web::HttpResponse::json(200, R"({"ok": true, "id": "0123456789abcdef"})");
        return std::nullopt;
    };
    conversation::ReportTarget target;
    target.friendId = QStringLiteral("ab12");
    target.username = QStringLiteral("mallory");
    target.name = QStringLiteral("Mallory");
    target.whereName = QStringLiteral("Mallory");
    target.messages = {{.from = QStringLiteral("@mallory"), .name = QStringLiteral("Mallory"), .at = 1700000000000,
                        .text = QStringLiteral("buy now"), .reported = true, .mine = false},
                       {.from = QStringLiteral("@alice"), .name = QStringLiteral("You"), .at = 1700000000500,
                        .text = QStringLiteral("stop"), .reported = false, .mine = true}};
    // The setup takes reviewer keys as base64 text, while seal takes raw bytes. Only the second
    // reviewer's key is listed, so the desk's own opener is of no use here.
    const QStringList keys{QString::fromLatin1(desk.other.publicKey().toBase64())};
    // A conversation's sheet sends through the same sender as a space's.
    auto senderWith = [&](std::shared_ptr<stelvane::crypto::NetSigner> signer) {
        ReportSenderSetup setup;
        // The signer is captured by value and may be null, which stands for a user without an
        // identity. The fake is captured by reference and has to outlive the sender.
        setup.api = [&fake, signer] { return MarketApi(fake.hub(), signer); };
        setup.reviewerKeys = keys;
        setup.reporter = [] { return QStringLiteral("@alice"); };
        setup.platform = QStringLiteral("linux");
        setup.appVersion = QStringLiteral("0.13.62");
        // A fixed clock in place of the real one, in milliseconds like the message times.
        setup.now = [] { return qint64(1700000001000); };
        return reportSender(std::move(setup));
    };
    waitFor(senderWith(desk.reporter)(target.toJson()));

    QList<quorvel::market_tests::SeenRequest> posts;
    for (const auto &r : fake.seen)
        if (r.path.endsWith(QLatin1String("/abuse")))
            posts << r;
    // An assertion that stops the test, since first() below must not be called on an empty list.
    ASSERT_EQ(posts.size(), 1);
    EXPECT_TRUE(posts.first().signedWell);
    const auto body = stelvane::parseJson(posts.first().body);
    ASSERT_TRUE(body && body->contains("sealed"));
    struct HeldKeys : SealOpener {
        NetKeys keys;
        explicit HeldKeys(NetKeys k) : keys(std::move(k)) {}
        QByteArray publicKey() const override { return keys.publicKey(); }
        QCoro::Task<std::optional<QByteArray>> openSlot(QByteArray from, QByteArray wrapped) override {
            co_return stelvane::crypto::key_seal::unwrap(keys, from, wrapped);
        }
    };
    const auto opened = waitFor(abuse_report::openReport(QString::fromStdString(body->at("sealed").get<std::string>()),
                                                         std::make_shared<HeldKeys>(desk.other)));
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->signatureOk);
    EXPECT_EQ(opened->reporterKey, desk.reporter->publicKey());
    EXPECT_TRUE(opened->report.isMessage());
    // The target above sets no reason, and the report then carries "other".
    EXPECT_EQ(opened->report.reason, QStringLiteral("other"));
    EXPECT_EQ(opened->report.personId, QStringLiteral("ab12"));
    EXPECT_EQ(opened->report.personUsername, QStringLiteral("mallory"));
    EXPECT_EQ(opened->report.whereKind, QStringLiteral("chat"));
    EXPECT_EQ(opened->report.reporterUsername, QStringLiteral("@alice"));
    EXPECT_EQ(opened->report.messages, target.messages);

    // Without an identity nothing is posted; a target that is no map is no report.
    try {
        waitFor(senderWith(nullptr)(target.toJson()));
        // Reached only when nothing was thrown, which would otherwise let the test pass unnoticed.
        ADD_FAILURE() << "sent without an identity";
    } catch (const MarketError &e) {
        EXPECT_EQ(e.code(), QStringLiteral("no_identity"));
    }
    // seen holds every request, not only those to "abuse". Equal sizes mean the one post was the
    // only traffic and the attempt without an identity sent nothing at all.
    EXPECT_EQ(fake.seen.size(), posts.size());
    EXPECT_FALSE(reportOfTarget(stelvane::Json::array(), QString(), 0, QString(), QString()));
}
