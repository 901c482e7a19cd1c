/*
 * Draws one short run of text as a widget that lines up with the text around it. Height and
 * baseline come from the rounded face metrics, while the width and the glyphs come from a layout
 * that is built on first need and kept. New content goes through setContent, which drops that
 * layout so the next size request or paint builds a new one. A widget made without a style derives
 * one from its own font and palette, and does so again when either changes.
 */
#include "stelvane_notes/src/editor/media/inline_box.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"

#include <QEvent>
#include <QPainter>
#include <QTextLine>

#include <cmath>

namespace stelvane::notes::media {

std::pair<double, double> contentArea(const looks::WordsStyle &style) {
    // Each side is rounded on its own, so the baseline falls on a whole pixel: 0.93 and 0.24 em at
    // 16 px give 15 and 4.
    const double size = style.fontSize.value_or(16);
    const looks::FaceMetrics m = looks::FaceMetrics::of(style);
    return {std::round(m.ascent * size), std::round(m.descent * size)};
}

InlineWords::InlineWords(QString text, looks::WordsStyle style, QWidget *parent)
    : QWidget(parent), _text(std::move(text)), _style(std::move(style)) {
    setAccessibleName(_text);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

InlineWords::InlineWords(QString text, QWidget *parent, QString inkToken)
    : InlineWords(std::move(text), looks::WordsStyle{}, parent) {
    // Both fields must be set before the hand-made font event: changeEvent returns early while
    // _ownStyle is true, and it reads the token.
    _ownStyle = false;
    _inkToken = std::move(inkToken);
    QEvent fontChange(QEvent::FontChange);
    changeEvent(&fontChange);
}

InlineWords::~InlineWords() = default;

void InlineWords::setContent(QString text, looks::WordsStyle style) {
    if (text == _text && style == _style)
        return;
    _text = std::move(text);
    _style = std::move(style);
    _painter.reset();
    setAccessibleName(_text);
    updateGeometry();
    update();
}

void InlineWords::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (_ownStyle || (event->type() != QEvent::FontChange && event->type() != QEvent::PaletteChange))
        return;
    looks::WordsStyle style = _style;
    const QFont f = font();
    style.family = f.family();
    style.fallbacks = f.families().mid(1);
    // pixelSize() is -1 for a font set in points; such a size is converted at 96 dpi, so 12 pt
    // gives 16 px.
    style.fontSize = f.pixelSize() > 0 ? std::optional<double>(f.pixelSize()) : std::optional<double>(f.pointSizeF() * 4 / 3);
    style.weight = f.weight();
    style.italic = f.italic();
    style.color = palette().color(QPalette::PlaceholderText);
    if (!_inkToken.isEmpty())
        if (const brisomar::TokensPtr tokens = brisomar::BrisomarTheme::maybeOf(this); tokens && tokens->raw(_inkToken))
            style.color = tokens->color(_inkToken);
    setContent(_text, style);
}

std::unique_ptr<QTextLayout> InlineWords::laidOut() const {
    // One line at the face's natural height, never wrapped or cut.
    auto layout = std::make_unique<QTextLayout>(_text, _style.font(_style.fontSize.value_or(16)));
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid())
        line.setLineWidth(1e7);
    layout->endLayout();
    return layout;
}

QSizeF InlineWords::exactSize() const {
    if (!_painter)
        _painter = laidOut();
    const auto [ascent, descent] = contentArea(_style);
    const double width = _painter->lineCount() ? _painter->lineAt(0).naturalTextWidth() : 0;
    // Rounded to 1/64 px: a width of 10.01 becomes 10.015625.
    return {std::round(width * 64) / 64, std::round((ascent + descent) * 64) / 64};
}

QSize InlineWords::sizeHint() const {
    const QSizeF s = exactSize();
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

void InlineWords::paintEvent(QPaintEvent *) {
    if (!_painter)
        _painter = laidOut();
    if (_painter->lineCount() == 0)
        return;
    QPainter painter(this);
    painter.setPen(_style.color.isValid() ? _style.color : palette().color(QPalette::WindowText));
    const QTextLine line = _painter->lineAt(0);
    // The painter's baseline, on a whole pixel, lands on the content-area ascent.
    const double down = contentArea(_style).first - std::floor(line.ascent() + 0.5);
    // draw() adds the line's own position, so that is subtracted here. A content ascent of 15 with
    // a line ascent of 17.4 gives down = -2.
    line.draw(&painter, QPointF(-line.x(), down - line.y()));
}

} // namespace stelvane::notes::media
