/*
 * Builds the menu choice that snoozes or unsnoozes a message, and the list of wake times behind
 * it. The outer choice looks up the current snooze when it is built: a snoozed message gets the
 * action that takes it off, another gets one that opens the list. The actions run later, so they
 * hold the store by address or reference, which must outlive them, and the widget by a guarded
 * pointer.
 */
#include "quorvel_screens/chat_chrome/message_snooze.h"

#include "quorvel_screens/chat_helpers/snoozed.h"
#include "quorvel_screens/kit/common.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"

#include <QPointer>
#include <QWidget>

namespace quorvel::chat_chrome {

QString wakeText(const QDateTime &at, const QDateTime &now) { return snoozeWakeText(at, now); }

QString messageSnoozeTitle(bool notifies) {
    return QStringLiteral("Snooze this message: it comes back pinned at the top of the chat") +
           (notifies ? QStringLiteral(", with a notification") : QString()) + QStringLiteral(".");
}

QList<kit::Choice> messageSnoozeChoices(QWidget *context, MessageSnooze deps, const QString &chat, const QString &id,
                                        const QString &title, const QString &words) {
    QList<kit::Choice> out;
    // Read once, so the offered times and the day named in the toast are reckoned from the same
    // moment, even if the sheet stays open for a while.
    const QDateTime now = deps.now();
    Snoozed *snoozed = &deps.snoozed;
    QPointer<QWidget> guard(context);
    for (const SnoozeChoice &c : Snoozed::choices(now)) {
        const QDateTime at = c.at;
        out << kit::Choice{c.label, stelvane::icons::lucide::clock, [=] {
                               // The snooze is stored before the guard is looked at: it takes
                               // effect even if the widget has gone, and just the toast is left
                               // out.
                               snoozed->snoozeMessage(chat, id, at, title, words);
                               if (!guard)
                                   return;
                               // The toast names the day as "Tomorrow 9:00 AM", without "Until".
                               kit::common::toast(guard,
                                                  stelvane::words::t(QStringLiteral("Message snoozed until {when}"),
                                                                     {{QStringLiteral("when"), snoozeWakeDay(at, now)}}),
                                                  kit::common::ToastAction{stelvane::words::t(QStringLiteral("Undo")), [snoozed, chat, id] {
                                                                               // Undo needs the store and the two keys but no
                                                                               // widget, so it does not depend on the guard.
                                                                               snoozed->unsnoozeMessage(chat, id);
                                                                           }});
                           }};
    }
    return out;
}

kit::Choice snoozeMessageChoice(QWidget *context, MessageSnooze deps, const QString &chat, const QString &id,
                                const QString &title, const QString &words) {
    const std::optional<QDateTime> until = deps.snoozed.messageUntil(chat, id);
    QPointer<QWidget> guard(context);
    if (until) {
        Snoozed *snoozed = &deps.snoozed;
        kit::Choice c{QStringLiteral("Unsnooze"), stelvane::icons::lucide::clock, [=] {
                          snoozed->unsnoozeMessage(chat, id);
                          if (guard)
                              kit::common::toast(guard, stelvane::words::t(QStringLiteral("Snooze taken off")));
                      }};
        // The detail line shows the wake time as it stood when the menu was built.
        c.detail = wakeText(*until, deps.now());
        return c;
    }
    return kit::Choice{QStringLiteral("Snooze…"), stelvane::icons::lucide::clock, [=] {
                           if (!guard)
                               return;
                           kit::ChoicesOptions o;
                           o.title = messageSnoozeTitle(deps.notifies);
                           // The choices are made on the tap rather than with the menu, so their
                           // times start from the clock at that moment.
                           kit::common::showChoices(guard, messageSnoozeChoices(guard, deps, chat, id, title, words),
                                                    std::move(o));
                       }};
}

} // namespace quorvel::chat_chrome
