#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

typedef struct _GstWebRTCDataChannel GstWebRTCDataChannel;

namespace stelvane::voice::gst {

struct Bridge;

// How a data channel is opened, as a browser's createDataChannel takes it.
struct DataChannelInit {
    bool ordered = true;
    std::optional<int> maxPacketLifeTime; // milliseconds
    std::optional<int> maxRetransmits;
    QString protocol;
    bool negotiated = false; // both sides open it themselves with this id
    std::optional<int> id;
};

// A browser-shaped data channel on webrtcbin's SCTP association. Strings
// and bytes go both ways; every event reaches the UI thread through a
// queued call and is dropped once the channel or its connection is gone.
// Owned by its connection.
class DataChannel : public QObject {
    Q_OBJECT
public:
    ~DataChannel() override;

    QString label() const { return _label; }
    QString protocol() const { return _protocol; }
    bool ordered() const { return _ordered; }
    int id() const;
    // "connecting", "open", "closing" or "closed".
    QString readyState() const { return _state; }
    qint64 bufferedAmount() const;

    // Throws MediaError when the channel is not open.
    void send(const QString &text);
    void send(const QByteArray &bytes);
    void close();

Q_SIGNALS:
    void opened();
    void closed();
    void message(QString text);
    void binaryMessage(QByteArray bytes);
    void failed(QString why);

private:
    friend class PeerConnection;
    // Takes a reference of its own on the native channel.
    DataChannel(GstWebRTCDataChannel *native, QObject *parent);
    void noteState(const QString &state);
    void cut(); // the connection closes: no more events

    GstWebRTCDataChannel *_native = nullptr;
    std::shared_ptr<Bridge> _bridge;
    QString _label;
    QString _protocol;
    bool _ordered = true;
    QString _state = QStringLiteral("connecting");
};

} // namespace stelvane::voice::gst
