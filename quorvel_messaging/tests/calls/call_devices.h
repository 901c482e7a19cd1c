#pragma once

// Sound and camera sources for call tests: test tones for the microphone,
// a test picture for the camera and the screen, and switches that make them
// refuse to open.

#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QVariantMap>

namespace quorvel::call_testing {

class ToneDevices : public stelvane::voice::SoundDevices {
public:
    bool cameraBroken = false;
    bool micBroken = false;
    int count = 0;
    // When given, the cameras the machine lists (the test picture opens for any).
    stelvane::voice::DeviceList cameras;
    // The camera's bars without their noise block, the same in every frame
    // (pictures compared with each other).
    bool stillCamera = false;
    // A microphone that hears nothing: no voice rings that move with the
    // tone's level (pictures compared with each other).
    bool quietMic = false;

    QCoro::Task<stelvane::voice::DeviceList> list() override
    {
        if (!cameras.empty()) {
            stelvane::voice::DeviceList copy = cameras; // a member would be moved out
            co_return copy;
        }
        auto listed = SoundDevices::list();
        co_return co_await std::move(listed);
    }

    QCoro::Task<stelvane::voice::gst::StreamRef> open(QVariantMap constraints) override
    {
        namespace gst = stelvane::voice::gst;
        auto stream = std::make_shared<gst::MediaStream>();
        stream->id = QStringLiteral("call-test-%1").arg(++count);
        if (constraints.value("video").typeId() == QMetaType::QVariantMap) {
            if (cameraBroken)
                throw gst::MediaError(QStringLiteral("The camera is busy."));
            stream->tracks.push_back(gst::LocalTrack::open(
                "video", stillCamera ? "videotestsrc is-live=true pattern=smpte100 ! video/x-raw,width=160,height=120"
                                     : "videotestsrc is-live=true ! video/x-raw,width=160,height=120"));
        }
        if (SoundDevices::wantsAudio(constraints)) {
            if (micBroken)
                throw gst::MediaError(QStringLiteral("The microphone is busy."));
            stream->tracks.push_back(gst::LocalTrack::open(
                "audio", quietMic ? "audiotestsrc is-live=true wave=silence" : "audiotestsrc is-live=true volume=0.4"));
        }
        co_return stream;
    }
    QCoro::Task<stelvane::voice::gst::StreamRef> openDisplay(QString, bool) override
    {
        namespace gst = stelvane::voice::gst;
        auto stream = std::make_shared<gst::MediaStream>();
        stream->id = QStringLiteral("call-test-screen");
        stream->tracks.push_back(gst::LocalTrack::open("video", "videotestsrc is-live=true pattern=ball ! video/x-raw,width=320,height=200"));
        co_return stream;
    }
};

// The test devices for a call's media, with ICE on loopback and silent
// playback for the life of a test.
class ToneDevicesScope {
public:
    ToneDevicesScope()
    {
        namespace gst = stelvane::voice::gst;
        gst::requireElements(gst::callElements());
        gst::PeerConnection::setPlaybackSinks({"appsink", "appsink"});
        gst::PeerConnection::setLocalAddresses({"127.0.0.1"});
    }

    std::shared_ptr<ToneDevices> devices = std::make_shared<ToneDevices>();
};

} // namespace quorvel::call_testing
