#pragma once

// The interface sounds: short clips for the events of calls and messages,
// played at the settings' loudness on the calls' speaker. One player per
// client, handed to whoever plays.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace stelvane::voice {
class ClipPlayer;
}

namespace quorvel {

class AppState;

enum class UiSound {
    connected,
    deafen,
    disconnected,
    messageFailed,
    messageIn,
    mute,
    ringIn,
    ringOut,
    streamEnded,
    streamStarted,
    undeafen,
    unmute,
    userJoined,
    userMoved,
};

class Sounds : public QObject {
    Q_OBJECT
public:
    // clips: the clip of a file name; none: the packaged assets.
    Sounds(AppState *store, std::shared_ptr<stelvane::voice::ClipPlayer> player,
           std::function<QByteArray(const QString &file)> clips = {}, QObject *parent = nullptr);
    ~Sounds() override;

    static QString fileOf(UiSound sound);
    // The member of a caller's name ("ringIn", "streamStarted"...).
    static std::optional<UiSound> named(const QString &name);

    void play(UiSound sound);
    void loop(UiSound sound);
    void stopLoop(UiSound sound);
    // By name, as the call ports give them; loop(name, false) stops it.
    void playNamed(const QString &name);
    void loopNamed(const QString &name, bool on);

    bool on() const;
    int quiet() const;
    QString output() const;
    void setQuiet(int percent);
    void setOn(bool on);
    std::optional<UiSound> looping() const { return _looping; }

    // The clip with its 16-bit samples at a loudness; at 0.999 or more the
    // very same bytes.
    static QByteArray scaled(const QByteArray &wav, double loudness);

private:
    void _play(const QString &file, bool loop, double loudness);
    double loudnessOf(UiSound sound) const;

    QPointer<AppState> _store;
    std::shared_ptr<stelvane::voice::ClipPlayer> _player;
    std::function<QByteArray(const QString &)> _load;
    QHash<QString, QByteArray> _clips;
    std::optional<UiSound> _looping;
};

} // namespace quorvel
