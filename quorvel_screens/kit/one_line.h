#pragma once

#include <QLabel>

namespace quorvel::kit {

// A label of one line, cut with an ellipsis at its end when it is too long.
class OneLine : public QLabel {
public:
    using QLabel::QLabel;
    // As narrow as its ellipsis: a longer text is cut, not squeezed.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
};

} // namespace quorvel::kit
