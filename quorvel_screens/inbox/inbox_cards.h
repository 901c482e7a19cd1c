#pragma once

// The attachment cards under an outside-network message: a coloured strip,
// an author, a linked title, words, fields, buttons and a footer, all drawn
// as plain text.

#include "quorvel_screens/conversation/pieces/linked_text.h"
#include "quorvel_messaging/inbox/inbox_model.h"

#include <QList>
#include <QWidget>

class QVBoxLayout;

#include <functional>

namespace quorvel {
class PluginRegistry;
class PluginStore;
} // namespace quorvel

namespace quorvel::inbox_screens {

// Rows of field indexes: two short fields in a row share it, any other
// field takes a row alone.
QList<QList<int>> fieldRows(const QList<InboxCardField> &fields);
// "footer  ·  time", each when present; empty without either.
QString cardFooter(const InboxCard &card);

// What a tap on a card button does. The assistant's own actions
// ("stelvane-claude:...") run only in the assistant's own chat: from any
// other chat such a button does nothing, so an outside message cannot
// steer the user's assistant.
enum class CardTap { open, assistant, nothing };
CardTap cardButtonTap(const QString &url, const QString &networkId);
inline constexpr const char *kAssistantScheme = "stelvane-claude:";

struct CardActions {
    QString networkId;
    conversation::LinkOpenDeps links;
    // The assistant's own action of an address; only called in its chat.
    std::function<void(const QString &url)> assistantAct;
};

class InboxCardView : public QWidget {
    Q_OBJECT
public:
    InboxCardView(InboxCard card, CardActions actions, int maxWidth = 440, QWidget *parent = nullptr);
    const InboxCard &card() const { return _card; }
    // Taps the button of that index, as the pointer does.
    void tapButton(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void build();
    void buildContent(QVBoxLayout &in, int step1, int step2, int step3);
    InboxCard _card;
    CardActions _actions;
    int _maxWidth;
    bool _built = false;
};

// One card view per card of the message, keyed "card-<id>-<index>".
QList<QWidget *> inboxCards(const InboxMessage &message, CardActions actions);

// The link previews under a message's words: the link-preview plug-in's
// cards, while it is on, for at most two of the links. None without the
// plug-ins or their settings.
using LinkCardsOf = std::function<QList<QWidget *>(QWidget *context, const QString &words)>;
LinkCardsOf linkCardsOf(PluginRegistry *registry, PluginStore *store);

} // namespace quorvel::inbox_screens
