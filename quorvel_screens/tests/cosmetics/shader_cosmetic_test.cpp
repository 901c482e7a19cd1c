/*
 * Follows shader-drawn cosmetics from a worn id to an asset path, a loaded program, its uniforms
 * and the painted pixels. A fake layer holds back each load until the test releases it, so the
 * blank state before loading can be observed. The rig joins that layer, the program store, the
 * picture cache and a hand-driven clock into one kit and gives it to the widgets through a scope.
 * Tests create cosmetics under the rig's host, show the window, settle the loads if they need a
 * program, then move the clock and paint into an image.
 */
#include "quorvel_screens/me/plates/fx_cache.h"
#include "quorvel_screens/me/plates/shader_cosmetic.h"

#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_view/scope.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include <vector>
#include <QImage>
#include <QPainter>

namespace quorvel::plates {
namespace {

// Counts the loads asked of the layer and answers when told to.
class CountingShaderLayer : public ShaderLayer {
public:
    // Answers nothing by itself: the request is noted and its callback kept until answer() is
    // called.
    void load(const QString &asset, QObject *context, std::function<void(ProgramRef)> done) override {
        asked << asset;
        pending.push_back({asset, QPointer<QObject>(context), std::move(done)});
    }
    void answer() {
        // The list is moved out first, because a callback may ask for another load. That request
        // then lands in the emptied list and waits for the next answer(), and the loop's own list
        // is not changed under it.
        auto now = std::move(pending);
        pending.clear();
        for (auto &p : now)
            if (p.context)
                p.done(CpuShaderLayer::programOf(p.asset));
    }
    struct Pending {
        QString asset;
        // Becomes null when the asking object is destroyed, and answer() then skips its callback.
        QPointer<QObject> context;
        std::function<void(ProgramRef)> done;
    };
    // Keeps the requests of the whole test, also after they are answered, so repeated loads show
    // up here.
    QStringList asked;
    std::vector<Pending> pending;
};

TEST(ShaderCosmeticAsset, BuiltFromTheCataloguesOwnId) {
    struct Case {
        CosmeticKind kind;
        const char *worn;
        const char *asset;
    };
    for (const Case &c : {Case{CosmeticKind::decoration, "aurora-ring", "shaders/decorations/aurora-ring.frag"},
                          Case{CosmeticKind::effect, "meteor-shower", "shaders/effects/meteor-shower.frag"},
                          // A worn text is never part of a path.
                          Case{CosmeticKind::decoration, "aurora-ring-../../../../etc/x", ""},
                          Case{CosmeticKind::effect, "../aurora", ""},
                          Case{CosmeticKind::decoration, "space-station", ""}, // a picture, not a shader
                          Case{CosmeticKind::effect, "", ""}}) {
        // A null and an empty string both turn into "" here, so either one counts as having no
        // asset.
        EXPECT_EQ(ShaderCosmetic::assetOf(c.kind, QString::fromLatin1(c.worn)).toStdString(), c.asset) << c.worn;
    }
}

// The widgets, clock and loads of one test. Reduced motion is set before any cosmetic exists, and
// member initialisers have already made the layer and cache when the constructor body passes them
// on.
struct ShaderRig {
    explicit ShaderRig(bool reduced = false) {
        ui.view.reducedMotion = reduced;
        programs = new ShaderPrograms(layer, &owner);
        scope = new stelvane::view::Scope<CosmeticsKit>(CosmeticsKit{&clock, layers, programs});
        host = new QWidget;
        scope->setContent(host);
        ui.add(scope);
    }
    void settle() {
        layer->answer();
        // Several rounds, since handling one event may post another.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    brisomar::testing::Themed ui;
    QObject owner;
    IonClock clock;
    std::shared_ptr<CountingShaderLayer> layer = std::make_shared<CountingShaderLayer>();
    std::shared_ptr<FxCache> layers = std::make_shared<FxCache>();
    ShaderPrograms *programs = nullptr;
    stelvane::view::Scope<CosmeticsKit> *scope = nullptr;
    QWidget *host = nullptr;
};

// Paints straight into an image, at twice the widget's size with a matching scale of 2. The
// transparent start leaves alpha 0 wherever the cosmetic draws nothing, which is what inked()
// relies on.
QImage paintOf(ShaderCosmetic &c) {
    QImage img(c.size() * 2, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    c.paintTo(p, 2);
    return img;
}

int inked(const QImage &img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qAlpha(img.pixel(x, y)) > 0;
    return n;
}

TEST(ShaderCosmeticLife, BlankUntilTheProgramLoadsThenSharedAndNeverAskedAgainOnFailure) {
    ShaderRig rig;
    auto *a = new ShaderCosmetic(CosmeticKind::decoration, QStringLiteral("aurora-ring"), 60, rig.host);
    auto *b = new ShaderCosmetic(CosmeticKind::decoration, QStringLiteral("aurora-ring"), 60, rig.host);
    rig.ui.show();
    EXPECT_EQ(a->width(), 100); // the face / 0.6
    EXPECT_FALSE(a->ready());
    EXPECT_EQ(inked(paintOf(*a)), 0);
    const int changes = rig.programs->changes();
    rig.settle();
    // One step, although two cosmetics were waiting for the program: they share a single load.
    EXPECT_EQ(rig.programs->changes(), changes + 1);
    ASSERT_TRUE(a->ready());
    ASSERT_TRUE(b->ready());
    EXPECT_EQ(rig.layer->asked.join(u',').toStdString(), "shaders/decorations/aurora-ring.frag");
    // Two faces in one clock frame: the program runs once.
    rig.clock.tick(2'000'000);
    // Showing the window may already have run the program, so the difference is measured from
    // here. The sum is used because it does not matter which of the two does the drawing.
    const int draws = a->draws() + b->draws();
    EXPECT_GT(inked(paintOf(*a)), 100);
    paintOf(*b);
    EXPECT_EQ(a->draws() + b->draws() - draws, 1);
    // An asset with no program stays blank and is not asked for again.
    EXPECT_EQ(rig.programs->of(QStringLiteral("shaders/decorations/none.frag")), nullptr);
    rig.settle();
    EXPECT_EQ(rig.programs->of(QStringLiteral("shaders/decorations/none.frag")), nullptr);
    // One request for aurora-ring and one for the missing asset. The second lookup, made after the
    // failed answer, added none.
    EXPECT_EQ(rig.layer->asked.size(), 2);
}

TEST(ShaderCosmeticLife, UniformsFollowTheClockAndAnEffectsCycleRestartsOnANewId) {
    ShaderRig rig;
    auto *effect = new ShaderCosmetic(CosmeticKind::effect, QStringLiteral("aurora"), 0, rig.host);
    effect->resize(300, 200);
    rig.ui.show();
    ASSERT_TRUE(effect->animating());
    // No load is answered in this test: uniforms depend on the clock, the size and the start time,
    // not on a program.
    rig.clock.tick(20'250'000);
    ShaderUniforms u = effect->uniforms(QSizeF(300, 200));
    EXPECT_FLOAT_EQ(u[0], 300);
    EXPECT_FLOAT_EQ(u[1], 200);
    EXPECT_FLOAT_EQ(u[2], 0);
    EXPECT_FLOAT_EQ(u[3], 0);
    EXPECT_NEAR(u[4], 20.25, 1e-4);
    // Started at 0: (20.25 - 0 + 0.5) mod 18.
    EXPECT_NEAR(u[5], 2.75, 1e-4);
    effect->setCosmetic(CosmeticKind::effect, QStringLiteral("nebula"));
    // A new id takes the clock's present time as its start, so the cycle is back at its offset:
    // 20.25 - 20.25 + 0.5 = 0.5.
    EXPECT_NEAR(effect->start(), 20.25, 1e-9);
    EXPECT_NEAR(effect->uniforms(QSizeF(300, 200))[5], 0.5, 1e-4);
    // A decoration gets -1 for the cycle.
    auto *decoration = new ShaderCosmetic(CosmeticKind::decoration, QStringLiteral("corona"), 48, rig.host);
    // Created after the window was shown, and Qt keeps such a child hidden until it is shown
    // itself.
    decoration->show();
    EXPECT_FLOAT_EQ(decoration->uniforms(QSizeF(80, 80))[5], -1);
}

TEST(ShaderCosmeticLife, ReducedMotionIsStillAndLeavesTheClockAlone) {
    ShaderRig rig(true);
    auto *effect = new ShaderCosmetic(CosmeticKind::effect, QStringLiteral("aurora"), 0, rig.host);
    effect->resize(120, 80);
    auto *ring = new ShaderCosmetic(CosmeticKind::decoration, QStringLiteral("saturn"), 48, rig.host);
    rig.ui.show();
    rig.settle();
    EXPECT_FALSE(effect->animating());
    EXPECT_EQ(rig.clock.users(), 0);
    const ShaderUniforms u = effect->uniforms(QSizeF(120, 80));
    // Time stands at a fixed 1.5 and the cycle is -1, even for an effect, so the uniforms no
    // longer depend on the clock.
    EXPECT_FLOAT_EQ(u[4], 1.5);
    EXPECT_FLOAT_EQ(u[5], -1);
    // The same picture whatever the clock says, painted once.
    const QImage first = paintOf(*ring);
    const int draws = ring->draws();
    // No cosmetic has attached, so the test does it to have the clock running for the tick.
    rig.clock.attach();
    rig.clock.tick(7'000'000);
    EXPECT_EQ(paintOf(*ring), first);
    // An unchanged count shows that the second picture was reused and the program did not run
    // again.
    EXPECT_EQ(ring->draws(), draws);
    rig.clock.detach();
}

} // namespace
} // namespace quorvel::plates
