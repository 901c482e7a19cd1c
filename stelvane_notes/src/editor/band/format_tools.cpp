/*
 * Turns the format buttons into editor transactions and tells which of them are on for the
 * selection. Marks are plain wrap strings: toggleWrap edits each selection range on its own, while
 * activeWraps looks at the main range alone. Block and insert tools hand their edits to the
 * commands namespace. A tool's closures get the editor state on every call and keep none, so the
 * same tools stay valid across edits.
 */
#include "stelvane_notes/src/editor/band/format_tools.h"

#include <QRegularExpression>

namespace stelvane::notes::band {

QString wrapOf(Mark mark) {
    switch (mark) {
    case Mark::bold: return QStringLiteral("**");
    case Mark::italic: return QStringLiteral("_");
    case Mark::code: return QStringLiteral("`");
    case Mark::strike: return QStringLiteral("~~");
    }
    return {};
}

TransactionRef toggleWrap(const EditorState &state, const QString &wrap) {
    const int d = int(wrap.size());
    const int length = state.doc()->length();
    TransactionSpec ranges = state.changeByRange([&](const SelectionRange &r) -> RangeChange {
        const int from = r.from(), to = r.to();
        // Both slices are clamped to the text, so near its start or end they come out shorter than
        // the wrap and can't match it.
        const QString before = state.sliceDoc(std::max(0, from - d), from);
        const QString after = state.sliceDoc(to, std::min(length, to + d));
        // Wraps just outside the range. With "**bold**" and 2..6 selected, 0..2 and 6..8 are
        // deleted and the selection becomes 0..4. The changes count in the old text, the returned
        // range in the new one.
        if (before == wrap && after == wrap)
            return {EditorSelection::range(from - d, to - d),
                    ChangeSpecs{Change{from - d, from, QString()}, Change{to, to + d, QString()}}};
        const QString inside = state.sliceDoc(from, to);
        // Wraps selected along with the words: 0..8 of "**bold**" becomes 0..4. The length test
        // keeps a lone "**" from serving as both its own start and end, which would make the two
        // deletions overlap.
        if (inside.size() >= 2 * d && inside.startsWith(wrap) && inside.endsWith(wrap))
            return {EditorSelection::range(from, to - 2 * d),
                    ChangeSpecs{Change{from, from + d, QString()}, Change{to - d, to, QString()}}};
        // An empty range leaves the cursor between the two wraps: at 5 with "**" it goes to 7,
        // inside "****". A second press then finds a wrap on each side and removes both.
        const SelectionRange next =
            from == to ? EditorSelection::cursor(from + d) : EditorSelection::range(from + d, to + d);
        return {next, ChangeSpecs{Change{from, from, wrap}, Change{to, to, wrap}}};
    });
    // The annotation travels in a spec of its own and is merged with the edits, so both land in
    // one transaction.
    TransactionSpec event;
    event.annotations.push_back(commands::formatAnnotation());
    return state.updateAll({ranges, event});
}

TransactionRef toggleMark(const EditorState &state, Mark mark) { return toggleWrap(state, wrapOf(mark)); }

QStringList activeWraps(const EditorState &state, const QStringList &wraps) {
    const SelectionRange &r = state.selection().main();
    const int length = state.doc()->length();
    QStringList out;
    for (const QString &wrap : wraps) {
        const int d = int(wrap.size());
        // A wrap that would reach past either end of the text can't be there, so the slices below
        // stay in bounds.
        if (r.from() - d < 0 || r.to() + d > length)
            continue;
        // Only the nearest wrap counts. With x selected in "**_x_**" italic is on, but bold is
        // off, because the two characters before x are "*_".
        if (state.sliceDoc(r.from() - d, r.from()) == wrap && state.sliceDoc(r.to(), r.to() + d) == wrap)
            out.push_back(wrap);
    }
    return out;
}

std::vector<Mark> activeMarks(const EditorState &state) {
    static const Mark all[] = {Mark::bold, Mark::italic, Mark::code, Mark::strike};
    QStringList wraps;
    for (Mark m : all)
        wraps.push_back(wrapOf(m));
    const QStringList on = activeWraps(state, wraps);
    std::vector<Mark> out;
    for (Mark m : all)
        if (on.contains(wrapOf(m)))
            out.push_back(m);
    return out;
}

std::optional<commands::Block> activeBlock(const EditorState &state) {
    using commands::Block;
    // A task line is a bullet too: the task is asked first.
    static const Block order[] = {Block::heading, Block::quote, Block::task, Block::bullet, Block::number};
    // A selection over several lines is judged by the line its head is on, not by all of them.
    const QString text = state.doc()->lineAt(state.selection().main().head()).text;
    for (const Block block : order)
        if (commands::blockPattern(block).match(text).hasMatch())
            return block;
    return std::nullopt;
}

TransactionRef insertTable(const EditorState &state, bool focused) {
    // Characters 2 to 8 of the template are the first "Column", after the pipe and the space.
    return commands::insertBlock(state, QStringLiteral("| Column | Column |\n| --- | --- |\n| Cell | Cell |"),
                                 commands::BlockSelect{2, 8}, focused);
}

namespace {

namespace lucide = stelvane::icons::lucide;

StyleTool markTool(Mark m, const stelvane::icons::LucideIcon &icon, const char *name, const char *label, const char *hint) {
    return StyleTool{QStringLiteral("mark:") + QString::fromLatin1(name),
                     icon,
                     QString::fromUtf8(label),
                     QString::fromUtf8(hint),
                     [m](const EditorState &s) {
                         // Captured by value, since the closure lives on after markTool has
                         // returned.
                         const auto on = activeMarks(s);
                         return std::find(on.begin(), on.end(), m) != on.end();
                     },
                     [m](const EditorState &s, bool) { return toggleMark(s, m); }};
}

StyleTool blockTool(commands::Block b, const stelvane::icons::LucideIcon &icon, const char *name, const char *label, const char *hint) {
    return StyleTool{QStringLiteral("block:") + QString::fromLatin1(name),
                     icon,
                     QString::fromUtf8(label),
                     QString::fromUtf8(hint),
                     [b](const EditorState &s) { return activeBlock(s) == b; },
                     [b](const EditorState &s, bool) -> TransactionRef {
                         // An empty optional becomes a null transaction, which is how a tool says
                         // there is nothing to do.
                         const auto tr = commands::toggleBlock(s, b);
                         return tr ? *tr : nullptr;
                     }};
}

StyleTool insertTool(const stelvane::icons::LucideIcon &icon, const char *key, const char *label, const char *hint,
                     std::function<TransactionRef(const EditorState &, bool)> run) {
    // An insert has no state to show, so its button is never lit.
    return StyleTool{QStringLiteral("insert:") + QString::fromLatin1(key), icon, QString::fromUtf8(label),
                     QString::fromUtf8(hint), [](const EditorState &) { return false; }, std::move(run)};
}

} // namespace

std::vector<StyleTool> markTools() {
    return {
        markTool(Mark::bold, lucide::bold, "bold", "Bold", "Strong words"),
        markTool(Mark::italic, lucide::italic, "italic", "Italic", "A slant"),
        markTool(Mark::strike, lucide::strikethrough, "strike", "Struck", "Crossed out"),
        markTool(Mark::code, lucide::code, "code", "Code", "Exactly as typed"),
    };
}

std::vector<StyleTool> blockTools() {
    using commands::Block;
    return {
        blockTool(Block::heading, lucide::heading, "heading", "Heading", "A title for a section"),
        blockTool(Block::quote, lucide::textQuote, "quote", "Quote", "Someone else's words"),
        blockTool(Block::bullet, lucide::list, "bullet", "List", "Bullets"),
        blockTool(Block::number, lucide::listOrdered, "number", "Numbered", "Steps in order"),
        blockTool(Block::task, lucide::listTodo, "task", "To-do", "A box to tick"),
    };
}

std::vector<StyleTool> insertTools() {
    return {
        insertTool(lucide::link, "link", "Link", "To a page or a note",
                   [](const EditorState &s, bool) { return commands::insertLink(s); }),
        insertTool(lucide::table, "table", "Table", "Rows and columns",
                   [](const EditorState &s, bool focused) { return insertTable(s, focused); }),
        insertTool(lucide::minus, "rule", "Rule", "A line across the page",
                   [](const EditorState &s, bool focused) { return commands::insertRule(s, focused); }),
    };
}

std::vector<StyleTool> formatBarTools() {
    // This list sets both the choice and the order of the buttons. An id that matches no tool is
    // dropped silently, so an id changed in the catalogue must change here too.
    static const QStringList shown = {QStringLiteral("mark:bold"),     QStringLiteral("mark:italic"),
                                      QStringLiteral("block:heading"), QStringLiteral("block:bullet"),
                                      QStringLiteral("block:task"),    QStringLiteral("insert:link")};
    std::vector<StyleTool> all = markTools();
    for (auto *more : {&blockTools, &insertTools})
        for (StyleTool &t : (*more)())
            all.push_back(std::move(t));
    std::vector<StyleTool> out;
    // Tools are moved out of the catalogue list, so each id may stand in shown only once: a second
    // entry would be compared with a moved-from tool.
    for (const QString &id : shown)
        for (StyleTool &t : all)
            if (t.id == id)
                out.push_back(std::move(t));
    return out;
}

} // namespace stelvane::notes::band
