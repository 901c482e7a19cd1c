#pragma once

#include "quorvel_screens/kit/avatar.h"
#include <functional>

// The client's own root pieces that the console shares: the ink overrides
// with the retro segment and the typography cache.

#include "brisomar/src/components/segmented_control.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/call_addons/call_addons.h"
#include "quorvel_messaging/message_text/emoji_data.h"
#include "quorvel_screens/message_text/stickers.h"
#include "quorvel_screens/me/faces/name_on_monad.h"
#include "quorvel_screens/me/plates/fx_cache.h"
#include "quorvel_screens/me/plates/ion_clock.h"
#include "quorvel_screens/recordings/recording_services.h"
#include "quorvel_screens/wallet/shop_page.h"
#include "quorvel_screens/wallet/souls_sheet.h"
#include "stelvane_base/json.h"
#include "stelvane_voice/video/video_engine.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace quorvel {
class ShownStore;
class NotesDoc;
class AccentSheets;
class AppLock;
class ResourcePacks;
class Sounds;
class AppUsage;
class PluginRegistry;
class PluginStore;
class AppSeen;
class AppState;
class Analytics;
class Circles;
class CircleFulls;
class FilesStore;
struct FilesChannel;
class SpaceFile;
class FriendDevices;
class Moves;
class HumanCheck;
class Inbox;
class Me;
class Scheduled;
class Sms;
class Snoozed;
class Summaries;
class ScreenSound;
class Voice;
class Typing;
class ComposerHandoff;
class NameWatch;
namespace settings_screens {
class Words;
}
struct CallObjects;
namespace kit {
class PresenceLookup;
}
namespace effects {
class EffectSpriteCache;
}
namespace updates {
class UpdateNotice;
}
}

namespace stelvane::view {
class Navigator;
}

namespace stelvane::admin {

// The design system's typography for an emoji set: features "cv11" and
// "ss01", and the set's family as the one fallback of the app's families.
// Made once per set and kept for the process.
const brisomar::BrisomarTypography &quorvelTypography(const QString &emojiSet);

// The hooks of the ink overrides under these tokens: thumbs in app-paper,
// selected segments in app-on-segment, segments without shadows, and the
// retro segment while the bevelled chrome is on.
brisomar::BrisomarOverrideHooks inkHooks(const brisomar::Tokens &tokens);

// The overrides scope that follows the tokens above it.
class InkOverrides : public brisomar::BrisomarOverrides {
    Q_OBJECT
public:
    explicit InkOverrides(QWidget *parent = nullptr);

protected:
    bool event(QEvent *e) override;
};

// One segment drawn in the retro chrome: bevelled, sunk while selected or
// pressed (a disabled one only when selected), ink 4 while disabled.
class RetroSegment : public QWidget {
    Q_OBJECT
public:
    explicit RetroSegment(const brisomar::SegmentLook &look, QWidget *parent = nullptr);
    bool down() const;
    QColor ink() const;
    static QWidget *make(QWidget *parent, const brisomar::SegmentLook &look);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    brisomar::SegmentLook _look;
};

// What the client's root watches with: the update notice (without a
// source, nothing ever shows) and usage counting; either may be none.
struct ClientServices {
    quorvel::updates::UpdateNotice *updates = nullptr;
    quorvel::Analytics *analytics = nullptr;
    // The interface's words: every page lays out in their language's
    // direction; none: the direction of what holds the root.
    QPointer<quorvel::settings_screens::Words> words = {};
    // The app lock the gate over every page follows; none: never locked.
    QPointer<quorvel::AppLock> lock = {};
    // What the shell's join entry joins circles with.
    QPointer<quorvel::Circles> circles = {};
    // The spaces' files store as it stands (start-up makes it behind the
    // window, so read it when needed); none: no files.
    std::function<quorvel::FilesStore *()> files = {};
    // Pictures and files to a friend by username (up into the user's space
    // for that friend; the friend gets their card), and what opens a file of
    // such a card; none: friend chats send no files and open none.
    std::function<QCoro::Task<void>(QString handle, QStringList paths)> friendFiles = {};
    std::function<void(QWidget *context, quorvel::FilesChannel space, quorvel::SpaceFile file)> openFile = {};
    // Circles' full-size pictures, for faces shown larger than the small one.
    QPointer<quorvel::CircleFulls> circleFulls = {};
    // Where faces find friends' pictures ("friend:<id>") and the bytes of
    // other photo references; none: those faces show initials.
    quorvel::kit::FacePhotos facePhotos = {};
    // What the conversation list reads; without a phone link the shell
    // keeps its stand-in.
    quorvel::Sms *phone = nullptr;
    quorvel::Snoozed *snoozed = nullptr;
    // The unread texts' summaries in the list's rows; none: no summaries.
    QPointer<quorvel::Summaries> summaries = {};
    quorvel::Voice *voice = nullptr;
    // The sound of others' shared screens, which the call stages control;
    // none: no sound control on a stage.
    quorvel::ScreenSound *screenSound = nullptr;
    // Whether the app is in front, for the conversations' read marks.
    quorvel::AppSeen *seen = nullptr;
    // What a conversation adds: the friends' new devices (made as the
    // friend list starts, so asked for at each opening), the account moves,
    // the messages sent later and where pasted pictures are kept.
    std::function<quorvel::FriendDevices *()> devices = {};
    quorvel::Moves *moves = nullptr;
    QString pictureFolder = {};
    // Local copies of the text parts a message pill opens or saves.
    QString partFolder = {};
    // How the players make engines; none: over the media player.
    stelvane::voice::video::VideoEngines videos = {};
    // Where profile cards look a username up on the chain; none: the chain's
    // own nodes and the browser.
    std::optional<quorvel::faces::MonadLinks> monad = {};
    // The page of the account's recovery words, for the list's notice; none:
    // the notice has no link.
    std::function<void(QWidget *context)> showRecoveryWords = {};
    // The username watch, for what a friend's card says when their username
    // went to another account; none: nothing said.
    std::function<quorvel::NameWatch *()> nameWatch = {};
    // The recorder and the scribe the recordings screens read.
    quorvel::recordings::RecordingServices recordings = {};
    // The outside networks' chats in the list and their chat screens, and
    // the messages to send later; none: no outside chats.
    QPointer<quorvel::Inbox> inbox = {};
    // The user's profile, whose name and picture the outside chats show on
    // the user's own lines; none: the networks' account names.
    QPointer<quorvel::Me> me = {};
    // The human check over the inbox; none: nothing is held.
    QPointer<quorvel::HumanCheck> humanCheck = {};
    QPointer<quorvel::Scheduled> scheduled = {};
    // The call's add-ons the call screens find in the scope.
    quorvel::CallAddons addons = {};
    // The call screens' one-per-client objects; the call notes and the
    // picture-in-picture frame wrap the pages while a voice service is given.
    // (Held apart: the call scope's name is taken in the plug-ins' headers.)
    std::shared_ptr<const quorvel::CallObjects> calls = {};
    // The effects' pictures, for the conversations' effect layers; none: painted.
    QPointer<quorvel::effects::EffectSpriteCache> effectSprites = {};
    // The plug-ins and the sampler the performance strip over the app follows;
    // none: no strip.
    quorvel::PluginRegistry *plugins = nullptr;
    // The words plug-ins show in place of a message's own (a translation).
    QPointer<quorvel::ShownStore> shown = {};
    quorvel::PluginStore *pluginStore = nullptr;
    QPointer<quorvel::AppUsage> usage = {};
    // The moving cosmetics' clock (plates, frames, glowing names); none:
    // the root keeps one of its own.
    quorvel::plates::CosmeticsKit cosmetics = {};
    // The composed token sheets; none: made from the sheet given to the root.
    std::shared_ptr<quorvel::AccentSheets> sheets = {};
    // The interface sounds, for the screens that preview them; none: silent.
    QPointer<quorvel::Sounds> sounds = {};
    // The resource packs the bevelled chrome asks for sprites; none: the
    // root keeps its own.
    QPointer<quorvel::ResourcePacks> packs = {};
    // Who is typing in the friends' and groups' chats; none: no typing lines.
    QPointer<quorvel::Typing> typing = {};
    // Whose presence the conversations' faces show; none: no dots.
    QPointer<quorvel::kit::PresenceLookup> presence = {};
    // Texts waiting for a conversation's composer, one for the client.
    std::shared_ptr<quorvel::ComposerHandoff> handoff = {};
    // Wraps a chat composer's box in the feedback tab (and the update tab on
    // a wide window); none: the box alone (useComposerTabs).
    std::function<QWidget *(QWidget *box)> composerTabs = {};
    // The shop and the Quintar screens; without a profile the shop cannot
    // open and the chats' Quintar chip stays empty.
    quorvel::shop_page::ShopServices shop = {};
    quorvel::souls::SoulsServices souls = {};
    // Sends a conversation's report of a message (the report sheet's JSON);
    // throws with the reason. None: no "Report" in the message menus.
    std::function<QCoro::Task<void>(stelvane::Json report)> sendReport = {};
    // The emoji table the composers suggest and pick from; none: neither.
    std::optional<quorvel::EmojiTableLoader> emoji = {};
    // The sticker packs the outside chats' composers pick from; none: no
    // sticker sheet. Their copies wait in stickerFolder (owner-only, emptied
    // as the host starts); empty: the system's temporary folder.
    std::optional<quorvel::StickerShelf> stickers = {};
    QString stickerFolder = {};
    // The note to self the notes-to-self chat opens as; none: the chat.
    QPointer<quorvel::NotesDoc> notes = {};
};

// The feedback nudge for the process, kept under owner: it counts the
// messages sent through the services' usage counter and is handed, with the
// update notice and the feedback drawer's opener, to every chat composer's
// tabs. Call once the counter is in the services.
void useComposerTabs(ClientServices &services, quorvel::AppState *state, std::function<void(QWidget *from)> openFeedback,
                     QObject *owner);


// Lays root and everything in it out in the words' direction, now and
// whenever their language changes; without words, as what holds it.
void followWordsDirection(QWidget *root, QPointer<quorvel::settings_screens::Words> words);

// The client's root around a home: theme, haptics, text size, inks, the
// version gate, the app lock, toasts, the performance strip, the call notes;
// the root navigator with its update and usage watches.
class RovorirAdezizariApp : public QWidget {
    Q_OBJECT
public:
    // The client's colour for the system's own surfaces (a phone's task
    // switcher); a desktop window has none, so the root keeps it as its
    // property "applicationColour".
    static QColor colour() { return QColor(0x4F, 0x5B, 0xD5); }
    RovorirAdezizariApp(quorvel::AppState *state, brisomar::TokenSheetPtr sheet, QWidget *home,
                        QWidget *parent = nullptr, ClientServices services = {});
    brisomar::BrisomarTheme *theme() const { return _theme; }
    stelvane::view::Navigator *navigator() const { return _navigator; }
    const quorvel::plates::CosmeticsKit &cosmetics() const { return _cosmetics; }

protected:
    // Stock widgets draw with the look of the window in front.
    void changeEvent(QEvent *e) override;

private:
    void _installKitLook();
    // The window's own palette, from its tokens: its ground wherever no
    // page paints and the ink of words and icons that take the palette's,
    // whichever window the application's palette follows.
    void _keepGround();
    QWidget *_pagesIn(quorvel::AppState *state, const ClientServices &services);
    QWidget *_scopesAround(QWidget *gates, const ClientServices &services);
    std::shared_ptr<quorvel::AccentSheets> _sheets;
    brisomar::BrisomarTheme *_theme;
    stelvane::view::Navigator *_navigator;
    quorvel::plates::CosmeticsKit _cosmetics;
    QPointer<quorvel::ResourcePacks> _packs;
};

} // namespace stelvane::admin
