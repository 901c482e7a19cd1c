#pragma once

// A friend's signed statement that a wallet address on a chain is theirs,
// and the add-me link that lets someone add the user by name and id.

#include "stelvane_base/json.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorvel {

struct WalletWord {
    qint64 chain = 0;
    QString address; // checksummed
    qint64 at = 0;
    QByteArray signature; // 64 bytes

    static std::optional<WalletWord> fromJson(const stelvane::Json &value);
    stelvane::Json toJson() const;
    static QByteArray signedBytes(const QString &address, const QString &id, qint64 chain, qint64 time);
    bool checks(const QString &id, const QString &key) const;
};

namespace add_link {
// The site's "/add/" link for a handle, with "#" and the id (and "@" and a
// good relay host) when the id is 32 lower-case hex digits.
QString addMeLink(const QString &handle, const std::optional<QString> &id, const std::optional<QString> &relay);
} // namespace add_link

} // namespace quorvel
