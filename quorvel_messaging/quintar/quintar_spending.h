#pragma once

#include "quorvel_messaging/quintar/quintar_voucher.h"
#include "stelvane_base/user_error.h"

#include <memory>

namespace quorvel::wallet {
class OwnWallet;
}

namespace quorvel::quintar {

// A spend that did not happen; the sentence is looked up by code.
class QuintarSpendError : public stelvane::UserError {
public:
    static QuintarSpendError of(const QString &code);
    QuintarSpendError(QString code, QString sentence) : UserError(std::move(sentence)), _code(std::move(code)) {}
    const QString &code() const { return _code; }
    const QString &message() const { return sentence(); }

private:
    QString _code;
};

namespace quintar_v2 {
// The sentence of a spend error code; empty for codes the bridge words.
QString quintarSpendWords(const QString &code);
} // namespace quintar_v2

// The bridge's spend settings, as far as the checks before a spend read them.
struct QuintarSpendSettings {
    int64_t chainId = 0;
    QString token;
};

// What the user chose, and what the bridge asked to be signed for it.
struct QuintarSpendAsk {
    stelvane::Json request; // {"kind": …}
    int64_t n = 0;          // the count the bridge's ask names
    QuintarTyped typed;
};

namespace quintar_spend {
// The "what" text of a spend request ("send:<id>", "shop:<item>", "vpn:<id>").
QString whatOf(const stelvane::Json &request);
// Settings must be chain 10143 and the built-in token (and the account's
// record, when there is one); else "bad_ask".
void checkSettings(const QuintarSpendSettings &settings, const std::optional<QuintarSpendSettings> &record);
// Checks the ask against the choice and signs its digest with the own
// wallet: "0x" and 130 hex digits. Nothing is signed unless every check
// passed.
QString signAsk(const QuintarSpendAsk &ask, int64_t n, const std::optional<QString> &friendWallet,
                const QuintarSpendSettings &settings, const wallet::OwnWallet &own, const QDateTime &now);
} // namespace quintar_spend

} // namespace quorvel::quintar
