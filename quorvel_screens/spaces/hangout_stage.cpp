/*
 * Stacks a space's running call above its chat and keeps both in step with the voice service.
 * Signals from the service, the room, the call and its media lead to _rebuild, which asks _now for
 * the room, the call and the shape to show, moves the signal wires over in _follow, and replaces
 * the pieces only when the key built by _now has changed. The chat is carried across such a change
 * while its room stays the same. The hold on the room is taken at the first showing that finds one
 * and released in the destructor. An open space's floor is drawn with the call's dock laid over it
 * by FloorWithDock, which positions both by hand.
 */
#include "quorvel_screens/spaces/hangout_stage.h"

#include "quorvel_screens/kit/hair_rule.h"
#include "quorvel_screens/kit/kept_focus.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/calls/call_dock.h"
#include "quorvel_screens/calls/call_scope.h"
#include "quorvel_screens/calls/screen_share.h"
#include "quorvel_screens/spaces/hangout_settings.h"
#include "quorvel_screens/spaces/space_chat.h"
#include "quorvel_screens/spaces/space_header_buttons.h"
#include "quorvel_screens/spaces/space_split.h"
#include "quorvel_screens/calls/space_call/call_videos.h"
#include "quorvel_screens/calls/space_call/open_floor.h"
#include "quorvel_screens/spaces/roles/space_members.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/open_space.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QCoro/QCoroTask>

#include <QPainter>
#include <QVBoxLayout>

namespace quorvel::hangout_screen {

namespace lucide = stelvane::icons::lucide;

namespace {

// Space steps 1 to 4 of the design system.
constexpr int kStep1 = 4;
constexpr int kStep2 = 8;
constexpr int kStep3 = 12;
constexpr int kStep4 = 16;

} // namespace

// The height to keep free at the bottom for the pill. With no theme at hand the fallbacks give 44
// + 2 * (8 + 1) + 2 * 16 = 94.
int navPillClearance(QWidget *context) {
    // The ring the pill's buttons are drawn in, its padding and its insets.
    constexpr double ring = 44;
    const brisomar::TokensPtr t = context ? brisomar::BrisomarTheme::maybeOf(context) : nullptr;
    const double step2 = t ? t->space(2) : kStep2, step4 = t ? t->space(4) : kStep4;
    const double hairline = t ? t->len(QStringLiteral("brisomar-hairline")) : 1;
    return qRound(ring + 2 * (step2 + hairline) + 2 * step4);
}

// Takes both widgets as its children, so they are deleted with it. lift is the dock's distance
// from the bottom edge; side is its distance from the leading edge and counts only for
// DockAt::start.
FloorWithDock::FloorWithDock(QWidget *floor, CallDock *dock, DockAt at, int side, int lift, QWidget *parent)
    : QWidget(parent), _floor(floor), _dock(dock), _at(at), _side(side), _lift(lift) {
    setObjectName(QStringLiteral("open-floor-with-dock"));
    _floor->setParent(this);
    _dock->setParent(this);
    // The dock's buttons come and go (pop out, a share): placed anew each time.
    connect(_dock, &CallDock::rebuilt, this, &FloorWithDock::_place);
    _place();
}

void FloorWithDock::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    _place();
}

bool FloorWithDock::event(QEvent *e) {
    // No layout manages the two children, so a changed size hint of the dock arrives here as a
    // LayoutRequest and has to be acted on by hand.
    if (e->type() == QEvent::LayoutDirectionChange || e->type() == QEvent::LayoutRequest)
        _place();
    return QWidget::event(e);
}

void FloorWithDock::_place() {
    _floor->setGeometry(rect());
    // The dock is never made larger than this widget. At 600 wide with a dock of 200 and a side of
    // 12, x is 200 when centred, 12 at the start, and 600 - 12 - 200 = 388 at the start in a
    // right-to-left layout.
    const QSize size = _dock->sizeHint().boundedTo(this->size());
    int x = (width() - size.width()) / 2;
    if (_at == DockAt::start)
        x = layoutDirection() == Qt::RightToLeft ? width() - _side - size.width() : _side;
    _dock->setGeometry(x, height() - _lift - size.height(), size.width(), size.height());
    // The floor fills the whole rectangle, so the dock has to stay on top to be seen and clicked.
    _dock->raise();
}

// The result has no parent yet; the caller's layout takes it over. The callbacks keep guarded
// pointers to the service and the call, because they can run after either is gone: the view maker
// then returns null instead of building on a dead call.
FloorWithDock *openFloorWithDock(const SpaceServices &s, VoiceSession *call, double bottomInset,
                                 std::optional<double> secondInset, FloorWithDock::DockAt at, int side, int lift) {
    const QPointer<Voice> voice = s.voice;
    const QPointer<VoiceSession> live(call);
    const open_floor::FloorServices faces{s.pictures, s.phone};
    auto *floor = new OpenSpaceFloor(
        voice ? voice->openSpaces() : nullptr, call,
        [voice, live, faces, bottomInset, secondInset](OpenSpace *at) -> QWidget * {
            if (!live)
                return nullptr;
            return new open_floor::OpenSpaceView(voice, live, at, bottomInset, secondInset, faces);
        },
        bottomInset);
    auto *dock = new CallDock(voice, live, [live](QWidget *context) {
        auto sharing = toggleScreenShare(context, live);
        Q_UNUSED(sharing);
    });
    dock->setObjectName(QStringLiteral("open-floor-dock"));
    return new FloorWithDock(floor, dock, at, side, lift);
}

HangoutStage::HangoutStage(SpaceServices services, VoiceChannel channel, QWidget *parent)
    : QWidget(parent), _s(std::move(services)), _channel(std::move(channel)) {
    setObjectName(QStringLiteral("stage-") + _channel.room());
    setWindowTitle(_channel.name);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("stage-body"));
    _body = new QVBoxLayout(body);
    _body->setContentsMargins(0, 0, 0, 0);
    _body->setSpacing(0);
    brisomar::QuorvelPageOptions o;
    o.heading = QStringLiteral("Chat");
    o.showBack = false;
    o.body = body;
    // The buttons must exist before the first _rebuild, since _showActions uses _members without a
    // null check.
    _makeActions(o.trailing);
    outer->addWidget(new brisomar::QuorvelPage(std::move(o)));
    if (_s.voice) {
        connect(_s.voice, &Voice::changed, this, &HangoutStage::_rebuild);
        connect(_s.voice, &Voice::callChanged, this, &HangoutStage::_rebuild);
        if (_s.voice->openSpaces())
            connect(_s.voice->openSpaces(), &OpenSpaces::changed, this, &HangoutStage::_rebuild);
    }
    _rebuild();
}

HangoutStage::~HangoutStage() {
    // The pieces go after this body and may notify on their way: unheard.
    if (_s.voice) {
        disconnect(_s.voice, nullptr, this, nullptr);
        if (_s.voice->openSpaces())
            disconnect(_s.voice->openSpaces(), nullptr, this, nullptr);
    }
    for (const QMetaObject::Connection &c : _roomWires + _callWires)
        disconnect(c);
    // Released after the wires are cut, so a room that closes on this cannot call back into a
    // half-destroyed stage. Without _held there is no hold of this stage's own to give back.
    if (_held && _s.voice)
        _s.voice->release(_channel);
}

// The stage's own room comes first; if it was never set or has been destroyed, the service is
// asked for the one it has now.
HangoutRoom *HangoutStage::room() const {
    if (_room)
        return _room;
    return _s.voice ? _s.voice->hangoutFor(_channel) : nullptr;
}

void HangoutStage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_held || !_s.voice)
        return;
    // Without a relay route nothing is held, so nothing is given back when
    // this goes (that would take another screen's hold); a later showing
    // asks again.
    if (!_s.voice->hangoutFor(_channel))
        return;
    // Set before the wait, not after it, so that a second show event in the meantime does not take
    // a second hold.
    _held = true;
    // The arguments live in the coroutine while it waits, and self is checked afterwards because
    // the stage may have been destroyed by then.
    auto hold = [](QPointer<HangoutStage> self, QPointer<Voice> voice, VoiceChannel channel) -> QCoro::Task<void> {
        HangoutRoom *room = co_await voice->hold(channel);
        if (!self)
            co_return;
        self->_room = room;
        self->_rebuild();
    };
    hold(QPointer<HangoutStage>(this), _s.voice, _channel);
}

HangoutStage::Now HangoutStage::_now() const {
    Now now;
    now.room = room();
    VoiceSession *live = _s.voice ? _s.voice->liveCall() : nullptr;
    // The live call may belong to another space; it counts here only when its room id matches this
    // one.
    if (live && live->channel.room() == _channel.room())
        now.call = live;
    const bool videos = now.call && CallVideos::any(*now.call);
    // An open space keeps the floor even when there are videos, which then go into a strip below
    // it.
    if (now.call && now.call->channel.kind.id() == SpaceKind::Open)
        now.shape = Shape::floor;
    else if (videos)
        now.shape = Shape::videos;
    // The videos flag is in the key on its own because a floor call keeps its shape when the first
    // camera starts, yet the strip has to appear.
    now.key = QStringLiteral("%1|%2|%3|%4").arg(quintptr(now.room)).arg(quintptr(now.call)).arg(int(now.shape)).arg(videos);
    return now;
}

// Connects to the room and the call only when they differ from the ones already heard. Connecting
// on each rebuild would pile up wires, and one signal would then run _rebuild several times.
void HangoutStage::_follow(HangoutRoom *r, VoiceSession *call) {
    if (r != _roomHeard.data()) {
        for (const QMetaObject::Connection &c : _roomWires)
            disconnect(c);
        _roomWires.clear();
        _roomHeard = r;
        if (r)
            _roomWires << connect(r, &HangoutRoom::changed, this, &HangoutStage::_rebuild);
    }
    if (call == _callHeard.data())
        return;
    for (const QMetaObject::Connection &c : _callWires)
        disconnect(c);
    _callWires.clear();
    _callHeard = call;
    if (!call)
        return;
    _callWires << connect(call, &VoiceSession::changed, this, &HangoutStage::_rebuild);
    // The videos come and go with the media's streams.
    if (stelvane::voice::RtcMedia *media = call->media) {
        _callWires << connect(media, &stelvane::voice::RtcMedia::remoteViewsChanged, this, &HangoutStage::_rebuild);
        _callWires << connect(media, &stelvane::voice::RtcMedia::ownCameraChanged, this, &HangoutStage::_rebuild);
        _callWires << connect(media, &stelvane::voice::RtcMedia::ownScreenChanged, this, &HangoutStage::_rebuild);
    }
}

void HangoutStage::_rebuild() {
    const Now now = _now();
    // The first room found is kept, so later calls of room() return it for as long as it lives.
    if (now.room && !_room)
        _room = now.room;
    _follow(now.room, now.call);
    // Done before the early return: the user's rights can change while the key stays the same, and
    // the buttons must still follow.
    _showActions(now.room);
    if (now.key == _shown)
        return;
    _shown = now.key;
    _shapeNow = now.shape;
    // The chat outlives the pieces around it while its room stays.
    const bool chatKept = _chat && now.room && _chat->room() == now.room;
    QPointer<HangoutChat> chat = _chat;
    // Its focus stays too (the field the user writes in).
    QPointer<QWidget> focused = chatKept ? kit::focusInside(chat) : nullptr;
    // Taken out of the body first, or the loop below would delete the chat along with the other
    // pieces.
    if (chat)
        chat->setParent(nullptr);
    while (QLayoutItem *item = _body->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            // Deleted later, since the signal that led here may have come from one of these
            // pieces.
            w->deleteLater();
        }
        delete item;
    }
    // The chat has no parent now, and _place is about to overwrite _chat, so one that is not kept
    // has to be deleted here or it would leak.
    if (!chatKept && chat)
        delete chat;
    _place(now, chatKept);
    // Taking the chat out of its parent drops the keyboard focus, so it is given back once the
    // chat stands in its new place.
    kit::focusBack(focused);
}

void HangoutStage::_place(const Now &now, bool chatKept) {
    if (!chatKept)
        _chat = now.room ? new HangoutChat(_s, now.room, 0) : nullptr;
    QWidget *chat = _chat.data();
    if (!chat) {
        chat = new QWidget;
        chat->setObjectName(QStringLiteral("stage-no-chat"));
    }
    switch (now.shape) {
    case Shape::floor:
        // The floor takes three parts of the height and the chat two; the
        // videos' strip between them is 200 high while there are any.
        _body->addWidget(_floorBody(now.call), 3);
        if (CallVideos::any(*now.call)) {
            _body->addWidget(new kit::HairRule);
            // With 8 above and 8 below, a strip of 200 leaves 184 for the videos.
            QWidget *strip = _videos(now.call, kStep2, kStep2);
            strip->setFixedHeight(CallVideos::floorStripHeight);
            _body->addWidget(strip);
        }
        _body->addWidget(new kit::HairRule);
        _body->addWidget(chat, 2);
        break;
    case Shape::videos:
        _body->addWidget(_videosBody(now.call), 1);
        _body->addWidget(new kit::HairRule);
        _body->addWidget(chat, 1);
        break;
    case Shape::chat:
        _body->addWidget(chat, 1);
        break;
    }
    // A widget that changes parent is hidden by Qt, so a kept chat would stay invisible without
    // this.
    chat->show();
}

QWidget *HangoutStage::_videos(VoiceSession *call, int above, int below) {
    // Only looks for the call objects around this stage; when there are none, the videos are made
    // without a pin.
    const CallObjects *calls = CallScope::peek(this);
    auto *pad = new QWidget;
    pad->setObjectName(QStringLiteral("stage-videos"));
    auto *column = new QVBoxLayout(pad);
    column->setContentsMargins(kStep4, above, kStep4, below);
    column->addWidget(new CallVideos(_s.voice, call, calls ? calls->pin : nullptr));
    return pad;
}

QWidget *HangoutStage::_floorBody(VoiceSession *call) {
    // With the fallback sizes the bottom inset is 12 + 94 = 106. The dock sits 12 from the leading
    // edge and 12 from the bottom.
    return openFloorWithDock(_s, call, kStep3 + navPillClearance(this), double(kStep3), FloorWithDock::DockAt::start,
                             kStep3, kStep3);
}

QWidget *HangoutStage::_videosBody(VoiceSession *call) { return _videos(call, kStep1, kStep2); }

// Runs once, from the constructor; afterwards _showActions only shows or hides what was made here.
// The order in trailing is the order in the bar.
void HangoutStage::_makeActions(QList<QWidget *> &trailing) {
    // An own space: Members first and Space settings last; a circle's space:
    // Members last. No plug-ins' actions here.
    const bool own = !_channel.circle.has_value();
    auto *members = headerButton(lucide::users, QStringLiteral("Members"), QStringLiteral("space-members"));
    connect(members, &QAbstractButton::clicked, this, [this] {
        // The room is looked up at the click, not when the button is made, as it may come or
        // change later.
        if (HangoutRoom *r = room())
            showSpaceMembers(this, _s, r);
    });
    _members = members;
    if (own)
        trailing << members;
    const PeopleButtons people = peopleButtons(this, _s, _channel);
    for (QWidget *w : {people.invite, people.texted})
        if (w)
            trailing << w;
    _invite = people.invite;
    _texted = people.texted;
    if (!own)
        trailing << members;
    if (own) {
        auto *settings = headerButton(lucide::shieldCheck, QStringLiteral("Space settings"), QStringLiteral("space-settings"));
        // The settings page is given the channel, not the room, and takes a hold of its own.
        connect(settings, &QAbstractButton::clicked, this,
                [this] { kit::common::push(this, new HangoutSettingsScreen(_s, _channel)); });
        _settings = settings;
        trailing << settings;
    }
}

void HangoutStage::_showActions(HangoutRoom *r) {
    _members->setVisible(r != nullptr);
    if (_invite) {
        const bool circleAllows = !_channel.circle || (_s.circles && _s.circles->allows(_channel, CirclePerm::invite));
        // Without a room the room's own rule is passed over, so an own space still shows the
        // button. A circle's space also needs the circle's permission, and hides it when there is
        // no circles service to ask.
        _invite->setVisible((!r || r->can(Perm::invite)) && circleAllows);
    }
    if (_settings)
        _settings->setVisible(r != nullptr);
}

} // namespace quorvel::hangout_screen
