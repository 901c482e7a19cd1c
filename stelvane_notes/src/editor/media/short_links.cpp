/*
 * Finds links in the syntax tree, draws bare addresses in a short form and opens links on a press.
 * The plugin keeps a set of replacing decorations for the visible ranges and rebuilds it when the
 * text, tree, focus, viewport or edited lines change. Presses take another path: the point is
 * resolved to a link of its line, the address is checked, and the opener held in the facet is
 * called. Both paths read the view's current state, so neither keeps link positions of its own
 * besides the decoration set.
 */
#include "stelvane_notes/src/editor/media/short_links.h"
#include "stelvane_notes/src/editor/media/inline_box.h"

#include "stelvane_notes/src/core/open_link.h"
#include "stelvane_notes/src/core/short_url.h"

#include "stelvane_notes/src/editor/marks/format_marks.h"
#include "stelvane_notes/src/editor/view/syntax_tree.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>

#include <utility>

namespace stelvane::notes::media {

const Facet<LinkOpener> &linkTapOpener() {
    static const auto facet = Facet<LinkOpener>::define();
    return facet;
}

// Walks only the nodes that overlap the line. Returning false keeps the walk out of a node's
// children, so the address inside a markdown link is not reported a second time as a bare one. A
// missing tree or a line number out of range gives an empty list.
std::vector<LineLink> linksOfLine(const EditorState &state, int lineNumber) {
    std::vector<LineLink> out;
    const syntax::TreeRef tree = view::syntaxTree(state);
    if (!tree || lineNumber < 1 || lineNumber > state.doc()->lines())
        return out;
    const Line line = state.doc()->line(lineNumber);
    tree->iterate(
        [&](const syntax::NodeRef &node) {
            const QString &name = node->name();
            if (name == u"Link" || name == u"Autolink") {
                // The first URL child supplies the address. A link without one, or with a blank
                // one, yields no entry.
                for (syntax::NodeRef c = syntax::SyntaxNode::firstChild(node); c; c = syntax::SyntaxNode::nextSibling(c))
                    if (c->name() == u"URL") {
                        const QString url = state.sliceDoc(c->from(), c->to()).trimmed();
                        if (!url.isEmpty())
                            out.push_back({node->from(), node->to(), url, false});
                        break;
                    }
                return false;
            }
            if (name == u"URL") {
                out.push_back({node->from(), node->to(), state.sliceDoc(node->from(), node->to()), true});
                return false;
            }
            return true;
        },
        line.from, line.to);
    std::sort(out.begin(), out.end(), [](const LineLink &a, const LineLink &b) { return a.from < b.from; });
    return out;
}

QString linkTarget(const QString &url) {
    // A bare "www." address has no scheme of its own: it opens as https.
    return url.startsWith(QStringLiteral("www."), Qt::CaseInsensitive) ? QStringLiteral("https://") + url : url;
}

bool openableAddress(const QString &url) { return open_link::canOpenLink(linkTarget(url)); }

std::optional<LineLink> linkUnder(const view::EditorView &view, QPointF point) {
    const auto pos = view.posAtCoords(point, true);
    if (!pos)
        return std::nullopt;
    const EditorState &state = *view.state();
    // The text position only picks candidates, with both ends of a link included; the rectangles
    // below then decide whether the point is really on it.
    for (const LineLink &link : linksOfLine(state, state.doc()->lineAt(*pos).number)) {
        if (*pos < link.from || *pos > link.to)
            continue;
        std::vector<QRectF> rects = view.rectsOfRange(link.from, link.to);
        // A link drawn by a widget (a short form) has the widget's box.
        if (rects.empty()) {
            const auto start = view.coordsAtPos(link.from, 1), end = view.coordsAtPos(link.to, -1);
            if (start && end)
                rects.push_back(start->united(*end));
        }
        for (const QRectF &r : rects)
            if (r.adjusted(-3, -3, 3, 3).contains(point))
                return link;
    }
    return std::nullopt;
}

namespace {

// The lines of both ends of every selection range while the user writes.
std::vector<int> activeLines(const view::EditorView &view) {
    // Entries come in pairs, first and last line of each range, and shortLinkSet relies on that
    // pairing. Without focus or in a read-only view the list is empty, so no line counts as
    // edited.
    std::vector<int> out;
    if (!view.hasFocus() || !view.state()->facet(EditorViewLike::editable()))
        return out;
    const Doc &doc = *view.state()->doc();
    for (const SelectionRange &r : view.state()->selection().ranges()) {
        out.push_back(doc.lineAt(r.from()).number);
        out.push_back(doc.lineAt(r.to()).number);
    }
    return out;
}

RangeSetRef shortLinkSet(const view::EditorView &view) {
    const syntax::TreeRef tree = view::syntaxTree(*view.state());
    if (!tree)
        return view::Decoration::none();
    const EditorState &state = *view.state();
    // Every line a selection range runs over shows its addresses in full.
    const std::vector<int> active = activeLines(view);
    const auto revealed = [&active](int line) {
        for (size_t i = 0; i + 1 < active.size(); i += 2)
            if (line >= active[i] && line <= active[i + 1])
                return true;
        return false;
    };
    // Formats that hide their words (a redaction) keep their addresses as written.
    const FacetList<QString> &coveringNames = state.facet(marks::coveringLooks());
    QStringList covering;
    for (size_t i = 0; i < coveringNames.size(); ++i)
        covering.append(coveringNames[i]);
    std::vector<Range> ranges;
    for (const view::DocRange &visible : view.visible()) {
        tree->iterate(
            [&](const syntax::NodeRef &node) {
                const QString &name = node->name();
                // Addresses inside a markdown link or an autolink stay as they are; only bare ones
                // are replaced.
                if (name == u"Link" || name == u"Autolink")
                    return false;
                if (covering.contains(name))
                    return false;
                if (name != u"URL")
                    return true;
                const QString url = state.sliceDoc(node->from(), node->to());
                const int line = state.doc()->lineAt(node->from()).number;
                if (revealed(line))
                    return false;
                // A short form must save at least two characters: for an address of 20, a form of
                // 18 is used and one of 19 is not.
                if (short_url::shortUrl(url).size() + 2 > url.size())
                    return false;
                ranges.push_back(
                    view::Decoration::replace(false, std::make_shared<ShortLinkWidget>(url))->range(node->from(), node->to()));
                return false;
            },
            visible.from, visible.to);
    }
    return view::Decoration::set(std::move(ranges), true);
}

// Holds the decorations between updates, along with the edited lines they were built for, so that
// a selection moving within the same lines causes no rebuild.
class ShortLinks : public view::PluginValue {
public:
    explicit ShortLinks(view::EditorView &view) : _view(view), _set(shortLinkSet(view)), _active(activeLines(view)) {}
    void update(const ViewUpdate &update) override {
        // Mid-composition the forms only move with the text; the first
        // update after it reads them afresh.
        if (_view.isComposing()) {
            // The old set is carried through the changes so its positions fit the new document
            // while nothing is re-read.
            if (update.docChanged())
                _set = RangeSet::map(_set, update.changes);
            _stale = true;
            return;
        }
        const std::vector<int> active = activeLines(_view);
        // The flag is read and cleared in one step, so a composition forces just one rebuild
        // afterwards.
        const bool stale = std::exchange(_stale, false);
        // Comparing the trees catches a parse that moved on without any change to the text.
        if (stale || update.docChanged() || (update.flags & (ViewUpdate::focus | ViewUpdate::viewport)) ||
            active != _active ||
            (update.state && update.startState &&
             view::syntaxTree(*update.state) != view::syntaxTree(*update.startState))) {
            _set = shortLinkSet(_view);
            _active = active;
        }
    }
    RangeSetRef decorations() const override { return _set; }

private:
    view::EditorView &_view;
    RangeSetRef _set;
    std::vector<int> _active;
    bool _stale = false; // a composition moved the set without reading it
};

// Returns true only after the opener has been called. Each earlier exit returns false with nothing
// opened.
bool pressLink(const view::PointerPress &press, view::EditorView &view) {
    // Only the first opener of the facet is consulted.
    const auto &openers = view.state()->facet(linkTapOpener());
    if (openers.empty() || !openers[0])
        return false;
    if (press.mouse && press.buttons != Qt::LeftButton)
        return false;
    if (press.modifiers & (Qt::ShiftModifier | Qt::AltModifier))
        return false;
    const auto link = linkUnder(view, press.position);
    if (!link || !openableAddress(link->url))
        return false;
    const bool control = press.modifiers & Qt::ControlModifier;
    // While the user is editing, a selection that touches the link holds the press back so the
    // address can be edited; Control overrides this. Both ends count: for a link from 10 to 20, a
    // caret at 20 blocks opening and one at 21 does not.
    if (view.state()->facet(EditorViewLike::editable()) && view.hasFocus() && !control)
        for (const SelectionRange &r : view.state()->selection().ranges())
            if (r.from() <= link->to && r.to() >= link->from)
                return false;
    // Copied out of the state's facet, so the running function does not depend on that list
    // outliving the call.
    const LinkOpener open = openers[0];
    open(linkTarget(link->url));
    return true;
}

const view::ViewPluginRef &shortLinksPlugin() {
    static const view::ViewPluginRef plugin = view::ViewPlugin::define(
        QStringLiteral("shortLinks"), [](view::EditorView &v) { return std::make_unique<ShortLinks>(v); }, true, {},
        [](view::PluginValue &, const view::PointerPress &press, view::EditorView &v) { return pressLink(press, v); });
    return plugin;
}

} // namespace

// The short form in the theme's muted text ink.
QWidget *ShortLinkWidget::build(QWidget *parent) const {
    // This constructor follows the widget's font, so the short form takes on the size of the text
    // around it.
    auto *words = new InlineWords(short_url::shortUrl(url), parent, QStringLiteral("brisomar-text-muted"));
    words->setObjectName(QStringLiteral("cm-shortLink"));
    return words;
}

// With an empty opener the short forms are still drawn, but pressLink returns before looking for a
// link.
Extension shortLinks(LinkOpener opener) {
    return extensionList({shortLinksPlugin()->extension(), linkTapOpener().of(std::move(opener))});
}

} // namespace stelvane::notes::media
