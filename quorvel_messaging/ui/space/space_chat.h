#pragma once

// The chat of one space: its messages, newest at the bottom, grouped in
// days and runs of one author, with the composer at the foot. Built anew
// from the room on each of its notifications; every action goes to the room.

#include "quorvel_messaging/conversation/pieces/thread_aside.h"
#include "quorvel_messaging/ui/space/space_services.h"
#include "quorvel_messaging/voice/hangout_room.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimeZone>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace quorvel {

class HangoutRoom;

namespace hangout_screen {

class SpaceComposer;
class SpaceDialupRoom;
class SpaceThreadPanel;

// Where a thread opened from a space message goes in a window this wide:
// beside the chat from 600 logical pixels, else a page of its own.
conversation::ThreadPlace threadPlaceOf(int windowWidth);

// One message row of the list, oldest first, with its grouping.
struct ChatRow {
    const HangoutMessage *message = nullptr;
    bool dayAbove = false;
    bool startsRun = false;
    bool endsRun = false;
};

// Whether two times fall on one calendar day in zone.
bool sameDay(qint64 a, qint64 b, const QTimeZone &zone);
// The rows of a timeline (oldest first). In a circle space a run also
// breaks where two messages are more than 5 minutes apart.
std::vector<ChatRow> chatRows(const std::vector<HangoutMessage> &timeline, bool circleSpace, const QTimeZone &zone);

class HangoutChat : public QWidget {
    Q_OBJECT
public:
    HangoutChat(SpaceServices services, HangoutRoom *room, double bottomInset = 0, QWidget *parent = nullptr);
    ~HangoutChat() override;

    HangoutRoom *room() const { return _room; }
    SpaceComposer *composer() const { return _composer; }
    // Starts the vanish of a message; the room deletes it when the vanish
    // ends, or at once when it cannot end (the chat closes or moves on).
    void deleteForEveryone(const HangoutMessage &message);
    bool vanishing(const QString &id) const { return _poofing.contains(id); }
    // Brings a message of the room into the middle of the view.
    void showMessage(const QString &id);
    // The message rows shown now, by message id.
    QWidget *rowOf(const QString &id) const { return _rows.value(id); }

    // Opens the thread of a message of the chat: beside the messages in a
    // wide window, else pushed as a page. write: its composer takes the keys.
    void openThread(const HangoutMessage &root, bool write = false);
    void closeThread();
    // The root of the thread kept open beside the messages.
    const std::optional<HangoutMessage> &threadRoot() const { return _threadRoot; }
    // The thread's pane while it stands beside the messages.
    SpaceThreadPanel *threadPanel() const;
    // The transcript that stands for the messages under the bevelled chrome.
    SpaceDialupRoom *dialupRoom() const;

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;

private:
    void _placeThread();
    void _dropPane();
    void _rebuild();
    bool _placeDialup();
    void _sendPending(const QString &id);
    void _sendAllPending();
    QWidget *_messageRow(const ChatRow &row);
    QWidget *_threadCard(const HangoutMessage &root, int replies, const HangoutMessage &newest);

    SpaceServices _s;
    QPointer<HangoutRoom> _room;
    double _bottomInset;
    QVBoxLayout *_outer = nullptr;
    QWidget *_main = nullptr; // the messages and the composer
    QPointer<conversation::BesideThread> _beside;
    QPointer<QWidget> _panel; // a SpaceThreadPanel
    std::optional<HangoutMessage> _threadRoot;
    bool _threadWrite = false;
    QVBoxLayout *_column = nullptr;
    QWidget *_state = nullptr; // empty or loading text
    QScrollArea *_scroll = nullptr;
    QWidget *_list = nullptr;
    QVBoxLayout *_listColumn = nullptr;
    SpaceComposer *_composer = nullptr;
    QHash<QString, QPointer<QWidget>> _rows;
    // Deletions waiting for their vanish to end.
    std::map<QString, HangoutMessage> _poofing;
    QHash<QString, QPointer<QWidget>> _poofs;
    bool _stickToEnd = true;
    QPointer<SpaceDialupRoom> _dialup;
};

} // namespace hangout_screen
} // namespace quorvel
