/*
 * Turns a track id into a Song by asking the share host's oEmbed endpoint, and loads cover
 * pictures. The look-up checks the id, fetches text through a replaceable Fetch, parses it as JSON
 * and fills in name and cover separately. Whatever goes wrong on that path ends in a Song holding
 * just the track id, so callers test for a missing name instead of catching errors. The two GET
 * helpers are static and share no state with a lookup object.
 */
#include "quorvel_messaging/call_addons/music_lookup.h"

#include "quorvel_messaging/net/app_http.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/web/http_client.h"

#include <QUrl>
#include <QUrlQuery>

namespace quorvel {

MusicLookup::MusicLookup(MusicHosts hosts, Fetch fetch) : _hosts(std::move(hosts)), _fetch(std::move(fetch))
{
    // An empty Fetch means the real GET; passing one replaces the network for title lookups, while
    // cover() goes straight to the HTTP client.
    if (!_fetch)
        _fetch = [](QString address) { return http(std::move(address)); };
}

QCoro::Task<std::optional<QString>> MusicLookup::http(QString address)
{
    stelvane::web::HttpRequest request;
    request.headers.set("accept", "application/json");
    request.keepAlive = false;
    stelvane::web::HttpClientOptions options;
    options.timeoutMs = waitMs;
    options.connectTimeoutMs = connectMs;
    options.limits.bodyBytes = mostBytes;
    options.tls = appTls();
    auto fetching = stelvane::web::httpFetch(QUrl(address), request, options);
    const stelvane::web::HttpResponse answer = co_await std::move(fetching);
    // Errors from the fetch pass through here uncaught; of() is where they are caught and logged.
    if (answer.status != 200 || answer.body.size() > mostBytes)
        co_return std::nullopt;
    co_return QString::fromUtf8(answer.body);
}

QCoro::Task<std::optional<QImage>> MusicLookup::cover(QString address)
{
    const QUrl url(address);
    // The address may come from a service's answer, so schemes other than http and https, such as
    // file, are turned away before a request is made.
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http"))
        co_return std::nullopt;
    stelvane::web::HttpRequest request;
    request.headers.set("accept", "image/*");
    request.keepAlive = false;
    stelvane::web::HttpClientOptions options;
    options.timeoutMs = waitMs;
    options.limits.bodyBytes = mostCoverBytes;
    options.tls = appTls();
    stelvane::web::HttpResponse answer;
    try {
        auto fetching = stelvane::web::httpFetch(url, request, options);
        answer = co_await std::move(fetching);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    if (answer.status != 200 || answer.body.size() > mostCoverBytes)
        co_return std::nullopt;
    QImage picture = QImage::fromData(answer.body);
    if (picture.isNull())
        co_return std::nullopt;
    co_return picture;
}

QCoro::Task<Song> MusicLookup::of(QString track)
{
    Song blank;
    blank.track = track;
    // The id is pasted into the address below, so text that is no track id stops here without a
    // request.
    if (!isTrackId(track))
        co_return blank;
    QUrl url(QStringLiteral("https://") + _hosts.share + QStringLiteral("/oembed"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("url"), QStringLiteral("https://") + _hosts.share + QStringLiteral("/track/") + track);
    url.setQuery(query);
    std::optional<QString> text;
    try {
        auto fetching = _fetch(url.toString(QUrl::FullyEncoded));
        // This bound holds for a replaced Fetch too, which may have no timeout of its own. Two
        // optionals are nested here: the outer is empty when time ran out, the inner when the
        // fetch had no answer, and both leave text empty.
        auto bounded = stelvane::within(waitMs, std::move(fetching));
        const auto answered = co_await std::move(bounded);
        if (answered)
            text = *answered;
    } catch (const std::exception &e) {
        stelvane::devLog(u"music", QStringLiteral("a lookup failed: %1").arg(stelvane::errorText(e)));
    }
    if (!text)
        co_return blank;
    const auto json = stelvane::parseJson(text->toUtf8());
    if (!json || !json->is_object())
        co_return blank;
    Song song = blank;
    // Each field stands alone: an answer with a title but no thumbnail still gives a named song.
    if (const auto title = json->find("title"); title != json->end())
        song.name = songWords(*title, 70);
    if (const auto thumb = json->find("thumbnail_url"); thumb != json->end())
        song.cover = coverOf(*thumb, _hosts);
    co_return song;
}

} // namespace quorvel
