#pragma once

// Words set in tabular figures where the face can't be asked for them.

#include "quorvel_screens/kit/theme_text.h"

#include <QFont>
#include <QGlyphRun>
#include <QLabel>

class QPainter;

namespace quorvel::kit {

// Words whose digits each take the width of the widest digit, as tabular
// figures do: amounts keep their width as their digits change and line up
// one under another. Each glyph keeps its own shape, a digit centred in its
// cell; words the face can't draw glyph by glyph stand as a label draws them.
class TabularText : public ThemeText {
public:
    using ThemeText::ThemeText;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    struct Run {
        bool made = false; // for from and font
        bool ok = false;
        QGlyphRun glyphs;
        double width = 0;
        QString from;
        QFont font;
    };
    const Run &run() const;
    mutable Run _run;
};

// One line of words in tabular figures, placed in `area` by `align` (the
// visual side: absolute) on its vertical centre. False, and nothing drawn,
// where the face can't set them so or they don't fit: the caller draws the
// words its own way then.
bool paintTabularLine(QPainter &p, const QFont &font, const QString &text, const QRectF &area,
                      Qt::Alignment align);

// A plain label whose words, while they stand on one line, are set in
// tabular figures; wrapped or cut words stand as the label draws them.
class TabularLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *e) override;
};

} // namespace quorvel::kit
