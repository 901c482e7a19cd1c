#pragma once

#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/components/title_bar.h"
#include "brisomar/src/tokens/theme_scope.h"

#include <QWidget>

#include <optional>

namespace quorvel::kit {

namespace dialup {
// The bevelled chrome is on for the theme above w.
bool isDialup(const QWidget *w);
// The corner of voice ripples around a face: none with the chrome off,
// square (0) with it on.
std::optional<double> voiceCorner(const brisomar::Tokens &t);
} // namespace dialup

// A bevelled frame around one child (the design system paints the rings):
// the child is inset by inset, then by a ring's width per ring.
class Bevel : public QWidget {
    Q_OBJECT
public:
    Bevel(brisomar::BevelStyle style, QWidget *child, int rings = 2, double inset = 0,
          std::optional<QColor> color = std::nullopt, QWidget *parent = nullptr);
    void setBevelStyle(brisomar::BevelStyle style);
    // Fill with the palette's paper instead of the chrome colour.
    void setPaperFill(bool paper);
    double ring() const;
    int rings() const { return _rings; }
    QWidget *child() const { return _child; }

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void placeChild();
    brisomar::BevelStyle _style;
    QWidget *_child;
    int _rings;
    double _inset;
    std::optional<QColor> _color;
    bool _paper = false;
};

// A sunken panel on paper (or the given colour), 2 rings.
Bevel *sunken(QWidget *child, double inset = 0, std::optional<QColor> color = std::nullopt);

// The retro frame of a face: a z × z sunken box of one ring on paper.
class DialupFace : public Bevel {
    Q_OBJECT
public:
    DialupFace(double size, QWidget *child, QWidget *parent = nullptr);
};

// Style regions that the token sheet addresses by class: a well that search
// fields and like inputs sink into ("dialup-well", around a sunken box) and
// a decorated panel ("dialup-panel"). The band of a bar ("dialup-band")
// stands with the title bar that places it.
using brisomar::DialupBand;
class DialupWell : public brisomar::BrisomarScope {
    Q_OBJECT
public:
    explicit DialupWell(QWidget *child, QWidget *parent = nullptr);
};
class DialupPanel : public brisomar::BrisomarScope {
    Q_OBJECT
public:
    explicit DialupPanel(QWidget *child, QWidget *parent = nullptr);
};

// The face inside voice ripples: round with the chrome off; a sunken frame
// of one ring around the face with it on.
class VoiceFace : public QWidget {
    Q_OBJECT
public:
    VoiceFace(double size, QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return _child; }
    bool framed() const { return _framed; }
    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void place();
    double _size;
    QWidget *_child;
    bool _framed = false;
};

} // namespace quorvel::kit
