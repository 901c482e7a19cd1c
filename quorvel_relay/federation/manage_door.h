#pragma once

#include "stelvane_base/json.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

#include "quorvel_relay/store/linked_map.h"

namespace quorvel::relay::fed {

// Signed requests of the relay's managers (named in managers.json), passed
// on by the via relay. This relay carries out none of the operations: a
// request that passes every check is answered "not set up".
class ManageDoor {
public:
    static constexpr qint64 kSkewMs = 300000;
    static constexpr qint64 kSeenMs = 600000;
    static constexpr std::size_t kMostSeen = 100000;

    explicit ManageDoor(std::optional<QString> folder);

    // Read afresh at every use; keys in lower case.
    QSet<QString> managers() const;
    // Why the request is refused, or none; a request taken has its id noted.
    std::optional<QString> refusal(const stelvane::Json &request, const QString &relayId);
    stelvane::Json answer(const stelvane::Json &request, const QString &relayId);
    static QByteArray answerMessage(const stelvane::Json &answer, const QString &n, const QString &relayId);
    static QByteArray canonicalText(const stelvane::Json &value);

private:
    std::optional<QString> _file;
    store::LinkedMap<qint64> _seen;
};

} // namespace quorvel::relay::fed
