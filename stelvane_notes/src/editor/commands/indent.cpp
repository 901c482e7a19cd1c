/*
 * Handles line breaks and indentation for the editor, measuring white space in columns so that
 * tabs and spaces can mix. The commands follow one path: they refuse a read-only state, build
 * their changes per selection range or per selected line, then merge them with a user event
 * through updateAll and dispatch once. The indentUnit facet is the shared setting behind them;
 * getIndentUnit gives its width and indentString turns a column count back into text.
 * IndentContext keeps a reference to the state, so it must not outlive it.
 */
#include "stelvane_notes/src/editor/commands/indent.h"

#include "stelvane_notes/src/editor/state/char.h"
#include "stelvane_notes/src/editor/state/errors.h"

#include <QRegularExpression>

namespace stelvane::notes::commands {

namespace {

// The patterns' white space (ECMAScript \s): Qt's spaces without the
// next-line character, plus the byte-order mark.
bool isIndentSpace(QChar c) { return (c.isSpace() && c != u'\u0085') || c == u'\uFEFF'; }

// Counts characters, not columns; callers that need a width pass the result on to countColumn.
int leadingSpace(const QString &text) {
    int n = 0;
    while (n < text.size() && isIndentSpace(text[n]))
        ++n;
    return n;
}

TransactionSpec eventRequest(const QString &event, bool scroll) {
    TransactionSpec request;
    request.userEvent = event;
    request.scrollIntoView = scroll;
    return request;
}

// Shared by Enter and the blank-line command. With atEof the break goes to the end of the line
// holding the range's end, so selected text stays and nothing is split.
bool newlineAndIndent(EditorViewLike &target, bool atEof) {
    const StateRef state = target.state();
    if (state->readOnly()) return false;
    const Doc &doc = *state->doc();
    static const QRegularExpression emptyPair(QStringLiteral("\\(\\)|\\[\\]|\\{\\}"));
    TransactionSpec changes = state->changeByRange([&](const SelectionRange &range) {
        int from = range.from(), to = range.to();
        const Line line = doc.lineAt(from);
        // True for a bare cursor between "()", "[]" or "{}". The slice holds at most the two
        // characters around the cursor, so the unanchored pattern cannot match elsewhere.
        const bool explode = !atEof && from == to &&
                             emptyPair.match(state->sliceDoc(std::max(0, from - 1), std::min(doc.length(), from + 1)))
                                 .hasMatch();
        if (atEof) {
            const Line last = doc.lineAt(to);
            from = to = (to <= line.to ? line : last).to;
        }
        const Line fromLine = doc.lineAt(from);
        const int indent = chars::countColumn(fromLine.text.left(leadingSpace(fromLine.text)), state->tabSize());
        // Swallows the white space after the break point, so the text moved down starts exactly at
        // the new indentation instead of adding its old spaces to it.
        while (to < line.to && isIndentSpace(doc.sliceString(to, to + 1).at(0)))
            ++to;
        // When nothing but white space precedes the cursor, the change starts at the line start,
        // so the line left behind is empty. On a line of four spaces with the cursor at its end,
        // those spaces go and the new line gets four of its own.
        if (!explode && from > fromLine.from && from < fromLine.from + 100 &&
            leadingSpace(fromLine.text.left(from - fromLine.from)) == from - fromLine.from)
            from = fromLine.from;
        QString insert = u'\n' + indentString(*state, indent);
        if (explode) {
            // The closing bracket gets a line of its own. Bias -1 reads the text before the
            // simulated break, so the indentation is that of the line with the opening bracket: "
            // {}" with the cursor at 3 gets "\n  \n  " inserted.
            const IndentContext cx(*state, from, true);
            insert += u'\n' + indentString(*state, cx.lineIndent(fromLine.from, -1));
            to = from;
        }
        // The cursor goes behind the first break and its indentation, even when a second line
        // follows. In the bracket case above that is 3 + 1 + 2 = 6, on the middle line.
        return RangeChange{EditorSelection::cursor(from + 1 + int(indentString(*state, indent).size())),
                           Change{from, to, insert}};
    });
    target.dispatch(state->updateAll({changes, eventRequest(QStringLiteral("input"), true)}));
    return true;
}

// Calls f once for every line the ranges cover, then keeps the ranges on
// the same text.
TransactionSpec changeBySelectedLine(const EditorState &state,
                                     const std::function<void(const Line &, ChangeSpecs &)> &f) {
    const Doc &doc = *state.doc();
    // Kept across ranges so that a line touched by two of them is changed once. The test compares
    // line numbers, so it counts on ranges that come in document order.
    int atLine = -1;
    return state.changeByRange([&](const SelectionRange &range) {
        ChangeSpecs changes;
        for (int pos = range.from(); pos <= range.to();) {
            const Line line = doc.lineAt(pos);
            // A range that ends at the very start of a line does not cover that line: in "ab\ncd"
            // the selection 0 to 3 changes the first line only. An empty range still covers its
            // own line.
            if (line.number > atLine && (range.empty() || range.to() > line.from)) {
                f(line, changes);
                atLine = line.number;
            }
            pos = line.to + 1;
        }
        const ChangeSet set = state.changes(ChangeSpec(changes));
        // Bias 1 moves an endpoint behind text inserted right at it, so a cursor at the line start
        // stays with the text as the line is indented.
        return RangeChange{EditorSelection::range(set.mapPos(range.anchor(), 1), set.mapPos(range.head(), 1)),
                           ChangeSpec(set)};
    });
}

} // namespace

const Facet<QString, QString> &indentUnit() {
    static const auto f = Facet<QString, QString>::define(
        {[](const std::vector<QString> &v) {
             if (v.empty()) return QStringLiteral("  ");
             const QString &unit = v[0];
             // The first provided value wins. It must be non-empty and repeat one character,
             // because the functions below judge the whole unit by unit[0]; otherwise reading the
             // facet throws.
             bool ok = !unit.isEmpty();
             for (QChar c : unit)
                 if (!isIndentSpace(c) || c != unit[0]) ok = false;
             if (!ok)
                 throw ArgumentError(QStringLiteral("indentUnit"),
                                     QStringLiteral("Invalid indent unit: \"%1\"").arg(unit));
             return unit;
         },
         {}, false});
    return f;
}

int getIndentUnit(const EditorState &state) {
    const QString &unit = state.facet(indentUnit());
    // A tab counts as a full tab width: "\t" with tab size 4 gives 4, three spaces give 3.
    return unit[0] == u'\t' ? int(unit.size()) * state.tabSize() : int(unit.size());
}

QString indentString(const EditorState &state, int columns) {
    QString out;
    const QString &unit = state.facet(indentUnit());
    // With a tab unit, whole tab widths become tabs and the rest spaces: 10 columns at tab size 4
    // give two tabs and two spaces.
    if (unit[0] == u'\t') {
        const int tab = state.tabSize();
        while (columns >= tab) {
            out += u'\t';
            columns -= tab;
        }
        return out + QString(columns, u' ');
    }
    return QString(std::max(0, columns), unit[0]);
}

IndentContext::LineText IndentContext::lineAt(int pos, int bias) const {
    const Line line = _state.doc()->lineAt(pos);
    // With a simulated break inside the line, the answer is one of its two halves. For "ab cd" at
    // 0 with a break at 2, position 2 yields " cd" with bias 1 and "ab" with bias -1. A double
    // break at exactly pos yields the empty line between the two.
    if (_break && *_break >= line.from && *_break <= line.to) {
        if (_doubleBreak && *_break == pos) return {pos, QString()};
        if (bias < 0 ? *_break < pos : *_break <= pos)
            return {*_break, _state.sliceDoc(*_break, line.to)};
        return {line.from, _state.sliceDoc(line.from, *_break)};
    }
    return {line.from, line.text};
}

int IndentContext::lineIndent(int pos, int bias) const {
    const LineText line = lineAt(pos, bias);
    return countColumn(line.text, leadingSpace(line.text));
}

int IndentContext::countColumn(const QString &text, int pos) const {
    return chars::countColumn(text, _state.tabSize(), pos);
}

bool insertNewlineAndIndent(EditorViewLike &target) { return newlineAndIndent(target, false); }
bool insertBlankLine(EditorViewLike &target) { return newlineAndIndent(target, true); }

bool indentMore(EditorViewLike &target) {
    const StateRef state = target.state();
    if (state->readOnly()) return false;
    const QString unit = state->facet(indentUnit());
    const TransactionSpec changes = changeBySelectedLine(*state, [&](const Line &line, ChangeSpecs &out) {
        // The unit goes in as it stands, on blank lines too, without rounding to a multiple of its
        // width.
        out.push_back(Change{line.from, line.from, unit});
    });
    target.dispatch(state->updateAll({changes, eventRequest(QStringLiteral("input.indent"), false)}));
    return true;
}

bool indentLess(EditorViewLike &target) {
    const StateRef state = target.state();
    if (state->readOnly()) return false;
    const int width = getIndentUnit(*state);
    const TransactionSpec changes = changeBySelectedLine(*state, [&](const Line &line, ChangeSpecs &out) {
        const int space = leadingSpace(line.text);
        if (space == 0) return;
        const QString old = line.text.left(space);
        const int col = chars::countColumn(old, state->tabSize());
        const QString fresh = indentString(*state, std::max(0, col - width));
        // Keeps the common start of the old and new white space out of the change. With a
        // two-space unit, four spaces lose just the last two; a tab of width 4 shares nothing with
        // the new two spaces and is replaced whole.
        int keep = 0;
        while (keep < old.size() && keep < fresh.size() && old[keep] == fresh[keep])
            ++keep;
        out.push_back(Change{line.from + keep, line.from + space, fresh.mid(keep)});
    });
    target.dispatch(state->updateAll({changes, eventRequest(QStringLiteral("delete.dedent"), false)}));
    return true;
}

bool indentSelection(EditorViewLike &target) {
    // No language gives indentation rules, so no line changes.
    return !target.state()->readOnly();
}

namespace {
// Takes the first entry alone and returns empty tokens when there is none or it holds another
// type. The conversion relies on the metatype declaration in indent.h.
CommentTokens commentConfig(const EditorState &state, int pos) {
    const QVariantList data = state.languageDataAt(QStringLiteral("commentTokens"), pos, 1);
    if (!data.isEmpty() && data[0].canConvert<CommentTokens>()) return data[0].value<CommentTokens>();
    return {};
}
} // namespace

bool toggleComment(EditorViewLike &target) {
    const StateRef state = target.state();
    // A line comment would be toggled here; no note language has one.
    (void)commentConfig(*state, state->doc()->lineAt(state->selection().main().from()).from);
    return false;
}

bool toggleBlockComment(EditorViewLike &target) {
    const StateRef state = target.state();
    if (state->readOnly()) return false;
    for (const SelectionRange &r : state->selection().ranges())
        if (commentConfig(*state, r.from()).block) return false;  // none is supplied
    return false;
}

} // namespace stelvane::notes::commands
