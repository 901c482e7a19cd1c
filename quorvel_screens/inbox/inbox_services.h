#pragma once

// What the inbox screens are handed: the settings, whether the app is in
// front, the messages to send later, the desktop's file picking and
// opening, where chats were left, how links open, the plug-ins, and the
// composer's emoji, stickers and voice messages.

#include "quorvel_screens/conversation/pieces/linked_text.h"
#include "quorvel_messaging/files/file_platform.h"
#include "quorvel_messaging/message_text/emoji_data.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace quorvel {
class Analytics;
class ShownStore;
struct ShownText;
class AppSeen;
class Inbox;
class AppState;
class Me;
class ComposerHandoff;
class Scheduled;
class PluginRegistry;
class PluginStore;
class Sms;
class VoiceChanger;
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
    // The user's profile: the user's own faces take its name and picture and
    // follow it; none: the network's account name.
    QPointer<Me> me;
    // The plug-ins and their settings, for the workspace chats' slots; none: no plug-ins.
    PluginRegistry *plugins = nullptr;
    PluginStore *pluginStore = nullptr;
    // The phone link that records voice messages; none: no microphone.
    QPointer<Sms> phone;
    // The voice changer voice messages go through; none: sent as recorded.
    QPointer<VoiceChanger> voiceChanger;
    // The emoji table of the emoji sheet and the ":code" suggestions; none: neither.
    std::optional<EmojiTableLoader> emoji;
    // Texts waiting for a composer; a chat's own is under "net:", the network's id, ":" and the chat's id.
    std::shared_ptr<ComposerHandoff> handoff;
    // The sticker sheet: the chosen sticker's asset path, or none; unset: no stickers.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context)> pickSticker;
    // The words plug-ins show in place of messages' (translations), and the
    // card naming them (given the message's key in the store, what it shows,
    // whether it is flipped, the room and whether it is the user's); none:
    // the words as received.
    QPointer<ShownStore> shown;
    std::function<QWidget *(const QWidget *context, const QString &key, const ShownText &shown, bool flipped,
                            double room, bool mine)>
        shownCard;
    // Where sent and failed messages are counted; none: nowhere. Lives as
    // long as the app.
    Analytics *analytics = nullptr;
    // The sheet that blocks one person of a network (network id, their chat id,
    // their name); unset: the chat's header offers none.
    std::function<void(QWidget *context, QString network, QString chatId, QString name)> blockPerson;
    // Where a picture pasted with Ctrl+V is kept (owner-only); empty: Ctrl+V
    // pastes text only.
    QString pictureFolder;
    // Where a sticker is copied before it goes (see prepareStickerFolder);
    // empty: the system's temporary folder.
    QString stickerFolder;
};

} // namespace quorvel::inbox_screens
