// A space chat of 10,000 messages from 500 people: the time to open it
// (first painted timeline), the frame time while the wheel scrolls (120 px
// a notch, the p95 reported against the 16 ms budget) and the process's
// resident memory, beside a QListView whose delegate paints the same rows
// (face, name, time and words); both open in a process whose fonts and
// theme were loaded first. Then a keystroke in the composer while a
// mention query is open, against the 16 ms budget. Compare the two
// openings each in its own process (--benchmark_filter=^Open_SpaceChat,
// then ^Open_ListViewDelegate): in one process the side run second finds
// the pages, caches and code the first one brought in. Memory is read warm
// (a small chat of the same side first), or cold with SPACE_CHAT_COLD=1.
// SPACE_CHAT_STOP=before|open ends the process just before the big chat
// opens, or with it open: under a heap profiler, what is in use then is
// what it reports as kept.
#include "quorvel_screens/kit/recycled_rows.h"
#include "quorvel_screens/spaces/space_chat.h"
#include "quorvel_screens/spaces/space_composer.h"
#include "quorvel_screens/spaces/space_mentions.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/hangout_store.h"

#include "bench/common/wheel_frames.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_view/frame_scheduler.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kMessages = 10000;
constexpr int kPeople = 500;
const char *const kSays[] = {"On my way", "Did anyone see the new water rota? It changed for the winter, again.",
                             "Yes!", "Bring the map", "Lunch at one?",
                             "The pier at nine, then the ridge path if the weather holds.", "👍", "Sounds good to me"};

QString personId(int i) { return QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')); }
QString personName(int i) {
    static const char *const first[] = {"Ann", "Bo", "Cy", "Dee", "Eli", "Fay", "Gus", "Hal", "Ivy", "Jo"};
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(first[i % 10])).arg(i);
}

struct Chat {
    quorvel::VoiceChannel space =
        quorvel::VoiceChannel::make(QStringLiteral("General"), quorvel::SpaceKind(quorvel::SpaceKind::Text), {});
    std::shared_ptr<quorvel::MemoryHangoutStore> store = std::make_shared<quorvel::MemoryHangoutStore>();
    std::unique_ptr<quorvel::HangoutRoom> room;
    std::vector<quorvel::HangoutMessage> messages;

    explicit Chat(int count = kMessages) {
        const qint64 start = QDateTime::currentMSecsSinceEpoch() - qint64(count) * 45'000;
        for (int i = 0; i < count; ++i) {
            quorvel::HangoutMessage m;
            m.id = QStringLiteral("m%1").arg(i);
            const int who = (i / 3) % kPeople;
            m.from = personId(who);
            m.name = personName(who);
            m.text = QString::fromUtf8(kSays[i % 8]);
            m.at = start + qint64(i) * 45'000;
            messages.push_back(m);
        }
        store->keepMessages(space.hangoutRoom(), messages);
        room = std::make_unique<quorvel::HangoutRoom>(space, QStringLiteral("Me"), nullptr, nullptr, false, store);
    }
};

using bench_common::residentMiB;

// The heap in use (malloc's count, large mapped blocks included) and the
// resident pages split into anonymous ones and pages of files (fonts,
// libraries). Resident growth alone misleads: the side measured second
// reuses the pages the first let go.
struct MemoryNow {
    double heap = 0, anon = 0, file = 0;
    static MemoryNow read() {
        MemoryNow m;
        const struct mallinfo2 info = mallinfo2();
        m.heap = double(info.uordblks + info.hblkhd) / (1024 * 1024);
        QFile f(QStringLiteral("/proc/self/status"));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &line : f.readAll().split('\n')) {
                const double kib = line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toDouble();
                if (line.startsWith("RssAnon:"))
                    m.anon = kib / 1024;
                else if (line.startsWith("RssFile:"))
                    m.file = kib / 1024;
            }
        return m;
    }
    void grownSince(const MemoryNow &before, benchmark::State &state) const {
        state.counters["heap_MiB"] = heap - before.heap;
        state.counters["anon_MiB"] = anon - before.anon;
        state.counters["file_MiB"] = file - before.file;
    }
};

struct Themed {
    QWidget window;
    brisomar::BrisomarTheme *theme;
    QWidget *content = new QWidget;
    QVBoxLayout *column = new QVBoxLayout(content);
    Themed() {
        theme = new brisomar::BrisomarTheme(brisomar::shippedSheet(), {{"theme", "light"}, {"platform", "desktop"}}, {},
                                            &window);
        auto *outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(theme);
        column->setContentsMargins(0, 0, 0, 0);
        theme->setContent(content);
        window.resize(720, 820);
    }
};

void settle() {
    stelvane::view::pumpFrames();
    QApplication::processEvents();
}

quorvel::hangout_screen::SpaceServices services() {
    quorvel::hangout_screen::SpaceServices s;
    s.zone = [] { return QTimeZone(0); };
    return s;
}

// The reference: each row painted by a delegate, oldest at the top.
class ChatModel : public QAbstractListModel {
public:
    explicit ChatModel(const std::vector<quorvel::HangoutMessage> *m) : _m(m) {}
    int rowCount(const QModelIndex &) const override { return int(_m->size()); }
    QVariant data(const QModelIndex &, int) const override { return {}; }

private:
    const std::vector<quorvel::HangoutMessage> *_m;
};

class RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(const std::vector<quorvel::HangoutMessage> *m) : _m(m) {}
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const int w = std::max(100, option.rect.width());
        const QFontMetrics fm(option.font);
        const QRect words = fm.boundingRect(QRect(0, 0, w - 62, 10000), Qt::TextWordWrap, text(index));
        return {w, std::max(40, words.height() + fm.height() + 16)};
    }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const quorvel::HangoutMessage &m = (*_m)[size_t(index.row())];
        const QRect r = option.rect;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(0x4f5bd5));
        p->drawEllipse(QRect(r.left() + 12, r.top() + 8, 32, 32));
        p->setPen(Qt::white);
        p->drawText(QRect(r.left() + 12, r.top() + 8, 32, 32), Qt::AlignCenter, m.name.left(1));
        QFont bold = option.font;
        bold.setBold(true);
        p->setFont(bold);
        p->setPen(Qt::black);
        const QFontMetrics fm(option.font);
        p->drawText(QRect(r.left() + 52, r.top() + 6, r.width() - 62, fm.height()), Qt::AlignLeft, m.name);
        p->setFont(option.font);
        p->setPen(Qt::darkGray);
        p->drawText(QRect(r.left() + 52, r.top() + 6, r.width() - 62, fm.height()), Qt::AlignRight,
                    QDateTime::fromMSecsSinceEpoch(m.at).toString(QStringLiteral("h:mm")));
        p->setPen(Qt::black);
        p->drawText(QRect(r.left() + 52, r.top() + 8 + fm.height(), r.width() - 62, r.height()), Qt::TextWordWrap,
                    m.text);
        p->restore();
    }

private:
    QString text(const QModelIndex &index) const { return (*_m)[size_t(index.row())].text; }
    const std::vector<quorvel::HangoutMessage> *_m;
};

QListView *delegateList(Themed &t, const Chat &chat) {
    auto *list = new QListView;
    list->setUniformItemSizes(false);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setLayoutMode(QListView::Batched);
    list->setBatchSize(200);
    auto *model = new ChatModel(&chat.messages);
    model->setParent(list);
    list->setModel(model);
    list->setItemDelegate(new RowDelegate(&chat.messages));
    t.column->addWidget(list);
    return list;
}

QScrollArea *messagesOf(quorvel::hangout_screen::HangoutChat *chat) {
    return chat->findChild<QScrollArea *>(QStringLiteral("space-messages"));
}

// Fonts, the theme's sheet and the emoji font loaded once, before either
// opening is measured: each case then counts only its own list.
void warmUp() {
    static bool warm = false;
    if (warm)
        return;
    warm = true;
    Themed t;
    auto *label = new QLabel(QString::fromUtf8(kSays[1]) + QStringLiteral(" ") + QString::fromUtf8(kSays[6]));
    t.column->addWidget(label);
    t.window.show();
    settle();
    label->repaint();
    t.window.hide();
}

// Memory is read warm unless SPACE_CHAT_COLD is set: a chat of 25 is
// opened and closed first on the same side, so the figure is the big
// chat's own heap in use, not the caches and code the first chat of a
// process brings in. Cold: the first chat of the process.
bool cold() { return qEnvironmentVariableIsSet("SPACE_CHAT_COLD"); }

void stopAt(const char *where) {
    if (qEnvironmentVariable("SPACE_CHAT_STOP") == QLatin1String(where))
        std::_Exit(0);
}

template <class Open>
void warmSide(Open open) {
    if (cold())
        return;
    Chat small(25);
    Themed t;
    QWidget *shown = open(t, small);
    t.window.show();
    settle();
    shown->repaint();
    t.window.hide();
}

QWidget *openSpace(Themed &t, const Chat &chat) {
    auto *view = new quorvel::hangout_screen::HangoutChat(services(), chat.room.get());
    t.column->addWidget(view);
    return view;
}

void Open_SpaceChat(benchmark::State &state) {
    warmUp();
    warmSide(openSpace);
    Chat chat;
    for (auto _ : state) {
        stopAt("before");
        const double before = residentMiB();
        const MemoryNow was = MemoryNow::read();
        Themed t;
        auto *view = new quorvel::hangout_screen::HangoutChat(services(), chat.room.get());
        t.column->addWidget(view);
        t.window.show();
        settle();
        messagesOf(view)->viewport()->repaint();
        stopAt("open");
        state.PauseTiming();
        state.counters["grown_MiB"] = residentMiB() - before;
        MemoryNow::read().grownSince(was, state);
        state.counters["rows_made"] = view->rows()->madeCount();
        t.window.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(Open_SpaceChat)->Unit(benchmark::kMillisecond)->Iterations(1);

void Open_ListViewDelegate(benchmark::State &state) {
    warmUp();
    warmSide([](Themed &t, const Chat &small) -> QWidget * { return delegateList(t, small); });
    Chat chat;
    for (auto _ : state) {
        stopAt("before");
        const double before = residentMiB();
        const MemoryNow was = MemoryNow::read();
        Themed t;
        auto *list = delegateList(t, chat);
        t.window.show();
        settle();
        list->scrollToBottom();
        list->viewport()->repaint();
        stopAt("open");
        state.PauseTiming();
        state.counters["grown_MiB"] = residentMiB() - before;
        MemoryNow::read().grownSince(was, state);
        t.window.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(Open_ListViewDelegate)->Unit(benchmark::kMillisecond)->Iterations(1);

void Wheel_SpaceChat(benchmark::State &state) {
    Chat chat;
    Themed t;
    auto *view = new quorvel::hangout_screen::HangoutChat(services(), chat.room.get());
    t.column->addWidget(view);
    t.window.show();
    settle();
    QScrollBar *bar = messagesOf(view)->verticalScrollBar();
    std::vector<double> frames;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        bar->setValue(bar->value() - 120);
        messagesOf(view)->viewport()->repaint();
        frames.push_back(double(clock.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["p95_ms"] = bench_common::p95OfSpan(frames);
    state.counters["rss_MiB"] = residentMiB();
}
BENCHMARK(Wheel_SpaceChat)->Unit(benchmark::kMillisecond)->Iterations(300);

void Wheel_ListViewDelegate(benchmark::State &state) {
    Chat chat;
    Themed t;
    auto *list = delegateList(t, chat);
    t.window.show();
    settle();
    list->scrollToBottom();
    settle();
    bench_common::timeWheelFrames(state, list->viewport(), [&] {
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() - 120);
    });
}
BENCHMARK(Wheel_ListViewDelegate)->Unit(benchmark::kMillisecond)->Iterations(300);

// One letter typed and taken back while "@a" asks for people: the
// composer's work for the key, the list of people offered included.
void Keystroke_MentionQuery(benchmark::State &state) {
    Chat chat;
    Themed t;
    auto *composer = new quorvel::hangout_screen::SpaceComposer(services(), chat.room.get(), std::nullopt);
    t.column->addStretch(1);
    t.column->addWidget(composer);
    t.window.show();
    settle();
    QPlainTextEdit *field = composer->field();
    field->setFocus();
    QKeyEvent at(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("Hi @a"));
    QApplication::sendEvent(field, &at);
    settle();
    std::vector<double> frames;
    bool typed = false;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (!typed) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_N, Qt::NoModifier, QStringLiteral("n"));
            QApplication::sendEvent(field, &key);
        } else {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
            QApplication::sendEvent(field, &key);
        }
        typed = !typed;
        composer->repaint();
        frames.push_back(double(clock.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["p95_ms"] = bench_common::p95OfSpan(frames);
    state.counters["offered"] = double(composer->offered().size());
    state.counters["budget_ratio"] = bench_common::p95OfSpan(frames) / 16.0;
}
BENCHMARK(Keystroke_MentionQuery)->Unit(benchmark::kMillisecond)->Iterations(200);

// What each keystroke cost when the people were gathered anew for it.
void Lookup_MentionablePeopleEachKey(benchmark::State &state) {
    Chat chat;
    const quorvel::hangout_screen::SpaceServices s = services();
    std::vector<double> frames;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const auto offered =
            quorvel::matchMentions(QStringLiteral("an"), quorvel::hangout_screen::mentionablePeople(s, *chat.room));
        benchmark::DoNotOptimize(offered.size());
        frames.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    state.counters["p95_ms"] = bench_common::p95OfSpan(frames);
}
BENCHMARK(Lookup_MentionablePeopleEachKey)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
