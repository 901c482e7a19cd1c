#include "stelvane_notes/src/editor/tables/table_box.h"

#include <QPainter>

#include <cmath>

namespace stelvane::notes::tables {

TableWords::TableWords(QString text, WordsFace face, QWidget *parent)
    : QWidget(parent), _text(std::move(text)), _face(std::move(face)) {}

TableWords::~TableWords() = default;

void TableWords::setContent(QString text, WordsFace face) {
    if (text == _text && face.same(_face))
        return;
    _text = std::move(text);
    _face = std::move(face);
    _words.reset(); // disposes its layouts
    updateGeometry();
    update();
}

const SetWords &TableWords::ensureWords() const {
    if (!_words)
        _words = std::make_unique<SetWords>(_text, _face);
    return *_words;
}

QSizeF TableWords::exactSize() const {
    const double w = std::ceil(ensureWords().width() * 64 - 0.000001) / 64;
    return {w, _face.lineHeight()};
}

QSize TableWords::sizeHint() const {
    const QSizeF s = exactSize();
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

void TableWords::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QPointF shift = mapTo(window(), QPoint(0, 0));
    ensureWords().paint(painter, QPointF(0, 0), shift);
}

} // namespace stelvane::notes::tables
