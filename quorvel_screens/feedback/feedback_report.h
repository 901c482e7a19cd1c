#pragma once

// One feedback report, its checks before sending, and its delivery: one
// signed POST to the feedback service beside the device's relay, with one
// fallback to the network's default relay when that relay has none.

#include "stelvane_base/json.h"
#include "stelvane_base/user_error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace stelvane::crypto {
class NetSigner;
}

namespace quorvel {

class Analytics;

namespace feedback {

enum class FeedbackType { bug, feature, confusing, praise, other };

struct FeedbackTypeInfo {
    FeedbackType type;
    const char *wire;
    const char *label;
};
// In the order the type menu lists them.
const QList<FeedbackTypeInfo> &feedbackTypes();
QString wireWord(FeedbackType type);
QString label(FeedbackType type);

struct FeedbackShot {
    QString name;
    QString mime;
    QByteArray data;
};

inline constexpr int kMostShots = 3;
inline constexpr qsizetype kMostShotBytes = 3145728;
inline constexpr qsizetype kMostTextUnits = 5000;
inline constexpr qsizetype kMostBodyBytes = 10485760;
inline constexpr int kConnectMs = 15000;
inline constexpr int kHeadMs = 60000;
inline constexpr int kBodyMs = 30000;

struct FeedbackReport {
    FeedbackType type = FeedbackType::bug;
    QString title;
    QString text;
    std::optional<QString> username;
    QString platform = QStringLiteral("windows");
    QString version = QStringLiteral("0.13.62");
    QList<FeedbackShot> shots;

    stelvane::Json toJson() const;
};

// A sentence for the user as it stands; status 0 when no answer came.
class FeedbackError : public stelvane::UserError {
public:
    FeedbackError(const QString &message, int status) : UserError(message), _status(status) {}
    int status() const { return _status; }

private:
    int _status;
};

// The feedback service beside a relay: ws becomes http, wss https, a last
// "hub" segment gives way to "feedback".
QUrl feedbackUrlFor(const QString &relayAddress);

// The first failed check before sending, or none.
std::optional<QString> feedbackProblem(const FeedbackReport &report, const QByteArray &body);

// The five lines the signature covers.
QByteArray feedbackCanonical(const QString &path, qint64 timeMs, const QByteArray &body);

// One signed attempt; completes with the stored report's id (may be empty).
QCoro::Task<QString> sendFeedback(FeedbackReport report, QString relayAddress, stelvane::crypto::NetSigner *signer);

// send(address), and once more at the default relay when this relay has no
// feedback service (404 or 503).
QCoro::Task<QString> sendFeedbackOrOurs(QString relayAddress, QString defaultRelay,
                                        std::function<QCoro::Task<QString>(QString)> send);

// Where the form's sending goes: the signer and relay of the device, the
// network's default relay for the fallback. The relay address is a setting,
// so tests point it at a local service.
struct FeedbackRoute {
    stelvane::crypto::NetSigner *signer = nullptr;
    QString relayAddress;
    QString defaultRelay;
};

// What the form calls: counts the send, then sends along the route.
QCoro::Task<QString> sendFeedbackLive(FeedbackReport report, FeedbackRoute route, Analytics *analytics);

} // namespace feedback
} // namespace quorvel
