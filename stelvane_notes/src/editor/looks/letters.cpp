/*
 * Lays out a letter once per text and style, keeps the forms in a least-recently-used cache and
 * places them on a run's baseline. LetterLayer asks LetterBrenik::of for the same form when
 * preparing and again when painting, so the second request is normally a cache hit. The cache is a
 * list plus a hash of iterators into it, and the two must change together.
 */
#include "stelvane_notes/src/editor/looks/letters.h"

#include <QHash>
#include <QPainter>

#include <cmath>
#include <list>

namespace stelvane::notes::looks {

size_t qHash(const WordsStyle &s, size_t seed) {
    seed = ::qHashRange(s.fallbacks.begin(), s.fallbacks.end(), seed);
    return ::qHashMulti(seed, s.family, s.fontSize.value_or(-1), s.weight, s.italic, s.color.rgba(), s.underline);
}

namespace {

struct KeptLetters {
    std::list<std::pair<QString, std::shared_ptr<LetterBrenik>>> order; // least recent first
    QHash<QString, decltype(order)::iterator> byKey;
};

KeptLetters &keptLetters() {
    static KeptLetters kept;
    return kept;
}

} // namespace

std::shared_ptr<LetterBrenik> LetterBrenik::of(const QString &text, const WordsStyle &style) {
    KeptLetters &k = keptLetters();
    // The zero character keeps text and hash apart: without it, text 1 with hash 23 and text 12
    // with hash 3 would share a key.
    const QString key = text + QChar(0) + QString::number(qHash(style));
    if (const auto it = k.byKey.find(key); it != k.byKey.end()) {
        // splice moves the entry to the recent end without invalidating the iterator held in
        // byKey.
        k.order.splice(k.order.end(), k.order, *it);
        return k.order.back().second;
    }
    // Room is made before the insert, so the list never exceeds kKept. The hash entry goes first
    // because its key is read from the list node. A form still held by a caller outlives its
    // removal.
    while (int(k.order.size()) >= kKept) {
        k.byKey.remove(k.order.front().first);
        k.order.pop_front();
    }
    auto form = std::make_shared<LetterBrenik>();
    const QFont font = style.font(style.fontSize.value_or(16));
    form->_painter = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    form->_painter->setTextOption(option);
    form->_painter->setCacheEnabled(true); // drawn many times: shaped once
    form->_painter->beginLayout();
    QTextLine line = form->_painter->createLine();
    line.setLineWidth(1e6);
    line.setPosition(QPointF(0, 0));
    form->_painter->endLayout();
    form->_size = QSizeF(line.naturalTextWidth(), line.height());
    form->_ascent = line.ascent();
    form->_color = style.color;
    k.order.emplace_back(key, form);
    k.byKey.insert(key, std::prev(k.order.end()));
    return form;
}

int LetterBrenik::kept() { return int(keptLetters().order.size()); }

void LetterBrenik::forgetAll() {
    keptLetters().order.clear();
    keptLetters().byKey.clear();
}

double LetterBrenik::baseline() const { return std::floor(_ascent + 0.5); }

// Keeps one picture, so a call with another ratio overwrites the image behind the returned
// reference. The padding leaves room for ink outside the line box: a form of 8 by 20 at ratio 2
// gets 6 px a side, a picture of 40 by 64 and bounds of -6, -6, 20, 32.
const QImage &LetterBrenik::image(double r) {
    if (!_image.isNull() && _ratio == r)
        return _image;
    const double pad = std::ceil(0.3 * _size.height());
    const int w = std::max(1, int(std::ceil((_size.width() + 2 * pad) * r)));
    const int h = std::max(1, int(std::ceil((_size.height() + 2 * pad) * r)));
    _image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    _image.fill(Qt::transparent);
    {
        QPainter p(&_image);
        p.scale(r, r);
        p.setPen(_color);
        _painter->draw(&p, QPointF(pad, pad));
    }
    _ratio = r;
    _bounds = QRectF(-pad, -pad, w / r, h / r);
    return _image;
}

WordsStyle LetterLayer::styleOf(const RunLook &run) const {
    WordsStyle s = run.style;
    s.fontSize = run.size;
    return s;
}

void LetterLayer::prepareOver(const QPainter &canvas, const QList<QRectF> &boxes, const RunLook &run,
                              PaintWork &work) const {
    if (boxes.isEmpty())
        return;
    const auto form = LetterBrenik::of(text, styleOf(run));
    // Puts the letter's baseline on the run's: top 100, ascent 15 and form baseline 11 give 104.
    // over must compute the same origin, or prepared work would not fit what is drawn.
    const QPointF origin(boxes.front().left(), boxes.front().top() + run.textAscent - form->baseline());
    prepareLetter(canvas, form, origin, run, work);
}

void LetterLayer::over(QPainter &canvas, const QList<QRectF> &boxes, const RunLook &run) const {
    if (boxes.isEmpty())
        return;
    const auto form = LetterBrenik::of(text, styleOf(run));
    const QPointF origin(boxes.front().left(), boxes.front().top() + run.textAscent - form->baseline());
    canvas.save();
    canvas.translate(origin);
    drawLetter(canvas, *form, origin, form->size(), run);
    canvas.restore();
}

} // namespace stelvane::notes::looks
