// Souls gifts: the signed requests, the answers' codes, the card text and
// the receipts that confirm cards.
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/souls/souls.h"
#include "quorvel_messaging/souls/souls_receipts.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::testing::waitFor;

// Ids here are 32 lower-case hex digits, for people as well as for gifts.
const QString kSoulsFriend = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kSoulsGift = QString(32, QLatin1Char('a'));

// The souls service, answering from a script; records each request.
struct FakeSouls {
    std::vector<AppHttpAsk> asked;
    // Called with the request already recorded, so an answer can depend on asked.size(), which is
    // 1 during the first request.
    std::function<AppHttpAnswer(const AppHttpAsk &)> answer;
    bool unreachable = false;

    // The returned function keeps a pointer to this object, so the fake must outlive every
    // SoulsApi built on it.
    SoulsApi::Http http() {
        return [this](AppHttpAsk ask) -> QCoro::Task<AppHttpAnswer> {
            asked.push_back(ask);
            // The request was recorded before this throw, so failed attempts are counted in
            // `asked` too.
            if (unreachable)
                throw std::runtime_error("connection refused");
            co_return answer(asked.back());
        };
    }
    static AppHttpAnswer json(int status, const Json &body) { return {stelvane::dumpJson(body), status}; }
};

Json soulsReceiptJson(const QString &from, const QString &to, qint64 souls, const QString &id = kSoulsGift) {
    return {{"id", id.toStdString()}, {"at", 1}, {"from", from.toStdString()}, {"to", to.toStdString()}, {"souls", souls}};
}

// Returns the code and sentence of a SoulsSendError, or "none" twice if nothing was thrown.
// Exceptions of other types pass through.
std::pair<QString, QString> soulsFailure(const std::function<void()> &run) {
    try {
        run();
    } catch (const SoulsSendError &e) {
        return {e.code(), e.sentence()};
    }
    return {"none", "none"};
}

std::shared_ptr<stelvane::crypto::KeysSigner> soulsSigner() {
    return std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
}

// The fake clock is never advanced, so both requests fall in the same millisecond and the second
// has to take a later time by itself.
TEST(SoulsApi, SignsEachRequestWithRisingTimes) {
    stelvane::FakeClock clock;
    const auto signer = soulsSigner();
    FakeSouls fake;
    fake.answer = [&](const AppHttpAsk &) {
        // The receipt must name this signer as the giver, along with the friend, count and id that
        // were sent.
        return FakeSouls::json(200, {{"ok", true}, {"n", 7}, {"receipt", soulsReceiptJson(signer->id(), kSoulsFriend, 3)}});
    };
    SoulsApi api("wss://relay.example:444/hub", signer, fake.http());
    const SoulsSent sent = waitFor(api.send(kSoulsGift, 3, kSoulsFriend));
    EXPECT_EQ(sent.n, 7);
    EXPECT_EQ(sent.receipt, (SoulsReceipt{kSoulsGift, signer->id(), kSoulsFriend, 3}));
    waitFor(api.receipt(kSoulsGift));

    ASSERT_EQ(fake.asked.size(), 2u);
    const auto &first = fake.asked[0];
    // The request address comes from the hub's: wss becomes https, port 444 stays and the path is
    // replaced.
    EXPECT_EQ(first.url.toString(), "https://relay.example:444/souls/send");
    EXPECT_EQ(fake.asked[1].url.path(), "/souls/receipt");
    // The body is compared byte for byte, key order included, because the signature covers a hash
    // of exactly these bytes.
    EXPECT_EQ(first.body, R"({"to":"0123456789abcdef0123456789abcdef","souls":3,"id":")" + kSoulsGift.toUtf8() + "\"}");
    EXPECT_EQ(first.most, 16384);
    std::vector<QByteArray> names;
    for (const auto &[name, value] : first.headers)
        names.push_back(name);
    // The order matters to the loop below, which picks the key, time and signature by index.
    EXPECT_EQ(names, (std::vector<QByteArray>{"content-type", "x-quorvel-key", "x-quorvel-time", "x-quorvel-sig"}));
    // Same millisecond: t and t + 1, each signature over its own text.
    for (int i = 0; i < 2; ++i) {
        const auto &ask = fake.asked[size_t(i)];
        const QByteArray time = ask.headers[2].second;
        EXPECT_EQ(time.toLongLong(), clock.nowMs() + i);
        using stelvane::crypto::NetCrypto;
        // The signed text is five lines without a final newline: a version tag, the method, the
        // path, the time and the hex SHA-256 of the body. Changing any of them on one side only
        // makes the signature fail.
        const QByteArray canonical = "quorvel-souls v1\nPOST\n" + ask.url.path().toUtf8() + '\n' + time + '\n' +
                                     NetCrypto::hex(NetCrypto::sha256(ask.body)).toLatin1();
        EXPECT_TRUE(NetCrypto::verify(QByteArray::fromBase64(ask.headers[1].second), canonical,
                                      QByteArray::fromBase64(ask.headers[3].second)));
    }
}

TEST(SoulsApi, AnswersBecomeCodes) {
    const auto signer = soulsSigner();
    // Each row is status, body, expected code and expected sentence. A 502 counts as unreachable,
    // and answers without a proper boolean `ok` or with broken UTF-8 as not_here. A well-formed
    // refusal keeps its own code and its trimmed message, with defaults where it has none. Success
    // needs status 200: a 201 with ok true is still refused.
    const std::vector<std::tuple<int, QByteArray, QString, QString>> cases{
        {404, "<html>not found</html>", "not_here", "Sending quintar isn't available yet. Try again later."},
        {502, "<html>bad gateway</html>", "unreachable", "Couldn't reach the relay. Check your connection and try again."},
        {200, R"({"ok":"yes"})", "not_here", "Sending quintar isn't available yet. Try again later."},
        {200, "{\"ok\":true,\"n\":1,\"x\":\"\xff\"}", "not_here", "Sending quintar isn't available yet. Try again later."},
        {200, R"({"ok":false})", "refused", "The relay didn't send them."},
        {403, R"({"ok":false,"error":"too_many","message":"  Slow down.  "})", "too_many", "Slow down."},
        {201, R"({"ok":true})", "refused", "The relay didn't send them."},
    };
    for (const auto &[status, body, code, words] : cases) {
        FakeSouls fake;
        // The status and body are copied into captures of their own, so the answer doesn't refer
        // to the loop's bindings.
        fake.answer = [&, s = status, b = body](const AppHttpAsk &) { return AppHttpAnswer{b, s}; };
        SoulsApi api("wss://relay.example/hub", signer, fake.http());
        EXPECT_EQ(soulsFailure([&] { waitFor(api.send(kSoulsGift, 3, kSoulsFriend)); }), std::make_pair(code, words))
            << status << " " << body.toStdString();
    }
    FakeSouls down;
    down.unreachable = true;
    SoulsApi api("wss://relay.example/hub", signer, down.http());
    EXPECT_EQ(soulsFailure([&] { waitFor(api.send(kSoulsGift, 3, kSoulsFriend)); }).first, "unreachable");
    SoulsApi nobody("wss://relay.example/hub", nullptr, down.http());
    EXPECT_EQ(soulsFailure([&] { waitFor(nobody.receipt(kSoulsGift)); }),
              std::make_pair(QString("no_identity"), QString("Sign in first, then send quintar.")));
    // Only the unreachable attempt was recorded; without a signer the call fails before any
    // request is made.
    EXPECT_EQ(down.asked.size(), 1u);
}

TEST(SoulsSend, AReceiptForAnotherGiftIsSentOnceMoreWithTheSameId) {
    AppState store;
    SoulsReceipts receipts;
    receipts.attach(&store);
    const auto signer = soulsSigner();
    FakeSouls fake;
    fake.answer = [&](const AppHttpAsk &) {
        // The first answer's receipt names a different recipient, the second the right one, so the
        // sender has to ask twice.
        const QString to = fake.asked.size() == 1 ? QString(32, QLatin1Char('f')) : kSoulsFriend;
        return FakeSouls::json(200, {{"ok", true}, {"n", 4}, {"receipt", soulsReceiptJson(signer->id(), to, 5)}});
    };
    SoulsApi api("wss://relay.example/hub", signer, fake.http());
    QStringList written;
    const auto sent = waitFor(souls_send::sendSoulsCard(api, &receipts, kSoulsGift, "  for   the\ncake ", 5, kSoulsFriend,
                                                        [&](QString text) -> QCoro::Task<bool> {
                                                            written << text;
                                                            co_return true;
                                                        }));
    ASSERT_EQ(fake.asked.size(), 2u);
    // Identical bodies mean the repeat carries the same gift id, so it names the same gift and not
    // a second one.
    EXPECT_EQ(fake.asked[0].body, fake.asked[1].body);
    EXPECT_TRUE(sent.written);
    EXPECT_EQ(sent.n, 4);
    // The card has three lines: the count, the note with its runs of white space reduced to single
    // spaces, and the receipt id.
    EXPECT_EQ(written, QStringList{"I sent you 5 quintar.\nfor the cake\nQuintar receipt: " + kSoulsGift});
    EXPECT_EQ(receipts.stateOf(sent.card, signer->id(), kSoulsFriend), SoulsCardState::confirmed);
    // The receipt also went into the app's store, where a later run can find it.
    EXPECT_TRUE(store.choice("souls_receipts", {}).contains(kSoulsGift));

    // A failed write still gives the gift, written false; a refusal is not retried.
    fake.asked.clear();
    // With `asked` cleared, the fake again gives the wrong recipient first and then the right one,
    // so the gift itself succeeds before the writer throws.
    const auto unwritten = waitFor(souls_send::sendSoulsCard(
        api, &receipts, kSoulsGift, {}, 5, kSoulsFriend, [](QString text) -> QCoro::Task<bool> {
            // The co_return below makes this lambda a coroutine, so the exception surfaces when
            // the sender awaits it, not at the call.
            if (!text.isEmpty())
                throw std::runtime_error("no chat");
            co_return true;
        }));
    EXPECT_FALSE(unwritten.written);
    fake.asked.clear();
    // A refusal is a definite answer, unlike a receipt that doesn't match, so one request must be
    // all there is.
    fake.answer = [](const AppHttpAsk &) { return FakeSouls::json(200, {{"ok", false}, {"error", "broke"}}); };
    EXPECT_EQ(soulsFailure([&] {
                  waitFor(souls_send::sendSoulsCard(api, &receipts, kSoulsGift, {}, 5, kSoulsFriend,
                                                    [](QString) -> QCoro::Task<bool> { co_return true; }));
              }).first,
              "broke");
    EXPECT_EQ(fake.asked.size(), 1u);
}

TEST(SoulsCard, TextsRoundTripAndBadOnesDoNotParse) {
    const SoulsCard card{12, "thanks!", kSoulsGift};
    EXPECT_EQ(SoulsCard::of(card.words()), card);
    // The wording with "soul" and "Souls receipt" parses as well, although words() writes
    // "quintar".
    EXPECT_EQ(SoulsCard::of("I sent you 1 soul.\nSouls receipt: " + kSoulsGift), (SoulsCard{1, {}, kSoulsGift}));
    // 100 souls and a note of 80 characters are the largest values accepted, and white space
    // around the whole text is ignored.
    EXPECT_EQ(SoulsCard::of("  I sent you 100 souls.\n" + QString(80, 'n') + "\nQuintar receipt: " + kSoulsGift + "\n"),
              (SoulsCard{100, QString(80, 'n'), kSoulsGift}));
    // In turn: a count below the range, one above it, a note one character too long, an id in
    // upper case and an unknown unit.
    for (const QString &bad : {"I sent you 0 quintar.\nQuintar receipt: " + kSoulsGift,
                               "I sent you 101 quintar.\nQuintar receipt: " + kSoulsGift,
                               "I sent you 5 quintar.\n" + QString(81, 'n') + "\nQuintar receipt: " + kSoulsGift,
                               "I sent you 5 quintar.\nQuintar receipt: " + kSoulsGift.toUpper(),
                               QString("I sent you 5 coins.\nQuintar receipt: ") + kSoulsGift})
        EXPECT_FALSE(SoulsCard::of(bad)) << bad.toStdString();

    EXPECT_EQ(SoulsCard::preview(card.words()), "I sent you 12 quintar.\nthanks!");
    // Text that is not a card comes back unchanged, even if its last line looks like a receipt.
    EXPECT_EQ(SoulsCard::preview("Hello\nQuintar receipt: " + kSoulsGift), "Hello\nQuintar receipt: " + kSoulsGift);
    // "a b " takes 4 characters, so 76 of the 90 x fit within the limit of 80.
    EXPECT_EQ(SoulsCard::tidyNote(" a\t\tb \n" + QString(90, 'x')), "a b " + QString(76, 'x'));
    // Cutting at 80 would leave a space after the 79 x, so the end is trimmed once more after the
    // cut.
    EXPECT_EQ(SoulsCard::tidyNote(QString(79, 'x') + "  y"), QString(79, 'x'));
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(SoulsCard::newId()).hasMatch());
    EXPECT_NE(SoulsCard::newId(), SoulsCard::newId());
}

TEST(SoulsReceipts, LookUpsConfirmRefuseAndWaitAMinuteAfterAFailure) {
    stelvane::FakeClock clock;
    const QString me = QString(32, QLatin1Char('1'));
    int asks = 0;
    std::optional<SoulsReceipt> answer;
    bool failing = true;
    // The lookup reads `failing` and `answer` by reference, so the test can change the outcome
    // between checks, and `asks` shows whether a check asked at all.
    SoulsReceipts receipts([&](QString) -> QCoro::Task<std::optional<SoulsReceipt>> {
        ++asks;
        if (failing)
            throw SoulsSendError::unreachable();
        // (g++ 12 moves what co_return names: copy it first)
        const std::optional<SoulsReceipt> given = answer;
        co_return given;
    });
    AppState store;
    receipts.attach(&store);
    const SoulsCard card{3, {}, kSoulsGift};

    EXPECT_FALSE(waitFor(receipts.check(card, me, kSoulsFriend)));
    // Half a minute after the failure the check gives false without asking again.
    clock.advance(30000);
    EXPECT_FALSE(waitFor(receipts.check(card, me, kSoulsFriend)));
    EXPECT_EQ(asks, 1);
    // 61 seconds have now passed since the failure, just over the minute's wait.
    clock.advance(31000);
    failing = false;
    // The receipt says 4 where the card says 3, so the card is refused, and the refusal is
    // remembered: the next check does not ask.
    answer = SoulsReceipt{kSoulsGift, me, kSoulsFriend, 4}; // another count
    EXPECT_FALSE(waitFor(receipts.check(card, me, kSoulsFriend)));
    EXPECT_EQ(asks, 2);
    EXPECT_EQ(receipts.stateOf(card, me, kSoulsFriend), SoulsCardState::refused);
    EXPECT_FALSE(waitFor(receipts.check(card, me, kSoulsFriend)));
    EXPECT_EQ(asks, 2);
    EXPECT_FALSE(waitFor(receipts.check(card, me, QString())));

    // A receipt that agrees is kept, also for a later run, and confirms.
    const SoulsCard other{4, {}, kSoulsGift};
    EXPECT_TRUE(waitFor(receipts.check(other, me, kSoulsFriend)));
    EXPECT_EQ(receipts.stateOf(card, me, kSoulsFriend), SoulsCardState::refused);
    SoulsReceipts later([&](QString) -> QCoro::Task<std::optional<SoulsReceipt>> {
        ++asks;
        co_return std::nullopt;
    });
    later.attach(&store);
    // Asking would give `later` nothing, so both states come from what the first object left in
    // the store.
    EXPECT_EQ(later.stateOf(other, me, kSoulsFriend), SoulsCardState::confirmed);
    EXPECT_EQ(later.stateOf(card, me, kSoulsFriend), SoulsCardState::refused);
    EXPECT_EQ(asks, 3);
}

TEST(SoulsReceipts, KeepsTheNewest400) {
    AppState store;
    // A stored value is giver, recipient and count joined by commas. The entry that is not text is
    // dropped on loading.
    store.set("souls_receipts", R"({"old":"a,b,1","bad":7})");
    SoulsReceipts receipts([](QString) -> QCoro::Task<std::optional<SoulsReceipt>> { co_return std::nullopt; });
    receipts.attach(&store);
    EXPECT_EQ(receipts.stored(), (QList<std::pair<QString, QString>>{{"old", "a,b,1"}}));
    // With "old" already there, these make 401 entries, so exactly one, the oldest, has to go.
    for (int i = 0; i < 400; ++i)
        receipts.keep({QString::number(i), "a", "b", 1});
    const auto kept = receipts.stored();
    ASSERT_EQ(kept.size(), 400);
    EXPECT_EQ(kept.front().first, "0");
    // The list keeps the order of arrival: sorted as text, "99" would come last instead.
    EXPECT_EQ(kept.back().first, "399");
    const auto parsed = stelvane::parseJson(store.choice("souls_receipts", {}).toUtf8());
    ASSERT_TRUE(parsed);
    // The stored JSON is cut down together with the list in memory.
    EXPECT_EQ(parsed->size(), 400u);
    EXPECT_FALSE(parsed->contains("old"));
}

} // namespace
} // namespace quorvel
