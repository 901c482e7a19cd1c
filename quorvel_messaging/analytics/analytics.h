#pragma once

// Usage counting. This build sends usage events nowhere: the quiet default
// drops them. Whatever counts them installs itself here.

#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace quorvel {

class Analytics {
public:
    virtual ~Analytics() = default;

    // Records one usage event while usage counting is on.
    virtual void capture(const QString &event, const nlohmann::ordered_json &properties) = 0;
    // Stops the flush timer and drops the queued events.
    virtual void flush() = 0;

    // The installed counter, or the quiet default.
    static Analytics &instance();
    // nullptr restores the quiet default; the caller keeps ownership.
    static void install(Analytics *analytics);

    // Through the installed counter; its failure is logged and goes no
    // further, so no caller ever fails for it.
    static void report(const QString &event);
    static void report(const QString &event, const nlohmann::ordered_json &properties);
    static void flushNow();
};

} // namespace quorvel
