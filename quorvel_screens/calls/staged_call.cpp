/*
 * Decides who fills the large picture of a call, and keeps a view's stage and share banner in step
 * with that choice. A pin belongs to one call and wins over a shared screen; without a usable pin,
 * a shared screen is staged unless its sharer was dismissed. Changes in the call, voice, media or
 * pin ask the staged view for a deferred rebuild, which works out stage and banner afresh and lays
 * them out with the child. Taps on either change the pin, the dismissal or the call's own share,
 * and so lead back to that rebuild.
 */
#include "quorvel_screens/calls/staged_call.h"

#include "quorvel_screens/calls/call_scope.h"
#include "quorvel_screens/calls/screen_stage.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QTimer>
#include <QPainter>

#include <cmath>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;
using brisomar::words::t;

namespace {

const QColor kShareBlue(0x2f, 0x6f, 0xde);

// The result points into the call's own member list, so use it at once and don't keep it past a
// change of members. An unknown id gives null after a full scan.
const VoiceMember *stagedMember(const VoiceSession &call, const QString &id)
{
    for (const auto &[person, member] : call.members)
        if (person == id)
            return &member;
    return nullptr;
}

stelvane::voice::RtcMedia *stagedMedia(const Voice *voice) { return voice ? voice->media() : nullptr; }

// Without a voice or its media there is no stream, and callers stage the person anyway with an
// empty one.
stelvane::voice::gst::StreamRef remoteStream(const Voice *voice, const QString &id)
{
    stelvane::voice::RtcMedia *media = stagedMedia(voice);
    return media ? media->remoteViews().value(id) : nullptr;
}

// The banner's sizes from the look's scale (its default steps without one).
double bannerSpace(const QWidget *w, int step)
{
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    return t ? t->space(step) : 4.0 * step;
}

QFont bannerFont(const QWidget *w, const QString &size, QFont::Weight weight)
{
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    const double px = t ? t->fontSize(size) : (size == u"xs" ? 12.0 : 13.0);
    QFont f = w->font();
    // The pixel size follows the text scale and is rounded, never below 8: 13 at a scale of 1.3 is
    // 16.9, so 17.
    f.setPixelSize(std::max(8, int(std::lround(px * stelvane::view::textScaleAt(w)))));
    f.setWeight(weight);
    return f;
}

} // namespace

// ---- The pin ----

std::optional<QString> CallPin::inCall(const VoiceSession *call) const
{
    // The call is compared as well as the person, so a pin made in one call doesn't carry over
    // into the next.
    if (_who && call && _who->call == call)
        return _who->id;
    return std::nullopt;
}

std::optional<CallPin::Who> CallPin::toggle(VoiceSession *call, const QString &id)
{
    // Pinning the same person in the same call again unpins; anyone else replaces the old pin, so
    // there is at most one. The signal goes out after the change, so listeners read the new state.
    if (_who && _who->call == call && _who->id == id)
        _who.reset();
    else
        _who = Who{call, id};
    Q_EMIT changed();
    return _who;
}

void CallPin::clear()
{
    _who.reset();
    Q_EMIT changed();
}

bool CallPin::canPin(const VoiceSession &call, const QString &id)
{
    // The user has no separate video flag here: camera or screen will do. These are the same
    // conditions stagedIn tests, so a pin whose video has since stopped stays set but is passed
    // over there.
    if (id == u"me")
        return call.video || call.screen;
    const VoiceMember *m = stagedMember(call, id);
    return m && m->video;
}

// ---- Who is on stage ----

std::optional<Sharer> sharerIn(const Voice *voice, const VoiceSession &call)
{
    // With several people sharing, the first in the member list's order counts. Without a voice
    // the bare id stands in for the name.
    for (const auto &[id, member] : call.members)
        if (member.screen)
            return Sharer{id, voice ? voice->nameOf(id) : id, remoteStream(voice, id)};
    return std::nullopt;
}

std::optional<StagedPerson> stagedIn(const Voice *voice, const VoiceSession &call, const CallPin *pin,
                                     const std::optional<QString> &dismissed)
{
    const std::optional<QString> pinned = pin ? pin->inCall(&call) : std::nullopt;
    // Pins are tried first. One that can't be shown now, such as a person whose video went off,
    // falls through to the shared screen below instead of leaving the stage empty.
    if (pinned && *pinned == u"me" && (call.video || call.screen)) {
        StagedPerson p;
        p.id = QStringLiteral("me");
        p.name = QStringLiteral("You");
        p.pinned = true;
        p.screen = call.screen;
        // The user's own camera is shown as in a mirror; a screen is not, since its text would
        // read backwards.
        p.mirror = !p.screen;
        // The user's screen goes before the camera when both are running.
        if (stelvane::voice::RtcMedia *media = stagedMedia(voice))
            p.stream = media->screenStream() ? media->screenStream() : media->camStream();
        return p;
    }
    if (pinned && *pinned != u"me")
        if (const VoiceMember *m = stagedMember(call, *pinned); m && m->video) {
            StagedPerson p;
            p.id = *pinned;
            p.name = voice ? voice->nameOf(*pinned) : *pinned;
            p.pinned = true;
            p.screen = m->screen;
            p.stream = remoteStream(voice, *pinned);
            return p;
        }
    // An unset dismissal is unequal to every id, so the sharer is then staged. Dismissing counts
    // only here: a pinned person is staged even if dismissed earlier.
    if (const std::optional<Sharer> sharer = sharerIn(voice, call); sharer && sharer->id != dismissed) {
        StagedPerson p;
        p.id = sharer->id;
        p.name = sharer->name;
        p.screen = true;
        p.stream = sharer->stream;
        return p;
    }
    return std::nullopt;
}

void leaveStage(CallPin *pin, const VoiceSession &call, const QString &id, bool pinned, const std::function<void(const QString &)> &onLeave)
{
    // Clearing the pin isn't enough for someone who shares a screen, since stagedIn would stage
    // them again as the sharer. So onLeave is also told of them, to be noted as dismissed; a
    // person with only a camera on needs no such note.
    if (pinned && pin)
        pin->clear();
    if (id == u"me")
        return;
    if (const VoiceMember *m = stagedMember(call, id); m && m->screen && onLeave)
        onLeave(id);
}

bool bannerShows(const VoiceSession &call, bool stagedUnpinned)
{
    // The user's own share always keeps its banner, as that carries the Stop button. Otherwise a
    // sharer already staged without a pin needs none, while one who was dismissed or displaced by
    // a pin is offered through View.
    if (call.screen)
        return true;
    if (stagedUnpinned)
        return false;
    for (const auto &[id, member] : call.members)
        if (member.screen)
            return true;
    return false;
}

// ---- The banner ----

ScreenShareBanner::ScreenShareBanner(QPointer<Voice> voice, QPointer<VoiceSession> call, std::function<void()> onView, QWidget *parent)
    : QWidget(parent), _voice(std::move(voice)), _call(std::move(call)), _onView(std::move(onView))
{
    setObjectName(QStringLiteral("screen-share-banner"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rebuild();
}

QString ScreenShareBanner::text() const { return _text; }

// Builds text and button from the call as it is now. Empty text means nothing to show: the height
// is then 0 and nothing is painted. The user's own share goes before anyone else's.
void ScreenShareBanner::rebuild()
{
    delete _button;
    _button = nullptr;
    _text.clear();
    if (!_call)
        return;
    const bool mine = _call->screen;
    const std::optional<Sharer> sharer = sharerIn(_voice, *_call);
    if (!mine && !sharer)
        return;
    _text = mine ? (_call->screenSound ? t(QStringLiteral("You're sharing your screen and its sound")) : t(QStringLiteral("You're sharing your screen")))
                 : sharer->name + t(QStringLiteral(" is sharing their screen"));
    const QString word = t(mine ? QStringLiteral("Stop") : QStringLiteral("View"));
    auto *b = new brisomar::BrisomarPressable(this);
    b->setObjectName(mine ? QStringLiteral("banner-stop") : QStringLiteral("banner-view"));
    b->setSemanticLabel(t(mine ? QStringLiteral("Stop sharing") : QStringLiteral("View their screen")));
    b->setAccessibleName(b->semanticLabel());
    b->setHaptic(brisomar::HapticKind::light);
    QPointer<VoiceSession> call = _call;
    std::function<void()> view = _onView;
    // The tap holds copies and a guarded call pointer, not the banner itself, so it doesn't depend
    // on the banner's members and does nothing once the call is gone.
    b->setOnTap([mine, call, view] {
        if (mine) {
            if (call) {
                auto t = call->setScreen(false);
                Q_UNUSED(t);
            }
        } else if (view) {
            view();
        }
    });
    const QFont font = bannerFont(this, QStringLiteral("xs"), QFont::Bold);
    // The size is fixed here because heightForWidth, resizeEvent and paintEvent all reserve room
    // by the button's width.
    b->setFixedSize(QFontMetrics(font).horizontalAdvance(word) + 24, QFontMetrics(font).height() + 10);
    b->setPainter([word, font](QPainter &p, const QRectF &box, const brisomar::PressState &state) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(state.focused ? QPen(QColor(Qt::black), 2) : Qt::NoPen);
        p.setBrush(state.pressed ? QColor(221, 221, 221) : QColor(Qt::white));
        // Drawing one pixel inside leaves room for the focus ring's 2 pixel pen. The radius is
        // half the inset height: a box 28 high gives a pill 26 high with radius 13.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), box.height() / 2 - 1, box.height() / 2 - 1);
        p.setFont(font);
        p.setPen(kShareBlue);
        p.drawText(box, Qt::AlignCenter, word);
    });
    _button = b;
    b->show();
    updateGeometry();
    update();
}

// Its margin: space-3 at the sides, space-1 above and below.
QRect ScreenShareBanner::card() const
{
    const int side = int(std::lround(bannerSpace(this, 3))), edge = int(std::lround(bannerSpace(this, 1)));
    return rect().adjusted(side, edge, -side, -edge);
}

int ScreenShareBanner::heightForWidth(int width) const
{
    if (_text.isEmpty())
        return 0;
    const QFont font = bannerFont(this, QStringLiteral("sm"), QFont::DemiBold);
    const QFontMetrics fm(font);
    const double s1 = bannerSpace(this, 1), s2 = bannerSpace(this, 2), s3 = bannerSpace(this, 3);
    // Taken off are both margins and both paddings (4 times space-3), the 16 pixel icon, and gaps
    // of 10. At 360 wide with default steps and a 50 wide button: 360 - 48 - 26 - 60 = 226. This
    // must match the text box in paintEvent; the floor of 40 keeps the division below valid on
    // narrow widths.
    const int textWidth = std::max(40, int(width - 4 * s3 - 16 - 10 - (_button ? _button->width() + 10 : 0)));
    // A text 300 wide in 226 gives 1.33, so two lines; longer texts stay at two, as paintEvent
    // cuts them.
    const int lines = std::min(2, int(std::ceil(double(fm.horizontalAdvance(_text)) / textWidth)));
    const int inner = std::max(fm.height() * std::max(1, lines), _button ? _button->height() : 0);
    return inner + int(std::lround(2 * s2 + 2 * s1));
}

QSize ScreenShareBanner::sizeHint() const { return QSize(360, heightForWidth(360)); }

void ScreenShareBanner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_button) {
        const QRect c = card();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const int pad = int(std::lround(bannerSpace(this, 3)));
        // QRect's right edge is the last pixel inside, hence the + 1: with the card from 12 to
        // 347, a pad of 12 and a button 50 wide, x is 286 and 12 pixels stay free after it.
        const int x = rtl ? c.left() + pad : c.right() - pad - _button->width() + 1;
        _button->move(x, c.center().y() - _button->height() / 2);
    }
}

void ScreenShareBanner::paintEvent(QPaintEvent *)
{
    if (_text.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect c = card();
    p.setPen(Qt::NoPen);
    p.setBrush(kShareBlue);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    const double radius = t ? t->radius(QStringLiteral("lg")) : 12;
    p.drawRoundedRect(QRectF(c), radius, radius);
    // Its padding: space-3 at the sides, space-2 above and below.
    const int pad = int(std::lround(bannerSpace(this, 3))), edge = int(std::lround(bannerSpace(this, 2)));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QPointF iconAt(rtl ? c.right() - pad - 8 : c.left() + pad + 8, c.center().y());
    const auto plan = brisomar::planAppIcon(lucide::screenShare, Qt::white, 2, false, brisomar::pixelLookAt(this), false);
    p.save();
    p.translate(iconAt - QPointF(8, 8));
    plan.painter.paint(p, QSizeF(16, 16));
    p.restore();
    const int buttonRoom = _button ? _button->width() + 10 : 0;
    QRect text = c.adjusted(pad + 16 + 10, edge, -pad - buttonRoom, -edge);
    if (rtl)
        text = c.adjusted(pad + buttonRoom, edge, -(pad + 16 + 10), -edge);
    const QFont font = bannerFont(this, QStringLiteral("sm"), QFont::DemiBold);
    p.setFont(font);
    p.setPen(Qt::white);
    // A name as plain text, in at most two lines.
    const QFontMetrics fm(font);
    QString shown = _text;
    // The cut is two average characters short of two full lines, because wrapping at words leaves
    // some of the first line unused.
    if (fm.horizontalAdvance(shown) > text.width() * 2)
        shown = fm.elidedText(shown, Qt::ElideRight, text.width() * 2 - fm.averageCharWidth() * 2);
    // A painter does not turn with the reading direction: the start side by hand.
    p.drawText(text, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextWordWrap, shown);
}

// ---- The staged call ----

StagedCall::StagedCall(QPointer<Voice> voice, QPointer<VoiceSession> call, QWidget *child, StageBuilder builder,
                       QPointer<ScreenSound> sound, QWidget *parent)
    : QWidget(parent), _voice(std::move(voice)), _call(std::move(call)), _child(child), _builder(std::move(builder)), _sound(std::move(sound))
{
    setObjectName(QStringLiteral("staged-call"));
    // The child must not be null; it becomes this view's own and is laid out by place().
    _child->setParent(this);
    if (_call)
        connect(_call, &VoiceSession::changed, this, &StagedCall::rebuildSoon);
    if (_voice) {
        connect(_voice, &Voice::callChanged, this, &StagedCall::rebuildSoon);
        if (stelvane::voice::RtcMedia *media = _voice->media()) {
            connect(media, &stelvane::voice::RtcMedia::remoteViewsChanged, this, &StagedCall::rebuildSoon);
            connect(media, &stelvane::voice::RtcMedia::ownCameraChanged, this, &StagedCall::rebuildSoon);
            connect(media, &stelvane::voice::RtcMedia::ownScreenChanged, this, &StagedCall::rebuildSoon);
        }
    }
    // This first pass runs without the client's pin, which showEvent looks up later.
    rebuild();
}

void StagedCall::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The lookup and its connection are made once; showing the view again must not connect the pin
    // a second time. A sound handed to the constructor is kept over the one found here.
    if (_placed)
        return;
    _placed = true;
    // The client's pin and shared screens' sound are found once the view
    // stands in its tree.
    if (const CallObjects *objects = CallScope::peek(this)) {
        if (objects->pin) {
            _pin = objects->pin;
            connect(_pin, &CallPin::changed, this, &StagedCall::rebuildSoon);
        }
        if (!_sound)
            _sound = objects->screenSound;
    }
    rebuild();
}

// Many signals in one turn of the event loop become one rebuild. The delay also matters for taps:
// a rebuild replaces the stage's callbacks and the banner, which must not happen while one of them
// is still running.
void StagedCall::rebuildSoon()
{
    if (_posted)
        return;
    _posted = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before rebuilding, so a change during the rebuild can ask for another pass.
        _posted = false;
        rebuild();
    });
}

void StagedCall::rebuild()
{
    if (!_call) {
        delete _stage;
        delete _banner;
        place();
        return;
    }
    // A dismissal lasts until nobody shares. Someone who stops and later shares again is then
    // staged anew.
    if (_dismissed && !sharerIn(_voice, *_call))
        _dismissed.reset();
    const std::optional<StagedPerson> staged = stagedIn(_voice, *_call, _pin, _dismissed);
    const bool stagedUnpinned = staged && !staged->pinned;
    QPointer<StagedCall> self = this;
    if (staged) {
        StageInputs in;
        in.name = staged->name;
        // For the user's own picture, who stays unset.
        if (staged->id != u"me")
            in.who = staged->id;
        in.stream = staged->stream;
        in.screen = staged->screen;
        in.mirror = staged->mirror;
        in.pinned = staged->pinned;
        in.sound = _sound;
        const QString id = staged->id;
        const bool pinned = staged->pinned;
        in.onBack = [self, id, pinned] {
            if (!self || !self->_call)
                return;
            // Clearing the pin signals at once, but the rebuild waits, so the dismissal is already
            // noted when stagedIn runs again.
            leaveStage(self->_pin, *self->_call, id, pinned, [self](const QString &left) {
                if (!self)
                    return;
                self->_dismissed = left;
                self->rebuildSoon();
            });
            self->rebuildSoon();
        };
        in.onPin = [self, id] {
            if (self && self->_pin && self->_call)
                self->_pin->toggle(self->_call, id);
        };
        // An existing stage gets new inputs instead of being replaced, so the widget lasts as long
        // as somebody is staged, even when the person changes.
        if (_stage) {
            _stage->setInputs(std::move(in));
        } else {
            _stage = new ScreenStage(std::move(in), this);
            _stage->show();
        }
        // The builder is offered the stage on every pass; a non-null answer means the child has
        // taken it in and places it itself.
        _inside = _builder && _builder(this, _stage) != nullptr;
        if (!_inside) {
            if (_stage->parentWidget() != this)
                _stage->setParent(this);
            // Qt hides a widget when its parent is set, so it has to be shown again.
            _stage->show();
        }
    } else if (_stage) {
        // The builder is told to let go before the stage is deleted. The stage is checked again
        // after that call.
        if (_inside && _builder)
            _builder(this, nullptr);
        _inside = false;
        if (_stage) {
            _stage->hide();
            _stage->deleteLater();
            _stage = nullptr;
        }
    }
    const bool banner = bannerShows(*_call, stagedUnpinned);
    if (banner) {
        if (_banner) {
            _banner->hide();
            _banner->deleteLater();
        }
        // The banner is made new on each pass, so its text and button fit the present sharer. View
        // drops both pin and dismissal, either of which could keep the shared screen off the
        // stage.
        _banner = new ScreenShareBanner(_voice, _call, [self] {
            if (!self)
                return;
            if (self->_pin)
                self->_pin->clear();
            self->_dismissed.reset();
            self->rebuildSoon();
        }, this);
        _banner->show();
    } else if (_banner) {
        _banner->hide();
        _banner->deleteLater();
        _banner = nullptr;
    }
    place();
}

void StagedCall::place()
{
    int top = 0;
    if (_banner) {
        // The banner takes the height its text needs at this width and the child gets the rest:
        // with 600 in all and a banner of 50, the child starts at 50 and is 550 high.
        const int h = _banner->heightForWidth(width());
        _banner->setGeometry(0, 0, width(), h);
        top = h;
    }
    _child->setGeometry(0, top, width(), std::max(0, height() - top));
    // Inside the child its people view places the stage; else over the
    // whole column, banner included.
    if (_stage && !_inside) {
        _stage->setGeometry(rect());
        // A newly made banner lies on top of its siblings, so the stage is raised on each layout
        // to cover it.
        _stage->raise();
    }
}

void StagedCall::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

} // namespace quorvel
