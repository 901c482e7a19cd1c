#pragma once

// The drawn gain slider: a track, the filled part, a mark at the middle and
// a round thumb; a drag near 100 % snaps to it.

#include <QWidget>

#include <functional>

namespace quorvel {

class VolumeSlider : public QWidget {
    Q_OBJECT
public:
    VolumeSlider(double value, std::function<void(double)> onChanged, QString label, double max = 2, QWidget *parent = nullptr);

    void setValue(double value);
    double value() const { return _value; }

    // The gain at a pointer position from the start edge.
    static double gainAt(double position, double width, double max);
    // The accessibility steps: the value ± 0.1 within 0..max.
    static double stepped(double value, double by, double max);
    // "150%".
    static QString percent(double gain);

    QSize sizeHint() const override;
    // The focus ring shows only for focus that came from the keyboard.
    bool ringShown() const { return hasFocus() && _keyFocus; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void take(double x);
    void tell(double gain);

    double _value;
    std::function<void(double)> _onChanged;
    double _max;
    bool _keyFocus = false;
};

} // namespace quorvel
