#pragma once

// The video of a running call inside the space page: the user's camera or
// screen and every member's, as tiles. A pinned person or a foreign shared
// screen is featured large over a strip of the others; else one grid.

#include "stelvane_voice/gst/media_track.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace quorvel {

class CallPin;
class PersonTile;
class Voice;
class VoiceSession;

struct VideoTileOf {
    QString id; // "me" for the user
    bool me = false;
    bool muted = false;
    QString name;
    bool screen = false;
    stelvane::voice::gst::StreamRef stream;
    bool guest = false;
};

class CallVideos : public QWidget {
    Q_OBJECT
public:
    static constexpr double gap = 8;
    static constexpr int stripMost = 4;
    // The height of the strip of videos on a call's floor.
    static constexpr int floorStripHeight = 200;

    CallVideos(QPointer<Voice> voice, QPointer<VoiceSession> session, QPointer<CallPin> pin, QWidget *parent = nullptr);

    // Some video to show: the user's camera or screen, or a member's whose stream arrived.
    static bool any(const VoiceSession &session);
    // The user's tile when a local stream exists, then each member with video and a stream.
    static std::vector<VideoTileOf> tilesOf(const Voice *voice, const VoiceSession &session);
    // The pinned person's tile, else the first foreign screen; none otherwise.
    static std::optional<size_t> featured(const std::vector<VideoTileOf> &tiles, const std::optional<QString> &pinned);
    // "<name>'s screen" for a screen; a guest reads "<name> (guest)".
    static QString labelOf(const QString &name, bool guest, bool screen);

    QList<PersonTile *> tiles() const;
    PersonTile *featuredTile() const;

private:
    void _rebuildSoon();
    void _rebuild();
    QWidget *_tileFor(const VideoTileOf &t, PersonTile **made = nullptr);
    void _countCameras();

    QPointer<Voice> _voice;
    QPointer<VoiceSession> _session;
    QPointer<CallPin> _pin;
    QVBoxLayout *_column;
    QPointer<PersonTile> _featured;
    QString _shown;
    bool _posted = false;
    // How many cameras the device list gave, once asked (the own tile
    // offers a change only with several).
    int _cameras = 0;
    bool _camerasAsked = false;
};

} // namespace quorvel
