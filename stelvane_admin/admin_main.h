#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quorvel {
class AppState;
class Buddies;
class EmojiTableLoader;
class StickerShelf;
struct CircleFriend;
struct SendToChatServices;
struct FilesScreenServices;
class Voice;
namespace hangout_screen {
struct SpaceServices;
}
} // namespace quorvel

namespace stelvane::admin {

struct ClientCore;
struct HostedScreens;

// The application's entry. window is the runner's top-level window, still
// hidden; start-up shows it once it is ready. The arguments are ignored.
// Completes when the console is on screen; throws when a step fails. The
// services go into core, which must outlive them (the process's own when
// none is given).
QCoro::Task<void> adminMain(QPointer<QWidget> window, QStringList args);
// The same on a core the caller keeps: start-up fills it with the services
// it makes, in the order its body reads. A core given no network or way
// out gets its own.
QCoro::Task<void> adminMain(QPointer<QWidget> window, QStringList args, ClientCore &core);

// What My files' "Send to a chat" reaches on the core: its spaces, circles,
// friends, files store and the friends' texts.
quorvel::SendToChatServices sendToChatOf(ClientCore &core);
// What the files screens reach on the core: the files store, thumbnails,
// folder sync, sending on, and the share links with their keys' secret.
quorvel::FilesScreenServices filesScreensOf(ClientCore &core, QPointer<quorvel::AppState> state);

// The console's room panes hold spaces' rooms through the spaces service;
// their chat, roles and automod tabs are the space screens' own on spaces.
void hostSpaceTabs(HostedScreens &screens, quorvel::Voice &voice, quorvel::hangout_screen::SpaceServices spaces);
// The space composer's emoji and sticker sheets, on the one emoji table and
// sticker packs the core reads.
void giveChatSheets(quorvel::hangout_screen::SpaceServices &s, const quorvel::EmojiTableLoader &emoji,
                    const quorvel::StickerShelf &stickers, QPointer<quorvel::AppState> state);

// The circles' friend of an account id on the friend list: the friend as
// shown, accepted once both said yes; none for strangers and the blocked.
std::function<std::optional<quorvel::CircleFriend>(const QString &id)> circleFriendsOf(QPointer<quorvel::Buddies> buddies);

} // namespace stelvane::admin
