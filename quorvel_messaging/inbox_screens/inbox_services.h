#pragma once

// What the inbox screens are handed: the settings, whether the app is in
// front, the messages to send later, the desktop's file picking and
// opening, where chats were left, how links open, and the plug-ins.

#include "quorvel_messaging/conversation/pieces/linked_text.h"
#include "quorvel_messaging/files/file_platform.h"

#include <QPointer>

namespace quorvel {
class AppSeen;
class Inbox;
class AppState;
class Scheduled;
class PluginRegistry;
class PluginStore;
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
    // The plug-ins and their settings, for the workspace chats' slots; none: no plug-ins.
    PluginRegistry *plugins = nullptr;
    PluginStore *pluginStore = nullptr;
};

} // namespace quorvel::inbox_screens
