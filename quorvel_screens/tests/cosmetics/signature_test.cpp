#include "quorvel_screens/me/plates/fx_cache.h"
#include "quorvel_screens/me/plates/inline_plate.h"
#include "quorvel_screens/me/plates/outlines.h"
#include "quorvel_screens/me/plates/signature.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace quorvel::plates {
namespace {

InlinePainter sigPainter(const StyleRef &s) {
    InlinePainter::Fields f;
    f.style = s;
    f.geometry = inlinePlateGeometry(*s, 14);
    f.ink = Qt::white;
    return InlinePainter(std::move(f));
}

TEST(SignaturePlates, GeometryByMemberAndTier) {
    struct Case {
        std::optional<int> sig;
        int tier;
        SigGeometry g;
    };
    for (const Case &c : {Case{int(PlateSig::herald), 0, {1.4, 2.2, 2.5}}, Case{int(PlateSig::wings), 0, {1.0, 1.42, 1.52}},
                          Case{40, 0, {1.0, 1.42, 1.52}}, Case{int(PlateSig::holo), 1, {0.1, 0.1, 0.92}},
                          Case{int(PlateSig::holo), 3, {0.35, 0.8, 0.92}}, Case{int(PlateSig::chevrons), 5, {1.85, 2.3, 2.42}}}) {
        const SigGeometry g = sigGeometry(c.sig, c.tier);
        EXPECT_DOUBLE_EQ(g.bodyLeft, c.g.bodyLeft);
        EXPECT_DOUBLE_EQ(g.span, c.g.span);
        EXPECT_DOUBLE_EQ(g.room, c.g.room);
    }
    // The inline plate makes room for it.
    const auto g = inlinePlateGeometry(*galaxyNameplate(5, GalaxyWings::moonfae, GalaxyFrame::filigree), 14);
    EXPECT_NEAR(g.leftRoom, 2.3 * 21, 1e-9);
    EXPECT_NEAR(g.textLeft, 2.42 * 21, 1e-9);
    EXPECT_DOUBLE_EQ(g.capWidth, 0);
}

TEST(SignaturePlates, TiersChooseOutlineAndRails) {
    auto firstOf = [](int tier) {
        const StyleRef s = galaxyNameplate(tier, GalaxyWings::prismatic, GalaxyFrame::stelvane);
        RecordingCanvas rec;
        sigPainter(s).paint(rec, QSizeF(200, 40));
        return rec.drawOps();
    };
    // Tier 1: the body's shadow first, on the plain closed outline from 0.1h.
    const auto one = firstOf(1);
    EXPECT_NEAR(one.front().path.boundingRect().left(), 0.1 * 21, 1e-6);
    const QPainterPath closed = bodyOutline(PlateBody::blade, QRectF(QPointF(2.1, 9.5), QPointF(200, 30.5)), true);
    EXPECT_EQ(one[1].path, closed);
    // Tier 2 adds the rails at the root 0.22h: chrome quads past the body's edge.
    const auto two = firstOf(2);
    EXPECT_GT(two.size(), one.size());
    bool rail = false;
    for (const auto &op : two)
        if (op.path.boundingRect().left() >= 0.22 * 21 - 1e-6 && op.path.boundingRect().top() < 9.5 &&
            op.path.boundingRect().width() < 0.36 * 21 + 0.8 * 21)
            rail = true;
    EXPECT_TRUE(rail);
    // Tier 4: the wings behind first, then the body from 1.85h (its shadow
    // is the first fill blurred by 0.08h).
    const auto four = firstOf(4);
    auto body = std::find_if(four.begin(), four.end(), [](const auto &op) { return std::abs(op.sigma - 0.08 * 21) < 1e-9; });
    ASSERT_NE(body, four.end());
    EXPECT_GT(body - four.begin(), 5);
    EXPECT_NEAR(body->path.boundingRect().left(), 1.85 * 21, 1e-6);
}

TEST(SignatureHelpers, FloorsAndClips) {
    NameplateStyle s;
    s.accent = Qt::red;
    RecordingCanvas rec;
    Sig small{rec, s, 10, 5, 0, QRectF(0, 0, 50, 10)};
    small.part(circle({5, 5}, 3), QBrush(Qt::blue));
    EXPECT_DOUBLE_EQ(rec.drawOps()[0].width, 1.1);
    rec.clear();
    Sig tall{rec, s, 30, 15, 0, QRectF(0, 0, 50, 30)};
    tall.part(circle({5, 5}, 3), QBrush(Qt::blue));
    EXPECT_NEAR(rec.drawOps()[0].width, 2.1, 1e-12);
    // catchLight over a rectangle 10 high lights its top 4 only.
    rec.clear();
    small.catchLight(circle({5, 5}, 5), QRectF(0, 0, 10, 10));
    ASSERT_EQ(rec.ops()[0].kind, RecordingCanvas::Op::ClipOp);
    EXPECT_NEAR(rec.ops()[0].path.boundingRect().bottom(), 4, 1e-12);
    // The root falls back to 2h.
    EXPECT_EQ(small.root(), QPointF(20, 5));
    // Still specks: the same for the same id and seed, at 0.55.
    RecordingCanvas a, b;
    Sig sa{a, s, 10, 5, 0, QRectF(0, 0, 50, 10)}, sb{b, s, 10, 5, 0, QRectF(0, 0, 50, 10)};
    sa.specks(QRectF(0, 0, 50, 10), 5, 7);
    sb.specks(QRectF(0, 0, 50, 10), 5, 7);
    ASSERT_EQ(a.draws(), 10);
    EXPECT_EQ(a.drawOps()[4].path, b.drawOps()[4].path);
    EXPECT_NEAR(a.drawOps()[0].brush.color().alphaF(), 0.55, 0.01);
}

TEST(SignatureTrims, OpenStartAndFloors) {
    NameplateStyle s;
    s.accent = Qt::red;
    s.trim = PlateTrim::filigree;
    RecordingCanvas rec;
    // Galaxy tiers: body start 0.1h and span 0.1h give X = 0.2h; span 2.3h gives 2.36h.
    EXPECT_NEAR((Sig{rec, s, 10, 5, 1, QRectF(1, 0, 80, 10)}.openStart()), 2, 1e-12);
    EXPECT_NEAR((Sig{rec, s, 10, 5, 23, QRectF(18.5, 0, 80, 10)}.openStart()), 23.6, 1e-12);
    Sig small{rec, s, 10, 5, 1, QRectF(1, 0, 80, 10)};
    small.laterFrame(roundRect(QRectF(1, 0, 80, 10), 2));
    const auto ops = rec.drawOps();
    ASSERT_GE(ops.size(), 2u);
    EXPECT_DOUBLE_EQ(ops[0].width, 1.6); // the dark stroke under the metal
    EXPECT_DOUBLE_EQ(ops[1].width, 0.8);
    // Other trims draw no frame.
    for (PlateTrim t : {PlateTrim::full, PlateTrim::line, PlateTrim::segments, PlateTrim::bare}) {
        s.trim = t;
        RecordingCanvas none;
        Sig{none, s, 10, 5, 1, QRectF(1, 0, 80, 10)}.laterFrame(roundRect(QRectF(1, 0, 80, 10), 2));
        EXPECT_EQ(none.draws(), 0);
    }
}

TEST(SignatureWings, AngelBladesSolarAndFeathers) {
    auto drawn = [](PlateSig sig, double h) {
        NameplateStyle s;
        s.accent = Qt::red;
        s.sig = int(sig);
        auto rec = std::make_unique<RecordingCanvas>();
        Sig ctx{*rec, s, h, h, 1.42 * h, QRectF(h, 0, 8 * h, h)};
        ctx.behind();
        ctx.front();
        return rec;
    };
    // Angel: four soft feathers (a glow of 0.06h each), six solid.
    const auto angel = drawn(PlateSig::angel, 10);
    int soft = 0;
    double covertQuill = 0;
    for (const auto &op : angel->drawOps()) {
        soft += op.kind == RecordingCanvas::Op::FillOp && std::abs(op.sigma - 0.6) < 1e-9;
        if (op.kind == RecordingCanvas::Op::StrokeOp && op.cap == Qt::RoundCap)
            covertQuill = op.width;
    }
    EXPECT_EQ(soft, 4);
    EXPECT_DOUBLE_EQ(covertQuill, 0.6); // 0.35 raised to 0.6 on a plate 10 high
    // Every form draws something, and the plain "wings" only in front.
    EXPECT_GT(drawn(PlateSig::blades, 20)->draws(), 30);
    EXPECT_GT(drawn(PlateSig::solar, 20)->draws(), 20);
    NameplateStyle w;
    w.accent = Qt::red;
    w.sig = int(PlateSig::wings);
    RecordingCanvas behindOnly;
    Sig{behindOnly, w, 20, 20, 28.4, QRectF(20, 10, 100, 20)}.behind();
    EXPECT_EQ(behindOnly.draws(), 0);
    EXPECT_GT(drawn(PlateSig::wings, 20)->draws(), 20);
}

TEST(SignatureDiscs, CoronaIsSeededByTheIdAndStaysInItsRing) {
    auto rays = [](const QString &id) {
        NameplateStyle s;
        s.id = id;
        s.accent = Qt::red;
        s.sig = int(PlateSig::eclipse);
        RecordingCanvas rec;
        Sig{rec, s, 20, 20, 24.4, QRectF(16, 10, 100, 20)}.behind();
        return rec.drawOps();
    };
    const auto a = rays(QStringLiteral("one")), b = rays(QStringLiteral("one")), c = rays(QStringLiteral("two"));
    ASSERT_EQ(a.size(), 15u); // the glow and 14 rays
    EXPECT_EQ(a[5].path, b[5].path);
    EXPECT_NE(a[5].path, c[5].path);
    const QPointF E(0.72 * 20, 20);
    for (size_t i = 1; i < a.size(); ++i)
        for (int k = 0; k < a[i].path.elementCount(); ++k) {
            const auto el = a[i].path.elementAt(k);
            const double d = std::hypot(el.x - E.x(), el.y - E.y());
            EXPECT_GE(d, 0.396 * 20 - 1e-9);
            EXPECT_LE(d, 0.7128 * 20 + 1e-9);
        }
    // Shards draw nothing in front; drum ribs keep their floors on a small plate.
    NameplateStyle sh;
    sh.accent = Qt::red;
    sh.sig = int(PlateSig::shards);
    RecordingCanvas front;
    Sig{front, sh, 10, 5, 11, QRectF(9.5, 0, 80, 10)}.front();
    EXPECT_EQ(front.draws(), 0);
    sh.sig = int(PlateSig::drum);
    RecordingCanvas drum;
    Sig{drum, sh, 10, 5, 10.2, QRectF(7, 0, 80, 10)}.front();
    bool ribs = false;
    for (const auto &op : drum.drawOps())
        ribs |= op.kind == RecordingCanvas::Op::StrokeOp && op.width == 0.6 && op.brush.color().rgba() == 0x66000000u;
    EXPECT_TRUE(ribs);
}

TEST(SignatureDiscs, TheShadowDiscsLightSpotIsTheGradientsOwnCentre) {
    NameplateStyle s;
    s.accent = Qt::red;
    s.sig = int(PlateSig::eclipse);
    RecordingCanvas rec;
    Sig{rec, s, 20, 20, 24.4, QRectF(16, 10, 100, 20)}.front();
    const QRadialGradient *g = nullptr;
    for (const auto &op : rec.drawOps())
        if (op.brush.gradient() && op.brush.gradient()->type() == QGradient::RadialGradient)
            g = static_cast<const QRadialGradient *>(op.brush.gradient());
    ASSERT_NE(g, nullptr);
    // E = (0.72h, y0) with h = 20, y0 = 20; the centre moved by (0.14784h, 0.16896h).
    const QPointF moved(14.4 + 2.9568, 20 + 3.3792);
    EXPECT_NEAR(g->center().x(), moved.x(), 1e-9);
    EXPECT_NEAR(g->center().y(), moved.y(), 1e-9);
    EXPECT_NEAR(g->focalPoint().x(), moved.x(), 1e-9);
    EXPECT_NEAR(g->focalPoint().y(), moved.y(), 1e-9);
    EXPECT_NEAR(g->radius(), 0.4224 * 20, 1e-9);
    ASSERT_EQ(g->stops().size(), 2);
    EXPECT_EQ(g->stops()[1].second.rgba(), 0xFF020205u);
}

// The orb's light spot is its gradient's own centre, high and left of the
// ball, not only a focal point inside a gradient centred on the ball.
TEST(SignatureWings, TheOrbsLightSpotIsTheGradientsOwnCentre) {
    const StyleRef fairy = galaxyNameplate(5, GalaxyWings::moonfae, GalaxyFrame::filigree);
    RecordingCanvas rec;
    Sig{rec, *fairy, 20, 20, 46, QRectF(37, 10, 100, 20), std::nullopt, 40.0}.front();
    const QRadialGradient *g = nullptr;
    for (const auto &op : rec.drawOps())
        if (op.brush.gradient() && op.brush.gradient()->type() == QGradient::RadialGradient)
            g = static_cast<const QRadialGradient *>(op.brush.gradient());
    ASSERT_NE(g, nullptr);
    // R = (40, 20) with h = 20; the centre moved by (-0.084h, -0.096h).
    const QPointF moved(40 - 1.68, 20 - 1.92);
    EXPECT_NEAR(g->center().x(), moved.x(), 1e-9);
    EXPECT_NEAR(g->center().y(), moved.y(), 1e-9);
    EXPECT_NEAR(g->focalPoint().x(), moved.x(), 1e-9);
    EXPECT_NEAR(g->focalPoint().y(), moved.y(), 1e-9);
    EXPECT_NEAR(g->radius(), 0.24 * 20, 1e-9);
    ASSERT_EQ(g->stops().size(), 4);
    EXPECT_DOUBLE_EQ(g->stops()[1].first, 0.25);
}

// The herald as drawn: arcs behind the medallion, a row of fading bars in
// its own body, lights on the top rail only, and the hexagon medallion.
TEST(SignatureHerald, ArcsBarsLightsAndMedallionStandWhereTheyShould) {
    NameplateStyle s = *galaxyNameplate(1, GalaxyWings::moonfae, GalaxyFrame::stelvane);
    s.sig = int(PlateSig::herald);
    s.id = QStringLiteral("herald-one");
    const double h = 20, y0 = 20;
    const QRectF R(1.4 * h, 10, 200, 20);
    const QPointF M(1.3 * h, y0);

    RecordingCanvas back;
    Sig{back, s, h, y0, 2.2 * h, R}.behind();
    const auto arcs = back.drawOps();
    ASSERT_EQ(arcs.size(), 12u); // glow, crisp arc and two dot circles, three times
    for (int i = 0; i < 3; ++i) {
        const double f = (0.84 + 0.2 * i) * h, a = 0.88 - 0.16 * i;
        const auto &glow = arcs[4 * i], &crisp = arcs[4 * i + 1], &halo = arcs[4 * i + 2], &dot = arcs[4 * i + 3];
        EXPECT_EQ(glow.kind, RecordingCanvas::Op::StrokeOp);
        EXPECT_NEAR(glow.width, 0.14 * h, 1e-9);
        EXPECT_NEAR(glow.sigma, 0.1 * h, 1e-9);
        EXPECT_NEAR(crisp.width, (0.075 - 0.015 * i) * h, 1e-9);
        EXPECT_EQ(crisp.cap, Qt::RoundCap);
        for (int k = 0; k < crisp.path.elementCount(); k += 3) {
            const auto el = crisp.path.elementAt(k);
            EXPECT_NEAR(std::hypot(el.x - M.x(), el.y - M.y()), f, 0.02 * f) << i;
            EXPECT_LE(el.x, M.x() - f * std::cos(a) + 1e-6) << i; // on the left of M, within the half-angle
        }
        const double phi = i % 2 ? 3.141592653589793 + 0.55 * a : 3.141592653589793 - 0.45 * a;
        const QPointF at = M + f * QPointF(std::cos(phi), std::sin(phi));
        EXPECT_NEAR(halo.path.boundingRect().center().x(), at.x(), 1e-6);
        EXPECT_NEAR(halo.path.boundingRect().center().y(), at.y(), 1e-6);
        EXPECT_NEAR(halo.path.boundingRect().width(), 0.14 * h, 1e-6);
        EXPECT_NEAR(halo.sigma, 0.05 * h, 1e-9);
        EXPECT_NEAR(dot.path.boundingRect().width(), 0.07 * h, 1e-6);
        EXPECT_EQ(dot.brush.color().rgba(), 0xFFFFFFFFu);
    }

    auto bars = [&](const QString &id) {
        NameplateStyle b = s;
        b.id = id;
        RecordingCanvas body;
        Sig{body, b, h, y0, 2.2 * h, R}.heraldBody(roundRect(R, 0.3 * h));
        std::vector<QRectF> out;
        for (const auto &op : body.drawOps())
            if (op.kind == RecordingCanvas::Op::FillOp && std::abs(op.path.boundingRect().width() - 0.042 * h) < 1e-6)
                out.push_back(op.path.boundingRect());
        return out;
    };
    const auto row = bars(QStringLiteral("herald-one"));
    ASSERT_GT(row.size(), 10u);
    EXPECT_NEAR(row.front().left(), R.left() + h, 1e-9);
    EXPECT_LT(row.back().left(), R.right() - 0.3 * h);
    EXPECT_GE(row.back().left() + 0.085 * h, R.right() - 0.3 * h - 1e-9); // the row runs up to its stop
    for (const QRectF &bar : row) {
        EXPECT_NEAR(bar.center().y(), y0, 1e-9);
        EXPECT_LE(bar.height() / 2, 0.36 * h + 1e-9);
    }
    EXPECT_GE(row.front().height() / 2, 0.09 * h - 1e-9);
    const auto again = bars(QStringLiteral("herald-one")), other = bars(QStringLiteral("herald-two"));
    ASSERT_EQ(again.size(), row.size());
    bool same = true, differs = false;
    for (size_t i = 0; i < row.size(); ++i) {
        same &= again[i] == row[i];
        differs |= other[i].height() != row[i].height();
    }
    EXPECT_TRUE(same);
    EXPECT_TRUE(differs);

    RecordingCanvas front;
    Sig{front, s, h, y0, 2.2 * h, R}.front();
    const QColor lit = mix(s.accent, Qt::white, 0.4);
    std::vector<QRectF> lights;
    bool hexagon = false;
    for (const auto &op : front.drawOps()) {
        if (op.kind == RecordingCanvas::Op::FillOp && op.brush.style() == Qt::SolidPattern && op.brush.color() == lit &&
            op.path.elementCount() == 5)
            lights.push_back(op.path.boundingRect());
        const QRectF b = op.path.boundingRect();
        hexagon |= op.path.elementCount() >= 6 && std::abs(b.center().x() - M.x()) < 1e-6 &&
                   std::abs(b.width() - 2 * 0.62 * h) < 1e-6;
    }
    ASSERT_EQ(lights.size(), 3u); // the top rail's only
    const double r = 0.62 * h;
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(lights[j].left(), 1.3 * h + r + (0.12 + 0.1 * j) * h, 1e-9);
        EXPECT_NEAR(lights[j].width(), 0.06 * h, 1e-9);
        EXPECT_NEAR(lights[j].bottom(), R.top() + 0.06 * h, 1e-9);
        EXPECT_NEAR(lights[j].height(), (0.05 + 0.03 * j) * h, 1e-9);
    }
    EXPECT_TRUE(hexagon);
}

TEST(SignatureChrome, EveryOrnamentDraws) {
    for (int sig = 0; sig < 16; ++sig) {
        NameplateStyle s = *galaxyNameplate(1, GalaxyWings::moonfae, GalaxyFrame::stelvane);
        s.sig = sig;
        s.tier = 0;
        RecordingCanvas rec;
        const SigGeometry g = sigGeometry(sig, 0);
        Sig ctx{rec, s, 20, 20, g.span * 20, QRectF(g.bodyLeft * 20, 10, 200, 20)};
        ctx.behind();
        ctx.front();
        EXPECT_GT(rec.draws(), 3) << sig;
    }
    // A sleeve whose symbol is the emblem shows no symbol on its panel.
    NameplateStyle s = *galaxyNameplate(1, GalaxyWings::moonfae, GalaxyFrame::stelvane);
    s.sig = int(PlateSig::sleeve);
    RecordingCanvas pips, emblem;
    Sig{pips, s, 20, 20, 22, QRectF(15, 10, 200, 20)}.front();
    s.symbol = PlateSymbol::emblem;
    Sig{emblem, s, 20, 20, 22, QRectF(15, 10, 200, 20)}.front();
    EXPECT_EQ(pips.draws() - emblem.draws(), 3); // glow, outline, fill of the mark
}

TEST(SignatureWings, LightBandsCrossEveryFiveSecondsAndNeverWhenStill) {
    NameplateStyle s;
    s.accent = Qt::blue;
    auto bands = [&](std::optional<double> t) {
        RecordingCanvas rec;
        Sig sig{rec, s, 10, 5, 0, QRectF(0, 0, 50, 10), t};
        QPainterPath wing;
        wing.addRect(QRectF(0, -5, 100, 20));
        sig.glint(QPointF(0, 0), QPointF(100, 0), 0, wing);
        return rec.draws();
    };
    EXPECT_EQ(bands(std::nullopt), 0);
    EXPECT_EQ(bands(0.0), 0);   // p = -0.4
    EXPECT_EQ(bands(0.40), 0);  // before 0.2 / 2.2 of the cycle
    EXPECT_EQ(bands(0.50), 1);
    EXPECT_EQ(bands(3.60), 1);
    EXPECT_EQ(bands(3.70), 0);  // past 1.6 / 2.2
    EXPECT_EQ(bands(5.50), 1);  // the next cycle
}

// The honeycomb leaves out cells its wing hides, and the light band is cut
// to the wing: under the wing's clip, swayed or not, at 1x and 2x, the
// pixels are those of the whole honeycomb and the whole band.
TEST(SignatureWings, HoneycombAndBandCutToTheirWingLeaveThePixelsAlone) {
    const StyleRef holo = galaxyNameplate(4, GalaxyWings::prismatic, GalaxyFrame::filigree);
    const double h = 21;
    QPainterPath wing;
    wing.moveTo(60, 30);
    wing.quadTo(40, 48, 8, 46);
    wing.quadTo(30, 36, 60, 30);
    wing.closeSubpath();
    QPainterPath everywhere;
    everywhere.addRect(QRectF(-500, -500, 1000, 1000));
    for (double ratio : {1.0, 2.0})
        for (double sway : {0.0, 0.055}) {
            auto paint = [&](bool cut) {
                QImage img(QSize(80, 60) * int(ratio), QImage::Format_ARGB32_Premultiplied);
                img.fill(Qt::transparent);
                QPainter p(&img);
                p.scale(ratio, ratio);
                PainterCanvas canvas(p, ratio);
                Sig sig{canvas, *holo, h, 30, 0, QRectF(40, 20, 100, 21), 2.045};
                canvas.translate(60, 30);
                canvas.rotate(sway);
                canvas.translate(-60, -30);
                canvas.clip(wing);
                sig.hexes(QRectF(4, 26, 60, 26), QColor(255, 255, 255, 90), 0.08 * h, cut ? &wing : nullptr);
                sig.glint(QPointF(60, 30), QPointF(8, 46), 0, cut ? wing : everywhere, true);
                p.end();
                return img;
            };
            const QImage whole = paint(false), cut = paint(true);
            EXPECT_TRUE(whole == cut) << "ratio " << ratio << ", sway " << sway;
            // Both draw something inside the wing.
            EXPECT_GT(qAlpha(cut.pixel(int(30 * ratio), int(41 * ratio))), 0);
        }
}

// The largest difference of one channel between two pictures of a size.
int levelsOff(const QImage &a, const QImage &b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb u = a.pixel(x, y), v = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(u) - qRed(v)), std::abs(qGreen(u) - qGreen(v)),
                             std::abs(qBlue(u) - qBlue(v)), std::abs(qAlpha(u) - qAlpha(v))});
        }
    return most;
}

// Fairy wings are drawn once per step and shared by the rows whose wings
// draw alike (only the specks are the plate's own): each row keeps the
// pixels it had when painted directly, to a level of rounding, at any
// ratio, offset and moment.
TEST(SignatureWings, FairyWingsSharedByRowsLeaveThePixelsAlone) {
    const StyleRef a = galaxyNameplate(4, GalaxyWings::moonfae, GalaxyFrame::filigree);
    const StyleRef b = galaxyNameplate(4, GalaxyWings::moonfae, GalaxyFrame::stelvane);
    for (double ratio : {1.0, 2.0})
        for (double shift : {0.0, 0.37})
            for (std::optional<double> motion : {std::optional<double>(), std::optional<double>(2.045)}) {
                FxCache parts;
                auto paint = [&](const NameplateStyle &style, bool shared) {
                    QImage img(QSize(90, 60) * int(ratio), QImage::Format_ARGB32_Premultiplied);
                    img.fill(Qt::transparent);
                    QPainter p(&img);
                    p.scale(ratio, ratio);
                    p.translate(shift, shift / 2);
                    PainterCanvas canvas(p, ratio);
                    if (shared)
                        canvas.setParts(&parts);
                    Sig{canvas, style, 21, 30, 30, QRectF(42, 19.5, 40, 21), motion, 42.0}.behind();
                    p.end();
                    return img;
                };
                const std::string at = "ratio " + std::to_string(ratio) + ", shift " + std::to_string(shift) +
                                       (motion ? ", moving" : ", still");
                const QImage first = paint(*a, true);
                EXPECT_LE(levelsOff(first, paint(*a, false)), 1) << at;
                const int records = parts.records();
                const QImage other = paint(*b, true);
                EXPECT_EQ(parts.records(), records) << at;
                EXPECT_LE(levelsOff(other, paint(*b, false)), 1) << at;
                EXPECT_GT(levelsOff(other, first), 64) << at; // their specks differ
            }
}

TEST(SignatureWings, FairyAndHoloDrawTheirPartsBehindAndInFront) {
    const StyleRef fairy = galaxyNameplate(5, GalaxyWings::moonfae, GalaxyFrame::filigree);
    RecordingCanvas behind, front;
    Sig b{behind, *fairy, 20, 20, 46, QRectF(37, 10, 100, 20), std::nullopt, 40.0};
    b.behind();
    // Four wings of glow, fill, four veins in one, sheen, rim: and nine specks.
    EXPECT_EQ(behind.draws(), 4 * 5 + 9 * 2);
    Sig f{front, *fairy, 20, 20, 46, QRectF(37, 10, 100, 20), std::nullopt, 40.0};
    f.front();
    EXPECT_EQ(front.draws(), 4); // halo, ball outline and fill, sparkle
    EXPECT_NEAR(front.drawOps()[0].path.boundingRect().center().x(), 40, 1e-6);
    // The lower holographic wing is 0.82 of the upper.
    const StyleRef holo = galaxyNameplate(5, GalaxyWings::prismatic, GalaxyFrame::stelvane);
    RecordingCanvas up, down;
    Sig hu{up, *holo, 20, 20, 46, QRectF(37, 10, 100, 20), std::nullopt, 40.0};
    Sig hd{down, *holo, 20, 20, 46, QRectF(37, 10, 100, 20), std::nullopt, 40.0};
    hu.holoWing(true);
    hd.holoWing(false);
    const double upper = up.drawOps()[1].path.boundingRect().width();
    const double lower = down.drawOps()[1].path.boundingRect().width();
    EXPECT_NEAR(lower / upper, 0.82, 0.01);
}

} // namespace
} // namespace quorvel::plates
