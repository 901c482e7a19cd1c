#pragma once

// The short texts every hosting screen shows: sizes, rates, durations,
// times, relay states, activity entries, and the summary beside "Host Relay".

#include "quorvel_messaging/relay_host/host_limits.h"
#include "quorvel_messaging/relay_host/hosting_records.h"
#include "quorvel_messaging/relay_host/managed_relay.h"
#include "quorvel_messaging/relay_host/relay_activity.h"

#include <QDateTime>
#include <QString>

namespace quorvel::relay_host {

class RelayHost;

namespace hosting_words {
QString hostRelaySummary(const ManagedRelay *host);
QString hostStateWords(const ManagedRelay &host);
QString sizeWords(qint64 bytes);
QString rateWords(qint64 bytesPerSecond);
QString rateChoice(qint64 bytesPerSecond);
QString monthChoice(qint64 bytes);
QString holdsWords(const HostLimits &limits);
QString carriesWords(const HostLimits &limits);
QString circleLine(const HostCircle &circle);
QString whenWords(const QDateTime &event, const QDateTime &now);
QString dayWords(const QDateTime &time);
QString forWords(qint64 ms);
QString activityWords(const RelayActivity &entry);
// The drawn icon's name, or empty.
QString activityIcon(RelayEvent event);
// A name kept in its own writing direction inside right-to-left text.
QString ownWords(const QString &name);
} // namespace hosting_words

} // namespace quorvel::relay_host
