#pragma once

#include "stelvane_notes/src/editor/code/code_language.h"
#include "stelvane_notes/src/editor/code/stream/stream_mode.h"

#include <QHash>

#include <vector>

namespace stelvane::notes::code::stream {

// A language highlighted line by line by a stream mode. The mode is made by
// the factory on first use and shared by all works of the language. Make it
// with std::make_shared (works keep their language alive).
class StreamLanguage final : public CodeLanguage {
public:
    using ModeFactory = std::function<std::shared_ptr<StreamModeBase>()>;

    StreamLanguage(QString name, ModeFactory factory);

    const QString &name() const { return _name; }
    std::shared_ptr<StreamModeBase> mode() const;
    // The mode's start state (the do-nothing mode's when it fails).
    std::any startStateAny() const { return startStateOrFallBack(); }

    // A mode that fails to make its start state (or to be made) is recorded
    // in unloadedModes() and replaced by the do-nothing mode for good.
    CodeWorkRef start(const QString &text) const override;
    CodeWorkRef resume(const CodeWorkRef &previous, const QString &text) const override;

private:
    std::shared_ptr<const StreamLanguage> self() const;
    std::any startStateOrFallBack() const;

    QString _name;
    ModeFactory _factory;
    mutable std::shared_ptr<StreamModeBase> _mode;
};

// Process-wide: language name -> the error that stopped its mode from loading.
QHash<QString, QString> &unloadedModes();

// Budgets of a stream work. Each line gets a share of time that accrues with
// the text read (so a mode that runs away costs a bounded time per
// character) and a bound on its state's size; a line over either is left
// unstyled, and the next line goes on from the state before it (from the
// start state after a state that grew too big). While the time spent runs
// ahead of the time accrued, lines are skipped unread.
struct StreamBudget {
    static constexpr qint64 nsPerChar = 1500;            // accrued for each character read
    static constexpr qint64 startCreditNs = 500'000'000; // before any text
    static constexpr qint64 maxCreditNs = 2'000'000'000; // unused time kept at most
    static constexpr qint64 minLineNs = 20'000;          // below it a line is not read
    static constexpr qint64 maxStateUnits = 1000;        // values in one line's state
    static constexpr int stateEvery = 32;                // lines between two kept states
};

// One text read line by line: the state at every 32nd line start is kept so
// that an edit resumes from shortly before the changed line; adjacent tokens
// of equal style form one run.
class StreamWork final : public CodeWork {
public:
    StreamWork(std::shared_ptr<const StreamLanguage> language, std::shared_ptr<StreamModeBase> mode, QString text);

    const CodeLanguage *language() const override { return _language.get(); }
    int parsedTo() const override { return _readPos; }
    bool done() const override { return _done; }
    void work(int upTo, const Budget &budget) override;
    void spans(int from, int to, const SpanEmit &sink, const Budget *budget = nullptr) override;

    const QString &text() const { return _text; }
    // Lines left unstyled for going over their budget.
    int linesOverBudget() const { return _overBudget; }

private:
    friend class StreamLanguage;

    void readLine();
    void finishLine(qsizetype lineEnd, bool last);
    void emitRun(const QString &style, int from, int to);

    std::shared_ptr<const StreamLanguage> _language;
    std::shared_ptr<StreamModeBase> _mode;
    QString _text;
    std::vector<int> _lineStarts;
    std::vector<std::any> _lineStates; // empty but at every stateEvery-th line
    std::any _state;                   // at the start of the next line to read
    qint64 _creditNs = StreamBudget::startCreditNs;
    int _overBudget = 0;
    std::vector<int> _runStart;
    std::vector<int> _runEnd;
    std::vector<QString> _runToken;
    std::vector<QString> _runClasses;
    int _readPos = 0;
    bool _done = false;
};

} // namespace stelvane::notes::code::stream
