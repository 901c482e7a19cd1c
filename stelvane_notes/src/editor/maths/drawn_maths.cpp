#include "stelvane_notes/src/editor/maths/drawn_maths.h"

#include "brisomar/src/tokens/theme_scope.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace stelvane::notes::maths {

LineBox inlineBox(double r, double ascent, double descent, double s, double lineHeight) {
    if (!(r > 0))
        r = 1;
    double asc = std::round(ascent * s * r), desc = std::round(descent * s * r);
    if (r != 1 && desc < descent * s * r - 1e-4) {
        desc += 1;
        asc -= 1;
    }
    const double box = std::floor(lineHeight * std::round(s * r * 64) + 1e-4) / 64;
    const double half = std::floor((box - (asc + desc)) / 2);
    return {(asc + half) / r, (box - (asc + half)) / r};
}

double formulaSize(double textSize, bool display) { return textSize * (display ? 1.21 : 1.05); }

LineBox formulaLineBox(double r, double size, bool display, bool letterInLine) {
    LineBox b = inlineBox(r, 0.903, 0.272, size, 1.2);
    if (display && letterInLine) {
        const LineBox letters = inlineBox(r, 0.717, 0.218, size, 1.2);
        b.above = std::max(b.above, letters.above);
        b.below = std::max(b.below, letters.below);
    }
    return b;
}

MathsLineLayout layoutMathsLine(double above, double below, bool tagged, const std::optional<std::vector<int>> &rows,
                                const std::vector<MathsChild> &children, double minWidth, double maxWidth) {
    MathsLineLayout out;
    out.offsets.resize(children.size());
    if (tagged && children.size() == 2) {
        const MathsChild &f = children[0], &t = children[1];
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
        double top = std::max(0.0, above - f.baseline), height = std::max(f.height, f.baseline + below);
        for (size_t j = 0; j < rows->size(); ++j) {
            const int row = (*rows)[j];
            const double y = f.rowBaselines && row >= 0 && row < int(f.rowBaselines->size())
                                 ? (*f.rowBaselines)[row]
                                 : f.baseline;
            const MathsChild &l = children[j + 1];
            labelTop.push_back(y - l.baseline);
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
    do {
        size_t end = i;
        double w = 0;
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
        if (first)
            out.baseline = a;
        first = false;
        widest = std::max(widest, w);
        y += a + d;
        i = end;
    } while (i < children.size());
    out.width = std::clamp(widest, minWidth, std::max(minWidth, maxWidth));
    out.height = y;
    out.clip = widest > out.width + 0.01;
    return out;
}

double underlineThickness(double fontSize) { return std::max(1.0, fontSize / 10); }

double linesPage(double height, double spacing) {
    const double r = std::round(spacing);
    return r > 0 ? std::round(height / r) * spacing : height;
}

std::vector<QRectF> underlineDots(const QRectF &box, double baseline, double fontSize) {
    const double t = underlineThickness(fontSize);
    const double d = std::max(1.0, std::round(t));
    const double drop = std::round(0.25 * fontSize);
    double y = std::round(baseline + drop + t / 2);
    if (int(d) % 2 == 1)
        y += 0.5;
    std::vector<QRectF> dots;
    const double end = std::round(box.right());
    for (double x = std::round(box.left()); x < end; x += 2 * d)
        dots.push_back(QRectF(QPointF(x, y - t / 2), QPointF(std::min(x + d, end), y + t / 2)));
    return dots;
}

namespace {

QFont monoFont(double size) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(std::max(1, int(std::lround(size))));
    return f;
}

// A tag as text in parentheses, the way equation numbers are drawn.
MathBox inParens(const MathNodeRef &tag, double size) {
    MathNode text;
    text.kind = MathNode::Kind::row;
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

DrawnMaths::DrawnMaths(QString tex, bool display, int number, double textSize, QColor color, QColor quietColor,
                       QWidget *parent)
    : QWidget(parent), _tex(std::move(tex)), _display(display), _number(number), _textSize(textSize),
      _color(std::move(color)), _quiet(std::move(quietColor)) {
    _formula = takeFormula(_tex, _display);
    setAccessibleName(_tex);
    build();
}

DrawnMaths::~DrawnMaths() { releaseFormula(_formula); }

void DrawnMaths::build() {
    _boxes.clear();
    const double r = devicePixelRatioF();
    if (!_formula->tree) {
        const double size = 0.92 * _textSize;
        const QFontMetricsF fm(monoFont(size));
        const double step = std::floor(1.6 * std::round(size * 64) + 1e-4) / 64;
        // The source on the note's line grid, centred in its lines.
        const double height = linesPage(fm.ascent() + fm.descent(), step);
        const double half = std::floor((height - (fm.ascent() + fm.descent())) / 2);
        _layout = {};
        _layout.width = fm.horizontalAdvance(_tex);
        _layout.height = height;
        _layout.baseline = fm.ascent() + half;
        _padding = _display ? std::floor(_textSize * 0.92 * 0.4 * 64 + 1e-6) / 64 : 0;
        return;
    }
    const double size = formulaSize(_textSize, _display);
    const LineBox line = formulaLineBox(r, size, _display, _formula->letterInLine());
    std::vector<MathsChild> children;
    std::optional<std::vector<int>> rows;
    bool tagged = false;
    if (_display) {
        _boxes.push_back(typeset(_formula->tree, size, true));
        if (_formula->tag) {
            _boxes.push_back(inParens(_formula->tag, size));
            tagged = true;
        } else if (_formula->rowTags && _formula->rowNumbered) {
            int e = std::max(1, _number);
            rows.emplace();
            for (size_t i = 0; i < _formula->rowTags->size(); ++i) {
                if (const auto &own = (*_formula->rowTags)[i]) {
                    rows->push_back(int(i));
                    _boxes.push_back(inParens(own, size));
                } else if ((*_formula->rowNumbered)[i]) {
                    rows->push_back(int(i));
                    _boxes.push_back(
                        typeset(parseTex(QStringLiteral("\\text{(%1)}").arg(e), true).root, size, true));
                    ++e;
                }
            }
            if (rows->empty())
                rows.reset();
        }
    } else {
        _boxes = typesetParts(_formula->parts(), size, false);
        if (_boxes.empty())
            _boxes.push_back({});
    }
    for (const auto &b : _boxes)
        children.push_back(childOf(b));
    const double avail = _display ? 1e9 : 1e9;
    _layout = layoutMathsLine(line.above, line.below, tagged, rows, children, 0, avail);
    _padding = _display ? std::floor(_textSize * 0.4 * 64 + 1e-6) / 64 : 0;
}

QSize DrawnMaths::sizeHint() const {
    return QSize(int(std::ceil(_layout.width)), int(std::ceil(_layout.height + 2 * _padding)));
}

void DrawnMaths::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool labelled = _boxes.size() > 1 && _display;
    // A display formula is centred; its labels keep to the right edge.
    const double inner = labelled ? width() : _layout.width;
    const double x0 = _display ? (width() - inner) / 2 : 0;
    const double y0 = _padding;
    if (!_formula->tree) {
        const double size = 0.92 * _textSize;
        const QFont f = monoFont(size);
        const QFontMetricsF fm(f);
        p.setFont(f);
        p.setPen(_quiet);
        const QPointF at(x0, y0 + _layout.baseline);
        p.drawText(at, _tex);
        for (const QRectF &dot : underlineDots(QRectF(at.x(), 0, fm.horizontalAdvance(_tex), 1), at.y(), size))
            p.fillRect(dot, _quiet);
        return;
    }
    if (_layout.clip)
        p.setClipRect(rect());
    for (size_t i = 0; i < _boxes.size(); ++i) {
        const MathBox &b = _boxes[i];
        QPointF at = _layout.offsets[i] + QPointF(x0, y0 + b.height);
        if (labelled && i == 0)
            at.setX((width() - b.width) / 2);
        else if (labelled)
            at.setX(width() - b.width);
        paintMathBox(p, b, at, _color);
    }
}

bool MathsWidget::eq(const view::EditorWidget &other) const {
    const auto *o = dynamic_cast<const MathsWidget *>(&other);
    return o && o->tex == tex && o->display == display && o->opens == opens && o->block == block &&
           o->number == number && o->source == source && o->part == part;
}

QWidget *MathsWidget::build(QWidget *parent) const {
    // The ambient text size, else 16; the theme's ink where there is one.
    double size = 16;
    QColor ink = Qt::black, quiet = Qt::darkGray;
    if (parent) {
        const QFont f = parent->font();
        if (f.pixelSize() > 0)
            size = f.pixelSize();
        else if (f.pointSizeF() > 0)
            size = f.pointSizeF() * 4 / 3;
        if (const auto tokens = brisomar::BrisomarTheme::maybeOf(parent)) {
            ink = tokens->color(QStringLiteral("brisomar-text"));
            quiet = tokens->color(QStringLiteral("app-ink-2"));
        } else {
            ink = parent->palette().color(QPalette::WindowText);
            quiet = parent->palette().color(QPalette::PlaceholderText);
        }
    }
    auto *w = new DrawnMaths(tex, display, number, size, ink, quiet, parent);
    if (opens)
        w->setCursor(Qt::IBeamCursor);
    return w;
}

} // namespace stelvane::notes::maths
