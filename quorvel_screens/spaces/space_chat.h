#pragma once

// The chat of one space: its messages, newest at the bottom, grouped in
// days and runs of one author, with the composer at the foot. Built anew
// from the room on each of its notifications; every action goes to the room.

#include "quorvel_screens/conversation/pieces/thread_aside.h"
#include "quorvel_screens/conversation/scroll_memory.h"
#include "quorvel_screens/spaces/space_services.h"
#include "quorvel_messaging/spaces/hangout_room.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimeZone>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace quorvel {
namespace kit {
class RecycledRows;
}
namespace chat_chrome {
class ChatRail;
}
namespace conversation {
class HoverLayer;
class JumpArrow;
} // namespace conversation

class HangoutRoom;

namespace hangout_screen {

class SpaceComposer;
class SpaceDialupRoom;
class SpaceRailList;
class SpaceThreadPanel;

// Where a thread opened from a space message goes in a window this wide:
// beside the chat from 640 logical pixels, else a page of its own.
conversation::ThreadPlace threadPlaceOf(int windowWidth);
// The shell's side-pane id of a thread of a space: "space:<seed>:<root id>";
// with an empty root, the prefix all of the space's thread panes share.
QString spaceThreadAsideId(const QString &seed, const QString &root);

// One message row of the list, oldest first, with its grouping.
struct ChatRow {
    const HangoutMessage *message = nullptr;
    bool dayAbove = false;
    bool startsRun = false;
    bool endsRun = false;
};

// Whether two times fall on one calendar day in zone.
bool sameDay(qint64 a, qint64 b, const QTimeZone &zone);
// The local calendar days of times in one zone, each day read once: a time
// inside the day last read needs no conversion (a chat's times come in order).
class LocalDays {
public:
    explicit LocalDays(QTimeZone zone) : _zone(std::move(zone)) {}
    // The day's Julian number.
    qint64 dayOf(qint64 ms);
    bool same(qint64 a, qint64 b) { return dayOf(a) == dayOf(b); }
    const QTimeZone &zone() const { return _zone; }

private:
    QTimeZone _zone;
    qint64 _from = 0, _to = 0; // the day last read, [from, to) in ms
    qint64 _day = 0;
};
// The rows of a timeline (oldest first). In a circle space a run also
// breaks where two messages are more than 5 minutes apart.
std::vector<ChatRow> chatRows(const std::vector<HangoutMessage> &timeline, bool circleSpace, const QTimeZone &zone);
std::vector<ChatRow> chatRows(const std::vector<const HangoutMessage *> &timeline, bool circleSpace,
                              const QTimeZone &zone);
std::vector<ChatRow> chatRows(const std::vector<const HangoutMessage *> &timeline, bool circleSpace,
                              LocalDays &days);

// A person's card in a space (a name, face or mention pressed), with
// "Mention" where the user may write and mention is given, and "Members".
void showSpacePerson(QWidget *context, const SpaceServices &s, HangoutRoom *room, const QString &id,
                     std::function<void(const QString &id, const QString &name)> mention);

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
    // Opens a person's card (a name, face or mention pressed), with
    // "Mention" where the user may write and "Members".
    void openPerson(const QString &id);
    // Brings a message of the room into the middle of the view.
    void showMessage(const QString &id);
    // The row made for a message, by its id: only rows in view or near it
    // are made.
    QWidget *rowOf(const QString &id) const;
    // The column the rows stand in.
    kit::RecycledRows *rows() const { return _rowsView; }

    // Opens the thread of a message of the chat: in the shell's side pane
    // inside a wide shell, beside the messages in a wide window (or where the
    // shell refuses), else pushed as a page. write: its composer takes the keys.
    void openThread(const HangoutMessage &root, bool write = false);
    void closeThread();
    // The root of the thread kept open beside the messages.
    const std::optional<HangoutMessage> &threadRoot() const { return _threadRoot; }
    // The thread's pane while it stands beside the messages.
    SpaceThreadPanel *threadPanel() const;
    // The transcript that stands for the messages under the bevelled chrome.
    SpaceDialupRoom *dialupRoom() const;
    // The one hover bar over the messages.
    conversation::HoverLayer *hoverLayer() const { return _hover; }
    // The map of the chat over the list's end edge.
    chat_chrome::ChatRail *rail() const { return _rail; }
    SpaceRailList *railList() const { return _railList; }
    // The jump to the newest message, shown away from it with the count of
    // others' messages not seen yet.
    conversation::JumpArrow *jumpArrow() const { return _arrow; }
    // Sends the wave for a join in the greet space, once per person, unless
    // slow mode still holds the user back. True when the room took it.
    bool wave(const CircleSystemNote &note);
    // Whether a join's greet line offers a wave now.
    bool mayWave(const CircleSystemNote &note) const;

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    // Read marks: the space is on screen, and read while the app is in front.
    void _read();
    void _frontChanged(bool front);
    bool _inFront() const;
    void _takeSnoozedShow();
    void _makeReminders();
    // A thread of this space asked for from elsewhere opens once shown.
    void _threadAsked();
    void _followShown();
    void _followCalls();
    // The circle of the space when this space is its welcome space.
    const Circle *_welcomeCircle() const;
    void _placeThread();
    conversation::ThreadPlace _threadPlace() const;
    // Whether the thread of root is the one open, aside or beside.
    bool _threadOpen(const QString &root) const;
    void _dropPane();
    void _rebuild();
    bool _placeDialup();
    void _sendPending(const QString &id);
    void _sendAllPending();
    // One entry of the column: what it shows. A message's key is its id,
    // read from the room where it lies: its row is made again when its run
    // changes; any other row never changes for its key. Ten thousand
    // messages keep ten thousand of these: kept small.
    enum class ItemKind : quint8 { day, message, poof, thread, note, going, welcome };
    struct ChatItem {
        // message, poof: its place among the room's messages; any other: its
        // place among the extras
        int slot = 0;
        ItemKind kind = ItemKind::message;
        // message, poof, thread: how its run stands
        bool dayAbove = false, startsRun = false, endsRun = false;
        void take(const ChatRow &row) {
            dayAbove = row.dayAbove, startsRun = row.startsRun, endsRun = row.endsRun;
        }
    };
    // An entry that is not a message: its key, the id it stands by (a day's:
    // the item under it; going: the outgoing message's) and its place (a
    // thread's root among the room's messages, a note among the notes).
    struct Extra {
        QString key; // a day's ends with its heading
        QString id;
        int index = 0;
    };
    struct Entries {
        std::vector<ChatItem> items;
        std::vector<Extra> extras;
        void add(ChatItem item, QString key, QString id = {}, int index = 0);
    };
    // The entry's extra; none for a message.
    const Extra *_extraOf(const ChatItem &item) const;
    class Marks;
    QString _keyOf(const ChatItem &item) const;
    // The message of an entry as the room holds it now; none once it went.
    const HangoutMessage *_messageOf(const ChatItem &item) const;
    void _addWelcome(Entries &entries, const Circle &circle) const;
    // The last item's time while the entries are made, and the day heading
    // over an item on another day than it (true when one was added).
    struct Days {
        LocalDays &local;
        QDateTime now;
        std::optional<qint64> last = {};
    };
    bool _addDay(Entries &entries, Days &days, qint64 at, const QString &id) const;
    QWidget *_make(const ChatItem &item);
    void _showState(bool empty);
    void _addGoing(Entries &entries);
    void _take(Entries entries);
    void _forgetChangedRows();
    QWidget *_messageRow(const ChatRow &row);
    QWidget *_poofRow(const ChatRow &row);
    QWidget *_threadCard(const HangoutMessage &root, int replies, const HangoutMessage &newest);
    QWidget *_noteRow(const CircleSystemNote &note);
    QString _noteKey(const CircleSystemNote &note) const;
    void _makeHover();
    void _makeJump();
    void _makeRail();
    void _placeListMargins();
    void _feedRail();
    void _followMouse(QWidget *row);
    void _feedJump();
    // The arrow's post-frame check, repeated while a kept spot is restored.
    void _jumpCheck();
    void _userScrolled();
    void _placeArrow();

    SpaceServices _s;
    QPointer<HangoutRoom> _room;
    double _bottomInset;
    QVBoxLayout *_outer = nullptr;
    QWidget *_main = nullptr; // the messages and the composer
    QPointer<conversation::BesideThread> _beside;
    QPointer<QWidget> _panel; // a SpaceThreadPanel
    std::optional<HangoutMessage> _threadRoot;
    bool _threadWrite = false;
    bool _followingAside = false;
    // Closes this space's thread pane in the shell it opened in, once the
    // chat goes (its room changed or its page left).
    std::function<void(const QString &prefix)> _closeAside;
    QVBoxLayout *_column = nullptr;
    QWidget *_state = nullptr; // empty or loading text
    QScrollArea *_scroll = nullptr;
    QWidget *_list = nullptr;
    QVBoxLayout *_listColumn = nullptr;
    SpaceComposer *_composer = nullptr;
    kit::RecycledRows *_rowsView = nullptr;
    chat_chrome::ChatRail *_rail = nullptr; // holds the scroll area
    SpaceRailList *_railList = nullptr;     // the rail's, over the scroll area
    // What the column shows, and what its entries stand on.
    std::vector<CircleSystemNote> _notes;
    std::map<QString, std::pair<int, HangoutMessage>> _threads;
    std::vector<ChatItem> _items;
    std::vector<Extra> _extras;
    // The room's messages as the entries were made from them: an entry's
    // place no longer holds once they moved, until the rebuild.
    std::pair<const HangoutMessage *, std::size_t> _madeFrom{nullptr, 0};
    QString _me;
    std::shared_ptr<Marks> _marks; // the rail's, read from the entries
    std::shared_ptr<PixelEmojiCache> _emoji;
    // Deletions waiting for their vanish to end.
    std::map<QString, HangoutMessage> _poofing;
    QHash<QString, QPointer<QWidget>> _poofs;
    bool _stickToEnd = true;
    bool _jumpCheckDue = false;
    // A kept spot held from the newest end while the rows are measured
    // (none once the range stood still, or the user scrolled).
    std::optional<double> _settling;
    int _settledRange = -1;
    int _stillChecks = 0;
    QPointer<SpaceDialupRoom> _dialup;
    conversation::HoverLayer *_hover = nullptr;
    std::shared_ptr<conversation::ScrollMemory> _memory;
    std::unique_ptr<conversation::JumpLogic> _jump;
    conversation::JumpArrow *_arrow = nullptr;
    std::pair<quint64, QPointF> _movedAt; // the last move told to the hover bar
    QString _seed;            // the space's, kept past its room
    bool _readQueued = false; // a read mark waits for the end of this turn
    bool _shownQueued = false; // a rebuild for new shown wordings waits
    bool _greetSpace = false; // joins show as greet lines
    QSet<QString> _waved;     // people the user waved to
};

// What a call's own page builds in its chat pane: this space's chat over the
// call's room, with the pane's bottom inset.
std::function<QWidget *(HangoutRoom *room, int bottom)> callChatOf(SpaceServices services);

} // namespace hangout_screen
} // namespace quorvel
