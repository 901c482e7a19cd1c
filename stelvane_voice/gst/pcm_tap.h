#pragma once

#include "stelvane_voice/gst/media_track.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>

typedef struct _GstElement GstElement;

namespace stelvane::voice::gst {

struct Bridge;

// Copies a local sound capture as raw 16-bit little-endian PCM at a rate
// and channel count of its own (16 kHz mono for speech), handed to the UI
// thread in the chunks GStreamer gives. The capture goes on feeding its
// senders; the tap only adds a feed of its own, removed when it goes.
class PcmTap : public QObject {
    Q_OBJECT
public:
    static std::unique_ptr<PcmTap> open(std::shared_ptr<LocalTrack> track, int rate, int channels,
                                        std::function<void(const QByteArray &pcm)> onPcm);
    ~PcmTap() override;

private:
    PcmTap() = default;

    std::shared_ptr<LocalTrack> _track;
    GstElement *_pipeline = nullptr;
    GstElement *_src = nullptr;
    std::shared_ptr<Bridge> _bridge;
    std::function<void(const QByteArray &)> _onPcm;
};

} // namespace stelvane::voice::gst
