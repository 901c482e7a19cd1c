#pragma once

#include <QPointF>
#include <QPointer>

#include <functional>

class QWidget;

namespace stelvane::view {

// Sees every pointer press in the application (mouse and touch), before the
// widget under it, and never consumes it: floating panels use it to close on
// a press outside while that press still reaches what it hit. target is the
// widget the press goes to. Routes end with their owner, and with the
// owner's window they are kept on.
struct PointerPress {
    QWidget *target = nullptr;
    QPointF globalPos;
};
using PointerRouteFn = std::function<void(const PointerPress &)>;

int addPointerRoute(QObject *owner, PointerRouteFn fn);
void removePointerRoute(QObject *owner, int id);

} // namespace stelvane::view
