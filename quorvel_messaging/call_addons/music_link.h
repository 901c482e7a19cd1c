#pragma once

// The music link: how the DJ's device sends the music to each listener on a
// connection of its own, and how a listener asks for it, answers and hears
// it. Signalling goes as "mu" call messages ("ask", "offer", "ans", "ice");
// every message of one attempt carries its link id, and others are ignored.

#include "quorvel_messaging/call_addons/spotify_music.h"
#include "stelvane_voice/rtc/music_ear.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <optional>

namespace stelvane {
class Timer;
}

namespace quorvel {

class MusicSink;

class MusicLink : public QObject {
    Q_OBJECT
public:
    struct Ways {
        bool relayOnly = false; // the call has a TURN entry
        QVariantList servers;
    };
    using EarMaker = std::function<stelvane::voice::MusicEar *(
        QVariantList servers, bool relayOnly, std::function<void(const QVariantMap &)> onCandidate,
        std::function<void(bool)> onState, std::function<void(bool, std::optional<QString>)> onLossless)>;

    // Installs itself as the music's link; the music outlives it or not.
    explicit MusicLink(SpotifyMusic *music, QObject *parent = nullptr);
    ~MusicLink() override;

    // Replaceable parts, with the live call's defaults.
    EarMaker makeEar;                          // an RtcMusicEar taking "music" channels
    std::function<Ways()> callWays;            // the call media's servers
    std::function<QString()> callSpeaker;      // the call's speaker device id
    // The player a lossless stream plays on; none takes no lossless stream.
    std::function<std::shared_ptr<MusicSink>()> makeSink;

    SpotifyMusic *music() const { return _music; }
    // Listener side, for the service and the screens.
    stelvane::voice::MusicEar *ear() const { return _ear; }
    const std::optional<QString> &link() const { return _link; }
    bool earUp() const { return _earUp; }
    bool offerHasWay() const { return _offerHasWay; }
    int askCount() const { return _askCount; }
    bool asking() const;
    std::optional<int> askedLossless() const { return _askedLossless; }

    // The call's speaker choice changed: the receiving side plays there, and
    // the way is read again. Followed on the call media while an ear exists.
    void speakerChanged();

    static constexpr int mostLinks = 60;
    static constexpr int mostLinkId = 40, mostSdp = 24000, mostCandidate = 800, mostMid = 40, mostMLine = 7;
    static constexpr qint64 offerGapMs = 2000;

private:
    // DJ side.
    QCoro::Task<void> _offerTo(QString from, QVariantMap message);
    QCoro::Task<void> _answered(QString from, QVariantMap message);
    QCoro::Task<void> _dropLink(QString id);
    // Listener side.
    QCoro::Task<void> _offered(QString from, QVariantMap message);
    stelvane::voice::MusicEar *_newEar(bool relayOnly, const Ways &ways);
    void _tuneNewEar(stelvane::voice::MusicEar *ear, const QString &sdp);
    void _heardIce(const QString &from, const QVariantMap &message);
    void _heardLossless(const QString &from, const QVariantMap &message);
    void _askNow();
    QCoro::Task<void> _dropEar();
    void _loud();
    bool _wants() const;
    void _cancelAsk();
    void _say(QVariantMap fields);
    void _barChanged();
    void _turnPorts(MusicLinkPorts &ports);

    QPointer<SpotifyMusic> _music;
    std::map<QString, qint64> _offeredAt;
    QPointer<stelvane::voice::MusicEar> _ear;
    std::optional<QString> _link;
    bool _earUp = false, _offerHasWay = false;
    int _askCount = 0;
    std::optional<int> _askedLossless;
    QPointer<stelvane::Timer> _askTimer, _wayTimer;
    std::optional<QString> _askedDj;
    std::optional<std::optional<LosslessWhy>> _seenBar;
    QMetaObject::Connection _speakerFollow;
};

} // namespace quorvel
