#include "stelvane_notes/src/editor/view/extras_lines.h"

#include "stelvane_notes/src/editor/view/front_fold.h"

#include <QRegularExpression>

namespace stelvane::notes::view {

namespace {

bool quoteLine(const QString &text) {
    static const QRegularExpression quote(QStringLiteral("^\\s{0,3}>"));
    return quote.match(text).hasMatch();
}

bool definitionLine(const QString &text) {
    static const QRegularExpression definition(QStringLiteral("^(\\s{0,3}:)(\\s+\\S.*)$"));
    return definition.match(text).hasMatch();
}

class ExtrasLines : public PluginValue {
public:
    explicit ExtrasLines(EditorView &view) : _view(view) { build(); }
    void update(const ViewUpdate &u) override {
        if (u.docChanged() || (u.flags & ViewUpdate::viewport))
            build();
    }
    RangeSetRef decorations() const override { return _set; }

private:
    void build() { _set = extrasDecorations(*_view.state(), _view.visible()); }
    EditorView &_view;
    RangeSetRef _set;
};

} // namespace

RangeSetRef extrasDecorations(const EditorState &state, const std::vector<DocRange> &visible) {
    static const QRegularExpression calloutStart(
        QStringLiteral("^\\s*>\\s*\\[!(note|tip|important|warning|caution)\\]\\s*(.*)$"),
        QRegularExpression::CaseInsensitiveOption);
    const DocRef &doc = state.doc();
    std::vector<Range> ranges;
    const std::optional<FrontMatter> front = frontMatterOf(doc);
    int done = 0;
    for (const DocRange &r : visible) {
        int n = std::max(done + 1, doc->lineAt(r.from).number);
        const int last = doc->lineAt(std::min(r.to, doc->length())).number;
        // A callout in sight may have started above.
        while (n > done + 1 && quoteLine(doc->line(n).text) && quoteLine(doc->line(n - 1).text))
            --n;
        for (; n <= last; ++n) {
            const Line line = doc->line(n);
            if (front && n >= front->first && n <= front->last) {
                ranges.push_back(Decoration::line(QStringLiteral("cm-front"))->range(line.from));
                continue;
            }
            const QRegularExpressionMatch callout = calloutStart.match(line.text);
            if (callout.hasMatch()) {
                const Attrs kind{{QStringLiteral("data-callout"), callout.captured(1).toLower()}};
                ranges.push_back(Decoration::line(QStringLiteral("cm-callout cm-calloutTop"), kind)->range(line.from));
                const int open = int(line.text.indexOf(QStringLiteral("[!")));
                const int close = int(line.text.indexOf(u']', open));
                ranges.push_back(Decoration::mark(QStringLiteral("cm-calloutName"))->range(line.from + open, line.from + close + 1));
                while (n < doc->lines() && quoteLine(doc->line(n + 1).text) &&
                       !calloutStart.match(doc->line(n + 1).text).hasMatch()) {
                    ++n;
                    ranges.push_back(Decoration::line(QStringLiteral("cm-callout"), kind)->range(doc->line(n).from));
                }
                continue;
            }
            if (definitionLine(line.text)) {
                const Line above = n > 1 ? doc->line(n - 1) : Line{};
                if (n > 1 && !above.text.trimmed().isEmpty() && !definitionLine(above.text) &&
                    (ranges.empty() || ranges.back().from != above.from))
                    ranges.push_back(Decoration::line(QStringLiteral("cm-term"))->range(above.from));
                ranges.push_back(Decoration::line(QStringLiteral("cm-definition"))->range(line.from));
            }
        }
        done = last;
    }
    return Decoration::set(std::move(ranges), true);
}

const ViewPluginRef &extrasPlugin() {
    static const ViewPluginRef plugin = ViewPlugin::define(
        QStringLiteral("extended"), [](EditorView &v) { return std::make_unique<ExtrasLines>(v); }, true);
    return plugin;
}

} // namespace stelvane::notes::view
