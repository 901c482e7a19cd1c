#pragma once

// The thread of a space message: its lines (the root, the count rule, the
// replies in groups, messages with files still going), the thread's own
// composer under them, and the two frames it stands in, a page of its own
// or a side pane beside the chat.

#include "quorvel_screens/spaces/space_row.h"
#include "quorvel_screens/spaces/space_services.h"
#include "quorvel_messaging/spaces/hangout_message.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace quorvel {

class HangoutRoom;

namespace conversation {
class ThreadList;
}

namespace hangout_screen {

class SpaceComposer;

// What a thread shows now: the room's copy of the root (the given one once
// the room lost it), the replies in the room's order with their head flags,
// and the user's messages with files still going into it.
struct SpaceThreadLines {
    HangoutMessage root;
    std::vector<HangoutMessage> replies;
    std::vector<bool> heads;
    std::vector<std::shared_ptr<OutgoingMessage>> going;
};
SpaceThreadLines spaceThreadLines(const HangoutRoom &room, const HangoutMessage &given);

// One line of a thread: the space's message row, inside the thread, with
// the sender's head when it starts a group. Edit and delete are offered
// only with their handlers (the root line has neither), and as rights allow.
class SpaceLine : public SpaceRow {
    Q_OBJECT
public:
    SpaceLine(const SpaceServices &s, HangoutRoom *room, const HangoutMessage &message, bool head,
              std::function<void()> onDelete = {}, std::function<void()> onEdit = {},
              std::function<void(const QString &id)> onPerson = {}, QWidget *parent = nullptr);
};

class SpaceThreadView : public QWidget {
    Q_OBJECT
public:
    // write: the thread's composer takes the keys once shown.
    SpaceThreadView(SpaceServices services, HangoutRoom *room, HangoutMessage root, bool write,
                    QWidget *parent = nullptr);

    conversation::ThreadList *list() const { return _list; }
    SpaceComposer *composer() const { return _composer; }
    // The replies and going messages as last seen.
    int lineCount() const { return _lineCount; }
    const HangoutMessage &root() const { return _shownRoot; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    void _rebuild();

    SpaceServices _s;
    QPointer<HangoutRoom> _room;
    HangoutMessage _given;
    HangoutMessage _shownRoot;
    bool _write;
    conversation::ThreadList *_list = nullptr;
    SpaceComposer *_composer = nullptr;
    int _lineCount = 0;
    bool _counted = false; // _lineCount holds what was seen before
};

// The thread as a page of its own, "Thread" over the space's name.
class SpaceThreadScreen : public QWidget {
    Q_OBJECT
public:
    SpaceThreadScreen(SpaceServices services, HangoutRoom *room, HangoutMessage root, bool write,
                      QWidget *parent = nullptr);
    SpaceThreadView *view() const { return _view; }
    static QString usagePage() { return QStringLiteral("space/thread"); }

private:
    SpaceThreadView *_view;
};

// The thread in a side pane titled with the space's name; a fresh view for
// each root.
class SpaceThreadPanel : public QWidget {
    Q_OBJECT
public:
    SpaceThreadPanel(SpaceServices services, HangoutRoom *room, HangoutMessage root, bool write,
                     std::function<void()> onClose, QWidget *parent = nullptr);
    SpaceThreadView *view() const { return _view; }

private:
    SpaceThreadView *_view;
};

} // namespace hangout_screen
} // namespace quorvel
