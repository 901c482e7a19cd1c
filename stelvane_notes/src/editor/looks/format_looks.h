#pragma once

#include "stelvane_notes/src/editor/looks/letters.h"
#include "stelvane_notes/src/editor/looks/look.h"
#include "stelvane_notes/src/editor/looks/style_css.h"

#include <QMap>

#include <functional>
#include <optional>

namespace stelvane::notes::looks {

// How a custom format is drawn.
enum class FormatLookKind { wisp, style, effect };
enum class TextEffect { none, heat, frost, wave, shimmer, haunt };

// One built-in custom format of notes.
struct BuiltInFormat {
    QString name;   // also the syntax node's name
    QString marker; // written before and after the span
    FormatLookKind kind = FormatLookKind::style;
    QString css;       // a style look's style text
    bool covering = false; // hides the words until the caret is in them
    TextEffect effect = TextEffect::none;
    QString key;
    QString description;
    QString icon;
    std::function<std::optional<QString>(const QString &name)> tint;
};
const std::vector<BuiltInFormat> &builtInFormats();

// What the format looks keep per style format.
struct StyleLook {
    int markerLength = 0;
    QString css;
    bool covering = false;
    std::function<std::optional<QString>(const QString &name)> tint;
};
// Every built-in format with a style look, in list order.
const std::vector<std::pair<QString, StyleLook>> &styleLooksOf();

// Which ends of a piece are rounded.
enum class BoxEdge { both, start, end, none };

// A rounded box behind the words (over them when flat), with a ring.
class BoxLayer : public PaintLayer {
public:
    std::optional<QColor> fill;
    double radius = 0, spread = 0;
    std::optional<QColor> ring;
    BoxEdge edge = BoxEdge::both;
    bool flat = false;
    void behind(QPainter &canvas, const QList<QRectF> &boxes, const RunLook &run) const override;
    void over(QPainter &canvas, const QList<QRectF> &boxes, const RunLook &run) const override;

private:
    void paintBoxes(QPainter &canvas, const QList<QRectF> &boxes) const;
};

class UnderlineLayer : public PaintLayer {
public:
    std::optional<QColor> color;
    double offset = 0, thickness = 1;
    UnderlineStyle style = UnderlineStyle::solid;
    void behind(QPainter &canvas, const QList<QRectF> &boxes, const RunLook &run) const override;
};

// A small capital drawn in place of the marked letter.
class SmallCapLayer : public LetterLayer {
public:
    SmallCapLayer(QString upper, double size) : LetterLayer(std::move(upper)), size(size) {}
    double size;
    WordsStyle styleOf(const RunLook &run) const override;
    void drawLetter(QPainter &canvas, LetterBrenik &form, QPointF origin, QSizeF size,
                    const RunLook &run) const override;
};

// The sheet that turns "cm-formatLook" marks into text properties and paint.
const LookSheetRef &_formatTheme();
void _dressText(Props &props, const LookEnv &env, const StyleCss &css);
void _dressPaint(Props &props, const LookEnv &env, const StyleCss &css, const LookElement &element,
                 bool smallCapsAllowed);

} // namespace stelvane::notes::looks
