/*
 * Turns a parsed tree into runs of style classes for a range of text. The walk reads the records
 * from last to first, so it collects spans in descending order, and highlightCode then replays
 * them from the back, merges neighbours of equal class and emits them in ascending order. A stack
 * of open nodes carries the inherited classes and the names that context rules match against.
 * Where the LrWork reports a mounted language, its spans are spliced into the same list, fenced by
 * marker spans so that they never merge with the text around them.
 */
#include "stelvane_notes/src/editor/code/lezer/highlight.h"

#include "stelvane_notes/src/editor/code/lezer/lr_language.h"

#include <algorithm>

namespace stelvane::notes::code::lr {

namespace {

// Marks the edges of nested-language runs; never handed out.
const QString &sentinel()
{
    // Not empty, so that switching to it counts as a change of class and ends the current run even
    // when the same class follows.
    static const QString s(QChar(1));
    return s;
}

// Walks the records backwards, collecting spans in descending order.
class Walk {
public:
    Walk(const ParsedCode &result, LrWork *work) : _result(result), _parser(result.parser), _work(work) {}

    struct Span {
        int from;
        int to;
        QString classes;
    };
    // In descending order of position; a part produced in ascending order must be reversed before
    // the walk goes on.
    std::vector<Span> spans;

    void top(int from, int to, const QString &inherited, bool mountCheck)
    {
        const int length = _result.length;
        const int topTerm = _parser.topTerm();
        if (mountCheck && _work) {
            if (auto mount = _work->mountOn(topTerm, 0, length, nullptr)) {
                // The outer text is walked with the mount check off, or the same mount would be
                // found again without end.
                mounted(*mount, 0, length, from, to, inherited, [&](int f, int t) { top(f, t, inherited, false); });
                return;
            }
        }
        const StyleRule *rule = ruleFor(topTerm);
        QString classes, childClasses;
        classesFor(rule, inherited, classes, childClasses);
        if (rule && rule->mode == style_mode::kOpaque) {
            add(std::max(from, 0), std::min(to, length), classes);
            return;
        }
        const size_t depth = _open.size();
        _open.push_back({0, 0, length, classes, childClasses, _parser.nameOf(topTerm)});
        RecordCursor cursor = _result.cursor();
        run(cursor, from, to, depth);
    }

private:
    struct Open {
        // Record offset at which this node's records begin; the walk closes the node once the
        // cursor is down to it.
        int bound;
        int start;
        // Start of the child handled last, or the node's end at first: text left of it is still to
        // be styled.
        int gapEnd;
        QString classes;
        QString childInherited;
        QString name;
    };

    // Empty spans would split equal neighbours, so only the edges of nested
    // runs are ever empty.
    void add(int from, int to, const QString &classes)
    {
        if (to > from)
            spans.push_back({from, to, classes});
    }

    const StyleRule *ruleFor(int term) const
    {
        const std::vector<StyleRule> *rules = _parser.rules(term);
        if (!rules)
            return nullptr;
        // The first matching rule wins, so a rule without a context hides those after it. This
        // runs before the node itself is pushed, so the innermost open name is its parent.
        for (const StyleRule &rule : *rules) {
            if (!rule.context)
                return &rule;
            const QStringList &path = *rule.context;
            bool match = true;
            qsizetype k = qsizetype(_open.size()) - 1;
            // The path is compared from its last name outwards, and an empty name matches any
            // node. With Document > Pair > Key open, the path {"Pair", "Key"} matches, while
            // {"Pair"} alone does not, since Key is innermost.
            for (qsizetype j = path.size() - 1; j >= 0; --j, --k) {
                if (k < 0 || (!path[j].isEmpty() && path[j] != _open[size_t(k)].name)) {
                    match = false;
                    break;
                }
            }
            if (match)
                return &rule;
        }
        return nullptr;
    }

    static void classesFor(const StyleRule *rule, const QString &inherited, QString &classes, QString &children)
    {
        if (!rule || rule->tag.isEmpty()) {
            classes = children = inherited;
            return;
        }
        // With "a" inherited and the tag "b" the node gets "a b"; its children get "a b" in
        // inherit mode and just "a" otherwise.
        classes = inherited.isEmpty() ? rule->tag : inherited + QLatin1Char(' ') + rule->tag;
        children = rule->mode == style_mode::kInherit ? classes : inherited;
    }

    // Fills the gaps between children with the parent's classes, from right to left. A node 0-10
    // with children 2-4 and 6-8 gives 8-10, the child 6-8, 4-6, the child 2-4, then 0-2. It stops
    // at the given depth, so ancestors opened by a caller stay open.
    void run(RecordCursor &cursor, int from, int to, size_t depth)
    {
        const int minRepeat = _parser.minRepeatTerm();
        while (_open.size() > depth) {
            Open &node = _open.back();
            if (node.bound < cursor.offset() && from < node.gapEnd) {
                const int term = cursor.term(), start = cursor.start(), end = cursor.end(), size = cursor.size();
                // Records of negative size and repeat terms are no nodes of their own: one step
                // back passes just the record, and the children of a repeat count as the open
                // node's.
                if (size < 0 || term >= minRepeat) {
                    cursor.next();
                    continue;
                }
                if (start >= to) {
                    // A child wholly right of the range is skipped with its whole subtree.
                    cursor.moveTo(cursor.offset() - size);
                    node.gapEnd = std::min(node.gapEnd, start);
                    continue;
                }
                if (end > from) {
                    add(std::max(end, from), std::min(node.gapEnd, to), node.classes);
                    node.gapEnd = start;
                    // Copied, because entering the child may grow the stack and move the node this
                    // string belongs to.
                    const QString inherited = node.childInherited;
                    enter(cursor, from, to, inherited, true);
                    continue;
                }
            }
            // Reached when no records or no wanted text remain, or when the next child ends at or
            // before the range; children further left would end earlier still.
            add(std::max(node.start, from), std::min(node.gapEnd, to), node.classes);
            // Never forward: a record that overlaps its parent must not make
            // the walk read records again.
            if (node.bound < cursor.offset())
                cursor.moveTo(node.bound);
            _open.pop_back();
        }
    }

    void enter(RecordCursor &cursor, int from, int to, const QString &inherited, bool mountCheck)
    {
        const int term = cursor.term(), start = cursor.start(), end = cursor.end(), size = cursor.size();
        if (mountCheck && _work) {
            if (auto mount = _work->mountOn(term, start, end, &cursor)) {
                // The outer text may be asked for in several pieces, and each piece must read this
                // node's records again from the same place.
                const RecordCursor at = cursor.fork();
                mounted(*mount, start, end, from, to, inherited, [&](int f, int t) {
                    RecordCursor c = at.fork();
                    node(c, f, t, inherited);
                });
                cursor.moveTo(cursor.offset() - size);
                return;
            }
        }
        const StyleRule *rule = ruleFor(term);
        QString classes, childClasses;
        classesFor(rule, inherited, classes, childClasses);
        // A size of 4 is a lone record without children. An opaque rule styles its node as one
        // span, so its subtree is passed over too.
        if (size == 4 || (rule && rule->mode == style_mode::kOpaque)) {
            add(std::max(start, from), std::min(end, to), classes);
            cursor.moveTo(cursor.offset() - size);
            return;
        }
        // Held within the parent's bound, so a wrong size cannot draw in records that lie outside
        // the parent.
        const int bound = std::max(cursor.offset() - size, _open.empty() ? 0 : _open.back().bound);
        _open.push_back({bound, start, end, classes, childClasses, _parser.nameOf(term)});
        cursor.next();
    }

    void node(RecordCursor &cursor, int from, int to, const QString &inherited)
    {
        const size_t depth = _open.size();
        enter(cursor, from, to, inherited, false);
        run(cursor, from, to, depth);
    }

    // With ranges, the parts between them keep the outer language's styles. For a node 0-20 with
    // ranges 5-8 and 12-15 the order is outer 15-20, nested 12-15, outer 8-12, nested 5-8, outer
    // 0-5. This needs the ranges sorted and disjoint.
    void mounted(const Mount &mount, int nodeStart, int nodeEnd, int from, int to, const QString &inherited,
                 const std::function<void(int, int)> &outer)
    {
        if (!mount.ranges) {
            nested(mount, nodeStart, nodeEnd, std::max(nodeStart, from), std::min(nodeEnd, to), inherited);
            return;
        }
        const auto &ranges = *mount.ranges;
        int movingEnd = nodeEnd;
        for (size_t i = ranges.size(); i-- > 0;) {
            const auto [rs, re] = ranges[i];
            const int a = std::max(re, from), b = std::min(movingEnd, to);
            if (a < b)
                outer(a, b);
            nested(mount, nodeStart, nodeEnd, std::max(rs, from), std::min(re, to), QString());
            movingEnd = rs;
        }
        const int a = std::max(nodeStart, from), b = std::min(movingEnd, to);
        if (a < b)
            outer(a, b);
    }

    void nested(const Mount &mount, int nodeStart, int nodeEnd, int from, int to, const QString &inherited)
    {
        if (from >= to)
            return;
        const size_t first = spans.size();
        _work->nested(mount, nodeStart, nodeEnd, from, to, inherited, [&](int f, int t, const QString &c) {
            // Pushed directly because add drops empty spans.
            spans.push_back({f, f, sentinel()});
            spans.push_back({f, t, c});
            spans.push_back({t, t, sentinel()});
        });
        // Only the part added here is turned round, to fit the walk's descending order.
        std::reverse(spans.begin() + qsizetype(first), spans.end());
    }

    const ParsedCode &_result;
    const LRParser &_parser;
    // When null, no mounts are looked up and the tree is styled by its own rules alone.
    LrWork *_work;
    std::vector<Open> _open;
};

} // namespace

void highlightCode(const ParsedCode &result, int from, int to, const SpanEmit &style, const QString &inherited,
                   LrWork *work)
{
    from = std::max(from, 0);
    to = std::min(to, result.length);
    if (from >= to)
        return;
    Walk walk(result, work);
    walk.top(from, to, inherited, true);

    QString current;
    int currentStart = from;
    int covered = from;
    // Ends the current run at the given position and starts the next. Spans 0-3 "a", 3-5 "a" and
    // 5-6 "b" come out as 0-5 "a" and 5-6 "b".
    auto switchTo = [&](int pos, const QString &classes) {
        if (classes == current)
            return;
        if (currentStart < pos && !current.isEmpty() && current != sentinel())
            style(currentStart, pos, current);
        // An overlapping span may begin earlier; the start never moves back, so emitted runs do
        // not overlap.
        if (pos > currentStart)
            currentStart = pos;
        current = classes;
    };
    for (size_t i = walk.spans.size(); i-- > 0;) {
        const auto &span = walk.spans[i];
        // A hole between spans is unstyled text, so the run must end where cover stops and not
        // reach over to the next span.
        if (span.from > covered)
            switchTo(covered, QString());
        switchTo(span.from, span.classes);
        covered = std::max(covered, span.to);
    }
    if (currentStart < covered && !current.isEmpty() && current != sentinel())
        style(currentStart, covered, current);
}

} // namespace stelvane::notes::code::lr
