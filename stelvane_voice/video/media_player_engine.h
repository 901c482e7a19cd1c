#pragma once

// The video engine over libmpv. Frames come through the render API's
// software backend into a QImage (no GL); the player's wakeups and frame
// updates are queued to the UI thread; the player is freed on a worker.

#include "stelvane_voice/video/video_engine.h"

#include <QImage>
#include <QStringList>

#include <memory>

struct mpv_handle;
struct mpv_render_context;
struct mpv_event;
struct mpv_node;

namespace stelvane {
template <typename T> struct Pending;
}

namespace stelvane::voice::video {

struct MpvCalls;

class MediaPlayerEngine : public VideoEngine {
    Q_OBJECT
public:
    struct Options {
        // More player options, "name=value" (tests: "ao=null").
        QStringList extra;
    };
    MediaPlayerEngine();
    explicit MediaPlayerEngine(Options options, QObject *parent = nullptr);
    ~MediaPlayerEngine() override;

    QCoro::Task<void> open(QString source) override;
    void play() override;
    void pause() override;
    void seek(Micros position) override;
    void setVolume(double volume) override;
    void chooseAudio(const QString &id) override;
    void chooseSubtitle(const std::optional<QString> &id) override;
    QCoro::Task<void> release() override;

    bool hasPlayer() const { return _mpv != nullptr; }
    // A null image without a player.
    QImage render(QSize size) override;
    // The player's own value of a property, as text (tests and logs).
    QString property(const char *name) const;
    // The subtitles' size and margins in the player's units (scaled pixels
    // of a 720-line picture) for a view this many logical pixels high.
    struct SubtitleFit {
        double fontSize = 0;
        int marginX = 0, marginY = 0;
    };
    static SubtitleFit subtitleFit(double viewHeight);

private:
    struct Bridge;
    struct Held {
        QString id;
        QString type;
        std::optional<QString> lang;
        std::optional<QString> title;
        bool isDefault = false;
    };

    void start();
    void drain();
    void takeFrame();
    void take(const mpv_event &event);
    void takeTrackList(QList<Held> list);
    static QList<Held> heldTracks(const mpv_node *node); // the player's "track-list"
    void takeSelection();
    void workOutAspect();
    void failStart(const QString &message);
    void setText(const char *name, const QString &value);
    void freeAside();
    void fitSubtitles(double viewHeight);
    QImage drawFrame(QSize size);

    Options _options;
    std::shared_ptr<Bridge> _bridge;
    std::shared_ptr<const MpvCalls> _m; // bound at the first start
    mpv_handle *_mpv = nullptr;
    mpv_render_context *_render = nullptr;
    std::shared_ptr<Pending<bool>> _started;
    QList<Held> _list;
    bool _selectionSeen = false;
    bool _resumeAfterSeek = false;
    bool _paused = true;
    bool _atEnd = false;
    QString _aid = QStringLiteral("auto");
    QString _sid = QStringLiteral("auto");
    QString _lastError;
    QImage _frame;
    double _subtitlesFor = 0; // the view height the subtitles were fitted to
};

} // namespace stelvane::voice::video
