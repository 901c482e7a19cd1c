// Writes to one store and prints a line for every operation once the store
// has acknowledged it; the crash tests kill it at random moments.
//   store_writer held|kept|whole|keptwhole <folder> <first id> <count> <seed>
// held: "add <seq> <id>" after the record is flushed, "drop <seq>" likewise,
// with "dropping <seq>" before the drop.
// kept: "set <key> <value>" or "del <key>" after flushNow gave true.
// whole: "put <n>" after the atomic write of {"n": n} gave true.
// keptwhole: "put <n>" after the relay's whole-file write of {"n": n}.

#include "quorvel_relay/store/held_store.h"
#include "quorvel_relay/store/kept_log.h"
#include "quorvel_relay/tests/crash/programs/writer_records.h"

#include "stelvane_base/durable_file.h"

#include <QCoreApplication>

#include <cstdio>
#include <random>
#include <unistd.h>
#include <vector>

using namespace quorvel::relay;
using namespace quorvel::relay::crash;

namespace {

void say(const QByteArray &line) {
    const QByteArray out = line + '\n';
    qsizetype done = 0;
    while (done < out.size()) {
        const ssize_t n = ::write(1, out.constData() + done, size_t(out.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

int held(const QString &folder, qint64 first, int count, std::mt19937 &rng) {
    HeldStore store(folder);
    store.load();
    std::vector<qint64> live;
    store.each([&](const StoredHeld &h) { live.push_back(h.seq); });
    for (int i = 0; i < count; ++i) {
        if (!live.empty() && rng() % 3 == 0) {
            const std::size_t at = rng() % live.size();
            const qint64 seq = live[at];
            live.erase(live.begin() + qsizetype(at));
            // Said first: a kill between the drop and its acknowledgement may
            // leave it done or not.
            say("dropping " + QByteArray::number(seq));
            store.drop(seq);
            store.flushNow();
            say("drop " + QByteArray::number(seq));
        } else {
            const qint64 id = first + i;
            const qint64 seq = store.addMail(kTo, id, std::nullopt, frameOf(id));
            if (seq == 0)
                return 2;
            store.flushNow();
            live.push_back(seq);
            say("add " + QByteArray::number(seq) + ' ' + QByteArray::number(id));
        }
        if (i % 16 == 15) {
            store.considerCompaction();
            QCoreApplication::processEvents();
        }
    }
    store.close(std::nullopt);
    return 0;
}

int kept(const QString &folder, qint64 first, int count, std::mt19937 &rng) {
    KeptLog log(keptFile(folder));
    KeptMap map = log.load();
    for (int i = 0; i < count; ++i) {
        const QString key = QStringLiteral("k%1").arg(rng() % 40);
        QByteArray line;
        if (map.contains(key) && rng() % 4 == 0) {
            map.remove(key);
            log.remove(key);
            line = "del " + key.toUtf8();
        } else {
            const qint64 value = first + i;
            map.set(key, value);
            log.set(key, value);
            line = "set " + key.toUtf8() + ' ' + QByteArray::number(value);
        }
        if (!log.flushNow([&] { return map; }, int(map.size())))
            return 2;
        say(line);
    }
    return 0;
}

int whole(const QString &folder, qint64 first, int count, bool relayWriter) {
    for (int i = 0; i < count; ++i) {
        const qint64 n = first + i;
        const QByteArray text = "{\"n\":" + QByteArray::number(n) + "}";
        if (relayWriter) {
            try {
                KeptWhole::writeOwnerOnly(wholeFile(folder), text);
            } catch (const StoreError &) {
                return 2;
            }
        } else if (!stelvane::durable::writeAtomic(wholeFile(folder), text, stelvane::durable::Access::OwnerOnly)) {
            return 2;
        }
        say("put " + QByteArray::number(n));
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 6) {
        std::fprintf(stderr, "usage: store_writer held|kept|whole|keptwhole <folder> <first id> <count> <seed>\n");
        return 1;
    }
    const QByteArray kind = argv[1];
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const qint64 first = QByteArray(argv[3]).toLongLong();
    const int count = QByteArray(argv[4]).toInt();
    std::mt19937 rng(uint32_t(QByteArray(argv[5]).toUInt()));
    stelvane::durable::ensureDir(folder);
    if (kind == "held")
        return held(folder, first, count, rng);
    if (kind == "kept")
        return kept(folder, first, count, rng);
    if (kind == "whole" || kind == "keptwhole")
        return whole(folder, first, count, kind == "keptwhole");
    return 1;
}
