#pragma once

// The pieces the settings sections share: keyed rows, gaps, callouts, the
// words page, quiet and toasted writes, the section's scrolling column.

#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/circles/settings/circle_settings.h"
#include "stelvane_base/dev_log.h"

#include <QCoro/QCoroTask>

namespace quorvel::circle_settings::parts {

kit::SettingRow *keyedRow(const QString &key, kit::SettingRowFields f);
kit::SettingRowFields rowOf(std::optional<stelvane::icons::LucideIcon> icon, const QString &title,
                            const QString &subtitle = {}, const QString &value = {}, std::function<void()> press = {});
QWidget *gap();
QWidget *callout(const QString &text);
void askWords(QWidget *context, const CircleSettingsServices &s, WordsAsk ask);
// A write whose refusal or failure toasts failure while context stays.
void writeOrToast(QWidget *context, const QString &failure, std::function<QCoro::Task<bool>()> make);
// A write whose refusal shows nothing; a failure is logged.
void writeQuietly(const QString &what, std::function<QCoro::Task<bool>()> make);
QWidget *scrollOf(const QString &hue, const QList<QWidget *> &children);
std::vector<CirclePerson> peopleOf(const CircleSettingsServices &s, const Circle &circle);
bool may(const CircleSettingsServices &s, const Circle &circle, CirclePerm perm);

} // namespace quorvel::circle_settings::parts
