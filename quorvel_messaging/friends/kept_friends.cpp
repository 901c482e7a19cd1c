/*
 * Reduces a kept friend list to the ids whose records say "yes" and whose key matches; an unfit
 * record is skipped, so it does not cost the others.
 */
#include "quorvel_messaging/friends/kept_friends.h"

#include "quorvel_messaging/friends/buddy.h"
#include "stelvane_base/json.h"
#include "stelvane_base/user_error.h"
#include "stelvane_crypto/net_crypto.h"

#include <QByteArray>

namespace quorvel {

QSet<QString> keptFriendIds(const QString &keptList)
{
    QSet<QString> ids;
    // With exceptions off, empty or broken text gives a discarded value, which is no array and so
    // ends in the UserError below.
    const stelvane::Json list = stelvane::Json::parse(keptList.toStdString(), nullptr, false);
    if (!list.is_array())
        throw stelvane::UserError(QStringLiteral("The kept friend list could not be read."));
    for (const stelvane::Json &item : list) {
        std::optional<Buddy> b;
        try {
            b = Buddy::fromJson(item);
        } catch (const BuddyReadError &) {
            continue;
        }
        if (!b || !b->is("yes"))
            continue;
        // Strict decoding refuses a damaged key instead of skipping its bad characters.
        const auto key = QByteArray::fromBase64Encoding(b->key.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!key || key.decoded.isEmpty())
            continue;
        // The key must give the id, or the record names someone else's key.
        if (stelvane::crypto::NetCrypto::idOf(key.decoded) == b->id)
            ids.insert(b->id);
    }
    return ids;
}

} // namespace quorvel
