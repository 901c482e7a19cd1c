#pragma once

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/standalone/sms.h"

#include <QVariantMap>

#include <memory>

namespace quorvel::spaces_testing {

// A phone link whose preferences live in memory.
class SpacesPrefs : public SmsCalls {
public:
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override {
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

// A phone link on in-memory preferences, for the life of a test.
class SpacesPrefsScope {
public:
    SpacesPrefsScope() : prefs(std::make_shared<SpacesPrefs>()), link(prefs) {}
    std::shared_ptr<SpacesPrefs> prefs;
    quorvel::Sms link;
};

} // namespace quorvel::spaces_testing
