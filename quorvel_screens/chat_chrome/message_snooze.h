#pragma once

#include "quorvel_screens/kit/choices.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace quorvel {
class Snoozed;
}

namespace quorvel::chat_chrome {

// What snoozing one message needs: the store of snoozes, the local time and
// whether a woken snooze also notifies (the build-wide switch).
struct MessageSnooze {
    Snoozed &snoozed;
    std::function<QDateTime()> now;
    bool notifies = false;
};

// "Until Tomorrow 9:00 AM": the day named as a future day, then the clock.
QString wakeText(const QDateTime &at, const QDateTime &now);

// The menu choice that snoozes one message of a chat (chat key, message id)
// until a chosen time, pinned at the top of its chat, or takes the snooze off.
kit::Choice snoozeMessageChoice(QWidget *context, MessageSnooze deps, const QString &chat, const QString &id,
                                const QString &title, const QString &words);
// The sheet the choice opens: its title and one choice per wake time.
QString messageSnoozeTitle(bool notifies);
QList<kit::Choice> messageSnoozeChoices(QWidget *context, MessageSnooze deps, const QString &chat, const QString &id,
                                        const QString &title, const QString &words);

} // namespace quorvel::chat_chrome
