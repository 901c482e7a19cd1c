#pragma once

#include <QLabel>

namespace quorvel::kit {

// A label of one line, cut with an ellipsis at its end when it is too long.
class OneLine : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *e) override;
};

} // namespace quorvel::kit
