/*
 * Lays out and paints formulas inside a note and answers presses on them. DrawnMaths::build
 * typesets the formula into boxes, works out the line's room above and below the baseline and has
 * layoutMathsLine place the boxes; sizeHint, baselineOffset and paintEvent then read the stored
 * boxes, layout and padding. A formula without a tree is shown as its source in a monospaced face
 * with a dotted underline, and holding it down shows the error. A change of text size or run must
 * go through build again before the geometry is updated. MathsWidget is the editor's description
 * from which the Qt widget is made.
 */
#include "stelvane_notes/src/editor/maths/drawn_maths.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_base/clock.h"
#include "stelvane_notes/src/editor/looks/face_metrics.h"
#include "stelvane_notes/src/editor/looks/line_look.h"
#include "stelvane_notes/src/editor/looks/look.h"
#include "stelvane_notes/src/editor/maths/maths_in_notes.h"
#include "stelvane_notes/src/editor/view/drawn_block.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/placeholder.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace stelvane::notes::maths {

// Splits a line box of lineHeight times s into the parts above and below the baseline. Ascent and
// descent are fractions of s, rounded in device pixels and divided by r at the end. With r 1,
// ascent 0.903, descent 0.272, s 16 and lineHeight 1.2 they round to 14 and 4, the box is 19.1875,
// and the result is 14 above and 5.1875 below.
LineBox inlineBox(double r, double ascent, double descent, double s, double lineHeight) {
    // Written this way round, the test also replaces NaN.
    if (!(r > 0))
        r = 1;
    double asc = std::round(ascent * s * r), desc = std::round(descent * s * r);
    // A descent that was rounded down takes one pixel from the ascent, leaving their sum as it
    // was. At r 1.25 and s 16, a descent of 0.272 is 5.44, rounds to 5 and becomes 6, while an
    // ascent of 0.903 goes from 18 to 17.
    if (r != 1 && desc < descent * s * r - 1e-4) {
        desc += 1;
        asc -= 1;
    }
    // The box is cut to whole 64ths of a pixel; the 1e-4 keeps a product that falls just short of
    // a whole number from losing a step.
    const double box = std::floor(lineHeight * std::round(s * r * 64) + 1e-4) / 64;
    // Flooring leaves an odd spare pixel below the text. The value is negative when ascent and
    // descent exceed the box.
    const double half = std::floor((box - (asc + desc)) / 2);
    return {(asc + half) / r, (box - (asc + half)) / r};
}

// Text of 16 gives 19.36 for a display and 16.8 for an inline formula.
double formulaSize(double textSize, bool display) { return textSize * (display ? 1.21 : 1.05); }

// The second set of metrics can raise each side separately, so the line may end up taller than
// either box. At size 16 and ratio 1 the boxes are 14 over 5.1875 and 13 over 6.1875, which
// together give 14 over 6.1875.
LineBox formulaLineBox(double r, double size, bool display, bool letterInLine) {
    LineBox b = inlineBox(r, 0.903, 0.272, size, 1.2);
    if (display && letterInLine) {
        const LineBox letters = inlineBox(r, 0.717, 0.218, size, 1.2);
        b.above = std::max(b.above, letters.above);
        b.below = std::max(b.below, letters.below);
    }
    return b;
}

// Children are a formula with its tag, a formula with one label per entry of rows, or plain parts
// in a flow. In the first two cases children[0] must be the formula. If the number of children
// doesn't fit the tag or the rows, the flow is used instead.
MathsLineLayout layoutMathsLine(double above, double below, bool tagged, const std::optional<std::vector<int>> &rows,
                                const std::vector<MathsChild> &children, double minWidth, double maxWidth) {
    MathsLineLayout out;
    out.offsets.resize(children.size());
    if (tagged && children.size() == 2) {
        const MathsChild &f = children[0], &t = children[1];
        // Formula and tag share one baseline, the lowest any of them needs. With above 10, a
        // formula baseline of 20 and a tag baseline of 8, b is 20 and the tag starts 12 down. The
        // tag adds nothing to the width.
        const double b = std::max({above, f.baseline, t.baseline});
        const double d = std::max({below, f.height - f.baseline, t.height - t.baseline});
        const double w = std::max(minWidth, f.width);
        out.offsets[0] = {(w - f.width) / 2, b - f.baseline};
        out.offsets[1] = {w - t.width, b - t.baseline};
        out.width = w;
        out.height = b + d;
        out.baseline = b;
        return out;
    }
    if (rows && !children.empty() && children.size() == rows->size() + 1) {
        const MathsChild &f = children[0];
        std::vector<double> labelTop;
        // Top is the room needed over the formula, and height is measured from the formula's own
        // top, so the full height is their sum.
        double top = std::max(0.0, above - f.baseline), height = std::max(f.height, f.baseline + below);
        for (size_t j = 0; j < rows->size(); ++j) {
            const int row = (*rows)[j];
            // A row without a known baseline puts its label on the formula's own baseline.
            const double y = f.rowBaselines && row >= 0 && row < int(f.rowBaselines->size())
                                 ? (*f.rowBaselines)[row]
                                 : f.baseline;
            const MathsChild &l = children[j + 1];
            labelTop.push_back(y - l.baseline);
            // A label may stick out above the formula: with a row baseline of 5 and a label
            // baseline of 8 its top is -3, so everything moves down by at least 3.
            top = std::max(top, -labelTop.back());
            height = std::max(height, labelTop.back() + l.height);
        }
        const double w = std::max(minWidth, f.width);
        out.offsets[0] = {(w - f.width) / 2, top};
        for (size_t j = 0; j < rows->size(); ++j)
            out.offsets[j + 1] = {w - children[j + 1].width, top + labelTop[j]};
        out.width = w;
        out.height = top + height;
        out.baseline = f.baseline + top;
        return out;
    }
    // Flow: children side by side, wrapping like words.
    double y = 0, widest = 0;
    bool first = true;
    size_t i = 0;
    // The body runs once even without children, so an empty line still gets the height above plus
    // below.
    do {
        size_t end = i;
        double w = 0;
        // The first child of a line is taken whatever its width. Without that, a child wider than
        // maxWidth would keep the loop from advancing.
        while (end < children.size() && (end == i || w + children[end].width <= maxWidth)) {
            w += children[end].width;
            ++end;
        }
        double a = above, d = below;
        for (size_t k = i; k < end; ++k) {
            a = std::max(a, children[k].baseline);
            d = std::max(d, children[k].height - children[k].baseline);
        }
        double x = 0;
        for (size_t k = i; k < end; ++k) {
            out.offsets[k] = {x, y + a - children[k].baseline};
            x += children[k].width;
        }
        // The baseline of the whole is that of its first line.
        if (first)
            out.baseline = a;
        first = false;
        widest = std::max(widest, w);
        y += a + d;
        i = end;
    } while (i < children.size());
    // The inner max keeps the upper bound from falling below minWidth, which std::clamp requires.
    // Content 130 wide with a maxWidth of 100 gives width 100 and sets clip.
    out.width = std::clamp(widest, minWidth, std::max(minWidth, maxWidth));
    out.height = y;
    out.clip = widest > out.width + 0.01;
    return out;
}

double underlineThickness(double fontSize) { return std::max(1.0, fontSize / 10); }

std::vector<QRectF> underlineDots(const QRectF &box, double baseline, double fontSize) {
    const double t = underlineThickness(fontSize);
    const double d = std::max(1.0, std::round(t));
    const double drop = std::round(0.25 * fontSize);
    double y = std::round(baseline + drop + t / 2);
    // An odd width is centred on the middle of a pixel row rather than on the edge between two.
    if (int(d) % 2 == 1)
        y += 0.5;
    std::vector<QRectF> dots;
    const double end = std::round(box.right());
    for (double x = std::round(box.left()); x < end; x += 2 * d)
        dots.push_back(QRectF(QPointF(x, y - t / 2), QPointF(std::min(x + d, end), y + t / 2)));
    return dots;
}

namespace {

// The app's monospaced face (the design tokens' mono families) at a size;
// the system's fixed face outside a theme.
QFont monoFont(const QWidget *widget, double size) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (const auto tokens = widget ? brisomar::BrisomarTheme::maybeOf(widget->parentWidget()) : nullptr) {
        const QStringList families = tokens->families(QStringLiteral("brisomar-font-mono"));
        // The system's fixed face stays last in the list, as the fallback for the theme's
        // families.
        if (!families.isEmpty())
            f.setFamilies(families + QStringList{f.family()});
    }
    // Qt takes whole pixel sizes above zero here, so 14.72 becomes 15 and anything smaller than 1
    // becomes 1.
    f.setPixelSize(std::max(1, int(std::lround(size))));
    return f;
}

// A tag as text in parentheses, the way equation numbers are drawn.
MathBox inParens(const MathNodeRef &tag, double size) {
    MathNode text;
    text.kind = MathNode::Kind::row;
    // The tag's nodes are shared and const, so the tree is copied on the way down and only the
    // copies switch their symbols to text mode. The lambda gets itself as an argument in order to
    // recurse.
    auto asText = [](const MathNodeRef &n, auto &self) -> MathNodeRef {
        MathNode copy = *n;
        if (copy.kind == MathNode::Kind::symbol)
            copy.textMode = true;
        for (auto &c : copy.children)
            c = self(c, self);
        return std::make_shared<const MathNode>(std::move(copy));
    };
    MathNode open, close;
    open.kind = close.kind = MathNode::Kind::symbol;
    open.textMode = close.textMode = true;
    open.text = QStringLiteral("(");
    close.text = QStringLiteral(")");
    text.children = {std::make_shared<const MathNode>(open), asText(tag, asText),
                     std::make_shared<const MathNode>(close)};
    return typeset(std::make_shared<const MathNode>(std::move(text)), size, true);
}

// The pixel size of a widget's font; 16 when it has none.
double drawnMathsTextSize(const QFont &f) {
    // Qt reports a pixel size of -1 for a font set in points; 12 points then count as 16 pixels.
    if (f.pixelSize() > 0)
        return f.pixelSize();
    if (f.pointSizeF() > 0)
        return f.pointSizeF() * 4 / 3;
    return 16;
}

// The search starts at the parent and gives null for a widget outside an editor, which callers
// must check.
view::EditorHost *drawnMathsHost(const QWidget *widget) {
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *host = dynamic_cast<view::EditorHost *>(w))
            return host;
    return nullptr;
}

// The lines of an unreadable formula's source, as the grid box sees them.
class SourceBox : public view::LineChild {
public:
    // The size is fixed beforehand, so layout ignores the width it is offered.
    SourceBox(QSizeF size, double baseline) : _size(size), _baseline(baseline) {}
    QSizeF layout(double) override { return _size; }
    QSizeF size() const override { return _size; }
    std::optional<double> baseline() const override { return _baseline; }
    void place(QPointF offset) override { _offset = offset; }
    QPointF offset() const override { return _offset; }

private:
    QSizeF _size;
    double _baseline;
    QPointF _offset;
};

// A MathBox measures height up and depth down from its baseline, while a MathsChild counts from
// its top. Row baselines are shifted to match: in a box of height 20, a row at -8 ends up at 12.
MathsChild childOf(const MathBox &b) {
    MathsChild c{b.width, b.height + b.depth, b.height, std::nullopt};
    if (b.rows) {
        c.rowBaselines = *b.rows;
        for (double &y : *c.rowBaselines)
            y += b.height;
    }
    return c;
}

} // namespace

// A row with its own tag doesn't use up a number. Rows that are numbered, tagged and numbered,
// with first at 3, get 3, the tag and 4. A first below 1 counts as 1.
std::vector<RowLabel> rowLabels(const Formula &formula, int first) {
    std::vector<RowLabel> out;
    if (!formula.rowTags || !formula.rowNumbered)
        return out;
    int e = std::max(1, first);
    for (size_t i = 0; i < formula.rowTags->size(); ++i) {
        if (const auto &own = (*formula.rowTags)[i])
            out.push_back({int(i), own, 0});
        else if ((*formula.rowNumbered)[i])
            out.push_back({int(i), nullptr, e++});
    }
    return out;
}

DrawnMaths::DrawnMaths(QString tex, bool display, int number, double textSize, QColor color, QColor quietColor,
                       QWidget *parent, MathsPlace place)
    : QWidget(parent), _tex(std::move(tex)), _display(display), _number(number), _textSize(textSize),
      _color(std::move(color)), _quiet(std::move(quietColor)), _place(std::move(place)) {
    // Taken before build, which reads the formula's tree, and held until the destructor releases
    // it.
    _formula = takeFormula(_tex, _display);
    // A wrapped formula is read once, by its first part.
    if (_place.part.value_or(0) == 0)
        setAccessibleName(_tex);
    if (_place.opens)
        setCursor(Qt::IBeamCursor);
    build();
}

DrawnMaths::~DrawnMaths() { releaseFormula(_formula); }

// Recomputes boxes, layout and padding from the current text size, run and pixel ratio. It doesn't
// tell Qt, so callers that change a widget already shown follow it with updateGeometry and update.
void DrawnMaths::build() {
    _boxes.clear();
    const double r = devicePixelRatioF();
    if (!_formula->tree) {
        const double size = 0.92 * _textSize;
        const QFont mono = monoFont(this, size);
        const QFontMetricsF fm(mono);
        // paintEvent repeats this expression to place the source lines, so the two must stay the
        // same. Size 14.72 with leading 1.6 gives 23.546875.
        const double step = std::floor(leading() * std::round(size * 64) + 1e-4) / 64;
        const QStringList lines = shownSource().split(u'\n');
        double width = 0;
        for (const QString &line : lines)
            width = std::max(width, fm.horizontalAdvance(line));
        // The source takes whole lines of the note's grid and sits on its
        // baseline (centred in its lines at a ratio of 1).
        const double inked = fm.ascent() + fm.descent() + double(lines.size() - 1) * step;
        brisomar::TextStyle style;
        style.family = mono.family();
        style.fontSize = size;
        style.height = leading();
        const brisomar::TokensPtr tokens = brisomar::BrisomarTheme::maybeOf(this);
        view::LineGridBox grid(std::make_unique<SourceBox>(QSizeF(width, inked), fm.ascent()), step,
                               view::pageBaseline(&style, step, tokens ? tokens->css().pixelRatio : r));
        const QSizeF box = grid.layout(width);
        _layout = {};
        _layout.width = width;
        _layout.height = box.height();
        _layout.baseline = grid.baseline().value_or(fm.ascent());
        // The padding is cut to 64ths of a pixel too: text of 16 gives 5.875.
        _padding = _display ? std::floor(_textSize * 0.92 * 0.4 * 64 + 1e-6) / 64 : 0;
        return;
    }
    const double size = formulaSize(_textSize, _display);
    LineBox line = formulaLineBox(r, size, _display, _formula->letterInLine());
    // Words can only be compared once takeRun has supplied a run.
    if (!_display && _run) {
        // Never less than the words' own line box at the formula's size.
        const looks::FaceMetrics m = looks::FaceMetrics::of(_run->style);
        const LineBox words = inlineBox(r, m.ascent, m.descent, size, leading());
        line.above = std::max(line.above, words.above);
        line.below = std::max(line.below, words.below);
    }
    std::vector<MathsChild> children;
    std::optional<std::vector<int>> rows;
    bool tagged = false;
    if (_display) {
        // The formula goes first and its tag or labels follow, the order that layoutMathsLine and
        // paintEvent count on. A tag for the whole formula wins over row labels.
        _boxes.push_back(typeset(_formula->tree, size, true));
        if (_formula->tag) {
            _boxes.push_back(inParens(_formula->tag, size));
            tagged = true;
        } else if (const auto labels = rowLabels(*_formula, _number); !labels.empty()) {
            rows.emplace();
            for (const RowLabel &label : labels) {
                rows->push_back(label.row);
                _boxes.push_back(label.own ? inParens(label.own, size)
                                           : typeset(parseTex(QStringLiteral("\\text{(%1)}").arg(label.number), true).root,
                                                     size, true));
            }
        }
    } else {
        const auto &parts = _formula->parts();
        _boxes = typesetParts(parts, size, false);
        // One wrap part alone keeps the spacing it has beside its neighbours.
        if (_place.part && *_place.part < int(_boxes.size()))
            _boxes = {_boxes[size_t(*_place.part)]};
        if (_boxes.empty())
            _boxes.push_back({});
    }
    for (const auto &b : _boxes)
        children.push_back(childOf(b));
    // With this much room the flow has no reason to wrap, so inline parts stay on one line.
    const double avail = _display ? 1e9 : 1e9;
    _layout = layoutMathsLine(line.above, line.below, tagged, rows, children, 0, avail);
    _padding = _display ? std::floor(_textSize * 0.4 * 64 + 1e-6) / 64 : 0;
}

double DrawnMaths::leading() const { return _run && _run->props ? _run->props->leading : 1.6; }

// Distance from the widget's top to the baseline it shares with the text around it.
double DrawnMaths::baselineOffset() const {
    // A display line stands on the empty line below it.
    if (_buffer > 0)
        return sizeHint().height() - _bufferBelow;
    return _padding + _layout.baseline;
}

// A null run clears the buffers but leaves the last size and colour in place. Build comes after
// the fields it reads and before updateGeometry, since sizeHint uses the new layout.
void DrawnMaths::takeRun(const std::shared_ptr<const looks::RunLook> &run) {
    _run = run;
    _buffer = _bufferBelow = 0;
    if (run) {
        _textSize = run->size;
        if (run->color.isValid())
            _color = run->color;
        // A display on a line of its own keeps one line's height free on each side. A line ascent
        // of 18 and descent of 6 make a buffer of 24 above and below.
        if (_display && !_place.block) {
            _buffer = run->lineAscent + run->lineDescent;
            _bufferBelow = run->lineDescent;
        }
    }
    build();
    updateGeometry();
    update();
}

QSize DrawnMaths::sizeHint() const {
    // A display formula alone on its line takes the whole line, to be centred in it.
    const int width = _display && !_place.block && !_place.source.isEmpty() ? QWIDGETSIZE_MAX
                                                                            : int(std::ceil(_layout.width));
    // Padding and buffer count twice, for top and bottom, and are rounded up separately. A layout
    // 30.2 high with padding 6.39 and buffer 24 gives 43 plus 48, or 91.
    return QSize(width, int(std::ceil(_layout.height + 2 * _padding) + std::ceil(2 * _buffer)));
}

QString DrawnMaths::shownSource() const { return _place.source.isEmpty() ? _tex : _place.source; }

void DrawnMaths::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // The editor gives an inline formula the font of the words around it.
    if (event->type() == QEvent::FontChange && _place.source.size() > 0) {
        // Only a real change of size is worth typesetting again; other font changes end here.
        const double size = drawnMathsTextSize(font());
        if (size != _textSize) {
            _textSize = size;
            build();
            updateGeometry();
            update();
        }
    }
}

// A block is looked up by the host's own record of where it starts. Other formulas, and a block
// the host has no start for, go by the point in the viewport.
std::optional<int> DrawnMaths::pressedPlace(QPointF point) const {
    view::EditorHost *host = drawnMathsHost(this);
    if (!host)
        return std::nullopt;
    if (_place.block)
        if (const auto from = host->blockFrom(this))
            return _placeAt(*host->view().state(), *from);
    return _placeOf(host->view(), mapTo(host->viewport(), point.toPoint()));
}

void DrawnMaths::mousePressEvent(QMouseEvent *event) {
    view::EditorHost *host = drawnMathsHost(this);
    if (!host || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (_place.opens && host->view().state()->facet(EditorViewLike::editable())) {
        if (openAt(event->position()))
            event->accept();
        else
            event->ignore();
        return;
    }
    if (!_formula->tree) {
        // Accepting the press makes this widget the one that gets the release, which stops the
        // timer.
        event->accept();
        if (!_hold) {
            _hold = host->clock()->createTimer(this);
            _hold->setSingleShot(true);
        }
        // Dropping the earlier connection leaves just the latest press's point to be reported when
        // the timer fires.
        QObject::disconnect(_hold, nullptr, this, nullptr);
        connect(_hold, &Timer::timeout, this, [this, at = event->position()] { heldDown(at); });
        _hold->start(480);
        return;
    }
    event->ignore();
}

// True means that opening has been queued, not that it has happened yet.
bool DrawnMaths::openAt(QPointF point) {
    view::EditorHost *host = drawnMathsHost(this);
    const auto place = host ? pressedPlace(point) : std::nullopt;
    if (!place)
        return false;
    // Opening the source drops this view: it happens after the event.
    const QPointer<view::EditorHost> alive(host);
    // The lambda holds the position and a guarded host pointer but not this widget, which may be
    // gone by the time it runs.
    QMetaObject::invokeMethod(
        host,
        [alive, at = *place] {
            if (alive)
                view::openOnPress(alive->view(), at, [alive] {
                    if (alive)
                        alive->view().focus();
                });
        },
        Qt::QueuedConnection);
    return true;
}

// Acts at once on a hold found by the caller, without the timer that mousePressEvent uses. The
// result says whether the hold was used.
bool DrawnMaths::pressHeld(QPointF point) {
    view::EditorHost *host = drawnMathsHost(this);
    if (!host)
        return false;
    if (_place.opens && host->view().state()->facet(EditorViewLike::editable()))
        return openAt(point);
    if (_formula->tree || !pressedPlace(point))
        return false;
    heldDown(point);
    return true;
}

void DrawnMaths::mouseReleaseEvent(QMouseEvent *event) {
    if (_hold)
        _hold->stop();
    QWidget::mouseReleaseEvent(event);
}

// Host and place are looked up again because the note may have changed while the button was down.
void DrawnMaths::heldDown(QPointF point) {
    view::EditorHost *host = drawnMathsHost(this);
    if (!host || !pressedPlace(point))
        return;
    const EditorState &state = *host->view().state();
    const QString why =
        state.phrase(QStringLiteral("This formula could not be drawn: $"), {_formula->error.value_or(QString())});
    host->view().showTextPanel(QString::fromLatin1(kMathsPanel), state.phrase(QStringLiteral("Formula")), why);
}

// Turns a position on a formula into the place where its source opens: the end of the starting
// line for a block, the formula's start otherwise. A block that starts on a line at 40..52 gives
// 52. Without a maths widget at pos, pos comes back unchanged.
int _placeAt(const EditorState &state, int pos) {
    int place = pos;
    drawnMathsIn(state)->between(pos, pos, [&](int from, int, const RangeValueRef &value) {
        const auto *deco = dynamic_cast<const view::Decoration *>(value.get());
        const auto *widget = deco ? dynamic_cast<const MathsWidget *>(deco->widget.get()) : nullptr;
        if (!widget)
            return true;
        place = widget->block ? state.doc()->lineAt(from).to : from;
        // False ends the search at the first maths widget found.
        return false;
    });
    return place;
}

std::optional<int> _placeOf(view::EditorView &view, QPointF point) {
    const auto pos = view.posAtCoords(point, false);
    if (!pos)
        return std::nullopt;
    return _placeAt(*view.state(), *pos);
}

// The look's gutter comes first, then the theme token, then 0; negative values count as 0.
double DrawnMaths::gutter() const {
    if (!_display || !_place.block)
        return 0; // a display on a line of its own sits in the line's padding
    view::EditorHost *host = drawnMathsHost(this);
    if (host && host->view().look())
        return std::max(0.0, host->view().look()->env().gutter);
    if (const auto tokens = brisomar::BrisomarTheme::maybeOf(parentWidget()); tokens && tokens->raw(QStringLiteral("app-gutter")))
        return std::max(0.0, tokens->len(QStringLiteral("app-gutter")));
    return 0;
}

// The width sideways scrolling has to cover. For a labelled formula that is the formula's box
// alone; for source text it is the widest line, which build stored in the layout.
double DrawnMaths::shownWidth() const {
    const bool labelled = _formula->tree && _boxes.size() > 1;
    return labelled ? _boxes.front().width : _layout.width;
}

// Holds the stored value to what overflows now. At width 300 with gutters of 20 the inset is 260,
// so a formula 400 wide scrolls at most 140, and a stored 200 reads as 140.
double DrawnMaths::scrolled() const {
    const double inset = std::max(0.0, width() - 2 * gutter());
    return std::clamp(_scrollX, 0.0, std::max(0.0, shownWidth() - inset));
}

void DrawnMaths::setSidewaysScroll(double x) {
    // Kept as given: the width it is held within may come with a later layout.
    _scrollX = std::max(0.0, x);
    update();
}

void DrawnMaths::wheelEvent(QWheelEvent *event) {
    // A display wider than its inset scrolls sideways; upright turns scroll the note.
    const double inset = std::max(0.0, width() - 2 * gutter());
    // Exact pixels are used where the device gives them; otherwise one wheel notch of 120 counts
    // as 48 pixels.
    double dx = !event->pixelDelta().isNull() ? event->pixelDelta().x() : event->angleDelta().x() / 120.0 * 48;
    if (dx == 0 && (event->modifiers() & Qt::ShiftModifier))
        dx = !event->pixelDelta().isNull() ? event->pixelDelta().y() : event->angleDelta().y() / 120.0 * 48;
    // An ignored event goes on to the parent, so the note can scroll.
    if (!_display || dx == 0 || shownWidth() <= inset + 0.5) {
        event->ignore();
        return;
    }
    const double before = scrolled();
    _scrollX = std::clamp(before - dx, 0.0, shownWidth() - inset);
    if (_scrollX != before)
        update();
    // Accepted even at either end, so a sideways turn there isn't handed on to the note.
    event->accept();
}

void DrawnMaths::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool labelled = _boxes.size() > 1 && _display;
    // A display is centred between the gutters, its labels at the inner right
    // edge; one wider than that scrolls sideways inside them.
    const double g = gutter();
    const double inset = std::max(0.0, width() - 2 * g);
    // Span is the inset, or the formula's width if larger. At width 300 with gutters of 20, a
    // formula 100 wide starts at 100; one 400 wide starts at 20 less the scroll.
    const double span = std::max(inset, shownWidth());
    const double left = g - scrolled();
    const double x0 = _display ? left + (span - _layout.width) / 2 : 0;
    const double y0 = _padding + _buffer;
    // Keeps a scrolled formula from being drawn over the gutters.
    if (_display)
        p.setClipRect(QRectF(g, 0, inset, height()));
    if (!_formula->tree) {
        const double size = 0.92 * _textSize;
        const QFont f = monoFont(this, size);
        const QFontMetricsF fm(f);
        p.setFont(f);
        p.setPen(_quiet);
        const double step = std::floor(leading() * std::round(size * 64) + 1e-4) / 64;
        const QStringList lines = shownSource().split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const double w = fm.horizontalAdvance(lines[i]);
            const QPointF at(_display ? left + (span - w) / 2 : x0, y0 + _layout.baseline + double(i) * step);
            p.drawText(at, lines[i]);
            for (const QRectF &dot : underlineDots(QRectF(at.x(), 0, w, 1), at.y(), size))
                p.fillRect(dot, _quiet);
        }
        return;
    }
    if (_layout.clip && !_display)
        p.setClipRect(rect());
    for (size_t i = 0; i < _boxes.size(); ++i) {
        const MathBox &b = _boxes[i];
        // Offsets give the top left corner of a box, while painting starts from its baseline,
        // hence the added height.
        QPointF at = _layout.offsets[i] + QPointF(x0, y0 + b.height);
        // With labels, x is taken from the span instead of the layout, which was computed at the
        // formula's own width and knows nothing of the room in the widget.
        if (labelled && i == 0)
            at.setX(left + (span - b.width) / 2);
        else if (labelled)
            at.setX(left + span - b.width);
        paintMathBox(p, b, at, _color);
    }
}

// Compares the fields that build passes on to DrawnMaths. A new field that changes the drawing
// must be added here as well, or two differing formulas would count as equal.
bool MathsWidget::eq(const view::EditorWidget &other) const {
    const auto *o = dynamic_cast<const MathsWidget *>(&other);
    return o && o->tex == tex && o->display == display && o->opens == opens && o->block == block &&
           o->number == number && o->source == source && o->part == part;
}

QWidget *MathsWidget::build(QWidget *parent) const {
    // The ambient text size, else 16; the theme's ink where there is one.
    double size = 16;
    QColor ink = Qt::black, quiet = Qt::darkGray;
    // Size and colours are read once, when the widget is made; takeRun can replace the size and
    // the ink later. A parent, when given, owns the widget.
    if (parent) {
        size = drawnMathsTextSize(parent->font());
        if (const auto tokens = brisomar::BrisomarTheme::maybeOf(parent)) {
            ink = tokens->color(QStringLiteral("brisomar-text"));
            quiet = tokens->color(QStringLiteral("app-ink-2"));
        } else {
            ink = parent->palette().color(QPalette::WindowText);
            quiet = parent->palette().color(QPalette::PlaceholderText);
        }
    }
    return new DrawnMaths(tex, display, number, size, ink, quiet, parent, {part, source, opens, block});
}

} // namespace stelvane::notes::maths
