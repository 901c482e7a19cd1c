#pragma once

#include "brisomar/src/components/accessible.h"
#include "brisomar/src/tokens/oklch.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace brisomar {

class BrisomarInput;
class BrisomarPressable;

// "#RRGGBB" with upper-case digits; alpha dropped, out-of-gamut clipped.
QString hexOf(const Oklch &colour);
QString hexOf(const QColor &colour);
// Trimmed, one leading "#" removed, exactly six base-16 digits; else none.
std::optional<QColor> parseHexColour(const QString &text);
// The sRGB round trip moves lightness or chroma by more than 0.01.
bool outOfGamut(const Oklch &colour);

// One slider row of the colour picker: a label, the value's text, and a
// strip with a gradient of the channel and a round thumb.
class ColorChannel : public QWidget, public AccessibleSource {
    Q_OBJECT
public:
    using ColourAt = std::function<QColor(double)>;
    using Change = std::function<void(double, bool)>;
    ColorChannel(QString label, double maximum, ColourAt colourAt, Change change, bool compact = false,
                 QWidget *parent = nullptr);

    void setChannel(double value, QString valueText, ColourAt colourAt);
    double value() const { return _value; }
    double maximum() const { return _max; }
    QString valueText() const { return _text; }
    // The value under a horizontal position in the strip.
    double valueAt(double x) const;
    double thumbX() const; // the thumb's left edge
    QRectF stripRect() const;

    AccessibleFacts accessibleFacts() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    double headerHeight() const;
    QString _label;
    double _value = 0;
    double _max;
    QString _text;
    ColourAt _colourAt;
    Change _change;
    bool _compact;
    bool _down = false;
    bool _dragged = false;
    QPointF _downPos;
};

// Edits one colour in OKLCH with three channels, a preview, a hex field and
// swatches. Colours come and go as "#RRGGBB"; inside it keeps OKLCH, so an
// owner echoing back what it emitted never resets hue or chroma.
class BrisomarColorPicker : public QWidget {
    Q_OBJECT
public:
    explicit BrisomarColorPicker(QWidget *parent = nullptr);

    // A new configuration: the value the owner holds now (may be none).
    void setValue(std::optional<QString> value);
    void setInitial(std::optional<QString> initial);
    void setOnChanged(std::function<void(const QString &)> fn) { _onChanged = std::move(fn); }
    void setOnChangeEnd(std::function<void(const QString &)> fn) { _onChangeEnd = std::move(fn); }
    void setSwatches(QStringList swatches);
    void setDisabled(bool disabled);

    Oklch colour() const { return _colour; }
    QString hex() const { return hexOf(_colour); }
    std::optional<QString> lastEmitted() const { return _lastEmitted; }
    void setColour(const Oklch &colour, bool complete);
    ColorChannel *channel(int i) const { return _channels[i]; }
    BrisomarInput *hexField() const { return _hex; }
    QList<BrisomarPressable *> swatchButtons() const { return _swatchButtons; }
    bool showsGamutNote() const;

private:
    void refresh();
    void layoutSwatches();
    bool eventFilter(QObject *watched, QEvent *e) override;

    Oklch _colour;
    std::optional<QString> _lastEmitted;
    std::optional<QString> _value;
    bool _started = false;
    std::function<void(const QString &)> _onChanged;
    std::function<void(const QString &)> _onChangeEnd;
    ColorChannel *_channels[3];
    QWidget *_preview;
    BrisomarInput *_hex;
    QLabel *_note;
    QWidget *_noteGap;
    QWidget *_swatchBox;
    QWidget *_swatchGap;
    QStringList _swatches;
    QList<BrisomarPressable *> _swatchButtons;
};

} // namespace brisomar
