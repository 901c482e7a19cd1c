/*
 * Lays out and paints a title over a text, both wrapped to the width at hand. setPanel derives
 * fonts, colours and distances from the look. Measuring and painting then go through the same
 * titleRect, textRect and wrap, so the height asked for is the height the words fill. No layout is
 * kept between calls; each one wraps anew.
 */
#include "stelvane_notes/src/editor/view/text_panel_band.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <memory>

namespace stelvane::notes::view {

namespace {

QColor tokenOr(const looks::LookEnv &env, const QString &name, const QColor &fallback) {
    return env.tokens && env.tokens->raw(name) ? env.tokens->color(name) : fallback;
}

// Words wrapped to a width on lines of a height, centred in each line.
struct Wrapped {
    // Null for empty text, in which case the height stays 0 and nothing is drawn.
    std::unique_ptr<QTextLayout> layout;
    double height = 0;
};

Wrapped wrap(const QFont &font, double width, const QString &text, double lineHeight, Qt::LayoutDirection direction) {
    Wrapped out;
    if (text.isEmpty())
        return out;
    out.layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option(Qt::AlignLeading);
    // A word longer than the width is broken instead of running out of the strip.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(direction);
    out.layout->setTextOption(option);
    const QFontMetricsF m(font);
    const double height = std::max(lineHeight, std::ceil(m.height()));
    out.layout->beginLayout();
    for (QTextLine line = out.layout->createLine(); line.isValid(); line = out.layout->createLine()) {
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, out.height + (height - line.height()) / 2));
        out.height += height;
    }
    out.layout->endLayout();
    return out;
}

} // namespace

TextPanelBand::TextPanelBand(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("textPanel"));
    setFocusPolicy(Qt::NoFocus);
    // Qt does not clear the ground before painting now, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
}

void TextPanelBand::setPanel(const std::optional<TextPanel> &panel, const looks::LookEnv &env) {
    _panel = panel;
    QFont base = font();
    if (!env.noteFamilies.isEmpty())
        base.setFamilies(env.noteFamilies);
    _titleFont = base;
    // For a size of 16 the title gets 13 pixels on lines of 20 and the text 15 on lines of 23,
    // with 10 above and below and a gap of 2. The floor of 1 is there because Qt refuses a pixel
    // size of 0.
    _titleFont.setPixelSize(std::max(1, int(std::lround(env.size * 0.84))));
    _titleFont.setWeight(QFont::DemiBold);
    _textFont = base;
    _textFont.setPixelSize(std::max(1, int(std::lround(env.size * 0.92))));
    _ground = tokenOr(env, QStringLiteral("app-paper-2"), env.paper());
    _rule = tokenOr(env, QStringLiteral("app-rule"), env.subtleInk());
    _titleInk = tokenOr(env, QStringLiteral("app-ink-2"), env.subtleInk());
    _textInk = env.ink.value_or(tokenOr(env, QStringLiteral("app-ink"), palette().color(QPalette::WindowText)));
    _padY = std::round(env.size * 0.6);
    _gap = std::round(env.size * 0.1);
    _titleLine = std::round(_titleFont.pixelSize() * 1.5);
    _textLine = std::round(_textFont.pixelSize() * 1.5);
    if (_panel) {
        setAccessibleName(_panel->title);
        setAccessibleDescription(_panel->text);
    }
    // The height depends on the words and fonts just set, so the parent layout has to ask again.
    updateGeometry();
    update();
}

QRectF TextPanelBand::titleRect(int width) const {
    const double room = std::max(1.0, width - 2 * _padX);
    const double h = _panel ? wrap(_titleFont, room, _panel->title, _titleLine, layoutDirection()).height : 0;
    return QRectF(_padX, _padY, room, h);
}

QRectF TextPanelBand::textRect(int width) const {
    const QRectF title = titleRect(width);
    const double h = _panel ? wrap(_textFont, title.width(), _panel->text, _textLine, layoutDirection()).height : 0;
    // Without a title the text moves up to the title's place and the gap falls away.
    const double top = title.height() > 0 ? title.bottom() + _gap : title.top();
    return QRectF(title.left(), top, title.width(), h);
}

int TextPanelBand::heightForWidth(int width) const {
    if (!_panel)
        return 0;
    return int(std::ceil(textRect(width).bottom() + _padY));
}

QSize TextPanelBand::sizeHint() const { return {width(), heightForWidth(width())}; }

void TextPanelBand::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), _ground);
    p.fillRect(QRectF(0, 0, width(), 1), _rule);
    if (!_panel)
        return;
    const auto draw = [&](const QFont &font, const QColor &ink, const QString &words, double lineHeight, QRectF at) {
        const Wrapped wrapped = wrap(font, at.width(), words, lineHeight, layoutDirection());
        if (!wrapped.layout)
            return;
        p.setPen(ink);
        wrapped.layout->draw(&p, at.topLeft());
    };
    draw(_titleFont, _titleInk, _panel->title, _titleLine, titleRect(width()));
    draw(_textFont, _textInk, _panel->text, _textLine, textRect(width()));
}

} // namespace stelvane::notes::view
