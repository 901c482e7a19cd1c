#pragma once

#include <QCoro/QCoroTask>

#include <QString>

namespace stelvane::voice {

// Whether other programs' sound is lowered during calls, through the native
// ducking side over the method channel "quorvel/ducking". This desktop build
// installs no native side, so nothing changes here.
class Ducking {
public:
    static inline const QString channel = QStringLiteral("quorvel/ducking");

    // "set" with {"leaveOthers": !on}; a missing native side is ignored.
    static QCoro::Task<void> apply(bool on);
    // Windows' sound settings on their Communications tab, detached.
    static void openWindowsSettings();
};

} // namespace stelvane::voice
