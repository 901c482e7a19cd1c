#pragma once

#include "stelvane_view/element.h"
#include "stelvane_base/work_ahead.h"

#include <QColor>
#include <QFont>
#include <QWidget>

#include <array>
#include <memory>

#include <optional>

class QTextLayout;

namespace stelvane::view {

// How a text element sets its text. Values come from the design system's
// tokens; the kit only lays them out.
struct TextStyle {
    QFont font;
    QColor color;             // invalid: the palette's text colour
    double lineHeight = 0;    // the exact line pitch in logical pixels; 0: the font's own
    // Where the baseline sits in each line box, from its top (the design
    // system's line-box figures); none: centred on a whole device pixel.
    std::optional<double> baseline;
    int maxLines = 0;         // 0: as many as the text needs
    bool ellipsis = false;    // cut the last line shown with "…" when the text goes on
    bool wrap = true;         // false: one line however long
    // Start, end or centre; start and end follow the layout direction.
    Qt::Alignment alignment = Qt::AlignLeading;
    // The text's own direction (figures always left to right) whatever the
    // layout direction; alignment still follows the layout.
    std::optional<Qt::LayoutDirection> direction;

    bool operator==(const TextStyle &) const = default;
};

// A paragraph painted at an exact line pitch: each line's baseline sits on
// a whole device pixel, centred in its line box.
class Text : public QWidget, public HasBaseline {
    Q_OBJECT
public:
    explicit Text(QWidget *parent = nullptr);

    // Both lay out again only when the value changes.
    void setText(const QString &text);
    void setStyle(const TextStyle &style);
    const QString &text() const { return _text; }
    const TextStyle &style() const { return _style; }

    double linePitch() const;
    // The first line's baseline from the top.
    int baseline() const override;
    // The lines shown at width w (after the line limit).
    int lineCount(int w) const;
    // Whether the text is cut at the current width.
    bool isCut() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return _style.wrap && _style.maxLines != 1; }
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    struct Line {
        int start = 0;
        int length = 0;
        double width = 0;
    };
    struct Laid {
        int width = -1;
        std::vector<Line> lines;
        bool cut = false;
    };
    const Laid &layoutAt(int w) const;
    double baselineInLine() const;
    void layOutPainted(double ratio);
    Qt::LayoutDirection textDirection() const;

    QString _text;
    TextStyle _style;
    // Layouts asked for one after the other: unbounded (the size hint) and
    // at the last few widths (a layout asks for heights at several widths
    // before it settles on one; each new width shapes the text again).
    mutable Laid _natural;
    mutable std::array<Laid, 4> _laid;
    mutable size_t _nextLaid = 0;
    // The lines as last painted, shaped once for the width and pixel ratio.
    struct PaintedLine {
        std::shared_ptr<QTextLayout> layout;
        QPointF at;
    };
    struct Painted {
        int width = -1;
        double ratio = 0;
        std::vector<PaintedLine> lines;
    };
    Painted _painted;
};

Element text(QString key, QString text, TextStyle style = {});

// The system's font list, read on a thread of its own from construction:
// the first text laid out would otherwise wait for it on the UI thread.
// The destructor waits for the thread. Made where the Gui application runs
// (the console's start, which has its window).
class FontListAhead {
public:
    FontListAhead();

    void wait() { _work.wait(); }

private:
    WorkAhead _work;
};

} // namespace stelvane::view
