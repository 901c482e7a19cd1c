#pragma once
// A page pushed on a navigator leaves on Escape, as its back arrow does.

class QWidget;

namespace quorvel::kit {

// From now on, Escape without modifiers pops page while it is the navigator's
// route in front and the key comes to its window, before any part of the
// window sees the key (a field that takes Escape, or a focus left outside the
// page, would keep it open otherwise).
void leaveOnEscape(QWidget *page);

} // namespace quorvel::kit
