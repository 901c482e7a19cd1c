#pragma once

// The LoRa route's radio: one Meshtastic board, configured and kept alive,
// through which small packets go to the node a device sits behind, or to
// every node while that is not known. It reconnects when the board goes
// away or restarts.

#include "stelvane_base/user_error.h"
#include "stelvane_routes/lora/mesh_wire.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <deque>
#include <memory>
#include <optional>

namespace stelvane {
class Timer;
template <typename T>
struct Pending;
} // namespace stelvane

namespace stelvane::routes {

class MeshLink;

// A send the radio refused; a short lower-case phrase.
class RadioError : public UserError {
public:
    using UserError::UserError;
};

enum class RadioState { off, connecting, up, down };

class LoraRadio : public QObject {
    Q_OBJECT
public:
    static constexpr int kMostBytes = 233;
    static constexpr int kMostHeard = 256;
    static constexpr int kMostPending = 64;
    static constexpr qint64 kConfigMs = 20'000;
    static constexpr qint64 kHeartbeatMs = 300'000;
    static constexpr qint64 kRetryMs = 15'000;

    explicit LoraRadio(std::unique_ptr<MeshLink> link, QObject *parent = nullptr);
    ~LoraRadio() override;

    MeshLink *link() const { return _link.get(); }
    RadioState state() const { return _state; }
    const std::optional<QString> &problem() const { return _problem; }
    std::optional<quint32> ownNode() const { return _ownNode; }

    QCoro::Task<void> start();
    QCoro::Task<void> stop();

    // One packet for a device: to its node when known, asking the mesh for an
    // acknowledgement, else to every node. Throws RadioError.
    void send(const QString &deviceId, const QByteArray &bytes);

    // Devices by the node they were last heard behind, least recent first.
    QStringList heardFrom() const;
    std::optional<quint32> nodeOf(const QString &deviceId) const;
    int heardCount() const { return _heardCount; }
    // Sends to this device go to this node from now on. Called only once a
    // sealed envelope from the device came from the node: the radio header
    // alone proves nothing, any node may claim any id.
    void heard(const QString &deviceId, quint32 node);
    int pendingCount() const { return int(_pending.size()); }

    // "!" and the node number in 8 lower-case hex digits.
    static QString placeOf(quint32 node);
    static std::optional<quint32> nodeOfPlace(const QString &place);

Q_SIGNALS:
    void stateChanged(stelvane::routes::RadioState state);
    void heardChanged(int count);
    // A packet of the private port from another node, its payload a network packet.
    void packetIn(const QByteArray &bytes, quint32 node);

private:
    struct Pending {
        quint32 id = 0;
        quint32 node = 0;
        QByteArray bytes;
        QString device;
    };

    void setState(RadioState state);
    void lost(const QString &reason);
    void unlisten();
    void take(const QByteArray &chunk);
    void takeMessage(const FromRadio &message);
    void routed(const MeshPacket &packet);
    void writePacket(quint32 to, const QByteArray &bytes, bool wantAck, quint32 id);
    static quint32 newId();

    std::unique_ptr<MeshLink> _link;
    bool _started = false;
    bool _listening = false;
    quint64 _generation = 0;
    RadioState _state = RadioState::off;
    std::optional<QString> _problem;
    std::optional<quint32> _ownNode;
    int _heardCount = 0;
    std::deque<std::pair<QString, quint32>> _heard; // least recently heard first
    std::deque<Pending> _pending;
    quint32 _wantConfig = 0;
    std::shared_ptr<stelvane::Pending<bool>> _config;
    MeshFramer _framer;
    QList<QMetaObject::Connection> _subscription;
    QPointer<Timer> _retry;
    QPointer<Timer> _heartbeat;
};

} // namespace stelvane::routes
