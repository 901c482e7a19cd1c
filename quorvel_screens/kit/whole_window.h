#pragma once

#include "stelvane_view/view.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>

class QWidget;

namespace quorvel::kit {

// The app's own window strip: whether it is drawn, and whether a
// whole-window view covers the window now.
namespace window_chrome {
inline constexpr bool kStripEnabled = true;
inline constexpr bool kDraggable = kStripEnabled;
inline constexpr bool kWindowsButtons = true;
// True while a whole-window view covers the window.
stelvane::view::ValueNotifier<bool> &covered();
} // namespace window_chrome

// Switches a view (a video, a shared screen) to cover the whole window and
// the screen.
namespace whole_window {

// Shows or hides what covers the window; the screens that use this own it.
using Layer = std::function<void(bool on)>;
// Puts a window into the screen's full screen and back; may throw. The
// default one asks the window manager.
using FullScreen = std::function<QCoro::Task<void>(QPointer<QWidget> window, bool on)>;
void setFullScreen(FullScreen fullScreen); // empty restores the default

// The usual layer: on, body leaves its owner for what over gives, fills it
// and keeps filling it as it changes size; off, it fills its owner again.
// placed runs after each move and each change of size.
Layer lifted(QPointer<QWidget> owner, QPointer<QWidget> body, std::function<QWidget *()> over, std::function<void()> placed);

// Shows (on) or hides the layer, sets covered, then enters or leaves full
// screen and waits for that; a failure there is logged and ignored. ratio is
// the shape of what is shown (0 when unknown); it changes nothing here.
QCoro::Task<void> set(bool on, Layer layer, double ratio, QPointer<QWidget> window);
// For a covering view that goes away: covered turns false on the next turn,
// and leaving full screen starts without being waited for.
void gone(QPointer<QWidget> window);

} // namespace whole_window

} // namespace quorvel::kit
