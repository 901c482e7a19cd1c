#pragma once

#include "stelvane_voice/gst/level_sources.h"
#include "stelvane_voice/gst/leveler_media.h"
#include "stelvane_voice/gst/media_track.h"
#include "stelvane_voice/gst/sdp_check.h"
#include "stelvane_voice/rtc/floor_media.h"
#include "stelvane_voice/rtc/levels.h"
#include "stelvane_voice/rtc/screen_sources.h"
#include "stelvane_voice/rtc/sound_devices.h"
#include "stelvane_voice/rtc/voice_settings.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace stelvane {
class Timer;
}

namespace stelvane::voice {

namespace gst {
class PeerConnection;
class Transceiver;
}

class LevelReader;
class LevelsValue;
class RtcMedia;
class VoiceFxLevels;
class TrackShareSound;

// A call peer as the call session holds it.
class VoicePeer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};

// One peer connection of the call, to one person.
class RtcPeer : public VoicePeer {
    Q_OBJECT
public:
    using CandidateAction = std::function<void(QVariantMap)>;
    using FailAction = std::function<void()>;

    RtcPeer(RtcMedia *media, QString person, CandidateAction onCandidate, FailAction onFail, bool relayOnly);
    ~RtcPeer() override;

    const QString &person() const { return _person; }
    bool relayOnly() const { return _relayOnly; }
    qint64 identity() const { return _identity; }
    bool failed() const { return _failed; }
    bool everConnected() const { return _everConnected; }
    bool remoteSet() const { return _remoteSet; }
    bool hasConnection() const { return bool(_pc); }
    gst::PeerConnection *connection() const { return _pc.get(); }
    const std::vector<gst::TrackRef> &heardAudio() const { return _heardAudio; }
    gst::StreamRef view() const { return _view; }

    // The connection, made on first use.
    gst::PeerConnection *pc();
    QCoro::Task<QString> makeOffer();
    QCoro::Task<QString> takeOffer(QString sdp);
    QCoro::Task<void> takeAnswer(QString sdp);
    void addCandidate(const QVariantMap &candidate);
    QCoro::Task<void> showCamera(gst::TrackRef track);
    QCoro::Task<void> close();

    // How many times a far side's offer needed a connection of its own.
    int renewals() const { return _renewals; }
    // The kinds and number of sections a call's description may hold.
    static constexpr int kMaxSections = 4;

    // The send parameters for the present number of peers and picture.
    void highest();
    // The connect watch ran out, or the connection failed.
    void fail();
    // The media watch's look: whether sound still comes.
    void watchMedia(qint64 now);
    // How long sound has not come while the connection itself says it is
    // up (steady ms); none when sound comes or the connection says otherwise.
    std::optional<qint64> quietFor(qint64 now) const;
    // How long the connection, up by its own word, has carried no sound:
    // since it last did, or since it came up when it never has (steady ms).
    std::optional<qint64> silentFor(qint64 now) const;

private:
    void make();
    void addOwn();
    void fillOwn();
    void settled();
    // The far description a candidate names, or "" when it names none.
    static QString ufragOf(const QVariantMap &candidate);
    void holdAhead(QVariantMap candidate);
    void took(const gst::TrackRef &track);
    void connectionState(const QString &state);
    bool current() const;
    // The connection goes and the next one starts from nothing.
    void renew();
    // Closes the connection that goes, or sets it aside when it still
    // stands but no sound comes (its path may come back).
    void letGo(std::unique_ptr<gst::PeerConnection> connection);
    // Fails at once (and throws) when the link must be relayed and there
    // is no TURN server.
    void needsTurn();

    QPointer<RtcMedia> _media;
    QString _person;
    CandidateAction _onCandidate;
    FailAction _onFail;
    bool _relayOnly = false;
    qint64 _identity = 0;
    std::unique_ptr<gst::PeerConnection> _pc;
    std::vector<QVariantMap> _pendingCandidates;
    // Candidates that name a far description other than the one in place:
    // the next one, once it comes (at most kMostAhead); and the fragments
    // of the descriptions already replaced, whose late candidates go.
    std::vector<QVariantMap> _aheadCandidates;
    QSet<QString> _pastUfrags;
    static constexpr std::size_t kMostAhead = 64;
    bool _remoteSet = false;
    // The far side's last description, as read; one description is taken
    // at a time.
    std::optional<gst::sdp::Shape> _remoteShape;
    bool _describing = false;
    int _renewals = 0;
    qint64 _packets = 0;   // sound packets last seen
    qint64 _packetsAt = 0; // steady ms they last grew
    bool _packetsWatched = false;
    bool _mediaGone = false;
    std::vector<gst::TrackRef> _heardAudio;
    gst::StreamRef _view;
    QPointer<Timer> _connectWatch;
    bool _everConnected = false;
    bool _failed = false;
};

// The local media of a call and its peer connections, a full mesh.
class RtcMedia : public QObject, public LevelSources, public LevelerMedia, public FloorMedia {
    Q_OBJECT
public:
    using RelayHook = std::function<std::optional<QVariantMap>()>;

    // Opens the machine's devices through a SoundDevices of its own.
    explicit RtcMedia(VoiceSettings settings, RelayHook relay = {}, std::function<bool()> keepsMicMuted = {},
                      bool light = false, QObject *parent = nullptr);
    // Opens its microphone, camera and screens through devices (its own when none).
    RtcMedia(std::shared_ptr<SoundDevices> devices, VoiceSettings settings, RelayHook relay = {},
             std::function<bool()> keepsMicMuted = {}, bool light = false, QObject *parent = nullptr);
    ~RtcMedia() override;
    // How long a connection may take to connect once the remote side is set.
    static constexpr int kConnectWatchMs = 15000;
    // How often the loss the far sides report reaches the sound encoders.
    static constexpr int kLossEveryMs = 2000;
    // A link whose sound stopped coming for this long is reconnecting,
    // whatever its connection says; the watch looks once a second.
    static constexpr int kMediaTimeoutMs = 3000;
    static constexpr int kMediaWatchMs = 1000;
    // A connection kept aside on which sound came again is closed this long
    // after, unless a newer one connects first.
    static constexpr int kAsideHeardMs = 5000;

    VoiceSettings settings;
    // The speaker chosen during the call; speakerChanged follows it.
    void setSpeaker(const QString &id, const QString &name)
    {
        if (settings.output == id)
            return;
        settings.output = id;
        settings.outputName = name;
        Q_EMIT speakerChanged();
    }

    // ICE servers and connections.
    bool hasRelay() const;
    QVariantList iceServers() const;
    static QVariantList stunBeside(const std::optional<QVariantMap> &entry);
    static QVariantMap relayedOnlyBy(const QVariantMap &configuration);
    static std::unique_ptr<gst::PeerConnection> make(const QVariantMap &configuration);
    static void closeConnection(gst::PeerConnection *connection);
    static void noteConnection(gst::PeerConnection *connection, const QString &nativeId);
    static QString connectionIdOf(gst::PeerConnection *connection);

    // The microphone mute mode, told once per process (at the first start
    // or stop); the desktop's default does nothing.
    static std::function<void(const QString &mode)> &muteMode();
    static void keepMic();
    static void tellMuteMode(const QString &mode);

    QCoro::Task<void> start();
    QCoro::Task<void> stop();
    RtcPeer *peerWith(const QString &person, RtcPeer::CandidateAction onCandidate, RtcPeer::FailAction onFail,
                      bool relayOnly = false);
    RtcPeer *peer(const QString &person) const;
    int peerCount() const { return int(_peers.size()); }

    // Playback.
    void setPeerVolume(const QString &person, double factor);
    void setPeerMuted(const QString &person, bool muted);
    bool peerMuted(const QString &person) const { return _mutedPeople.contains(person); }
    void setDeafened(bool on);
    void setMuted(bool on);
    void setFloorGain(const QString &person, double gain) override;
    bool removeFloorGain(const QString &person) override;
    bool hasFloorGain(const QString &person) const { return _floorGains.contains(person); }
    double playbackVolume(const QString &person) const;
    std::optional<bool> linkUp(const QString &person) const;
    // RtcPeer::quietFor of the person's peer.
    std::optional<qint64> quietFor(const QString &person) const;
    // RtcPeer::silentFor of the person's peer.
    std::optional<qint64> silentFor(const QString &person) const;

    // Pictures.
    QCoro::Task<void> setVideo(bool on);
    // Shares a screen or window; ended runs when the system stops it.
    QCoro::Task<bool> setScreen(bool on, std::function<void()> ended, std::optional<QString> sourceId);
    QCoro::Task<void> stopScreen();
    bool screenSound = false; // the next share is to carry its own sound
    // The sharing side of the shared screen's sound, while a share with
    // sound runs.
    TrackShareSound *screenSoundShare() const { return _screenSoundShare.get(); }
    bool sharesScreenSound() const { return bool(_screenSoundShare); }
    gst::TrackRef picture() const;
    gst::TrackRef camTrack() const;
    gst::StreamRef micStream() const { return _mic; }
    gst::StreamRef camStream() const { return _cam; }
    gst::StreamRef screenStream() const { return _screen; }
    std::optional<double> screenHeight() const { return _screenHeight; }
    QVariantMap videoAsked(const QString &sourceId) const;
    // Whole screens and windows to share, with 320 × 200 pictures: listed
    // afresh when none are held, looked at again in the background when
    // asked again within 6 s. Empty in the light form and on any failure.
    QCoro::Task<ScreenSources> screenSources();
    // The sources last listed, in listing order.
    const ScreenSources &heldSources() const { return _heldSources; }
    ScreenList &screenList() { return _screenList; }
    // Whether a shared screen's sound can be sent: always on the desktop.
    QCoro::Task<bool> screenSoundReady();
    QCoro::Task<QString> useCamera();
    // The microphone chosen during the call: a running microphone is opened
    // anew on that device and takes the old one's place on every link.
    QCoro::Task<void> setInput(QString id, QString name);
    // The camera chosen during the call: a camera that is on moves to that
    // device; one that is off opens there when turned on.
    QCoro::Task<void> setCamera(QString id, QString name);
    // The devices of a kind that from lists; none without it.
    static QCoro::Task<DeviceList> devices(std::shared_ptr<SoundDevices> from, QString kind);

    // Published values, replaced whole on every change.
    const QMap<QString, PeerLink> &links() const { return _links; }
    const QMap<QString, gst::StreamRef> &remoteViews() const { return _remoteViews; }
    const VoiceTracks &voiceTracks() const { return _voiceTracks; }
    // Everybody's sound level while the call runs ("me" is the user), and
    // whether the user's own microphone has been heard since the start.
    LevelsValue &levels();
    bool micHeard() const;
    LevelReader &levelReader() { return *_reader; }

    // LevelSources
    QStringList peers() const override;
    bool hasConnection(const QString &person) const override;
    QCoro::Task<StatsReports> peerStats(QString person) override;
    StatsReports peerLevels(const QString &person) const override;
    std::optional<PeerLink> link(const QString &person) const override;
    void setLink(const QString &person, PeerLink link) override;
    bool meterOut() const override { return bool(_meterOut); }
    bool meterIn() const override { return bool(_meterIn); }
    bool meterOpening() const override { return _meterOpening; }
    QCoro::Task<StatsReports> meterOutStats() override;
    QCoro::Task<StatsReports> meterInStats() override;
    void openMeter() override;
    void closeMeter() override;
    QCoro::Task<void> silenceSink() override;
    // The loopback that reads the user's own level while nobody else is
    // connected; its received copy of the microphone is silent in a call.
    QCoro::Task<void> openMeterNow();
    const std::vector<gst::TrackRef> &meterTracks() const { return _meterTracks; }
    // The meter's sending side sends sound (only while its copy can be heard).
    bool meterSending() const;
    bool micMuted() const override;

    // LevelerMedia
    bool hasLevelerGain(const QString &person) const override { return _levelerGains.contains(person); }
    void setLevelerGain(const QString &person, double gain) override { _levelerGains[person] = gain; }
    void removeLevelerGain(const QString &person) override { _levelerGains.remove(person); }
    void applyPlayback(const QString &person) override { apply(person); }

    // Drops the connection set aside for the person, if any.
    void dropAside(const QString &person, QStringView why = u"the link was dropped");

Q_SIGNALS:
    // Sound came again on a connection set aside for the person: their
    // way is clear again.
    void wayBack(const QString &person);
    void linksChanged();
    void remoteViewsChanged();
    void voiceTracksChanged();
    void ownCameraChanged();
    void ownScreenChanged();
    void micHeardChanged();
    void speakerChanged();

private:
    friend class RtcPeer;
    void setLinkState(const QString &person, std::optional<PeerLink> state);
    void heard(const QString &person, const gst::StreamRef &stream);
    void gone(const QString &person);
    // The person's received media is gone while their peer stays.
    void forgetMedia(const QString &person);
    // A replaced connection that still stands but carries no sound stays
    // open, one a person, until a newer one connects, the person's link is
    // dropped or the call ends, or kAsideHeardMs after sound came on it
    // again (which wayBack tells once).
    void setAside(const QString &person, std::unique_ptr<gst::PeerConnection> connection);
    void watchAside();
    struct Aside {
        std::unique_ptr<gst::PeerConnection> connection;
        qint64 packets = 0;
        std::optional<qint64> soundAt = {}; // steady ms sound came on it again
    };
    std::map<QString, Aside> _aside;
    void retune();
    // Reads every connection's statistics, which hands the reported loss
    // to its sound encoder.
    QCoro::Task<void> readLoss();
    void apply(const QString &person);
    QCoro::Task<void> showOnEveryPeer();
    static void dispose(const gst::StreamRef &stream);
    // What the microphone is opened with: the chosen device and the sound
    // processing of the preferences.
    QVariantMap micAsked() const;
    // The native voice side lets go of the microphone.
    void releaseVoiceFx();
    void endScreenSound();

    void followSources(ScreenCapture *capture);
    QCoro::Task<void> listSourcesAside(std::shared_ptr<ScreenCapture> capture);

    std::shared_ptr<SoundDevices> _devices;
    RelayHook _relay;
    std::function<bool()> _keepsMicMuted;
    ScreenSources _heldSources;
    ScreenList _screenList;
    QPointer<ScreenCapture> _followed;
    std::optional<qint64> _sourcesAskedAt; // steady ms
    bool _listingAside = false;
    bool _light = false;
    std::vector<std::pair<QString, RtcPeer *>> _peers; // insertion order, owned
    QMap<QString, PeerLink> _links;
    QMap<QString, gst::StreamRef> _remoteViews;
    VoiceTracks _voiceTracks;
    QHash<QString, double> _volumes;
    QSet<QString> _mutedPeople;
    QHash<QString, double> _floorGains;
    QHash<QString, double> _levelerGains;
    bool _deafened = false;
    gst::StreamRef _mic, _cam, _screen;
    std::shared_ptr<TrackShareSound> _screenSoundShare;
    std::optional<double> _screenHeight;
    std::unique_ptr<gst::PeerConnection> _meterOut, _meterIn;
    bool _meterOpening = false;
    bool _cameraMoving = false;
    // The meter's two ends while they are being linked, so a stop can close them.
    QPointer<gst::PeerConnection> _openingOut, _openingIn;
    std::vector<gst::TrackRef> _meterTracks;
    MeterSilencer _meterSilencer;
    std::shared_ptr<gst::Transceiver> _meterSender; // the microphone's sender on the sending side
    QPointer<Timer> _lossWatch;
    QPointer<Timer> _mediaWatch;
    bool _readingLoss = false;
    std::unique_ptr<VoiceFxLevels> _native;
    std::unique_ptr<LevelReader> _reader; // reads this media and _native: goes first
};

} // namespace stelvane::voice
