/*
 * Draws a space as a dial-up style chat room: a transcript of messages, arrivals and departures on
 * paper, with the people beside it or in a strip above. Changes from the room or the voice service
 * run through _roomChanged, which updates the presence log and then rebuilds; a change in the
 * circles goes straight to _rebuild. A rebuild merges messages, presence lines and notes by time
 * into keyed entries, hands them to the recycled rows through _take, and ends in _place, which
 * lays out the panel and the frame. Rows are made later from those entries, so _entries, _timeline
 * and _going must stay in step with each other. The free functions near the top hold the rules for
 * merging, naming and sizing and touch no widgets.
 */
#include "quorvel_screens/spaces/space_dialup.h"

#include "quorvel_screens/spaces/plugin_note_card.h"

#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/haptics/haptics.h"
#include "stelvane_base/words.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/conversation/pieces/message_line.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/conversation_frame.h"
#include "quorvel_screens/kit/dialup.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/recycled_rows.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/spaces/pinned_bar.h"
#include "quorvel_screens/spaces/poll_card.h"
#include "quorvel_screens/spaces/space_chat.h"
#include "quorvel_screens/spaces/space_chat_files.h"
#include "quorvel_screens/space_kit/space_people.h"
#include "quorvel_screens/spaces/space_row.h"
#include "quorvel_screens/spaces/space_text.h"
#include "quorvel_screens/spaces/space_plugins.h"
#include "quorvel_screens/spaces/space_report.h"
#include "quorvel_screens/chat_chrome/message_snooze.h"
#include "quorvel_screens/chat_helpers/snoozed.h"
#include "quorvel_screens/files/chat_files.h"
#include "quorvel_screens/message_text/stickers.h"
#include "quorvel_messaging/spaces/space_files.h"
#include "quorvel_screens/calls/space_call/dialup_people.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/circles/welcome.h"
#include "quorvel_screens/circles/circle_welcome.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_voice/rtc/levels_value.h"
#include "stelvane_voice/rtc/rtc_media.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel::hangout_screen {

namespace lucide = stelvane::icons::lucide;

namespace dialup_room {

// Compares who is here now with the set kept from the last call and logs the difference. Closing
// the room drops that set, so the next open look becomes a new baseline and writes no lines for
// the people it finds. The first-run flag is used up even when the first call finds the room
// closed.
void Presence::update(bool open, const QSet<QString> &now, qint64 at) {
    const bool first = firstRun;
    firstRun = false;
    if (!open) {
        present.reset();
        return;
    }
    // An empty very first look leaves the set unset, so the second look becomes the baseline
    // whatever it holds. Without this wait, everyone already in the room would be logged as having
    // just entered once the room reports them.
    if (!present) {
        // The people already there write no lines; an empty first look
        // waits for the room to tell who is here.
        if (!(first && now.isEmpty()))
            present = now;
        return;
    }
    // With a and b kept and b and c here now, c goes into came and a into left, giving two lines
    // with the same time, the arrival first.
    QStringList came, left;
    for (const QString &id : now)
        if (!present->contains(id))
            came << id;
    for (const QString &id : *present)
        if (!now.contains(id))
            left << id;
    // A QSet iterates in no fixed order, so the ids are sorted to give simultaneous arrivals and
    // departures a steady order.
    came.sort();
    left.sort();
    for (const QString &id : came)
        lines.push_back({at, true, id});
    for (const QString &id : left)
        lines.push_back({at, false, id});
    // Drops the oldest lines from the front once the log is over its limit. The size check also
    // keeps the iterator arithmetic from reaching back before the beginning.
    if (lines.size() > size_t(mostPresenceLines))
        lines.erase(lines.begin(), lines.end() - mostPresenceLines);
    present = now;
}

// Builds the list of people, oneself first. In a call space only those in the call are listed, and
// oneself only when in it; elsewhere everyone present is listed and the last field marks who is in
// the call. For example, with x present but not flagged, and x also in inCall, the result is You
// and then x with voice on. A missing nameOf leaves the id as the name.
std::vector<DialupPerson> people(const PeopleFacts &f) {
    auto name = [&](const QString &id) { return f.nameOf ? f.nameOf(id) : id; };
    std::vector<DialupPerson> out;
    if (f.callSpace) {
        if (f.inThisCall)
            out.push_back({f.me, true, QStringLiteral("You"), true});
        // No check for oneself is made here, so inCall must come without one's own id; peopleNow
        // gets it from inCallOf, which takes it out.
        for (const QString &id : f.inCall)
            out.push_back({id, false, name(id), true});
        return out;
    }
    out.push_back({f.me, true, QStringLiteral("You"), f.inThisCall});
    for (const auto &[id, inCall] : f.present)
        if (id != f.me)
            out.push_back({id, false, name(id), inCall || f.inCall.contains(id)});
    return out;
}

// Shows at most four rows of 44 plus 8 for margins: no people give 8, two give 96, and nine give
// 184, the same as four. A negative count is treated as zero.
int peopleBoxHeight(int people) { return 44 * std::min(std::max(people, 0), 4) + 8; }

bool sidePanel(int width) { return width >= sidePanelFrom; }

QString presenceWords(const QString &name, bool came) {
    return conversation::message_line::lineName(name) +
           (came ? QStringLiteral(" has entered the room.") : QStringLiteral(" has left the room."));
}

QStringList headLines(const QString &spaceName) {
    return {QStringLiteral("*** You are in \"") + spaceName + QStringLiteral("\". ***"),
            QStringLiteral("Messages here are sealed end to end.")};
}

// A joining note gets the welcome wording; the other kinds use their own line with a full stop
// added.
QString noteWords(const CircleSystemNote &note) {
    return note.k == SystemNoteKind::joined ? circle_welcome::greetWords(note) : note.line() + QLatin1Char('.');
}

// Collects the circle's notes that belong in this channel. Greetings go only into the one space
// the circle's manifest names for them, so a join isn't repeated in each of its spaces. A blended
// channel adds its blend notes after them; the order doesn't matter here because records sorts by
// time.
std::vector<CircleSystemNote> transcriptNotes(Circles *circles, const VoiceChannel &channel) {
    std::vector<CircleSystemNote> out;
    if (!circles)
        return out;
    if (const Circle *circle = circles->circleOf(channel))
        if (CircleWelcome::greetSpace(circle->manifest) == channel.seed)
            out = circles->greetingsIn(*circle);
    if (channel.blended)
        if (const CircleBlends *blends = circles->blends())
            for (const CircleSystemNote &n : blends->notesIn(channel.seed))
                out.push_back(n);
    return out;
}

// Merges the three sources into one time-ordered list. Each message record points into the
// timeline passed in, so that vector must outlive the result and must not be changed meanwhile;
// presence lines and notes are copied into their records.
std::vector<Record> records(const std::vector<HangoutMessage> &timeline, const std::vector<PresenceLine> &lines,
                            const QTimeZone &zone, const std::vector<CircleSystemNote> &notes) {
    std::vector<Record> out;
    out.reserve(timeline.size() + lines.size() + notes.size());
    for (const HangoutMessage &m : timeline) {
        Record r;
        r.at = m.at;
        r.message = &m;
        out.push_back(r);
    }
    for (const PresenceLine &l : lines) {
        Record r;
        r.at = l.at;
        r.presence = l;
        out.push_back(r);
    }
    for (const CircleSystemNote &n : notes) {
        Record r;
        r.at = n.at;
        r.note = n;
        out.push_back(r);
    }
    // The sort is stable, so records with the same time keep the order they were added in:
    // messages, then presence lines, then notes.
    std::stable_sort(out.begin(), out.end(), [](const Record &a, const Record &b) { return a.at < b.at; });
    for (size_t i = 0; i < out.size(); ++i) {
        Record &r = out[i];
        // The first record gets a day heading, and so does each one that falls on another day than
        // the record before it. The day is judged in the given zone, so the same times can split
        // differently in another zone.
        r.dayAbove = i == 0 || !sameDay(out[i - 1].at, r.at, zone);
        if (!r.message)
            continue;
        const Record *newer = i + 1 < out.size() ? &out[i + 1] : nullptr;
        // A run ends at the last record, at another sender, at a change of day, or at a presence
        // line or note. If one person writes at 10:00 and 10:01, someone enters at 10:02 and the
        // first person writes at 10:03, the messages of 10:01 and 10:03 end runs and the one of
        // 10:00 does not.
        r.lastOfRun = !newer || !newer->message || newer->message->from != r.message->from ||
                      !sameDay(r.at, newer->at, zone);
    }
    return out;
}

// Joins the marks that apply, so the last message of a run that was edited reads "10:04 · edited",
// while an unedited one from the middle of a run gives an empty string. _messageLine sets no
// status for an empty result.
QString metaLine(const QString &time, bool lastOfRun, bool edited, bool held) {
    QStringList parts;
    if (lastOfRun)
        parts << time;
    if (edited)
        parts << QStringLiteral("edited");
    if (held)
        parts << stelvane::words::t(QStringLiteral("held for review"));
    return parts.join(QStringLiteral(" · "));
}

} // namespace dialup_room

namespace {

using namespace dialup_room;

QDateTime inZone(qint64 ms, const QTimeZone &zone) { return QDateTime::fromMSecsSinceEpoch(ms, zone); }

// The theme lookup wants a non-const widget, hence the cast. Without a theme the result is a
// default set of colours, so a caller that can't use an unset colour has to check it, as HostText
// does.
brisomar::DialupColors colorsOf(const QWidget *w) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    return t ? brisomar::DialupColors::of(*t) : brisomar::DialupColors{};
}

// A line the app writes into the transcript, in the paper's quiet ink.
class HostText : public SpaceText {
public:
    explicit HostText(const QString &text) : SpaceText(text, QStringLiteral("sm"), QStringLiteral("app-ink-3")) {
        setObjectName(QStringLiteral("host-line"));
        setWordWrap(true);
        setContentsMargins(4, 2, 4, 2);
    }

protected:
    // Falls back to the base class's ink when the dial-up ink isn't a valid colour.
    QColor inkNow() const override {
        const brisomar::DialupColors c = colorsOf(this);
        return c.ink3.isValid() ? c.ink3 : SpaceText::inkNow();
    }
};

// A message line that opens the menu on a secondary click.
class MenuLine : public QWidget {
public:
    // Adding the child to the layout makes this widget its parent, so the line is deleted together
    // with its box. Cards added to the same column later are owned in the same way.
    MenuLine(QWidget *child, std::function<void()> onMenu) : _child(child), _onMenu(std::move(onMenu)) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        column->addWidget(child);
    }
    // The cast relies on the constructor having installed a QVBoxLayout; giving this widget
    // another kind of layout would break it.
    QVBoxLayout *column() const { return static_cast<QVBoxLayout *>(layout()); }

protected:
    // Qt passes a context menu event up to the parent when a child ignores it, so a click on a
    // card in the column can arrive here as well. Accepting the event stops it from travelling
    // further up.
    void contextMenuEvent(QContextMenuEvent *e) override {
        if (_onMenu)
            _onMenu();
        e->accept();
    }

private:
    QWidget *_child;
    std::function<void()> _onMenu;
};

// The transcript's paper inside its sunken frame.
class Paper : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::DialupColors c = colorsOf(this);
        QPainter p(this);
        p.fillRect(rect(), c.paper);
    }
};

} // namespace

// Builds the rows, the scroll area and the frame before anything is connected, because the closing
// call to _roomChanged already fills the rows and sets the frame's geometry.
SpaceDialupRoom::SpaceDialupRoom(SpaceServices services, HangoutRoom *room, DialupHooks hooks, QWidget *parent)
    : QWidget(parent), _s(std::move(services)), _room(room), _hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("dialup-room"));
    _list = new Paper;
    _listColumn = new QVBoxLayout(_list);
    _listColumn->setContentsMargins(4, 4, 4, 4);
    _listColumn->setSpacing(0);
    _rows = new kit::RecycledRows;
    _rows->setObjectName(QStringLiteral("dialup-lines"));
    _rows->setRules(false);
    _rows->setHoldsView(true);
    _rows->setStartsAtEnd(true);
    _rows->setEstimate(22);
    _rows->setOverscan(320);
    _rows->setKeepMost(240);
    _listColumn->addWidget(_rows);
    _listColumn->addStretch(1);
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("dialup-transcript"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidget(_list);
    // The retro transcript frame: 6 at the sides and 4 above and below on the
    // chrome, the lines in a sunken well under the "parchment" tokens.
    _frame = new kit::ConversationFrame(_scroll, false, this);
    _frame->setObjectName(QStringLiteral("dialup-transcript-frame"));
    // Remembers whether the reader is at the bottom, with 4 pixels of slack. At a maximum of 1000,
    // a position of 997 counts as the bottom and 900 does not.
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int v) { _stick = v >= _scroll->verticalScrollBar()->maximum() - 4; });
    // When the content grows, the range changes while the position stays put, so _stick still
    // holds the answer from before the growth. A reader at the bottom is moved to the new end, and
    // one who has scrolled up is left alone.
    connect(_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        if (_stick)
            _scroll->verticalScrollBar()->setValue(max);
    });
    if (_room)
        connect(_room, &HangoutRoom::changed, this, &SpaceDialupRoom::_roomChanged);
    if (_s.voice)
        connect(_s.voice, &Voice::changed, this, &SpaceDialupRoom::_roomChanged);
    // A circle's notes (joins, a blend's comings and goings) come through it.
    if (_s.circles)
        connect(_s.circles, &Circles::changed, this, &SpaceDialupRoom::_rebuild);
    _roomChanged();
}

// For these two kinds, being here means being in the call: the people list and the presence lines
// both follow the call instead of the room.
bool callSpaceOf(const VoiceChannel &space) {
    return space.kind.id() == SpaceKind::Voice || space.kind.id() == SpaceKind::Open;
}

namespace {

// Joins two sources, the voice service's list for this channel and the people the room itself
// marks as in the call, and the set drops duplicates between them.
QSet<QString> inCallOf(const SpaceServices &s, const HangoutRoom &room) {
    QSet<QString> out;
    if (s.voice)
        for (const QString &id : s.voice->inChannel(room.channel()))
            out.insert(id);
    for (const HangoutPerson &p : room.people())
        if (p.inCall)
            out.insert(p.id);
    // One's own entry may stand under the room's id, the voice service's id or the plain word
    // "me", so all three are removed. One left behind would show up as a second person beside
    // "You" and write presence lines about oneself.
    out.remove(room.me());
    if (s.voice)
        if (const auto me = s.voice->me())
            out.remove(*me);
    out.remove(QStringLiteral("me"));
    return out;
}

} // namespace

// Gathers the facts that people() needs from the room and the voice service. With no room the list
// is empty.
std::vector<DialupPerson> SpaceDialupRoom::peopleNow() const {
    if (!_room)
        return {};
    PeopleFacts f;
    f.callSpace = callSpaceOf(_room->channel());
    // A live call counts as this one only when its channel has the same room, so a call going on
    // in another space doesn't mark one as being in the call here.
    VoiceSession *live = _s.voice ? _s.voice->liveCall() : nullptr;
    f.inThisCall = live && live->channel.room() == _room->channel().room();
    f.me = _room->me();
    QStringList inCall = inCallOf(_s, *_room).values();
    // The ids come out of a QSet in no fixed order. Sorting keeps the list steady, and with it the
    // key by which _place decides whether to remake the panel.
    inCall.sort();
    f.inCall = inCall;
    for (const HangoutPerson &p : _room->people())
        if (p.id != f.me)
            f.present.emplace_back(p.id, p.inCall);
    const PeopleSources sources{_s.voice, _s.circles};
    QPointer<HangoutRoom> room = _room;
    f.nameOf = [sources, room](const QString &id) { return room ? _nameOf(sources, *room, id) : id; };
    return people(f);
}

// Feeds the presence log and then rebuilds. The log has to come first, because _addMessages reads
// its lines during the rebuild. Both branches leave oneself out, so one's own coming and going
// writes no line.
void SpaceDialupRoom::_roomChanged() {
    if (_room) {
        QSet<QString> now;
        if (callSpaceOf(_room->channel()))
            now = inCallOf(_s, *_room);
        else
            for (const HangoutPerson &p : _room->people())
                if (p.id != _room->me())
                    now.insert(p.id);
        _presence.update(_room->isOpen(), now, _s.nowMs());
    }
    _rebuild();
}

void SpaceDialupRoom::setPeopleOpen(bool open) {
    if (_peopleOpen == open)
        return;
    _peopleOpen = open;
    _peopleKey.clear();
    _place();
}

namespace {

std::vector<space_design::HerePerson> hereOf(const std::vector<DialupPerson> &list) {
    std::vector<space_design::HerePerson> out;
    out.reserve(list.size());
    for (const DialupPerson &p : list)
        out.push_back({p.id, p.me, p.name, p.voice});
    return out;
}

} // namespace

// Gives the level source only while the live call is in this room and already has media, and null
// otherwise. The pointer belongs to that call's media.
stelvane::voice::LevelsValue *SpaceDialupRoom::_levels() const {
    VoiceSession *live = _s.voice ? _s.voice->liveCall() : nullptr;
    if (!_room || !live || live->channel.room() != _room->channel().room() || !live->media)
        return nullptr;
    return &live->media->levels();
}

// Returns a list without a parent; _place adopts it either as the side panel or as the box under
// the strip. The callback holds a guarded pointer, so a tap after the room view has gone does
// nothing.
QWidget *SpaceDialupRoom::_peopleList(bool withTitle) {
    QPointer<SpaceDialupRoom> self(this);
    return new space_design::DialupPeople(
        hereOf(peopleNow()), withTitle,
        [self](const space_design::HerePerson &p) {
            if (self && self->_hooks.openPerson)
                self->_hooks.openPerson(p.id);
        },
        _levels());
}

// Works in two steps: the people widgets are remade only when their key has changed, while the
// geometry is set on every call, since a resize usually leaves the key as it was.
void SpaceDialupRoom::_place() {
    const bool wide = sidePanel(width());
    const std::vector<DialupPerson> list = peopleNow();
    QStringList ids;
    for (const DialupPerson &p : list)
        ids << p.id + (p.voice ? QStringLiteral("+") : QString()) + p.name;
    // The key records the layout, whether the list is open, whether there are levels, and each
    // person's id, voice mark and name. A wide view with the list closed, no levels and only Ann,
    // id a, in voice gives "1|0|0|a+Ann". The names are filled in last, so a percent sign in one
    // isn't taken for a placeholder.
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(wide).arg(_peopleOpen).arg(_levels() != nullptr).arg(ids.join(QLatin1Char(',')));
    if (key != _peopleKey) {
        _peopleKey = key;
        for (QWidget *w : {_people, _strip, _box})
            if (w) {
                // Deletion waits for the event loop because this can run from within the strip's
                // own tap callback, through setPeopleOpen. Hiding at once keeps the old widgets
                // from showing over the new ones until then.
                w->hide();
                w->deleteLater();
            }
        _people = _strip = _box = nullptr;
        if (wide) {
            _people = _peopleList(true);
            _people->setParent(this);
            _people->show();
        } else {
            QPointer<SpaceDialupRoom> self(this);
            _strip = new space_design::DialupPeopleStrip(hereOf(list), _peopleOpen, [self] {
                if (self)
                    self->setPeopleOpen(!self->_peopleOpen);
            });
            _strip->setParent(this);
            // The strip's size hint is read further down in this same call, so its style has to be
            // applied before that.
            _strip->ensurePolished();
            _strip->show();
            if (_peopleOpen) {
                _box = _peopleList(false);
                _box->setObjectName(QStringLiteral("dialup-people-box"));
                _box->setParent(this);
                _box->show();
            }
        }
    }
    _wide = wide;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (wide) {
        // The transcript fills; the panel stands at the end, 4 above and
        // below and 6 from the edge. The frame keeps its own margins.
        const int panelX = rtl ? 6 : width() - sidePanelWidth - 6;
        // The panel exists here because the key includes the wide flag: entering the wide layout
        // changes the key and makes one. The strip is certain to exist in the narrow layout for
        // the same reason.
        _people->setGeometry(panelX, 4, sidePanelWidth, height() - 8);
        const int listX = rtl ? sidePanelWidth + 6 : 0;
        // In a view 800 wide, a panel of 180 would stand at 614 with the frame filling 0 to 614.
        // Right to left, the panel would stand at 6 and the frame would run from 186 to 800.
        _frame->setGeometry(listX, 0, width() - sidePanelWidth - 6, height());
        return;
    }
    int y = 0;
    const int strip = _strip->sizeHint().height();
    _strip->setGeometry(0, y, width(), strip);
    y += strip;
    if (_box) {
        // The list's rows and margins, inside the sunken panel's two rings.
        const int h = peopleBoxHeight(int(list.size())) + 2 * int(std::lround(2 * brisomar::bevel::ringOf(devicePixelRatioF())));
        _box->setGeometry(6, y, width() - 12, h);
        y += h + 2;
    }
    _frame->setGeometry(0, y, width(), height() - y);
}

void SpaceDialupRoom::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    _place();
}

// The base class handles the event first, so the style and direction are already up to date when
// this code reads them.
bool SpaceDialupRoom::event(QEvent *e) {
    const bool handled = QWidget::event(e);
    if (e->type() == QEvent::LayoutDirectionChange)
        _place();
    // The names' colours are the palette's: a new palette draws the lines anew.
    if (kit::isStyleEvent(e)) {
        const brisomar::DialupColors c = colorsOf(this);
        // Three sampled colours stand for the whole palette, so style events that leave them alone
        // cause no rebuild. The key is also part of each message entry's key, which is how a new
        // palette gets the message lines made again.
        const QString key = c.paper.name() + c.nameMine.name() + c.nameFor(QStringLiteral("a")).name();
        if (key != _paletteKey) {
            _paletteKey = key;
            _rebuild();
        }
    }
    return handled;
}

void SpaceDialupRoom::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), colorsOf(this).chrome);
}

// Makes the full row for one message: the line itself, then any cards, sticker and files below it
// in the same column. The record must hold a message.
QWidget *SpaceDialupRoom::_messageLine(const Record &r, const QDateTime &now) {
    const HangoutMessage &m = *r.message;
    const bool own = _room && m.from == _room->me();
    const brisomar::DialupColors c = colorsOf(this);
    conversation::MessageLineFields f;
    // The name is "You" for one's own messages, otherwise the name carried by the message, then
    // the voice service's name for the sender, and "Someone" when there is no voice service to
    // ask.
    f.name = own ? QStringLiteral("You")
                 : (!m.name.isEmpty() ? m.name : (_s.voice ? _s.voice->nameOf(m.from) : QStringLiteral("Someone")));
    f.nameColor = own ? c.nameMine : c.nameFor(m.from);
    f.mine = own;
    const QString author = f.name;
    // A plug-in's card or a poll stands for the words.
    auto found = plugin_note_card::pluginCardOf(_s.plugins, m, own, author);
    f.text = m.poll || found ? QString() : m.text;
    // The mentions in the words, in the look's ink; a tap opens the person.
    if (!f.text.isEmpty()) {
        for (const Mention &mention : Mention::checked(m.mentions, f.text))
            f.mentions.push_back({mention.start, mention.length, mention.id});
        QTextCharFormat mentioned;
        mentioned.setForeground(c.ink);
        mentioned.setFontWeight(QFont::DemiBold);
        f.mentionFormat = mentioned;
    }
    bool held = false;
    // Only one's own messages are looked up among the held ones, so the mark doesn't appear on
    // other people's lines.
    if (_room && own)
        for (const QString &id : _room->ownHeld())
            held = held || id == m.id;
    const QString meta = metaLine(kit::common::messageWhen(inZone(m.at, _s.zoneNow()), now), r.lastOfRun,
                                  m.edited.has_value(), held);
    if (!meta.isEmpty())
        f.status = meta;
    QPointer<SpaceDialupRoom> self(this);
    // The callbacks need a copy of their own: _addMessages replaces _timeline on each rebuild, and
    // a row can outlive that because rows with unchanged keys are kept. A reference into the old
    // timeline would dangle by the time the menu opens.
    const HangoutMessage kept = m;
    f.onMention = [self](const QString &id, const QString &) {
        if (self && self->_hooks.openPerson)
            self->_hooks.openPerson(id);
    };
    f.onName = [self, from = m.from] {
        if (self && self->_hooks.openPerson)
            self->_hooks.openPerson(from);
    };
    f.onMenu = [self, kept](QRect) {
        if (self)
            self->menu(kept);
    };
    f.links = spaceLinkWays(_s, this);
    auto *line = new conversation::MessageLine(std::move(f));
    line->setObjectName(QStringLiteral("line-") + m.id);
    // The menu opens from two places with the same message, from the line through onMenu and from
    // the box around it, which also covers the cards and files below the words.
    auto *box = new MenuLine(line, [self, kept] {
        if (self)
            self->menu(kept);
    });
    box->setObjectName(QStringLiteral("dialup-") + m.id);
    // The extras under the words: a plug-in's card in the look's ground and ink.
    if (found) {
        auto *card = new PluginChatCardView(found->card, found->plugin, 320, c.paper, c.ink);
        box->column()->addWidget(card, 0, Qt::AlignLeading);
    }
    if (m.poll && _room) {
        auto *poll = new PollCard(_room, m);
        poll->setWidthLimit(320);
        box->column()->addWidget(poll, 0, Qt::AlignLeading);
    }
    // A poll gets no such cards even when it carries text, since its words aren't shown.
    if (!m.poll && _room && _s.notionCards && !m.text.isEmpty())
        for (QWidget *notion : _s.notionCards(_room->channel(), m.text, 320))
            box->column()->addWidget(notion, 0, Qt::AlignLeading);
    for (QWidget *card : messageCardsUnder(_s, m, 320, c.paper, c.ink))
        box->column()->addWidget(card, 0, Qt::AlignLeading);
    // The sticker, and the files to open or save, in the look's colours.
    if (m.sticker && _s.stickers) {
        auto *sticker = new SpaceSticker(*_s.stickers, *m.sticker, 120);
        sticker->setObjectName(QStringLiteral("dialup-sticker"));
        box->column()->addWidget(sticker, 0, Qt::AlignLeading);
    }
    if (!m.files.empty() && _room) {
        ChatFilesServices files;
        if (_s.files)
            if (const auto store = _s.files())
                files.store = store.get();
        files.space = filesChannelOf(_room->channel());
        files.open = _s.openFile;
        auto *shown = new SpaceChatFiles(files, m.files, m.voice, own, 280, c.paper, c.ink, c.bevelShadow);
        shown->setObjectName(QStringLiteral("dialup-files"));
        box->column()->addWidget(shown, 0, Qt::AlignLeading);
    }
    return box;
}

// Rebuilds the whole entry list in reading order: the head lines, the merged transcript, then the
// messages still being sent. This is cheap for unchanged lines, because _take lets rows with the
// same key stand.
void SpaceDialupRoom::_rebuild() {
    std::vector<Entry> entries;
    if (_room) {
        // The head stands first, however far back one reads.
        int n = 0;
        // The key contains the words as well as the position, so renaming the space makes a new
        // first line and lets the old one go.
        for (const QString &line : headLines(_room->channel().name))
            entries.push_back({Entry::Kind::host, QStringLiteral("h:%1:").arg(n++) + line, line});
        _addMessages(entries);
        // Messages whose files are still going up: made anew each time.
        ++_goingTurn;
        // Only widgets that were never placed in a row are deleted here. One that _make has put
        // into a box has a parent, and goes when that box goes.
        for (const QPointer<QWidget> &w : std::as_const(_going))
            if (w && !w->parent())
                w->deleteLater();
        _going.clear();
        for (QWidget *going : spaceOutgoingRows(_s, _room)) {
            going->setMaximumWidth(280);
            Entry e{Entry::Kind::going, QStringLiteral("o:%1:%2").arg(_goingTurn).arg(_going.size())};
            e.index = int(_going.size());
            _going << going;
            entries.push_back(std::move(e));
        }
    }
    _take(std::move(entries));
    // Clearing the key has the people widgets remade on each rebuild. The key tells only whether
    // there is a level source, not which one, so a list still tied to an earlier call's levels
    // could otherwise stay.
    _peopleKey.clear();
    _place();
}

// Needs a room, which _rebuild has checked. It turns the merged records into entries and makes no
// widgets.
void SpaceDialupRoom::_addMessages(std::vector<Entry> &entries) {
    const QTimeZone zone = _s.zoneNow();
    const QDateTime now = inZone(_s.nowMs(), zone);
    // The timeline is kept in a member because the records below point into it and the message
    // entries keep indexes into it, which _make uses later when a row is needed.
    _timeline = _room->timeline();
    const PeopleSources sources{_s.voice, _s.circles};
    // Keeps neighbouring fields of a key apart; without it "ab" with "c" and "a" with "bc" would
    // give the same key.
    const QChar sep(0x0001);
    for (const Record &r : records(_timeline, _presence.lines, zone, transcriptNotes(_s.circles.data(), _room->channel()))) {
        if (r.dayAbove) {
            const QString words =
                QStringLiteral("*** ") + kit::common::dayHeading(inZone(r.at, zone), now) + QStringLiteral(" ***");
            // The words are part of the key, so when the heading for a day changes its wording as
            // time passes, the line is made anew.
            entries.push_back({Entry::Kind::host, QStringLiteral("d:%1:").arg(r.at) + words, words});
        }
        if (r.presence) {
            const QString words = presenceWords(_nameOf(sources, *_room, r.presence->id), r.presence->came);
            entries.push_back({Entry::Kind::host, QStringLiteral("p:%1:%2:").arg(r.presence->id).arg(r.at) + words,
                               words});
            continue;
        }
        if (r.note) {
            const QString words = noteWords(*r.note);
            entries.push_back({Entry::Kind::host,
                               QStringLiteral("n:%1:%2:%3:").arg(systemNoteWord(r.note->k), r.note->i).arg(r.at) + words,
                               words});
            continue;
        }
        const HangoutMessage &m = *r.message;
        // The key carries all the line shows: its words, name, time and marks.
        Entry e{Entry::Kind::message};
        // The record's pointer leads into _timeline, so subtracting the start of its data gives
        // the index.
        e.index = int(r.message - _timeline.data());
        e.lastOfRun = r.lastOfRun;
        // A kept row isn't refreshed, so whatever _messageLine shows that can change has to be
        // reflected here. When the same person writes again within a run, for instance, the
        // earlier message goes from e to -, gets a new key, and is made again without its time.
        e.key = QStringLiteral("m:") + m.id + sep + _paletteKey + sep + (r.lastOfRun ? u'e' : u'-') + sep +
                kit::common::messageWhen(inZone(m.at, zone), now) + sep + spaceRowSignature(sources, _room, m) +
                sep + (std::find(_room->ownHeld().begin(), _room->ownHeld().end(), m.id) != _room->ownHeld().end() ? u'h' : u'-');
        entries.push_back(std::move(e));
    }
}

// Swaps in a new entry list. The comparison reads the old _entries, so it has to be done before
// they are replaced, and it is skipped when no rows have been made.
void SpaceDialupRoom::_take(std::vector<Entry> entries) {
    // Lines whose entries went are let go; the rest are found again by key.
    if (_rows->madeCount() > 0) {
        QSet<QString> keys;
        keys.reserve(int(entries.size()));
        for (const Entry &e : entries)
            keys.insert(e.key);
        for (const Entry &e : _entries)
            if (!keys.contains(e.key))
                _rows->forget(e.key);
    }
    _entries = std::move(entries);
    QPointer<SpaceDialupRoom> self(this);
    // Both callbacks read _entries by index at the time they are called, so the new list must
    // already be in place here.
    _rows->setItems({int(_entries.size()),
                     [self](int i) { return self ? self->_entries[std::size_t(i)].key : QString(); },
                     [self](int i) -> QWidget * { return self ? self->_make(self->_entries[std::size_t(i)]) : nullptr; }});
}

// Makes the widget for one entry on demand. An entry whose message or sending widget can't be
// found gets an empty widget rather than null.
QWidget *SpaceDialupRoom::_make(const Entry &e) {
    switch (e.kind) {
    case Entry::Kind::host:
        return new HostText(e.words);
    case Entry::Kind::message: {
        if (e.index < 0 || std::size_t(e.index) >= _timeline.size())
            return new QWidget;
        // The record is put together again from the entry, since the merged records aren't kept.
        // Of its fields, _messageLine reads only the message and the end-of-run mark.
        Record r;
        r.message = &_timeline[std::size_t(e.index)];
        r.at = r.message->at;
        r.lastOfRun = e.lastOfRun;
        return _messageLine(r, inZone(_s.nowMs(), _s.zoneNow()));
    }
    case Entry::Kind::going:
        // The guarded pointer turns null if the sending widget has been deleted since the rebuild.
        if (e.index < _going.size() && _going[e.index]) {
            auto *box = new QWidget;
            auto *row = new QHBoxLayout(box);
            row->setContentsMargins(0, 0, 0, 0);
            row->addStretch(1);
            // Adding the widget to this layout gives it a parent, which is what _rebuild checks
            // before deleting leftovers. The stretch before it pushes it to the trailing side.
            row->addWidget(_going[e.index]);
            return box;
        }
        return new QWidget;
    }
    return new QWidget;
}

// Returns the transcript as text, in order. Messages still being sent are left out, and a message
// row without a message line in it adds nothing.
QStringList SpaceDialupRoom::lines() const {
    QStringList out;
    auto *self = const_cast<SpaceDialupRoom *>(this);
    for (const Entry &e : _entries) {
        if (e.kind == Entry::Kind::host) {
            out << e.words;
            continue;
        }
        if (e.kind != Entry::Kind::message)
            continue;
        // A line not made yet is made aside to be read.
        QWidget *row = _rows->rowOf(e.key);
        // Holds a row made just for reading and deletes it at the end of this pass, so it doesn't
        // become one of the shown rows. Rows that already exist are only borrowed.
        std::unique_ptr<QWidget> aside;
        if (!row) {
            aside.reset(self->_make(e));
            row = aside.get();
        }
        if (auto *line = row->findChild<conversation::MessageLine *>())
            out << line->shownText();
    }
    return out;
}

// Decides which choices a message offers and in what order. An action that depends on a hook is
// offered only when that hook is set. The menu picks each icon and action by comparing these exact
// words, so a label has to be changed in both places.
QStringList SpaceDialupRoom::menuEntries(const HangoutMessage &m) const {
    QStringList out;
    if (!_room)
        return out;
    if (_room->mayWrite() && _hooks.reply)
        out << QStringLiteral("Reply");
    if (!m.thread && _hooks.thread)
        out << QStringLiteral("Reply in thread");
    if (_room->canEdit(m) && _hooks.edit)
        out << QStringLiteral("Edit");
    if (!m.text.isEmpty())
        out << QStringLiteral("Copy");
    // The label depends on whether this very message is the pinned one. Messages inside a thread
    // can't be pinned from here.
    if (_room->canManage() && !m.thread)
        out << (pinnedId(*_room) == m.id ? QStringLiteral("Unpin") : QStringLiteral("Pin to top"));
    if (_s.sendReport && !HangoutRoom::samePerson(m.from, _room->me()))
        out << QStringLiteral("Report");
    if (_room->canDelete(m) && _hooks.remove)
        out << QStringLiteral("Delete for everyone");
    return out;
}

// Turns the labels into choices with icons and actions, then puts the snooze and plug-in choices
// among them. The actions hold their own copy of the message and a guarded pointer to this view,
// and check the hook again, because they run later, when the sheet is tapped.
void SpaceDialupRoom::menu(const HangoutMessage &m) {
    if (!_room)
        return;
    brisomar::haptic(brisomar::HapticKind::medium);
    QPointer<SpaceDialupRoom> self(this);
    QList<kit::Choice> choices;
    for (const QString &entry : menuEntries(m)) {
        kit::Choice c;
        c.label = entry;
        if (entry == u"Reply") {
            c.icon = lucide::reply;
            c.action = [self, m] {
                if (self && self->_hooks.reply)
                    self->_hooks.reply(m);
            };
        } else if (entry == u"Reply in thread") {
            c.icon = lucide::messageSquare;
            c.action = [self, m] {
                if (self && self->_hooks.thread)
                    self->_hooks.thread(m);
            };
        } else if (entry == u"Edit") {
            c.icon = lucide::pencil;
            c.action = [self, m] {
                if (self && self->_hooks.edit)
                    self->_hooks.edit(m);
            };
        } else if (entry == u"Copy") {
            c.icon = lucide::copy;
            c.action = [text = m.text] { QApplication::clipboard()->setText(text); };
        } else if (entry == u"Pin to top" || entry == u"Unpin") {
            c.icon = entry == u"Unpin" ? lucide::pinOff : lucide::pin;
            c.action = [room = _room, id = entry == u"Unpin" ? QString() : m.id] {
                if (!room)
                    return;
                auto pinning = room->setPin(id);
                Q_UNUSED(pinning);
            };
        } else if (entry == u"Report") {
            c.icon = lucide::flag;
            // The action gets its own copy of the services, so it doesn't have to read them from
            // this view when it runs.
            const auto services = std::make_shared<SpaceServices>(_s);
            c.action = [self, services, room = _room, m] {
                if (self && room)
                    report_sheet::reportSpaceMessage(self, *services, room, m);
            };
        } else {
            // This last branch takes whatever label is left, which is now "Delete for everyone". A
            // new label in menuEntries needs a branch of its own above, or it would get the delete
            // action.
            c.icon = lucide::trash;
            c.danger = true;
            c.action = [self, m] {
                if (self && self->_hooks.remove)
                    self->_hooks.remove(m);
            };
        }
        choices << c;
    }
    // Snoozing and the plug-ins' choices (translation among them) come
    // after the pin, before reporting and deleting.
    QList<kit::Choice> more;
    if (_s.snoozed) {
        // Uses the services' clock when one is set and the system clock otherwise.
        const std::function<qint64()> now = _s.now;
        chat_chrome::MessageSnooze deps{*_s.snoozed, [now] {
                                            return now ? QDateTime::fromMSecsSinceEpoch(now())
                                                       : QDateTime::currentDateTime();
                                        }};
        // A message without words is described by what() instead, so the snoozed entry still has
        // something to show.
        more << chat_chrome::snoozeMessageChoice(this, deps, Snoozed::space(_room->channel().room()), m.id,
                                                _room->channel().name, m.text.isEmpty() ? m.what() : m.text);
    }
    const bool mine = HangoutRoom::samePerson(m.from, _room->me());
    for (const SpacePluginChoice &p : spacePluginChoices(_s.plugins, _s.pluginStore, this, m, mine, {}))
        more << kit::Choice{p.label, lucide::puzzle, p.run, p.danger};
    // Steps back over the report and delete choices at the end. With Reply, Copy, Pin to top,
    // Report and Delete for everyone, the tail goes from 5 to 3, and two extra choices land at 3
    // and 4, before Report. With neither at the end, the extras are simply appended.
    qsizetype tail = choices.size();
    while (tail > 0 && (choices[tail - 1].label == u"Report" || choices[tail - 1].label == u"Delete for everyone"))
        --tail;
    for (qsizetype i = 0; i < more.size(); ++i)
        choices.insert(tail + i, more[i]);
    kit::common::showChoices(this, choices);
}

} // namespace quorvel::hangout_screen
