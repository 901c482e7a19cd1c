#include "stelvane_notes/src/editor/view/front_fold.h"

#include "stelvane_notes/src/core/front_matter.h"
#include "stelvane_notes/src/editor/looks/extras_look.h"
#include "stelvane_notes/src/editor/looks/look_sheets.h"
#include "stelvane_notes/src/editor/view/extras_lines.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>

namespace stelvane::notes::view {

std::optional<FrontMatter> frontMatterOf(const DocRef &doc) {
    QStringList lines;
    for (int n = 1; n <= std::min(doc->lines(), 40); ++n)
        lines.push_back(doc->line(n).text);
    const int end = front_matter::frontMatterEnd(lines);
    if (end == 0)
        return std::nullopt;
    return FrontMatter{1, end};
}

bool FrontWidget::eq(const EditorWidget &other) const {
    const auto &o = static_cast<const FrontWidget &>(other);
    return caret == o.caret && keys == o.keys && empty == o.empty;
}

QString FrontWidget::label(const EditorState &state) const {
    if (!keys.isEmpty())
        return keys.join(QStringLiteral(" · "));
    return state.phrase(QStringLiteral("front matter"));
}

namespace {

// The summary: the shown keys small, in the hint's ink, in a rounded outline.
class FrontChip : public QLabel {
public:
    FrontChip(const QString &text, QWidget *parent) : QLabel(text, parent) {
        setTextFormat(Qt::PlainText);
        setWordWrap(false);
        setContentsMargins(8, 2, 8, 2);
    }

protected:
    void changeEvent(QEvent *event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange && !_sizing) {
            // The parent's font at 0.84, in the monospaced families.
            _sizing = true;
            QFont small = font();
            small.setStyleHint(QFont::Monospace);
            small.setFamilies({QStringLiteral("monospace")});
            small.setPixelSize(std::max(1, int(std::lround(QFontInfo(parentWidget()->font()).pixelSize() * 0.84))));
            setFont(small);
            _sizing = false;
        }
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = palette().color(QPalette::PlaceholderText);
        QColor line = ink;
        line.setAlphaF(0.45);
        p.setPen(QPen(line, 1));
        p.setBrush(Qt::NoBrush);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setPen(ink);
        p.setFont(font());
        p.drawText(contentsRect(), Qt::AlignCenter, text());
    }

private:
    bool _sizing = false;
};

} // namespace

QWidget *FrontWidget::build(QWidget *parent) const {
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("cm-frontFold"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 4, 0, 4);
    auto *chip = new FrontChip(keys.isEmpty() ? empty : keys.join(QStringLiteral(" · ")), box);
    chip->setCursor(Qt::PointingHandCursor);
    row->addWidget(chip);
    row->addStretch(1);
    return box;
}

QWidget *NoFrontWidget::build(QWidget *parent) const {
    auto *box = new QWidget(parent);
    box->setFixedSize(0, 0);
    return box;
}

const StateEffectType<bool> &frontFocusEffect() {
    static const auto type = StateEffectType<bool>::define();
    return type;
}

const Facet<FrontMatterTest> &frontMatterHidden() {
    static const auto f = Facet<FrontMatterTest>::define();
    return f;
}

const Facet<FrontMatterTest> &frontMatterDrawn() {
    static const auto f = Facet<FrontMatterTest>::define();
    return f;
}

namespace {

bool anyAnswers(const EditorState &state, const Facet<FrontMatterTest> &facet) {
    const auto &tests = state.facet(facet);
    for (size_t i = 0; i < tests.size(); ++i)
        if (tests[i](state))
            return true;
    return false;
}

bool unsaidKey(const QString &key, const QString &line) {
    static const QStringList unsaid{"look",    "authors", "banner",  "location", "icon",    "id",          "created",
                                    "updated", "source",  "pinned",  "archived", "trashed", "recording-ms"};
    const QString lower = key.toLower();
    if (!unsaid.contains(lower))
        return false;
    if (lower != u"id")
        return true;
    // An id that is a ticket key (a project code, a dash, a number) is the writer's own and shown.
    return front_matter::isLibraryProperty(key, line.mid(line.indexOf(u':') + 1));
}

RangeSetRef blockOver(int from, int to, EditorWidgetRef widget) {
    return Decoration::set({Decoration::replace(true, std::move(widget))->range(from, to)});
}

} // namespace

RangeSetRef frontFoldOf(const EditorState &state, bool focused) {
    const DocRef &doc = state.doc();
    const std::optional<FrontMatter> front = frontMatterOf(doc);
    if (!front)
        return Decoration::none();
    const Line first = doc->line(front->first), last = doc->line(front->last);
    if (anyAnswers(state, frontMatterHidden()))
        return blockOver(first.from, last.to, std::make_shared<NoFrontWidget>());
    if (!state.facet(EditorViewLike::editable()))
        return Decoration::none();
    if (focused)
        for (const SelectionRange &r : state.selection().ranges())
            if (r.head() >= first.from && r.head() <= last.to)
                return Decoration::none();
    if (anyAnswers(state, frontMatterDrawn()))
        return Decoration::none();
    const int caret = front->last > front->first + 1 ? doc->line(front->first + 1).from : last.from;
    static const QRegularExpression keyLine(QStringLiteral("^\\s*([\\w.-]+)\\s*:"));
    QStringList said;
    int keyLines = 0;
    for (int n = front->first + 1; n < front->last; ++n) {
        const QString text = doc->line(n).text;
        const QRegularExpressionMatch m = keyLine.match(text);
        if (!m.hasMatch())
            continue;
        ++keyLines;
        if (!unsaidKey(m.captured(1), text))
            said.push_back(m.captured(1));
    }
    if (keyLines > 0 && said.isEmpty())
        return blockOver(first.from, last.to, std::make_shared<NoFrontWidget>());
    return blockOver(first.from, last.to,
                     std::make_shared<FrontWidget>(said, caret, state.phrase(QStringLiteral("front matter"))));
}

const StateField<FrontFold> &frontFoldField() {
    static const auto field = StateField<FrontFold>::define(StateField<FrontFold>::Config{
        [](const EditorState &state) { return FrontFold{false, frontFoldOf(state, false)}; },
        [](const FrontFold &old, const Transaction &tr) {
            bool focused = old.focused;
            for (const StateEffect &e : tr.effects())
                if (e.is(frontFocusEffect()))
                    focused = unbox<bool>(e.value());
            if (!tr.docChanged() && !tr.selection() && !tr.reconfigured() && focused == old.focused)
                return old;
            return FrontFold{focused, frontFoldOf(*tr.state(), focused)};
        },
        [](const StateField<FrontFold> &self) -> Extension {
            return EditorViewLike::decorations().compute({Dependency(self)}, [self](const EditorState &state) {
                return DecorationSource(state.field(self).decorations);
            });
        },
        [](const FrontFold &a, const FrontFold &b) { return a.focused == b.focused && a.decorations == b.decorations; },
    });
    return field;
}

void pressFrontSummary(EditorViewLike &view, const FrontWidget &widget, const std::function<void()> &focus) {
    TransactionSpec desc;
    desc.selection = EditorSelection::single(widget.caret);
    desc.effects.push_back(frontFocusEffect().of(true));
    view.dispatch(desc);
    if (focus)
        focus();
}

bool FrontWidget::pressed(EditorViewLike &view) const {
    pressFrontSummary(view, *this);
    return true;
}

Extension frontMatterFold() {
    return extensionList({
        frontFoldField(),
        EditorViewLike::focusChangeEffect().of(FocusChangeFn([](const EditorState &, bool focused) {
            return std::optional<StateEffect>(frontFocusEffect().of(focused));
        })),
    });
}

Extension extendedMarkdown() {
    return extensionList({frontMatterFold(), extrasPlugin()->extension(), looks::baseTheme(looks::extrasLook())});
}

} // namespace stelvane::notes::view
