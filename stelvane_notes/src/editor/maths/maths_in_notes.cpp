/*
 * Finds formulas between dollar signs in a note and builds the decorations that draw them in place
 * of their source. Facts kept by line tell which lines hold a $$ fence or formula spans;
 * noteFormulas walks them in document order, pairs the fences and hands out equation numbers, and
 * _build makes widgets for the formulas whose source is not showing. A state field holds the
 * result and rebuilds it when the text, the configuration or the syntax tree changes, or when the
 * selection or focus touches other formulas than before.
 */
#include "stelvane_notes/src/editor/maths/maths_in_notes.h"

#include "stelvane_notes/src/editor/code/stream/js/regex_engine.h"
#include "stelvane_notes/src/editor/maths/drawn_maths.h"
#include "stelvane_notes/src/editor/maths/formula.h"
#include "stelvane_notes/src/editor/view/drawn_block.h"
#include "stelvane_notes/src/editor/view/front_fold.h"
#include "stelvane_notes/src/editor/view/extras_lines.h"
#include "stelvane_notes/src/editor/view/syntax_tree.h"

#include <QHash>
#include <QRegularExpression>

namespace stelvane::notes::maths {

namespace regex = code::js::regex;

// Gives start and end offsets with the dollars included, the end exclusive: "a $x$" yields {2, 5}.
// A single-dollar formula may not begin or end with white space, nor have a digit right after it,
// so "$5 and $6" stays text. An escaped dollar opens nothing.
std::vector<std::pair<int, int>> mathsIn(const QString &text) {
    static const std::shared_ptr<const regex::Pattern> pattern = [] {
        QString error;
        return regex::Pattern::compile(
            QStringLiteral("(?<!\\\\)\\$\\$[^$]+?(?<!\\\\)\\$\\$|(?<![\\\\$])\\$(?=[^\\s$])[^$\\n]*?[^\\s\\\\$]\\$(?![\\d$])"),
            {}, &error);
    }();
    std::vector<std::pair<int, int>> out;
    if (!pattern || !text.contains(u'$'))
        return out;
    regex::Match m;
    qsizetype at = 0;
    while (at <= text.size() && pattern->match(text, at, false, m) == regex::Pattern::Result::Found) {
        out.push_back({int(m.start()), int(m.end())});
        // Steps at least one past the start, so the loop would move on even after an empty match.
        at = std::max(m.end(), m.start() + 1);
    }
    return out;
}

// How many equation numbers a display uses up. Zero is cached too, and as the cache holds plain
// counts it does not depend on the reading staying in the formula table.
int _numbersOf(const QString &tex) {
    if (!tex.contains(QStringLiteral("\\begin{")))
        return 0;
    static QHash<QString, int> _rowsNumbered;
    if (const auto it = _rowsNumbered.constFind(tex); it != _rowsNumbered.cend())
        return *it;
    // The closing brace must follow the name directly, so "align*" does not match and is counted
    // as 0 without being parsed.
    static const QRegularExpression numbering(QStringLiteral("\\\\begin\\{(?:align|gather|equation|alignat)\\}"));
    const int count = numbering.match(tex).hasMatch() ? formulaOf(tex, true)->numbered() : 0;
    if (_rowsNumbered.size() > 400)
        _rowsNumbered.clear();
    _rowsNumbered.insert(tex, count);
    return count;
}

// Climbs from the innermost node at pos to the root. Without a syntax tree nothing counts as code,
// which is why the field below rebuilds when the tree changes.
bool _inCode(const EditorState &state, int pos) {
    const syntax::TreeRef tree = view::syntaxTreeOrNull(state);
    if (!tree)
        return false;
    static const QStringList code{"FencedCode", "CodeBlock", "InlineCode", "CodeText"};
    for (syntax::NodeRef n = tree->resolveInner(pos, 1); n; n = n->parent())
        if (code.contains(n->name()))
            return true;
    return false;
}

const LineFact<Dollars> &_dollars() {
    static const LineFact<Dollars> fact([](const QString &text) -> std::optional<Dollars> {
        // With the script engine's white space, as the formulas themselves:
        // "$$" and white space only, the match anchored at the start and
        // reaching the end.
        static const std::shared_ptr<const regex::Pattern> edge = [] {
            QString error;
            return regex::Pattern::compile(QStringLiteral("\\s*\\$\\$\\s*"), {}, &error);
        }();
        if (!text.contains(u'$'))
            return std::nullopt;
        if (regex::Match m; edge && edge->match(text, 0, true, m) == regex::Pattern::Result::Found &&
                            m.end() == text.size())
            return Dollars{true, {}};
        Dollars d{false, mathsIn(text)};
        if (d.spans.empty())
            return std::nullopt;
        return d;
    });
    return fact;
}

// n is how many equation numbers have been used so far. A display with three numbered rows at the
// start gets number 1 and moves n to 3, so the next numbered one gets 4; a display without
// numbered rows gets 0.
std::vector<NoteFormula> noteFormulas(const EditorState &state) {
    std::vector<NoteFormula> out;
    const DocRef &doc = state.doc();
    const LineFact<Dollars>::Lines &lines = _dollars().of(doc);
    if (lines.empty())
        return out;
    int n = 0;
    int skip = 0;
    if (const auto front = view::frontMatterOf(doc))
        skip = front->last;
    for (size_t i = 0; i < lines.size(); ++i) {
        const FactLine<Dollars> &line = lines[i];
        if (line.number <= skip)
            continue;
        const int length = int(line.text.size());
        if (line.value.fence && !_inCode(state, line.from)) {
            const auto close = std::find_if(lines.begin() + long(i) + 1, lines.end(),
                                            [](const FactLine<Dollars> &l) { return l.value.fence; });
            if (close != lines.end() && close->number > line.number + 1) {
                const int end = close->from + int(close->text.size());
                // Cuts off the line breaks next to both fences: in "$$\nx\n$$" the closing fence
                // starts at 5, so the slice is 3 to 4, the x alone.
                const QString tex = doc->sliceString(line.from + length + 1, close->from - 1);
                if (!tex.trimmed().isEmpty()) {
                    const int k = _numbersOf(tex);
                    out.push_back({line.from, end, tex, true, true, k < 1 ? 0 : n + 1,
                                   view::caretIn(state, line.from, end)});
                    n += k;
                }
                // Passes over the closing fence as well, even when the block is blank; otherwise
                // it would be taken for the opening of another block.
                skip = close->number;
                continue;
            }
        }
        if (line.value.spans.empty())
            continue;
        const bool caretLine = view::caretIn(state, line.from, line.from + length);
        const bool doubles = line.text.contains(QStringLiteral("$$"));
        for (const auto &[a, b] : line.value.spans) {
            // With the caret on the line its formulas show as source and can be left out. A line
            // with "$$" is still read, because it may hold a numbered display whose count later
            // numbers depend on.
            if (caretLine && !doubles)
                break;
            const int from = line.from + a, to = line.from + b;
            if (_inCode(state, from))
                continue;
            const QString match = line.text.mid(a, b - a);
            const bool dbl = match.startsWith(QStringLiteral("$$"));
            const QString tex = match.mid(dbl ? 2 : 1, match.size() - (dbl ? 4 : 2));
            if (tex.trimmed().isEmpty())
                continue;
            // Double dollars make a display when they fill the line apart from white space; in
            // "$$x$$ here" the formula is set inline.
            const bool display = dbl && line.text.trimmed() == match;
            const int k = display ? _numbersOf(tex) : 0;
            out.push_back({from, to, tex, display, false, k < 1 ? 0 : n + 1, caretLine});
            n += k;
        }
    }
    return out;
}

MathsState _build(const EditorState &state) {
    if (_dollars().nowhere(state.doc()))
        return {view::Decoration::none(), {}, QString()};
    const std::vector<NoteFormula> found = noteFormulas(state);
    const bool editable = state.facet(EditorViewLike::editable());
    const DocRef &doc = state.doc();
    MathsState out;
    std::vector<Range> ranges;
    for (const NoteFormula &f : found) {
        // Kept as a flat list of start and end pairs, also for blocks showing their source, since
        // _touched must notice the caret leaving them.
        if (f.block)
            out.blocks.insert(out.blocks.end(), {f.from, f.to});
        if (f.source)
            continue;
        auto widget = [&](std::optional<int> part) {
            auto w = std::make_shared<MathsWidget>();
            w->tex = f.tex;
            w->source = doc->sliceString(f.from, f.to);
            w->display = f.display;
            w->opens = editable;
            w->block = f.block;
            w->number = f.number;
            w->part = part;
            return w;
        };
        if (f.block) {
            ranges.push_back(view::Decoration::replace(true, widget(std::nullopt))->range(f.from, f.to));
            continue;
        }
        // An unreadable formula has no parts, so it takes the branch with one undivided widget.
        const int parts = f.display ? 1 : int(formulaOf(f.tex, false)->parts().size());
        if (parts > 1) {
            ranges.push_back(view::Decoration::replace(false, widget(0))->range(f.from, f.to));
            // The further wrap parts follow the formula, before anything else at its end.
            for (int j = 1; j < parts; ++j)
                ranges.push_back(view::Decoration::widgetAt(widget(j), j - parts)->range(f.to));
        } else {
            ranges.push_back(view::Decoration::replace(false, widget(std::nullopt))->range(f.from, f.to));
        }
    }
    out.decorations = view::Decoration::set(std::move(ranges));
    out.touched = _touched(state, out.blocks);
    return out;
}

// Sums up as a string which formula lines and blocks the selection reaches, so two states can be
// compared cheaply. Ends count as touching. A caret inside the block starting at 20 adds "b20,",
// even on a line without dollars, which has no line fact. Without focus the key is empty.
QString _touched(const EditorState &state, const std::vector<int> &blocks) {
    if (!view::focused(state) || _dollars().nowhere(state.doc()))
        return QString();
    const LineFact<Dollars>::Lines &lines = _dollars().of(state.doc());
    QString key;
    for (const SelectionRange &r : state.selection().ranges()) {
        for (const FactLine<Dollars> &line : lines)
            if (line.from <= r.to() && line.from + line.text.size() >= r.from())
                key += QString::number(line.number) + u',';
        for (size_t i = 0; i + 1 < blocks.size(); i += 2)
            if (blocks[i] <= r.to() && blocks[i + 1] >= r.from())
                key += u'b' + QString::number(blocks[i]) + u',';
    }
    return key;
}

const StateField<MathsState> &_mathsField() {
    static const auto field = StateField<MathsState>::define(StateField<MathsState>::Config{
        [](const EditorState &state) { return _build(state); },
        [](const MathsState &old, const Transaction &tr) {
            const EditorState &state = *tr.state();
            // A new tree can turn a formula into code or back with the text unchanged, so it
            // forces a rebuild too.
            if (tr.docChanged() || tr.reconfigured() ||
                view::syntaxTreeOrNull(state) != view::syntaxTreeOrNull(*tr.startState()))
                return _build(state);
            if (!tr.selection() && !view::focusMoved(tr))
                return old;
            // Only a selection moving onto or off a formula's line shows or hides its source.
            if (_touched(state, old.blocks) != old.touched)
                return _build(state);
            return old;
        },
        [](const StateField<MathsState> &self) -> Extension {
            return EditorViewLike::decorations().compute({Dependency(self)}, [self](const EditorState &state) {
                return DecorationSource(state.field(self).decorations);
            });
        },
        [](const MathsState &a, const MathsState &b) {
            return a.decorations == b.decorations && a.blocks == b.blocks && a.touched == b.touched;
        },
    });
    return field;
}

// The result is not null, whether the field is missing from the state or holds no decorations.
RangeSetRef drawnMathsIn(const EditorState &state) {
    if (const MathsState *value = state.fieldOrNull(_mathsField()))
        return value->decorations ? value->decorations : view::Decoration::none();
    return view::Decoration::none();
}

// Focus tracking comes along because the field asks for the focus when deciding what is touched.
Extension drawnMaths() { return extensionList({view::trackFocus(), _mathsField()}); }

// Hands over the same finder the drawing uses, so both agree on where a formula begins and ends.
Extension inlineMathsMarks() { return view::inlineMathsSpans().of(view::MathsSpansFn(mathsIn)); }

} // namespace stelvane::notes::maths
