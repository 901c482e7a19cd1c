/*
 * Reads the syntax of one note line: quote marks, list lead, task or choice box, bookmark and
 * closing anchor. The patterns go through scriptPattern() and are built once, on first use.
 * listLead() is the base for taskBox(), and lineWords() chains the removers to leave the bare
 * words. Positions are offsets in UTF-16 units into the line that was passed in.
 */
#include "stelvane_notes/src/core/item_syntax.h"

#include <QRegularExpression>

namespace stelvane::notes::item_syntax {

QRegularExpression scriptPattern(QString pattern, QRegularExpression::PatternOptions options) {
    static const QString ws = QStringLiteral(
        "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}");
    // This form must go first: the later \s step would put a bracketed class inside the open one.
    // Within a class, \s is therefore handled only right after "[^", and \d not at all.
    pattern.replace(QStringLiteral("[^\\s"), QStringLiteral("[^") + ws);  // inside a class
    pattern.replace(QStringLiteral("\\S"), QStringLiteral("[^") + ws + QStringLiteral("]"));
    pattern.replace(QStringLiteral("\\s"), QStringLiteral("[") + ws + QStringLiteral("]"));
    pattern.replace(QStringLiteral("\\d"), QStringLiteral("[0-9]"));
    return QRegularExpression(pattern, options);
}

namespace {

const QRegularExpression &openRe() {
    static const auto re = scriptPattern(QStringLiteral("^(\\s*)((?:[-*+]|\\d+[.)]))\\s+"));
    return re;
}
const QRegularExpression &boxFirst() {
    static const auto re = scriptPattern(QStringLiteral("^\\[[ xX]\\](?=\\s|$)\\s?"));
    return re;
}
const QRegularExpression &choiceFirst() {
    static const auto re = scriptPattern(QStringLiteral("^\\([ xX]\\)(?=\\s|$)\\s?"));
    return re;
}
// The anchor must start the line or follow white space. Only links with a lower-case label and
// counters such as [1/4] may come after it.
const QRegularExpression &tail() {
    static const auto re = scriptPattern(QStringLiteral(
        "(?<!\\S)(\\^[a-z0-9][a-z0-9_-]*)(?:\\s+(?:\\[[a-z][a-z0-9-]*\\]\\(https?:\\/\\/[^\\s)]+\\)|\\[\\d{1,4}\\/\\d{1,4}\\]))*\\s*$"));
    return re;
}
const QRegularExpression &bookmarkSpaced() {
    static const auto re = scriptPattern(QStringLiteral("\\s*\\x{A7}\\x{A7}(?=\\s|$)"));
    return re;
}
const QRegularExpression &trailingSpace() {
    static const auto re = scriptPattern(QStringLiteral("\\s+$"));
    return re;
}
const QRegularExpression &quoteMarks() {
    static const auto re = scriptPattern(QStringLiteral("^\\s*(?:>[ \\t]*)+"));
    return re;
}

} // namespace

bool isScriptSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x09 || u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0xFEFF || u == 0x2028 || u == 0x2029
        || c.category() == QChar::Separator_Space;
}

std::optional<ListLead> listLead(const QString &line) {
    const QRegularExpressionMatch open = openRe().match(line);
    if (!open.hasMatch())
        return std::nullopt;
    const QString marker = open.captured(2);
    const int lead = int(open.capturedLength());
    const QString rest = line.mid(lead);
    const QRegularExpressionMatch box = boxFirst().match(rest);
    QRegularExpressionMatch choice;
    const bool isBullet = marker == QLatin1String("-") || marker == QLatin1String("*") || marker == QLatin1String("+");
    // A round choice box counts only after a bullet, so "1. (x) a" keeps "(x)" in its text.
    if (!box.hasMatch() && isBullet)
        choice = choiceFirst().match(rest);
    ListLead out;
    if (box.hasMatch())
        out.ticked = rest[1] != QLatin1Char(' ');
    const QRegularExpressionMatch &found = box.hasMatch() ? box : choice;
    if (found.hasMatch()) {
        // For "- [x] buy" the lead is 2 long and the box match 4, so boxStart is 2 and textStart
        // 6. A choice box sets boxStart too but leaves ticked empty, which is how taskBox() tells
        // the two apart.
        out.boxStart = lead;
        out.textStart = lead + int(found.capturedLength());
    } else {
        out.textStart = lead;
    }
    return out;
}

std::optional<TaskBox> taskBox(const QString &line) {
    const std::optional<ListLead> lead = listLead(line);
    if (!lead || !lead->ticked)
        return std::nullopt;
    return TaskBox{lead->boxStart, *lead->ticked};
}

std::optional<AnchorSpan> anchorSpan(const QString &line) {
    const QRegularExpressionMatch m = tail().match(line);
    if (!m.hasMatch())
        return std::nullopt;
    const int from = int(m.capturedStart(1));
    // In "word ^ab-1" this gives from 5, name "ab-1" without its caret, and to 10.
    return AnchorSpan{from, m.captured(1).mid(1), from + int(m.capturedLength(1))};
}

QString withoutAnchor(const QString &line) {
    const std::optional<AnchorSpan> span = anchorSpan(line);
    if (!span)
        return line;
    QString before = line.left(span->from);
    // The pattern ensures that the unit before the anchor is white space, so one goes with it:
    // "word ^a [1/2]" becomes "word [1/2]". At the start of a line there is nothing to chop.
    before.chop(1);
    QString out = before + line.mid(span->to);
    if (const QRegularExpressionMatch m = trailingSpace().match(out); m.hasMatch())
        out.remove(m.capturedStart(), m.capturedLength());
    return out;
}

QString withoutBookmark(const QString &text) {
    QString out = text;
    out.remove(bookmarkSpaced());
    return out;
}

QString lineWords(const QString &line) {
    QString s = line;
    // Quote marks go first because listLead() matches only at the start of the text.
    if (const QRegularExpressionMatch m = quoteMarks().match(s); m.hasMatch())
        s.remove(m.capturedStart(), m.capturedLength());
    if (const std::optional<ListLead> lead = listLead(s))
        s = s.mid(lead->textStart);
    // Bookmarks go before the anchor, since one standing after it would keep the anchor from
    // matching as the tail.
    return jsTrim(withoutAnchor(withoutBookmark(s)));
}

QString jsTrim(const QString &text) {
    qsizetype from = 0, to = text.size();
    while (from < to && isScriptSpace(text[from]))
        ++from;
    while (to > from && isScriptSpace(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

} // namespace stelvane::notes::item_syntax
