#pragma once

#include "stelvane_notes/src/editor/looks/face_metrics.h"
#include "stelvane_notes/src/editor/looks/line_look.h"

#include <QImage>
#include <QTextLayout>

#include <memory>

namespace stelvane::notes::looks {

// A letter laid out in one style, with a picture of it made on demand.
class LetterBrenik {
public:
    static constexpr int kKept = 600;
    // The kept form of a text in a style (the least recently used goes past 600).
    static std::shared_ptr<LetterBrenik> of(const QString &text, const WordsStyle &style);
    static int kept();
    static void forgetAll();

    const QTextLayout &painter() const { return *_painter; }
    QSizeF size() const { return _size; }
    // The baseline on a whole pixel.
    double baseline() const;
    // A picture of the letter at a pixel ratio, padded around; remade when the ratio changes.
    const QImage &image(double ratio);
    const QImage &image() { return image(paintPixelRatio()); }
    QRectF bounds() const { return _bounds; }
    double ratio() const { return _ratio; }
    QColor color() const { return _color; }

private:
    std::unique_ptr<QTextLayout> _painter;
    QSizeF _size;
    double _ascent = 0;
    QColor _color;
    QImage _image;
    QRectF _bounds;
    double _ratio = 0;
};

// A layer that draws one letter on the run's baseline (the run's own words are not drawn).
class LetterLayer : public PaintLayer {
public:
    explicit LetterLayer(QString text) : text(std::move(text)) {}
    QString text;
    virtual WordsStyle styleOf(const RunLook &run) const;
    virtual void drawLetter(QPainter &canvas, LetterBrenik &form, QPointF origin, QSizeF size,
                            const RunLook &run) const = 0;
    void over(QPainter &canvas, const QList<QRectF> &boxes, const RunLook &run) const override;
    // What drawLetter will draw from, asked for ahead (the letter's form, its origin in the line).
    virtual void prepareLetter(const QPainter &, const std::shared_ptr<LetterBrenik> &, QPointF, const RunLook &,
                               PaintWork &) const {}
    void prepareOver(const QPainter &canvas, const QList<QRectF> &boxes, const RunLook &run,
                     PaintWork &work) const override;
    bool drawsWords() const override { return true; }
};

// The text style's own hash (family, fallbacks, size, weight, slant, colour, underline).
size_t qHash(const WordsStyle &style, size_t seed = 0);

} // namespace stelvane::notes::looks
