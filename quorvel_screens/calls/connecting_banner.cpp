/*
 * Shows in one line what a call, or the link to the relay server, is still waiting for. While it
 * is visible, the builder listens to the voice service, the live call and its media, works out the
 * current wait from them afresh, and builds a new banner when that differs from the last one. The
 * switch takes over each banner and moves from the old one to the new in height and, where the
 * kind of line changes, in opacity. A pill is built for one state and draws that state for its
 * whole life, so a new state means a new pill. The relay strip reuses the pill for the server link
 * but swaps it directly, without the switch.
 */
#include "quorvel_screens/calls/connecting_banner.h"
#include "stelvane_view/semantics.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/components/panel_accessibility.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/app_icon.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/spinner.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "quorvel_messaging/net/carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/switchboard.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/animation.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>
#include <QPainter>
#include <QEasingCurve>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

// Without media, or with the micReady hook emptied, the microphone counts as ready, and _arm then
// sets no recheck for it.
bool micReadyOf(const stelvane::voice::RtcMedia *media) {
    return !media || !CallWaitBuilder::micReady || CallWaitBuilder::micReady(media);
}

// Kept as the untranslated key: shownStage and spoken each pass it through the word list when they
// need it, so a change of language reaches the next pill.
const QString kConnected = QStringLiteral("Connected");

// The ease-out curve the banner's height follows: cubic Bézier (0.25, 0.1),
// (0.25, 1).
const QEasingCurve &easeOut() {
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1), QPointF(1, 1));
        return c;
    }();
    return curve;
}

// The pill's words in the language in use: a detail with a name or a count
// in it goes by its template, the name or count put in after.
QString shownDetail(const QString &detail) {
    // The whole sentence is looked up first, so fixed details with a translation of their own
    // never reach the templates below.
    if (detail.isEmpty())
        return detail;
    const QString own = stelvane::words::t(detail);
    if (own != detail)
        return own;
    // The count has to be tried before the name: "Reaching 3 people" gives the count 3 here, while
    // the prefix test below would take "3 people" for somebody's name.
    static const QRegularExpression people(QStringLiteral("^Reaching ([0-9]+) people\\z"));
    if (const QRegularExpressionMatch m = people.match(detail); m.hasMatch())
        return stelvane::words::t(QStringLiteral("Reaching {count} people")).replace(QStringLiteral("{count}"), m.captured(1));
    static const QString reaching = QStringLiteral("Reaching ");
    // The two fixed sentences share the prefix but hold no name. If the word list has nothing for
    // them they are shown as they came, not cut into a {name}.
    if (detail.startsWith(reaching) && detail != u"Reaching the relay server" && detail != u"Reaching the other person")
        return stelvane::words::t(QStringLiteral("Reaching {name}")).replace(QStringLiteral("{name}"), detail.mid(reaching.size()));
    return detail;
}

} // namespace

// ---- The builder ----

std::function<bool(const stelvane::voice::RtcMedia *)> CallWaitBuilder::micReady =
    [](const stelvane::voice::RtcMedia *media) { return media->micHeard(); };

// An empty build falls back to banner(). Nothing is followed or built yet; that waits for the
// first Show event.
CallWaitBuilder::CallWaitBuilder(Voice &voice, Build build, QWidget *parent)
    : QWidget(parent), _build(build ? std::move(build) : Build(&CallWaitBuilder::banner)), _voice(&voice) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _switch = new BannerSwitch;
    layout->addWidget(_switch);
}

CallWaitBuilder::~CallWaitBuilder() { _stop(); }

// Dereferences without a check, so callers test _voice first, as _start, _changed and _follow do.
Voice &CallWaitBuilder::_service() const { return *_voice; }

// Reads the state anew and stores nothing, so it can be asked at any time; no live call means no
// wait.
std::optional<CallWait> CallWaitBuilder::now(Voice &voice) {
    VoiceSession *call = voice.liveCall();
    if (!call)
        return std::nullopt;
    // A join counts only when it is for the live call's own room. Joining another room while this
    // call runs doesn't make this one look unfinished.
    const bool joining = voice.joining() && voice.joining()->room() == call->channel.room();
    const stelvane::voice::RtcMedia *media = voice.media();
    const QMap<QString, stelvane::voice::PeerLink> links = media ? media->links() : QMap<QString, stelvane::voice::PeerLink>();
    return CallWait::of(*call, joining, links, micReadyOf(media),
                        [&voice](const QString &person) { return voice.nameOf(person); });
}

// How many people to expect while the call is being joined: those listed in the channel who are
// not yet members of the call, leaving out the user. With five listed, the user among them and one
// already a member, the count is 3. Once the call is connected it is 0.
int CallWaitBuilder::coming(Voice &voice) {
    VoiceSession *call = voice.liveCall();
    if (!call || call->connected || !voice.joining() || voice.joining()->room() != call->channel.room())
        return 0;
    // With no own id known, the comparison below excludes nobody, and the user's own entry may be
    // counted too.
    const std::optional<QString> me = voice.me();
    int count = 0;
    for (const QString &id : voice.inChannel(call->channel))
        if (id != me && !call->member(id))
            ++count;
    return std::clamp(count, 0, mostComing);
}

// The default content. It returns a widget even when there is nothing to say, and the names set
// here and in the pill are what BannerSwitch::keyOf compares to decide on a cross-fade.
QWidget *CallWaitBuilder::banner(QWidget *parent, const std::optional<CallWait> &wait, bool justConnected) {
    if (!wait && !justConnected) {
        // Nothing to say takes no room.
        auto *none = new QWidget(parent);
        none->setObjectName(QStringLiteral("call-connecting-none"));
        none->setFixedHeight(0);
        return none;
    }
    auto *pad = new QWidget(parent);
    pad->setObjectName(QStringLiteral("connecting-banner"));
    auto *lay = new QVBoxLayout(pad);
    lay->setContentsMargins(ConnectingBanner::padding());
    lay->addWidget(new ConnectingPill(wait, pad, true));
    return pad;
}

// Listening is tied to visibility: a hidden builder holds no connections and runs no timers, and
// each Show reads the state again to catch up.
bool CallWaitBuilder::event(QEvent *e) {
    if (e->type() == QEvent::Show)
        _start();
    else if (e->type() == QEvent::Hide)
        _stop();
    return QWidget::event(e);
}

// _on keeps a second Show from connecting twice. _follow has to run before _arm, which reads _call
// and _media.
void CallWaitBuilder::_start() {
    if (_on || !_voice)
        return;
    _on = true;
    _saidWatch = connect(_service().said(), &VoiceSaid::changed, this, &CallWaitBuilder::_changed);
    _follow();
    // Taken straight from now(), not by way of _changed: a call that finished connecting while
    // this was hidden must not set off a new "Connected" moment on being shown.
    _wait = now(_service());
    _rebuild();
    _arm();
}

void CallWaitBuilder::_stop() {
    if (!_on)
        return;
    _on = false;
    disconnect(_saidWatch);
    disconnect(_callWatch);
    disconnect(_linksWatch);
    disconnect(_micWatch);
    // Forgetting both objects is what makes the next _follow connect again. If they were kept, it
    // would find the same call and media and skip the connections just dropped.
    _call = nullptr;
    _media = nullptr;
    if (_recheck)
        _recheck->stop();
    if (_justTimer)
        _justTimer->stop();
}

// Moves the connections over when the live call or its media is replaced. Each is compared with
// the one followed so far, so repeated calls add no second connection to the same object.
void CallWaitBuilder::_follow() {
    if (!_voice)
        return;
    Voice &voice = _service();
    if (voice.liveCall() != _call.data()) {
        disconnect(_callWatch);
        _call = voice.liveCall();
        if (_call)
            _callWatch = connect(_call.data(), &VoiceSession::changed, this, &CallWaitBuilder::_changed);
    }
    if (voice.media() != _media.data()) {
        disconnect(_linksWatch);
        disconnect(_micWatch);
        _media = voice.media();
        if (_media) {
            _linksWatch =
                connect(_media.data(), &stelvane::voice::RtcMedia::linksChanged, this, &CallWaitBuilder::_changed);
            _micWatch =
                connect(_media.data(), &stelvane::voice::RtcMedia::micHeardChanged, this, &CallWaitBuilder::_changed);
        }
    }
}

void CallWaitBuilder::_changed() {
    if (!_on || !_voice)
        return;
    // First, so that a call or media that has just appeared is listened to before its state is
    // read.
    _follow();
    Voice &voice = _service();
    const std::optional<CallWait> w = now(voice);
    const bool hasCall = voice.liveCall() != nullptr;
    // The step from waiting to connected: there was a wait, there is none now, and the call is
    // still live and connected. A wait that ends because the call was dropped doesn't qualify.
    const bool justNow = _wait && !w && hasCall && voice.liveCall()->connected;
    // The moment ends at once when the call itself goes.
    const bool callGone = _just && !hasCall;
    if (w != _wait || justNow || callGone) {
        _wait = w;
        if (justNow) {
            _just = true;
            if (!_justTimer) {
                _justTimer = stelvane::Clock::instance().createTimer(this);
                _justTimer->setSingleShot(true);
                connect(_justTimer, &stelvane::Timer::timeout, this, [this] {
                    _just = false;
                    _rebuild();
                });
            }
            // Starting again restarts the period, so a second reconnection within the moment gets
            // its full time. At the timeout _just falls and the rebuild puts the empty content in
            // place of "Connected".
            _justTimer->start(justConnectedMs);
        } else if (!(!w && hasCall)) {
            // Reached when a new wait has begun or the call is gone; either one cuts the
            // "Connected" moment short, and its timer must not rebuild later.
            _just = false;
            if (_justTimer)
                _justTimer->stop();
        }
        _rebuild();
    }
    // Outside the condition above, because the recheck depends on the join time and the
    // microphone, which can change while the wait stays equal.
    _arm();
}

// Time passing sends no signal, so while a connected call still waits for its microphone a
// one-shot timer asks again. It runs _changed, which comes back here and sets the timer anew if
// the limit has still not been reached.
void CallWaitBuilder::_arm() {
    if (_recheck)
        _recheck->stop();
    VoiceSession *call = _call.data();
    if (!_wait || !call || !call->connected || !call->joinedAt || micReadyOf(_media.data()))
        return;
    const qint64 since = stelvane::nowMs() - *call->joinedAt;
    if (since >= CallWait::micWaitMs)
        return;
    if (!_recheck) {
        _recheck = stelvane::Clock::instance().createTimer(this);
        _recheck->setSingleShot(true);
        connect(_recheck, &stelvane::Timer::timeout, this, &CallWaitBuilder::_changed);
    }
    // Measured from the join, not from now: 2000 ms after joining, the timer runs for
    // recheckAfterJoinMs less 2000. As since is below micWaitMs here, the interval stays positive
    // as long as recheckAfterJoinMs is not smaller than micWaitMs.
    _recheck->start(recheckAfterJoinMs - since);
}

// The build function must return a new widget on each call, since setContent deletes the previous
// one. The new size then has to be passed on to the layout around the builder.
void CallWaitBuilder::_rebuild() {
    _content = _build(_switch, _wait, justConnected());
    _switch->setContent(_content);
    updateGeometry();
}

// ---- The switch between contents ----

BannerSwitch::BannerSwitch(QWidget *parent) : QWidget(parent) {
    // Fixed in height so that the layout follows sizeHint exactly; this is how the height set in
    // step() moves the page below.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _run = new stelvane::view::AnimationController(kSwitchMs, this);
    connect(_run, &stelvane::view::AnimationController::valueChanged, this, [this](double t) { step(t); });
    connect(_run, &stelvane::view::AnimationController::finished, this, [this](double) { settle(); });
}

// Names the kind of line, not its words. Two different waits are both "call-connecting" and
// replace each other without a fade; going on to "call-connected" changes the key and cross-fades.
// No content has the same key as the empty one.
QString BannerSwitch::keyOf(const QWidget *content) {
    if (!content)
        return QStringLiteral("call-connecting-none");
    if (auto *pill = content->findChild<ConnectingPill *>())
        return pill->objectName();
    return content->objectName();
}

bool BannerSwitch::animating() const { return _run->isAnimating(); }

int BannerSwitch::contentHeight() const {
    if (!_content)
        return 0;
    // Before the first layout the width is 0, and the content's own preferred width stands in for
    // it.
    const int w = width() > 0 ? width() : _content->sizeHint().width();
    return _content->hasHeightForWidth() ? _content->heightForWidth(w) : _content->sizeHint().height();
}

QSize BannerSwitch::sizeHint() const {
    const int w = _content ? _content->sizeHint().width() : 0;
    // During a run the animated height counts; _shownHeight is empty otherwise and the content's
    // height applies.
    return QSize(w, _shownHeight.value_or(contentHeight()));
}

namespace {

// The pill a banner's content holds (the content itself, or the banner's pad).
ConnectingPill *pillIn(QWidget *content) {
    if (!content)
        return nullptr;
    if (auto *pill = qobject_cast<ConnectingPill *>(content))
        return pill;
    return content->findChild<ConnectingPill *>();
}

} // namespace

// Takes ownership of content, which may be null. Everything needed from the old content (its
// spoken line, key, height and picture) is read before it is let go.
void BannerSwitch::setContent(QWidget *content) {
    const ConnectingPill *oldPill = pillIn(_content);
    const QString oldSpoken = oldPill ? oldPill->accessibleName() : QString();
    const QString oldKey = keyOf(_content);
    // In the middle of a run this is the height shown at that moment, so a change that interrupts
    // another goes on from there without a jump.
    const int oldHeight = _shownHeight.value_or(height());
    QPixmap picture;
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    // Hidden, without a theme or with reduced motion, the new content is put in place at once.
    const bool moving = isVisible() && t && !t->reducedMotion();
    if (moving && _content && keyOf(content) != oldKey && width() > 0 && oldHeight > 0)
        picture = _content->grab(QRect(0, 0, width(), oldHeight));
    if (_content) {
        // Hidden at once but deleted only when control is back in the event loop, so the old
        // content can finish any event it is still handling.
        _content->hide();
        _content->deleteLater();
    }
    delete _ghost;
    _content = content;
    if (_content) {
        _content->setParent(this);
        _content->show();
    }
    // Screen readers hear each change of the line.
    if (ConnectingPill *pill = pillIn(_content); pill && pill->accessibleName() != oldSpoken)
        brisomar::announce(pill);
    if (!picture.isNull()) {
        auto *ghost = new QLabel(this);
        ghost->setObjectName(QStringLiteral("call-connecting-fading"));
        ghost->setPixmap(picture);
        ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The picture is measured in device pixels and the geometry in logical ones: 600 pixels at
        // a ratio of 2 make a label 300 wide.
        ghost->setGeometry((width() - int(picture.width() / picture.devicePixelRatio())) / 2, 0,
                           int(picture.width() / picture.devicePixelRatio()), int(picture.height() / picture.devicePixelRatio()));
        ghost->setGraphicsEffect(new QGraphicsOpacityEffect(ghost));
        ghost->show();
        _ghost = ghost;
        if (_content)
            _content->setGraphicsEffect(new QGraphicsOpacityEffect(_content));
    }
    const int newHeight = contentHeight();
    // Opening from nothing has no ghost, as the old height was 0, but the heights differ and the
    // line unfolds. Two waits of equal height meet neither condition and swap without a run.
    if (moving && (newHeight != oldHeight || _ghost)) {
        _from = oldHeight;
        _run->jumpTo(0);
        // Sets the old height and the starting opacities before the run begins, so the new content
        // is not laid out at its full height for a first frame.
        step(0);
        _run->forward();
    } else {
        _run->stop();
        settle();
    }
}

void BannerSwitch::step(double t) {
    // Only the height is eased; the opacities follow t itself. Going from 0 to 50 at t = 0.5, the
    // curve gives about 0.8 and the height is 40, while both pictures stand at half opacity.
    const double eased = easeOut().valueForProgress(t);
    _shownHeight = int(std::lround(_from + (contentHeight() - _from) * eased));
    if (_ghost)
        static_cast<QGraphicsOpacityEffect *>(_ghost->graphicsEffect())->setOpacity(1 - t);
    if (_content)
        if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(_content->graphicsEffect()))
            fade->setOpacity(t);
    updateGeometry();
    // The content keeps its full height throughout and is clipped by the switch, so it is
    // uncovered, not squeezed.
    if (_content)
        _content->setGeometry(0, 0, width(), contentHeight());
}

// The end state of each change, with or without a run: no ghost, no opacity effect, and a height
// that follows the content again.
void BannerSwitch::settle() {
    delete _ghost;
    if (_content)
        _content->setGraphicsEffect(nullptr);
    _shownHeight.reset();
    updateGeometry();
    if (_content)
        _content->setGeometry(0, 0, width(), contentHeight());
}

void BannerSwitch::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    if (_content)
        _content->setGeometry(0, 0, width(), contentHeight());
    // The picture can't be laid out again at a new width, so it keeps its size and is only
    // centred.
    if (_ghost)
        _ghost->move((width() - _ghost->width()) / 2, 0);
}

// ---- The pill ----

namespace {

// The measures sizeHint, _place and paintEvent share. All three get them from pillLook, so the
// reserved width, the spinner and the drawn text agree.
struct PillLook {
    double height = 34, pad = 12, gap = 8, mark = 16, corner = 17;
    QFont stage, detail;
    QColor colour, ink, ink2, ground;
    bool bevel = false;
};

PillLook pillLook(const brisomar::Tokens &t, bool connected, bool banner) {
    PillLook l;
    l.pad = t.space(3);
    l.gap = t.space(2);
    l.stage = t.text(QStringLiteral("sm"), std::nullopt, QStringLiteral("semibold")).font();
    l.detail = t.text(QStringLiteral("sm")).font();
    l.colour = connected ? kit::app_colors::online(t) : ConnectingBanner::amber(t);
    l.ink = t.color(QStringLiteral("app-ink"));
    l.ink2 = t.color(QStringLiteral("app-ink-2"));
    l.ground = t.color(QStringLiteral("brisomar-bg"));
    l.bevel = brisomar::bevel::isBevelChrome(t);
    // Bevelled themes get square corners and a banner takes the theme's corner; a floating pill
    // uses 17, half its height of 34, which makes its ends fully round.
    l.corner = l.bevel ? 0 : banner ? backgrounds::lookCorner(t, QStringLiteral("0.75rem")) : 17;
    return l;
}

// Mixes the two colours into an opaque one, so nothing behind the pill shows through its fill. At
// alpha 0.16, a channel of 0.5 over a ground of 1 gives 0.08 + 0.84 = 0.92.
QColor over(const QColor &top, double alpha, const QColor &ground) {
    return QColor::fromRgbF(top.redF() * alpha + ground.redF() * (1 - alpha),
                            top.greenF() * alpha + ground.greenF() * (1 - alpha),
                            top.blueF() * alpha + ground.blueF() * (1 - alpha));
}

} // namespace

QColor ConnectingBanner::amber(const brisomar::Tokens &t) {
    // The amber is the same in every theme.
    Q_UNUSED(t);
    return QColor(QStringLiteral("#e08a1e"));
}

QString ConnectingPill::shownStage() const { return stelvane::words::t(_wait ? _wait->stage : kConnected); }

QString ConnectingPill::spoken(const std::optional<CallWait> &wait) {
    if (!wait)
        return stelvane::words::t(kConnected);
    const QString stage = stelvane::words::t(wait->stage);
    // One space joins the parts here; on screen there are two, in different fonts. BannerSwitch
    // compares this text to decide whether a change is announced.
    return wait->detail.isEmpty() ? stage : stage + u' ' + shownDetail(wait->detail);
}

ConnectingPill::ConnectingPill(std::optional<CallWait> wait, QWidget *parent, bool banner)
    : QWidget(parent), _wait(std::move(wait)), _banner(banner) {
    // A floating pill grows no wider than its words, while a banner may be stretched by its
    // layout.
    setSizePolicy(banner ? QSizePolicy::Preferred : QSizePolicy::Maximum, QSizePolicy::Fixed);
    setObjectName(_wait ? QStringLiteral("call-connecting") : QStringLiteral("call-connected"));
    // One live region: its label is the whole line, and each new pill is
    // read out as it shows.
    // (The role first: naming makes the accessible, which keeps its role.)
    brisomar::setAccessibleRole(this, QAccessible::Notification);
    setAccessibleName(spoken(_wait));
    if (_wait) {
        _spinner = new kit::QuorvelSpinner(14, {}, this);
        // The line says it all: the spinner is not read on its own.
        stelvane::view::setSemantics(*_spinner, {{}, QAccessible::NoRole, {}, true, false});
        _spinner->setAccessibleName(QString());
    }
    // A floating pill casts a soft shadow below it; a banner lies flat.
    if (!banner) {
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setOffset(0, 4);
        shadow->setBlurRadius(14);
        shadow->setColor(QColor(0, 0, 0, 46));
        setGraphicsEffect(shadow);
    }
}

QSize ConnectingPill::sizeHint() const {
    // Stands until a theme can be found; event() asks for a new size on Show and when the tokens
    // change.
    QSize out(220, 34);
    brisomar::tokenGuard([&] {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<ConnectingPill *>(this));
        if (!t)
            return;
        const PillLook l = pillLook(*t, !_wait, _banner);
        // With a padding of 12, a mark of 16 and a gap of 8 this is 48 before any text. paintEvent
        // takes the same amounts off the width, so at this size the words fit uncut.
        double w = 2 * l.pad + l.mark + l.gap;
        if (_wait) {
            w += QFontMetricsF(l.stage).horizontalAdvance(shownStage());
            if (!_wait->detail.isEmpty())
                w += QFontMetricsF(l.detail).horizontalAdvance(QStringLiteral("  ") + shownDetail(_wait->detail));
        } else {
            w += QFontMetricsF(l.stage).horizontalAdvance(shownStage());
        }
        out = QSize(int(std::ceil(w)), int(std::ceil(l.height)));
    });
    return out;
}

bool ConnectingPill::event(QEvent *e) {
    if (e->type() == brisomar::TokensChangedEvent::eventType() || e->type() == QEvent::Show) {
        updateGeometry();
        _place();
    }
    if (e->type() == QEvent::Resize || e->type() == QEvent::LayoutDirectionChange)
        _place();
    return QWidget::event(e);
}

void ConnectingPill::_place() {
    if (!_spinner)
        return;
    brisomar::tokenGuard([&] {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        const PillLook l = pillLook(*t, !_wait, _banner);
        const double x = layoutDirection() == Qt::RightToLeft ? width() - l.pad - l.mark : l.pad;
        // The 14 px spinner sits in the middle of the 16 px mark, hence the extra 1. With a
        // padding of 12 and a height of 34 it lands at 13, 10.
        _spinner->setGeometry(int(x + 1), int((height() - 14) / 2), 14, 14);
    });
}

void ConnectingPill::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    brisomar::tokenGuard([&] {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        const PillLook l = pillLook(*t, !_wait, _banner);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Inset by half the 1.5 px pen, so the whole border falls inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        QColor border = l.colour;
        border.setAlphaF(0.5);
        p.setPen(QPen(border, 1.5));
        p.setBrush(over(l.colour, 0.16, l.ground));
        p.drawRoundedRect(box, l.corner, l.corner);

        const QRectF markBox(rtl ? width() - l.pad - l.mark : l.pad, (height() - l.mark) / 2, l.mark, l.mark);
        if (!_wait) {
            // The icon set's check, in the pill's colour.
            const brisomar::AppIconPlan plan =
                brisomar::planAppIcon(stelvane::icons::lucide::check, l.colour, 2.6, false, brisomar::pixelLookAt(this), rtl);
            p.save();
            p.translate(markBox.topLeft());
            if (plan.mirrored) {
                // Flips the icon about its own box: moving by the mark's width first keeps it in
                // place once the x axis is reversed.
                p.translate(l.mark, 0);
                p.scale(-1, 1);
            }
            plan.painter.paint(p, QSizeF(l.mark, l.mark));
            p.restore();
        }
        const double start = l.pad + l.mark + l.gap;
        const QRectF textBox(rtl ? l.pad : start, 0, width() - start - l.pad, height());
        // One line: the stage, then two spaces and the detail, cut at the end.
        QTextLayout line;
        const QString stage = shownStage();
        QString text = stage;
        QList<QTextLayout::FormatRange> ranges;
        QTextCharFormat stageFormat;
        stageFormat.setFont(l.stage);
        stageFormat.setForeground(l.ink);
        ranges.append({0, int(stage.size()), stageFormat});
        const QFontMetricsF m(l.stage);
        if (_wait && !_wait->detail.isEmpty()) {
            // The detail gives way first; its own font measures it.
            const double room = textBox.width() - m.horizontalAdvance(stage);
            const QString tail = QFontMetricsF(l.detail).elidedText(QStringLiteral("  ") + shownDetail(_wait->detail),
                                                                    Qt::ElideRight, std::max(0.0, room));
            QTextCharFormat detailFormat;
            detailFormat.setFont(l.detail);
            detailFormat.setForeground(l.ink2);
            // Must come before the tail is appended, because the size of the text so far is where
            // the detail's format starts: 13 after "Not connected".
            ranges.append({int(text.size()), int(tail.size()), detailFormat});
            text += tail;
        } else if (m.horizontalAdvance(text) > textBox.width()) {
            text = m.elidedText(text, Qt::ElideRight, textBox.width());
        }
        line.setText(text);
        line.setFont(l.stage);
        line.setFormats(ranges);
        // AlignAbsolute keeps left and right as given; the direction has already been worked into
        // the choice, and the layout must not swap them again.
        QTextOption o(Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft));
        o.setWrapMode(QTextOption::NoWrap);
        line.setTextOption(o);
        line.beginLayout();
        QTextLine l1 = line.createLine();
        l1.setLineWidth(textBox.width());
        line.endLayout();
        line.draw(&p, QPointF(textBox.left(), (height() - l1.height()) / 2));
    });
}

namespace relay_wait {

// No wait is reported without a hub, or when "hub" is among the switchboard's switched-off
// entries: a link that is off on purpose is no failure.
std::optional<CallWait> of(const Net &net) {
    const Carrier *hub = net.hub();
    if (!hub)
        return std::nullopt;
    if (net.switchboard() && net.switchboard()->off().contains(QStringLiteral("hub")))
        return std::nullopt;
    switch (hub->state()) {
    case CarrierState::down:
        return CallWait{QStringLiteral("Not connected"),
                        hub->problem().value_or(QStringLiteral("The relay server can't be reached right now."))};
    case CarrierState::connecting:
        // Only again after a loss: the first link of a start says nothing.
        if (hub->problem())
            return CallWait{QStringLiteral("Not connected"), QStringLiteral("Reaching the relay server")};
        return std::nullopt;
    case CarrierState::off:
    case CarrierState::up:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace relay_wait

RelayWaitStrip::RelayWaitStrip(Net &net, QWidget *parent) : QWidget(parent), _net(&net) {
    setObjectName(QStringLiteral("relay-wait"));
    // The strip lies in the way of no click: the mouse goes to what is beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(0);
    connect(&net, &Net::changed, this, [this] {
        // The hub may have been replaced, so the new one is followed before its state is shown.
        _follow();
        _refresh();
    });
    _follow();
    _refresh();
}

void RelayWaitStrip::_follow() {
    Carrier *hub = _net ? _net->hub() : nullptr;
    if (hub == _hub)
        return;
    if (_hub)
        disconnect(_hub, nullptr, this, nullptr);
    // Set before connecting, so that the test above stops a later call from connecting the same
    // hub twice.
    _hub = hub;
    if (hub)
        connect(hub, &Carrier::stateChanged, this, [this] { _refresh(); });
}

void RelayWaitStrip::_refresh() {
    std::optional<CallWait> wait = _net ? relay_wait::of(*_net) : std::nullopt;
    // Equal waits are not enough: the pill must also exist exactly when there is a wait, so one
    // that was deleted elsewhere is made again.
    if (wait == _shown && (wait.has_value() == !_pill.isNull()))
        return;
    _shown = wait;
    // Deleted at once, not later, which takes it out of the layout before its successor is added.
    if (_pill)
        delete _pill.data();
    if (wait) {
        _pill = new ConnectingPill(wait);
        _pill->setObjectName(QStringLiteral("relay-wait-pill"));
        static_cast<QVBoxLayout *>(layout())->addWidget(_pill, 0, Qt::AlignHCenter);
    }
    setVisible(wait.has_value());
    updateGeometry();
}

} // namespace quorvel
