// The outside networks' kept state: a Signal kept file of 50,000 messages
// loaded and written, against python3's json on the same file; and the
// messages of a Signal chat of 10,000 messages as the chat screen reads them
// (a frame's budget is 16 ms: half of it is the goal).

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/inbox/helper_store.h"
#include "quorvel_messaging/inbox/signal/signal.h"
#include "quorvel_messaging/standalone/sms.h"

#include "stelvane_base/json.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using quorvel::Signal;
using stelvane::Json;

namespace {

// 100 chats of 500 messages in the kept form, with a few names and groups.
QByteArray signalKept(int chats, int perChat) {
    Json chatMap = Json::object();
    Json messages = Json::object();
    Json names = Json::object();
    Json numbers = Json::object();
    Json groups = Json::array();
    for (int c = 0; c < chats; ++c) {
        const std::string id = "aci-" + std::to_string(c);
        chatMap[id] = Json{{"last", 1700000000000LL + c}, {"unread", c % 4}};
        names[id] = "Person " + std::to_string(c);
        numbers[id] = "+1555000" + std::to_string(c);
        if (c % 10 == 0)
            groups.push_back(id);
        Json list = Json::array();
        for (int m = 0; m < perChat; ++m) {
            Json one{{"ts", 1700000000000LL + m}, {"from", m % 2 ? id : ""}, {"mine", m % 2 == 0},
                     {"text", "a message of some ordinary length, number " + std::to_string(m)},
                     {"media", Json::array()}, {"state", m % 2 ? "received" : "read"}};
            if (m % 50 == 0)
                one["reactions"] = Json{{id, "\xF0\x9F\x91\x8D"}};
            list.push_back(std::move(one));
        }
        messages[id] = std::move(list);
    }
    return stelvane::dumpJson(
        Json{{"chats", chatMap}, {"messages", messages}, {"names", names}, {"numbers", numbers}, {"groups", groups}});
}

void SignalKeptLoadAndWrite(benchmark::State &state) {
    const QByteArray text = signalKept(100, 500);
    for (auto _ : state) {
        auto parsed = stelvane::parseJson(text);
        benchmark::DoNotOptimize(stelvane::dumpJson(*parsed).size());
    }
    state.counters["messages"] = 50000;
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(SignalKeptLoadAndWrite)->Unit(benchmark::kMillisecond);

void PythonKeptLoadAndWrite(benchmark::State &state) {
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("chats.json")));
    f.open(QIODevice::WriteOnly);
    f.write(signalKept(100, 500));
    f.close();
    // python3 reports the time of the load and dump alone, without its start.
    for (auto _ : state) {
        QProcess py;
        py.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json,sys,time;t=open(sys.argv[1]).read();s=time.perf_counter();"
                                 "d=json.loads(t);o=json.dumps(d,separators=(',',':'));"
                                 "print(time.perf_counter()-s)"),
                  f.fileName()});
        py.waitForFinished(60000);
        state.SetIterationTime(py.readAllStandardOutput().trimmed().toDouble());
    }
}
BENCHMARK(PythonKeptLoadAndWrite)->Unit(benchmark::kMillisecond)->UseManualTime();

void SignalMessagesOf(benchmark::State &state) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("signal")));
    QFile f(dir.filePath(QStringLiteral("signal/chats.json")));
    f.open(QIODevice::WriteOnly);
    f.write(signalKept(1, 10000));
    f.close();
    quorvel::Sms phone;
    quorvel::AppState app(phone);
    Signal signal(Signal::Deps{nullptr, dir.path(), {}});
    // The stand-in helper beside this program lets the kept file be read.
    bool started = false;
    auto starting = [&]() -> QCoro::Task<void> {
        auto s = signal.start(&app);
        co_await std::move(s);
        started = true;
    }();
    const QDeadlineTimer until(20000);
    while (!started && !until.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QString chat = QStringLiteral("aci-0");
    const bool rebuild = state.range(0) != 0;
    for (auto _ : state) {
        if (rebuild)
            signal.notifyListeners(); // as after any change
        benchmark::DoNotOptimize(signal.messagesOf(chat).size());
    }
    state.counters["messages"] = double(signal.messagesOf(chat).size());
}
// 0: a repaint reading the messages; 1: the messages rebuilt after a change.
BENCHMARK(SignalMessagesOf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
