#pragma once

// The chat of one space: its messages, newest at the bottom, grouped in
// days and runs of one author, with the composer at the foot. Built anew
// from the room on each of its notifications; every action goes to the room.

#include "quorvel_messaging/ui/space/space_services.h"
#include "quorvel_messaging/voice/hangout_room.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimeZone>
#include <QWidget>

#include <map>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace quorvel {

class HangoutRoom;

namespace hangout_screen {

class SpaceComposer;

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

private:
    void _rebuild();
    void _sendPending(const QString &id);
    void _sendAllPending();
    QWidget *_messageRow(const ChatRow &row);
    void _menu(const HangoutMessage &message, const QPoint &at);

    SpaceServices _s;
    QPointer<HangoutRoom> _room;
    double _bottomInset;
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
};

} // namespace hangout_screen
} // namespace quorvel
