#pragma once

// The user's side of linked chats: the mark of the way a chat or message
// comes, the badge of a linked chat's row, the linked chat's menu, the
// "Send on" bar and sheet, and the picker that names another chat of the
// same person. The links and the merged chat live in ChatLinks and
// MergedChats; everything here asks them anew each time it is built.

#include "quorvel_messaging/inbox/merged_chats.h"
#include "quorvel_screens/inbox/inbox_services.h"
#include "quorvel_screens/kit/choices.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace quorvel {
class Inbox;
}

namespace quorvel::inbox_screens {

class InboxText;

// What the linked chats' screens need to open a member.
struct LinkedChatsDeps {
    QPointer<Inbox> inbox;
    InboxScreenServices services;
    // Opens an own text conversation; none: such members do not open.
    std::function<void(const TextConversation &)> openText;
};

QString chatAddressOf(const QString &network, const QString &chat);
// The inbox's linked-chats network, if it has one.
MergedChats *mergedOf(const Inbox *inbox);

// The mark of a way: the drawn own-network or text icon, else the network's mark.
QWidget *viaMark(const Inbox *inbox, const QString &way, double size);
// The badge of a linked chat's row: the mark of the network replies go to;
// empty for own texts and own-network chats.
std::function<QWidget *()> mergedBadge(const Inbox *inbox, const QString &person);

// One row of the picker.
struct CombineCandidate {
    QString address;
    std::optional<InboxChat> chat;
    qint64 date = 0; // ms
    QString network;
    QString snippet;
    std::optional<TextConversation> text;
    QString title;
};
// The chats that could be the same person as the chat at key, best first.
QList<CombineCandidate> combineCandidates(const Inbox &inbox, const MergedChats &merged, const QString &key,
                                          const QString &title, const QString &query);
// Links the two chats and tells the user.
void pickCombined(QWidget *context, ChatLinks &links, const QString &key, const QString &candidate);

kit::Choice combineChoice(QWidget *context, LinkedChatsDeps deps, QString key, QString title);
void showCombinePicker(QWidget *context, LinkedChatsDeps deps, QString key, QString title);

// The linked chat's menu, and the sheet that shows it.
QList<kit::Choice> mergedChoices(QWidget *context, const LinkedChatsDeps &deps, const QString &person,
                                 const QString &title);
void showMergedMenu(QWidget *context, LinkedChatsDeps deps, const QString &person,
                    std::optional<QString> title = std::nullopt);
void openMember(QWidget *context, const LinkedChatsDeps &deps, const QString &key);
// The list row menu's entries: "Linked chats…" on a linked chat, "Same
// person as…" on a chat with one person.
void addLinkedRowChoices(QWidget *context, const LinkedChatsDeps &deps, const QString &network, const QString &chat,
                         const QString &title, bool group, QList<kit::Choice> &choices);

// Where replies go: one choice per member, "Now" on the current one.
QList<kit::Choice> sendOnChoices(const Inbox *inbox, MergedChats &merged, const QString &person);
void showSendOn(QWidget *context, const Inbox *inbox, MergedChats &merged, const QString &person);

// The bar under a linked chat's header: "Send on" and the pill of the
// current way. Empty (zero size) when no member resolves.
class SendOnBar : public QWidget {
    Q_OBJECT
public:
    SendOnBar(QPointer<Inbox> inbox, QPointer<MergedChats> merged, QString person, QWidget *parent = nullptr);
    // The place shown on the pill, or none while the bar is empty.
    std::optional<QString> shownPlace() const { return _place; }
    QWidget *pill() const { return _pill; }

private:
    void rebuild();

    QPointer<Inbox> _inbox;
    QPointer<MergedChats> _merged;
    QString _person;
    std::optional<QString> _place;
    QWidget *_pill = nullptr;
};

// "Same person as…": the explanation, a search field and the candidates.
class CombinePicker : public QWidget {
    Q_OBJECT
public:
    CombinePicker(LinkedChatsDeps deps, QString key, QString title, QWidget *parent = nullptr);
    QLineEdit *search() const { return _search; }
    // The candidates' row keys as shown ("combine-<key>").
    QStringList shownKeys() const;

private:
    void rebuild();
    void pick(const QString &candidate);

    LinkedChatsDeps _deps;
    QString _key;
    QString _title;
    QLineEdit *_search = nullptr;
    QWidget *_rows = nullptr;
    QVBoxLayout *_rowsLayout = nullptr;
};

} // namespace quorvel::inbox_screens
