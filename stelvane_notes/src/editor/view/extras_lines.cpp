#include "stelvane_notes/src/editor/view/extras_lines.h"

#include "stelvane_notes/src/core/emoji.h"
#include "stelvane_notes/src/core/item_syntax.h"
#include "stelvane_notes/src/editor/view/front_fold.h"
#include "stelvane_notes/src/editor/view/syntax_tree.h"

#include <QEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QWidget>

#include <set>

namespace stelvane::notes::view {

namespace {

bool definitionLine(const QString &text) {
    static const QRegularExpression definition = item_syntax::scriptPattern(QStringLiteral("^(\\s{0,3}:)(\\s+\\S.*)\\z"));
    return definition.match(text).hasMatch();
}

class ExtrasLines : public PluginValue {
public:
    explicit ExtrasLines(EditorView &view) : _view(view) { build(); }
    void update(const ViewUpdate &u) override {
        if (u.docChanged() || (u.flags & (ViewUpdate::viewport | ViewUpdate::focus))) {
            build();
            return;
        }
        if (!u.selectionSet())
            return;
        // Moving within the same lines keeps what is shown.
        if (caretLinesOf(_view) != _caretLines || syntaxTreeOrNull(*_view.state()) != _tree)
            build();
    }
    RangeSetRef decorations() const override { return _set; }

private:
    void build() {
        _caretLines = caretLinesOf(_view);
        _tree = syntaxTreeOrNull(*_view.state());
        _set = extrasDecorations(*_view.state(), _view.visible(), _caretLines);
    }
    EditorView &_view;
    RangeSetRef _set;
    std::vector<int> _caretLines;
    syntax::TreeRef _tree;
};

// The emoji in the font the host gives inline widgets, 1.05 times its size.
class EmojiLabel : public QWidget {
public:
    EmojiLabel(QString emoji, QWidget *parent) : QWidget(parent), _emoji(std::move(emoji)) {
        setAccessibleName(_emoji);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override {
        const QFontMetricsF m(emojiFont());
        return QSize(int(std::ceil(m.horizontalAdvance(_emoji))), int(std::ceil(m.height())));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setFont(emojiFont());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignCenter, _emoji);
    }
    void changeEvent(QEvent *event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            updateGeometry();
    }

private:
    QFont emojiFont() const {
        QFont f = font();
        const double base = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * 4 / 3;
        f.setPixelSize(std::max(1, int(std::lround(EmojiWidget::fontSize(&base, nullptr)))));
        return f;
    }
    QString _emoji;
};

// The kind of callout a quote's first line opens, lower-cased.
std::optional<QString> calloutKind(const QString &text) {
    static const QRegularExpression callout =
        item_syntax::scriptPattern(QStringLiteral("^\\s*>\\s*\\[!(note|tip|important|warning|caution)\\]\\s*(.*)\\z"),
                                   QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = callout.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toLower();
}

// A quote of the tree whose first line names a callout: its name marked,
// every line of it in the callout's band. Lines in calloutLines are done.
void calloutOf(const Doc &doc, const syntax::SyntaxNode &quote, std::set<int> &calloutLines, std::vector<Range> &out) {
    const Line first = doc.lineAt(quote.from());
    if (calloutLines.count(first.number))
        return;
    const std::optional<QString> kind = calloutKind(first.text);
    if (!kind)
        return;
    if (const int open = int(first.text.indexOf(QStringLiteral("[!"))), close = int(first.text.indexOf(u']', open));
        open >= 0 && close > open)
        out.push_back(
            Decoration::mark(QStringLiteral("cm-calloutName"))->range(first.from + open, first.from + close + 1));
    const Attrs attrs{{QStringLiteral("data-callout"), *kind}};
    const int last = doc.lineAt(std::max(quote.from(), quote.to() - 1)).number;
    for (int n = first.number; n <= last; ++n) {
        calloutLines.insert(n);
        out.push_back(Decoration::line(n == first.number ? QStringLiteral("cm-callout cm-calloutTop")
                                                         : QStringLiteral("cm-callout"),
                                       attrs)
                          ->range(doc.line(n).from));
    }
}

// Marks over the content of super- and subscripts and the callouts found in
// the tree; subtrees no line with "^", "~" or ">" touches are skipped.
void scriptMarks(const EditorState &state, int from, int to, std::vector<Range> &out, std::set<int> &calloutLines,
                 std::vector<Range> &callouts) {
    const syntax::TreeRef tree = syntaxTreeOrNull(state);
    if (!tree)
        return;
    const DocRef &doc = state.doc();
    std::vector<std::pair<int, int>> treeish; // line spans with those characters
    for (int n = doc->lineAt(from).number; n <= doc->lineAt(to).number; ++n) {
        const Line line = doc->line(n);
        if (line.text.contains(u'^') || line.text.contains(u'~') || line.text.contains(u'>'))
            treeish.push_back({line.from, line.to});
    }
    static const auto sup = Decoration::mark(QStringLiteral("cm-sup"));
    static const auto sub = Decoration::mark(QStringLiteral("cm-sub"));
    tree->iterate(
        [&](const syntax::NodeRef &node) {
            const QString &name = node->name();
            if (name == u"Superscript" || name == u"Subscript") {
                if (node->from() + 1 < node->to() - 1)
                    out.push_back((name == u"Superscript" ? sup : sub)->range(node->from() + 1, node->to() - 1));
                return false;
            }
            if (name == u"Blockquote")
                calloutOf(*doc, *node, calloutLines, callouts);
            if (node->from() < from)
                return true;
            const auto it = std::find_if(treeish.begin(), treeish.end(),
                                         [&](const auto &span) { return span.second >= node->from(); });
            return it != treeish.end() && it->first <= node->to();
        },
        from, to);
}

// Whether a stretch of one line lies within one of its formulas.
bool insideMaths(const Doc &doc, const MathsSpansFn &finder, int from, int to) {
    const Line line = doc.lineAt(from);
    if (!line.text.contains(u'$'))
        return false;
    for (const auto &[a, b] : finder(line.text))
        if (line.from + a < to && from < line.from + b)
            return true;
    return false;
}

} // namespace

QWidget *EmojiShown::build(QWidget *parent) const {
    return new EmojiLabel(emoji, parent);
}

const Facet<MathsSpansFn> &inlineMathsSpans() {
    static const auto facet = Facet<MathsSpansFn>::define();
    return facet;
}

std::vector<int> caretLinesOf(const EditorView &view) {
    std::vector<int> lines;
    const EditorState &state = *view.state();
    if (!view.hasFocus() || !state.facet(EditorViewLike::editable()))
        return lines;
    for (const SelectionRange &r : state.selection().ranges())
        lines.push_back(state.doc()->lineAt(r.head()).number);
    return lines;
}

RangeSetRef extrasDecorations(const EditorState &state, const std::vector<DocRange> &visible,
                              const std::vector<int> &caretLines) {
    const DocRef &doc = state.doc();
    std::vector<Range> ranges;
    const std::optional<FrontMatter> front = frontMatterOf(doc);
    const auto finders = state.facet(inlineMathsSpans());
    static const auto maths = Decoration::mark(QStringLiteral("cm-maths"));
    int done = 0;
    std::set<int> calloutLines;
    std::vector<Range> callouts;
    for (const DocRange &r : visible) {
        int n = std::max(done + 1, doc->lineAt(r.from).number);
        const int last = doc->lineAt(std::min(r.to, doc->length())).number;
        for (; n <= last; ++n) {
            const Line line = doc->line(n);
            if (front && n >= front->first && n <= front->last) {
                ranges.push_back(Decoration::line(QStringLiteral("cm-front"))->range(line.from));
                continue;
            }
            const bool editing = std::find(caretLines.begin(), caretLines.end(), n) != caretLines.end();
            static const QRegularExpression marker = item_syntax::scriptPattern(QStringLiteral("^(\\s{0,3}:)(\\s+)\\S"));
            if (const QRegularExpressionMatch m = marker.match(line.text); m.hasMatch() && definitionLine(line.text)) {
                // The front matter's closing fence is no term.
                const Line above = n > 1 ? doc->line(n - 1) : Line{};
                const bool aboveFront = front && n - 1 >= front->first && n - 1 <= front->last;
                if (n > 1 && !item_syntax::jsTrim(above.text).isEmpty() && !definitionLine(above.text) && !aboveFront)
                    ranges.push_back(Decoration::line(QStringLiteral("cm-term"))->range(above.from));
                ranges.push_back(Decoration::line(QStringLiteral("cm-definition"))->range(line.from));
                if (!editing)
                    ranges.push_back(Decoration::replace()->range(line.from, line.from + int(m.capturedLength(1) + m.capturedLength(2))));
            }
            if (!finders.empty() && line.text.contains(u'$'))
                for (const auto &[a, b] : finders[0](line.text))
                    if (a < b)
                        ranges.push_back(maths->range(line.from + a, line.from + b));
            if (!editing && line.text.contains(u':'))
                for (const emoji::ShortcodeHit &hit : emoji::shortcodesIn(line.text))
                    ranges.push_back(Decoration::replace(false, std::make_shared<EmojiShown>(hit.emoji))
                                         ->range(line.from + hit.from, line.from + hit.to));
        }
        const size_t scripts = ranges.size();
        scriptMarks(state, doc->lineAt(r.from).from, doc->line(last).to, ranges, calloutLines, callouts);
        // A formula's "^" and "~" are its own, not script marks.
        if (!finders.empty())
            ranges.erase(std::remove_if(ranges.begin() + std::ptrdiff_t(scripts), ranges.end(),
                                        [&](const Range &m) { return insideMaths(*doc, finders[0], m.from, m.to); }),
                         ranges.end());
        done = last;
    }
    ranges.insert(ranges.end(), callouts.begin(), callouts.end());
    return Decoration::set(std::move(ranges), true);
}

const ViewPluginRef &extrasPlugin() {
    static const ViewPluginRef plugin = ViewPlugin::define(
        QStringLiteral("extended"), [](EditorView &v) { return std::make_unique<ExtrasLines>(v); }, true);
    return plugin;
}

} // namespace stelvane::notes::view
