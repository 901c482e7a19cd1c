#pragma once

#include "quorvel_messaging/message_text/emoji_data.h"

// What the space screens stand on, handed in by the client's root.

#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/files/file_platform.h"
#include "quorvel_messaging/files/files_channel.h"
#include "quorvel_messaging/files/space_file.h"
#include "quorvel_messaging/message_text/mentions.h"
#include "quorvel_screens/message_text/stickers.h"
#include "quorvel_screens/space_kit/space_faces.h"
#include "quorvel_messaging/spaces/spaces.h"

#include "stelvane_base/json.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

class AppSeen;
class AppState;
class ComposerHandoff;
class FilesStore;
class HangoutMessage;
class HangoutRoom;
class PixelEmojiCache;
class PluginRegistry;
class PluginStore;
class Scheduled;
class ShownStore;
class Sms;
class Snoozed;
struct ShownText;
class VerifiedNumbers;
class VoiceChanger;

namespace conversation {
class ScrollMemory;
}

namespace faces {
class SpecialBadges;
}

namespace hangout_screen {

struct SpaceServices {
    QPointer<Voice> voice;
    QPointer<Circles> circles;
    PictureSources pictures;
    // The zone the chat's days and times are told in; the system's when unset.
    std::function<QTimeZone()> zone;
    // Wall time in ms since the epoch; the process clock when unset.
    std::function<qint64()> now;
    // The "enter_sends" setting; on when unset.
    std::function<bool()> enterSends;
    // Usage counting of what the space screens do ("message_sent"); none:
    // nothing is counted.
    std::function<void(const QString &event, const stelvane::Json &properties)> capture;
    // The card a member pays a paid circle from (for reading, or for posts
    // once their balance ran out); none: no card.
    std::function<QWidget *(const VoiceChannel &space, bool forPosts)> paidCard;
    // A space carried by text: whether the space is one, and the page of
    // its people by text; none: no "People by text" button.
    std::function<bool(const VoiceChannel &space)> textedSpace;
    std::function<QWidget *(const VoiceChannel &space)> textedPeople;
    // A blend's pieces: the strip over a space's view (the view itself
    // outside a blend), the "Writing as" line over a composer, and the foot
    // in place of a composer once the user's circle is out; none: not shown.
    std::function<QWidget *(const VoiceChannel &space, QWidget *view)> blendStrip;
    std::function<QWidget *(HangoutRoom *room)> writingAs;
    std::function<QWidget *(const VoiceChannel &space)> blendOutFoot;

    // Files from this computer for the composer; none: no files.
    std::function<QCoro::Task<std::vector<PickedFile>>()> pickFiles;
    // Where a picture pasted into the composer is written, owner-only;
    // empty: Ctrl+V pastes text alone.
    QString pictureFolder;
    // The store a message's files go up to; none: no files.
    std::function<std::shared_ptr<FilesStore>()> files;
    // Opens a message's file from the chat (its preview); none: files don't open.
    std::function<void(QWidget *context, FilesChannel space, SpaceFile file)> openFile;
    // The phone link that records voice messages; none: no microphone.
    QPointer<Sms> phone;
    // The voice changer voice messages go through; none: sent as recorded.
    std::function<VoiceChanger *()> voiceChanger;
    // The sticker sheet: the chosen sticker's asset path, or none; unset:
    // no sticker button.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context)> pickSticker;
    // The shipped stickers a sent sticker is drawn from; none: no sticker drawn.
    std::optional<StickerShelf> stickers;
    // Texts waiting for a composer; the space's own is under "space:" and its seed.
    std::shared_ptr<ComposerHandoff> handoff;
    // The emoji sheet: pick is called for each emoji chosen, closed when it
    // shuts; unset: no emoji button.
    std::function<void(QWidget *context, std::function<void(QString)> pick, std::function<void()> closed)> emojiSheet;
    // The emoji table behind the composer's emoticons and ":code"
    // suggestions; unset: neither.
    std::optional<EmojiTableLoader> emojiTable;
    // The new-poll page for a room, pushed over context; unset: no "Poll".
    std::function<void(QWidget *context, HangoutRoom *room)> newPoll;
    // The schedule menu for the words, with the space (kind "space") as
    // its target, none when the room takes no messages; clear empties the
    // field; unset: no menu.
    struct SendLater {
        QString seed, name;
    };
    std::function<void(QWidget *context, const QString &text, std::optional<SendLater> target, std::function<void()> clear)>
        sendMenu;
    // The scheduled messages, listed over a space's composer; none: no strip.
    QPointer<Scheduled> scheduled;

    // The space menu's exits: the chat's export and the invite sheet; none
    // leaves the choice out.
    std::function<void(QWidget *context, HangoutRoom *room)> exportChat;
    std::function<void(QWidget *context, const VoiceChannel &space)> invite;
    // Sends a report (its JSON); throws with the reason. None: no "Report".
    std::function<QCoro::Task<void>(stelvane::Json report)> sendReport;
    // The plug-ins whose notes become cards; none: only the built-ins.
    PluginRegistry *plugins = nullptr;
    // What the plug-ins' text rules show in place of others' words (a
    // translation), read with these settings; none: the words as written.
    QPointer<ShownStore> shown;
    PluginStore *pluginStore = nullptr;
    // The card over words shown in a plug-in's wording, at most room wide;
    // its tap flips the two wordings. None: no card.
    std::function<QWidget *(const QWidget *context, const QString &key, const ShownText &shown, bool flipped,
                            double room, bool mine)>
        shownCard;
    // Whether a message is the circle's Claude answering; none: never.
    std::function<bool(const HangoutMessage &message, const VoiceChannel &space)> isClaudeAnswer;
    // The entry the mention list ends with where the circle's Claude answers
    // and the user may ask it; none: no such entry.
    std::function<std::optional<MentionPerson>(const VoiceChannel &space)> claudeMention;
    // The cards of a message's links to the circle's Notion, placed under
    // its words (at most maxWidth wide); none when unset.
    std::function<QList<QWidget *>(const VoiceChannel &space, const QString &text, int maxWidth)> notionCards;
    // The settings store ("chat_picture_frames"); none counts as on.
    QPointer<AppState> settings;
    // The messages back from snooze, shown as reminders over the chat;
    // none: no reminders.
    QPointer<Snoozed> snoozed;
    // Whether the app is in front: a chat on screen marks its space read
    // only then; none: always in front.
    QPointer<AppSeen> seen;
    // Where each chat was left, for the app's life; none: the chat's own,
    // gone with it.
    std::shared_ptr<conversation::ScrollMemory> memory;

    // Toggles the app shell's member panel of a circle (its seed) above
    // context; false, doing nothing, outside the shell. None: never the panel.
    std::function<bool(QWidget *context, const QString &seed)> circleMembersPanel;

    // The app shell's side pane above a chat, for threads. wide: whether the
    // shell above context is wide, none without a shell. open: opens a pane
    // of that id, its builder handed the pane's close; false when there is
    // no shell or it cannot show one. openId: the id of the pane open there.
    // close: closes the pane of that id. None: threads never go aside.
    struct SidePane {
        std::function<std::optional<bool>(const QWidget *context)> wide;
        std::function<bool(QWidget *context, const QString &id, std::function<QWidget *(std::function<void()> close)> build)>
            open;
        std::function<std::optional<QString>(const QWidget *context)> openId;
        // The shell around context, remembered: closes its pane when the
        // pane's id begins with prefix, also once context has left the
        // shell. None outside a shell.
        std::function<std::function<void(const QString &prefix)>(QWidget *context)> closer;
        // Runs changed on each change of the shell's panes, while receiver lives.
        std::function<void(QWidget *context, QObject *receiver, std::function<void()> changed)> follow;
    };
    SidePane sidePane;

    // The pictures emoji in messages are drawn from, shared by the rows;
    // none: each row keeps its own.
    std::shared_ptr<PixelEmojiCache> emoji;

    // Who has a verified phone number and who holds special badges, for the
    // marks after people's names; none: nobody shows the mark.
    QPointer<VerifiedNumbers> verified;
    QPointer<faces::SpecialBadges> badges;

    QTimeZone zoneNow() const { return zone ? zone() : QTimeZone::systemTimeZone(); }
    qint64 nowMs() const;
    bool enterSendsNow() const { return !enterSends || enterSends(); }
};

} // namespace hangout_screen
} // namespace quorvel
