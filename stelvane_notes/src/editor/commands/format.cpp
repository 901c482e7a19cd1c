/*
 * Builds the transactions for markdown formatting: prefixes toggled over the selected lines, a
 * link around the selection, and blocks set at the cursor's line. Nothing is dispatched here; the
 * caller receives a TransactionRef and applies it. The edits read the main selection range alone,
 * so further cursors get no change of their own, and they carry the "input.format" event.
 */
#include "stelvane_notes/src/editor/commands/format.h"

#include "stelvane_notes/src/core/item_syntax.h"

#include "stelvane_notes/src/editor/commands/inserts.h"
#include "stelvane_notes/src/editor/state/history.h"
#include "stelvane_notes/src/editor/state/text.h"

#include <QRegularExpression>

namespace stelvane::notes::commands {

const QRegularExpression &blockPattern(Block block) {
    // Indexed by the enum's value, so the order must follow Block. White space after the marker is
    // required, which keeps "#tag" from counting as a heading.
    static const QRegularExpression patterns[] = {
        item_syntax::scriptPattern(QStringLiteral("^#{1,6}\\s+")),
        item_syntax::scriptPattern(QStringLiteral("^>\\s+")),
        item_syntax::scriptPattern(QStringLiteral("^[-*+]\\s+")),
        item_syntax::scriptPattern(QStringLiteral("^\\d+[.)]\\s+")),
        item_syntax::scriptPattern(QStringLiteral("^[-*+]\\s+\\[[ xX]\\](?=\\s|$)\\s+")),
    };
    return patterns[int(block)];
}

QString blockPrefix(Block block) {
    switch (block) {
    case Block::heading: return QStringLiteral("# ");
    case Block::quote: return QStringLiteral("> ");
    case Block::bullet: return QStringLiteral("- ");
    case Block::number: return QStringLiteral("1. ");
    case Block::task: return QStringLiteral("- [ ] ");
    }
    return {};
}

Annotation formatAnnotation() { return Transaction::userEvent().of(QStringLiteral("input.format")); }

std::optional<TransactionRef> toggleBlock(const EditorState &state, Block block) {
    const SelectionRange &range = state.selection().main();
    const Doc &doc = *state.doc();
    const int first = doc.lineAt(range.from()).number, last = doc.lineAt(range.to()).number;
    const QRegularExpression &pattern = blockPattern(block);
    std::vector<Line> lines;
    std::vector<int> prefixLength;
    bool all = true;
    for (int n = first; n <= last; ++n) {
        lines.push_back(doc.line(n));
        const auto m = pattern.match(lines.back().text);
        // -1 marks a line without the prefix; the second loop tells the lines apart by that sign.
        prefixLength.push_back(m.hasMatch() ? int(m.capturedLength()) : -1);
        all = all && m.hasMatch();
    }
    ChangeSpecs changes;
    for (size_t i = 0; i < lines.size(); ++i) {
        // One line lacking the prefix is enough to make the toggle add instead of remove. Numbers
        // come from the line's place in the selection, and lines already numbered are counted too:
        // "a", "2. b", "c" becomes "1. a", "2. b", "3. c".
        if (all)
            changes.push_back(Change{lines[i].from, lines[i].from + prefixLength[i], QString()});
        else if (prefixLength[i] < 0)
            changes.push_back(Change{lines[i].from, lines[i].from,
                                     block == Block::number ? QString::number(i + 1) + QStringLiteral(". ")
                                                            : blockPrefix(block)});
    }
    if (changes.empty()) return std::nullopt;
    TransactionSpec request;
    request.changes = ChangeSpec(changes);
    request.annotations.push_back(formatAnnotation());
    return state.update(request);
}

TransactionRef insertLink(const EditorState &state) {
    const SelectionRange &range = state.selection().main();
    const QString text = state.sliceDoc(range.from(), range.to());
    TransactionSpec request;
    request.changes = ChangeSpec(Change{range.from(), range.to(), u'[' + text + QStringLiteral("](https://)")});
    request.selection = EditorSelection::single(range.from() + int(text.size()) + 11);
    request.annotations.push_back(formatAnnotation());
    return state.update(request);
}

TransactionRef insertBlock(const EditorState &state, const QString &block, BlockSelect select, bool scrollIntoView) {
    // The plan decides whether the cursor's line is replaced or followed, and moves the selection
    // past any line breaks put before the block, so select needs to know only the block's own
    // text.
    const Plan plan = blockPlan(state, state.selection().main().head(), block, select);
    TransactionSpec request;
    request.changes = ChangeSpec(Change{plan.from, plan.to, plan.insert});
    request.selection = plan.editorSelection();
    request.annotations = {formatAnnotation(), history::isolateHistory().of(QStringLiteral("full"))};
    request.scrollIntoView = scrollIntoView;
    return state.update(request);
}

TransactionRef insertRule(const EditorState &state, bool scrollIntoView) {
    // 3 is the length of "---", which leaves the cursor right behind the dashes.
    return insertBlock(state, QStringLiteral("---"), BlockSelect{3, std::nullopt}, scrollIntoView);
}

} // namespace stelvane::notes::commands
