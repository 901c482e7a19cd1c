#pragma once

// Keeping the display from going dark (screen saver, display sleep) while
// something is watched: held by the video player while it plays.

#include <QString>

#include <memory>

namespace stelvane::platform {

class DisplayAwake {
public:
    // One request to keep the display on; it ends when the hold goes.
    class Hold {
    public:
        virtual ~Hold() = default;
    };

    virtual ~DisplayAwake() = default;
    // Asks the system to keep the display on, for reason (shown by some
    // desktops). Holds may overlap. Where the system offers no way the hold
    // does nothing.
    virtual std::unique_ptr<Hold> hold(const QString &reason) = 0;

    // The system's own, made once by the client: org.freedesktop.ScreenSaver
    // on the session's bus on Linux (when the desktop offers it; on the bus
    // at busAddress when one is given), the UI thread's execution state on
    // Windows.
    static std::shared_ptr<DisplayAwake> makeSystem(const QString &busAddress = {});
};

} // namespace stelvane::platform
