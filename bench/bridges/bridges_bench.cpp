// The outside networks' kept state: a Signal kept file of 50,000 messages
// loaded and written, against python3's json on the same file; and the
// messages of a Signal chat of 10,000 messages as the chat screen reads them,
// after one of them changed (a frame's budget is 16 ms: half of it is the
// goal).

#include "bench/common/python_json.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/inbox/helper_chats.h"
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

#include <memory>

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

QString keptFile(const QTemporaryDir &dir, const QByteArray &text) {
    const QString path = dir.filePath(QStringLiteral("chats.json"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

// What a start and a save do with the kept file: read it into the store,
// then write the store's text.
void SignalKeptLoadAndWrite(benchmark::State &state) {
    QTemporaryDir dir;
    const QByteArray text = signalKept(100, 500);
    const QString path = keptFile(dir, text);
    for (auto _ : state) {
        auto kept = std::make_unique<quorvel::HelperChats>();
        kept->read(path);
        benchmark::DoNotOptimize(kept->keptText().size());
        // Freeing is left out, as python3's run leaves it out.
        state.PauseTiming();
        kept.reset();
        state.ResumeTiming();
    }
    state.counters["messages"] = 50000;
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(SignalKeptLoadAndWrite)->Unit(benchmark::kMillisecond);

void SignalKeptLoad(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = keptFile(dir, signalKept(100, 500));
    for (auto _ : state) {
        auto kept = std::make_unique<quorvel::HelperChats>();
        kept->read(path);
        benchmark::DoNotOptimize(kept->messages.size());
        state.PauseTiming();
        kept.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(SignalKeptLoad)->Unit(benchmark::kMillisecond);

void SignalKeptWrite(benchmark::State &state) {
    QTemporaryDir dir;
    quorvel::HelperChats kept;
    kept.read(keptFile(dir, signalKept(100, 500)));
    for (auto _ : state)
        benchmark::DoNotOptimize(kept.keptText().size());
}
BENCHMARK(SignalKeptWrite)->Unit(benchmark::kMillisecond);

void SignalKeptCopyAndDump(benchmark::State &state) {
    QTemporaryDir dir;
    quorvel::HelperChats kept;
    kept.read(keptFile(dir, signalKept(100, 500)));
    for (auto _ : state)
        benchmark::DoNotOptimize(stelvane::dumpJson(kept.kept()).size());
}
BENCHMARK(SignalKeptCopyAndDump)->Unit(benchmark::kMillisecond);

void PythonKeptLoadAndWrite(benchmark::State &state) {
    bench_common::timePythonJson(state, signalKept(100, 500));
}
BENCHMARK(PythonKeptLoadAndWrite)->Unit(benchmark::kMillisecond)->UseManualTime();

QCoro::Task<void> running(QCoro::Task<void> task, bool &done) {
    co_await std::move(task);
    done = true;
}

// Runs the task's event loop until it ends.
bool finish(QCoro::Task<void> task) {
    bool done = false;
    auto waiting = running(std::move(task), done);
    const QDeadlineTimer until(20000);
    while (!done && !until.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done;
}

void SignalMessagesOf(benchmark::State &state) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("signal")));
    QFile f(dir.filePath(QStringLiteral("signal/chats.json")));
    f.open(QIODevice::WriteOnly);
    f.write(signalKept(1, 10000));
    f.close();
    // The stand-in helper beside this program says the account is linked.
    QFile script(dir.filePath(QStringLiteral("signal/script.json")));
    script.open(QIODevice::WriteOnly);
    script.write(R"({"on":{"status":[{"id":"$id","ok":true,"result":{"linked":true,"number":"+15550001","aci":"me"}}]}})");
    script.close();
    quorvel::Sms phone;
    quorvel::AppState app(phone);
    Signal signal(Signal::Deps{nullptr, dir.path(), {}});
    if (!finish(signal.start(&app)) || signal.state() != quorvel::InboxState::ready) {
        state.SkipWithError("the Signal helper did not start");
        return;
    }
    const QString chat = QStringLiteral("aci-0");
    const bool change = state.range(0) != 0;
    const bool held = state.range(0) == 2;
    QList<quorvel::InboxMessage> before; // what the screen shows until it reads again
    bool remove = false;
    for (auto _ : state) {
        if (change) {
            // One message's reaction comes and goes: that message alone changed.
            state.PauseTiming();
            finish(signal.react(chat, QStringLiteral("1700000000001"), QStringLiteral("\u2764"), remove));
            remove = !remove;
            state.ResumeTiming();
        }
        if (held)
            before = signal.messagesOf(chat);
        else
            benchmark::DoNotOptimize(signal.messagesOf(chat).size());
    }
    state.counters["messages"] = double(signal.messagesOf(chat).size());
}
// 0: a repaint reading the messages; 1: the messages after one of them
// changed; 2: the same while the list read before is still held.
BENCHMARK(SignalMessagesOf)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
