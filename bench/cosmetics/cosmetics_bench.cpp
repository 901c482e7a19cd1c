// A list of 200 rows, each a moving galaxy plate, scrolled through a
// 420x720 window at 1x and 2x: every frame paints the rows in view at the
// clock's time and scroll offset of that frame, and makes one still layer
// of the rows about to scroll in, as the list does. Reported: the frame time's
// 95th percentile against the 16 ms budget ("budget_share", goal under
// 0.5), the client's layer cache (layers served from it per frame, its
// images' memory) and the blur mask cache's hits and entries. The full plates of a
// still list are measured beside it, and rows that add a moving Lotus frame
// to each face.
//
// Then the same galaxy plates on the conversation list's own rows in the
// real list: each frame scrolls it, runs the frame (where the list makes
// one still layer of a row just outside the view ahead) and paints the
// view. Its ratio is the screen's: run it with QT_SCALE_FACTOR=2 for 2x.
//
// Under valgrind --tool=callgrind the scrolled lists write one dump a frame
// (callgrind.out.*.N, "frame"), so a frame's instructions can be read
// without the machine's load.
//
// Beside them, two outside references on this machine: an emblem painted
// here against rsvg-convert drawing the same shapes from an SVG (goal:
// within 2x), and the alpha blur against vips gaussblur at the same sigma on
// one thread (goal: within 1.5x).
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_screens/conversation_list/conversation_row.h"
#include "quorvel_screens/conversation_list/row_props.h"
#include "quorvel_screens/me/plates/frame_views.h"
#include "quorvel_screens/me/plates/fx_cache.h"
#include "quorvel_screens/me/plates/name_tag.h"
#include "quorvel_screens/me/plates/plate_emblems.h"
#include "stelvane_view/blur_mask.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/lazy_list.h"
#include "stelvane_view/scope.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

using namespace quorvel::plates;

namespace {

double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void scrollList(benchmark::State &state, bool galaxy, bool framed = false) {
    const double ratio = double(state.range(0));
    const QSize view(420, 720);
    QImage canvas(view * ratio, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(14);
    // The client's clock, handed down through the view kit's scope.
    IonClock clock;
    auto layers = std::make_shared<FxCache>();
    stelvane::view::Scope<CosmeticsKit> scope(CosmeticsKit{&clock, layers});
    auto *list = new QWidget;
    scope.setContent(list);
    scope.setAttribute(Qt::WA_DontShowOnScreen);
    std::vector<NameTag *> rows;
    std::vector<LotusDecoration *> faces;
    const QStringList builtIns = [] {
        QStringList ids;
        for (const StyleRef &s : builtInStyles())
            ids << s->id;
        return ids;
    }();
    for (int i = 0; i < 200; ++i) {
        const QString plate = galaxy ? galaxyId(1 + i % 5, i % 2 ? GalaxyWings::moonfae : GalaxyWings::prismatic,
                                                i % 3 ? GalaxyFrame::filigree : GalaxyFrame::stelvane)
                                     : builtIns[i % builtIns.size()];
        rows.push_back(new NameTag(QStringLiteral("person %1").arg(i), plate, NameTextStyle::of(font, Qt::white), list));
        rows.back()->resize(std::min(rows.back()->sizeHint().width(), view.width()), rows.back()->sizeHint().height());
        if (framed)
            faces.push_back(new LotusDecoration(QStringLiteral("lotus-5-%1").arg(i % 2 ? u"moonfae" : u"prismatic"), 36, false, list));
    }
    scope.resize(view);
    scope.show();
    QApplication::processEvents();
    const int rowHeight = 56;
    std::vector<double> frames;
    stelvane::view::clearBlurCache();
    int frame = 0;
    const int layerHits = layers->hits();
    for (auto _ : state) {
        const double scroll = std::fmod(frame * 12.0, 200.0 * rowHeight - view.height());
        canvas.fill(QColor(0x14, 0x16, 0x1e));
        clock.tick(qint64(frame) * 33'334); // one animation step a frame
        CALLGRIND_ZERO_STATS; // under callgrind each frame is a dump of its own
        const double before = threadMs();
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        const int first = int(scroll / rowHeight), end = std::min(200, first + view.height() / rowHeight + 2);
        for (int i = first; i < end; ++i) {
            p.save();
            p.translate(12, i * rowHeight - scroll);
            if (framed) {
                p.save();
                p.translate(-6, -6);
                faces[size_t(i)]->paintTo(p, ratio);
                p.restore();
                p.translate(60, 0);
            }
            rows[size_t(i)]->paintTo(p, ratio);
            p.restore();
        }
        p.end();
        // As the list does: one still layer of the rows just below the view
        // made ahead, so a row scrolls in with its body and name ready.
        for (int i = end; i < std::min(200, end + 3); ++i)
            if (rows[size_t(i)]->prepare(ratio))
                break;
        frames.push_back(threadMs() - before);
        CALLGRIND_DUMP_STATS_AT("frame");
        benchmark::DoNotOptimize(canvas.constBits());
        ++frame;
    }
    std::sort(frames.begin(), frames.end());
    const double p95 = frames[size_t(double(frames.size() - 1) * 0.95)];
    const auto blur = stelvane::view::blurCacheStats();
    state.counters["moving_rows"] = double(std::count_if(rows.begin(), rows.end(), [](NameTag *t) { return t->animating(); }));
    state.counters["p95_ms"] = p95;
    state.counters["budget_share"] = p95 / 16.0;
    state.counters["blur_hits"] = blur.hits;
    state.counters["blur_misses"] = blur.misses;
    state.counters["blur_entries"] = blur.entries;
    state.counters["layer_hits_per_frame"] = double(layers->hits() - layerHits) / double(frames.size());
    state.counters["layer_mb"] = double(layers->bytes()) / (1024.0 * 1024.0);
}

void GalaxyPlatesScrolled(benchmark::State &s) { scrollList(s, true); }
void FramedGalaxyRowsScrolled(benchmark::State &s) { scrollList(s, true, true); }

void GalaxyRowsInTheList(benchmark::State &state) {
    IonClock clock;
    auto layers = std::make_shared<FxCache>();
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    auto *theme = new brisomar::BrisomarTheme(brisomar::shippedSheet(),
                                              {{"theme", "dark"}, {"platform", "desktop"}}, {}, &window);
    auto *scope = new stelvane::view::Scope<CosmeticsKit>(CosmeticsKit{&clock, layers, {}});
    auto *list = new stelvane::view::LazyList;
    scope->setContent(list);
    theme->setContent(scope);
    stelvane::view::LazyListOptions o;
    o.count = 200;
    o.keyOf = [](int i) { return QStringLiteral("t:%1").arg(i); };
    o.item = [](int i) {
        quorvel::conversation_list::RowProps p;
        p.key = QStringLiteral("t:%1").arg(i);
        p.title = QStringLiteral("person %1").arg(i);
        p.preview = QStringLiteral("hello there");
        p.time = QStringLiteral("9:41");
        p.faces = {p.title};
        p.plate = galaxyId(1 + i % 5, i % 2 ? GalaxyWings::moonfae : GalaxyWings::prismatic,
                           i % 3 ? GalaxyFrame::filigree : GalaxyFrame::stelvane);
        using Row = quorvel::conversation_list::ConversationRowView;
        return stelvane::view::widget<Row>(QString(), [p](Row &r) { r.present(p, {}, {}); });
    };
    o.estimatedExtent = 76;
    list->setOptions(o);
    window.resize(420, 720);
    theme->resize(window.size());
    window.show();
    stelvane::view::pumpFrames();
    QApplication::processEvents();
    const double ratio = list->devicePixelRatioF();
    QImage canvas(list->viewport()->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    std::vector<double> frames;
    int frame = 0;
    const int layerHits = layers->hits(), steps = list->readyAheadSteps();
    for (auto _ : state) {
        canvas.fill(QColor(0x14, 0x16, 0x1e));
        clock.tick(qint64(frame) * 33'334);
        const double before = threadMs();
        list->setOffset(std::fmod(frame * 12.0, list->maxOffset()));
        stelvane::view::FrameScheduler::instance().runFrame();
        list->viewport()->render(&canvas);
        frames.push_back(threadMs() - before);
        benchmark::DoNotOptimize(canvas.constBits());
        ++frame;
    }
    std::sort(frames.begin(), frames.end());
    const double p95 = frames[size_t(double(frames.size() - 1) * 0.95)];
    state.counters["ratio"] = ratio;
    state.counters["p95_ms"] = p95;
    state.counters["budget_share"] = p95 / 16.0;
    state.counters["ready_ahead_per_frame"] = double(list->readyAheadSteps() - steps) / double(frames.size());
    state.counters["layer_hits_per_frame"] = double(layers->hits() - layerHits) / double(frames.size());
    state.counters["layer_mb"] = double(layers->bytes()) / (1024.0 * 1024.0);
}

// An emblem's shapes as SVG: each recorded fill as a path in its solid
// colour (a gradient by its first stop), so both sides draw the same paths.
QByteArray emblemSvg(const QString &key, int side, int copies) {
    RecordingCanvas rec;
    paintEmblem(rec, key, QRectF(0, 0, side, side));
    QByteArray shapes;
    for (const auto &op : rec.drawOps()) {
        if (op.kind != RecordingCanvas::Op::FillOp)
            continue;
        QColor c = op.brush.color();
        if (op.brush.gradient() && !op.brush.gradient()->stops().isEmpty())
            c = op.brush.gradient()->stops().first().second;
        QByteArray d;
        const QPainterPath &path = op.path;
        for (int i = 0; i < path.elementCount(); ++i) {
            const auto e = path.elementAt(i);
            if (e.isMoveTo())
                d += "M" + QByteArray::number(e.x, 'f', 2) + " " + QByteArray::number(e.y, 'f', 2);
            else if (e.isLineTo())
                d += "L" + QByteArray::number(e.x, 'f', 2) + " " + QByteArray::number(e.y, 'f', 2);
            else if (e.isCurveTo() && i + 2 < path.elementCount()) {
                const auto c1 = path.elementAt(i + 1), c2 = path.elementAt(i + 2);
                d += "C" + QByteArray::number(e.x, 'f', 2) + " " + QByteArray::number(e.y, 'f', 2) + " " +
                     QByteArray::number(c1.x, 'f', 2) + " " + QByteArray::number(c1.y, 'f', 2) + " " +
                     QByteArray::number(c2.x, 'f', 2) + " " + QByteArray::number(c2.y, 'f', 2);
                i += 2;
            }
        }
        shapes += "<path fill-rule=\"nonzero\" fill=\"" + c.name(QColor::HexRgb).toLatin1() + "\" fill-opacity=\"" +
                  QByteArray::number(c.alphaF(), 'f', 3) + "\" d=\"" + d + "\"/>";
    }
    const int across = 10;
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + QByteArray::number(side * across) + "\" height=\"" +
                     QByteArray::number(side * ((copies + across - 1) / across)) + "\">";
    for (int k = 0; k < copies; ++k)
        svg += "<g transform=\"translate(" + QByteArray::number(k % across * side) + " " + QByteArray::number(k / across * side) + ")\">" +
               shapes + "</g>";
    return svg + "</svg>";
}

// 200 emblems of 48 pixels painted here, against rsvg-convert drawing the
// same shapes (its start-up measured on an empty picture and taken off).
void EmblemAgainstRsvg(benchmark::State &state) {
    const int side = 48, copies = 200;
    const QString key = QStringLiteral("rocket");
    QTemporaryDir dir;
    const QString svgPath = dir.filePath(QStringLiteral("e.svg")), empty = dir.filePath(QStringLiteral("empty.svg"));
    {
        QFile f(svgPath);
        f.open(QIODevice::WriteOnly);
        f.write(emblemSvg(key, side, copies));
        QFile g(empty);
        g.open(QIODevice::WriteOnly);
        g.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"480\" height=\"960\"></svg>");
    }
    auto rsvg = [&](const QString &in) {
        QElapsedTimer t;
        t.start();
        QProcess::execute(QStringLiteral("rsvg-convert"), {in, QStringLiteral("-o"), dir.filePath(QStringLiteral("out.png"))});
        return double(t.nsecsElapsed()) / 1e6;
    };
    double ours = 0;
    int runs = 0;
    QImage img(side * 10, side * 20, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        img.fill(Qt::transparent);
        const double before = threadMs();
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        PainterCanvas canvas(p, 1);
        for (int k = 0; k < copies; ++k)
            paintEmblem(canvas, key, QRectF(k % 10 * side, k / 10 * side, side, side));
        p.end();
        ours += threadMs() - before;
        ++runs;
    }
    std::vector<double> full, bare;
    for (int i = 0; i < 5; ++i) {
        full.push_back(rsvg(svgPath));
        bare.push_back(rsvg(empty));
    }
    std::sort(full.begin(), full.end());
    std::sort(bare.begin(), bare.end());
    const double theirs = std::max(0.01, full[2] - bare[2]);
    state.counters["ours_ms"] = ours / runs;
    state.counters["rsvg_ms"] = theirs;
    state.counters["ratio"] = ours / runs / theirs;
}

// The blur of a 2048x2048 alpha picture at sigma 8 here, against vips
// gaussblur on one thread (its load, save and start-up measured with a
// copy and taken off).
void BlurAgainstVips(benchmark::State &state) {
    const int side = 2048;
    const double sigma = 8;
    QImage alpha(side, side, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter p(&alpha);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::black);
        for (int i = 0; i < 40; ++i)
            p.drawEllipse(QPointF((i * 379) % side, (i * 613) % side), 60 + i * 3, 40 + i * 2);
    }
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.v"));
    QImage grey = alpha.convertToFormat(QImage::Format_Grayscale8);
    grey.save(dir.filePath(QStringLiteral("in.png")));
    QProcess::execute(QStringLiteral("vips"), {QStringLiteral("copy"), dir.filePath(QStringLiteral("in.png")), in});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VIPS_CONCURRENCY"), QStringLiteral("1"));
    auto vips = [&](const QStringList &args) {
        QProcess proc;
        proc.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        proc.start(QStringLiteral("vips"), args);
        proc.waitForFinished(-1);
        return double(t.nsecsElapsed()) / 1e6;
    };
    double ours = 0;
    int runs = 0;
    for (auto _ : state) {
        QImage work = alpha.copy();
        const double before = threadMs();
        stelvane::view::blurAlpha(work, sigma);
        ours += threadMs() - before;
        ++runs;
        benchmark::DoNotOptimize(work.constBits());
    }
    std::vector<double> blur, copy;
    for (int i = 0; i < 5; ++i) {
        blur.push_back(vips({QStringLiteral("gaussblur"), in, dir.filePath(QStringLiteral("out.v")), QString::number(sigma)}));
        copy.push_back(vips({QStringLiteral("copy"), in, dir.filePath(QStringLiteral("copy.v"))}));
    }
    std::sort(blur.begin(), blur.end());
    std::sort(copy.begin(), copy.end());
    const double theirs = std::max(0.01, blur[2] - copy[2]);
    state.counters["ours_ms"] = ours / runs;
    state.counters["vips_ms"] = theirs;
    state.counters["ratio"] = ours / runs / theirs;
}
void FullPlatesScrolled(benchmark::State &s) { scrollList(s, false); }

BENCHMARK(GalaxyPlatesScrolled)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(120);
BENCHMARK(FullPlatesScrolled)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(120);
BENCHMARK(FramedGalaxyRowsScrolled)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(120);
BENCHMARK(GalaxyRowsInTheList)->Unit(benchmark::kMillisecond)->Iterations(120);
BENCHMARK(EmblemAgainstRsvg)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BlurAgainstVips)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
