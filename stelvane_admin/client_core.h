#pragma once

// The client's services, made once by start-up in their order and handed
// on to whatever needs them: nothing reaches a service through the process.
// A test can make two, each on its own folder.

#include "quorvel_messaging/automod/automod_rules.h"
#include "quorvel_messaging/files/file_platform.h"
#include "quorvel_messaging/message_text/chat_bits.h"
#include "quorvel_messaging/message_text/emoji_data.h"
#include "quorvel_screens/message_text/stickers.h"
#include "quorvel_messaging/net/places.h"
#include "quorvel_screens/me/faces/name_on_monad.h"
#include "stelvane_voice/record/desk_voice.h"
#include "stelvane_voice/video/video_engine.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace quorvel::world_map {
class WorldTiles;
}

namespace quorvel {
struct BuiltInDeps;
class Analytics;
class PixelEmojiCache;
class VoiceChannel;
namespace hangout_screen {
class PictureAsks;
}
class Account;
class Recovery;
class FriendDevices;
class Moves;
class Buddies;
class Circles;
class Friends;
class Me;
class SoulsReceipts;
class AppMeStore;
class ProfilePictures;
class AddedRelays;
class AppLock;
class AppSeen;
class AppState;
class AppStore;
class AutoRelay;
class ChatLinks;
class ClaudeFixer;
class ClaudeHost;
class ClaudeRooms;
struct ClaudeHostDeps;
class LocalAi;
class Qwen;
struct SealSecrets;
class ClaudeNetwork;
class ClaudeFiles;
class NotionReaders;
class NotionCircle;
class HelperStore;
class HumanCheck;
class MergedChats;
class Inbox;
class InstalledPlugins;
class PluginRegistry;
class ShownStore;
class CircleFallback;
class CircleRelayPlaces;
class LocalThumbs;
class DealRooms;
class DealVault;
class SpacesFilesStore;
class Soundboard;
class WatchTogether;
class VoiceChanger;
class Sounds;
class LiveChanger;
class SpotifyMusic;
class MusicLink;
class MusicSource;
class Voice;
class FolderSync;
class GameActivities;
class Groups;
class LookupBudget;
class NameWatch;
class Net;
class NotesDoc;
class OfficialRelays;
class Scheduled;
class Sms;
class Snoozed;
class Summaries;
class Tunnel;
class VerifiedNumbers;
namespace faces {
class SpecialBadges;
}
namespace wallet {
class Wallet;
class WalletBook;
}
namespace quintar {
class QuintarV2;
}
class CallRecorder;
class AutomodAssistant;
class CallCaptions;
class ScreenSound;
namespace recordings {
class CallScribe;
}
} // namespace quorvel

namespace quorvel::market {
class MarketState;
}

namespace stelvane::voice {
class CaptionsHost;
class MusicHost;
}
namespace stelvane::voice::gst {
class VoiceFxNative;
}
namespace stelvane::voice::scribe {
class ScribeHost;
}
namespace stelvane::voice::record {
struct Recording;
}

namespace stelvane::admin {

struct HostedScreens;
class SdkSpaces;
class ClientHost;
class DesktopMusic;

struct ClientCore {
    ClientCore();
    ~ClientCore();
    ClientCore(const ClientCore &) = delete;
    ClientCore &operator=(const ClientCore &) = delete;

    // The data folder everything below keeps its files in.
    QString folder;
    // The client's places: the kept files' root under the folder, and the
    // folder itself; set before the network and the way out are made.
    quorvel::Places places;
    // The phone link, answered by the standalone store on this folder.
    QPointer<quorvel::Sms> phone;
    // The voice messages the phone link records on this computer.
    std::unique_ptr<stelvane::voice::record::DeskVoice> deskVoice;
    // Whether the application is seen, and in front.
    QPointer<quorvel::AppSeen> seen;
    // The settings, loaded at start.
    QPointer<quorvel::AppState> state;
    // The scheduled messages, kept in the settings.
    QPointer<quorvel::Scheduled> scheduled;
    // The snoozed chats and messages, kept in the settings and woken there.
    QPointer<quorvel::Snoozed> snoozed;
    // The unread texts' summaries the list shows, made on this device.
    QPointer<quorvel::Summaries> summaries;
    // The note to self, kept in the settings and sent to the own devices.
    QPointer<quorvel::NotesDoc> notes;
    // The emoji table and the sticker packs, each read from the app's
    // resources once, when a sheet first asks.
    quorvel::EmojiTableLoader emoji{quorvel::EmojiTableLoader::resourceReader()};
    quorvel::StickerShelf stickers;
    // Texts waiting for a chat's or a space's composer, taken when it opens.
    std::shared_ptr<quorvel::ComposerHandoff> handoff = std::make_shared<quorvel::ComposerHandoff>();
    // The app lock, in the phone link's secrets.
    QPointer<quorvel::AppLock> lock;
    // The wallet, on the phone link's secrets; tied to the account once it starts.
    QPointer<quorvel::wallet::Wallet> wallet;
    // The addresses friends shared in their chats, and the user's own shared.
    QPointer<quorvel::wallet::WalletBook> walletBook;
    // Quintar spent on chain and the own wallet linked to the account.
    QPointer<quorvel::quintar::QuintarV2> quintarV2;
    // The relay's word on the chats' Quintar cards.
    QPointer<quorvel::SoulsReceipts> soulsReceipts;
    // The way out every connection of this client leaves by: the core's own
    // (makeTunnel), or one the caller put in place.
    QPointer<quorvel::Tunnel> tunnel;
    std::unique_ptr<quorvel::Tunnel> ownTunnel;
    // The network this client speaks through: the core's own (makeNet), or
    // one the caller put in place.
    QPointer<quorvel::Net> net;
    std::unique_ptr<quorvel::Net> ownNet;
    // The groups, on the network above; made once the network is.
    QPointer<quorvel::Groups> groups;
    // The spaces service, the core's own (makeVoice), and the call's
    // captions and shared screens' sound, which follow its live call.
    QPointer<quorvel::Voice> voice;
    std::unique_ptr<quorvel::Voice> ownVoice;
    std::unique_ptr<quorvel::CallCaptions> captions;
    std::unique_ptr<quorvel::ScreenSound> screenSound;
    // The circles, the core's own (makeCircles), started after the spaces.
    QPointer<quorvel::Circles> circles;
    std::unique_ptr<quorvel::Circles> ownCircles;
    QPointer<quorvel::Account> account;
    // Starting over with new keys, on the account; made with it.
    QPointer<quorvel::Recovery> recovery;
    QPointer<quorvel::Buddies> buddies;
    QPointer<quorvel::Friends> friends;
    QPointer<quorvel::Me> me;
    // The account-moves record, reached with the others.
    QPointer<quorvel::Moves> moves;
    // The friends' new devices, made as the friend list starts.
    QPointer<quorvel::FriendDevices> devices;
    QPointer<quorvel::ProfilePictures> pictures;
    // The profile's and the account's views of the settings, made as they start;
    // they outlive the two.
    std::unique_ptr<quorvel::AppMeStore> meStore;
    std::unique_ptr<quorvel::AppMeStore> accountStore;
    // The person's services above, the core's own, made in their order by
    // makePersonServices: the moves record, the others' pictures, the
    // profile, the account on it, the friend list and the friends' port.
    std::unique_ptr<quorvel::Moves> ownMoves;
    std::unique_ptr<quorvel::ProfilePictures> ownPictures;
    std::unique_ptr<quorvel::Me> ownMe;
    std::unique_ptr<quorvel::Account> ownAccount;
    std::unique_ptr<quorvel::Buddies> ownBuddies;
    std::unique_ptr<quorvel::Friends> ownFriends;
    // Who has a verified phone number and who holds special badges, asked
    // through the profile and told by the relay in use; the marks after
    // people's names read them.
    std::unique_ptr<quorvel::VerifiedNumbers> verified;
    std::unique_ptr<quorvel::faces::SpecialBadges> specialBadges;
    void makePersonServices();
    // The space faces' outstanding picture asks, one set for the client.
    std::shared_ptr<quorvel::hangout_screen::PictureAsks> pictureAsks;
    // The pictures emoji in space messages are drawn from, one set for the client.
    std::shared_ptr<quorvel::PixelEmojiCache> emojiPictures;
    // The space menu's "Invite people" as the client's people screens open
    // it, given once start-up made them; none before.
    std::function<void(QWidget *context, const quorvel::VoiceChannel &space)> spaceInvite;
    // The call recorder and its kept recordings, the core's own.
    QPointer<quorvel::CallRecorder> recorder;
    std::unique_ptr<quorvel::CallRecorder> ownRecorder;
    // Hears every space room the spaces service opens.
    std::unique_ptr<quorvel::AutomodAssistant> automodAssistant;
    // Makes the spaces service on the person's services (made first when
    // they aren't), the call recorder on the client's places, and the
    // circles; once.
    void makeSpaces();
    // The scribe of the recordings, on the recorder's hooks, and this
    // desktop's side of "quorvel/scribe" where its speech model is found
    // (makeScribe); the same recogniser hears the user's microphone for the
    // live captions ("quorvel/captions").
    std::unique_ptr<quorvel::recordings::CallScribe> scribe;
    std::shared_ptr<stelvane::voice::scribe::ScribeHost> scribeHost;
    std::shared_ptr<stelvane::voice::CaptionsHost> captionsHost;
    std::shared_ptr<stelvane::voice::MusicHost> musicHost;
    // This desktop's side of "quorvel/voicefx" (on-device effects and the
    // live path), on the microphone of every call the spaces service opens.
    std::shared_ptr<stelvane::voice::gst::VoiceFxNative> voiceFxHost;
    void makeScribe();
    // Whether the scribe plug-in is on for a recording's space (automatic:
    // set to write out right after a save), as its circle allows.
    bool scribeFor(const stelvane::voice::record::Recording &recording, bool automatic);
    // A recording made in one of a circle's spaces also goes into the files
    // space and folder the circle keeps its recordings in, once the circle
    // has "Record call" on for everyone; false when it goes nowhere.
    bool keepForCircle(const stelvane::voice::record::Recording &recording);
    // The username lookups the relay allows, shared by the friend list, the
    // username watch and signing out.
    std::unique_ptr<quorvel::LookupBudget> lookups;
    // What friends play or listen to, as the friend list hears it.
    std::unique_ptr<quorvel::GameActivities> activities;
    // The official relays' status, the move to the fastest of them and the
    // circles' fallback relays, on the network above (makeRelayChoice).
    std::unique_ptr<quorvel::OfficialRelays> officials;
    std::unique_ptr<quorvel::AutoRelay> autoRelay;
    std::unique_ptr<quorvel::CircleFallback> fallback;
    // The relays the user added, kept in the setting "net_relays".
    std::unique_ptr<quorvel::AddedRelays> added;
    // The world map's tile archive the relay maps share (settingsOf).
    std::unique_ptr<quorvel::world_map::WorldTiles> worldTiles;
    // Where the relays granted to the core's circles are, for the relay map.
    std::unique_ptr<quorvel::CircleRelayPlaces> circleRelays;
    // The plug-ins: the registry over the built-ins' fixed list, their
    // settings over the app's, the installed packs (none allowed here) and
    // the shown texts (makePlugins, once the settings are loaded).
    std::unique_ptr<quorvel::AppStore> pluginStore;
    std::unique_ptr<quorvel::PluginRegistry> plugins;
    std::unique_ptr<quorvel::InstalledPlugins> installedPlugins;
    std::unique_ptr<quorvel::ShownStore> shown;
    // The marketplace state over the installed packs: listings, caches and
    // the service client made per use on the network in use.
    std::unique_ptr<quorvel::market::MarketState> market;
    // The username watch, once the account has started.
    std::unique_ptr<quorvel::NameWatch> names;
    // Every space's files, their transfers and caches, and the thumbnails
    // made here, once the spaces have started (makeFiles).
    std::unique_ptr<quorvel::SpacesFilesStore> files;
    std::unique_ptr<quorvel::LocalThumbs> thumbs;
    // The share links made here, their keys in the phone link's secrets.
    std::unique_ptr<quorvel::DealVault> dealVault;
    std::unique_ptr<quorvel::DealRooms> deals;
    // The call's add-ons, one each, following the live call from when they
    // are made (makeCallAddons; the files store is taken once it is made).
    std::unique_ptr<quorvel::Soundboard> soundboard;
    std::unique_ptr<quorvel::WatchTogether> watch;
    // The voice changer keeps its choices under folder, its key in the phone link's secrets.
    std::unique_ptr<quorvel::VoiceChanger> voiceChanger;
    // The interface sounds the calls play, on the calls' speaker.
    std::unique_ptr<quorvel::Sounds> sounds;
    std::unique_ptr<quorvel::LiveChanger> liveChanger;
    // The shared call music, on this desktop's host of the music app (or on
    // a host at the address in the setting "spotify_host").
    std::unique_ptr<DesktopMusic> desktopMusic;
    std::unique_ptr<quorvel::SpotifyMusic> music;
    // The capture of the music app's sound on the DJ's device, set before
    // makeCallAddons; none: this desktop's host takes it.
    std::function<std::shared_ptr<quorvel::MusicSource>()> musicSource;
    // How the soundboard's clip players make engines; none: over the media player.
    stelvane::voice::video::VideoEngines videos = {};
    // Where profile cards look usernames up on the chain; none: its nodes.
    std::optional<quorvel::faces::MonadLinks> monad = {};
    // How this computer picks and opens files for the pages the core opens
    // (the files pages, the soundboard's clips); none: the console's own.
    quorvel::FilePlatformHost platform = {};
    quorvel::FilePlatformHost filePlatform() const;
    // Its link to listeners and to the DJ; the room's music line reads the music.
    std::unique_ptr<quorvel::MusicLink> musicLink;
    void makeCallAddons();
    void makeCallMusic();
    // The folder sync of My files, which makes those of the spaces.
    QPointer<quorvel::FolderSync> folderSync;
    // The usage count the console keeps (a queue nothing sends); not owned.
    quorvel::Analytics *analytics = nullptr;
    // The word rules a username must pass before it is claimed; the
    // defaults unless set before start-up.
    quorvel::AutomodRules nameRules;
    // The unified inbox: the helper programs' store, the networks with the
    // five account helpers, and the chat links in the settings (makeInbox,
    // once the settings are loaded). No network starts until it is on.
    std::unique_ptr<quorvel::HelperStore> helpers;
    // The human check on first messages (before the inbox: it goes after it).
    std::unique_ptr<quorvel::HumanCheck> humanCheck;
    std::unique_ptr<quorvel::Inbox> inbox;
    std::unique_ptr<quorvel::ChatLinks> chatLinks;
    // The linked chats over the links, the networks and the own texts.
    std::unique_ptr<quorvel::MergedChats> linkedChats;
    // The Claude chat, its store and this computer's task runner, with the
    // tasks' files under folder's "claude-tasks" (made with the inbox).
    // The Claude chat's file cards: the account's own space in the files
    // store, shared with the runner's hooks.
    std::shared_ptr<quorvel::ClaudeFiles> claudeFiles;
    std::unique_ptr<quorvel::ClaudeNetwork> claude;
    // Fixes of the app's own code asked for in circles, with their setups in
    // the same secrets.
    std::unique_ptr<quorvel::ClaudeFixer> claudeFixer;
    // The circles' Notion readers, one per integration token.
    std::unique_ptr<quorvel::NotionReaders> notion;
    // The circles' Notion tokens: tested, then kept in the circle's page.
    std::unique_ptr<quorvel::NotionCircle> notionCircle;
    // The Notion API both read and test tokens at; set before start-up
    // (tests point it at a fake on loopback).
    QString notionApiHost = QStringLiteral("https://api.notion.com");
    // The circle answerer: @Claude in the circles this device answers for,
    // heard from every space room made after the inbox.
    std::unique_ptr<quorvel::ClaudeHost> claudeHost;
    // The Messages API the circles' Claude checks keys and answers at; set
    // before start-up (tests point it at a fake on loopback).
    QString claudeApiHost = QStringLiteral("https://api.anthropic.com");
    // Claude's own relay connection and rooms, which its answers go through.
    std::unique_ptr<quorvel::ClaudeRooms> claudeRooms;
    // On-device AI: no local AI service answers on this desktop, and the
    // local model is not supported here (made with the inbox).
    std::unique_ptr<quorvel::Qwen> qwen;
    std::unique_ptr<quorvel::LocalAi> localAi;
    // The client's screens and the spaces' holds that the console's panes
    // host, made with the core and filled in as start-up makes them.
    std::shared_ptr<HostedScreens> screens;
    // The SDK spaces kept in the folder's "sdk-spaces.json", looked after here.
    std::unique_ptr<SdkSpaces> sdk;
    // The client's window's host, made at start; it and its window read the
    // services above, so they go before them.
    QPointer<ClientHost> client;

    // Lives as long as the core; a task that runs on checks it after each wait.
    std::weak_ptr<int> alive() const { return _alive; }

    // Makes the inbox over the phone link and the settings; once.
    void makeInbox();
    // Makes the human check over the settings and watches the inbox (from makeInbox).
    void makeHumanCheck();
    // Makes the linked chats over the links and the phone link (from makeInbox).
    void makeLinkedChats();
    // Makes the Claude chat, the fixer, the Notion readers, the circle
    // answerer and the on-device AI over the given secrets (from makeInbox).
    void makeAssistants(const quorvel::SealSecrets &secrets);
    // Makes the circle answerer over the given secrets and hands it the space rooms; once, with the spaces reached.
    void makeClaudeHost(const quorvel::SealSecrets &secrets);
    void makeClaudeRooms(quorvel::ClaudeHostDeps &d);
    // Makes the core's own way out, off until used, and puts the core on it; once.
    quorvel::Tunnel &makeTunnel();
    // Makes the core's own network and puts the core on it; once.
    quorvel::Net &makeNet();
    // Makes the core's own circles and puts the core on them; once.
    quorvel::Circles &makeCircles();
    // Makes the core's own spaces service with the call's captions and
    // screen sound following it, and the call recorder; once.
    quorvel::Voice &makeVoice();
    // Makes the relay choice's three services on net and the way out; once.
    void makeRelayChoice();
    // Makes the files store on the spaces service with its folders under
    // folder, takes back the uploads a killed run left, and the thumbnails; once.
    quorvel::SpacesFilesStore &makeFiles(quorvel::Voice &voice);
    // Makes the plug-ins' services over state and the folder's "plugins"; once.
    void makePlugins();

private:
    // The voice changer plug-in's summary, rows and call line on this core.
    void useVoiceChanger(quorvel::BuiltInDeps &deps);
    // The live captions following the spaces service's calls, and their
    // plug-in's call entry and panel; once.
    void makeCaptions();
    void useCaptions(quorvel::BuiltInDeps &deps);
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

} // namespace stelvane::admin
