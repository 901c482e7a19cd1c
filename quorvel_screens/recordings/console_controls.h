#pragma once

// The recording console's small controls: the mixer fader (position to gain
// by the console's fader law, with a snap at 0 dB) and the square "M" and
// "S" buttons of the strips and track headers.

#include "brisomar/src/components/accessible.h"
#include "stelvane_voice/record/recording_desk.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <functional>

namespace quorvel::recordings::console {

// 30 px wide, as high as it is given; the cap's centre stands at
// 11 + travel × (1 − place). Up and Down nudge by 0.04 of the travel.
// To assistive tools a slider whose value is the gain in words, stepped by
// the same nudges.
class MixFader : public QWidget, public brisomar::AccessibleSource {
    Q_OBJECT
public:
    MixFader(double gain, std::function<void(double gain)> onChange, QString label, QColor colour,
             QWidget *parent = nullptr);
    double gain() const { return _gain; }
    void setGain(double gain);
    double travel() const;
    // The gain a pointer at y asks for, with the 0 dB snap.
    double gainAtY(double y) const;
    QSize sizeHint() const override { return QSize(30, 160); }
    // Held by the pointer now.
    bool held() const { return _held; }
    // The focus ring shows only for focus that came from the keyboard.
    bool ringShown() const { return hasFocus() && _keyFocus; }
    brisomar::AccessibleFacts accessibleFacts() const override;

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void report(double gain);
    void nudge(double step);
    void describe();
    double _gain;
    std::function<void(double)> _onChange;
    QString _label;
    QColor _colour;
    bool _held = false;
    bool _keyFocus = false;
};

// A square with one letter: filled in its colour while on.
class StripButton : public QAbstractButton {
    Q_OBJECT
public:
    StripButton(QString letter, QString hint, bool on, QColor colour, std::function<void()> onPress, int side,
                QWidget *parent = nullptr);
    bool on() const { return _on; }
    QSize sizeHint() const override { return QSize(_side, _side); }
    // The focus ring shows only for focus that came from the keyboard.
    bool ringShown() const { return hasFocus() && _keyFocus; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    bool _keyFocus = false;
    bool _on;
    QColor _colour;
    int _side;
};

// The "M" and "S" buttons of a person's track, keyed by prefix ("recording-"
// in the strips, "recording-lane-" in the track headers) and the track key.
std::pair<StripButton *, StripButton *> muteAndSolo(stelvane::voice::record::RecordingDesk &desk,
                                                    const stelvane::voice::record::DeskTrack &track, int side,
                                                    const QString &prefix);

} // namespace quorvel::recordings::console
