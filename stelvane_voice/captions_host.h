#pragma once

#include "stelvane_voice/gst/media_track.h"
#include "stelvane_voice/phrase_cutter.h"
#include "stelvane_voice/platform_channel.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

namespace stelvane::voice {

namespace gst {
class PcmTap;
}

// Turns one spoken phrase (16 kHz mono, signed 16-bit little-endian) into
// text in the given language; "" when nothing was understood.
class SpeechRecogniser {
public:
    virtual ~SpeechRecogniser() = default;
    virtual QCoro::Task<QString> recognise(QByteArray pcm, QString language) = 0;
};

// This desktop's side of the captions channel: while started, the user's
// microphone is tapped at 16 kHz mono, cut into phrases at pauses, and each
// phrase goes to the recogniser in turn; what it understood comes back to
// the application as "heard" with done true. Nothing is cut while muted.
// Without a recogniser nothing installs it, and the channel answers that no
// native side exists.
class CaptionsHost : public QObject, public PlatformChannel {
    Q_OBJECT
public:
    static inline const QString channel = QStringLiteral("quorvel/captions");

    CaptionsHost(std::shared_ptr<SpeechRecogniser> recogniser, std::function<gst::TrackRef()> microphone);
    ~CaptionsHost() override;

    // Installs a host on the channel when a recogniser is given.
    static std::shared_ptr<CaptionsHost> installWith(std::shared_ptr<SpeechRecogniser> recogniser,
                                                     std::function<gst::TrackRef()> microphone);

    QCoro::Task<QVariant> invoke(QString method, QVariantMap arguments) override;

    // Microphone sound as the tap hands it on.
    void feed(const QByteArray &pcm);
    bool running() const { return _running; }
    bool tapping() const { return bool(_tap); }
    bool muted() const { return _muted; }

private:
    void tapMicrophone();
    QCoro::Task<void> recogniseAll();

    std::shared_ptr<SpeechRecogniser> _recogniser;
    std::function<gst::TrackRef()> _microphone;
    std::unique_ptr<gst::PcmTap> _tap;
    PhraseCutter _cutter;
    std::deque<QByteArray> _phrases;
    QString _language;
    bool _running = false;
    bool _muted = false;
    bool _recognising = false;
    quint64 _generation = 0; // a stop drops what the recogniser still works on
};

} // namespace stelvane::voice
