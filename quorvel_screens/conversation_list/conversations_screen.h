#pragma once

// The messaging client's home: every conversation in one ordered list, with
// search, the row menu, snoozing, selection and the archived row. The same
// screen with its archive flag is the archive view. It reads the services
// it is handed; the shell above it, when there is one, opens what it asks.

#include "quorvel_screens/analytics/usage.h"
#include "quorvel_screens/conversation_list/list_actions.h"
#include "quorvel_screens/conversation_list/list_hold.h"
#include "quorvel_screens/conversation_list/list_notices.h"
#include "quorvel_screens/conversation_list/merged_list.h"
#include "quorvel_screens/conversation_list/row_props.h"
#include "quorvel_screens/kit/choices.h"

#include "stelvane_view/element.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QHash>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace quorvel {
class PixelEmojiCache;
}
namespace stelvane {
class Timer;
}
namespace stelvane::view {
class LazyList;
}
namespace brisomar {
class BrisomarSearchField;
}
namespace stelvane::notes::view {
class PreviewStates;
}
namespace quorvel::updates {
class UpdateNotice;
}

namespace quorvel {
class Analytics;
class AppState;
class NotesDoc;
class ListPhone;
class ListPlugins;
struct Conversation;
struct ListChoice;
struct ListScreenHooks;
struct PluginSection;
class PluginRegistry;
class ConversationFeed;
class Sms;
class Snoozed;
class Summaries;
}

namespace quorvel::shell {
class AppShellState;
}

namespace quorvel::conversation_list {

class InboxNetwork;
class ListTabsRow;
class PullToRefresh;
class QuickRow;

struct ConversationsServices {
    QPointer<Sms> phone;
    QPointer<Snoozed> snoozed;
    // The one-line summaries of unread texts the main list's rows show;
    // none: the last message.
    QPointer<Summaries> summaries;
    // The user's own spaces now, and what tells when they change.
    std::function<QList<ListSpace>()> spaces = {};
    std::function<void(QObject *context, std::function<void()> changed)> onSpacesChanged = {};
    std::function<void(const ListSpace &)> readSpace = {};
    // A space's row pressed (or "Open" in its menu): its call, its page or
    // its files; none: the row opens nothing.
    std::function<void(QWidget *context, const ListSpace &space)> openSpace = {};
    // The space menu of a space's row, with the list's own choices and "Open".
    std::function<void(QWidget *context, const ListSpace &space, QList<kit::Choice> more, std::function<void()> onOpen)>
        spaceMenu = {};
    // The circles the user belongs to now, what tells when they change, the
    // circle's face at a size, and its menu (a long or secondary press).
    std::function<QList<ListCircle>()> circles = {};
    std::function<void(QObject *context, std::function<void()> changed)> onCirclesChanged = {};
    std::function<QWidget *(const QString &seed, double size)> circleFace = {};
    std::function<void(QWidget *context, QString seed)> circleMenu = {};
    // The invitations waiting for the user (cards, then the rows put aside),
    // over the main list while nothing is searched or filtered; made anew
    // each time they change; on the circles tab (circlesTab) the circles that
    // follow them are headed. None: no invitations.
    std::function<QList<QWidget *>(bool circlesTab)> invites = {};
    std::function<void(QObject *context, std::function<void()> changed)> onInvitesChanged = {};
    QList<QPointer<InboxNetwork>> networks = {};
    // Opens one outside-network chat ("inbox:<network>:<chat>").
    std::function<void(QWidget *context, QString network, QString chat)> openInboxChat = {};
    // The row of one outside-network chat (a conversation row when unset).
    std::function<stelvane::view::Element(const InboxChat &chat, const RowProps &props, std::function<void()> onTap,
                                          std::function<void()> onMenu)>
        inboxRow = {};
    // Asks before deleting one outside-network chat, then deletes it.
    // slid: asked by a slide, which "don't ask again" lets through at once.
    std::function<void(QWidget *context, QString network, QString chat, bool slid)> deleteInboxChat = {};
    // The group drawer of an outside group chat; none: no "Group details".
    std::function<void(QWidget *context, QString network, QString chat)> inboxGroup = {};
    // Blocking someone met on an outside network: whether the network can,
    // and the block sheet; none: no "Block".
    std::function<bool(const QString &network)> inboxBlocks = {};
    std::function<void(QWidget *context, const InboxChat &chat)> blockInbox = {};
    // A space's row slides to archive it (on) or bring it back, to delete
    // it and to leave it; each asks first where it should.
    std::function<void(const ListSpace &space, bool on)> archiveSpace = {};
    std::function<void(QWidget *context, const ListSpace &space)> deleteSpace = {};
    std::function<void(QWidget *context, const ListSpace &space)> leaveSpace = {};
    // "Same person as…" for a conversation with one person, by the link key
    // of their own texts and the title; none: no such choice.
    std::function<std::optional<kit::Choice>(QWidget *context, QString linkKey, QString title)> sameAs = {};
    // Adds an outside-network chat's own entries (its linked chats) to its row menu.
    std::function<void(QWidget *context, const InboxChat &chat, QList<kit::Choice> &choices)> inboxMenu = {};
    // The plug-ins that sort the list into sections, over the settings;
    // none: no sections.
    PluginRegistry *plugins = nullptr;
    // The notice of a new version, shown as a card at the top of the main
    // list, and the store a dismissal is kept in; none: no card.
    QPointer<updates::UpdateNotice> updates = {};
    QPointer<AppState> updateState = {};
    QPointer<AppState> pluginSettings = {};
    // The recovery words screen, for the notice's "Show them"; none: the
    // notice has no link.
    std::function<void(QWidget *context)> showRecoveryWords = {};
    // Hands the phone's conversations to the linked chats and gives the
    // threads folded into one; none: nothing is folded.
    std::function<QSet<qint64>(const QList<ListConversation> &conversations)> foldTexts = {};
    // The chats held back for a human check: how many, their page, and what
    // tells when they change; none: the filter menu has no such row.
    std::function<int()> heldCount = {};
    std::function<void(QWidget *context)> openHeld = {};
    std::function<void(QObject *context, std::function<void()> changed)> onHeldChanged = {};
    // What the "Circles" tab counts: the circles with a live space and the
    // invitations and blend offers not put aside; none: no "Circles" tab.
    std::function<int()> circlesTabCount = {};
    // The name plate a person wears, by their address; none: rows show
    // plain names.
    std::function<QString(const QString &address)> plateOf = {};
    // The note to self, previewed in its chat's row while it has text, and
    // where those previews keep their parsed states; none: a plain row.
    QPointer<NotesDoc> notes = {};
    std::shared_ptr<stelvane::notes::view::PreviewStates> notePreviews = {};
    // What tells when the plates people wear may have changed; none: rows
    // keep the plates they were built with.
    std::function<void(QObject *context, std::function<void()> changed)> onPlatesChanged = {};
    // Whether "My files" is offered now (the account has an address);
    // none: no such row.
    std::function<bool()> myFilesHere = {};
    // Where usage events go; none: nowhere.
    Analytics *analytics = nullptr;
};

// "Plug-ins" -> "plug-ins": lower case, runs of other characters one "-",
// none at either end.
QString usageSlug(const QString &text);

class ConversationsScreen : public QWidget, public UsagePage {
    Q_OBJECT
public:
    static constexpr qint64 reloadAfterMs = 60000;
    static constexpr qint64 recountMs = 600;
    static constexpr qint64 letGoSlackMs = 20;

    ConversationsScreen(ConversationsServices services, bool archived, QWidget *parent = nullptr);
    ~ConversationsScreen() override;

    QCoro::Task<void> load();
    bool archived() const { return _archived; }
    // The usage name of what the screen shows: the archive, the main tab or the tab's.
    QString usagePage() const override;

    // What the list shows, in order, after the last build.
    const QList<ListEntry> &rows() const { return _rows; }
    int archivedTotal() const;
    const QSet<qint64> &selected() const { return _selected; }
    ListHold &hold() { return _hold; }
    stelvane::view::LazyList *list() const { return _list; }
    PullToRefresh *pull() const { return _pull; }
    QString query() const { return _query; }
    void setQuery(const QString &text);
    // The application came to the front or left it.
    void setInFront(bool front);
    int loads() const { return _loads; }
    ListActions *actions() const { return _actions; }
    ListPlugins *plugins() const { return _plugins; }
    ListTabsRow *tabsRow() const { return _tabsRow; }
    std::optional<QString> tab() const { return _tab; }
    void setTab(std::optional<QString> tab);

    // What is unread on a tab (none: the main tab), by kind.
    QList<ListConversation> unreadTexts(const std::optional<QString> &tab) const;
    QList<InboxChat> unreadChats(const std::optional<QString> &tab) const;
    QList<ListSpace> unreadSpaces(const std::optional<QString> &tab) const;
    // Marks everything unread on a tab read and says so in a toast.
    QCoro::Task<void> markAllRead(std::optional<QString> tab);
    // The menu of a tab of the strip (none: the main tab).
    void openTabMenu(const std::optional<QString> &tab);

    // The row menu and the snooze sheet, as the row's secondary press opens them.
    void openMenu(const QString &key);
    void openSnooze(const QString &key, const QString &name);
    void openInboxMenu(const InboxChat &chat, const QString &key);
    void openItemMenu(const ListEntry &entry);
    // The archived row's menu (in a shell): mark all read, select all.
    void openArchivedMenu();
    // Selects every shown conversation once the list has loaded.
    void selectAllOnce();
    void open(const QString &key);
    // An outside chat's and a space's own actions, from their swipes and menus.
    void pinChat(const InboxChat &chat);
    void archiveChat(const InboxChat &chat);
    void deleteChat(const InboxChat &chat, bool slid = false);
    bool chatPinned(const InboxChat &chat) const;
    void archiveSpace(const ListSpace &space);
    const ConversationsServices &services() const { return _services; }
    // A conversation's delete (slid: from its swipe).
    void confirmDelete(const ListConversation &c, bool slid);
    void toggle(qint64 id);
    QCoro::Task<void> archiveSelected();

Q_SIGNALS:
    void rebuilt();

protected:
    bool event(QEvent *e) override;

private:
    void build();
    void restyle();
    void tintHeader();
    // Under the bevel look the search field sits in a sunken well.
    void sinkSearch();
    void rebuild();
    void fed();
    void countArchived();
    void tellShellUnread();
    void backFrom(std::optional<qint64> previous);
    InboxNetwork *networkOf(const InboxChat &chat) const;
    std::optional<stelvane::view::Element> pluginRowOf(const ListConversation &c, const RowProps &props,
                                                       std::function<void()> onTap, std::function<void()> onMenu);
    ListScreenHooks pluginHooks();
    // On the codes and spam tabs: an outside chat's code or flagged row.
    std::optional<stelvane::view::Element> inboxPluginRowOf(const InboxChat &chat, const RowProps &props,
                                                            std::function<void()> onOpen);
    QCoro::Task<void> onNetwork(InboxChat chat, bool pin);
    void watchShell();
    void recountSoon();
    void armLetGo();
    QWidget *bodyState();
    QWidget *tabEmptyState();
    bool networksStarting() const;
    bool showState(bool tailShown);
    void showList();
    void makeInvites();
    void makeTabsRow();
    void showTabsRow();
    void showMarkAllRow();
    void showQuickRows(bool shown);
    bool devPluginOn() const;
    void placeInvites();
    void fitInvites();
    void showToast(ListToast t);
    std::optional<ListEntry> entryOf(const QString &key) const;
    QString emptyTitle() const;
    QString emptyText() const;
    ListSources sources() const;
    QList<ListChoice> filterChoices();
    // The tab's conversations out of the archive, as the plug-ins pick them.
    QList<ListConversation> tabConversations(const std::optional<QString> &tab) const;
    QString tabName(const std::optional<QString> &tab) const;
    std::optional<PluginSection> sectionOfTab(const QString &tab) const;
    bool circlesTabOffered() const;
    bool tabStays() const;
    void sortPlugins(const ListSources &s);

    ConversationsServices _services;
    // The small images of the retro look's pixel emoji, shared by the rows.
    std::shared_ptr<PixelEmojiCache> _pixelEmoji;
    const bool _archived;
    std::unique_ptr<ConversationFeed> _feed;
    ListHold _hold;
    ListActions *_actions = nullptr;
    QString _query;
    ListNotices _noticesSeen; // the notices the settings asked for at the last build
    QHash<QString, QString> _plates; // the plate each row wore at the last build, by key
    QHash<QString, QString> platesOfRows() const;
    QSet<qint64> _selected;
    QSet<qint64> _unarchivedIds;
    QList<ListEntry> _rows;
    mutable QList<ListConversation> _decoded;
    mutable const void *_decodedFrom = nullptr;
    std::optional<std::pair<std::optional<QString>, bool>> _holdKey;
    std::optional<QString> _tab;
    int _archivedCount = 0;
    int _countSeq = 0;
    int _feedVersion = -1;
    qint64 _loadedAt = 0;
    int _loads = 0;
    bool _building = false;
    QPointer<stelvane::Timer> _letGo;
    QPointer<stelvane::Timer> _recount;

    QVBoxLayout *_column = nullptr;
    QLabel *_title = nullptr;
    RowStyle _style = RowStyle::cards;
    QWidget *_selectionBar = nullptr;
    QLabel *_selectedLabel = nullptr;
    brisomar::BrisomarSearchField *_search = nullptr;
    QWidget *_searchBox = nullptr;  // holds the field, or its well
    QWidget *_searchWell = nullptr; // the well, under the bevel look
    stelvane::view::LazyList *_list = nullptr;
    PullToRefresh *_pull = nullptr;
    QWidget *_invites = nullptr;
    bool _invitesOnCircles = false; // the invitations were made for the circles tab
    QScrollArea *_invitesScroll = nullptr;
    QPointer<QWidget> _state;
    ListPlugins *_plugins = nullptr;
    std::unique_ptr<ListPhone> _pluginPhone;
    std::shared_ptr<const QList<Conversation>> _pluginList;
    const void *_pluginFrom = nullptr;
    ListTabsRow *_tabsRow = nullptr;
    QuickRow *_markAllRow = nullptr;
    QuickRow *_myFilesRow = nullptr;
    QuickRow *_devRow = nullptr;
    QWidget *_headerBar = nullptr;
    QStringList _headerShown;
    QPointer<shell::AppShellState> _watchedShell;
    std::optional<int> _shownBadge;
    int _shownPill = 0;
    QString _shownPlace;
    bool _shownRail = false;
    bool _selectAllPending = false;
    QString _usageShown;
    std::optional<qint64> _lastThread; // the thread the shell showed last
};

} // namespace quorvel::conversation_list
