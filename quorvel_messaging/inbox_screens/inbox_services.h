#pragma once

// What the inbox screens are handed: the settings, whether the app is in
// front, the messages to send later, the desktop's file picking and
// opening, where chats were left, and how links open.

#include "quorvel_messaging/conversation/pieces/linked_text.h"
#include "quorvel_messaging/files/file_platform.h"

#include <QPointer>

namespace quorvel {
class AppSeen;
class Inbox;
class AppState;
class Scheduled;
namespace conversation {
class ScrollMemory;
}
} // namespace quorvel

namespace quorvel::inbox_screens {

struct InboxScreenServices {
    QPointer<AppState> state;
    QPointer<AppSeen> seen; // none: always in front
    QPointer<Scheduled> scheduled; // none: no "Send later"
    FilePlatformHost files;
    conversation::ScrollMemory *memory = nullptr; // none: the screen keeps its own
    conversation::LinkOpenDeps links;
    QPointer<Inbox> inbox; // none: no linked chats on the screens
};

} // namespace quorvel::inbox_screens
