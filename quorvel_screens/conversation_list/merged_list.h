#pragma once

// The merged conversation list of one build: the phone conversations of the
// tab and search, the chats of the ready outside networks and the user's
// own spaces, held and arranged, then passed through the snoozes.

#include "quorvel_screens/conversation_list/list_entry.h"
#include "quorvel_screens/conversation_list/list_hold.h"

#include <QList>
#include <QSet>

#include <functional>
#include <QString>

#include <optional>

namespace quorvel {
class Snoozed;
}

namespace quorvel::conversation_list {

class InboxNetwork;

// "*inbox-" + network id.
QString inboxTab(const QString &network);
std::optional<QString> networkOfTab(const std::optional<QString> &tab);

struct ListQuery {
    bool archived = false;
    std::optional<QString> tab; // none: the main tab
    QString query;              // as typed
    bool mainTab() const { return !tab.has_value(); }
};

struct ListSources {
    QList<ListConversation> conversations; // the feed's, newest first
    QList<InboxNetwork *> networks;        // in their order; only the ready ones are read
    QSet<qint64> foldedTexts;              // threads folded into a linked person
    QList<ListSpace> spaces;
    QList<ListCircle> circles; // the circles the user belongs to
    std::optional<qint64> floor;      // the feed's floor while older pages remain
    std::optional<qint64> openThread; // the thread the shell shows, while in front
    // Whether the plug-ins' sections show a phone conversation under a tab
    // (searching: a search is typed); none: the main tab has them all.
    std::function<bool(const ListConversation &, const std::optional<QString> &tab, bool searching)> pluginShows = {};
    // The same for an outside chat off its own network's tab.
    std::function<bool(const InboxChat &, const std::optional<QString> &tab, bool searching)> pluginShowsChat = {};
    // The codes and spam plug-ins are on (never in the archive view).
    bool codesOn = false;
    bool spamOn = false;
};

// The sign-in code in an outside chat's last text, looked for only in a
// service account's chat whose last text is not the user's own.
std::optional<QString> inboxCodeOf(const InboxChat &chat);

// The phone conversations of the tab and search: pinned first on the main tab.
QList<ListConversation> shownConversations(const ListSources &sources, const ListQuery &q);

// The entries before the hold and the order.
QList<ListEntry> gatherEntries(const ListSources &sources, const ListQuery &q);

// The rows of the "Circles" tab: every circle, in the circle list's order.
QList<ListEntry> circlesTabEntries(const ListSources &sources);

// Gathers, follows the hold and arranges.
QList<ListEntry> mergedList(const ListSources &sources, const ListQuery &q, ListHold &hold);

// "text:<id>" for a conversation, "space:<room>" for a space, else none.
std::optional<QString> snoozeKeyOf(const ListItem &item);

// Snoozed rows leave (unless a search is typed); woken rows come first.
QList<ListEntry> snoozing(QList<ListEntry> entries, const Snoozed &snoozed, const ListQuery &q);

// The space row's time: now while a call goes, else the later of its last
// message and last activity.
qint64 spaceTime(bool live, std::optional<qint64> lastMessageAt, std::optional<qint64> lastActive, qint64 nowMs);

} // namespace quorvel::conversation_list
