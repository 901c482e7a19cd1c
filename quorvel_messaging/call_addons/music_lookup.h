#pragma once

// A track's title and cover from the music service's public oEmbed
// endpoint. Never fails: any trouble gives the song without a name.

#include "quorvel_messaging/call_addons/music_songs.h"

#include <QCoro/QCoroTask>

#include <QImage>

#include <functional>
#include <optional>

namespace quorvel {

class MusicLookup {
public:
    // Fetches the text at an address; none for no answer. Errors pass out.
    using Fetch = std::function<QCoro::Task<std::optional<QString>>(QString address)>;

    explicit MusicLookup(MusicHosts hosts = {}, Fetch fetch = {});

    QCoro::Task<Song> of(QString track);

    // A GET that follows no redirect, accepting JSON: the body of a 200
    // answer of at most 65,536 bytes, UTF-8 with bad bytes replaced.
    static QCoro::Task<std::optional<QString>> http(QString address);

    // A cover's picture: one GET that follows no redirect, at most 1 MiB,
    // decoded; none on any trouble.
    static QCoro::Task<std::optional<QImage>> cover(QString address);

    static constexpr qint64 mostBytes = 65536;
    static constexpr qint64 mostCoverBytes = 1048576;
    static constexpr qint64 waitMs = 6000;
    // A lookup's connection is given this long to be made.
    static constexpr qint64 connectMs = 5000;

private:
    MusicHosts _hosts;
    Fetch _fetch;
};

} // namespace quorvel
