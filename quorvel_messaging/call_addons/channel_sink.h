#pragma once

// The music player reached over the method channel "quorvel/music": each
// operation calls the native method of its name; a refusal or a missing
// native side reads as no answer.

#include "quorvel_messaging/call_addons/music_receiver.h"

#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace quorvel {

class ChannelSink : public MusicSink {
public:
    static inline const QString channel = QStringLiteral("quorvel/music");

    QCoro::Task<bool> open(QString device) override;
    QCoro::Task<void> set(bool silent, double volume) override;
    QCoro::Task<std::optional<SinkNow>> write(QByteArray pcm) override;
    QCoro::Task<void> clear() override;
    QCoro::Task<void> close() override;
    QCoro::Task<void> output(QString device) override;
    QCoro::Task<MusicWay> way(QString device) override;

    // The player's answer to a write: exactly two whole numbers.
    static std::optional<SinkNow> nowOf(const QVariant &answer);

private:
    static QCoro::Task<std::optional<QVariant>> _ask(QString method, QVariantMap arguments = {});
};

} // namespace quorvel
