/*
 * Works out where a markdown block goes in a note and turns that into one transaction. blockPlan
 * chooses the place, the line breaks around the block and the selection; applyPlan then builds the
 * edit from the plan, while insertBlock in format.cpp uses the same plan with its own annotations.
 */
#include "stelvane_notes/src/editor/commands/inserts.h"

#include "stelvane_notes/src/core/item_syntax.h"
#include "stelvane_notes/src/editor/state/history.h"
#include "stelvane_notes/src/editor/state/text.h"

namespace stelvane::notes::commands {

std::optional<EditorSelection> Plan::editorSelection() const {
    if (!selection) return std::nullopt;
    return EditorSelection::single(selection->first, selection->second);
}

bool givesWay(const QString &line) {
    return item_syntax::lineWords(line).isEmpty() && item_syntax::withoutBookmark(line) == line &&
           !item_syntax::anchorSpan(line);
}

Plan blockPlan(const EditorState &state, int pos, const QString &block, BlockSelect select) {
    const Doc &doc = *state.doc();
    const Line line = doc.lineAt(std::clamp(pos, 0, doc.length()));
    // Line numbers outside the document count as blank, so no break is added at either end of the
    // note.
    auto hasWords = [&](int number) {
        return number >= 1 && number <= doc.lines() && !doc.line(number).text.trimmed().isEmpty();
    };
    const QString br = state.lineBreak();
    const bool replace = givesWay(line.text);
    const QString lead = replace ? (hasWords(line.number - 1) ? br : QString()) : br + br;
    const QString tail = hasWords(line.number + 1) ? br : QString();
    Plan plan;
    plan.from = replace ? line.from : line.to;
    plan.to = line.to;
    plan.insert = lead + block + tail;
    const int start = plan.from + int(lead.size());
    // Offsets count from the block, behind the lead. In "a\n\nb" with pos 2, "---" becomes
    // "\n---\n", start is 3, and a select.start of 3 puts the cursor at 6. Without select.end both
    // ends coincide.
    plan.selection = std::pair{start + select.start, start + select.end.value_or(select.start)};
    return plan;
}

TransactionRef applyPlan(const EditorState &state, const Plan &plan) {
    TransactionSpec request;
    request.changes = ChangeSpec(Change{plan.from, plan.to, plan.insert});
    request.selection = plan.editorSelection();
    request.annotations = {Transaction::userEvent().of(QStringLiteral("input.table")),
                        history::isolateHistory().of(QStringLiteral("full"))};
    return state.update(request);
}

} // namespace stelvane::notes::commands
