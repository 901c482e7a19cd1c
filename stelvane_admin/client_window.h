#pragma once

// The client's own window, opened from the console: the client's root (its
// theme, text size, inks and toasts) around the shell.

#include "stelvane_admin/client_root.h"

#include "quorvel_screens/conversation/bubbles/picture_shapes.h"
#include "quorvel_screens/conversation/scroll_memory.h"
#include "quorvel_screens/conversation/thread_state.h"
#include "stelvane_notes/src/editor/view/input/clipboard_text.h"
#include "quorvel_screens/friends/people_services.h"
#include "quorvel_screens/plugins/marketplace_screen.h"
#include "quorvel_messaging/files/file_platform.h"
#include "quorvel_screens/files/my_files.h"
#include "quorvel_screens/settings/settings_tree.h"
#include "quorvel_screens/circles/blend_offer.h"
#include "quorvel_screens/circles/blend_strip.h"
#include "quorvel_screens/circles/circle_invite_card.h"
#include "quorvel_screens/circles/circle_screen.h"
#include "quorvel_screens/circles/settings/circle_settings.h"
#include "quorvel_screens/spaces/space_services.h"
#include "quorvel_screens/calls/space_call/call_plugins.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/wallet/chat_cards.h"
#include "quorvel_screens/wallet/wallet_home.h"

#include "stelvane_view/scope.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace stelvane::notes::view {
class PreviewStates;
}

namespace quorvel {
class AppState;
class Buddies;
class CallMini;
class CallPin;
class CallPictures;
class HangoutRoom;
class CallFloat;
class CallPip;
class CallBannerPlace;
class StreamClaims;
class Voice;
class VideoShapes;
}

namespace quorvel::conversation_list {
struct ConversationsServices;
}
namespace quorvel::inbox_screens {
struct InboxScreenServices;
}

namespace stelvane::admin {

// The card over a message shown in a plug-in's words (a translation), in the
// translate plug-in's hue, its tap flipping the two wordings in the store.
using ShownCardMaker = decltype(quorvel::conversation::ThreadServices::shownCard);
// scale: of the card's words and icon (0.88 in the app's own chats, 1 in
// the outside networks' chats).
ShownCardMaker shownCardMaker(QPointer<quorvel::ShownStore> store, double scale = 0.88);

// The desktop's own file picking and opening: the system's file dialog, and
// the system's program for a file.
quorvel::FilePlatformHost consoleFiles();

// A chat's settings page on the people's services, as the window's chats
// open it from their header.
std::function<QWidget *(qint64, QList<quorvel::Person>)> chatSettingsMaker(const quorvel::PeopleServices &people);

// A chat's background layer, following what the settings hold for it.
decltype(quorvel::conversation::ThreadServices::background) chatBackgroundMaker(QPointer<quorvel::AppState> state);

// What the client window stands on: the settings and the keyboard commands,
// made once at start-up and handed in, and the services its settings
// screens read (the words, the network, the tunnel, the app lock).
class ClientHost : public QObject {
    Q_OBJECT
public:
    ClientHost(quorvel::AppState *state, quorvel::shell::Keys *keys, QObject *parent = nullptr,
               ClientServices services = {});
    ClientHost(quorvel::settings_screens::SettingsServices settings, QObject *parent = nullptr,
               ClientServices services = {});
    quorvel::settings_screens::SettingsHub *settings() const { return _settings; }

    // Opens the window, or brings the open one to the front. Its first frame
    // comes after its layout has run.
    QWidget *open();
    QWidget *window() const { return _window; }
    quorvel::shell::AppShellState *shell() const { return _shell; }

    // The screens the shell places; the stand-ins until each lands.
    quorvel::shell::ShellScreens screens;
    // The people screens' places ("contacts", "new-group") on these
    // services; a conversation opens in the shell.
    void usePeople(quorvel::PeopleServices people);
    // A space's "Invite people" on the people's services: the invite sheet
    // for the space; none before usePeople.
    std::function<void(QWidget *context, const quorvel::VoiceChannel &space)> spaceInvite() const { return _spaceInvite; }
    // Where this client's chats were left; turning a network off forgets its chats'.
    std::shared_ptr<quorvel::conversation::ScrollMemory> scrollMemory() const { return _scrollMemory; }
    // What the circle screens stand on; read each time a circle opens, so
    // hooks set later (the files space page) apply to circles opened after.
    quorvel::circle_screen::CircleScreenServices &circleScreens() { return _circleScreens; }
    // The blend flow, made once at start-up: the space pages on spaces with
    // the blend strip, "Writing as" and the out foot; the circle screens'
    // "Invite a circle" and a space's blend section on blends; a blend link
    // in a conversation opening its offer (checked against the relay in use).
    void useBlends(quorvel::hangout_screen::SpaceServices spaces, quorvel::blend_invite::BlendServices blends,
                   quorvel::circle_invite_card::RelayHere relay);
    // What a blend link opens with; none before useBlends.
    std::shared_ptr<const quorvel::blend_invite::BlendOfferServices> blendOffers() const { return _blendOffers; }
    // What the core's circle settings stand on (pictures, plug-ins, the
    // soundboard, the wallet), under the client's own people, invites, new
    // and arranged spaces and shell: the full-window settings and the space
    // settings pages are made on both.
    void useCoreCircleSettings(std::function<quorvel::circle_settings::CircleSettingsServices()> core);
    // The voice place on the spaces service; its calls' videos share this
    // client's stream claims and shapes.
    // plugins: what the call's plug-in entries and lines stand on.
    void useVoice(QPointer<quorvel::Voice> voice, QPointer<quorvel::Buddies> buddies = nullptr,
                  quorvel::CallPluginsDeps plugins = {});
    quorvel::CallPlugins *callPlugins() const { return _callPlugins; }
    quorvel::StreamClaims *streamClaims() const { return _claims; }
    quorvel::VideoShapes *videoShapes() const { return _shapes; }
    quorvel::CallMini *callMini() const { return _mini; }
    quorvel::CallPictures *callPictures() const { return _pictures; }
    quorvel::CallFloat *callFloat() const { return _float; }
    quorvel::CallPip *callPip() const { return _pip; }
    // My files in the "files:mine" place, on the services the start-up
    // hands over once the files store is made (asked each time it opens).
    // here: whether the account may have My files now (it has an address).
    void useFiles(std::function<quorvel::FilesScreenServices()> services, quorvel::Drive::MineKey mineKey,
                  std::function<bool()> here = {});
    // The "wallet" place: the wallet home on these services.
    void useWallet(quorvel::wallet_screens::WalletHomeServices wallet);
    // The wallet's cards and panel in chats with friends.
    void useChatWallet(std::shared_ptr<quorvel::wallet_cards::ChatWallet> wallet) { _chatWallet = std::move(wallet); }
    const std::shared_ptr<quorvel::wallet_cards::ChatWallet> &chatWallet() const { return _chatWallet; }
    // The marketplace sections the shell opens in its settings pane, on the
    // plug-ins page's inputs; a section not offered here opens "discover".
    void useMarketplace(quorvel::plugins_screens::MarketplaceInputs inputs);

private:
    void useThreadScreen(const quorvel::PeopleServices &people);
    // The notes-to-self chat as the note.
    QWidget *notesScreen(qint64 thread, const QList<quorvel::Person> &people,
                         const quorvel::conversation::ThreadServices &services);
    void usePeopleInbox(quorvel::PeopleServices &people);
    void useConversationList(const ClientServices &services);
    void composerExtrasInto(quorvel::inbox_screens::InboxScreenServices &chat, const ClientServices &services);
    // The name plate a friend wears, by their address; empty for none.
    QString plateOf(const QString &address) const;
    // Rows wear their people's plates and follow the friend list's changes.
    void platesInto(quorvel::conversation_list::ConversationsServices &s);
    // The list's outside chats and spaces act through the people and space
    // services, as they are when the list is made.
    void listActionsInto(quorvel::conversation_list::ConversationsServices &s);
    void openSpaceSettings(QWidget *context, quorvel::HangoutRoom *room);
    QWidget *voicePage(QPointer<quorvel::Voice> voice, QPointer<quorvel::Buddies> buddies);

    QPointer<quorvel::AppState> _state;
    QPointer<quorvel::shell::Keys> _keys;
    ClientServices _services;
    QPointer<quorvel::Buddies> _buddies; // the friend list, for the plates the list's rows wear
    QPointer<QWidget> _window;
    QPointer<quorvel::shell::AppShellState> _shell;
    quorvel::settings_screens::SettingsHub *_settings;
    quorvel::circle_screen::CircleScreenServices _circleScreens;
    std::shared_ptr<const quorvel::blend_invite::BlendOfferServices> _blendOffers;
    std::shared_ptr<quorvel::wallet_cards::ChatWallet> _chatWallet;
    // What the circle settings were last made with: a space's blend section
    // and "Invite people", whichever of useBlends and usePeople came first.
    quorvel::blend_invite::BlendServices _settingsBlend;
    std::function<void(QWidget *, const quorvel::Circle &)> _settingsInvite;
    std::function<quorvel::circle_settings::CircleSettingsServices()> _settingsCore;
    std::function<void(QWidget *, const quorvel::VoiceChannel &)> _spaceInvite;
    // What a blended space's invite offers its choices with (useBlends).
    std::optional<quorvel::blend_ui::BlendStripServices> _blendStrip;
    // The conversation list's block sheet and space confirmations stand on these.
    std::optional<quorvel::PeopleServices> _listPeople;
    std::optional<quorvel::hangout_screen::SpaceServices> _listSpaces;
    bool _myFilesOffered = false; // useFiles gave the "files:mine" place
    quorvel::StreamClaims *_claims = nullptr;
    quorvel::VideoShapes *_shapes = nullptr;
    quorvel::CallMini *_mini = nullptr;
    quorvel::CallPin *_pin = nullptr;
    quorvel::CallPictures *_pictures = nullptr;
    quorvel::CallFloat *_float = nullptr;
    quorvel::CallPip *_pip = nullptr;
    quorvel::CallBannerPlace *_banners = nullptr;
    quorvel::CallPlugins *_callPlugins = nullptr;
    // Where this client's chats were left, while it runs.
    // How an outside network's chat opens, once the conversation list has the inbox.
    std::function<void(QWidget *, quorvel::InboxNetwork *, quorvel::InboxChat)> _openInboxChat;
    // Line-wise copies, shared by the client's note editors.
    std::shared_ptr<stelvane::notes::view::LinewiseCopy> _noteCopies;
    // The parsed states of the notes row's previews, shared by the lists.
    std::shared_ptr<stelvane::notes::view::PreviewStates> _notePreviews;
    std::shared_ptr<quorvel::conversation::ScrollMemory> _scrollMemory =
        std::make_shared<quorvel::conversation::ScrollMemory>();
    // The shapes of the pictures this client's chats have drawn.
    std::shared_ptr<quorvel::conversation::bubbles::PictureShapes> _pictureShapes =
        std::make_shared<quorvel::conversation::bubbles::PictureShapes>();
};

// The host as the console's screens find it.
struct ClientDoor {
    QPointer<ClientHost> host;
    bool operator==(const ClientDoor &) const = default;
};
using ClientDoorScope = stelvane::view::Scope<ClientDoor>;

} // namespace stelvane::admin
