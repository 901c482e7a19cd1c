#pragma once

#include "stelvane_voice/gst/media_track.h"

#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

typedef struct _GstElement GstElement;
typedef struct _GstAppSrc GstAppSrc;
typedef struct _GstBuffer GstBuffer;
typedef struct _GstPad GstPad;

namespace stelvane::voice::gst {

// What makes two senders' encoded media the same. Senders of one capture
// whose classes are equal share one encoder; any difference here gives a
// sender an encoder of its own.
struct EncodeClass {
    QString kind;         // "audio" or "video"
    std::int64_t bitrate = 0;
    // Sound: the Opus settings of the negotiated description.
    bool cbr = false;
    bool dtx = false;
    bool fec = true;
    int frameMs = 10;
    // Pictures: the scale-down and the frame-rate ceiling.
    double scale = 1.0;
    int maxRate = 30;

    bool operator==(const EncodeClass &) const = default;
};

class SharedEncoder;

// One sender's end of a shared encoder: its connection's entry point, with
// an RTP stream identity of its own (SSRC, sequence numbers, timestamps)
// that stays the same when the sender moves to another encoder.
struct EncodedFeed {
    EncodedFeed(GstAppSrc *src, std::uint32_t ssrc, int payload);
    ~EncodedFeed();
    EncodedFeed(const EncodedFeed &) = delete;
    EncodedFeed &operator=(const EncodedFeed &) = delete;

    GstAppSrc *const src;
    const std::uint32_t ssrc;
    const int payload;

    // Streaming threads only, under lock.
    std::mutex lock;
    std::weak_ptr<SharedEncoder> encoder; // the one it takes from now
    const SharedEncoder *from = nullptr;  // the one its last packet came from
    std::uint16_t seq = 0;
    std::uint32_t lastTs = 0;
    std::int64_t tsShift = 0;
    std::uint64_t lastNs = 0;
    bool started = false;
    bool waitsForKey = false; // pictures: drop until a key frame starts
    // The loss its far side reports, in percent (UI thread).
    int loss = 0;

    // Rewrites a packet of the encoder into this sender's stream; none to
    // drop it. Takes no reference of its own on in.
    GstBuffer *restamp(const SharedEncoder *source, GstBuffer *in, int clockRate, bool video);
    void requestKey();
};
using FeedRef = std::shared_ptr<EncodedFeed>;

// One encoder of a capture, in a pipeline of its own, whose RTP packets go
// to every sender that takes it. Made and dropped on the UI thread. Sound is
// encoded on the capture's own streaming thread as each buffer comes;
// pictures on the encoder's entry point's thread, which drops the oldest
// when it falls behind.
class SharedEncoder : public std::enable_shared_from_this<SharedEncoder>, private CaptureInlet {
public:
    // The capture's encoder of that class, made when there is none.
    static std::shared_ptr<SharedEncoder> of(const std::shared_ptr<LocalTrack> &track, const EncodeClass &cls);
    ~SharedEncoder();

    const EncodeClass &encodeClass() const { return _class; }
    bool encodes(const LocalTrack *track) const { return _track == track; }

    void add(const FeedRef &feed);
    void remove(const FeedRef &feed);
    std::size_t feeds() const;
    // Asks for a key frame (a receiver lost pictures, or a sender joined).
    void forceKeyUnit();
    // Sound: the loss the encoder's in-band error correction plans for is
    // the worst its feeds report, and at least kPlannedLossAtLeast once
    // that is kLongPacketsAtLoss or more; the packets then grow to 20 ms and
    // the rate falls to at most kBitrateUnderLoss, until no loss was
    // reported for kBackAfterMs. Run on every report (UI thread).
    void retuneLoss();
    int expectedLoss() const;
    // Sound: the length of each packet, in ms (longer under loss).
    int packetMs() const;
    // Sound: the rate the encoder runs at, in bits per second.
    std::int64_t bitrate() const;
    // What the sound encoder runs at under the worst loss its feeds report,
    // for a class's rate, correction and packet length.
    struct LossTuning {
        int frameMs = 10;
        std::int64_t bitrate = 0;
        int channels = 2;
        int plannedLoss = 0;
    };
    static LossTuning underLoss(int worstLoss, std::int64_t bitrate, bool fec, int frameMs);
    static constexpr int kLongPacketsAtLoss = 2;   // percent
    static constexpr int kPlannedLossAtLeast = 15; // percent
    // Above about 300 kb/s in two channels, the codec told of loss codes
    // speech's own band thinly (3-8 kHz some 10-18 dB down) to make room
    // for the correction: most 10 ms blocks of speech then come out below
    // 10 dB against the spoken sound, with or without loss
    // (bench/voice/speech_loss_bench.cpp).
    static constexpr std::int64_t kBitrateUnderLoss = 256000;
    static constexpr std::int64_t kBackAfterMs = 5000;

    // Encoders alive in the process, for checks and the benchmark.
    static int live();

private:
    SharedEncoder(const std::shared_ptr<LocalTrack> &track, EncodeClass cls);
    static void onPacket(SharedEncoder *self, GstElement *sink);
    void take(GstBuffer *buffer, GstCaps *caps) override;
    void stamp(GstBuffer *buffer);
    void openSound();
    void openPictures();
    void release();

    const LocalTrack *_track;
    std::weak_ptr<LocalTrack> _source;
    EncodeClass _class;
    GstElement *_pipeline = nullptr;
    GstElement *_input = nullptr;   // pictures: appsrc the capture pushes into
    // Sound: the pad the capture's thread pushes into, and what it has sent
    // ahead of the buffers (capture's thread only).
    GstPad *_inlet = nullptr;
    GstCaps *_caps = nullptr;
    bool _begun = false;
    bool _refused = false;
    int _bytesPerSecond = 0;                    // of the caps taken
    std::uint64_t _nextPts = ~std::uint64_t(0); // where the sound taken so far ends
    std::int64_t _captureShift = 0;             // from the capture's time to this pipeline's
    GstElement *_encoder = nullptr;
    mutable std::mutex _lock;
    std::vector<FeedRef> _feeds;
    std::atomic<int> _wantedPacketMs{0}; // taken on the encoder's thread
    std::atomic<int> _wantedBitrate{0};  // likewise
    std::int64_t _lossAtMs = -1;         // steady ms of the last loss reported (UI thread)
};

} // namespace stelvane::voice::gst
