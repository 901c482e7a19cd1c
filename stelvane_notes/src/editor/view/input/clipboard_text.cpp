/*
 * Works out what copy, cut and paste do to a selection and returns it as text and transactions,
 * leaving clipboard and dispatch to the caller. copyOf remembers a line-wise copy in a
 * LinewiseCopy, and pasteOf compares the pasted text with it to choose between inserting whole
 * lines and replacing the selection. Both must therefore be given the same memory.
 */
#include "stelvane_notes/src/editor/view/input/clipboard_text.h"

namespace stelvane::notes::view {

Copied copiedRange(const EditorState &state) {
    Copied out;
    const QString sep = state.lineBreak();
    QStringList parts;
    for (const SelectionRange &r : state.selection().ranges()) {
        if (r.empty())
            continue;
        parts.push_back(state.sliceDoc(r.from(), r.to()));
        out.ranges.emplace_back(r.from(), r.to());
    }
    if (out.ranges.empty()) {
        out.linewise = true;
        const DocRef &doc = state.doc();
        int last = -1;
        for (const SelectionRange &r : state.selection().ranges()) {
            const Line line = doc->lineAt(r.from());
            // Relies on ranges in document order: two carets in one line take that line once.
            if (line.number <= last)
                continue;
            last = line.number;
            parts.push_back(line.text);
            // Includes the line break after the line; the last line has none, hence the limit.
            out.ranges.emplace_back(line.from, std::min(doc->length(), line.to + 1));
        }
    }
    out.text = parts.join(sep);
    return out;
}

CopyResult copyOf(const EditorState &state, bool cut, LinewiseCopy &memory) {
    Copied c = copiedRange(state);
    // An empty line copied line-wise has no text either, but still counts as a copy.
    if (c.text.isEmpty() && !c.linewise)
        return {};
    // An ordinary copy clears the memory of an earlier line-wise one.
    memory.text = c.linewise ? std::optional<QString>(c.text) : std::nullopt;
    CopyResult out;
    out.text = c.text;
    if (cut && !state.readOnly()) {
        TransactionSpec desc;
        ChangeSpecs deletions;
        for (const auto &[from, to] : c.ranges)
            deletions.push_back(Change{from, to, {}});
        desc.changes = ChangeSpec(std::move(deletions));
        desc.annotations.push_back(Transaction::userEvent().of(QStringLiteral("delete.cut")));
        desc.scrollIntoView = true;
        out.cut = std::move(desc);
    }
    return out;
}

TransactionSpec pasteOf(const EditorState &state, const QString &text, const LinewiseCopy &memory) {
    const DocRef pasted = state.toText(text);
    const auto &ranges = state.selection().ranges();
    const bool byLine = pasted->lines() == int(ranges.size());
    bool linewise = memory.text.has_value();
    for (const SelectionRange &r : ranges)
        linewise = linewise && r.empty();
    const QString sep = state.lineBreak();
    // The pasted text is joined again with the state's own line break, so a clipboard that changed
    // the breaks still matches.
    linewise = linewise && *memory.text == pasted->sliceString(0, pasted->length(), sep);

    TransactionSpec desc;
    if (linewise) {
        int i = 1;
        int lastLineStart = -1;
        desc = state.changeByRange([&](const SelectionRange &r) {
            const Line line = state.doc()->lineAt(r.from());
            // A second caret in the same line inserts nothing and uses up no pasted line.
            if (line.from == lastLineStart)
                return RangeChange{r, ChangeSpec()};
            lastLineStart = line.from;
            const QString insert = (byLine ? pasted->line(i++).text : text) + sep;
            // The text goes in at the line's start, so the caret moves on by its length and keeps
            // its column.
            return RangeChange{EditorSelection::cursor(r.from() + int(insert.size())),
                               ChangeSpec(Change{line.from, std::nullopt, insert})};
        });
    } else if (byLine) {
        int i = 1;
        desc = state.changeByRange([&](const SelectionRange &r) {
            const QString insert = pasted->line(i++).text;
            return RangeChange{EditorSelection::cursor(r.from() + int(insert.size())),
                               ChangeSpec(Change{r.from(), r.to(), insert})};
        });
    } else {
        desc = state.replaceSelection(pasted);
    }
    return desc;
}

} // namespace stelvane::notes::view
