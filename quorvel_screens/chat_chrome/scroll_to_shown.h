#pragma once

#include <QVariant>

#include <functional>

namespace stelvane::view {
class ChatListView;
}

namespace quorvel::chat_chrome {

// Scrolls a chat's list, one step a frame and at most 120 steps, until the
// row keyed key is built, then centres it over 250 ms. done(true) once it
// is being brought into view; done(false) when the list has no position or
// stayed at its oldest end for more than 10 waits of 100 ms without it.
void scrollToShown(stelvane::view::ChatListView &list, const QVariant &key, std::function<void(bool)> done);

} // namespace quorvel::chat_chrome
