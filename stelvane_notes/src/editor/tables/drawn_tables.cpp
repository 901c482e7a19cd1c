/*
 * Decides which tables of a note are drawn as widgets, and writes grown tables back into the text.
 * A state field keeps the decorations with the syntax tree of the same state, hands them to the
 * view, and recomputes them when the text, selection, focus, configuration or tree changes.
 * Delimiter lines tell it where to search the tree, so a note without one skips the search. The
 * grow buttons end in growTable, whose change to the text brings the field round again.
 */
#include "stelvane_notes/src/editor/tables/drawn_tables.h"

#include "stelvane_notes/src/editor/state/line_fact.h"

#include "stelvane_notes/src/editor/commands/inserts.h"
#include "stelvane_notes/src/editor/syntax/extension.h"
#include "stelvane_notes/src/editor/view/drawn_block.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/syntax_tree.h"



namespace stelvane::notes::tables {

bool TableWidget::eq(const view::EditorWidget &other) const {
    const auto &o = static_cast<const TableWidget &>(other);
    // start counts as well as the text, because the built widget uses it for presses and edits; a
    // table shifted by text above it is therefore not equal. The cast relies on other being a
    // TableWidget.
    return source == o.source && start == o.start && editable == o.editable;
}

QWidget *TableWidget::build(QWidget *parent) const {
    return new DrawnTable(source, start, editable, parent);
}

namespace {

// Table delimiter rows, kept in the document per line.
const LineFact<bool> &delimiterLines() {
    static const LineFact<bool> fact([](const QString &line) -> std::optional<bool> {
        if (syntax::ext::isTableDelimiterLine(line))
            return true;
        return std::nullopt;
    });
    return fact;
}

} // namespace

RangeSetRef tableDecorations(const EditorState &state) {
    const DocRef &doc = state.doc();
    const LineFact<bool>::Lines &delimiters = delimiterLines().of(doc);
    if (delimiters.empty())
        return view::Decoration::none();
    const bool editable = state.facet(EditorViewLike::editable());
    const syntax::TreeRef tree = view::syntaxTree(state);
    std::vector<Range> ranges;
    int lastEnd = -1;
    for (const FactLine<bool> &delimiter : delimiters) {
        const int start = delimiter.from;
        // One table can hold several delimiter-like lines. After a table at 10..60, a delimiter at
        // 40 is skipped.
        if (start <= lastEnd)
            continue;
        const int end = doc->lineAt(start).to;
        tree->iterate(
            [&](const syntax::NodeRef &node) {
                if (node->name() != u"Table")
                    return true;
                if (lastEnd >= node->from())
                    return false;
                // Recorded before the caret test, so a table left as text is not taken up again at
                // a later delimiter.
                lastEnd = node->to();
                // Widened to whole lines, because the block replaces the lines and the widget's
                // source must match exactly that range.
                const int from = doc->lineAt(node->from()).from, to = doc->lineAt(node->to()).to;
                if (editable && view::caretIn(state, from, to))
                    return false;
                ranges.push_back(view::Decoration::replace(
                                     true, std::make_shared<TableWidget>(doc->sliceString(from, to), from, editable))
                                     ->range(from, to));
                return false;
            },
            start, end);
    }
    return view::Decoration::set(std::move(ranges));
}

namespace {

struct TableSet {
    RangeSetRef decorations;
    syntax::TreeRef tree;
};

TableSet tableSetOf(const EditorState &state) {
    return {tableDecorations(state), view::syntaxTreeOrNull(state)};
}

const StateField<TableSet> &tableField() {
    static const auto field = StateField<TableSet>::define(StateField<TableSet>::Config{
        [](const EditorState &state) { return tableSetOf(state); },
        [](const TableSet &old, const Transaction &tr) {
            const EditorState &state = *tr.state();
            // The tree is compared as well, as it can be replaced without any change to the text.
            if (!tr.docChanged() && !tr.selection() && !view::focusMoved(tr) && !tr.reconfigured() &&
                view::syntaxTreeOrNull(state) == old.tree)
                return old;
            return tableSetOf(state);
        },
        [](const StateField<TableSet> &self) -> Extension {
            return EditorViewLike::decorations().compute({Dependency(self)}, [self](const EditorState &state) {
                return DecorationSource(state.field(self).decorations);
            });
        },
        [](const TableSet &a, const TableSet &b) { return a.decorations == b.decorations && a.tree == b.tree; },
    });
    return field;
}

} // namespace

Extension drawnTables() {
    return extensionList({view::trackFocus(), tableField()});
}

bool growTable(EditorViewLike &view, int start, const QString &source,
               const std::function<QString(const QString &)> &edit) {
    const StateRef state = view.state();
    const int end = start + int(source.size());
    // The bounds are tested before the slice is read. With start 10 and a source of 30 characters,
    // a document of 35 is refused, and edit is not called.
    if (start < 0 || state->doc()->length() < end || state->sliceDoc(start, end) != source)
        return false;
    commands::Plan plan;
    plan.from = start;
    plan.to = end;
    plan.insert = edit(source);
    view.dispatch(commands::applyPlan(*state, plan));
    return true;
}

} // namespace stelvane::notes::tables
