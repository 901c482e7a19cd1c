/*
 * Edits text as plain values: each command takes a text with its two selection ends and returns a
 * changed copy, touching no widget. A caller reads the value from the field with fieldValue, runs
 * a command on it and writes the result back with setFieldValue. Both commands pass the selection
 * through commandRange first, so the direction it was dragged in doesn't matter to them.
 */
#include "quorvel_screens/conversation/pieces/markdown_commands.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <QTextCursor>

#include <algorithm>

namespace quorvel::conversation {

namespace {

// Ends 7 and 3 in a text of 5 characters come back as 3 and 5.
std::pair<int, int> commandRange(const TextValue &v) {
    const int n = int(v.text.size());
    if (v.start < 0 || v.end < 0)
        return {n, n};
    const int a = std::clamp(std::min(v.start, v.end), 0, n);
    const int b = std::clamp(std::max(v.start, v.end), 0, n);
    return {a, b};
}

} // namespace

TextValue quoteSelection(const TextValue &value) {
    const auto [start, end] = commandRange(value);
    const QString &text = value.text;
    // At 0 the search would start from -1, which Qt takes as the last character.
    const int block = start == 0 ? 0 : int(text.lastIndexOf(QLatin1Char('\n'), start - 1)) + 1;
    // Whole lines: on to the end of the line that holds the selection's end.
    qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), end);
    if (lineEnd < 0)
        lineEnd = text.size();
    const int blockEnd = int(lineEnd);
    const QStringList lines = text.mid(block, blockEnd - block).split(QLatin1Char('\n'));
    QList<int> starts;
    int at = block;
    for (const QString &line : lines) {
        starts.append(at);
        at += int(line.size()) + 1;
    }
    const QString mark = QStringLiteral("> ");
    // One line without the mark is enough to quote them all, so lines already quoted nest deeper.
    const bool unquote = std::all_of(lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(mark); });
    QStringList out;
    for (const QString &line : lines)
        out.append(unquote ? line.mid(2) : mark + line);
    // Adds up the shifts of the lines starting at or before the offset. Quoting "ab\ncd" moves
    // offset 4 to 8; unquoting "> ab" moves offset 1 to 0, not before its line.
    auto moved = [&](int offset) {
        int shift = 0;
        for (int s : starts)
            if (s <= offset)
                shift += unquote ? -std::min(offset - s, 2) : 2;
        return offset + shift;
    };
    TextValue result;
    result.text = text.left(block) + out.join(QLatin1Char('\n')) + text.mid(blockEnd);
    result.start = moved(start);
    result.end = start == end ? result.start : moved(end);
    return result;
}

TextValue wrapSelection(const TextValue &value, const QString &marker) {
    const auto [start, end] = commandRange(value);
    const QString &text = value.text;
    const QString picked = text.mid(start, end - start);
    TextValue result;
    result.text = text.left(start) + marker + picked + marker + text.mid(end);
    result.start = start + int(marker.size());
    result.end = result.start + int(picked.size());
    return result;
}

TextValue fieldValue(const QPlainTextEdit *field) {
    const QTextCursor c = field->textCursor();
    return {field->toPlainText(), c.anchor(), c.position()};
}

void setFieldValue(QPlainTextEdit *field, const TextValue &value) {
    QTextCursor c(field->document());
    c.beginEditBlock();
    c.select(QTextCursor::Document);
    c.insertText(value.text);
    c.endEditBlock();
    // The first call drops the anchor, the second stretches the selection from it.
    c.setPosition(value.start);
    c.setPosition(value.end, QTextCursor::KeepAnchor);
    field->setTextCursor(c);
}

} // namespace quorvel::conversation
