#pragma once

#include "quorvel_messaging/net/places.h"
#include "stelvane_voice/record/recording_desk.h"
#include "stelvane_voice/record/recording_index.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane::voice::gst {
class MediaTrack;
}
namespace stelvane::voice::record {
class LiveRecordingFile;
class TakePart;
}

namespace stelvane {
class Timer;
}

namespace quorvel {

class VoiceSession;
using stelvane::voice::record::Recording;

// One person's voice in a running take.
struct TakeVoice {
    QString key;  // "me", else the person's id
    QString name; // shown name
    std::shared_ptr<stelvane::voice::record::TakePart> part;
    std::shared_ptr<stelvane::voice::gst::MediaTrack> tapped; // the track feeding the part now
};

// The running take.
struct Taking {
    QString id;          // "rec" and 16 hex digits, also the file's name
    QDateTime startedAt; // local time
    bool video = false;
    QString space, seed, by;
    qint64 startMs = 0;  // on the process clock's steady time
    qint64 startUs = 0;  // on the sound taps' clock
    std::vector<double> markers;
    std::vector<TakeVoice> voices; // the user first, then each person who said yes, as they did
};

// Local recording of the live call: the user's microphone and the voice of
// each person who said yes to the take, one part each, mixed at the end
// through the mix's gain curves into "Everyone" and written with every
// voice into "<recordings>/<id>.mp4", listed in "recordings.json". While
// the take runs, that file grows with the parts each second, playable as
// far as it goes.
class CallRecorder : public QObject, public stelvane::voice::record::RecordingDesk {
    Q_OBJECT
public:
    explicit CallRecorder(QObject *parent = nullptr);
    ~CallRecorder() override;

    // Where recordings go; by default the kept "recordings" folder of the
    // client's folders given here.
    void setFolder(const QString &folder);
    void usePlaces(const Places &places) { _places = places; }
    QString folder() const;

    // Starts a take of the call; false while a take runs or a save is under
    // way, or without a call.
    bool start(VoiceSession *session, bool video = false);
    const std::optional<Taking> &take() const { return _take; }
    bool saving() const { return _saving; }
    const std::optional<QString> &savedTo() const { return _savedTo; }
    QStringList recordedNames() const;
    // Seconds since the take began (to the millisecond), noted as a marker.
    std::optional<double> mark();
    // Ends the take and saves it; none without a take or when saving failed.
    QCoro::Task<std::optional<Recording>> stop();

    // The saved recordings, newest first (read on first use, which also
    // starts saving the takes an earlier run left unfinished).
    const std::vector<Recording> &kept();
    // Saves every take an earlier run left in "takes/" (cut off by the
    // process's end) as a recording, from its parts and its notes, and
    // removes what cannot be saved; the number saved.
    QCoro::Task<int> recover();
    // Takes an earlier run left unfinished and not saved yet: until they
    // are, no player can open them.
    int waitingTakes() const;
    // Forgets a saved recording: its entry, its file and its opened copies.
    void remove(const Recording &recording);
    // Lists a recording saved elsewhere (a remix) first.
    void keep(const Recording &recording);

    // Hooks of the transcripts: after a save, and before a recording goes.
    std::function<void(const Recording &)> saved;
    std::function<void(const Recording &)> forgetting;

    // RecordingDesk
    std::vector<stelvane::voice::record::DeskTrack> tracks() const override;
    std::vector<double> markers() const override;
    stelvane::voice::record::RecordingMix &mix() override { return _mix; }
    stelvane::voice::record::RecordingMeter &meter() override { return _meter; }
    void setFader(const QString &key, double gain) override;
    void setMuted(const QString &key, bool on) override;
    void setSolo(const QString &key, bool on) override;

Q_SIGNALS:
    void changed();

private:
    QString indexPath() const;
    // Notes what a take needs to be saved from its parts alone.
    void noteTake();
    qint64 position() const;
    QStringList keys() const;
    void follow();
    void untapAll();
    void readLevels();
    void writeLive();
    TakeVoice *voice(const QString &key);
    void tap(TakeVoice &voice, std::shared_ptr<stelvane::voice::gst::MediaTrack> track);

    QString _folder;
    Places _places;
    std::optional<Taking> _take;
    QPointer<VoiceSession> _session;
    std::vector<QMetaObject::Connection> _following;
    bool _saving = false;
    std::optional<QString> _savedTo;
    bool _loaded = false;
    bool _recovering = false;
    std::vector<Recording> _kept;
    stelvane::voice::record::RecordingMix _mix;
    stelvane::voice::record::RecordingMeter _meter;
    QPointer<stelvane::Timer> _levelTimer;
    std::shared_ptr<stelvane::voice::record::LiveRecordingFile> _live; // its writes run on a worker
    QFuture<QString> _liveWrite; // the failure's words, or empty
    QStringList _liveNames; // the voices in the live file's header
    int _ticks = 0;
};

} // namespace quorvel
