#pragma once
// Python's own json load and dump of a file, timed by python3 itself without
// its start, as the yardstick the stores are held to.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace bench_common {

inline void timePythonJson(benchmark::State &state, const QByteArray &text) {
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("chats.json")));
    f.open(QIODevice::WriteOnly);
    f.write(text);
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

} // namespace bench_common
