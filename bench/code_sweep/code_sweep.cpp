// One reading of one input by one registered language, for sweep.py:
//
//   code_sweep list                            languages, "lr" or "other"
//   code_sweep file <language> <path>          a file, read as UTF-8
//   code_sweep garbage <language> <bytes> <seed>  random printable ASCII and newlines
//   code_sweep repeat <language> <bytes> <path>   the file repeated to a size
//
// With --stepwise the input is read as the editor reads it: a step at a time,
// with the runs of what is read so far asked after each step. With --errors
// every error node is listed, last first, with the text around it.
// The input is read whole, highlighted, and freed; one line of JSON follows:
// the size, the error nodes of an LR tree (-1 for other languages), its
// records that do not nest in their parents (a broken tree), seconds,
// and the resident size once the language is loaded (base_kb) and its peak
// from then on (peak_kb; the kernel's high-water mark, reset after loading).
#include "stelvane_notes/src/editor/code/lezer/lr_language.h"
#include "stelvane_notes/src/editor/code/registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <malloc.h>

#include <climits>
#include <cstdio>
#include <random>
#include <vector>

using namespace stelvane::notes::code;

namespace {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long statusKb(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Gives freed memory back and starts the high-water mark again from here.
void resetPeak() {
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

QString garbage(qsizetype bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, 95);
    QString out(bytes, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes; ++i) {
        const int c = pick(random);
        out[i] = QChar(c == 95 ? '\n' : char(32 + c));
    }
    return out;
}

int errorNodes(CodeWork &work) {
    auto *lr = dynamic_cast<lr::LrWork *>(&work);
    if (!lr) return -1;
    int errors = 0;
    for (lr::RecordCursor c = lr->cursor(); !c.atStart(); c.next())
        if (c.term() == 0 && c.size() >= 0) ++errors;
    return errors;
}

// Records that do not nest inside their parent, or that are malformed.
int misplacedRecords(CodeWork &work) {
    auto *lr = dynamic_cast<lr::LrWork *>(&work);
    if (!lr) return 0;
    int bad = 0;
    std::vector<int> bounds; // where each open node's records begin
    for (lr::RecordCursor c = lr->cursor(); !c.atStart(); c.next()) {
        if (c.size() < 0) continue;
        while (!bounds.empty() && bounds.back() >= c.offset()) bounds.pop_back();
        const int bound = c.offset() - c.size();
        if (c.size() < 4 || c.size() % 4 || bound < 0 || c.start() > c.end() ||
            (!bounds.empty() && bound < bounds.back()))
            ++bad;
        if (c.size() > 4) bounds.push_back(bound);
    }
    return bad;
}

int usage() {
    std::fprintf(stderr, "usage: code_sweep list | file <language> <path> | garbage <language> <bytes> <seed> | "
                         "repeat <language> <bytes> <path>\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == u"list") {
        for (const QString &name : registeredLanguages()) {
            const CodeWorkRef probe = languageNamed(name)->start(QStringLiteral("x"));
            std::printf("%s\t%s\n", name.toUtf8().constData(), dynamic_cast<lr::LrWork *>(probe.get()) ? "lr" : "other");
        }
        return 0;
    }
    if (args.size() < 3) return usage();
    const CodeLanguageRef language = languageNamed(args[1]);
    if (!language) {
        std::fprintf(stderr, "no language %s\n", args[1].toUtf8().constData());
        return 2;
    }
    // Tables and modes are loaded before the baseline is taken.
    language->start(QStringLiteral("x\n"))->work(INT_MAX, Budget());
    resetPeak();
    const long baseKb = statusKb("VmRSS");

    const bool stepwise = app.arguments().contains(QStringLiteral("--stepwise"));
    QString text;
    if (args[0] == u"file" || args[0] == u"repeat") {
        QFile file(args[0] == u"file" ? args[2] : args.value(3));
        if (!file.open(QIODevice::ReadOnly)) return usage();
        text = QString::fromUtf8(file.readAll());
        if (args[0] == u"repeat") {
            const qsizetype want = args[2].toLongLong();
            const QString unit = text.endsWith(u'\n') ? text : text + u'\n';
            text.clear();
            text.reserve(want + unit.size());
            while (!unit.isEmpty() && text.size() < want) text += unit;
        }
    } else if (args[0] == u"garbage" && args.size() >= 4) {
        text = garbage(args[2].toLongLong(), args[3].toUInt());
    } else {
        return usage();
    }

    QElapsedTimer watch;
    watch.start();
    int errors = 0, badRecords = 0;
    qint64 spans = 0;
    {
        CodeWorkRef work = language->start(text);
        if (stepwise) {
            // As the editor does: a little work, then the runs of what is read.
            while (!work->done()) {
                work->work(work->parsedTo(), Budget());
                work->spans(0, int(text.size()), [&](int, int, const QString &) {});
            }
        }
        work->work(INT_MAX, Budget());
        if (!work->done()) {
            std::fprintf(stderr, "the work did not finish\n");
            return 3;
        }
        errors = errorNodes(*work);
        if (app.arguments().contains(QStringLiteral("--errors")))
            if (auto *lr = dynamic_cast<lr::LrWork *>(work.get()))
                for (lr::RecordCursor c = lr->cursor(); !c.atStart(); c.next())
                    if (c.term() == 0 && c.size() >= 0)
                        std::fprintf(stderr, "error at %d-%d: %s\n", c.start(), c.end(),
                                     qPrintable(text.mid(std::max(0, c.start() - 20), 40).replace(u'\n', u' ')));
        badRecords = misplacedRecords(*work);
        work->spans(0, int(text.size()), [&](int, int, const QString &) { ++spans; });
    }
    const double seconds = double(watch.nsecsElapsed()) / 1e9;
    std::printf("{\"chars\": %lld, \"errors\": %d, \"misplaced\": %d, \"spans\": %lld, \"seconds\": %.3f, "
                "\"base_kb\": %ld, \"peak_kb\": %ld}\n",
                (long long)text.size(), errors, badRecords, (long long)spans, seconds, baseKb, statusKb("VmHWM"));
    return 0;
}
