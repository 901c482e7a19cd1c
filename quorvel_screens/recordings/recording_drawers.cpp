/*
 * Builds the two recording drawers and pushes them on the root navigator. The playback drawer owns
 * a RecordingPlayback, shows an opening screen with progress or an error, and swaps in the console
 * once the playback is open. The mixer drawer watches a recorder it doesn't own, shows the console
 * while a take runs or is being saved, and then arms a timer that closes it. In both, a changed
 * signal leads to rebuild(), which decides what belongs on screen and swaps it through
 * replaceShown().
 */
#include "quorvel_screens/recordings/recording_drawers.h"

#include "brisomar/src/components/progress.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/restyle.h"
#include "stelvane_view/text_scale.h"
#include "quorvel_screens/app_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/recordings/console_model.h"
#include "quorvel_screens/recordings/console_timeline.h"
#include "quorvel_screens/recordings/recordings_screen.h"
#include "quorvel_messaging/calls/recording_playback.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quorvel::recordings {

namespace lucide = stelvane::icons::lucide;
using console::Palette;

namespace {

// The host needs its layout before the first call. The old widget is unparented at once, so
// findChild() on the host no longer finds it, but deleted later, because one of its own handlers
// may still be running.
void replaceShown(QWidget *host, QPointer<QWidget> &shown, QWidget *next) {
    if (shown) {
        host->layout()->replaceWidget(shown, next);
        shown->hide();
        shown->setParent(nullptr);
        shown->deleteLater();
    } else {
        host->layout()->addWidget(next);
    }
    shown = next;
}

// Pushes the library where the stop toast asks.
void libraryOn(stelvane::view::Navigator *nav, QWidget *) {
    // The page on top is preferred as the context, because openRecordings() looks up its services
    // from the widget it gets; without a current route the navigator itself is used.
    if (nav)
        openRecordings(nav->current() ? nav->current()->page() : nav);
}

} // namespace

stelvane::view::Transition drawerRoute() {
    stelvane::view::Transition t;
    t.from = stelvane::view::Transition::From::bottom;
    t.inMs = 260;
    t.outMs = 200;
    t.inCurve = QEasingCurve(QEasingCurve::OutCubic);
    t.outCurve = QEasingCurve(QEasingCurve::InCubic);
    t.opaque = true;
    return t;
}

// The playback drawer

RecordingPlaybackDrawer::RecordingPlaybackDrawer(CallRecorder &recorder, Recording recording, std::function<void()> plain,
                                                 bool passing, QPointer<AppState> settings, QWidget *parent)
    : QWidget(parent), _playback(std::make_unique<RecordingPlayback>(recorder, std::move(recording), passing)),
      _plain(std::move(plain)), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("recording-playback"));
    setProperty("usagePage", usagePage());
    setFocusPolicy(Qt::StrongFocus);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    // Connected before open() starts, so its first change isn't missed; the direct rebuild() gives
    // the drawer its first content.
    connect(_playback.get(), &RecordingPlayback::changed, this, &RecordingPlaybackDrawer::rebuild);
    rebuild();
    auto opening = _playback->open(); // runs on by itself
    Q_UNUSED(opening);
}

RecordingPlaybackDrawer::~RecordingPlaybackDrawer() {
    if (_playback)
        _playback->dispose();
}

void RecordingPlaybackDrawer::close() {
    // Playback pauses even when the drawer can't be popped.
    _playback->pause();
    auto *nav = stelvane::view::Navigator::of(this);
    // The drawer pops its own route and no other; with another page on top, that page stays.
    if (nav && nav->canPop() && nav->current() && nav->current()->page() == this)
        nav->pop();
}

void RecordingPlaybackDrawer::openPlain() {
    // Copied first, so the call below doesn't depend on the drawer's member after close() has
    // popped the route.
    const std::function<void()> plain = _plain;
    close();
    if (plain)
        plain();
}

void RecordingPlaybackDrawer::rebuild() {
    // An error counts as not open: if one comes up while the console is shown, the next change
    // swaps the console for the error text below.
    const bool open = _playback->isOpen() && !_playback->error();
    if (open && _consoleShown)
        return; // the console follows the playback itself
    _consoleShown = open;
    if (open) {
        console::TimelineSetup s;
        s.playback = _playback.get();
        s.settings = _settings;
        s.onClose = [this] { close(); };
        if (_plain)
            s.onPlain = [this] { openPlain(); };
        replaceShown(this, _shown, new console::RecordingTimeline(std::move(s)));
        return;
    }
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    // Without a theme a step is 4 pixels, so step(2) is 8 and step(6) is 24.
    auto step = [&t](int n) { return int(std::round(t ? t->space(n) : 4.0 * n)); };
    auto *box = new QWidget;
    auto *outer = new QVBoxLayout(box);
    outer->setContentsMargins(step(2), step(2), step(2), step(2));
    auto *top = new QHBoxLayout;
    top->addStretch(1);
    auto *collapse = new console::ToolButton(lucide::chevronDown, stelvane::words::t(QStringLiteral("Close the mixer")), {},
                                             [this] { close(); });
    collapse->setObjectName(QStringLiteral("recording-collapse"));
    top->addWidget(collapse);
    outer->addLayout(top);
    // The centred part keeps step 6 clear around it.
    auto *col = new QVBoxLayout;
    // The outer margin already gives step 2, so just the rest is added: without a theme 24 - 8 =
    // 16. The lower bound covers a theme whose step 6 is smaller than its step 2.
    const int around = std::max(0, step(6) - step(2));
    col->setContentsMargins(around, around, around, around);
    col->setSpacing(0);
    outer->addLayout(col, 1);
    col->addStretch(1);
    const std::optional<QString> &error = _playback->error();
    // Unknown progress shows as 0; 0.42 gives 42, used by both the label and the bar.
    const int percent = qRound(_playback->progress().value_or(0) * 100);
    auto *status = new QLabel(error ? *error
                                    : stelvane::words::t(QStringLiteral("Opening each voice… ")) + QString::number(percent) + u'%');
    status->setObjectName(QStringLiteral("recording-playback-status"));
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    status->setAlignment(Qt::AlignCenter);
    if (t) {
        QFont small = status->font();
        small.setPixelSize(std::max(1, int(std::lround(t->fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this)))));
        status->setFont(small);
    }
    QPalette pal = status->palette();
    pal.setColor(QPalette::WindowText, Palette::secondary());
    status->setPalette(pal);
    col->addWidget(status);
    if (!error) {
        col->addSpacing(step(3));
        auto *bar = new brisomar::BrisomarProgressBar;
        bar->setValue(percent);
        bar->setBarSize(brisomar::BrisomarProgressBarSize::md);
        bar->setTone(brisomar::BrisomarProgressBarTone::accent);
        bar->setLabel(stelvane::words::t(QStringLiteral("Opening each voice")));
        bar->setFixedWidth(12 * 16);
        col->addWidget(bar, 0, Qt::AlignHCenter);
    }
    // Offered on the error screen as well, so a recording whose voices can't be opened still has a
    // way to the player.
    if (_plain) {
        col->addSpacing(step(4));
        auto *plainButton = new console::ToolButton(lucide::film, stelvane::words::t(QStringLiteral("Open in the player")),
                                                    stelvane::words::t(QStringLiteral("Open in the player")), [this] { openPlain(); });
        plainButton->setObjectName(QStringLiteral("recording-plain"));
        col->addWidget(plainButton, 0, Qt::AlignHCenter);
    }
    col->addStretch(1);
    replaceShown(this, _shown, box);
}

bool RecordingPlaybackDrawer::event(QEvent *e) {
    const bool handled = QWidget::event(e);
    // The opening screen takes the look's type and spacing once it is under
    // a theme, and again when the look or the text size changes.
    if (!_consoleShown && (kit::isStyleEvent(e) || e->type() == QEvent::ParentChange))
        rebuild();
    return handled;
}

void RecordingPlaybackDrawer::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void RecordingPlaybackDrawer::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Palette::ground());
}

// The mixer drawer

RecordingMixerDrawer::RecordingMixerDrawer(CallRecorder *recorder, stelvane::view::Navigator *navigator,
                                           QPointer<AppState> settings, QWidget *parent)
    : QWidget(parent), _recorder(recorder), _nav(navigator), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("recording-drawer"));
    setProperty("usagePage", usagePage());
    setFocusPolicy(Qt::StrongFocus);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    // A null recorder is allowed: rebuild() then shows an empty widget, and the first check() arms
    // the closing.
    if (_recorder)
        connect(_recorder, &CallRecorder::changed, this, &RecordingMixerDrawer::check);
    _refresh = stelvane::Clock::instance().createTimer(this);
    // Redraws the console each second, whether or not the recorder reports a change; without a
    // console the tick does nothing.
    connect(_refresh, &stelvane::Timer::timeout, this, [this] {
        if (auto *t = findChild<console::RecordingTimeline *>())
            t->rebuild();
    });
    _refresh->start(1000);
    rebuild();
}

void RecordingMixerDrawer::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // The constructor itself calls rebuild() and not check(); an idle recorder is acted on from
    // here, once the drawer is visible, because close() does nothing on a hidden one.
    if (_checked)
        return;
    _checked = true;
    // Once after the first frame.
    stelvane::Clock::instance().singleShot(0, this, [this] { check(); });
}

void RecordingMixerDrawer::check() {
    // A take that has ended still counts while it is being saved, so the drawer stays until
    // saving() is false too. A recorder that has been destroyed reads as null and counts as idle.
    const bool running = _recorder && (_recorder->take() || _recorder->saving());
    // Armed once: _closeTimer stays set, so further changes neither restart the 900 ms nor add a
    // second timer, and closing() reads the same pointer.
    if (!running && !_closeTimer) {
        _closeTimer = stelvane::Clock::instance().createTimer(this);
        _closeTimer->setSingleShot(true);
        connect(_closeTimer, &stelvane::Timer::timeout, this, &RecordingMixerDrawer::close);
        _closeTimer->start(900);
    }
    rebuild();
}

void RecordingMixerDrawer::rebuild() {
    const bool running = _recorder && (_recorder->take() || _recorder->saving());
    auto *t = findChild<console::RecordingTimeline *>();
    if (running && t)
        return; // it follows the recorder itself
    if (running) {
        console::TimelineSetup s;
        s.recorder = _recorder;
        s.navigator = _nav;
        s.settings = _settings;
        s.onClose = [this] { close(); };
        s.openLibrary = libraryOn;
        replaceShown(this, _shown, new console::RecordingTimeline(std::move(s)));
    } else if (!_shown || t) {
        // Idle with nothing shown yet, or with the console still up: an empty widget takes the
        // place. An empty widget already there is kept.
        replaceShown(this, _shown, new QWidget);
    }
}

void RecordingMixerDrawer::close() {
    if (!isVisible())
        return;
    auto *nav = stelvane::view::Navigator::of(this);
    if (nav && nav->canPop() && nav->current() && nav->current()->page() == this)
        nav->pop();
}

void RecordingMixerDrawer::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void RecordingMixerDrawer::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Palette::ground());
}

stelvane::view::Route *showRecordingPlayback(QWidget *context, CallRecorder *recorder, const Recording &recording,
                                             bool passing, std::function<void()> plain) {
    auto *nav = stelvane::view::Navigator::rootOf(context);
    // The recorder is tested here because the drawer's constructor takes it by reference; a null
    // one also gives null.
    if (!nav || !recorder)
        return nullptr;
    return nav->push(new RecordingPlaybackDrawer(*recorder, recording, std::move(plain), passing, maybeAppStateOf(context)),
                     drawerRoute());
}

stelvane::view::Route *showRecordingMixer(QWidget *context, CallRecorder *recorder) {
    auto *nav = stelvane::view::Navigator::rootOf(context);
    if (!nav || !recorder)
        return nullptr;
    return nav->push(new RecordingMixerDrawer(recorder, nav, maybeAppStateOf(context)), drawerRoute());
}

} // namespace quorvel::recordings
