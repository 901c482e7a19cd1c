#pragma once

// The device's text services: its language, translation and the phone's
// downloaded languages, for the plug-ins' text rules and the translate pages.

#include "quorvel_messaging/plugins/translate_languages.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

namespace quorvel {

struct DeviceTranslation {
    QString state; // "done", "fetching", "waiting-wifi", "same", "und", "unsupported", "needs-model", "failed" ...
    QString text;
    QString from;
};

// The device's text services handed to text rules and the translate screens.
class DeviceTextHost {
public:
    virtual ~DeviceTextHost() = default;
    virtual QString language() const = 0;
    virtual QCoro::Task<DeviceTranslation> translate(QString text, QStringList known, QString target, bool wifiOnly) = 0;
    // The phone's translation languages; empty where it cannot answer.
    virtual QCoro::Task<QList<DeviceLanguage>> languages() { co_return QList<DeviceLanguage>{}; }
    // Deletes one language's downloaded model; whether the phone did.
    virtual QCoro::Task<bool> model(QString tag, bool remove)
    {
        Q_UNUSED(tag);
        Q_UNUSED(remove);
        co_return false;
    }
};

} // namespace quorvel
