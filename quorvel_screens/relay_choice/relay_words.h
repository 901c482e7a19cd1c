#pragma once

// Words and colours for relays on the relay screens and the relay map, and
// the two ways of switching to a relay from them.

#include "quorvel_messaging/net/official_relays.h"
#include "quorvel_messaging/net/official_status.h"

#include <QColor>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace brisomar {
class Tokens;
}

namespace quorvel {

class Net;

namespace relay_pill {
// A relay's state colour: neutral ink without a status, danger when down,
// online up to 400 ms (no time counts as 0), warning above.
QColor relayHue(const brisomar::Tokens &t, const std::optional<RelayStatus> &status);
// "…" without a status, "Down" when down, "{ms} ms" with a time, else "".
QString pingWords(const std::optional<RelayStatus> &status);
QString officialRelayWords(const OfficialRelay &relay);
// Moves to the official relay after the decision sheet; toasts the outcome
// while context lives. Nothing for the relay in use.
QCoro::Task<void> pickRelay(QWidget *context, OfficialRelay relay, Net *net);
} // namespace relay_pill

namespace added_relays_section {
QCoro::Task<void> useAddedRelay(QWidget *context, QString url, Net *net);
}

namespace network {
// The warning shown before moving away from the relay at relayAddress.
QString movingWords(const QString &relayAddress);
}

} // namespace quorvel
