#pragma once

// Reacting in a conversation: a reaction goes out as an ordinary text in a
// fixed wording ("Liked “…”") that the other side folds back onto the
// message; a second tap on the same emoji takes it back. And the names shown
// for the people who reacted.

#include "quorvel_messaging/effects/screen_effects.h"
#include "quorvel_messaging/message_text/text_reactions.h"
#include "quorvel_messaging/standalone/sms_records.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quorvel::conversation {

// Who is who in a thread, for naming reactors and writers.
struct ThreadPeople {
    QList<Person> people;          // the thread's people
    QHash<QString, Person> senders; // by address, the senders seen in the thread
    // Whether two addresses are the same person; equality when not given.
    std::function<bool(const QString &, const QString &)> same = {};

    std::optional<QString> labelOf(const QString &address) const;
};

struct ReactDeps {
    // Sends a text into the thread as if typed; throws with the reason.
    std::function<QCoro::Task<void>(QString text)> send;
    // Reloads the thread, which folds the new text onto its message.
    std::function<void()> reload = {};
    // "Couldn't send the reaction: …", shown only while the screen is.
    std::function<void(const QString &words)> failed = {};
    // The usage event "reaction_added" with "on" = adding.
    std::function<void(bool adding)> usage = {};
    std::function<void()> haptic = {};
};

namespace reactions {
// Whether a tap on emoji takes back the user's own reaction.
bool takesBack(const QList<Reaction> &on, const QString &emoji);
// The emoji that stands for a screen effect.
QString effectEmoji(effects::ScreenEffect effect);
// Sends or takes back; never throws. alive: the screen, checked after the send.
QCoro::Task<void> react(ReactDeps deps, Message message, QList<Reaction> on, QString emoji, QPointer<QObject> alive);
// The name by the reaction stickers; none for "?" (counted, not named).
std::optional<QString> stickerName(const QString &address, const ThreadPeople &who);
// The name in the "Reactions" sheet.
QString sheetName(const QString &address, const ThreadPeople &who);
// The "Reactions" sheet's row labels (emoji and name), newest first.
QStringList whoReacted(const QList<Reaction> &reactions, const ThreadPeople &who);
// A failure's words for the user, without a leading "Bad state: " or "Exception: ".
QString failureWords(const std::exception &e);
} // namespace reactions

} // namespace quorvel::conversation
