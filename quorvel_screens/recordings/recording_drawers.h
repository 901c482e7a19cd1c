#pragma once

// The two full-window drawers of the recording console, sliding up from
// the bottom: a saved recording reopened to play and remix, and the console
// over a call being recorded (closing itself once the take is saved).

#include "quorvel_screens/recordings/recording_services.h"
#include "stelvane_view/navigator.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace stelvane {
class Timer;
}

namespace quorvel {
class AppState;
class RecordingPlayback;
} // namespace quorvel

namespace quorvel::recordings {

// From one height below, 260 ms in (ease out), 200 ms out (ease in); opaque.
stelvane::view::Transition drawerRoute();

class RecordingPlaybackDrawer : public QWidget {
    Q_OBJECT
public:
    RecordingPlaybackDrawer(CallRecorder &recorder, Recording recording, std::function<void()> plain = {},
                            bool passing = false, QPointer<AppState> settings = {}, QWidget *parent = nullptr);
    ~RecordingPlaybackDrawer() override;
    QString usagePage() const { return QStringLiteral("drawer/recording"); }
    RecordingPlayback *playback() const { return _playback.get(); }
    // Pauses, then leaves when there is a page to go back to.
    void close();
    void openPlain();

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void rebuild();
    std::unique_ptr<RecordingPlayback> _playback;
    std::function<void()> _plain;
    QPointer<AppState> _settings;
    QPointer<QWidget> _shown;
    bool _consoleShown = false;
};

class RecordingMixerDrawer : public QWidget {
    Q_OBJECT
public:
    RecordingMixerDrawer(CallRecorder *recorder, stelvane::view::Navigator *navigator, QPointer<AppState> settings = {},
                         QWidget *parent = nullptr);
    QString usagePage() const { return QStringLiteral("drawer/recording-mixer"); }
    bool closing() const { return _closeTimer != nullptr; }
    void close();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void check();
    void rebuild();
    QPointer<CallRecorder> _recorder;
    QPointer<stelvane::view::Navigator> _nav;
    QPointer<AppState> _settings;
    QPointer<QWidget> _shown;
    stelvane::Timer *_refresh;
    stelvane::Timer *_closeTimer = nullptr;
    bool _checked = false;
};

// Push the drawers on the root navigator above context; null without one.
stelvane::view::Route *showRecordingPlayback(QWidget *context, CallRecorder *recorder, const Recording &recording,
                                             bool passing = false, std::function<void()> plain = {});
stelvane::view::Route *showRecordingMixer(QWidget *context, CallRecorder *recorder);

} // namespace quorvel::recordings
