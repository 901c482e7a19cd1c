/*
 * Shows a space's messages in a scrolling list, with the composer, the rail, the jump arrow, the
 * hover bar and threads around it. A change of the room or its circle leads to _rebuild, which
 * merges messages, notes and uploads into small entries; _take hands these to a recycling list,
 * which calls _make for the rows it needs. Entries hold places in the room's message vector rather
 * than pointers, and _messageOf refuses them once that vector has changed. Under the dial-up look
 * a separate transcript stands in for the list. Work that would disturb a layout or a signal under
 * way waits for the next event loop turn.
 */
#include "quorvel_screens/spaces/space_chat.h"
#include "stelvane_base/words.h"

#include "brisomar/src/haptics/haptics.h"
#include "quorvel_screens/spaces/space_chat_files.h"
#include "quorvel_screens/spaces/space_dialup.h"
#include "quorvel_screens/calls/space_call/dialup_people.h"
#include "quorvel_screens/kit/dialup.h"

#include "quorvel_messaging/app_seen.h"
#include "quorvel_screens/chat_helpers/snoozed.h"
#include "quorvel_screens/chat_helpers/snoozed_reminders.h"

#include "quorvel_messaging/circles/welcome.h"
#include "quorvel_screens/conversation/pieces/hover_bar.h"
#include "quorvel_screens/conversation/thread_timeline.h"
#include "quorvel_screens/circles/circle_welcome.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/text_scale.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/conversation/pieces/poof.h"
#include "quorvel_screens/spaces/space_text.h"
#include "brisomar/src/components/toast.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/flat_line.h"
#include "quorvel_screens/kit/recycled_rows.h"
#include "quorvel_screens/message_text/pixel_emoji.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/spaces/circle_lines.h"
#include "quorvel_screens/spaces/pinned_bar.h"
#include "quorvel_screens/spaces/poll_card.h"
#include "quorvel_screens/spaces/space_automod_screen.h"
#include "quorvel_screens/spaces/space_composer.h"
#include "quorvel_screens/space_kit/space_people.h"
#include "quorvel_screens/space_kit/space_faces.h"
#include "quorvel_screens/spaces/space_row.h"
#include "quorvel_screens/spaces/space_rail.h"
#include "quorvel_screens/chat_chrome/chat_rail.h"
#include "quorvel_screens/spaces/space_thread.h"
#include "quorvel_screens/circles/person_menu.h"
#include "quorvel_screens/spaces/roles/space_members.h"
#include "quorvel_messaging/plugins/shown_store.h"
#include "stelvane_icons/src/icon_data.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/space_reactions.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

namespace quorvel::hangout_screen {



namespace {

// Five minutes. The comparison is strict, so two messages exactly 300,000 ms apart still share a
// run.
constexpr qint64 kRunApartMs = 300'000;
QDateTime inZone(qint64 ms, const QTimeZone &zone) { return QDateTime::fromMSecsSinceEpoch(ms, zone); }

// Joins show as greet lines in the circle's greet space (unless it is its
// system-notes space too).
bool isGreetSpace(const Circles *circles, const VoiceChannel &channel) {
    const Circle *circle = circles ? circles->circleOf(channel) : nullptr;
    return circle && CircleWelcome::systemSpace(circle->manifest) != channel.seed &&
           CircleWelcome::greetSpace(circle->manifest) == channel.seed;
}

// The messages outside threads, in the room's order.
std::vector<const HangoutMessage *> topLevelOf(const std::vector<HangoutMessage> &all) {
    // These point into the caller's vector and hold good only while it is untouched, so they are
    // used within one rebuild and not kept.
    std::vector<const HangoutMessage *> timeline;
    timeline.reserve(all.size());
    for (const HangoutMessage &m : all)
        if (!m.thread)
            timeline.push_back(&m);
    return timeline;
}

} // namespace

// Compares calendar dates in the zone, not the time between: 23:59 and 00:01 are different days
// though two minutes apart.
bool sameDay(qint64 a, qint64 b, const QTimeZone &zone) {
    return inZone(a, zone).date() == inZone(b, zone).date();
}

// The rows returned point into timeline, so the caller must keep that vector alive and unchanged
// for as long as it uses them.
std::vector<ChatRow> chatRows(const std::vector<HangoutMessage> &timeline, bool circleSpace, const QTimeZone &zone) {
    std::vector<const HangoutMessage *> shown;
    shown.reserve(timeline.size());
    for (const HangoutMessage &m : timeline)
        shown.push_back(&m);
    return chatRows(shown, circleSpace, zone);
}

// Keeps the bounds of the day last asked for, so a timeline in time order needs the costly zone
// conversion about once a day and not once a message. The lower bound belongs to the day, the
// upper one to the next.
qint64 LocalDays::dayOf(qint64 ms) {
    if (ms >= _from && ms < _to)
        return _day;
    const QDate d = QDateTime::fromMSecsSinceEpoch(ms, _zone).date();
    _day = d.toJulianDay();
    _from = d.startOfDay(_zone).toMSecsSinceEpoch();
    // The next date's start is asked of the zone rather than reckoned as 24 hours on, since a day
    // with a clock change may last 23 or 25 hours.
    _to = d.addDays(1).startOfDay(_zone).toMSecsSinceEpoch();
    // A day whose bounds the zone cannot tell is read again each time.
    if (ms < _from || ms >= _to)
        _from = _to = 0;
    return _day;
}

std::vector<ChatRow> chatRows(const std::vector<const HangoutMessage *> &timeline, bool circleSpace,
                              const QTimeZone &zone) {
    LocalDays days(zone);
    return chatRows(timeline, circleSpace, days);
}

// Compares each message with its two neighbours. In a circle's space, with one author writing on
// one day at minutes 0, 4 and 10, the first starts a run, the second ends it because the next is 6
// minutes off, and the third stands as a run of its own. Outside a circle the gap does not count
// and all three make one run.
std::vector<ChatRow> chatRows(const std::vector<const HangoutMessage *> &timeline, bool circleSpace,
                              LocalDays &days) {
    std::vector<ChatRow> rows;
    rows.reserve(timeline.size());
    for (size_t i = 0; i < timeline.size(); ++i) {
        const HangoutMessage &m = *timeline[i];
        const HangoutMessage *older = i > 0 ? timeline[i - 1] : nullptr;
        const HangoutMessage *newer = i + 1 < timeline.size() ? timeline[i + 1] : nullptr;
        ChatRow row;
        row.message = &m;
        row.dayAbove = !older || !days.same(older->at, m.at);
        // The absolute difference is taken because neighbours need not be in strict time order.
        auto apart = [&](const HangoutMessage &o) { return circleSpace && std::llabs(o.at - m.at) > kRunApartMs; };
        // dayAbove is true when there is no older message, so the tests after it do not reach
        // through a null pointer.
        row.startsRun = row.dayAbove || older->from != m.from || apart(*older);
        row.endsRun = !newer || !days.same(newer->at, m.at) || newer->from != m.from || apart(*newer);
        rows.push_back(row);
    }
    return rows;
}

// The rail's marks, newest first, read from the chat's entries and the
// room's messages where they lie: one for each message and note, after the
// lines still being sent. Let go of the chat when it goes.
class HangoutChat::Marks : public chat_chrome::RailMarks {
public:
    explicit Marks(const HangoutChat *chat) : _chat(chat) {}
    void leave() { _chat = nullptr; }
    void setLead(int lead) { _lead = lead; }
    int count() const override {
        // _feedRail sets the rows first and the lead after, so for a moment an old lead can exceed
        // the new row count. The floor of 0 covers that.
        return _chat ? std::max(0, _chat->_railList->rowCount() - _lead) : 0;
    }
    // An index out of range, or a message that _messageOf will not resolve, gives an empty mark,
    // so the rail may ask at a moment when the entries lag behind the room.
    chat_chrome::RailMark at(int index) const override {
        const ChatItem *item = itemAt(index);
        if (!item)
            return {};
        if (item->kind == ItemKind::note)
            return {noteAt(*item), QString(), false, QString(), true};
        const HangoutMessage *m = _chat->_messageOf(*item);
        if (!m)
            return {};
        const bool own = HangoutRoom::samePerson(m->from, _chat->_me);
        return {m->at, own ? QStringLiteral("me") : m->from, own, m->text, false};
    }
    qint64 timeAt(int index) const override {
        const ChatItem *item = itemAt(index);
        if (!item)
            return 0;
        if (item->kind == ItemKind::note)
            return noteAt(*item);
        const HangoutMessage *m = _chat->_messageOf(*item);
        return m ? m->at : 0;
    }

private:
    const ChatItem *itemAt(int index) const {
        if (!_chat || index < 0 || index >= count())
            return nullptr;
        // Two steps: past the lead into the rail's rows, and from there into the entries. With a
        // lead of 2, index 0 reads the third row, which is the newest item already sent.
        return &_chat->_items[std::size_t(_chat->_railList->rows()[std::size_t(_lead + index)])];
    }
    qint64 noteAt(const ChatItem &item) const {
        const Extra *note = _chat->_extraOf(item);
        return note ? _chat->_notes[std::size_t(note->index)].at : 0;
    }
    const HangoutChat *_chat;
    int _lead = 0;
};

// Builds the column from top to bottom: pinned bar, held bar, reminders, the list with its rail,
// the state label and the composer. The first _rebuild must come after _makeRail and _makeJump,
// because it shows or hides the rail and the arrow and feeds both. The messages are marked read
// and pending requests taken up once the rows are there.
HangoutChat::HangoutChat(SpaceServices services, HangoutRoom *room, double bottomInset, QWidget *parent)
    : QWidget(parent), _s(std::move(services)), _room(room), _bottomInset(bottomInset) {
    setObjectName(QStringLiteral("hangout-chat"));
    // The rows share one set of emoji pictures.
    if (!_s.emoji)
        _s.emoji = std::make_shared<PixelEmojiCache>();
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
    _makeReminders();

    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("space-messages"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list = new QWidget;
    _list->setObjectName(QStringLiteral("space-message-list"));
    _listColumn = new QVBoxLayout(_list);
    _placeListMargins();
    _listColumn->setSpacing(0);
    // The stretch above the rows takes up spare height, so a chat shorter than the view sits at
    // the bottom, next to the composer.
    _listColumn->addStretch(1);
    // Only the rows in view and near it are made; the rest are counted.
    _rowsView = new kit::RecycledRows;
    _rowsView->setObjectName(QStringLiteral("space-message-rows"));
    _rowsView->setRules(false);
    _rowsView->setHoldsView(true);
    _rowsView->setStartsAtEnd(true);
    // About a bubble row's height: the first screen makes few rows beyond
    // it. More than a wheel notch beyond each edge is made ahead.
    _rowsView->setEstimate(56);
    _rowsView->setOverscan(160);
    _rowsView->setKeepMost(240);
    _listColumn->addWidget(_rowsView);
    _scroll->setWidget(_list);
    _scroll->viewport()->setAutoFillBackground(false);
    _list->setAutoFillBackground(false);
    _makeRail();
    _column->addWidget(_rail, 1);

    _state = new SpaceText(QString(), QStringLiteral("sm"), QStringLiteral("app-ink-3"));
    _state->setObjectName(QStringLiteral("space-chat-state"));
    static_cast<QLabel *>(_state)->setAlignment(Qt::AlignCenter);
    _column->addWidget(_state, 1);

    // Stays at the newest message while the reader is there.
    QScrollBar *bar = _scroll->verticalScrollBar();
    // Within 4 pixels of the end counts as being there: with a maximum of 1000, 996 follows new
    // messages and 995 stays where it is.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int v) { _stickToEnd = v >= bar->maximum() - 4; });
    // A restored spot takes precedence: while _settling is set, growth of the range must not pull
    // the view to the end.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        if (_stickToEnd && !_settling)
            bar->setValue(max);
    });

    _makeHover();
    _makeJump();
    _composer = new SpaceComposer(_s, room, std::nullopt);
    // On the chrome's panel under the retro look; as it is otherwise.
    _column->addWidget(new space_design::DialupFoot(_composer));
    if (_room)
        connect(_room, &HangoutRoom::changed, this, &HangoutChat::_rebuild);
    // The circle's notes, greetings and rights stand among the rows too.
    if (_s.circles)
        connect(_s.circles.data(), &Circles::changed, this, &HangoutChat::_rebuild);
    _rebuild();
    if (_room) {
        // Kept apart from the room, which may be gone by the time the destructor needs to know
        // which space this was.
        _seed = _room->channel().seed;
        connect(_room, &HangoutRoom::changed, this, &HangoutChat::_read);
    }
    if (_s.seen) {
        _s.seen->follow();
        connect(_s.seen.data(), &AppSeen::frontChanged, this, &HangoutChat::_frontChanged);
    }
    _read();
    _takeSnoozedShow();
    if (_s.voice)
        connect(_s.voice.data(), &Voice::threadAskChanged, this, &HangoutChat::_threadAsked);
    _threadAsked();
    _followCalls();
    _followShown();
}

void HangoutChat::_followCalls() {
    // A call space is read again on each change of the calls; only when
    // something is unread, as a mark with no message moves to now.
    if (!_s.voice)
        return;
    connect(_s.voice.data(), &Voice::changed, this, [this] {
        if (_room && _s.voice && callSpaceOf(_room->channel()) && _s.voice->unreadIn(_room->channel()) > 0)
            _read();
    });
}

void HangoutChat::_followShown() {
    // A wording that came or changed (a translation) makes its rows again,
    // once, from the event loop: a rule may answer while a row is made.
    if (!_s.shown)
        return;
    connect(_s.shown.data(), &ShownStore::changed, this, [this] {
        if (_shownQueued)
            return;
        _shownQueued = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the rebuild, so that a wording that changes while rows are being made
            // can queue another one.
            _shownQueued = false;
            _rebuild();
        });
    });
}

void showSpacePerson(QWidget *context, const SpaceServices &s, HangoutRoom *room, const QString &id,
                     std::function<void(const QString &id, const QString &name)> mention) {
    if (!room || !context)
        return;
    const PeopleSources people{s.voice, s.circles};
    const QString name = _nameOf(people, *room, id);
    const bool me = HangoutRoom::samePerson(id, room->me());
    new_circle::ProfileSubject subject{id, me ? QStringLiteral("You") : name, room->channel().seed,
                                       memberStatus(people, *room, id)};
    QList<kit::Choice> choices;
    // Offered for someone else, when the user may write here and the caller gave a way to mention;
    // a caller without a composer can leave it out.
    if (!me && room->mayWrite() && mention)
        choices << kit::Choice{QStringLiteral("Mention"), stelvane::icons::lucide::messageSquare,
                               [mention, id, name] { mention(id, name); }};
    // The menu may still be open when the chat or the room goes, so the choice checks both before
    // it opens the members.
    QPointer<QWidget> where(context);
    QPointer<HangoutRoom> kept(room);
    choices << kit::Choice{QStringLiteral("Members"), stelvane::icons::lucide::users, [where, kept, s] {
                               if (where && kept)
                                   showSpaceMembers(where, s, kept);
                           }};
    kit::ChoicesOptions o;
    o.header = new_circle::personCardHead(subject);
    o.header->setObjectName(QStringLiteral("person-card-") + id);
    kit::common::showChoices(context, std::move(choices), std::move(o));
}

void HangoutChat::openPerson(const QString &id) {
    QPointer<HangoutChat> self(this);
    showSpacePerson(this, _s, _room, id, [self](const QString &who, const QString &name) {
        if (self && self->_composer)
            self->_composer->mention(who, name);
    });
}

// Runs once from the constructor and again whenever a request is announced, so a request made
// before this chat existed is picked up too. Asking with _seed limits it to this space.
void HangoutChat::_threadAsked() {
    if (!_s.voice || !_room)
        return;
    const std::optional<Voice::ThreadAsk> asked = _s.voice->takeThreadAsk(_seed);
    if (!asked)
        return;
    // After this frame, on the laid-out chat.
    QTimer::singleShot(0, this, [this, root = asked->root] {
        if (!_room)
            return;
        for (const HangoutMessage &m : _room->messages())
            if (m.id == root) {
                // Copied so that the root stays whole even if the room's vector changes while the
                // thread is being opened.
                const HangoutMessage copy = m;
                openThread(copy);
                return;
            }
        kit::common::toast(this, QStringLiteral("That thread isn't here any more"), std::nullopt,
                           brisomar::BrisomarToastTone::danger);
    });
}

void HangoutChat::_makeReminders() {
    // The reminders of this chat's messages back from snooze; one shows its message.
    if (!_s.snoozed || !_room)
        return;
    QPointer<HangoutChat> self(this);
    auto *reminders = new SnoozedReminders(*_s.snoozed, Snoozed::space(_room->channel().room()), [self](const QString &id) {
        if (self)
            self->showMessage(id);
    });
    reminders->setObjectName(QStringLiteral("space-snoozed"));
    _column->addWidget(reminders);
}

// Without a source that says whether the app is in front, it counts as in front, so messages are
// still marked read.
bool HangoutChat::_inFront() const { return !_s.seen || _s.seen->front(); }

// Tells Voice at once which space is on screen, but marks it read in the next turn. Whether the
// app is in front is asked when that turn comes, not when it was queued, so an app that has gone
// to the back meanwhile marks nothing.
void HangoutChat::_read() {
    if (!_room || !_s.voice)
        return;
    _s.voice->setSpaceOnScreen(_seed);
    // After this turn, so that a burst of changes marks once.
    if (_readQueued)
        return;
    _readQueued = true;
    QTimer::singleShot(0, this, [this] {
        _readQueued = false;
        if (_room && _s.voice && _inFront())
            _s.voice->markRead(_room->channel());
    });
}

// While the app was behind, _read left messages unmarked. Coming back to the front makes up for
// that at once, with no need for a new message to set it off.
void HangoutChat::_frontChanged(bool front) {
    if (!front || !_room || !_s.voice)
        return;
    _s.voice->setSpaceOnScreen(_seed);
    _s.voice->markRead(_room->channel());
}

void HangoutChat::_takeSnoozedShow() {
    // A reminder tapped elsewhere asked for a message of this chat.
    if (!_s.snoozed || !_room)
        return;
    if (const std::optional<QString> id = _s.snoozed->takeShow(Snoozed::space(_room->channel().room())))
        QTimer::singleShot(0, this, [this, id = *id] { showMessage(id); });
}

// The slot is the place of the Extra about to be appended: with three there, the item gets 3 and
// the new Extra lands at index 3. Messages are not added through here, as their slot has another
// meaning, the place in the room's vector.
void HangoutChat::Entries::add(ChatItem item, QString key, QString id, int index) {
    item.slot = int(extras.size());
    extras.push_back({std::move(key), std::move(id), index});
    items.push_back(item);
}

// For a message or a vanishing row the slot counts into the room's messages, so reading it as an
// index here would fetch some other entry's data. Those kinds get null.
const HangoutChat::Extra *HangoutChat::_extraOf(const ChatItem &item) const {
    if (item.kind == ItemKind::message || item.kind == ItemKind::poof || item.slot < 0 ||
        std::size_t(item.slot) >= _extras.size())
        return nullptr;
    return &_extras[std::size_t(item.slot)];
}

// Adds a heading when the item falls on another day than the one before it, and says whether it
// did. The last time is updated in either case, since notes and messages take turns here. The
// heading's words are part of the key, so a heading that reads differently once the present day
// has moved on counts as a new row.
bool HangoutChat::_addDay(Entries &entries, Days &days, qint64 at, const QString &id) const {
    const bool turn = !days.last || !days.local.same(*days.last, at);
    days.last = at;
    if (!turn)
        return false;
    ChatItem day;
    day.kind = ItemKind::day;
    entries.add(day,
                QStringLiteral("d:") + id + QLatin1Char(':') +
                    kit::common::dayHeading(inZone(at, days.local.zone()), days.now),
                id);
    return true;
}

void HangoutChat::_addWelcome(Entries &entries, const Circle &circle) const {
    // The welcome space opens with the circle's welcome, over its history;
    // the card is made again when its words or the reader's name change.
    ChatItem card;
    card.kind = ItemKind::welcome;
    // The zero characters keep the parts apart in the hash: without them a text ending in a word
    // and a name beginning with it could trade letters and still give the same key.
    entries.add(card, QStringLiteral("w:%1").arg(qHash(CircleWelcome::welcomeText(circle.manifest) + QChar(0) +
                                                       circle.manifest.name + QChar(0) + _room->myName())));
}

// Looked up afresh at each call, in _rebuild and again in _make, so no Circle pointer is carried
// from one to the other.
const Circle *HangoutChat::_welcomeCircle() const {
    const Circle *circle = _s.circles && _room ? _s.circles->circleOf(_room->channel()) : nullptr;
    return circle && CircleWelcome::welcomeSpace(circle->manifest) == _room->channel().seed ? circle : nullptr;
}

HangoutChat::~HangoutChat() {
    // An empty root gives the part that the ids of this space's threads have in common.
    if (_closeAside && !_seed.isEmpty())
        _closeAside(spaceThreadAsideId(_seed, QString()));
    if (_jump)
        _jump->close();
    // Cleared only if it still names this space: another chat may have been opened, and have put
    // itself down, before this one is destroyed.
    if (_s.voice && !_seed.isEmpty() && _s.voice->spaceOnScreen() == _seed)
        _s.voice->setSpaceOnScreen(std::nullopt);
    // The vanishing rows go with this chat: their deletions go now, and
    // their own ends must not reach a chat that is gone.
    for (const QPointer<QWidget> &poof : std::as_const(_poofs))
        if (poof) {
            disconnect(poof, nullptr, this, nullptr);
            poof->removeEventFilter(this);
        }
    _sendAllPending();
    // The rail outlives this chat's entries for a moment: it reads none now.
    if (_marks)
        _marks->leave();
}

void HangoutChat::_makeHover() {
    // One bar over the viewport for the message row under the mouse.
    QWidget *viewport = _scroll->viewport();
    const auto boxIn = [viewport](const SpaceRow *row) {
        return row->hoverBox().translated(row->mapTo(viewport, QPoint(0, 0)));
    };
    conversation::HoverLayer::Deps hover;
    // Starts from the innermost widget under the mouse and climbs until it meets a message row or
    // the list itself. Headings, notes and thread lines have no such row above them, so they get
    // no hover bar.
    hover.spotAt = [this, viewport, boxIn](QPoint inView) -> std::optional<conversation::HoverSpot> {
        QWidget *at = _rowsView->childAt(_rowsView->mapFrom(viewport, inView));
        for (; at && at != _rowsView; at = at->parentWidget())
            if (auto *row = qobject_cast<SpaceRow *>(at))
                return conversation::HoverSpot{row->message().id, boxIn(row), row->hoverSettings()};
        return std::nullopt;
    };
    // For a vanishing message rowOf returns the Poof wrapped around the row, the cast fails, and
    // the bar finds no bubble to stand at.
    hover.bubbleOf = [this, boxIn](const QString &id) -> std::optional<QRect> {
        auto *row = qobject_cast<SpaceRow *>(rowOf(id));
        if (!row || !row->isVisible())
            return std::nullopt;
        return boxIn(row);
    };
    _hover = new conversation::HoverLayer(_scroll, this, std::move(hover));
    _followMouse(_list);
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, _hover, &conversation::HoverLayer::follow);
}

void HangoutChat::_makeJump() {
    // Offsets count from the newest end, as the arrow's logic reads them.
    QScrollBar *bar = _scroll->verticalScrollBar();
    QPointer<QScrollArea> area(_scroll);
    conversation::JumpLogic::Position pos;
    // The scroll bar counts from the top and the jump logic from the newest end, so both
    // directions subtract from the maximum. With a maximum of 1000, a bar at 900 is 100 from the
    // end, and jumpTo(100) puts it back at 900. Older rows measured above the view then leave the
    // distance as it was.
    pos.pixels = [area] { return area ? double(area->verticalScrollBar()->maximum() - area->verticalScrollBar()->value()) : 0.0; };
    pos.maxExtent = [area]() -> std::optional<double> {
        if (!area)
            return std::nullopt;
        return double(area->verticalScrollBar()->maximum());
    };
    pos.viewport = [area]() -> std::optional<double> {
        if (!area || area->viewport()->height() <= 0)
            return std::nullopt;
        return double(area->viewport()->height());
    };
    pos.jumpTo = [area](double to) {
        if (area)
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum() - int(to));
    };
    // The app's memory of spots when given, so a chat opened again finds its place.
    _memory = _s.memory ? _s.memory : std::make_shared<conversation::ScrollMemory>();
    _jump = std::make_unique<conversation::JumpLogic>(*_memory, std::move(pos));
    // The user's own scroll ends a restore under way.
    _scroll->viewport()->installEventFilter(this);
    connect(bar, &QScrollBar::sliderPressed, this, [this] { _userScrolled(); });
    _arrow = new conversation::JumpArrow(_main);
    _arrow->setObjectName(QStringLiteral("space-jump-latest"));
    _arrow->hide();
    _jump->shownChanged = [this](bool shown) {
        _arrow->setCount(_jump->badge());
        _arrow->setShown(shown && _scroll->isVisible());
        if (shown)
            _placeArrow();
    };
    connect(bar, &QScrollBar::valueChanged, this, [this] {
        _jump->scrolled();
        _arrow->setCount(_jump->badge());
    });
    // When jumpPressed gives a distance, the bar first leaps to it and glides over what is left.
    // With a maximum of 10,000 and a distance of 800 the glide starts at 9,200, however far up the
    // reader was.
    connect(_arrow, &QAbstractButton::clicked, this, [this, bar] {
        if (const auto first = _jump->jumpPressed())
            bar->setValue(bar->maximum() - int(*first));
        // Down to the newest in 260 ms; the end is read at every step, so
        // rows that come meanwhile are reached too.
        auto *glide = new QVariantAnimation(this);
        glide->setDuration(260);
        glide->setEasingCurve(QEasingCurve::OutCubic);
        glide->setStartValue(0.0);
        glide->setEndValue(1.0);
        const int from = bar->value();
        QPointer<QScrollBar> held(bar);
        // Each step takes its share of the way to the end as it is now. From 9,200 with the end at
        // 10,000, halfway is 9,600; if rows have moved the end to 10,200 by then, it is 9,700.
        connect(glide, &QVariantAnimation::valueChanged, this, [held, from](const QVariant &v) {
            if (held)
                held->setValue(from + int(std::lround((held->maximum() - from) * v.toDouble())));
        });
        // Set by hand at the finish, so that rows measured after the glide, which move the maximum
        // again, are followed to the new end.
        connect(glide, &QVariantAnimation::finished, this, [this, held] {
            _stickToEnd = true;
            if (held)
                held->setValue(held->maximum());
        });
        glide->start(QAbstractAnimation::DeleteWhenStopped);
    });
    if (_room)
        _jump->begin(QStringLiteral("space:") + _room->channel().room());
    // A saved spot further from the end than kEnd also starts the settling that _jumpCheck carries
    // on. Nearer than that, following the end does the work.
    if (const auto target = _jump->restoreTarget(); target && *target > conversation::ScrollMemory::kEnd)
        _settling = target;
    _jumpCheck();
}

// Dropping _settling matters as much as telling the jump logic: otherwise the next check would
// pull the list back from where the user has just moved it.
void HangoutChat::_userScrolled() {
    _jump->userMoved();
    _settling.reset();
}

// Queues a check for after the next frame, one at a time however often it is called. While a spot
// is being restored or held it queues itself again, and it stops when neither is left.
void HangoutChat::_jumpCheck() {
    if (_jumpCheckDue)
        return;
    _jumpCheckDue = true;
    QPointer<HangoutChat> self(this);
    stelvane::view::FrameScheduler::instance().afterFrame(this, [self] {
        if (!self)
            return;
        self->_jumpCheckDue = false;
        QString preset;
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(self.data()))
            preset = t->raw(QStringLiteral("theme-preset")).value_or(QString());
        self->_jump->laidOut(conversation::fitOf(self->_scroll->width(), preset,
                                                 100 * stelvane::view::textScaleAt(self.data())));
        self->_jump->afterFrame(stelvane::view::FrameScheduler::instance().frameMs());
        self->_arrow->setCount(self->_jump->badge());
        // The rows start at an estimated height and are measured as they are
        // made, so the range moves after the spot was reached: the spot is
        // held from the newest end until the range has stood for a few checks.
        QScrollBar *bar = self->_scroll->verticalScrollBar();
        if (self->_settling && !self->_jump->restoreTarget()) {
            // Say the spot is 400 from the end. At a maximum of 5,000 the bar goes to 4,600; when
            // rows are measured and the maximum becomes 5,300, it goes to 4,900 and the count
            // starts over. After three checks in a row with the maximum unmoved the hold ends.
            if (bar->maximum() != self->_settledRange) {
                self->_settledRange = bar->maximum();
                self->_stillChecks = 0;
                bar->setValue(bar->maximum() - int(std::lround(*self->_settling)));
            } else if (++self->_stillChecks >= 3) {
                self->_settling.reset();
            }
        }
        // The restore follows the list while its rows are made and measured.
        if (self->_jump->restoreTarget() || self->_settling)
            self->_jumpCheck();
    });
}

void HangoutChat::_placeArrow() {
    // Over the list's end corner, clear of the rail's lane.
    const QRect list(_scroll->mapTo(_main, QPoint(0, 0)), _scroll->size());
    const int box = conversation::JumpArrow::kBox;
    // Right to left, the rail lies on the left, so the arrow changes sides with it. The position
    // is in the coordinates of _main, the arrow's parent, not of the scroll area.
    const int x = layoutDirection() == Qt::RightToLeft ? list.left() + 38 : list.right() - 38 - box;
    _arrow->placeBox(QRect(x, list.bottom() - 12 - box, box, box));
    _arrow->raise();
}

// Holds the deletion back while the row vanishes: the message waits in _poofing, and the room
// hears of it from _sendPending. A second call for the same message finds it waiting and does
// nothing.
void HangoutChat::deleteForEveryone(const HangoutMessage &message) {
    if (!_room || _poofing.count(message.id))
        return;
    _poofing.emplace(message.id, message);
    QWidget *row = rowOf(message.id);
    // Out of view, or under the bevelled chrome: no vanish, it goes at once.
    if (!row || !row->isVisible() || _dialup) {
        _sendPending(message.id);
        return;
    }
    // The message's entry now becomes a poof with a key of its own, so the list lets the plain row
    // go and asks for the vanishing one in its place.
    _rebuild();
}

// Wraps the ordinary row in the vanish and ties its end to the deletion. Three things can lead to
// _sendPending: the effect finishing, the widget being destroyed, and its Hide event, caught by
// eventFilter. The first one takes the entry out of _poofing, and later ones find nothing to send.
QWidget *HangoutChat::_poofRow(const ChatRow &row) {
    const HangoutMessage &message = *row.message;
    conversation::PoofSettings ps;
    ps.gone = true;
    // Every row of a space's chat stands at the start: each goes left.
    ps.side = conversation::PoofSide::left;
    QPointer<HangoutChat> self(this);
    const QString id = message.id;
    ps.done = [self, id] {
        if (self)
            self->_sendPending(id);
    };
    auto *poof = new conversation::Poof(_messageRow(row), ps);
    poof->setObjectName(QStringLiteral("poof-") + id);
    _poofs.insert(id, poof);
    // A vanish that cannot end (its row let go, or out of view) sends at once.
    connect(poof, &QObject::destroyed, this, [self, id] {
        if (self)
            self->_sendPending(id);
    });
    poof->installEventFilter(this);
    return poof;
}

void HangoutChat::_followMouse(QWidget *row) {
    // Qt drops a move over a widget that does not follow the mouse: the row
    // and its pieces follow it, and the hover bar hears them through here.
    QList<QWidget *> all = row->findChildren<QWidget *>();
    all << row;
    for (QWidget *w : all) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
}

// Serves three sorts of widget: the viewport, where a wheel or touch ends a restore; the rows and
// their pieces, whose mouse moves are passed to the viewport for the hover bar; and vanishing
// rows, which must send their deletion when hidden. It watches without swallowing the events it
// handles.
bool HangoutChat::eventFilter(QObject *watched, QEvent *e) {
    if (_jump && _scroll && watched == _scroll->viewport() &&
        (e->type() == QEvent::Wheel || e->type() == QEvent::TouchBegin))
        _userScrolled();
    // The viewport is left out because the passed-on move is sent to it and comes through this
    // same filter; taken up again, it would be sent round without end.
    if (e->type() == QEvent::MouseMove && watched->isWidgetType() && _scroll->viewport() != watched) {
        const auto *me = static_cast<QMouseEvent *>(e);
        // A move climbs through the row's pieces: it is told once.
        if (me->timestamp() == _movedAt.first && me->globalPosition() == _movedAt.second && me->timestamp())
            return false;
        // Remembered for the check above. A move with a timestamp of 0 cannot be told from the
        // next by its time, so such moves are passed on each time they are heard.
        _movedAt = {me->timestamp(), me->globalPosition()};
        QWidget *viewport = _scroll->viewport();
        const QPointF at = static_cast<QWidget *>(watched)->mapTo(viewport, me->position());
        QMouseEvent moved(QEvent::MouseMove, at, me->globalPosition(), me->button(), me->buttons(), me->modifiers(),
                          me->pointingDevice());
        QApplication::sendEvent(viewport, &moved);
        return false;
    }
    if (e->type() == QEvent::Hide)
        for (auto it = _poofs.cbegin(); it != _poofs.cend(); ++it)
            if (it.value() == watched) {
                // Scrolled out of view or the chat hidden: the vanish
                // cannot end, the deletion goes after this turn.
                const QString id = it.key();
                // Sent from here directly, the deletion would change _poofs while it is being
                // walked and could rebuild the rows while one of them is still being hidden.
                QTimer::singleShot(0, this, [this, id] { _sendPending(id); });
                break;
            }
    return QWidget::eventFilter(watched, e);
}

void HangoutChat::_sendPending(const QString &id) {
    auto it = _poofing.find(id);
    if (it == _poofing.end())
        return;
    // Taken out whole, as the room gets the message after its entry has left the map. A rebuild
    // set off by the deletion then no longer sees it as vanishing.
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

// Makes the full list of entries from the present state; _take works out which made rows can stay,
// so calling this often costs few widgets. The dial-up look is settled first and ends the work
// when it is on. Without a room there is just the loading line. Otherwise messages and notes are
// merged by time, uploads go last, and the jump arrow and the rail are fed.
void HangoutChat::_rebuild() {
    if (_placeDialup())
        return;
    if (!_room) {
        _rail->hide();
        static_cast<QLabel *>(_state)->setText(stelvane::words::t(QStringLiteral("Loading messages…")));
        _state->show();
        return;
    }
    // The room's messages are read in place while the entries are made;
    // an entry keeps the message's id and place, never a pointer.
    const std::vector<HangoutMessage> &all = _room->messages();
    // The vector's address and length serve as a stamp. _messageOf compares them before it trusts
    // an entry's place, so an entry from before the vector grew or moved resolves to nothing.
    _madeFrom = {all.data(), all.size()};
    _me = _room->me();
    const std::vector<const HangoutMessage *> timeline = topLevelOf(all);
    _notes = chatSystemNotes(_s.circles, _room->channel());
    _greetSpace = isGreetSpace(_s.circles, _room->channel());
    const Circle *welcome = _welcomeCircle();
    // A welcome card, a note, an upload or a deletion still pending is enough to show the list in
    // place of the "No messages yet" line.
    _showState(!welcome && timeline.empty() && _notes.empty() && _poofing.empty() && _room->outgoing().empty());
    const QTimeZone zone = _s.zoneNow();
    const bool circleSpace = _room->channel().circle.has_value();
    const QDateTime now = inZone(_s.nowMs(), zone);
    _threads = _room->threads();
    Entries built;
    // A day heading a day, and a thread line a thread: few beside the messages.
    built.items.reserve(timeline.size() + _notes.size() + _threads.size() + 64);
    bool cardAbove = false;
    if (welcome)
        _addWelcome(built, *welcome);
    // Circle events go among the messages by time; a day heading stands
    // over the first item of each day, note or message.
    LocalDays local(zone);
    Days days{local, now};
    std::size_t note = 0;
    // Adds the notes up to and including the given time, or the rest of them when given none. The
    // counter lives outside and moves on from call to call, so the merge is a single pass that
    // relies on the notes running oldest first. With notes at 10 and 20 and a message at 15, the
    // call for the message adds the first, and the second waits.
    const auto notesUntil = [&](std::optional<qint64> until) {
        for (; note < _notes.size() && (!until || _notes[note].at <= *until); ++note) {
            _addDay(built, days, _notes[note].at, QStringLiteral("n%1").arg(note));
            ChatItem item;
            item.kind = ItemKind::note;
            built.add(item, _noteKey(_notes[note]), QString(), int(note));
        }
    };
    for (ChatRow row : chatRows(timeline, circleSpace, local)) {
        if (note < _notes.size() && _notes[note].at <= row.message->at) {
            notesUntil(row.message->at);
            // A note now stands between this message and the one before, so the author is shown
            // again even if it is the same person.
            row.startsRun = true;
        }
        // A thread card ends its message's run: the next shows its author.
        row.startsRun = row.startsRun || cardAbove;
        cardAbove = false;
        const QString &id = row.message->id;
        // chatRows compared messages with messages only. If a note from the same day stands above,
        // the heading is already there and this comes out false; if a heading was added, the
        // message must start a run under it.
        row.dayAbove = _addDay(built, days, row.message->at, id);
        row.startsRun = row.startsRun || row.dayAbove;
        const auto thread = _threads.find(id);
        const bool carded = thread != _threads.end() && thread->second.first > 0;
        row.endsRun = row.endsRun || carded;
        ChatItem item;
        item.take(row);
        // The distance from the vector's start is the place in the whole vector, thread replies
        // counted. A message at all[7] gets 7, even if it is the third one shown.
        item.slot = int(row.message - all.data());
        item.kind = _poofing.count(id) ? ItemKind::poof : ItemKind::message;
        built.items.push_back(item);
        if (carded) {
            const HangoutMessage &newest = thread->second.second;
            ChatItem card;
            card.kind = ItemKind::thread;
            card.take(row);
            const bool open = _threadOpen(id);
            // The key carries what the thread line depends on: the reply count, the newest reply
            // and its words, and whether the thread is open. A change in one of them gives a new
            // key, and with it a new row. The index passed is the root's place, as the newest
            // reply comes from _threads.
            built.add(card,
                      QStringLiteral("t:%1:%2:%3:%4:%5")
                          .arg(id)
                          .arg(thread->second.first)
                          .arg(newest.id)
                          .arg(qHash(newest.text))
                          .arg(open ? 1 : 0),
                      id, item.slot);
            cardAbove = true;
        }
    }
    // Notes later than the last message, or the whole lot of them in a space without messages.
    notesUntil(std::nullopt);
    _feedJump();
    _addGoing(built);
    _take(std::move(built));
    // Goes last, since it reads _items, which _take has only now replaced.
    _feedRail();
}

void HangoutChat::_makeRail() {
    // The chat's map over the list's end edge; it moves the list through
    // the scroll area's adapter.
    auto list = std::make_unique<SpaceRailList>(_scroll, _rowsView);
    // The rail owns the adapter after the move below; this raw pointer is a second way to it for
    // _feedRail and Marks, and is good for as long as the rail lives.
    _railList = list.get();
    _marks = std::make_shared<Marks>(this);
    chat_chrome::ChatRailDeps deps;
    deps.haptic = [] { brisomar::haptic(brisomar::HapticKind::selection); };
    QPointer<HangoutChat> self(this);
    deps.reducedMotion = [self] {
        const brisomar::TokensPtr t = self ? brisomar::BrisomarTheme::maybeOf(self.data()) : nullptr;
        return t && t->reducedMotion();
    };
    deps.bevelled = [self] { return self && kit::dialup::isDialup(self); };
    _rail = new chat_chrome::ChatRail(std::move(list), std::move(deps));
}

// Walks the entries from the end and keeps their indices. For day, message, note, message, upload,
// upload at 0 to 5, the rows are 5, 4, 3, 2, 1 and the lead is 2. Since _addGoing appends uploads
// after everything else, they come first here, which is what lets a single count set them apart.
// Headings, thread lines and the welcome card get no mark.
void HangoutChat::_feedRail() {
    // Newest first: the lines still being sent lead, then each message and note.
    std::vector<int> rows;
    int lead = 0;
    for (int i = int(_items.size()) - 1; i >= 0; --i) {
        const ChatItem &item = _items[std::size_t(i)];
        if (item.kind == ItemKind::going) {
            rows.push_back(i);
            ++lead;
        } else if (item.kind == ItemKind::note ||
                   ((item.kind == ItemKind::message || item.kind == ItemKind::poof) && _messageOf(item))) {
            rows.push_back(i);
        }
    }
    rows.shrink_to_fit();
    _railList->setRows(std::move(rows));
    _marks->setLead(lead);
    _rail->setMarks(std::shared_ptr<const chat_chrome::RailMarks>(_marks), lead,
                    QStringLiteral("space:") + _room->channel().room());
}

void HangoutChat::_feedJump() {
    // Others' messages, newest first, read from the room where they lie:
    // the arrow counts those not seen.
    _jump->setIncoming([room = _room](const std::function<bool(const QString &)> &visit) {
        if (!room)
            return;
        const std::vector<HangoutMessage> &all = room->messages();
        const QString me = room->me();
        // Own messages and replies inside threads are passed over, and the walk ends as soon as
        // visit returns false, so the arrow need not go through a long history to count the newest
        // few.
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (!it->thread && !HangoutRoom::samePerson(it->from, me) && !visit(it->id))
                return;
    });
    _jump->scrolled();
    _arrow->setCount(_jump->badge());
    _jumpCheck();
}

void HangoutChat::_showState(bool empty) {
    if (empty) {
        _rail->hide();
        _arrow->hide();
        // An empty list means "No messages yet" only once the room is joined and not lost; until
        // then the messages may simply not have come.
        const bool ready = _room->joined() && !_room->lost();
        static_cast<QLabel *>(_state)->setText(
            stelvane::words::t(ready ? QStringLiteral("No messages yet") : QStringLiteral("Loading messages…")));
        _state->show();
    } else {
        _state->hide();
        _rail->show();
    }
}

void HangoutChat::_addGoing(Entries &entries) {
    // Messages whose files are still going up come after the sent ones,
    // oldest first; each keeps its line while it goes.
    for (const std::shared_ptr<OutgoingMessage> &m : _room->outgoing()) {
        // An upload bound for a thread has no place among the messages outside threads.
        if (m->thread)
            continue;
        ChatItem item;
        item.kind = ItemKind::going;
        entries.add(item, QStringLiteral("going-") + m->id, m->id);
    }
}

// The key decides whether a made row is kept. A message goes by its bare id, so it keeps its row
// wherever it moves in the list; a vanishing one gets a prefix and so another row. The other kinds
// bring the key stored when they were added. A message that no longer resolves gives an empty key.
QString HangoutChat::_keyOf(const ChatItem &item) const {
    if (item.kind == ItemKind::message || item.kind == ItemKind::poof) {
        const HangoutMessage *m = _messageOf(item);
        if (!m)
            return QString();
        return item.kind == ItemKind::poof ? QStringLiteral("p:") + m->id : m->id;
    }
    const Extra *extra = _extraOf(item);
    return extra ? extra->key : QString();
}

// Takes over the new entries, then lets go of rows that no longer fit, and last gives the list its
// new items. The list gets two callbacks that look an entry up by index in _items as it is at the
// time of the call, which is why both check the index and that the chat still exists.
void HangoutChat::_take(Entries entries) {
    _items = std::move(entries.items);
    _extras = std::move(entries.extras);
    // Rows whose entries went, or whose message changed, are let go.
    if (_rowsView->madeCount() > 0) {
        // The set holds the keys of the new entries, so each made row is checked with one lookup.
        // With no row made, as on the first fill, none of this is needed.
        QSet<QString> keys;
        keys.reserve(qsizetype(_items.size()));
        for (const ChatItem &item : _items)
            keys.insert(_keyOf(item));
        for (const QString &key : _rowsView->madeKeys())
            if (!keys.contains(key))
                _rowsView->forget(key);
        _forgetChangedRows();
    }
    QPointer<HangoutChat> self(this);
    const auto valid = [self](int i) { return self && i >= 0 && std::size_t(i) < self->_items.size(); };
    _rowsView->setItems({int(_items.size()),
                         [self, valid](int i) { return valid(i) ? self->_keyOf(self->_items[std::size_t(i)]) : QString(); },
                         [self, valid](int i) -> QWidget * {
                             return valid(i) ? self->_make(self->_items[std::size_t(i)]) : new QWidget;
                         }});
}

// Keys cannot show such a change, as an edited message keeps its id; the comparison of signatures
// does. Vanishing rows are passed over, so a change elsewhere does not start their vanish anew.
void HangoutChat::_forgetChangedRows() {
    // A made row shows its message as it was: one that changed since (its
    // words, edit, reactions or author's name) is made again.
    const PeopleSources people{_s.voice, _s.circles};
    for (const ChatItem &item : _items) {
        if (item.kind != ItemKind::message)
            continue;
        const HangoutMessage *m = _messageOf(item);
        auto *row = m ? qobject_cast<SpaceRow *>(_rowsView->rowOf(m->id)) : nullptr;
        if (!row)
            continue;
        // The run flags are compared too, since a row can change without its message doing so:
        // when the same author writes again, the row above no longer ends the run.
        if (row->startsRun() != item.startsRun || row->endsRun() != item.endsRun ||
            row->signature() != spaceRowSignature(people, _room, *m) + QChar(0x0001) +
                                    spaceShownMark(spaceShownOf(_s, _room, *m)))
            _rowsView->forget(m->id);
    }
}

const HangoutMessage *HangoutChat::_messageOf(const ChatItem &item) const {
    if (!_room)
        return nullptr;
    const std::vector<HangoutMessage> &all = _room->messages();
    // Until the rebuild that follows a change of the room's messages, none.
    if (all.data() != _madeFrom.first || all.size() != _madeFrom.second)
        return nullptr;
    const Extra *extra = _extraOf(item);
    // A thread line's slot leads to its Extra, which holds the root's place; for a message or a
    // vanishing row the slot is the place itself.
    const int at = item.kind == ItemKind::thread ? (extra ? extra->index : -1) : item.slot;
    if ((item.kind == ItemKind::message || item.kind == ItemKind::poof || item.kind == ItemKind::thread) && at >= 0 &&
        std::size_t(at) < all.size())
        return &all[std::size_t(at)];
    return nullptr;
}

// Makes the widget for one entry, when the list asks for it, which may be long after the rebuild.
// What the entry refers to is looked up again here, and where it is gone an empty widget is
// returned, so the list gets a widget on each path.
QWidget *HangoutChat::_make(const ChatItem &item) {
    ChatRow row;
    row.dayAbove = item.dayAbove, row.startsRun = item.startsRun, row.endsRun = item.endsRun;
    if (item.kind == ItemKind::message || item.kind == ItemKind::poof || item.kind == ItemKind::thread) {
        row.message = _messageOf(item);
        if (!row.message)
            return new QWidget;
    }
    const Extra *extra = _extraOf(item);
    switch (item.kind) {
    case ItemKind::day: {
        if (!extra)
            return new QWidget;
        // The heading's words are cut back out of the key by skipping "d:", the id and the colon
        // after it. For "d:n0:Today" the id has 2 characters, so the cut is at 5 and leaves
        // "Today".
        auto *turn = new kit::DayTurn(extra->key.mid(2 + extra->id.size() + 1));
        turn->setObjectName(QStringLiteral("day-") + extra->id);
        return turn;
    }
    case ItemKind::message:
        return _messageRow(row);
    case ItemKind::poof:
        return _poofRow(row);
    case ItemKind::thread: {
        const auto thread = _threads.find(row.message->id);
        if (thread == _threads.end())
            return new QWidget;
        return _threadCard(*row.message, thread->second.first, thread->second.second);
    }
    case ItemKind::note:
        return extra ? _noteRow(_notes[std::size_t(extra->index)]) : new QWidget;
    case ItemKind::going:
        // Found by id and not by place: an upload may have finished and left the room's list since
        // the entry was made.
        for (const std::shared_ptr<OutgoingMessage> &m : _room->outgoing())
            if (extra && m->id == extra->id)
                return new SpaceGoing(_s, _room, m);
        return new QWidget;
    case ItemKind::welcome:
        if (const Circle *circle = _welcomeCircle()) {
            auto *card = new CircleWelcomeCard(*circle, _room->myName());
            card->setObjectName(QStringLiteral("space-welcome"));
            return card;
        }
        return new QWidget;
    }
    return new QWidget;
}

QString HangoutChat::_noteKey(const CircleSystemNote &n) const {
    QString key = QStringLiteral("n:%1:%2:%3").arg(systemNoteWord(n.k), n.i).arg(n.at);
    // A greet line is made again when its wave comes or goes.
    if (_greetSpace && n.k == SystemNoteKind::joined)
        key += mayWave(n) ? QStringLiteral(":wave") : QStringLiteral(":greet");
    return key;
}

QWidget *HangoutChat::_noteRow(const CircleSystemNote &note) {
    if (!_greetSpace || note.k != SystemNoteKind::joined)
        return new CircleSystemLine(note, _s.zoneNow());
    // Stays empty when the user may not wave at this person; the line is then made without a wave
    // to call.
    std::function<void()> waving;
    if (mayWave(note)) {
        QPointer<HangoutChat> self(this);
        waving = [self, note] {
            // After this turn: the wave rebuilds the rows, this line's too.
            if (self)
                QTimer::singleShot(0, self.data(), [self, note] {
                    if (self)
                        self->wave(note);
                });
        };
    }
    auto *line = new CircleGreetLine(note, std::move(waving));
    line->setObjectName(QStringLiteral("greet-") + note.i);
    return line;
}

bool HangoutChat::mayWave(const CircleSystemNote &note) const {
    constexpr qint64 kWaveForMs = 259'200'000; // 3 days
    // The wave is on offer for less than three days after the join (3 × 86,400,000 ms); at exactly
    // three days it is over. A note already answered from here is refused as well.
    if (!_room || _waved.contains(note.i) || _s.nowMs() - note.at >= kWaveForMs)
        return false;
    // Both the space's own rule on writing and the circle's rule on posting must agree, and
    // without circles there is no wave.
    return space_chat_files::spaceMayWrite(_s.circles, *_room, std::nullopt) && _s.circles &&
           _s.circles->mayPostIn(_room->channel(), _room->me());
}

bool HangoutChat::wave(const CircleSystemNote &note) {
    // Asked again although the line was made with a wave, because the click is acted on a turn
    // later and the right, the time or the slow mode may have changed since the line was drawn.
    if (!_room || !mayWave(note) || spaceSlowLeft(_s, *_room) >= 1)
        return false;
    if (!_room->send(circle_welcome::waveWords(note)))
        return false;
    // Noted after the room has taken the message, so a wave that was refused can be tried again.
    // The rebuild then gives the line another key, which brings it back without its wave.
    _waved.insert(note.i);
    _rebuild();
    return true;
}

QWidget *HangoutChat::rowOf(const QString &id) const {
    // A message's row is keyed by its id; while it vanishes, by its mark.
    if (QWidget *row = _rowsView->rowOf(id))
        return row;
    return _poofing.count(id) ? _rowsView->rowOf(QStringLiteral("p:") + id) : nullptr;
}

// The callbacks hold the message by value and the chat weakly, so they do not depend on the room's
// vector staying put. The copy does not go stale under a kept row, as _forgetChangedRows drops the
// row when its message's signature changes.
QWidget *HangoutChat::_messageRow(const ChatRow &row) {
    const HangoutMessage &m = *row.message;
    QPointer<HangoutChat> self(this);
    SpaceRowOptions o;
    o.startsRun = row.startsRun;
    o.endsRun = row.endsRun;
    // Flat lines in a circle's space, bubbles elsewhere.
    o.flat = _room->channel().circle.has_value();
    o.onReply = [self, m] {
        if (self && self->_composer)
            self->_composer->startReply(m);
    };
    // Opens the thread ready to write, unlike the thread line below a message, which opens it for
    // reading.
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
    o.onPerson = [self](const QString &id) {
        if (self)
            self->openPerson(id);
    };
    o.onMention = [self](const Mention &mention) {
        if (self)
            self->openPerson(mention.id);
    };
    o.onWrite = [self](const QString &text) {
        if (self && self->_composer)
            self->_composer->field()->insertPlainText(text);
    };
    auto *made = new SpaceRow(_s, _room, m, std::move(o));
    _followMouse(made);
    return made;
}

QWidget *HangoutChat::_threadCard(const HangoutMessage &root, int replies, const HangoutMessage &newest) {
    conversation::ThreadLineInputs in;
    in.replyCount = replies;
    const PeopleSources people{_s.voice, _s.circles};
    const bool newestMine = newest.from == _room->me();
    in.newestWho = newestMine ? QStringLiteral("You") : _nameOf(people, *_room, newest.from);
    // A reply with no words but with something attached is described by what() in place of an
    // empty line.
    in.newestWords = newest.text.isEmpty() && newest.extras() ? newest.what() : newest.text;
    in.newestAt = inZone(newest.at, _s.zoneNow());
    QPointer<HangoutRoom> room = _room;
    const PictureSources pictures = _s.pictures;
    // The name sent with the reply is used for the face when there is one, else the name worked
    // out above, which is "You" for the user's own.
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
    in.isOpen = _threadOpen(root.id);
    auto *card = new conversation::ThreadLine(std::move(in));
    card->setObjectName(QStringLiteral("thread-line-") + root.id);
    return card;
}

// Brings a message into the middle of the view. A reply opens its thread, as it has no row here;
// if its root is gone it falls through to the toast. A message in the midst of vanishing is still
// found, under its other key.
void HangoutChat::showMessage(const QString &id) {
    // A reply inside a thread shows in its thread.
    const auto findIn = [this](const QString &which) -> const HangoutMessage * {
        if (_room)
            for (const HangoutMessage &m : _room->messages())
                if (m.id == which)
                    return &m;
        return nullptr;
    };
    const HangoutMessage *asked = findIn(id);
    if (asked && asked->thread)
        if (const HangoutMessage *root = findIn(*asked->thread)) {
            const HangoutMessage copy = *root;
            openThread(copy);
            return;
        }
    // The list is asked for the index, not for a widget, so a message far out of view is found
    // even though its row has not been made.
    int at = _rowsView->indexOf(id);
    if (at < 0 && _poofing.count(id))
        at = _rowsView->indexOf(QStringLiteral("p:") + id);
    if (!asked || at < 0) {
        kit::common::toast(this, QStringLiteral("That message isn't here any more"), std::nullopt,
                           brisomar::BrisomarToastTone::danger);
        return;
    }
    // Left on, the next change of the range would carry the view off to the newest message.
    _stickToEnd = false;
    // Its place in the column, into the middle of the view; placed there,
    // the row is made and measured, and its place is known exactly.
    QScrollBar *bar = _scroll->verticalScrollBar();
    const auto centre = [this, bar, i = at] {
        const int top = _rowsView->y() + _rowsView->topOf(i);
        const int tall = _rowsView->topOf(i + 1) - _rowsView->topOf(i);
        // With a row at 2,000 that is 60 tall, in a view of 600, the bar goes to 2,000 + 30 - 300
        // = 1,730, which leaves 270 above the row and as much below.
        bar->setValue(top + tall / 2 - _scroll->viewport()->height() / 2);
    };
    // The first call works from estimated heights and brings the row into being; the second uses
    // what was measured and corrects the place.
    centre();
    centre();
}

// At 639 pixels a thread gets a page of its own, at 640 it stands beside the messages.
conversation::ThreadPlace threadPlaceOf(int windowWidth) {
    return windowWidth < 640 ? conversation::ThreadPlace::page : conversation::ThreadPlace::beside;
}

// The root comes last, so the id with an empty root is a prefix of the ids of this space's
// threads; _threadOpen relies on that order.
QString spaceThreadAsideId(const QString &seed, const QString &root) {
    return QStringLiteral("space:") + seed + u':' + root;
}

conversation::ThreadPlace HangoutChat::_threadPlace() const {
    // Inside the shell its width decides; elsewhere the window's.
    if (_s.sidePane.wide)
        if (const std::optional<bool> wide = _s.sidePane.wide(this))
            return *wide ? conversation::ThreadPlace::aside : conversation::ThreadPlace::page;
    return threadPlaceOf(window()->width());
}

bool HangoutChat::_threadOpen(const QString &root) const {
    if (_room && _s.sidePane.openId) {
        const QString prefix = spaceThreadAsideId(_room->channel().seed, QString());
        const std::optional<QString> aside = _s.sidePane.openId(this);
        // With the prefix "space:s1:" and "space:s1:m7" open in the pane, what remains is "m7",
        // which is compared with the root. A pane that shows something else leaves the question to
        // the thread kept beside.
        if (aside && aside->startsWith(prefix))
            return aside->mid(prefix.size()) == root;
    }
    return _threadRoot && _threadRoot->id == root && _panel;
}

// Tries the places in order: a page of its own when narrow, the shell's side pane when there is
// one, and else a pane beside the messages. If the shell refuses, the thread still opens beside.
// The rebuild at the end marks the thread's line as open.
void HangoutChat::openThread(const HangoutMessage &root, bool write) {
    if (!_room)
        return;
    const conversation::ThreadPlace place = _threadPlace();
    if (place == conversation::ThreadPlace::page) {
        kit::common::push(this, new SpaceThreadScreen(_s, _room, root, write));
        return;
    }
    if (place == conversation::ThreadPlace::aside && _s.sidePane.open) {
        const SpaceServices s = _s;
        QPointer<HangoutRoom> room = _room;
        // The shell calls this when it needs the panel, so it holds copies of what it uses and the
        // room weakly; with the room gone it returns no panel.
        const auto build = [s, room, root, write](std::function<void()> close) -> QWidget * {
            if (!room)
                return nullptr;
            auto *panel = new SpaceThreadPanel(s, room, root, write, std::move(close));
            panel->setObjectName(QStringLiteral("thread-panel"));
            panel->view()->setObjectName(QStringLiteral("thread-") + root.id);
            return panel;
        };
        if (_s.sidePane.open(this, spaceThreadAsideId(_room->channel().seed, root.id), build)) {
            // Kept for the destructor, which uses it to close the pane when this chat goes.
            if (_s.sidePane.closer)
                _closeAside = _s.sidePane.closer(this);
            // The pane stands in for a thread kept beside.
            _threadRoot.reset();
            _dropPane();
            _rebuild();
            return;
        }
    }
    _threadRoot = root;
    _threadWrite = write;
    // Another thread gets a fresh pane: its own scroll position and composer.
    _dropPane();
    // _placeThread does nothing while a pane already stands, so without the drop just above, the
    // earlier thread would stay on screen.
    _placeThread();
    _rebuild();
}

SpaceThreadPanel *HangoutChat::threadPanel() const { return static_cast<SpaceThreadPanel *>(_panel.data()); }

void HangoutChat::closeThread() {
    // Read before the panel goes, since hiding it moves the focus elsewhere. The composer gets the
    // focus back only if it was inside the thread.
    const bool focusBack = _panel && _panel->isAncestorOf(QApplication::focusWidget());
    _threadRoot.reset();
    _placeThread();
    _rebuild();
    if (focusBack && _composer)
        _composer->field()->setFocus(Qt::OtherFocusReason);
}

SpaceDialupRoom *HangoutChat::dialupRoom() const { return _dialup; }

void HangoutChat::_placeListMargins() {
    // The end keeps the lane of the rail, which lies over the list's end
    // edge: the left one right to left (a layout's margins stay put).
    const int lane = int(chat_chrome::rail::kWidth);
    if (layoutDirection() == Qt::RightToLeft)
        _listColumn->setContentsMargins(lane, 8, 12, 8);
    else
        _listColumn->setContentsMargins(12, 8, lane, 8);
}

bool HangoutChat::event(QEvent *e) {
    if (e->type() == QEvent::LayoutDirectionChange && _listColumn)
        _placeListMargins();
    // Once inside the shell: its open thread pane marks the thread line.
    if (e->type() == QEvent::Show && !_followingAside && _s.sidePane.follow) {
        // Show comes more than once in a widget's life, so the flag keeps the chat from following
        // the pane twice. The rebuild waits a turn, as the pane is still changing when it calls.
        _followingAside = true;
        QPointer<HangoutChat> self(this);
        _s.sidePane.follow(this, this, [self] {
            if (self)
                QTimer::singleShot(0, self, [self] {
                    if (self)
                        self->_rebuild();
                });
        });
    }
    const bool handled = QWidget::event(e);
    // The chrome changed: the transcript comes or goes.
    if (kit::isStyleEvent(e) && kit::dialup::isDialup(this) != bool(_dialup))
        _rebuild();
    return handled;
}

// Returns true when the dial-up transcript is in place, and _rebuild then stops. When the look has
// changed back, it drops the transcript and returns false, so that _rebuild goes on to fill the
// list, where _showState brings back the rail or the state line.
bool HangoutChat::_placeDialup() {
    if (!kit::dialup::isDialup(this)) {
        if (_dialup) {
            _dialup->hide();
            _dialup->deleteLater();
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
        hooks.openPerson = [self](const QString &id) {
            if (self)
                self->openPerson(id);
        };
        // No vanish under this chrome: the deletion goes at once.
        hooks.remove = [self](const HangoutMessage &m) {
            if (self)
                self->deleteForEveryone(m);
        };
        _dialup = new SpaceDialupRoom(_s, _room, std::move(hooks));
        // Put in just before the rail, with the same stretch. As the rail and the state line are
        // hidden below, it fills their room above the composer.
        _column->insertWidget(_column->indexOf(_rail), _dialup, 1);
    }
    _rail->hide();
    _state->hide();
    _dialup->show();
    return true;
}

// Both steps wait a turn: the arrow is placed by the scroll area's geometry, which the layout has
// yet to settle, and placing the thread moves _main to another parent, which should not happen in
// the middle of a resize.
void HangoutChat::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    if (_arrow && _arrow->isVisible())
        QTimer::singleShot(0, this, [this] { _placeArrow(); });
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

// Compares whether a thread should stand beside with whether one does, and acts on a difference,
// so it can be called after each resize. _threadRoot is left alone when the window gets too
// narrow, so the thread comes back once the window is wide again.
void HangoutChat::_placeThread() {
    // A thread the shell's side pane refused stays beside in a wide shell too.
    const bool shown = _threadRoot && _room && _threadPlace() != conversation::ThreadPlace::page;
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
    // Used up by the first panel, so one made again after the window was narrowed and widened does
    // not open for writing a second time.
    _threadWrite = false;
    _outer->removeWidget(_main);
    _panel = panel;
    _beside = new conversation::BesideThread(_main, panel);
    _outer->addWidget(_beside);
    _beside->show();
}

// Wraps the services in a maker of chats. Each call copies them into a new chat without a parent,
// which the caller must place or own; without a room it returns null. The bottom value becomes the
// space kept free under the composer.
std::function<QWidget *(HangoutRoom *room, int bottom)> callChatOf(SpaceServices services) {
    return [services = std::move(services)](HangoutRoom *room, int bottom) -> QWidget * {
        return room ? new HangoutChat(services, room, bottom) : nullptr;
    };
}

} // namespace hangout_screen
