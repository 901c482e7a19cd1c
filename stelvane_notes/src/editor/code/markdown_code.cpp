/*
 * Colours markdown source by parsing it into a syntax tree and reporting runs of text with their
 * classes. A work parses the whole text in its first work() call, and spans() reports nothing
 * before that. Each spans() call walks the tree from the top, keeping one open run that is
 * reported when the class changes. HTML nodes take another path: their own text is joined, read by
 * the HTML language and mapped back to positions in the markdown, and these readings stay in the
 * work for later calls.
 */
#include "stelvane_notes/src/editor/code/markdown_code.h"

#include "stelvane_notes/src/editor/syntax/language.h"
#include "stelvane_notes/src/editor/view/markdown_rules.h"

#include <algorithm>
#include <climits>
#include <map>

namespace stelvane::notes::code {

namespace {

using syntax::NodeRef;
using syntax::SyntaxNode;

// Text inside nested HTML output that belongs to no outer run; never reported.
const QString &markerClass() {
    static const QString marker(QChar(0x0001));
    return marker;
}

bool isHtmlNode(const QString &name) {
    return name == QLatin1String("HTMLBlock") || name == QLatin1String("HTMLTag") ||
           name == QLatin1String("CommentBlock");
}

const syntax::ParserRef &noteParser() {
    static const syntax::ParserRef parser = syntax::brenikMarkdown();
    return parser;
}

std::vector<NodeRef> childrenOf(const NodeRef &node) {
    std::vector<NodeRef> out;
    for (NodeRef c = SyntaxNode::firstChild(node); c; c = SyntaxNode::nextSibling(c))
        out.push_back(c);
    return out;
}

class MarkdownWork final : public CodeWork {
public:
    MarkdownWork(std::shared_ptr<const MarkdownCodeLanguage> language, QString text)
        : _language(std::move(language)), _text(std::move(text)) {}

    const CodeLanguage *language() const override { return _language.get(); }
    const QString &text() const { return _text; }
    // Goes from 0 to the full length in one step. For an empty text it is 0 both before and after,
    // so done() is what tells them apart.
    int parsedTo() const override { return _tree ? int(_text.size()) : 0; }
    bool done() const override { return bool(_tree); }

    void work(int, const Budget &) override {
        if (!_tree)
            _tree = noteParser()->parse(_text);
    }

    void spans(int from, int to, const SpanEmit &sink, const Budget * = nullptr) override {
        if (!_tree || from >= to)
            return;
        Walk walk{*this, from, to, sink, from, QString()};
        walk.node(_tree->topNode(), QString());
        walk.finish();
    }

private:
    struct HtmlRead {
        QString text;
        CodeWorkRef work;
    };

    struct Walk {
        MarkdownWork &self;
        int from;
        int to;
        const SpanEmit &sink;
        int pos;
        QString cls;

        // Closes the open run at the given place and opens the next. With class a from 0 and a
        // child of class b at 4 to 7, the calls at 4 and 7 report 0 to 4 as a and 4 to 7 as b. At
        // an unmoved position only the class changes, so no empty run is reported, and equal
        // neighbours merge.
        void startSpan(int at, const QString &next) {
            if (next == cls)
                return;
            if (pos < at) {
                if (!cls.isEmpty() && cls != markerClass())
                    sink(pos, at, cls);
                pos = at;
            }
            cls = next;
        }

        // Must follow the walk: the last run is still open then, and it is closed at the end of
        // the range.
        void finish() {
            if (pos < to && !cls.isEmpty() && cls != markerClass())
                sink(pos, to, cls);
        }

        void node(const NodeRef &n, const QString &inherited) {
            if (n->from() >= to || n->to() <= from)
                return;
            QString own = inherited;
            QString forChildren = inherited;
            const auto &rules = view::markdownRules();
            // A rule's class is added to the inherited ones, so "x" and "y" give "x y". Children
            // receive the sum only when the rule is marked inherited; otherwise they get just what
            // this node was given.
            if (auto it = rules.constFind(n->name()); it != rules.constEnd()) {
                own = inherited.isEmpty() ? it->cls : inherited + QLatin1Char(' ') + it->cls;
                if (it->inherited)
                    forChildren = own;
            }
            const std::vector<NodeRef> children = childrenOf(n);
            if (!isHtmlNode(n->name())) {
                startSpan(std::max(n->from(), from), own);
                for (const NodeRef &child : children) {
                    if (child->to() <= from)
                        continue;
                    // Stopping here relies on children being in text order.
                    if (child->from() >= to)
                        break;
                    node(child, forChildren);
                    // Gives the text after the child back to this node.
                    startSpan(std::min(to, child->to()), own);
                }
                return;
            }
            html(n, children, forChildren);
        }

        void html(const NodeRef &n, const std::vector<NodeRef> &children, const QString &forChildren) {
            // The stretches not covered by children make the node's HTML text.
            struct Gap {
                int start, end, offset;
            };
            // For a node at 10 to 30 with a child at 15 to 20, the gaps are 10 to 15 at offset 0
            // and 20 to 30 at offset 5, in a joined text of 15 units. All gaps are collected, even
            // those outside the range, because the HTML is read as a whole.
            std::vector<Gap> gaps;
            QString text;
            int at = n->from();
            auto addGap = [&](int end) {
                if (end > at) {
                    gaps.push_back({at, end, int(text.size())});
                    text += QStringView(self._text).mid(at, end - at);
                }
            };
            for (const NodeRef &child : children) {
                addGap(child->from());
                at = std::max(at, child->to());
            }
            addGap(n->to());

            startSpan(std::max(n->from(), from), QString());
            size_t g = 0;
            // Gaps and children are visited in text order, as startSpan() needs. The extra last
            // round takes the gap after the final child; g is never reset, so no gap is visited
            // twice.
            for (size_t c = 0; c <= children.size(); ++c) {
                const int limit = c < children.size() ? children[c]->from() : n->to();
                for (; g < gaps.size() && gaps[g].start < limit; ++g) {
                    gap(n->from(), gaps[g].start, gaps[g].end, text, gaps[g].offset);
                    startSpan(std::min(to, gaps[g].end), QString());
                }
                if (c < children.size()) {
                    node(children[c], forChildren);
                    startSpan(std::min(to, children[c]->to()), QString());
                }
            }
        }

        void gap(int nodeStart, int start, int end, const QString &text, int offset) {
            if (end <= from || start >= to)
                return;
            HtmlRead &read = self._html[nodeStart];
            // All gaps of a node pass the same joined text, so it is read once and reused by later
            // spans() calls. Comparing the text also covers two nodes that share a start.
            if (!read.work || read.text != text) {
                read.text = text;
                read.work = self._language->htmlLanguage()->start(text);
                const Budget unlimited;
                int before = -1;
                // Ends when the work is done or a round gets no further. Starting before at -1
                // ensures a first round even though parsedTo() may be 0.
                while (!read.work->done() && read.work->parsedTo() != before) {
                    before = read.work->parsedTo();
                    read.work->work(INT_MAX, unlimited);
                }
            }
            const int a = std::max(start, from);
            const int b = std::min(end, to);
            // With a gap 20 to 30 at offset 5 and a range of 22 to 28, this asks for 7 to 13; a
            // run that starts at 8 maps back to 23.
            read.work->spans(a - start + offset, b - start + offset, [&](int f, int t, const QString &classes) {
                const int df = f - offset + start;
                const int dt = t - offset + start;
                // The marker differs from real classes, so setting it around each run keeps
                // adjacent HTML runs of equal class from merging.
                startSpan(df, markerClass());
                startSpan(df, classes);
                startSpan(dt, markerClass());
            });
        }
    };

    std::shared_ptr<const MarkdownCodeLanguage> _language;
    QString _text;
    syntax::TreeRef _tree;
    std::map<int, HtmlRead> _html; // by the HTML node's start
};

} // namespace

CodeWorkRef MarkdownCodeLanguage::start(const QString &text) const {
    // shared_from_this() needs the language to be held by a shared_ptr already.
    return std::make_shared<MarkdownWork>(
        std::static_pointer_cast<const MarkdownCodeLanguage>(shared_from_this()), text);
}

CodeWorkRef MarkdownCodeLanguage::resume(const CodeWorkRef &previous, const QString &text) const {
    // A null previous work fails the cast and gets a fresh start. The language is not compared, so
    // a reused work keeps the HTML language it was made with.
    if (auto *md = dynamic_cast<const MarkdownWork *>(previous.get()); md && md->text() == text)
        return previous;
    return start(text);
}

bool MarkdownCodeLanguage::isMarkdownWork(const CodeWork &work) {
    // MarkdownWork is local to this source, so other code cannot make this cast itself.
    return dynamic_cast<const MarkdownWork *>(&work) != nullptr;
}

} // namespace stelvane::notes::code
