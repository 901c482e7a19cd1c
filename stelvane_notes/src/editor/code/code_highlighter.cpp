/*
 * Colours the code in a note: fences in a registered language, and HTML. build walks the syntax
 * tree over the visible ranges, blockFor finds or makes each node's Block, read parses what is in
 * view, and patched or all makes the decorations. Unfinished parsing waits in _pending; slice
 * continues it on a timer and dispatches moreRead, which makes update build again. Positions come
 * in three kinds: in the document, relative to a node, and in the joined code text. The caches are
 * statics without locks, shared by all highlighters, so everything here must run on one thread.
 */
#include "stelvane_notes/src/editor/code/code_highlighter.h"

#include "stelvane_notes/src/editor/code/markdown_code.h"
#include "stelvane_notes/src/editor/code/registry.h"
#include "stelvane_notes/src/editor/state/line_fact.h"
#include "stelvane_notes/src/editor/view/nested_language.h"
#include "stelvane_notes/src/editor/view/syntax_tree.h"

#include <QHash>
#include <QTimer>

#include <algorithm>
#include <unordered_map>

namespace stelvane::notes::code {

using syntax::NodeRef;
using syntax::SyntaxNode;
using syntax::Tree;
using syntax::TreeRef;

// How a node's code text is laid out: (start, end) pairs relative to the
// node's start, ascending and not touching.
struct Shape {
    std::vector<int> ranges;
    CodeLanguageRef language;
    // A fence draws only when its language was found; HTML draws in any case.
    bool draws = false;
};
using ShapeRef = std::shared_ptr<const Shape>;

// The runs of one read, in text coordinates; never changed once made.
struct Runs {
    // Three parallel lists: entry i of each belongs to run i.
    std::vector<int> start;
    std::vector<int> end;
    std::vector<RangeValueRef> mark;
};
using RunsRef = std::shared_ptr<const Runs>;

// The code text and parse of one node, shared through the caches between highlighters and between
// rebuilds. The window, parsedTo and done record what runs was made for, and the next read
// overwrites them. The -1 values match no real window, so the first read always makes runs.
struct CodeHighlighter::Block {
    ShapeRef shape;
    QString text;
    CodeWorkRef work;
    int windowStart = -1;
    int windowEnd = -1;
    int parsedTo = -1;
    bool done = false;
    // Set when the last read couldn't finish what is in view; slice asks for a redraw only for
    // such blocks.
    bool incomplete = false;
    RunsRef runs = std::make_shared<const Runs>();
};

struct CodeHighlighter::Drawn {
    int start;
    int end;
    std::shared_ptr<Block> block;
    int windowStart;
    int windowEnd;
    int parsedTo;
    bool done;
    RunsRef runs; // the runs as drawn (a block read twice in one rebuild has two)
};

namespace {

// A map keyed by tree nodes that forgets a node once it is gone.
template <class T>
class WeakTreeMap {
public:
    T *find(const TreeRef &tree) {
        auto it = _map.find(tree.get());
        if (it == _map.end())
            return nullptr;
        // Compares owners rather than addresses. The stored weak pointer keeps its control block
        // alive, so a new tree at a freed tree's address still has a different owner and doesn't
        // inherit its value.
        if (it->second.first.owner_before(tree) || tree.owner_before(it->second.first)) {
            _map.erase(it); // a freed node's address, reused
            return nullptr;
        }
        return &it->second.second;
    }
    void put(const TreeRef &tree, T value) {
        // Dead entries stay until the map reaches the threshold, then all go in one pass. The next
        // threshold is twice what survived, at least 256 (300 survivors give 600), so sweeps stay
        // rare as the map grows.
        if (_map.size() >= _sweepAt) {
            for (auto it = _map.begin(); it != _map.end();)
                it = it->second.first.expired() ? _map.erase(it) : std::next(it);
            _sweepAt = std::max<size_t>(256, _map.size() * 2);
        }
        _map[tree.get()] = {std::weak_ptr<const Tree>(tree), std::move(value)};
    }

private:
    std::unordered_map<const Tree *, std::pair<std::weak_ptr<const Tree>, T>> _map;
    size_t _sweepAt = 256;
};

// One map for each value of the codeLanguages setting: the same fence has a language under one and
// none under the other, so their results must not mix.
WeakTreeMap<ShapeRef> &shapes(bool languages) {
    static WeakTreeMap<ShapeRef> withLanguages, plain;
    return languages ? withLanguages : plain;
}

WeakTreeMap<std::shared_ptr<CodeHighlighter::Block>> &blocks(bool languages) {
    static WeakTreeMap<std::shared_ptr<CodeHighlighter::Block>> withLanguages, plain;
    return languages ? withLanguages : plain;
}

// Short HTML snippets share one work wherever they stand.
QHash<QString, CodeWorkRef> &htmlRead() {
    static QHash<QString, CodeWorkRef> cache;
    return cache;
}

bool isHtml(const QString &name) {
    return name == QLatin1String("HTMLBlock") || name == QLatin1String("HTMLTag") ||
           name == QLatin1String("CommentBlock");
}

// Nodes that can hold fences or HTML further down; build enters them without looking at their
// lines.
bool isContainer(const QString &name) {
    return name == QLatin1String("Document") || name == QLatin1String("Blockquote") ||
           name == QLatin1String("BulletList") || name == QLatin1String("OrderedList") ||
           name == QLatin1String("ListItem");
}

const LineFact<bool> &fenceLines() {
    static const LineFact<bool> fact([](const QString &line) -> std::optional<bool> {
        // Looks anywhere in the line, since a fence may follow quote marks or a list indent. A
        // false hit costs no more than a tree walk.
        if (line.contains(QLatin1String("```")) || line.contains(QLatin1String("~~~")))
            return true;
        return std::nullopt;
    });
    return fact;
}

const LineFact<bool> &angleLines() {
    static const LineFact<bool> fact([](const QString &line) -> std::optional<bool> {
        if (line.contains(QLatin1Char('<')))
            return true;
        return std::nullopt;
    });
    return fact;
}

bool anyLine(const std::vector<FactLine<bool>> &lines, int from, int to) {
    // Finds the first line that ends at or after from; it touches the span if it also starts by
    // to. The lines must be in ascending order.
    auto it = std::lower_bound(lines.begin(), lines.end(), from,
                               [](const FactLine<bool> &l, int pos) { return l.from + int(l.text.size()) < pos; });
    return it != lines.end() && it->from <= to;
}

// Cached by tree object, which can outlive an edit and turn up at another position. That is why
// everything in a shape is relative to the node's start.
ShapeRef shapeOf(const EditorState &state, const NodeRef &node, bool languages) {
    WeakTreeMap<ShapeRef> &cache = shapes(languages);
    if (ShapeRef *kept = cache.find(node->tree()))
        return *kept;
    auto shape = std::make_shared<Shape>();
    const int base = node->from();
    if (node->name() == QLatin1String("FencedCode")) {
        std::optional<QString> info;
        for (NodeRef c = SyntaxNode::firstChild(node); c; c = SyntaxNode::nextSibling(c)) {
            if (c->name() == QLatin1String("CodeInfo")) {
                info = state.doc()->sliceString(c->from(), c->to());
            } else if (c->name() == QLatin1String("CodeText")) {
                // Pieces that touch are joined, 4..10 and 10..15 into 4..15, which keeps the
                // ranges apart as Shape promises.
                if (!shape->ranges.empty() && shape->ranges.back() == c->from() - base)
                    shape->ranges.back() = c->to() - base;
                else
                    shape->ranges.insert(shape->ranges.end(), {c->from() - base, c->to() - base});
            }
        }
        if (info && languages)
            if (std::optional<QString> name = languageNameOf(*info))
                shape->language = languageNamed(*name);
        // A fence names a language only when that language is registered.
        shape->draws = bool(shape->language);
    } else {
        // HTML code is what lies between the node's children. A node of length 30 with a child at
        // 10..12 gives 0..10 and 12..30; with no children it is one range.
        int at = 0;
        auto gap = [&](int end) {
            if (end > at)
                shape->ranges.insert(shape->ranges.end(), {at, end});
        };
        for (NodeRef c = SyntaxNode::firstChild(node); c; c = SyntaxNode::nextSibling(c)) {
            gap(c->from() - base);
            at = std::max(at, c->to() - base);
        }
        gap(node->to() - base);
        shape->language = htmlInMarkdown();
        shape->draws = true;
    }
    cache.put(node->tree(), shape);
    return shape;
}

// Runs cut at every range boundary and placed in the document.
void runsOf(const CodeHighlighter::Drawn &drawn,
            const std::function<void(int from, int to, const RangeValueRef &mark)> &out) {
    const std::vector<int> &ranges = drawn.block->shape->ranges;
    const Runs &runs = *drawn.runs;
    const int nodeStart = drawn.start;
    size_t r = 0;
    int offset = 0; // text offset where range r begins
    for (size_t i = 0; i < runs.start.size(); ++i) {
        const int s = runs.start[i];
        const int e = runs.end[i];
        // r and offset only move forward, so the runs must come in ascending order.
        while (r + 1 < ranges.size() && offset + (ranges[r + 1] - ranges[r]) <= s) {
            offset += ranges[r + 1] - ranges[r];
            r += 2;
        }
        // Works on copies, since the next run may begin in the same range. With ranges 4..10 and
        // 12..20 in a node at 100, run 3..9 is cut into 107..110 and 112..115.
        size_t k = r;
        int off = offset;
        for (; k + 1 < ranges.size() && off < e; off += ranges[k + 1] - ranges[k], k += 2) {
            const int len = ranges[k + 1] - ranges[k];
            const int a = std::max(s, off);
            const int b = std::min(e, off + len);
            if (a < b)
                out(nodeStart + ranges[k] + (a - off), nodeStart + ranges[k] + (b - off), runs.mark[i]);
        }
    }
}

void emitInto(const CodeHighlighter::Drawn &d, std::vector<Range> &out) {
    runsOf(d, [&](int from, int to, const RangeValueRef &mark) { out.push_back({from, to, mark}); });
}

int mapped(const std::optional<ChangeSet> &changes, int pos, int assoc) {
    return changes ? changes->mapPos(pos, assoc) : pos;
}

void readFully(CodeWork &work) {
    work.work(0, Budget());
}

} // namespace

RangeValueRef codeMark(const QString &classes) {
    static QHash<QString, RangeValueRef> marks;
    // One mark object for each class string, so equal classes share the same pointer.
    RangeValueRef &mark = marks[classes];
    if (!mark)
        mark = std::make_shared<const CodeMark>(classes);
    return mark;
}

const Facet<bool, bool> &codeLanguages() {
    // An empty list of values combines to true, so languages are on unless something provides
    // false; a single false is enough.
    static const auto f = Facet<bool, bool>::define(
        {[](const std::vector<bool> &v) { return std::all_of(v.begin(), v.end(), [](bool b) { return b; }); },
         {},
         false});
    return f;
}

// Says that parsing has moved on although text and tree are the same; without it update would
// return early. Its value isn't read here.
const StateEffectType<bool> &moreRead() {
    static const auto type = StateEffectType<bool>::define();
    return type;
}

bool codeDraws(const EditorState &state, const NodeRef &node) {
    if (node->name() == QLatin1String("CodeText")) {
        const NodeRef &parent = node->parent();
        if (!parent || parent->name() != QLatin1String("FencedCode"))
            return false;
        // Uses the same cached shape as blockFor, so a fence without a known language isn't
        // claimed here.
        return shapeOf(state, parent, state.facet(codeLanguages()))->draws;
    }
    return isHtml(node->name());
}

Extension codeHighlight() {
    static const Extension extension = view::nestedLanguage().of(codeDraws);
    return extension;
}

bool CodeViewUpdate::docChanged() const {
    return std::any_of(transactions.begin(), transactions.end(),
                       [](const TransactionRef &t) { return t->docChanged(); });
}

// Composed in order, since each transaction's changes start from the text the one before it left.
ChangeSet CodeViewUpdate::changes() const {
    std::optional<ChangeSet> out;
    for (const TransactionRef &t : transactions)
        out = out ? out->compose(t->changes()) : t->changes();
    return out ? *out : ChangeSet();
}

SliceTimer qtSliceTimer() {
    return [](int ms, std::function<void()> run) -> std::function<void()> {
        // Released after its own signal has returned.
        std::shared_ptr<QTimer> timer(new QTimer, [](QTimer *t) {
            t->stop();
            t->deleteLater();
        });
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, [run = std::move(run)] { run(); });
        timer->start(ms);
        // This closure holds the only lasting reference to the timer, so dropping it stops the
        // timer just as calling it does. slice drops it while the timeout signal is still running,
        // which is why the deleter uses deleteLater.
        return [timer] { timer->stop(); };
    };
}

CodeHighlighter::CodeHighlighter(CodeView &view, SliceTimer timer) : _view(view), _timer(std::move(timer)) {
    _decorations = build(std::nullopt);
}

CodeHighlighter::~CodeHighlighter() {
    // The timer's callback holds a bare this and must not fire once the highlighter is gone.
    cancelTimer();
}

void CodeHighlighter::destroy() {
    cancelTimer();
}

void CodeHighlighter::cancelTimer() {
    if (_cancel) {
        // Emptied before the call, so the member already reads as "no timer" while the cancel
        // runs.
        auto cancel = std::move(_cancel);
        _cancel = nullptr;
        cancel();
    }
}

void CodeHighlighter::startTimer() {
    // A set _cancel also means that a timer is running; build tests it before starting one.
    _cancel = _timer(CodeWorkBudget::pauseMs, [this] { slice(); });
}

void CodeHighlighter::update(const CodeViewUpdate &u) {
    bool more = false;
    for (const TransactionRef &t : u.transactions)
        for (const StateEffect &e : t->effects())
            more = more || e.is(moreRead());
    const bool settingChanged = u.state->facet(codeLanguages()) != u.startState->facet(codeLanguages());
    // The drawn blocks belong to the other setting. With the list empty, build neither resumes
    // their work nor patches their decorations, but makes the whole set anew.
    if (settingChanged)
        _drawn.clear();
    // Compares trees by identity. If the tree, the view and the setting are the same and no
    // parsing was reported, the decorations stay as they are.
    if (view::syntaxTreeOrNull(*u.startState) == view::syntaxTreeOrNull(*u.state) && !u.viewportChanged && !more &&
        !settingChanged)
        return;
    _decorations = build(u.docChanged() ? std::optional<ChangeSet>(u.changes()) : std::nullopt);
}

RangeSetRef CodeHighlighter::build(const std::optional<ChangeSet> &changes) {
    const StateRef state = _view.state();
    const TreeRef tree = view::syntaxTreeOrNull(*state);
    // Collected afresh by every build, so a block that has left the view is no longer read in the
    // background.
    _pending.clear();
    if (!tree) {
        _drawn.clear();
        return RangeSet::empty();
    }
    const DocRef &doc = state->doc();
    const bool noAngles = angleLines().nowhere(doc);
    // With no fence mark and no "<" in the whole text nothing can be coloured, so the tree walk is
    // skipped.
    if (noAngles && fenceLines().nowhere(doc)) {
        _drawn.clear();
        cancelTimer();
        return RangeSet::empty();
    }
    // One budget for the whole build, so many visible blocks can't each take the full time.
    const Budget budget(CodeWorkBudget::buildLimitUs);
    std::vector<Drawn> drawn;
    bool repeat = false;
    for (const auto &[from, to] : _view.visibleRanges()) {
        const std::vector<FactLine<bool>> angles =
            noAngles ? std::vector<FactLine<bool>>{}
                     : angleLines().between(doc, doc->lineAt(from).number, doc->lineAt(to).number);
        tree->iterate(
            [&, from = from, to = to](const NodeRef &node) {
                const QString &name = node->name();
                if (name == QLatin1String("FencedCode") || isHtml(name)) {
                    // A node that merely touches the edge of the visible range is left out.
                    if (from >= node->to() || node->from() >= to)
                        return false;
                    std::shared_ptr<Block> block = blockFor(*state, node, changes);
                    if (!block || !read(block, node->from(), from, to, budget))
                        return false;
                    // A node reaching into two visible ranges is read twice with different
                    // windows. patched pairs entries by block and can't tell the two apart, so
                    // such a build goes through all instead.
                    if (!drawn.empty() && drawn.back().block == block)
                        repeat = true;
                    drawn.push_back({node->from(), node->to(), block, block->windowStart, block->windowEnd,
                                     block->parsedTo, block->done, block->runs});
                    return false;
                }
                if (isContainer(name))
                    return true;
                // Other nodes are entered only if one of their lines has a "<", which spares the
                // walk through plain paragraphs.
                return anyLine(angles, node->from(), node->to());
            },
            from, to);
    }
    // A timer already running is left alone; restarting it on every build would keep putting the
    // work off.
    if (_pending.empty())
        cancelTimer();
    else if (!_cancel)
        startTimer();
    // Replaced only after the walk, because blockFor searches the old list for work to resume.
    std::vector<Drawn> before = std::move(_drawn);
    _drawn = std::move(drawn);
    if (!repeat && !before.empty() && !_drawn.empty())
        return patched(before, _drawn, changes);
    return all(_drawn);
}

std::shared_ptr<CodeHighlighter::Block> CodeHighlighter::blockFor(const EditorState &state, const NodeRef &node,
                                                                  const std::optional<ChangeSet> &changes) {
    const bool languages = state.facet(codeLanguages());
    auto &cache = blocks(languages);
    // A node object carried over from the last tree brings its block along, with parse and runs.
    if (std::shared_ptr<Block> *kept = cache.find(node->tree()))
        return *kept;
    ShapeRef shape = shapeOf(state, node, languages);
    if (!shape->language || shape->ranges.empty())
        return nullptr;
    QString text;
    for (size_t i = 0; i + 1 < shape->ranges.size(); i += 2)
        text += state.doc()->sliceString(node->from() + shape->ranges[i], node->from() + shape->ranges[i + 1]);

    CodeWorkRef work;
    // Blocks with the same short snippet share one work, so parsing done for one serves them all.
    if (shape->language == htmlInMarkdown() && text.size() <= 256) {
        QHash<QString, CodeWorkRef> &snippets = htmlRead();
        auto it = snippets.find(text);
        if (it == snippets.end()) {
            // Dropped all at once when too many. Blocks hold their own references, so only the
            // sharing of later snippets is lost.
            if (snippets.size() > 400)
                snippets.clear();
            it = snippets.insert(text, shape->language->start(text));
        }
        work = *it;
    } else {
        // Looks for the block that stood at this place before the edit, in the same language, so
        // its parse can be continued instead of started over.
        for (const Drawn &d : _drawn) {
            if (mapped(changes, d.start, -1) != node->from() || d.block->work->language() != shape->language.get())
                continue;
            work = shape->language->resume(d.block->work, text);
            // The same work and layout mean the code itself didn't change. Keeping the old block
            // lets patched recognise it by pointer and leave its decorations in place.
            if (work == d.block->work && d.block->shape->ranges == shape->ranges) {
                cache.put(node->tree(), d.block);
                return d.block;
            }
            break;
        }
        if (!work)
            work = shape->language->start(text);
    }
    auto block = std::make_shared<Block>();
    block->shape = std::move(shape);
    block->text = std::move(text);
    block->work = std::move(work);
    cache.put(node->tree(), block);
    return block;
}

bool CodeHighlighter::read(const std::shared_ptr<Block> &held, int nodeStart, int visibleFrom, int visibleTo, const Budget &budget) {
    Block &block = *held;
    const std::vector<int> &ranges = block.shape->ranges;
    int windowStart = -1;
    int windowEnd = -1;
    int offset = 0;
    for (size_t i = 0; i + 1 < ranges.size(); i += 2) {
        const int from = nodeStart + ranges[i];
        const int to = nodeStart + ranges[i + 1];
        // Turns the visible part into a window on the joined text. With code at 104..110 and
        // 112..120 and 108..115 visible, the window is 4..9: the start is set once, the end moves
        // on with each range that begins in view.
        if (windowStart < 0 && to > visibleFrom)
            windowStart = offset + std::max(0, visibleFrom - from);
        if (from < visibleTo)
            windowEnd = offset + (std::min(to, visibleTo) - from);
        offset += to - from;
    }
    // No code is in view, for example when only the fence's opening line is.
    if (windowStart < 0 || windowEnd <= windowStart)
        return false;

    CodeWork &work = *block.work;
    const bool markdown = MarkdownCodeLanguage::isMarkdownWork(work);
    if (!work.done() && work.parsedTo() < windowEnd) {
        if (markdown) {
            readFully(work);
        } else {
            // The first step, up to 8000 characters, isn't charged to the shared budget, so each
            // block gets on even after earlier ones have used it up. For a window ending at 20000
            // in an unread block, the first call aims at 8000 and the second at 20000.
            work.work(std::min(windowEnd, work.parsedTo() + 8000), Budget());
            if (!work.done() && work.parsedTo() < windowEnd)
                work.work(windowEnd, budget);
        }
    }
    // Runs are made again only if the window or the parse has moved. They go into a new object,
    // because Drawn entries may still hold the old one.
    if (windowStart != block.windowStart || windowEnd != block.windowEnd || work.parsedTo() != block.parsedTo ||
        work.done() != block.done) {
        auto runs = std::make_shared<Runs>();
        work.spans(
            windowStart, windowEnd,
            [&](int from, int to, const QString &classes) {
                runs->start.push_back(from);
                runs->end.push_back(to);
                runs->mark.push_back(codeMark(classes));
            },
            &budget);
        block.runs = std::move(runs);
        block.windowStart = windowStart;
        block.windowEnd = windowEnd;
        block.parsedTo = work.parsedTo();
        block.done = work.done();
        // Work that has reached the end of the text without being done counts as incomplete too.
        block.incomplete = !work.done() && (work.parsedTo() < windowEnd || work.parsedTo() >= int(block.text.size()));
    }
    // The background goal lies 100000 characters past the window, or at the end of the text if
    // that is nearer, so scrolling on mostly meets code already read.
    if (!work.done())
        _pending.emplace_back(held, std::min(windowEnd + 100000, int(block.text.size())));
    return true;
}

RangeSetRef CodeHighlighter::all(const std::vector<Drawn> &drawn) const {
    if (drawn.empty())
        return RangeSet::empty();
    RangeSetBuilder builder;
    // drawn is in document order, which the builder needs.
    for (const Drawn &d : drawn)
        runsOf(d, [&](int from, int to, const RangeValueRef &mark) { builder.add(from, to, mark); });
    return builder.finish();
}

RangeSetRef CodeHighlighter::patched(const std::vector<Drawn> &before, const std::vector<Drawn> &now,
                                     const std::optional<ChangeSet> &changes) const {
    std::vector<bool> reused(before.size(), false);
    std::vector<const Drawn *> added;
    // Both lists are in document order, so the search goes on after the last match. A block that
    // isn't found leaves scan where it was.
    size_t scan = 0;
    for (const Drawn &n : now) {
        bool unchanged = false;
        for (size_t i = scan; i < before.size(); ++i) {
            const Drawn &o = before[i];
            if (o.block != n.block)
                continue;
            // The same block with the same window and progress has the same runs. If its start
            // also moved just as the edit maps it, the old decorations can stay.
            unchanged = mapped(changes, o.start, 1) == n.start && o.windowStart == n.windowStart &&
                        o.windowEnd == n.windowEnd && o.parsedTo == n.parsedTo && o.done == n.done;
            if (unchanged)
                reused[i] = true;
            scan = i + 1;
            break;
        }
        if (!unchanged)
            added.push_back(&n);
    }
    std::vector<std::pair<int, int>> stale;
    for (size_t i = 0; i < before.size(); ++i) {
        if (reused[i])
            continue;
        // The start maps backward and the end forward, so text inserted at either edge falls
        // inside the stale span. Spans that touch are merged, which keeps the list ascending.
        const int from = mapped(changes, before[i].start, -1);
        const int to = mapped(changes, before[i].end, 1);
        if (!stale.empty() && from <= stale.back().second)
            stale.back().second = std::max(stale.back().second, to);
        else
            stale.emplace_back(from, to);
    }
    // Mapped first, because the stale spans and the added runs are in new-document positions.
    RangeSetRef current = changes ? RangeSet::map(_decorations, *changes) : _decorations;
    if (stale.empty() && added.empty())
        return current;
    RangeSet::Update u;
    for (const Drawn *d : added)
        emitInto(*d, u.add);
    if (!stale.empty()) {
        // Drops only marks lying wholly inside a stale span; the bounds below limit the filter to
        // the stretch from the first span to the last.
        u.filter = [stale](int from, int to, const RangeValueRef &) {
            for (const auto &[a, b] : stale)
                if (from >= a && to <= b)
                    return false;
            return true;
        };
        u.filterFrom = stale.front().first;
        u.filterTo = stale.back().second;
    }
    return RangeSet::update(current, u);
}

void CodeHighlighter::slice() {
    // The timer has fired, so the flag is cleared first; otherwise a build set off from here would
    // think one was still running.
    _cancel = nullptr;
    const Budget budget(CodeWorkBudget::sliceLimitUs);
    bool redraw = false;
    bool more = false;
    for (const auto &[block, upTo] : _pending) {
        CodeWork &work = *block->work;
        if (work.done())
            continue;
        const int before = work.parsedTo();
        if (MarkdownCodeLanguage::isMarkdownWork(work))
            readFully(work);
        else
            work.work(upTo, budget);
        // Reading ahead of the window changes nothing on screen, so only a block that fell short
        // in view calls for a redraw.
        if (block->incomplete && (work.parsedTo() > before || work.done()))
            redraw = true;
        if (!work.done() && work.parsedTo() <= upTo)
            more = true;
        if (budget.spent()) {
            if (!work.done())
                more = true;
            break;
        }
    }
    // Dispatched after the loop, since the build it leads to clears _pending. That build also
    // starts the timer again if work is left, so startTimer is needed only when nothing is
    // redrawn.
    if (redraw) {
        TransactionSpec tr;
        tr.effects.push_back(moreRead().of(true));
        _view.dispatch(tr);
    } else if (more) {
        startTimer();
    }
}

} // namespace stelvane::notes::code
