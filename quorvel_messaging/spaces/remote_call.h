#pragma once

// Calls running on the account's other devices: each device that runs a call
// reports it to the others ("rcs"), which keep the reports, show the newest,
// send commands back ("rcc") or move the call to themselves. Everything goes
// between the account's own devices, live, over the relay only.

#include "quorvel_messaging/friends/voice_channel.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace stelvane {
class Timer;
}

namespace quorvel {

class Envelope;
class Net;
class Voice;

// One call reported by another device.
struct RemoteCallState {
    QString device;
    QString name;
    VoiceChannel channel;
    bool muted = false;
    bool deafened = false;
    int volume = 100;
    bool locked = false; // the microphone there cannot be unmuted
    qint64 seen = 0;     // ms since the epoch, when the report came

    RemoteCallState copyWith(std::optional<bool> deafened, std::optional<bool> muted, std::optional<int> volume) const;
    QString key() const { return device + u'|' + channel.room(); }
};

// The space's stored form and the fields it leaves out ("g", "c", "b", "a"),
// which another device needs to reach the same call room.
stelvane::Json remoteChannelJson(const VoiceChannel &space);
std::optional<VoiceChannel> remoteChannelOf(const stelvane::Json &value);

// The call on this device, as it is reported.
struct CallHere {
    VoiceChannel channel;
    bool deafened = false;
    bool locked = false;
    bool muted = false;
    int volume = 100;
};

// What remote control reads and works of this device; each has a default
// over the spaces service and the network.
struct RemoteCallPorts {
    // The network the default sends and device id come from.
    QPointer<Net> net;
    // The spaces service whose live call the defaults report and work.
    QPointer<Voice> voice;
    // Sends to the account's other devices; failures are swallowed.
    std::function<QCoro::Task<void>(Envelope envelope)> sendMine;
    std::function<QString()> deviceId;
    // This device's label as reported.
    std::function<QString()> label;
    // None without a connected call here.
    std::function<std::optional<CallHere>()> now;
    // Calls back on every change of the call here or of the settings.
    std::function<void(QObject *context, std::function<void()> changed)> changes;
    std::function<QCoro::Task<void>(VoiceChannel space)> join;
    std::function<QCoro::Task<void>()> leave;
    std::function<void(int volume)> setVolume;
    std::function<void(bool on)> setMuted;
    std::function<void(bool on)> setDeafened;
};

class RemoteCall : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 quietMs = 150;
    static constexpr qint64 repeatMs = 20000;
    static constexpr qint64 sweepMs = 10000;
    static constexpr qint64 staleMs = 55000;
    static constexpr qint64 firstAskMs = 3000;
    static constexpr qint64 secondAskMs = 12000;

    explicit RemoteCall(RemoteCallPorts ports = {}, QObject *parent = nullptr);
    ~RemoteCall() override;

    // Starts reporting and asking; later calls do nothing.
    void watch();
    bool watching() const { return _watching; }
    // The body of a "voice" envelope; mine: it came from the user's own
    // account. False for a kind that is not remote control.
    bool received(const stelvane::Json &body, bool mine);

    // The one report to show, or none.
    std::optional<RemoteCallState> shown() const;
    const std::vector<RemoteCallState> &elsewhere() const { return _states; }
    void hide(const RemoteCallState &state);
    // "mute", "deafen" (value true or false), "volume" (a whole number), "leave".
    void ask(const RemoteCallState &state, const QString &command, const QVariant &value = {});
    // Moves the call here by joining its space; the join's failure goes on.
    QCoro::Task<void> switchHere(RemoteCallState state);

Q_SIGNALS:
    void changed();

private:
    void _changed();
    void _say(bool again);
    std::optional<stelvane::Json> _state() const;
    void _forget();
    void _send(stelvane::Json body);
    void _heard(const QString &device, const stelvane::Json &body);
    void _commanded(const stelvane::Json &body);
    RemoteCallState *_held(const QString &device);
    stelvane::Timer *_timer(bool single, std::function<void()> then);

    RemoteCallPorts _ports;
    std::vector<RemoteCallState> _states;
    QSet<QString> _hidden;
    stelvane::Timer *_repeat = nullptr;
    stelvane::Timer *_debounce = nullptr;
    stelvane::Timer *_sweep = nullptr;
    std::optional<QByteArray> _lastSaid;
    bool _watching = false;
};

} // namespace quorvel
