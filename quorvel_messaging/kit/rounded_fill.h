#pragma once

class QString;
class QWidget;

namespace quorvel::kit {

// Fills the widget with the theme's colour, its corners rounded by the
// theme's radius; nothing outside a theme.
void paintRoundedFill(QWidget *w, const QString &colour, const QString &radius);
// The same as a pill: the ends rounded by half the height.
void paintPillFill(QWidget *w, const QString &colour);
// The same as a disc filling the widget's box.
void paintDiscFill(QWidget *w, const QString &colour);

} // namespace quorvel::kit
