#pragma once

// The pin and the description of a space: small documents signed by a
// manager of the space and versioned, so any member may pass them on.

#include "quorvel_messaging/spaces/roster.h"
#include "stelvane_base/json.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quorvel {

struct PinTraits {
    static constexpr const char *label = "quorvel-hangout pin|";
    static constexpr const char *key = "m";
    static constexpr int most = 64;
};

struct AboutTraits {
    static constexpr const char *label = "quorvel-hangout about|";
    static constexpr const char *key = "d";
    static constexpr int most = 300;
};

template <typename Traits>
class SignedSpaceText {
public:
    QString text; // the pinned message id, or the description; empty: none
    qint64 version = 0;
    QString by;
    QString key;
    QString sig;

    static QByteArray signedBytes(const QString &room, const QString &text, qint64 version, const QString &by,
                                  const QString &key);
    static QCoro::Task<SignedSpaceText> sign(QString room, QString text, qint64 version, QString by,
                                             QByteArray publicKey,
                                             std::function<QCoro::Task<QByteArray>(QByteArray)> signer);
    bool trustedFor(const QString &room, const Roster &roster) const;
    static std::optional<SignedSpaceText> fromJson(const stelvane::Json &value);
    stelvane::Json toJson() const;
    // Higher version wins; on equal versions the greater signature text.
    bool beats(const SignedSpaceText &other) const {
        return version > other.version || (version == other.version && sig > other.sig);
    }
    bool operator==(const SignedSpaceText &) const = default;
};

using SpacePin = SignedSpaceText<PinTraits>;
using SpaceAbout = SignedSpaceText<AboutTraits>;

extern template class SignedSpaceText<PinTraits>;
extern template class SignedSpaceText<AboutTraits>;

} // namespace quorvel
