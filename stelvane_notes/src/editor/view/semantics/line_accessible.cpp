/*
 * Presents the editor to assistive technology as a tree: the editor widget, the laid-out lines
 * that have a description, and the links within each line. A line node holds only its line number
 * and looks the line up again on each query, so its answers follow the current layout and state.
 * Child nodes are registered with QAccessible when first needed, kept by id, and deleted by their
 * parent. Actions and selection requests go back to the view through pressLine, enterLine and
 * selectInLine. The factory at the end makes the root node once it has been installed.
 */
#include "stelvane_notes/src/editor/view/semantics/line_accessible.h"

#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/semantics/line_semantics.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QUrl>

#include <map>
#include <vector>

namespace stelvane::notes::view {

namespace {

// A link of a line, over the link's words.
class LinkAccessible : public QAccessibleInterface {
public:
    LinkAccessible(QAccessibleInterface *line, LinkNode link, QRect rect)
        : _line(line), _link(std::move(link)), _rect(rect) {}
    // Puts another link into an existing node, so the registered id stays the same while words,
    // address and rect change.
    void set(LinkNode link, QRect rect) {
        _link = std::move(link);
        _rect = rect;
    }
    bool isValid() const override { return true; }
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *parent() const override { return _line; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return _link.words;
        // The address, when it parses with a scheme.
        if (t == QAccessible::Value) {
            // Strict parsing rejects a malformed address instead of repairing it. An address like
            // notes/today parses but has no scheme, so its value is empty.
            const QUrl url(_link.url, QUrl::StrictMode);
            return url.isValid() && !url.scheme().isEmpty() ? _link.url : QString();
        }
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}
    // In screen coordinates as of the line's last assemble(), which runs whenever the line is
    // asked for its children.
    QRect rect() const override { return _rect; }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.linked = true;
        s.readOnly = true;
        return s;
    }

private:
    // Not owned: the line deletes its link nodes in its own destructor.
    QAccessibleInterface *_line;
    LinkNode _link;
    QRect _rect;
};

// The node of one line. Its role, state, text and actions all come from description(), made anew
// per call, so one node can be a heading now and a text field later. Text offsets count within the
// label.
class LineAccessible : public QAccessibleInterface, public QAccessibleActionInterface, public QAccessibleTextInterface {
public:
    LineAccessible(EditorHost *host, int line) : _host(host), _line(line) {}
    ~LineAccessible() override {
        // Links were registered, so they are deleted by id, which also takes them out of
        // QAccessible's cache.
        for (QAccessible::Id id : _links)
            QAccessible::deleteAccessibleInterface(id);
    }
    // False once the editor is gone or the line has no layout or description; the node itself
    // stays and can become valid again.
    bool isValid() const override { return _host && description(); }
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(_host.data()); }
    // One node per link with words in sight, kept and reused in order.
    QAccessibleInterface *child(int index) const override {
        // Refreshed first, so the index counts the links as they are now.
        assemble();
        return index >= 0 && index < int(_links.size()) ? QAccessible::accessibleInterface(_links[size_t(index)])
                                                         : nullptr;
    }
    int childCount() const override { return int(assemble()); }
    int indexOfChild(const QAccessibleInterface *child) const override {
        assemble();
        for (size_t i = 0; i < _links.size(); ++i)
            if (QAccessible::accessibleInterface(_links[i]) == child)
                return int(i);
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override {
        // The point is in screen coordinates, like the link rects. Where two link boxes overlap,
        // the earlier link wins.
        for (int i = 0, n = childCount(); i < n; ++i)
            if (QAccessibleInterface *c = child(i); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }
    void *interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        // The edited line is a text field whose selection a screen reader moves.
        if (type == QAccessible::TextInterface) {
            // Asked at each cast, so the node offers the text interface only while its line is
            // described as a field.
            const auto d = description();
            if (d && d->kind == LineDescription::Kind::field)
                return static_cast<QAccessibleTextInterface *>(this);
        }
        return nullptr;
    }
    void selection(int index, int *start, int *end) const override {
        *start = *end = 0;
        const auto d = description();
        // The description keeps the selection's direction and the interface wants ordered ends:
        // from 9 to 4 is reported as 4 and 9, while cursorPosition() gives 4. Without a selection
        // both ends stay 0.
        if (index == 0 && d && d->selectionFrom != d->selectionTo) {
            *start = std::min(d->selectionFrom, d->selectionTo);
            *end = std::max(d->selectionFrom, d->selectionTo);
        }
    }
    int selectionCount() const override {
        const auto d = description();
        return d && d->selectionFrom != d->selectionTo ? 1 : 0;
    }
    // A line reports at most one selection, so adding one replaces what was there.
    void addSelection(int start, int end) override { select(start, end); }
    // Collapses the selection onto its moving end rather than its start.
    void removeSelection(int) override { select(cursorPosition(), cursorPosition()); }
    void setSelection(int, int start, int end) override { select(start, end); }
    int cursorPosition() const override {
        const auto d = description();
        return d ? d->selectionTo : 0;
    }
    void setCursorPosition(int position) override { select(position, position); }
    QString text(int start, int end) const override {
        const auto d = description();
        return d ? d->label.mid(start, end - start) : QString();
    }
    int characterCount() const override {
        const auto d = description();
        return d ? int(d->label.size()) : 0;
    }
    // No geometry per character is offered: the empty rect and the -1 below mean that there is no
    // answer.
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }
    // A press ticks a task's box or enters the line; a task line is
    // entered by its focus action (a long press on a touch screen).
    QStringList actionNames() const override {
        const auto d = description();
        if (!d || !d->pressable)
            return {};
        if (d->kind == LineDescription::Kind::task)
            return {pressAction(), setFocusAction()};
        return {pressAction()};
    }
    void doAction(const QString &name) override {
        // Checked against the names offered at this moment, so a press asked for after the line
        // stopped being pressable does nothing.
        if (!_host || !actionNames().contains(name))
            return;
        if (const RenderEditorLine *line = _host->lineOf(_line)) {
            if (name == pressAction())
                pressLine(_host->view(), *line);
            else
                enterLine(_host->view(), *line);
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
    using QAccessibleInterface::text;
    QString text(QAccessible::Text t) const override {
        const auto d = description();
        if (!d)
            return {};
        if (t == QAccessible::Name || t == QAccessible::Value)
            return d->label;
        // Only headings with a level above 0 get a description; level 2 passes "2" to the phrase.
        if (t == QAccessible::Description && d->level > 0 && _host)
            return _host->view().state()->phrase(QStringLiteral("heading level $"), {QString::number(d->level)});
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override {
        if (!_host)
            return {};
        const RenderEditorLine *line = _host->lineOf(_line);
        if (!line)
            return {};
        // Turns the line's top into viewport coordinates: a top of 500 scrolled by 480 lies at 20.
        // assemble() uses the same origin for links, so the two have to change together.
        const QPointF top(16, _host->lineTop(_line) - _host->scrollY());
        const QRect local = QRectF(top, line->size()).toAlignedRect();
        return QRect(_host->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override {
        const auto d = description();
        if (!d)
            return QAccessible::NoRole;
        switch (d->kind) {
        case LineDescription::Kind::heading: return QAccessible::Heading;
        case LineDescription::Kind::task: return QAccessible::CheckBox;
        case LineDescription::Kind::field: return QAccessible::EditableText;
        case LineDescription::Kind::text: return QAccessible::StaticText;
        }
        // Every listed kind returns above; this covers a value outside the enumeration.
        return QAccessible::StaticText;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        const auto d = description();
        if (!d)
            return s;
        // Follows the box rather than the kind, so the check state is reported wherever the
        // description has a box.
        if (d->box) {
            s.checkable = true;
            s.checked = d->checked;
        }
        if (d->kind == LineDescription::Kind::field) {
            s.focused = true;
            s.editable = true;
            s.multiLine = true;
        } else {
            s.readOnly = true;
        }
        return s;
    }
    int line() const { return _line; }

private:
    // All selection and cursor requests end here; they are dropped when the line is not laid out.
    void select(int base, int extent) {
        if (!_host)
            return;
        if (const RenderEditorLine *line = _host->lineOf(_line))
            selectInLine(_host->view(), *line, base, extent);
    }
    // Brings the link nodes up to date; their count.
    size_t assemble() const {
        // Counts the links shown so far, and so is also the index of the next node to fill.
        size_t i = 0;
        const RenderEditorLine *line = _host ? _host->lineOf(_line) : nullptr;
        if (line && description()) {
            const EditorState &state = *_host->view().state();
            const int start = line->from, end = line->from + line->desc().projection->docLength();
            const QPointF top(16, _host->lineTop(_line) - _host->scrollY());
            for (LinkNode &link : linksOn(state, start, end)) {
                // Links come in document positions and the line wants its own offsets: in a line
                // starting at 100, a link from 110 to 115 becomes 10 to 15.
                const QList<QRectF> rects = line->rectsForRange(link.from - start, link.to - start);
                // A link with nothing drawn gets no node and takes no index, so child indexes
                // count only links with rects.
                if (rects.isEmpty())
                    continue;
                // A link with several rects still has one node, whose bounding box may also cover
                // words beside the link.
                QRectF box;
                for (const QRectF &r : rects)
                    box = box.united(r);
                const QRect local = box.translated(top).toAlignedRect();
                const QRect global(_host->viewport()->mapToGlobal(local.topLeft()), local.size());
                // Const queries refresh the nodes on demand, but a link needs a non-const parent.
                auto *self = const_cast<LineAccessible *>(this);
                // Nodes are reused by position: going from three links to two refills the first
                // two and leaves the third for the loop below.
                if (i < _links.size())
                    static_cast<LinkAccessible *>(QAccessible::accessibleInterface(_links[i]))->set(std::move(link), global);
                else
                    _links.push_back(QAccessible::registerAccessibleInterface(new LinkAccessible(self, std::move(link), global)));
                ++i;
            }
        }
        // Without a laid-out, described line the count is still 0, so this drops all link nodes.
        while (_links.size() > i) {
            QAccessible::deleteAccessibleInterface(_links.back());
            _links.pop_back();
        }
        return i;
    }
    // None when the editor is gone, the line is not laid out, or describeLine has nothing for it;
    // callers have to handle each case as an empty answer.
    std::optional<LineDescription> description() const {
        if (!_host)
            return std::nullopt;
        const RenderEditorLine *line = _host->lineOf(_line);
        return line ? describeLine(_host->view(), *line) : std::nullopt;
    }
    // Becomes null when the editor is destroyed, which may happen while a client still holds this
    // node; hence the checks before each use.
    QPointer<EditorHost> _host;
    int _line;
    mutable std::vector<QAccessible::Id> _links;
};

class HostAccessible : public QAccessibleWidget {
public:
    explicit HostAccessible(EditorHost *host) : QAccessibleWidget(host, QAccessible::EditableText) {}
    EditorHost *host() const { return static_cast<EditorHost *>(widget()); }
    // The laid-out lines that have a node of their own, in order.
    std::vector<int> lines() const {
        std::vector<int> out;
        EditorHost *h = host();
        const int count = h->view().state()->doc()->lines();
        // Line numbers start at 1. The walk covers the whole document, and lines without a layout
        // are passed over.
        for (int n = 1; n <= count; ++n) {
            const RenderEditorLine *line = h->lineOf(n);
            if (line && describeLine(h->view(), *line))
                out.push_back(n);
        }
        return out;
    }
    int childCount() const override { return int(lines().size()); }
    QAccessibleInterface *child(int index) const override {
        const auto all = lines();
        if (index < 0 || index >= int(all.size()))
            return nullptr;
        const int n = all[size_t(index)];
        auto it = _ids.find(n);
        // One node per line number, made on first request and kept after the line leaves the list,
        // so the same id serves when it returns.
        if (it == _ids.end())
            it = _ids.emplace(n, QAccessible::registerAccessibleInterface(new LineAccessible(host(), n))).first;
        return QAccessible::accessibleInterface(it->second);
    }
    ~HostAccessible() override {
        for (const auto &[n, id] : _ids)
            QAccessible::deleteAccessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        // Rejects null and nodes of other types; a line is then matched by its number.
        const auto *line = dynamic_cast<const LineAccessible *>(child);
        if (!line)
            return -1;
        const auto all = lines();
        const auto it = std::find(all.begin(), all.end(), line->line());
        return it == all.end() ? -1 : int(it - all.begin());
    }

private:
    // Line number to registered id; mutable because child() fills it on demand.
    mutable std::map<int, QAccessible::Id> _ids;
};

} // namespace

QAccessibleInterface *editorAccessibleFactory(const QString &, QObject *object) {
    // Decides by the object's type and ignores the class name. Null for other objects lets
    // QAccessible try other factories.
    if (auto *host = dynamic_cast<EditorHost *>(object))
        return new HostAccessible(host);
    return nullptr;
}

void installEditorAccessibility() {
    // Makes repeated calls harmless: only the first installs the factory.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(editorAccessibleFactory);
}

} // namespace stelvane::notes::view
