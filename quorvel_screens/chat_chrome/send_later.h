#pragma once

// The "Send later" menu of a composer and the route to the time page.

#include "quorvel_messaging/inbox/scheduled.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace quorvel::chat_chrome {

// Pushes the "Pick a time" page on the navigator above context, starting
// from from (none: the next whole hour); done runs once, with the time
// confirmed, or with none when the page was left or the navigator went.
// Without a navigator done runs at once with none.
void pickScheduleTime(QWidget *context, std::optional<QDateTime> from,
                      std::function<void(std::optional<QDateTime>)> done);

// The send button's menu for the composer's text: a toast when the chat
// cannot schedule or the trimmed text is empty, else a sheet of the
// suggested times (as of now) and "Pick a time…". Choosing one adds the
// trimmed text to store for target, calls onScheduled and, while context
// is still shown, toasts "Scheduled for <label>".
void openSendMenu(QWidget *context, Scheduled &store, std::function<void()> onScheduled, const QString &text,
                  const std::optional<ScheduleTarget> &target,
                  const QDateTime &now = QDateTime::currentDateTime());

} // namespace quorvel::chat_chrome
