#pragma once

#include <QLabel>
#include <QSize>
#include <QString>

namespace quorvel::kit {

// A label whose wrapped heights and size hints are remembered across
// labels: a layout asks the same few widths many times in one pass, pages
// make their rows again on every change, and each answer otherwise shapes
// the whole text anew. The answers are keyed by everything they depend on
// (text, format, font, margins, indent, wrapping) and the width.
class WrapLabel : public QLabel {
public:
    using QLabel::QLabel;

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

} // namespace quorvel::kit
