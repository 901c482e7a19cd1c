// The files page's listing of 10,000 files in 200 folders: a search
// keystroke (every file matched at the top) and a change of sort order. The
// budget: half a frame (8 ms) for each. Beside them, the same rows in a
// QStandardItemModel behind a QSortFilterProxyModel, filtered and sorted the
// same way (the goal: within 2x of it). The grid's scroll is in
// grid_scroll_bench.cpp.
#include "quorvel_messaging/files/file_op.h"
#include "quorvel_messaging/files/files_list.h"
#include "quorvel_screens/files/files_page.h"

#include <QApplication>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <benchmark/benchmark.h>

using namespace quorvel;

namespace {

// The 16 words and 10 endings are picked by i % 16 and i % 10, so names repeat their word and
// ending pair after 80 files. Each word falls to 625 of the 10,000 names: "r" is in five of the
// words, so in 3,125 names, while "re" and "rep" are only in "report", so in 625. Changing a word
// changes how many rows the search benchmarks find.
const char *const kBenchWords[] = {"report", "photo", "invoice", "notes", "plan", "draft", "song", "scan",
                                   "minutes", "budget", "trip", "garden", "letter", "backup", "slides", "clip"};
const char *const kBenchEndings[] = {"pdf", "jpg", "xlsx", "md", "docx", "mp3", "zip", "png", "txt", "mp4"};

FilesList benchList() {
    std::vector<LoggedOp> ops;
    for (int i = 0; i < 10'000; ++i) {
        SpaceFile f;
        // The index as 32 zero-padded hex digits, so each file has its own id; 255 ends in "ff".
        f.id = QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'));
        f.name = QStringLiteral("%1 %2.%3").arg(QString::fromLatin1(kBenchWords[i % 16])).arg(i).arg(
            QString::fromLatin1(kBenchEndings[i % 10]));
        // The step spreads sizes between 1,000 and 5,000,999 bytes, out of step with the index:
        // file 631 is near the top, and file 632 wraps round to 5,808. No two sizes are equal, so
        // a sort by size has no ties.
        f.size = 1000 + (i * 7919) % 5'000'000;
        f.at = 1'700'000'000'000LL + qint64(i) * 37'000;
        f.key = QByteArray(32, 'k');
        f.noncePrefix = QByteArray(8, 'n');
        f.uploader = QStringLiteral("Member %1").arg(i % 12);
        f.folder = QStringLiteral("Folder %1/Part %2").arg(i % 40).arg(i % 5); // 200 folders
        LoggedOp e;
        e.seq = i + 1;
        e.by = QStringLiteral("owner");
        e.op = FileOp::add(f);
        ops.push_back(std::move(e));
    }
    return FilesList::read(ops, std::make_shared<OwnerRules>(std::nullopt));
}

// Built on the first call and kept, so the fold of 10,000 entries is paid before a timed loop
// starts.
const FilesList &sharedList() {
    static const FilesList list = benchList();
    return list;
}

void BM_PageSearchKeystroke(benchmark::State &state) {
    const FilesList &list = sharedList();
    const QString texts[] = {QStringLiteral("r"), QStringLiteral("re"), QStringLiteral("rep")};
    int n = 0;
    // Each pass is one keystroke, going round the three texts, so the reported time is a mean over
    // wide and narrow results.
    for (auto _ : state) {
        auto listing = files_page::listed(list, std::nullopt, texts[n++ % 3], FilesSort::newest);
        benchmark::DoNotOptimize(listing.files.data());
    }
}
BENCHMARK(BM_PageSearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_PageSortChange(benchmark::State &state) {
    const FilesList &list = sharedList();
    // Taken out of the listing once, before the loop; each pass then sorts from this same
    // unchanged order and not from the last result.
    const std::vector<SpaceFile> all = list.files.values();
    int n = 0;
    for (auto _ : state) {
        const FilesSort sort = FilesSort::Value(n++ % FilesSort::count);
        auto sorted = sort.apply(all);
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_PageSortChange)->Unit(benchmark::kMillisecond);

struct ProxyRows {
    QStandardItemModel model;
    QSortFilterProxyModel proxy;
    ProxyRows() {
        const std::vector<SpaceFile> all = sharedList().files.values();
        model.setColumnCount(3);
        for (const SpaceFile &f : all) {
            QList<QStandardItem *> row{new QStandardItem(f.name), new QStandardItem(), new QStandardItem(f.uploader)};
            // Stored as a number, not as text, so the proxy compares by value: as text, 10000
            // would come before 5808.
            row[1]->setData(f.size, Qt::DisplayRole);
            model.appendRow(row);
        }
        // Attached once the model is full, so the proxy has no row insertions to follow while it
        // fills.
        proxy.setSourceModel(&model);
        proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
        proxy.setSortCaseSensitivity(Qt::CaseInsensitive);
        proxy.setFilterKeyColumn(0);
    }
};

void BM_ProxySearchKeystroke(benchmark::State &state) {
    static ProxyRows rows;
    const QString texts[] = {QStringLiteral("r"), QStringLiteral("re"), QStringLiteral("rep")};
    int n = 0;
    for (auto _ : state) {
        rows.proxy.setFilterFixedString(texts[n++ % 3]);
        // Asking for the row count makes the proxy build its row mapping, which the next filter
        // change then has to update.
        benchmark::DoNotOptimize(rows.proxy.rowCount());
    }
}
BENCHMARK(BM_ProxySearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_ProxySortChange(benchmark::State &state) {
    static ProxyRows rows;
    rows.proxy.setFilterFixedString(QString());
    int n = 0;
    for (auto _ : state) {
        // Four passes make a round: name up, size up, name down, size down. The column differs
        // from the one before each time, so no pass repeats a sort already in place.
        const int column = n % 2 == 0 ? 0 : 1;
        rows.proxy.sort(column, n++ % 4 < 2 ? Qt::AscendingOrder : Qt::DescendingOrder);
        benchmark::DoNotOptimize(rows.proxy.rowCount());
    }
}
BENCHMARK(BM_ProxySortChange)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Comes before the benchmarks because Qt's widgets and models behind them expect a running
    // application object.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
