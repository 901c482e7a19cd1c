/*
 * Checks that what the bridge asks to have signed is what the user chose, then signs it with the
 * own wallet. checkSettings() has to pass first, since signAsk() takes the chain and token of
 * those settings as the expected ones. A failed check leaves as a QuintarSpendError, whose code
 * picks the sentence from the table here or, for codes not in it, from QuintarMoveError.
 */
#include "quorvel_messaging/quintar/quintar_spending.h"

#include "quorvel_messaging/quintar/quintar_bridge.h"
#include "quorvel_messaging/wallet/eth_tx.h"
#include "quorvel_messaging/wallet/known_chains.h"
#include "quorvel_messaging/wallet/own_wallet.h"
#include "quorvel_messaging/wallet/wallet_error.h"
#include "stelvane_base/words.h"

#include <QHash>

namespace quorvel::quintar {

using stelvane::toQString;

namespace quintar_v2 {

// The lookup is in English and the translation follows on each call, so the static table never
// holds translated text. An unknown code gives an empty string, which of() takes as the sign to
// use the bridge's words.
QString quintarSpendWords(const QString &code) {
    static const QHash<QString, QString> words = {
        {QStringLiteral("no_wallet"),
         QStringLiteral("Link your Stelvane wallet first. It links itself on a device that has your recovery words.")},
        {QStringLiteral("friend_wallet"), QStringLiteral("The relay named a different wallet from the one your friend's "
                                                         "app says is theirs. Nothing was sent.")},
        {QStringLiteral("other_wallet"), QStringLiteral("Another wallet is linked to your account, so Quintar can't be "
                                                        "spent from here. Link this one instead.")},
        {QStringLiteral("no_own_wallet"), QStringLiteral("This device has no Stelvane wallet to sign with. Spend from a "
                                                         "device that has your recovery words.")},
        {QStringLiteral("not_enough"), QStringLiteral("You don't have enough Quintar for that yet.")},
        {QStringLiteral("item"), QStringLiteral("That isn't sold in the shop.")},
        {QStringLiteral("needs"), QStringLiteral("Level it up one level at a time.")},
        {QStringLiteral("pack"), QStringLiteral("Pick one of the sizes on offer.")},
        {QStringLiteral("buy_cap"), QStringLiteral("That's more VPN data than a wallet can buy in 30 days.")},
        {QStringLiteral("amount"), QStringLiteral("Send a whole number of Quintar, within the limits.")},
        {QStringLiteral("yourself"), QStringLiteral("You can't send Quintar to yourself.")},
        {QStringLiteral("no_receiver"), QStringLiteral("They can't be sent Quintar yet.")},
        {QStringLiteral("daily_limit"), QStringLiteral("That's all the Quintar you can send today.")},
        {QStringLiteral("id_used"), QStringLiteral("That was asked for already. Nothing more was spent.")},
        {QStringLiteral("paused"),
         QStringLiteral("Quintar is paused while something is checked. Your Quintar is safe; try again later.")},
        {QStringLiteral("off"), QStringLiteral("Quintar can't be spent this way on this relay yet.")},
        {QStringLiteral("chain_only"), QStringLiteral("Quintar can't be spent this way on this relay yet.")},
        {QStringLiteral("stale"), QStringLiteral("Another spend went first. Try again.")},
        {QStringLiteral("expired"), QStringLiteral("That took too long. Try again.")},
        {QStringLiteral("failed"), QStringLiteral("It didn't go through on the chain. Nothing was spent.")},
        {QStringLiteral("moving"), QStringLiteral("Quintar is moving to the chain. Try again in a moment.")},
        {QStringLiteral("bad_ask"), QString::fromLatin1(kNotWhatYouChose)},
    };
    const QString english = words.value(code);
    return english.isEmpty() ? english : stelvane::words::t(english);
}

} // namespace quintar_v2

QuintarSpendError QuintarSpendError::of(const QString &code) {
    const QString words = quintar_v2::quintarSpendWords(code);
    return QuintarSpendError(code, words.isEmpty() ? QuintarMoveError::wordsFor(code) : words);
}

namespace quintar_spend {

// Builds the text that signAsk() passes on as the expected "what" of a spend. A shop request for
// the item "hat" gives "shop:hat", and a send with the id "a1" gives "send:a1".
QString whatOf(const stelvane::Json &request) {
    const std::string kind = request.value("kind", "");
    if (kind == "shop")
        return QStringLiteral("shop:") + toQString(request.value("item", ""));
    const stelvane::Json id = request.value("id", stelvane::Json());
    // A string id goes in as it is, because dump() would put quotes around it. Other types are
    // written as JSON: 7 gives "send:7" and a missing id "send:null".
    const QString idText = id.is_string() ? toQString(id.get<std::string>()) : toQString(id.dump());
    return toQString(kind) + QLatin1Char(':') + idText;
}

void checkSettings(const QuintarSpendSettings &settings, const std::optional<QuintarSpendSettings> &record) {
    namespace EthAddress = wallet::EthAddress;
    // The chain and token are fixed in the program, so settings read from the bridge can't move a
    // spend to another chain or token. The account's record is compared only when there is one.
    if (settings.chainId != 10143 || !EthAddress::same(settings.token, wallet::quintarToken()) ||
        (record && (record->chainId != settings.chainId || !EthAddress::same(record->token, settings.token))))
        throw QuintarSpendError::of(QStringLiteral("bad_ask"));
}

QString signAsk(const QuintarSpendAsk &ask, int64_t n, const std::optional<QString> &friendWallet,
                const QuintarSpendSettings &settings, const wallet::OwnWallet &own, const QDateTime &now) {
    std::optional<QString> problem;
    // The ask's count must equal the caller's. With n 5 and an ask for 6, problemFor() isn't run
    // and the "amount" problem ends as "bad_ask" below.
    if (ask.n != n) {
        problem = QStringLiteral("amount");
    } else {
        // Filled by position, so the order here must follow the fields of QuintarTyped::Expected.
        // The values come from the caller's choice, the settings and the own wallet, not from the
        // typed data under test.
        const QuintarTyped::Expected expected{settings.chainId,
                                              n,
                                              now,
                                              ask.request.value("kind", "") == "send",
                                              friendWallet,
                                              settings.token,
                                              own.address(),
                                              whatOf(ask.request)};
        problem = ask.typed.problemFor(expected);
    }
    // "to" with the friend's wallet at hand is the relay naming another
    // wallet; without it nothing vouches for `to`, so the ask is refused.
    if (problem == QStringLiteral("to") && friendWallet)
        throw QuintarSpendError::of(QStringLiteral("friend_wallet"));
    if (problem)
        throw QuintarSpendError::of(QStringLiteral("bad_ask"));
    // The caller may have held this wallet object across several waits, so the sign-out is tested
    // right before signing. The code is the usual "no_own_wallet", but with a sentence of its own.
    if (own.signedOut())
        throw QuintarSpendError(QStringLiteral("no_own_wallet"),
                                stelvane::words::t(QStringLiteral("Your Stelvane wallet was signed out of. Nothing was signed.")));
    // The digest is taken from the same typed data that problemFor() was given.
    return wallet::eth_tx::hexOf(own.signDigest(ask.typed.digest()));
}

} // namespace quintar_spend

} // namespace quorvel::quintar
