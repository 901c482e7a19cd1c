/*
 * Adds tables, task items, strikethrough, bare links, sub- and superscript and emoji to a markdown
 * parser, packaged as MarkdownConfig values. The block extensions attach a parser object to a leaf
 * block; it may watch the following lines, and its finish claims the leaf or declines it. The
 * inline ones are functions tried at a position, returning -1 to decline or else the result of
 * adding an element or delimiter. Inline code mixes two coordinates: charAt and elt take document
 * positions, while regex matches and cx.text use positions relative to cx.offset.
 */
#include "stelvane_notes/src/editor/syntax/extension.h"

#include "stelvane_notes/src/core/item_syntax.h"
#include "stelvane_notes/src/editor/syntax/markdown_inline.h"

#include <QRegularExpression>

namespace stelvane::notes::syntax::ext {

namespace {

// Patterns are matched at an offset with AnchorAtOffsetMatchOption, so they
// carry no "^"; "\z" is the true end (PCRE's "$" also matches before a final "\n").
QRegularExpression rx(const char *pattern) {
    QRegularExpression r(QString::fromLatin1(pattern));
    r.optimize();
    return r;
}
// The group numbers matter: parseAutolink takes groups 1 and 2 as web addresses, 3 as an e-mail
// address and anything else as a mailto: or xmpp: prefix. The bound of 100 keeps a long run of
// word characters from being scanned in full.
const QRegularExpression &autolinkRE() {
    static const auto r = rx("(www\\.)|(https?://)|([\\w.+-]{1,100}@)|(mailto:|xmpp:)");
    return r;
}
// White space as the script reads it (the engine's own \s is ASCII only).
QRegularExpression scriptRx(const char *pattern) {
    QRegularExpression r = item_syntax::scriptPattern(QString::fromLatin1(pattern));
    r.optimize();
    return r;
}
// Group 1 repeats, so its captured end is the end of the last host label; urlEnd relies on that to
// tell host from port and path.
const QRegularExpression &urlRE() { static const auto r = scriptRx("[\\w-]+(\\.[\\w-]+)+(:\\d+)?(/[^\\s<]*)?"); return r; }
const QRegularExpression &lastTwoDomainWords() { static const auto r = rx("[\\w-]+\\.[\\w-]+(\\z|[/:])"); return r; }
const QRegularExpression &trailingEntity() { static const auto r = rx("&(?:#\\d+|#x[a-f\\d]+|\\w+);\\z"); return r; }
const QRegularExpression &emailRE() { static const auto r = rx("[\\w.+-]+@[\\w-]+(\\.[\\w.-]+)+"); return r; }
const QRegularExpression &xmppResourceRE() { static const auto r = rx("/[a-zA-Z\\d@.]+"); return r; }
const QRegularExpression &taskStart() { static const auto r = rx("\\[[ xX]\\][ \\t]"); return r; }
const QRegularExpression &delimiterLine() {
    // Leading ">" and blanks are allowed so that a raw quoted line can be tested from column 0. A
    // pipe must follow some dashes: "---|---" and "|---|" match, "---" and "|---" do not.
    static const auto r = scriptRx("(?:>|\\s)*\\|?(\\s*:?-+:?\\s*\\|)+(\\s*:?-+:?\\s*)?\\z");
    return r;
}

QRegularExpressionMatch matchAt(const QRegularExpression &re, const QString &text, int at) {
    return re.match(text, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
}
// In an inline text, which may be a whole long paragraph: checked for UTF-16 once per parse.
QRegularExpressionMatch matchInline(const QRegularExpression &re, const InlineContext &cx, int at) {
    // With the check disabled PCRE requires valid UTF-16, so the subject must be regexText(), not
    // cx.text. The offset is relative to the inline text.
    return re.match(cx.regexText(), at, QRegularExpression::NormalMatch,
                    QRegularExpression::AnchorAtOffsetMatchOption |
                        QRegularExpression::DontCheckSubjectStringMatchOption);
}

bool isWordChar(int ch) {
    // ASCII only; an accented letter does not count as a word character here.
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
}

// ---- tables

// A "|" from start on, skipping escaped characters.
bool hasPipe(const QString &text, int start) {
    for (int i = start; i < text.size(); ++i) {
        if (text.at(i) == u'|') return true;
        // Steps over the escaped character: "a \| b" has no pipe, while in "a \\| b" the second
        // backslash is the escaped one and the pipe counts.
        if (text.at(i) == u'\\') ++i;
    }
    return false;
}

// Counts the cells of a row; with `out`, adds its cells and pipes (at offset).
int parseRow(BlockContext &cx, const QString &line, int startI, std::vector<Element> *out = nullptr, int offset = 0) {
    int count = 0;
    bool first = true, escaped = false;
    int cellStart = -1, cellEnd = -1;
    auto emitCell = [&] {
        // Needs a non-null out. The cell's text is parsed with its document position as base, so
        // nested elements need no shifting afterwards.
        out->push_back(cx.elt(QStringLiteral("TableCell"), offset + cellStart, offset + cellEnd,
                              cx.parser.parseInline(line.mid(cellStart, cellEnd - cellStart), offset + cellStart)));
    };
    for (int i = startI; i < line.size(); ++i) {
        const char16_t ch = line.at(i).unicode();
        if (ch == u'|' && !escaped) {
            // A leading pipe opens the row without closing a cell, so "| a | b |" counts 2. Later
            // pipes count even when nothing precedes them: "a||b" counts 3, though its empty
            // middle cell yields no TableCell.
            if (!first || cellStart > -1) ++count;
            first = false;
            if (out) {
                if (cellStart > -1) emitCell();
                out->push_back(cx.elt(QStringLiteral("TableDelimiter"), offset + i, offset + i + 1));
            }
            cellStart = cellEnd = -1;
        } else if (escaped || (ch != u' ' && ch != u'\t')) {
            // The cell runs from its first to just past its last non-blank character, which trims
            // the padding around it. An escaped blank counts as content.
            if (cellStart < 0) cellStart = i;
            cellEnd = i + 1;
        }
        // A backslash that is itself escaped does not escape the next character.
        escaped = !escaped && ch == u'\\';
    }
    // The last cell may lack its closing pipe.
    if (cellStart > -1) {
        ++count;
        if (out) emitCell();
    }
    return count;
}

// Turns a leaf into a table if its second line is a fitting delimiter row. The first nextLine call
// settles this once; later calls add rows, and finish claims the leaf only if the check passed.
// nextLine returns false throughout, so all results come out through finish.
class TableParser : public LeafBlockParser {
public:
    bool nextLine(BlockContext &cx, Line &line, LeafBlock &leaf) override {
        if (!_examined) {
            _examined = true;
            const int next = line.next;
            // The comparison of one character spares ordinary paragraph lines the regex.
            if ((next == '-' || next == ':' || next == '|') && matchAt(delimiterLine(), line.text, line.pos).hasMatch()) {
                std::vector<Element> header;
                const int headerCells = parseRow(cx, leaf.content, 0, &header, leaf.start);
                // Both rows must have as many cells: "a | b" over "---|---" is 2 and 2. On a
                // mismatch _rows stays unset and the built header is dropped. leaf.content is
                // taken as the header alone here, whereas in finish it spans the whole table.
                if (headerCells == parseRow(cx, line.text, line.pos))
                    _rows = std::vector<Element>{
                        cx.elt(QStringLiteral("TableHeader"), leaf.start, leaf.start + int(leaf.content.size()),
                               std::move(header)),
                        cx.elt(QStringLiteral("TableDelimiter"), cx.lineStart + line.pos,
                               cx.lineStart + int(line.text.size()))};
            }
        } else if (_rows) {
            // Body rows are not held to the header's cell count; shorter and longer ones are
            // accepted.
            std::vector<Element> cells;
            parseRow(cx, line.text, line.pos, &cells, cx.lineStart);
            _rows->push_back(cx.elt(QStringLiteral("TableRow"), cx.lineStart + line.pos,
                                    cx.lineStart + int(line.text.size()), std::move(cells)));
        }
        return false;
    }
    bool finish(BlockContext &cx, LeafBlock &leaf) override {
        if (!_rows) return false;
        // Moves the rows out, so finish is good for one call.
        cx.addLeafElement(leaf, cx.elt(QStringLiteral("Table"), leaf.start, leaf.start + int(leaf.content.size()),
                                       std::move(*_rows)));
        return true;
    }

private:
    // Unset means not a table; once set it holds the header, the delimiter row and then the body
    // rows in document order.
    std::optional<std::vector<Element>> _rows;
    bool _examined = false;
};

// Lets a table begin in the middle of a paragraph: true when this line could be a header and the
// next one is its delimiter row.
bool tableEndsLeaf(BlockContext &cx, Line &line, LeafBlock &leaf) {
    // A leaf that already has a TableParser gets its rows from there, so a row must not end it.
    for (const auto &p : leaf.parsers)
        if (dynamic_cast<const TableParser *>(p.get())) return false;
    if (!hasPipe(line.text, line.basePos)) return false;
    const QString next = cx.peekLine();
    // The next line is still raw, so its cells are counted from the current line's basePos, on the
    // assumption that both share the same container prefix.
    return matchAt(delimiterLine(), next, 0).hasMatch() &&
           parseRow(cx, line.text, line.basePos) == parseRow(cx, next, line.basePos);
}

// ---- task items

class TaskParser : public LeafBlockParser {
public:
    bool nextLine(BlockContext &, Line &, LeafBlock &) override { return false; }
    bool finish(BlockContext &cx, LeafBlock &leaf) override {
        // The three characters of "[ ]" or "[x]" were checked before this parser was created. The
        // content after them is parsed from leaf.start + 3 to keep its positions right.
        std::vector<Element> children{cx.elt(QStringLiteral("TaskMarker"), leaf.start, leaf.start + 3)};
        for (Element &e : cx.parser.parseInline(leaf.content.mid(3), leaf.start + 3)) children.push_back(std::move(e));
        cx.addLeafElement(leaf, cx.elt(QStringLiteral("Task"), leaf.start, leaf.start + int(leaf.content.size()),
                                       std::move(children)));
        return true;
    }
};

// ---- inline syntax

const DelimiterType &strikethroughDelim() {
    // Handed to addDelimiter by pointer, so the object has to outlive the parse; the static also
    // gives all calls one address.
    static const DelimiterType d{QStringLiteral("Strikethrough"), QStringLiteral("StrikethroughMark")};
    return d;
}

int parseStrikethrough(InlineContext &cx, int next, int pos) {
    // Takes exactly two tildes; a third right after them declines.
    if (next != '~' || cx.charAt(pos + 1) != '~' || cx.charAt(pos + 2) == '~') return -1;
    const int before = cx.charAt(pos - 1), after = cx.charAt(pos + 2);
    const bool sBefore = isInlineSpaceOrEdge(before), sAfter = isInlineSpaceOrEdge(after);
    const bool pBefore = isInlinePunctuation(before), pAfter = isInlinePunctuation(after);
    // The first flag allows opening, the second closing. In "a ~~b" the mark follows a space and
    // precedes a letter, so it can only open; in "a~~ b" it can only close; in "a~~b" it can do
    // both.
    return cx.addDelimiter(&strikethroughDelim(), pos, pos + 2, !sAfter && (!pAfter || sBefore || pBefore),
                           !sBefore && (!pBefore || sAfter || pAfter));
}

int parseSubSuper(InlineContext &cx, int next, int pos, int marker, const QString &node, const QString &mark) {
    // A doubled marker is declined, which leaves "~~" to strikethrough.
    if (next != marker || cx.charAt(pos + 1) == marker) return -1;
    // Marks and escapes are the only children; the content gets no further inline parsing. "~2~"
    // becomes a node, while "~a b~" fails at the space. On failure the list is discarded and cx is
    // left untouched.
    std::vector<Element> children{cx.elt(mark, pos, pos + 1)};
    for (int i = pos + 1; i < cx.end; ++i) {
        const int ch = cx.charAt(i);
        if (ch == marker) {
            children.push_back(cx.elt(mark, i, i + 1));
            return cx.addElement(cx.elt(node, pos, i + 1, std::move(children)));
        }
        if (ch == '\\') {
            children.push_back(cx.elt(QStringLiteral("Escape"), i, i + 2));
            // Skips the escaped character so that an escaped marker does not close the node.
            ++i;
        } else if (md::isSpace(ch)) {
            return -1;
        }
    }
    return -1;
}

int parseEmoji(InlineContext &cx, int next, int pos) {
    if (next != ':') return -1;
    int end = pos + 1;
    while (isWordChar(cx.charAt(end))) ++end;
    // Declines an empty name such as "::". The name is not looked up, so any ASCII word between
    // colons is taken: ":smile:" covers 7 characters.
    if (end == pos + 1 || cx.charAt(end) != ':') return -1;
    return cx.addElement(cx.elt(QStringLiteral("Emoji"), pos, end + 1));
}

// End of a bare web address whose host starts at `from` (relative), or -1;
// the address is looked for before `limit` only.
int urlEnd(const InlineContext &cx, int from, int limit) {
    const QString &text = cx.regexText();
    const auto m = urlRE().match(QStringView(text).left(limit), from, QRegularExpression::NormalMatch,
                                 QRegularExpression::AnchorAtOffsetMatchOption |
                                     QRegularExpression::DontCheckSubjectStringMatchOption);
    if (!m.hasMatch()) return -1;
    // The host's last two labels come first, right before "/", ":" or the end.
    const int hostEnd = int(m.capturedEnd(1));
    // An underscore in either of the last two labels rejects the address: "a_b.example.com"
    // passes, "example.a_b" does not. The slice includes one character past the host because the
    // pattern may need its "/" or ":".
    if (const auto last = lastTwoDomainWords().match(QStringView(text).mid(from, std::min(int(m.capturedEnd()), hostEnd + 1) - from));
        last.hasMatch() && last.captured(0).contains(u'_'))
        return -1;
    int end = int(m.capturedEnd());
    // Parentheses counted once and kept in step, so a long run of ")" stays linear.
    int open = 0, close = 0;
    for (int i = from; i < end; ++i) {
        open += text.at(i) == u'(';
        close += text.at(i) == u')';
    }
    // Strips trailing characters until one belongs to the address. From "example.com/a_(b))." go
    // the dot and the unmatched ")", leaving "example.com/a_(b)" with its brackets balanced.
    while (end > from) {
        const QChar last = text.at(end - 1);
        if (QStringView(u"?!.,:*_~").contains(last)) {
            --end;
        } else if (last == u')' && close > open) {
            --end;
            --close;
        } else if (last == u';') {
            // The entity's start: back over its name to the "&".
            int amp = end - 2;
            while (amp >= from && (isWordChar(text.at(amp).unicode()) || text.at(amp) == u'#')) --amp;
            // A ";" is dropped only together with a whole entity: "example.com/a&lt;" loses
            // "&lt;", while any other ";" stays and ends the trimming.
            if (amp < from || text.at(amp) != u'&') break;
            if (!trailingEntity().match(text.mid(amp, end - amp)).hasMatch()) break;
            for (int i = amp; i < end; ++i) {
                open -= text.at(i) == u'(';
                close -= text.at(i) == u')';
            }
            end = amp;
        } else {
            break;
        }
    }
    return end;
}

// Where a run from pos stops on an unbalanced bracket, looking no further
// than limit: a "]", or a "[" without a "]" before limit. Relative positions.
int bracketCut(const InlineContext &cx, int pos, int limit) {
    const QString &text = cx.text;
    for (int i = pos; i < limit;) {
        const QChar c = text.at(i);
        if (c == u']') return i;
        if (c != u'[') {
            ++i;
            continue;
        }
        // nextIndexOf works in document positions, hence the offset added and taken off. The scan
        // jumps to the first "]" without counting nested "[", so "[a[b]]" stops at its last
        // character.
        const int close = cx.nextIndexOf(u']', i + 1 + cx.offset) - cx.offset;
        if (close >= limit) return i;
        i = close + 1;
    }
    return limit;
}

int emailEnd(const InlineContext &cx, int from) {
    const QString &text = cx.regexText();
    const auto m = matchInline(emailRE(), cx, from);
    if (!m.hasMatch()) return -1;
    const QChar last = text.at(from + int(m.capturedLength()) - 1);
    if (last == u'_' || last == u'-') return -1;
    return from + int(m.capturedLength()) - (last == u'.' ? 1 : 0);
}

int parseAutolink(InlineContext &cx, int next, int absPos) {
    // These are the only characters autolinkRE can start with, so other positions are spared the
    // regex.
    if (!isWordChar(next) && next != '+' && next != '-' && next != '.') return -1;
    const int pos = absPos - cx.offset;
    // A link may not start inside a word, so a declined address is not tried again from its second
    // letter.
    if (pos > 0 && isWordChar(cx.text.at(pos - 1).unicode())) return -1;
    const auto m = matchInline(autolinkRE(), cx, pos);
    if (!m.hasMatch()) return -1;
    int end = -1;
    if (m.capturedStart(1) >= 0 || m.capturedStart(2) >= 0) {
        const int start = pos + int(m.capturedLength());
        const int size = int(cx.text.size());
        const bool inLink = cx.hasOpenLink();
        int limit = size;
        if (inLink) {
            // Inside a link the address ends at the first unbalanced bracket, and
            // no bracket is pullable punctuation, so nothing past it needs reading.
            int p = start;
            while (p < size && (isWordChar(cx.text.at(p).unicode()) || cx.text.at(p) == u'.' || cx.text.at(p) == u'-')) ++p;
            if (p < size && cx.text.at(p) == u':') {
                int q = p + 1;
                while (q < size && cx.text.at(q).isDigit()) ++q;
                if (q > p + 1) p = q;
            }
            // An upper bound on what urlRE could take: host and port, or with a path everything up
            // to one of these stops. urlRE may still end sooner.
            int tokenEnd = p;
            if (p < size && cx.text.at(p) == u'/') {
                tokenEnd = size;
                for (char16_t stop : {u' ', u'\t', u'\n', u'\r', u'\f', u'\v', u'<'})
                    tokenEnd = std::min(tokenEnd, cx.nextIndexOf(stop, p + cx.offset) - cx.offset);
            }
            limit = std::min(tokenEnd, bracketCut(cx, pos, tokenEnd) + 1);
        }
        end = urlEnd(cx, start, limit);
        if (end > -1 && inLink) end = bracketCut(cx, pos, end);
    } else if (m.capturedStart(3) >= 0) {
        end = emailEnd(cx, pos);
    } else {
        // Here the prefix is not part of the address pattern, so matching starts after it; the URL
        // element still covers both.
        end = emailEnd(cx, pos + int(m.capturedLength()));
        if (end > -1 && m.captured(0) == u"xmpp:")
            if (const auto r = matchInline(xmppResourceRE(), cx, end); r.hasMatch()) end += int(r.capturedLength());
    }
    if (end < 0) return -1;
    return cx.addElement(cx.elt(QStringLiteral("URL"), absPos, end + cx.offset));
}

MarkdownConfig inlineOnly(std::vector<NodeSpec> nodes, QString name, InlineParse parse, QString after = {}) {
    MarkdownConfig c;
    c.nodes = std::move(nodes);
    c.inlines.push_back({std::move(name), std::move(parse), std::move(after)});
    return c;
}

} // namespace

const MarkdownConfig &table() {
    static const MarkdownConfig c = [] {
        MarkdownConfig t;
        t.nodes = {{QStringLiteral("Table"), true}, {QStringLiteral("TableHeader")}, {QStringLiteral("TableRow")},
                   {QStringLiteral("TableCell")}, {QStringLiteral("TableDelimiter")}};
        BlockParserSpec b;
        b.name = QStringLiteral("Table");
        b.leaf = [](BlockContext &, LeafBlock &leaf) -> std::unique_ptr<LeafBlockParser> {
            // Without a pipe in the opening content no TableParser is attached; a table further
            // down the paragraph is then found by tableEndsLeaf.
            return hasPipe(leaf.content, 0) ? std::make_unique<TableParser>() : nullptr;
        };
        b.endLeaf = tableEndsLeaf;
        b.before = QStringLiteral("SetextHeading");
        t.blocks.push_back(std::move(b));
        return t;
    }();
    return c;
}

const MarkdownConfig &taskList() {
    static const MarkdownConfig c = [] {
        MarkdownConfig t;
        t.nodes = {{QStringLiteral("Task"), true}, {QStringLiteral("TaskMarker")}};
        BlockParserSpec b;
        b.name = QStringLiteral("TaskList");
        b.leaf = [](BlockContext &cx, LeafBlock &leaf) -> std::unique_ptr<LeafBlockParser> {
            // Needs the marker followed by a blank and a list item as direct parent, so "[x] done"
            // in a plain paragraph is no task.
            if (!matchAt(taskStart(), leaf.content, 0).hasMatch() || cx.parentType()->name() != u"ListItem")
                return nullptr;
            return std::make_unique<TaskParser>();
        };
        b.after = QStringLiteral("SetextHeading");
        t.blocks.push_back(std::move(b));
        return t;
    }();
    return c;
}

const MarkdownConfig &strikethrough() {
    static const MarkdownConfig c =
        inlineOnly({{QStringLiteral("Strikethrough")}, {QStringLiteral("StrikethroughMark")}},
                   QStringLiteral("Strikethrough"), parseStrikethrough, QStringLiteral("Emphasis"));
    return c;
}

const MarkdownConfig &autolink() {
    static const MarkdownConfig c = inlineOnly({}, QStringLiteral("Autolink"), parseAutolink);
    return c;
}

const MarkdownConfig &subscript() {
    static const MarkdownConfig c = inlineOnly(
        {{QStringLiteral("Subscript")}, {QStringLiteral("SubscriptMark")}}, QStringLiteral("Subscript"),
        [](InlineContext &cx, int next, int pos) {
            return parseSubSuper(cx, next, pos, '~', QStringLiteral("Subscript"), QStringLiteral("SubscriptMark"));
        });
    return c;
}

const MarkdownConfig &superscript() {
    static const MarkdownConfig c = inlineOnly(
        {{QStringLiteral("Superscript")}, {QStringLiteral("SuperscriptMark")}}, QStringLiteral("Superscript"),
        [](InlineContext &cx, int next, int pos) {
            return parseSubSuper(cx, next, pos, '^', QStringLiteral("Superscript"), QStringLiteral("SuperscriptMark"));
        });
    return c;
}

const MarkdownConfig &emoji() {
    static const MarkdownConfig c = inlineOnly({{QStringLiteral("Emoji")}}, QStringLiteral("Emoji"), parseEmoji);
    return c;
}

const std::vector<MarkdownConfig> &gfm() {
    // Subscript, superscript and emoji are not in this list and have to be added separately.
    static const std::vector<MarkdownConfig> list{table(), taskList(), strikethrough(), autolink()};
    return list;
}

bool isTableDelimiterLine(const QString &text) {
    // The pattern requires both characters anyway; looking for them first merely spares most lines
    // the regex. Only the line's form is tested, not its cell count against a header.
    return text.contains(u'|') && text.contains(u'-') && matchAt(delimiterLine(), text, 0).hasMatch();
}

} // namespace stelvane::notes::syntax::ext
