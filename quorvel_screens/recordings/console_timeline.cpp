/*
 * Shows a live take or a reopened recording as a control bar over either painted track lanes or a
 * mixer. The look is rebuilt rather than patched: a pass makes a new bar and, when the lanes show,
 * a new track column from the state held in the console, while the lanes widget and the mixer are
 * made once and kept. Signals from the recorder, playback, mix and meter ask for a deferred pass;
 * presses on the bar's zoom and view buttons run one at once. Stopping and saving are coroutines
 * that must check the console still exists once they resume.
 */
#include "quorvel_screens/recordings/console_timeline.h"

#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/recordings/console_controls.h"
#include "quorvel_screens/recordings/console_lanes.h"
#include "quorvel_screens/recordings/console_mixer.h"
#include "quorvel_screens/recordings/level_meter.h"
#include "quorvel_messaging/calls/call_recorder.h"
#include "quorvel_messaging/calls/recording_playback.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/focus.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/scope.h"
#include "stelvane_view/text_scale.h"

#include <QFocusEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel::recordings::console {

namespace rec = stelvane::voice::record;
namespace lucide = stelvane::icons::lucide;

namespace {

// Pixels to one rem. It doesn't grow with the text size; placeTimeline multiplies the scale in for
// the lane height alone.
constexpr double kRem = 16;

// px at 100 %, grown by the text size (scale).
QFont textFont(int px, QFont::Weight weight, bool mono = false, double scale = 1) {
    QFont f = mono ? QFont(QStringLiteral("monospace")) : QFont();
    // Where no family called "monospace" is installed, the style hint still steers Qt to a
    // fixed-width font, so a running time doesn't jitter.
    if (mono)
        f.setStyleHint(QFont::Monospace);
    // Rounded to whole pixels: 9 px at 1.25 is 11.25 and gives 11. The floor of 1 is there because
    // Qt rejects a pixel size of zero or less.
    f.setPixelSize(std::max(1, int(std::lround(px * scale))));
    f.setWeight(weight);
    return f;
}

QLabel *text(const QString &words, const QFont &font, QColor ink) {
    auto *l = new QLabel(words);
    // QLabel otherwise guesses from the content whether it is rich text.
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, ink);
    l->setPalette(pal);
    return l;
}

// One line cut with an ellipsis at whatever width it gets.
class CutLine : public QLabel {
public:
    // The label starts out empty; its text is first set by the resize that gives it a width.
    CutLine(QString words, const QFont &font, QColor ink) : _words(std::move(words)) {
        setFont(font);
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, ink);
        setPalette(pal);
        setTextFormat(Qt::PlainText);
        setMinimumWidth(0);
        // Ignored makes the layout disregard the text's width, so the label can be squeezed below
        // it. With another policy the words would push their neighbours away instead of being cut.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(_words);
    }

protected:
    void resizeEvent(QResizeEvent *e) override {
        QLabel::resizeEvent(e);
        // Cuts from the full words, not from the text now shown, so letters come back when the
        // label widens again.
        setText(fontMetrics().elidedText(_words, Qt::ElideRight, width()));
    }

private:
    QString _words;
};

// The round "Stop" and "Save mix" buttons.
class ActionPill : public QAbstractButton {
public:
    ActionPill(QString words, QString hint, QColor fill, QColor pressed, QColor ink, bool square)
        : _fill(std::move(fill)), _pressed(std::move(pressed)), _ink(std::move(ink)), _square(square) {
        setText(words);
        setAccessibleName(hint);
        setToolTip(hint);
        setFont(textFont(12, QFont::DemiBold));
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(32);
    }
    QSize sizeHint() const override {
        // 28 is the 14 px margin on both sides; the square adds 12, its 8 px and a 4 px gap. Words
        // 30 px wide give 58, or 70 with the square. paintEvent uses the same numbers, so change
        // both together.
        return QSize(fontMetrics().horizontalAdvance(text()) + (_square ? 40 : 28), 32);
    }

protected:
    bool event(QEvent *e) override {
        // The constructor can only use the unscaled font, as the button has no place in the widget
        // tree yet. Polish comes before the first showing and picks up the real scale; the width
        // hint depends on the font, hence updateGeometry.
        if (e->type() == QEvent::Polish || e->type() == stelvane::view::ScopeChangedEvent::eventType()) {
            setFont(textFont(12, QFont::DemiBold, false, stelvane::view::textScaleAt(this)));
            updateGeometry();
        }
        return QAbstractButton::event(e);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(isEnabled() ? 1 : 0.6);
        // The ring shows for focus of any origin here, unlike ToolButton, which asks for the
        // keyboard.
        p.setPen(hasFocus() ? QPen(Palette::primary(), 2) : Qt::NoPen);
        p.setBrush(isDown() ? _pressed : _fill);
        // The 1 px inset keeps the outer half of the 2 px ring inside the widget, and 15 is half
        // of the 30 px left in height, which makes the ends round.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 15, 15);
        QRectF words = QRectF(rect()).adjusted(14, 0, -14, 0);
        if (_square) {
            p.fillRect(QRectF(words.left(), height() / 2.0 - 4, 8, 8), Qt::white);
            words.adjust(12, 0, 0, 0);
        }
        p.setPen(_ink);
        p.drawText(words, Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QColor _fill, _pressed, _ink;
    bool _square;
};

// A track header's ground with its divider along the bottom.
class HeaderGround : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), Palette::header());
        // trackHeader leaves a bottom margin of 1 px in its layout, so no child covers this line.
        p.fillRect(QRect(0, height() - 1, width(), 1), Palette::rule());
    }
};

// The widget takes ownership of the effect, which fades its children too. It is handed back either
// way, so the call can be wrapped around an argument.
QWidget *dimmed(QWidget *w, bool dim) {
    if (dim) {
        auto *e = new QGraphicsOpacityEffect(w);
        e->setOpacity(0.45);
        w->setGraphicsEffect(e);
    }
    return w;
}

} // namespace

// The tool button

ToolButton::ToolButton(stelvane::icons::LucideIcon icon, QString hint, QString label, std::function<void()> onPress,
                       QWidget *parent)
    : QAbstractButton(parent), _icon(std::move(icon)), _label(std::move(label)) {
    setAccessibleName(hint);
    setToolTip(hint);
    setFont(textFont(12, QFont::DemiBold));
    setFixedHeight(32);
    // Without an action it is inert: no hover or press look, no focus.
    _inert = !onPress;
    setFocusPolicy(_inert ? Qt::NoFocus : Qt::StrongFocus);
    setAttribute(Qt::WA_Hover, !_inert);
    setEnabled(!_inert);
    // A touch on it is felt, as on the design system's pressables.
    brisomar::setHapticMark(this, _inert ? std::nullopt : std::optional(brisomar::HapticKind::light));
    // The action is moved from here and not earlier: _inert was read from it above, and a
    // moved-from function could look like a missing one.
    connect(this, &QAbstractButton::clicked, this, [onPress = std::move(onPress)] {
        if (onPress)
            onPress();
    });
}

bool ToolButton::event(QEvent *e) {
    // Polished, or the text size changed above it.
    if (e->type() == QEvent::Polish || e->type() == stelvane::view::ScopeChangedEvent::eventType()) {
        setFont(textFont(12, QFont::DemiBold, false, stelvane::view::textScaleAt(this)));
        updateGeometry();
    }
    return QAbstractButton::event(e);
}

// Key repeats don't take the branch below, so holding Enter clicks once. Having clicked, it
// returns without the base class, which could otherwise handle the same key again.
void ToolButton::keyPressEvent(QKeyEvent *e) {
    // Enter runs the action as Space does.
    if (!_inert && !e->isAutoRepeat() && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        click();
        e->accept();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void ToolButton::focusInEvent(QFocusEvent *e) {
    // The former value goes in along with the event, so the answer carries over from one focus
    // change to the next; focusOutEvent feeds the same chain.
    _keyFocus = stelvane::view::keyboardFocusAfter(_keyFocus, *e);
    QAbstractButton::focusInEvent(e);
}

void ToolButton::focusOutEvent(QFocusEvent *e) {
    _keyFocus = stelvane::view::keyboardFocusAfter(_keyFocus, *e);
    QAbstractButton::focusOutEvent(e);
}

QSize ToolButton::sizeHint() const {
    // A label 40 px wide counts as 46 with its gap; with the 16 px icon and 8 px at either end the
    // button is 78 wide. Without a label it is a 32 px square.
    const int words = _label.isEmpty() ? 0 : fontMetrics().horizontalAdvance(_label) + 6;
    return QSize(std::max(32, words + 16 + 16), 32);
}

void ToolButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (!_inert && (isDown() || underMouse())) {
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::header());
        p.drawRoundedRect(r, 16, 16);
    }
    if (ringShown()) {
        p.setPen(QPen(Palette::primary(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 15, 15);
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Without a label the icon is centred: (32 - 16) / 2 = 8 in a button of the hinted size.
    double x = _label.isEmpty() ? (width() - 16) / 2.0 : 8;
    if (!_label.isEmpty()) {
        const int words = fontMetrics().horizontalAdvance(_label);
        p.setPen(Palette::primary());
        // The order flips with the reading direction. In a 78 px button with a 40 px label, left
        // to right puts the label at 8 and the icon at 54; right to left puts the label at 30 and
        // the icon at 8.
        const QRectF at(rtl ? width() - 8 - words : 8, 0, words, height());
        p.drawText(at, Qt::AlignVCenter, _label);
        x = rtl ? 8 : 8 + words + 6;
    }
    // The icon whole: its faint fill as well as its lines.
    const brisomar::AppIconPlan plan = brisomar::planAppIcon(_icon, Palette::primary(), 2, true, false, rtl);
    p.translate(x, (height() - 16) / 2.0);
    if (plan.mirrored) {
        // Flipping alone would draw the icon from -16 to 0, left of its box; moving the origin to
        // the box's right edge first brings it back to 0 to 16.
        p.translate(16, 0);
        p.scale(-1, 1);
    }
    plan.painter.paint(p, QSizeF(16, 16));
}

// The console

RecordingTimeline::RecordingTimeline(TimelineSetup setup, QWidget *parent) : QWidget(parent), _s(std::move(setup)) {
    setObjectName(QStringLiteral("recording-timeline"));
    // Qt no longer clears the ground before painting, so paintEvent has to go on filling the whole
    // rect.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without settings, or with no stored choice, the timeline shows.
    _mixerShown = _s.settings && _s.settings->choice(QStringLiteral("rec_float_view"), QStringLiteral("timeline")) ==
                                     QLatin1String("mixer");
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _body = new QWidget;
    auto *stack = new QVBoxLayout(_body);
    stack->setContentsMargins(0, 0, 0, 0);
    _timelineView = new QWidget;
    auto *tl = new QVBoxLayout(_timelineView);
    tl->setContentsMargins(0, 0, 0, 0);
    _column = new QScrollArea;
    _column->setFrameShape(QFrame::NoFrame);
    _column->setWidgetResizable(true);
    _column->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _column->viewport()->setAutoFillBackground(false);
    tl->addWidget(_column);
    // Made once and moved from column to column. Its own drag callback ends in a rebuild, so a
    // lanes widget made anew there would be deleted while its handler still runs.
    _lanes = new RecordingLanes;
    _lanes->onDrag = [this](double dx) { dragLanes(dx); };
    _lanes->onTap = [this](double x) { tapLanes(x); };
    rec::RecordingDesk *d = desk();
    // The cast names the common base, since the two branches have different pointer types. Without
    // a desk there is no mixer, and the code below treats a null _mixer as "timeline only".
    _mixer = d ? new MixerView(*d, _s.recorder ? static_cast<QObject *>(_s.recorder.data()) : _s.playback.data())
               : nullptr;
    stack->addWidget(_timelineView);
    if (_mixer)
        stack->addWidget(_mixer);
    outer->addWidget(_body, 1);
    if (_s.recorder)
        connect(_s.recorder, &CallRecorder::changed, this, &RecordingTimeline::rebuildSoon);
    if (_s.playback)
        connect(_s.playback, &RecordingPlayback::changed, this, &RecordingTimeline::rebuildSoon);
    if (d) {
        // The desk's parts report their own changes. They share the deferred slot, so a burst of
        // them costs one pass.
        connect(&d->mix(), &rec::RecordingMix::changed, this, &RecordingTimeline::rebuildSoon);
        connect(&d->meter(), &rec::RecordingMeter::changed, this, &RecordingTimeline::rebuildSoon);
    }
    // Run directly, so that the bar exists before the first show; event() does nothing until there
    // is one.
    rebuild();
}

// A console that opened on the mixer and never left it has lanes that were never placed, and no
// parent deletes those.
RecordingTimeline::~RecordingTimeline() {
    // The lanes may stand outside the column between builds.
    if (_lanes && !_lanes->parent())
        delete _lanes;
}

// The pointers in the setup clear themselves when their object dies, so this can turn null during
// the console's life. trackHeader doesn't check for that and relies on placeTimeline having done
// so.
rec::RecordingDesk *RecordingTimeline::desk() const {
    if (_s.recorder)
        return _s.recorder.data();
    if (_s.playback)
        return _s.playback.data();
    return nullptr;
}

// The limit is 544 px (34 × 16): at 543 the bar drops its labels and shortens the time, at 544 it
// doesn't.
bool RecordingTimeline::compact() const { return width() < 34 * kRem; }

// In seconds. Playback counts 48000 to the second, so 144000 is 3 s; a live take is measured by
// its level steps, ten to the second, so 25 steps are 2.5 s.
double RecordingTimeline::length() const {
    if (_s.playback)
        return double(_s.playback->length()) / 48000;
    rec::RecordingDesk *d = desk();
    return d ? double(stepsOf(d->meter().levels())) / 10 : 0;
}

// A playback position of 72000 gives 1,500,000. Live, the time comes from the clock rather than
// the level steps, and is 0 without a take. The label is written when the bar is made, so a new
// time shows only after a rebuild.
qint64 RecordingTimeline::shownMicros() const {
    if (_s.playback)
        return qRound64(double(_s.playback->position()) * 1e6 / 48000);
    if (_s.recorder && _s.recorder->take())
        return (stelvane::Clock::instance().monotonicMs() - _s.recorder->take()->startMs) * 1000;
    return 0;
}

// Reads "# design · 3 tracks", or just "1 track" when no space name is known.
QString RecordingTimeline::summary() const {
    QString space;
    if (_s.playback)
        space = _s.playback->recording().space;
    else if (_s.voice && _s.voice->liveCall())
        space = _s.voice->liveCall()->channel.name;
    rec::RecordingDesk *d = desk();
    const int n = d ? int(d->tracks().size()) : 0;
    const QString count = QStringLiteral("%1 %2").arg(n).arg(n == 1 ? QStringLiteral("track") : QStringLiteral("tracks"));
    return space.isEmpty() ? count : QStringLiteral("# ") + space + QStringLiteral(" · ") + count;
}

void RecordingTimeline::rebuildSoon() {
    if (_pending)
        return;
    _pending = true;
    // With the console as context the call is dropped if the console dies first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the pass, so a change reported during it queues another one instead of
        // being lost.
        _pending = false;
        rebuild();
    });
}

// Being shown again at an unchanged scale builds nothing. The event goes on to the base class in
// either case.
bool RecordingTimeline::event(QEvent *e) {
    // The bar and the track column are made at the text size: a new one
    // (or one first reached once shown under the app's) makes them again.
    if ((e->type() == stelvane::view::ScopeChangedEvent::eventType() || e->type() == QEvent::Show) && _bar &&
        _builtScale != stelvane::view::textScaleAt(this))
        rebuild();
    return QWidget::event(e);
}

void RecordingTimeline::rebuild() {
    _builtScale = stelvane::view::textScaleAt(this);
    QWidget *bar = makeBar();
    if (_bar) {
        static_cast<QVBoxLayout *>(layout())->replaceWidget(_bar, bar);
        _bar->hide();
        // Out of the tree at once, so the old bar and its children no longer sit beside the new
        // one under the console.
        _bar->setParent(nullptr);
        // Deleted later because the pass may have been started by a click on a button in this very
        // bar, whose handler is still running.
        _bar->deleteLater();
    } else {
        static_cast<QVBoxLayout *>(layout())->insertWidget(0, bar);
    }
    _bar = bar;
    // With no mixer to show, the timeline stays up even if the stored choice is "mixer".
    _timelineView->setVisible(!_mixerShown || !_mixer);
    if (_mixer)
        _mixer->setVisible(_mixerShown);
    // Hidden lanes are not kept up to date; toggleView rebuilds, which brings them current when
    // they return.
    if (!_mixerShown || !_mixer)
        placeTimeline();
}

QWidget *RecordingTimeline::makeBar() {
    const bool narrow = compact();
    const double ts = stelvane::view::textScaleAt(this);
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("recording-bar"));
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, Palette::bar());
    bar->setPalette(pal);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(4);
    if (live()) {
        row->addWidget(new RecDot);
        row->addSpacing(8);
        if (!narrow) {
            QLabel *recording = text(QStringLiteral("REC"), textFont(12, QFont::Bold, false, ts), Palette::red());
            QFont f = recording->font();
            f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
            recording->setFont(f);
            row->addWidget(recording);
            row->addSpacing(8);
        }
    } else if (_s.playback) {
        // Read once per bar: the icon and hint stay as built until playback reports a change and a
        // new bar is made.
        const bool playing = _s.playback->playing();
        auto *play = new ToolButton(playing ? lucide::pause : lucide::play, playing ? QStringLiteral("Pause") : QStringLiteral("Play"),
                                    {}, [p = _s.playback] {
                                        if (p)
                                            p->toggle();
                                    });
        play->setObjectName(QStringLiteral("recording-play"));
        row->addWidget(play);
    }
    const qint64 us = shownMicros();
    QLabel *time = text(narrow ? shortTime(us) : timecode(us), textFont(narrow ? 12 : 14, QFont::DemiBold, true, ts),
                        Palette::primary());
    time->setObjectName(QStringLiteral("recording-timecode"));
    row->addWidget(time);
    row->addSpacing(narrow ? 8 : 12);
    auto *about = new CutLine(summary(), textFont(12, QFont::Normal, false, ts), Palette::secondary());
    about->setObjectName(QStringLiteral("recording-summary"));
    // The only stretching item, so it takes up the spare width and is the one cut with an ellipsis
    // when space runs out.
    row->addWidget(about, 1);
    addBarEnd(row, narrow);
    return bar;
}

void RecordingTimeline::addBarEnd(QHBoxLayout *row, bool narrow) {
    QPointer<RecordingTimeline> self(this);
    // A replaced bar is no child of the console any more and can outlive it until its deferred
    // deletion, so its buttons reach the console through a guarded pointer.
    auto act = [self](void (RecordingTimeline::*what)()) {
        return [self, what] {
            if (self)
                (self.data()->*what)();
        };
    };
    auto add = [row](QWidget *w, const char *key) {
        w->setObjectName(QString::fromLatin1(key));
        row->addWidget(w);
    };
    if (live())
        add(new ToolButton(lucide::flag, QStringLiteral("Mark this moment"), {}, act(&RecordingTimeline::mark)), "recording-mark");
    if (!_mixerShown) {
        add(new ToolButton(lucide::circleMinus, QStringLiteral("Zoom out"), {}, act(&RecordingTimeline::zoomOut)), "recording-zoom-out");
        add(new ToolButton(lucide::plus, QStringLiteral("Zoom in"), {}, act(&RecordingTimeline::zoomIn)), "recording-zoom-in");
        // Offered only while the view is dragged back from the live end; goLive sets _back to 0
        // and the rebuild takes the button away.
        if (live() && _back > 0)
            add(new ToolButton(lucide::chevronRight, QStringLiteral("Live"), narrow ? QString() : QStringLiteral("Live"),
                               act(&RecordingTimeline::goLive)),
                "recording-live");
    }
    // The button names the view it leads to, not the one on show.
    if (_mixer)
        add(_mixerShown ? new ToolButton(lucide::audioLines, QStringLiteral("Show the timeline"),
                                         narrow ? QString() : QStringLiteral("Timeline"), act(&RecordingTimeline::toggleView))
                        : new ToolButton(lucide::slidersHorizontal, QStringLiteral("Show the mixer"),
                                         narrow ? QString() : QStringLiteral("Mixer"), act(&RecordingTimeline::toggleView)),
            "recording-view");
    if (_s.playback && _s.onPlain)
        add(new ToolButton(lucide::film, QStringLiteral("Open in the player"), {}, _s.onPlain), "recording-plain");
    row->addSpacing(4);
    if (live()) {
        auto *stopButton = new ActionPill(_stopping ? QStringLiteral("Saving…") : QStringLiteral("Stop"),
                                          QStringLiteral("Stop recording"), Palette::red(), QColor(0xb3, 0x26, 0x1e), Qt::white, true);
        // The state lives in _stopping, not in the button, since any rebuild during the stop makes
        // a new one.
        stopButton->setEnabled(!_stopping);
        connect(stopButton, &QAbstractButton::clicked, this, &RecordingTimeline::stop);
        add(stopButton, "recording-stop");
    } else if (_s.playback) {
        const QString words = _saving ? QStringLiteral("Saving…") : narrow ? QStringLiteral("Save") : QStringLiteral("Save mix");
        auto *save = new ActionPill(words, QStringLiteral("Save this mix as a new recording"), Palette::green(),
                                    QColor(0x5b, 0xc2, 0x83), Palette::ground(), false);
        save->setEnabled(!_saving);
        connect(save, &QAbstractButton::clicked, this, &RecordingTimeline::saveMix);
        add(save, "recording-save-mix");
    }
    // With no onClose the button is still there, but inert.
    add(new ToolButton(lucide::chevronDown, stelvane::words::t(QStringLiteral("Close the mixer")), {}, _s.onClose), "recording-collapse");
}

void RecordingTimeline::placeTimeline() {
    rec::RecordingDesk *d = desk();
    const std::vector<rec::DeskTrack> tracks = d ? MixerView::consoleTracks(*d) : std::vector<rec::DeskTrack>{};
    const double ts = stelvane::view::textScaleAt(this);
    const double r = 1.6 * kRem;
    // Lanes share the height under the ruler, within 40 to 60 px at 100 % text. With 200 px left,
    // 4 tracks get 50 each, 2 would get 100 and are held to 60, and 10 would get 20, are raised to
    // 40 and make the column scroll. The inner max avoids dividing by zero without tracks.
    const double h = std::max(2.5 * kRem * ts, std::min(3.75 * kRem * ts, (_body->height() - r) / std::max<size_t>(1, tracks.size())));
    // 42 % of the width, up to 200 px: a console 400 px wide gives the headers 168 and, after the
    // 1 px divider, the lanes 231.
    const int columnWidth = int(std::min(12.5 * kRem, 0.42 * width()));
    const double w = std::max(1, width() - columnWidth - 1);
    const double seen = w / _pxPerSec;
    const double l = length();
    double left = 0, head = l;
    if (_s.playback) {
        head = double(_s.playback->position()) / 48000;
        // The result is stored, so the next pass follows on from where this one left the view. The
        // live branch stores nothing and works out its left edge from _back each time.
        _start = followedStart(_start, head, seen, l, _s.playback->playing());
        left = _start;
    } else {
        left = liveLeft(l, seen, _back);
    }
    LanesPicture pic;
    pic.start = left;
    pic.pxPerSec = _pxPerSec;
    pic.playhead = head;
    pic.ruler = r;
    pic.lane = h;
    pic.labelFont = textFont(10, QFont::DemiBold, true, ts);
    pic.nameFont = textFont(10, QFont::DemiBold, false, ts);
    // Held for the whole function, because colourOf is given the bare pointer for lane after lane.
    const brisomar::TokensPtr tokens = brisomar::BrisomarTheme::maybeOf(this);
    auto *content = new QWidget;
    auto *across = new QHBoxLayout(content);
    across->setContentsMargins(0, 0, 0, 0);
    across->setSpacing(0);
    auto *headers = new QWidget;
    headers->setFixedWidth(columnWidth);
    auto *down = new QVBoxLayout(headers);
    down->setContentsMargins(0, 0, 0, 0);
    down->setSpacing(0);
    QLabel *caption = text(stelvane::words::t(QStringLiteral("TRACKS")), textFont(10, QFont::Bold, true, ts), Palette::secondary());
    // Takes the place of the lanes' ruler, so that the headers begin beside the first lane.
    caption->setFixedHeight(int(r));
    caption->setContentsMargins(8, 0, 8, 0);
    down->addWidget(caption);
    if (d) {
        pic.markers = d->markers();
        const std::vector<double> &mixed = _mixed.update(d->meter(), d->mix(), live());
        for (size_t i = 0; i < tracks.size(); ++i) {
            const rec::DeskTrack &t = tracks[i];
            const bool isMix = t.key == mixKey();
            const auto levels = d->meter().levels().constFind(t.key);
            // The lane gets its own copy, so the picture keeps its values when the meter moves on.
            // A track the meter has no levels for gets an empty list; reading through the end
            // iterator would be undefined.
            auto held = std::make_shared<const std::vector<double>>(
                isMix ? mixed : levels == d->meter().levels().cend() ? std::vector<double>{} : *levels);
            pic.lanes.push_back(LaneEntry{colourOf(tokens.get(), t.key), held, t.name, !isMix && d->mix().gain(t.key) == 0});
            // The label goes by position: the first row reads "Mix", the next ones "A1", "A2". The
            // order consoleTracks gives therefore matters.
            down->addWidget(trackHeader(t, i == 0 ? QStringLiteral("Mix") : QStringLiteral("A%1").arg(i), h));
        }
    }
    down->addStretch(1);
    across->addWidget(headers);
    auto *divider = new QWidget;
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    QPalette pal = divider->palette();
    pal.setColor(QPalette::Window, Palette::rule());
    divider->setPalette(pal);
    across->addWidget(divider);
    // The lanes must have left the old column before setWidget below, which deletes the old
    // content with its children.
    _lanes->setParent(nullptr);
    _lanes->setFixedHeight(int(std::ceil(r + double(tracks.size()) * h)));
    // The picture also serves as a record: tapLanes reads its start back to turn a tap into a
    // time.
    _lanes->setPicture(std::move(pic));
    across->addWidget(_lanes, 1, Qt::AlignTop);
    _lanes->show(); // taken out above, which hid it
    // Same height as the lanes: four of 50 px under the 25.6 px ruler make 225.6, rounded up to
    // 226. Being fixed, it makes the area scroll when the viewport is lower.
    content->setFixedHeight(int(std::ceil(r + double(tracks.size()) * h)));
    // The old headers die here at once, not later, so a pass must not run inside one of their own
    // handlers. Changes to the mix come in through rebuildSoon, which keeps to that.
    _column->setWidget(content);
    content->setAutoFillBackground(false); // set on by setWidget: the console's own ground shows
}

QWidget *RecordingTimeline::trackHeader(const rec::DeskTrack &track, const QString &shortLabel, double height) {
    rec::RecordingDesk *d = desk();
    const bool isMix = track.key == mixKey();
    // The gain decides whether the row is dimmed; the fader below only supplies the words beside
    // the buttons. The mix row has neither and never counts as out.
    const bool out = !isMix && d->mix().gain(track.key) == 0;
    const double fader = isMix ? 1 : d->mix().fader(track.key);
    const QColor colour = colourOf(brisomar::BrisomarTheme::maybeOf(this).get(), track.key);
    const double ts = stelvane::view::textScaleAt(this);
    auto *row = new HeaderGround;
    row->setObjectName(QStringLiteral("recording-track-") + track.key);
    row->setFixedHeight(int(height));
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 1);
    l->setSpacing(0);
    auto *stripe = new QWidget;
    stripe->setFixedWidth(4);
    stripe->setAutoFillBackground(true);
    QPalette sp = stripe->palette();
    QColor c = colour;
    c.setAlphaF(out ? 0.35f : 1.0f);
    sp.setColor(QPalette::Window, c);
    stripe->setPalette(sp);
    l->addWidget(stripe);
    l->addSpacing(8);
    auto *middle = new QVBoxLayout;
    middle->setSpacing(3);
    middle->addStretch(1);
    // Dim for a track that has left as well as for one with no gain.
    middle->addWidget(new CutLine(track.name, textFont(12, QFont::DemiBold, false, ts), !track.live || out ? Palette::dim() : Palette::primary()));
    auto *line = new QHBoxLayout;
    line->setSpacing(0);
    QLabel *badge = text(track.live ? shortLabel : QStringLiteral("Left"), textFont(9, QFont::Bold, true, ts), Palette::secondary());
    badge->setStyleSheet(QStringLiteral("border: 1px solid #2E2E33; border-radius: 4px; padding: 0 3px;"));
    line->addWidget(badge);
    if (!isMix) {
        const auto [m, s] = muteAndSolo(*d, track, 24, QStringLiteral("recording-lane-")); // a pointer's least target
        line->addSpacing(4);
        line->addWidget(m);
        line->addSpacing(3);
        line->addWidget(s);
        // A fader at its neutral 1 is not spelled out.
        if (fader != 1) {
            line->addSpacing(4);
            line->addWidget(new CutLine(gainWords(fader), textFont(9, QFont::DemiBold, true, ts), Palette::secondary()), 1);
        }
    }
    line->addStretch(1);
    middle->addLayout(line);
    middle->addStretch(1);
    l->addLayout(middle, 1);
    LevelMeterSettings meter;
    // The closures below outlive this call, while the track belongs to a list that placeTimeline
    // drops on return, so they take copies of the key and the flag. The flag stays as built until
    // the next pass.
    const QString key = track.key;
    const bool live = track.live;
    meter.read = [d, key, live] {
        const Reading now = trackNow(*d, key, live);
        return std::make_pair(now.peak, now.rms);
    };
    meter.listenable = &d->meter();
    // The mix row has no clip mark to show or clear.
    if (!isMix) {
        meter.clipped = [d, key] { return d->meter().clipped().contains(key); };
        meter.onClear = [d, key] { d->meter().clearClip(key); };
    }
    meter.width = 7;
    auto *levels = new LevelMeter(std::move(meter));
    levels->setObjectName(QStringLiteral("recording-lane-meter-") + track.key);
    auto *pad = new QWidget;
    auto *pl = new QHBoxLayout(pad);
    pl->setContentsMargins(8, 5, 8, 5);
    pl->addWidget(levels);
    l->addWidget(dimmed(pad, out || !track.live));
    return row;
}

// The width decides the short bar and the header column, the height decides the lanes, so a resize
// needs a new build. Deferring it folds a run of resizes together.
void RecordingTimeline::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    rebuildSoon();
}

void RecordingTimeline::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Palette::ground());
}

void RecordingTimeline::zoomIn() {
    // Qualified because the member of the same name hides the free function.
    _pxPerSec = console::zoomIn(_pxPerSec);
    rebuild();
}

void RecordingTimeline::zoomOut() {
    _pxPerSec = console::zoomOut(_pxPerSec);
    rebuild();
}

void RecordingTimeline::dragLanes(double dx) {
    const double seen = std::max(1.0, double(_lanes->width())) / _pxPerSec;
    // The furthest the view may move: 30 s with 10 s in sight leaves 20. For a take shorter than
    // the view it is 0, as std::clamp needs an upper bound not below the lower one.
    const double most = std::max(0.0, length() - seen);
    // Dragging right shows earlier time. At 50 px a second, 100 px adds 2 s to _back, which counts
    // from the live end, or takes 2 s off _start, which counts from the beginning.
    if (live())
        _back = std::clamp(_back + dx / _pxPerSec, 0.0, most);
    else
        _start = std::clamp(_start - dx / _pxPerSec, 0.0, most);
    rebuild();
}

void RecordingTimeline::tapLanes(double x) {
    if (!_s.playback)
        return;
    // In seconds, unlike position(): a view starting at 12 s, tapped 150 px in at 50 px a second,
    // seeks to 15 s.
    _s.playback->seek(_lanes->picture().start + x / _pxPerSec);
    rebuildSoon();
}

void RecordingTimeline::goLive() {
    _back = 0;
    rebuild();
}

void RecordingTimeline::toggleView() {
    _mixerShown = !_mixerShown;
    if (_s.settings)
        _s.settings->set(QStringLiteral("rec_float_view"), _mixerShown ? QStringLiteral("mixer") : QStringLiteral("timeline"));
    rebuild();
}

void RecordingTimeline::mark() {
    if (!_s.recorder)
        return;
    // No toast when the recorder sets no mark. Part seconds are dropped, so 75.9 is shown as 75 s.
    if (const std::optional<double> at = _s.recorder->mark())
        kit::common::toast(this, QStringLiteral("Marked ") + minuteSeconds(qint64(std::floor(*at))));
}

// Also false when a parent is hidden, so a console put away raises no toasts.
bool RecordingTimeline::shownNow() const { return isVisible(); }

void RecordingTimeline::stop() {
    if (_stopping || !_s.recorder || !_s.recorder->take())
        return;
    // Set before the rebuild so the new bar has the button disabled and reading "Saving…"; it also
    // turns away a second call.
    _stopping = true;
    rebuild();
    // Looked up now, while the console is still in its tree; after the wait it may be gone.
    QPointer<stelvane::view::Navigator> nav = _s.navigator;
    if (!nav)
        nav = stelvane::view::Navigator::rootOf(this);
    // It captures nothing and takes parameters instead: those are copied into the coroutine's
    // frame, whereas captures would vanish with this local lambda when stop() returns.
    auto body = [](QPointer<RecordingTimeline> self, QPointer<CallRecorder> recorder,
                   QPointer<stelvane::view::Navigator> nav) -> QCoro::Task<void> {
        auto stopping = recorder->stop();
        const std::optional<rec::Recording> saved = co_await std::move(stopping);
        if (!self)
            co_return;
        // Ready for the next take, whether or not anyone sees this one end.
        self->_stopping = false;
        self->rebuildSoon();
        if (!self->shownNow())
            co_return;
        if (!saved) {
            kit::common::toast(self, QStringLiteral("The recording couldn't be saved"));
            co_return;
        }
        // The recorder is checked again, as it may have gone during the wait.
        const QString said = recorder && recorder->savedTo() ? *recorder->savedTo() : QStringLiteral("Recording saved");
        // Copied out of the console, so "Open" still works from a toast that outlasts it. The
        // navigator is checked on the press itself.
        auto open = self->_s.openLibrary;
        std::optional<kit::common::ToastAction> action;
        if (open)
            action = kit::common::ToastAction{QStringLiteral("Open"), [nav, open] {
                                                  if (nav && nav->isVisible())
                                                      open(nav, nav);
                                              }};
        kit::common::toast(self, said, action);
    };
    // A QCoro task starts at once and runs on after its Task object is dropped, so letting this
    // one go out of scope doesn't cancel it.
    auto running = body(QPointer<RecordingTimeline>(this), _s.recorder, nav);
    Q_UNUSED(running);
}

void RecordingTimeline::saveMix() {
    if (_saving || !_s.playback)
        return;
    // Set before the coroutine starts, which could finish without ever waiting and clear the flag
    // straight away.
    _saving = true;
    rebuild();
    auto body = [](QPointer<RecordingTimeline> self, QPointer<RecordingPlayback> playback) -> QCoro::Task<void> {
        std::optional<QString> failed;
        // A failure becomes the toast's text. Left to escape, it would skip the lines that clear
        // _saving, and the button would stay disabled.
        try {
            auto saving = playback->save();
            co_await std::move(saving);
        } catch (const std::exception &e) {
            failed = QString::fromUtf8(e.what());
        }
        if (!self)
            co_return;
        // Saved or not, the button is back, also for a console hidden meanwhile.
        self->_saving = false;
        self->rebuild();
        if (!self->shownNow())
            co_return;
        kit::common::toast(self, failed ? QStringLiteral("The mix couldn't be saved (%1)").arg(*failed)
                                        : QStringLiteral("Saved as a new recording, mixed as it is now"));
    };
    auto running = body(QPointer<RecordingTimeline>(this), _s.playback);
    Q_UNUSED(running);
}

} // namespace quorvel::recordings::console
