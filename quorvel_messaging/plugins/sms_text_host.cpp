/*
 * Forwards text-service requests to the phone link and turns its loosely typed answers into the
 * plug-ins' own types. The link is held weakly, so each request first checks that it still exists
 * and otherwise answers with a failure or an empty list.
 */
#include "quorvel_messaging/plugins/sms_text_host.h"

#include "quorvel_messaging/standalone/sms.h"

#include <QLocale>

namespace quorvel {

SmsTextHost::SmsTextHost(Sms *phone, QString localeName) : _phone(phone), _locale(std::move(localeName)) {}

QString SmsTextHost::language() const
{
    // A locale name such as "pt_BR" becomes "pt", and "C" becomes "en".
    return Languages::deviceLanguage(_locale.isEmpty() ? QLocale().name() : _locale);
}

QCoro::Task<DeviceTranslation> SmsTextHost::translate(QString text, QStringList known, QString target, bool wifiOnly)
{
    QPointer<Sms> phone = _phone;
    if (!phone)
        co_return DeviceTranslation{QStringLiteral("failed"), {}, {}};
    auto asking = phone->translate(std::move(text), std::move(known), std::move(target), wifiOnly);
    const QVariantMap answer = co_await std::move(asking);
    const QVariant state = answer.value(QStringLiteral("state"));
    // A state that is missing or not a string counts as "failed", while a missing text or source
    // language becomes an empty string.
    co_return DeviceTranslation{state.typeId() == QMetaType::QString ? state.toString() : QStringLiteral("failed"),
                                answer.value(QStringLiteral("text")).toString(),
                                answer.value(QStringLiteral("from")).toString()};
}

QCoro::Task<QList<DeviceLanguage>> SmsTextHost::languages()
{
    QPointer<Sms> phone = _phone;
    if (!phone)
        co_return QList<DeviceLanguage>{};
    auto asking = phone->translateLanguages();
    const QList<QVariantMap> answer = co_await std::move(asking);
    co_return DeviceLanguage::listOf(answer);
}

QCoro::Task<bool> SmsTextHost::model(QString tag, bool remove)
{
    // The phone link only deletes; the flag is not looked at.
    Q_UNUSED(remove);
    QPointer<Sms> phone = _phone;
    if (!phone)
        co_return false;
    // The result is the link's own; false also stands for a link that is gone.
    auto asking = phone->translateModel(std::move(tag));
    co_return co_await std::move(asking);
}

} // namespace quorvel
