#pragma once

#include "brisomar/src/tokens/line_box.h"
#include "brisomar/src/tokens/text_style.h"
#include "stelvane_view/element.h"

#include <QLabel>
#include <QTextLayout>

#include <memory>
#include <optional>

namespace brisomar {

// The exact pitch and baseline for text of a style, or none when the style
// sets no font size or no positive line height (the text stays as it is).
struct ExactLinesSpec {
    double lineHeight = 0;
    std::optional<double> baseline; // absent at ratio 1
};
std::optional<ExactLinesSpec> exactLinesFor(const TextStyle &style, double pixelRatio);

// A paragraph whose engine lines are restacked at an exact pitch. It is a
// label: its words are the label's text, so screen readers and lookups by
// text read them as from any label, while it lays out, sizes and paints
// itself by the exact lines. The engine sets each line at the style's line
// height rounded to whole pixels, the glyphs in its middle.
class ExactLinesText : public QLabel, public stelvane::view::HasBaseline {
    Q_OBJECT
public:
    explicit ExactLinesText(const QString &text = {}, QWidget *parent = nullptr);
    ExactLinesText(const QString &text, const TextStyle &style, double pixelRatio, QWidget *parent = nullptr);

    // The label's text too; a text set through QLabel is laid out on its
    // next paint or measure.
    void setText(const QString &text);
    // The font, the ink and the pitch and baseline the style calls for at
    // the pixel ratio (the style's own lines when it calls for none).
    void setTextStyle(const TextStyle &style, double pixelRatio);
    // The font and ink of the style at a pitch and baseline of one's own.
    void setTextStyle(const TextStyle &style, double lineHeight, std::optional<double> baseline);
    // Sets the pitch and baseline; lays out again only when they change.
    void setSpec(double lineHeight, std::optional<double> baseline);
    // The restacking at the current width.
    const ExactLinesLayout &box() const;
    int layoutPasses() const { return _passes; }
    // Where line i's baseline stands, from the top of the contents.
    double baselineOfLine(int i) const;
    // The pitch the engine set the lines at before restacking.
    double enginePitch() const;
    // The first line's baseline from the widget's top, for rows that line
    // their children up on it; -1 without text.
    int baseline() const override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    // What a layout depends on.
    struct Laid {
        QString text;
        QFont font;
        double width = -1;
        double pitch = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        Qt::Alignment alignment;
        bool operator==(const Laid &) const = default;
    };
    Laid wanted(double width) const;
    // Lays the text out at whole-pixel engine lines; returns the height.
    static double layOut(QTextLayout &layout, const Laid &laid);
    // The layout and box for the current width, made again when stale.
    void ensure() const;
    void relayout();
    double contentWidth() const;

    TextStyle _style;
    mutable QTextLayout _layout;
    mutable ExactLinesLayout _box{0, std::nullopt};
    mutable Laid _laid;
    mutable double _height = 0;
    mutable int _passes = 0;
};

} // namespace brisomar
