#pragma once

#include <QWidget>

namespace quorvel {
class Circle;
}

namespace stelvane::admin {

// A circle's face at a size, unringed: its icon on its hue, square in the
// console's look.
QWidget *circleFace(const quorvel::Circle &circle, double size);

} // namespace stelvane::admin
