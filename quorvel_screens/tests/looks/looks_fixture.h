/*
 * Gives the look tests a real AppState over a phone link that answers from a map in memory, so
 * settings written through the store can be read back without a device.
 */
#pragma once

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/standalone/sms.h"

#include <QVariantMap>

#include <memory>
#include <stdexcept>

namespace quorvel::looks_testing {

// A phone link that keeps preferences in memory.
class MemoryPrefs : public SmsCalls {
public:
    QVariantMap prefs;

    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override {
        if (method == u"prefs")
            co_return prefs;
        if (method == u"setPref") {
            const QVariantMap a = arguments.toMap();
            prefs.insert(a.value("key").toString(), a.value("value").toString());
        }
        co_return QVariant();
    }
};

// A settings store on its own memory link.
struct LookStore {
    LookStore() {
        phone.setCalls(prefs);
        state = std::make_unique<AppState>(phone);
    }
    // The order matters: state is built on phone, so it is declared after it and destroyed before
    // it.
    std::shared_ptr<MemoryPrefs> prefs = std::make_shared<MemoryPrefs>();
    Sms phone;
    std::unique_ptr<AppState> state;
};

} // namespace quorvel::looks_testing
