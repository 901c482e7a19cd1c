/*
 * Exercises the drawing of cosmetics on two levels. The painters for sparks, ring and motes draw
 * into a RecordingCanvas, and the tests read geometry and brushes back from its operations. The
 * name and profile widgets live under a Scope that hands them a CosmeticsKit with an IonClock: a
 * test builds them on a host, gives the scope to the themed window, shows it, and then asks about
 * pieces, masks and phase. Right-to-left names are compared by the pixels they render.
 */
#include "quorvel_screens/me/faces/cosmetic_effects.h"

#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_view/scope.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

namespace quorvel::faces {
namespace {

// Passing std::nullopt as second leaves accent unset, which is how the tests reach the one-colour
// fallbacks.
Cosmetic inked(QString id, quint32 first, std::optional<quint32> second, CosmeticKind kind = CosmeticKind::effect) {
    Cosmetic c;
    c.kind = kind;
    c.id = std::move(id);
    c.color = first;
    c.accent = second;
    return c;
}

// The canvas is 142 square, so its centre is 71, and s is 100. The halo comes first, an 8 wide
// stroke on a path 110 across; the first spark then has its centre at 71 + 50 + 13 = 134. The
// first two sparks are 7 and 4.4 across, so their sizes differ.
TEST(CosmeticStandIns, SparksCircleTheFaceWithAHalo) {
    plates::RecordingCanvas rec;
    const double s = 100;
    paintSparks(rec, QSizeF(142, 142), CosmeticInks::of(inked("x", 0xFFFF0000, std::nullopt)), s, 0);
    const auto ops = rec.drawOps();
    ASSERT_EQ(ops.size(), 7u);
    EXPECT_EQ(ops[0].kind, plates::RecordingCanvas::Op::StrokeOp);
    EXPECT_DOUBLE_EQ(ops[0].width, 0.08 * s);
    EXPECT_DOUBLE_EQ(ops[0].sigma, 0.06 * s);
    EXPECT_NEAR(ops[0].path.boundingRect().width(), 2 * (s / 2 + 0.05 * s), 1e-6);
    EXPECT_NEAR(ops[0].brush.color().alphaF(), 0.35, 0.01);
    // At t = 0 the first spark sits right of the centre, at s/2 + 0.13 s.
    EXPECT_NEAR(ops[1].path.boundingRect().center().x(), 71 + s / 2 + 0.13 * s, 1e-6);
    EXPECT_NEAR(ops[1].path.boundingRect().width(), 2 * 0.035 * s, 1e-6);
    EXPECT_NEAR(ops[2].path.boundingRect().width(), 2 * 0.022 * s, 1e-6);
}

TEST(CosmeticStandIns, RingStaysInsideItsSquareAndAtLeastTwoPixelsWide) {
    struct Case {
        double w, k;
    };
    for (const Case &c : {Case{10, 2}, Case{28, 2}, Case{100, 7}}) {
        plates::RecordingCanvas rec;
        paintRing(rec, c.w, CosmeticInks::of(inked("r", 0xFF3366FF, std::nullopt, CosmeticKind::border)));
        const auto ops = rec.drawOps();
        ASSERT_EQ(ops.size(), 1u);
        const auto &op = ops[0];
        EXPECT_NEAR(op.width, c.k, 1e-9) << c.w;
        // The path runs along the middle of the stroke, so half the stroke lies outside it on
        // either side. Path plus one full stroke must fill the square: 93 + 7 = 100 for the widest
        // case.
        EXPECT_NEAR(op.path.boundingRect().width() + op.width, c.w, 1e-6) << c.w;
        // Without a second colour the middle of the sweep is the first at 55 %.
        const QGradientStops stops = op.brush.gradient()->stops();
        ASSERT_EQ(stops.size(), 3);
        EXPECT_NEAR(stops[1].second.alphaF(), 0.55, 0.01);
        EXPECT_EQ(stops[1].second.rgb(), QColor(0x33, 0x66, 0xFF).rgb());
    }
}

// Gives the centre of each recorded shape in drawing order, so index i can be followed from one
// time to another on the same 300 by 400 area.
std::vector<QPointF> motesAt(const Cosmetic &c, double t) {
    plates::RecordingCanvas rec;
    paintMotes(rec, QSizeF(300, 400), c, t);
    std::vector<QPointF> out;
    for (const auto &op : rec.drawOps())
        out.push_back(op.path.boundingRect().center());
    return out;
}

TEST(CosmeticStandIns, EmbersRiseOthersFallAndOneIdAlwaysDrawsTheSameMotes) {
    const Cosmetic embers = inked("embers", 0xFFFF8800, 0xFFFFDD00);
    const Cosmetic other = inked("snow", 0xFFFF8800, 0xFFFFDD00);
    // The two times lie just 0.0005 apart. A mote that jumped from one edge back to the other
    // between them would count as moving the wrong way.
    const auto a = motesAt(embers, 0.1), b = motesAt(embers, 0.1005);
    ASSERT_EQ(a.size(), 18u);
    EXPECT_EQ(motesAt(embers, 0.1), a);
    int up = 0, down = 0;
    // With a width of 300 the edge bands end at 54 on the left and begin at 246 on the right.
    for (size_t i = 0; i < a.size(); ++i) {
        up += b[i].y() < a[i].y();
        // Odd motes along the right edge, even ones along the left.
        EXPECT_TRUE(i % 2 ? a[i].x() >= 0.82 * 300 - 1e-9 : a[i].x() <= 0.18 * 300 + 1e-9) << i;
    }
    // Same colours, other id: the change from rising to falling can come from nothing but the id.
    const auto c = motesAt(other, 0.1), d = motesAt(other, 0.1005);
    for (size_t i = 0; i < c.size(); ++i)
        down += d[i].y() > c[i].y();
    EXPECT_EQ(up, 18);
    EXPECT_EQ(down, 18);
    // Without a second colour every mote is the first.
    plates::RecordingCanvas rec;
    paintMotes(rec, QSizeF(300, 400), inked("snow", 0xFF00AA00, std::nullopt), 0.3);
    for (const auto &op : rec.drawOps())
        EXPECT_EQ(op.brush.color().rgb(), QColor(0, 0xAA, 0).rgb());
}

// Which child a name gets depends on its effect id: a piece, a painted widget named after the key,
// or none at all. The texture part counts reads, so a second load cannot go unseen.
TEST(NameEffects, StylesPickTheirDrawingAndTexturesLoadOnce) {
    brisomar::testing::Themed ui;
    plates::IonClock clock;
    auto *scope = new stelvane::view::Scope<plates::CosmeticsKit>(plates::CosmeticsKit{&clock});
    auto *host = new QWidget;
    scope->setContent(host);
    const QFont font(QStringLiteral("DejaVu Sans"));
    auto *plain = new NameEffectText(QStringLiteral("ann"), QStringLiteral("no-such-effect"), font, std::nullopt, host);
    auto *thruster = new NameEffectText(QStringLiteral("ann"), QStringLiteral("ion-thruster"), font, std::nullopt, host);
    auto *shader = new NameEffectText(QStringLiteral("ann"), QStringLiteral("prism"), font, std::nullopt, host);
    auto *shimmer = new NameEffectText(QStringLiteral("ann"), QStringLiteral("shimmer"), font, std::nullopt, host);
    auto *textured = new NameEffectText(QStringLiteral("ann"), QString(), font, std::nullopt, host);
    int reads = 0;
    // In place before "flame" is set; the null image plays a read that failed.
    textured->setTextureReader([&reads](const QString &) {
        ++reads;
        return QImage();
    });
    ui.add(scope);
    ui.show();
    EXPECT_FALSE(plain->piece());
    EXPECT_EQ(thruster->inner()->objectName(), "name-ion-thruster");
    EXPECT_EQ(shader->inner()->objectName(), "name-prism");
    // The painted forms stand under their key too.
    for (const char *id : {"spectral-glow", "shimmer", "rainbow", "sunrise"}) {
        auto *painted = new NameEffectText(QStringLiteral("ann"), QString::fromLatin1(id), font, std::nullopt, host);
        EXPECT_NE(painted->findChild<QWidget *>(QStringLiteral("name-") + QString::fromLatin1(id)), nullptr) << id;
    }
    EXPECT_EQ(plain->findChild<QWidget *>(), nullptr) << "the plain name draws itself";
    EXPECT_TRUE(shimmer->animating());
    // "shimmer" has no second colour: a flat band of the first.
    const std::optional<QBrush> band = shimmer->maskAt(QRectF(0, 0, 100, 20), 0.5);
    ASSERT_TRUE(band);
    for (const auto &stop : band->gradient()->stops())
        EXPECT_EQ(stop.second.rgba(), 0xFF8B5CF6u);
    // The second call repeats the same id. With one read in total, a failed load is remembered
    // too, and the null image is not taken for one still to be loaded.
    textured->setEffect(QStringLiteral("flame"));
    textured->setEffect(QStringLiteral("flame"));
    textured->update();
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(textured->hasTexture());
    // A texture that failed falls back to the two-colour gradient.
    const std::optional<QBrush> fallback = textured->maskAt(QRectF(0, 0, 100, 20), 0.2);
    ASSERT_TRUE(fallback && fallback->gradient());
    EXPECT_EQ(fallback->gradient()->type(), QGradient::LinearGradient);
}

TEST(NameEffects, ReducedMotionHoldsThePhase) {
    brisomar::testing::Themed ui;
    // Reduced motion is already on when the widgets are built and shown; none of them has then
    // joined the clock, which the user count of 0 confirms.
    ui.view.reducedMotion = true;
    plates::IonClock clock;
    auto *scope = new stelvane::view::Scope<plates::CosmeticsKit>(plates::CosmeticsKit{&clock});
    auto *host = new QWidget;
    scope->setContent(host);
    auto *rainbow = new NameEffectText(QStringLiteral("ann"), QStringLiteral("rainbow"), QFont(), std::nullopt, host);
    auto *layer = new ProfileEffectLayer(QStringLiteral("aurora"), host);
    auto *none = new ProfileEffectLayer(QStringLiteral("not-an-effect"), host);
    ui.add(scope);
    ui.show();
    EXPECT_FALSE(rainbow->animating());
    EXPECT_EQ(clock.users(), 0);
    // The test joins the clock itself, then moves it on. A phase that followed the clock would
    // leave 0 here.
    clock.attach();
    clock.tick(2'000'000);
    EXPECT_DOUBLE_EQ(rainbow->phase(), 0);
    clock.detach();
    // A shader effect is a shader cosmetic; an unknown id draws nothing.
    ASSERT_TRUE(layer->shader());
    EXPECT_EQ(layer->shader()->objectName(), "effect-aurora");
    EXPECT_FALSE(none->piece());
    EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// The columns a widget's painting inks (alpha over a quarter), left to right.
std::pair<int, int> inkedColumns(QWidget *w) {
    // Twice the widget's size with a pixel ratio of 2, so the columns returned count half pixels:
    // a widget 220 wide gives columns 0 to 439.
    QImage shot(w->size() * 2, QImage::Format_ARGB32_Premultiplied);
    shot.setDevicePixelRatio(2);
    shot.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, which could otherwise ink every column.
    w->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    // -1 in both means that nothing was inked; the caller checks for it before comparing.
    int first = -1, last = -1;
    for (int x = 0; x < shot.width(); ++x)
        for (int y = 0; y < shot.height(); ++y)
            if (qAlpha(shot.pixel(x, y)) > 64) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

// A long name cut to its width reads from its first letter in both
// directions: right to left only moves it to the other edge.
TEST(NameEffects, ALongNameKeepsItsFirstLetterRightToLeft) {
    brisomar::testing::Themed ui;
    plates::IonClock clock;
    auto *scope = new stelvane::view::Scope<plates::CosmeticsKit>(plates::CosmeticsKit{&clock});
    auto *host = new QWidget;
    scope->setContent(host);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(18);
    font.setBold(true);
    const QString name = QStringLiteral("Annabelle Oyelaran-Kristoffersen of the Allotments");
    const char *effects[] = {"rainbow", "sunrise", "shimmer", "spectral-glow", "ion-thruster", "prism", "no-such-effect"};
    QList<std::pair<NameEffectText *, NameEffectText *>> pairs;
    for (const char *id : effects) {
        auto *ltr = new NameEffectText(name, QString::fromLatin1(id), font, std::nullopt, host);
        auto *rtl = new NameEffectText(name, QString::fromLatin1(id), font, std::nullopt, host);
        rtl->setLayoutDirection(Qt::RightToLeft);
        pairs << std::pair{ltr, rtl};
    }
    ui.add(scope);
    ui.show();
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        SCOPED_TRACE(effects[i]);
        auto [ltr, rtl] = pairs[i];
        for (NameEffectText *w : {ltr, rtl})
            w->resize(220, w->sizeHint().height());
        const auto a = inkedColumns(ltr), b = inkedColumns(rtl);
        ASSERT_GE(a.first, 0);
        // The spans are compared, not the positions, because the text sits at opposite edges. The
        // 4 columns allowed are two widget pixels at the ratio of 2.
        EXPECT_NEAR(b.second - b.first, a.second - a.first, 4);
    }
}

} // namespace
} // namespace quorvel::faces
