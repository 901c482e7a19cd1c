#pragma once

#include "quorvel_screens/kit/restyle.h"

#include <QWidget>

namespace quorvel::kit {

// A one-pixel rule across its width in the theme's rule colour.
class HairRule : public Restyled<QWidget> {
public:
    explicit HairRule(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *e) override;
    void applyTokens(const brisomar::Tokens &t) override;
};

} // namespace quorvel::kit
