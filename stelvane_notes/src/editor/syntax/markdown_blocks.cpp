/*
 * Splits Markdown text into blocks line by line, using line tests that the starters, the paragraph
 * enders and the list skipper share. A starter returns false when the line is not its block, true
 * when it has added a finished node and moved past its lines, and nullopt when it has opened a
 * container and the rest of the same line is still to be read. Leaf parsers watch a growing
 * paragraph and may turn it into a link reference or a heading. The skippers decide on each new
 * line whether an open container goes on. installDefaults puts all of these into the parser's
 * tables.
 */
#include "stelvane_notes/src/editor/syntax/markdown_blocks.h"

#include "stelvane_notes/src/editor/syntax/markdown_inline.h"

#include <QRegularExpression>

namespace stelvane::notes::syntax::blocks {

using md::isSpace;

namespace {

// One form of HTML block. The start pattern is matched from the line's first text, the end pattern
// against the whole line. emptyEnd marks the forms that a blank line ends, where that line stays
// outside the block.
struct HtmlStyle {
    QRegularExpression start;
    QRegularExpression end;
    bool emptyEnd;
    int node;
};

// Built once, on first use. The order is part of the contract: isHTMLBlock returns an index into
// this list, htmlBlock uses it to find the end pattern, and the last entry is the one that may not
// interrupt a paragraph.
const std::vector<HtmlStyle> &htmlStyles() {
    static const std::vector<HtmlStyle> styles = [] {
        const auto ci = QRegularExpression::CaseInsensitiveOption;
        const auto none = QRegularExpression::NoPatternOption;
        const QString empty = QStringLiteral("^[ \\t]*\\z");
        auto style = [](const QString &start, const QString &end, QRegularExpression::PatternOptions o, bool emptyEnd,
                        int node) {
            return HtmlStyle{QRegularExpression(start, o), QRegularExpression(end, o), emptyEnd, node};
        };
        return std::vector<HtmlStyle>{
            style(QStringLiteral("^<(?:script|pre|style)(?:\\s|>|$)"), QStringLiteral("</(?:script|pre|style)>"), ci,
                  false, kind::HTMLBlock),
            style(QStringLiteral("^\\s*<!--"), QStringLiteral("-->"), none, false, kind::CommentBlock),
            style(QStringLiteral("^\\s*<\\?"), QStringLiteral("\\?>"), none, false, kind::ProcessingInstructionBlock),
            style(QStringLiteral("^\\s*<![A-Z]"), QStringLiteral(">"), none, false, kind::HTMLBlock),
            style(QStringLiteral("^\\s*<!\\[CDATA\\["), QStringLiteral("\\]\\]>"), none, false, kind::HTMLBlock),
            style(QStringLiteral("^\\s*</?(?:address|article|aside|base|basefont|blockquote|body|caption|center|col|"
                                 "colgroup|dd|details|dialog|dir|div|dl|dt|fieldset|figcaption|figure|footer|form|"
                                 "frame|frameset|h1|h2|h3|h4|h5|h6|head|header|hr|html|iframe|legend|li|link|main|"
                                 "menu|menuitem|nav|noframes|ol|optgroup|option|p|param|section|source|summary|"
                                 "table|tbody|td|tfoot|th|thead|title|tr|track|ul)(?:\\s|/?>|$)"),
                  empty, ci, true, kind::HTMLBlock),
            style(QStringLiteral("^\\s*(?:</[a-z][\\w-]*\\s*>|<[a-z][\\w-]*(\\s+[a-z:_][\\w\\-.]*(?:\\s*=\\s*(?:[^\\s\"'="
                                 "<>`]+|'[^']*'|\"[^\"]*\"))?)*\\s*>)\\s*\\z"),
                  empty, ci, true, kind::HTMLBlock),
        };
    }();
    return styles;
}

// depth counts the open contexts that the line has matched, so a smaller number than the stack
// size means that at least one container did not go on.
bool continuesAll(const BlockContext &cx, const Line &line) { return line.depth >= int(cx.stack.size()); }

// Room for `more` contexts within the nesting bound.
bool roomFor(const BlockContext &cx, int more) { return int(cx.stack.size()) + more <= kMaxNesting; }

// Finds the column where an item's content starts; p is the offset just after the mark. "-   x"
// gives c1 = 1 and c2 = 4, so the content starts at 4. With six spaces c2 is 7, which reaches c1 +
// 5, and the result is 2: the other spaces stay in the content and can make it indented code. A
// mark with nothing after it also gets c1 + 1.
int listIndent(const Line &line, int p) {
    const int c1 = line.countIndent(p, line.pos, line.indent);
    const int after = line.skipSpace(p);
    const int c2 = line.countIndent(after, p, c1);
    return c2 >= c1 + 5 || after == int(line.text.size()) ? c1 + 1 : c2;
}

// Extends the last range when the new one touches it, so 0-5, 5-6 and 6-10 become one CodeText
// 0-10. A quote mark pushed in between starts a new range.
void addCodeText(std::vector<Element> &marks, int from, int to) {
    if (!marks.empty() && marks.back().type == kind::CodeText && marks.back().to == from) {
        marks.back().to = to;
        return;
    }
    marks.push_back(Element{kind::CodeText, from, to, {}});
}

// Blank lines wait in pending until a later indented line shows that they lie inside the code. If
// none comes, they are left out of the node.
std::optional<bool> indentedCode(BlockContext &cx, Line &line) {
    const int base = line.baseIndent + 4;
    if (line.indent < base) return false;
    // The first four columns past the container's base are indentation, not code.
    const int from = cx.lineStart + line.findColumn(base);
    int to = cx.lineStart + int(line.text.size());
    std::vector<Element> marks, pending;
    addCodeText(marks, from, to);
    while (cx.nextLine() && continuesAll(cx, line)) {
        if (line.pos == int(line.text.size())) {
            // The range is the line break before this line, which counts as code only if the block
            // goes on.
            addCodeText(pending, cx.lineStart - 1, cx.lineStart);
            for (const Element &m : line.markers) pending.push_back(m);
        } else if (line.indent < base) {
            break;
        } else {
            // The waiting parts go in before this line's own, which keeps the positions ascending.
            // Only here does `to` move on, so it stays at the end of the last real code line.
            for (Element &m : pending) {
                if (m.type == kind::CodeText) addCodeText(marks, m.from, m.to);
                else marks.push_back(std::move(m));
            }
            pending.clear();
            addCodeText(marks, cx.lineStart - 1, cx.lineStart);
            for (const Element &m : line.markers) marks.push_back(m);
            to = cx.lineStart + int(line.text.size());
            const int codeStart = cx.lineStart + line.findColumn(line.baseIndent + 4);
            if (codeStart < to) addCodeText(marks, codeStart, to);
        }
    }
    // Quote marks of trailing blank lines lie past the end of the code node. They are handed back
    // through line.markers, ahead of the current line's own marks because they come earlier in the
    // text.
    std::vector<Element> kept;
    for (Element &m : pending)
        if (m.type != kind::CodeText) kept.push_back(std::move(m));
    if (!kept.empty()) {
        for (Element &m : line.markers) kept.push_back(std::move(m));
        line.markers = std::move(kept);
    }
    cx.addNode(md::treeOf(*cx.parser.types, kind::CodeBlock, marks, from, to), from);
    return true;
}

// Runs to a closing fence of the same character and at least the same length, or to the end of the
// container if there is none. For "```cpp" fenceEnd and len are 3 and the info text covers 3-6.
std::optional<bool> fencedCode(BlockContext &cx, Line &line) {
    const int fenceEnd = isFencedCode(line);
    if (fenceEnd < 0) return false;
    const int from = cx.lineStart + line.pos;
    const QChar ch = QChar(line.next);
    const int len = fenceEnd - line.pos;
    const int infoFrom = line.skipSpace(fenceEnd);
    const int infoTo = md::skipSpaceBack(line.text, int(line.text.size()), infoFrom);
    std::vector<Element> marks{Element{kind::CodeMark, from, from + len, {}}};
    if (infoFrom < infoTo) marks.push_back(Element{kind::CodeInfo, cx.lineStart + infoFrom, cx.lineStart + infoTo, {}});
    // Together with `first` this decides which line breaks are code: the one after the opening
    // fence is not, those between content lines are.
    bool codeAdded = false;
    for (bool first = true; cx.nextLine() && continuesAll(cx, line); first = false) {
        int i = line.pos;
        // Four or more columns of indentation rule out a closing fence: i then stays at line.pos,
        // and a run of 0 is shorter than any len, which is at least 3.
        if (line.indent - line.baseIndent < 4)
            while (i < int(line.text.size()) && line.text.at(i) == ch) ++i;
        if (i - line.pos >= len && line.skipSpace(i) == int(line.text.size())) {
            for (const Element &m : line.markers) marks.push_back(m);
            // Reached with exactly one empty line between the fences. Its line break becomes the
            // code text, as nothing else was added for it.
            if (!codeAdded && !first) addCodeText(marks, cx.lineStart - 1, cx.lineStart);
            marks.push_back(Element{kind::CodeMark, cx.lineStart + line.pos, cx.lineStart + i, {}});
            // Moves past the closing fence first, so that prevLineEnd below is the end of that
            // fence.
            cx.nextLine();
            break;
        }
        // The line break comes before this line's quote marks in the text, so it has to be added
        // before them.
        if (!first) {
            addCodeText(marks, cx.lineStart - 1, cx.lineStart);
            codeAdded = true;
        }
        for (const Element &m : line.markers) marks.push_back(m);
        // Starts at the container's base and not at the first text, so indentation inside the
        // fence is kept as code.
        const int textStart = cx.lineStart + line.basePos, textEnd = cx.lineStart + int(line.text.size());
        if (textStart < textEnd) {
            addCodeText(marks, textStart, textEnd);
            codeAdded = true;
        }
    }
    cx.addNode(md::treeOf(*cx.parser.types, kind::FencedCode, marks, from, cx.prevLineEnd()), from);
    return true;
}

// At the nesting bound the mark is refused and the line is left to be read as something else.
// Otherwise the same line goes on behind the mark: in "> - a" the list starter then sees "- a".
std::optional<bool> blockquote(BlockContext &cx, Line &line) {
    const int size = isBlockquote(line);
    if (size < 0 || !roomFor(cx, 1)) return false;
    cx.startContext(kind::Blockquote, line.pos);
    // The mark is one character, though size may be 2: the space after it is skipped but belongs
    // to no mark.
    cx.addNode(kind::QuoteMark, cx.lineStart + line.pos, cx.lineStart + line.pos + 1);
    line.moveBase(line.pos + size);
    return std::nullopt;
}

std::optional<bool> horizontalRule(BlockContext &cx, Line &line) {
    if (isHorizontalRule(line, cx, false) < 0) return false;
    // Must be read before nextLine, which replaces both the line start and the position.
    const int from = cx.lineStart + line.pos;
    cx.nextLine();
    cx.addNode(kind::HorizontalRule, from);
    return true;
}

// A new list needs room for two contexts, the list and its first item; a further item needs one.
// Both are checked before anything is opened, so no list is left without an item.
std::optional<bool> listItem(BlockContext &cx, Line &line, int listType, int size) {
    const bool newList = cx.block().type != listType;
    if (!roomFor(cx, newList ? 2 : 1)) return false;
    // The list remembers the last character of its mark, "." for "12." and "-" for a bullet.
    // skipForList compares later marks with it.
    if (newList) cx.startContext(listType, line.basePos, line.text.at(line.pos + size - 1).unicode());
    const int newBase = listIndent(line, line.pos + size);
    // The item stores its content column relative to the current base. "1. a" at base 0 gives 3,
    // so later lines need three columns of indentation to stay in the item.
    cx.startContext(kind::ListItem, line.basePos, newBase - line.baseIndent);
    cx.addNode(kind::ListMark, cx.lineStart + line.pos, cx.lineStart + line.pos + size);
    line.moveBaseColumn(newBase);
    return std::nullopt;
}

std::optional<bool> bulletList(BlockContext &cx, Line &line) {
    // With breaking false even an empty item is accepted, because no paragraph is being
    // interrupted here.
    const int size = isBulletList(line, cx, false);
    if (size < 0) return false;
    return listItem(cx, line, kind::BulletList, size);
}

std::optional<bool> orderedList(BlockContext &cx, Line &line) {
    const int size = isOrderedList(line, cx, false);
    if (size < 0) return false;
    return listItem(cx, line, kind::OrderedList, size);
}

// Handles an optional closing run of "#". In "## Hi ##" `after` walks back from 8 to 6, finds a
// space before it, and 6-8 becomes a second mark. In "# C#" the character before the run is "C",
// so `after` returns to the line's end and the "#" stays text.
std::optional<bool> atxHeading(BlockContext &cx, Line &line) {
    const int level = isAtxHeading(line);
    if (level < 0) return false;
    const int off = line.pos, from = cx.lineStart + off, len = int(line.text.size());
    const int endOfSpace = md::skipSpaceBack(line.text, len, off);
    int after = endOfSpace;
    while (after > off && line.text.at(after - 1) == u'#') --after;
    // There is no closing run if no "#" was found, if the walk went back to the opening mark, or
    // if the run is not set off by a space.
    if (after == endOfSpace || after == off || !isSpace(line.text.at(after - 1).unicode())) after = len;
    std::vector<Element> buf{Element{kind::HeaderMark, from, from + level, {}}};
    for (Element &e : cx.parser.parseInline(md::slice(line.text, off + level + 1, after), from + level + 1))
        buf.push_back(std::move(e));
    if (after < len) buf.push_back(Element{kind::HeaderMark, cx.lineStart + after, cx.lineStart + endOfSpace, {}});
    // Relies on the six heading kinds being consecutive numbers. The node is built before nextLine
    // because its text and positions come from the current line.
    TreeRef node = md::treeOf(*cx.parser.types, kind::ATXHeading1 + level - 1, buf, from, cx.lineStart + len);
    cx.nextLine();
    cx.addNode(std::move(node), from);
    return true;
}

std::optional<bool> htmlBlock(BlockContext &cx, Line &line) {
    const int kindIndex = isHTMLBlock(line, false);
    if (kindIndex < 0) return false;
    const HtmlStyle &style = htmlStyles()[size_t(kindIndex)];
    const int from = cx.lineStart + line.pos;
    std::vector<Element> marks;
    // Tells whether the line on which the loop stops belongs to the block: yes for a line with
    // closing text, no for the blank line of the emptyEnd forms or for a line outside the
    // container.
    bool trailing = !style.emptyEnd;
    // The opening line is tested first, so a comment such as "<!-- a -->" is closed on its own
    // line.
    while (!style.end.match(line.text).hasMatch()) {
        if (!cx.nextLine()) break;
        if (!continuesAll(cx, line)) {
            trailing = false;
            break;
        }
        for (const Element &m : line.markers) marks.push_back(m);
    }
    if (trailing) cx.nextLine();
    cx.addNode(md::treeOf(*cx.parser.types, style.node, marks, from, cx.prevLineEnd()), from);
    return true;
}

// ---- leaf parsers

class LinkReferenceParser : public LeafBlockParser {
public:
    // The leaf's first line is read at once; later lines come through nextLine.
    explicit LinkReferenceParser(const LeafBlock &leaf) : _start(leaf.start) { advance(leaf.content); }

    bool nextLine(BlockContext &cx, Line &line, LeafBlock &leaf) override {
        if (_stage == -1) return false;
        // The line is tried on the leaf's own text and cut off again: no copy per line.
        const qsizetype kept = leaf.content.size();
        leaf.content += u'\n';
        leaf.content += line.scrub();
        const int end = advance(leaf.content);
        const int total = int(leaf.content.size());
        leaf.content.truncate(kept);
        // An end before the total means that the definition was complete without the new line.
        // That line is not consumed here and is parsed on its own. An end at the total would still
        // leave room for more.
        if (end > -1 && end < total) return complete(cx, leaf, end);
        return false;
    }

    // Called when no more lines come. A definition holds if its URL or its title was the last
    // thing read; in "[a]: /u" followed by an unclosed quote, text remains after _pos and the leaf
    // stays a paragraph.
    bool finish(BlockContext &cx, LeafBlock &leaf) override {
        if ((_stage == 2 || _stage == 3) && md::skipSpace(leaf.content, _pos) == int(leaf.content.size()))
            return complete(cx, leaf, int(leaf.content.size()));
        return false;
    }

private:
    // len counts from the start of the leaf's content, while the element needs document positions.
    bool complete(BlockContext &cx, LeafBlock &leaf, int len) {
        cx.addLeafElement(leaf, Element{kind::LinkReference, _start, _start + len, _elts});
        return true;
    }

    // Without an element only an outright failure ends the attempt. An unfinished part keeps its
    // stage, so the next line can complete it.
    bool nextStage(const md::Parsed &p) {
        if (p.element) {
            _pos = p.element->to - _start;
            _elts.push_back(*p.element);
            ++_stage;
            return true;
        }
        if (p.failed) _stage = -1;
        return false;
    }

    // Returns the length of a finished definition, or -1 while it is undecided or already ruled
    // out; _stage tells the two apart. In "[a]: /u" the label takes 0-3, the colon moves _pos to 4
    // and the URL takes 5-7.
    int advance(const QString &content) {
        for (;;) {
            switch (_stage) {
            case 0:
                if (!nextStage(md::parseLinkLabel(content, _pos, _start, true))) {
                    // A label still open after the scan limit never closes: stop trying.
                    if (int(content.size()) >= _pos + 1000) _stage = -1;
                    return -1;
                }
                // The colon has to follow the label directly, otherwise this is ordinary text in
                // brackets.
                if (_pos >= int(content.size()) || content.at(_pos) != u':') {
                    _stage = -1;
                    return -1;
                }
                _elts.push_back(Element{kind::LinkMark, _pos + _start, _pos + _start + 1, {}});
                ++_pos;
                break;
            case 1:
                if (!nextStage(md::parseURL(content, md::skipSpace(content, _pos), _start))) return -1;
                break;
            case 2: {
                const int skip = md::skipSpace(content, _pos);
                int end = 0;
                // A title must be separated from the URL by space.
                if (skip > _pos) {
                    md::Parsed title = scanTitle(content, skip);
                    if (title.element) {
                        const int titleEnd = md::lineEnd(content, title.element->to - _start);
                        // A title followed by other text on its line is dropped, and the
                        // definition may still end right after the URL.
                        if (titleEnd > 0) {
                            nextStage(title);
                            end = titleEnd;
                        }
                    }
                }
                if (!end) end = md::lineEnd(content, _pos);
                // When the definition reaches the end of the text so far the answer is withheld,
                // since the next line may hold the title.
                return end > 0 && end < int(content.size()) ? end : -1;
            }
            case 3: return md::lineEnd(content, _pos);
            default: return -1;
            }
        }
    }

    // The title scan resumes where the last line left it: the leaf's text only
    // grows, so a long unclosed title is read once, not once per line.
    md::Parsed scanTitle(const QString &content, int skip) {
        const int open = content.at(skip).unicode();
        if (open != '"' && open != '\'' && open != '(') return {std::nullopt, true};
        // A new opening position makes the saved scan state useless, so it starts afresh behind
        // the opening character.
        if (_titleFrom != skip) {
            _titleFrom = skip;
            _titleScan = skip + 1;
            _titleEscaped = false;
        }
        const int close = open == '(' ? ')' : open;
        for (const int n = int(content.size()); _titleScan < n; ++_titleScan) {
            const int ch = content.at(_titleScan).unicode();
            // An escaped character can neither close the title nor start another escape.
            if (_titleEscaped) _titleEscaped = false;
            else if (ch == close) return {Element{kind::LinkTitle, skip + _start, _titleScan + 1 + _start, {}}, false};
            else if (ch == '\\') _titleEscaped = true;
        }
        // Neither an element nor a failure: the title is still open and may close on a later line.
        return {};
    }

    // Offset of the opening character that the saved scan belongs to, or -1 before the first scan.
    int _titleFrom = -1;
    int _titleScan = 0;
    bool _titleEscaped = false;
    // 0 reads the label and colon, 1 the URL, 2 an optional title, 3 waits for the end after a
    // title, and -1 means that this is no definition.
    int _stage = 0;
    std::vector<Element> _elts;
    // Counts from the start of the leaf's content, unlike the elements in _elts, which hold
    // document positions.
    int _pos = 0;
    int _start;
};

class SetextHeadingParser : public LeafBlockParser {
public:
    bool nextLine(BlockContext &cx, Line &line, LeafBlock &leaf) override {
        // The underline must lie in the same containers as the text. After "> a" a bare "---"
        // leaves the quote and makes no heading.
        const int underline = continuesAll(cx, line) ? isSetextUnderline(line) : -1;
        if (underline < 0) return false;
        // The character and the mark are saved before nextLine overwrites the line.
        const int next = line.next;
        Element mark{kind::HeaderMark, cx.lineStart + line.pos, cx.lineStart + underline, {}};
        cx.nextLine();
        auto children = cx.parser.parseInline(leaf.content, leaf.start);
        children.push_back(std::move(mark));
        cx.addLeafElement(leaf, Element{next == '=' ? kind::SetextHeading1 : kind::SetextHeading2, leaf.start,
                                        cx.prevLineEnd(), std::move(children)});
        return true;
    }
    // Without an underline there is no heading, so the text is left to others.
    bool finish(BlockContext &, LeafBlock &) override { return false; }
};

// Only text that starts with "[" can be a definition; for other leaves nullptr says that there is
// nothing to watch.
std::unique_ptr<LeafBlockParser> linkReferenceLeaf(BlockContext &, LeafBlock &leaf) {
    if (leaf.content.isEmpty() || leaf.content.at(0) != u'[') return nullptr;
    return std::make_unique<LinkReferenceParser>(leaf);
}

std::unique_ptr<LeafBlockParser> setextHeadingLeaf(BlockContext &, LeafBlock &) {
    return std::make_unique<SetextHeadingParser>();
}

using LeafFactory = std::unique_ptr<LeafBlockParser> (*)(BlockContext &, LeafBlock &);

// ---- context continuation

bool skipDocument(CompositeBlock &, BlockContext &, Line &) { return true; }

// The quote goes on only while each line brings its own ">". The mark is kept in line.markers and
// not added as a node, so that a code or HTML block being read can place it among its own parts.
bool skipBlockquote(CompositeBlock &bl, BlockContext &cx, Line &line) {
    if (line.next != '>') return false;
    line.markers.push_back(Element{kind::QuoteMark, cx.lineStart + line.pos, cx.lineStart + line.pos + 1, {}});
    line.moveBase(line.pos + (isSpace(line.at(line.pos + 1)) ? 2 : 1));
    bl.end = cx.lineStart + int(line.text.size());
    return true;
}

// bl.value is the width set by listItem. A less indented line ends the item unless it is blank,
// because blank lines may stand between an item's paragraphs.
bool skipListItem(CompositeBlock &bl, BlockContext &, Line &line) {
    if (line.indent < line.baseIndent + bl.value && line.next > -1) return false;
    line.moveBaseColumn(line.baseIndent + bl.value);
    return true;
}

// Keeps the list open for blank lines, for lines that belong to the open item, and for a further
// mark of the same kind. In the last case the item itself ends, and listItem then adds only a new
// item.
bool skipForList(CompositeBlock &bl, BlockContext &cx, Line &line) {
    if (line.pos == int(line.text.size())) return true;
    // The list is stack[depth]; an open item one level deeper takes indented lines.
    if (size_t(line.depth + 1) < cx.stack.size() &&
        line.indent >= cx.stack[size_t(line.depth + 1)].value + line.baseIndent)
        return true;
    if (line.indent >= line.baseIndent + 4) return false;
    const int size = bl.type == kind::OrderedList ? isOrderedList(line, cx, false) : isBulletList(line, cx, false);
    if (size < 0) return false;
    // "* * *" passes as a bullet too, but it is a rule and ends the list.
    if (bl.type == kind::BulletList && isHorizontalRule(line, cx, false) >= 0) return false;
    // "2)" after "1." has a different last character and so begins another list.
    return line.text.at(line.pos + size - 1).unicode() == bl.value;
}

// Uses the stricter breaking form of the tests, since a paragraph is open. Setext underlines are
// missing on purpose of order: they are the leaf parser's concern, and isHorizontalRule gives way
// to them.
bool defaultEndLeaf(BlockContext &cx, Line &line, LeafBlock &) {
    return isAtxHeading(line) >= 0 || isFencedCode(line) >= 0 || isBlockquote(line) >= 0 ||
           isBulletList(line, cx, true) >= 0 || isOrderedList(line, cx, true) >= 0 ||
           isHorizontalRule(line, cx, true) >= 0 || isHTMLBlock(line, true) >= 0;
}

} // namespace

// target yields a pointer only if the stored callable is exactly a LeafFactory, which is why
// installDefaults stores it in that form. A lambda or an empty entry gives false.
bool isSetextHeadingLeaf(const LeafStart &factory) {
    const LeafFactory *f = factory.target<LeafFactory>();
    return f && *f == &setextHeadingLeaf;
}

// Returns the number of characters to skip, the mark and at most one space.
int isBlockquote(const Line &line) {
    if (line.next != '>') return -1;
    return line.at(line.pos + 1) == ' ' ? 2 : 1;
}

// Returns the level, 1 to 6. A space or the end of the line must follow the run, so "#" alone is a
// heading while "#x" and seven marks are not.
int isAtxHeading(const Line &line) {
    if (line.next != '#') return -1;
    int pos = line.pos + 1;
    while (line.at(pos) == '#') ++pos;
    if (pos < int(line.text.size()) && line.at(pos) != ' ') return -1;
    const int size = pos - line.pos;
    return size > 6 ? -1 : size;
}

// Returns the offset just after the fence and not its length; callers subtract line.pos. A
// backtick later in the line rules out a backtick fence, which leaves "```a```" to be read as
// inline code.
int isFencedCode(const Line &line) {
    if (line.next != '`' && line.next != '~') return -1;
    int pos = line.pos + 1;
    while (line.at(pos) == line.next) ++pos;
    if (pos < line.pos + 3) return -1;
    if (line.next == '`')
        for (int i = pos; i < int(line.text.size()); ++i)
            if (line.text.at(i) == u'`') return -1;
    return pos;
}

// Returns the end of the run without trailing space, so "--- " gives 3. One character is enough,
// but anything except space after the run makes it plain text.
int isSetextUnderline(const Line &line) {
    if ((line.next != '-' && line.next != '=') || line.indent >= line.baseIndent + 4) return -1;
    int pos = line.pos + 1;
    while (line.at(pos) == line.next) ++pos;
    const int end = pos;
    while (pos < int(line.text.size()) && isSpace(line.at(pos))) ++pos;
    return pos == int(line.text.size()) ? end : -1;
}

// A hit returns 1 as a mere flag, not a size. Spaces may stand between the marks, so "- - -"
// counts three.
int isHorizontalRule(const Line &line, const BlockContext &cx, bool breaking) {
    if (line.next != '_' && line.next != '-' && line.next != '*') return -1;
    int count = 1;
    for (int pos = line.pos + 1; pos < int(line.text.size()); ++pos) {
        const int ch = line.at(pos);
        if (ch == line.next) ++count;
        else if (!isSpace(ch)) return -1;
    }
    // Under a paragraph in the same containers "---" could be a rule or a heading underline. The
    // heading wins if the parser has that leaf parser; "***" and "___" have no such second
    // meaning.
    if (breaking && line.next == '-' && isSetextUnderline(line) > -1 && line.depth == int(cx.stack.size()) &&
        cx.parser.hasSetextHeadings())
        return -1;
    return count < 3 ? -1 : 1;
}

// Looks at the whole stack, so a list further out counts as well.
bool inList(const BlockContext &cx, int type) {
    for (const CompositeBlock &b : cx.stack)
        if (b.type == type) return true;
    return false;
}

int isBulletList(const Line &line, const BlockContext &cx, bool breaking) {
    const int n = line.next;
    if (n != '-' && n != '+' && n != '*') return -1;
    if (line.pos != int(line.text.size()) - 1 && !isSpace(line.at(line.pos + 1))) return -1;
    // An empty bullet may not interrupt a paragraph unless a bullet list is already open.
    if (breaking && !inList(cx, kind::BulletList) && line.skipSpace(line.pos + 2) >= int(line.text.size())) return -1;
    return 1;
}

// Returns the length of the mark with its delimiter, so "12." gives 3. More than nine digits are
// refused.
int isOrderedList(const Line &line, const BlockContext &cx, bool breaking) {
    const int len = int(line.text.size());
    int pos = line.pos, next = line.next;
    for (;;) {
        if (next >= '0' && next <= '9') ++pos;
        else break;
        // Digits up to the end of the line have no delimiter.
        if (pos == len) return -1;
        next = line.at(pos);
    }
    if (pos == line.pos || pos > line.pos + 9 || (next != '.' && next != ')') ||
        (pos < len - 1 && !isSpace(line.at(pos + 1))))
        return -1;
    // Outside an ordered list only a non-empty item numbered exactly 1 may interrupt a paragraph,
    // so a wrapped line starting with "1986. " stays text.
    if (breaking && !inList(cx, kind::OrderedList) &&
        (line.skipSpace(pos + 1) == len || pos > line.pos + 1 || line.next != '1'))
        return -1;
    return pos + 1 - line.pos;
}

int isHTMLBlock(const Line &line, bool breaking) {
    if (line.next != '<') return -1;
    const QStringView rest = QStringView(line.text).mid(line.pos);
    const auto &styles = htmlStyles();
    // The seventh form, any single complete tag on its line, may not interrupt a paragraph.
    const size_t kinds = breaking ? 6 : 7;
    for (size_t i = 0; i < kinds; ++i)
        if (styles[i].start.match(rest).hasMatch()) return int(i);
    return -1;
}

// Names, block starters and leaf starters are parallel lists: one index means the same entry in
// each, and configure relies on that. HorizontalRule stands ahead of BulletList because "* * *"
// passes both tests.
void installDefaults(MarkdownParser &p) {
    p.blockStarterNames = {"LinkReference", "IndentedCode", "FencedCode", "Blockquote", "HorizontalRule",
                           "BulletList", "OrderedList", "ATXHeading", "HTMLBlock", "SetextHeading"};
    p.blockStarters = {nullptr, indentedCode, fencedCode, blockquote, horizontalRule,
                       bulletList, orderedList, atxHeading, htmlBlock, nullptr};
    // Ten slots to match the ten names. Slots 0 and 9 are the two entries without a block starter.
    p.leafStarters = std::vector<LeafStart>(10);
    p.leafStarters[0] = LeafFactory(&linkReferenceLeaf);
    p.leafStarters[9] = LeafFactory(&setextHeadingLeaf);
    p.leafEnders = {defaultEndLeaf};
    p.contextSkippers = std::make_shared<const QHash<int, ContextSkip>>(QHash<int, ContextSkip>{
        {kind::Document, skipDocument},
        {kind::Blockquote, skipBlockquote},
        {kind::ListItem, skipListItem},
        {kind::BulletList, skipForList},
        {kind::OrderedList, skipForList},
    });
    installInlineDefaults(p);
}

} // namespace stelvane::notes::syntax::blocks
