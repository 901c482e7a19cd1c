/*
 * Draws the looks of inline formats by turning syntax nodes into mark decorations over the visible
 * text. A view plug-in rebuilds its set when it is created and after updates that can change the
 * result. Each build walks the syntax tree for styled spans, cuts every span into pieces by what
 * its style text needs, and takes the mark for each piece from a cache shared by all views. Lines
 * known to hold markers let the walk skip other subtrees.
 */
#include "stelvane_notes/src/editor/marks/format_marks.h"

#include "stelvane_notes/src/editor/looks/look_sheets.h"
#include "stelvane_notes/src/editor/view/markdown_rules.h"
#include "stelvane_notes/src/editor/view/syntax_tree.h"

#include <QRegularExpression>

#include <algorithm>

namespace stelvane::notes::marks {

QString Styled::toString() const { return QStringLiteral("Styled(%1, %2, %3)").arg(from).arg(to).arg(css); }

// Mixes the same three fields that equality compares, so equal spans hash alike.
size_t qHash(const Styled &s, size_t seed) { return ::qHashMulti(seed, s.from, s.to, s.css); }

MarkerLines::MarkerLines(const EditorState &state, const LineFact<bool> *fact, int from, int to) : _given(fact) {
    // Without a fact _given stays false and mayHold accepts every node; a fact that yields no
    // lines instead leaves _lines empty and rules every node out.
    if (!fact)
        return;
    const DocRef &doc = state.doc();
    for (const FactLine<bool> &line : fact->between(doc, doc->lineAt(from).number, doc->lineAt(to).number))
        _lines.emplace_back(line.from, line.from + int(line.text.size()));
}

bool MarkerLines::mayHold(int nodeFrom, int nodeTo) const {
    if (!_given)
        return true;
    // The lines are in document order: the first that ends at or after the node's start.
    const auto it = std::lower_bound(_lines.begin(), _lines.end(), nodeFrom,
                                     [](const std::pair<int, int> &line, int at) { return line.second < at; });
    return it != _lines.end() && it->first <= nodeTo;
}

std::vector<Styled> styledRanges(const EditorState &state, const StyleLooks &looks, int from, int to, bool lift,
                                 const LineFact<bool> *delimited) {
    std::vector<Styled> out;
    const syntax::TreeRef tree = view::syntaxTreeOrNull(state);
    if (!tree)
        return out;
    const DocRef &doc = state.doc();
    const MarkerLines markerLines(state, delimited, from, to);
    static const QRegularExpression tintRE(QStringLiteral("^\\(([^)\\n]+)\\)"));
    tree->iterate(
        [&](const syntax::NodeRef &node) {
            const auto it = std::find_if(looks.begin(), looks.end(), [&](const auto &l) { return l.first == node->name(); });
            // Not a styled format: the result only decides whether to go into its children. A node
            // that starts before the range is always entered, since marker lines were collected
            // only from the line of `from` on.
            if (it == looks.end())
                return node->from() < from || markerLines.mayHold(node->from(), node->to());
            const StyleLook &look = it->second;
            // A selection that merely touches either end counts, cursors included. The lifted
            // format gets no span itself, but its children are still visited, so formats inside it
            // keep their looks.
            if (look.covering && lift) {
                for (const SelectionRange &r : state.selection().ranges())
                    if (r.from() <= node->to() && r.to() >= node->from())
                        return true;
            }
            const int innerFrom = node->from() + look.markerLength;
            const int innerTo = node->to() - look.markerLength;
            // Nothing lies between the markers: with markers of 2, a node 10..14 gives 12..12.
            // Spans in the result are therefore never empty, which _pieces counts on.
            if (innerFrom >= innerTo)
                return false;
            QString css = look.css;
            if (look.tint) {
                // A tint is a parenthesised text directly after the closing marker, outside the
                // node. It must close within 40 characters and on the same line, or the plain look
                // is used.
                const QString after = doc->sliceString(node->to(), std::min(doc->length(), node->to() + 40));
                const auto m = tintRE.match(after);
                if (m.hasMatch())
                    if (const auto extra = look.tint(m.captured(1)))
                        css += *extra;
            }
            out.push_back({innerFrom, innerTo, css});
            // Children of a covering format are not visited, so no other look is laid inside it.
            return !look.covering;
        },
        from, to);
    return out;
}

std::shared_ptr<const view::MarkDecoration> _markFor(const QString &style, const std::optional<QString> &edge,
                                                     const std::optional<QString> &letter) {
    static QHash<QString, std::shared_ptr<const view::MarkDecoration>> _marks;
    // The zero character keeps the parts apart. An absent edge or letter is written as "null",
    // which _pieces never passes: its edges are start, none or end, and its letters are single
    // characters.
    const QString key = style + QChar(0) + edge.value_or(QStringLiteral("null")) + QChar(0) +
                        letter.value_or(QStringLiteral("null"));
    if (const auto it = _marks.constFind(key); it != _marks.cend())
        return *it;
    view::Attrs attrs{{QStringLiteral("style"), style}};
    if (edge)
        attrs.insert(QStringLiteral("data-edge"), *edge);
    if (letter)
        attrs.insert(QStringLiteral("data-char"), *letter);
    auto mark = view::Decoration::mark(QStringLiteral("cm-formatLook"), attrs);
    _marks.insert(key, mark);
    return mark;
}

std::vector<Range> _pieces(const EditorState &state, const Styled &span) {
    std::vector<Range> out;
    const looks::StyleCss &css = looks::StyleCss::parse(span.css);
    const QString text = state.doc()->sliceString(span.from, span.to);
    if (css.smallCaps()) {
        std::vector<std::pair<int, int>> letters; // offset, length
        for (int i = 0; i < text.size();) {
            // A surrogate pair stays one letter, so "a😀b" at 100 gives the pieces 100..101,
            // 101..103 and 103..104.
            const int n = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
            letters.push_back({i, n});
            i += n;
        }
        for (size_t k = 0; k < letters.size(); ++k) {
            std::optional<QString> edge;
            // The text "none" marks a middle piece; a missing edge means that one piece is the
            // whole span.
            if (letters.size() > 1)
                edge = k == 0 ? QStringLiteral("start") : k + 1 == letters.size() ? QStringLiteral("end") : QStringLiteral("none");
            const auto [at, n] = letters[k];
            out.push_back(_markFor(span.css, edge, text.mid(at, n))->range(span.from + at, span.from + at + n));
        }
        return out;
    }
    if (css[QStringLiteral("background")] || css.shadow()) {
        // Cuts off the first and last characters so that they can carry the edges: 10..15 becomes
        // 10..11, 11..14 and 14..15. Two characters give only a start and an end, as the check
        // below drops the empty middle. A single character, even a surrogate pair, takes one mark
        // without an edge.
        const int first = text.size() >= 2 && text.front().isHighSurrogate() ? 2 : 1;
        const int last = text.size() >= 2 && text.back().isLowSurrogate() ? 2 : 1;
        if (first < text.size()) {
            out.push_back(_markFor(span.css, QStringLiteral("start"), std::nullopt)->range(span.from, span.from + first));
            if (span.from + first < span.to - last)
                out.push_back(_markFor(span.css, QStringLiteral("none"), std::nullopt)
                                  ->range(span.from + first, span.to - last));
            out.push_back(_markFor(span.css, QStringLiteral("end"), std::nullopt)->range(span.to - last, span.to));
        } else {
            out.push_back(_markFor(span.css, std::nullopt, std::nullopt)->range(span.from, span.to));
        }
        return out;
    }
    out.push_back(_markFor(span.css, std::nullopt, std::nullopt)->range(span.from, span.to));
    return out;
}

const Facet<QString> &coveringLooks() {
    // Defined once, so that providers and readers share the same facet.
    static const auto facet = Facet<QString>::define();
    return facet;
}

namespace {

class FormatLooksValue : public view::PluginValue {
public:
    FormatLooksValue(view::EditorView &view, const StyleLooks &looks) : _looks(looks), _delimited(markerFact(looks)) {
        for (const auto &[name, look] : looks)
            _hasCovering = _hasCovering || look.covering;
        // Built last, since build reads _looks and _delimited.
        _set = build(view);
    }
    void update(const ViewUpdate &u) override {
        const bool selectionOrFocus =
            std::any_of(u.transactions.begin(), u.transactions.end(), [](const TransactionRef &t) { return t->selection().has_value(); }) ||
            (u.flags & ViewUpdate::focus);
        // Selection and focus matter only to covering formats, which they can lift. The trees are
        // compared because parsing may advance without a document change.
        const bool keep = (!_hasCovering || !selectionOrFocus) && !u.docChanged() && !(u.flags & ViewUpdate::viewport) &&
                          view::syntaxTreeOrNull(*u.state) == view::syntaxTreeOrNull(*u.startState);
        if (!keep && u.view)
            _set = build(*u.view);
    }
    RangeSetRef decorations() const override { return _set; }

private:
    RangeSetRef build(const view::EditorView &view) const {
        const auto &visible = view.visible();
        if (visible.empty())
            return view::Decoration::none();
        const EditorState &state = *view.state();
        // In a read-only or unfocused view, covering formats stay covered even where the selection
        // touches them.
        const bool lift = state.facet(EditorViewLike::editable()) && view.hasFocus();
        std::vector<Range> ranges;
        // One walk runs from the first visible range to the last, including any gaps between them.
        for (const Styled &span : styledRanges(state, _looks, visible.front().from, visible.back().to, lift, _delimited.get()))
            for (Range &r : _pieces(state, span))
                ranges.push_back(std::move(r));
        // Pieces of an outer span precede those of a span nested in it, for example 19..20 before
        // 12..15, so the list is not in position order; hence the flag.
        return view::Decoration::set(std::move(ranges), true);
    }
    // The lines that can hold a style format's marker.
    static std::shared_ptr<const LineFact<bool>> markerFact(const StyleLooks &looks) {
        std::vector<syntax::BrenikFormat> formats;
        // Only markers of built-in formats that have a look here are passed on.
        for (const looks::BuiltInFormat &f : looks::builtInFormats())
            if (std::any_of(looks.begin(), looks.end(), [&f](const auto &l) { return l.first == f.name; }))
                formats.push_back({f.name, f.marker});
        return view::delimitedLines(formats);
    }
    // Held by reference: the list must outlive this object.
    const StyleLooks &_looks;
    std::shared_ptr<const LineFact<bool>> _delimited;
    bool _hasCovering = false;
    RangeSetRef _set;
};

} // namespace

const view::ViewPluginRef &_formatLooksPlugin() {
    static const view::ViewPluginRef plugin = view::ViewPlugin::define(
        QStringLiteral("formatLooks"),
        [](view::EditorView &v) { return std::make_unique<FormatLooksValue>(v, looks::styleLooksOf()); }, true);
    return plugin;
}

Extension formatLooks() {
    const StyleLooks &looks = looks::styleLooksOf();
    // Without looks, neither the plug-in nor the sheet is installed.
    if (looks.empty())
        return extensionList({});
    std::vector<Extension> items;
    for (const auto &[name, look] : looks)
        if (look.covering)
            items.push_back(coveringLooks().of(name));
    items.push_back(Prec::highest(_formatLooksPlugin()->extension()));
    items.push_back(looks::baseTheme(looks::_formatTheme()));
    return extensionList(std::move(items));
}

} // namespace stelvane::notes::marks
