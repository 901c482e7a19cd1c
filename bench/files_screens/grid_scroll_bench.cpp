// The files page's grid scrolled from top to bottom, with thumbnails
// for every picture: the p95 frame (the goal: within the 16 ms budget) and
// the heap the grid holds once every tile has drawn. Beside it, a QListView
// in icon mode over a QStandardItemModel of the same files with the same
// pictures (the goals: the frame within 2x, the heap within 1.5x).
//
// The listing is a search over 10,000 files in 200 folders that finds about
// a third of them. Frames are painted through a window's backing store, so
// run it on a display: xvfb-run with QT_QPA_PLATFORM=xcb (QT_SCALE_FACTOR=2
// for 2x); offscreen windows paint nothing and report no frames.
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/files/file_op.h"
#include "quorvel_messaging/files/files_list.h"
#include "quorvel_messaging/files/files_space.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_screens/files/files_page.h"
#include "quorvel_screens/files/files_screen.h"
#include "quorvel_screens/files/files_sort.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QWindow>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>

using namespace quorvel;

namespace {

constexpr int kViewWidth = 900;
constexpr int kViewHeight = 640;
constexpr int kStep = 120; // pixels a frame scrolls
const QString kSearch = QStringLiteral("a");

const char *const kGridWords[] = {"report", "photo", "invoice", "notes", "plan", "draft", "song", "scan",
                                  "minutes", "budget", "trip", "garden", "letter", "backup", "slides", "clip"};
const char *const kGridEndings[] = {"pdf", "jpg", "xlsx", "md", "docx", "mp3", "zip", "png", "txt", "mp4"};

QByteArray thumbOf(int i) {
    QImage img(200, 150, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(img.rect(), QColor::fromHsv((i * 37) % 360, 120, 200));
    p.setBrush(QColor::fromHsv((i * 37 + 180) % 360, 160, 230));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(60 + i % 80, 75), 40, 40);
    p.end();
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG", 80);
    return out;
}

FilesList gridList() {
    std::vector<LoggedOp> ops;
    for (int i = 0; i < 10'000; ++i) {
        SpaceFile f;
        f.id = QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'));
        const QString ending = QString::fromLatin1(kGridEndings[i % 10]);
        f.name = QStringLiteral("%1 %2.%3").arg(QString::fromLatin1(kGridWords[i % 16])).arg(i).arg(ending);
        f.mime = ending == u"jpg" ? QStringLiteral("image/jpeg") : ending == u"png" ? QStringLiteral("image/png") : QString();
        f.size = 1000 + (i * 7919) % 5'000'000;
        f.at = 1'700'000'000'000LL + qint64(i) * 37'000;
        f.key = QByteArray(32, 'k');
        f.noncePrefix = QByteArray(8, 'n');
        f.uploader = QStringLiteral("Member %1").arg(i % 12);
        f.folder = QStringLiteral("Folder %1/Part %2").arg(i % 40).arg(i % 5);
        if (!f.mime.isEmpty()) {
            f.thumb = thumbOf(i);
            f.width = 2000;
            f.height = 1500;
        }
        LoggedOp e;
        e.seq = i + 1;
        e.by = QStringLiteral("owner");
        e.op = FileOp::add(f);
        ops.push_back(std::move(e));
    }
    return FilesList::read(ops, std::make_shared<OwnerRules>(std::nullopt));
}

const FilesList &gridShared() {
    static const FilesList list = gridList();
    return list;
}

// The store without chat uploads, which the grid never makes.
class GridStore : public FilesStore {
public:
    using FilesStore::FilesStore;
    QCoro::Task<SpaceFile> uploadForChat(VoiceChannel, std::shared_ptr<OutgoingFile>, QString, std::function<void()>,
                                         int) override {
        throw FilesError(QStringLiteral("not here"), 0);
        co_return SpaceFile{};
    }
};

size_t heapInUse() {
    malloc_trim(0);
    return mallinfo2().uordblks;
}

void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (int i = 0; i < 4; ++i) {
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

// Scrolls the area from top to bottom, painting its whole viewport each
// frame through the window's backing store, as the screen does; the frames'
// times in ms.
std::vector<double> scrollFrames(QAbstractScrollArea *area) {
    QScrollBar *bar = area->verticalScrollBar();
    QWidget *port = area->viewport();
    std::vector<double> ms;
    bar->setValue(0);
    // Laid out once as a shown window would be before its first frame.
    QImage once(port->size(), QImage::Format_ARGB32_Premultiplied);
    port->render(&once);
    QElapsedTimer waited;
    waited.start();
    while (!(port->window()->windowHandle() && port->window()->windowHandle()->isExposed()) && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    settle();
    QElapsedTimer t;
    for (int at = 0; at <= bar->maximum(); at += kStep) {
        t.start();
        bar->setValue(at);
        port->repaint();
        QApplication::processEvents();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    if (!port->window()->windowHandle() || !port->window()->windowHandle()->isExposed())
        ms.clear(); // nothing was drawn: no frames to speak of
    return ms;
}

double percentile95(std::vector<double> ms) {
    if (ms.empty())
        return 0;
    std::sort(ms.begin(), ms.end());
    return ms[size_t(double(ms.size() - 1) * 0.95)];
}

void report(benchmark::State &state, const std::vector<double> &ms, size_t heap, int items) {
    state.counters["p95_ms"] = percentile95(ms);
    state.counters["frames"] = double(ms.size());
    state.counters["heap_MB"] = double(heap) / 1048576.0;
    state.counters["items"] = items;
}

void BM_GridScrollPage(benchmark::State &state) {
    const FilesList &list = gridShared();
    QTemporaryDir dir;
    FilesStoreOps o;
    o.dataFolder = dir.filePath(QStringLiteral("data"));
    o.cacheFolder = dir.filePath(QStringLiteral("cache"));
    o.pollTimer = [](std::function<void()>) { return std::make_shared<int>(0); };
    GridStore store(o);
    AppState appState;
    files_choice::setGrid(&appState, true);
    FilesChannel channel;
    channel.seed = QString(64, QLatin1Char('b'));
    channel.name = QStringLiteral("Plans");
    for (auto _ : state) {
        const size_t before = heapInUse();
        auto root = std::make_unique<brisomar::BrisomarTheme>(brisomar::shippedSheet(),
                                                              brisomar::TokenAttrs{{"theme", "light"}});
        FilesScreenServices s;
        s.store = &store;
        s.state = &appState;
        auto *page = new FilesSpaceScreen(channel, s);
        root->setContent(page);
        root->resize(kViewWidth, kViewHeight);
        root->show();
        FilesSpace &space = store.of(channel);
        space.list = list;
        space.loaded = true;
        space.busy = false;
        space.error.reset();
        page->setSearch(kSearch);
        page->rebuild();
        settle();
        QScrollArea *grid = nullptr;
        for (auto *a : page->findChildren<QScrollArea *>(QStringLiteral("files-grid")))
            if (a->isVisible())
                grid = a;
        if (!grid) {
            state.SkipWithError("no grid");
            return;
        }
        scrollFrames(grid); // every tile draws once: thumbnails decoded
        const std::vector<double> ms = scrollFrames(grid);
        const size_t heap = heapInUse() - before;
        report(state, ms, heap, int(files_page::listed(list, std::nullopt, kSearch, FilesSort::newest).files.size()));
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_GridScrollPage)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GridScrollIconView(benchmark::State &state) {
    const auto listing = files_page::listed(gridShared(), std::nullopt, kSearch, FilesSort::newest);
    QPixmap generic(64, 64);
    generic.fill(QColor(0xdde3ea));
    for (auto _ : state) {
        const size_t before = heapInUse();
        {
            QStandardItemModel model;
            for (const SpaceFile &f : listing.files) {
                auto *item = new QStandardItem(f.name);
                QPixmap face = generic;
                if (f.thumb) {
                    // The same pictures, at about the tile's picture at the screen's ratio.
                    const double ratio = qApp->devicePixelRatio();
                    QImage img = QImage::fromData(*f.thumb);
                    face = QPixmap::fromImage(img.scaled(QSize(160, 120) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
                    face.setDevicePixelRatio(ratio);
                }
                item->setData(face, Qt::DecorationRole);
                model.appendRow(item);
            }
            QListView view;
            view.setViewMode(QListView::IconMode);
            view.setResizeMode(QListView::Adjust);
            view.setUniformItemSizes(true);
            view.setGridSize(QSize(172, 220));
            view.setIconSize(QSize(160, 120));
            view.setModel(&model);
            view.resize(kViewWidth, kViewHeight);
            view.show();
            settle();
            scrollFrames(&view);
            const std::vector<double> ms = scrollFrames(&view);
            const size_t heap = heapInUse() - before;
            report(state, ms, heap, int(listing.files.size()));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_GridScrollIconView)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
