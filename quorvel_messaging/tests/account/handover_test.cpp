// Handing the account to a second device through the relay room.

#include "account_fixture.h"
#include "quorvel_messaging/tests/account/test_words.h"

#include "quorvel_messaging/account/handover.h"
#include "stelvane_crypto/secret_bytes.h"

#include <QRegularExpression>

using namespace quorvel;
using namespace quorvel::testing;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::waitFor;

namespace {

using quorvel::testing::kWords;
using quorvel::testing::kAddress;

// A code's text survives a round trip through parse(). The malformed texts further down are made
// from that good text with one thing changed, so each refusal has one cause.
TEST(HandoverCodes, ParseTextDigitsAndRelays) {
    const HandoverCode code{NetKeys::generate().publicKey(), NetCrypto::randomBytes(32), QStringLiteral("wss://r/hub")};
    const QString text = code.text();
    // The 87 characters are unpadded base64url of 65 bytes, the 33-byte public key followed by the
    // 32-byte room secret: 65 × 8 / 6 = 86.7, rounded up.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^QUORVSIGNIN1:[A-Za-z0-9_-]{87}:.+$")).match(text).hasMatch());
    const auto back = HandoverCode::parse(QStringLiteral("  ") + text + QStringLiteral("\n"));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->publicKey, code.publicKey);
    EXPECT_EQ(back->roomSecret, code.roomSecret);
    EXPECT_EQ(back->relayUrl, code.relayUrl);
    EXPECT_EQ(back->room().size(), 32);
    EXPECT_EQ(back->token().size(), 64);

    // The prefix with its colon is 13 characters long, so the encoded part starts at 13.
    const QString b64 = text.mid(13, 87);
    QByteArray badPoint = code.publicKey + code.roomSecret;
    // The length stays 65 bytes and only the leading byte changes: a compressed curve point starts
    // with 2 or 3, so 4 makes the key invalid.
    badPoint[0] = 4;
    const QString shortPart = QString::fromLatin1(
        (code.publicKey + code.roomSecret.left(31)).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // In order: no relay address, one of 201 characters, a secret one byte short, an invalid key,
    // no second colon, and a wrong prefix.
    for (const QString &bad : {QStringLiteral("QUORVSIGNIN1:") + b64 + QStringLiteral(":"),
                               QStringLiteral("QUORVSIGNIN1:") + b64 + u':' + QString(201, u'r'),
                               QStringLiteral("QUORVSIGNIN1:") + shortPart + QStringLiteral(":r"),
                               QStringLiteral("QUORVSIGNIN1:") +
                                   QString::fromLatin1(badPoint.toBase64(QByteArray::Base64UrlEncoding |
                                                                         QByteArray::OmitTrailingEquals)) +
                                   QStringLiteral(":r"),
                               QStringLiteral("QUORVSIGNIN1:") + b64, QStringLiteral("SIGNIN:") + b64 + ":r"})
        EXPECT_FALSE(HandoverCode::parse(bad).has_value()) << bad.toStdString();
    // Together with the 201 characters refused above this fixes the limit: 200 is the longest
    // relay address taken.
    EXPECT_TRUE(HandoverCode::parse(QStringLiteral("QUORVSIGNIN1:") + b64 + u':' + QString(200, u'r')).has_value());
    EXPECT_TRUE(HandoverCode::sameRelay(QStringLiteral(" WSS://Relay.Example/hub// "), QStringLiteral("wss://relay.example/hub")));
    EXPECT_FALSE(HandoverCode::sameRelay(QStringLiteral("wss://a/hub"), QStringLiteral("wss://b/hub")));
    // The four bytes are read big-endian, taken modulo 1,000,000 and padded to six digits: 0x3e8
    // is 1000, shown as 001000, and 0xffffffff is 4294967295, which leaves 967295. The explicit
    // length keeps the zero bytes, at which a plain C string would end.
    EXPECT_EQ(HandoverKeys::digitsOf(QByteArray("\x00\x00\x03\xe8", 4)), QStringLiteral("001000"));
    EXPECT_EQ(HandoverKeys::digitsOf(QByteArray("\xff\xff\xff\xff", 4)), QStringLiteral("967295"));
}

class Handover : public DirectoryRelay {};

TEST_F(Handover, APhoneHandsTheWordsToANewDeviceWhichSignsIn) {
    Device &a = device(QStringLiteral("phone"));
    bootUp(a);
    ASSERT_TRUE(waitFor(a.account->create(AccountDraft{kWords, kAddress}, QStringLiteral("a long password"))));
    const auto words = waitFor(a.account->wordsForNewDevice());
    ASSERT_TRUE(words.has_value());

    // The phone's reference is still used after this call, so device() must not move devices it
    // returned earlier.
    Device &b = device(QStringLiteral("new"));
    bootUp(b);
    HubHandoverRoom newRoom(b.net.get());
    newRoom.carrierOf = [&b] { return b.hub(); };
    std::optional<QStringList> got;
    QStringList shared;
    // got needs characters of its own, while shared keeps pointing at the buffers handed over,
    // because Qt strings are shared on assignment. Wiping in place therefore shows in shared and
    // leaves got readable for the sign-in below.
    HandoverNewDevice fresh(&newRoom, b.net->hubUrl(), [&got, &shared](QStringList w) {
        got = stelvane::crypto::ownCopy(w);
        shared = w;
    });
    waitFor(fresh.start());
    ASSERT_EQ(fresh.phase(), HandoverPhase::waiting);
    ASSERT_TRUE(fresh.codeText().has_value());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^QUORVSIGNIN1:[A-Za-z0-9_-]{87}:.+$")).match(*fresh.codeText()).hasMatch());

    const auto scanned = HandoverCode::parse(*fresh.codeText());
    ASSERT_TRUE(scanned.has_value());
    HubHandoverRoom phoneRoom(a.net.get());
    phoneRoom.carrierOf = [&a] { return a.hub(); };
    HandoverPhone phone(&phoneRoom, *scanned, a.net->hubUrl());
    EXPECT_FALSE(phone.approve(*words)); // not before the new device is ready
    waitFor(phone.start());
    ASSERT_TRUE(until([&] { return phone.phase() == HandoverPhase::compare && fresh.phase() == HandoverPhase::compare; }));
    // Two empty optionals compare equal, so presence is checked before the digits are compared.
    ASSERT_TRUE(fresh.digits().has_value());
    EXPECT_EQ(fresh.digits(), phone.digits());
    EXPECT_EQ(fresh.digits()->size(), 6);

    // Approval works once, in the compare phase: it returned false before the phone started, and
    // the repeat is refused too.
    EXPECT_TRUE(phone.approve(*words));
    EXPECT_FALSE(phone.approve(*words));
    ASSERT_TRUE(until([&] { return phone.phase() == HandoverPhase::done && fresh.phase() == HandoverPhase::done; }));
    EXPECT_EQ(got, kWords);
    // What the new device handed on is wiped where it lies once used.
    ASSERT_EQ(shared.size(), kWords.size());
    // The strings keep their lengths; their characters are overwritten with NUL.
    for (const QString &w : shared)
        EXPECT_EQ(w, QString(w.size(), QChar(0)));
    EXPECT_FALSE(fresh.codeText().has_value());
    EXPECT_FALSE(fresh.digits().has_value());

    // The words sign the new device in.
    AccountRestore restore = waitFor(b.account->signInWithWords(*got));
    EXPECT_TRUE(waitFor(b.account->finish(restore)));
    EXPECT_EQ(b.account->address(), kAddress);
    // The directory files accounts under the lower-case address. Its two devices are the phone and
    // the new one, so signing in added a device to the existing account.
    EXPECT_EQ(directory.accounts[kAddress.toLower()].devices.size(), 2u);
}

TEST_F(Handover, RefusalsAndOtherRelays) {
    Device &a = device(QStringLiteral("phone"));
    bootUp(a);
    Device &b = device(QStringLiteral("new"));
    bootUp(b);
    HubHandoverRoom newRoom(b.net.get());
    newRoom.carrierOf = [&b] { return b.hub(); };
    HandoverNewDevice fresh(&newRoom, b.net->hubUrl(), [](QStringList) { ADD_FAILURE() << "no words were sent"; });
    waitFor(fresh.start());
    const auto scanned = HandoverCode::parse(*fresh.codeText());
    ASSERT_TRUE(scanned.has_value());

    // A code from another relay joins nothing.
    HubHandoverRoom elsewhere(b.net.get());
    elsewhere.carrierOf = [&b] { return b.hub(); };
    HandoverPhone far(&elsewhere, *scanned, QStringLiteral("wss://another.example/hub"));
    waitFor(far.start());
    EXPECT_EQ(far.phase(), HandoverPhase::unreachable);
    EXPECT_EQ(far.otherRelay(), scanned->relayUrl);

    // The phone says no: the new device ends refused.
    HubHandoverRoom phoneRoom(a.net.get());
    phoneRoom.carrierOf = [&a] { return a.hub(); };
    // The same scanned code is used again: the attempt from the other relay must not have used it
    // up.
    HandoverPhone phone(&phoneRoom, *scanned, a.net->hubUrl());
    waitFor(phone.start());
    ASSERT_TRUE(until([&] { return phone.phase() == HandoverPhase::compare; }));
    phone.refuse();
    // The phone is refused at once, without waiting; the new device hears of it through the relay
    // and so needs until().
    EXPECT_EQ(phone.phase(), HandoverPhase::refused);
    ASSERT_TRUE(until([&] { return fresh.phase() == HandoverPhase::refused; }));

    // Closed before any hello: ends where it was, saying nothing.
    HubHandoverRoom room2(b.net.get());
    room2.carrierOf = [&b] { return b.hub(); };
    HandoverNewDevice lonely(&room2, b.net->hubUrl(), [](QStringList) {});
    waitFor(lonely.start());
    lonely.close();
    // Closing leaves the phase alone, so a caller must look at ended() to tell a closed handover
    // from one still waiting.
    EXPECT_EQ(lonely.phase(), HandoverPhase::waiting);
    EXPECT_TRUE(lonely.ended());
}

} // namespace
