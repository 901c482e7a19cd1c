#pragma once

#include "stelvane_notes/src/editor/state/view_like.h"

#include <QPointF>
#include <QRectF>

#include <optional>

namespace stelvane::notes::items {

// A pointer going down on the editor.
struct PointerPress {
    QPointF position;
    bool mouse = false;
    Qt::MouseButtons buttons = Qt::NoButton;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;  // held on the hardware keyboard
};

// What the item extensions need of the editor view beyond state and dispatch.
class ItemViewLike : public EditorViewLike {
public:
    virtual std::optional<int> posAtCoords(QPointF point, bool precise) const = 0;
    // The rectangle in which a press counts for the characters from..to.
    virtual QRectF tapsRange(int from, int to) const = 0;
    virtual void showTextPanel(const QString &className) = 0;
    virtual void closeTextPanel(const QString &className) = 0;
    virtual void haptic(const QString &kind) = 0;
};

} // namespace stelvane::notes::items
