#pragma once

// What the space screens stand on, handed in by the client's root.

#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/ui/space/space_faces.h"
#include "quorvel_messaging/voice/spaces.h"

#include "stelvane_base/json.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimeZone>

#include <functional>

namespace quorvel {

class AppState;
class HangoutMessage;
class PluginRegistry;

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
    // The card a member pays a paid circle from (for reading, or for posts
    // once their balance ran out); none: no card.
    std::function<QWidget *(const VoiceChannel &space, bool forPosts)> paidCard;
    // A space carried by text: whether the space is one, and the page of
    // its people by text; none: no "People by text" button.
    std::function<bool(const VoiceChannel &space)> textedSpace;
    std::function<QWidget *(const VoiceChannel &space)> textedPeople;

    // The space menu's exits: the chat's export and the invite sheet; none
    // leaves the choice out.
    std::function<void(QWidget *context, HangoutRoom *room)> exportChat;
    std::function<void(QWidget *context, const VoiceChannel &space)> invite;
    // Sends a report (its JSON); throws with the reason. None: no "Report".
    std::function<QCoro::Task<void>(stelvane::Json report)> sendReport;
    // The plug-ins whose notes become cards; none: only the built-ins.
    PluginRegistry *plugins = nullptr;
    // Whether a message is the circle's Claude answering; none: never.
    std::function<bool(const HangoutMessage &message, const VoiceChannel &space)> isClaudeAnswer;
    // The settings store ("chat_picture_frames"); none counts as on.
    QPointer<AppState> settings;

    QTimeZone zoneNow() const { return zone ? zone() : QTimeZone::systemTimeZone(); }
    qint64 nowMs() const;
    bool enterSendsNow() const { return !enterSends || enterSends(); }
};

} // namespace hangout_screen
} // namespace quorvel
