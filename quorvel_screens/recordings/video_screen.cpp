/*
 * Plays one video on a page of its own, with fading controls, a track panel, full screen and a
 * problem view. The first show starts run(), which finds a source, waits for the page's entrance,
 * makes an engine and opens the source within a time limit. From then on the engine's change
 * signal leads to engineChanged(), and user actions from the dock, keys and pointer change the
 * members or the engine; both paths end in redraw(), which pushes the state into the widgets and
 * finishes with place(). The body can be lifted out of the page for full screen, so ownership and
 * events have to be handled for both homes. On destruction the engine moves to windDown(), which
 * outlives the page.
 */
#include "quorvel_screens/recordings/video_screen.h"

#include "quorvel_screens/recordings/scaled_text.h"
#include "quorvel_messaging/call_addons/watch_together.h"

#include "quorvel_screens/app_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/files/file_stream.h"
#include "quorvel_screens/kit/spinner.h"
#include "quorvel_screens/kit/title_bar.h"
#include "quorvel_screens/kit/whole_window.h"
#include "brisomar/src/components/retro_buttons.h"
#include "quorvel_screens/recordings/video_controls.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_base/words.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/pending.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/animation.h"
#include "stelvane_view/effects.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/scope.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quorvel::recordings {

using stelvane::voice::video::MediaTrack;
using stelvane::voice::video::Micros;
using stelvane::voice::video::TrackMemory;
using stelvane::voice::video::VideoEngine;
using stelvane::voice::video::VideoEngines;

namespace {

constexpr qint64 kSkip = 10'000'000; // µs

// The last piece of a path, after "/" or "\".
QString lastPiece(const QString &path)
{
    // lastIndexOf gives -1 where a separator is absent, so a bare "a.mp4" has cut -1 and mid(0)
    // keeps it whole, while "films/a.mp4" has cut 5 and gives "a.mp4". A path that ends in a
    // separator gives an empty name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// A pill with the panel decoration behind a line of text.
class PillLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *e) override
    {
        const DockLook look = DockLook::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(look.edge, 1));
        p.setBrush(look.fill);
        // The inset of half a pixel keeps the 1 px outline wholly inside the widget, and a radius
        // of half the height gives round ends.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        // The painter has to end before QLabel paints the text, as Qt allows one active painter on
        // a widget at a time.
        p.end();
        QLabel::paintEvent(e);
    }
};

// The controls' layer: its shadings, and no pointer input of its own (a
// tap on it reaches the page).
class ControlsLayer : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The shadings belong to the normal look; the retro one has its bars.
        if (DockLook::of(this).bevel)
            return;
        QPainter p(this);
        QLinearGradient top(0, 0, 0, 140);
        top.setColorAt(0, QColor(0, 0, 0, 0x99));
        top.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(QRectF(0, 0, width(), 140), top);
        // The second gradient starts at the bottom edge and runs upwards. In a body lower than 340
        // px the two shadings overlap and darken each other.
        QLinearGradient bottom(0, height(), 0, height() - 200);
        bottom.setColorAt(0, QColor(0, 0, 0, 0xAA));
        bottom.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(QRectF(0, height() - 200, width(), 200), bottom);
    }
    // An ignored event goes on to the parent, the body, and from there to the page; while the body
    // is lifted, eventFilter() passes it on instead.
    void mousePressEvent(QMouseEvent *e) override { e->ignore(); }
    void mouseDoubleClickEvent(QMouseEvent *e) override { e->ignore(); }
    void mouseMoveEvent(QMouseEvent *e) override { e->ignore(); }
};

// Winds an engine down after the page has gone: a moment for the sound to
// fall silent, then release, dispose and the clean-up.
QCoro::Task<void> windDown(std::unique_ptr<VideoEngine> engine, std::optional<QString> doomed, QPointer<FileStream> stream)
{
    // The destructor has already paused and silenced the engine. All arguments are held by value
    // in the coroutine, so nothing here depends on the page, which is gone by now.
    co_await stelvane::sleepFor(400);
    try {
        auto releasing = engine->release();
        co_await std::move(releasing);
    } catch (const std::exception &) {
        // A failed release is logged and no more, so that dispose and the clean-up below still
        // run.
        stelvane::logCaught(u"video", QStringLiteral("release"));
    }
    engine->dispose();
    // The engine is destroyed before its file is removed and its stream closed, so it never loses
    // its source while it may still be reading.
    engine.reset();
    if (doomed)
        QFile::remove(*doomed);
    if (stream)
        stream->close();
}

} // namespace

TrackMemory trackMemoryOf(AppState &state)
{
    // The memory may live longer than the state, so both functions hold a guarded pointer: once
    // the state is gone, reads give an empty string and writes are dropped.
    QPointer<AppState> s(&state);
    return TrackMemory([s](const QString &key) { return s ? s->choice(key, QString()) : QString(); },
                       [s](const QString &key, const QString &value) {
                           if (s)
                               s->set(key, value);
                       });
}

stelvane::view::Transition VideoScreen::route()
{
    stelvane::view::Transition t;
    t.from = stelvane::view::Transition::From::bottom;
    t.inMs = 220;
    t.outMs = 180;
    t.inCurve = QEasingCurve(QEasingCurve::OutCubic);
    t.outCurve = QEasingCurve(QEasingCurve::InCubic);
    t.opaque = true;
    return t;
}

VideoScreen::VideoScreen(VideoSource source, FilePlatformHost platform, QWidget *parent)
    : QWidget(parent), _given(std::move(source)), _platform(std::move(platform))
{
    setObjectName(QStringLiteral("video-screen"));
    setProperty("usagePage", QStringLiteral("video"));
    // Promises Qt that paintEvent() covers every pixel, which it does by filling the page with
    // black. A paintEvent() that left gaps would show stale content there.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events come only while a button is held, and plain pointer movement
    // could not bring the controls back. The body needs it too, as it covers the page.
    setMouseTracking(true);

    _hide = stelvane::Clock::instance().createTimer(this);
    _hide->setSingleShot(true);
    connect(_hide, &stelvane::Timer::timeout, this, [this] {
        // The timer is single-shot and is not restarted when one of these conditions fails. The
        // controls then stay until a later armHide(), for example when the track panel closes or a
        // seek ends.
        if (isVisible() && _engine && _engine->now().playing && !_drag && !_problem && !_tracksOpen) {
            _controlsShown = false;
            redraw();
        }
    });
    _skipTimer = stelvane::Clock::instance().createTimer(this);
    _skipTimer->setSingleShot(true);
    connect(_skipTimer, &stelvane::Timer::timeout, this, [this] {
        _skipLabel.reset();
        redraw();
    });

    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("video-body"));
    _body->setMouseTracking(true);
    _body->installEventFilter(this);
    _area = new QWidget(_body);
    _area->setAttribute(Qt::WA_TransparentForMouseEvents);
    _poster = new QLabel(_area);
    _poster->setAlignment(Qt::AlignCenter);
    _loading = new kit::QuorvelSpinner(30, {}, _body);
    _loading->setAttribute(Qt::WA_TransparentForMouseEvents);
    _buffering = new kit::QuorvelSpinner(26, {}, _body);
    _buffering->setAttribute(Qt::WA_TransparentForMouseEvents);
    _problemView = new VideoProblem(_body);
    _skip = new PillLabel(_body);
    _skip->setAttribute(Qt::WA_TransparentForMouseEvents);
    _skip->setTextFormat(Qt::PlainText);
    _skip->setAlignment(Qt::AlignCenter);

    _controls = new ControlsLayer(_body);
    _controls->setObjectName(QStringLiteral("video-controls"));
    // The controls fade in and out over 200 ms.
    _controlsPose = new stelvane::view::PoseEffect(_controls);
    _controlsPose->setEnabled(false);
    _controls->setGraphicsEffect(_controlsPose);
    _fade = new stelvane::view::AnimationController(200, this);
    // Set before the connection below, so that the starting value can't run fadeControls(). The
    // controls begin fully shown with the effect off.
    _fade->jumpTo(1);
    connect(_fade, &stelvane::view::AnimationController::valueChanged, this, [this](double v) { fadeControls(v); });
    _back = new VideoRoundButton(stelvane::icons::lucide::arrowLeft, QStringLiteral("Back"), 44, VideoRoundButton::Kind::panel, _controls);
    connect(_back, &QAbstractButton::clicked, this, &VideoScreen::back);
    _name = new PillLabel(_controls);
    _name->setTextFormat(Qt::PlainText);
    _name->setVisible(_given.name.has_value());
    _name->setObjectName(QStringLiteral("video-name"));
    QPointer<VideoScreen> self(this);
    DockActions actions;
    actions.playPause = [this] { playPause(); };
    actions.mute = [this] { toggleMute(); };
    actions.fullScreen = [this] { toggleFullScreen(); };
    actions.tracks = [this] { toggleTracks(); };
    // During a drag the engine is left alone: the clock and the slider follow _drag, and the seek
    // itself happens in seekTo() when the slider reports its end. The hide timer stays stopped
    // until then.
    actions.seekChange = [this](double v) {
        _hide->stop();
        _drag = v;
        redraw();
    };
    actions.seekEnd = [this](double v) { seekTo(v); };
    actions.volume = [this](double v) { setVolumeTo(v); };
    _dock = new VideoDock(std::move(actions), _controls);
    _panel = new VideoTrackPanel([this](const MediaTrack &t) { chooseAudio(t); },
                                 [this](std::optional<MediaTrack> t) { chooseSubtitle(t); }, _controls);
    // The filter covers the whole application, because key presses go to whichever widget has the
    // focus, and the layout requests of _controls reach eventFilter() by this route. eventFilter()
    // must therefore sort out what belongs to this page.
    qApp->installEventFilter(this);
}

// Takes the page apart in a fixed order: outside parties are disconnected, then the picture goes,
// then the body, and last the engine is handed on. Each step removes something that could still
// use what the next one takes away.
VideoScreen::~VideoScreen()
{
    _awakeHold.reset();
    qApp->removeEventFilter(this);
    _hide->stop();
    _skipTimer->stop();
    if (_fullScreen)
        kit::whole_window::gone(window());
    std::optional<QString> doomed;
    // A file is deleted only if it is temporary, was not given to another app, and is a local path
    // rather than an address. Another app may still be reading a file that was handed over.
    if (_given.temporary && !_handedOver && _source && !VideoEngine::isAddress(*_source))
        doomed = _source;
    if (_given.stream)
        disconnect(_given.stream, nullptr, this, nullptr);
    // With no engine nothing is playing from the file or stream, so both are cleaned up at once
    // instead of through windDown().
    if (!_engine) {
        // A lifted body is the child of another widget, so Qt would not delete it along with the
        // page.
        if (lifted())
            delete _body;
        if (doomed)
            QFile::remove(*doomed);
        if (_given.stream)
            _given.stream->close();
        return;
    }
    // Disconnected and detached before the pause below, so neither this half-destroyed page nor
    // the shared session takes that pause for a user's action.
    disconnect(_engine.get(), nullptr, this, nullptr);
    if (_given.together)
        _given.together->detach(_engine.get());
    // The picture draws from the engine and has to go before the engine leaves this object. It is
    // deleted here by hand, since the body's own deletion may come later, in the base destructor.
    if (_view)
        _view->setParent(nullptr), delete _view;
    if (lifted())
        delete _body;
    _engine->pause();
    _engine->setVolume(0);
    // QCoro starts a task at once and lets it run on after its Task object is dropped, so the
    // wind-down finishes although this local ends here.
    auto winding = windDown(std::move(_engine), doomed, _given.stream);
}

bool VideoScreen::event(QEvent *e)
{
    // Only a page on screen keeps the display on.
    if (e->type() == QEvent::Hide)
        keepAwake(false);
    else if (e->type() == QEvent::Show)
        keepAwake(_engine && _engine->now().playing);
    // Fonts, colours and margins come from the theme above the page, which is known only once the
    // page has its place, so they are read again at each of these events.
    if (e->type() == QEvent::Polish || e->type() == QEvent::ParentChange || e->type() == QEvent::Show
        || e->type() == stelvane::view::ScopeChangedEvent::eventType()) {
        const auto t = videoTokens(this);
        const DockLook look = DockLook::of(this);
        for (QLabel *l : {_name, _skip}) {
            l->setFont(scaledFont(t->text(QStringLiteral("md"), std::nullopt, QStringLiteral("semibold")).font(), this));
            QPalette pal = l->palette();
            pal.setColor(QPalette::WindowText, look.ink);
            l->setPalette(pal);
            l->setContentsMargins(int(t->space(4)), int(t->space(2)), int(t->space(4)), int(t->space(2)));
        }
        // The base class handles the event first, so that redraw() works with the state the event
        // leaves behind.
        const bool done = QWidget::event(e);
        redraw();
        return done;
    }
    return QWidget::event(e);
}

bool VideoScreen::eventFilter(QObject *watched, QEvent *e)
{
    // The dock asks for another height (its seek slider moved lines).
    if (watched == _controls && e->type() == QEvent::LayoutRequest)
        place();
    // These keys are taken before a focused button or slider sees them: Space plays or pauses even
    // when the focus is on the mute button. Keys that handleKey() declines go on as usual.
    if (e->type() == QEvent::KeyPress && isVisible()) {
        // The application filter also sees key presses on their way to the window object, which is
        // no QWidget; the cast gives null there and the press is left alone.
        auto *w = qobject_cast<QWidget *>(watched);
        // A lifted body is no longer a descendant of the page, so its children are asked for
        // separately. The window check keeps the page from taking keys meant for another window.
        if (w && (w == this || isAncestorOf(w) || _body->isAncestorOf(w)) && w->window() == window())
            if (handleKey(static_cast<QKeyEvent *>(e)))
                return true;
    }
    // Lifted, the body's pointer events no longer come up to the page.
    if (watched == _body && lifted()) {
        // m is read only in the mouse cases below, where the event really is a QMouseEvent.
        // Returning true there stops the event from also going up the body's new parents.
        auto *m = static_cast<QMouseEvent *>(e);
        switch (e->type()) {
        case QEvent::MouseMove: mouseMoveEvent(m); return true;
        case QEvent::MouseButtonPress: mousePressEvent(m); return true;
        case QEvent::MouseButtonDblClick: mouseDoubleClickEvent(m); return true;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void VideoScreen::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Later shows, such as coming back from a page on top, must not start a second run().
    if (_started)
        return;
    _started = true;
    // While full screen, an attempt to leave the page is refused and ends full screen instead; the
    // next attempt goes through.
    if (stelvane::view::Route *r = stelvane::view::Route::of(this))
        r->addPopGuard(this, [self = QPointer<VideoScreen>(this)] {
            if (self && self->_fullScreen) {
                self->toggleFullScreen();
                return false;
            }
            return true;
        });
    setFocus(Qt::OtherFocusReason);
    QPointer<VideoScreen> self(this);
    // Starting after a frame lets the page appear before the work of opening begins.
    stelvane::view::FrameScheduler::instance().afterFrame(this, [self] {
        if (!self || !self->isVisible())
            return;
        auto running = run(self);
    });
}

std::optional<QString> VideoScreen::streamError() const
{
    if (!_given.stream)
        return std::nullopt;
    return _given.stream->error();
}

void VideoScreen::followStream(FileStream *stream)
{
    QPointer<VideoScreen> self(this);
    QObject::connect(stream, &FileStream::changed, this, [self] {
        if (!self)
            return;
        // Before the engine is ready, a stream error becomes the page's problem, once. After that
        // a stream change leads just to a redraw, which refreshes the held stretches on the
        // slider, and playback errors come through engineChanged().
        if (self->streamError() && !(self->_engine && self->_engine->now().ready) && !self->_problem)
            self->fail(QStringLiteral("the stream stopped"), self->streamError());
        else if (self->_engine && self->_engine->now().ready)
            self->redraw();
    });
}

// Takes the page as a guarded pointer, because the page can be destroyed during any co_await; self
// has to be checked after each one before it is used. A stream wins over a path, and a path over
// one that comes later.
QCoro::Task<void> VideoScreen::run(QPointer<VideoScreen> self)
{
    std::optional<QString> source;
    if (self->_given.stream) {
        QPointer<FileStream> stream = self->_given.stream;
        self->followStream(stream);
        std::optional<QString> why;
        bool timedOut = false;
        try {
            auto opening = stream->open();
            auto waited = stelvane::within<QString>(openPatience, std::move(opening));
            // There are three outcomes: a value is the source, an empty optional means the time
            // ran out, and a failure arrives as an exception whose text is kept in why.
            std::optional<QString> got = co_await std::move(waited);
            if (!got)
                timedOut = true;
            else
                source = *got;
        } catch (const std::exception &e) {
            why = QString::fromUtf8(e.what());
        }
        if (!self)
            co_return;
        if (!source) {
            const QString reason = timedOut ? QStringLiteral("the stream did not open in 20 s") : why.value_or(QString());
            // The stream's own error is preferred to the exception's text. A timeout without a
            // stream error has no detail, so fail() then says that the video can't be played here,
            // not that it couldn't be loaded.
            std::optional<QString> detail = self->streamError();
            if (!detail && !timedOut)
                detail = why;
            if (self->isVisible())
                self->fail(reason, detail);
            co_return;
        }
    } else if (self->_given.path) {
        source = self->_given.path;
    } else if (self->_given.pathLater) {
        auto later = self->_given.pathLater();
        std::optional<QString> got;
        try {
            got = co_await std::move(later);
        } catch (const std::exception &) {
            // A failure is only logged; source stays empty and the page shows the problem set
            // below, just as when no path is found.
            stelvane::logCaught(u"video", QStringLiteral("the file"));
        }
        if (!self)
            co_return;
        source = got;
    }
    if (!self)
        co_return;
    self->_source = source;
    if (!source) {
        self->_problem = stelvane::words::t(QStringLiteral("This video couldn't be opened."));
        self->_problemDetail.reset();
        self->redraw();
        co_return;
    }
    // The engine comes after the page's entrance, so the slide-in never stalls.
    const qint64 since = stelvane::Clock::instance().monotonicMs();
    // Looks every 16 ms whether the entrance is over, about 14 rounds for the 220 ms of route().
    // The limit of 600 ms keeps an animation that never ends from holding up the video.
    while (self && self->isVisible()) {
        stelvane::view::Route *r = stelvane::view::Route::of(self);
        if (!r || !r->isAnimating() || stelvane::Clock::instance().monotonicMs() - since >= 600)
            break;
        co_await stelvane::sleepFor(16);
    }
    if (!self || !self->isVisible())
        co_return;
    const VideoEngines *engines = stelvane::view::Scope<VideoEngines>::peek(self);
    // Engines provided by a scope above the page come first; otherwise the media player engine is
    // used. Without that scope there is no _awake either, and keepAwake() does nothing.
    self->_engine = engines && engines->make ? engines->make() : VideoEngines::mediaPlayer().make();
    self->_awake = engines ? engines->awake : nullptr;
    VideoEngine *engine = self->_engine.get();
    QObject::connect(engine, &VideoEngine::changed, self, &VideoScreen::engineChanged);
    // Turns a task without a result into one that gives true, so that an empty optional from
    // within() can mean only a timeout. The task is a parameter and not a capture, so it lives in
    // the coroutine itself.
    auto opened_ = [](QCoro::Task<void> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    };
    auto opening = engine->open(*source);
    auto asFlag = opened_(std::move(opening));
    auto waited = stelvane::within<bool>(openPatience, std::move(asFlag));
    const std::optional<bool> opened = co_await std::move(waited);
    // The raw engine pointer is good for as long as the page lives, since only the destructor
    // moves the engine away. This one check covers both.
    if (!self)
        co_return;
    if (!opened) {
        // engineChanged() may have reported an error during the wait; that more exact problem is
        // kept.
        if (!self->_problem)
            self->fail(QStringLiteral("it was not ready in 20 s"), self->streamError());
        co_return;
    }
    if (engine->now().ready && !engine->now().error) {
        // The redraw comes first so that the picture widget exists before playback begins.
        self->redraw();
        // Watched together, the shared state decides whether it plays.
        if (self->_given.together)
            self->_given.together->attach(engine);
        else
            engine->play();
        self->armHide();
        co_return;
    }
    if (!self->_problem)
        self->fail(engine->now().error.value_or(QStringLiteral("it did not start")), self->streamError());
}

// Whether there is a detail picks the words: with one, loading failed and the detail is shown;
// without one, the contents can't be read here and another app is suggested. The reason goes to
// the log only. The controls are brought up so that the way back is in reach.
void VideoScreen::fail(const QString &reason, const std::optional<QString> &detail)
{
    stelvane::devLog(u"video", reason + (detail ? QStringLiteral(" (") + *detail + QStringLiteral(")") : QString()));
    if (detail) {
        _problem = stelvane::words::t(QStringLiteral("This video couldn't be loaded."));
        _problemDetail = detail;
    } else {
        _problem = stelvane::words::t(QStringLiteral("This video can't be played here."));
        _problemDetail = stelvane::words::t(QStringLiteral("This computer can't read what's inside it. Another app may."));
    }
    _controlsShown = true;
    redraw();
}

void VideoScreen::keepAwake(bool playing)
{
    // Can be called repeatedly: a hold already taken is kept, and dropping the hold object is what
    // lets the display sleep again.
    if (!playing)
        _awakeHold.reset();
    else if (!_awakeHold && _awake)
        _awakeHold = _awake->hold(QStringLiteral("Playing a video"));
}

void VideoScreen::engineChanged()
{
    keepAwake(_engine && isVisible() && _engine->now().playing);
    if (!_engine || !isVisible())
        return;
    const auto &n = _engine->now();
    if (n.error && !_problem) {
        fail(*n.error, streamError());
        return;
    }
    // The hide timer acts only during playback, so controls brought up at the end of the film stay
    // up.
    if (n.ended())
        _controlsShown = true;
    // The tracks may become known later than readiness, so this is tried on each change until a
    // list is filled.
    if (n.ready && !_tracksMatched && (!n.tracks.audio.isEmpty() || !n.tracks.subtitles.isEmpty()))
        matchTracks();
    const auto secs = [](Micros m) { return m.count() / 1'000'000; };
    // Times are compared in whole seconds, as the clocks show them: a move from 12.3 s to 12.9 s
    // draws nothing, while 13.0 s does. During a drag every change is drawn.
    Drawn d{n.ready, n.playing, secs(n.position), secs(n.duration), n.error, secs(n.buffered), n.buffering, n.tracks};
    if (d != _lastShown || _drag) {
        _lastShown = d;
        redraw();
    }
}

std::optional<TrackMemory> VideoScreen::memory() const
{
    // Over the settings store above the page where it stands now.
    if (AppState *state = maybeAppStateOf(this))
        return trackMemoryOf(*state);
    return std::nullopt;
}

void VideoScreen::matchTracks()
{
    // Set before any track is chosen, as a choice can make the engine report a change and lead
    // back here through engineChanged(). It also stays set when there is nothing to apply.
    _tracksMatched = true;
    const std::optional<TrackMemory> memo = memory();
    if (!memo || !_engine)
        return;
    const auto plan = memo->plan(_engine->now().tracks);
    if (plan.asksNothing())
        return;
    // Only what is remembered gets applied. Subtitles remembered as off are turned off explicitly,
    // which differs from no memory of them, where the engine's own choice stands.
    if (plan.audio)
        _engine->chooseAudio(*plan.audio);
    if (plan.subtitle)
        _engine->chooseSubtitle(*plan.subtitle);
    else if (plan.off)
        _engine->chooseSubtitle(std::nullopt);
}

bool VideoScreen::playable() const
{
    return _engine && _engine->now().ready && !_problem;
}

void VideoScreen::armHide()
{
    _hide->stop();
    _hide->start(3000);
}

void VideoScreen::showControls()
{
    // Runs on every pointer move, so it redraws only if the controls were hidden; the three
    // seconds start again each time.
    if (!_controlsShown) {
        _controlsShown = true;
        redraw();
    }
    armHide();
}

void VideoScreen::toggleControls()
{
    // With the track panel open, a tap closes the panel and leaves the controls as they are.
    if (_tracksOpen) {
        toggleTracks();
        return;
    }
    _controlsShown = !_controlsShown;
    if (_controlsShown)
        armHide();
    redraw();
}

void VideoScreen::toggleTracks()
{
    _tracksOpen = !_tracksOpen;
    if (_tracksOpen)
        _hide->stop();
    else
        armHide();
    redraw();
}

void VideoScreen::playPause()
{
    if (!_engine || !_engine->now().ready)
        return;
    // Read before the engine is asked, so told() passes on the state the user wants, whether or
    // not now() already shows the change.
    const bool wasPlaying = _engine->now().playing;
    if (wasPlaying)
        _engine->pause();
    else
        _engine->play();
    told(!wasPlaying, _engine->now().position);
    showControls();
}

void VideoScreen::told(bool playing, Micros position)
{
    // The shared session hears of an action only while it is attached to this very engine, so
    // nothing is sent before run() attaches it.
    if (_given.together && _engine && _given.together->engine() == _engine.get())
        _given.together->user(playing, position);
}

void VideoScreen::skip(bool forward)
{
    if (!_engine || !_engine->now().ready)
        return;
    const auto &n = _engine->now();
    Micros target = n.position + Micros(forward ? kSkip : -kSkip);
    // Keeps the target inside the film: back from 4 s gives -6 s and so 0, and forward from 95 s
    // in a film of 100 s gives 100 s. The inner max keeps the upper bound from falling below the
    // lower one, which std::clamp requires.
    target = std::clamp(target, Micros(0), std::max(Micros(0), n.duration));
    _engine->seek(target);
    told(n.playing, target);
    _skipLabel = forward ? QStringLiteral("+10 s") : QStringLiteral("\u221210 s");
    _skipForward = forward;
    _skipTimer->stop();
    _skipTimer->start(700);
    redraw();
}

void VideoScreen::seekTo(double share)
{
    if (_engine) {
        const auto d = _engine->now().duration;
        // share is a fraction of the duration: 0.25 of 200 s seeks to 50 s.
        const Micros target(qint64(double(d.count()) * share));
        _engine->seek(target);
        told(_engine->now().playing, target);
    }
    // This is what ends a drag. Until it runs, redraw() shows the dragged position instead of the
    // engine's and the controls can't hide.
    _drag.reset();
    armHide();
    redraw();
}

void VideoScreen::setVolumeTo(double v)
{
    // Snaps to the ends and bounds the value too: the keys can pass 1.1, which becomes 1, or
    // -0.05, which becomes 0. A volume of 0 counts as muted.
    if (v < 0.03)
        v = 0;
    if (v > 0.97)
        v = 1;
    _volume = v;
    _muted = v == 0;
    if (_engine)
        _engine->setVolume(v);
    showControls();
    redraw();
}

void VideoScreen::toggleMute()
{
    _muted = !_muted;
    // _volume is kept while muted so that unmuting restores it. If it is 0 itself, full volume is
    // taken, as unmuting would otherwise change nothing.
    if (!_muted && _volume == 0)
        _volume = 1;
    if (_engine)
        _engine->setVolume(_muted ? 0 : _volume);
    showControls();
    redraw();
}

bool VideoScreen::lifted() const
{
    return _body->parentWidget() != this;
}

QWidget *VideoScreen::cover() const
{
    // Walks all the way up and keeps the last theme found, so a lifted body covers as much as
    // possible and still stands under a theme for its colours.
    QWidget *outermost = nullptr;
    for (QWidget *p = parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<brisomar::BrisomarTheme *>(p))
            outermost = p;
    return outermost ? outermost : window();
}

void VideoScreen::toggleFullScreen()
{
    _fullScreen = !_fullScreen;
    QPointer<VideoScreen> self(this);
    // The body goes over the whole window while full; its place shows black.
    const kit::whole_window::Layer layer = kit::whole_window::lifted(
        this, _body, [self]() -> QWidget * { return self ? self->cover() : nullptr; },
        [self] {
            if (self)
                self->place();
        });
    const double ratio = _engine ? _engine->now().aspect : 0;
    auto setting = kit::whole_window::set(_fullScreen, layer, ratio, window());
    Q_UNUSED(setting);
    // Moving the body to another parent can take the focus from a control inside it, and the keys
    // work only with the focus within the page. It is set again once the move is over.
    stelvane::view::FrameScheduler::instance().defer(this, [self] {
        if (self)
            self->setFocus(Qt::OtherFocusReason);
    });
    redraw();
}

void VideoScreen::back()
{
    // Full screen has to end first, because the guard added in showEvent() refuses to leave the
    // page while it is on.
    if (_fullScreen)
        toggleFullScreen();
    Q_EMIT leaving();
    if (auto *nav = stelvane::view::Navigator::of(this))
        nav->maybePop();
}

void VideoScreen::chooseAudio(const MediaTrack &track)
{
    const std::optional<TrackMemory> memo = memory();
    if (_engine)
        _engine->chooseAudio(track.id);
    if (memo)
        memo->choseAudio(track);
    _tracksOpen = false;
    armHide();
    redraw();
}

void VideoScreen::chooseSubtitle(const std::optional<MediaTrack> &track)
{
    const std::optional<TrackMemory> memo = memory();
    // No track means subtitles off, and that is remembered as a choice like any other.
    if (_engine)
        _engine->chooseSubtitle(track ? std::optional<QString>(track->id) : std::nullopt);
    if (memo)
        memo->choseSubtitle(track);
    _tracksOpen = false;
    armHide();
    redraw();
}

void VideoScreen::openElsewhere()
{
    // Without a stream the source is opened as it stands. With one, the whole file is fetched
    // first, with its progress in the problem view, and then opened.
    if (!_given.stream) {
        if (!_source)
            return;
        // Keeps the destructor from deleting a temporary file that the other app now uses.
        _handedOver = true;
        // The file opened is the one checked: its own name, not the caller's.
        auto opening = FilePlatform::open(_platform, *_source, lastPiece(*_source));
        return;
    }
    // _saving is both the progress shown and the sign that a fetch is running, so a second press
    // does nothing until it is reset.
    if (_saving)
        return;
    _saving = 0.0;
    redraw();
    // The page and the stream are parameters, not captures: the lambda object ends with this
    // function while its coroutine runs on, and captures would be left dangling.
    auto body = [](QPointer<VideoScreen> self, QPointer<FileStream> stream) -> QCoro::Task<void> {
        std::optional<QString> path;
        std::optional<QString> why;
        try {
            auto whole = stream->whole([self](qint64 got, qint64 total) {
                if (!self)
                    return;
                // 5 MB of 20 MB gives 0.25. A total of 0 counts as complete, which avoids a
                // division by zero.
                self->_saving = total == 0 ? 1.0 : double(got) / double(total);
                self->redraw();
            });
            path = co_await std::move(whole);
        } catch (const std::exception &e) {
            why = QString::fromUtf8(e.what());
        }
        if (!self)
            co_return;
        self->_saving.reset();
        if (!path) {
            self->_problemDetail = self->streamError() ? self->streamError() : why;
            self->redraw();
            co_return;
        }
        self->_handedOver = true;
        self->redraw();
        // Checked by the name of the file that is opened.
        auto opening = FilePlatform::open(self->_platform, *path, lastPiece(*path));
        co_await std::move(opening);
    };
    if (!_given.stream)
        return;
    auto running = body(QPointer<VideoScreen>(this), _given.stream);
}

bool VideoScreen::handleKey(QKeyEvent *e)
{
    // A held key repeats. The keys that toggle swallow the repeats so they don't flip back and
    // forth, while the arrows act on each one.
    const bool repeat = e->isAutoRepeat();
    switch (e->key()) {
    case Qt::Key_Escape:
        if (repeat)
            return true;
        // Escape undoes one layer at a time: the track panel, then full screen, then the page.
        if (_tracksOpen)
            toggleTracks();
        else if (_fullScreen)
            toggleFullScreen();
        else
            back();
        return true;
    case Qt::Key_Space:
        if (!repeat)
            playPause();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        skip(e->key() == Qt::Key_Right);
        showControls();
        return true;
    }
    case Qt::Key_Up:
        // While muted, steps count from 0: with 0.8 remembered, Up gives 0.1 and ends the mute.
        // Down leaves 0 and overwrites the remembered volume.
        setVolumeTo((_muted ? 0 : _volume) + 0.1);
        return true;
    case Qt::Key_Down:
        setVolumeTo((_muted ? 0 : _volume) - 0.1);
        return true;
    case Qt::Key_F:
        if (!repeat)
            toggleFullScreen();
        return true;
    case Qt::Key_M:
        if (!repeat)
            toggleMute();
        return true;
    default:
        return false;
    }
}

void VideoScreen::mouseMoveEvent(QMouseEvent *e)
{
    showControls();
    QWidget::mouseMoveEvent(e);
}

void VideoScreen::mousePressEvent(QMouseEvent *e)
{
    // Qt sends the second press of a double click as a double-click event, so a double tap toggles
    // the controls once and then skips.
    if (e->button() == Qt::LeftButton)
        toggleControls();
}

void VideoScreen::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // The position fits the body's width in both homes: in the page the body starts at the same
    // corner, and when lifted the event comes from the body itself.
    const bool right = e->position().x() >= _body->width() / 2.0;
    skip(right);
}

void VideoScreen::resizeEvent(QResizeEvent *)
{
    // A lifted body takes its size from the window's layer, so the page must not set it back to
    // its own.
    if (!lifted())
        _body->setGeometry(rect());
    place();
}

void VideoScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

// Brings every widget in line with the members and the engine. It works at any stage, even before
// there is an engine, and may be called repeatedly.
void VideoScreen::redraw()
{
    const bool canPlay = playable();
    // Made once, at the first moment there is something to show, and from then on only shown or
    // hidden.
    if (canPlay && !_view) {
        _view = new VideoPicture(_engine.get(), _area);
        _view->setAttribute(Qt::WA_TransparentForMouseEvents);
        _view->setGeometry(_area->rect());
        _view->show();
    }
    if (_view)
        _view->setVisible(canPlay);
    const bool loading = !_problem && !canPlay;
    _poster->setVisible(loading && !_given.poster.isEmpty());
    _loading->setVisible(loading);
    _buffering->setVisible(canPlay && _engine->now().buffering);
    std::function<void()> open;
    if (_source || _given.stream)
        open = [this] { openElsewhere(); };
    if (_problem)
        _problemView->set(*_problem, _problemDetail, open, _saving);
    _problemView->setVisible(_problem.has_value());
    _skip->setText(_skipLabel.value_or(QString()));
    _skip->setVisible(_skipLabel.has_value());

    syncTitleBar(DockLook::of(this).bevel);
    // Going away they take no pointer input; the page has it.
    _controls->setAttribute(Qt::WA_TransparentForMouseEvents, !_controlsShown);
    // _fadingIn holds the direction last started, so further redraws don't restart a fade under
    // way. The layer must be shown before fading in, as fadeControls() hides it at 0.
    if (_controlsShown != _fadingIn) {
        _fadingIn = _controlsShown;
        if (_controlsShown)
            _controls->show();
        _fade->animateTo(_controlsShown ? 1 : 0);
    }
    setCursor(!_controlsShown && canPlay ? Qt::BlankCursor : Qt::ArrowCursor);
    _dock->setVisible(canPlay);
    if (_engine) {
        const auto &n = _engine->now();
        DockState s;
        s.playing = n.playing;
        // During a drag the clock shows the target: half of a film of 120 s reads "1:00" while the
        // engine plays on elsewhere.
        const Micros shownAt = _drag ? Micros(qint64(double(n.duration.count()) * *_drag)) : n.position;
        s.position = clockText(shownAt);
        s.duration = clockText(n.duration);
        s.progress = _drag ? *_drag : (n.duration.count() > 0 ? std::clamp(double(n.position.count()) / double(n.duration.count()), 0.0, 1.0) : 0.0);
        // What the stream holds, then what the player holds ahead of where it plays.
        if (_given.stream)
            s.held = _given.stream->held();
        // Stretches are fractions of the film: at 30 s of 60 s with 45 s buffered, this adds 0.5
        // to 0.75. Very short or unknown durations are left out, since they are divided by.
        if (n.duration >= Micros(1000) && n.buffered > n.position) {
            const double whole = double(n.duration.count());
            s.held.emplace_back(double(n.position.count()) / whole, std::min(1.0, double(n.buffered.count()) / whole));
        }
        s.muted = _muted;
        s.volume = _volume;
        s.fullScreen = _fullScreen;
        s.tracksToggle = n.tracks.choosable();
        s.tracksOpen = _tracksOpen;
        _dock->setState(s);
        _panel->setTracks(n.tracks);
        _panel->setVisible(canPlay && _tracksOpen && n.tracks.choosable());
    } else {
        _panel->setVisible(false);
    }
    // Comes last, because place() measures the new texts and skips some widgets that are hidden.
    place();
}

void VideoScreen::fadeControls(double opacity)
{
    stelvane::view::Pose pose;
    pose.opacity = opacity;
    _controlsPose->setPose(pose);
    // A graphics effect draws the whole layer through an extra picture, so it is on only while the
    // controls are partly clear.
    _controlsPose->setEnabled(opacity < 1);
    _controls->setVisible(opacity > 0);
}

void VideoScreen::syncTitleBar(bool retro)
{
    _back->setVisible(!retro);
    _name->setVisible(!retro && _given.name.has_value());
    // The bar is dropped when the look is no longer retro or when its tool shows the wrong full
    // screen state; otherwise the present bar is kept.
    if (_titleBar && (!retro || _titleFull != _fullScreen)) {
        // Later: its own tool may be the one whose press brought us here.
        _titleBar->hide();
        _titleBar->deleteLater();
        _titleBar = nullptr;
    }
    if (!retro || _titleBar)
        return;
    // The bar's one tool carries the full screen state, so it is made anew
    // when that changes.
    _titleFull = _fullScreen;
    auto *tool = new brisomar::DialupTool(_fullScreen ? minimizeIcon : stelvane::icons::lucide::maximize,
                                          _fullScreen ? QStringLiteral("Leave full screen") : QStringLiteral("Full screen"));
    tool->setObjectName(QStringLiteral("video-full-screen-tool"));
    tool->setIconSize(16);
    tool->setColor(brisomar::DialupColors::of(*videoTokens(this)).titlebarInk); // on the bar's colour
    tool->setBoxSize(32);
    tool->setHandler([this] { toggleFullScreen(); });
    kit::TitleBarParts parts = kit::TitleBarParts::titled(_given.name.value_or(QStringLiteral("Video")));
    parts.onClose = [this] { back(); };
    parts.closeLabel = QStringLiteral("Back");
    parts.buttons = {tool};
    auto *bar = new kit::TitleBar(parts, _controls);
    bar->setObjectName(QStringLiteral("video-title-bar"));
    bar->show();
    _titleBar = bar;
}

void VideoScreen::place()
{
    const auto t = videoTokens(this);
    const QRect all = _body->rect();
    const int width = all.width(), height = all.height();
    _area->setGeometry(all);
    if (_view)
        _view->setGeometry(_area->rect());
    if (!_given.poster.isEmpty() && _poster->isVisible()) {
        QPixmap pm;
        pm.loadFromData(_given.poster);
        _poster->setPixmap(pm.scaled(all.size() * devicePixelRatioF(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        _poster->setGeometry(all);
    }
    _loading->setGeometry(QRect(QPoint(all.center().x() - 15, all.center().y() - 15), QSize(30, 30)));
    _buffering->setGeometry(QRect(QPoint(all.center().x() - 13, all.center().y() - 13), QSize(26, 26)));
    _problemView->setGeometry(all);
    _controls->setGeometry(all);

    const int s2 = int(t->space(2)), s3 = int(t->space(3)), s4 = int(t->space(4)), s8 = int(t->space(8));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // QRect::right() is the last column inside the rectangle, hence the -1. In a width of 800, a
    // box 44 wide at 16 has right 59 and lands at 740, leaving 16 on the other side.
    const auto mirror = [&](QRect r) { return rtl ? QRect(width - r.right() - 1, r.top(), r.width(), r.height()) : r; };
    if (_skip->isVisible()) {
        const QSize sz = _skip->sizeHint();
        // Forward is at the right and back at the left, swapped in right-to-left layouts.
        const bool atRight = _skipForward != rtl;
        const int x = atRight ? width - s8 - sz.width() : s8;
        _skip->setGeometry(QRect(QPoint(x, (height - sz.height()) / 2), sz));
    }
    _back->move(mirror(QRect(s4, s3, 44, 44)).topLeft());
    if (_name->isVisible()) {
        // The width left beside the back button: with s4 at 16 and s3 at 12, a body of 800 leaves
        // 712.
        const int room = std::max(0, width - 2 * s4 - 44 - s3);
        const QMargins m = _name->contentsMargins();
        const QFontMetrics fm(_name->font());
        // Measured from the given name and not the label's text, which may have been cut for a
        // narrower body and would never grow back.
        const QString full = _given.name.value_or(QString());
        const int w = std::min(fm.horizontalAdvance(full) + m.left() + m.right() + 2, room);
        const int h = fm.height() + m.top() + m.bottom();
        _name->setText(fm.elidedText(full, Qt::ElideRight, std::max(0, w - m.left() - m.right())));
        _name->setGeometry(mirror(QRect(s4 + 44 + s3, s3 + (44 - h) / 2, w, h)));
    }
    // Retro: the title bar across the top, the dock across the very bottom.
    const bool retro = bool(_titleBar);
    if (retro)
        _titleBar->setGeometry(0, 0, width, int(std::ceil(kit::TitleBar::heightOf(*t, true))));
    const int dockW = retro ? width : std::min(56 * 16, width - 2 * s4);
    // The width has to be settled first, as a narrow dock puts its seek slider on a line of its
    // own and gets taller.
    const int dockH = _dock->heightForWidth(dockW);
    const int dockGap = retro ? 0 : s4;
    _dock->setGeometry(QRect((width - dockW) / 2, height - dockGap - dockH, dockW, dockH));
    if (_panel->isVisible()) {
        // The panel ends at least 72 px above the dock's lower edge, or 8 px above a taller dock:
        // a height of 48 gives 72, and 90 gives 98.
        const int bottom = height - dockGap - std::max(72, dockH + 8);
        const int edge = retro ? s2 : s4;
        const QSize hint = _panel->sizeHint();
        // The smallest of the wished height, 60 % of the body and the room above the dock. In a
        // very low body that room would be negative and counts as 0.
        const int h = std::min({hint.height(), int(height * 0.6), std::max(0, bottom)});
        _panel->setGeometry(mirror(QRect(width - edge - hint.width(), bottom - h, hint.width(), h)));
    }
}

VideoPicture::VideoPicture(VideoEngine *engine, QWidget *parent) : QWidget(parent), _engine(engine)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(engine, &VideoEngine::frameReady, this, qOverload<>(&QWidget::update));
    // The engine outlives this widget, since the page deletes the picture first. The guarded
    // pointer makes the answer false from then on.
    engine->setShown([self = QPointer<QWidget>(this)] { return self && self->isVisible(); });
}

void VideoPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const qreal dpr = devicePixelRatioF();
    if (_engine)
        _engine->setPictureRatio(dpr);
    // Frames are asked for in device pixels: 640 by 360 at a ratio of 1.5 is rendered at 960 by
    // 540.
    QImage frame = _engine ? _engine->render((QSizeF(size()) * dpr).toSize()) : QImage();
    // Until there is a frame the area is filled with black, as the opaque attribute requires every
    // pixel to be painted.
    if (frame.isNull()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    // Tells the painter that the image is in device pixels, so 960 wide at 1.5 covers 640 and is
    // not drawn enlarged.
    frame.setDevicePixelRatio(dpr);
    p.drawImage(QPoint(0, 0), frame);
}

} // namespace quorvel::recordings
