#pragma once

// The desktop side of the method channel "quorvel/music": one player of
// 48 kHz 16-bit stereo samples on the sound server, and where music would go
// on a given output.
//
// "open" {"device"} → bool; "write" bytes → [queued frames, underruns];
// "set" {"volume", "silent"}; "clear"; "close"; "output" {"device"};
// "way" {"device"} → {"to", "id", "rate"}. Without a sound server "open"
// answers false and "way" {"to": "none"}.

#include "stelvane_voice/platform_channel.h"

#include <QString>
#include <QVariantMap>

#include <memory>

namespace stelvane::voice {

class MusicHost : public PlatformChannel {
public:
    static inline const QString channel = QStringLiteral("quorvel/music");

    // server: the sound server's address; "" for the user's own.
    explicit MusicHost(QString server = {});
    ~MusicHost() override;

    // Makes a host and installs it on the channel.
    static std::shared_ptr<MusicHost> install(QString server = {});

    QCoro::Task<QVariant> invoke(QString method, QVariantMap arguments) override;

    // The kind of an output from what the server tells of it: its active
    // port's type and name, its bus and its Bluetooth profile.
    struct OutputFacts {
        QString portType; // "headphones", "headset", "speaker", "handset", ... or ""
        QString portName;
        QString bus;      // "bluetooth", "usb", "pci", ... or ""
        QString profile;  // the Bluetooth profile, "" otherwise
        QString formFactor;
    };
    static QString kindOf(const OutputFacts &facts);

    struct Pulse;

private:
    QVariant _write(const QByteArray &pcm);

    std::shared_ptr<Pulse> _pulse;
};

} // namespace stelvane::voice
