/*
 * Folds a note's leading front matter into one block replacement: a one-line summary of its keys,
 * or a widget of no size. The state field holds the focus flag and the decorations; frontFoldOf
 * works the decorations out again when text, selection, configuration or focus changes, and the
 * field passes them to the view's decorations facet. Focus reaches the field as an effect, sent by
 * the focus hook or by a press on the summary. Such a press also puts the caret inside the folded
 * range, and the two together make the next computation return no fold.
 */
#include "stelvane_notes/src/editor/view/front_fold.h"

#include "stelvane_notes/src/core/front_matter.h"
#include "stelvane_notes/src/core/item_syntax.h"
#include "stelvane_notes/src/editor/looks/extras_look.h"
#include "stelvane_notes/src/editor/looks/look_sheets.h"
#include "stelvane_notes/src/editor/view/extras_lines.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>

namespace stelvane::notes::view {

// No more than 40 lines are handed to the scan, so a long note costs no more than a short one. An
// answer of 0 means no front matter; otherwise it is taken as the 1-based number of the closing
// line.
std::optional<FrontMatter> frontMatterOf(const DocRef &doc) {
    QStringList lines;
    for (int n = 1; n <= std::min(doc->lines(), 40); ++n)
        lines.push_back(doc->line(n).text);
    const int end = front_matter::frontMatterEnd(lines);
    if (end == 0)
        return std::nullopt;
    return FrontMatter{1, end};
}

// The cast is unchecked, so `other` must be a FrontWidget. The caret counts as well as the words:
// a widget kept with the same keys but an old target would send a press to the wrong offset.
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

// The summary's text size: 0.84 of the note's (the size the host dresses
// its block widgets in).
double frontTextSize(const QWidget &box) {
    // Qt reports a pixel size of -1 for a font set in points; the point size is then turned into
    // pixels at 4/3 to the point. A 12 pt font gives 16, and so a summary of 13.44.
    const QFont font = box.font();
    const double size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 4 / 3;
    return size * 0.84;
}

// The chip of the shown keys: small monospaced words in the third ink on a
// wash of that ink, one line, cut where the block ends.
class FrontChip : public QLabel {
public:
    FrontChip(const QString &text, QWidget *parent) : QLabel(text, parent) {
        setTextFormat(Qt::PlainText);
        setWordWrap(false);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);
        setMinimumWidth(0);
    }
    // QLabel's own hint would hold the chip at the full width of its unwrapped text. Zero lets the
    // layout squeeze it to the block, and paintEvent cuts the text there.
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    // Draws wash and text itself and does not call QLabel's painting. Without a theme in reach,
    // the palette's placeholder colour and fixed numbers stand in for the tokens; an opaque ink of
    // alpha 255 then gives a wash of alpha 7.
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        const QColor ink = t ? t->color(QStringLiteral("app-ink-3")) : palette().color(QPalette::PlaceholderText);
        const QColor wash = t ? t->colorOf(QStringLiteral("color-mix(in oklch, currentColor 3%, transparent)"), ink)
                              : QColor(ink.red(), ink.green(), ink.blue(), int(ink.alpha() * 0.03));
        const double radius = t ? t->radius(QStringLiteral("sm")) : 4;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(wash);
        p.drawRoundedRect(QRectF(rect()), radius, radius);
        // The clip is set after the wash is drawn, so the wash fills the chip to its edges while
        // the words stop at the padding.
        p.setClipRect(contentsRect());
        p.setPen(ink);
        p.setFont(font());
        p.drawText(contentsRect(), Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
};

// The block: as tall as the summary's line (1.9 of its text size), inset by
// the page's gutter, the chip at its start.
class FrontBox : public QWidget {
public:
    FrontBox(const QString &text, QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("cm-frontFold"));
        setCursor(Qt::PointingHandCursor);
        _row = new QHBoxLayout(this);
        _row->setSpacing(0);
        _chip = new FrontChip(text, this);
        _row->addWidget(_chip);
        _row->addStretch(1);
        place();
    }

protected:
    // The constructor measures with the font the box has at that moment. A font set later arrives
    // here, and what is sized from it is worked out again.
    void changeEvent(QEvent *event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            place();
    }
    // Tokens are asked for by widget, so a new parent calls for fresh measures just as changed
    // tokens do.
    bool event(QEvent *event) override {
        if (event->type() == brisomar::TokensChangedEvent::eventType() || event->type() == QEvent::ParentChange)
            place();
        return QWidget::event(event);
    }

private:
    // Sets the font of the chip and not of the box, so it does not set off the box's own
    // FontChange handling again.
    void place() {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        const double size = frontTextSize(*this);
        QFont small = font();
        if (t && !t->families(QStringLiteral("brisomar-font-mono")).isEmpty())
            small.setFamilies(t->families(QStringLiteral("brisomar-font-mono")));
        small.setStyleHint(QFont::Monospace);
        small.setPixelSize(std::max(1, int(std::lround(size))));
        _chip->setFont(small);
        const int gutter = t && t->raw(QStringLiteral("app-gutter")) ? int(std::lround(t->len(QStringLiteral("app-gutter")))) : 0;
        _row->setContentsMargins(gutter, 0, gutter, 0);
        const int pad = t ? int(std::lround(t->space(2))) : 8;
        _chip->setContentsMargins(pad, 0, pad, 0);
        // Rounding to 1/64 before the ceiling keeps a tiny floating point excess from adding a
        // whole pixel. With a 16 px font, 13.44 * 1.9 is 25.536, which becomes 25.53125 and then
        // 26.
        setFixedHeight(std::max(1, int(std::ceil(std::round(size * 1.9 * 64) / 64))));
    }
    QHBoxLayout *_row = nullptr;
    FrontChip *_chip = nullptr;
};

} // namespace

// There is no state to ask for the phrase here, so the translated words were stored in `empty`
// when the widget was made.
QWidget *FrontWidget::build(QWidget *parent) const {
    return new FrontBox(keys.isEmpty() ? empty : keys.join(QStringLiteral(" · ")), parent);
}

QWidget *NoFrontWidget::build(QWidget *parent) const {
    auto *box = new QWidget(parent);
    box->setFixedSize(0, 0);
    return box;
}

// Sender and field must share one type object, because the field recognises its effects by it;
// hence the static.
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

// Stops at the first test that says true. With no tests registered the answer is false, which
// leaves the ordinary fold in force.
bool anyAnswers(const EditorState &state, const Facet<FrontMatterTest> &facet) {
    const auto &tests = state.facet(facet);
    for (size_t i = 0; i < tests.size(); ++i)
        if (tests[i](state))
            return true;
    return false;
}

// Tells whether a key is left out of the summary; case does not matter. The line must hold the
// key's colon, as the caller's pattern ensures: the text after the first colon is taken as the
// value.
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

// The order of the tests decides. A "hidden" answer wins over the rest, even in a read-only editor
// or with the caret inside; after it, read only, a focused caret inside and a "drawn" answer leave
// the front matter unfolded. What remains is folded, with or without a summary.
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
    // Heads count at both ends of the range, anchors do not. Offset 0 lies inside it, so without
    // the focus test a note whose caret rests at its start would show the front matter open.
    if (focused)
        for (const SelectionRange &r : state.selection().ranges())
            if (r.head() >= first.from && r.head() <= last.to)
                return Decoration::none();
    if (anyAnswers(state, frontMatterDrawn()))
        return Decoration::none();
    const int caret = front->last > front->first + 1 ? doc->line(front->first + 1).from : last.from;
    static const QRegularExpression keyLine = item_syntax::scriptPattern(QStringLiteral("^\\s*([\\w.-]+)\\s*:"));
    QStringList said;
    int keyLines = 0;
    for (int n = front->first + 1; n < front->last; ++n) {
        const QString text = doc->line(n).text;
        const QRegularExpressionMatch m = keyLine.match(text);
        if (!m.hasMatch())
            continue;
        // Counted apart from `said` to tell front matter without keys from front matter whose keys
        // are all left out.
        ++keyLines;
        if (!unsaidKey(m.captured(1), text))
            said.push_back(m.captured(1));
    }
    // With just "created" and "updated" there are two key lines and nothing to say, so no summary
    // appears. With no key line at all the code goes on and shows the phrase.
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
            // Focus changes by this effect alone; of several in one transaction the last one
            // counts.
            for (const StateEffect &e : tr.effects())
                if (e.is(frontFocusEffect()))
                    focused = unbox<bool>(e.value());
            // Nothing the fold reads has moved, so the old value stands and the lines are not
            // scanned again. Reconfiguring counts as a change because the tests and `editable` are
            // facets.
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

// Caret and focus go in one transaction, so the field sees both at once and unfolds in that
// update. With the caret alone, an unfocused editor would stay folded. `focus` runs last, when the
// fold is already open.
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

// The two belong together: without the focus report the field would learn of focus from a press on
// the summary alone, and moving the caret in by key would not open the fold.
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
