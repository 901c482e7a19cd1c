/*
 * Turns a text into styled runs by driving a stream mode line by line under a time and size
 * budget. StreamLanguage makes the works, either fresh or seeded with the unchanged beginning of
 * an earlier one. A work then advances through work(), where readLine() reads a line into a
 * buffer, accepts or drops its tokens, and finishLine() records where the next line starts. Runs
 * are stored in text order without overlap in four parallel vectors, which lets spans() find them
 * by binary search.
 */
#include "stelvane_notes/src/editor/code/stream/stream_language.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"

#include <algorithm>

namespace stelvane::notes::code::stream {
namespace {

constexpr int kLinesBetweenBudgetTests = 16;
constexpr int kIndentUnit = 2;

} // namespace

QHash<QString, QString> &unloadedModes() {
    static QHash<QString, QString> unloaded;
    return unloaded;
}

StreamLanguage::StreamLanguage(QString name, ModeFactory factory)
    : _name(std::move(name)), _factory(std::move(factory)) {}

// Never returns null: a missing factory or a null result gives the do-nothing mode. If the factory
// throws, _mode stays unset and the exception reaches the caller, where startStateOrFallBack()
// catches it.
std::shared_ptr<StreamModeBase> StreamLanguage::mode() const {
    if (!_mode) {
        _mode = _factory ? _factory() : nullptr;
        if (!_mode) _mode = noMode();
    }
    return _mode;
}

std::shared_ptr<const StreamLanguage> StreamLanguage::self() const {
    return std::static_pointer_cast<const StreamLanguage>(shared_from_this());
}

std::any StreamLanguage::startStateOrFallBack() const {
    QString why;
    try {
        return mode()->startStateAny(kIndentUnit);
    } catch (const std::exception &e) {
        why = errorText(e);
    } catch (...) {
        why = QStringLiteral("unknown error");
    }
    devLog(u"code", QStringLiteral("mode of %1 did not start, highlighting nothing: %2").arg(_name, why));
    unloadedModes().insert(_name, why);
    // Later calls find this mode set and don't run the factory again. Works already started hold
    // their own pointer and keep the mode they have.
    _mode = noMode();
    return _mode->startStateAny(kIndentUnit);
}

CodeWorkRef StreamLanguage::start(const QString &text) const {
    // Must run before _mode is read below, as it makes the mode on first use and may replace it.
    std::any state = startStateOrFallBack();
    auto work = std::make_shared<StreamWork>(self(), _mode, text);
    work->_lineStates.push_back(state);
    work->_state = std::move(state);
    return work;
}

CodeWorkRef StreamLanguage::resume(const CodeWorkRef &previous, const QString &text) const {
    auto *old = dynamic_cast<StreamWork *>(previous.get());
    if (!old || old->_language.get() != this) return start(text);
    const QString &before = old->_text;
    const qsizetype common = std::mismatch(before.cbegin(), before.cend(), text.cbegin(), text.cend()).first
                             - before.cbegin();
    if (common == before.size() && common == text.size()) return previous;
    if (!old->_mode->resumable()) return start(text);

    // The last line start with a kept state at or before the first difference.
    auto at = std::upper_bound(old->_lineStarts.cbegin(), old->_lineStarts.cend(), int(common));
    size_t line = size_t(at - old->_lineStarts.cbegin()) - 1;
    line -= line % StreamBudget::stateEvery;
    if (line == 0 || !old->_lineStates[line].has_value()) return start(text);

    auto work = std::make_shared<StreamWork>(self(), old->_mode, text);
    work->_lineStarts.assign(old->_lineStarts.cbegin(), old->_lineStarts.cbegin() + qsizetype(line) + 1);
    work->_lineStates.assign(old->_lineStates.cbegin(), old->_lineStates.cbegin() + qsizetype(line) + 1);
    work->_state = old->_mode->copyStateAny(work->_lineStates.back());
    const int resumeAt = work->_lineStarts.back();
    // Runs never contain a newline, so none crosses resumeAt, and those ending by then are exactly
    // the ones to keep.
    size_t kept = 0;
    while (kept < old->_runEnd.size() && old->_runEnd[kept] <= resumeAt) ++kept;
    work->_runStart.assign(old->_runStart.cbegin(), old->_runStart.cbegin() + qsizetype(kept));
    work->_runEnd.assign(old->_runEnd.cbegin(), old->_runEnd.cbegin() + qsizetype(kept));
    work->_runToken.assign(old->_runToken.cbegin(), old->_runToken.cbegin() + qsizetype(kept));
    work->_runClasses.assign(old->_runClasses.cbegin(), old->_runClasses.cbegin() + qsizetype(kept));
    work->_readPos = resumeAt;
    return work;
}

StreamWork::StreamWork(std::shared_ptr<const StreamLanguage> language, std::shared_ptr<StreamModeBase> mode, QString text)
    : _language(std::move(language)), _mode(std::move(mode)), _text(std::move(text)) {
    _lineStarts.push_back(0);
}

// The budget is tested after every 16th line of a call, so even a spent budget lets some lines
// through and repeated calls get to the end.
void StreamWork::work(int upTo, const Budget &budget) {
    int lines = 0;
    while (!_done && _readPos <= upTo) {
        readLine();
        if (++lines % kLinesBetweenBudgetTests == 0 && budget.spent()) break;
    }
}

void StreamWork::readLine() {
    const int lineStart = _lineStarts.back();
    qsizetype lineEnd = _text.indexOf(u'\n', lineStart);
    const bool last = lineEnd < 0;
    if (last) lineEnd = _text.size();
    const qint64 began = steadyNowNs();
    // The added 1 counts the line break, so empty lines earn time too. With credit at -100000, a
    // line of 39 characters earns 60000 and is skipped at -40000; a second one brings it to 20000
    // and is read.
    _creditNs = std::min(_creditNs + StreamBudget::nsPerChar * (lineEnd - lineStart + 1), StreamBudget::maxCreditNs);
    if (_creditNs < StreamBudget::minLineNs) {
        // In debt: the line is not read at all, its state carries on.
        ++_overBudget;
        finishLine(lineEnd, last);
        return;
    }
    const qint64 deadline = began + _creditNs;
    _mode->setDeadline(deadline);
    // The mode works on a copy, and the runs are buffered below, so that a line over budget can be
    // dropped with _state and the stored runs untouched.
    std::any state = _mode->copyStateAny(_state);
    const QString line = _text.mid(lineStart, lineEnd - lineStart);
    struct Run {
        int from, to;
        QString style;
    };
    std::vector<Run> runs;
    bool inBudget = true;
    if (line.isEmpty()) {
        _mode->blankLineAny(state);
    } else {
        inBudget = readStreamLine(
            *_mode, line, state,
            [&](int from, int to, const QString &style) { runs.push_back({lineStart + from, lineStart + to, style}); },
            deadline);
    }
    // The mode is shared by the works of the language, so this line's deadline must not stay
    // behind in it.
    _mode->setDeadline(0);
    const qint64 units = _mode->stateUnits(state, StreamBudget::maxStateUnits);
    if (inBudget && units <= StreamBudget::maxStateUnits) {
        for (const Run &run : runs) emitRun(run.style, run.from, run.to);
        _state = std::move(state);
    } else {
        ++_overBudget;
        if (units > StreamBudget::maxStateUnits) _state = _language->startStateAny();
    }
    // May push the credit below zero, because the deadline is checked only between tokens and one
    // slow token can overrun it.
    _creditNs -= steadyNowNs() - began;
    finishLine(lineEnd, last);
}

void StreamWork::finishLine(qsizetype lineEnd, bool last) {
    if (last) {
        _done = true;
        _readPos = int(_text.size());
        return;
    }
    _readPos = int(lineEnd) + 1;
    _lineStarts.push_back(_readPos);
    _lineStates.push_back(_lineStarts.size() % StreamBudget::stateEvery == 1 ? _mode->copyStateAny(_state) : std::any());
}

// Extends the last run if the token touches it and has the same mapped name. Tokens of two lines
// never touch, since the newline lies between them.
void StreamWork::emitRun(const QString &style, int from, int to) {
    const QString token = legacyTagName(style);
    if (!_runEnd.empty() && _runEnd.back() == from && _runToken.back() == token) {
        _runEnd.back() = to;
        return;
    }
    _runStart.push_back(from);
    _runEnd.push_back(to);
    _runToken.push_back(token);
    _runClasses.push_back(classOfToken(style));
}

// Reports the runs read so far, clipped to the range: for 5 to 12, a run from 3 to 8 is given as 5
// to 8. upper_bound passes over runs that end at or before from.
void StreamWork::spans(int from, int to, const SpanEmit &sink, const Budget *) {
    if (from >= to) return;
    auto first = std::upper_bound(_runEnd.cbegin(), _runEnd.cend(), from);
    for (size_t i = size_t(first - _runEnd.cbegin()); i < _runStart.size() && _runStart[i] < to; ++i) {
        if (_runClasses[i].isEmpty()) continue;
        const int a = std::max(from, _runStart[i]);
        const int b = std::min(to, _runEnd[i]);
        if (a < b) sink(a, b, _runClasses[i]);
    }
}

} // namespace stelvane::notes::code::stream
