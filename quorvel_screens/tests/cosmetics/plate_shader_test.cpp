/*
 * Follows shader programs from request to picture: plates, frames and names are shown,
 * photographed with their fallback, given their program and photographed again. HeldLayer keeps
 * load requests until Rig::settle answers them, so the state before arrival can be examined and a
 * failure can be staged. Rig puts one clock, one program store and fresh caches in a scope the
 * widgets draw on; tests move that clock by hand, and shotOf and differing turn a repaint into a
 * pixel count. The plate and frame uniform tests instead build the painters directly and check the
 * floats they pass.
 */
#include "quorvel_screens/me/faces/ion_name.h"
#include "quorvel_screens/me/plates/avatar_frames.h"
#include "quorvel_screens/me/plates/frame_views.h"
#include "quorvel_screens/me/plates/fx_cache.h"
#include "quorvel_screens/me/plates/inline_plate.h"
#include "quorvel_screens/me/plates/name_masks.h"
#include "quorvel_screens/me/plates/name_tag.h"
#include "quorvel_screens/me/plates/plate_style.h"
#include "quorvel_screens/me/plates/scatter.h"

#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_view/scope.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>

#include <vector>

namespace quorvel::plates {
namespace {

// Answers loads with the processor's programs when told to; an asset in
// `broken` fails.
class HeldLayer : public ShaderLayer {
public:
    // Never calls done itself, so a widget sees its load as still under way until answer runs.
    // asked is not cleared by answer and so counts loads over the whole test.
    void load(const QString &asset, QObject *context, std::function<void(ProgramRef)> done) override {
        asked << asset;
        pending.push_back({asset, QPointer<QObject>(context), std::move(done)});
    }
    // Takes the queue away before calling back, so a load started by a callback joins the new
    // queue and waits for the next answer instead of changing the vector being walked. A request
    // whose context has been destroyed is dropped, and a broken asset is answered with null.
    void answer() {
        auto now = std::move(pending);
        pending.clear();
        for (auto &p : now)
            if (p.context)
                p.done(broken.contains(p.asset) ? nullptr : CpuShaderLayer::programOf(p.asset));
    }
    struct Pending {
        QString asset;
        QPointer<QObject> context;
        std::function<void(ProgramRef)> done;
    };
    QStringList asked, broken;
    std::vector<Pending> pending;
};

// One theme, clock, layer and set of caches per rig, so a program loaded in one test cannot
// satisfy another. The layer answers nothing until settle is called.
struct Rig {
    explicit Rig(const QString &theme = QStringLiteral("light"), bool reduced = false) : ui(theme, 1, reduced) {
        programs = new ShaderPrograms(layer, &owner);
        // The kit holds the clock's address, so ticking rig.clock is what moves the widgets inside
        // the scope.
        scope = new stelvane::view::Scope<CosmeticsKit>(
            CosmeticsKit{&clock, std::make_shared<FxCache>(), programs, std::make_shared<NameMasks>()});
        ui.add(scope);
    }
    // Answers first, then runs the event loop several times so that work posted by one pass is
    // picked up by a later one. A load asked for during those passes stays pending, since answer
    // has already run.
    void settle() {
        layer->answer();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    brisomar::testing::Themed ui;
    QObject owner;
    IonClock clock;
    std::shared_ptr<HeldLayer> layer = std::make_shared<HeldLayer>();
    ShaderPrograms *programs = nullptr;
    stelvane::view::Scope<CosmeticsKit> *scope = nullptr;
};

// Empty render flags leave out the window background and child widgets, so the picture holds just
// what w paints itself, on transparency. The alpha checks need that, and a tag used as parent of
// another is not disturbed by it.
QImage shotOf(QWidget *w) {
    QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    w->render(&img, QPoint(), QRegion(), QWidget::RenderFlags{});
    return img;
}

// Counts unequal pixels in the overlap of the two pictures; a difference in size alone is not
// counted.
int differing(const QImage &a, const QImage &b) {
    int n = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

TEST(PlateShader, UniformsTakeTheStylesColoursKindTimeAndSeed) {
    struct Case {
        const char *id;
        QRgb third;
    };
    // Moonfae has a third accent; prismatic takes the last fill colour.
    for (const Case &c : {Case{"galaxy-3-moonfae-stelvane", 0xFFD9B3FF}, Case{"galaxy-3-prismatic-filigree", 0xFFE6EBF2}}) {
        const StyleRef s = galaxyNameplateOf(QString::fromLatin1(c.id));
        ASSERT_TRUE(s);
        InlinePainter::Fields f;
        f.style = s;
        f.geometry = inlinePlateGeometry(*s, 14);
        const auto still = InlinePainter(f).shaderUniforms(QRectF(21, 3, 120, 21));
        // Floats 0 and 1 are the rectangle's size and 2 and 3 its corner, so (21, 3, 120, 21)
        // arrives as 120, 21, 21, 3. Time follows at 4, three colours without alpha fill 6 to 14,
        // and the seed comes last.
        EXPECT_FLOAT_EQ(still[0], 120);
        EXPECT_FLOAT_EQ(still[1], 21);
        EXPECT_FLOAT_EQ(still[2], 21);
        EXPECT_FLOAT_EQ(still[3], 3);
        // A painter that does not animate uses the fixed time 1.5 rather than 0.
        EXPECT_FLOAT_EQ(still[4], 1.5f);
        EXPECT_FLOAT_EQ(still[5], 10);
        EXPECT_FLOAT_EQ(still[6] * 255, 0x02);  // first fill colour
        EXPECT_FLOAT_EQ(still[10] * 255, 0x4A); // second's green
        EXPECT_FLOAT_EQ(still[12] * 255, qRed(c.third)) << c.id;
        EXPECT_FLOAT_EQ(still[14] * 255, qBlue(c.third)) << c.id;
        EXPECT_FLOAT_EQ(still[15], float(idHash(s->id) % 997));
        f.animate = true;
        f.seconds = 1234.25;
        // Time wraps at 1000 seconds, so 1234.25 becomes 234.25; small values leave a float enough
        // precision for fine steps.
        EXPECT_FLOAT_EQ(InlinePainter(f).shaderUniforms(QRectF(0, 0, 10, 10))[4], 234.25f);
        // No program, or a style without a shader: no paint.
        EXPECT_FALSE(InlinePainter(f).shaderPaint(QRectF(0, 0, 10, 10)));
        f.shader = CpuShaderLayer::programOf(InlinePainter::plateAsset());
        ASSERT_TRUE(f.shader);
        EXPECT_TRUE(InlinePainter(f).shaderPaint(QRectF(0, 0, 10, 10)));
        // The program is still set here: a style with no shader refuses the paint even so.
        f.style = nameplateStyle(QStringLiteral("chrome"));
        EXPECT_FALSE(InlinePainter(f).shaderPaint(QRectF(0, 0, 10, 10)));
    }
}

// A signature plate finished in the full body takes the plate program for
// its panel once the program is there.
TEST(PlateShader, AFullBodiedSignaturePanelTakesTheProgram) {
    NameplateStyle full = *galaxyNameplateOf(QStringLiteral("galaxy-4-prismatic-stelvane"));
    full.trim = PlateTrim::full;
    const StyleRef style = std::make_shared<const NameplateStyle>(full);
    // The program's output reaches the canvas as a texture brush, so counting textured fills tells
    // whether the program was used.
    const auto shadedFills = [&](ProgramRef program) {
        InlinePainter::Fields f;
        f.style = style;
        f.geometry = inlinePlateGeometry(*style, 14);
        f.shader = std::move(program);
        RecordingCanvas rec;
        InlinePainter(f).paint(rec, QSizeF(220, 40));
        int n = 0;
        for (const RecordingCanvas::Op &op : rec.drawOps())
            n += op.kind == RecordingCanvas::Op::FillOp && op.brush.style() == Qt::TexturePattern;
        return n;
    };
    EXPECT_EQ(shadedFills(nullptr), 0);
    // Exactly one: the panel takes the program and nothing else on the plate does.
    EXPECT_EQ(shadedFills(CpuShaderLayer::programOf(InlinePainter::plateAsset())), 1);
}

TEST(PlateShader, AGalaxyPlateShowsItsGradientUntilTheProgramArrivesThenRepaintsWithIt) {
    Rig rig;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    auto *tag = new NameTag(QStringLiteral("ann"), QStringLiteral("galaxy-2-moonfae-stelvane"),
                            NameTextStyle::of(font, QColor(Qt::black)));
    rig.scope->setContent(tag);
    rig.ui.show();
    tag->resize(tag->sizeHint());
    // The request is out as soon as the tag is shown, but no answer comes before settle, so the
    // first picture is the gradient.
    EXPECT_EQ(rig.layer->asked, QStringList{QStringLiteral("shaders/plates/plate.frag")});
    EXPECT_FALSE(tag->shaded());
    const QImage before = shotOf(tag);
    rig.settle();
    EXPECT_TRUE(tag->shaded());
    const QImage after = shotOf(tag);
    // The body is the program's now: many pixels differ from the gradient.
    EXPECT_GT(differing(before, after), 200);
    // And it moves with the clock: a later frame paints another body.
    ASSERT_TRUE(tag->animating());
    rig.clock.tick(2'500'000);
    EXPECT_GT(differing(after, shotOf(tag)), 100);
    // Loaded once for every plate.
    auto *other = new NameTag(QStringLiteral("bo"), QStringLiteral("galaxy-5-prismatic-filigree"),
                              NameTextStyle::of(font, QColor(Qt::black)), tag);
    // A child added to a parent already on screen stays hidden until shown. It is shaded at once,
    // with no settle, because the program store already has the program.
    other->show();
    EXPECT_TRUE(other->shaded());
    EXPECT_EQ(rig.layer->asked.size(), 1);
}

TEST(PlateShader, WithReducedMotionAShadedGalaxyPlateHoldsNoClockAndPaintsTheSameAtAnyTime) {
    Rig rig(QStringLiteral("dark"), true);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    auto *tag = new NameTag(QStringLiteral("ann"), QStringLiteral("galaxy-5-moonfae-filigree"),
                            NameTextStyle::of(font, QColor(Qt::white)));
    rig.scope->setContent(tag);
    rig.ui.show();
    tag->resize(tag->sizeHint());
    rig.settle();
    ASSERT_TRUE(tag->shaded());
    EXPECT_FALSE(tag->animating());
    EXPECT_EQ(rig.clock.users(), 0);
    const QImage first = shotOf(tag);
    rig.clock.attach(); // someone else moves the clock on
    rig.clock.tick(2'500'000);
    rig.clock.detach();
    // Zero, not merely few: the still tag must paint from a fixed time and ignore the clock's.
    EXPECT_EQ(differing(first, shotOf(tag)), 0);
}

TEST(PlateShader, AFailedProgramLeavesTheGradientAndIsNotAskedAgain) {
    Rig rig;
    rig.layer->broken << QStringLiteral("shaders/plates/plate.frag");
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    auto *host = new QWidget;
    rig.scope->setContent(host);
    auto *tag = new NameTag(QStringLiteral("ann"), QStringLiteral("galaxy-1-moonfae-filigree"),
                            NameTextStyle::of(font, QColor(Qt::black)), host);
    rig.ui.show();
    rig.settle();
    EXPECT_FALSE(tag->shaded());
    auto *again = new NameTag(QStringLiteral("bo"), QStringLiteral("galaxy-1-moonfae-filigree"),
                              NameTextStyle::of(font, QColor(Qt::black)), host);
    again->show();
    rig.settle();
    EXPECT_FALSE(again->shaded());
    // The settle above would have answered a second request; the count staying at one shows that
    // the failure is remembered.
    EXPECT_EQ(rig.layer->asked.size(), 1);
    // A plate without a shader never asks.
    auto *plain = new NameTag(QStringLiteral("cy"), QStringLiteral("chrome"), NameTextStyle::of(font, QColor(Qt::black)), host);
    plain->show();
    EXPECT_EQ(rig.layer->asked.size(), 1);
    // Nor does a frame once the load has failed; it keeps its gradient.
    auto *face = new LotusDecoration(QStringLiteral("lotus-3-prismatic"), 48, false, host);
    face->show();
    rig.settle();
    EXPECT_FALSE(face->shaded());
    EXPECT_FALSE(face->animating());
    EXPECT_EQ(rig.layer->asked.size(), 1);
}

TEST(PlateShader, TheFramesGalaxyTakesTheSquareAboutTheCentreTimeKindColoursAndSeed) {
    RecordingCanvas rec(2);
    const AvatarFrame &frame = *lotusFrameOf(QStringLiteral("lotus-5-moonfae"));
    const ProgramRef program = CpuShaderLayer::programOf(InlinePainter::plateAsset());
    const AvatarFrameKit still(rec, QPointF(50, 60), 40, std::nullopt, false, frame, program);
    const auto u = still.galaxyUniforms();
    // The square's side is three quarters of 40, that is 30, and it is centred on (50, 60): 50 -
    // 15 = 35 and 60 - 15 = 45. The time is 1.5 because none was given; nine colour floats follow
    // the kind, then the seed.
    const std::vector<float> want = {30, 30, 35, 45, 1.5f, 10, 0x02 / 255.f, 0x04 / 255.f, 0x14 / 255.f,
                                     0x3A / 255.f, 0x4A / 255.f, 0x80 / 255.f, 0xE6 / 255.f, 0xEB / 255.f, 0xF2 / 255.f, 7};
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_FLOAT_EQ(u[i], want[i]) << i;
    EXPECT_FLOAT_EQ(AvatarFrameKit(rec, QPointF(50, 60), 40, 2.5, false, frame, program).galaxyUniforms()[4], 2.5f);
    // With the program the paint is its picture over what it must cover, at
    // the canvas's ratio; without, the radial gradient.
    const QBrush shaded = still.galaxy(QRectF(0, 0, 10, 10), QRectF(10.5, 20, 30, 12));
    ASSERT_EQ(shaded.style(), Qt::TexturePattern);
    // The area to cover runs from x 10.5 to 40.5 and is widened to whole units, 10 to 41: 31 by
    // 12, doubled by the ratio to 62 by 24. The brush is then moved so that its first pixel falls
    // on (10, 20).
    EXPECT_EQ(shaded.textureImage().size(), QSize(62, 24));
    EXPECT_EQ(shaded.transform().map(QPointF(0, 0)), QPointF(10, 20));
    EXPECT_EQ(AvatarFrameKit(rec, QPointF(50, 60), 40, std::nullopt, false, frame).galaxy(QRectF(0, 0, 10, 10), QRectF(0, 0, 9, 9)).style(),
              Qt::RadialGradientPattern);
    // Over a ring wider than its square the galaxy stays within its
    // colours' range: no blend runs past them into bright streaks.
    QImage ring(240, 240, QImage::Format_ARGB32_Premultiplied);
    // The uniforms describe a square of 30 at (35, 45), so most of this picture lies outside it,
    // which is where blending could overshoot.
    ring.fill(Qt::transparent);
    program->run(ring, u, 1);
    int top = 0;
    for (int y = 0; y < ring.height(); ++y)
        for (int x = 0; x < ring.width(); ++x)
            top = std::max({top, qRed(ring.pixel(x, y)), qGreen(ring.pixel(x, y))});
    // 0xEB is the largest red or green among the three colours, with one step for rounding. Blue
    // is left out because it may rightly reach 0xF2.
    EXPECT_LE(top, 0xEB + 1);
}

TEST(PlateShader, FramesShowTheirGradientUntilTheProgramArrivesThenRepaintWithItAndMove) {
    Rig rig;
    auto *host = new QWidget;
    host->setMinimumSize(420, 360);
    rig.scope->setContent(host);
    auto *face = new LotusDecoration(QStringLiteral("lotus-2-moonfae"), 64, false, host);
    auto *wings = new LotusDecoration(QStringLiteral("lotus-2-moonfae"), 64, true, host);
    auto *card = new QWidget(host);
    card->setGeometry(150, 60, 200, 240);
    auto *spine = new CodedCardFrame(QStringLiteral("star-spine-2-prismatic"), false, card);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    auto *tag = new NameTag(QStringLiteral("ann"), QStringLiteral("orbit-2-moonfae"), NameTextStyle::of(font, QColor(Qt::black)),
                            host);
    tag->move(0, 200);
    rig.ui.show();
    tag->resize(tag->sizeHint());
    // Asked once for every frame and plate; plain and still until it comes.
    EXPECT_EQ(rig.layer->asked, QStringList{QStringLiteral("shaders/plates/plate.frag")});
    const std::vector<QWidget *> shown = {face, spine, tag};
    std::vector<QImage> before;
    // The pictures must be taken before settle, by the same widgets that are compared afterwards.
    for (QWidget *w : shown)
        before.push_back(shotOf(w));
    EXPECT_FALSE(face->shaded() || spine->shaded() || tag->shaded());
    EXPECT_FALSE(face->animating() || spine->animating() || tag->animating());
    rig.settle();
    EXPECT_TRUE(face->shaded() && spine->shaded() && tag->shaded());
    // Each repaints itself: the same widgets, their galaxies the program's now.
    EXPECT_EQ(host->findChildren<LotusDecoration *>().size(), 2);
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_GT(differing(before[i], shotOf(shown[i])), 200) << i;
    // The shaded galaxy moves at every level; the wings' layer has none.
    EXPECT_TRUE(face->animating() && spine->animating() && tag->animating());
    EXPECT_FALSE(wings->animating());
    const QImage now = shotOf(face);
    rig.clock.tick(2'500'000);
    EXPECT_GT(differing(now, shotOf(face)), 100);
    EXPECT_EQ(rig.layer->asked.size(), 1);
}

TEST(PlateShader, WithReducedMotionAShadedFrameHoldsNoClockAndPaintsTheSameAtAnyTime) {
    Rig rig(QStringLiteral("dark"), true);
    auto *face = new LotusDecoration(QStringLiteral("orbit-5-prismatic"), 64, false);
    rig.scope->setContent(face);
    rig.ui.show();
    rig.settle();
    ASSERT_TRUE(face->shaded());
    EXPECT_FALSE(face->animating());
    EXPECT_EQ(rig.clock.users(), 0);
    const QImage first = shotOf(face);
    // The face took no clock, so the test attaches in its place to move time on.
    rig.clock.attach();
    rig.clock.tick(2'500'000);
    rig.clock.detach();
    EXPECT_EQ(differing(first, shotOf(face)), 0);
}

TEST(NameMasksCache, KeepsNinetySixByLastUseAndEmptyTextIsOnePixel) {
    NameMasks masks;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    const NameMasks::Mask &empty = masks.of(QString(), font, 100, 1, 1);
    EXPECT_EQ(empty.image.size(), QSize(1, 1));
    // Empty text takes a place in the cache too, so 95 more masks fill it to 96.
    for (int i = 1; i < 96; ++i)
        masks.of(QString::number(i), font, 100, 1, 1);
    EXPECT_EQ(masks.size(), 96);
    // This use makes "1" the oldest entry in place of the empty text.
    masks.of(QString(), font, 100, 1, 1); // used again: now the most recent
    EXPECT_EQ(masks.rasterised(), 96);
    masks.of(QStringLiteral("new"), font, 100, 1, 1); // the 97th drops "1"
    EXPECT_EQ(masks.size(), 96);
    masks.of(QString(), font, 100, 1, 1);
    // The first 96 plus "new" make 97, so the empty text was still there; "1" had to be made
    // again, the 98th.
    EXPECT_EQ(masks.rasterised(), 97);
    masks.of(QStringLiteral("1"), font, 100, 1, 1);
    EXPECT_EQ(masks.rasterised(), 98);
    // Another ratio or width is another mask; a 2x mask has twice the pixels.
    const QSize one = masks.of(QStringLiteral("ann"), font, 100, 1, 1).image.size();
    const QSize two = masks.of(QStringLiteral("ann"), font, 100, 2, 1).image.size();
    EXPECT_NEAR(two.width(), one.width() * 2, 2);
    EXPECT_EQ(masks.of(QStringLiteral("a long name here"), font, 30, 1, 1).size.width() <= 30, true);
    // The glowing names' coloured letters are kept apart, by their colours.
    const NameMasks::Mask &blue = masks.coloured(QStringLiteral("ann"), font, 100, 1, 1, Qt::white, QColor(0xFF1F6FD6));
    EXPECT_EQ(masks.size(), 96);
    EXPECT_EQ(masks.colouredSize(), 1);
    QRgb end = 0; // the strongest pixel of the last letter's end
    // Takes the most opaque pixel of the last five columns, since the colour of a faint edge pixel
    // is too coarse to judge.
    for (int y = 0; y < blue.image.height(); ++y)
        for (int x = blue.image.width() - 5; x < blue.image.width(); ++x)
            if (qAlpha(blue.image.pixel(x, y)) > qAlpha(end))
                end = blue.image.pixel(x, y);
    masks.coloured(QStringLiteral("ann"), font, 100, 1, 1, Qt::white, QColor(0xFF8CCFFF));
    // Same text, another plume colour: a second mask. Asking for the first colour again is a hit,
    // so the count stays at two.
    EXPECT_EQ(masks.colouredRasterised(), 2);
    masks.coloured(QStringLiteral("ann"), font, 100, 1, 1, Qt::white, QColor(0xFF1F6FD6));
    EXPECT_EQ(masks.colouredRasterised(), 2);
    // Its end is in the plume colour: more blue than red.
    EXPECT_GT(qAlpha(end), 100);
    // The plume colour has blue 214 and red 31, white has them equal, so a lead over 40 shows that
    // the tint has reached the last letter.
    EXPECT_GT(qBlue(end), qRed(end) + 40);
    EXPECT_EQ(masks.coloured(QString(), font, 100, 1, 1, Qt::white, Qt::blue).image.size(), QSize(1, 1));
}

using faces::ShaderNameText;

TEST(ShaderName, PlainUntilItsProgramLoadsThenGlowsAndAnIdChangeLetsItGo) {
    Rig rig(QStringLiteral("dark"));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    auto *name = new ShaderNameText(QStringLiteral("ann"), QStringLiteral("prism"), font, QColor(Qt::red));
    rig.scope->setContent(name);
    rig.ui.show();
    name->resize(name->sizeHint() + QSize(40, 20));
    // Unlike a plate, a shader name is on the clock before its program arrives.
    EXPECT_TRUE(name->animating());
    EXPECT_FALSE(name->ready());
    const QImage plain = shotOf(name);
    int red = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            red += qRed(plain.pixel(x, y)) > 150 && qGreen(plain.pixel(x, y)) < 60 && qAlpha(plain.pixel(x, y)) > 150;
    EXPECT_GT(red, 10); // never blank
    rig.settle();
    ASSERT_TRUE(name->ready());
    const QImage shaded = shotOf(name);
    // The glow lights pixels beside the letters the plain name leaves clear.
    int glow = 0;
    for (int y = 0; y < shaded.height(); ++y)
        for (int x = 0; x < shaded.width(); ++x)
            glow += qAlpha(plain.pixel(x, y)) == 0 && qAlpha(shaded.pixel(x, y)) > 20;
    EXPECT_GT(glow, 50);
    // Dark theme: uniform 10 is 0; the text box in units of fs / 80.
    const auto u = name->uniforms(30, 24, 40);
    EXPECT_FLOAT_EQ(u[0], 30 + 48);
    EXPECT_FLOAT_EQ(u[1], 24 + 32);
    EXPECT_FLOAT_EQ(u[2], -24);
    EXPECT_FLOAT_EQ(u[3], 8 - 16);
    EXPECT_FLOAT_EQ(u[4], 0.25f);
    EXPECT_FLOAT_EQ(u[5], 96);
    EXPECT_FLOAT_EQ(u[6], 64);
    EXPECT_FLOAT_EQ(u[7], (30 + 24) / 0.25f);
    EXPECT_FLOAT_EQ(u[8], (24 + 16) / 0.25f);
    EXPECT_FLOAT_EQ(u[10], 0);
    // Another cosmetic drops the old program at once and waits for its own.
    name->setId(QStringLiteral("embers"));
    // Ready must turn false before the new program comes, or the old cosmetic would be drawn under
    // the new id.
    EXPECT_FALSE(name->ready());
    rig.settle();
    EXPECT_TRUE(name->ready());
    EXPECT_EQ(rig.layer->asked, (QStringList{QStringLiteral("shaders/names/prism.frag"), QStringLiteral("shaders/names/embers.frag")}));
    name->hide();
    EXPECT_EQ(rig.clock.users(), 0);
}

TEST(ShaderName, ReducedMotionTakesNoClockAndDrawsTheStillFrame) {
    Rig rig(QStringLiteral("light"), true);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    auto *name = new ShaderNameText(QStringLiteral("ann"), QStringLiteral("sakura"), font);
    rig.scope->setContent(name);
    rig.ui.show();
    rig.settle();
    EXPECT_TRUE(name->ready());
    EXPECT_FALSE(name->animating());
    EXPECT_EQ(rig.clock.users(), 0);
    // Still frames use time 1.5, and float 10 is 1 for the light theme where the dark one gave 0.
    const auto u = name->uniforms(30, 17, 20);
    EXPECT_FLOAT_EQ(u[9], 1.5f);
    EXPECT_FLOAT_EQ(u[10], 1);
    // A cosmetic the catalogue has no program for stays plain: never asked.
    auto *other = new ShaderNameText(QStringLiteral("bo"), QStringLiteral("aurora"), font, std::nullopt, name);
    other->show();
    rig.settle();
    EXPECT_FALSE(other->ready());
    EXPECT_FALSE(rig.layer->asked.contains(QStringLiteral("shaders/names/aurora.frag")));
}

using faces::IonNameText;

// Lit pixels in a band of columns, as fractions of the width.
int litIn(const QImage &img, double from, double to) {
    // The band is half open: 0.55 to 0.8 of 100 columns covers 55 to 79, so neighbouring bands
    // share no column. The alpha threshold leaves out faint edges.
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = int(from * img.width()); x < int(to * img.width()); ++x)
            n += qAlpha(img.pixel(x, y)) > 40;
    return n;
}

TEST(IonName, PathPlumeUntilItsProgramLoadsThenTheProgramsPlumeAndHalo) {
    Rig rig(QStringLiteral("dark"));
    QFont font(QStringLiteral("DejaVu Sans"));
    auto *name = new IonNameText(QStringLiteral("ann"), font, 20.0);
    rig.scope->setContent(name);
    rig.ui.show();
    name->resize(name->sizeHint());
    EXPECT_EQ(rig.layer->asked, QStringList{QStringLiteral("shaders/ion_name.frag")});
    EXPECT_FALSE(name->ready());
    const QImage paths = shotOf(name);
    // The plume trails to the right of the letters, so light here means it was drawn without a
    // program.
    EXPECT_GT(litIn(paths, 0.55, 0.8), 20); // the four-layer plume
    rig.settle();
    ASSERT_TRUE(name->ready());
    const QImage shaded = shotOf(name);
    EXPECT_GT(litIn(shaded, 0.55, 0.8), 20);
    // The halo lights pixels about the letters the path plume leaves clear.
    int halo = 0;
    // Only the left third is searched, which keeps the plume on the right out of the halo's count.
    for (int y = 0; y < shaded.height(); ++y)
        for (int x = 0; x < shaded.width() / 3; ++x)
            halo += qAlpha(paths.pixel(x, y)) == 0 && qAlpha(shaded.pixel(x, y)) > 20;
    EXPECT_GT(halo, 30);
    // Its floats: the area, time, the letters' box, the font size, moving.
    const auto u = name->uniforms(120, 30, 4, 40, 22);
    EXPECT_FLOAT_EQ(u[0], 120);
    EXPECT_FLOAT_EQ(u[1], 30);
    // The letters' box goes in as edges: left 0, top 4, right 40 and bottom 4 + 22 = 26.
    EXPECT_FLOAT_EQ(u[3], 0);
    EXPECT_FLOAT_EQ(u[4], 4);
    EXPECT_FLOAT_EQ(u[5], 40);
    EXPECT_FLOAT_EQ(u[6], 26);
    EXPECT_FLOAT_EQ(u[7], 20);
    EXPECT_FLOAT_EQ(u[8], 1);
    // It moves with the clock, and only it repaints.
    rig.clock.tick(1'300'000);
    EXPECT_FLOAT_EQ(name->uniforms(1, 1, 0, 1, 1)[2], float(std::fmod(rig.clock.seconds(), 1000.0)));
    EXPECT_GT(differing(shaded, shotOf(name)), 20);
    // A second name takes the loaded program without asking again.
    auto *other = new IonNameText(QStringLiteral("bo"), font, 14.0, 1, name);
    other->show();
    EXPECT_TRUE(other->ready());
    EXPECT_EQ(rig.layer->asked.size(), 1);
}

TEST(IonName, StillWithReducedMotionFallsBackWhenTheLoadFailsAndTrailsLeftRightToLeft) {
    Rig rig(QStringLiteral("light"), true);
    QFont font(QStringLiteral("DejaVu Sans"));
    auto *host = new QWidget;
    rig.scope->setContent(host);
    auto *name = new IonNameText(QStringLiteral("ann"), font, 20.0, 1, host);
    rig.ui.show();
    name->resize(name->sizeHint());
    rig.settle();
    ASSERT_TRUE(name->ready());
    EXPECT_FALSE(name->animating());
    EXPECT_EQ(rig.clock.users(), 0);
    const auto u = name->uniforms(1, 1, 0, 1, 1);
    // The still time here is 0, not the 1.5 of plates and shader names, and float 8 tells the
    // program that nothing moves.
    EXPECT_FLOAT_EQ(u[2], 0);
    EXPECT_FLOAT_EQ(u[8], 0);
    const QImage first = shotOf(name);
    rig.clock.attach();
    rig.clock.tick(2'500'000);
    rig.clock.detach();
    EXPECT_EQ(differing(first, shotOf(name)), 0);
    // Right to left the letters stand at the right and the plume trails
    // left, on both paths.
    name->setLayoutDirection(Qt::RightToLeft);
    const QImage rtl = shotOf(name);
    // The band 0.2 to 0.45 mirrors the 0.55 to 0.8 used left to right. At the right end letters
    // replace the tail of the plume, so more pixels are lit than before.
    EXPECT_GT(litIn(rtl, 0.2, 0.45), 20);
    EXPECT_GT(litIn(rtl, 0.7, 1.0), litIn(first, 0.7, 1.0));
    // A failed load keeps the path plume.
    Rig broken;
    // This second rig has its own layer, so the program loaded above cannot reach this name.
    broken.layer->broken << IonNameText::programAsset();
    auto *plain = new IonNameText(QStringLiteral("ann"), font, 20.0);
    broken.scope->setContent(plain);
    broken.ui.show();
    broken.settle();
    EXPECT_FALSE(plain->ready());
    plain->setLayoutDirection(Qt::RightToLeft);
    plain->resize(plain->sizeHint());
    // The fallback plume has to turn with the layout too, so the same left band must be lit.
    EXPECT_GT(litIn(shotOf(plain), 0.2, 0.45), 20);
}

} // namespace
} // namespace quorvel::plates
