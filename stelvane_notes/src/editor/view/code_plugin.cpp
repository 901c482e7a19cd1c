#include "stelvane_notes/src/editor/view/code_plugin.h"

#include "stelvane_notes/src/editor/code/code_highlighter.h"

#include <QHash>

namespace stelvane::notes::view {

namespace {

const std::shared_ptr<const MarkDecoration> &codeMarkFor(const QString &classes) {
    static QHash<QString, std::shared_ptr<const MarkDecoration>> marks;
    auto it = marks.find(classes);
    if (it == marks.end())
        it = marks.insert(classes, Decoration::mark(classes));
    return *it;
}

class CodeHighlighting : public PluginValue, public code::CodeView {
public:
    explicit CodeHighlighting(EditorView &view) : _view(view), _highlighter(*this) { convert(); }
    ~CodeHighlighting() override { _highlighter.destroy(); }

    StateRef state() const override { return _view.state(); }
    std::vector<std::pair<int, int>> visibleRanges() const override {
        std::vector<std::pair<int, int>> out;
        for (const DocRange &r : _view.visible())
            out.push_back({r.from, r.to});
        return out;
    }
    void dispatch(const TransactionSpec &tr) override {
        if (!_view.destroyed())
            _view.dispatch(tr);
    }

    void update(const ViewUpdate &u) override {
        code::CodeViewUpdate cu;
        cu.startState = u.startState;
        cu.state = u.state;
        cu.transactions = u.transactions;
        cu.viewportChanged = (u.flags & ViewUpdate::viewport) != 0;
        _highlighter.update(cu);
        convert();
    }
    RangeSetRef decorations() const override { return _set; }

private:
    // The highlighter's class marks as the view's mark decorations, kept
    // while the highlighter's set is the same object.
    void convert() {
        const RangeSetRef &source = _highlighter.decorations();
        if (source == _source && _set)
            return;
        _source = source;
        if (!source) {
            _set = Decoration::none();
            return;
        }
        std::vector<Range> ranges;
        source->between(0, _view.state()->doc()->length(), [&](int from, int to, const RangeValueRef &value) {
            if (from < to)
                ranges.push_back(codeMarkFor(value->toString())->range(from, to));
            return true;
        });
        _set = Decoration::set(std::move(ranges), true);
    }

    EditorView &_view;
    code::CodeHighlighter _highlighter;
    RangeSetRef _source, _set;
};

} // namespace

const ViewPluginRef &codeHighlighterPlugin() {
    static const ViewPluginRef plugin = ViewPlugin::define(
        QStringLiteral("codeHighlighter"), [](EditorView &v) { return std::make_unique<CodeHighlighting>(v); }, true);
    return plugin;
}

Extension fencedCode() {
    return extensionList({code::codeHighlight(), Prec::high(codeHighlighterPlugin()->extension())});
}

} // namespace stelvane::notes::view
