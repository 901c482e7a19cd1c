#pragma once

#include "quorvel_screens/kit/restyle.h"

#include <QWidget>

namespace quorvel::kit {

// A rule across its width, as high as the look's hairline, in the theme's
// rule colour.
class HairRule : public Restyled<QWidget> {
public:
    explicit HairRule(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *e) override;
    void applyTokens(const brisomar::Tokens &t) override;

private:
    double _hair = 1;
};

} // namespace quorvel::kit
