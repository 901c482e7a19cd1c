#pragma once

#include "quorvel_messaging/standalone/sms.h"

#include <QVariantMap>

namespace quorvel {

// A phone link whose preferences live in memory, so the settings store
// writes nowhere.
class MemoryPrefs : public SmsCalls {
public:
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override
    {
        if (method == u"prefs")
            co_return prefs;
        if (method == u"setPref") {
            const QVariantMap a = arguments.toMap();
            prefs.insert(a.value("key").toString(), a.value("value").toString());
        }
        co_return QVariant();
    }
    QVariantMap prefs;
};

} // namespace quorvel
