#pragma once

#include "brisomar/src/components/accessible.h"
#include "stelvane_icons/src/drawn_icon_painter.h"
#include "stelvane_icons/src/lucide_icon.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>

class QPainter;

namespace stelvane::view {
class AnimationController;
}

namespace brisomar {

using stelvane::icons::LucideIcon;

// The default icon colour at a place: the widget's text colour.
QColor iconInkAt(const QWidget *widget);

// Whether the tokens above ask for pixel icons ("app-icons" is "pixel").
bool pixelLookAt(const QWidget *widget);

// What an AppIcon paints, decided from the icon, the look and the direction.
struct AppIconPlan {
    stelvane::icons::DrawnIconPainter painter;
    bool mirrored = false;
};
// pixelLook: the tokens' "app-icons" is "pixel".
AppIconPlan planAppIcon(const LucideIcon &icon, const QColor &color, double strokeWidth, bool wash, bool pixelLook,
                        bool rightToLeft);

// Draws one icon at a size and colour. With a semantic label it is an image
// of that name to assistive technology; without one it is left out.
class AppIcon : public QWidget, public AccessibleSource {
    Q_OBJECT
public:
    AppIcon(const LucideIcon &icon, double size = 18, QWidget *parent = nullptr);

    void setIcon(const LucideIcon &icon);
    const LucideIcon &icon() const { return _icon; }
    void setIconSize(double size);
    void setStrokeWidth(double w);
    void setColor(std::optional<QColor> color);
    void setWash(bool wash);
    void setSemanticLabel(const QString &label);

    QSize sizeHint() const override;
    AppIconPlan plan() const;
    AccessibleFacts accessibleFacts() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    LucideIcon _icon;
    double _size;
    double _strokeWidth = 2;
    std::optional<QColor> _color;
    bool _wash = true;
};

// The app's small circular icon button.
class IconTap : public QAbstractButton {
    Q_OBJECT
public:
    IconTap(const LucideIcon &icon, const QString &label, QWidget *parent = nullptr);

    void setIconSize(double size);
    void setColor(std::optional<QColor> color);
    std::optional<QColor> color() const { return _color; }
    void setPrimary(bool primary);
    void setBox(std::optional<double> box);
    // The drawn set's soft fill behind the lines (on by default); a close
    // button's × goes without its square.
    void setWash(bool wash);
    bool wash() const { return _wash; }
    bool primary() const { return _primary; }
    const LucideIcon &icon() const { return _icon; }

    // The look for the current state: icon colour, circle fill, opacity.
    struct Look {
        QColor ink;
        QColor fill;
        double opacity = 1;
        double scale = 1;
        bool ring = false;
        // Under the bevelled chrome, outside a retro marker: the chrome's flat
        // tool, which sinks into a pressed bevel only while held.
        bool tool = false;
    };
    Look look() const;
    double boxSide() const;
    // How far the touch area stands out past the drawn face on each side
    // (the bevelled form's area is larger than its face), 0 elsewhere.
    int touchOverhang() const;
    // The scale drawn now: the look's, reached over 120 ms after a press or
    // a release.
    double scaleNow() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void startScale();
    void markHaptic();
    void applyLabel();
    void paintTool(QPainter &p, const Look &l);

    LucideIcon _icon;
    QString _label;      // as the owner wrote it
    QString _shownLabel; // through the words table
    bool _keyFocus = false; // the focus came from the keyboard
    double _iconSize = 20;
    std::optional<QColor> _color;
    bool _primary = false;
    std::optional<double> _box;
    bool _wash = true;
    stelvane::view::AnimationController *_scale = nullptr;
    double _scaleFrom = 1;
    double _scaleTo = 1;
};

} // namespace brisomar
