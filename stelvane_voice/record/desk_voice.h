#pragma once

// A voice message recorded on this computer: the microphone as 16-bit mono
// at 48 kHz into a WAV file under the system's temporary folder, with its
// level while it runs. What the phone link's voice calls ask of a desktop.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

typedef struct _GstElement GstElement;

namespace stelvane::voice::gst {
struct Bridge;
}

namespace stelvane::voice::record {

class DeskVoice : public QObject {
    Q_OBJECT
public:
    // The microphone as a pipeline description ("autoaudiosrc", a device's
    // source, a test tone).
    using Source = std::function<QString()>;
    static constexpr int kSeconds = 300;
    static constexpr int kRate = 48000;

    explicit DeskVoice(Source source, QObject *parent = nullptr);
    ~DeskVoice() override;

    // {"ok": true, "seconds": 300}; a recording under way starts over.
    // Throws MediaError with GStreamer's reason, or "The microphone could
    // not be started".
    QVariantMap start();
    // The microphone's present level, 0..1; 0 when not recording.
    double level() const;
    // The recording reached its length and took no more.
    bool full() const { return _full; }
    bool recording() const { return _pipeline != nullptr; }
    // Stops and writes "voice-<ms>.wav": {"path", "millis"}. Throws
    // MediaError when nothing is being recorded or the file can't be written.
    QVariantMap finish();
    void cancel();

    // Where the recordings go; the system's temporary folder's
    // "stelvane-voice" unless set.
    void setFolder(const QString &folder) { _folder = folder; }
    // Another microphone, from the next start on.
    void setSource(Source source) { _source = std::move(source); }

    // The length of recorded voice bytes in milliseconds, from their WAV,
    // Ogg (Opus or Vorbis) or MP4/M4A headers; 0 when none is found.
    static qint64 lengthOf(const QByteArray &bytes);

private:
    void take(const QByteArray &pcm);
    void stop();

    Source _source;
    QString _folder;
    GstElement *_pipeline = nullptr;
    std::shared_ptr<gst::Bridge> _bridge;
    QByteArray _pcm;
    double _level = 0;
    bool _full = false;
};

} // namespace stelvane::voice::record
