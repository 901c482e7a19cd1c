// The compact call page with 8 people at 50 level updates a second, against
// a plain widget that repaints 8 circles as often (the goal: within 2x its
// CPU time), and how many paints reach anything but the level followers.
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/calls/call_people.h"
#include "quorvel_screens/calls/space_call/space_call_page.h"
#include "quorvel_messaging/calls/voice_session.h"

#include <QApplication>
#include <QPainter>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace quorvel;

namespace {

constexpr int kPeople = 8;
constexpr int kUpdates = 50; // one second of levels

// Talking throughout, or (crossing) falling silent between words, so the
// talking ring comes and goes.
CallLevelMap levelsAt(int step, bool crossing) {
    CallLevelMap m;
    for (int i = 0; i < kPeople; ++i)
        m.insert(i == 0 ? QStringLiteral("me") : QStringLiteral("p%1").arg(i),
                 crossing ? std::max(0.0, 0.1 * std::sin(step * 0.9 + i))
                          : 0.5 + 0.45 * std::sin(step * 0.7 + i));
    return m;
}

// Counts the paints of every widget that is not a person's tile.
struct PaintCount : QObject {
    int others = 0;
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::Paint && !qobject_cast<PersonTile *>(o) && !qobject_cast<PersonTile *>(o->parent()))
            ++others;
        return false;
    }
};

void CallPageLevels(benchmark::State &state) {
    const bool crossing = state.range(0) != 0;
    SpaceCall call;
    call.channel = VoiceChannel::make(QStringLiteral("Lounge"), SpaceKind(SpaceKind::Voice), {});
    for (int i = 0; i < kPeople; ++i) {
        SpacePerson p;
        p.id = i == 0 ? QStringLiteral("me") : QStringLiteral("p%1").arg(i);
        p.name = i == 0 ? QStringLiteral("You") : QStringLiteral("Person %1").arg(i);
        p.isMe = i == 0;
        call.people.push_back(p);
    }
    call.leave = [] {};
    AppState store;
    store.set(QStringLiteral("call_layout"), QStringLiteral("faces"));
    QWidget window;
    auto *lay = new QVBoxLayout(&window);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *theme = new brisomar::BrisomarTheme(brisomar::shippedSheet(), {{"theme", "dark"}, {"platform", "desktop"}});
    lay->addWidget(theme);
    auto *page = new space_design::TelegramCall(call, nullptr, nullptr, &store);
    theme->setContent(page);
    window.resize(1000, 700);
    window.show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    CallPeople *people = page->findChild<CallPeople *>();
    if (!people) {
        state.SkipWithError("no people view");
        return;
    }
    PaintCount count;
    for (QWidget *w : window.findChildren<QWidget *>())
        w->installEventFilter(&count);
    int step = 0;
    for (auto _ : state) {
        for (int i = 0; i < kUpdates; ++i) {
            // Only what the levels dirtied paints, as the event loop would.
            people->setLevels(levelsAt(step++, crossing));
            QApplication::processEvents();
        }
    }
    state.counters["others_painted_per_s"] = benchmark::Counter(double(count.others) / double(state.iterations()));
}
BENCHMARK(CallPageLevels)->ArgName("crossing")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The yardstick: 8 circles repainted at each update.
class Circles : public QWidget {
public:
    int step = 0;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < kPeople; ++i) {
            const double r = 30 + 10 * std::sin(step * 0.7 + i);
            p.setBrush(QColor(0x2f, 0xb3, 0x5a));
            p.drawEllipse(QPointF(80 + i * 110, 200), r, r);
        }
    }
};

void PlainCircles(benchmark::State &state) {
    Circles w;
    w.resize(1000, 700);
    w.show();
    QApplication::processEvents();
    for (auto _ : state) {
        for (int i = 0; i < kUpdates; ++i) {
            ++w.step;
            w.update();
            QApplication::processEvents();
        }
    }
}
BENCHMARK(PlainCircles)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
