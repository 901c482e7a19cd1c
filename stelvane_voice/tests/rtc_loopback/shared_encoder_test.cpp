#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_voice/gst/shared_encoder.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include "stelvane_base/testing/wait.h"

#include <QTimer>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/rtp/gstrtpbuffer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

using namespace stelvane::voice;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

class SharedEncoderDevices : public SoundDevices {
public:
    QCoro::Task<gst::StreamRef> open(QVariantMap constraints) override
    {
        auto stream = std::make_shared<gst::MediaStream>();
        stream->id = QStringLiteral("shared-%1").arg(++opened);
        if (SoundDevices::wantsAudio(constraints))
            stream->tracks.push_back(gst::LocalTrack::open("audio", "audiotestsrc is-live=true wave=sine volume=0.5"));
        if (constraints.value("video").typeId() == QMetaType::QVariantMap)
            stream->tracks.push_back(
                gst::LocalTrack::open("video", "videotestsrc is-live=true ! video/x-raw,width=320,height=240,framerate=15/1"));
        co_return stream;
    }
    int opened = 0;
};

// Alice linked to bob and to carol, candidates crossing directly.
struct SharedEncoderCall : ::testing::Test {
    std::shared_ptr<SharedEncoderDevices> devices = std::make_shared<SharedEncoderDevices>();
    std::vector<std::unique_ptr<RtcMedia>> people;

    void SetUp() override
    {
        gst::requireElements(gst::callElements());
        gst::PeerConnection::setPlaybackSinks({"appsink", "appsink"});
        gst::PeerConnection::setLocalAddresses({"127.0.0.1"});
    }
    void TearDown() override
    {
        for (auto &p : people)
            waitFor(p->stop(), 10000);
    }
    RtcPeer *peer(int from, int to)
    {
        RtcMedia *target = people[to].get();
        const QString back = QString::number(from);
        return people[from]->peerWith(QString::number(to), [target, back](QVariantMap c) {
            QTimer::singleShot(0, target, [target, back, c] {
                if (RtcPeer *p = target->peer(back))
                    p->addCandidate(c);
            });
        }, [] {});
    }
    void link(int i, int j)
    {
        RtcPeer *a = peer(i, j);
        RtcPeer *b = peer(j, i);
        const QString offer = waitFor(a->makeOffer(), 20000);
        const QString answer = waitFor(b->takeOffer(offer), 20000);
        waitFor(a->takeAnswer(answer), 20000);
    }
    qint64 heard(int at, int from)
    {
        RtcPeer *p = people[at]->peer(QString::number(from));
        return p && !p->heardAudio().empty() ? p->heardAudio().front()->buffers() : 0;
    }
    qint64 frames(int at, int from)
    {
        auto view = people[at]->remoteViews().value(QString::number(from));
        return view && view->first("video") ? view->first("video")->buffers() : 0;
    }
    gst::Transceiver *sender(int from, int to, const char *kind)
    {
        for (const auto &t : people[from]->peer(QString::number(to))->connection()->transceivers())
            if (t->kind() == QLatin1String(kind))
                return t.get();
        return nullptr;
    }
    bool keepsComing(const std::function<qint64()> &count)
    {
        const qint64 mark = count();
        return pumpUntil([&] { return count() > mark + 10; }, 20000);
    }
};

// A sender's entry point on its own, as a connection has it: what the shared
// encoder hands it, read back as RTP headers in the order they came.
class HeaderLog {
public:
    struct Header {
        std::uint32_t ssrc;
        std::uint16_t seq;
        std::uint32_t ts;
    };
    explicit HeaderLog(std::uint32_t ssrc)
    {
        pipeline = gst_parse_launch("appsrc name=in is-live=true do-timestamp=true format=time "
                                    "! appsink name=out sync=false",
                                    nullptr);
        GstElement *in = gst_bin_get_by_name(GST_BIN(pipeline), "in");
        GstCaps *caps = gst_caps_from_string("application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=96");
        g_object_set(in, "caps", caps, nullptr);
        gst_caps_unref(caps);
        feed = std::make_shared<gst::EncodedFeed>(GST_APP_SRC(in), ssrc, 96);
        gst_object_unref(in);
        GstElement *out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = [](GstAppSink *sink, gpointer data) -> GstFlowReturn {
            GstSample *sample = gst_app_sink_pull_sample(sink);
            GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
            if (sample && gst_rtp_buffer_map(gst_sample_get_buffer(sample), GST_MAP_READ, &rtp)) {
                auto *self = static_cast<HeaderLog *>(data);
                std::lock_guard guard(self->lock);
                self->headers.push_back(
                    {gst_rtp_buffer_get_ssrc(&rtp), gst_rtp_buffer_get_seq(&rtp), gst_rtp_buffer_get_timestamp(&rtp)});
                gst_rtp_buffer_unmap(&rtp);
            }
            if (sample)
                gst_sample_unref(sample);
            return GST_FLOW_OK;
        };
        gst_app_sink_set_callbacks(GST_APP_SINK(out), &callbacks, this, nullptr);
        gst_object_unref(out);
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
    }
    ~HeaderLog()
    {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
    std::vector<Header> taken()
    {
        std::lock_guard guard(lock);
        return headers;
    }
    std::size_t count()
    {
        std::lock_guard guard(lock);
        return headers.size();
    }

    GstElement *pipeline = nullptr;
    gst::FeedRef feed;
    std::mutex lock;
    std::vector<Header> headers;
};

// Every packet a sender was handed, each once and in order: sequence numbers
// one apart, timestamps never stepping back and rising by 10 ms of sound a
// packet on average.
void expectOneSteadyStream(const std::vector<HeaderLog::Header> &headers, std::uint32_t ssrc)
{
    ASSERT_GT(headers.size(), 20u);
    for (std::size_t i = 1; i < headers.size(); ++i) {
        ASSERT_EQ(headers[i].ssrc, ssrc);
        ASSERT_EQ(std::uint16_t(headers[i - 1].seq + 1), headers[i].seq) << "packet " << i;
        ASSERT_GT(std::int32_t(headers[i].ts - headers[i - 1].ts), 0) << "packet " << i;
    }
    const double perPacket = double(std::uint32_t(headers.back().ts - headers.front().ts)) / double(headers.size() - 1);
    EXPECT_NEAR(perPacket, 480.0, 48.0);
}

} // namespace

TEST(SharedSoundEncoder, EverySenderGetsEveryPacketInOrderThroughMutingLeavingAndMoving)
{
    gst::requireElements(gst::callElements());
    auto mic = gst::LocalTrack::open("audio", "audiotestsrc is-live=true wave=sine volume=0.5");
    auto other = gst::LocalTrack::open("audio", "audiotestsrc is-live=true wave=sine freq=660 volume=0.5");
    // The capture's thread held up now and then, as on a loaded machine: its
    // buffers then come late, and the next ones in a burst.
    mic->setStage([n = 0](qint16 *, qsizetype, bool) mutable {
        if (++n % 25 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
    });
    gst::EncodeClass cls;
    cls.kind = QStringLiteral("audio");
    cls.bitrate = 510000;
    std::vector<std::unique_ptr<HeaderLog>> logs;
    for (std::uint32_t ssrc : {0x1111u, 0x2222u, 0x3333u})
        logs.push_back(std::make_unique<HeaderLog>(ssrc));
    auto encoder = gst::SharedEncoder::of(mic, cls);
    for (auto &log : logs)
        encoder->add(log->feed);
    ASSERT_EQ(encoder->feeds(), 3u);
    const auto moreFor = [&](HeaderLog &log, std::size_t more) {
        const std::size_t mark = log.count();
        return pumpUntil([&] { return log.count() >= mark + more; }, 20000);
    };
    ASSERT_TRUE(moreFor(*logs[0], 30));
    // Muted, the microphone still sends: silence, in the same streams.
    mic->setEnabled(false);
    ASSERT_TRUE(moreFor(*logs[1], 30));
    mic->setEnabled(true);
    // The second sender leaves mid-call; the others go on.
    encoder->remove(logs[1]->feed);
    ASSERT_TRUE(moreFor(*logs[0], 30));
    // The third moves to another capture, as a replaced track does.
    encoder->remove(logs[2]->feed);
    auto moved = gst::SharedEncoder::of(other, cls);
    ASSERT_NE(moved, encoder);
    moved->add(logs[2]->feed);
    ASSERT_TRUE(moreFor(*logs[2], 30));
    ASSERT_TRUE(moreFor(*logs[0], 10));

    moved.reset();
    encoder.reset();
    mic->stop();
    other->stop();
    for (std::size_t i = 0; i < logs.size(); ++i) {
        SCOPED_TRACE(i);
        expectOneSteadyStream(logs[i]->taken(), 0x1111u * std::uint32_t(i + 1));
    }
}

TEST_F(SharedEncoderCall, OneEncoderPerCaptureAndClassFedToEveryPeer)
{
    const int before = gst::SharedEncoder::live();
    for (int i = 0; i < 3; ++i) {
        people.push_back(std::make_unique<RtcMedia>(devices, VoiceSettings{}));
        waitFor(people.back()->start(), 10000);
    }
    link(0, 1);
    link(0, 2);
    ASSERT_TRUE(pumpUntil([&] { return heard(1, 0) > 10 && heard(2, 0) > 10 && heard(0, 1) > 10; }, 30000));
    // Four sound senders, three microphones: alice encodes once for both.
    EXPECT_EQ(gst::SharedEncoder::live() - before, 3);

    // A lower bitrate for bob alone gives his sender an encoder of its own;
    // both still hear alice, and bob's stream goes on across the move.
    gst::Transceiver *toBob = sender(0, 1, "audio");
    gst::SendParameters p = toBob->parameters();
    p.encodings.front().maxBitrate = 32000;
    toBob->setParameters(p);
    EXPECT_EQ(gst::SharedEncoder::live() - before, 4);
    EXPECT_TRUE(keepsComing([&] { return heard(1, 0); }));
    EXPECT_TRUE(keepsComing([&] { return heard(2, 0); }));
    // One stream all along: a new SSRC would have shown as a second track.
    EXPECT_EQ(people[1]->peer("0")->heardAudio().size(), 1u);
    // The same parameters again: back on the shared one.
    p.encodings.front().maxBitrate = sender(0, 2, "audio")->parameters().encodings.front().maxBitrate;
    toBob->setParameters(p);
    EXPECT_EQ(gst::SharedEncoder::live() - before, 3);

    // One camera encoder for both; a scale-down for bob alone splits it and
    // pictures keep reaching both (the moved sender starts at a key frame).
    waitFor(people[0]->setVideo(true), 10000);
    ASSERT_TRUE(pumpUntil([&] { return frames(1, 0) > 5 && frames(2, 0) > 5; }, 30000));
    EXPECT_EQ(gst::SharedEncoder::live() - before, 4);
    gst::Transceiver *videoToBob = sender(0, 1, "video");
    gst::SendParameters v = videoToBob->parameters();
    v.encodings.front().scaleResolutionDownBy = 2.0;
    const QString shownTrack = people[1]->remoteViews().value("0")->first("video")->id();
    videoToBob->setParameters(v);
    EXPECT_EQ(gst::SharedEncoder::live() - before, 5);
    EXPECT_TRUE(keepsComing([&] { return frames(1, 0); }));
    EXPECT_EQ(people[1]->remoteViews().value("0")->first("video")->id(), shownTrack);
    EXPECT_TRUE(keepsComing([&] { return frames(2, 0); }));
    // An inactive encoding stops that sender only, and takes no encoder:
    // bob's own one ends; active again, it comes back and pictures follow.
    v.encodings.front().active = false;
    videoToBob->setParameters(v);
    EXPECT_EQ(gst::SharedEncoder::live() - before, 4);
    EXPECT_TRUE(keepsComing([&] { return frames(2, 0); }));
    v.encodings.front().active = true;
    videoToBob->setParameters(v);
    EXPECT_EQ(gst::SharedEncoder::live() - before, 5);
    EXPECT_TRUE(keepsComing([&] { return frames(1, 0); }));

    for (auto &person : people)
        waitFor(person->stop(), 10000);
    EXPECT_EQ(gst::SharedEncoder::live(), before);
}
