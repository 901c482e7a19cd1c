#pragma once

// The recording console: a bar of controls over the timeline (track headers
// beside the painted lanes) or the mixer, for a live take of the recorder
// or a reopened recording, both seen as a desk.

#include "quorvel_screens/recordings/console_model.h"
#include "stelvane_icons/src/lucide_icon.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QScrollArea;

namespace stelvane::view {
class Navigator;
}

namespace quorvel {
class AppState;
class CallRecorder;
class RecordingPlayback;
class Voice;
} // namespace quorvel

namespace quorvel::recordings::console {

class MixerView;
class RecordingLanes;

struct TimelineSetup {
    // Exactly one of the two.
    QPointer<CallRecorder> recorder = {};
    QPointer<RecordingPlayback> playback = {};
    std::function<void()> onClose = {};
    std::function<void()> onPlain = {}; // reopened only; none: not offered
    // Where "Open" of the stop toast pushes the library; none: the root one.
    QPointer<stelvane::view::Navigator> navigator = {};
    // "rec_float_view"; none: the timeline, not stored.
    QPointer<AppState> settings = {};
    // The live call's space name.
    QPointer<Voice> voice = {};
    // Pushes the recordings library on a navigator; none: no "Open".
    std::function<void(stelvane::view::Navigator *, QWidget *context)> openLibrary = {};
};

// A rounded tool button: its hint is its accessible name and tip; a visible
// label, when given, stands before the 16 px icon.
class ToolButton : public QAbstractButton {
    Q_OBJECT
public:
    ToolButton(stelvane::icons::LucideIcon icon, QString hint, QString label, std::function<void()> onPress,
               QWidget *parent = nullptr);
    QSize sizeHint() const override;
    bool inert() const { return _inert; }
    // The focus ring is drawn: focused, and the focus came from the keyboard.
    bool ringShown() const { return hasFocus() && _keyFocus; }

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    stelvane::icons::LucideIcon _icon;
    QString _label;
    bool _inert = false;
    bool _keyFocus = false; // the ring shows only for focus from the keyboard
};

class RecordingTimeline : public QWidget {
    Q_OBJECT
public:
    explicit RecordingTimeline(TimelineSetup setup, QWidget *parent = nullptr);
    ~RecordingTimeline() override;

    bool live() const { return !_s.recorder.isNull(); }
    double pxPerSec() const { return _pxPerSec; }
    double back() const { return _back; }
    double start() const { return _start; }
    bool mixerShown() const { return _mixerShown; }
    bool stopping() const { return _stopping; }
    bool saving() const { return _saving; }
    // Seconds of the take or the recording, and the position shown.
    double length() const;
    qint64 shownMicros() const;
    QString summary() const;

    void zoomIn();
    void zoomOut();
    void dragLanes(double dx);
    void tapLanes(double x);
    void toggleView();
    void mark();
    void stop();
    void saveMix();
    void goLive();

public Q_SLOTS:
    void rebuild();
    void rebuildSoon();

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    stelvane::voice::record::RecordingDesk *desk() const;
    bool compact() const;
    QWidget *makeBar();
    void addBarEnd(QHBoxLayout *row, bool narrow);
    void placeTimeline();
    QWidget *trackHeader(const stelvane::voice::record::DeskTrack &track, const QString &shortLabel, double height);
    bool shownNow() const;

    TimelineSetup _s;
    double _pxPerSec = kStartPxPerSec;
    double _back = 0;
    double _start = 0;
    bool _stopping = false;
    bool _saving = false;
    bool _mixerShown = false;
    bool _pending = false;
    double _builtScale = 0; // the text size the bar and the track column were made at
    MixedLevels _mixed;
    QPointer<QWidget> _bar;
    QWidget *_body;
    QScrollArea *_column;
    RecordingLanes *_lanes;
    MixerView *_mixer;
    QWidget *_timelineView;
};

} // namespace quorvel::recordings::console
