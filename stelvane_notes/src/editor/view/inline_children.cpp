/*
 * Makes the widgets of a line's widget segments, gives them the font and ink of the text around
 * them, sizes them and, for a view that paints its own lines, renders them in place while they
 * stay hidden. inlineChildren takes over former children whose description still matches and
 * builds the others; those not taken over end with the `kept` vector. layout must run before
 * baseline and paint are of use, since it stores the size and resizes the widget.
 */
#include "stelvane_notes/src/editor/view/inline_children.h"

#include "stelvane_notes/src/editor/view/line/line_projection.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace stelvane::notes::view {

// The argument has been moved from by the time the widget is built, so the build goes through
// `_built`; this relies on `_built` being declared before `_widget`.
WidgetChild::WidgetChild(EditorWidgetRef widget, QWidget *parent, Shows shows)
    : _built(std::move(widget)), _widget(_built ? _built->build(parent) : nullptr), _shows(shows) {
    if (_widget && _shows == Shows::drawn)
        _widget->hide();
}

// The parent may have deleted the widget already. The QPointer is null then, and deleting null
// does nothing.
WidgetChild::~WidgetChild() { delete _widget.data(); }

// Cuts the width to `maxWidth` but not the height: a hint of 120 by 18 in a room of 100 becomes
// 100 by 18. Once the widget is gone the last size stays.
QSizeF WidgetChild::layout(double maxWidth) {
    if (_widget) {
        const QSize hint = _widget->sizeHint().expandedTo(_widget->minimumSize());
        _size = QSizeF(std::min<double>(std::max(0, hint.width()), maxWidth), std::max(0, hint.height()));
        _widget->resize(_size.toSize());
    }
    return _size;
}

std::optional<double> WidgetChild::baseline() const {
    if (!_widget)
        return std::nullopt;
    if (const auto *own = dynamic_cast<const InlineBaseline *>(_widget.data()))
        return own->baselineOffset();
    // Takes the widget as one centred line of text: height 24, font height 16 and ascent 12 give 4
    // + 12 = 16.
    const QFontMetricsF m(_widget->font());
    return (_size.height() - m.height()) / 2 + m.ascent();
}

void WidgetChild::paint(QPainter &painter, QPointF at) const {
    if (!_widget || _shows != Shows::drawn)
        return;
    painter.save();
    // QWidget::render takes a whole-pixel offset, so a fractional place has to go through the
    // painter.
    painter.translate(at);
    // Without DrawWindowBackground the widget's backdrop is left out and what the line painted
    // shows through.
    _widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.restore();
}

std::vector<std::unique_ptr<WidgetChild>> inlineChildren(const LineSpec &desc, const looks::LookEnv &env,
                                                         QWidget *parent, WidgetChild::Shows shows,
                                                         std::vector<std::unique_ptr<WidgetChild>> kept) {
    std::vector<std::unique_ptr<WidgetChild>> out;
    const auto &segments = desc.projection->segments();
    size_t place = 0; // among the widget segments
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment &segment = segments[i];
        if (segment.kind != SegmentKind::widget || !segment.widget)
            continue;
        std::unique_ptr<WidgetChild> child;
        // Matching goes by place alone. If the line had A, B and now has X, A, B, no place matches
        // and three widgets are built. A child taken over keeps its old parent and mode, so both
        // must be the same from call to call.
        if (place < kept.size() && kept[place] && kept[place]->widget() && kept[place]->built() &&
            kept[place]->built()->compare(*segment.widget))
            child = std::move(kept[place]);
        else
            child = std::make_unique<WidgetChild>(segment.widget, parent, shows);
        ++place;
        if (QWidget *w = child->widget()) {
            // Kept widgets are dressed again too, as the look or the run around them may have
            // changed.
            QPalette palette = w->palette();
            palette.setColor(QPalette::PlaceholderText, env.subtleInk());
            w->setPalette(palette);
            // Inline widgets write in the style of the run around them (a
            // hint in a heading line is as large as the heading).
            const looks::RunLookRef &run = i < desc.runs.size() && desc.runs[i] ? desc.runs[i]
                                           : desc.lineLook                       ? desc.lineLook->run
                                                                                 : nullptr;
            QFont font = w->font();
            if (run) {
                font = run->font();
            } else {
                if (!env.noteFamilies.isEmpty())
                    font.setFamilies(env.noteFamilies);
                font.setPixelSize(std::max(1, int(std::lround(env.size))));
            }
            w->setFont(font);
            if (auto *taker = dynamic_cast<InlineRun *>(w)) {
                // Without marks of its own it writes like the words before it (after it at the line's start).
                looks::RunLookRef words;
                const auto wordsAt = [&](size_t k) {
                    if (!words && segments[k].kind == SegmentKind::text && k < desc.runs.size())
                        words = desc.runs[k];
                };
                if (!segment.marks || segment.marks->empty()) {
                    // Searches backwards from the segment before this one; testing before the
                    // decrement keeps the unsigned index from wrapping at 0.
                    for (size_t k = i; k-- > 0 && !words;)
                        wordsAt(k);
                    for (size_t k = i + 1; k < segments.size() && !words; ++k)
                        wordsAt(k);
                }
                taker->takeRun(words ? words : run);
            }
        }
        // Added even when no widget was built, so that entry n stays widget segment n when this
        // vector comes back as `kept`.
        out.push_back(std::move(child));
    }
    return out;
}

// Sets WindowText as well, which the inline widgets keep from their own palette.
void dressBlockWidget(QWidget &widget, const looks::LookEnv &env) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, env.subtleInk());
    palette.setColor(QPalette::PlaceholderText, env.subtleInk());
    widget.setPalette(palette);
    // Block widgets write in the note's families at its size.
    QFont font = widget.font();
    if (!env.noteFamilies.isEmpty())
        font.setFamilies(env.noteFamilies);
    font.setPixelSize(std::max(1, int(std::lround(env.size))));
    widget.setFont(font);
}

} // namespace stelvane::notes::view
