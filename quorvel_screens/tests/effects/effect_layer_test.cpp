/*
 * Checks screen effects from the loading of their sprites to the end of a run, and the entrance
 * poses of single bubbles. LayerAssets stands in for the asset files and feeds EffectSpriteCache,
 * whose answers come after the call returns, so the tests pump events until the layer reports an
 * effect. Where time matters a FakeClock is advanced by hand, and pumpFrames() must follow before
 * the widgets show the new moment.
 */
#include "quorvel_screens/effects/bubble_entrance.h"
#include "quorvel_screens/effects/effect_layer.h"

#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QMutex>
#include <QWaitCondition>

#include <gtest/gtest.h>

namespace quorvel::effects {
namespace {

// The bytes are PNG even though the tests file them under .webp names, so loading has to recognise
// the format from the content.
QByteArray pngOf(QSize size, QColor colour) {
    QImage img(size, QImage::Format_ARGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    img.save(&out, "PNG");
    return bytes;
}

// Asset files in memory; reads of a held path wait until it is let go.
struct LayerAssets {
    QHash<QString, QByteArray> files;
    QString held;
    QMutex lock;
    QWaitCondition let;
    bool released = false;
    bool listable = true;

    // The callbacks keep a pointer to this object, so it must outlive the cache made from them;
    // the tests declare it first for that reason.
    EffectAssets assets() {
        EffectAssets a;
        a.list = [this]() -> std::optional<QStringList> {
            // No list at all is a different answer from an empty one: it stands for assets that
            // cannot be listed.
            if (!listable)
                return std::nullopt;
            return files.keys();
        };
        a.read = [this](const QString &path) -> std::optional<QByteArray> {
            if (path == held) {
                QMutexLocker l(&lock);
                // The flag is tested in a loop under the lock, so a spurious wake does not let the
                // read through, and a release() that came before the read is not missed.
                while (!released)
                    let.wait(&lock);
            }
            if (!files.contains(path))
                return std::nullopt;
            return files.value(path);
        };
        return a;
    }
    void release() {
        QMutexLocker l(&lock);
        released = true;
        let.wakeAll();
    }
};

// The order of the members matters: the theme in ui is set up before any widget is made, and page
// exists before the label that takes it as parent.
struct LayerScreen {
    brisomar::testing::Themed ui;
    QWidget *page = new QWidget;
    QLabel *beneath = new QLabel(QStringLiteral("beneath"), page);
    EffectLayer *layer;
    explicit LayerScreen(EffectSpriteCache *cache, bool reduced = false)
        : ui(QStringLiteral("light"), 1, reduced) {
        page->setMinimumSize(320, 240);
        ui.add(page);
        // Made after the label, so it lies above it among the page's children.
        layer = new EffectLayer(EffectTextStyle{QFont(), QColor(0x111111)}, EffectLayerDeps{cache, {}}, page);
        ui.show();
    }
};

TEST(EffectLayerPlays, AnEarlierPlayWhoseSpritesArriveLateIsDropped) {
    LayerAssets files;
    files.files.insert(QStringLiteral("assets/effects/confetti-p1.webp"), pngOf({8, 8}, Qt::red));
    // The confetti read now blocks until release(), which lets the snow play overtake it. The read
    // must not run on the test's own thread, or the pumping below would never get its turn.
    files.held = QStringLiteral("assets/effects/confetti-p1.webp");
    EffectSpriteCache cache(files.assets());
    LayerScreen screen(&cache);
    screen.layer->play(ScreenEffect::confetti, QStringLiteral("Confetti"));
    screen.layer->play(ScreenEffect::snow, QStringLiteral("Snow"));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen.layer->effect().has_value(); }));
    EXPECT_EQ(screen.layer->effect(), ScreenEffect::snow);
    files.release();
    // The late confetti sprites can arrive only from here on, so this wait is the real check that
    // they do not replace the snow.
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return screen.layer->effect() != ScreenEffect::snow; }));
    // The dropped play is counted too.
    EXPECT_EQ(screen.layer->plays(), 2);
    EXPECT_EQ(screen.layer->text(), QStringLiteral("Snow"));
}

TEST(EffectLayerPlays, ANewPlayRestartsTheRunAndTheLayerGoesIdleAtTheEnd) {
    stelvane::FakeClock clock;
    LayerScreen screen(nullptr);
    screen.layer->play(ScreenEffect::hearts, QStringLiteral("Hearts"));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen.layer->effect().has_value(); }));
    EXPECT_EQ(screen.layer->geometry(), screen.page->rect());
    // Touches reach the page beneath.
    EXPECT_TRUE(screen.layer->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Half of the 4000 ms run of hearts.
    clock.advance(2000);
    stelvane::view::pumpFrames();
    EXPECT_NEAR(screen.layer->progress(), 0.5, 0.01); // 4000 ms
    const int firstSeed = screen.layer->seed();
    screen.layer->play(ScreenEffect::snow, QString());
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen.layer->effect() == ScreenEffect::snow; }));
    EXPECT_NEAR(screen.layer->progress(), 0, 0.01);
    EXPECT_NE(screen.layer->seed(), firstSeed);
    // Seven steps of 900 ms make 6300 ms, past the end of the snow run, with a frame after each
    // step as in real playing.
    for (int i = 0; i < 7; ++i) {
        clock.advance(900);
        stelvane::view::pumpFrames();
    }
    EXPECT_TRUE(screen.layer->idle());
}

TEST(EffectLayerPlays, ReducedMotionOrAHiddenLayerPlaysNothing) {
    {
        // In a block of its own, so this themed screen is gone before the next one is built.
        LayerScreen screen(nullptr, true);
        screen.layer->play(ScreenEffect::confetti, QString());
        EXPECT_EQ(screen.layer->plays(), 0);
        EXPECT_TRUE(stelvane::testing::staysFalse([&] { return !screen.layer->idle(); }, 100));
    }
    LayerScreen screen(nullptr);
    screen.layer->hide();
    screen.layer->play(ScreenEffect::confetti, QString());
    EXPECT_EQ(screen.layer->plays(), 0);
}

TEST(EffectLayerPlays, AFullAreaPictureWinsOverSpritesAndNoListMeansPaint) {
    LayerAssets files;
    // A name without a suffix is the picture for the full area, while "-h1" marks a sprite. Both
    // are on offer, so the test shows which one wins.
    files.files.insert(QStringLiteral("assets/effects/snow.webp"), pngOf({40, 20}, Qt::blue));
    files.files.insert(QStringLiteral("assets/effects/snow-h1.webp"), pngOf({8, 8}, Qt::red));
    {
        EffectSpriteCache cache(files.assets());
        LayerScreen screen(&cache);
        screen.layer->play(ScreenEffect::snow, QString());
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen.layer->idle(); }));
        EXPECT_TRUE(screen.layer->showsPicture());
        EXPECT_FALSE(screen.layer->painter());
    }
    // The files can still be read, only not listed, and that alone must send the layer to its
    // painter.
    files.listable = false;
    EffectSpriteCache cache(files.assets());
    LayerScreen screen(&cache);
    // The answer has to be known and empty before the play, not still open.
    EXPECT_TRUE(cache.pictures() && cache.pictures()->isEmpty());
    screen.layer->play(ScreenEffect::snow, QString());
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen.layer->idle(); }));
    EXPECT_FALSE(screen.layer->showsPicture());
    ASSERT_TRUE(screen.layer->painter());
}

TEST(EffectSpriteLoads, StillsStripsAndParticlesInNumberOrder) {
    LayerAssets files;
    auto put = [&](const char *name, int width) {
        files.files.insert(QStringLiteral("assets/effects/") + QString::fromLatin1(name), pngOf({width, 10}, Qt::green));
    };
    // In the names, h is a still, a is a strip of frames and p is a small particle. Each picture
    // gets a width of its own, by which the checks below recognise it.
    put("hearts-h2.webp", 20);
    put("hearts-h10.webp", 21);
    put("hearts-a2.webp", 60);  // replaces the still of 2
    put("hearts-a7.webp", 66);  // no still of 7: after the stills
    put("hearts-p3.webp", 5);
    put("hearts-p1.webp", 4);
    put("heartsx-p1.webp", 9); // another effect's name
    put("hearts-p4.png", 9);   // not a sprite
    const EffectSpritesPtr s = EffectSpriteCache::load(files.assets(), ScreenEffect::hearts);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->large.size(), 3);
    // The order is by number, so 2 stands before 10, which sorting as text would reverse. Strip 2
    // (60 wide) takes the place of still 2, still 10 (21 wide) follows, and strip 7 comes last
    // despite its lower number because it has no still.
    EXPECT_EQ(s->large[0].image.width(), 60);
    EXPECT_EQ(s->large[0].frames, 6);
    EXPECT_EQ(s->large[1].image.width(), 21);
    EXPECT_EQ(s->large[1].frames, 1);
    EXPECT_EQ(s->large[2].image.width(), 66);
    // Six frames again, though 66 by 10 is not a whole number of squares: the count does not
    // depend on the width.
    EXPECT_EQ(s->large[2].frames, 6);
    ASSERT_EQ(s->small.size(), 2);
    EXPECT_EQ(s->small[0].image.width(), 4);
    EXPECT_EQ(s->small[1].image.width(), 5);
    EXPECT_FALSE(EffectSpriteCache::load(files.assets(), ScreenEffect::snow));
    // A picture that does not decode spoils the whole load.
    files.files.insert(QStringLiteral("assets/effects/hearts-p9.webp"), QByteArray("not a picture"));
    EXPECT_FALSE(EffectSpriteCache::load(files.assets(), ScreenEffect::hearts));
}

TEST(EffectSpriteLoads, TheCacheHoldsTheThreeAskedMostRecently) {
    LayerAssets files;
    EffectSpriteCache cache(files.assets());
    QObject context;
    int answers = 0;
    // After three requests the cache holds snow, hearts, wow. Asking for snow again moves it to
    // the end, so bye pushes out hearts; without that move snow would be the one to go.
    for (ScreenEffect e : {ScreenEffect::snow, ScreenEffect::hearts, ScreenEffect::wow, ScreenEffect::snow,
                           ScreenEffect::bye})
        cache.of(e, &context, [&](EffectSpritesPtr s) {
            EXPECT_FALSE(s);
            ++answers;
        });
    EXPECT_EQ(answers, 0); // never inside the call
    EXPECT_EQ(cache.held(), (QList<ScreenEffect>{ScreenEffect::wow, ScreenEffect::snow, ScreenEffect::bye}));
    // All five requests are answered, that for hearts included, although it has left the cache by
    // then.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return answers == 5; }));
}

TEST(BubbleEntrancePoses, TheTableOfScalesAndTurns) {
    struct Case {
        BubbleEffect effect;
        double v, scale, rotation;
    };
    // A slam is back at scale 1 by 0.35 but not finished: it then dips below 1, which the check
    // after the loop samples at v = 0.458, where the scale is about 0.946. For loud at 0.5 the
    // sine is zero but for rounding, so that row mainly tests the scale of 1.495.
    const Case cases[] = {
        {BubbleEffect::slam, 0, 2.4, -0.12},
        {BubbleEffect::slam, 0.35, 1, 0},
        {BubbleEffect::slam, 1, 1, 0},
        {BubbleEffect::loud, 0, 1, 0},
        {BubbleEffect::loud, 0.5, 1 + 0.55 * 0.9, 0.05 * std::sin(5 * M_PI) * 0.5},
        {BubbleEffect::loud, 1, 1, 0},
        {BubbleEffect::gentle, 0, 0.45, 0},
        {BubbleEffect::gentle, 1, 1, 0},
        {BubbleEffect::invisibleInk, 0.3, 1, 0},
    };
    for (const Case &c : cases) {
        const BubblePose p = entrancePose(c.effect, c.v);
        EXPECT_NEAR(p.scale, c.scale, 1e-9) << toString(c.effect).toStdString() << " " << c.v;
        EXPECT_NEAR(p.rotation, c.rotation, 1e-9) << toString(c.effect).toStdString() << " " << c.v;
    }
    // A slam lands at 0.9 before it springs back.
    EXPECT_NEAR(entrancePose(BubbleEffect::slam, 0.35 + 0.65 / 6).scale, 1 - 0.1 * (1 - (0.35 + 0.65 / 6)), 1e-9);
}

TEST(BubbleEntrancePoses, PlaysOnceUnlessMotionIsStillAndKeepsGoingWhenRebuilt) {
    for (const bool reduced : {false, true}) {
        // Declared before the widgets, so the fake time is in place when the entrances start and
        // lasts until they are gone.
        stelvane::FakeClock clock;
        brisomar::testing::Themed ui(QStringLiteral("light"), 1, reduced);
        auto *slam = ui.add(new BubbleEntrance(BubbleEffect::slam, true, new QLabel(QStringLiteral("Boom"))));
        auto *rest = ui.add(new BubbleEntrance(BubbleEffect::slam, false, new QLabel(QStringLiteral("Old"))));
        auto *gentle = ui.add(new BubbleEntrance(BubbleEffect::gentle, true, new QLabel(QStringLiteral("Hi"))));
        ui.show();
        EXPECT_EQ(rest->value(), 1);
        EXPECT_EQ(rest->pose(), BubblePose{});
        // With reduced motion the entrances stand at their end at once, though they were asked to
        // play.
        if (reduced) {
            EXPECT_EQ(slam->pose(), BubblePose{});
            EXPECT_EQ(gentle->value(), 1);
            continue;
        }
        // Near the middle of the gentle run; the wide bounds leave its exact length and curve
        // open.
        clock.advance(450);
        stelvane::view::pumpFrames();
        const double mid = gentle->value();
        EXPECT_GT(mid, 0.3);
        EXPECT_LT(mid, 0.7);
        // No time passes between the two readings, so the value must be exactly equal; a run
        // started afresh would fall back to 0.
        gentle->setBubble(new QLabel(QStringLiteral("Hi again")));
        EXPECT_EQ(gentle->value(), mid);
        // 950 ms in all, past the end of both the gentle and the slam entrance.
        clock.advance(500);
        stelvane::view::pumpFrames();
        EXPECT_EQ(gentle->value(), 1);
        EXPECT_EQ(slam->pose(), BubblePose{});
        EXPECT_FALSE(slam->bubble()->graphicsEffect()); // at rest it paints directly
    }
}

} // namespace
} // namespace quorvel::effects
