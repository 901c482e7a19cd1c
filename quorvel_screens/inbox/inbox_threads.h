#pragma once

// Reply threads of an outside-network chat: the split of a chat's messages
// into top-level messages and threads, the thread's own list of replies,
// and the screen that shows one thread with a composer writing into it.

#include "quorvel_messaging/inbox/inbox_model.h"
#include "quorvel_screens/inbox/inbox_services.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;
class QScrollArea;

namespace quorvel {
class InboxNetwork;
}

namespace stelvane::view {
class AnimationController;
}

namespace quorvel::inbox_screens {

class InboxComposer;

struct InboxThreads {
    QList<InboxMessage> topLevel; // oldest first
    QHash<QString, QList<InboxMessage>> byRoot; // each oldest first

    static InboxThreads of(const QList<InboxMessage> &oldestFirst);
    QList<InboxMessage> repliesOf(const QString &rootId) const { return byRoot.value(rootId); }
    struct Line {
        int count = 0;
        InboxMessage last;
    };
    std::optional<Line> lineOf(const QString &rootId) const;
};

// A reply opens a run in a thread: the first reply, another speaker, or
// five whole minutes or more after the reply before it.
bool replyOpensRun(const QList<InboxMessage> &replies, int index);
// "No replies yet", "1 reply", "<n> replies".
QString threadCountWords(int replies);
// A thread list is at its foot below 80 logical pixels from it.
bool threadAtFoot(std::optional<double> pixels);
// The root of a message in a chat: itself, its root among messages, or a
// placeholder made of what the reply quotes.
InboxMessage rootOf(const QList<InboxMessage> &messages, const InboxMessage &m);
// "inbox:<network>:<chat>:<root>".
QString inboxThreadAsideId(const QString &network, const QString &chat, const QString &root);

struct ThreadInputs {
    InboxNetwork *network = nullptr;
    QString chatId;
    InboxMessage root;
    QString title;
    bool group = false;
    bool write = false;
};

// One thread: its root, the reply count, the replies and a composer.
class InboxThreadView : public QWidget {
    Q_OBJECT
public:
    InboxThreadView(ThreadInputs in, InboxScreenServices services, QWidget *parent = nullptr);
    const QList<InboxMessage> &replies() const { return _replies; }
    InboxComposer *composer() const { return _composer; }
    QString usagePage() const;
    QString title() const { return _in.title; }

private:
    void refresh();
    void placeFoot();
    void followToFoot(); // glides the list to its newest reply
    void keepPlace(int was, bool follow);
    // One line of the thread, with what pressing its parts does.
    QWidget *lineOf(const InboxMessage &m, bool first, const QString &myId, const std::optional<QString> &title);
    ThreadInputs _in;
    InboxScreenServices _s;
    QPointer<InboxNetwork> _network;
    QList<InboxMessage> _replies;
    QScrollArea *_scroll = nullptr;
    QWidget *_listBox = nullptr;
    QVBoxLayout *_list = nullptr;
    InboxComposer *_composer = nullptr;
    QPointer<QWidget> _foot;
    QString _signature;
    stelvane::view::AnimationController *_follow = nullptr;
    int _followFrom = 0;
    QMetaObject::Connection _settle; // the list's place once rows are laid out again
};

// Whether a thread opens as a page here: the shell is not wide, or there is
// no shell and the window is under 640 wide.
bool inboxThreadNarrow(const QWidget *context);
// A thread as a pane: "Thread", the chat's title, a close button, the view.
QWidget *inboxThreadPanel(ThreadInputs in, InboxScreenServices services, std::function<void()> onClose);
// The thread as a page of its own, titled "Thread".
void openInboxThread(QWidget *context, ThreadInputs in, InboxScreenServices services);
// The thread in the shell's side pane; false when there is no wide shell or
// it takes no pane yet.
bool openInboxThreadAside(QWidget *context, ThreadInputs in, InboxScreenServices services);

} // namespace quorvel::inbox_screens
