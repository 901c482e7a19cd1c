#include "quorvel_screens/me/plates/avatar_frames.h"
#include "quorvel_screens/me/plates/frame_views.h"
#include "quorvel_screens/me/plates/fx_cache.h"
#include "quorvel_screens/me/plates/name_tag.h"
#include "quorvel_screens/me/plates/signature.h"

#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_view/scope.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace quorvel::plates {
namespace {

using Op = RecordingCanvas::Op;

std::vector<Op> framePass(const AvatarFrame &f, bool behind, std::optional<double> t = std::nullopt, double box = 144) {
    RecordingCanvas rec;
    paintAvatarFrame(rec, QSizeF(box, box), f, behind, t);
    return rec.drawOps();
}

std::vector<Op> cardPass(const ProfileFrame &f, bool behind, QSizeF card = {300, 200}) {
    RecordingCanvas rec;
    paintCardFrame(rec, card, f, behind, std::nullopt);
    return rec.drawOps();
}

bool sameOps(const std::vector<Op> &a, const std::vector<Op> &b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].path != b[i].path || a[i].brush != b[i].brush || a[i].sigma != b[i].sigma)
            return false;
    return true;
}

TEST(FrameRecords, CanonicalIdsAreMadeOnceAndOddIdsFallBackToLevelFivePrismatic) {
    struct Case {
        const char *worn, *canonical;
        bool moonfae;
    };
    for (const Case &c : {Case{"lotus-3-moonfae", "lotus-3-moonfae", true}, Case{"lotus-9-moonfae", "lotus-5-prismatic", false},
                          Case{"Lotus-3-moonfae", "lotus-5-prismatic", false}, Case{"", "lotus-5-prismatic", false}}) {
        const FrameRef f = lotusFrameOf(QString::fromLatin1(c.worn));
        EXPECT_EQ(f->id, c.canonical) << c.worn;
        EXPECT_EQ(f->moonfae, c.moonfae) << c.worn;
        EXPECT_EQ(f.get(), lotusFrameOf(QString::fromLatin1(c.canonical)).get()) << c.worn;
    }
    EXPECT_EQ(lotusFrame(0, true)->id, "lotus-1-moonfae");
    EXPECT_EQ(starSpineOf(QStringLiteral("star-spine-2-moonfae"))->id, "star-spine-2-moonfae");
    EXPECT_EQ(starSpineOf(QStringLiteral("star-spine-6-moonfae")).get(), starSpine(5, false).get());
    EXPECT_TRUE(isOrbitFrame(QStringLiteral("orbit")));
    EXPECT_FALSE(isOrbitFrame(QStringLiteral("orbit-0-moonfae")));
    EXPECT_EQ(orbitFrameOf(QStringLiteral("orbit"))->id, "orbit-5-prismatic");
    // A frame and a plate of one id are different records.
    EXPECT_EQ(orbitPlateOf(QStringLiteral("orbit-4-moonfae"))->id, orbitFrameOf(QStringLiteral("orbit-4-moonfae"))->id);
    EXPECT_TRUE(orbitPlateOf(QStringLiteral("orbit-4-moonfae"))->moonfae);
}

TEST(LotusFrame, LevelsAddPartsAndWingsStayBehind) {
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(framePass(*lotusFrame(n, true), true).empty(), n < 4) << n;
    // Level 4 adds nothing in front of level 3; level 2 a rail; level 1 is
    // the arc's panel and the nebula alone.
    const auto front = [](int n) { return framePass(*lotusFrame(n, false), false).size(); };
    EXPECT_EQ(front(4), front(3));
    EXPECT_GT(front(2), front(1));
    EXPECT_GT(front(5), front(4));
    const auto one = framePass(*lotusFrame(1, false), false);
    // Shadow, outline, galaxy, gloss, foot, catch light, nebula.
    ASSERT_EQ(one.size(), 7u);
    EXPECT_EQ(one[0].sigma, 0.05 * 50.625);
    EXPECT_EQ(one[2].brush.style(), Qt::RadialGradientPattern);
    EXPECT_EQ(one[6].brush.style(), Qt::ConicalGradientPattern);
    // The arc lies under the picture: 30° to 150°, 0.99r to 1.13r.
    const QRectF arc = one[2].path.boundingRect();
    EXPECT_GT(arc.top(), 72 + 0.99 * 50.625 * std::sin(30 * M_PI / 180) - 0.5);
    EXPECT_NEAR(arc.bottom(), 72 + 1.13 * 50.625, 0.5);
}

TEST(LotusFrame, StillScatterIsFixedPerIdAndAnimatedStarsTwinkle) {
    const FrameRef a = lotusFrame(5, true), b = lotusFrame(5, false);
    EXPECT_TRUE(sameOps(framePass(*a, false), framePass(*a, false)));
    EXPECT_FALSE(sameOps(framePass(*a, false), framePass(*b, false)));
    // Still: star halos at alpha 0.6, speck halos at 0.55, blurred.
    int stars = 0, specks = 0;
    for (const Op &op : framePass(*a, false)) {
        if (op.kind != Op::FillOp || op.sigma <= 0 || op.brush.style() != Qt::SolidPattern)
            continue;
        const double alpha = op.brush.color().alphaF();
        stars += std::abs(alpha - 0.6) < 0.005;
        specks += std::abs(alpha - 0.55) < 0.005;
    }
    EXPECT_EQ(stars, 7);
    EXPECT_EQ(specks, 10);
    // Moving, two moments differ; one moment is one picture.
    EXPECT_TRUE(sameOps(framePass(*a, false, 2.5), framePass(*a, false, 2.5)));
    EXPECT_FALSE(sameOps(framePass(*a, false, 2.5), framePass(*a, false, 3.5)));
}

TEST(FrameKit, ThinStrokesKeepTheirFloorsOnTinyPictures) {
    // A 6-pixel picture: r = 3.
    // (The orb's own outline has its floor at 0.8; prismatic frames wear hubs.)
    for (const FrameRef &f : {lotusFrame(5, false), orbitFrameOf(QStringLiteral("orbit-5-prismatic"))}) {
        for (bool behind : {false, true}) {
            for (const Op &op : framePass(*f, behind, std::nullopt, 6 * kFrameBoxRatio)) {
                if (op.kind != Op::StrokeOp || op.brush.style() != Qt::SolidPattern)
                    continue;
                const QRgb c = op.brush.color().rgba();
                if (c == kOutlineInk) {
                    EXPECT_GE(op.width, 1.1) << f->id.toStdString();
                }
                if (c == kCatchLight) {
                    EXPECT_GE(op.width, 0.8) << f->id.toStdString();
                }
                if (c == 0x8C000000u) {
                    EXPECT_GE(op.width, 0.7) << f->id.toStdString();
                }
            }
        }
    }
}

TEST(OrbitFrame, StillPlanetSitsAtTheRightEndInFront) {
    const FrameRef f = orbitFrameOf(QStringLiteral("orbit-4-prismatic"));
    const double r = 50.625;
    const QPointF C(72, 72);
    const double T = -16 * M_PI / 180;
    const QPointF planet = C + QPointF(1.42 * r * std::cos(T), 1.42 * r * std::sin(T));
    auto hubNear = [&](const std::vector<Op> &ops) {
        for (const Op &op : ops)
            if (op.kind == Op::FillOp && QLineF(op.path.boundingRect().center(), planet).length() < 1 &&
                op.path.boundingRect().width() > 0.3 * 0.18 * r)
                return true;
        return false;
    };
    EXPECT_TRUE(hubNear(framePass(*f, false)));
    EXPECT_FALSE(hubNear(framePass(*f, true)));
    // Both halves of the orbit are drawn, one in each pass.
    EXPECT_FALSE(framePass(*f, true).empty());
    EXPECT_TRUE(framePass(*orbitFrameOf(QStringLiteral("orbit-3-prismatic")), true).empty());
    // At 5 s the planet is half a turn on, behind the picture.
    EXPECT_FALSE(hubNear(framePass(*f, false, 5.0)));
}

TEST(StarSpine, DrawsOnlyInFrontWithTheTopCutOrFlat) {
    for (int n = 1; n <= 5; ++n)
        EXPECT_TRUE(cardPass(*starSpine(n, n % 2 == 0), true).empty()) << n;
    const QRectF card(0, 0, 300, 200);
    const double r = 96;
    const auto [cut, cutLine] = starSpineShape(card, std::nullopt, r);
    EXPECT_EQ(cut.elementAt(0), QPointF(-0.02 * r, -0.08 * r));
    EXPECT_NEAR(cut.elementAt(1).x, -0.18 * r, 1e-9);
    EXPECT_NEAR(cut.elementAt(1).y, -0.08 * r + 0.16 * r, 1e-9); // 45°
    const auto [flat, flatLine] = starSpineShape(card, 3.0, r);
    EXPECT_EQ(flat.elementAt(0).y, 3.0);
    EXPECT_EQ(flat.elementAt(1).y, 3.0);
    EXPECT_EQ(flatLine.elementAt(0), QPointF(-0.18 * r, 3.0)); // never along the card's edge
    EXPECT_NEAR(flat.boundingRect().bottom(), 0.67 * 200, 1e-9);
}

TEST(StarSpine, WideCardsKeepRAndTheCornerCapped) {
    // The level 2 band starts 0.02r outside the card and is 0.06r wide; r
    // stays at 0.32 × 420 past 420 pixels.
    struct Case {
        double width, r;
    };
    for (const Case c : {Case{300, 96}, Case{1000, 134.4}}) {
        const auto ops = cardPass(*starSpine(2, false), false, {c.width, 400});
        ASSERT_FALSE(ops.empty());
        const QRectF band = ops[2].path.boundingRect(); // shadow, outline, galaxy
        EXPECT_NEAR(band.left(), -0.08 * c.r, 1e-6) << c.width;
        EXPECT_NEAR(band.right(), c.width + 0.08 * c.r, 1e-6) << c.width;
    }
    CardKit kit(*std::make_unique<RecordingCanvas>(), QRectF(0, 0, 1000, 400), std::nullopt, false, 134.4,
                std::min(0.07 * 1000, 22.0), *starSpine(1, false));
    EXPECT_DOUBLE_EQ(kit.corner, 22);
    // A region too thin for its stars gives fewer than asked.
    const QPainterPath thin = kit.edge2(0.02, 0.021);
    EXPECT_FALSE(thin.contains(QPointF(500, 200)));
    EXPECT_LT(kit.scatter(18, 1, [&](QPointF p) { return thin.contains(p); }, thin.boundingRect()).size(), 18);
}

TEST(OrbitTag, GeometryAndLevelsOfThePlate) {
    const double H = 21; // font size 14
    const OrbitTagGeometry low = orbitTagGeometry(QStringLiteral("orbit-2-moonfae"), 14);
    const OrbitTagGeometry high = orbitTagGeometry(QStringLiteral("orbit-3-moonfae"), 14);
    EXPECT_DOUBLE_EQ(low.height, H);
    EXPECT_NEAR(low.leftRoom, 0.93 * H, 1e-9);
    EXPECT_NEAR(low.rightRoom, 0.93 * H, 1e-9);
    EXPECT_NEAR(high.rightRoom, 1.13 * H, 1e-9);
    EXPECT_NEAR(high.leftRoom, 0.93 * H, 1e-9);
    EXPECT_NEAR(low.inset, 0.18 * H, 1e-9);
    // A name row makes that much room left of the name.
    EXPECT_NEAR(NameTag::leftRoomOf(QStringLiteral("orbit-2-moonfae"), 14), 0.18 * H, 1e-9);
    // Each level adds to the plate in front; only the orbit draws behind.
    auto pass = [&](int n, bool behind) {
        RecordingCanvas rec;
        const QString id = QStringLiteral("orbit-%1-prismatic").arg(n);
        paintOrbitPlate(rec, QSizeF(200, 44), *orbitPlateOf(id), orbitTagGeometry(id, 14), behind, std::nullopt);
        return rec.drawOps();
    };
    size_t last = 0;
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(pass(n, true).empty(), n < 4) << n;
        EXPECT_GT(pass(n, false).size(), last) << n;
        last = pass(n, false).size();
    }
}

// The ten stars of a level 5 tag stand in the ring around its plate and
// within the tag's own box, where a name row shows them whole.
TEST(OrbitTag, TheStarsOfTheTopLevelStayWithinTheTagsBox) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    for (const QString &name : {QStringLiteral("ann"), QStringLiteral("a much longer name")}) {
        SCOPED_TRACE(name.toStdString());
        NameTag four(name, QStringLiteral("orbit-4-prismatic"), NameTextStyle::of(font));
        NameTag five(name, QStringLiteral("orbit-5-prismatic"), NameTextStyle::of(font));
        four.resize(four.sizeHint());
        five.resize(five.sizeHint());
        ASSERT_EQ(four.size(), five.size());
        RecordingCanvas low, top;
        four.render(low, QSizeF(four.size()));
        five.render(top, QSizeF(five.size()));
        const auto below = low.drawOps(), all = top.drawOps();
        // The stars come after the plate's other parts, before the name's two layers.
        ASSERT_EQ(all.size(), below.size() + 20) << "two fills a star, ten stars";
        const QRectF box(QPointF(0, 0), QSizeF(five.size()));
        const QRectF inside = box.adjusted(-0.5, -0.5, 0.5, 0.5);
        for (size_t k = below.size() - 2; k < all.size() - 2; ++k) {
            const QRectF star = all[k].path.boundingRect();
            EXPECT_TRUE(inside.contains(star)) << k << ": " << star.x() << "," << star.y() << " " << star.width() << "x"
                                          << star.height() << " in " << box.width() << "x" << box.height();
        }
    }
}

// The orbit of levels 4 and 5 reaches past the plate's ends: the tag
// makes room for its ends, glow and all, and a name row shows it whole.
TEST(OrbitTag, TheOrbitsEndsStayWithinTheTagsBox) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    const double r = 1.48 * 21;
    for (const QString &plate : {QStringLiteral("orbit-4-prismatic"), QStringLiteral("orbit-5-moonfae")})
        for (const QString &name : {QStringLiteral("ann"), QStringLiteral("a much longer name than most")}) {
            SCOPED_TRACE((plate + u' ' + name).toStdString());
            NameTag tag(name, plate, NameTextStyle::of(font));
            tag.resize(tag.sizeHint());
            RecordingCanvas rec;
            tag.render(rec, QSizeF(tag.size()));
            const QRectF box(QPointF(0, 0), QSizeF(tag.size()));
            int glows = 0;
            for (const Op &op : rec.drawOps()) {
                if (op.kind != Op::StrokeOp || std::abs(op.width - 0.07 * r) > 1e-6)
                    continue;
                ++glows;
                const double spread = op.width / 2 + op.sigma;
                const QRectF drawn = op.path.boundingRect().adjusted(-spread, -spread, spread, spread);
                EXPECT_TRUE(box.adjusted(-0.5, -0.5, 0.5, 0.5).contains(drawn))
                    << drawn.left() << ".." << drawn.right() << " x " << drawn.top() << ".." << drawn.bottom() << " in "
                    << box.width() << "x" << box.height();
            }
            EXPECT_EQ(glows, 2) << "the orbit's two halves";
        }
}

TEST(OrbitTag, NameTagShowsThePlateAndAnnouncesTheNameAsGiven) {
    QFont unsized(QStringLiteral("DejaVu Sans"));
    NameTag tag(QStringLiteral("ann"), QStringLiteral("orbit-5-moonfae"), NameTextStyle{unsized, std::nullopt, std::nullopt});
    EXPECT_EQ(tag.shown(), NameTag::Shown::orbit);
    EXPECT_EQ(tag.shownText(), "ANN");
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&tag);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->text(QAccessible::Name), "ann");
    EXPECT_TRUE(tag.nameFont().italic());
    EXPECT_EQ(tag.nameFont().weight(), QFont::ExtraBold);
    tag.resize(tag.sizeHint());
    RecordingCanvas rec;
    tag.render(rec, QSizeF(tag.size()));
    const auto ops = rec.drawOps();
    ASSERT_GE(ops.size(), 2u);
    // White name over a dark outline of 0.15 × 14, over the plate.
    EXPECT_EQ(ops.back().brush.color().rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(ops[ops.size() - 2].brush.color().rgba(), 0xB3120A1Eu);
    EXPECT_DOUBLE_EQ(ops[ops.size() - 2].width, 0.15 * 14);
    EXPECT_GT(ops.size(), 20u);
}

TEST(FrameViews, MoveWithTheClockUnlessStillAndKeepTheirPicture) {
    brisomar::testing::Themed ui;
    IonClock clock;
    auto *scope = new stelvane::view::Scope<CosmeticsKit>(CosmeticsKit{&clock});
    auto *host = new QWidget;
    scope->setContent(host);
    auto *moving = new LotusDecoration(QStringLiteral("lotus-5-moonfae"), 64, false, host);
    auto *still = new LotusDecoration(QStringLiteral("lotus-2-moonfae"), 64, true, host);
    ui.add(scope);
    ui.show();
    EXPECT_EQ(moving->width(), LotusDecoration::sideFor(64));
    EXPECT_TRUE(moving->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(moving->animating());
    EXPECT_FALSE(still->animating());
    EXPECT_EQ(clock.users(), 1);
    QImage a(still->size(), QImage::Format_ARGB32_Premultiplied);
    still->render(&a);
    const int hits = still->layerHits();
    still->render(&a);
    EXPECT_EQ(still->layerHits(), hits + 1);
    moving->hide();
    EXPECT_EQ(clock.users(), 0);
}

// How far left of and above its card a layer paints (its painted pixels'
// bounds, the card at `cardAt` in it); none when it paints nothing.
std::optional<QPoint> paintedReach(QWidget *layer, QPoint cardAt) {
    QImage shot(layer->size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    layer->render(&shot);
    std::optional<QPoint> most;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qAlpha(shot.pixel(x, y)) > 24)
                most = QPoint(std::max(most ? most->x() : 0, cardAt.x() - x), std::max(most ? most->y() : 0, cardAt.y() - y));
    return most;
}

// A Star Spine frame is its card grown by 0.4 × min(width, 420). A framed
// card's holder leaves less room about it than the wing takes, so the frame
// stands in the nearest ancestor that holds it whole, over the holder and
// under what the ancestor keeps over it, and follows its card.
TEST(FrameViews, ACardFrameStandsWholeInTheNearestAncestorThatHoldsItAndFollowsItsCard) {
    brisomar::testing::Themed ui;
    IonClock clock;
    auto *scope = new stelvane::view::Scope<CosmeticsKit>(CosmeticsKit{&clock});
    auto *host = new QWidget;
    host->setMinimumSize(1000, 600);
    scope->setContent(host);
    auto *holder = new QWidget(host);
    holder->setGeometry(200, 200, 340, 140);
    auto *card = new QWidget(holder);
    card->setGeometry(20, 20, 300, 100);
    auto *behind = new CodedCardFrame(QStringLiteral("star-spine-5-prismatic"), true, card);
    QPointer<CodedCardFrame> front = new CodedCardFrame(QStringLiteral("star-spine-5-prismatic"), false, card);
    auto *over = new QWidget(host);
    ui.add(scope);
    ui.show();
    EXPECT_EQ(front->parentWidget(), host);
    EXPECT_EQ(behind->parentWidget(), host);
    EXPECT_EQ(front->geometry(), QRect(220 - 120, 220 - 120, 540, 340));
    const QObjectList &order = host->children();
    EXPECT_LT(order.indexOf(behind), order.indexOf(holder));
    EXPECT_LT(order.indexOf(holder), order.indexOf(front));
    EXPECT_LT(order.indexOf(front), order.indexOf(over));
    // The wing reaches past the card's top left corner further than the holder's room.
    const std::optional<QPoint> reach = paintedReach(front, QPoint(120, 120));
    ASSERT_TRUE(reach);
    EXPECT_GE(reach->x(), int(0.27 * 300));
    EXPECT_GE(reach->y(), int(0.27 * 300));
    EXPECT_TRUE(front->animating());

    // Moved and grown with its card.
    holder->move(300, 250);
    EXPECT_EQ(front->geometry(), QRect(320 - 120, 270 - 120, 540, 340));
    holder->move(200, 200);
    card->resize(600, 100);
    EXPECT_EQ(front->geometry(), QRect(220 - 168, 220 - 168, 600 + 336, 100 + 336));
    // A holder with room enough keeps it.
    holder->setGeometry(0, 0, 1000, 600);
    card->setGeometry(200, 200, 300, 100);
    EXPECT_EQ(front->parentWidget(), holder);
    EXPECT_EQ(front->geometry(), QRect(200 - 120, 200 - 120, 540, 340));
    // Where no ancestor holds it, it stays under the scope it reads its clock
    // from, cut at the scope's content.
    holder->setGeometry(0, 0, 340, 140);
    card->setGeometry(5, 5, 300, 100);
    EXPECT_EQ(front->parentWidget(), host);
    EXPECT_TRUE(host->rect().contains(front->geometry()));
    EXPECT_TRUE(front->animating());

    // No frame without its card: hidden with it, gone with it.
    holder->hide();
    EXPECT_FALSE(paintedReach(front, QPoint(5, 5)));
    EXPECT_FALSE(front->animating());
    holder->show();
    EXPECT_TRUE(paintedReach(front, QPoint(5, 5)));
    EXPECT_TRUE(front->animating());
    delete holder;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(front);
    EXPECT_EQ(clock.users(), 0);
}

// A moving Lotus frame keeps what stands still in front (arc, rail, hub or
// orb) as one picture under its stars: through the layer cache it paints
// as when drawn directly, to a level of rounding, and the still picture is
// made once for every step.
TEST(FrameViews, AMovingLotusKeepsItsStillPartsAsOnePicture) {
    for (const char *id : {"lotus-5-moonfae", "lotus-4-prismatic", "lotus-3-moonfae"}) {
        const LotusDecoration face(QString::fromLatin1(id), 36, false);
        FxCache cache;
        auto paint = [&](double t, bool cached) {
            QImage img(face.size() * 2, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            const FxCache::Draw draw = [&](Canvas &c, QSizeF) { face.paintPass(c, t); };
            if (cached) {
                img.setDevicePixelRatio(2);
                QPainter p(&img);
                cache.paint(p, QSizeF(face.size()), {}, draw, {QStringLiteral("frame"), QString::fromLatin1(id)}, qint64(t * 30), 2);
            } else {
                QPainter p(&img);
                p.setRenderHint(QPainter::Antialiasing);
                p.scale(2, 2);
                PainterCanvas canvas(p, 2);
                draw(canvas, QSizeF(face.size()));
            }
            return img;
        };
        for (double t : {0.5, 2.5, 7.1}) {
            const QImage kept = paint(t, true), direct = paint(t, false);
            int most = 0;
            for (int y = 0; y < kept.height(); ++y)
                for (int x = 0; x < kept.width(); ++x) {
                    const QRgb u = kept.pixel(x, y), v = direct.pixel(x, y);
                    most = std::max({most, std::abs(qRed(u) - qRed(v)), std::abs(qGreen(u) - qGreen(v)),
                                     std::abs(qBlue(u) - qBlue(v)), std::abs(qAlpha(u) - qAlpha(v))});
                }
            EXPECT_LE(most, 1) << id << " at " << t;
        }
        // Three steps: each frame picture, and the still part once.
        EXPECT_EQ(cache.records(), 3 + 1) << id;
    }
}

TEST(FrameViews, ReducedMotionShowsOneStillPicture) {
    {
        brisomar::testing::Themed ui;
        ui.view.reducedMotion = true;
        IonClock clock;
        auto *scope = new stelvane::view::Scope<CosmeticsKit>(CosmeticsKit{&clock});
        auto *host = new QWidget;
        scope->setContent(host);
        auto *lotus = new LotusDecoration(QStringLiteral("lotus-5-moonfae"), 64, false, host);
        ui.add(scope);
        ui.show();
        EXPECT_FALSE(lotus->animating());
        EXPECT_EQ(clock.users(), 0);
        // Whatever the clock says, the picture is the same one.
        QImage a(lotus->size(), QImage::Format_ARGB32_Premultiplied), b = a;
        a.fill(Qt::transparent);
        b.fill(Qt::transparent);
        lotus->render(&a);
        clock.attach();
        clock.tick(4'200'000);
        lotus->render(&b);
        EXPECT_EQ(a, b);
        clock.detach();
    }
}

} // namespace
} // namespace quorvel::plates
