#pragma once

// The actions on one message and one chat of an outside network: the
// message menu with its quick reactions, reacting, the sheet of a message's
// earlier texts, and the question before a whole chat is deleted.

#include "quorvel_messaging/inbox/inbox_model.h"
#include "quorvel_screens/inbox/inbox_services.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_messaging/plugins/plugin_types.h"

#include <QCoro/QCoroTask>

#include <functional>

class QWidget;

namespace quorvel {
class AppState;
class InboxNetwork;
}

namespace quorvel::inbox_screens {

struct MessageMenuActions {
    std::function<void(bool forEveryone)> onDelete;
    std::function<void()> onEdit = {};
    std::function<void()> onReply = {};
    std::function<void()> onThread = {};
    // What the screen was handed (the plug-ins of the workspace entries, links).
    InboxScreenServices services = {};
};

// The translate plug-in's entries for a message (none without its facts,
// without the plug-in, or with it off); each runs its action over context.
QList<kit::Choice> translateChoices(QWidget *context, PluginRegistry *registry, PluginStore *store,
                                    const std::optional<MessageFacts> &facts);

// The entries the menu offers for the message, in order.
QList<kit::Choice> messageChoices(QWidget *context, InboxNetwork &network, const QString &chatId,
                                  const InboxMessage &message, const MessageMenuActions &actions);
// The quick reactions over the entries, or none.
bool menuReacts(InboxNetwork &network, const InboxMessage &message);
void showInboxMessageMenu(QWidget *context, InboxNetwork &network, const QString &chatId, const InboxMessage &message,
                          MessageMenuActions actions);

// Adds the emoji, or takes it off when the user already gave it.
QCoro::Task<void> inboxReact(QPointer<QWidget> context, QPointer<InboxNetwork> network, QString chatId,
                             InboxMessage message, QString emoji);
void showInboxOriginal(QWidget *context, InboxNetwork &network, const InboxMessage &message);

// The sheet's title and entries before a chat is deleted.
struct DeleteQuestion {
    QString title;
    QList<kit::Choice> choices;
};
DeleteQuestion deleteQuestion(AppState *state, InboxNetwork &network, const InboxChat &chat, bool slid,
                              std::function<void()> doDelete);
// Deletes at once after a slide with "delete_ask" off; else asks.
QCoro::Task<void> confirmInboxDelete(QWidget *context, QPointer<InboxNetwork> network, InboxChat chat, bool slid = false);
kit::Choice dontAskAgainChoice(AppState *state, std::function<void()> onDelete);
bool deleteAskOff(const AppState *state);

} // namespace quorvel::inbox_screens
