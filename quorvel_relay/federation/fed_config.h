#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace quorvel::relay::fed {

enum class FedMode { off, list, open };

// What the relay's own dials may reach: wss:// on 443 at public addresses.
// Relays run side by side on one machine also dial ws:// on any port at
// loopback addresses.
struct DialRules {
    bool sameMachine = false;
};

// The federation's settings, fixed for one run of the relay.
struct FedConfig {
    FedMode mode = FedMode::list;
    // Relay ids, host names, or host names with ":" and a port.
    QSet<QString> refused;
    QSet<QString> listed;
    // The relay through which this one is reached.
    QString via;
    // This relay's own public address; empty: no relay that dials it is admitted.
    QString publicHub;
    QString directoryRelay;
    // Relay ids of relays hosted behind this one.
    QSet<QString> standing;
    // Relays linked like the via relay.
    QStringList kept;
    int framesPerMinute = 1200;
    qint64 bytesPerDay = 536870912;
    int whoisPerHour = 600;
    QString grantsFile;
    // The public share: on, and the disk it may use.
    bool sharePublic = false;
    qint64 publicBytes = 0;
    DialRules dialRules;

    // A host such as a user types it, with an optional port.
    static bool isRelayHost(const QString &text);
    // A relay id: 32 lower-case hex digits.
    static bool isRelayName(const QString &text);
};

} // namespace quorvel::relay::fed
