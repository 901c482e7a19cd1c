#pragma once

#include <QWidget>

namespace quorvel::kit {

// A one-pixel rule across its width in the theme's rule colour.
class HairRule : public QWidget {
public:
    explicit HairRule(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *e) override;
    bool event(QEvent *e) override;
};

} // namespace quorvel::kit
