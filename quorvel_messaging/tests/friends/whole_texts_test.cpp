// Values from peers, relays and paired wallets are checked as whole texts:
// one with a final line break is refused, the exact value taken.

#include "quorvel_messaging/friends/file_card.h"
#include "quorvel_messaging/friends/safety_number.h"
#include "quorvel_messaging/me/handles.h"
#include "quorvel_messaging/spaces/space_history.h"
#include "quorvel_messaging/wallet/amounts.h"
#include "quorvel_messaging/wallet/pay_card.h"
#include "quorvel_messaging/wallet/wc/wc_session.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>

namespace quorvel {
namespace {

using stelvane::Json;

// Builds a card that is good apart from the seed, puts the tested seed into its JSON and reads it
// back. Comparing the seeds also catches a reader that trims the text and then accepts it.
bool fileCardTakesSeed(const QString &seed) {
    FileCard card;
    // Overwritten in the JSON below. The case uses b's, so the seed read back can't be this one.
    card.seed = QString(64, QLatin1Char('a'));
    SpaceFile f;
    f.id = QString(32, QLatin1Char('1'));
    f.name = QStringLiteral("photo.jpg");
    f.size = 2048;
    f.mime = QStringLiteral("image/jpeg");
    f.key = QByteArray(32, 'k');
    f.noncePrefix = QByteArray(8, 'p');
    f.uploader = QStringLiteral("ann");
    card.files.append(f);
    Json json = card.toJson();
    json["s"] = seed.toStdString();
    const auto back = FileCard::fromJson(json);
    return back && back->seed == seed;
}

// Passes a single account through the namespaces of a session. Comparing with a list of exactly
// that account fails both when it is dropped and when it is altered.
bool walletTakesAccount(const QString &account) {
    const Json namespaces = {{"eip155", {{"accounts", Json::array({account.toStdString()})}}}};
    return wallet::WcSession::accountsOf(namespaces) == QStringList{account};
}

TEST(WholeTextShapesTest, AFinalLineBreakIsRefused) {
    // Declared before the history, so the folder is removed only after the history is gone. One of
    // the cases below holds the history by reference.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SpaceHistory history;
    history.useFolder(dir.path());

    // Each case pairs a value that must be taken with the check that takes it, so a new kind of
    // value needs only a new row.
    const struct {
        const char *what;
        QString exact;
        std::function<bool(const QString &)> takes;
    } cases[] = {
        {"file card seed", QString(64, QLatin1Char('b')), fileCardTakesSeed},
        {"mastodon handle", QStringLiteral("ann@example.social"),
         [](const QString &t) { return me::handleFits(QStringLiteral("mastodon"), t); }},
        {"bluesky handle", QStringLiteral("ann.example.social"),
         [](const QString &t) { return me::handleFits(QStringLiteral("bluesky"), t); }},
        {"wallet account", QStringLiteral("eip155:1:0x") + QString(40, QLatin1Char('a')), walletTakesAccount},
        {"wallet quantity", QStringLiteral("0x1f"), [](const QString &t) { return wallet::chains::quantityOf(t).has_value(); }},
        {"payment request id", QStringLiteral("0123456789abcdef"), wallet::WalletRequest::goodId},
        {"safety key", QStringLiteral("02") + QString(64, QLatin1Char('c')),
         [](const QString &t) { return SafetyNumber::keyBytes(t).has_value(); }},
        {"history file name", QStringLiteral("abc123"), [&history](const QString &t) { return history.fileOf(t).has_value(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Without this line, a check that refuses everything would pass the next one.
        EXPECT_TRUE(c.takes(c.exact));
        // In common regular expressions $ also matches just before a final line break, so a
        // pattern that ends in $ would let this value through.
        EXPECT_FALSE(c.takes(c.exact + QLatin1Char('\n')));
    }
}

} // namespace
} // namespace quorvel
