/*
 * Turns names and handles into fixed keys by tidying them first, so " @Ana" and "ana" give the
 * same key, and by hashing them behind different prefixes, so a name and a handle never share
 * input.
 */
#include "quorvel_messaging/net/name_keys.h"

#include "stelvane_crypto/net_crypto.h"

using stelvane::crypto::NetCrypto;

namespace quorvel::me {

QString tidyHandle(const QString &text) {
    QString t = text.trimmed().toLower();
    qsizetype i = 0;
    while (i < t.size() && t[i] == QLatin1Char('@'))
        ++i;
    return t.mid(i);
}

QString handleKey(const QString &network, const QString &handle) {
    return NetCrypto::hex(
        NetCrypto::sha256((QStringLiteral("quorvel-handle v1|") + network + u'|' + tidyHandle(handle)).toUtf8()));
}

QString nameKeyOf(const QString &name) {
    return NetCrypto::hex(NetCrypto::sha256((QStringLiteral("quorvel-name v1|") + tidyHandle(name)).toUtf8()));
}

} // namespace quorvel::me
