// Stream modes: every registered line mode reads any text and gives runs
// inside it, in order. The input's first line names the language; a line
// that names none picks one by its bytes.
#include "stelvane_notes/src/editor/code/lezer/lr_language.h"
#include "stelvane_notes/src/editor/code/registry.h"
#include "tools/fuzz/fuzz_check.h"

#include <QCoreApplication>

#include <climits>

using namespace stelvane::notes::code;

namespace {

const QStringList &languages() {
    static const QStringList names = [] {
        QStringList out;
        for (const QString &name : registeredLanguages()) {
            if (name == u"Markdown") continue;
            if (!dynamic_cast<lr::LrWork *>(languageNamed(name)->start(QString()).get())) out.push_back(name);
        }
        return out;
    }();
    return names;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = fuzzBytes(data, size);
    const qsizetype lineEnd = bytes.indexOf('\n');
    QString name = QString::fromUtf8(bytes.left(lineEnd < 0 ? 0 : lineEnd));
    if (!languages().contains(name)) {
        uint sum = 0;
        for (char c : bytes.left(8)) sum += uchar(c);
        name = languages()[qsizetype(sum % uint(languages().size()))];
    }
    const QString text = QString::fromUtf8(bytes.mid(lineEnd + 1));
    const CodeLanguageRef language = languageNamed(name);
    CodeWorkRef work = language->start(text);
    work->work(INT_MAX, Budget());
    FUZZ_REQUIRE(work->done());
    int spanEnd = 0;
    work->spans(0, int(text.size()), [&](int from, int to, const QString &classes) {
        FUZZ_REQUIRE(from >= spanEnd && from < to && to <= text.size() && !classes.isEmpty());
        spanEnd = to;
    });
    // A changed line resumes from a stored state before it.
    if (size == 0) return 0;
    QString edited = text;
    edited.insert(qsizetype(data[size / 2]) * text.size() / 256, QStringLiteral("\"x("));
    CodeWorkRef resumed = language->resume(work, edited);
    resumed->work(INT_MAX, Budget());
    FUZZ_REQUIRE(resumed->done());
    return 0;
}
