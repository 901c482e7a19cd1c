#pragma once

#include <QString>

#include <memory>

typedef struct _GstElement GstElement;

namespace stelvane::voice::gst {

// What the machine plays, recorded for echo cancelling: a pipeline of its
// own from a playback source (the output's monitor) into a named
// webrtcechoprobe, which a microphone's webrtcdsp reads as the far end. A
// probe serves one webrtcdsp only, so each such microphone has its own.
class EchoProbe {
public:
    // A running probe on the source; throws MediaError.
    static std::shared_ptr<EchoProbe> open(const QString &source);
    ~EchoProbe();

    // The probe element's name, for webrtcdsp's "probe".
    const QString &name() const { return _name; }

private:
    EchoProbe() = default;
    GstElement *_pipeline = nullptr;
    QString _name;
};

// The description that puts echo cancelling after a sound capture: the
// capture brought to what webrtcdsp takes, then webrtcdsp reading probe.
QString withEchoCancelling(const QString &source, const QString &probe, bool noiseSuppression, bool gainControl);

} // namespace stelvane::voice::gst
