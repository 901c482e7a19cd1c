#pragma once

#include "stelvane_notes/src/editor/code/code_language.h"

#include <QString>

#include <climits>
#include <ostream>
#include <vector>

// Reading small texts with a code language and looking at the runs.
namespace stelvane::notes::code::hltest {

struct CodeRun {
    int from;
    int to;
    QString classes;
    bool operator==(const CodeRun &) const = default;
};

inline void PrintTo(const CodeRun &r, std::ostream *os) {
    *os << "[" << r.from << "," << r.to << ") " << r.classes.toStdString();
}

// Reads the whole text, then every run of it.
inline std::vector<CodeRun> readAll(const CodeWork &constWork) {
    auto &work = const_cast<CodeWork &>(constWork);
    int before = -1;
    while (!work.done() && work.parsedTo() != before) {
        before = work.parsedTo();
        work.work(INT_MAX, Budget());
    }
    std::vector<CodeRun> runs;
    work.spans(0, INT_MAX, [&](int f, int t, const QString &c) { runs.push_back({f, t, c}); });
    return runs;
}

inline std::vector<CodeRun> runsOf(const CodeLanguage &language, const QString &text) {
    return readAll(*language.start(text));
}

// The classes of the run that covers the first occurrence of word whole;
// "" when no run covers it.
inline QString classesOf(const std::vector<CodeRun> &runs, const QString &text, const QString &word, int from = 0) {
    const int at = int(text.indexOf(word, from));
    if (at < 0)
        return QStringLiteral("<missing word>");
    for (const CodeRun &r : runs)
        if (r.from <= at && r.to >= at + word.size())
            return r.classes;
    return QString();
}

} // namespace stelvane::notes::code::hltest
