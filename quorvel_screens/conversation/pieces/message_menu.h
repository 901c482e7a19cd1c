#pragma once

// What a conversation offers for one message: the quick reactions, whether
// a message takes reactions at all, and the menu's choices in their order,
// shown as a popover on the message or as a sheet.

#include "quorvel_messaging/effects/screen_effects.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_messaging/message_text/text_reactions.h"
#include "quorvel_messaging/standalone/sms_records.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quorvel::conversation {

// The eleven, in order; the hover bar shows the first three.
const QStringList &quickReactions();
// Not pending, not on its way or failed, and no notice line.
bool isReactable(const Message &message);
// The emoji of the user's own reactions (an empty reactor address).
QSet<QString> myReactions(const QList<Reaction> &reactions);

// What the menu needs to know of the message and the thread.
struct MessageMenuFacts {
    Message message;
    bool hasPeople = false;   // the thread has at least one person
    bool canEdit = false;     // the message may be edited
    bool phone = false;       // the native phone channel (Sms::can)
    bool canRetry = false;    // a failed message may be sent again
    bool reportable = false;  // the chat allows reports
    bool effectsOn = true;    // the app flag "effects"
    QList<kit::Choice> plugins = {};
    std::optional<kit::Choice> snooze = {}; // "Snooze…" or "Unsnooze", from the chat chrome
};

struct MessageMenuActions {
    std::function<void()> reply = {};
    std::function<void()> copy = {};
    std::function<void()> edit = {};
    std::function<void()> showOriginal = {};
    std::function<void()> retry = {};
    std::function<void()> playEffect = {};
    std::function<void()> report = {};
    std::function<void()> remove = {};
};

namespace message_menu {
// None for a pending message (it has no menu).
std::optional<QList<kit::Choice>> choices(const MessageMenuFacts &facts, const MessageMenuActions &actions);
// The sheet's title: the text, cut to 80 characters and "…".
QString sheetTitle(const QString &text);
// All twenty screen effects for a reactable message with effects on.
QList<effects::ScreenEffect> offeredEffects(const Message &message, bool effectsOn);
// The snooze sheet's preview of a message.
QString snoozePreview(const QString &text);
// The text an effect plays with: without its "(sent with …)" ending.
QString effectText(const QString &text);
} // namespace message_menu

} // namespace quorvel::conversation
