/*
 * Runs a grammar's parse over one text in budgeted steps and serves highlight spans from whatever
 * tree exists so far. Highlighting drives the nested languages: spans walks the tree, the mount
 * rule names a language, and nested starts, resumes or reuses an inner work under a key in outer
 * text positions. Inner works left unfinished raise _pending, which a later call to work clears by
 * finishing them. After an edit, resume carries over a parse checkpoint and the old inner works,
 * so that unchanged parts need not be parsed again.
 */
#include "stelvane_notes/src/editor/code/lezer/lr_language.h"

#include "stelvane_notes/src/editor/code/lezer/highlight.h"

#include <algorithm>

namespace stelvane::notes::code::lr {

namespace {
// Advances made between two looks at the budget; a call to work can therefore make this many
// before it notices that the budget is spent.
constexpr int kStepsPerClockRead = 64;
} // namespace

LrLanguage::LrLanguage(ParserFactory factory, MountRule mount) : _factory(std::move(factory)), _mount(std::move(mount))
{
}

const LRParser &LrLanguage::parser() const
{
    if (!_parser)
        _parser.emplace(_factory());
    return *_parser;
}

CodeWorkRef LrLanguage::start(const QString &text) const
{
    auto self = std::static_pointer_cast<const LrLanguage>(shared_from_this());
    return std::make_shared<LrWork>(self, text, std::make_unique<Parse>(parser(), text));
}

CodeWorkRef LrLanguage::resume(const CodeWorkRef &previous, const QString &text) const
{
    auto old = std::dynamic_pointer_cast<LrWork>(previous);
    if (!old || old->_language.get() != this)
        return start(text);
    const QString &oldText = old->_text;
    const qsizetype common = std::min(oldText.size(), text.size());
    // Only the common prefix is measured. From "abc" to "abXc" changeStart is 2 and the length
    // delta is 1.
    qsizetype changeStart = 0;
    while (changeStart < common && oldText[changeStart] == text[changeStart])
        ++changeStart;
    // Equal texts answer the same work, with its parse progress and inner works intact.
    if (changeStart == oldText.size() && changeStart == text.size())
        return previous;

    std::unique_ptr<Parse> parse;
    // A checkpoint before the first changed unit holds parse state that the edit can't have
    // altered; without one the parse starts from the beginning.
    if (auto checkpoint = old->_parse->checkpointBefore(int(changeStart)))
        parse = Parse::resume(parser(), text, checkpoint->first, std::move(checkpoint->second));
    else
        parse = std::make_unique<Parse>(parser(), text);
    auto self = std::static_pointer_cast<const LrLanguage>(shared_from_this());
    auto work = std::make_shared<LrWork>(self, text, std::move(parse));
    // Copies the map but shares the Inner objects, so nested can pick up their works while the new
    // work fills its own map.
    work->_previousInners = std::make_shared<const LrWork::InnerMap>(old->_inners);
    work->_changeStart = int(changeStart);
    work->_delta = int(text.size() - oldText.size());
    return work;
}

LrWork::LrWork(std::shared_ptr<const LrLanguage> language, QString text, std::unique_ptr<Parse> parse)
    : _language(std::move(language)), _text(std::move(text)), _parse(std::move(parse))
{
}

LrWork::~LrWork() = default;

int LrWork::parsedTo() const
{
    return _parse->result() ? int(_text.size()) : _parse->minPos();
}

bool LrWork::done() const
{
    // _pending is raised only when highlighting meets an unfinished inner work, so a finished
    // outer parse counts as done until spans have found one.
    return _parse->result() && !_pending;
}

void LrWork::work(int upTo, const Budget &budget)
{
    int steps = 0;
    while (!_parse->result() && upTo >= _parse->minPos()) {
        _parse->advance();
        if (++steps % kStepsPerClockRead == 0 && budget.spent())
            break;
    }
    if (_pending && !budget.spent()) {
        _pending = false;
        for (auto &[key, inner] : _inners.items) {
            if (inner->work->done())
                continue;
            // Inner works run to the end of their own text, whatever upTo was, since upTo is a
            // position in the outer text.
            inner->work->work(int(inner->text.size()), budget);
            if (!inner->work->done())
                _pending = true;
        }
    }
}

ParsedCodeRef LrWork::parsed()
{
    if (const ParsedCodeRef &result = _parse->result())
        return result;
    // While minPos stands still the same snapshot is handed out. memo compares tree pointers, so a
    // new snapshot on each call would make it compute again.
    if (!_snapshot || _snapshotAt != _parse->minPos()) {
        _snapshot = _parse->snapshot();
        _snapshotAt = _parse->minPos();
    }
    return _snapshot;
}

RecordCursor LrWork::cursor()
{
    return parsed()->cursor();
}

void LrWork::spans(int from, int to, const SpanEmit &sink, const Budget *budget)
{
    spans(from, to, sink, budget, QString());
}

void LrWork::spans(int from, int to, const SpanEmit &sink, const Budget *budget, const QString &inherited)
{
    if (from >= to)
        return;
    // Clears _budget on every way out, exceptions included, because the pointer belongs to the
    // caller and must not outlive the call.
    struct Keep {
        const Budget *&slot;
        ~Keep() { slot = nullptr; }
    } keep{_budget};
    _budget = budget;
    const ParsedCodeRef code = parsed();
    highlightCode(*code, from, to, sink, inherited, _language->mountRule() ? this : nullptr);
}

std::optional<Mount> LrWork::mountOn(int term, int start, int end, const RecordCursor *cursor)
{
    const MountRule &rule = _language->mountRule();
    if (!rule)
        return std::nullopt;
    return rule(*this, term, start, end, cursor);
}

void LrWork::eachChild(const RecordCursor &cursor, const std::function<bool(const RecordCursor &)> &visit)
{
    RecordCursor c = cursor.fork();
    const int minRepeat = parser().minRepeatTerm();
    // Records are read backwards: a node's own record comes last and its descendants lie before
    // it, down to offset minus size.
    const int begin = c.offset() - c.size();
    c.next();
    while (c.offset() > begin) {
        // Records with a negative size aren't nodes, and repeat terms only group others. Stepping
        // by one record enters the group, so its members count as direct children.
        if (c.size() < 0 || c.term() >= minRepeat) {
            c.next();
            continue;
        }
        if (!visit(c))
            return;
        // Jumps over the child's whole subtree to the sibling before it.
        c.moveTo(c.offset() - c.size());
    }
}

std::shared_ptr<LrWork::Inner> LrWork::findInner(const InnerMap &map, int key)
{
    const auto at = map.index.constFind(key);
    return at == map.index.constEnd() ? nullptr : map.items[*at].second;
}

void LrWork::runInner(Inner &inner, int upTo)
{
    if (inner.work->parsedTo() < upTo && !inner.work->done()) {
        if (_budget)
            inner.work->work(upTo, *_budget);
        else
            inner.work->work(upTo, Budget::unlimited());
    }
    // Raised even when the wanted part is parsed, so that work later completes the rest of the
    // inner text.
    if (!inner.work->done())
        _pending = true;
}

namespace {
// An LR work takes the inherited classes itself and passes them down its own nesting. For other
// works they are put in front here: inherited "a" and class "b" give "a b".
void innerSpans(CodeWork &work, int from, int to, const Budget *budget, const QString &inherited, const SpanEmit &sink)
{
    if (auto *lr = dynamic_cast<LrWork *>(&work)) {
        lr->spans(from, to, sink, budget, inherited);
        return;
    }
    if (inherited.isEmpty()) {
        work.spans(from, to, sink, budget);
        return;
    }
    work.spans(
        from, to, [&](int f, int t, const QString &c) { sink(f, t, inherited + QLatin1Char(' ') + c); }, budget);
}
} // namespace

void LrWork::nested(const Mount &mount, int nodeStart, int nodeEnd, int from, int to, const QString &inherited,
                    const SpanEmit &callback)
{
    const bool ranged = mount.ranges && !mount.ranges->empty();
    // The key is the outer position where the inner text starts, so it also serves as the offset
    // between the two texts when there is just one piece.
    const int key = ranged ? mount.ranges->front().first : nodeStart;
    QString text;
    if (!ranged) {
        text = _text.mid(nodeStart, nodeEnd - nodeStart);
    } else {
        for (const auto &[s, e] : *mount.ranges)
            text += QStringView(_text).mid(s, e - s);
    }

    std::shared_ptr<Inner> inner = findInner(_inners, key);
    if (!inner || inner->language != mount.language || inner->text != text) {
        std::shared_ptr<Inner> source = inner;
        // Keys of the previous work are in old positions. After inserting 3 units at 10, a node
        // now at 50 is looked up at 47, while one at 4 keeps its key.
        if (!source && _previousInners)
            source = findInner(*_previousInners, key < _changeStart ? key : key - _delta);
        CodeWorkRef work;
        if (!source || source->language != mount.language)
            work = mount.language->start(text);
        else if (source->text == text)
            work = source->work;
        else
            work = mount.language->resume(source->work, text);
        auto made = std::make_shared<Inner>();
        made->language = mount.language;
        made->text = text;
        made->work = std::move(work);
        // A single range maps by adding key, so ranges are kept only from two pieces up.
        if (ranged && mount.ranges->size() >= 2)
            made->ranges = mount.ranges;
        if (const auto at = _inners.index.constFind(key); at != _inners.index.constEnd()) {
            _inners.items[*at].second = made;
        } else {
            _inners.index.insert(key, _inners.items.size());
            _inners.items.emplace_back(key, made);
        }
        inner = std::move(made);
    }

    if (!inner->ranges) {
        runInner(*inner, to - key);
        innerSpans(*inner->work, from - key, to - key, _budget, inherited,
                   [&](int f, int t, const QString &c) { callback(f + key, t + key, c); });
        return;
    }

    // Translates the outer span into joined positions. With ranges (5, 10) and (20, 25), outer 8
    // to 22 becomes inner 3 to 7.
    const auto &ranges = *inner->ranges;
    int total = 0;
    int innerStart = -1, innerEnd = -1;
    for (const auto &[s, e] : ranges) {
        if (innerStart < 0 && e > from)
            innerStart = total + std::max(0, from - s);
        if (s < to)
            innerEnd = total + std::min(to, e) - s;
        total += e - s;
    }
    // The span lies wholly in a gap between ranges, so there is nothing to parse or emit.
    if (innerStart < 0 || innerStart >= innerEnd)
        return;
    runInner(*inner, innerEnd);
    // Maps runs back and splits them where they cross a join: with the ranges above, inner 3 to 7
    // is emitted as 8 to 10 and 20 to 22.
    innerSpans(*inner->work, innerStart, innerEnd, _budget, inherited, [&](int f, int t, const QString &c) {
        int base = 0;
        for (const auto &[s, e] : ranges) {
            const int a = std::max(f, base), b = std::min(t, base + (e - s));
            if (a < b)
                callback(s + a - base, s + b - base, c);
            base += e - s;
        }
    });
}

} // namespace stelvane::notes::code::lr
