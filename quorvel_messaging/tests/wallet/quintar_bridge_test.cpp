// The Quintar bridge client against a fake HTTP exchange (and once over
// loopback, for the answer cap).
#include "quorvel_messaging/quintar/quintar_chain.h"
#include "quorvel_messaging/quintar/quintar_bridge.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_crypto/account_crypto.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using quintar::QuintarVoucher;
using stelvane::Json;
using stelvane::testing::waitFor;
using stelvane::web::HttpClientOptions;
using stelvane::web::HttpRequest;
using stelvane::web::HttpResponse;

// The key that signs vouchers unless a case passes another. kBridgeSigner must stay this key's
// address: the withdrawal test names that address in the bridge's info, and the good voucher
// passes only if its signature recovers to it.
const QByteArray kBridgeKey = QByteArray::fromHex("ac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80");
const QString kBridgeSigner = QStringLiteral("0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266");
// Kept in checksummed spelling, because the info test sends the same address in lower case as the
// token and expects this spelling back.
const QString kBridgeWallet = QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8");

// Makes a voucher as the bridge would send it, signed over the same values that go into the JSON.
// A case that changes the amount, recipient or deadline therefore still has a signature that fits
// its own fields. The deadline is in seconds, unlike the fake clock's milliseconds.
Json bridgeVoucherJson(qint64 whole, int64_t deadline, const QByteArray &key = kBridgeKey,
                       const QString &to = kBridgeWallet)
{
    const QString id = QStringLiteral("0x") + QString(64, QLatin1Char('b'));
    const auto amount = quintar::QuintarUnits::of(whole);
    // The signature is empty, as this object only yields the digest that is signed next. Its chain
    // and bridge must equal those in the JSON below, or the digest made again from the JSON would
    // differ and the signature would recover to another address.
    const QuintarVoucher unsignedOne(to, amount, id, deadline, QString(), 10143, quintar::QuintarChain::currentBridge());
    const QByteArray sig = stelvane::crypto::AccountCrypto::signHash(key, *unsignedOne.digest());
    // The recipient goes out in lower case while the withdrawal asks with the checksummed
    // spelling, so the good case also shows that letter case doesn't decide the match.
    return Json{{"to", to.toLower().toStdString()},
                {"amount", amount.str()},
                {"id", id.toStdString()},
                {"deadline", deadline},
                {"sig", ("0x" + sig.toHex()).toStdString()},
                {"chain", 10143},
                {"bridge", quintar::QuintarChain::currentBridge().toStdString()}};
}

// Answers each request from a table of paths; records what was asked.
struct FakeBridge {
    struct Asked {
        QUrl url;
        HttpRequest request;
        HttpClientOptions options;
    };
    QList<Asked> asked;
    // The host and the query play no part in choosing an answer. A path without an entry gets a
    // 404 with an HTML body, not an error of the fake.
    QHash<QString, std::pair<int, QByteArray>> answers; // by path
    bool unreachable = false;

    // The returned function keeps a pointer to this FakeBridge, so the bridge must outlive the
    // client that holds it. Answers are looked up at each call, so those set after fetch() count
    // too.
    QuintarBridgeApi::Fetch fetch()
    {
        return [this](QUrl url, HttpRequest request, HttpClientOptions options) -> QCoro::Task<HttpResponse> {
            // Recorded before the unreachable check, so an exchange that fails is counted as asked
            // as well.
            asked.append({url, request, options});
            // Thrown inside the coroutine, this reaches the client when it awaits the task: there
            // is no response and no status to judge.
            if (unreachable)
                throw std::runtime_error("connection refused");
            const auto [status, body] = answers.value(url.path(), {404, QByteArray("<html>no</html>")});
            HttpResponse r;
            r.status = status;
            r.body = body;
            co_return r;
        };
    }
    // Takes the kind, not the path: "souls" is stored under "/quintar/souls". The info's path is
    // "/quintar" without a slash at the end, which can't be made here, so the tests put it into
    // answers directly.
    void answer(const QString &kind, int status, const Json &body)
    {
        answers.insert(QStringLiteral("/quintar/") + kind, {status, stelvane::dumpJson(body)});
    }
};

// Turns a refusal into its code, so that the tables can compare strings. Only QuintarMoveError is
// caught; another exception, such as the fake's own "connection refused", would pass through and
// fail the test.
QString bridgeCode(const std::function<void()> &run)
{
    try {
        run();
    } catch (const QuintarMoveError &e) {
        return e.code();
    }
    return QStringLiteral("(none)");
}

std::shared_ptr<stelvane::crypto::NetSigner> bridgeSignerKeys()
{
    return std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
}

// ws becomes http and wss becomes https; spaces around the address, a slash at the end and a last
// "hub" segment go, and "quintar" with the kind takes their place. So the path /relay/hub/ with
// "spend" gives /relay/quintar/spend, and /a/hub/ with an empty kind gives /a/quintar. The user,
// port, query and fragment stay.
TEST(QuintarBridgeApi, AddressesFollowTheRelays)
{
    const struct {
        const char *relay, *kind, *url;
    } cases[] = {
        {"ws://relay.example/hub", "spend", "http://relay.example/quintar/spend"},
        {"wss://relay.example:8443/relay/hub/", "spend", "https://relay.example:8443/relay/quintar/spend"},
        {"  wss://relay.example/a/hub/  ", "", "https://relay.example/a/quintar"},
        {"wss://u@relay.example/hub?x=1#f", "list", "https://u@relay.example/quintar/list?x=1#f"},
        {"https://relay.example/", "code", "https://relay.example/quintar/code"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QuintarBridgeApi::urlFor(QString::fromLatin1(c.relay), QString::fromLatin1(c.kind)),
                  QString::fromLatin1(c.url))
            << c.relay;
    // These words are what the wallet signs, so their exact spelling matters: the address is put
    // in lower case, whatever case was given, and the time is in milliseconds.
    EXPECT_EQ(QuintarBridgeApi::linkWords(QStringLiteral("0xABcd"), QStringLiteral("me1"), 1700000000123),
              QStringLiteral("Stelvane Quintar: link 0xabcd to me1 at 1700000000123"));
}

// A stamp is the clock's time, or the last stamp plus 1 if the clock hasn't passed it. The fake
// clock stands still between the first two calls, so the second stamp ends in 001; then it is set
// back, and the third is still one higher, ending in 002.
TEST(QuintarBridgeApi, RequestsAreSignedWithRisingStamps)
{
    stelvane::FakeClock clock(1'800'000'000'000);
    FakeBridge bridge;
    bridge.answer(QStringLiteral("souls"), 200, Json{{"ok", true}, {"n", 7}});
    const auto keys = stelvane::crypto::NetKeys::generate();
    QuintarBridgeApi api(QStringLiteral("wss://relay.example/hub"), std::make_shared<stelvane::crypto::KeysSigner>(keys),
                         bridge.fetch());
    EXPECT_EQ(waitFor(api.souls())["n"], 7);
    waitFor(api.souls());
    clock.setWallMs(1'700'000'000'000); // the clock steps back
    waitFor(api.souls());
    ASSERT_EQ(bridge.asked.size(), 3);
    QList<qint64> stamps;
    for (const auto &a : bridge.asked) {
        const HttpRequest &r = a.request;
        stamps << r.header("x-quorvel-time").toLongLong();
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
        EXPECT_EQ(a.options.timeoutMs, 20000);
        // FakeBridge only notes this cap. The loopback test at the end of the file is the one that
        // goes past it.
        EXPECT_EQ(a.options.limits.bodyBytes, 65536);
        // The signed text is five lines without a newline at the end: the version, the method, the
        // path, the stamp from the header and the body's SHA-256 in hex. A change to the order or
        // to one line here has to be made in the client too, or the signature no longer verifies.
        const QByteArray canonical = "quorvel-quintar v1\nPOST\n/quintar/souls\n" + r.header("x-quorvel-time") + '\n' +
                                     stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::sha256(r.body)).toLatin1();
        EXPECT_TRUE(stelvane::crypto::NetCrypto::verify(QByteArray::fromBase64(r.header("x-quorvel-key")), canonical,
                                                        QByteArray::fromBase64(r.header("x-quorvel-sig"))));
    }
    EXPECT_EQ(stamps, (QList<qint64>{1'800'000'000'000, 1'800'000'000'001, 1'800'000'000'002}));
}

// A JSON object with a boolean ok is judged by ok and the status together: success needs both, and
// a refusal takes its code from "error" or "err", or is "refused" without one. Other bodies are
// judged by the status: 502 is "unreachable", while 404 and 200 are "off".
TEST(QuintarBridgeApi, AnswersBecomeResultsOrCodes)
{
    const struct {
        int status;
        QByteArray body;
        const char *code;
    } cases[] = {
        {404, "<html>not here</html>", "off"},
        {502, "<html>bad gateway</html>", "unreachable"},
        {200, R"({"ok":false})", "refused"},
        {400, R"({"ok":false,"error":"young"})", "young"},
        {429, R"({"ok":false,"err":"rate_limited"})", "rate_limited"},
        {500, R"({"ok":true})", "refused"},
        {200, R"({"ok":"yes"})", "off"},
        {200, R"({"ok":true})", "(none)"},
    };
    for (const auto &c : cases) {
        FakeBridge bridge;
        bridge.answers.insert(QStringLiteral("/quintar/list"), {c.status, c.body});
        QuintarBridgeApi api(QStringLiteral("wss://relay.example/hub"), bridgeSignerKeys(), bridge.fetch());
        // The last case has neither a wallet nor vouchers, and standing() still takes it: absent
        // fields are not a refusal.
        EXPECT_EQ(bridgeCode([&] { waitFor(api.standing()); }), QString::fromLatin1(c.code)) << c.body.constData();
    }
    FakeBridge down;
    down.unreachable = true;
    QuintarBridgeApi api(QStringLiteral("wss://relay.example/hub"), bridgeSignerKeys(), down.fetch());
    EXPECT_EQ(bridgeCode([&] { waitFor(api.souls()); }), QStringLiteral("unreachable"));
    EXPECT_EQ(QuintarMoveError::of(QStringLiteral("young")).sentence(),
              QStringLiteral("Your account is too new to withdraw Quintar yet."));
    // A code without a sentence of its own falls back to a general one, so there are words to show
    // whatever code the bridge sends.
    EXPECT_EQ(QuintarMoveError::of(QStringLiteral("whatever")).sentence(), QStringLiteral("The relay didn't do it."));
}

// A null signer stops a signed call before the exchange, so asked is still empty after two of
// them. Reading the info needs no signer.
TEST(QuintarBridgeApi, WithoutASignerNothingIsSentButTheInfoReads)
{
    FakeBridge bridge;
    bridge.answers.insert(QStringLiteral("/quintar"),
                          {200, R"({"on":true,"signer":"0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266",)"
                                R"("v2":{"chain":10143,"token":"0x70997970c51812dc3a010c7d01b50e0d17dc79c8"}})"});
    QuintarBridgeApi api(QStringLiteral("wss://relay.example/hub"), nullptr, bridge.fetch());
    EXPECT_EQ(api.me(), QString());
    EXPECT_EQ(bridgeCode([&] { waitFor(api.souls()); }), QStringLiteral("no_identity"));
    EXPECT_EQ(bridgeCode([&] { waitFor(api.spent(QString(32, u'a'))); }), QStringLiteral("no_identity"));
    EXPECT_TRUE(bridge.asked.isEmpty());
    const auto info = waitFor(api.v2());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->chain, 10143);
    EXPECT_EQ(info->token, kBridgeWallet); // checksummed
    EXPECT_EQ(waitFor(api.bridgeSigner()), kBridgeSigner);
    // v2() and bridgeSigner() each read the info for themselves and keep what they found, so four
    // calls make two exchanges.
    waitFor(api.v2());
    waitFor(api.bridgeSigner());
    EXPECT_EQ(bridge.asked.size(), 2) << "the info is read once for each";
    EXPECT_EQ(bridge.asked[0].request.method, "GET");
    EXPECT_EQ(bridge.asked[0].options.limits.bodyBytes, 16384);
}

// What bridgeSigner() gives when the info has no usable signer. "paused" needs both on false and
// paused true; a missing signer, one too short for an address, JSON that isn't an object and text
// that isn't JSON are all "off".
TEST(QuintarBridgeApi, TheBridgeSignerAnswersOffOrPaused)
{
    const struct {
        const char *info;
        const char *code;
    } cases[] = {
        {R"({"on":true})", "off"},
        {R"({"on":true,"signer":"0x12"})", "off"},
        {R"({"on":false,"paused":true})", "paused"},
        {R"({"on":false})", "off"},
        {R"([1])", "off"},
        {R"(not json)", "off"},
    };
    for (const auto &c : cases) {
        FakeBridge bridge;
        // Put in as raw bytes, since the last case isn't JSON and couldn't go through answer().
        bridge.answers.insert(QStringLiteral("/quintar"), {200, QByteArray(c.info)});
        QuintarBridgeApi api(QStringLiteral("wss://relay.example/hub"), bridgeSignerKeys(), bridge.fetch());
        EXPECT_EQ(bridgeCode([&] { waitFor(api.bridgeSigner()); }), QString::fromLatin1(c.code)) << c.info;
    }
}

// Each bad row differs from the good one in one thing. The wrong amount, the wrong recipient and
// the past deadline carry signatures that fit them, made with the bridge's own key, so a check of
// the signature alone would let them through; the client also has to compare the voucher with what
// was asked and with the clock.
TEST(QuintarBridgeApi, WithdrawalsGiveOnlyAVoucherForTheWallet)
{
    // In milliseconds, so this is the second 1700000000: later is an hour after it, and the row
    // with the past deadline is 60 seconds before it.
    stelvane::FakeClock clock(1'700'000'000'000);
    const int64_t later = 1'700'000'000 + 3600;
    const QByteArray otherKey = QByteArray::fromHex("59c6995e998f97a5a0044966f0945389dc9e86dae88c7a8412f4603b6b78690d");
    const struct {
        Json voucher;
        const char *code;
    } cases[] = {
        {bridgeVoucherJson(4, later), "(none)"},
        {bridgeVoucherJson(5, later), "bad_voucher"},
        {bridgeVoucherJson(4, later, otherKey), "bad_voucher"},
        {bridgeVoucherJson(4, later, kBridgeKey, QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC")),
         "bad_voucher"},
        {bridgeVoucherJson(4, 1'700'000'000 - 60), "bad_voucher"},
        {Json("no voucher"), "bad_voucher"},
    };
    for (const auto &c : cases) {
        FakeBridge bridge;
        bridge.answers.insert(QStringLiteral("/quintar"),
                              {200, R"({"on":true,"signer":"0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266"})"});
        bridge.answer(QStringLiteral("withdraw"), 200, Json{{"ok", true}, {"voucher", c.voucher}});
        // The last argument takes the place of the random bytes, which makes the ask known: 16
        // bytes of 5a are the 32 digits checked below.
        QuintarBridgeApi api(QStringLiteral("wss://relay.example/hub"), bridgeSignerKeys(), bridge.fetch(),
                             [](int n) { return QByteArray(n, '\x5a'); });
        EXPECT_EQ(bridgeCode([&] { waitFor(api.withdraw(4, kBridgeWallet)); }), QString::fromLatin1(c.code))
            << c.voucher.dump();
        // Relies on the withdrawal being the first exchange, with the signer's info read after it.
        // If the info came first, its GET would stand here and have no n or ask.
        const Json sent = *stelvane::parseJson(bridge.asked.first().request.body);
        EXPECT_EQ(sent["n"], 4);
        EXPECT_EQ(sent["ask"], "5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a");
    }
}

TEST(QuintarBridgeApi, ListsLinksCodesAndSpendsAreRead)
{
    stelvane::FakeClock clock(1'700'000'000'000);
    FakeBridge bridge;
    // Of the five entries in the list two are kept. The number 1, the voucher with an empty
    // signature and the one without n are dropped singly and don't spoil the rest. This one has no
    // state, which is read as "open".
    Json good = bridgeVoucherJson(2, 1'700'003'600);
    good["n"] = 2;
    Json unsignedOne = good;
    unsignedOne["sig"] = "";
    Json noCount = good;
    noCount.erase("n");
    Json stated = good;
    stated["state"] = "claimed";
    bridge.answer(QStringLiteral("list"), 200,
                  Json{{"ok", true}, {"wallet", "0xABC"}, {"free", "9"}, {"vouchers", {1, good, unsignedOne, noCount, stated}}});
    bridge.answer(QStringLiteral("wallet"), 200, Json{{"ok", true}, {"moved", -3}});
    bridge.answer(QStringLiteral("code"), 200, Json{{"ok", true}, {"code", "0x" + std::string(64, 'F')}, {"until", 99}});
    bridge.answer(QStringLiteral("spent"), 200, Json{{"ok", true}, {"tx", "0xfeed"}});
    bridge.answer(QStringLiteral("spend"), 200, Json{{"ok", true}, {"ask", std::string(32, 'A')}, {"n", 1}});
    QuintarBridgeApi api(QStringLiteral("wss://relay.example/hub"), bridgeSignerKeys(), bridge.fetch());

    const QuintarStanding s = waitFor(api.standing());
    EXPECT_EQ(s.wallet, QStringLiteral("0xabc"));
    // free came as the string "9"; a value that isn't a number is read as 0.
    EXPECT_EQ(s.free, 0);
    ASSERT_EQ(s.vouchers.size(), 2u);
    EXPECT_EQ(s.vouchers[0].state, QStringLiteral("open"));
    EXPECT_EQ(s.vouchers[1].state, QStringLiteral("claimed"));

    QString signedText;
    // linkWith gives this callback the words to sign and sends what it returns as the sig. The
    // closure is a temporary that captures by reference, which works because waitFor ends the task
    // within the same statement.
    const auto linked = waitFor(api.linkWith(kBridgeWallet, [&](QString text) -> QCoro::Task<QString> {
        signedText = text;
        co_return QStringLiteral("0xsig");
    }));
    // The -3 of the answer becomes 0, and as the answer names no time, the second value is the
    // clock's.
    EXPECT_EQ(linked, std::make_pair(qint64(0), qint64(1'700'000'000'000)));
    EXPECT_EQ(signedText, QuintarBridgeApi::linkWords(kBridgeWallet, api.me(), 1'700'000'000'000));
    const Json linkBody = *stelvane::parseJson(bridge.asked.last().request.body);
    EXPECT_EQ(linkBody["address"], kBridgeWallet.toStdString()); // as given
    EXPECT_EQ(linkBody["sig"], "0xsig");

    const auto [code, until] = waitFor(api.code());
    // The 64 digits after 0x are 32 bytes, and capitals are read as well.
    EXPECT_EQ(code, QByteArray(32, '\xff'));
    EXPECT_EQ(until, 99);
    // The answer has a tx but no state, and a missing state is read as "sent".
    EXPECT_EQ(waitFor(api.spent(QString(32, u'a'))), std::make_pair(QStringLiteral("sent"), std::optional<QString>("0xfeed")));
    // The answer has no typed data to sign and its ask is in capitals; spend() refuses it instead
    // of handing it on.
    EXPECT_EQ(bridgeCode([&] { waitFor(api.spend(Json::object())); }), QStringLiteral("bad_ask"));
}

// FakeBridge doesn't apply the limits it is given, so the cap needs a real exchange: no fetch is
// passed, and the client goes over loopback.
TEST(QuintarBridgeApi, AnAnswerPastItsCapIsUnreachable)
{
    stelvane::web::HttpServer server;
    ASSERT_TRUE(server.listen());
    // The pad alone is 65537 bytes, one over the cap of 65536. The JSON around it is well formed
    // and says ok, so the size is what makes it fail.
    QByteArray big = R"({"ok":true,"pad":")" + QByteArray(65537, 'x') + R"("})";
    QObject::connect(&server, &stelvane::web::HttpServer::request, &server,
                     [&](stelvane::web::HttpExchange *x) { x->respond(HttpResponse::json(200, big)); });
    QuintarBridgeApi api(QStringLiteral("ws://127.0.0.1:%1/hub").arg(server.port()), bridgeSignerKeys());
    EXPECT_EQ(bridgeCode([&] { waitFor(api.souls()); }), QStringLiteral("unreachable"));
}

} // namespace
} // namespace quorvel
