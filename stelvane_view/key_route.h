#pragma once

#include <QObject>

#include <functional>

class QKeyEvent;

namespace stelvane::view {

// Application-wide key handlers: each key press and release is shown to
// them once, before the focused widget sees it, the latest handler first.
// A handler returning true takes the key; false lets it go on. Handlers end
// with their owner.
using KeyHandler = std::function<bool(const QKeyEvent &)>;
int addKeyHandler(QObject *owner, KeyHandler handler);
void removeKeyHandler(int id);

// The application's back requests (a back button, Escape on a page): the
// latest handler first, until one takes it. requestBack() says whether one
// did; when none did the caller usually asks the root navigator to maybePop.
int addBackHandler(QObject *owner, std::function<bool()> handler);
void removeBackHandler(int id);
bool requestBack();

} // namespace stelvane::view
