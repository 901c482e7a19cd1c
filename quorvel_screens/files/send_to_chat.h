#pragma once

// Sending a file of My files on into a chat: into a space's text chat as a
// message with the file, or to a friend by username as a file card. Where a
// file may go, the sheet that asks, and the steps with their toasts.

#include "quorvel_messaging/files/files_channel.h"
#include "quorvel_messaging/files/space_file.h"
#include "quorvel_messaging/friends/buddy.h"
#include "quorvel_messaging/friends/voice_channel.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

class Buddies;
class Circles;
class FilesStore;
class HangoutRoom;
class Voice;

// What sending takes from the running app.
struct SendToChatServices {
    QPointer<Voice> voice;
    QPointer<Circles> circles;
    QPointer<Buddies> buddies;
    std::shared_ptr<FilesStore> store;
    std::function<bool()> ownNetwork = {};
    std::function<QCoro::Task<std::optional<QByteArray>>()> mineKey = {};
    std::function<std::optional<QString>()> username = {};
    // Sends a text to "@name"; the refusal it kept from the last send.
    std::function<QCoro::Task<bool>(QString address, QString text)> sendText = {};
    std::function<std::optional<QString>()> lastRefusal = {};
};

namespace send_to_chat {

// Spaces without a group tag whose circle lets the user write and add files;
// those outside circles first, then each circle's together, circles by name.
std::vector<VoiceChannel> chatsFor(const std::vector<VoiceChannel> &spaces,
                                   const std::function<bool(const VoiceChannel &)> &mayPostFiles,
                                   const std::function<std::optional<QString>(const QString &circleSeed)> &circleName);
// Accepted friends, one per username, on this network, by shown name.
std::vector<Buddy> friendsFor(bool ownNetwork, const QList<Buddy> &onePerUsername,
                              const std::function<bool(const Buddy &)> &elsewhere);
// A friend's shown name and "@name" line, trimmed, without a leading "@".
QString friendShown(const Buddy &buddy);
QString friendHandle(const Buddy &buddy);
// The sheet's title: "Send <name> to", a line break and the second line.
QString sheetTitle(const QString &fileName, bool anyFriend);
inline const char *nowhere() {
    return "There is no space or friend to send it to yet. A file goes into a space's chat, or to a friend by "
           "username on your relay.";
}

// The spaces and friends of the running app.
std::vector<VoiceChannel> chatsForFiles(const SendToChatServices &s);
std::vector<Buddy> friendsForFiles(const SendToChatServices &s);

// Whether the user may put a file into the room's chat at its top level: the
// composer's rule, read-only spaces included.
bool mayAttachIn(const Circles *circles, const HangoutRoom &room);
// None when the file went into the room's chat, else a sentence.
QCoro::Task<std::optional<QString>> sendPathToRoom(QPointer<HangoutRoom> room, QString path,
                                                   std::shared_ptr<FilesStore> store, bool mayAttach);
// None when the card went to the friend, else a sentence.
QCoro::Task<std::optional<QString>> sendPathToFriend(Buddy buddy, QString path, SendToChatServices s, QString name);

} // namespace send_to_chat

// Offers the destinations and sends on the user's choice.
void sendFileToChat(QWidget *context, FilesChannel source, SpaceFile file, SendToChatServices s);

} // namespace quorvel
