/*
 * Shows a room's messages as a scrolled column between the bars above and the composer below, with
 * an open thread beside them in a wide window. The room's changed signal leads to _rebuild, which
 * lays the rows out afresh from the timeline, so a row widget does not last from one change to the
 * next. A deletion first waits in _poofing while its row vanishes, and _sendPending then hands it
 * to the room. _placeThread and _placeDialup compare what should stand with what does, so they can
 * be called again at no harm.
 */
#include "quorvel_messaging/ui/space/space_chat.h"
#include "quorvel_messaging/ui/space/space_chat_files.h"
#include "quorvel_messaging/ui/space/space_dialup.h"
#include "quorvel_messaging/kit/dialup.h"

#include "quorvel_messaging/ui/space/circle_lines.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/conversation/pieces/poof.h"
#include "quorvel_messaging/ui/space/space_text.h"
#include "brisomar/src/components/toast.h"
#include "quorvel_messaging/kit/choices.h"
#include "quorvel_messaging/kit/common.h"
#include "quorvel_messaging/kit/flat_line.h"
#include "quorvel_messaging/kit/restyle.h"
#include "quorvel_messaging/ui/space/circle_lines.h"
#include "quorvel_messaging/ui/space/pinned_bar.h"
#include "quorvel_messaging/ui/space/poll_card.h"
#include "quorvel_messaging/ui/space/space_automod_screen.h"
#include "quorvel_messaging/ui/space/space_composer.h"
#include "quorvel_messaging/ui/space/space_people.h"
#include "quorvel_messaging/ui/space/space_faces.h"
#include "quorvel_messaging/ui/space/space_row.h"
#include "quorvel_messaging/ui/space/space_thread.h"
#include "quorvel_messaging/voice/hangout_room.h"
#include "quorvel_messaging/voice/space_reactions.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

namespace quorvel::hangout_screen {



namespace {

// Five minutes, compared with a strict "more than": messages exactly 300,000 ms apart stay in one
// run, and one millisecond more parts them.
constexpr qint64 kRunApartMs = 300'000;
QDateTime inZone(qint64 ms, const QTimeZone &zone) { return QDateTime::fromMSecsSinceEpoch(ms, zone); }

} // namespace

// The zone decides the answer: 23:59 and 00:01 fall on two days here, yet the same two moments may
// share a day in another zone.
bool sameDay(qint64 a, qint64 b, const QTimeZone &zone) {
    return inZone(a, zone).date() == inZone(b, zone).date();
}

// Works out day headings and author runs from each message's neighbours, oldest first. In a circle
// space, one author's messages at 12:00, 12:03 and 12:09 make two runs: the first two, then the
// third alone. The rows point into timeline, which must outlive them unchanged.
std::vector<ChatRow> chatRows(const std::vector<HangoutMessage> &timeline, bool circleSpace, const QTimeZone &zone) {
    std::vector<ChatRow> rows;
    rows.reserve(timeline.size());
    for (size_t i = 0; i < timeline.size(); ++i) {
        const HangoutMessage &m = timeline[i];
        const HangoutMessage *older = i > 0 ? &timeline[i - 1] : nullptr;
        const HangoutMessage *newer = i + 1 < timeline.size() ? &timeline[i + 1] : nullptr;
        ChatRow row;
        row.message = &m;
        row.dayAbove = !older || !sameDay(older->at, m.at, zone);
        auto apart = [&](const HangoutMessage &o) { return circleSpace && std::llabs(o.at - m.at) > kRunApartMs; };
        // dayAbove is true whenever there is no older message, so the tests after it may
        // dereference older. The next line guards newer in the same way.
        row.startsRun = row.dayAbove || older->from != m.from || apart(*older);
        row.endsRun = !newer || !sameDay(newer->at, m.at, zone) || newer->from != m.from || apart(*newer);
        rows.push_back(row);
    }
    return rows;
}

// Builds the fixed frame once; only the list inside it is rebuilt later. The first _rebuild comes
// last because it uses the scroll area, the state label and the list column made here.
HangoutChat::HangoutChat(SpaceServices services, HangoutRoom *room, double bottomInset, QWidget *parent)
    : QWidget(parent), _s(std::move(services)), _room(room), _bottomInset(bottomInset) {
    setObjectName(QStringLiteral("hangout-chat"));
    _outer = new QVBoxLayout(this);
    _outer->setContentsMargins(0, 0, 0, 0);
    _outer->setSpacing(0);
    _main = new QWidget;
    _main->setObjectName(QStringLiteral("hangout-chat-main"));
    _outer->addWidget(_main);
    _column = new QVBoxLayout(_main);
    _column->setContentsMargins(0, 0, 0, int(bottomInset));
    _column->setSpacing(0);

    auto *pinned = new PinnedBar(room, [this](const QString &id) { showMessage(id); });
    _column->addWidget(pinned);
    auto *held = new AutomodHeldBar(room);
    _column->addWidget(held);
    connect(held, &AutomodHeldBar::pressed, this, [this] {
        brisomar::QuorvelPageOptions o;
        o.heading = QStringLiteral("Automod");
        o.body = new SpaceAutomodScreen(_room);
        o.showBack = true;
        kit::common::push(this, new brisomar::QuorvelPage(std::move(o)));
    });

    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("space-messages"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list = new QWidget;
    _list->setObjectName(QStringLiteral("space-message-list"));
    _listColumn = new QVBoxLayout(_list);
    _listColumn->setContentsMargins(12, 8, 12, 8);
    _listColumn->setSpacing(0);
    // This stretch stays the last item. _rebuild inserts rows from index 0 and clears the column
    // down to one item, so it counts on the stretch being there.
    _listColumn->addStretch(1);
    _scroll->setWidget(_list);
    _scroll->viewport()->setAutoFillBackground(false);
    _list->setAutoFillBackground(false);
    _column->addWidget(_scroll, 1);

    // Shares the scroll area's place and stretch: _rebuild shows one and hides the other, and
    // _placeDialup hides both.
    _state = new SpaceText(QString(), QStringLiteral("sm"), QStringLiteral("app-ink-3"));
    _state->setObjectName(QStringLiteral("space-chat-state"));
    static_cast<QLabel *>(_state)->setAlignment(Qt::AlignCenter);
    _column->addWidget(_state, 1);

    // Stays at the newest message while the reader is there.
    QScrollBar *bar = _scroll->verticalScrollBar();
    // Within 4 of the maximum counts as the end: with a maximum of 1000, 996 sticks and 995 does
    // not.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int v) { _stickToEnd = v >= bar->maximum() - 4; });
    // New rows move the maximum and not the value, so _stickToEnd still tells where the reader
    // stood before they came.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        if (_stickToEnd)
            bar->setValue(max);
    });

    _composer = new SpaceComposer(_s, room, std::nullopt);
    _column->addWidget(_composer);
    if (_room)
        connect(_room, &HangoutRoom::changed, this, &HangoutChat::_rebuild);
    _rebuild();
}

HangoutChat::~HangoutChat() {
    // The vanishing rows go with this chat: their deletions go now, and
    // their own ends must not reach a chat that is gone.
    for (const QPointer<QWidget> &poof : std::as_const(_poofs))
        if (poof)
            disconnect(poof, nullptr, this, nullptr);
    // Done in the destructor's body, while _poofing and _room still exist; the child widgets go
    // later, in the base class.
    _sendAllPending();
}

// Starts the vanish and sends the deletion when it ends. A second call for an id that is still
// waiting does nothing. With no row on screen, or under the dialup chrome, there is nothing to
// animate and the deletion goes at once.
void HangoutChat::deleteForEveryone(const HangoutMessage &message) {
    if (!_room || _poofing.count(message.id))
        return;
    // Must come before any call to _sendPending, which ignores ids that are not in here.
    _poofing.emplace(message.id, message);
    QWidget *row = _rows.value(message.id);
    if (!row || _dialup) {
        _sendPending(message.id);
        return;
    }
    conversation::PoofSettings ps;
    ps.gone = true;
    ps.side = message.from == _room->me() ? conversation::PoofSide::right : conversation::PoofSide::left;
    QPointer<HangoutChat> self(this);
    const QString id = message.id;
    ps.done = [self, id] {
        if (self)
            self->_sendPending(id);
    };
    // Read while the row still stands in the column, so that the vanishing widget can take exactly
    // its place.
    const int at = _listColumn->indexOf(row);
    auto *poof = new conversation::Poof(row, ps);
    poof->setObjectName(QStringLiteral("poof-") + id);
    _listColumn->insertWidget(at, poof);
    _poofs.insert(id, poof);
    // A vanish that cannot end (its row went with a rebuild) sends at once.
    connect(poof, &QObject::destroyed, this, [self, id] {
        if (self)
            self->_sendPending(id);
    });
}

// Both the end of the vanish and the destruction of its widget lead here. Whichever comes first
// takes the entry out, and the later one finds nothing, so the room is asked once per deletion.
void HangoutChat::_sendPending(const QString &id) {
    auto it = _poofing.find(id);
    if (it == _poofing.end())
        return;
    const HangoutMessage message = it->second;
    _poofing.erase(it);
    _poofs.remove(id);
    if (_room)
        _room->deleteMessage(message);
}

void HangoutChat::_sendAllPending() {
    while (!_poofing.empty())
        _sendPending(_poofing.begin()->first);
}

// Under the dialup chrome the transcript shows the room and this stops at once. Otherwise it picks
// the list or the state line, clears the old rows, and inserts messages, circle notes, thread
// cards and outgoing rows in one pass, with at as the next free index.
void HangoutChat::_rebuild() {
    if (_placeDialup())
        return;
    if (!_room) {
        _scroll->hide();
        static_cast<QLabel *>(_state)->setText(QStringLiteral("Loading messages…"));
        _state->show();
        return;
    }
    const std::vector<HangoutMessage> timeline = _room->timeline();
    const std::vector<CircleSystemNote> notes = chatSystemNotes(_s.circles, _room->channel());
    // Vanishing and outgoing messages count too: a room with only an upload under way must show
    // the list and not the empty notice.
    if (timeline.empty() && notes.empty() && _poofing.empty() && _room->outgoing().empty()) {
        _scroll->hide();
        // An empty timeline means "No messages yet" only once the room is joined and not lost;
        // until then it may simply not have arrived.
        const bool ready = _room->joined() && !_room->lost();
        static_cast<QLabel *>(_state)->setText(ready ? QStringLiteral("No messages yet")
                                                     : QStringLiteral("Loading messages…"));
        _state->show();
    } else {
        _state->hide();
        _scroll->show();
    }
    // Rows go and come anew; a vanishing row stays until its vanish ends.
    QHash<QString, QPointer<QWidget>> kept;
    for (auto it = _poofs.begin(); it != _poofs.end(); ++it)
        if (it.value())
            kept.insert(it.key(), it.value());
    // takeAt hands over the layout item but not its widget, so both are dealt with here. Widgets
    // go by deleteLater, since a rebuild can start from a handler of the very row being removed.
    while (_listColumn->count() > 1) {
        QLayoutItem *item = _listColumn->takeAt(0);
        if (QWidget *w = item->widget(); w && !kept.values().contains(w))
            w->deleteLater();
        delete item;
    }
    for (auto it = _rows.begin(); it != _rows.end(); ++it)
        if (!_poofing.count(it.key()) && it.value())
            it.value()->deleteLater();
    // Collected apart from _rows, because the loop below still looks up vanishing rows in the old
    // map.
    QHash<QString, QPointer<QWidget>> rows;
    const QTimeZone zone = _s.zoneNow();
    const bool circleSpace = _room->channel().circle.has_value();
    const QDateTime now = inZone(_s.nowMs(), zone);
    const std::map<QString, std::pair<int, HangoutMessage>> threads = _room->threads();
    int at = 0;
    bool cardAbove = false;
    // Circle events go among the messages by time.
    auto note = notes.begin();
    // Inserts the notes up to and including a time, or all that remain when none is given. The
    // iterator only moves forward, so the notes must come oldest first.
    const auto notesUntil = [&](std::optional<qint64> until) {
        for (; note != notes.end() && (!until || note->at <= *until); ++note)
            _listColumn->insertWidget(at++, new CircleSystemLine(*note, zone));
    };
    for (ChatRow row : chatRows(timeline, circleSpace, zone)) {
        // A note that falls between two messages of one author breaks their run: with messages at
        // 10:00 and 10:10 and a note at 10:05, the 10:10 row shows its author again.
        if (note != notes.end() && note->at <= row.message->at) {
            notesUntil(row.message->at);
            row.startsRun = true;
        }
        // A thread card ends its message's run: the next shows its author.
        row.startsRun = row.startsRun || cardAbove;
        cardAbove = false;
        const QString &id = row.message->id;
        if (row.dayAbove) {
            auto *turn = new kit::DayTurn(kit::common::dayHeading(inZone(row.message->at, zone), now));
            turn->setObjectName(QStringLiteral("day-") + id);
            _listColumn->insertWidget(at++, turn);
        }
        // The vanish goes on in the same widget at its new index; a fresh row here would bring the
        // message back to view in the middle of it.
        if (QWidget *poof = kept.value(id)) {
            _listColumn->insertWidget(at++, poof);
            rows.insert(id, _rows.value(id));
            continue;
        }
        const auto thread = threads.find(id);
        const bool carded = thread != threads.end() && thread->second.first > 0;
        row.endsRun = row.endsRun || carded;
        QWidget *w = _messageRow(row);
        _listColumn->insertWidget(at++, w);
        rows.insert(id, w);
        if (carded) {
            _listColumn->insertWidget(at++, _threadCard(*row.message, thread->second.first, thread->second.second));
            cardAbove = true;
        }
    }
    notesUntil(std::nullopt);
    // Messages whose files are still going up come after the sent ones.
    for (QWidget *going : spaceOutgoingRows(_s, _room))
        _listColumn->insertWidget(at++, going);
    _rows = rows;
}

// The handlers capture m by value although it is a reference, because the timeline it points into
// is local to _rebuild. The guarded pointer turns them into no-ops once the chat is gone.
QWidget *HangoutChat::_messageRow(const ChatRow &row) {
    const HangoutMessage &m = *row.message;
    QPointer<HangoutChat> self(this);
    SpaceRowOptions o;
    o.startsRun = row.startsRun;
    o.endsRun = row.endsRun;
    o.onReply = [self, m] {
        if (self && self->_composer)
            self->_composer->startReply(m);
    };
    o.onThread = [self, m] {
        if (self)
            self->openThread(m, true);
    };
    o.onEdit = [self, m] {
        if (self && self->_composer)
            self->_composer->startEdit(m);
    };
    o.onDelete = [self, m] {
        if (self)
            self->deleteForEveryone(m);
    };
    return new SpaceRow(_s, _room, m, std::move(o));
}

// Sums up a thread under its root message. It dereferences _room, so it may be called only after
// _rebuild has checked it.
QWidget *HangoutChat::_threadCard(const HangoutMessage &root, int replies, const HangoutMessage &newest) {
    conversation::ThreadLineInputs in;
    in.replyCount = replies;
    const PeopleSources people{_s.voice, _s.circles};
    const bool newestMine = newest.from == _room->me();
    in.newestWho = newestMine ? QStringLiteral("You") : _nameOf(people, *_room, newest.from);
    // A newest reply without text but with extras is described by what(), so the card does not
    // show an empty line.
    in.newestWords = newest.text.isEmpty() && newest.extras() ? newest.what() : newest.text;
    in.newestAt = inZone(newest.at, _s.zoneNow());
    QPointer<HangoutRoom> room = _room;
    const PictureSources pictures = _s.pictures;
    const QString who = newest.from, shown = newest.name.isEmpty() ? in.newestWho : newest.name;
    in.faceOf = [pictures, room, who, shown](double size) -> QWidget * {
        return spaceFace(pictures, room, who, shown, size);
    };
    QPointer<HangoutChat> self(this);
    in.onOpen = [self, root] {
        if (self)
            self->openThread(root, false);
    };
    // Under the message's words: the face column and its gap.
    in.indent = 50;
    // The root alone is not enough: in a narrow window it is kept while no pane stands, and the
    // card must then read as closed.
    in.isOpen = _threadRoot && _threadRoot->id == root.id && _panel;
    auto *card = new conversation::ThreadLine(std::move(in));
    card->setObjectName(QStringLiteral("thread-line-") + root.id);
    return card;
}

// Finds only messages that have a row now; for the others it shows a toast and leaves the scroll
// position alone.
void HangoutChat::showMessage(const QString &id) {
    QWidget *row = _rows.value(id);
    if (!row) {
        kit::common::toast(this, QStringLiteral("That message isn't here any more"), std::nullopt,
                           brisomar::BrisomarToastTone::danger);
        return;
    }
    // Cleared before scrolling, or the next change of range would pull the reader back to the
    // newest message.
    _stickToEnd = false;
    _scroll->ensureWidgetVisible(row, 0, _scroll->viewport()->height() / 2);
}

// A window 599 wide opens threads as a page, one 600 wide beside the messages.
conversation::ThreadPlace threadPlaceOf(int windowWidth) {
    return windowWidth < 600 ? conversation::ThreadPlace::page : conversation::ThreadPlace::beside;
}

// The page form returns before _threadRoot is set, so widening the window later does not raise a
// pane for it. The final _rebuild lets the thread cards show which one is open.
void HangoutChat::openThread(const HangoutMessage &root, bool write) {
    if (!_room)
        return;
    if (threadPlaceOf(window()->width()) == conversation::ThreadPlace::page) {
        kit::common::push(this, new SpaceThreadScreen(_s, _room, root, write));
        return;
    }
    _threadRoot = root;
    _threadWrite = write;
    // Another thread gets a fresh pane: its own scroll position and composer.
    _dropPane();
    _placeThread();
    _rebuild();
}

SpaceThreadPanel *HangoutChat::threadPanel() const { return static_cast<SpaceThreadPanel *>(_panel.data()); }

void HangoutChat::closeThread() {
    // Asked before the pane is dropped, since hiding it takes the focus away and the answer would
    // be lost.
    const bool focusBack = _panel && _panel->isAncestorOf(QApplication::focusWidget());
    _threadRoot.reset();
    _placeThread();
    _rebuild();
    if (focusBack && _composer)
        _composer->field()->setFocus(Qt::OtherFocusReason);
}

SpaceDialupRoom *HangoutChat::dialupRoom() const { return _dialup; }

bool HangoutChat::event(QEvent *e) {
    const bool handled = QWidget::event(e);
    // The chrome changed: the transcript comes or goes.
    if (kit::isStyleEvent(e) && kit::dialup::isDialup(this) != bool(_dialup))
        _rebuild();
    return handled;
}

// Tells whether the transcript has taken the messages' place. On false the caller goes on, and it
// is _rebuild that shows the list or the state line again.
bool HangoutChat::_placeDialup() {
    if (!kit::dialup::isDialup(this)) {
        if (_dialup) {
            _dialup->hide();
            _dialup->deleteLater();
            // Cleared at once because the deletion is deferred, and event() and deleteForEveryone
            // read this pointer to tell which view stands.
            _dialup = nullptr;
        }
        return false;
    }
    if (!_dialup) {
        QPointer<HangoutChat> self(this);
        DialupHooks hooks;
        hooks.reply = [self](const HangoutMessage &m) {
            if (self && self->_composer)
                self->_composer->startReply(m);
        };
        hooks.thread = [self](const HangoutMessage &m) {
            if (self)
                self->openThread(m, true);
        };
        hooks.edit = [self](const HangoutMessage &m) {
            if (self && self->_composer)
                self->_composer->startEdit(m);
        };
        // No vanish under this chrome: the deletion goes at once.
        hooks.remove = [self](const HangoutMessage &m) {
            if (self)
                self->deleteForEveryone(m);
        };
        _dialup = new SpaceDialupRoom(_s, _room, std::move(hooks));
        _column->insertWidget(_column->indexOf(_scroll), _dialup, 1);
    }
    _scroll->hide();
    _state->hide();
    _dialup->show();
    return true;
}

void HangoutChat::resizeEvent(QResizeEvent *e) {
    // The thread is placed after the resize event has ended, as that moves _main between parents.
    // With this as context, the call is dropped if the chat goes first.
    QWidget::resizeEvent(e);
    // The window's width decides whether the kept thread stands beside.
    QTimer::singleShot(0, this, [this] { _placeThread(); });
}

void HangoutChat::_dropPane() {
    if (!_beside)
        return;
    // The messages come back out of the pair; the pane goes.
    _main->setParent(nullptr);
    _outer->removeWidget(_beside);
    _beside->hide();
    _beside->deleteLater();
    _beside = nullptr;
    _panel = nullptr;
    _outer->addWidget(_main);
    _main->show();
}

// Brings the pane in line with the window's width and the kept root. Narrowing drops the pane but
// not _threadRoot, so the thread comes back when the window widens.
void HangoutChat::_placeThread() {
    const bool shown = _threadRoot && _room &&
                       threadPlaceOf(window()->width()) == conversation::ThreadPlace::beside;
    if (shown == bool(_beside))
        return;
    if (!shown) {
        _dropPane();
        return;
    }
    QPointer<HangoutChat> self(this);
    auto *panel = new SpaceThreadPanel(_s, _room, *_threadRoot, _threadWrite, [self] {
        if (self)
            self->closeThread();
    });
    panel->setObjectName(QStringLiteral("thread-panel"));
    // The wish to write holds for one opening: a pane that returns after a resize does not ask for
    // it again.
    _threadWrite = false;
    _outer->removeWidget(_main);
    _panel = panel;
    _beside = new conversation::BesideThread(_main, panel);
    _outer->addWidget(_beside);
    _beside->show();
}

} // namespace hangout_screen
