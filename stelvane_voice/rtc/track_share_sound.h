#pragma once

#include "stelvane_voice/gst/media_track.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace stelvane::voice {

namespace gst {
class PeerConnection;
}

// The sharing side of a screen's sound: the shared screen's audio track,
// sent to each listener on a send-only connection of its own. Once ended it
// makes no more connections.
class TrackShareSound : public QObject {
    Q_OBJECT
public:
    using CandidateAction = std::function<void(const QString &person, const QVariantMap &candidate)>;
    using StateAction = std::function<void(const QString &person, const QString &state)>;

    explicit TrackShareSound(gst::TrackRef track, QObject *parent = nullptr);
    ~TrackShareSound() override;

    const gst::TrackRef &track() const { return _track; }
    bool ended() const { return _ended; }
    // Set by the screen-sound service while this is its source.
    CandidateAction onCandidate;
    StateAction onState; // "connected", "failed", "closed" or "connecting"

    gst::PeerConnection *connection(const QString &person) const;

    // The offer for a new connection to the person (replacing any old one),
    // or none when ended or when it could not be made.
    virtual QCoro::Task<std::optional<QString>> offer(QString person, bool relayOnly, QVariantList iceServers);
    virtual QCoro::Task<bool> answer(QString person, QString sdp);
    virtual QCoro::Task<void> candidate(QString person, QVariantMap candidate);
    virtual QCoro::Task<void> end();
    virtual QCoro::Task<void> close(QString person);

protected:
    bool _ended = false;

private:
    void closeNow(const QString &person);

    gst::TrackRef _track;
    std::map<QString, std::unique_ptr<gst::PeerConnection>> _connections;
};

} // namespace stelvane::voice
