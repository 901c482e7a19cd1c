/*
 * Shows the state of a live call as a small pill: what it still waits for, then "Connected" for a
 * moment. While it is visible, the builder listens to the voice service, the live call and its
 * media, and signals from all three land in one slot. That slot reads the wait afresh, compares it
 * with the last one and swaps the child widget when the answer differs. One timer ends the
 * "Connected" moment, and another covers the part of the wait that changes with time alone. The
 * pill takes its wait when it is built, so a new state means a new pill.
 */
#include "quorvel_messaging/ui/connecting_banner.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "quorvel_messaging/kit/spinner.h"
#include "quorvel_messaging/voice/spaces.h"
#include "quorvel_messaging/voice/voice_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

// With no media there is nothing to wait for, so null counts as ready. An empty hook counts as
// ready too, which keeps the call below from invoking an empty std::function.
bool micReadyOf(const stelvane::voice::RtcMedia *media) {
    return !media || !CallWaitBuilder::micReady || CallWaitBuilder::micReady(media);
}

// Shared by the accessible name, the width in sizeHint() and the painted text, so the three cannot
// drift apart.
const QString kConnected = QStringLiteral("Connected");

} // namespace

// ---- The builder ----

std::function<bool(const stelvane::voice::RtcMedia *)> CallWaitBuilder::micReady =
    [](const stelvane::voice::RtcMedia *media) { return media->micHeard(); };

// An empty build function falls back to banner(), so _rebuild() can call _build without a check.
CallWaitBuilder::CallWaitBuilder(Build build, Voice *voice, QWidget *parent)
    : QWidget(parent), _build(build ? std::move(build) : Build(&CallWaitBuilder::banner)), _voice(voice) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignHCenter);
}

CallWaitBuilder::~CallWaitBuilder() { _stop(); }

Voice &CallWaitBuilder::_service() const { return _voice ? *_voice : Voice::instance(); }

// Without a live call there is no wait at all. Joining counts only when it is for the live call's
// own room: joining room B while room A is live leaves the flag false. Missing media is passed on
// as an empty set of links.
std::optional<CallWait> CallWaitBuilder::now(Voice &voice) {
    VoiceSession *call = voice.liveCall();
    if (!call)
        return std::nullopt;
    const bool joining = voice.joining() && voice.joining()->room() == call->channel.room();
    const stelvane::voice::RtcMedia *media = voice.media();
    const QMap<QString, stelvane::voice::PeerLink> links = media ? media->links() : QMap<QString, stelvane::voice::PeerLink>();
    return CallWait::of(*call, joining, links, micReadyOf(media),
                        [&voice](const QString &person) { return voice.nameOf(person); });
}

std::optional<CallWait> CallWaitBuilder::now() { return now(Voice::instance()); }

// Counts the people in the channel who are not yet members of the call, leaving out the user. It
// gives 0 unless this very call is still being joined. With five ids in the channel, one of them
// the user and two already members, the count is 2, before the clamp to mostComing.
int CallWaitBuilder::coming(Voice &voice) {
    VoiceSession *call = voice.liveCall();
    if (!call || call->connected || !voice.joining() || voice.joining()->room() != call->channel.room())
        return 0;
    // When the user's id is unknown, the comparison with the empty optional holds for each id, so
    // nobody is left out as "me".
    const std::optional<QString> me = voice.me();
    int count = 0;
    for (const QString &id : voice.inChannel(call->channel))
        if (id != me && !call->member(id))
            ++count;
    return std::clamp(count, 0, mostComing);
}

// Null means nothing to show, and _rebuild() accepts it. If a wait and justConnected come
// together, the wait wins, because the pill looks at the wait alone.
QWidget *CallWaitBuilder::banner(QWidget *parent, const std::optional<CallWait> &wait, bool justConnected) {
    if (!wait && !justConnected)
        return nullptr;
    return new ConnectingPill(wait, parent);
}

bool CallWaitBuilder::event(QEvent *e) {
    if (e->type() == QEvent::Show)
        _start();
    else if (e->type() == QEvent::Hide)
        _stop();
    return QWidget::event(e);
}

// The order matters: _follow() sets _call and _media, which _arm() reads together with _wait. The
// _on check keeps a second Show from connecting twice.
void CallWaitBuilder::_start() {
    if (_on)
        return;
    _on = true;
    _saidWatch = connect(_service().said(), &VoiceSaid::changed, this, &CallWaitBuilder::_changed);
    _follow();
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
    // The pointers must be cleared along with the connections. _follow() connects only when an
    // object differs from the one it remembers, so a stale pointer would leave the next _start()
    // without signals from the same call.
    _call = nullptr;
    _media = nullptr;
    if (_recheck)
        _recheck->stop();
    if (_justTimer)
        _justTimer->stop();
}

// Moves the connections to the current call and media. Comparing first keeps repeated calls from
// stacking up connections, and either object may be null, which leaves that watch unconnected.
void CallWaitBuilder::_follow() {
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
    if (!_on)
        return;
    // The call or media may have been replaced since the last signal, so the watches move first;
    // _arm() below then judges the current objects.
    _follow();
    Voice &voice = _service();
    const std::optional<CallWait> w = now(voice);
    const bool hasCall = voice.liveCall() != nullptr;
    // True only on the step from waiting to connected. A call that ends while waiting also loses
    // its wait, but hasCall is false then and no "Connected" appears.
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
            _justTimer->start(justConnectedMs);
        } else if (!(!w && hasCall)) {
            _just = false;
            if (_justTimer)
                _justTimer->stop();
        }
        _rebuild();
    }
    _arm();
}

// Part of the wait runs out with time, and no signal marks that, so a timer calls _changed()
// again. It is needed only while a connected call still waits for the microphone. Stopping the old
// timer first means that no early return leaves it running.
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
    // The delay counts from the join, not from now: 400 ms after joining, the timer runs for
    // recheckAfterJoinMs minus 400.
    _recheck->start(recheckAfterJoinMs - since);
}

void CallWaitBuilder::_rebuild() {
    if (_content) {
        // deleteLater() leaves the old widget alive until the event loop runs. Hiding it at once
        // keeps it from showing beside its replacement, since layouts skip hidden widgets.
        _content->hide();
        _content->deleteLater();
        _content = nullptr;
    }
    _content = _build(this, _wait, justConnected());
    if (_content)
        layout()->addWidget(_content);
    updateGeometry();
}

// ---- The pill ----

namespace {

// One set of measures for sizeHint(), _place() and paintEvent(), so that the spinner, the text and
// the width agree.
struct PillLook {
    double height = 28, pad = 12, gap = 8, mark = 14;
    QFont stage, detail;
};

PillLook pillLook(const brisomar::Tokens &t) {
    PillLook l;
    l.height = t.lenOf(QStringLiteral("1.75rem"));
    l.pad = t.space(3);
    l.gap = t.space(2);
    l.mark = t.lenOf(QStringLiteral("0.875rem"));
    l.stage = t.text(QStringLiteral("sm"), std::nullopt, QStringLiteral("medium")).font();
    l.detail = t.text(QStringLiteral("sm")).font();
    return l;
}

} // namespace

ConnectingPill::ConnectingPill(std::optional<CallWait> wait, QWidget *parent) : QWidget(parent), _wait(std::move(wait)) {
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(_wait ? _wait->line() : kConnected);
    // The "Connected" pill draws its own check mark and has no spinner, so _spinner may be null.
    if (_wait)
        _spinner = new kit::QuorvelSpinner(14, {}, this);
}

QSize ConnectingPill::sizeHint() const {
    // Stands when no theme is found. Otherwise the width is summed from the parts: with padding
    // 12, mark 14, gap 8, a stage of 90 and a detail of 60 it is 24 + 14 + 8 + 90 + 8 + 60 = 204.
    QSize out(220, 28);
    brisomar::tokenGuard([&] {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<ConnectingPill *>(this));
        if (!t)
            return;
        const PillLook l = pillLook(*t);
        double w = 2 * l.pad + l.mark + l.gap;
        if (_wait)
            w += QFontMetricsF(l.stage).horizontalAdvance(_wait->stage) + l.gap +
                 QFontMetricsF(l.detail).horizontalAdvance(_wait->detail);
        else
            w += QFontMetricsF(l.stage).horizontalAdvance(kConnected);
        out = QSize(int(std::ceil(w)), int(std::ceil(l.height)));
    });
    return out;
}

bool ConnectingPill::event(QEvent *e) {
    if (e->type() == brisomar::TokensChangedEvent::eventType() || e->type() == QEvent::Show) {
        updateGeometry();
        _place();
    }
    if (e->type() == QEvent::Resize)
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
        const PillLook l = pillLook(*t);
        // Puts the spinner where the check mark would be painted: in a pill 28 high, a mark of 14
        // starts at y = 7.
        _spinner->setGeometry(int(l.pad), int((height() - l.mark) / 2), int(l.mark), int(l.mark));
    });
}

void ConnectingPill::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    brisomar::tokenGuard([&] {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        const PillLook l = pillLook(*t);
        const double hair = t->len(QStringLiteral("brisomar-hairline"));
        // A pen is centred on its path, so the box shrinks by half a line to keep the whole stroke
        // inside the widget.
        const QRectF box = QRectF(rect()).adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2);
        p.setPen(QPen(t->color(_wait ? QStringLiteral("brisomar-border-subtle") : QStringLiteral("brisomar-success-border")), hair));
        p.setBrush(t->color(_wait ? QStringLiteral("brisomar-surface-raised") : QStringLiteral("brisomar-success-soft")));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);

        double x = l.pad;
        if (!_wait) {
            // A small check in a dot.
            const QRectF dot(x, (height() - l.mark) / 2, l.mark, l.mark);
            p.setPen(Qt::NoPen);
            p.setBrush(t->color(QStringLiteral("brisomar-success-solid")));
            p.drawEllipse(dot);
            QPen tick(t->color(QStringLiteral("brisomar-success-contrast")), l.mark * 0.14, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin);
            p.setPen(tick);
            p.setBrush(Qt::NoBrush);
            // The points are fractions of the dot. In a dot of 14 the tick runs from (3.92, 7.28)
            // through (6.16, 9.52) to (10.22, 5.04), relative to its corner.
            QPainterPath path;
            path.moveTo(dot.left() + dot.width() * 0.28, dot.top() + dot.height() * 0.52);
            path.lineTo(dot.left() + dot.width() * 0.44, dot.top() + dot.height() * 0.68);
            path.lineTo(dot.left() + dot.width() * 0.73, dot.top() + dot.height() * 0.36);
            p.drawPath(path);
        }
        x += l.mark + l.gap;
        const QRectF textBox(x, 0, width() - x - l.pad, height());
        if (!_wait) {
            p.setFont(l.stage);
            p.setPen(t->color(QStringLiteral("brisomar-success-text")));
            p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, kConnected);
            return;
        }
        // A lost link reads as a warning, a first connection as plain text.
        const bool again = _wait->stage.startsWith(u"Reconnecting");
        p.setFont(l.stage);
        p.setPen(t->color(again ? QStringLiteral("brisomar-warning-text") : QStringLiteral("brisomar-text")));
        const double stageW = QFontMetricsF(l.stage).horizontalAdvance(_wait->stage);
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, _wait->stage);
        // The detail starts after the stage and a gap, and it alone is elided, so a narrow pill
        // shortens the detail first.
        const QRectF detailBox = textBox.adjusted(stageW + l.gap, 0, 0, 0);
        p.setFont(l.detail);
        p.setPen(t->color(QStringLiteral("brisomar-text-muted")));
        p.drawText(detailBox, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(l.detail).elidedText(_wait->detail, Qt::ElideRight, detailBox.width()));
    });
}

} // namespace quorvel
