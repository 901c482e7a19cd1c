#include "quorvel_screens/me/plates/frame_views.h"
#include "quorvel_screens/me/plates/fx_cache.h"
#include "quorvel_screens/me/plates/name_tag.h"

#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_view/chat_list_view.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/scope.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>

namespace quorvel::plates {
namespace {

// A drawing that counts its runs: a red square filling the size, and a
// glow-like dot just outside it, where only insets make room.
struct CountedDrawing {
    int runs = 0;
    FxCache::Draw draw() {
        return [this](Canvas &c, QSizeF size) {
            ++runs;
            c.fillRect(QRectF(QPointF(0, 0), size), QColor(Qt::red));
            c.fill(circle(QPointF(-3, size.height() / 2), 2), QColor(Qt::blue));
        };
    }
};

QImage blank(QSize size = {64, 64}) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

TEST(FxCacheEntries, OneRecordPerOwnerSizeRatioAndTick) {
    FxCache cache;
    CountedDrawing d;
    QImage target = blank();
    QPainter p(&target);
    const FxCache::Owner owner{QStringLiteral("decoration"), QStringLiteral("a")};
    const FxCache::Tick frame7 = qint64(7);
    // Two rows in one clock frame: recorded once, drawn twice.
    EXPECT_EQ(cache.paint(p, {10, 10}, {}, d.draw(), owner, frame7, 1), FxCache::Served::recorded);
    p.translate(20, 0);
    EXPECT_EQ(cache.paint(p, {10, 10}, {}, d.draw(), owner, frame7, 1), FxCache::Served::cached);
    EXPECT_EQ(d.runs, 1);
    // Another size, another ratio: entries of their own.
    cache.paint(p, {12, 10}, {}, d.draw(), owner, frame7, 1);
    cache.paint(p, {10, 10}, {}, d.draw(), owner, frame7, 2);
    EXPECT_EQ(d.runs, 3);
    EXPECT_EQ(cache.entries(), 3);
    // The next frame paints again, in place of the old image.
    EXPECT_EQ(cache.paint(p, {10, 10}, {}, d.draw(), owner, qint64(8), 1), FxCache::Served::recorded);
    EXPECT_EQ(cache.entries(), 3);
    // A still drawing is recorded once and served after.
    const FxCache::Tick still = QStringLiteral("still");
    const FxCache::Owner other{QStringLiteral("decoration"), QStringLiteral("b")};
    for (int i = 0; i < 5; ++i)
        cache.paint(p, {10, 10}, {}, d.draw(), other, still, 1);
    EXPECT_EQ(d.runs, 5);
    EXPECT_EQ(cache.hits(), 5);
    p.end();
    // Both copies of the first paint landed where their painters stood.
    EXPECT_EQ(target.pixel(5, 5), QColor(Qt::red).rgba());
    EXPECT_EQ(target.pixel(25, 5), QColor(Qt::red).rgba());
}

TEST(FxCacheEntries, TheFortyNinthEntryPushesOutTheLeastRecentlyUsed) {
    FxCache cache;
    CountedDrawing d;
    QImage target = blank();
    QPainter p(&target);
    auto owner = [](int i) { return FxCache::Owner{QStringLiteral("row"), QString::number(i)}; };
    const FxCache::Tick still = QStringLiteral("still");
    for (int i = 0; i < 48; ++i)
        cache.paint(p, {8, 8}, {}, d.draw(), owner(i), still, 1);
    EXPECT_EQ(cache.entries(), 48);
    // Using the oldest makes the second the least recently used.
    cache.paint(p, {8, 8}, {}, d.draw(), owner(0), still, 1);
    cache.paint(p, {8, 8}, {}, d.draw(), owner(48), still, 1);
    EXPECT_EQ(cache.entries(), 48);
    EXPECT_TRUE(cache.holds(owner(0), {8, 8}, {}, 1));
    EXPECT_FALSE(cache.holds(owner(1), {8, 8}, {}, 1));
    EXPECT_TRUE(cache.holds(owner(48), {8, 8}, {}, 1));
    EXPECT_EQ(cache.bytes(), 48 * 8 * 8 * 4);
}

TEST(FxCacheEntries, InsetsHoldWhatSpillsOverTheSize) {
    FxCache cache;
    CountedDrawing d;
    QImage target = blank();
    QPainter p(&target);
    p.translate(20, 20);
    cache.paint(p, {10, 10}, QMarginsF(6, 0, 0, 0), d.draw(), {QStringLiteral("glow"), {}}, qint64(1), 2);
    cache.paint(p, {10, 10}, QMarginsF(6, 0, 0, 0), d.draw(), {QStringLiteral("glow"), {}}, qint64(1), 2);
    p.end();
    EXPECT_EQ(d.runs, 1);
    EXPECT_EQ(qBlue(target.pixel(17, 25)), 255); // the dot left of the size
    EXPECT_EQ(target.pixel(25, 25), QColor(Qt::red).rgba());
    EXPECT_EQ(qAlpha(target.pixel(31, 25)), 0);
}

TEST(FxCacheEntries, EmptySizesOddRatiosAndHugePaintingsAreDrawnDirectly) {
    FxCache cache;
    struct Case {
        QSizeF size;
        double ratio;
        FxCache::Served served;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (const Case &c : {Case{{0, 10}, 1, FxCache::Served::direct}, Case{{10, 0}, 1, FxCache::Served::direct},
                          Case{{10, 10}, 0, FxCache::Served::direct}, Case{{10, 10}, -1, FxCache::Served::direct},
                          Case{{10, 10}, nan, FxCache::Served::direct}, Case{{10, 10}, inf, FxCache::Served::direct},
                          // 16,777,216 device pixels at most in one image.
                          Case{{4097, 4096}, 1, FxCache::Served::direct},
                          Case{{2048.5, 2048}, 2, FxCache::Served::direct},
                          Case{{4096, 4096}, 1, FxCache::Served::recorded}}) {
        CountedDrawing d;
        QImage target = blank({4, 4});
        QPainter p(&target);
        const FxCache::Owner owner{QStringLiteral("big"), QString::number(c.size.width())};
        EXPECT_EQ(cache.paint(p, c.size, {}, d.draw(), owner, qint64(1), c.ratio), c.served)
            << c.size.width() << "x" << c.size.height() << " at " << c.ratio;
        EXPECT_EQ(d.runs, 1);
        EXPECT_EQ(cache.holds(owner, c.size, {}, c.ratio), c.served != FxCache::Served::direct);
    }
    // Insets that leave no area are drawn directly too.
    CountedDrawing d;
    QImage target = blank({4, 4});
    QPainter p(&target);
    EXPECT_EQ(cache.paint(p, {10, 10}, QMarginsF(-6, 0, -6, 0), d.draw(), {QStringLiteral("in"), {}}, qint64(1), 1),
              FxCache::Served::direct);
}

// Made ahead, an entry draws nothing until it is painted, and is then
// served as if painted before; a held one or one too large to keep is not
// made again.
TEST(FxCacheEntries, MadeAheadItIsServedWithoutDrawingAgain) {
    FxCache cache;
    CountedDrawing d;
    const FxCache::Owner owner{QStringLiteral("row"), QStringLiteral("a")};
    const FxCache::Tick still = QStringLiteral("still");
    EXPECT_TRUE(cache.prepare({10, 10}, {}, {d.draw()}, owner, still, 2));
    EXPECT_FALSE(cache.prepare({10, 10}, {}, {d.draw()}, owner, still, 2));
    EXPECT_EQ(d.runs, 1);
    QImage target = blank();
    {
        QPainter p(&target);
        EXPECT_EQ(cache.paint(p, {10, 10}, {}, d.draw(), owner, still, 2), FxCache::Served::cached);
    }
    EXPECT_EQ(d.runs, 1);
    EXPECT_EQ(target.pixel(5, 5), QColor(Qt::red).rgba());
    // Another tick is made afresh; what cannot be kept is not made.
    EXPECT_TRUE(cache.prepare({10, 10}, {}, {d.draw()}, owner, qint64(3), 2));
    EXPECT_FALSE(cache.prepare({4096, 4097}, {}, {d.draw()}, {QStringLiteral("big"), {}}, still, 1));
    EXPECT_FALSE(cache.prepare({0, 10}, {}, {d.draw()}, {QStringLiteral("empty"), {}}, still, 1));
    EXPECT_EQ(d.runs, 2);
    EXPECT_EQ(cache.entries(), 1);
    // In stages: the second draws over the first; painted before the last,
    // the entry is recorded whole instead.
    const FxCache::Draw square = [](Canvas &c, QSizeF size) { c.fillRect(QRectF(QPointF(0, 0), size), QColor(Qt::red)); };
    const FxCache::Draw dot = [](Canvas &c, QSizeF size) {
        c.fill(circle(QPointF(size.width() / 2, size.height() / 2), 2), QColor(Qt::blue));
    };
    const FxCache::Draw both = [&](Canvas &c, QSizeF size) {
        square(c, size);
        dot(c, size);
    };
    const FxCache::Owner staged{QStringLiteral("row"), QStringLiteral("staged")};
    EXPECT_TRUE(cache.prepare({10, 10}, {}, {square, dot}, staged, still, 2));
    EXPECT_TRUE(cache.prepare({10, 10}, {}, {square, dot}, staged, still, 2));
    EXPECT_FALSE(cache.prepare({10, 10}, {}, {square, dot}, staged, still, 2));
    QImage made = blank(), whole = blank();
    {
        QPainter p(&made);
        EXPECT_EQ(cache.paint(p, {10, 10}, {}, both, staged, still, 2), FxCache::Served::cached);
    }
    FxCache fresh;
    {
        QPainter p(&whole);
        fresh.paint(p, {10, 10}, {}, both, staged, still, 2);
    }
    EXPECT_TRUE(made == whole);
    const FxCache::Owner half{QStringLiteral("row"), QStringLiteral("half")};
    EXPECT_TRUE(cache.prepare({10, 10}, {}, {square, dot}, half, still, 2));
    QImage early = blank();
    {
        QPainter p(&early);
        EXPECT_EQ(cache.paint(p, {10, 10}, {}, both, half, still, 2), FxCache::Served::recorded);
    }
    EXPECT_TRUE(early == whole);
    EXPECT_FALSE(cache.prepare({10, 10}, {}, {square, dot}, half, still, 2));
}

NameTextStyle fxText() {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(14);
    return NameTextStyle::of(f, QColor(Qt::white));
}

// The tag painted through its layers at 2x against its whole painting: the
// pixels that differ away from the faded edges.
int layeredPixelsOff(const NameTag &tag) {
    QImage layered = blank(tag.size() * 2), whole = layered;
    layered.setDevicePixelRatio(2);
    {
        QPainter p(&layered);
        tag.paintTo(p, 2);
    }
    {
        QPainter p(&whole);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(2, 2);
        PainterCanvas canvas(p, 2);
        tag.render(canvas, QSizeF(tag.size()));
    }
    int off = 0;
    const int h = tag.height() * 2;
    for (int y = h / 3; y < 2 * h / 3; ++y)
        for (int x = 2 * h / 3; x < layered.width() - h; ++x) {
            const QRgb a = layered.pixel(x, y), b = whole.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > 4 || std::abs(qAlpha(a) - qAlpha(b)) > 4)
                ++off;
        }
    return off;
}

// A shown galaxy plate of level 4 on its own clock and layers, one second in.
struct MovingPlate {
    brisomar::testing::Themed ui;
    IonClock clock;
    std::shared_ptr<FxCache> layers = std::make_shared<FxCache>();
    NameTag *tag = nullptr;
    MovingPlate() {
        auto *scope = new stelvane::view::Scope<CosmeticsKit>(CosmeticsKit{&clock, layers});
        auto *host = new QWidget;
        scope->setContent(host);
        tag = new NameTag(QStringLiteral("person"), galaxyId(4, GalaxyWings::prismatic, GalaxyFrame::filigree),
                          fxText(), host);
        tag->resize(tag->sizeHint());
        ui.add(scope);
        ui.show();
        clock.tick(1'000'000);
    }
};

// A moving inline plate paints in layers: only what moves is painted again
// at each clock step, and together they look like the whole.
TEST(FxCachePlates, AMovingPlateRepaintsOnlyWhatMoves) {
    MovingPlate plate;
    IonClock &clock = plate.clock;
    const std::shared_ptr<FxCache> &layers = plate.layers;
    NameTag *tag = plate.tag;
    ASSERT_TRUE(tag->animating());
    const int shownRecords = layers->records();
    EXPECT_EQ(layeredPixelsOff(*tag), 0);
    // The wings, the body, the hub in front, and the name over the hub's glow.
    EXPECT_EQ(layers->records() - shownRecords, 4);
    auto step = [&](int n) {
        clock.tick(1'000'000 + n * 33'334);
        QImage next = blank(tag->size());
        QPainter p(&next);
        tag->paintTo(p, 1);
    };
    step(2);
    const int records = layers->records(), hits = tag->layerHits();
    for (int n = 3; n < 6; ++n)
        step(n);
    // Each step paints the wings again and serves the body, the hub and the
    // name, which do not move.
    EXPECT_EQ(layers->records() - records, 3);
    EXPECT_EQ(tag->layerHits() - hits, 3 * 3);
}

// A row just outside the view makes its still layers a stage a call (the
// body, the hub in front, the name's outline and ink); scrolled in, it paints only its wings
// and looks as if painted whole.
TEST(FxCachePlates, ARowMadeAheadScrollsInWithItsStillLayersReady) {
    MovingPlate plate;
    const std::shared_ptr<FxCache> &layers = plate.layers;
    NameTag *tag = plate.tag;
    ASSERT_TRUE(tag->animating());
    int made = 0;
    const int before = layers->records();
    while (tag->prepare(2) && made < 10)
        ++made;
    // The body, the hub, and the name in two stages (outline, ink).
    EXPECT_EQ(made, 4);
    EXPECT_EQ(layers->records() - before, 3);
    const int hits = tag->layerHits();
    EXPECT_EQ(layeredPixelsOff(*tag), 0);
    EXPECT_EQ(layers->records() - before, 3 + 1);
    EXPECT_EQ(tag->layerHits() - hits, 3);
    // A still plate is one layer, made in three stages (the plate, the
    // name's outline, its ink) that paint as the layer painted at once.
    auto *still = new NameTag(QStringLiteral("person"), QStringLiteral("carbon"), fxText(), tag->parentWidget());
    still->resize(still->sizeHint());
    for (int stage = 0; stage < 3; ++stage)
        EXPECT_TRUE(still->prepare(2)) << stage;
    EXPECT_FALSE(still->prepare(2));
    auto paint = [&] {
        QImage img = blank(still->size() * 2);
        img.setDevicePixelRatio(2);
        {
            QPainter p(&img);
            still->paintTo(p, 2);
        }
        return img;
    };
    const int stillHits = still->layerHits();
    const QImage ahead = paint();
    EXPECT_EQ(still->layerHits() - stillHits, 1);
    layers->clear();
    EXPECT_TRUE(ahead == paint());
}

// Plates whose moving parts draw alike (the same wings on another frame or
// level) share one layer at each step; seeded parts (a fairy's specks,
// stars along a name) keep each plate its own. Each row still looks like
// its whole painting.
TEST(FxCachePlates, PlatesWhoseMovingPartsDrawAlikeShareOneLayer) {
    brisomar::testing::Themed ui;
    IonClock clock;
    auto layers = std::make_shared<FxCache>();
    auto *scope = new stelvane::view::Scope<CosmeticsKit>(CosmeticsKit{&clock, layers});
    auto *host = new QWidget;
    scope->setContent(host);
    std::vector<NameTag *> tags;
    for (const auto &[name, id] : {std::pair{"annabel", galaxyId(4, GalaxyWings::prismatic, GalaxyFrame::filigree)},
                                   std::pair{"bob", galaxyId(4, GalaxyWings::prismatic, GalaxyFrame::stelvane)},
                                   std::pair{"cyrus", galaxyId(5, GalaxyWings::prismatic, GalaxyFrame::filigree)},
                                   std::pair{"dee", galaxyId(4, GalaxyWings::moonfae, GalaxyFrame::filigree)},
                                   std::pair{"evelyn", galaxyId(4, GalaxyWings::moonfae, GalaxyFrame::stelvane)}}) {
        tags.push_back(new NameTag(QString::fromLatin1(name), id, fxText(), host));
        tags.back()->resize(tags.back()->sizeHint());
    }
    ui.add(scope);
    ui.show();
    auto step = [&](int n) {
        clock.tick(1'000'000 + n * 33'334);
        QImage target = blank({400, 100});
        QPainter p(&target);
        for (NameTag *t : tags)
            t->paintTo(p, 1);
    };
    step(1);
    const int records = layers->records();
    step(2);
    // One layer for the three holographic wings, one for each fairy's (its
    // specks over the fairy wings both draw from one shared picture), and
    // the stars in front of level 5.
    EXPECT_EQ(layers->records() - records, 1 + 2 + 1 + 1);
    for (NameTag *t : tags)
        EXPECT_EQ(layeredPixelsOff(*t), 0) << t->plateId().toStdString();
}

TEST(FxCachePlates, OneFrameShownInManyRowsIsPaintedOncePerStep) {
    brisomar::testing::Themed ui;
    IonClock clock;
    auto layers = std::make_shared<FxCache>();
    auto *scope = new stelvane::view::Scope<CosmeticsKit>(CosmeticsKit{&clock, layers});
    auto *host = new QWidget;
    scope->setContent(host);
    std::vector<LotusDecoration *> faces;
    for (int i = 0; i < 6; ++i)
        faces.push_back(new LotusDecoration(QStringLiteral("lotus-5-moonfae"), 36, false, host));
    faces.push_back(new LotusDecoration(QStringLiteral("lotus-5-moonfae"), 48, false, host));
    ui.add(scope);
    ui.show();
    const int records = layers->records(), hits = layers->hits();
    for (int step = 0; step < 3; ++step) {
        // Frames an hour in: the clock's own ticker, running while the faces
        // show, never reached them.
        clock.tick(3'600'000'000LL + qint64(step) * 33'334);
        QImage target = blank({200, 200});
        QPainter p(&target);
        for (LotusDecoration *f : faces)
            f->paintTo(p, 1);
    }
    // Two sizes, three steps; each size's still part, made when first
    // shown, serves every step.
    EXPECT_EQ(layers->records() - records, 2 * 3);
    EXPECT_EQ(layers->hits() - hits, 5 * 3 + 2 * 3);
}

// A chat message with its sender on a moving galaxy plate.
class PlatedMessage : public QWidget {
public:
    QPointer<NameTag> tag;
    void showSender(const QString &name) {
        if (tag && tag->name() == name)
            return;
        delete tag;
        tag = new NameTag(name, galaxyId(4, GalaxyWings::prismatic, GalaxyFrame::filigree), fxText(), this);
        tag->setGeometry(QRect(QPoint(8, 4), tag->sizeHint()));
        tag->show();
    }
};

// In a chat's list the older messages built above the view make their
// senders' still layers ahead; scrolled in, a message records only its
// moving parts. Messages far up are not made ahead.
TEST(FxCachePlates, OlderMessagesAboveTheChatMakeTheirStillLayersAhead) {
    brisomar::testing::Themed ui;
    IonClock clock;
    auto layers = std::make_shared<FxCache>();
    auto *scope = new stelvane::view::Scope<CosmeticsKit>(CosmeticsKit{&clock, layers, {}});
    auto *list = new stelvane::view::ChatListView;
    scope->setContent(list);
    ui.add(scope);
    ui.window.resize(420, 420);
    stelvane::view::ChatListOptions o;
    o.chatKey = QStringLiteral("plated");
    o.count = 60;
    o.rowKey = [](int i) { return QVariant(i); };
    o.item = [](int i) {
        return stelvane::view::widget<PlatedMessage>(QStringLiteral("m-%1").arg(i), [i](PlatedMessage &m) {
                   m.showSender(QStringLiteral("sender %1").arg(i));
               })
            .fixedHeight(48);
    };
    list->setOptions(o);
    ui.show();
    clock.tick(1'000'000);
    list->viewport()->grab();
    stelvane::view::pumpFrames();
    const QRectF view(list->viewport()->rect());
    std::vector<int> above;
    for (int i = 0; i < o.count; ++i)
        if (const auto r = list->rowRect(i); r && r->bottom() <= view.top())
            above.push_back(i);
    ASSERT_GE(above.size(), 2u);
    // The body with the name in three stages, and a hub in front for some.
    EXPECT_GE(list->readyAheadSteps(), 3 * int(above.size()));
    EXPECT_LE(list->readyAheadSteps(), 4 * int(above.size()));

    // The clock's own ticker may have run meanwhile: the rows in sight are
    // painted at one step, and the next row scrolls in at the same step.
    clock.tick(1'000'000);
    list->viewport()->grab();
    const int records = layers->records(), hits = layers->hits();
    const int next = above.front();
    list->scrollBy(-list->rowRect(next)->top());
    ASSERT_TRUE(list->rowRect(next)->intersects(view));
    list->viewport()->grab();
    // Its wings are those of the rows in sight (names as wide), at this step.
    EXPECT_EQ(layers->records(), records);
    EXPECT_GT(layers->hits(), hits);
    // At the next step, alone, it records only what moves.
    clock.tick(1'033'334);
    const int beforeStep = layers->records(), hitsBefore = layers->hits();
    QImage step = blank(QSize(420, 48));
    {
        QPainter p(&step);
        static_cast<PlatedMessage *>(list->rowWidget(next))->tag->paintTo(p, 1);
    }
    const int moving = layers->records() - beforeStep;
    EXPECT_GT(moving, 0);
    EXPECT_GT(layers->hits(), hitsBefore);

    // Just built at the far end, before a frame: nothing made for it yet.
    list->jumpTo(list->maxPixels());
    auto *oldest = static_cast<PlatedMessage *>(list->rowWidget(o.count - 1));
    ASSERT_TRUE(oldest);
    EXPECT_TRUE(oldest->tag->prepare(1));
}

} // namespace
} // namespace quorvel::plates

