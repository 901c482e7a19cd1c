#pragma once

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace stelvane::notes::code {

// A time allowance for one batch of work, shared by everything done in it.
// The stopwatch starts when a budget with a limit is made.
class Budget {
public:
    Budget() = default; // no limit: never spent
    explicit Budget(std::optional<qint64> limitUs);

    static Budget unlimited() { return Budget(); }

    std::optional<qint64> limitUs() const { return _limitUs; }
    bool limited() const { return _limitUs.has_value(); }
    // True once the elapsed whole microseconds reach the limit.
    bool spent() const;
    qint64 elapsedUs() const;

private:
    std::optional<qint64> _limitUs;
    QElapsedTimer _watch;
};

// Static settings of the highlighter's background work.
struct CodeWorkBudget {
    static constexpr int pauseMs = 32;           // between two background slices
    static constexpr qint64 buildLimitUs = 3000; // one rebuild of the decorations
    static constexpr qint64 sliceLimitUs = 4000; // one background slice
};

// (from, to, classes): one highlighted run; classes is one or more class
// names separated by single spaces, never empty.
using SpanEmit = std::function<void(int from, int to, const QString &classes)>;

class CodeLanguage;
class CodeWork;
using CodeWorkRef = std::shared_ptr<CodeWork>;
using CodeLanguageRef = std::shared_ptr<const CodeLanguage>;

// The reading of one text by one language. The text never changes; an edited
// text gets a new work (see CodeLanguage::resume). Used on one thread only.
class CodeWork {
public:
    virtual ~CodeWork() = default;

    virtual const CodeLanguage *language() const = 0;
    // How far the text is read, in UTF-16 code units; never decreases, and
    // equals the text length once everything is read.
    virtual int parsedTo() const = 0;
    // Nothing remains to be read; the runs answered from now on are final.
    virtual bool done() const = 0;
    // Reads on until parsedTo passes upTo, the work is done, or the budget is
    // spent. The budget is tested only every so many steps, so a call always
    // makes some progress.
    virtual void work(int upTo, const Budget &budget) = 0;
    // Every highlighted run overlapping [from, to), clipped to it, ascending.
    // Only what was read is reported.
    virtual void spans(int from, int to, const SpanEmit &sink, const Budget *budget = nullptr) = 0;
};

// A code language: makes works. Holds no state of its own beyond what it
// needs to build works. Languages are made once and shared.
class CodeLanguage : public std::enable_shared_from_this<CodeLanguage> {
public:
    virtual ~CodeLanguage() = default;

    // A fresh work that has read nothing.
    virtual CodeWorkRef start(const QString &text) const = 0;
    // A work for text reusing what previous read where possible: start(text)
    // when previous is not this language's kind of work; previous itself when
    // the texts are equal; else a new work that keeps what lies before the
    // first differing character where it can.
    virtual CodeWorkRef resume(const CodeWorkRef &previous, const QString &text) const = 0;
};

} // namespace stelvane::notes::code
