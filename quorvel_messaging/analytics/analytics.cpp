#include "quorvel_messaging/analytics/analytics.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"

namespace quorvel {

namespace {

class QuietAnalytics final : public Analytics {
public:
    void capture(const QString &, const stelvane::Json &) override {}
    void flush() override {}
};

Analytics *&installed() {
    static Analytics *current = nullptr;
    return current;
}

} // namespace

Analytics &Analytics::instance() {
    static QuietAnalytics quiet;
    Analytics *current = installed();
    return current ? *current : quiet;
}

void Analytics::install(Analytics *analytics) { installed() = analytics; }

void Analytics::report(const QString &event) { report(event, stelvane::Json::object()); }

void Analytics::report(const QString &event, const stelvane::Json &properties) {
    try {
        instance().capture(event, properties);
    } catch (const std::exception &e) {
        stelvane::devLog(u"analytics", QStringLiteral("counting ") + event + QStringLiteral(" failed: ") +
                                           QString::fromUtf8(e.what()));
    }
}

void Analytics::flushNow() {
    try {
        instance().flush();
    } catch (const std::exception &e) {
        stelvane::devLog(u"analytics", QStringLiteral("flushing failed: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace quorvel
