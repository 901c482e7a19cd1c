#pragma once

#include "brisomar/src/components/accessible.h"
#include "brisomar/src/tokens/states.h"
#include "stelvane_view/element.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace stelvane {
class Timer;
}
namespace stelvane::view {
class AnimationController;
}

namespace brisomar {

// What a pressable's look is drawn from. hovered, pressed and focused are
// false while disabled; disabled is true exactly when there is no tap handler.
struct PressState {
    bool hovered = false;
    bool pressed = false;
    bool focused = false;
    bool disabled = false;
    bool operator==(const PressState &) const = default;
};

// The one tappable area of the design system. It owns pointer, keys, focus,
// accessibility and the haptic mark; the look comes from a painter (drawn
// behind) and/or a builder whose element fills the box, both given the
// current PressState. Taps, Enter and Space (repeats too) call onTap; a long
// press (500 ms on the process clock) and a right click call onMenu, only
// while onTap is given. Clicks never take focus; Tab does.
class BrisomarPressable : public QWidget, public stelvane::view::ChildHost, public AccessibleSource {
    Q_OBJECT
public:
    using Builder = std::function<stelvane::view::Element(const PressState &)>;
    using Painter = std::function<void(QPainter &, const QRectF &, const PressState &)>;

    static constexpr qint64 kLongPressMs = 500;
    static constexpr double kTouchSlop = 18;

    explicit BrisomarPressable(QWidget *parent = nullptr);
    ~BrisomarPressable() override;

    void setOnTap(std::function<void()> onTap);
    void setOnMenu(std::function<void()> onMenu);
    void setBuilder(Builder builder);
    void setPainter(Painter painter);
    void setHaptic(HapticKind kind);
    void setPressScale(std::optional<PressScale> scale);
    void setSemanticLabel(const QString &label);
    void setButton(bool button);
    void setToggled(std::optional<bool> toggled);
    void setSelected(std::optional<bool> selected);
    void setFocusable(bool focusable);
    // The enclosing component describes this area (role and states below).
    void setExternalSemantics(bool external);
    void setAccessibleRole(std::optional<QAccessible::Role> role);
    void setPreferredSize(QSize size);
    // Eases the press over ms (at once under reduced motion), for a painter
    // that grows or shrinks a part of its own: 0 at rest, 1 held down.
    void setPressEase(qint64 ms);
    double pressEase() const;

    bool enabledForTaps() const { return bool(_onTap); }
    PressState pressState() const;
    HapticKind haptic() const { return _haptic; }
    // The content's scale now (0.96 while pressed with a press scale).
    double contentScale() const;
    QString semanticLabel() const { return _label; }

    void activate();
    AccessibleFacts accessibleFacts() const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void pressStateChanged(brisomar::PressState state);

protected:
    bool event(QEvent *e) override;
    void placeChildren(const std::vector<stelvane::view::Slot> &children) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void setFlag(bool &flag, bool value);
    void refresh();
    void rebuildContent();
    void cancelPress();
    void startScale();
    void startEase();
    void longPressed();

    std::function<void()> _onTap;
    std::function<void()> _onMenu;
    Builder _builder;
    Painter _painter;
    HapticKind _haptic = HapticKind::light;
    std::optional<PressScale> _pressScale;
    QString _label;
    bool _button = true;
    std::optional<bool> _toggled;
    std::optional<bool> _selected;
    bool _focusable = true;
    bool _external = false;
    std::optional<QAccessible::Role> _role;
    QSize _preferred;

    bool _hovered = false;
    bool _pressed = false;
    bool _focusShown = false;
    bool _everFocused = false;
    bool _secondaryDown = false;
    QPointF _downPos;
    stelvane::Timer *_longTimer = nullptr;
    stelvane::view::AnimationController *_scale = nullptr;
    stelvane::view::AnimationController *_ease = nullptr;
    qint64 _easeMs = 0;
    double _scaleFrom = 1;
    double _scaleTo = 1;
    QPointer<QWidget> _content;
};

// Where a focus ring goes around a child's box: grown by offset + width/2
// (a negative offset pulls it inside); corners of radius + offset + width/2,
// or half the shorter side (a capsule) without a radius.
struct FocusRingGeometry {
    QRectF rect;
    double radius = 0;
};
FocusRingGeometry focusRingGeometry(const QRectF &child, std::optional<double> radius, double offset, double width);
void paintFocusRing(QPainter &p, const QRectF &child, std::optional<double> radius, double offset, double width,
                    const QColor &color);
// The colour token brisomar-focus-ring above widget (a fixed blue without one).
QColor focusRingColorAt(QWidget *widget);

// A keyboard focus ring around a child widget. The child stays the same
// widget whether or not the ring shows, so its focus, text and caret
// survive; the ring is painted in front of it. The box keeps room around the
// child for the ring.
class BrisomarFocusRing : public QWidget, public stelvane::view::ChildHost {
    Q_OBJECT
public:
    explicit BrisomarFocusRing(QWidget *parent = nullptr) : BrisomarFocusRing(nullptr, 2, 2, parent) {}
    BrisomarFocusRing(QWidget *child, double offset = 2, double width = 2, QWidget *parent = nullptr);
    void setRing(double offset, double width);
    void setVisibleRing(bool visible);
    bool ringVisible() const { return _visible; }
    void setRadius(std::optional<double> radius);
    void setColor(std::optional<QColor> color);
    QWidget *child() const { return _child; }
    FocusRingGeometry geometryNow() const;
    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void placeChildren(const std::vector<stelvane::view::Slot> &children) override;

private:
    friend class FocusRingLayer;
    int room() const;
    QPointer<QWidget> _child;
    QWidget *_layer;
    bool _visible = false;
    std::optional<double> _radius;
    double _offset;
    double _width;
    std::optional<QColor> _color;
};

// A focus ring as a view-kit element around one child element; the child
// keeps its widget whether or not the ring shows.
stelvane::view::Element focusRing(QString key, bool visible, std::optional<double> radius, double offset, double width,
                                  stelvane::view::Element child);

} // namespace brisomar
