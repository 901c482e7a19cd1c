#pragma once

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/app_icon.h"

#include <QMarginsF>

namespace brisomar {

// The least of the dial-up chrome's bevel that the retro controls draw on:
// rings of light and dark lines that make a face raised, sunken or pressed.
enum class BevelStyle { raised, sunken, pressed };
namespace bevel {
// One logical pixel on ordinary screens, two device pixels on dense ones.
double ringOf(double devicePixelRatio);
void paint(QPainter &p, const QRectF &r, const DialupColors &palette, BevelStyle style, std::optional<QColor> fill,
           double ring, int rings);
// The chrome's square focus ring, `offset` out from the box and `width` wide.
void paintRing(QPainter &p, const QRectF &box, double offset, double width, const QColor &color);
// A flat tool's focus ring: square, one pixel wide, along the inside of its
// box, so the box never cuts it.
void paintToolRing(QPainter &p, const QRectF &box, const QColor &color);
} // namespace bevel

// The bevelled push button of the retro chrome.
class RetroButton : public BrisomarPressable {
    Q_OBJECT
public:
    explicit RetroButton(QWidget *parent = nullptr);

    void setOnPressed(std::function<void()> fn);
    void setOnSecondary(std::function<void()> fn);
    void setLabel(std::optional<QString> label);
    void setDrawnIcon(std::optional<LucideIcon> icon);
    void setAccessibleLabel(std::optional<QString> label);
    void setFramed(bool framed);
    void setBevelSize(double height, double minWidth, QMarginsF inset);
    void setDown(std::optional<bool> down);
    void setFaceColor(std::optional<QColor> color);
    void setBold(bool bold);
    // Replaces the icon and label, centred, moved by (1, 1) while down.
    void setContent(QWidget *content);

    bool isDownNow() const;
    QRectF bevelRect() const;
    // Whether the label is drawn with the engraved shadow of a disabled label.
    bool engraved() const;
    QSize sizeHint() const override;

private:
    void paintButton(QPainter &p, const QRectF &r, const PressState &s);
    void syncLabel();
    double contentWidth() const;
    std::optional<QString> _label;
    std::optional<LucideIcon> _icon;
    std::optional<QString> _accessible;
    bool _framed = false;
    double _height = 32;
    double _minWidth = 64;
    QMarginsF _inset{8, 0, 8, 0};
    std::optional<bool> _down;
    std::optional<QColor> _face;
    bool _bold = false;
    QPointer<QWidget> _content;

protected:
    void resizeEvent(QResizeEvent *e) override;
};

// The framed send button of retro composers.
class DialupSendButton : public RetroButton {
    Q_OBJECT
public:
    DialupSendButton(const QString &fullLabel, std::function<void()> onPressed, QWidget *parent = nullptr);
    // "Send" for a label beginning "Send", else its first word.
    static QString wordFor(const QString &label);
};

// The flat tool button that sinks in only while pressed.
class DialupTool : public BrisomarPressable {
    Q_OBJECT
public:
    DialupTool(const LucideIcon &icon, const QString &label, QWidget *parent = nullptr);
    void setHandler(std::function<void()> fn);
    void setIconSize(double size);
    void setColor(std::optional<QColor> color);
    void setBoxSize(double size);

private:
    LucideIcon _icon;
    double _iconSize = 16;
    std::optional<QColor> _color;
    double _box = 32;
};

// The sunken check box of the retro chrome.
class DialupCheck : public QWidget, public AccessibleSource {
    Q_OBJECT
public:
    explicit DialupCheck(bool value = false, QWidget *parent = nullptr);
    void setValue(bool value);
    bool value() const { return _value; }
    void setSemanticLabel(const QString &label) { _label = label; }
    AccessibleFacts accessibleFacts() const override;
    QSize sizeHint() const override { return QSize(20, 20); }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    bool _value;
    QString _label;
};

} // namespace brisomar
