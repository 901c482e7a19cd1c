/*
 * Plays one sound, with a seek bar, two times and a play button. Nothing is opened until the
 * widget is first shown: then start() makes the engine and the coroutine open() gives it a local
 * path or the address of a stream. Changes of engine and stream both arrive in tick(), which notes
 * a first error and calls redraw(), the one place that brings the controls in line with the state.
 * The engine can outlive the widget for a moment, as the destructor hands it to a coroutine that
 * winds it down.
 */
#include "quorvel_screens/files/sound_player.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/progress.h"
#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/files/file_kinds.h"
#include "quorvel_messaging/files/file_stream.h"
#include "quorvel_screens/files/file_face.h"
#include "quorvel_screens/files/files_parts.h"
#include "quorvel_screens/files/watching_line.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/pending.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_base/words.h"
#include "stelvane_view/scope.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;
using stelvane::voice::video::Micros;
using stelvane::voice::video::VideoEngine;
using stelvane::voice::video::VideoEngines;

namespace sound_player {

QString failure() { return stelvane::words::t(QStringLiteral("This sound can't be played here. Open it to play it.")); }

// Gives percent: 30000 of 120000 ms is 25. A length still unknown, given as 0, returns 0 instead
// of dividing by it, and a position past the end stays at 100.
double progressOf(qint64 positionMs, qint64 durationMs) {
    if (durationMs < 1)
        return 0;
    return std::clamp(double(positionMs) / double(durationMs), 0.0, 1.0) * 100;
}

// Part seconds are cut, not rounded, so 61999 ms reads 1:01. Minutes don't turn into hours:
// 3600000 ms reads 60:00. A negative time reads 0:00.
QString clock(qint64 ms) {
    const qint64 secs = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2").arg(secs / 60).arg(secs % 60, 2, 10, QLatin1Char('0'));
}

// At x 50 of a bar 200 wide the share is 0.25, or 0.75 when the layout runs from right to left.
double shareAt(double x, double width, bool rightToLeft) {
    if (width <= 0)
        return 0;
    const double from = rightToLeft ? width - x : x;
    return std::clamp(from / width, 0.0, 1.0);
}

} // namespace sound_player

// The progress bar that seeks where it is pressed or dragged.
class SoundSeekBar : public brisomar::BrisomarProgressBar {
public:
    explicit SoundSeekBar(std::function<void(double)> seek) : _seek(std::move(seek)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton)
            to(e->position().x());
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        // A move event names no button of its own, so the held ones are asked for.
        if (e->buttons() & Qt::LeftButton)
            to(e->position().x());
    }

private:
    void to(double x) {
        // A drag keeps sending positions beyond the bar's ends; shareAt holds them to 0 and 1.
        if (_seek)
            _seek(sound_player::shareAt(x, width(), layoutDirection() == Qt::RightToLeft));
    }
    std::function<void(double)> _seek;
};

namespace {

// After the player has gone: release the engine, then dispose it and give
// back the stream's use.
QCoro::Task<void> windDownSound(std::unique_ptr<VideoEngine> engine, QPointer<FileStream> stream) {
    // The coroutine owns the engine, so it stays alive through the wait although the player is
    // gone. A release that fails is only logged, and the steps below still run.
    try {
        auto releasing = engine->release();
        co_await std::move(releasing);
    } catch (const std::exception &) {
        stelvane::logCaught(u"files", QStringLiteral("the sound's engine would not release"));
    }
    // The engine may be reading from the stream's address, so it is disposed and destroyed before
    // the stream is closed.
    engine->dispose();
    engine.reset();
    if (stream)
        stream->close();
}

// Turns a task without a result into one that gives true, so that the timed wait in open() can
// tell a finished opening from one that ran out of time. An exception passes through to the
// caller.
QCoro::Task<bool> openedFlag(QCoro::Task<void> t) {
    co_await std::move(t);
    co_return true;
}

} // namespace

SoundPlayer::SoundPlayer(SoundPlayerSetup setup, QWidget *parent) : QWidget(parent), _s(std::move(setup)) {
    setObjectName(QStringLiteral("preview-sound"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    auto *column = new QWidget;
    column->setMaximumWidth(sound_player::columnMost);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // As wide as the room allows up to its most, centred.
    outer->addStretch(1);
    outer->addWidget(column, 1000, Qt::AlignVCenter);
    outer->addStretch(1);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new FileBadge(FileKind::audio, 96), 0, Qt::AlignHCenter);
    col->addSpacing(16);
    _name = new FilesText(_s.file.name, QStringLiteral("lg"), QStringLiteral("app-ink"), 600);
    _name->setObjectName(QStringLiteral("sound-name"));
    _name->setAlignment(Qt::AlignCenter);
    // The name's own width is ignored, so a long one can't widen the column; the event filter then
    // cuts it to the width it was given.
    _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _name->installEventFilter(this);
    col->addWidget(_name);
    col->addSpacing(20);
    _errorText = new FilesText(QString(), QStringLiteral("sm"), QStringLiteral("app-ink-3"));
    _errorText->setObjectName(QStringLiteral("sound-error"));
    _errorText->setAlignment(Qt::AlignCenter);
    _errorText->setWordWrap(true);
    _errorText->hide();
    col->addWidget(_errorText);
    _controls = makeControls();
    col->addWidget(_controls);
    // There is no engine yet, so this first drawing shows 0:00 twice and the play icon.
    redraw();
}

QWidget *SoundPlayer::makeControls() {
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    QPointer<SoundPlayer> self(this);
    // The callbacks of the bar and the button hold the player by QPointer and do nothing once it
    // has gone.
    _bar = new SoundSeekBar([self](double share) {
        if (self)
            self->seekTo(share);
    });
    _bar->setObjectName(QStringLiteral("sound-bar"));
    _bar->setBarSize(brisomar::BrisomarProgressBarSize::md);
    _bar->setLabel(stelvane::words::t(QStringLiteral("Where it has got to")));
    col->addSpacing(8);
    col->addWidget(_bar);
    col->addSpacing(8);
    auto *times = new QHBoxLayout;
    _at = new FilesText(sound_player::clock(0), QStringLiteral("xs"), QStringLiteral("app-ink-3"));
    _at->setObjectName(QStringLiteral("sound-at"));
    _length = new FilesText(sound_player::clock(0), QStringLiteral("xs"), QStringLiteral("app-ink-3"));
    _length->setObjectName(QStringLiteral("sound-length"));
    times->addWidget(_at);
    times->addStretch(1);
    times->addWidget(_length);
    col->addLayout(times);
    col->addSpacing(12);
    _play = new brisomar::BrisomarPressable;
    _play->setObjectName(QStringLiteral("sound-play"));
    _play->setButton(true);
    _play->setFocusable(true);
    _play->setHaptic(brisomar::HapticKind::light);
    _play->setFixedSize(44, 44);
    _play->setOnTap([self] {
        if (self)
            self->playPause();
    });
    _play->setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        const brisomar::TokensPtr tk = self ? brisomar::BrisomarTheme::maybeOf(self) : nullptr;
        // Without a player or a theme there are no colours to draw with, so nothing is painted.
        if (!tk)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        // The disc inset so that its focus ring stays inside the button.
        const QRectF disc = r.adjusted(4, 4, -4, -4);
        // Under the bevelled chrome: its flat tool, sunk into a pressed bevel
        // only while held.
        if (brisomar::bevel::isBevelChrome(*tk)) {
            const brisomar::DialupColors c = brisomar::DialupColors::of(*tk);
            if (s.pressed)
                brisomar::bevel::paint(p, disc, c, brisomar::BevelStyle::pressed, QColor(Qt::transparent),
                                       brisomar::bevel::ringOf(self->devicePixelRatioF()), 2);
            if (s.focused)
                brisomar::paintFocusRing(p, disc, 0, -0.5, 1, c.onChrome);
            return;
        }
        if (s.hovered || s.pressed) {
            p.setPen(Qt::NoPen);
            p.setBrush(tk->color(s.pressed ? QStringLiteral("app-paper-3") : QStringLiteral("app-paper-2")));
            p.drawEllipse(disc);
        }
        if (s.focused)
            brisomar::paintFocusRing(p, disc, std::nullopt, 2, 2, brisomar::focusRingColorAt(self));
    });
    _playIcon = new brisomar::AppIcon(lucide::play, 22, _play);
    // The icon lies on top of the button, so it has to let the mouse through for a press to reach
    // it.
    _playIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Centred by hand: (44 - 22) / 2 = 11 on each side.
    _playIcon->setGeometry(11, 11, 22, 22);
    col->addWidget(_play, 0, Qt::AlignHCenter);
    return box;
}

// The signals are cut before anything is stopped, so that a change sent by pause() or close()
// can't call tick() on a player being destroyed.
SoundPlayer::~SoundPlayer() {
    if (_stream)
        disconnect(_stream, nullptr, this, nullptr);
    // A player that was never shown has no engine, so there is nothing to wind down.
    if (!_engine) {
        if (_stream)
            _stream->close();
        return;
    }
    disconnect(_engine.get(), nullptr, this, nullptr);
    // Silences the sound now, since releasing the engine may take a while.
    _engine->pause();
    auto winding = windDownSound(std::move(_engine), _stream);
    Q_UNUSED(winding);
}

bool SoundPlayer::eventFilter(QObject *watched, QEvent *e) {
    // The name takes at most two lines at its width and font, the second
    // cut with an ellipsis.
    if (watched == _name && (e->type() == QEvent::Resize || e->type() == QEvent::FontChange)) {
        // Cut from the file's full name and not from the text on show, so that words come back
        // when the widget grows.
        const QString shown = watching_line::twoLines(_s.file.name, _name->font(), _name->width());
        // Setting the text can lead to a new resize; leaving an equal one alone ends that round.
        if (shown != _name->text())
            _name->setText(shown);
    }
    return QWidget::eventFilter(watched, e);
}

bool SoundPlayer::event(QEvent *e) {
    const bool out = QWidget::event(e);
    // Only the first show starts the player; hiding and showing it again keeps the engine and its
    // position.
    if (e->type() == QEvent::Show && !_started)
        start();
    return out;
}

void SoundPlayer::start() {
    _started = true;
    // An engine maker found in the surrounding scope is preferred, and the media player is used
    // when there is none.
    const VideoEngines *engines = stelvane::view::Scope<VideoEngines>::peek(this);
    _engine = engines && engines->make ? engines->make() : VideoEngines::mediaPlayer().make();
    // Connected before the opening begins, so changes during it are drawn as well.
    connect(_engine.get(), &VideoEngine::changed, this, &SoundPlayer::tick);
    auto t = open(QPointer<SoundPlayer>(this));
    Q_UNUSED(t);
}

// The player may be destroyed during either wait, so it is reached only through self, which is
// tested after each one. Up to the first wait it is surely alive, as start() is still running.
QCoro::Task<void> SoundPlayer::open(QPointer<SoundPlayer> self) {
    try {
        QString source = self->_s.path.value_or(QString());
        // A given path goes straight to the engine; the stream is asked for only without one.
        if (!self->_s.path) {
            FileStream *stream = self->_s.openStream ? self->_s.openStream() : nullptr;
            if (!stream) {
                self->fail(std::nullopt);
                co_return;
            }
            // Stored before the wait, so that the destructor can close the stream while it is
            // still opening.
            self->_stream = stream;
            connect(stream, &FileStream::changed, self.data(), &SoundPlayer::tick);
            auto opening = stream->open();
            auto waited = stelvane::within<QString>(sound_player::openPatienceMs, std::move(opening));
            const std::optional<QString> address = co_await std::move(waited);
            if (!self)
                co_return;
            // No address within openPatienceMs ends as a failure, with the stream's own sentence
            // if it has one.
            if (!address) {
                self->fail(self->_stream ? self->_stream->error() : std::nullopt);
                co_return;
            }
            source = *address;
        }
        VideoEngine *engine = self->_engine.get();
        auto opening = engine->open(source);
        auto flag = openedFlag(std::move(opening));
        auto waited = stelvane::within<bool>(sound_player::openPatienceMs, std::move(flag));
        const std::optional<bool> opened = co_await std::move(waited);
        if (!self)
            co_return;
        // Opening in time isn't enough: the engine must also report that it is ready.
        if (!opened || !self->_engine->now().ready)
            self->fail(self->_stream ? self->_stream->error() : std::nullopt);
    } catch (const std::exception &) {
        stelvane::logCaught(u"files", QStringLiteral("the sound did not open"));
        if (self)
            self->fail(self->_stream ? self->_stream->error() : std::nullopt);
    }
}

void SoundPlayer::fail(const std::optional<QString> &streamText) {
    // A failed player stays failed: the first sentence holds.
    if (_error)
        return;
    // Without a sentence from the stream the general one is shown.
    _error = streamText.value_or(sound_player::failure());
    redraw();
}

void SoundPlayer::tick() {
    if (!_engine)
        return;
    const auto &n = _engine->now();
    // The first error found is kept, and an engine error goes before a stream error seen in the
    // same tick.
    if (n.error && !_error)
        _error = sound_player::failure();
    // A stream error counts only while the engine isn't ready; once it is, the player goes on with
    // what the engine reports.
    if (_stream && _stream->error() && !n.ready && !_error)
        _error = *_stream->error();
    redraw();
}

FileStream *SoundPlayer::stream() const { return _stream.data(); }

bool SoundPlayer::playing() const { return _engine && _engine->now().playing; }

void SoundPlayer::playPause() {
    // Until the sound is ready, and after an error, a press does nothing.
    if (!_engine || !_engine->now().ready || _error)
        return;
    const auto &n = _engine->now();
    if (n.playing) {
        _engine->pause();
        return;
    }
    // At the end, play starts over from the beginning.
    if (n.position >= n.duration)
        _engine->seek(Micros(0));
    _engine->play();
}

void SoundPlayer::seekTo(double share) {
    if (!_engine || !_engine->now().ready || _error)
        return;
    const qint64 duration = _engine->now().duration.count();
    // The engine counts in microseconds: a share of 0.25 of two minutes seeks to 30000000.
    _engine->seek(Micros(qint64(std::llround(double(duration) * std::clamp(share, 0.0, 1.0)))));
}

void SoundPlayer::redraw() {
    // An error takes the place of the controls, and the early return leaves the hidden ones as
    // they were.
    if (_error) {
        _errorText->setText(*_error);
        _errorText->show();
        _controls->hide();
        return;
    }
    _errorText->hide();
    _controls->show();
    const stelvane::voice::video::VideoNow n = _engine ? _engine->now() : stelvane::voice::video::VideoNow{};
    // Microseconds become milliseconds for the bar and the clocks: 125500000 is 125500 ms, shown
    // as 2:05.
    const qint64 at = n.position.count() / 1000, length = n.duration.count() / 1000;
    _bar->setValue(sound_player::progressOf(at, length));
    _at->setText(sound_player::clock(at));
    _length->setText(sound_player::clock(length));
    _playIcon->setIcon(n.playing ? lucide::pause : lucide::play);
    // The words name what a press will do, not the present state, and serve both screen readers
    // and the tooltip.
    const QString playWords = stelvane::words::t(n.playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    _play->setSemanticLabel(playWords);
    _play->setToolTip(playWords);
}

} // namespace quorvel
