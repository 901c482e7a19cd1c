#pragma once

#include "stelvane_base/json.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

namespace quorvel {

// The proof that this device knows a relay's pass phrase. The phrase itself
// never leaves the device.
class HubPass {
public:
    static constexpr int iterations = 20000;
    static constexpr int cached = 4;

    // A salt is 1 to 64 digits or lower-case letters.
    static bool saltOk(const stelvane::Json &value);
    // The 32-byte pass key, computed at once.
    static QByteArray keyNow(const QString &phrase, const QString &salt);
    // The pass key from the cache, or derived on a worker; concurrent asks
    // with one phrase and salt share one derivation.
    static QCoro::Task<QByteArray> keyOf(QString phrase, QString salt);
    // 64 lower-case hex digits.
    static QString proof(const QByteArray &key, const QByteArray &challenge, const QString &networkId);

    // For tests: how many derivations have been started, and a clean cache.
    static int derivationsStarted();
    static void forgetKeys();
};

} // namespace quorvel
