/*
 * Finds a marker, some words, the same marker again and a remark in parentheses, and hides the
 * parentheses while no selection touches them. lineNotes drops most unsuitable lines with a plain
 * character test before notesIn runs the regular expression, and notesOf turns the line offsets
 * into document positions. MarkNotesValue keeps that list next to the decorations built from it,
 * so drawing and pointer presses work on the same positions. Both are rebuilt on a document edit
 * or a transaction that carries a selection.
 */
#include "stelvane_notes/src/editor/marks/mark_notes.h"

#include "stelvane_notes/src/editor/code/stream/js/regex_engine.h"
#include "stelvane_notes/src/editor/state/line_fact.h"

#include <QSet>

namespace stelvane::notes::marks {

namespace regex = code::js::regex;

QString MarkNote::toString() const {
    return QStringLiteral("MarkNote(%1-%2 words %3-%4 brackets %5-%6 \"%7\" %8)")
        .arg(from)
        .arg(to)
        .arg(wordsFrom)
        .arg(wordsTo)
        .arg(bracketsFrom)
        .arg(bracketsTo)
        .arg(note, marker);
}

namespace {

// Makes a marker match literally inside the pattern: "**" becomes "\*\*", which would otherwise be
// read as repetition.
QString escaped(const QString &text) {
    static const QString special = QStringLiteral("\\^$.*+?()[]{}|/");
    QString out;
    for (const QChar c : text) {
        if (special.contains(c))
            out += u'\\';
        out += c;
    }
    return out;
}

struct Built {
    NotePattern pattern;
    QSet<QChar> lastUnits;
};

// Built on the first call and then shared. With no markers the pattern stays null, which notesIn
// answers with an empty list and markNotes with an empty extension.
const Built &built() {
    static const Built b = [] {
        Built out;
        QStringList markers;
        for (const looks::BuiltInFormat &f : looks::builtInFormats())
            if (!f.marker.isEmpty() && !markers.contains(f.marker))
                markers.append(f.marker);
        if (markers.isEmpty())
            return out;
        QStringList parts;
        for (const QString &m : markers) {
            parts.append(escaped(m));
            out.lastUnits.insert(m.back());
        }
        // Group 1 is the marker and group 4 the remark, the two that notesIn reads by number, so a
        // new group must not shift them. The lookahead demands a non-space right after the opening
        // marker, and the words must end in one too. A remark needs at least one character and
        // cannot hold ")" or a line break.
        const QString source = u'(' + parts.join(u'|') +
                               QStringLiteral(")(?=(\\S))((?:(?!\\1).)*?\\S)\\1\\(([^)\\n]+)\\)");
        QString error;
        out.pattern = regex::Pattern::compile(source, {}, &error);
        return out;
    }();
    return b;
}

std::optional<std::vector<MarkNote>> lineNotes(const QString &line) {
    if (line.size() < 2)
        return std::nullopt;
    const Built &b = built();
    // The search starts at 1 because the unit before the "(" is read. If no marker ends in "f", a
    // line such as "f(x)" never reaches the regular expression.
    qsizetype open = line.indexOf(u'(', 1);
    while (open >= 0 && !b.lastUnits.contains(line[open - 1]))
        open = line.indexOf(u'(', open + 1);
    if (open < 0 || !line.contains(u')'))
        return std::nullopt;
    auto notes = notesIn(line, b.pattern);
    if (notes.empty())
        return std::nullopt;
    return notes;
}

const LineFact<std::vector<MarkNote>> &notesFact() {
    static const LineFact<std::vector<MarkNote>> fact(lineNotes);
    return fact;
}

} // namespace

NotePattern notePattern() { return built().pattern; }

std::vector<MarkNote> notesIn(const QString &text, const NotePattern &pattern) {
    std::vector<MarkNote> out;
    if (!pattern)
        return out;
    qsizetype at = 0;
    regex::Match m;
    while (at <= text.size() && pattern->match(text, at, false, m) == regex::Pattern::Result::Found) {
        MarkNote n;
        n.marker = m.text(text, 1);
        n.note = m.text(text, 4);
        n.from = int(m.start());
        n.to = int(m.end());
        n.wordsFrom = n.from + int(n.marker.size());
        // The inner positions are counted back from the end of the match. For "**ab**(hi)" at 0,
        // to is 10, so bracketsFrom is 10 - 2 - 2 = 6, wordsTo is 6 - 2 = 4 and wordsFrom is 2.
        n.bracketsFrom = n.to - int(n.note.size()) - 2;
        n.wordsTo = n.bracketsFrom - int(n.marker.size());
        n.bracketsTo = n.to;
        out.push_back(n);
        // Goes on after the match, and by at least one unit, so a pattern that matches empty text
        // cannot hold the loop in place.
        at = std::max(m.end(), m.start() + 1);
    }
    return out;
}

std::vector<MarkNote> notesOf(const DocRef &doc) {
    std::vector<MarkNote> out;
    for (const auto &line : notesFact().of(doc))
        for (MarkNote n : line.value) {
            // The offsets count from the line start. The loop works on a copy of each note, so the
            // line's stored value stays relative.
            for (int *p : {&n.from, &n.to, &n.wordsFrom, &n.wordsTo, &n.bracketsFrom, &n.bracketsTo})
                *p += line.from;
            out.push_back(n);
        }
    return out;
}

// Both ends count, from the first marked word to just after ")". A position inside the opening
// marker finds nothing.
std::optional<MarkNote> noteAt(const std::vector<MarkNote> &notes, int pos) {
    for (const MarkNote &n : notes)
        if (n.wordsFrom <= pos && pos <= n.to)
            return n;
    return std::nullopt;
}

// The first format with the note's marker decides. A remark its tint function accepts is a colour
// setting rather than text to read, so pointerDown opens no panel for it.
bool isTint(const MarkNote &note, const std::vector<looks::BuiltInFormat> &formats) {
    for (const looks::BuiltInFormat &f : formats)
        if (f.marker == note.marker)
            return f.tint && f.tint(note.note).has_value();
    return false;
}

namespace {

class MarkNotesValue : public view::PluginValue {
public:
    explicit MarkNotesValue(view::EditorView &view) { decorate(*view.state()); }
    void update(const ViewUpdate &u) override {
        const bool selected = std::any_of(u.transactions.begin(), u.transactions.end(),
                                          [](const TransactionRef &t) { return t->selection().has_value(); });
        if (!u.docChanged() && !selected)
            return;
        // A selection change matters as well, since decorate leaves touched brackets visible. Only
        // an edit closes the panel, whose text was copied at the press and may no longer match.
        decorate(*u.state);
        if (u.docChanged() && u.view)
            u.view->closeTextPanel(QString::fromLatin1(kMarkNotePanel));
    }
    RangeSetRef decorations() const override { return _set; }
    const std::vector<MarkNote> &notes() const { return _notes; }

    bool pointerDown(const view::PointerPress &press, view::EditorView &view) const {
        const auto pos = view.posAtCoords(press.position, true);
        if (!pos)
            return false;
        const auto note = noteAt(_notes, *pos);
        if (note && !isTint(*note, formats())) {
            view.showTextPanel(QString::fromLatin1(kMarkNotePanel), view.state()->phrase(QStringLiteral("Note")),
                               note->note);
        } else {
            view.closeTextPanel(QString::fromLatin1(kMarkNotePanel));
        }
        return false;
    }

private:
    static const std::vector<looks::BuiltInFormat> &formats() {
        static const std::vector<looks::BuiltInFormat> copy = looks::builtInFormats();
        return copy;
    }
    void decorate(const EditorState &state) {
        _notes = notesOf(state.doc());
        std::vector<Range> ranges;
        const auto &selection = state.selection().ranges();
        for (const MarkNote &n : _notes) {
            // The ends count as touching: brackets at 6-10 show for a caret at 6 or 10 and hide
            // for one at 5.
            const bool touched = std::any_of(selection.begin(), selection.end(), [&](const SelectionRange &r) {
                return r.from() <= n.bracketsTo && r.to() >= n.bracketsFrom;
            });
            if (!touched)
                ranges.push_back(view::Decoration::replace()->range(n.bracketsFrom, n.bracketsTo));
        }
        _set = view::Decoration::set(std::move(ranges), true);
    }
    RangeSetRef _set;
    std::vector<MarkNote> _notes;
};

} // namespace

const view::ViewPluginRef &markNotesPlugin() {
    static const view::ViewPluginRef plugin = view::ViewPlugin::define(
        QStringLiteral("markNotes"), [](view::EditorView &v) { return std::make_unique<MarkNotesValue>(v); }, true, {},
        [](view::PluginValue &value, const view::PointerPress &press, view::EditorView &v) {
            // The cast relies on the factory above, which makes nothing but MarkNotesValue.
            return static_cast<MarkNotesValue &>(value).pointerDown(press, v);
        });
    return plugin;
}

Extension markNotes() {
    if (!notePattern())
        return extensionList({});
    return markNotesPlugin()->extension();
}

} // namespace stelvane::notes::marks
