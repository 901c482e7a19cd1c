#pragma once

// How much text is scaled where a widget stands: the app's text size setting
// as the nearest holder above has it (1 where none is). The app's text scale
// scope marks itself as the holder; the design kit's controls read it to grow
// with their text.

#include <QFont>

class QWidget;

namespace stelvane::view {

struct TextScale {
    // The holder's dynamic property that carries the factor.
    static constexpr const char *property = "stelvaneTextScale";
};

// The factor of the nearest holder at or above w; 1 without one.
double textScaleAt(const QWidget *w);
// A font at the text size set where w stands.
QFont scaledFont(QFont f, const QWidget *w);
// Makes holder carry factor for the widgets below it.
void setTextScale(QWidget *holder, double factor);

} // namespace stelvane::view
