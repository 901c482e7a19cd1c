#pragma once

#include <QObject>
#include <QWidget>

namespace stelvane::view {

// The object of type T (a QObject with Q_OBJECT) hung on the widget's
// window, made there when missing; it lives as long as the window. None
// without a widget.
template <typename T>
T *heldOnWindow(QWidget *inWindow) {
    QWidget *window = inWindow ? inWindow->window() : nullptr;
    if (!window)
        return nullptr;
    for (QObject *child : window->children())
        if (auto *held = qobject_cast<T *>(child))
            return held;
    return new T(window);
}

} // namespace stelvane::view
