#pragma once

// The device's text services over the phone link: the interface language,
// translation and the phone's downloaded languages.

#include "quorvel_messaging/plugins/device_text_host.h"

#include <QPointer>

namespace quorvel {

class Sms;

class SmsTextHost : public DeviceTextHost {
public:
    // localeName: the interface locale's name; empty: the system's.
    explicit SmsTextHost(Sms *phone, QString localeName = {});
    QString language() const override;
    QCoro::Task<DeviceTranslation> translate(QString text, QStringList known, QString target, bool wifiOnly) override;
    QCoro::Task<QList<DeviceLanguage>> languages() override;
    QCoro::Task<bool> model(QString tag, bool remove) override;

private:
    QPointer<Sms> _phone;
    QString _locale;
};

} // namespace quorvel
