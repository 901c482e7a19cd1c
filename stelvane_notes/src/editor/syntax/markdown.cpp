/*
 * Turns markdown text into a syntax tree, line by line. A stack of open containers starts with the
 * document; each new line is first matched against that stack, then closes containers, opens new
 * ones or feeds a leaf such as a paragraph. Finished nodes are added to the innermost open
 * container, with positions relative to its start, while elements and markers keep absolute
 * positions until they become trees. One call to advance handles one step and returns null until
 * the whole tree is ready. The link helpers work on plain text and add an offset to reach document
 * positions.
 */
#include "stelvane_notes/src/editor/syntax/markdown.h"

#include "stelvane_notes/src/editor/state/errors.h"
#include "stelvane_notes/src/editor/syntax/markdown_blocks.h"
#include "stelvane_notes/src/editor/syntax/markdown_reuse.h"

namespace stelvane::notes::syntax {

// ---- shared helpers

namespace md {

// Elements carry absolute positions and trees relative ones, so the parent's start is subtracted
// here at each level of the recursion.
TreeRef treeOf(const std::vector<const NodeType *> &types, int type, const std::vector<Element> &elements, int from,
               int to) {
    std::vector<TreeRef> children;
    std::vector<int> positions;
    children.reserve(elements.size());
    positions.reserve(elements.size());
    for (const Element &e : elements) {
        children.push_back(e.toTree(types));
        positions.push_back(e.from - from);
    }
    return std::make_shared<Tree>(types[size_t(type)], std::move(children), std::move(positions), to - from);
}

std::vector<Element> injectMarks(std::vector<Element> elements, const std::vector<Element> &marks) {
    if (marks.empty()) return elements;
    // This also ends the recursion: a mark inside an element without children becomes its only
    // child.
    if (elements.empty()) return marks;
    // A merge: both lists are in document order, so this stays linear.
    std::vector<Element> out;
    out.reserve(elements.size() + marks.size());
    size_t i = 0;
    for (const Element &mark : marks) {
        while (i < elements.size() && elements[i].to < mark.to) out.push_back(std::move(elements[i++]));
        // The element ends at or after the mark here. If it also starts earlier, it encloses the
        // mark, which goes down into its children: 4..5 goes inside 0..10, but is placed in front
        // of 6..8.
        if (i < elements.size() && elements[i].from < mark.from)
            elements[i].children = injectMarks(std::move(elements[i].children), {mark});
        else
            out.push_back(mark);
    }
    for (; i < elements.size(); ++i) out.push_back(std::move(elements[i]));
    return out;
}

// Negative positions count from the end, and the rest are clamped to the text. For "abcde", from
// -3 to -1 becomes 2 to 4 and gives "cd".
QString slice(const QString &text, int from, int to) {
    const int n = int(text.size());
    if (from < 0) from = std::max(0, n + from);
    if (to < 0) to = std::max(0, n + to);
    from = std::min(from, n);
    to = std::min(to, n);
    return from < to ? text.mid(from, to - from) : QString();
}

int skipSpace(const QString &text, int from) {
    const int n = int(text.size());
    while (from < n && isSpace(text.at(from).unicode())) ++from;
    return from;
}

int skipSpaceBack(const QString &text, int i, int to) {
    while (i > to && isSpace(text.at(i - 1).unicode())) --i;
    return i;
}

// Expects the opening bracket at start and looks at no more than 1000 characters, that bracket
// included. Running out of text or reaching the limit gives the null result, not a failure. With
// requireNonSpace, a label of nothing but whitespace fails; the first other character clears the
// flag.
Parsed parseLinkLabel(const QString &text, int start, int offset, bool requireNonSpace) {
    const int end = std::min(int(text.size()), start + 1000);
    bool escaped = false;
    for (int pos = start + 1; pos < end; ++pos) {
        const int ch = text.at(pos).unicode();
        if (escaped) {
            escaped = false;
        } else if (ch == ']') {
            if (requireNonSpace) return {std::nullopt, true};
            return {Element{kind::LinkLabel, start + offset, pos + 1 + offset, {}}, false};
        } else {
            if (requireNonSpace && !isSpace(ch)) requireNonSpace = false;
            if (ch == '[') return {std::nullopt, true};
            if (ch == '\\') escaped = true;
        }
    }
    return {};
}

Parsed parseURL(const QString &text, int start, int offset) {
    const int n = int(text.size());
    if (start < n && text.at(start) == u'<') {
        for (int pos = start + 1; pos < n; ++pos) {
            const QChar ch = text.at(pos);
            if (ch == u'>') return {Element{kind::URL, start + offset, pos + 1 + offset, {}}, false};
            if (ch == u'<' || ch == u'\n') return {std::nullopt, true};
        }
        return {};
    }
    // A bare destination ends at whitespace or at a closing parenthesis that has no partner inside
    // it. In "a(b)c)" the depth goes to 1 and back to 0, so the last parenthesis stops the scan
    // and the URL is "a(b)c".
    int depth = 0, pos = start;
    for (bool escaped = false; pos < n; ++pos) {
        const int ch = text.at(pos).unicode();
        if (isSpace(ch)) break;
        if (escaped) escaped = false;
        else if (ch == '(') ++depth;
        else if (ch == ')') {
            if (!depth) break;
            --depth;
        } else if (ch == '\\') escaped = true;
    }
    if (pos > start) return {Element{kind::URL, start + offset, pos + offset, {}}, false};
    // Nothing was consumed. At the end of the text that is the null result; in front of a space or
    // a stray parenthesis it is a failure.
    return {std::nullopt, pos != n};
}

// The element includes both quotes or parentheses. Without an opening one this fails, while a
// title still open at the end of the text gives the null result.
Parsed parseLinkTitle(const QString &text, int start, int offset) {
    const int n = int(text.size());
    const int open = start < n ? text.at(start).unicode() : -1;
    if (open != '"' && open != '\'' && open != '(') return {std::nullopt, true};
    const int close = open == '(' ? ')' : open;
    bool escaped = false;
    for (int pos = start + 1; pos < n; ++pos) {
        const int ch = text.at(pos).unicode();
        if (escaped) escaped = false;
        else if (ch == close) return {Element{kind::LinkTitle, start + offset, pos + 1 + offset, {}}, false};
        else if (ch == '\\') escaped = true;
    }
    return {};
}

// Gives the position of the newline, or the end of the text, if only blanks come before it, and -1
// otherwise. For "ab  \n" from 2 the result is 4.
int lineEnd(const QString &text, int start) {
    const int n = int(text.size());
    for (; start < n; ++start) {
        const QChar ch = text.at(start);
        if (ch == u'\n') break;
        if (ch != u' ' && ch != u'\t' && ch != u'\r') return -1;
    }
    return start;
}

std::vector<const NodeType *> defaultNodeTypes() {
    static const std::vector<const NodeType *> types = [] {
        // A name's index is its node id, so this order has to match the enum in namespace kind.
        const char *names[] = {"", "Document", "CodeBlock", "FencedCode", "Blockquote", "HorizontalRule",
                               "BulletList", "OrderedList", "ListItem", "ATXHeading1", "ATXHeading2",
                               "ATXHeading3", "ATXHeading4", "ATXHeading5", "ATXHeading6", "SetextHeading1",
                               "SetextHeading2", "HTMLBlock", "LinkReference", "Paragraph", "CommentBlock",
                               "ProcessingInstructionBlock", "Escape", "Entity", "HardBreak", "Emphasis",
                               "StrongEmphasis", "Link", "Image", "InlineCode", "HTMLTag", "Comment",
                               "ProcessingInstruction", "Autolink", "HeaderMark", "QuoteMark", "ListMark",
                               "LinkMark", "EmphasisMark", "CodeMark", "CodeText", "CodeInfo", "LinkTitle",
                               "LinkLabel", "URL"};
        std::vector<const NodeType *> out;
        for (int id = 0; id < int(std::size(names)); ++id) {
            QStringList groups;
            // Ids 1 to 21 run from Document to ProcessingInstructionBlock and are the block types.
            // The five picked out below can contain other blocks.
            if (id >= 1 && id <= 21) {
                const bool context = id == 1 || id == 4 || id == 6 || id == 7 || id == 8;
                groups = {QStringLiteral("Block"), context ? QStringLiteral("BlockContext") : QStringLiteral("LeafBlock")};
            }
            out.push_back(NodeType::make(id, QString::fromLatin1(names[id]), groups));
        }
        return out;
    }();
    return types;
}

} // namespace md

TreeRef Element::toTree(const std::vector<const NodeType *> &types) const {
    return md::treeOf(types, type, children, from, to);
}

// ---- the line

void Line::reset(QString t) {
    text = std::move(t);
    indent = pos = basePos = baseIndent = 0;
    forwardInner();
    // The document itself is always matched, so counting starts at 1.
    depth = 1;
    markers.clear();
}

void Line::forward() {
    if (basePos > pos) forwardInner();
}

// Moves pos from the base to the next character that isn't whitespace. The indent is counted on
// from the old pos, which keeps tab stops relative to the start of the line.
void Line::forwardInner() {
    const int newPos = skipSpace(basePos);
    indent = countIndent(newPos, pos, indent);
    pos = newPos;
    next = at(pos);
}

int Line::skipSpace(int from) const { return md::skipSpace(text, from); }

// A tab advances to the next multiple of 4: from column 2 it adds 2, from column 4 it adds 4.
int Line::countIndent(int to, int from, int ind) const {
    for (int i = from; i < to; ++i) ind += text.at(i) == u'\t' ? 4 - ind % 4 : 1;
    return ind;
}

// A tab can overshoot the goal. For a line starting with a tab and a goal of 2, the result is 1,
// just after the tab, though that is column 4.
int Line::findColumn(int goal) const {
    int i = 0;
    const int n = int(text.size());
    for (int ind = 0; i < n && ind < goal; ++i) ind += text.at(i) == u'\t' ? 4 - ind % 4 : 1;
    return i;
}

// Counts on from pos and indent, so it expects a target at or after pos.
void Line::moveBase(int to) {
    basePos = to;
    baseIndent = countIndent(to, pos, indent);
}

void Line::moveBaseColumn(int column) {
    baseIndent = column;
    basePos = findColumn(column);
}

// Replaces what lies before the base, such as quote markers, with the same number of spaces. With
// the base at 2, "> ab" becomes "  ab", so an index into a leaf's content still maps directly to a
// document position.
QString Line::scrub() const {
    if (!baseIndent) return text;
    return QString(basePos, u' ') + text.mid(basePos);
}

// ---- composite blocks

CompositeBlock CompositeBlock::create(int type, int value, int from, int parentHash, int end) {
    // The hash depends on the whole chain of containers: the document gets 1, and a block quote in
    // it 1 * 257 + 4 = 261. Unsigned arithmetic lets deep chains wrap without signed overflow.
    const uint32_t h = uint32_t(parentHash) * 257u + uint32_t(type) + uint32_t(value) * 16u;
    CompositeBlock b;
    b.type = type;
    b.value = value;
    b.from = from;
    b.end = end;
    b.hash = int32_t(h);
    return b;
}

// The position is relative to this block's start. Callers should move the tree in, because a
// reference they keep makes it count as shared and forces a copy when the hash differs.
void CompositeBlock::addChild(TreeRef child, int pos) {
    if (child->hash() != hash) {
        // A tree nobody else holds yet is still being built: stamp it in place.
        if (child.use_count() == 1) const_cast<Tree &>(*child)._hash = hash;
        else child = child->withHash(hash);
    }
    children.push_back(std::move(child));
    positions.push_back(pos);
}

TreeRef CompositeBlock::toTree(const std::vector<const NodeType *> &types, int endAt) const {
    int e = endAt < 0 ? end : endAt;
    // A block always reaches at least to the end of its last child. Starting at 10, with a last
    // child at 5 of length 20, it extends to 35 or beyond.
    if (!children.empty()) e = std::max(e, positions.back() + children.back()->length() + from);
    return std::make_shared<Tree>(types[size_t(type)], children, positions, e - from);
}

// ---- the block context

BlockContext::BlockContext(const MarkdownParser &p, QString text, std::vector<TreeFragment> fragments)
    : parser(p), input(std::move(text)), textEnd(int(input.size())) {
    // The document has to be on the stack before the first line is read, since readLine walks the
    // stack and nodes need a container to go into.
    stack.push_back(CompositeBlock::create(kind::Document, 0, 0, 0, 0));
    if (!fragments.empty()) _fragments = std::make_unique<FragmentCursor>(std::move(fragments), input);
    readLine();
}

BlockContext::~BlockContext() = default;

TreeRef BlockContext::parseToEnd() {
    for (;;)
        if (TreeRef done = advance()) return done;
}

// Loads the line at lineStart without its newline and offers it to the open containers from the
// outside in. Each skipper may move past its own marker; the first that declines ends the walk.
// Afterwards line.depth is the number of containers that go on, and the others stay on the stack
// until advance closes them.
void BlockContext::readLine() {
    int end = lineStart >= textEnd ? lineStart : int(input.indexOf(u'\n', lineStart));
    if (end < 0) end = textEnd;
    line.reset(lineStart >= textEnd ? QString() : input.mid(lineStart, end - lineStart));
    lineEnd = lineStart + int(line.text.size());
    for (; line.depth < int(stack.size()); ++line.depth) {
        CompositeBlock &cx = stack[size_t(line.depth)];
        const ContextSkip skip = parser.contextSkippers->value(cx.type, nullptr);
        if (!skip)
            throw StateError(QStringLiteral("Unhandled block context ") + (*parser.types)[size_t(cx.type)]->name());
        const size_t markersBefore = line.markers.size();
        if (!skip(cx, *this, line)) {
            // A container that declines may still have recorded markers on this line, so its end
            // is moved to include them.
            if (line.markers.size() > markersBefore) cx.end = line.markers.back().to;
            line.forward();
            break;
        }
        line.forward();
    }
}

bool BlockContext::nextLine() {
    lineStart += int(line.text.size());
    if (lineEnd >= textEnd) {
        // There is no newline to step over at the end of the text. Setting atEnd makes prevLineEnd
        // return lineStart itself: for "ab\ncd" it is 2 after the first line and 5 at the end.
        lineStart = lineEnd;
        atEnd = true;
        readLine();
        return false;
    }
    ++lineStart;
    readLine();
    return true;
}

QString BlockContext::peekLine() const {
    if (lineEnd >= textEnd) return {};
    int end = int(input.indexOf(u'\n', lineEnd + 1));
    if (end < 0) end = textEnd;
    return input.mid(lineEnd + 1, end - lineEnd - 1);
}

// The start is relative to the current line. The end is provisional, set to the end of this line,
// and toTree extends it if children reach further.
void BlockContext::startContext(int type, int start, int value) {
    const int parentHash = block().hash;
    stack.push_back(
        CompositeBlock::create(type, value, lineStart + start, parentHash, lineStart + int(line.text.size())));
}

// The block is popped first so that block() is its parent when the tree is added. At least one
// container besides the document must be open.
void BlockContext::finishContext() {
    CompositeBlock done = std::move(stack.back());
    stack.pop_back();
    TreeRef tree = done.toTree(*parser.types);
    block().addChild(std::move(tree), done.from - block().from);
}

void BlockContext::addNode(int type, int from, int to) {
    // Without an end, the node runs to the end of the previous line, which suits a caller that has
    // already moved past the node's last line.
    if (to < 0) to = prevLineEnd();
    addNode(std::make_shared<Tree>((*parser.types)[size_t(type)], std::vector<TreeRef>{}, std::vector<int>{},
                                   to - from, block().hash),
            from);
}

void BlockContext::addNode(TreeRef tree, int from) { block().addChild(std::move(tree), from - block().from); }

void BlockContext::addLeafElement(LeafBlock &leaf, const Element &element) {
    addNode(md::treeOf(*parser.types, element.type, md::injectMarks(element.children, leaf.marks), element.from,
                       element.to),
            element.from);
}

Element BlockContext::elt(const QString &name, int from, int to, std::vector<Element> children) const {
    return Element{parser.getNodeType(name), from, to, std::move(children)};
}

const NodeType *BlockContext::parentType() const { return (*parser.types)[size_t(stack.back().type)]; }

// The first leaf parser that accepts adds the node itself. Otherwise the text becomes a paragraph,
// and the markers that scrub blanked out of the content are merged back in among the inline
// elements.
void BlockContext::finishLeaf(LeafBlock &leaf) {
    for (auto &p : leaf.parsers)
        if (p->finish(*this, leaf)) return;
    auto inline_ = md::injectMarks(parser.parseInline(leaf.content, leaf.start), leaf.marks);
    addNode(md::treeOf(*parser.types, kind::Paragraph, inline_, leaf.start, leaf.start + int(leaf.content.size())),
            leaf.start);
}

TreeRef BlockContext::finish() {
    while (stack.size() > 1) finishContext();
    // The last nextLine has set lineStart to the end of the text, so the document covers all of
    // it.
    return stack.front().toTree(*parser.types, lineStart);
}

TreeRef BlockContext::advance() {
    for (;;) {
        size_t markI = 0;
        for (;;) {
            // While containers are closing, markers that start before the end of the innermost one
            // are added to it; the rest wait for a parent. Once the stack matches the line, the
            // remaining markers go into the current block.
            const bool closing = line.depth < int(stack.size());
            while (markI < line.markers.size() && (!closing || line.markers[markI].from < block().end)) {
                const Element &m = line.markers[markI++];
                addNode(m.type, m.from, m.to);
            }
            if (!closing) break;
            finishContext();
        }
        if (line.pos < int(line.text.size())) break;
        if (!nextLine()) return finish();
    }

    // Reuse comes after closing, so that the stack is right for this line, and before the
    // starters, so that a reused block isn't parsed again.
    if (_fragments && reuseFragment(line.basePos)) return nullptr;

    for (bool again = true; again;) {
        again = false;
        for (const BlockStart start : parser.blockStarters) {
            if (!start) continue;
            const std::optional<bool> result = start(*this, line);
            if (!result) {
                // A new container was opened. The starters run again from the first on what
                // follows its marker, so one line can open several nested containers.
                line.forward();
                again = true;
                break;
            }
            if (*result) return nullptr;
        }
    }

    // An opened container can use up the whole line, which leaves no text to begin a leaf with.
    if (line.pos == int(line.text.size())) {
        if (!nextLine()) return finish();
        return nullptr;
    }

    LeafBlock leaf;
    leaf.start = lineStart + line.pos;
    leaf.content = line.text.mid(line.pos);
    for (const LeafStart &factory : parser.leafStarters) {
        // Calling an empty std::function would throw, so empty entries are skipped.
        if (!factory) continue;
        if (auto p = factory(*this, leaf)) leaf.parsers.push_back(std::move(p));
    }
    // A leaf goes on until a blank line, the end of the text, an ender or one of its own parsers
    // stops it. Containers that the new line didn't match don't end it here, because they are
    // closed only by the next advance.
    while (nextLine()) {
        if (line.pos == int(line.text.size())) break;
        // Text indented four or more columns past the base can't interrupt a leaf; it is taken as
        // a continuation.
        if (line.indent < line.baseIndent + 4) {
            for (const LeafEnd &end : parser.leafEnders) {
                if (end(*this, line, leaf)) {
                    // The line that ended the leaf stays current, and the next advance starts with
                    // it.
                    finishLeaf(leaf);
                    return nullptr;
                }
            }
        }
        // The parsers see the new line before it is added, so leaf.content still holds just the
        // earlier lines.
        for (auto &p : leaf.parsers)
            if (p->nextLine(*this, line, leaf)) return nullptr;
        leaf.content += u'\n';
        leaf.content += line.scrub();
        // The markers are kept apart because the content has only spaces in their place.
        for (const Element &m : line.markers) leaf.marks.push_back(m);
    }
    finishLeaf(leaf);
    return nullptr;
}

// ---- the parser

bool MarkdownParser::hasSetextHeadings() const {
    for (const LeafStart &f : leafStarters)
        if (blocks::isSetextHeadingLeaf(f)) return true;
    return false;
}

// Has to run after the type table is set or replaced. If a name occurs twice, the later id wins.
void MarkdownParser::buildTypeIds() {
    typeIds.clear();
    for (const NodeType *t : *types) typeIds.insert(t->name(), t->id());
}

int MarkdownParser::getNodeType(const QString &name) const {
    auto it = typeIds.constFind(name);
    if (it == typeIds.cend()) throw RangeError(QStringLiteral("Unknown node type '") + name + u'\'');
    return it.value();
}

// The context keeps a reference to this parser, which therefore has to outlive it.
std::unique_ptr<BlockContext> MarkdownParser::startParse(const QString &text, std::vector<TreeFragment> fragments) const {
    return std::make_unique<BlockContext>(*this, text, std::move(fragments));
}

TreeRef MarkdownParser::parse(const QString &text, std::vector<TreeFragment> fragments) const {
    return startParse(text, std::move(fragments))->parseToEnd();
}

ParserRef makeBaseParser() {
    auto p = std::make_shared<MarkdownParser>();
    p->types = std::make_shared<const std::vector<const NodeType *>>(md::defaultNodeTypes());
    blocks::installDefaults(*p);
    p->buildTypeIds();
    return p;
}

ParserRef MarkdownParser::base() {
    static const ParserRef parser = makeBaseParser();
    return parser;
}

} // namespace stelvane::notes::syntax
