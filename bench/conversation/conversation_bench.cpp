// A conversation of 10,000 messages, one in five with a picture, drawn as
// bubbles in the chat list: the time to open it (first frame), to read it
// back to its first message a page a frame, and the frame time while the
// wheel scrolls (120 px a notch, the p95 reported against the 16 ms budget),
// in bubbles and in the line look, beside a QListView whose delegate paints
// the same bubble rows. The process's resident memory is reported after each
// (run one benchmark a process to compare peaks). Beside them: the message popover's first frame, and
// the hover bar's work per wheel frame while no bar shows.
#include "quorvel_screens/conversation/bubbles/bubble_row.h"
#include "quorvel_screens/conversation/pieces/hover_bar.h"
#include "quorvel_screens/conversation/pieces/message_line.h"
#include "quorvel_screens/conversation/pieces/message_menu.h"
#include "quorvel_screens/conversation/pieces/message_popover.h"
#include "stelvane_icons/src/icon_data.h"

#include "bench/common/bubble_delegate.h"
#include "bench/common/wheel_frames.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_view/chat_list_view.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/row_heights.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <optional>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace bubbles = quorvel::conversation::bubbles;

namespace {

constexpr int kMessages = 10000;
const char *const kSays[] = {"On my way", "Did you see the ferry times? They changed for the winter, again.",
                             "Yes!", "Bring the map", "Lunch at one?", "The pier at nine, then the ridge path if the weather holds.",
                             "👍", "Sounds good to me"};

QByteArray benchPicture() {
    QImage img(QSize(1200, 800), QImage::Format_RGB32);
    img.fill(QColor(0x2E86C1));
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

// Newest first, as the chat list counts.
std::shared_ptr<QList<bubbles::BubbleInput>> benchInputs() {
    auto rows = std::make_shared<QList<bubbles::BubbleInput>>();
    for (int i = 0; i < kMessages; ++i) {
        bubbles::BubbleInput in;
        in.message.id = i + 1;
        in.message.kind = QStringLiteral("sms");
        in.message.outgoing = (i / 3) % 2 == 0;
        in.message.body = QString::fromUtf8(kSays[i % 8]);
        in.message.state = QStringLiteral("delivered");
        if (i % 5 == 0)
            in.message.parts << quorvel::Attachment{i + 1, QStringLiteral("image/png"), QStringLiteral("p.png")};
        in.startsRun = i % 3 == 2;
        in.endsRun = i % 3 == 0;
        if (in.endsRun)
            in.footText = QStringLiteral("9:%1 AM").arg(i % 60, 2, 10, QLatin1Char('0'));
        rows->append(in);
    }
    return rows;
}

bubbles::BubbleDeps benchDeps() {
    static const QByteArray picture = benchPicture();
    bubbles::BubbleDeps deps;
    deps.part = [](qint64) -> QCoro::Task<std::optional<QByteArray>> { co_return picture; };
    return deps;
}

using bench_common::residentMiB;

struct Themed {
    QWidget window;
    brisomar::BrisomarTheme *theme;
    QWidget *content = new QWidget;
    Themed() {
        theme = new brisomar::BrisomarTheme(brisomar::shippedSheet(), {{"theme", "light"}, {"platform", "desktop"}}, {},
                                            &window);
        auto *outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(theme);
        theme->setContent(content);
        window.resize(480, 820);
    }
};

stelvane::view::ChatListView *bubbleList(QWidget *into, std::shared_ptr<QList<bubbles::BubbleInput>> rows) {
    auto *col = new QVBoxLayout(into);
    col->setContentsMargins(0, 0, 0, 0);
    auto *list = new stelvane::view::ChatListView;
    col->addWidget(list);
    stelvane::view::ChatListOptions o;
    o.chatKey = QStringLiteral("bench");
    o.heights = std::make_shared<stelvane::view::RowHeightCache>();
    const bubbles::BubbleDeps deps = benchDeps();
    o.item = [rows, deps](int i) {
        const bubbles::BubbleInput &in = rows->at(i);
        return stelvane::view::widgetFrom<bubbles::BubbleRow>(
            QStringLiteral("row-%1").arg(in.message.id), [deps] { return new bubbles::BubbleRow(deps); },
            [in](bubbles::BubbleRow &w) { w.setInput(in); });
    };
    o.count = int(rows->size());
    o.padding = stelvane::view::Insets{0, 8, 26, 8};
    list->setOptions(std::move(o));
    return list;
}

// The same chat in the line look.
stelvane::view::ChatListView *lineList(QWidget *into, std::shared_ptr<QList<bubbles::BubbleInput>> rows) {
    auto *col = new QVBoxLayout(into);
    col->setContentsMargins(0, 0, 0, 0);
    auto *list = new stelvane::view::ChatListView;
    col->addWidget(list);
    stelvane::view::ChatListOptions o;
    o.chatKey = QStringLiteral("bench-lines");
    o.heights = std::make_shared<stelvane::view::RowHeightCache>();
    o.item = [rows](int i) {
        const bubbles::BubbleInput &in = rows->at(i);
        quorvel::conversation::MessageLineFields f;
        f.name = in.message.outgoing ? QStringLiteral("You") : QStringLiteral("Ann");
        f.mine = in.message.outgoing;
        f.text = in.message.body;
        f.status = in.footText;
        return stelvane::view::widgetFrom<quorvel::conversation::MessageLine>(
            QStringLiteral("row-%1").arg(in.message.id), [f] { return new quorvel::conversation::MessageLine(f); },
            [f](quorvel::conversation::MessageLine &w) { w.setFields(f); });
    };
    o.count = int(rows->size());
    o.padding = stelvane::view::Insets{0, 8, 26, 8};
    list->setOptions(std::move(o));
    return list;
}

// The reference: one bubble row laid out and painted by a delegate per index.
class BenchModel : public QAbstractListModel {
public:
    explicit BenchModel(int n) : _n(n) {}
    int rowCount(const QModelIndex &) const override { return _n; }
    QVariant data(const QModelIndex &, int) const override { return {}; }

private:
    int _n;
};

QListView *delegateList(QWidget *into, std::shared_ptr<QList<bubbles::BubbleInput>> rows) {
    auto *col = new QVBoxLayout(into);
    col->setContentsMargins(0, 0, 0, 0);
    auto *list = new QListView;
    list->setUniformItemSizes(false);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setLayoutMode(QListView::Batched);
    list->setBatchSize(200);
    auto *model = new BenchModel(int(rows->size()));
    model->setParent(list);
    list->setModel(model);
    // Without a part fetch: the one row set to each index in turn would decode
    // its picture at every size asked, so the reference draws the pictures'
    // waiting boxes and pays for no decoding (the ratios against it err on the
    // strict side).
    list->setItemDelegate(new bench_common::BubbleDelegate(rows, bubbles::BubbleDeps{}, into));
    col->addWidget(list);
    return list;
}

void settle() {
    stelvane::view::pumpFrames();
    QApplication::processEvents();
}

// What the app's event loop does between frames: the frame's events, and the
// widgets let go during it deleted. (processEvents alone keeps what was let
// go outside any event, as the scrolls here are.)
void betweenFrames() {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A batched QListView knows where its newest row is once every batch is laid
// out: it sets its scroll range once, after the last batch.
void laidOut(QListView *list) {
    QScrollBar *bar = list->verticalScrollBar();
    const int first = bar->maximum();
    for (int i = 0; i < 1000 && bar->maximum() == first; ++i)
        QApplication::processEvents();
}

// An iteration's end, outside the timing: the pages read when counted, the
// resident memory, the window put away.
void endIteration(benchmark::State &state, Themed &t, std::optional<int> pages = std::nullopt) {
    state.PauseTiming();
    if (pages)
        state.counters["pages"] = *pages;
    state.counters["rss_MiB"] = residentMiB();
    t.window.hide();
    state.ResumeTiming();
}

void Open_Bubbles(benchmark::State &state) {
    const auto rows = benchInputs();
    for (auto _ : state) {
        Themed t;
        auto *list = bubbleList(t.content, rows);
        t.window.show();
        settle();
        list->viewport()->repaint();
        benchmark::DoNotOptimize(list->builtCount());
        endIteration(state, t);
    }
}
BENCHMARK(Open_Bubbles)->Unit(benchmark::kMillisecond)->Iterations(5);

void Open_ListViewDelegate(benchmark::State &state) {
    const auto rows = benchInputs();
    for (auto _ : state) {
        Themed t;
        auto *list = delegateList(t.content, rows);
        t.window.show();
        settle();
        laidOut(list);
        list->scrollToBottom();
        list->viewport()->repaint();
        endIteration(state, t);
    }
}
BENCHMARK(Open_ListViewDelegate)->Unit(benchmark::kMillisecond)->Iterations(5);

// From the newest message up to the first, a page a frame, each painted.
void ReadBack_Bubbles(benchmark::State &state) {
    const auto rows = benchInputs();
    for (auto _ : state) {
        Themed t;
        auto *list = bubbleList(t.content, rows);
        t.window.show();
        settle();
        int pages = 0;
        // Heights not measured yet are estimates: the end moves as rows are met.
        while (list->pixels() < list->maxPixels()) {
            list->scrollBy(list->viewport()->height());
            list->viewport()->repaint();
            betweenFrames();
            ++pages;
        }
        endIteration(state, t, pages);
    }
}
BENCHMARK(ReadBack_Bubbles)->Unit(benchmark::kMillisecond)->Iterations(3);

void ReadBack_ListViewDelegate(benchmark::State &state) {
    const auto rows = benchInputs();
    for (auto _ : state) {
        Themed t;
        auto *list = delegateList(t.content, rows);
        t.window.show();
        settle();
        laidOut(list);
        list->scrollToBottom();
        settle();
        QScrollBar *bar = list->verticalScrollBar();
        // The row at the bottom: the newest (9999) when the list was laid out.
        state.counters["bottom_row"] = list->indexAt(QPoint(10, list->viewport()->height() - 5)).row();
        state.counters["max"] = bar->maximum();
        int pages = 0;
        while (bar->value() > bar->minimum()) {
            bar->setValue(bar->value() - list->viewport()->height());
            list->viewport()->repaint();
            betweenFrames();
            ++pages;
        }
        endIteration(state, t, pages);
    }
}
BENCHMARK(ReadBack_ListViewDelegate)->Unit(benchmark::kMillisecond)->Iterations(3);

void Wheel_Bubbles(benchmark::State &state) {
    const auto rows = benchInputs();
    Themed t;
    auto *list = bubbleList(t.content, rows);
    t.window.show();
    settle();
    bench_common::timeWheelFrames(state, list->viewport(), [&] { list->scrollBy(120); });
}
BENCHMARK(Wheel_Bubbles)->Unit(benchmark::kMillisecond)->Iterations(300);

void Wheel_Lines(benchmark::State &state) {
    const auto rows = benchInputs();
    Themed t;
    auto *list = lineList(t.content, rows);
    t.window.show();
    settle();
    bench_common::timeWheelFrames(state, list->viewport(), [&] { list->scrollBy(120); });
}
BENCHMARK(Wheel_Lines)->Unit(benchmark::kMillisecond)->Iterations(300);

void Wheel_ListViewDelegate(benchmark::State &state) {
    const auto rows = benchInputs();
    Themed t;
    auto *list = delegateList(t.content, rows);
    t.window.show();
    settle();
    laidOut(list);
    list->scrollToBottom();
    settle();
    bench_common::timeWheelFrames(state, list->viewport(), [&] {
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() - 120);
    });
}
BENCHMARK(Wheel_ListViewDelegate)->Unit(benchmark::kMillisecond)->Iterations(300);

// The popover over a message: built, laid out and painted once.
void Popover_FirstFrame(benchmark::State &state) {
    Themed t;
    t.window.show();
    settle();
    std::vector<double> frames;
    for (auto _ : state) {
        quorvel::conversation::PopoverRequest request;
        request.message = QRectF(40, 500, 240, 48);
        request.quick = quorvel::conversation::quickReactions();
        for (const char *label : {"Reply", "Copy text", "Edit", "Play effect"})
            request.choices.append(quorvel::kit::Choice{QString::fromLatin1(label), stelvane::icons::lucide::copy, [] {}});
        QElapsedTimer clock;
        clock.start();
        auto *pop = new quorvel::conversation::MessagePopover(std::move(request), t.content);
        pop->setGeometry(t.content->rect());
        pop->show();
        pop->repaint();
        frames.push_back(double(clock.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        delete pop;
        settle();
        state.ResumeTiming();
    }
    state.counters["p95_ms"] = bench_common::p95OfSpan(frames);
}
BENCHMARK(Popover_FirstFrame)->Unit(benchmark::kMillisecond)->Iterations(50);

// Wheel frames with the hover layer over the list, the pointer away: the
// layer is asked nothing (hover_asks stays 0) and the frames match Wheel_Bubbles.
void Wheel_BubblesWithIdleHoverBar(benchmark::State &state) {
    const auto rows = benchInputs();
    Themed t;
    auto *list = bubbleList(t.content, rows);
    int asks = 0;
    quorvel::conversation::HoverLayer::Deps deps;
    deps.spotAt = [&asks](QPoint) -> std::optional<quorvel::conversation::HoverSpot> {
        ++asks;
        return std::nullopt;
    };
    deps.bubbleOf = [&asks](const QString &) -> std::optional<QRect> {
        ++asks;
        return std::nullopt;
    };
    auto *layer = new quorvel::conversation::HoverLayer(list, t.content, std::move(deps));
    QObject::connect(list, &stelvane::view::ChatListView::pixelsChanged, layer, [layer](double) { layer->follow(); });
    t.window.show();
    settle();
    std::vector<double> frames;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        list->scrollBy(120);
        list->viewport()->repaint();
        frames.push_back(double(clock.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["p95_ms"] = bench_common::p95OfSpan(frames);
    state.counters["hover_asks"] = asks;
}
BENCHMARK(Wheel_BubblesWithIdleHoverBar)->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
