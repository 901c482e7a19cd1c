#pragma once

// The chats the human check holds back: where each one's check stands, and
// for each a sheet to let it in, open it or block its sender.

#include "quorvel_messaging/inbox/human_check.h"
#include "quorvel_screens/inbox/inbox_services.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace quorvel {
class Inbox;
}

namespace quorvel::inbox_screens {

// The page's body: rebuilt from the check whenever it or a network changes.
class HeldList : public QWidget {
    Q_OBJECT
public:
    HeldList(HumanCheck *check, Inbox *inbox, InboxScreenServices services, QWidget *parent = nullptr);

    // The record shown for a held item: the network's chat, else one made for the row.
    static InboxChat rowChatOf(const HeldItem &item);
    // The choice sheet's title.
    static QString sheetTitle(const HeldItem &item, const InboxChat &chat);
    // The choice sheet of one held chat.
    void choose(const HeldItem &item, const InboxChat &chat);
    int shownCount() const { return _shown; }

private:
    static QCoro::Task<void> blockAndTell(QPointer<HeldList> self, QPointer<HumanCheck> check,
                                          QPointer<InboxNetwork> network, QString chatId);
    void rebuildSoon();
    void rebuild();
    QWidget *blockOf(const HeldItem &item);

    QPointer<HumanCheck> _check;
    QPointer<Inbox> _inbox;
    InboxScreenServices _services;
    QVBoxLayout *_column = nullptr;
    QWidget *_content = nullptr;
    bool _rebuildQueued = false;
    int _shown = 0;
};

// The "Held" page around the list.
class HeldPage : public QWidget {
    Q_OBJECT
public:
    HeldPage(HumanCheck *check, Inbox *inbox, InboxScreenServices services, QWidget *parent = nullptr);
    HeldList *list() const { return _list; }

private:
    HeldList *_list = nullptr;
};

// Opens the held page over context; nothing without a check.
HeldPage *openHeld(QWidget *context, HumanCheck *check, Inbox *inbox, InboxScreenServices services);

} // namespace quorvel::inbox_screens
