#pragma once

// Devices heard using the account that are not signed in to it here, kept
// in the account's store under "acct_strangers"; and the names of the
// relays the account is linked to ("linked_hubs").

#include "stelvane_base/json.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace quorvel {

class MeStore;

// Apart from the switchboard's record of a stranger's envelope.
namespace devices {

struct Stranger {
    QString key;        // the device id, 32 lower-case hex digits
    qint64 first = 0;   // "f", above 0
    qint64 last = 0;    // "l", the first time when missing or below 1
    qint64 m0 = 0;      // "m0", carried unchanged
    qint64 m = 0;       // "m", carried unchanged
    qint64 warnedAt = 0; // "w", above 0 once it is to be warned about
    bool isMine = false; // "y": 1

    // None unless value is an object, key is 32 lower-case hex digits and
    // "f" an integer above 0.
    static std::optional<Stranger> fromJson(const QString &key, const stelvane::Json &value);
    // {"f","l","m0","m"[,"w"][,"y"]} in that order.
    stelvane::Json toJson() const;
};

class StrangerDevices : public QObject {
    Q_OBJECT
public:
    using Now = std::function<qint64()>;
    explicit StrangerDevices(MeStore &store, Now now = {}, QObject *parent = nullptr);

    const QMap<QString, Stranger> &all() const { return _strangers; }
    // The devices to warn about, first heard first.
    QList<Stranger> warned() const;
    // The keys of the "linked_hubs" map; empty when it is not one.
    QSet<QString> linkedNames() const;
    // The account's store the strangers are kept in.
    MeStore &store() const { return _store; }
    // Reads "acct_strangers" again.
    void reread();
    qint64 now() const;

Q_SIGNALS:
    void changed();

private:
    void _read();
    MeStore &_store;
    Now _now;
    QMap<QString, Stranger> _strangers;
};

} // namespace devices
} // namespace quorvel
