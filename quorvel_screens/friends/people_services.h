#pragma once

// What the people screens read and act through. The client root fills it
// once and hands it to each screen; tests fill it with fakes.

#include "quorvel_screens/friends/person_reach.h"
#include "quorvel_screens/friends/safety_sheet.h"
#include "quorvel_messaging/inbox/people.h"
#include "quorvel_messaging/invites/contact_search.h"
#include "quorvel_messaging/invites/text_invites.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quorvel {

class Analytics;
class AppState;
class Buddies;
class Circle;
class Circles;
class Friends;
class Groups;
class Inbox;
class InboxNetwork;
class Me;
class Sms;

struct PeopleServices {
    QPointer<Buddies> buddies;
    QPointer<Friends> friends;
    QPointer<Groups> groups;
    QPointer<Sms> phone;
    AppState *state = nullptr;

    // The user's own username, claiming one, and who tells their changes.
    std::function<std::optional<QString>()> ownUsername;
    std::function<QCoro::Task<void>(QString name)> claimUsername;
    QPointer<QObject> ownChanges; // emits changed()
    // Whether the name's record on chain names another holder than the
    // relay gave for this username; none: never.
    std::function<bool(const QString &username)> chainDisagrees;

    // The phone's contacts for a query; none: the phone link's search.
    ContactSearch::Search searchContacts;
    // The phone thread with these addresses; none: the phone link's.
    ContactSearch::ThreadFor threadFor;
    // The outside networks that are ready with contacts, and theirs.
    std::function<QList<OutsideNetwork>()> networks;
    std::function<QList<InboxContact>(QString network)> networkContacts;
    // A network's mark of 16 with its badge, for its filter chip; none: no mark.
    std::function<QWidget *(const QString &id, const QString &name)> networkMark;
    // A network's plain mark at a size, beside a person and on a way to them;
    // none: the plain message icon stands for it.
    std::function<QWidget *(const QString &id, const QString &name, double size)> wayMark;

    // Opens a conversation: in the app shell when there is one, else as a page.
    std::function<void(QWidget *context, qint64 thread, QStringList addresses)> openThread;
    // The unified inbox, for the outside networks' chats, and how one of
    // their chats opens (none: nothing opens).
    QPointer<Inbox> inbox;
    std::function<void(QWidget *context, InboxNetwork *network, InboxChat chat)> openInboxChat;
    // Opens a new message with this body in the app shell above context;
    // false when there is none.
    std::function<bool(QWidget *context, QString body)> composeInShell;
    // Shows a page in the shell's pane in place of the contacts place;
    // none: pushed over context.
    std::function<void(QWidget *context, QWidget *page)> showPage;
    // Opens a place of the app shell above context ("contacts"); none: no shell.
    std::function<void(QWidget *context, const QString &place)> goPlace;

    // Whether the phone link is answered on this computer.
    bool standalone() const;
    // threadFor, or the phone link's.
    ContactSearch::ThreadFor phoneThreads() const;
    // What opening a way to a person takes, from these services.
    person_reach::ReachOpeners reachOpeners() const;
    safety_number_ui::SafetyServices safety() const;
    // Fills the own-name parts from the account.
    void useMe(Me &me);
    // The "Invite friends" card at the top of the contacts list; none shows none.
    std::function<QWidget *()> inviteCard;

    // The invite sheet: the name invitations are signed with (none: ""),
    // usage counting, the text invites' operations (none: the phone link's
    // with no relay), the people that can be texted (none: the phone link's
    // contacts) and who tells of changes to calls (emits changed()).
    std::function<QString()> inviterName;
    Analytics *analytics = nullptr;
    std::function<TextInviteOps()> textInvites;
    std::function<QCoro::Task<QList<Someone>>()> inviteContacts;
    QPointer<QObject> voiceChanges;
    // The circles that invite friends in the app, and the relay host for
    // the links' mark (none: no mark).
    QPointer<Circles> circles;
    std::function<std::optional<QString>()> relayHost;
    // A circle's face for the sheet's head, 40 px; none shows none.
    std::function<QWidget *(const Circle &)> circleFace;
};

} // namespace quorvel
