#pragma once

// What a call target in this process answers straight, without the phone
// channel's maps: the network identity and its signatures, named secrets,
// settings and the kept friend list. The phone's native channel has none of
// it, so there they still go by name.

#include "quorvel_messaging/standalone/sms_records.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace quorvel {

class SmsDirect {
public:
    virtual ~SmsDirect() = default;
    virtual NetIdentity netIdentityHere() const = 0;
    virtual QByteArray netSignHere(const QByteArray &message) const = 0;

    // A key slot sealed to this identity, opened where the identity is kept;
    // none when it is not this identity's or damaged.
    virtual std::optional<QByteArray> openSealedHere(const QByteArray &from, const QByteArray &sealed) const = 0;
    // The identity's private scalar (empty without one), and a new one taken
    // in; a scalar that is no key throws a UserError.
    virtual QByteArray identityExportHere() const = 0;
    virtual void identityImportHere(const QByteArray &scalar) = 0;

    // An empty value forgets the name.
    virtual void secretKeepHere(const QString &name, const QString &value) = 0;
    virtual std::optional<QString> secretReadHere(const QString &name) const = 0;

    virtual QHash<QString, QString> prefsHere() const = 0;
    virtual void setPrefHere(const QString &key, const QString &value) = 0;

    // The friend list as its JSON text; none keeps an empty list.
    virtual void buddiesKeepHere(const std::optional<QString> &json) = 0;
    virtual QString buddiesKeptHere() const = 0;
};

} // namespace quorvel
