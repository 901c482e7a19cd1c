/*
 * Follows video renderers as they pass between views of one stream: a claiming view empties the
 * others, waits for their disposal, draws, and gives the stream back when it goes. HandRenderer
 * holds its start and disposal on latches, so a test can stop between the steps and read the
 * counts in StreamClaims. ClaimsFixture puts the claims, the shapes and a renderer factory into a
 * CallScope, and its views are made inside that scope. The last test checks the table of picture
 * shapes by itself.
 */
#include "quorvel_screens/calls/call_scope.h"
#include "quorvel_screens/calls/stream_claims.h"
#include "quorvel_screens/calls/stream_view.h"

#include "stelvane_voice/rtc/video_renderer.h"

#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/stream_reader.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorvel {
namespace {

using stelvane::testing::pumpUntil;
using stelvane::voice::VideoValue;

// A renderer whose start and disposal the test completes by hand.
class HandRenderer : public stelvane::voice::VideoRenderer {
public:
    // Stays suspended until the test wakes started. failStart is read after that, so it can be set
    // at any point before the wake.
    QCoro::Task<void> initialize() override
    {
        auto waiting = started.wait();
        co_await std::move(waiting);
        if (failStart)
            throw std::runtime_error("no renderer here");
    }
    void setSource(stelvane::voice::gst::StreamRef stream) override
    {
        source = std::move(stream);
        ++sourcesSet;
    }
    // Marks the disposal as begun, then hangs until the test wakes disposed. In between, the
    // renderer is still counted as held.
    QCoro::Task<void> dispose() override
    {
        disposing = true;
        auto waiting = disposed.wait();
        co_await std::move(waiting);
    }
    // There are no pixels here; the tests judge a view by its state.
    QImage frame() const override { return {}; }
    // Publishes a size and rotation through the base class, which makes the view pass a shape on
    // to VideoShapes.
    void report(VideoValue v) { setValue(v); }

    stelvane::web::Latch started, disposed;
    stelvane::voice::gst::StreamRef source;
    int sourcesSet = 0;
    bool disposing = false;
    bool failStart = false;
};

// Two calls with one id give two separate stream objects, which is what the swap test needs.
stelvane::voice::gst::StreamRef streamWithId(const QString &id)
{
    auto s = std::make_shared<stelvane::voice::gst::MediaStream>();
    s->id = id;
    return s;
}

struct ClaimsFixture : ::testing::Test {
    StreamClaims claims;
    VideoShapes shapes;
    // Weak pointers, in the order of creation: a renderer that has been deleted reads as null, and
    // TearDown passes over it.
    std::vector<QPointer<HandRenderer>> made;
    std::unique_ptr<CallScope> scope;
    QWidget *room = nullptr;

    void SetUp() override
    {
        CallObjects objects;
        objects.claims = &claims;
        objects.shapes = &shapes;
        // The offered parent is not used, so a renderer can outlive its view until its disposal
        // ends.
        objects.makeRenderer = [this](QObject *) -> stelvane::voice::VideoRenderer * {
            auto *r = new HandRenderer;
            made.push_back(r);
            return r;
        };
        scope = std::make_unique<CallScope>(objects);
        room = new QWidget;
        room->setLayout(new QVBoxLayout);
        scope->setContent(room);
        scope->resize(400, 300);
        scope->show();
    }
    void TearDown() override
    {
        // The scope goes first, which takes the views down while claims and shapes still exist.
        // Disposals left hanging are then woken so that their coroutines can finish.
        scope.reset();
        for (const QPointer<HandRenderer> &r : made)
            if (r)
                r->disposed.wake();
        // Qt does not run deleteLater from a plain processEvents call outside an event loop, so
        // the deferred deletes are delivered by name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    StreamView *view(const stelvane::voice::gst::StreamRef &stream, bool claim)
    {
        auto *v = new StreamView(stream, {.mirror = false, .contain = false, .claim = claim}, room);
        room->layout()->addWidget(v);
        v->show();
        return v;
    }
    // Starts the view's renderer and waits until it draws.
    bool started(StreamView *v)
    {
        // The renderer may come later than the view, so it is awaited before the cast. The cast
        // holds because the fixture's factory makes nothing but HandRenderers. False means that
        // one of the two waits ran out.
        if (!pumpUntil([&] { return v->renderer() != nullptr; }, 5000))
            return false;
        static_cast<HandRenderer *>(v->renderer())->started.wake();
        return pumpUntil([&] { return v->drawing(); }, 5000);
    }
};

TEST_F(ClaimsFixture, AClaimEmptiesTheTilesAndDrawsOnlyOnceTheirRenderersAreGone)
{
    auto stream = streamWithId("s1");
    StreamView *tileA = view(stream, false);
    StreamView *tileB = view(stream, false);
    ASSERT_TRUE(started(tileA));
    ASSERT_TRUE(started(tileB));
    EXPECT_EQ(claims.held("s1"), 2);
    // Taken now, because the tiles drop their renderers before the disposal has ended.
    QPointer<HandRenderer> a = static_cast<HandRenderer *>(tileA->renderer());
    QPointer<HandRenderer> b = static_cast<HandRenderer *>(tileB->renderer());

    StreamView *pip = view(stream, true);
    // The claim is registered as soon as the view is made, before any events run.
    EXPECT_EQ(claims.takerOf("s1"), pip);
    // After the next frame both tiles give their renderers up.
    ASSERT_TRUE(pumpUntil([&] { return !tileA->drawing() && !tileB->drawing(); }, 5000));
    EXPECT_TRUE(a && a->disposing);
    EXPECT_TRUE(b && b->disposing);
    // Both renderers are being disposed of but still count as held; held falls by one with each
    // finished disposal.
    EXPECT_EQ(claims.letting("s1"), 2);
    // The picture waits for both disposals.
    a->disposed.wake();
    // Gives the claimer a chance to start too early. With b still pending, one renderer is held
    // and the claimer must have none.
    QCoreApplication::processEvents();
    EXPECT_EQ(pip->renderer(), nullptr);
    EXPECT_EQ(claims.held("s1"), 1);
    b->disposed.wake();
    ASSERT_TRUE(started(pip));
    // Again one, but now it is the claimer's own renderer.
    EXPECT_EQ(claims.held("s1"), 1);
    EXPECT_FALSE(tileA->drawing());

    // The claimer goes: the tiles take renderers again once its disposal ended.
    QPointer<HandRenderer> p = static_cast<HandRenderer *>(pip->renderer());
    delete pip;
    EXPECT_EQ(claims.takerOf("s1"), nullptr);
    // The same rule on the way back: a tile gets no renderer while the claimer's is still being
    // disposed of.
    QCoreApplication::processEvents();
    EXPECT_EQ(tileA->renderer(), nullptr);
    ASSERT_TRUE(p);
    p->disposed.wake();
    ASSERT_TRUE(started(tileA));
    ASSERT_TRUE(started(tileB));
}

TEST_F(ClaimsFixture, TheLaterClaimerDrawsAndTheEarlierTakesBack)
{
    auto stream = streamWithId("s2");
    StreamView *first = view(stream, true);
    ASSERT_TRUE(started(first));
    StreamView *second = view(stream, true);
    ASSERT_TRUE(pumpUntil([&] { return !first->drawing(); }, 5000));
    // front() is the first view's renderer; the second view cannot start until its disposal ends.
    made.front()->disposed.wake();
    ASSERT_TRUE(started(second));
    delete second;
    // back() is the second view's renderer, as the first has not been given a new one yet.
    made.back()->disposed.wake();
    ASSERT_TRUE(started(first));
    EXPECT_EQ(claims.takerOf("s2"), first);
}

TEST_F(ClaimsFixture, AFailedStartLeavesTheViewEmptyAndUncounted)
{
    auto stream = streamWithId("s3");
    StreamView *tile = view(stream, false);
    ASSERT_TRUE(pumpUntil([&] { return tile->renderer() != nullptr; }, 5000));
    QPointer<HandRenderer> r = static_cast<HandRenderer *>(tile->renderer());
    // Set before the wake, so initialize() throws as soon as it resumes.
    r->failStart = true;
    r->started.wake();
    ASSERT_TRUE(pumpUntil([&] { return !tile->taking(); }, 5000));
    EXPECT_FALSE(tile->drawing());
    EXPECT_EQ(tile->renderer(), nullptr);
    ASSERT_TRUE(r);
    r->disposed.wake();
    // A failed renderer is disposed of like any other, and the counts return to zero after that
    // disposal ends.
    EXPECT_TRUE(pumpUntil([&] { return claims.held("s3") == 0 && claims.letting("s3") == 0; }, 5000));
}

TEST_F(ClaimsFixture, ASwapToTheSameIdKeepsTheRendererAndShapesAreToldRotated)
{
    auto stream = streamWithId("s4");
    StreamView *tile = view(stream, false);
    ASSERT_TRUE(started(tile));
    auto *r = static_cast<HandRenderer *>(tile->renderer());
    EXPECT_EQ(r->sourcesSet, 1);
    auto again = streamWithId("s4");
    // Another object with the same id: the renderer stays and is handed the new source, so
    // sourcesSet goes from 1 to 2.
    tile->setStream(again);
    EXPECT_EQ(tile->renderer(), r);
    EXPECT_EQ(r->source, again);
    EXPECT_EQ(r->sourcesSet, 2);

    // A rotation of 90 swaps the sides, so the ratio is 480 / 640 = 0.75 and not 640 / 480.
    r->report({640, 480, 90});
    ASSERT_TRUE(shapes.of("s4").has_value());
    EXPECT_DOUBLE_EQ(*shapes.of("s4"), 0.75);
    r->report({0, 480, 0}); // no picture yet: nothing told
    EXPECT_DOUBLE_EQ(*shapes.of("s4"), 0.75);

    // Another id starts again with a renderer of its own.
    QPointer<HandRenderer> old = r;
    tile->setStream(streamWithId("s5"));
    EXPECT_NE(tile->renderer(), old.data());
    EXPECT_TRUE(old && old->disposing);
    EXPECT_EQ(tile->streamId(), QStringLiteral("s5"));
    // The disposal of the s4 renderer is still hanging here, so s5 does not wait for it.
    ASSERT_TRUE(started(tile));
}

TEST(VideoShapesTable, BoundedToThirtyTwoAndIgnoresJitterAndNonsense)
{
    VideoShapes shapes;
    int published = 0;
    QObject::connect(&shapes, &VideoShapes::changed, &shapes, [&] { ++published; });
    // Fills the table to its limit with ratios from 1.0 to 4.1, so nothing is pushed out yet.
    for (int i = 0; i < 32; ++i)
        shapes.say(QStringLiteral("v%1").arg(i), 1.0 + i / 10.0);
    shapes.say(QStringLiteral("v0"), 2.5); // v0 becomes the most recent
    shapes.say(QStringLiteral("v32"), 1.5); // the 33rd pushes out v1, changed least recently
    EXPECT_EQ(shapes.map().size(), 32);
    EXPECT_FALSE(shapes.of("v1").has_value());
    EXPECT_TRUE(shapes.of("v0").has_value());
    EXPECT_EQ(shapes.map().back().first, QStringLiteral("v32"));
    const int before = published;
    // Zero, negative, infinite and NaN ratios are dropped without a signal.
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        shapes.say(QStringLiteral("v2"), bad);
    // v2 was stored as 1.0 + 2 / 10 = 1.2. A change of 0.0099 counts as jitter and is not
    // published.
    shapes.say(QStringLiteral("v2"), 1.2 + 0.0099);
    EXPECT_EQ(published, before);
    EXPECT_FALSE(shapes.of(QString()).has_value());
}

} // namespace
} // namespace quorvel
