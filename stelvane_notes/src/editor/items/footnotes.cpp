/*
 * Finds footnote definitions and markers line by line, decorates them, and shows a note in a text
 * panel when its marker is pressed. The two line facts feed both the list of notes, kept once per
 * document, and the decorations; the plugin value holds the results and recomputes them when the
 * document changes. A press first looks up the note and stores it in _shown, which the panel's
 * title and empty-note text then read, so that order matters. A marker whose name has no
 * definition is not decorated and opens nothing.
 */
#include "stelvane_notes/src/editor/items/footnotes.h"

#include "stelvane_notes/src/core/item_syntax.h"

#include "stelvane_notes/src/editor/looks/look_sheets.h"
#include "stelvane_notes/src/editor/state/line_fact.h"
#include "stelvane_notes/src/editor/state/state.h"

#include <QRegularExpression>

namespace stelvane::notes::items {

namespace {

// Group 2 is the name and group 4 the text. At most three white-space characters may come before
// the bracket, and a name holds neither white space nor "]".
const QRegularExpression &definitionRE() {
    static const QRegularExpression r = item_syntax::scriptPattern(QStringLiteral("^(\\s{0,3}\\[\\^([^\\s\\]]+)\\]:)(\\s*)(.*)\\z"));
    return r;
}
const QRegularExpression &markerRE() {
    static const QRegularExpression r = item_syntax::scriptPattern(QStringLiteral("\\[\\^([^\\s\\]]+)\\]"));
    return r;
}

struct Definition {
    QString name;
    QString text;
};
struct Marker {
    int at;
    int length;
    QString name;
};

const LineFact<Definition> &definitions() {
    static const LineFact<Definition> fact([](const QString &line) -> std::optional<Definition> {
        // A plain search first spares the pattern on lines that cannot match it.
        if (!line.contains(QStringLiteral("[^"))) return std::nullopt;
        const auto m = definitionRE().match(line);
        if (!m.hasMatch()) return std::nullopt;
        return Definition{m.captured(2), item_syntax::jsTrim(m.captured(4))};
    });
    return fact;
}

const LineFact<std::vector<Marker>> &markers() {
    static const LineFact<std::vector<Marker>> fact([](const QString &line) -> std::optional<std::vector<Marker>> {
        // A definition line yields no markers, not even for references inside its own text, so the
        // two facts never share a line.
        if (!line.contains(QStringLiteral("[^")) || definitionRE().match(line).hasMatch()) return std::nullopt;
        std::vector<Marker> found;
        for (auto it = markerRE().globalMatch(line); it.hasNext();) {
            const auto m = it.next();
            found.push_back({int(m.capturedStart()), int(m.capturedLength()), m.captured(1)});
        }
        if (found.empty()) return std::nullopt;
        return found;
    });
    return fact;
}

} // namespace

QString Footnote::toString() const {
    return QStringLiteral("Footnote(%1, \"%2\", line %3)").arg(name, text).arg(line);
}

size_t qHash(const Footnote &f, size_t seed) { return ::qHashMulti(seed, f.name, f.text, f.line); }

// Builds the list on the first call for a document and keeps it in that document's memo slots. The
// reference points into the kept list, so it must not outlive the memo.
const Footnotes &footnotesOf(const DocRef &doc) {
    static const size_t slot = size_t(nextMemoSlot());
    if (const std::any *kept = text::keptIn(doc->memoSlots(), slot))
        return *std::any_cast<const std::shared_ptr<const Footnotes> &>(*kept);
    auto notes = std::make_shared<Footnotes>();
    QSet<QString> seen;
    for (const auto &line : definitions().of(doc)) {
        // The first definition of a name wins; later ones stay out of the list but still get their
        // line decoration.
        if (line.value.name.isEmpty() || seen.contains(line.value.name)) continue;
        seen.insert(line.value.name);
        notes->push_back({line.value.name, line.value.text, line.number});
    }
    // Stored as a pointer to const on purpose: the any_cast above names exactly that type and
    // would throw on a pointer to a mutable list.
    text::keepIn(doc->memoSlots(), slot, std::shared_ptr<const Footnotes>(notes));
    return *notes;
}

std::optional<Footnote> noteAtPos(const EditorState &state, const Footnotes &notes, int pos) {
    const Line line = state.doc()->lineAt(pos);
    if (definitions().at(state.doc(), line.number)) return std::nullopt;
    const auto found = markers().at(state.doc(), line.number);
    if (!found) return std::nullopt;
    const int column = pos - line.from;
    // Both ends count as inside: "[^a]" at column 4 answers for columns 4 to 8. Where two markers
    // touch, the shared column goes to the left one.
    for (const Marker &m : *found) {
        if (m.at > column) continue;
        if (m.at + m.length < column) continue;
        for (const Footnote &f : notes)
            if (f.name == m.name) return f;
        // The marker under the position is settled, so an undefined name ends the search instead
        // of trying the next marker.
        return std::nullopt;
    }
    return std::nullopt;
}

std::vector<ItemDecoration> footnoteDecorations(const EditorState &state) {
    const DocRef &doc = state.doc();
    std::vector<ItemDecoration> out;
    for (const auto &line : definitions().of(doc))
        out.push_back({ItemDecoration::line, line.from, line.from, QStringLiteral("cm-footDefinition"), {}});
    const auto &marked = markers().of(doc);
    if (!marked.empty()) {
        // Names are gathered in a set only when there are markers to check, which avoids walking
        // the notes for each one.
        QSet<QString> defined;
        for (const Footnote &f : footnotesOf(doc)) defined.insert(f.name);
        for (const auto &line : marked)
            for (const Marker &m : line.value)
                if (defined.contains(m.name))
                    out.push_back({ItemDecoration::mark, line.from + m.at, line.from + m.at + m.length,
                                   QStringLiteral("cm-footMark"), QStringLiteral("Footnote")});
    }
    std::stable_sort(out.begin(), out.end(), [](const ItemDecoration &a, const ItemDecoration &b) {
        return a.from != b.from ? a.from < b.from : a.kind < b.kind;
    });
    return out;
}

FootnoteLooks::FootnoteLooks(view::EditorView &view) { compute(*view.state()); }

void FootnoteLooks::compute(const EditorState &state) {
    _decorations = footnoteDecorations(state);
    _footnotes = footnotesOf(state.doc());
    std::vector<Range> ranges;
    ranges.reserve(_decorations.size());
    for (const ItemDecoration &d : _decorations) {
        if (d.kind == ItemDecoration::line)
            ranges.push_back(view::Decoration::line(d.className)->range(d.from));
        else
            ranges.push_back(
                view::Decoration::mark(d.className, view::Attrs{{QStringLiteral("title"), d.title}})->range(d.from, d.to));
    }
    _set = view::Decoration::set(std::move(ranges), true);
}

void FootnoteLooks::update(const ViewUpdate &update) {
    if (!update.docChanged())
        return;
    compute(*update.state);
    // The shown note may have been edited or removed, so it is forgotten and its panel closed
    // instead of being left with old text.
    _shown.reset();
    if (update.view)
        update.view->closeTextPanel(QString::fromLatin1(kFootPanel));
}

bool FootnoteLooks::pointerDown(const view::PointerPress &press, view::EditorView &view) {
    const std::optional<int> pos = view.posAtCoords(press.position, true);
    if (!pos)
        return false;
    // Set on each press that hits a position, also to nothing, so a press away from the markers
    // closes the panel. The result is false either way.
    _shown = noteAtPos(*view.state(), _footnotes, *pos);
    if (_shown)
        view.showTextPanel(QString::fromLatin1(kFootPanel), title(*view.state()),
                           _shown->text.isEmpty() ? emptyNote(*view.state()) : _shown->text);
    else
        view.closeTextPanel(QString::fromLatin1(kFootPanel));
    return false;
}

const view::ViewPluginRef &footnotePlugin() {
    static const view::ViewPluginRef plugin = view::ViewPlugin::define(
        QStringLiteral("footnotes"),
        [](view::EditorView &v) { return std::make_unique<FootnoteLooks>(v); }, true, {},
        [](view::PluginValue &value, const view::PointerPress &press, view::EditorView &v) {
            // The cast relies on the factory above, which creates nothing but FootnoteLooks.
            return static_cast<FootnoteLooks &>(value).pointerDown(press, v);
        });
    return plugin;
}

const looks::LookSheetRef &_footnoteTheme() {
    static const looks::LookSheetRef sheet = [] {
        // Clears the four line flags, so marker and definition text drop any underline or strike
        // set before.
        auto plain = [](looks::Props &p) {
            p.underline = p.strike = p.underlineAbove = p.strikeAbove = false;
        };
        auto sheet = std::make_shared<looks::LookSheet>();
        // The class names here must match the ones footnoteDecorations gives out, or the rules
        // style nothing.
        sheet->rules.push_back({false, QStringLiteral("cm-footMark"), 1, {},
                                [plain](looks::Props &p, const looks::LookEnv &env) {
                                    // Size follows the surrounding text but the raise follows the
                                    // editor's size: a parent size of 20 gives 14.4, and an editor
                                    // size of 15 raises by 6.
                                    p.size = p.parentSize * 0.72;
                                    p.raise = env.size / 3 + 1;
                                    plain(p);
                                    p.color = env.tokens->color(QStringLiteral("app-ink-3"));
                                },
                                {}});
        sheet->rules.push_back({false, QStringLiteral("cm-footDefinition"), 1, {},
                                [plain](looks::Props &p, const looks::LookEnv &env) {
                                    p.size = p.parentSize * 0.88;
                                    plain(p);
                                    p.color = env.tokens->color(QStringLiteral("app-ink-3"));
                                },
                                {}});
        return sheet;
    }();
    return sheet;
}

Extension footnotes() {
    return extensionList({footnotePlugin()->extension(), looks::baseTheme(_footnoteTheme())});
}

QString FootnoteLooks::title(const EditorState &state) const {
    return _shown ? state.phrase(QStringLiteral("Footnote $"), {_shown->name}) : QString();
}

// Has text only when the shown note is empty, as after a bare "[^a]:"; pointerDown asks for it in
// just that case.
QString FootnoteLooks::emptyNote(const EditorState &state) const {
    return _shown && _shown->text.isEmpty() ? state.phrase(QStringLiteral("Nothing written under [^$] yet."), {_shown->name})
                                            : QString();
}

} // namespace stelvane::notes::items
