#pragma once

// The small room through which this device shows a pairing code to the
// account's other device: the code goes sealed with the room's key.

#include "stelvane_base/json.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace quorvel {

class HubCarrier;
class Net;

class PairRoom : public QObject {
    Q_OBJECT
public:
    // The relay carrier in use (none: nowhere to say anything), and the
    // network want that keeps the relay link up while the room is open.
    using CarrierOf = std::function<HubCarrier *()>;
    using Want = std::function<void(bool on)>;

    // On the given network's relay carrier and wants.
    explicit PairRoom(Net &net, QObject *parent = nullptr);
    PairRoom(CarrierOf carrier, Want want, QObject *parent = nullptr);
    ~PairRoom() override;

    // Opens the room on an id and key the two devices share; the opener has
    // joined it on the relay.
    void open(const QString &room, const QByteArray &key);
    bool isOpen() const { return _open; }
    const std::optional<QString> &onShow() const { return _onShow; }

    // Shows a code; said to the other side once per new code.
    void showCode(const QString &code);
    void done();
    void close();

private:
    bool _say(const stelvane::Json &message);

    CarrierOf _carrier;
    Want _want;
    std::optional<QString> _room;
    std::optional<QByteArray> _key;
    std::optional<QString> _told;
    std::optional<QString> _onShow;
    bool _open = false;
};

} // namespace quorvel
