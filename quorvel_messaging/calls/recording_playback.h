#pragma once

#include "stelvane_voice/record/recording_desk.h"
#include "stelvane_voice/record/recording_index.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace stelvane {
class Timer;
}
namespace stelvane::voice::record {
class TrackPlayer;
}

namespace quorvel {

class CallRecorder;

// A saved recording opened again to listen and remix: each person's track
// is decoded to a working copy under "<recordings>/opened/<id>" and played
// at the mix's gains. Tracks are keyed by their place ("1" for the first
// person).
class RecordingPlayback : public QObject, public stelvane::voice::record::RecordingDesk {
    Q_OBJECT
public:
    // passing: the working copies go when it is disposed (unless saving).
    // Copies and remixes go in the recorder's folder; a saved remix is kept there.
    RecordingPlayback(CallRecorder &recorder, stelvane::voice::record::Recording recording, bool passing = false,
                      QObject *parent = nullptr);
    ~RecordingPlayback() override;

    const stelvane::voice::record::Recording &recording() const { return _recording; }
    std::optional<double> progress() const { return _progress; } // 0..0.8 while opening
    const std::optional<QString> &error() const { return _error; }
    bool isOpen() const { return _open; }
    qint64 length() const { return _length; }     // samples at 48,000 a second
    qint64 position() const { return _position; }
    bool playing() const { return _playing; }

    QCoro::Task<void> open();
    void toggle();
    void pause();
    void seek(double seconds);
    // The whole recording mixed at the present gains into a new one, listed
    // with the saved recordings.
    QCoro::Task<stelvane::voice::record::Recording> save();
    void dispose();

    // RecordingDesk
    std::vector<stelvane::voice::record::DeskTrack> tracks() const override;
    std::vector<double> markers() const override { return _recording.markers; }
    stelvane::voice::record::RecordingMix &mix() override { return *_mix; }
    stelvane::voice::record::RecordingMeter &meter() override { return *_meter; }
    void setFader(const QString &key, double gain) override;
    void setMuted(const QString &key, bool on) override;
    void setSolo(const QString &key, bool on) override;

Q_SIGNALS:
    void changed();

private:
    QString workFolder() const;
    QString recordingsFolder() const;
    QStringList keys() const;
    void applyGains();
    void tick();

    QPointer<CallRecorder> _recorder;
    QString _recordings; // the recorder's folder when it was opened
    stelvane::voice::record::Recording _recording;
    bool _passing = false;
    std::optional<double> _progress;
    std::optional<QString> _error;
    bool _open = false;
    bool _opening = false;
    bool _saving = false;
    bool _disposed = false;
    qint64 _length = 0;
    qint64 _position = 0;
    bool _playing = false;
    QStringList _copies;
    std::vector<std::unique_ptr<stelvane::voice::record::TrackPlayer>> _players;
    std::unique_ptr<stelvane::voice::record::RecordingMix> _mix;
    std::unique_ptr<stelvane::voice::record::RecordingMeter> _meter;
    QPointer<stelvane::Timer> _timer;
};

} // namespace quorvel
