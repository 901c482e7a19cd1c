/*
 * Holds the card's fragment programs to the processor's: the same asset is loaded from both
 * layers, run with the same uniforms into equal transparent images, and the two pictures are
 * compared pixel by pixel with tolerances instead of equality. Loading answers through a callback,
 * so a helper pumps the event loop until it has come. The tests that compare pictures first load a
 * probe and skip when no context turns up. The last test runs either way, since it covers failed
 * loads and the processor standing in.
 */
#include "quorvel_messaging/me/cosmetics.h"
#include "quorvel_screens/me/plates/gpu_shader_layer.h"

#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <vector>

#include <cmath>

namespace quorvel::plates {
namespace {

// Every asset the processor's path carries.
const char *const kAssets[] = {
    "decorations/aurora-ring", "decorations/fire-crown", "decorations/galaxy-swirl", "decorations/glitch",
    "decorations/corona",      "decorations/saturn",     "decorations/nebula-ring",  "decorations/diamond-ring",
    "effects/aurora",          "effects/nebula",         "effects/thunderstorm",     "effects/god-rays",
    "effects/meteor-shower",   "effects/ink-drift",      "effects/solar-wind",       "effects/fireworks",
    "effects/love"};

QString assetPath(const char *name) { return QStringLiteral("shaders/%1.frag").arg(QLatin1String(name)); }

// Turns the callback load into a plain call. A null result means either that the load gave no
// program or that the wait ran out; only the second fails the expectation here, so callers can
// also test for an expected null.
ProgramRef loaded(ShaderLayer &layer, const QString &asset) {
    QObject context;
    bool done = false;
    ProgramRef got;
    layer.load(asset, &context, [&](ProgramRef p) {
        got = std::move(p);
        done = true;
    });
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return done; })) << asset.toStdString();
    return got;
}

// The image is measured in device pixels while the uniforms keep the logical size, with the ratio
// passed beside them. A logical 100 x 80 at ratio 2 gives 200 x 160 pixels; rounding up keeps a
// row or column that is only partly covered.
QImage ran(const FragmentProgram &program, QSize logical, double ratio, float time) {
    QImage img(int(std::ceil(logical.width() * ratio)), int(std::ceil(logical.height() * ratio)),
               QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so without the fill anything the program leaves
    // untouched would be noise.
    img.fill(Qt::transparent);
    program.run(img, ShaderUniforms{float(logical.width()), float(logical.height()), 0, 0, time, -1}, ratio);
    return img;
}

// A layer that found a context, or a skip: the GPU path needs a display
// (xvfb-run gives one, with Mesa's software renderer).
struct OnGpu {
    GpuShaderLayer layer;
    // Both conditions are needed: a layer without a context still hands out the processor's
    // program, so a non-null probe alone proves nothing about the card. The load comes first, and
    // onGpu is read only once it has finished.
    bool ready() {
        const ProgramRef probe = loaded(layer, assetPath("decorations/aurora-ring"));
        return layer.onGpu() && probe;
    }
};

TEST(GpuShaderLayer, EveryCarriedAssetCompilesAndDrawsAsTheProcessorsProgramDoes) {
    OnGpu gpu;
    if (!gpu.ready())
        GTEST_SKIP() << "no OpenGL context here";
    std::printf("renderer: %s\n", qPrintable(gpu.layer.renderer()));
    for (const char *name : kAssets) {
        const ProgramRef onCard = loaded(gpu.layer, assetPath(name));
        const ProgramRef onCpu = CpuShaderLayer::programOf(assetPath(name));
        // These are asserts, as both programs are dereferenced below.
        ASSERT_TRUE(onCard) << name;
        ASSERT_TRUE(onCpu) << name;
        for (const double ratio : {1.0, 2.0}) {
            // Both at the full ratio, so pixel for pixel the same place.
            const QImage a = ran(*onCard, QSize(100, 80), ratio, 2.25f);
            const QImage b = ran(*onCpu, QSize(100, 80), ratio, 2.25f);
            int lit = 0, agree = 0, far = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) {
                    const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                    // Pixels faint in both pictures are left out, or the empty background would
                    // count as agreement and hide a real difference. A pixel lit in just one of
                    // them still counts.
                    if (qAlpha(p) < 48 && qAlpha(q) < 48)
                        continue;
                    ++lit;
                    // The distance is the largest of the four channel differences, so one wrong
                    // channel is not averaged away by three right ones.
                    const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                            std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
                    // Each comparison adds 0 or 1. A distance from 33 to 96 counts as neither
                    // agreeing nor far, so the two counts need not sum to lit.
                    agree += d <= 32;
                    far += d > 96;
                }
            // Rows upside down or channels swapped would part them widely;
            // small sparks' steep edges differ by a few levels in single precision.
            EXPECT_GT(lit, 0) << name << " at " << ratio;
            // Percentages in whole numbers: with 1000 lit pixels at least 900 must agree and at
            // most 20 may be far. With none lit both checks would pass, which is why lit is
            // checked first.
            EXPECT_GE(agree * 100, lit * 90) << name << " at " << ratio;
            EXPECT_LE(far * 100, lit * 2) << name << " at " << ratio;
        }
    }
}

// How closely two pictures agree where either is lit.
struct Agreement {
    int lit = 0, close = 0, far = 0;
};
// Walks the size of the first picture, so both must be equally large. The far limit stays at 96
// levels; only the close limit is the caller's.
Agreement compare(const QImage &a, const QImage &b, int closeLevels) {
    Agreement r;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (qAlpha(p) < 48 && qAlpha(q) < 48)
                continue;
            ++r.lit;
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            r.close += d <= closeLevels;
            r.far += d > 96;
        }
    return r;
}

TEST(GpuShaderLayer, ThePlateAndNameProgramsDrawAsTheProcessorsDo) {
    OnGpu gpu;
    if (!gpu.ready())
        GTEST_SKIP() << "no OpenGL context here";
    // The galaxy plate: 120 x 21 at its place, the moonfae colours, seed 517.
    const std::vector<float> plate = {120, 21, 30, 4, 2.25f, 10, 0.008f, 0.016f, 0.078f, 0.227f, 0.29f, 0.5f,
                                      0.85f, 0.7f, 1.0f, 517};
    // A name's white letters, and its eleven floats (fs 20: unit 0.25).
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels, not points, keeps the letters independent of the screen's resolution.
    font.setPixelSize(20);
    const std::vector<float> name = {100, 56, -24, -8, 0.25f, 96, 64, 304, 160, 2.25f, 0};
    // Every shader name the catalogue carries.
    QStringList names;
    for (const Cosmetic &c : CosmeticCatalog::of(CosmeticKind::name))
        if (c.style == NameStyle::shader)
            names << c.id;
    // Guards the loop over names below: a filter that matched nothing would otherwise pass without
    // drawing. A shader name added to the catalogue changes this count.
    EXPECT_EQ(names.size(), 23);
    for (const double ratio : {1.0, 2.0}) {
        const QString plateAsset = QStringLiteral("shaders/plates/plate.frag");
        const ProgramRef onCard = loaded(gpu.layer, plateAsset), onCpu = CpuShaderLayer::programOf(plateAsset);
        ASSERT_TRUE(onCard && onCpu);
        // The copy shares its pixels with the first image until the fills below detach them, so
        // the two runs never write to the same memory.
        QImage a(int(120 * ratio), int(21 * ratio), QImage::Format_ARGB32_Premultiplied), b = a;
        a.fill(Qt::transparent);
        b.fill(Qt::transparent);
        onCard->run(a, plate, ratio);
        onCpu->run(b, plate, ratio);
        const Agreement g = compare(a, b, 4);
        // At ratio 1 that is 120 x 21 = 2520 pixels, at ratio 2 it is 10080.
        EXPECT_EQ(g.lit, a.width() * a.height()); // the body is opaque
        EXPECT_GE(g.close * 100, g.lit * 97) << "plate at " << ratio;
        EXPECT_LE(g.far * 100, g.lit * 1) << "plate at " << ratio;
        // A frame's galaxy: the square of 0.75 r inside a ring four times wider.
        std::vector<float> frame = plate;
        // Only the first two floats change; the image grows to 120 x 120 at ratio 1, four times
        // the 30 given here.
        frame[0] = frame[1] = 30;
        QImage e(int(120 * ratio), int(120 * ratio), QImage::Format_ARGB32_Premultiplied), f = e;
        e.fill(Qt::transparent);
        f.fill(Qt::transparent);
        onCard->run(e, frame, ratio);
        onCpu->run(f, frame, ratio);
        const Agreement r = compare(e, f, 4);
        EXPECT_GE(r.close * 100, r.lit * 97) << "frame at " << ratio;
        EXPECT_LE(r.far * 100, r.lit * 1) << "frame at " << ratio;
        QImage mask(int(52 * ratio), int(24 * ratio), QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            // The inner block ends the painter before the mask is handed to the programs. The
            // scale lets the text be placed in logical units while its letters are drawn at full
            // device resolution.
            QPainter p(&mask);
            p.scale(ratio, ratio);
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(QPointF(0, 19), QStringLiteral("Ann"));
        }
        for (const QString &id : names) {
            const QString asset = QStringLiteral("shaders/names/%1.frag").arg(id);
            const ProgramRef card = loaded(gpu.layer, asset), cpu = CpuShaderLayer::programOf(asset);
            ASSERT_TRUE(card && cpu) << id.toStdString();
            QImage c(int(100 * ratio), int(56 * ratio), QImage::Format_ARGB32_Premultiplied), d = c;
            c.fill(Qt::transparent);
            d.fill(Qt::transparent);
            card->run(c, name, ratio, &mask);
            cpu->run(d, name, ratio, &mask);
            // Names are allowed 8 levels where the plate is allowed 4, and 95 close pixels in 100
            // where it needs 97.
            const Agreement n = compare(c, d, 8);
            EXPECT_GT(n.lit, 100) << id.toStdString();
            EXPECT_GE(n.close * 100, n.lit * 95) << id.toStdString() << " at " << ratio;
            EXPECT_LE(n.far * 100, n.lit * 2) << id.toStdString() << " at " << ratio;
        }
    }
}

TEST(GpuShaderLayer, TheGlowingNameProgramDrawsAsTheProcessorsDoes) {
    OnGpu gpu;
    if (!gpu.ready())
        GTEST_SKIP() << "no OpenGL context here";
    const QString asset = QStringLiteral("shaders/ion_name.frag");
    const ProgramRef onCard = loaded(gpu.layer, asset), onCpu = CpuShaderLayer::programOf(asset);
    ASSERT_TRUE(onCard && onCpu);
    // Its letters stay sharp: it runs at the screen's ratio on both paths.
    EXPECT_EQ(onCard->runRatio(2), 2);
    EXPECT_EQ(onCpu->runRatio(2), 2);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    for (const double ratio : {1.0, 2.0}) {
        // The letters coloured from white into blue, as the name draws them:
        // a colour channel swapped would part the two.
        QImage letters(int(44 * ratio), int(24 * ratio), QImage::Format_ARGB32_Premultiplied);
        letters.fill(Qt::transparent);
        {
            QPainter p(&letters);
            p.scale(ratio, ratio);
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(QPointF(0, 19), QStringLiteral("Ann"));
            // The gradient spans the 44 units of the letters and stays white up to 0.4 of them, x
            // = 17.6, before turning blue.
            QLinearGradient g(0, 0, 44, 0);
            g.setColorAt(0.4, Qt::white);
            g.setColorAt(1, QColor(0xFF1F6FD6));
            // SourceIn keeps the alpha already drawn and replaces only the colour, so the gradient
            // fills the letters and not the rectangle around them.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(QRectF(0, 0, 44, 24), g);
        }
        // Area 110 x 36, letters 44 x 24 at top 6, fs 20; moving and still.
        for (const float moving : {1.0f, 0.0f}) {
            const std::vector<float> u = {110, 36, 2.25f, 0, 6, 44, 30, 20, moving};
            QImage a(int(110 * ratio), int(36 * ratio), QImage::Format_ARGB32_Premultiplied), b = a;
            a.fill(Qt::transparent);
            b.fill(Qt::transparent);
            onCard->run(a, u, ratio, &letters);
            onCpu->run(b, u, ratio, &letters);
            const Agreement n = compare(a, b, 8);
            // The plume lights well past the letters' end.
            EXPECT_GT(qAlpha(b.pixel(int(60 * ratio), int(19 * ratio))), 100) << ratio;
            // A floor on the lit pixels keeps a nearly blank pair from passing on percentages
            // alone. The point check above reads only the processor's picture; the card's plume is
            // held to it by the comparison.
            EXPECT_GT(n.lit, 200);
            EXPECT_GE(n.close * 100, n.lit * 95) << "at " << ratio << " moving " << moving;
            EXPECT_LE(n.far * 100, n.lit * 2) << "at " << ratio << " moving " << moving;
        }
    }
}

TEST(GpuShaderLayer, AnUnknownOrBrokenProgramGivesNoneAndNoContextTakesTheProcessor) {
    OnGpu gpu;
    // Neither load depends on a context: a missing asset and a path outside the shaders folder
    // must both give null on either path.
    EXPECT_EQ(loaded(gpu.layer, QStringLiteral("shaders/decorations/none.frag")), nullptr);
    EXPECT_EQ(loaded(gpu.layer, QStringLiteral("elsewhere/aurora-ring.frag")), nullptr);
    // Needs a context, because a layer without one takes the processor's programs and the broken
    // source would prove nothing.
    if (gpu.layer.onGpu()) {
        // Shared .glsl sources still come from the bundle, so the malformed .frag body is the only
        // reason for the null.
        GpuShaderLayer broken([](const QString &asset) -> std::optional<QByteArray> {
            if (asset.endsWith(QStringLiteral(".glsl")))
                return GpuShaderLayer::bundled(asset);
            return QByteArray("void main() { ring(; }");
        });
        EXPECT_EQ(loaded(broken, assetPath("decorations/aurora-ring")), nullptr);
    }
    // Without a context the processor's programs stand in.
    GpuShaderLayer without(nullptr, false);
    const ProgramRef p = loaded(without, assetPath("decorations/saturn"));
    ASSERT_TRUE(p);
    EXPECT_FALSE(without.onGpu());
    const QImage img = ran(*p, QSize(80, 80), 1, 0);
    // The centre of the 80 x 80 image is (40, 40); row 8 lies 32 above it, and 32 / 80 = 0.4.
    EXPECT_EQ(qAlpha(img.pixel(40, 40)), 0);  // the face stays clear
    EXPECT_GT(qAlpha(img.pixel(40, 8)), 128); // the ring at 0.4 of the side
}

} // namespace
} // namespace quorvel::plates
