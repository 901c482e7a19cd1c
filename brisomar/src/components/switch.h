#pragma once

#include "brisomar/src/components/pressable.h"

#include <optional>

namespace stelvane::view {
class AnimationController;
}

namespace brisomar {

class SpringValue;

// The on/off switch: a capsule track whose thumb springs between its ends.
// Controlled: a tap asks for the other value; the thumb moves when the owner
// sets it.
class BrisomarSwitch : public BrisomarPressable {
    Q_OBJECT
public:
    explicit BrisomarSwitch(QWidget *parent = nullptr);
    ~BrisomarSwitch() override;

    void setValue(bool value);
    void setOnChanged(std::function<void(bool)> onChanged) { _onChanged = std::move(onChanged); }
    void setDisabled(bool disabled);
    void setSwitchSize(BrisomarSwitchSize size);
    void setLabel(std::optional<QString> label);

    bool value() const { return _value; }
    // The thumb's offset from the start edge, in logical pixels.
    double thumbOffset() const;
    double target() const { return _target; }
    bool springing() const;
    // Where the thumb's box is drawn now (mirrored in right-to-left text).
    QRectF thumbRect() const;
    QRectF trackRect() const;

    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent *e) override;

private:
    struct Metrics {
        double trackW = 44, trackH = 26, thumb = 22, pad = 2, gap = 8;
    };
    Metrics metrics() const;
    double restOffset() const;
    void settle();
    void paintSwitch(QPainter &p, const QRectF &r, const PressState &s);
    void tapped();

    bool _value = false;
    std::function<void(bool)> _onChanged;
    bool _disabled = false;
    BrisomarSwitchSize _size = BrisomarSwitchSize::md;
    std::optional<QString> _label;
    SpringValue *_position;
    double _target = 0;
    stelvane::view::AnimationController *_track;
    QColor _trackFrom;
    QColor _trackTo;
};

} // namespace brisomar
