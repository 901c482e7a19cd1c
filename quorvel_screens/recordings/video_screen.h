#pragma once

// The full-page video player: one source on a video engine, the remembered
// sound and subtitle languages applied once, the dock, the track panel and
// the problem view over a black page. The engine factory comes from the view
// kit's scope (stelvane::voice::video::VideoEngines); the settings store from
// the settings scope.

#include "quorvel_messaging/files/file_platform.h"
#include "stelvane_view/navigator.h"
#include "stelvane_voice/video/track_memory.h"
#include "stelvane_voice/video/video_engine.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace stelvane {
class Timer;
}

namespace quorvel {
class AppState;
class FileStream;
class WatchTogether;
} // namespace quorvel

namespace quorvel::kit {
class QuorvelSpinner;
}

namespace stelvane::view {
class AnimationController;
class PoseEffect;
} // namespace stelvane::view

namespace quorvel::recordings {

// An engine's pictures: repaints on every new frame, asks for them at its own
// size in device pixels, black while there is none. Tells the engine whether
// it is shown.
class VideoPicture : public QWidget {
    Q_OBJECT
public:
    VideoPicture(stelvane::voice::video::VideoEngine *engine, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<stelvane::voice::video::VideoEngine> _engine;
};

class VideoDock;
class VideoProblem;
class VideoRoundButton;
class VideoTrackPanel;

// What the caller gives: one of stream, path and pathLater (a stream wins
// over a path, a path over a later path).
struct VideoSource {
    QPointer<FileStream> stream = {};
    std::optional<QString> path = {};
    std::function<QCoro::Task<std::optional<QString>>()> pathLater = {};
    std::optional<QString> name = {};
    QByteArray poster = {};
    // A temporary copy: deleted when the page closes, unless handed over.
    bool temporary = false;
    // Watched together in the call: the engine is attached there once ready,
    // the user's play, pause, skip and seek are told, and it is given back
    // when the page closes.
    QPointer<WatchTogether> together = {};
};

// The settings store as a track memory.
stelvane::voice::video::TrackMemory trackMemoryOf(AppState &state);

class VideoScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 openPatience = 20'000;

    VideoScreen(VideoSource source, FilePlatformHost platform, QWidget *parent = nullptr);
    ~VideoScreen() override;

    // Up from one page height below in 220 ms, down in 180 ms; opaque.
    static stelvane::view::Transition route();

    stelvane::voice::video::VideoEngine *engine() const { return _engine.get(); }
    const std::optional<QString> &source() const { return _source; }
    // What the caller gave: the name, the poster, whether a copy.
    const VideoSource &given() const { return _given; }
    bool controlsShown() const { return _controlsShown; }
    bool muted() const { return _muted; }
    double volume() const { return _volume; }
    bool fullScreen() const { return _fullScreen; }
    bool tracksOpen() const { return _tracksOpen; }
    bool handedOver() const { return _handedOver; }
    const std::optional<QString> &problem() const { return _problem; }
    const std::optional<QString> &problemDetail() const { return _problemDetail; }
    const std::optional<QString> &skipLabel() const { return _skipLabel; }
    VideoDock *dock() const { return _dock; }
    VideoTrackPanel *trackPanel() const { return _panel; }
    VideoProblem *problemView() const { return _problemView; }
    VideoRoundButton *backButton() const { return _back; }
    // The retro look's title bar (none in the normal look).
    QWidget *titleBar() const { return _titleBar; }

    // What the keys, the pointer and the controls do.
    bool handleKey(QKeyEvent *event);
    void playPause();
    void skip(bool forward);
    void setVolumeTo(double v);
    void toggleMute();
    void toggleFullScreen();
    void toggleTracks();
    void toggleControls();
    void showControls();
    void back();
    void chooseAudio(const stelvane::voice::video::MediaTrack &track);
    void chooseSubtitle(const std::optional<stelvane::voice::video::MediaTrack> &track);
    void openElsewhere();

Q_SIGNALS:
    // The page asked to leave (tests; the navigator pops it).
    void leaving();

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    struct Drawn {
        bool ready = false, playing = false;
        qint64 position = 0, duration = 0;
        std::optional<QString> error;
        qint64 buffered = 0;
        bool buffering = false;
        stelvane::voice::video::VideoTracks tracks;
        bool operator==(const Drawn &) const = default;
    };

    static QCoro::Task<void> run(QPointer<VideoScreen> self);
    void followStream(FileStream *stream); // its failures and progress redraw the page
    void fail(const QString &reason, const std::optional<QString> &detail);
    void engineChanged();
    void keepAwake(bool playing);
    void matchTracks();
    void armHide();
    void redraw();
    void place();
    void fadeControls(double opacity);
    bool playable() const;
    void seekTo(double share);
    void told(bool playing, stelvane::voice::video::Micros position);
    std::optional<QString> streamError() const;
    std::optional<stelvane::voice::video::TrackMemory> memory() const;

    VideoSource _given;
    FilePlatformHost _platform;
    std::unique_ptr<stelvane::voice::video::VideoEngine> _engine;
    // The display kept on while the video plays.
    std::shared_ptr<stelvane::platform::DisplayAwake> _awake;
    std::unique_ptr<stelvane::platform::DisplayAwake::Hold> _awakeHold;
    std::optional<QString> _source;
    std::optional<QString> _problem, _problemDetail;
    bool _started = false;
    bool _controlsShown = true;
    bool _muted = false;
    double _volume = 1.0;
    bool _fullScreen = false;
    bool _handedOver = false;
    std::optional<double> _saving;
    std::optional<double> _drag;
    std::optional<QString> _skipLabel;
    bool _skipForward = false;
    bool _tracksOpen = false;
    bool _tracksMatched = false;
    std::optional<Drawn> _lastShown;

    stelvane::Timer *_hide;
    stelvane::Timer *_skipTimer;
    // Everything shown; lifted over the whole window while full screen.
    QWidget *_body;
    QWidget *_area;       // the picture, the poster or the problem
    QWidget *_view = nullptr;
    QLabel *_poster;
    kit::QuorvelSpinner *_loading;
    kit::QuorvelSpinner *_buffering;
    QLabel *_skip;
    QWidget *_controls;
    stelvane::view::PoseEffect *_controlsPose;
    stelvane::view::AnimationController *_fade;
    bool _fadingIn = true; // where the fade of the controls goes
    VideoRoundButton *_back;
    QLabel *_name;
    VideoDock *_dock;
    VideoTrackPanel *_panel;
    VideoProblem *_problemView;
    QPointer<QWidget> _titleBar;
    bool _titleFull = false; // the full screen state its tool shows
    void syncTitleBar(bool retro);
    bool lifted() const;
    // What the body covers while full screen: the app's themed root.
    QWidget *cover() const;
};

} // namespace quorvel::recordings
