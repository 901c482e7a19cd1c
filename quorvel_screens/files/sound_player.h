#pragma once

// The preview page's small sound player: a local copy, or the file's stream
// through the store's loopback server, played on the client's video engine.
// It owns its engine and its use of the stream; both end with it.

#include "quorvel_messaging/files/space_file.h"
#include "stelvane_voice/video/video_engine.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace brisomar {
class AppIcon;
class BrisomarPressable;
} // namespace brisomar

namespace quorvel {

class FileStream;
class SoundSeekBar;

namespace sound_player {
inline constexpr qint64 openPatienceMs = 20'000;
inline constexpr int columnMost = 420;
QString failure();
// The bar's value out of 100: position over duration in whole ms, clamped;
// 0 under one millisecond of duration.
double progressOf(qint64 positionMs, qint64 durationMs);
// Minutes, a colon and two-digit seconds.
QString clock(qint64 ms);
// Where a press at x on a bar of width lands, 0..1 from the bar's start
// (its right edge right to left).
double shareAt(double x, double width, bool rightToLeft);
} // namespace sound_player

struct SoundPlayerSetup {
    // A local copy; none plays the stream.
    std::optional<QString> path = {};
    SpaceFile file = {};
    // The file's stream with one use for the player; used without a path.
    std::function<FileStream *()> openStream = {};
};

class SoundPlayer : public QWidget {
    Q_OBJECT
public:
    explicit SoundPlayer(SoundPlayerSetup setup, QWidget *parent = nullptr);
    ~SoundPlayer() override;

    stelvane::voice::video::VideoEngine *engine() const { return _engine.get(); }
    FileStream *stream() const;
    const std::optional<QString> &error() const { return _error; }
    bool playing() const;
    // Pauses, or plays (from the start once at the end); only while ready.
    void playPause();
    // To share (0..1) of the duration.
    void seekTo(double share);

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    static QCoro::Task<void> open(QPointer<SoundPlayer> self);
    void start();
    void tick();
    void fail(const std::optional<QString> &streamText);
    void redraw();
    QWidget *makeControls();

    SoundPlayerSetup _s;
    std::unique_ptr<stelvane::voice::video::VideoEngine> _engine;
    QPointer<FileStream> _stream;
    std::optional<QString> _error;
    bool _started = false;

    QWidget *_controls = nullptr;
    QLabel *_name = nullptr;
    QLabel *_errorText = nullptr;
    SoundSeekBar *_bar = nullptr;
    QLabel *_at = nullptr;
    QLabel *_length = nullptr;
    brisomar::BrisomarPressable *_play = nullptr;
    brisomar::AppIcon *_playIcon = nullptr;
};

} // namespace quorvel
