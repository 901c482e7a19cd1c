#pragma once

// What fetches, plays and shows the voice messages and videos of the
// console's chats, for the in-process answerer. Made at start-up over the
// files and the media engines; the answerer tells the phone link what it
// says through `told`.

#include "quorvel_messaging/standalone/username_chats.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quorvel {

class ChatPartMedia {
public:
    virtual ~ChatPartMedia() = default;

    // The part's bytes; none when they can't be had.
    virtual QCoro::Task<std::optional<QByteArray>> bytes(ChatRow row, ChatPart part) = 0;
    // Its length in milliseconds; 0 when unknown.
    virtual QCoro::Task<qint64> lengthMs(ChatRow row, ChatPart part) = 0;
    // A video's preview as the phone link answers it ("picture", "width",
    // "height", "videoWidth", "videoHeight", "bytes", "millis").
    virtual QCoro::Task<QVariantMap> preview(ChatRow row, ChatPart part) = 0;
    // A copy of the video for the player, which deletes it when it closes.
    virtual QCoro::Task<std::optional<QString>> copyToPlay(ChatRow row, ChatPart part) = 0;
    // One voice message plays at a time; playing another stops the first.
    virtual QCoro::Task<void> play(ChatRow row, ChatPart part) = 0;
    virtual void pause() = 0;

    // Where playback is told, as the phone link's "voice" events.
    void setTold(std::function<void(QVariantMap event)> told) { _told = std::move(told); }

protected:
    void tell(const QVariantMap &event) const {
        if (_told)
            _told(event);
    }

private:
    std::function<void(QVariantMap)> _told;
};

} // namespace quorvel
