#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_voice/gst/shared_encoder.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include "stelvane_base/testing/wait.h"

#include <QTimer>

#include <gtest/gtest.h>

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

} // namespace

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
