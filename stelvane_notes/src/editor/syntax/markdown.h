#pragma once

#include "stelvane_notes/src/editor/syntax/tree.h"

#include <QHash>
#include <QString>

#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane::notes::syntax {

class MarkdownParser;
using ParserRef = std::shared_ptr<const MarkdownParser>;
class BlockContext;
class InlineContext;
class Line;
struct LeafBlock;
struct CompositeBlock;

// Contexts nest at most this deep, inline spans likewise; deeper markers stay text.
constexpr int kMaxNesting = 100;

// A flat node record with absolute positions.
struct Element {
    int type = 0;
    int from = 0;
    int to = 0;
    std::vector<Element> children;
    TreeRef toTree(const std::vector<const NodeType *> &types) const;
};

class LeafBlockParser {
public:
    virtual ~LeafBlockParser() = default;
    // True when it has taken over: it added its own node and the leaf is done.
    virtual bool nextLine(BlockContext &cx, Line &line, LeafBlock &leaf) = 0;
    // True when it added the leaf's node itself.
    virtual bool finish(BlockContext &cx, LeafBlock &leaf) = 0;
};

// false: does not apply; true: consumed lines and added its node; nullopt: opened a context.
using BlockStart = std::optional<bool> (*)(BlockContext &, Line &);
using LeafStart = std::function<std::unique_ptr<LeafBlockParser>(BlockContext &, LeafBlock &)>;
using LeafEnd = std::function<bool(BlockContext &, Line &, LeafBlock &)>;
using ContextSkip = bool (*)(CompositeBlock &, BlockContext &, Line &);
// The position after what it consumed, or -1.
using InlineParse = std::function<int(InlineContext &, int next, int pos)>;

struct NodeSpec {
    QString name;
    bool block = false;
};

struct BlockParserSpec {
    QString name;
    LeafStart leaf;
    LeafEnd endLeaf;
    QString before;
    QString after;
};

struct InlineParserSpec {
    QString name;
    InlineParse parse;
    QString after;
};

struct MarkdownConfig {
    std::vector<NodeSpec> nodes;
    std::vector<BlockParserSpec> blocks;
    std::vector<InlineParserSpec> inlines;
    QStringList remove;
};

// The current line of a block parse; one object reused for every line.
class Line {
public:
    QString text;
    int pos = 0;
    int next = -1;
    int indent = 0;
    int basePos = 0;
    int baseIndent = 0;
    int depth = 1;
    std::vector<Element> markers;

    void reset(QString text);
    void forward();
    void forwardInner();
    int skipSpace(int from) const;
    int countIndent(int to, int from = 0, int indent = 0) const;
    int findColumn(int goal) const;
    void moveBase(int to);
    void moveBaseColumn(int column);
    QString scrub() const;
    int at(int i) const { return i >= 0 && i < text.size() ? text.at(i).unicode() : -1; }
};

struct CompositeBlock {
    int type = 0;
    int value = 0;
    int from = 0;
    int end = 0;
    int hash = 0;
    std::vector<TreeRef> children;
    std::vector<int> positions;

    static CompositeBlock create(int type, int value, int from, int parentHash, int end);
    void addChild(TreeRef child, int pos);
    TreeRef toTree(const std::vector<const NodeType *> &types, int end = -1) const;
};

// One changed stretch of an edit: fromA..toA before, fromB..toB after.
struct ChangedRange {
    int fromA = 0;
    int toA = 0;
    int fromB = 0;
    int toB = 0;
    QString toString() const;
};

// A stretch of an earlier tree that still matches the new text: from..to in
// the new text, offset added to reach the old tree's positions.
struct TreeFragment {
    int from = 0;
    int to = 0;
    TreeRef tree;
    int offset = 0;
    bool openEnd = false;

    // The whole of a tree, to be cut by applyChanges.
    static std::vector<TreeFragment> addTree(const TreeRef &tree);
    // The fragments left after changes given in document order; stretches
    // shorter than kMinGap between changes are dropped.
    static std::vector<TreeFragment> applyChanges(const std::vector<TreeFragment> &fragments,
                                                  const std::vector<ChangedRange> &changes);
    static constexpr int kMinGap = 128;
};

class FragmentCursor;

struct LeafBlock {
    int start = 0;
    QString content;
    std::vector<Element> marks;
    std::vector<std::unique_ptr<LeafBlockParser>> parsers;
};

// One block parse over a whole text.
class BlockContext {
public:
    BlockContext(const MarkdownParser &parser, QString input, std::vector<TreeFragment> fragments = {});
    ~BlockContext();

    TreeRef parseToEnd();
    TreeRef advance();
    bool nextLine();
    int prevLineEnd() const { return atEnd ? lineStart : lineStart - 1; }
    QString peekLine() const;
    void startContext(int type, int start, int value = 0);
    void finishContext();
    void addNode(int type, int from, int to = -1);
    void addNode(TreeRef tree, int from);
    void addLeafElement(LeafBlock &leaf, const Element &element);
    Element elt(const QString &name, int from, int to, std::vector<Element> children = {}) const;
    const NodeType *parentType() const;
    void finishLeaf(LeafBlock &leaf);

    const MarkdownParser &parser;
    QString input;
    int textEnd = 0;
    std::vector<CompositeBlock> stack;
    CompositeBlock &block() { return stack.back(); }
    Line line;
    int lineStart = 0;
    int lineEnd = 0;
    bool atEnd = false;

private:
    void readLine();
    TreeRef finish();
    bool reuseFragment(int start);
    std::unique_ptr<FragmentCursor> _fragments;
};

// The markdown parser: immutable once made; `MarkdownParser::base()` is the default one.
class MarkdownParser : public std::enable_shared_from_this<MarkdownParser> {
public:
    static ParserRef base();

    // Fragments of an earlier tree let whole blocks be taken over unparsed.
    TreeRef parse(const QString &text, std::vector<TreeFragment> fragments = {}) const;
    // A parse of the edited text reusing what the changes left of the old tree.
    TreeRef reparse(const TreeRef &old, const QString &text, const std::vector<ChangedRange> &changes) const;
    std::unique_ptr<BlockContext> startParse(const QString &text, std::vector<TreeFragment> fragments = {}) const;
    // Throws RangeError for an unknown name.
    int getNodeType(const QString &name) const;
    std::vector<Element> parseInline(const QString &text, int offset) const;
    // A parser with the configurations applied; this one itself for an empty list.
    // Throws RangeError for a placement next to an unknown parser.
    ParserRef configure(const std::vector<MarkdownConfig> &configs) const;

    std::shared_ptr<const std::vector<const NodeType *>> types;
    QHash<QString, int> typeIds;
    std::vector<BlockStart> blockStarters;
    std::vector<LeafStart> leafStarters;
    QStringList blockStarterNames;
    std::vector<LeafEnd> leafEnders;
    std::shared_ptr<const QHash<int, ContextSkip>> contextSkippers;
    std::vector<InlineParse> inlineParsers;
    QStringList inlineParserNames;

    bool hasSetextHeadings() const;

private:
    friend ParserRef makeBaseParser();
    void buildTypeIds();
};

// Node type ids of the default table.
namespace kind {
enum : int {
    Document = 1, CodeBlock, FencedCode, Blockquote, HorizontalRule, BulletList, OrderedList, ListItem,
    ATXHeading1, ATXHeading2, ATXHeading3, ATXHeading4, ATXHeading5, ATXHeading6,
    SetextHeading1, SetextHeading2, HTMLBlock, LinkReference, Paragraph, CommentBlock, ProcessingInstructionBlock,
    Escape, Entity, HardBreak, Emphasis, StrongEmphasis, Link, Image, InlineCode, HTMLTag, Comment,
    ProcessingInstruction, Autolink, HeaderMark, QuoteMark, ListMark, LinkMark, EmphasisMark, CodeMark, CodeText,
    CodeInfo, LinkTitle, LinkLabel, URL
};
} // namespace kind

// Helpers shared by the block and inline parsers.
namespace md {
TreeRef treeOf(const std::vector<const NodeType *> &types, int type, const std::vector<Element> &elements, int from,
               int to);
std::vector<Element> injectMarks(std::vector<Element> elements, const std::vector<Element> &marks);
QString slice(const QString &text, int from, int to = INT_MAX);
int skipSpace(const QString &text, int from = 0);
int skipSpaceBack(const QString &text, int i, int to);
inline bool isSpace(int ch) { return ch == 32 || ch == 9 || ch == 10 || ch == 13; }
// Link syntax: an element, false (std::nullopt with `failed` set) or null (nullopt, not failed).
struct Parsed {
    std::optional<Element> element;
    bool failed = false;
};
Parsed parseLinkLabel(const QString &text, int start, int offset, bool requireNonSpace);
Parsed parseURL(const QString &text, int start, int offset);
Parsed parseLinkTitle(const QString &text, int start, int offset);
int lineEnd(const QString &text, int start);
std::vector<const NodeType *> defaultNodeTypes();
} // namespace md

} // namespace stelvane::notes::syntax
