#pragma once

#include "stelvane_voice/gst/data_channel.h"
#include "stelvane_voice/gst/media_track.h"
#include "stelvane_voice/rtc/stats_report.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;

namespace stelvane::voice::gst {

// One send encoding, as a browser's sender parameters hold it.
struct SendEncoding {
    bool active = true;
    std::optional<qint64> maxBitrate;
    std::optional<double> maxFramerate;
    std::optional<int> temporalLayers;
    std::optional<double> scaleResolutionDownBy;
    QString priority;
    // Sound: milliseconds of sound in each packet (Opus takes 10, 20, 40 or
    // 60); none: 10.
    std::optional<int> ptime;
};

struct SendParameters {
    std::vector<SendEncoding> encodings;
    QString degradationPreference;
};

struct TransceiverInit {
    QString direction = QStringLiteral("sendrecv");
    QStringList streams;
    std::vector<SendEncoding> sendEncodings;
};

class PeerConnection;
struct SendBranch;
struct EncodeClass;

// One transceiver with its sender: the send branch in the connection's
// pipeline (feed, valve, encoder) and the negotiated section.
class Transceiver {
public:
    const QString &kind() const { return _kind; }
    QString mid() const;
    QString direction() const { return _direction; }
    void setDirection(const QString &direction);

    // The sender.
    TrackRef senderTrack() const { return _track; }
    QString senderConnectionId() const;
    // Feeds the branch from another capture; none stops sending.
    void replaceTrack(TrackRef track);
    SendParameters parameters() const { return _parameters; }
    void setParameters(const SendParameters &parameters);
    // Sound: the share of packets the far side reports lost (0..1), which
    // the encoder's error correction plans for; and what it plans for now.
    void setReportedLoss(double fraction);
    int expectedLoss() const;
    int packetMs() const;

    // The receiver's track, once the far side sends one.
    TrackRef receiverTrack() const { return _remote; }

    ~Transceiver();

private:
    friend class PeerConnection;
    Transceiver() = default;
    void applyToBranch();
    EncodeClass encodeClass() const;

    PeerConnection *_owner = nullptr;
    QString _kind;
    QString _direction;
    QStringList _streams;
    QString _senderId; // the track id announced in a=msid, whatever it sends
    TrackRef _track;
    TrackRef _remote;
    SendParameters _parameters;
    std::unique_ptr<SendBranch> _branch;
    int _mline = -1;
};
using TransceiverRef = std::shared_ptr<Transceiver>;

// Where received media goes. Tests keep everything in appsinks; a program
// plays sound through the system's output.
struct PlaybackSinks {
    QString audio = QStringLiteral("autoaudiosink");
    QString video = QStringLiteral("appsink");
};

// A browser-shaped peer connection on webrtcbin, one pipeline each.
// Configuration: {"iceServers": [{"urls", "username", "credential"}],
// "iceTransportPolicy": "all"|"relay", "sdpSemantics": "unified-plan"}.
// Only the first STUN server is used (webrtcbin holds one); every TURN url
// is added. Every callback from GStreamer's threads reaches the UI thread
// through a queued call on this object, and is dropped once it is gone.
class PeerConnection : public QObject {
    Q_OBJECT
public:
    explicit PeerConnection(const QVariantMap &configuration, QObject *parent = nullptr);
    ~PeerConnection() override;

    static void setPlaybackSinks(PlaybackSinks sinks);
    // The only local addresses ICE gathers on (empty: every interface).
    static void setLocalAddresses(QStringList addresses);
    // The jitter buffer of received media, in milliseconds.
    static constexpr int kLatencyMs = 60;

    const QString &nativeId() const { return _nativeId; }

    TransceiverRef addTransceiver(const QString &kind, TrackRef track, const TransceiverInit &init);
    const std::vector<TransceiverRef> &transceivers() const { return _transceivers; }

    QCoro::Task<QString> createOffer();
    QCoro::Task<QString> createAnswer();
    QCoro::Task<void> setLocalDescription(QString type, QString sdp);
    QCoro::Task<void> setRemoteDescription(QString type, QString sdp);
    const QString &localDescription() const { return _localSdp; }
    const QString &remoteDescription() const { return _remoteSdp; }
    // {"candidate", "sdpMid", "sdpMLineIndex"}; an empty candidate is the end.
    // One that comes before the far side's description is in place (its
    // answer may still be being set) is kept, and added once it is.
    void addIceCandidate(const QVariantMap &candidate);
    static constexpr int kMostEarlyCandidates = 64;

    QCoro::Task<StatsReports> getStats();
    // Only the sent sound's own readings ("media-source" reports, as in
    // getStats()), from the level of each sent track: nothing is asked of
    // the connection, so reading them often costs next to nothing.
    StatsReports sourceStats() const;
    // The sent and received sound's own readings ("media-source" and
    // "inbound-rtp" reports with their levels, as in getStats()), from the
    // tracks' level readings alone: nothing is asked of the connection.
    StatsReports levelStats() const;

    // A data channel, owned by this connection. Made before the offer, it
    // puts the data section into it; the far side learns of it through
    // dataChannel once the association is up.
    DataChannel *createDataChannel(const QString &label, const DataChannelInit &init = {});
    const std::vector<DataChannel *> &dataChannels() const { return _channels; }

    // The playback of a received sound track: volume 0..6, muted when
    // disabled.
    void setRemoteVolume(const TrackRef &track, double volume);
    void setRemoteEnabled(const TrackRef &track, bool enabled);

    QString connectionState() const { return _state; }
    // Sound packets received so far, on every received sound track.
    qint64 receivedSoundPackets() const;
    // Whether a received sound track is decoded with in-band error
    // correction just now (only while packets go missing and carry it).
    bool decodesWithFec() const;
    void close();
    bool closed() const { return _closed; }

    // The ICE server settings webrtcbin is given (for checks; never logged).
    QString stunServer() const { return _stun; }
    QStringList turnServers() const { return _turns; }
    // Whether its ICE agent would ask the local network's router for ports
    // over UPnP (for checks).
    bool asksUpnp() const;

    // Encoder settings mirrored from the Opus lines of a description.
    void mirrorOpus(const QString &sdp);

Q_SIGNALS:
    void iceCandidate(QVariantMap candidate);
    void connectionStateChanged(QString state);
    void trackAdded(stelvane::voice::gst::TrackRef track, QStringList streams);
    // The far side opened a data channel.
    void dataChannel(stelvane::voice::gst::DataChannel *channel);

private:
    friend class Transceiver;
    struct Impl;
    QCoro::Task<QString> describe(bool offer);
    QCoro::Task<void> setDescription(bool local, QString type, QString sdp);
    void tookPad(GstPad *pad);
    void addEarlyCandidates();
    void tookTrack(int mline, TrackRef track);
    // The far description's section a received track of this kind belongs to.
    int sectionFor(int mline, const QString &kind) const;
    void noteState(const QString &state);
    // Appends an "inbound-rtp" report for each received sound track.
    void receivedStats(StatsReports &out, bool concealed) const;
    void watchDataChannels();
    DataChannel *keepChannel(GstWebRTCDataChannel *native);

    std::unique_ptr<Impl> _impl;
    QString _nativeId;
    QString _state = QStringLiteral("new");
    QString _localSdp;
    QString _remoteSdp;
    bool _settingRemote = false;
    QList<QVariantMap> _earlyCandidates;
    QString _stun;
    QStringList _turns;
    std::vector<TransceiverRef> _transceivers;
    std::vector<DataChannel *> _channels;
    bool _closed = false;
};

// The ICE server entries of a configuration in webrtcbin's form: the first
// "stun:" url as "stun://host:port", and every "turn:"/"turns:" url as
// "turn(s)://user:password@host:port?query", the user and password
// percent-encoded.
struct GstIceServers {
    QString stun;
    QStringList turns;
};
GstIceServers gstIceServers(const QVariantList &iceServers);

} // namespace stelvane::voice::gst
