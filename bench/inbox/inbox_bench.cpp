// The inbox core beside plain tools, in one run: 10,000 request round trips
// through an echoing helper against the same lines through cat in a plain
// QProcess; a chats.json of 50 chats x 400 messages loaded and saved against
// python3's json; the rows of 5,000 chats.
//
//   bench_inbox [--benchmark_filter=...]

#include "bench/common/python_json.h"
#include "bench/common/finish.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/inbox/account_helper.h"
#include "quorvel_messaging/inbox/helper_start.h"
#include "quorvel_messaging/standalone/sms.h"

#include "stelvane_base/json.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace quorvel;
using stelvane::Json;

namespace {

using bench_common::finish;

constexpr int kTrips = 10000;

// Each ask is finished before the next is sent, so one request is under way at a time and the
// result is latency, not throughput.
void HelperRoundTrips(benchmark::State &state) {
    QTemporaryDir dir;
    QFile script(dir.filePath(QStringLiteral("script.json")));
    script.open(QIODevice::WriteOnly);
    script.write(R"({"on":{"echo":"echo"}})");
    // Closed before the helper starts, so the script is fully on disk when it is read.
    script.close();
    auto process = finish(HelperSeal::start(QStringLiteral(BENCH_INBOX_SIDECAR), dir.path(), std::nullopt));
    HelperLink link(std::move(process), QStringLiteral("bench"), HelperLog::accountLine, {});
    HelperCalls calls(QStringLiteral("Bench"));
    calls.use(&link);
    // Hands what the link hears to the calls, which is how a reply finds the ask that waits for
    // it.
    link.listen(&link, [&](const Json &o) { calls.heard(o); });
    for (auto _ : state)
        for (int i = 0; i < kTrips; ++i)
            finish(calls.ask(QStringLiteral("echo"), Json{{"to", "c1"}, {"n", i}}));
    // The reported time is for all trips of an iteration: 500 ms would be 50 µs a trip.
    state.counters["trips"] = kTrips;
}
BENCHMARK(HelperRoundTrips)->Unit(benchmark::kMillisecond)->Iterations(1);

void CatRoundTrips(benchmark::State &state) {
    QProcess cat;
    cat.start(QStringLiteral("cat"), {});
    cat.waitForStarted();
    for (auto _ : state)
        for (int i = 0; i < kTrips; ++i) {
            // Built and written out anew on each trip, so the cost of making the JSON counts here
            // too. What comes back is not parsed.
            const QByteArray line = stelvane::dumpJson(Json{{"to", "c1"}, {"n", i}, {"id", i}, {"op", "echo"}}) + "\n";
            cat.write(line);
            QByteArray back;
            // A line may come back in pieces. With only one line under way, a newline at the end
            // means all of it has arrived.
            while (!back.endsWith('\n')) {
                cat.waitForReadyRead(5000);
                back += cat.readAllStandardOutput();
            }
        }
    // End of input is what makes cat exit, so this must come before the wait.
    cat.closeWriteChannel();
    cat.waitForFinished();
}
BENCHMARK(CatRoundTrips)->Unit(benchmark::kMillisecond)->Iterations(1);

// 50 * 400 = 20,000 messages as one JSON text, with ids such as "c3-17". Both the C++ and the
// python3 benchmark start from this text.
QByteArray bigStore() {
    Json chats = Json::object();
    Json messages = Json::object();
    for (int c = 0; c < 50; ++c) {
        const std::string id = "c" + std::to_string(c);
        chats[id] = Json{{"unread", 0}, {"last", 1700000000000LL + c}, {"title", "Chat " + id}};
        Json list = Json::array();
        for (int m = 0; m < 400; ++m)
            list.push_back(Json{{"id", id + "-" + std::to_string(m)}, {"ts", 1700000000000LL + m}, {"from", "u1"},
                                {"mine", m % 2 == 0}, {"text", "a message of some ordinary length, number " +
                                                                   std::to_string(m)},
                                {"media", Json::array()}, {"state", "sent"}});
        messages[id] = list;
    }
    return stelvane::dumpJson(Json{{"chats", chats}, {"messages", messages}, {"names", Json::object()},
                                   {"avatars", Json::object()}});
}

void StoreLoadAndSave(benchmark::State &state) {
    const QByteArray text = bigStore();
    for (auto _ : state) {
        auto parsed = stelvane::parseJson(text);
        benchmark::DoNotOptimize(stelvane::dumpJson(*parsed).size());
    }
    // Counts the text once per iteration, though each iteration both parses it and writes it out.
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(StoreLoadAndSave)->Unit(benchmark::kMillisecond);

void PythonLoadAndSave(benchmark::State &state) {
    bench_common::timePythonJson(state, bigStore());
}
BENCHMARK(PythonLoadAndSave)->Unit(benchmark::kMillisecond)->UseManualTime();

// Times reading the chat rows of a started helper, whose 5,000 chats come from a saved file.
void ChatRows(benchmark::State &state) {
    QTemporaryDir dir;
    Json chats = Json::object();
    // The times are scattered so that their order differs from the order of the ids: chat 1000
    // gets 7000 % 5000 = 2000. As 7 and 5000 share no factor, no two chats have the same time.
    for (int c = 0; c < 5000; ++c)
        chats["c" + std::to_string(c)] =
            Json{{"unread", c % 3}, {"last", 1700000000000LL + c * 7 % 5000}, {"title", "Chat"}, {"snippet", "hi"}};
    QDir().mkpath(dir.filePath(QStringLiteral("benchinbox")));
    QFile f(dir.filePath(QStringLiteral("benchinbox/chats.json")));
    f.open(QIODevice::WriteOnly);
    f.write(stelvane::dumpJson(Json{{"chats", chats}}));
    f.close();
    // The echoing helper beside this program; the saved file is read at start.
    HelperService service = HelperService::all().last();
    // Both names match the folder written above, so the start finds this chats.json. The other
    // fields stay those of the copied service.
    service.id = service.helperName = QStringLiteral("benchinbox");
    // Secrets live in this map only. Both functions hold a share of it, so they see the same
    // values and keep it alive as long as they exist.
    auto kept = std::make_shared<QHash<QString, QString>>();
    AccountHelper::Deps deps;
    deps.deskDir = dir.path();
    deps.secrets = {[kept](QString name) -> QCoro::Task<std::optional<QString>> {
                        auto v = kept->contains(name) ? std::optional(kept->value(name)) : std::nullopt;
                        co_return v;
                    },
                    [kept](QString name, QString value) -> QCoro::Task<void> {
                        kept->insert(name, value);
                        co_return;
                    }};
    AccountHelper helper(service, deps);
    Sms phone;
    AppState app(phone);
    // The lambda lasts until the end of this whole statement, so what it captures is still there
    // while the coroutine waits for the start.
    finish([&]() -> QCoro::Task<bool> {
        auto starting = helper.start(&app);
        co_await std::move(starting);
        co_return true;
    }());
    const bool rebuild = state.range(0) != 0;
    for (auto _ : state) {
        if (rebuild)
            helper.notifyListeners(); // as after any change of the store
        benchmark::DoNotOptimize(helper.chats().size());
    }
    // Shows whether the saved file was really read: it should be 5000.
    state.counters["chats"] = double(helper.chats().size());
}
// 0: a repaint reading the rows; 1: the rows rebuilt after a change.
BENCHMARK(ChatRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
