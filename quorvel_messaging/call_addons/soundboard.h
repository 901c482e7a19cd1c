#pragma once

// The soundboard: short pads everyone in a live call hears. Twelve built-in
// sounds, up to sixteen of a circle's own (clips in the circle's files space,
// their list in its manifest under the plug-in "soundboard"). A press goes to
// the other members as an "sb" call message; each device checks the plug-in,
// the presser's rate, shows who played what for four seconds and plays the
// clip on a short-lived player. One per client, handed down from start-up.

#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/files/space_file.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "stelvane_voice/video/video_engine.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace stelvane {
class Timer;
}

namespace quorvel {

class AppState;
class Circles;
class FilesStore;
class VoiceSession;

struct BoardSound {
    QString id;    // a built-in's word, or the circle clip's file id
    QString name;  // at most 32 characters
    QString emoji; // at most 16 UTF-16 code units
    std::optional<SpaceFile> file;

    // "assets/soundboard/<id>.wav": the packaged clip of a built-in.
    QString asset() const { return QStringLiteral("assets/soundboard/") + id + QStringLiteral(".wav"); }
    bool builtIn() const { return !file; }

    // A circle sound's manifest entry, {"n", "e", "f"}; none for a built-in.
    stelvane::Json toJson() const;
    // None unless the value is a sound: "f" a space file of at most
    // 1,048,576 bytes, "n" a text not empty once trimmed.
    static std::optional<BoardSound> fromJson(const stelvane::Json &value, const QString &signer);

    bool operator==(const BoardSound &o) const { return id == o.id && name == o.name && emoji == o.emoji; }

    static constexpr qint64 mostBytes = 1048576;
    static constexpr int mostName = 32;
    static constexpr int mostOwn = 16;
    static QString fallbackFace() { return QStringLiteral("🔊"); }
};

size_t qHash(const BoardSound &sound, size_t seed = 0);

// The twelve built-in sounds, in their order.
const std::vector<BoardSound> &builtInSounds();
// A circle's own sounds from its manifest: at most 16, the first of each id.
std::vector<BoardSound> circleSounds(const Circle &circle);

struct BoardShown {
    QDateTime at;
    QString by; // "me", or the presser's call id
    BoardSound sound;
};

// The four replaceable operations; each empty one takes the service's own.
struct SoundboardParts {
    // Whether the soundboard plug-in is on for the followed call.
    std::function<bool()> pluginOn;
    // Plays a path or an "https://" address at a loudness 0..1; completes
    // when done, failed or ten seconds in.
    std::function<QCoro::Task<void>(QString source, double loudness)> playClip;
    // The local path of a sound's clip (the space gives a circle sound's circle).
    std::function<QCoro::Task<QString>(BoardSound sound, std::optional<VoiceChannel> space)> fileOf;
    // Uploads a clip into the circle's files space.
    std::function<QCoro::Task<SpaceFile>(Circle circle, QString path, QString name)> uploadClip;
};

struct SoundboardSetup {
    // The settings store and the live call (the spaces service's).
    std::function<AppState *()> store;
    std::function<VoiceSession *()> liveCall;
    QPointer<Circles> circles;
    // The spaces' files store, once made.
    std::function<FilesStore *()> files;
    // The built-in clips are written here: a folder only the user may enter.
    QString cacheFolder;
    // Engines of the default clip player.
    stelvane::voice::video::VideoEngines engines = {};
    SoundboardParts parts = {};
};

class Soundboard : public QObject {
    Q_OBJECT
public:
    explicit Soundboard(SoundboardSetup setup, QObject *parent = nullptr);
    ~Soundboard() override;

    // Follows the live call (none when there is none).
    void follow();
    void followSession(VoiceSession *call);
    VoiceSession *session() const;

    std::vector<BoardSound> soundsOf(const VoiceChannel &space) const;
    QCoro::Task<QString> fileOf(BoardSound sound, std::optional<VoiceChannel> space);

    // A message for the user ("Give it a moment."), or none.
    std::optional<QString> press(const BoardSound &sound);
    void preview(const BoardSound &sound, std::optional<VoiceChannel> space = std::nullopt);
    const std::optional<BoardShown> &shown() const { return _shown; }
    int playing() const { return _playing; }

    int volume() const;
    bool quiet() const;
    void setVolume(int volume);
    void setQuiet(bool quiet);

    // Circle sounds: add answers none on success, else the sentence to show.
    QCoro::Task<std::optional<QString>> add(Circle circle, QString face, QString name, QString path);
    QCoro::Task<bool> rename(Circle circle, BoardSound sound, QString face, QString name);
    QCoro::Task<bool> remove(Circle circle, BoardSound sound);

    // The default clip player, on an engine of the given kind.
    static QCoro::Task<void> playClip(stelvane::voice::video::VideoEngines engines, QString source, double loudness);
    Circles *circles() const { return _setup.circles; }

    static constexpr int mostPlaying = 4;
    static constexpr int ratePresses = 6;
    static constexpr qint64 rateWindowMs = 10000;
    static constexpr qint64 shownMs = 4000;

    // Hooked into the followed call for received "sb".
    void _heard(const QString &from, const QString &id);

Q_SIGNALS:
    void changed();

private:
    bool _allowed(const QString &who);
    void _show(std::optional<BoardShown> shown);
    QCoro::Task<void> _play(BoardSound sound, std::optional<VoiceChannel> space);
    void _warm(const VoiceChannel &space);
    QCoro::Task<bool> _keep(Circle circle, std::vector<BoardSound> sounds);
    QCoro::Task<QString> _ownFileOf(BoardSound sound, std::optional<VoiceChannel> space);
    QString _builtInPath(const BoardSound &sound) const;
    const Circle *_newest(const Circle &circle) const;
    AppState *_app() const;

    SoundboardSetup _setup;
    SoundboardParts _parts;
    QPointer<VoiceSession> _call;
    std::optional<BoardShown> _shown;
    QPointer<stelvane::Timer> _shownTimer;
    std::map<QString, std::deque<qint64>> _rate;
    int _playing = 0;
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

} // namespace quorvel
