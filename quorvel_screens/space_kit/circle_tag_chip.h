#pragma once

#include "quorvel_messaging/circles/blend_tag.h"
#include "quorvel_screens/kit/restyle.h"

#include <QFont>
#include <QWidget>

namespace quorvel::hangout_screen {

// The name and hue of the circle a message came from: a tinted pill, or
// under the bevelled chrome a square with a hairline border.
class CircleTagChip : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    CircleTagChip(BlendTag tag, bool small, QWidget *parent = nullptr);
    const BlendTag &tag() const { return _tag; }
    QColor hueColor() const;
    bool bevelled() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    void paintEvent(QPaintEvent *e) override;

private:
    QFont textFont() const;
    BlendTag _tag;
    bool _small;
};

} // namespace quorvel::hangout_screen
