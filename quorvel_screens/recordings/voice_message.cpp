/*
 * Runs a recorder bar for a voice message being made and a bubble that plays a finished one. The
 * recorder takes its time from a 100 ms timer and a stopwatch, asks the Sms object for the sound
 * level as it ticks, and freezes once the limit or the voiceFull signal comes; sending and
 * discarding are left to the callbacks in its settings. The bubble asks Sms to play or pause, but
 * takes its playing state from the voicePlayback signal, not from the press. Requests to Sms run
 * as coroutines holding guarded pointers, because a widget can be deleted before its answer
 * arrives.
 */
#include "quorvel_screens/recordings/voice_message.h"

#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/sms_records.h"
#include "quorvel_screens/recordings/scaled_text.h"
#include "quorvel_screens/recordings/video_controls.h"

#include "brisomar/src/components/toast.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"
#include "stelvane_voice/platform_channel.h"

#include <QAbstractButton>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QToolTip>

#include <utility>

#include <algorithm>
#include <cmath>

namespace quorvel::recordings {

namespace lucide = stelvane::icons::lucide;
using std::chrono::milliseconds;

// Whole seconds, rounded down, with minutes that never fold into hours: 75,900 ms gives "1:15" and
// 3,725 s gives "62:05". A negative length reads "0:00".
QString voiceClock(milliseconds length)
{
    const qint64 s = std::max<qint64>(0, length.count() / 1000);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Prefers the sentence a PlatformFailure carries for the user and falls back to what() when that
// sentence is empty or the error is of another type.
QString voiceProblem(const std::exception &error)
{
    if (const auto *p = dynamic_cast<const stelvane::voice::PlatformFailure *>(&error))
        return p->sentence().isEmpty() ? QString::fromUtf8(p->what()) : p->sentence();
    return QString::fromUtf8(error.what());
}

// Takes over the file at path only when it returns true. From then on the file is either handed to
// retry or deleted; on false no sheet was opened and the file is untouched, still the caller's to
// deal with.
bool offerKeptVoice(QWidget *context, const QString &path, const QString &words, std::function<void(QString)> retry)
{
    // Shared by both rows and the popped handler, which all outlive this call. It tells a sheet
    // closed by a choice from one closed without an answer.
    auto chosen = std::make_shared<bool>(false);
    const QPointer<QWidget> alive(context);
    QList<kit::Choice> choices{
        {QStringLiteral("Try again"), lucide::refreshCw,
         [chosen, path, retry, alive] {
             *chosen = true;
             // The sheet can outlive the page that opened it. With that page gone nobody is left
             // to run the retry, so the kept file is deleted instead of being left on disk.
             if (alive)
                 retry(path);
             else
                 QFile::remove(path);
         }},
        {QStringLiteral("Discard"), lucide::trash,
         [chosen, path] {
             *chosen = true;
             QFile::remove(path);
         },
         true}};
    kit::ChoicesOptions options;
    options.title = words;
    stelvane::view::Route *route = context ? kit::common::showChoices(context, choices, options) : nullptr;
    // Covers a null context as well as a sheet that did not open. It must come before the toast is
    // dismissed and the handler connected, as both need a real context and route.
    if (!route)
        return false;
    // "Changing your voice…" is over; the sheet says what came of it.
    brisomar::BrisomarToast::of(context).dismiss();
    // A row closes the sheet before its action runs: the check waits a turn.
    QObject::connect(route, &stelvane::view::Route::popped, [chosen, path] {
        // Checked at once, the flag would still be false after "Try again" and the file would be
        // deleted before retry could read it. One turn later it is true if a row ran, and false if
        // the sheet was merely closed, which counts as a discard.
        QTimer::singleShot(0, [chosen, path] {
            if (!*chosen)
                QFile::remove(path);
        });
    });
    return true;
}

// Bars for the newest levels, oldest on the left, packed against the right edge so that a new
// level pushes the others leftward. Each takes 5 units: 3 of bar and 2 of gap. With width 52 and 4
// levels there is room for 10, so 4 bars start at 52 - 20 = 32.
std::vector<QRectF> levelBars(const std::vector<double> &levels, double width, double height)
{
    const size_t room = size_t(std::max(0.0, std::floor(width / 5)));
    // Never more than levels.size(), so the unsigned index below cannot wrap; an empty list or a
    // width under 5 gives no bars.
    const size_t count = std::min(room, levels.size());
    std::vector<QRectF> bars;
    const double left = width - 5.0 * double(count);
    for (size_t i = 0; i < count; ++i) {
        const double level = std::clamp(levels[levels.size() - count + i], 0.0, 1.0);
        // The square root lifts quiet sounds: level 0.25 fills half the height, not a quarter.
        // Silence still shows as a bar 3 high.
        const double h = std::max(3.0, height * std::sqrt(level));
        bars.push_back(QRectF(left + 5.0 * double(i), (height - h) / 2, 3, h));
    }
    return bars;
}

namespace {

// A round icon button of the recorder bar.
class RecorderTap : public QAbstractButton {
public:
    RecorderTap(const stelvane::icons::LucideIcon &icon, const QString &label, double side, double iconSide, bool primary, QWidget *parent)
        : QAbstractButton(parent), _icon(icon), _iconSide(iconSide), _primary(primary)
    {
        setAccessibleName(label);
        setToolTip(label);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(int(side), int(side));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto t = videoTokens(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = t->color(QStringLiteral("app-ink"));
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        // The primary button is a solid disc; the other has no fill until it is hovered or held,
        // when it gets a faint wash of the ink colour.
        QColor fill = _primary ? ink : QColor(Qt::transparent);
        if (!_primary && (isDown() || underMouse())) {
            fill = ink;
            fill.setAlphaF(isDown() ? 0.12f : 0.06f);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(r);
        if (hasFocus()) {
            p.setBrush(Qt::NoBrush);
            // On the primary button the disc is already ink, so an ink ring would not be seen; the
            // paper colour is used there.
            p.setPen(QPen(_primary ? t->color(QStringLiteral("app-paper")) : ink, 2));
            p.drawEllipse(r.adjusted(2, 2, -2, -2));
        }
        const QColor iconInk = _primary ? t->color(QStringLiteral("app-paper")) : ink;
        const auto plan = brisomar::planAppIcon(_icon, iconInk, 2, false, brisomar::pixelLookAt(this), layoutDirection() == Qt::RightToLeft);
        p.translate((width() - _iconSide) / 2, (height() - _iconSide) / 2);
        plan.painter.paint(p, QSizeF(_iconSide, _iconSide));
    }

private:
    stelvane::icons::LucideIcon _icon;
    double _iconSide;
    bool _primary;
};

constexpr double kRem = 16;

} // namespace

// Counting starts here, on construction, not when the widget is first shown. The buttons just call
// the callbacks in the settings, so closing the bar is up to their owner. With a null phone the
// bar still counts, but draws flat levels and stops by its own limit alone.
VoiceRecorder::VoiceRecorder(QPointer<Sms> phone, VoiceRecorderSettings settings, QWidget *parent)
    : QWidget(parent), _phone(std::move(phone)), _settings(std::move(settings))
{
    setObjectName(QStringLiteral("voice-recorder"));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _startMs = stelvane::Clock::instance().monotonicMs();
    _discard = new RecorderTap(lucide::trash, QStringLiteral("Discard the recording"), 2.25 * kRem, 20, false, this);
    _discard->setObjectName(QStringLiteral("voice-discard"));
    _send = new RecorderTap(lucide::send, QStringLiteral("Send voice message"), 2.25 * kRem, 16, true, this);
    _send->setObjectName(QStringLiteral("voice-send"));
    connect(_discard, &QAbstractButton::clicked, this, [this] { if (_settings.onDiscard) _settings.onDiscard(); });
    connect(_send, &QAbstractButton::clicked, this, [this] { if (_settings.onSend) _settings.onSend(); });
    _timer = stelvane::Clock::instance().createTimer(this);
    connect(_timer, &stelvane::Timer::timeout, this, &VoiceRecorder::tick);
    _timer->start(100);
    if (_phone)
        connect(_phone, &Sms::voiceFull, this, &VoiceRecorder::fill);
    sayStatus();
}

// Called on every tick, yet the text changes about once a second. The comparison keeps assistive
// tools from being told the same name ten times a second.
void VoiceRecorder::sayStatus()
{
    const QString said = statusLabel();
    if (accessibleName() != said)
        setAccessibleName(said);
}

VoiceRecorder::~VoiceRecorder() = default;

// The larger of the counted ticks and the stopwatch, capped at the limit. If timeouts come late,
// 10 ticks against 1,300 ms on the clock gives 1,300; if the ticks are ahead, 12 ticks against
// 1,150 ms gives 1,200. Once _stoppedAt is set (zero or more), the stopwatch side no longer moves.
milliseconds VoiceRecorder::elapsed() const
{
    const qint64 now = _stoppedAt >= 0 ? _stoppedAt : stelvane::Clock::instance().monotonicMs();
    const qint64 ms = std::max<qint64>(qint64(_ticks) * 100, now - _startMs);
    return milliseconds(std::min<qint64>(ms, qint64(_settings.maxSeconds) * 1000));
}

void VoiceRecorder::tick()
{
    // The timer keeps running after the stop, so this return is what holds the count and the
    // levels still.
    if (_full)
        return;
    ++_ticks;
    if (elapsed().count() >= qint64(_settings.maxSeconds) * 1000) {
        fill();
        return;
    }
    sayStatus();
    // Captures nothing and takes its pointers as parameters: the coroutine keeps copies of its
    // parameters across co_await, while the lambda object itself is gone when tick returns.
    auto body = [](QPointer<VoiceRecorder> self, QPointer<Sms> phone) -> QCoro::Task<void> {
        double level = 0;
        if (phone) {
            try {
                auto asking = phone->voiceLevel();
                level = co_await std::move(asking);
            } catch (const std::exception &) {
                level = 0; // a failed reading draws as silence
            }
        }
        // Tested after the wait, as the bar may have been deleted or hidden meanwhile. Nothing of
        // self may be touched before this line.
        if (!self || !self->isVisible())
            co_return;
        self->_levels.push_back(level);
        // Keeps the last 64 levels, about 6.4 s at one per tick. At 5 units a bar they fill 320
        // units, so a wider graph stays empty at its start side.
        if (self->_levels.size() > 64)
            self->_levels.erase(self->_levels.begin());
        self->update();
    };
    // A QCoro task starts at once and goes on by itself when this handle is dropped, so the tick
    // does not wait for the level.
    auto running = body(QPointer<VoiceRecorder>(this), _phone);
}

// Reached from the tick at the limit or from voiceFull, possibly both; the flag makes the second
// call do nothing. Nothing here clears the flag again.
void VoiceRecorder::fill()
{
    if (_full)
        return;
    _stoppedAt = stelvane::Clock::instance().monotonicMs();
    // Frozen where it stood: the larger of the ticks and the stopwatch.
    _stoppedAt = _startMs + elapsed().count();
    // Rounded down so that the ticks can't exceed the frozen stopwatch: stopped at 42,350 ms, 423
    // ticks make 42,300 and elapsed() stays at 42,350.
    _ticks = int(elapsed().count() / 100);
    _full = true;
    sayStatus();
    update();
    // line() now has text even if there was no note, so sizeHint may have grown by a row.
    updateGeometry();
}

QString VoiceRecorder::statusLabel() const
{
    return (_full ? QStringLiteral("Recording stopped at ") : QStringLiteral("Recording, ")) + voiceClock(elapsed());
}

// The text under the bar. Once the recording is full, the reason for the stop takes the place of
// the caller's note; with neither, the row is left out of both the height and the painting.
std::optional<QString> VoiceRecorder::line() const
{
    if (_full)
        return _settings.byCarrier ? QStringLiteral("That's as long as a voice message can be on your carrier.")
                                   : QStringLiteral("That's as long as a voice message can be.");
    return _settings.note;
}

// Takes the keyboard focus so that Enter and Escape work without a click. It happens after the
// frame, when the recorder may already be gone, hence the guarded pointer.
void VoiceRecorder::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    QPointer<VoiceRecorder> self(this);
    stelvane::view::FrameScheduler::instance().afterFrame(this, [self] {
        if (self)
            self->setFocus(Qt::OtherFocusReason);
    });
}

void VoiceRecorder::keyPressEvent(QKeyEvent *e)
{
    // A key still held down from before the bar appeared must not send or discard. Repeats are
    // ignored, so they travel on to the parent.
    if (e->isAutoRepeat()) {
        e->ignore();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        if (_settings.onDiscard)
            _settings.onDiscard();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (_settings.onSend)
            _settings.onSend();
        return;
    }
    e->ignore();
}

bool VoiceRecorder::event(QEvent *e)
{
    // The line under the bar may be cut with an ellipsis: its tip is whole.
    if (e->type() == QEvent::ToolTip) {
        const auto l = line();
        // The bar is 2.75 * 16 = 44 high, so only positions from y = 44 down belong to the line.
        // This must agree with barH in paintEvent and bar in sizeHint.
        if (l && static_cast<QHelpEvent *>(e)->pos().y() >= int(2.75 * kRem))
            QToolTip::showText(static_cast<QHelpEvent *>(e)->globalPos(), *l, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

// The height is the bar plus, when line() has text, a gap and one row in the user's text size.
// paintEvent relies on the same sum when it gives the line whatever height is left below the bar.
QSize VoiceRecorder::sizeHint() const
{
    const auto t = videoTokens(this);
    const int bar = int(2.75 * kRem);
    int h = bar;
    if (const auto l = line())
        h += int(t->space(1)) + QFontMetrics(scaledFont(t->text(QStringLiteral("xs")).font(), this)).height();
    return QSize(320, h);
}

// Works from the start side with x as a running offset: dot, clock, level graph, limit, send
// button. The graph takes what the others leave, down to zero. The two child buttons are also
// positioned here, so they follow the width and the reading direction without a layout.
void VoiceRecorder::paintEvent(QPaintEvent *)
{
    const auto t = videoTokens(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double s1 = t->space(1), s2 = t->space(2), s3 = t->space(3), s4 = t->space(4);
    const double barH = 2.75 * kRem, tap = 2.25 * kRem;
    // The discard button at the start, then the bar.
    const double barLeft = tap + s1, barW = std::max(0.0, width() - barLeft - s1);
    QRectF bar(barLeft, 0, barW, barH);
    if (rtl)
        bar.moveLeft(width() - barLeft - barW);
    _discard->move(rtl ? width() - int(tap) : 0, int((barH - tap) / 2));
    p.setPen(Qt::NoPen);
    p.setBrush(t->color(QStringLiteral("app-paper-2")));
    p.drawRoundedRect(bar, 1.375 * kRem, 1.375 * kRem);
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(t->color(QStringLiteral("app-ink")), 2));
        p.drawRoundedRect(bar.adjusted(1, 1, -1, -1), 1.375 * kRem - 1, 1.375 * kRem - 1);
    }
    // Laid out from the start of the bar; mirrored for right to left.
    const auto at = [&](double x, double w) { return rtl ? bar.right() - x - w : bar.left() + x; };
    const double midY = barH / 2;
    double x = s4;
    const double dot = 0.6 * kRem;
    p.setPen(Qt::NoPen);
    p.setBrush(_full ? t->color(QStringLiteral("app-ink-3")) : t->color(QStringLiteral("app-danger")));
    p.drawEllipse(QRectF(at(x, dot), midY - dot / 2, dot, dot));
    x += dot + s2;
    const QFont timeFont = scaledFont(t->text(QStringLiteral("md"), std::nullopt, QStringLiteral("medium")).font(), this);
    const QString limit = voiceClock(milliseconds(qint64(_settings.maxSeconds) * 1000));
    // Room for the longest clock the limit allows, at the text size.
    const double clockW = std::max(2.6 * kRem, QFontMetricsF(timeFont).horizontalAdvance(limit) + s1);
    p.setFont(timeFont);
    p.setPen(t->color(QStringLiteral("app-ink")));
    p.drawText(QRectF(at(x, clockW), 0, clockW, barH), Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), voiceClock(elapsed()));
    x += clockW;
    const QFont limitFont = scaledFont(t->text(QStringLiteral("xs")).font(), this);
    const double limitW = QFontMetrics(limitFont).horizontalAdvance(limit);
    const double end = 0.25 * kRem + tap; // the send button at the end
    const double graphW = std::max(0.0, bar.width() - x - s2 - limitW - s2 - end);
    const double graphH = 1.6 * kRem;
    p.save();
    const double gx = at(x, graphW);
    p.translate(gx, midY - graphH / 2);
    // Flips the graph about its own width so the newest bar is again next to the limit. The save
    // and restore around it keep the text that follows from being mirrored.
    if (rtl) {
        p.translate(graphW, 0);
        p.scale(-1, 1);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(t->color(QStringLiteral("app-ink-2")));
    const std::vector<double> levels = _levels; // a copy: levels may come while drawing
    for (const QRectF &b : levelBars(levels, graphW, graphH))
        p.drawRoundedRect(b, 1.5, 1.5);
    p.restore();
    x += graphW + s2;
    p.setFont(limitFont);
    p.setPen(t->color(QStringLiteral("app-ink-3")));
    p.drawText(QRectF(at(x, limitW), 0, limitW, barH), Qt::AlignVCenter, limit);
    _send->move(int(at(bar.width() - 0.25 * kRem - tap, tap)), int((barH - tap) / 2));
    if (const auto l = line()) {
        p.setFont(limitFont);
        p.setPen(t->color(QStringLiteral("app-ink-3")));
        const QRectF lineBox(s3, barH + s1, std::max(0.0, width() - 2 * s3), height() - barH - s1);
        const QString shown = QFontMetrics(limitFont).elidedText(*l, Qt::ElideRight, int(lineBox.width()));
        p.drawText(lineBox, Qt::AlignTop | (rtl ? Qt::AlignLeft : Qt::AlignRight), shown);
    }
}

// Voice bubble -----------------------------------------------------------

VoiceBubble::VoiceBubble(QPointer<Sms> phone, qint64 part, VoiceBubbleLook look, QWidget *parent)
    : QWidget(parent), _phone(std::move(phone)), _part(part), _look(std::move(look))
{
    setObjectName(QStringLiteral("voice-bubble"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(stelvane::words::t(QStringLiteral("Play voice message")));
    if (_phone)
        connect(_phone, &Sms::voicePlayback, this, &VoiceBubble::heard);
    askLength();
}

// Points the same bubble at another message. The old length must be zeroed before asking, because
// askLength fills in a length only while it is zero.
void VoiceBubble::setPart(qint64 part)
{
    if (part == _part)
        return;
    _part = part;
    _length = milliseconds(0);
    _position = milliseconds(0);
    _playing = false;
    setAccessibleName(stelvane::words::t(QStringLiteral("Play voice message")));
    askLength();
    update();
}

void VoiceBubble::askLength()
{
    // Raised even with no phone, so answers to earlier questions are turned away. The part alone
    // is not enough: going from part 7 to 9 and back to 7 leaves two questions about 7, and only
    // the latest number is accepted.
    const quint64 ask = ++_asked;
    if (!_phone)
        return;
    auto body = [](QPointer<VoiceBubble> self, QPointer<Sms> phone, qint64 part, quint64 ask) -> QCoro::Task<void> {
        milliseconds length{0};
        try {
            auto asking = phone->voiceLength(part);
            length = co_await std::move(asking);
        } catch (const std::exception &) {
            co_return; // the first playback event brings the length instead
        }
        // A length already known from a playback event wins over this later answer, and an answer
        // of zero or less leaves the bubble without a length.
        if (!self || self->_asked != ask || self->_part != part || length.count() <= 0 || self->_length.count() != 0)
            co_return;
        self->_length = length;
        self->update();
    };
    auto running = body(QPointer<VoiceBubble>(this), _phone, _part, ask);
}

// Every bubble hears the events of all parts. One about another part means this bubble is no
// longer the one being played, so it goes back to the start; a bubble that was idle already
// returns without a repaint.
void VoiceBubble::heard(const VoicePlayback &e)
{
    if (e.part == _part) {
        _playing = e.playing;
        _position = e.position;
        // An event may come without a duration; a zero must not wipe out a length already known.
        if (e.duration.count() > 0)
            _length = e.duration;
    } else if (active()) {
        _playing = false;
        _position = milliseconds(0);
    } else {
        return;
    }
    setAccessibleName(stelvane::words::t(_playing ? QStringLiteral("Pause voice message") : QStringLiteral("Play voice message")));
    update();
}

// Shows the position while active and the full length otherwise. Until a length is known an idle
// bubble shows the plain words, not "0:00".
QString VoiceBubble::words() const
{
    if (_length.count() > 0 || active())
        return voiceClock(active() ? _position : _length);
    return stelvane::words::t(QStringLiteral("Voice message"));
}

// Share played, from 0 to 1: 3,000 ms of 12,000 gives 0.25. An unknown length gives 0 rather than
// a division by zero, and a position past the end stays at 1.
double VoiceBubble::progress() const
{
    if (_length.count() <= 0)
        return 0;
    return std::clamp(double(_position.count()) / double(_length.count()), 0.0, 1.0);
}

// Leaves _playing alone; heard() changes it when the playback event arrives, so a failed request
// needs no undoing. The state and the part are copied at the press, and a later setPart does not
// redirect the request.
void VoiceBubble::toggle()
{
    if (!_phone)
        return;
    auto body = [](QPointer<VoiceBubble> self, QPointer<Sms> phone, bool playing, qint64 part) -> QCoro::Task<void> {
        QString problem;
        try {
            if (playing) {
                auto pausing = phone->pauseVoice();
                co_await std::move(pausing);
            } else {
                auto playingNow = phone->playVoice(part);
                co_await std::move(playingNow);
            }
            co_return;
        } catch (const std::exception &e) {
            problem = voiceProblem(e);
        }
        // The error may come after the chat was closed or scrolled away; then there is nowhere
        // fitting to show it and it is dropped.
        if (self && self->isVisible())
            kit::common::toast(self, stelvane::words::t(QStringLiteral("Couldn't play it: ")) + problem, std::nullopt, brisomar::BrisomarToastTone::danger);
    };
    auto running = body(QPointer<VoiceBubble>(this), _phone, _playing, _part);
}

QSize VoiceBubble::sizeHint() const
{
    const auto t = videoTokens(this);
    return QSize(int(14 * kRem), int(2.25 * kRem + 2 * t->space(2)));
}

void VoiceBubble::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    _pressed = true;
    update();
}

void VoiceBubble::mouseReleaseEvent(QMouseEvent *e)
{
    // Acts only on a release that follows a left press here, and clears the mark even when the
    // pointer has left, so dragging off the bubble cancels the tap.
    if (!std::exchange(_pressed, false))
        return;
    update();
    if (rect().contains(e->position().toPoint())) {
        brisomar::haptic(brisomar::HapticKind::light);
        toggle();
    }
}

void VoiceBubble::keyPressEvent(QKeyEvent *e)
{
    // Without the repeat check, a held key would switch between play and pause over and over.
    // Other keys go to the base class, which lets the parent have them.
    if (!e->isAutoRepeat() && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        brisomar::haptic(brisomar::HapticKind::light);
        toggle();
        return;
    }
    QWidget::keyPressEvent(e);
}

void VoiceBubble::paintEvent(QPaintEvent *)
{
    const auto t = videoTokens(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double s2 = t->space(2), s3 = t->space(3);
    // Half a unit in from the edges, so the 1-wide border falls wholly inside the widget instead
    // of being cut in half.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(_look.border.alpha() ? QPen(_look.border, 1) : Qt::NoPen);
    p.setBrush(_look.background);
    p.drawRoundedRect(box, _look.radius, _look.radius);
    const auto at = [&](double x, double w) { return rtl ? width() - x - w : x; };
    const double side = 2.25 * kRem;
    const QRectF button(at(s2, side), (height() - side) / 2, side, side);
    QColor wash = _look.ink;
    wash.setAlphaF(_pressed ? 0.26f : 0.14f);
    p.setPen(Qt::NoPen);
    p.setBrush(wash);
    p.drawEllipse(button);
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(_look.ink, 2));
        p.drawEllipse(button.adjusted(-2, -2, 2, 2));
    }
    const auto plan = brisomar::planAppIcon(_playing ? lucide::pause : lucide::play, _look.ink, 2, false, brisomar::pixelLookAt(this), rtl);
    p.save();
    p.translate(button.center() - QPointF(8, 8));
    plan.painter.paint(p, QSizeF(16, 16));
    p.restore();
    const QFont f = scaledFont(t->text(QStringLiteral("sm"), std::nullopt, QStringLiteral("medium")).font(), this);
    const QString w = words();
    const double wordsW = QFontMetrics(f).horizontalAdvance(w);
    const double trackX = s2 + side + s2;
    // The words are measured first and the track gets the rest, so larger text shortens the track
    // rather than overlapping it; it never goes below zero.
    const double trackW = std::max(0.0, width() - trackX - s3 - wordsW - s2);
    const double mid = height() / 2.0;
    // The track, drawn from the start side.
    p.save();
    p.translate(at(trackX, trackW), 0);
    // Mirrors the track alone, so that it fills from the right in right-to-left layouts; the words
    // are drawn after the restore and stay readable.
    if (rtl) {
        p.translate(trackW, 0);
        p.scale(-1, 1);
    }
    QColor rail = _look.ink;
    rail.setAlphaF(0.28f);
    p.setBrush(rail);
    p.drawRoundedRect(QRectF(0, mid - 2, trackW, 4), 2, 2);
    const double played = progress() * trackW;
    if (played > 0) {
        p.setBrush(_look.ink);
        p.drawRoundedRect(QRectF(0, mid - 2, played, 4), 2, 2);
    }
    if (active()) {
        p.setBrush(_look.ink);
        // Keeps the knob, 5 in radius, within the track: on a track of 100 its centre runs from 5
        // to 95. The inner max is needed for tracks shorter than 10, since std::clamp requires its
        // upper bound not to be below the lower.
        p.drawEllipse(QPointF(std::clamp(played, 5.0, std::max(5.0, trackW - 5)), mid), 5, 5);
    }
    p.restore();
    p.setFont(f);
    p.setPen(_look.ink);
    p.drawText(QRectF(at(trackX + trackW + s3, wordsW), 0, wordsW, height()), Qt::AlignVCenter, w);
}

} // namespace quorvel::recordings
