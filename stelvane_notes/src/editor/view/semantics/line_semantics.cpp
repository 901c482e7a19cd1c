/*
 * Turns one laid-out editor line into what a screen reader is told and turns its requests back
 * into transactions. describeLine reads projection, state, selection and focus afresh at every
 * call, so nothing here can go stale. pressLine, enterLine and selectInLine begin with that same
 * description, which keeps what is offered and what is accepted in step. Positions in the document
 * are the line's start plus an offset, and the projection maps such offsets to and from the
 * displayed words.
 */
#include "stelvane_notes/src/editor/view/semantics/line_semantics.h"

#include "stelvane_notes/src/core/item_syntax.h"

#include "stelvane_notes/src/editor/view/syntax_tree.h"

#include <QRegularExpression>

#include <algorithm>

namespace stelvane::notes::view {

// The classes decide whether the line is a heading at all, and the hashes then refine the level.
// Classes end at 4, so "##### Plan" with lineH4 gives 5, while a heading written without hashes
// keeps its class level.
int headingLevelOf(const QString &classes, const QString &text) {
    const QStringList list = classes.split(u' ', Qt::SkipEmptyParts);
    int byClass = 0;
    for (const QString &c : list) {
        if (c == u"lineH1")
            byClass = 1;
        else if (c == u"lineH2")
            byClass = 2;
        else if (c == u"lineH3")
            byClass = 3;
        else if (c == u"lineH4")
            byClass = 4;
    }
    if (!byClass)
        return 0;
    static const QRegularExpression hashes(QStringLiteral("^\\s{0,3}(#{1,6})(\\s|$)"));
    const auto m = hashes.match(text);
    return m.hasMatch() ? int(m.capturedLength(1)) : byClass;
}

QString wordsOf(const LineProjection &projection) {
    QString words = projection.display();
    // One unit is swapped for one unit, so offsets into the words stay offsets into the display
    // text.
    words.replace(QChar(0xFFFC), u' ');
    return words;
}

std::optional<items::Box> boxOn(const EditorState &state, int from, int to) {
    // The match ends on the opening bracket. For "- [ ] milk" at 100 it is three units long, so
    // the box is looked for at 103.
    static const QRegularExpression item = item_syntax::scriptPattern(QStringLiteral("^\\s*(?:>\\s*)*(?:[-*+]|\\d+[.)])\\s+\\["));
    const QString text = state.doc()->sliceString(from, to);
    const auto m = item.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return items::boxAt(state, from + int(m.capturedEnd()));
}

std::optional<LineDescription> describeLine(const EditorView &view, const RenderEditorLine &line) {
    const EditorState &state = *view.state();
    const LineProjection &projection = *line.desc().projection;
    const QString words = wordsOf(projection);
    const bool editable = state.facet(EditorViewLike::editable()) && !state.readOnly();
    const int head = state.selection().main().head();
    const int start = line.from, end = line.from + projection.docLength();
    // Both ends count, so a cursor behind the last character still belongs to the line.
    const bool focusedHere = editable && view.hasFocus() && start <= head && head <= end;
    if (item_syntax::jsTrim(words).isEmpty() && !focusedHere)
        return std::nullopt;
    LineDescription d;
    if (const int level = headingLevelOf(projection.classes(), projection.text())) {
        d.kind = LineDescription::Kind::heading;
        d.level = level;
    }
    // Later kinds override earlier ones but leave their facts standing: an edited heading ends as
    // a field with its level still set.
    if (const auto box = boxOn(state, start, end)) {
        d.kind = LineDescription::Kind::task;
        d.box = true;
        d.checked = box->checked;
    }
    d.pressable = editable && !focusedHere;
    if (focusedHere) {
        d.kind = LineDescription::Kind::field;
        // Left untrimmed because the selection offsets below count from its first unit.
        d.label = words;
        auto toWords = [&](int pos) {
            // A selection may reach beyond the line. With the line at 100, an anchor at 90 becomes
            // offset 0 and a head at 105 offset 5.
            const int offset = std::clamp(pos - start, 0, projection.docLength());
            return std::clamp(projection.toDisplay(offset, 1), 0, int(words.size()));
        };
        d.selectionFrom = toWords(state.selection().main().anchor());
        d.selectionTo = toWords(head);
    } else {
        d.label = item_syntax::jsTrim(words);
    }
    return d;
}

std::vector<LinkNode> linksOn(const EditorState &state, int from, int to) {
    static const QRegularExpression written = item_syntax::scriptPattern(QStringLiteral("^\\[([^\\]]*)\\]\\(\\s*<?([^\\s)>]*)"));
    static const QRegularExpression angles(QStringLiteral("^<|>$"));
    std::vector<LinkNode> out;
    const syntax::TreeRef tree = syntaxTree(state);
    if (!tree)
        return out;
    tree->iterate(
        [&](const syntax::NodeRef &node) {
            const QString &name = node->name();
            if (name != u"Link" && name != u"Autolink" && name != u"URL")
                return true;
            // A link that crosses the range is not reported, but the walk goes on, so a node
            // inside it can still count by itself.
            if (node->from() < from || node->to() > to)
                return true;
            const QString text = state.sliceDoc(node->from(), node->to());
            if (name == u"URL") {
                // An address that starts before the last link's end is part of that link: after a
                // link over 10 to 40, one at 25 is dropped.
                if (out.empty() || node->from() >= out.back().to)
                    out.push_back({node->from(), node->to(), text, text});
            } else if (name == u"Link") {
                const auto m = written.match(text);
                // Links without an address in round brackets, such as "[a][b]", give no node.
                // Blank words fall back to the address.
                if (m.hasMatch() && !m.captured(2).isEmpty()) {
                    const QString words = item_syntax::jsTrim(m.captured(1));
                    out.push_back({node->from(), node->to(), m.captured(2), words.isEmpty() ? m.captured(2) : words});
                }
            } else {
                const QString bare = QString(text).remove(angles);
                out.push_back({node->from(), node->to(), bare, bare});
            }
            return false;
        },
        from, to);
    return out;
}

bool pressLine(EditorView &view, const RenderEditorLine &line) {
    const auto d = describeLine(view, line);
    if (!d || !d->pressable)
        return false;
    const EditorState &state = *view.state();
    const int start = line.from, end = line.from + line.desc().projection->docLength();
    // The description tells only that there is a box, so its position is looked up again here.
    if (const auto box = boxOn(state, start, end)) {
        view.dispatch(items::toggleBox(state, *box));
        return true;
    }
    return enterLine(view, line);
}

bool enterLine(EditorView &view, const RenderEditorLine &line) {
    const auto d = describeLine(view, line);
    if (!d || !d->pressable)
        return false;
    const EditorState &state = *view.state();
    const int end = line.from + line.desc().projection->docLength();
    TransactionSpec desc;
    desc.selection = EditorSelection::single(std::clamp(end, 0, state.doc()->length()));
    desc.userEvent = QStringLiteral("select");
    view.dispatch(desc);
    // Focus comes after the selection, so the line already holds the cursor when it becomes the
    // edited field.
    view.focus();
    return true;
}

bool selectInLine(EditorView &view, const RenderEditorLine &line, int base, int extent) {
    const auto d = describeLine(view, line);
    if (!d || d->kind != LineDescription::Kind::field)
        return false;
    const LineProjection &projection = *line.desc().projection;
    const int shown = int(projection.display().size());
    // The way back from describeLine's offsets. Out of range values go to the nearest end, and a
    // base behind the extent gives a backward selection.
    const auto toDoc = [&](int at) { return line.from + projection.toDoc(std::clamp(at, 0, shown), -1); };
    TransactionSpec desc;
    desc.selection = EditorSelection::single(toDoc(base), toDoc(extent));
    desc.userEvent = QStringLiteral("select");
    view.dispatch(desc);
    return true;
}

} // namespace stelvane::notes::view
