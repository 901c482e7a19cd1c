#include "stelvane_notes/src/editor/looks/effects.h"
#include "stelvane_notes/src/editor/looks/wisp_bend.h"
#include "stelvane_notes/src/editor/marks/mark_extensions.h"
#include "stelvane_notes/src/editor/syntax/syntax_field.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/markdown_rules.h"
#include "stelvane_notes/src/editor/view/markdown_view.h"

#include "brisomar/src/tokens/token_assets.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace stelvane::notes::marks {
namespace {

StateRef effectState(const QString &text) {
    return EditorState::create(text, syntax::markdownSyntax(view::noteParser()));
}

TEST(TextEffects, RangesAndLetterDelays) {
    const QString wave = QStringLiteral("🌊🌊");
    QString text = wave + QStringLiteral("ab cdefghijklmnopqrstuvwxyz") + wave;
    const StateRef state = effectState(text);
    const auto ranges = effectRanges(*state, effectLooksOf(), 0, state->doc()->length(), false);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0], (EffectRange{"wave", 4, int(text.size()) - 4}));
    const auto letters = effectLetters(*state, ranges[0].from, ranges[0].to, QStringLiteral("wave"));
    ASSERT_EQ(letters.size(), 26u); // the space is no letter
    EXPECT_EQ(letters[0].delayMs, -1600);
    EXPECT_EQ(letters[2].delayMs, -1460);
    EXPECT_EQ(letters[2].from, 7); // after the space
    EXPECT_EQ(letters[23].delayMs, -1590);
    // A letter outside the first plane is one letter of two units.
    const StateRef wide = effectState(wave + QString::fromUtf8("😀a") + wave);
    const auto two = effectLetters(*wide, 4, 7, QStringLiteral("wave"));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].to - two[0].from, 2);
    // Markers alone give nothing.
    EXPECT_TRUE(effectRanges(*effectState(wave + wave), effectLooksOf(), 0, 8, false).empty());
}

TEST(TextEffects, RangesAreSoughtOnMarkerLinesOnly) {
    const auto markers = effectMarkerLines();
    ASSERT_TRUE(markers);
    const QString wave = QStringLiteral("🌊🌊"), heat = QStringLiteral("🔥🔥");
    const StateRef state =
        effectState(QStringLiteral("plain\n\n> a ") + wave + "b" + wave + QStringLiteral(" c\n\n- ") + heat + "d" + heat);
    const int end = state->doc()->length();
    const auto froms = [&](const LineFact<bool> *fact, int from) {
        std::vector<int> out;
        for (const EffectRange &r : effectRanges(*state, effectLooksOf(), from, end, false, fact))
            out.push_back(r.from);
        return out;
    };
    EXPECT_EQ(froms(markers.get(), 0), froms(nullptr, 0));
    EXPECT_EQ(froms(markers.get(), 0), (std::vector<int>{15, 30}));
    // Markers no line holds: nothing from the document down is visited.
    const auto elsewhere = view::delimitedLines({syntax::BrenikFormat{QStringLiteral("Elsewhere"), QStringLiteral("~!")}});
    ASSERT_TRUE(elsewhere);
    EXPECT_TRUE(froms(elsewhere.get(), 0).empty());
    // Nodes that start before the range are always entered.
    EXPECT_EQ(froms(elsewhere.get(), 10), (std::vector<int>{15}));
}

TEST(TextEffects, TimingCurvesAndFilters) {
    using namespace looks;
    // Shimmer glints for 384 of its 3200 ms.
    int lit = 0;
    for (int ms = 0; ms < 3200; ++ms)
        lit += shimmerGlint(0, ms / 1000.0) > 0;
    EXPECT_EQ(lit, 384);
    EXPECT_NEAR(waveLift(0, 0), 0, 1e-12);
    EXPECT_NEAR(waveLift(0, 0.4), -0.14, 1e-9); // risen at a quarter
    EXPECT_NEAR(waveLift(0, 1.2), 0.1, 1e-9);   // sunk at three quarters
    EXPECT_NEAR(hauntFade(0, 2.2), 1, 1e-9);
    EXPECT_NEAR(_ease(0.5), 0.5, 1e-6);

    EXPECT_EQ(chromiumBlur(0.35, 1), 0);
    EXPECT_NEAR(chromiumBlur(0.6, 2), std::sqrt(14.0 / 12) / 2, 1e-12);
    const FrostParams at16 = frostFilter(true, 0, 16);
    EXPECT_DOUBLE_EQ(at16.radius, 1.4);
    EXPECT_DOUBLE_EQ(at16.blur, 0.35);
    EXPECT_DOUBLE_EQ(at16.frequency, 0.55);
    EXPECT_NEAR(frostFilter(false, 0, 16).radius, 0.7, 1e-12);
    const FrostParams at4 = frostFilter(true, 0, 4);
    EXPECT_DOUBLE_EQ(at4.radius, 0.7);
    EXPECT_DOUBLE_EQ(at4.frequency, 1.1);
    const HeatParams heat = heatFilter(false, 0.31, 16, 0.3);
    EXPECT_EQ(heat.seed, 9);
    EXPECT_DOUBLE_EQ(heat.scale, 1.65);
    EXPECT_DOUBLE_EQ(heat.blur, 0.18);
    EXPECT_EQ(heatFilter(true, 0.31, 16, 0.3).seed, 7);

    const auto fx = Fx::parse(QStringLiteral("heat@0.3@0.1@2||wave@-1600|bad@x"));
    ASSERT_EQ(fx.size(), 3u);
    EXPECT_EQ(fx[0].spanId, "0.1");
    EXPECT_EQ(fx[0].index, 2);
    EXPECT_DOUBLE_EQ(fx[1].value, -1600);
    EXPECT_DOUBLE_EQ(fx[2].value, 0);
}

brisomar::TokensPtr effectTokens(bool reduced) {
    brisomar::Tokens::RootOptions options;
    options.reducedMotion = reduced;
    return brisomar::Tokens::root(brisomar::shippedSheet(), {{QStringLiteral("theme"), QStringLiteral("light")}},
                                  options);
}

QImage effectFrame(view::EditorHost &host, double t) {
    looks::setMotionClock(t);
    host.layoutLines();
    QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    host.render(&image);
    return image;
}

TEST(TextEffects, LetterMarksAndFramesFollowTheClock) {
    const QString note = QStringLiteral("🌊🌊a✨✨b✨✨ c🌊🌊 👻👻boo👻👻 🔥🔥hot🔥🔥 ❄️❄️ice❄️❄️");
    for (bool reduced : {false, true}) {
        view::EditorHost::Options options;
        options.env = looks::LookEnv::ofTokens(effectTokens(reduced), 1);
        options.extensions = {markExtensions()};
        view::EditorHost host(note, options);
        host.resize(420, 80);
        host.layoutLines();
        const auto *value = host.view().plugin(_textEffectsPlugin());
        ASSERT_TRUE(value);
        // The letter inside both a wave and a shimmer.
        const view::RenderEditorLine *line = host.lineOf(1);
        ASSERT_TRUE(line);
        bool both = false;
        for (const auto &segment : line->desc().projection->segments())
            if (segment.marks)
                for (const auto &mark : *segment.marks)
                    if (mark->attributes.value(QStringLiteral("class")) ==
                        u"cm-textEffect cm-effect-wave cm-effect-shimmer cm-effectLetter") {
                        both = true;
                        EXPECT_EQ(mark->attributes.value(QStringLiteral("data-effect")), "wave shimmer");
                        EXPECT_FALSE(mark->attributes.contains(QStringLiteral("style")));
                    }
        EXPECT_TRUE(both);
        const QImage a = effectFrame(host, 0.3), b = effectFrame(host, 0.3), c = effectFrame(host, 1.1);
        EXPECT_EQ(a, b) << "the same time gives the same frame";
        if (reduced)
            EXPECT_EQ(a, c) << "nothing moves under reduced motion";
        else
            EXPECT_NE(a, c);
    }
}

// The view's set of effect letter marks and where its letters start.
std::pair<RangeSetRef, std::vector<int>> effectLetterMarks(const view::EditorView &view) {
    for (const RangeSetRef &set : view.decorationSets()) {
        std::vector<int> starts;
        if (set)
            set->between(0, view.state()->doc()->length(), [&](int from, int, const RangeValueRef &value) {
                const auto *mark = dynamic_cast<const view::MarkDecoration *>(value.get());
                if (mark && mark->attributes.value(QStringLiteral("class")).contains(QStringLiteral("cm-effectLetter")))
                    starts.push_back(from);
                return true;
            });
        if (!starts.empty())
            return {set, starts};
    }
    return {};
}

// While the effect ranges stay as they were, the marks made for them are
// kept (a selection that lifts nothing) or moved with an edit elsewhere.
TEST(TextEffects, MarksStandWhileTheirRangesDo) {
    view::EditorHost::Options options;
    options.extensions = {markExtensions()};
    view::EditorHost host(QStringLiteral("plain words\n🌊🌊ab🌊🌊"), options);
    host.resize(420, 80);
    host.layoutLines();
    const auto [made, starts] = effectLetterMarks(host.view());
    ASSERT_TRUE(made);
    EXPECT_EQ(starts, (std::vector<int>{16, 17}));
    TransactionSpec select;
    select.selection = EditorSelection::single(3);
    host.view().dispatch(select);
    host.layoutLines();
    EXPECT_EQ(effectLetterMarks(host.view()).first, made) << "a selection that lifts nothing made the marks again";
    TransactionSpec edit;
    edit.changes = ChangeSpec(Change{0, 0, QStringLiteral("some ")});
    host.view().dispatch(edit);
    host.layoutLines();
    EXPECT_EQ(effectLetterMarks(host.view()).second, (std::vector<int>{21, 22}));
}

TEST(TextEffects, HazeRisesIntoTheLinesAbove) {
    // Lines 20 px high; each line's text says whether it is blank.
    struct Case {
        std::vector<bool> blankAbove; // nearest first
        std::vector<double> strengths;
    };
    const Case cases[] = {
        {{false, false}, {1.0, 0.55}},
        {{true, false, false}, {1.0, 0.55}},
        {{true, true, false}, {1.0}},       // two blank lines passed over; nothing above the third
        {{true, true, true, false}, {}},    // three blank lines: no haze
        {{false, true, false}, {1.0}},      // a blank second line above gets none
    };
    for (const Case &c : cases) {
        const Probe probe = [&](QPointF p) -> std::optional<ProbeAnswer> {
            const int above = int(std::floor((100 - p.y()) / 20)); // 0: the line right above
            if (p.y() >= 100 || above >= int(c.blankAbove.size()))
                return std::nullopt;
            const int line = 10 - above;
            const double top = 100 - 20 * (above + 1);
            return ProbeAnswer{c.blankAbove[size_t(above)], line * 100 + (p.x() > 25 ? 9 : 0), top};
        };
        std::vector<double> strengths;
        for (const HazeLine &h : textAbove({10, 40, 100}, probe, 20))
            strengths.push_back(h.strength);
        EXPECT_EQ(strengths, c.strengths);
    }
}

TEST(TextEffects, HeatTextHazesTheLineAboveInTheView) {
    view::EditorHost::Options options;
    options.extensions = {markExtensions()};
    view::EditorHost host(QStringLiteral("the words above\n🔥🔥too hot🔥🔥"), options);
    host.resize(420, 120);
    QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < 4; ++i) {
        host.layoutLines();
        host.render(&image);
        QCoreApplication::processEvents();
    }
    const view::RenderEditorLine *line = host.lineOf(1);
    ASSERT_TRUE(line);
    bool hazed = false;
    for (const auto &segment : line->desc().projection->segments())
        if (segment.marks)
            for (const auto &mark : *segment.marks)
                hazed = hazed || mark->attributes.value(QStringLiteral("data-fx")).startsWith(QStringLiteral("haze@1.0@"));
    EXPECT_TRUE(hazed);

    // A colour glyph in the haze is bent and softened in its own colours (at
    // 2x the haze blurs; a letter of one colour blurs by its coverage alone).
    view::EditorHost apple(QStringLiteral("🍎🍎🍎🍎🍎🍎\n🔥🔥too hot words🔥🔥"), options);
    apple.resize(420, 120);
    QImage twice(apple.size() * 2, QImage::Format_ARGB32_Premultiplied);
    twice.setDevicePixelRatio(2);
    for (int i = 0; i < 4; ++i) {
        apple.layoutLines();
        twice.fill(Qt::white);
        apple.render(&twice);
        QCoreApplication::processEvents();
    }
    const view::RenderEditorLine *apples = apple.lineOf(1);
    ASSERT_TRUE(apples);
    // The apples above the heat words, past the two markers.
    const auto third = apples->coordsAtPos(2 * 3, 1), sixth = apples->coordsAtPos(2 * 5, 1);
    ASSERT_TRUE(third && sixth);
    int red = 0;
    const int bottom = int(2 * (apple.lineTop(1) - apple.scrollY() + apples->size().height()));
    for (int y = 0; y < std::min(bottom, twice.height()); ++y)
        for (int x = int(2 * third->left()); x < int(2 * sixth->left()); ++x) {
            const QColor c = twice.pixelColor(x, y);
            red += c.red() > 170 && c.green() < 90 && c.blue() < 90;
        }
    EXPECT_GT(red, 300) << "the hazed apples keep their red";
}

TEST(TextEffects, EffectFramesAreTheSameMadeAheadOnAnyNumberOfThreads) {
    // Heat text and the haze it sends into the line above, bent at 2x;
    // letters kept as filtered pictures, and smoke.
    view::EditorHost::Options options;
    options.env = looks::LookEnv::ofTokens(effectTokens(false), 1);
    options.extensions = {markExtensions()};
    view::EditorHost host(QStringLiteral("the words above the heat\n🔥🔥too hot to read🔥🔥 and 🌊🌊waves🌊🌊\n"
                                         "👻👻boo👻👻 ✨✨glint✨✨ ❄️❄️ice❄️❄️ ||hidden||\n\n>| a spoiler line"),
                          options);
    host.resize(420, 200);
    looks::processKit().load(looks::WispTables::kSeeds);
    const auto frame = [&host](int threads, double t) {
        looks::PaintWork::setThreads(threads);
        looks::setMotionClock(t);
        host.layoutLines();
        QImage image(host.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::white);
        host.render(&image);
        return image;
    };
    const int before = looks::PaintWork::threads();
    for (int i = 0; i < 4; ++i) { // the haze is measured over a few frames
        frame(0, 0.4);
        QCoreApplication::processEvents();
    }
    for (const double t : {0.4, 1.25, 2.63}) {
        looks::WispKept::forgetAll(); // each way makes its own pictures
        const QImage direct = frame(0, t); // each letter bent and filtered as it is drawn
        looks::WispKept::forgetAll();
        EXPECT_EQ(frame(1, t), direct) << t;
        looks::WispKept::forgetAll();
        EXPECT_EQ(frame(7, t), direct) << t;
    }
    EXPECT_NE(frame(7, 0.4), frame(7, 1.25)) << "the heat moves";
    // A part of the view painted alone, as an exposed rectangle, is the
    // whole frame's there (runs far from it are left out).
    const QImage whole = frame(7, 0.4);
    // Thin strips between letters and lines: only what reaches past its box shows there.
    const QRect parts[] = {QRect(150, 20, 60, 30), QRect(0, 60, 420, 40), QRect(0, 84, 420, 8), QRect(0, 124, 420, 8),
                           QRect(151, 0, 2, 140), QRect(63, 0, 2, 140), QRect(97, 0, 2, 140)};
    for (const QRect part : parts) {
        QImage image(host.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::white);
        host.render(&image, part.topLeft(), QRegion(part)); // the part lands where it is in the view
        const QRect device(part.topLeft() * 2, part.size() * 2);
        EXPECT_EQ(image.copy(device), whole.copy(device)) << part.x() << "," << part.y();
    }
    looks::PaintWork::setThreads(before);
    looks::setMotionClock(0);
}

TEST(TextEffects, HeatNoiseIsWantedOnceEagerlyOrOneSeedATurn) {
    using looks::LoadedKit, looks::WispTables;
    const auto made = [](const LoadedKit &kit) {
        int n = 0;
        for (const int seed : WispTables::kSeeds)
            n += kit.kit().tableNow(seed).has_value();
        return n;
    };
    // Eager: the kit and all six images at once, ready at once, and only once.
    LoadedKit eagerKit;
    EXPECT_FALSE(eagerKit.tableNow(7)) << "no image before the kit is loaded";
    WispTables eager(eagerKit);
    int readies = 0;
    eager.want(true, [] { return false; }, [&] { ++readies; });
    EXPECT_TRUE(eagerKit.loaded());
    EXPECT_EQ(made(eagerKit), 6);
    EXPECT_EQ(readies, 1);
    eager.want(true, [] { return false; }, [&] { ++readies; });
    eager.want(false, [] { return false; }, [&] { ++readies; });
    EXPECT_EQ(readies, 1);

    // In the background: the kit now, then one image a turn in seed order.
    LoadedKit laterKit;
    WispTables later(laterKit);
    std::vector<int> order;
    bool ready = false;
    later.want(false, [] { return false; }, [&] { ready = true; });
    EXPECT_TRUE(laterKit.loaded());
    EXPECT_EQ(made(laterKit), 0);
    for (int turn = 0; turn < 40 && !ready; ++turn) {
        QCoreApplication::processEvents();
        for (const int seed : WispTables::kSeeds)
            if (laterKit.kit().tableNow(seed) && std::find(order.begin(), order.end(), seed) == order.end())
                order.push_back(seed);
    }
    EXPECT_TRUE(ready);
    EXPECT_EQ(order, std::vector<int>(WispTables::kSeeds.begin(), WispTables::kSeeds.end()));

    // Gone after the first image: the rest are not made and ready is not called.
    LoadedKit goneKit;
    WispTables left(goneKit);
    bool gone = false, goneReady = false;
    left.want(false, [&] { return gone; }, [&] { goneReady = true; });
    for (int turn = 0; turn < 40 && made(goneKit) == 0; ++turn)
        QCoreApplication::processEvents();
    gone = true;
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(made(goneKit), 1);
    EXPECT_FALSE(goneReady);

    // A loaded kit asked for an image it lacks answers none and makes it later.
    LoadedKit asked;
    asked.load({});
    EXPECT_FALSE(asked.tableNow(9));
    for (int turn = 0; turn < 10 && !asked.kit().tableNow(9); ++turn)
        QCoreApplication::processEvents();
    EXPECT_TRUE(asked.tableNow(9));
}

TEST(TextEffects, TheTickerRepaintsOnlyTheLinesThatMove) {
    view::EditorHost::Options options;
    options.env = looks::LookEnv::ofTokens(effectTokens(false), 1);
    options.extensions = {markExtensions()};
    // Not at the very start: a caret there (the view is focused when shown) would lift the effect.
    QString note = QStringLiteral("The 🌊🌊waves🌊🌊 at the top\n");
    for (int i = 0; i < 30; ++i)
        note += QStringLiteral("a plain line %1\n").arg(i);
    view::EditorHost host(note, options);
    host.resize(420, 700);
    host.show();
    host.layoutLines();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 100) // shown and painted whole
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    struct PaintSpy : QObject {
        QRegion painted;
        bool eventFilter(QObject *, QEvent *e) override {
            if (e->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent *>(e)->region();
            return false;
        }
    } spy;
    host.viewport()->installEventFilter(&spy);
    clock.restart();
    while (clock.elapsed() < 150) // a few of the ticker's frames
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(spy.painted.isEmpty()) << "the waves move";
    const view::RenderEditorLine *first = host.lineOf(1);
    ASSERT_TRUE(first);
    // The waves' line and what its letters can reach, not the plain lines below.
    EXPECT_LE(spy.painted.boundingRect().bottom(), int(host.lineTop(1) + first->size().height()) + 96 + 1);
    EXPECT_LT(spy.painted.boundingRect().bottom(), host.viewport()->height() / 2);
}

// Effect letters repaint every frame; smoke, whose pose changes every 33 ms, when the step's index changes.
TEST(TextEffects, SmokeLinesRepaintAtTheirPosesRate) {
    struct Tick {
        double step, now, prev;
        bool repaints;
    };
    const std::vector<Tick> ticks{
        {kEffectStep, 0.020, 0.000, true},  {kEffectStep, 0.040, 0.020, true},
        {kSmokeStep, 0.020, 0.000, false},  {kSmokeStep, 0.040, 0.020, true}, // index 0 to 1
        {kSmokeStep, 0.060, 0.040, false},  {kSmokeStep, 0.070, 0.060, true},
        {kSmokeStep, 5.000, -1.0, true}, // the first tick repaints every moving line
    };
    for (const Tick &t : ticks)
        EXPECT_EQ(_repaintsAt(t.step, t.now, t.prev), t.repaints) << t.step << " at " << t.now << " after " << t.prev;
}

TEST(TextEffects, ALineLaidOutAgainPaintsAsAFreshOne) {
    // Run boxes are kept between paints: a new width must not paint the old ones.
    const QString note = QStringLiteral("==a highlight that runs on long enough to wrap== and 🌊🌊waves🌊🌊 ||hid||");
    view::EditorHost::Options options;
    options.env = looks::LookEnv::ofTokens(effectTokens(false), 1);
    options.extensions = {markExtensions()};
    view::EditorHost resized(note, options);
    resized.resize(600, 400); // tall enough for no scroll bar at either width
    const QImage wide = effectFrame(resized, 0.5);
    resized.resize(220, 400);
    const QImage again = effectFrame(resized, 0.5);
    view::EditorHost fresh(note, options);
    fresh.resize(220, 400);
    EXPECT_EQ(again, effectFrame(fresh, 0.5));
    EXPECT_NE(again.copy(0, 0, 220, 400), wide.copy(0, 0, 220, 400));
}

TEST(TextEffects, PicturesCutToTheirInkAndDrawnAtTheCanvasRatio) {
    using namespace looks;
    struct RatioCase {
        double imageRatio, scale, expected;
    };
    for (const RatioCase &c : {RatioCase{1, 1, 1}, RatioCase{2, 1, 2}, RatioCase{2, 1.5, 3}}) {
        QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(c.imageRatio);
        QPainter canvas(&image);
        canvas.scale(c.scale, c.scale);
        EXPECT_DOUBLE_EQ(paintPixelRatio(canvas), c.expected) << c.imageRatio << " " << c.scale;
    }

    // A picture cut to its ink lands on exactly the pixels the whole one does.
    for (const double ratio : {1.0, 2.0}) {
        QImage whole(int(40 * ratio), int(30 * ratio), QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        {
            QPainter p(&whole);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(ratio, ratio);
            p.setBrush(QColor(200, 40, 90));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(12.3, 9.6, 11, 7));
        }
        whole.setDevicePixelRatio(ratio);
        const QImage cut = inkedPart(whole);
        EXPECT_LT(cut.width() * cut.height(), whole.width() * whole.height() / 3);
        for (const QPointF at : {QPointF(0, 0), QPointF(3.25, 1.5), QPointF(0.3, 0.7)}) {
            for (const double opacity : {1.0, 0.6}) {
                QImage a(120, 100, QImage::Format_ARGB32_Premultiplied), b = a;
                a.setDevicePixelRatio(ratio);
                b.setDevicePixelRatio(ratio);
                a.fill(Qt::white);
                b.fill(Qt::white);
                QPainter pa(&a), pb(&b);
                pa.setOpacity(opacity);
                pb.setOpacity(opacity);
                pa.drawImage(at, whole);
                drawInked(pb, at, cut);
                pa.end();
                pb.end();
                EXPECT_EQ(a, b) << ratio << " at " << at.x() << "," << at.y() << " opacity " << opacity;
            }
        }
    }
    QImage clear(10, 10, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    EXPECT_TRUE(inkedPart(clear).isNull());

    // A heat letter painted into a 2x picture bends a 2x picture of its
    // letter, whatever the windows' ratio.
    EXPECT_DOUBLE_EQ(paintPixelRatio(), 1);
    RunLook run;
    run.color = Qt::black;
    const auto form = LetterBrenik::of(QStringLiteral("h"), run.style);
    const EffectLetter heat(QStringLiteral("h"), Fx::parse(QStringLiteral("heat@0.3@0.0@0")), false, false, 16,
                            Qt::white);
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    QPainter canvas(&image);
    canvas.translate(10, 10);
    heat.drawLetter(canvas, *form, QPointF(10, 10), form->size(), run);
    EXPECT_DOUBLE_EQ(form->ratio(), 2);
}

TEST(TextEffects, BlurKeepsInkWithinZeroEdges) {
    using namespace looks;
    const auto mass = [](const QImage &image) {
        double total = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                total += qAlpha(image.pixel(x, y));
        return total;
    };
    // Small blurs take the exact kernel, larger ones box passes.
    for (const double sigma : {1.5, 4.0}) {
        QImage image(61, 61, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        for (int y = 29; y <= 31; ++y)
            for (int x = 29; x <= 31; ++x)
                image.setPixel(x, y, qRgba(200, 40, 0, 255));
        const double before = mass(image);
        QImage corner = image.copy(29, 29, 32, 32); // the same square at the top-left edge
        blurImage(image, sigma);
        EXPECT_NEAR(mass(image), before, before * 0.02) << sigma;
        EXPECT_EQ(image.pixel(30 - 5, 30), image.pixel(30 + 5, 30)) << sigma;
        EXPECT_EQ(image.pixel(30, 30 - 5), image.pixel(30, 30 + 5)) << sigma;
        EXPECT_LT(qAlpha(image.pixel(30, 30)), 255);
        // Colour stays premultiplied and in proportion to the coverage.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                ASSERT_LE(qRed(p), qAlpha(p));
                if (qAlpha(p) > 40) {
                    EXPECT_NEAR(double(qRed(p)) / qAlpha(p), 200.0 / 255, 0.05) << x << "," << y;
                }
                EXPECT_EQ(qBlue(p), 0);
            }
        // Past the edges counts as clear: a square in the corner loses most of its ink.
        const double cornerBefore = mass(corner);
        blurImage(corner, sigma);
        EXPECT_LT(mass(corner), cornerBefore * 0.75) << sigma;
        EXPECT_GT(mass(corner), cornerBefore * 0.2) << sigma;
    }
}

} // namespace
} // namespace stelvane::notes::marks

namespace {

// The alpha-weighted mean column of a picture's ink, in logical px.
double inkColumn(const QImage &image) {
    double sum = 0, weight = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double a = qAlpha(image.pixel(x, y));
            sum += a * (x + 0.5);
            weight += a;
        }
    return weight > 0 ? sum / weight / image.devicePixelRatio() : -1;
}

} // namespace

// A haunted letter drawn from its kept picture stays where the words are,
// to a quarter of a device pixel, wherever in a pixel its line puts it: the
// blur is even around the letter, so its ink keeps the plain letter's middle.
TEST(TextEffects, KeptLettersLandWhereTheWordsAre) {
    using namespace stelvane::notes::looks;
    RunLook run;
    run.color = Qt::black;
    run.size = 16;
    const auto form = LetterBrenik::of(QStringLiteral("o"), run.style);
    // At 1.1 s the haunt of delay 0 is half way: faded and blurred.
    const EffectLetter haunt(QStringLiteral("o"), Fx::parse(QStringLiteral("haunt@0")), false, false, 16, Qt::white);
    setMotionClock(1.1);
    for (const double ratio : {1.0, 2.0})
        for (const double x : {10.0, 10.25, 10.5, 10.75}) {
            QImage plain(int(60 * ratio), int(40 * ratio), QImage::Format_ARGB32_Premultiplied), kept = plain;
            for (QImage *image : {&plain, &kept}) {
                image->setDevicePixelRatio(ratio);
                image->fill(Qt::transparent);
            }
            {
                QPainter p(&plain);
                p.setPen(Qt::black);
                form->painter().draw(&p, QPointF(x, 8));
            }
            {
                QPainter p(&kept);
                p.translate(x, 8);
                haunt.drawLetter(p, *form, QPointF(x, 8), form->size(), run);
            }
            EXPECT_NEAR(inkColumn(kept), inkColumn(plain), 0.25 / ratio) << "ratio " << ratio << " at " << x;
        }
    setMotionClock(0);
}
