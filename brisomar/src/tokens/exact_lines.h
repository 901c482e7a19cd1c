#pragma once

#include "brisomar/src/tokens/line_box.h"
#include "brisomar/src/tokens/text_style.h"

#include <QTextLayout>
#include <QWidget>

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

// A paragraph whose engine lines are restacked at an exact pitch.
class ExactLinesText : public QWidget {
    Q_OBJECT
public:
    ExactLinesText(const QString &text, const TextStyle &style, double pixelRatio, QWidget *parent = nullptr);

    void setText(const QString &text);
    // Sets the pitch and baseline; lays out again only when they change.
    void setSpec(double lineHeight, std::optional<double> baseline);
    const ExactLinesLayout &box() const { return _box; }
    int layoutPasses() const { return _passes; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    // Lays out the text at width w with whole-pixel engine lines; returns
    // the laid-out height.
    double layoutText(double w) const;
    void relayout();

    QString _text;
    TextStyle _style;
    QColor _color;
    mutable QTextLayout _layout;
    ExactLinesLayout _box;
    double _height = 0;
    int _passes = 0;
};

} // namespace brisomar
