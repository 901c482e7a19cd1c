#pragma once

// The voice messages and videos friends send each other on the console: a
// file card whose files are all sound or video. Its files are fetched from
// the sender's space through the files store; sound plays on one media
// engine at a time, whose progress is told as playback events.

#include "quorvel_messaging/standalone/chat_part_media.h"
#include "stelvane_voice/video/video_engine.h"

#include <QObject>

#include <functional>
#include <memory>

namespace quorvel {

class FilesStore;

class CardMedia : public QObject, public ChatPartMedia {
public:
    using Store = std::function<FilesStore *()>;
    using Engines = std::function<stelvane::voice::video::VideoEngines()>;

    CardMedia(Store store, Engines engines);
    ~CardMedia() override;

    // The parts of a text that is a file card of sound and video files only,
    // one per file in the card's order; none for any other text.
    static QList<ChatPart> partsOf(const QString &body);

    QCoro::Task<std::optional<QByteArray>> bytes(ChatRow row, ChatPart part) override;
    QCoro::Task<qint64> lengthMs(ChatRow row, ChatPart part) override;
    QCoro::Task<QVariantMap> preview(ChatRow row, ChatPart part) override;
    QCoro::Task<std::optional<QString>> copyToPlay(ChatRow row, ChatPart part) override;
    QCoro::Task<void> play(ChatRow row, ChatPart part) override;
    void pause() override;

    qint64 playingPart() const { return _part; }

    static constexpr qint64 mostBytes = 67108864; // what `bytes` hands over whole

private:
    // The local copy of the part's file, fetched when missing.
    QCoro::Task<QString> pathOf(ChatRow row, ChatPart part);
    void heard();
    void stop();

    Store _store;
    Engines _engines;
    std::unique_ptr<stelvane::voice::video::VideoEngine> _engine;
    qint64 _part = -1;
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

} // namespace quorvel
