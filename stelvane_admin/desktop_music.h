#pragma once

// The shared call music on this desktop's own host, over the method
// channel "quorvel/spotify": the app driven through it, and the capture
// whose track the host names on "begin". One per client, made at start-up.

#include "quorvel_messaging/call_addons/music_source.h"
#include "stelvane_base/json.h"
#include "stelvane_voice/rtc/voice_settings.h"

#include <QObject>

#include <functional>
#include <memory>

namespace stelvane::voice {
class SpotifyHost;
}

namespace stelvane::admin {

// The music service's questions to the host, over the channel. A missing
// host refuses "failed"; a refusal that is a trouble code refuses as it.
class ChannelMusicHost : public quorvel::MusicHost {
public:
    QCoro::Task<std::optional<stelvane::Json>> ask(QString method, stelvane::Json arguments) override;

    static stelvane::Json jsonOf(const QVariant &value);
    static QVariant variantOf(const stelvane::Json &value);
};

// The capture: "begin" with the call's sound flags names a track, which
// goes to every listener; chunks for lossless listeners come back from
// the host while some listener has a way.
class ChannelMusicSource : public QObject, public quorvel::MusicSource {
    Q_OBJECT
public:
    using TrackOf = std::function<stelvane::voice::gst::TrackRef(const QString &id)>;
    ChannelMusicSource(TrackOf trackOf, stelvane::voice::VoiceSettings settings, QObject *parent = nullptr);
    ~ChannelMusicSource() override;

    QCoro::Task<void> begin() override;
    void end() override;
    QCoro::Task<double> level() override;
    QCoro::Task<int> rate() override;
    QCoro::Task<std::map<QString, quorvel::LosslessSeen>> losslessState() override;
    QCoro::Task<void> lossless(QString listener, bool on) override;
    QCoro::Task<std::optional<QString>> offer(QString to, bool lossless, bool relayOnly, QVariantList servers) override;
    QCoro::Task<bool> answer(QString to, QString sdp) override;
    QCoro::Task<void> candidate(QString to, QVariantMap candidate) override;
    QCoro::Task<void> close(QString to) override;

    // A chunk the host cut.
    void push(const QByteArray &chunk);
    quorvel::TrackMusicSource *sending() const { return _sending.get(); }

private:
    TrackOf _trackOf;
    stelvane::voice::VoiceSettings _settings;
    std::unique_ptr<quorvel::TrackMusicSource> _sending;
};

// The channel's one handler of the host's calls: "quit" reaches the newest
// app, "chunk" the newest capture.
class DesktopMusic {
public:
    explicit DesktopMusic(std::shared_ptr<stelvane::voice::SpotifyHost> host);
    ~DesktopMusic();
    DesktopMusic(const DesktopMusic &) = delete;
    DesktopMusic &operator=(const DesktopMusic &) = delete;

    std::shared_ptr<quorvel::SpotifyApp> app();
    std::shared_ptr<quorvel::MusicSource> source(const stelvane::voice::VoiceSettings &settings);
    const std::shared_ptr<stelvane::voice::SpotifyHost> &host() const { return _host; }

    struct Newest {
        std::weak_ptr<ChannelMusicHost> app;
        std::weak_ptr<ChannelMusicSource> source;
    };

private:
    std::shared_ptr<stelvane::voice::SpotifyHost> _host;
    // Read by the handler, which may outlive this.
    std::shared_ptr<Newest> _newest = std::make_shared<Newest>();
};

} // namespace stelvane::admin
