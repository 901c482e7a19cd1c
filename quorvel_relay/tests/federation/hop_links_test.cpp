// Hop pipes inside federation links, and two pipes spliced.

#include "quorvel_relay/federation/hop_links.h"

#include "stelvane_base/clock.h"

#include <gtest/gtest.h>

namespace quorvel::relay::testing {
namespace {

using fed::HopLinks;
using fed::LinkPipe;
using fed::LinkPipePtr;
using stelvane::Json;

// Stands in for a link and keeps what HopLinks sends, in order, so a test can count the messages
// or look at the last one.
struct HopTestWire : fed::HopWire {
    explicit HopTestWire(bool dialled) : dialled(dialled) {}
    bool wireOpen() const override { return open; }
    bool wireDialled() const override { return dialled; }
    void wireText(const Json &object) override { texts.push_back(object); }
    void wireBinary(const QByteArray &bytes) override { binaries.push_back(bytes); }

    bool dialled;
    bool open = true;
    std::vector<Json> texts;
    std::vector<QByteArray> binaries;
};

// Lays out one kind byte, the pipe number with its high byte first, then the payload: number
// 0x80000001 becomes 80 00 00 01. This five-byte head is the 5 in the frame sizes checked below.
QByteArray hopFrame(int kind, quint32 h, const QByteArray &rest)
{
    QByteArray f(1, char(kind));
    for (int i = 3; i >= 0; --i)
        f.append(char((h >> (8 * i)) & 0xff));
    return f + rest;
}

// The payload of a kind 44 frame: the count of bytes acknowledged, in four bytes with the high
// byte first, so 100 becomes 00 00 00 64.
QByteArray ackOf(quint32 n)
{
    QByteArray b;
    for (int i = 3; i >= 0; --i)
        b.append(char((n >> (8 * i)) & 0xff));
    return b;
}

class HopLinksTest : public ::testing::Test {
protected:
    stelvane::FakeClock clock;
    HopLinks hops;
    HopTestWire in{false}, out{true};
};

TEST_F(HopLinksTest, APipeTheOtherRelayOpensMustCarryItsSideOfTheNumbers)
{
    // On a link the other relay dialled, its numbers have the top bit set.
    EXPECT_FALSE(hops.took(&in, Json{{"t", "hop-open"}, {"h", 5}}));
    EXPECT_TRUE(in.texts.empty());
    ASSERT_TRUE(hops.took(&in, Json{{"t", "hop-open"}, {"h", 0x80000005u}}));
    EXPECT_FALSE(hops.took(&in, Json{{"t", "hop-open"}, {"h", 0x80000005u}})); // already used
    // This relay dialled out, so on that link the top bit marks its own numbers, and the other
    // relay may not open a pipe with one.
    EXPECT_FALSE(hops.took(&out, Json{{"t", "hop-open"}, {"h", 0x80000005u}}));
    // Together with the pipe opened above, these 63 make 64 on the link, which is as many as it
    // takes.
    for (quint32 i = 1; i < 64; ++i)
        ASSERT_TRUE(hops.took(&in, Json{{"t", "hop-open"}, {"h", 0x80000100u + i}}));
    EXPECT_FALSE(hops.took(&in, Json{{"t", "hop-open"}, {"h", 0x80000200u}}));
    // Only the pipe over the limit is answered with a hop-close. The number without the top bit
    // and the reused one were refused silently, or there would be more texts here.
    ASSERT_EQ(in.texts.size(), 1u);
    EXPECT_EQ(in.texts[0], (Json{{"t", "hop-close"}, {"h", 0x80000200u}}));
}

TEST_F(HopLinksTest, DataGoesOutIn32KiBChunks)
{
    LinkPipePtr p = hops.open(&out);
    ASSERT_TRUE(p);
    EXPECT_EQ(out.texts.back(), (Json{{"t", "hop-open"}, {"h", 0x80000001u}}));
    // 100000 bytes are three full chunks of 32768 (98304) and a last one of 1696.
    p->send(QByteArray(100000, 'x'));
    ASSERT_EQ(out.binaries.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(out.binaries[i].size(), 5 + 32768);
    EXPECT_EQ(out.binaries[3].size(), 5 + 1696);
    // The count covers payload only; the four heads of five bytes are left out.
    EXPECT_EQ(p->unacknowledged(), 100000);
    // A 10-byte acknowledgement is no acknowledgement.
    hops.frame(&out, hopFrame(44, p->number(), ackOf(100) + "z"));
    EXPECT_EQ(p->unacknowledged(), 100000);
    hops.frame(&out, hopFrame(44, p->number(), ackOf(100)));
    EXPECT_EQ(p->unacknowledged(), 99900);
}

TEST_F(HopLinksTest, ASplicedPairPausesItsSourceAndEndsBothWhenTheBufferOverflows)
{
    LinkPipePtr a = hops.took(&in, Json{{"t", "hop-open"}, {"h", 0x80000001u}});
    LinkPipePtr b = hops.open(&out);
    ASSERT_TRUE(a && b);
    fed::hop_link::splice(a, b);
    const QByteArray chunk(32768, 'c');
    // Eight chunks of 32768 are 262144 bytes, all passed on to b and none acknowledged by its far
    // side, which is the point where a gets paused.
    for (int i = 0; i < 8; ++i)
        hops.frame(&in, hopFrame(43, a->number(), chunk));
    EXPECT_EQ(b->unacknowledged(), 262144);
    EXPECT_TRUE(a->paused());
    EXPECT_EQ(in.binaries.size(), 8u); // each chunk acknowledged as it went on
    // Further chunks wait; beyond 294912 bytes both pipes end.
    for (int i = 0; i < 9; ++i)
        hops.frame(&in, hopFrame(43, a->number(), chunk));
    EXPECT_EQ(a->buffered(), 9 * 32768);
    EXPECT_FALSE(a->closed());
    // Nine waiting chunks are exactly 294912 bytes and are still held; the tenth would go over,
    // which ends the pair.
    hops.frame(&in, hopFrame(43, a->number(), chunk));
    EXPECT_TRUE(a->closed());
    EXPECT_TRUE(b->closed());
    EXPECT_EQ(in.texts.back(), (Json{{"t", "hop-close"}, {"h", a->number()}}));
    EXPECT_EQ(out.texts.back(), (Json{{"t", "hop-close"}, {"h", b->number()}}));
    EXPECT_EQ(hops.running(), 0u);
}

TEST_F(HopLinksTest, OnlyAnAcknowledgementBelowTheWindowResumesTheSource)
{
    // The first case drops just under the window of 262144, the second acknowledges far more
    // (30000 bytes) but stays above it. What counts is the amount still open, not the size of the
    // acknowledgement.
    for (auto [from, to, resumes] : std::vector<std::tuple<qint64, qint64, bool>>{
             {262144, 262143, true}, {300000, 270000, false}}) {
        HopTestWire wa{false}, wb{true};
        LinkPipePtr a = hops.took(&wa, Json{{"t", "hop-open"}, {"h", 0x80000001u}});
        LinkPipePtr b = hops.open(&wb);
        fed::hop_link::splice(a, b);
        b->send(QByteArray(from, 'x'));
        // The bytes were sent on b directly and never came through a, so a has to be paused by
        // hand.
        a->pause();
        hops.frame(&wa, hopFrame(43, a->number(), "waiting"));
        ASSERT_EQ(a->buffered(), 7);
        hops.frame(&wb, hopFrame(44, b->number(), ackOf(quint32(from - to))));
        // Resumed, the waiting chunk goes on to b (which then pauses a again).
        EXPECT_EQ(a->buffered(), resumes ? 0 : 7) << from;
        // In the resumed case the 7 bytes of "waiting" are added to b's count: 262143 + 7 =
        // 262150.
        EXPECT_EQ(b->unacknowledged(), resumes ? to + 7 : to) << from;
        // Both wires live for one pass only while hops lives on, so the pipes are ended before
        // their wires go.
        a->end();
        b->end();
    }
}

TEST_F(HopLinksTest, AnIdlePipeIsClosedByTheTickAndItsPartnerEnds)
{
    LinkPipePtr a = hops.took(&in, Json{{"t", "hop-open"}, {"h", 0x80000001u}});
    LinkPipePtr b = hops.open(&out);
    fed::hop_link::splice(a, b);
    // One millisecond short of the 300000 at which an idle pipe is closed; the tick has to leave
    // it open.
    clock.advance(299999);
    hops.tick();
    EXPECT_FALSE(a->closed());
    clock.advance(1);
    hops.tick();
    EXPECT_TRUE(a->closed());
    EXPECT_TRUE(b->closed());
    EXPECT_EQ(in.texts.back()["t"], "hop-close");
    EXPECT_EQ(out.texts.back()["t"], "hop-close");
}

TEST_F(HopLinksTest, ALostLinkEndsItsPipesWithoutAWord)
{
    LinkPipePtr a = hops.took(&in, Json{{"t", "hop-open"}, {"h", 0x80000001u}});
    LinkPipePtr b = hops.open(&out);
    fed::hop_link::splice(a, b);
    const size_t said = in.texts.size();
    hops.gone(&in);
    EXPECT_TRUE(a->closed());
    EXPECT_TRUE(b->closed());
    // Nothing is written to the link that is gone, while b's link still works and is told of the
    // close.
    EXPECT_EQ(in.texts.size(), said);
    EXPECT_EQ(out.texts.back()["t"], "hop-close");
}

} // namespace
} // namespace quorvel::relay::testing
