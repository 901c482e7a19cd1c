#pragma once

// The screen of one chat of an outside network: a header with the chat's
// face, name and presence, the messages newest at the foot (flat lines in
// groups, bubbles with one person), day headings, the "New" divider, and
// the composer. It owns no messages: it reads them from its network on
// every change and asks the network to load, page, mark read, react,
// delete and send.

#include "quorvel_screens/conversation/scroll_memory.h"
#include "quorvel_messaging/inbox/inbox_model.h"
#include "quorvel_screens/inbox/inbox_rows.h"
#include "quorvel_screens/inbox/inbox_message.h"
#include "quorvel_screens/inbox/inbox_services.h"
#include "quorvel_screens/inbox/inbox_threads.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;

namespace stelvane::view {
class ChatListView;
struct ChatListOptions;
}

namespace quorvel {
class InboxNetwork;
namespace conversation {
class BesideThread;
class JumpArrow;
class Poof;
}
namespace kit {
class Avatar;
}
} // namespace quorvel

namespace quorvel::chat_chrome {
class ChatRail;
}

namespace quorvel::inbox_screens {

class InboxComposer;
class InboxText;
struct LinkedChatsDeps;

// What a plug-in shows in place of a message's words, by the services'
// store; and the card that names it, drawn over context.
std::optional<InboxShown> inboxShownOf(const InboxScreenServices &s, const QString &networkId, const QString &chatId,
                                       const InboxMessage &m);
// Opens a message's media item: videos and sounds in the app's player,
// pictures in the picture overlay, other files with the system (a file
// that would run code is offered for saving only).
void openInboxMedia(QWidget *context, QPointer<InboxNetwork> network, FilePlatformHost host, const InboxMedia &media);
std::function<QWidget *(double, bool)> inboxShownCardOf(const InboxScreenServices &s, const QWidget *context,
                                                        const std::optional<InboxShown> &shown);

class InboxChatScreen : public QWidget {
    Q_OBJECT
public:
    // Older pages are asked within this many pixels of the oldest end.
    static constexpr double kPageWithin = 400;

    InboxChatScreen(InboxNetwork *network, QString chatId, InboxChat chat, InboxScreenServices services,
                    QWidget *parent = nullptr);
    ~InboxChatScreen() override;

    // "inbox:<network>:<chat>": the shell's key and the remembered spot's.
    QString spot() const;
    QString usagePage() const;
    // The chat as the network lists it now, else as it was given.
    InboxChat chat() const;
    QString title() const;
    bool group() const;

    // The list on screen, newest first (top-level messages).
    const NewestFirst &rows() const { return *_rows; }
    std::optional<QString> firstNewId() const { return _firstNewId; }
    bool loaded() const { return _loaded; }
    bool loadingOlder() const { return _loadingOlder; }
    QString myId() const { return _myId; }
    stelvane::view::ChatListView *list() const { return _list; }
    InboxComposer *composer() const { return _composer; }
    QWidget *header() const { return _header; }
    QString subtitle() const;

    // What the message actions do (the menu, the hover bar, the lines).
    void openMenu(const QString &messageId);
    void startReply(const QString &messageId);
    // Opens the thread of a message's root (ready for writing when write).
    void openThread(const QString &messageId, bool write);
    void startEdit(const QString &messageId);
    void deleteMessage(const QString &messageId, bool forEveryone);
    bool poofing(const QString &messageId) const { return _poofing.contains(messageId); }
    // The hover bar's buttons for a message, by label.
    QStringList hoverLabels(const InboxMessage &m) const;
    // Asks one older page when the list is near its oldest end.
    void nearTop();
    // Opens a media item: files with the system, except kinds that run
    // code, which are only offered to save.
    void openMedia(const InboxMedia &media);
    void offerSave(const QString &path, const QString &name);

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void build();
    QWidget *buildChatBar();
    void buildRail();
    QWidget *buildFoot();
    stelvane::view::ChatListOptions listOptions(bool isGroup, const QHash<QString, int> &replies);
    QColor selectionColour() const;
    void linkedMenu();
    LinkedChatsDeps linkedDeps() const;
    void followScroll(); // the jump arrow, scroll memory and the older page near the top
    void changed();
    void refresh();
    void markSeen();
    void placeArrow();
    QCoro::Task<void> firstLoad();
    QCoro::Task<void> olderPage();
    std::optional<InboxMessage> messageById(const QString &id) const;
    QWidget *rowFor(int index) const;
    // A row's widgets top to bottom (lead, row, thread line), and its poof.
    QList<QWidget *> partsFor(int index, conversation::Poof *&poof) const;
    void showEmpty(bool ready); // why there is nothing to show
    QHash<QString, int> takeThreads(const InboxThreads &threads); // reply counts; keeps each thread's line
    QWidget *leadFor(int index) const; // the day heading and the new divider above a row, if any
    std::optional<QString> openThreadId() const;
    void followShell(); // the shell's side pane: which thread is open
    QWidget *threadLineOf(const InboxMessage &root, const InboxThreads::Line &line, bool isGroup) const;
    // The row under the bevelled retro chrome: a chat-room transcript line.
    QWidget *transcriptRow(int index);
    std::pair<std::function<void(const QString &, const QString &)>, std::function<void()>>
    profileTaps(const InboxMessage &m) const;
    void giveProfileTaps(MessageActions &actions, const InboxMessage &m, bool isGroup) const;
    QWidget *transcriptLine(const NewestFirst &rows, int index);
    std::optional<InboxShown> shownOf(const InboxMessage &m) const;
    std::function<QWidget *(double, bool)> shownCardOf(const std::optional<InboxShown> &shown) const;

    QPointer<InboxNetwork> _network;
    QString _chatId;
    InboxChat _chat;
    InboxScreenServices _s;
    conversation::ScrollMemory _ownMemory;
    std::shared_ptr<NewestFirst> _rows = std::make_shared<NewestFirst>();
    std::unique_ptr<conversation::JumpLogic> _jump;
    bool _loaded = false;
    bool _loadingOlder = false;
    int _unreadAtOpen = 0;
    bool _firstNewFound = false;
    std::optional<QString> _firstNewId;
    QHash<QString, bool> _poofing;
    QHash<QString, InboxThreads::Line> _threadLines;
    qsizetype _seenCount = -1;
    QString _myId;
    bool _begun = false;
    bool _leaving = false;
    bool _dialup = false;
    // The retro palette the transcript's lines were drawn in ("" outside it).
    QString _dialupInks;
    std::pair<int, int> _listSteps{12, 8}; // the look's space 3 and 2 the list was padded with
    QString dialupInks() const;

    QWidget *_header = nullptr;
    kit::Avatar *_face = nullptr;
    InboxText *_title = nullptr;
    InboxText *_sub = nullptr;
    QStackedLayout *_body = nullptr;
    QWidget *_skeleton = nullptr;
    InboxText *_empty = nullptr;
    QWidget *_timeline = nullptr;
    QWidget *_lines = nullptr; // the timeline, framed under the retro look
    stelvane::view::ChatListView *_list = nullptr;
    conversation::JumpArrow *_arrow = nullptr;
    chat_chrome::ChatRail *_rail = nullptr; // the chat's map over the list's end edge
    InboxText *_error = nullptr;
    InboxComposer *_composer = nullptr;
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
    QPointer<QObject> _shell;
    std::optional<QString> _openShown;
    // A thread no side pane took stands beside the chat while the window is
    // wide enough; kept, hidden, while it is not.
    std::optional<InboxMessage> _besideRoot;
    bool _besideWrite = false;
    QWidget *_titled = nullptr; // the chat's page, alone or beside the thread
    QPointer<conversation::BesideThread> _beside;
    void placeBeside();
    void dropBeside();
    void closeBeside();
};

// Shows the chat in the shell ("inbox:<network>:<chat>"), else pushes it
// as a page. The caller does not wait.
InboxChatScreen *openInboxChat(QWidget *context, InboxNetwork *network, const InboxChat &chat,
                               InboxScreenServices services);

// The empty state of a network's chat list.
QWidget *inboxEmpty(InboxNetwork &network);

} // namespace quorvel::inbox_screens
