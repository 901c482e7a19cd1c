// The reviewer's page of one submission and its line diff:
// - ReviewFrames: the page reading a 256 KiB pack with a previous and an
//   asked version, both diffs worked out on a worker; every frame (the
//   scheduler's turn, the events due and one paint: the window's own
//   update when one came due, else a repaint of the window) is timed
//   until the page has settled; "longest_ms" against the 16 ms budget
//   ("budget_share", goal under 0.5). "reference_longest_ms" is the longest
//   of 120 frames of the settled page repainting the whole window, in the
//   same run: what the machine's load gives a frame with nothing new. The
//   widgets' style is the look's, as the app installs it. With
//   MARKET_BENCH_TRACE set, each frame over 4 ms is printed with its parts,
//   the outermost events by type and receiver class, the pixels its paint
//   events covered and the paint time by widget type. Under
//   `valgrind --tool=callgrind --collect-atstart=no` with MARKET_BENCH_CALLGRIND
//   set, each frame that did something is dumped on its own ("frame N"), so
//   a frame's instruction count, which no load changes, can be read.
// - LineDiff / GitDiff: the same two pretty-printed packs compared by the
//   app's line diff and by `git diff --no-index` (its process included);
//   goal: the app's within 2× of git's.

#include "stelvane_admin/admin_look.h"

#include "brisomar/src/tokens/kit_look.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/market/market_rules.h"
#include "quorvel_messaging/market/market_review.h"
#include "quorvel_messaging/plugins/pack/plugin_pack.h"
#include "quorvel_screens/plugins/review_item_page.h"
#include "quorvel_messaging/tests/market/fake_market.h"
#include "quorvel_messaging/tests/plugins/pack_fixture.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"
#include "stelvane_view/frame_scheduler.h"

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <QApplication>
#include <typeinfo>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QPaintEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QVBoxLayout>

using stelvane::Json;

namespace {

// The bills pack grown to about 256 KiB with tag rules; `turn` changes one rule in ten.
QByteArray bigPack(int turn, const char *version)
{
    Json j = quorvel::plugin_tests::billsPackJson();
    j["version"] = version;
    Json tags = j["rules"]["tags"];
    qsizetype size = stelvane::dumpJson(j).size();
    for (int i = 0; size < 250000; ++i) {
        Json tag{{"tag", QStringLiteral("t%1").arg(i % 900).toStdString()},
                 {"any", {QStringLiteral("invoice number %1 due").arg(i).toStdString(),
                          QStringLiteral("statement %1 ready").arg(i % 10 == turn ? i + 7 : i).toStdString()}}};
        size += stelvane::dumpJson(tag).size() + 1;
        tags.push_back(std::move(tag));
    }
    j["rules"]["tags"] = tags;
    return stelvane::dumpJson(j);
}

// With MARKET_BENCH_TRACE set, where a frame's time went: the outermost
// events by type and receiver class, whose times add up to the frame.
class TracedApp : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paintsSeen;
        if (tracing && e->type() == QEvent::Paint) {
            const QRect r = static_cast<QPaintEvent *>(e)->rect();
            painted += qint64(r.width()) * r.height();
            ++paints;
            // Classes without a meta-object of their own by their C++ type.
            const QString cls = QString::fromLatin1(typeid(*receiver).name());
            paintedBy[cls] += qint64(r.width()) * r.height();
            // Paint events never nest: each is timed on its own.
            QElapsedTimer t;
            t.start();
            const bool done = QApplication::notify(receiver, e);
            paintNs[cls] += t.nsecsElapsed();
            return done;
        }
        if (!tracing || depth > 0) {
            ++depth;
            const bool r = QApplication::notify(receiver, e);
            --depth;
            return r;
        }
        // Named before it runs: a deferred delete takes the receiver with it.
        // Classes without a meta-object of their own by their C++ type.
        const char *cls = receiver->metaObject()->className();
        const QString key = QStringLiteral("%1 %2").arg(int(e->type())).arg(
            QString::fromLatin1(qstrcmp(cls, "QWidget") == 0 ? typeid(*receiver).name() : cls));
        QElapsedTimer t;
        t.start();
        ++depth;
        const bool r = QApplication::notify(receiver, e);
        --depth;
        spent[key] += t.nsecsElapsed();
        return r;
    }
    // The frame's heaviest events, most first.
    QString heaviest(int n) const
    {
        QList<std::pair<qint64, QString>> all;
        for (auto it = spent.begin(); it != spent.end(); ++it)
            all << std::pair{it.value(), it.key()};
        std::sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        QStringList out;
        for (const auto &[ns, key] : all.mid(0, n))
            out << QStringLiteral("%1: %2").arg(key).arg(double(ns) / 1e6, 0, 'f', 1);
        return out.join(QStringLiteral("; "));
    }
    bool tracing = false;
    int depth = 0;
    qint64 paintsSeen = 0; // every paint event, traced or not
    qint64 painted = 0; // pixels of paint events, every widget's
    int paints = 0;
    QHash<QString, qint64> paintedBy;
    QHash<QString, qint64> paintNs; // time in paint events, by class
    QHash<QString, qint64> spent;
};

TracedApp *tracedApp = nullptr; // set by main

QString hexOf(const QByteArray &b) { return stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::sha256(b)); }

void ReviewFrames(benchmark::State &state)
{
    const QByteArray sent = bigPack(0, "1.3.0");
    const QByteArray previous = bigPack(1, "1.2.0");
    const QByteArray asked = bigPack(2, "1.2.9");
    const QString sid = QStringLiteral("0123456789abcdef01234567");
    quorvel::market_tests::FakeMarket fake;
    Json item{{"ok", true},
              {"submission", Json{{"sid", sid.toStdString()}, {"plugin", "bills"}, {"version", "1.3.0"},
                                  {"status", "in_review"}, {"sha256", hexOf(sent).toStdString()}}},
              {"package", sent.toBase64().toStdString()},
              {"previous", Json{{"version", "1.2.0"}, {"sha256", hexOf(previous).toStdString()},
                                {"package", previous.toBase64().toStdString()}}},
              {"asked", Json{{"sid", std::string(24, 'a')}, {"version", "1.2.9"}, {"note", "Say more."},
                             {"status", "changes_requested"}, {"package", asked.toBase64().toStdString()}}}};
    const QByteArray itemBytes = stelvane::dumpJson(item);
    fake.special = [&](const quorvel::market_tests::SeenRequest &r) -> std::optional<stelvane::web::HttpResponse> {
        if (r.path == QStringLiteral("/market/review/") + sid)
            return stelvane::web::HttpResponse::json(200, itemBytes);
        return std::nullopt;
    };
    auto signer = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    double longest = 0, sum = 0, reference = 0;
    int frames = 0;
    for (auto _ : state) {
        QWidget window;
        auto *lay = new QVBoxLayout(&window);
        lay->setContentsMargins(0, 0, 0, 0);
        auto *theme = new brisomar::BrisomarTheme(stelvane::admin::installAdminLook(brisomar::shippedSheet()),
                                                  stelvane::admin::adminAttrs(nullptr));
        lay->addWidget(theme);
        // The widgets' style from the look, as the app's start-up installs it.
        brisomar::installKitLook(*theme->tokens());
        auto *page = new quorvel::plugins_screens::ReviewItemScreen(quorvel::market::MarketApi(fake.hub(), signer), sid,
                                                                    nullptr, {});
        theme->setContent(page);
        window.resize(1280, 900);
        window.show();
        int quiet = 0;
        QElapsedTimer all;
        all.start();
        // Under callgrind everything is some fifty times slower.
        const qint64 most = qEnvironmentVariableIsSet("MARKET_BENCH_CALLGRIND") ? 600000 : 20000;
        while (quiet < 30 && all.elapsed() < most) {
            TracedApp *traced = tracedApp;
            const bool trace = traced && qEnvironmentVariableIsSet("MARKET_BENCH_TRACE");
            if (trace) {
                traced->spent.clear();
                traced->painted = 0;
                traced->paints = 0;
                traced->paintedBy.clear();
                traced->paintNs.clear();
                traced->tracing = true;
            }
            const qint64 paintsBefore = tracedApp ? tracedApp->paintsSeen : 0;
            const bool counting = qEnvironmentVariableIsSet("MARKET_BENCH_CALLGRIND");
            if (counting) {
                CALLGRIND_ZERO_STATS;
                CALLGRIND_TOGGLE_COLLECT;
            }
            QElapsedTimer t;
            t.start();
            stelvane::view::pumpFrames(1);
            const qint64 pumped = t.nsecsElapsed();
            QCoreApplication::processEvents();
            const qint64 handled = t.nsecsElapsed();
            // One paint a frame: the window's own when its updates came due,
            // else a repaint of all of it.
            const bool ownPaint = tracedApp && tracedApp->paintsSeen != paintsBefore;
            if (!ownPaint)
                window.repaint();
            const double ms = double(t.nsecsElapsed()) / 1e6;
            if (counting) {
                CALLGRIND_TOGGLE_COLLECT;
                if (ownPaint)
                    CALLGRIND_DUMP_STATS_AT(qPrintable(QStringLiteral("frame %1").arg(frames)));
            }
            if (trace)
                traced->tracing = false;
            const bool settled = page->state().item && !page->state().comparing && page->state().sincePrevious &&
                                 page->state().sinceAsked;
            quiet = settled ? quiet + 1 : 0;
            if (qEnvironmentVariableIsSet("MARKET_BENCH_TRACE") && ms > 4)
                fprintf(stderr, "frame %d: %.1f ms (frames %.1f, events %.1f, paint %.1f; item %d, comparing %d, diffs %d)\n",
                        frames, ms, double(pumped) / 1e6, double(handled - pumped) / 1e6, ms - double(handled) / 1e6,
                        int(page->state().item.has_value()), int(page->state().comparing),
                        int(page->state().sincePrevious.has_value()));
            if (trace && ms > 4)
                fprintf(stderr, "    %d paints of %.2f Mpx; %s\n", traced->paints, double(traced->painted) / 1e6,
                        qPrintable(traced->heaviest(6)));
            if (trace && ms > 4) {
                QStringList by;
                for (auto it = traced->paintedBy.begin(); it != traced->paintedBy.end(); ++it)
                    if (it.value() > 200000)
                        by << QStringLiteral("%1 %2").arg(it.key()).arg(double(it.value()) / 1e6, 0, 'f', 2);
                fprintf(stderr, "    painted: %s\n", qPrintable(by.join(QStringLiteral(", "))));
                QList<std::pair<qint64, QString>> slow;
                for (auto it = traced->paintNs.begin(); it != traced->paintNs.end(); ++it)
                    slow << std::pair{it.value(), it.key()};
                std::sort(slow.begin(), slow.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
                QStringList ms;
                for (const auto &[ns, cls] : slow.mid(0, 6))
                    ms << QStringLiteral("%1 %2").arg(cls).arg(double(ns) / 1e6, 0, 'f', 2);
                fprintf(stderr, "    paint ms: %s\n", qPrintable(ms.join(QStringLiteral(", "))));
            }
            longest = std::max(longest, ms);
            sum += ms;
            ++frames;
        }
        if (!page->state().sincePrevious || !page->state().sinceAsked)
            state.SkipWithError("the diffs didn't come");
        // The reference, in the same run and under the same load: frames of
        // the settled page, each painting the whole window again.
        for (int i = 0; i < 120; ++i) {
            QElapsedTimer t;
            t.start();
            window.update();
            stelvane::view::pumpFrames(1);
            QCoreApplication::processEvents();
            window.repaint();
            reference = std::max(reference, double(t.nsecsElapsed()) / 1e6);
        }
    }
    state.counters["longest_ms"] = longest;
    state.counters["reference_longest_ms"] = reference;
    state.counters["mean_ms"] = frames ? sum / frames : 0;
    state.counters["budget_share"] = longest / 16.0;
}
BENCHMARK(ReviewFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

struct Packs {
    QStringList before, after;
    QTemporaryDir dir;
    QString beforeFile, afterFile;
    Packs()
    {
        const auto pretty = [](const QByteArray &bytes) {
            return quorvel::market::ReviewPretty::prettyOf(bytes).value_or(QString());
        };
        const QString a = pretty(bigPack(1, "1.2.0"));
        const QString b = pretty(bigPack(0, "1.3.0"));
        before = a.split(u'\n');
        after = b.split(u'\n');
        beforeFile = dir.filePath(QStringLiteral("before.json"));
        afterFile = dir.filePath(QStringLiteral("after.json"));
        for (const auto &[path, text] : {std::pair{beforeFile, a}, std::pair{afterFile, b}}) {
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write(text.toUtf8());
        }
    }
};

void LineDiff(benchmark::State &state)
{
    static Packs p;
    for (auto _ : state) {
        const auto diff = quorvel::market::ReviewDiff::lineDiff(p.before, p.after);
        if (!diff)
            state.SkipWithError("too different");
        benchmark::DoNotOptimize(diff);
    }
    state.counters["lines"] = double(p.after.size());
}
BENCHMARK(LineDiff)->Unit(benchmark::kMillisecond);

void GitDiff(benchmark::State &state)
{
    static Packs p;
    for (auto _ : state) {
        QProcess git;
        git.start(QStringLiteral("git"), {QStringLiteral("diff"), QStringLiteral("--no-index"), QStringLiteral("--no-color"),
                                          p.beforeFile, p.afterFile});
        git.waitForFinished(60000);
        if (git.exitCode() != 1)
            state.SkipWithError("git found no difference");
        benchmark::DoNotOptimize(git.readAllStandardOutput());
    }
}
BENCHMARK(GitDiff)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    TracedApp app(argc, argv);
    tracedApp = &app;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
