#pragma once

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace stelvane {
class Timer;
}

#include "stelvane_voice/rtc/music_ear.h"
#include "stelvane_voice/rtc/track_share_sound.h"

namespace quorvel {

class AppState;
class VoiceSession;

// The sound of shared screens, on connections of its own: each listener
// asks the sharer, who offers a send-only sound connection; candidates and
// answers go back and forth as "ss" call messages. Each client makes one,
// which follows the live call; the call screens watch it.
class ScreenSound : public QObject {
    Q_OBJECT
public:
    struct Ways {
        bool relay = false; // a TURN relay is available
        QVariantList iceServers;
    };
    using EarMaker = std::function<stelvane::voice::MusicEar *(
        QVariantList iceServers, bool relayOnly, std::function<void(const QVariantMap &)> onCandidate,
        std::function<void(bool)> onState)>;

    // store: where the share volume is kept; none keeps it at 100.
    explicit ScreenSound(std::function<AppState *()> store = {});
    ~ScreenSound() override;

    // Collaborators, with production defaults.
    std::function<stelvane::voice::TrackShareSound *()> sourceHere; // the live call media's share
    EarMaker makeEar;                                                 // an RtcMusicEar
    std::function<Ways()> callWays;                                   // the live call media's relay and servers
    std::function<AppState *()> store;                                // the settings store
    std::function<VoiceSession *()> liveCall;                         // the spaces service's live call

    // Follows the live call, or another call (none to stop).
    void follow();
    void followSession(VoiceSession *call);
    VoiceSession *followed() const;

    // share_volume, 0..100 (100 when unset or not a number).
    int volume() const;
    void setVolume(int volume);
    // The member shares the screen with its sound.
    bool sounds(const QString &person) const;
    // The hearing of the person's screen sound is connected.
    bool hearing(const QString &person) const;

    // For the call screens and checks.
    stelvane::voice::TrackShareSound *source() const { return _source; }
    QStringList hearings() const;
    std::optional<QString> linkTo(const QString &person) const;
    std::optional<QString> hearingLink(const QString &person) const;
    stelvane::voice::MusicEar *earOf(const QString &person) const;

Q_SIGNALS:
    void changed();

private:
    struct Hearing {
        QPointer<stelvane::voice::MusicEar> ear;
        std::optional<QString> link;
        bool connected = false;
        int asks = 0;
        QPointer<stelvane::Timer> timer;
    };
    using HearingRef = std::shared_ptr<Hearing>;

    void _callChanged();
    void _begin(stelvane::voice::TrackShareSound *source);
    void _endSharing();
    void _dropLink(const QString &person);
    QStringList _wanted() const;
    void _tune();
    void _askNow(const QString &person);
    void _say(const QString &to, QVariantMap fields);
    void _heard(const QString &from, const QVariantMap &message);
    QCoro::Task<void> _offerTo(QString person, QVariant asks);
    QCoro::Task<void> _answered(QString person, QVariantMap message);
    QCoro::Task<void> _offered(QString sharer, QVariantMap message);
    void _heardIce(const QString &person, const QVariantMap &message);
    QCoro::Task<void> _closeEar(HearingRef hearing);
    void _dropEar(const QString &person);
    void _dropAllEars();
    void _loud();
    HearingRef _hearingOf(const QString &person) const;
    static void _cancel(Hearing &hearing);

    QPointer<VoiceSession> _call;
    QMetaObject::Connection _callWatch;
    QPointer<stelvane::voice::TrackShareSound> _source;
    std::map<QString, QString> _links;
    std::map<QString, qint64> _lastOffer;
    std::map<QString, HearingRef> _hearings;
};

} // namespace quorvel
