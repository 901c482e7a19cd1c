#pragma once

#include "stelvane_base/json.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorvel::relay {

// A checked move of an account to new keys: signed by the old key and
// countersigned by the new one. Its JSON is rebuilt with exactly the nine
// members in the order v, o, ok, n, nk, t, d, so, sn.
class MoveStatement {
public:
    static constexpr qint64 kAheadMs = 600000;

    MoveStatement() = default;

    static std::optional<MoveStatement> read(const stelvane::Json &value, qint64 nowMs, bool verify = true);
    static std::optional<MoveStatement> check(const stelvane::Json &value, qint64 nowMs) {
        return read(value, nowMs, true);
    }
    static QByteArray signedBytes(const QString &o, const QByteArray &ok, const QString &n, const QByteArray &nk,
                                  qint64 t, const QString &d);
    static QByteArray countersignedBytes(const QByteArray &signedBytes, const QByteArray &oldSignature);

    // Every member of this statement's JSON is in value with an equal value.
    bool sameAs(const stelvane::Json &value) const;

    const QString &o() const { return _o; }
    const QString &n() const { return _n; }
    const stelvane::Json &json() const { return _json; }

private:
    QString _o;
    QString _n;
    stelvane::Json _json;
};

} // namespace quorvel::relay
