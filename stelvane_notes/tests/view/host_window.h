#pragma once

// An editor host shown in its own window for the input tests.

#include "stelvane_notes/src/editor/view/editor_host.h"

#include <QApplication>
#include <QWidget>

namespace stelvane::notes::view::testing {

// Shows host in its 480 × 400 window, focused and laid out.
inline void showFocused(QWidget &window, EditorHost *host) {
    window.resize(480, 400);
    host->resize(480, 400);
    window.show();
    host->setFocus();
    QApplication::setActiveWindow(&window);
    host->view().setFocused(true);
    host->layoutLines();
}

// Selects anchor..head, then lays the lines out again.
inline void selectIn(EditorHost *host, int anchor, int head) {
    TransactionSpec desc;
    desc.selection = EditorSelection::single(anchor, head);
    host->view().dispatch(desc);
    host->layoutLines();
}

} // namespace stelvane::notes::view::testing
