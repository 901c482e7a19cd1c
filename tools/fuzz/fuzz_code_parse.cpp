// Code parsing: every registered grammar reads any text to a finished tree,
// highlights it, and a parse resumed after an edit gives the tree a fresh
// parse of the edited text gives. The input's first line names the language;
// a line that names none picks one by its bytes.
#include "stelvane_notes/src/editor/code/lezer/lr_language.h"
#include "stelvane_notes/src/editor/code/registry.h"
#include "tools/fuzz/fuzz_check.h"

#include <QCoreApplication>

#include <climits>
#include <vector>

using namespace stelvane::notes::code;

namespace {

const QStringList &languages() {
    static const QStringList names = [] {
        QStringList out;
        for (const QString &name : registeredLanguages())
            if (dynamic_cast<lr::LrWork *>(languageNamed(name)->start(QString()).get()))
                out.push_back(name);
        return out;
    }();
    return names;
}

std::vector<int> records(lr::LrWork &work) {
    std::vector<int> out;
    for (lr::RecordCursor c = work.cursor(); !c.atStart(); c.next())
        if (c.size() >= 0) out.insert(out.end(), {c.term(), c.start(), c.end(), c.size()});
    return out;
}

void readWhole(CodeWork &work) {
    work.work(INT_MAX, Budget());
    FUZZ_REQUIRE(work.done());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = fuzzBytes(data, size);
    const qsizetype lineEnd = bytes.indexOf('\n');
    const QString first = QString::fromUtf8(bytes.left(lineEnd < 0 ? 0 : lineEnd));
    QString name = first;
    if (!languages().contains(name)) {
        uint sum = 0;
        for (char c : bytes.left(8)) sum += uchar(c);
        name = languages()[qsizetype(sum % uint(languages().size()))];
    }
    const QString text = QString::fromUtf8(bytes.mid(lineEnd + 1));
    const CodeLanguageRef language = languageNamed(name);

    CodeWorkRef work = language->start(text);
    readWhole(*work);
    int spanEnd = 0;
    work->spans(0, int(text.size()), [&](int from, int to, const QString &classes) {
        FUZZ_REQUIRE(from >= spanEnd && from < to && to <= text.size() && !classes.isEmpty());
        spanEnd = to;
    });

    // An edit in the middle: the resumed parse equals a fresh one.
    if (text.size() < 2) return 0;
    QString edited = text;
    const qsizetype at = qsizetype(data[size / 2]) * text.size() / 256;
    edited.insert(at, text.mid(text.size() / 3, 7));
    CodeWorkRef resumed = language->resume(work, edited);
    readWhole(*resumed);
    CodeWorkRef fresh = language->start(edited);
    readWhole(*fresh);
    FUZZ_REQUIRE(records(*static_cast<lr::LrWork *>(resumed.get())) == records(*static_cast<lr::LrWork *>(fresh.get())));
    resumed->spans(0, int(edited.size()), [](int, int, const QString &) {});
    return 0;
}
