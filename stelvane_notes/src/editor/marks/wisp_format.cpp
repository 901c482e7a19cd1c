/*
 * Finds the letters a note draws as smoke and gives each a mark with a filter slot. Letters come
 * from syntax tree nodes of the wisp formats and from lines that open with the spoiler prefix. The
 * view plugin merges both lists for the visible part of the note and keeps the marks, a flag and
 * joined spans, which showsSmoke and smokeSpans read back. Formats and spoiler blocks touched by a
 * selection stay plain while an editable view has focus.
 */
#include "stelvane_notes/src/editor/marks/wisp_format.h"

#include "stelvane_notes/src/core/item_syntax.h"

#include "stelvane_notes/src/editor/looks/format_looks.h"
#include "stelvane_notes/src/editor/looks/look_sheets.h"
#include "stelvane_notes/src/editor/marks/format_marks.h"
#include "stelvane_notes/src/editor/marks/text_effects.h"
#include "stelvane_notes/src/editor/state/line_fact.h"
#include "stelvane_notes/src/editor/view/markdown_rules.h"
#include "stelvane_notes/src/editor/view/syntax_tree.h"

#include <QRegularExpression>

namespace stelvane::notes::marks {

namespace {

// Base turns indices in text into document positions. A surrogate pair yields one range two units
// long, so a mark can't split it. "a b" at base 10 gives 10..11 and 12..13.
void letterRanges(const QString &text, int base, std::vector<SmokeRange> &out) {
    for (int i = 0; i < text.size();) {
        const int n = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        // Script white space is all in the basic plane.
        if (n == 2 || !item_syntax::isScriptSpace(text[i]))
            out.push_back({base + i, base + i + n});
        i += n;
    }
}

const QRegularExpression &spoilerLineRE() {
    static const QRegularExpression r = item_syntax::scriptPattern(QStringLiteral("^(\\s{0,3}>\\|\\s?)"));
    return r;
}

// A line without the prefix has no value, rather than false, so callers test has_value. The plain
// search for ">|" spares lines without it the pattern match.
const LineFact<bool> &spoilers() {
    static const LineFact<bool> fact([](const QString &line) -> std::optional<bool> {
        if (!line.contains(QStringLiteral(">|")) || !spoilerLineRE().match(line).hasMatch())
            return std::nullopt;
        return true;
    });
    return fact;
}

// Both ends count: a caret at 5 touches 1..5 as well as 5..9.
bool touches(const EditorState &state, int from, int to) {
    for (const SelectionRange &r : state.selection().ranges())
        if (!(r.to() < from || to < r.from()))
            return true;
    return false;
}

} // namespace

const QMap<QString, int> &wispLooksOf() {
    static const QMap<QString, int> looks = [] {
        QMap<QString, int> out;
        for (const looks::BuiltInFormat &f : looks::builtInFormats())
            if (f.kind == looks::FormatLookKind::wisp)
                out.insert(f.name, int(f.marker.size()));
        return out;
    }();
    return looks;
}

std::vector<SmokeRange> smokeLetters(const EditorState &state, const QMap<QString, int> &looks, int from, int to,
                                     bool liftAtCaret, const LineFact<bool> *fact) {
    std::vector<SmokeRange> out;
    const syntax::TreeRef tree = view::syntaxTreeOrNull(state);
    if (!tree)
        return out;
    const MarkerLines markerLines(state, fact, from, to);
    tree->iterate(
        [&](const syntax::NodeRef &node) {
            const auto it = looks.constFind(node->name());
            // True enters the children, false skips them. A node that starts before the range is
            // entered without asking markerLines, which was built for from..to.
            if (it == looks.cend())
                return node->from() < from || markerLines.mayHold(node->from(), node->to());
            if (liftAtCaret && touches(state, node->from(), node->to()))
                return false;
            // The marker is cut from both ends: with length 2, a node at 10..17 gives letters in
            // 12..15, and one with nothing between its markers gives none. The whole node is used,
            // so letters can lie outside from..to.
            const int a = node->from() + *it, b = node->to() - *it;
            if (a < b)
                letterRanges(state.doc()->sliceString(a, b), a, out);
            return false;
        },
        from, to);
    return out;
}

std::vector<SmokeRange> spoilerLineLetters(const EditorState &state, int from, int to, bool liftAtCaret) {
    std::vector<SmokeRange> out;
    const DocRef &doc = state.doc();
    const int c = doc->lineAt(from).number, d = doc->lineAt(to).number;
    auto carries = [&](int n) { return spoilers().at(doc, n).has_value(); };
    int e = 0;
    for (const auto &line : spoilers().between(doc, c, d)) {
        const int n = line.number;
        // e is the last line of the block handled before, so this line has been dealt with
        // already.
        if (n <= e)
            continue;
        int g = n;
        while (g > 1 && carries(g - 1))
            --g;
        e = n;
        while (e < doc->lines() && carries(e + 1))
            ++e;
        if (liftAtCaret && touches(state, doc->line(g).from, doc->line(e).to))
            continue;
        for (int k = n; k <= std::min(e, d); ++k) {
            const Line l = doc->line(k);
            const auto m = spoilerLineRE().match(l.text);
            if (!m.hasMatch())
                continue;
            const int prefix = int(m.capturedLength(1));
            letterRanges(l.text.mid(prefix), l.from + prefix, out);
        }
    }
    return out;
}

namespace {

// The lines that can hold a wisp format's marker.
const std::shared_ptr<const LineFact<bool>> &wispMarkerLines() {
    static const std::shared_ptr<const LineFact<bool>> fact = [] {
        std::vector<syntax::BrenikFormat> formats;
        for (const looks::BuiltInFormat &f : looks::builtInFormats())
            if (f.kind == looks::FormatLookKind::wisp)
                formats.push_back({f.name, f.marker});
        return view::delimitedLines(formats);
    }();
    return fact;
}

// The slot must be 0 to 11, as it indexes the array directly. One mark is kept per slot and text
// and shared by later redraws.
std::shared_ptr<const view::MarkDecoration> smokeMark(int slot, const QString &text) {
    static std::array<QHash<QString, std::shared_ptr<const view::MarkDecoration>>, 12> _marks;
    auto &cache = _marks[size_t(slot)];
    if (const auto it = cache.constFind(text); it != cache.cend())
        return *it;
    auto mark = view::Decoration::mark(QStringLiteral("cm-wispFormat"),
                                       view::Attrs{{QStringLiteral("style"), QStringLiteral("filter:url(#wispfmt-%1)").arg(slot)},
                                                   {QStringLiteral("data-slot"), QString::number(slot)},
                                                   {QStringLiteral("data-text"), text}});
    cache.insert(text, mark);
    return mark;
}

class WispFormatValue : public view::PluginValue {
public:
    explicit WispFormatValue(view::EditorView &view) { redraw(view); }
    void update(const ViewUpdate &u) override {
        // Comparing trees catches parsing that moves on without an edit. Focus and selection count
        // because they decide what is lifted.
        if (!u.docChanged() && !(u.flags & (ViewUpdate::viewport | ViewUpdate::focus)) && !u.selectionSet() &&
            view::syntaxTreeOrNull(*u.state) == view::syntaxTreeOrNull(*u.startState))
            return;
        if (u.view)
            redraw(*u.view);
    }
    RangeSetRef decorations() const override { return _set; }
    bool any() const { return _any; }
    const std::vector<std::pair<int, int>> &spans() const { return _spans; }

private:
    void redraw(const view::EditorView &view) {
        _any = false;
        _spans.clear();
        const auto &visible = view.visible();
        if (visible.empty()) {
            _set = view::Decoration::none();
            return;
        }
        const EditorState &state = *view.state();
        // Without focus, or in a read-only view, a selection lifts nothing.
        const bool lift = state.facet(EditorViewLike::editable()) && view.hasFocus();
        const int from = visible.front().from, to = visible.back().to;
        std::vector<SmokeRange> letters = smokeLetters(state, wispLooksOf(), from, to, lift, wispMarkerLines().get());
        for (const SmokeRange &r : spoilerLineLetters(state, from, to, lift))
            letters.push_back(r);
        // A wisp format inside a spoiler line has its letters in both lists. Sorting puts such
        // pairs side by side, and the check against last then keeps one mark per start.
        std::stable_sort(letters.begin(), letters.end(), [](const auto &a, const auto &b) { return a.from < b.from; });
        std::vector<Range> marks;
        int i = 0, last = -1;
        for (const SmokeRange &r : letters) {
            if (r.from == last)
                continue;
            last = r.from;
            // Slots go round in order, so letters 0 and 12 share slot 0.
            marks.push_back(smokeMark(i % 12, state.doc()->sliceString(r.from, r.to))->range(r.from, r.to));
            ++i;
        }
        _any = !marks.empty();
        _set = view::Decoration::set(std::move(marks), true);
        // Neighbouring letters repaint together.
        _spans.clear();
        for (const SmokeRange &r : letters) {
            // A gap under 64 joins: after a span ending at 11, a letter at 74 extends it and one
            // at 75 starts a new span.
            if (!_spans.empty() && r.from - _spans.back().second < 64)
                _spans.back().second = std::max(_spans.back().second, r.to);
            else
                _spans.emplace_back(r.from, r.to);
        }
    }
    RangeSetRef _set = view::Decoration::none();
    std::vector<std::pair<int, int>> _spans; // of the smoke letters, from..to
    bool _any = false;
};

} // namespace

// The same static object is the extension and the key by which the functions below look up the
// plugin's value.
const view::ViewPluginRef &_wispFormatPlugin() {
    static const view::ViewPluginRef plugin = view::ViewPlugin::define(
        QStringLiteral("wispFormat"), [](view::EditorView &v) { return std::make_unique<WispFormatValue>(v); }, true);
    return plugin;
}

bool showsSmoke(const view::EditorView &view) {
    const auto *value = static_cast<const WispFormatValue *>(view.plugin(_wispFormatPlugin()));
    return value && value->any();
}

std::vector<std::pair<int, int>> smokeSpans(const view::EditorView &view) {
    const auto *value = static_cast<const WispFormatValue *>(view.plugin(_wispFormatPlugin()));
    return value ? value->spans() : std::vector<std::pair<int, int>>{};
}

// With no wisp format built in, the plugin is left out altogether, so spoiler lines get no smoke
// either.
Extension wispFormat() {
    if (wispLooksOf().isEmpty())
        return extensionList({});
    return extensionList({Prec::highest(_wispFormatPlugin()->extension()), looks::baseTheme(looks::_smokeTheme()),
                          markMotion()->extension()});
}

} // namespace stelvane::notes::marks
