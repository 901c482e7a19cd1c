#include "brisomar/src/tokens/exact_lines.h"

#include <QPainter>
#include <QTextLine>

#include <cmath>

namespace brisomar {

std::optional<ExactLinesSpec> exactLinesFor(const TextStyle &style, double pixelRatio) {
    if (!style.fontSize || !style.height || *style.height <= 0) return std::nullopt;
    const LineBox box = normalLineBox(style, pixelRatio);
    ExactLinesSpec exact;
    exact.lineHeight = box.height;
    if (pixelRatio != 1) exact.baseline = box.ascent;
    return exact;
}

ExactLinesText::ExactLinesText(const QString &text, const TextStyle &style, double pixelRatio, QWidget *parent)
    : QWidget(parent), _text(text), _style(style), _color(style.color.value_or(Qt::black)), _box(0, std::nullopt) {
    const auto exact = exactLinesFor(style, pixelRatio);
    _box.setLineHeight(exact ? exact->lineHeight : 0);
    _box.setBaseline(exact ? exact->baseline : std::nullopt);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    relayout();
}

void ExactLinesText::setText(const QString &text) {
    _text = text;
    relayout();
}

void ExactLinesText::setSpec(double lineHeight, std::optional<double> baseline) {
    const bool a = _box.setLineHeight(lineHeight);
    const bool b = _box.setBaseline(baseline);
    if (a || b) relayout();
}

double ExactLinesText::layoutText(double w) const {
    _layout.clearLayout();
    _layout.setText(_text);
    _layout.setFont(_style.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    _layout.setTextOption(option);
    _layout.beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = _layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max(1.0, w));
        line.setPosition(QPointF(0, y));
        // The engine rounds each line to whole pixels.
        y += std::round(line.height());
    }
    _layout.endLayout();
    return y;
}

void ExactLinesText::relayout() {
    const double h = layoutText(width() > 0 ? width() : 400);
    std::optional<double> baseline;
    if (_layout.lineCount() > 0) baseline = _layout.lineAt(0).ascent();
    _height = _box.lineHeight() > 0 ? _box.layout(h, true, baseline) : h;
    ++_passes;
    updateGeometry();
    update();
}

QSize ExactLinesText::sizeHint() const { return QSize(400, qCeil(_height)); }

int ExactLinesText::heightForWidth(int w) const {
    const double h = layoutText(w);
    return qCeil(_box.lineHeight() > 0 ? _box.dryHeight(h) : h);
}

void ExactLinesText::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    relayout();
}

void ExactLinesText::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setPen(_color);
    const auto slices = _box.paintSlices(width());
    if (slices.isEmpty()) {
        _layout.draw(&p, QPointF(0, 0));
        return;
    }
    if (slices.size() == 1) {
        _layout.draw(&p, QPointF(0, slices[0].dy));
        return;
    }
    for (int i = 0; i < slices.size() && i < _layout.lineCount(); ++i) {
        p.save();
        p.setClipRect(slices[i].clip);
        _layout.lineAt(i).draw(&p, QPointF(0, slices[i].dy));
        p.restore();
    }
}

} // namespace brisomar
