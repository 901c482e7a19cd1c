/*
 * Turns a link into a preview with a title, description and picture. Embeds::of() keeps one Lookup
 * per link and starts lookUp() on the first request; later callers wait for the same result.
 * lookUp() tries the link itself as a picture, then the service's oEmbed endpoint, then the page's
 * meta tags, and stops at the first result worth showing. The addresses it fetches come from the
 * relayAt function, so without one only direct picture links give a preview. of() drops no entry,
 * so a link that gave nothing is remembered too and not tried again.
 */
#include "quorvel_messaging/plugins/embeds.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/web/http_client.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace quorvel {

const QList<EmbedService> &EmbedService::all()
{
    // Order matters, because of() takes the first match: "music.youtube.com" also ends in
    // ".youtube.com", so YouTube Music has to stand before YouTube. An empty last field means no
    // oEmbed endpoint, and lookUp() then goes straight to the page.
    static const QList<EmbedService> sources = {
        {"youtubemusic", "YouTube Music", 0xFFFF0000, {"music.youtube.com"}, true, true,
         "https://www.youtube.com/oembed"},
        {"youtube", "YouTube", 0xFFFF0000, {"youtube.com", "youtu.be"}, false, true, "https://www.youtube.com/oembed"},
        {"spotify", "Spotify", 0xFF1DB954, {"open.spotify.com", "spotify.link"}, true, false,
         "https://open.spotify.com/oembed"},
        {"applemusic", "Apple Music", 0xFFFA243C, {"music.apple.com"}, true, false, {}},
        {"applepodcasts", "Apple Podcasts", 0xFF9933CC, {"podcasts.apple.com"}, true, false, {}},
        {"soundcloud", "SoundCloud", 0xFFFF5500, {"soundcloud.com", "on.soundcloud.com"}, true, false,
         "https://soundcloud.com/oembed"},
        {"vimeo", "Vimeo", 0xFF1AB7EA, {"vimeo.com"}, false, true, "https://vimeo.com/api/oembed.json"},
        {"tiktok", "TikTok", 0xFF111111, {"tiktok.com", "vm.tiktok.com"}, false, true, "https://www.tiktok.com/oembed"},
        {"x", "X", 0xFF111111, {"x.com", "twitter.com"}, false, false, "https://publish.twitter.com/oembed"},
        {"reddit", "Reddit", 0xFFFF4500, {"reddit.com", "redd.it"}, false, false, "https://www.reddit.com/oembed"},
        {"instagram", "Instagram", 0xFFE4405F, {"instagram.com"}, false, false, {}},
        {"twitch", "Twitch", 0xFF9146FF, {"twitch.tv"}, false, true, {}},
        {"bandcamp", "Bandcamp", 0xFF408294, {"bandcamp.com"}, true, false, {}},
        {"pinterest", "Pinterest", 0xFFBD081C, {"pinterest.com", "pin.it"}, false, false, {}},
        {"klipy", "KLIPY", 0xFF6E56F8, {"klipy.com"}, false, false, {}},
        {"tenor", "Tenor", 0xFF5B6EF5, {"tenor.com"}, false, false, {}},
        {"giphy", "GIPHY", 0xFF111111, {"giphy.com"}, false, false, {}},
    };
    return sources;
}

// Gives the lower-case host without its mobile or www lead, or "" when the link is not valid or
// names no host. Text without a scheme, such as "youtube.com/x", parses as a bare path and so
// gives "".
QString EmbedService::hostOf(const QString &link)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    QString host = url.isValid() ? url.host().toLower() : QString();
    for (const char *lead : {"www.", "m.", "mobile."}) {
        if (host.startsWith(QLatin1String(lead))) {
            host = host.mid(int(qstrlen(lead)));
            break;
        }
    }
    return host;
}

std::optional<EmbedService> EmbedService::of(const QString &link)
{
    const QString host = hostOf(link);
    if (host.isEmpty())
        return std::nullopt;
    for (const EmbedService &s : all()) {
        for (const QString &h : s.hosts) {
            // The added dot limits the match to true subdomains: "mobile.x.com" would match
            // "x.com", but "netflix.com" does not, though it ends in the same letters.
            if (host == h || host.endsWith(u'.' + h))
                return s;
        }
    }
    return std::nullopt;
}

// Names where the embed comes from: the known service first, then the page's own site name, then
// the link's host.
QString Embed::source() const
{
    if (service)
        return service->name;
    if (siteName && !siteName->trimmed().isEmpty())
        return *siteName;
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    QString host = url.host();
    if (host.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        host = host.mid(4);
    return host;
}

// A title or a picture is enough, but a description alone is not. lookUp() uses this to decide
// whether to try the next source.
bool Embed::worthShowing() const
{
    return (title && !title->trimmed().isEmpty()) || (pictureAddress && !pictureAddress->isEmpty());
}

namespace embeds {

// Judges by the address alone and fetches nothing. Only the path counts, in any letter case:
// "/cat.GIF" passes with or without a query, while "cat.gif" inside the query does not.
bool linksAPicture(const QString &link)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty())
        return false;
    const QString path = url.path().toLower();
    for (const char *end : {".gif", ".webp", ".png", ".jpg", ".jpeg"}) {
        if (path.endsWith(QLatin1String(end)))
            return true;
    }
    return false;
}

// The key is an EmbedService id. Services without a drawing here, such as "tiktok", give none. In
// the "youtube" mark the triangle lies inside the rounded box, so the even-odd fill leaves it
// open.
std::optional<QString> markOf(const QString &serviceId)
{
    // Drawn for this app: plain single-colour shapes, filled even-odd.
    static const QMap<QString, QString> marks = {
        {"youtube", "M2 7a3 3 0 0 1 3-3h14a3 3 0 0 1 3 3v10a3 3 0 0 1-3 3H5a3 3 0 0 1-3-3zM10 8.5v7l6-3.5z"},
        {"youtubemusic", "M12 2a10 10 0 1 0 0 20a10 10 0 1 0 0-20zM12 5.5a6.5 6.5 0 1 0 0 13a6.5 6.5 0 1 0 0-13z"
                         "M12 6.7a5.3 5.3 0 1 1 0 10.6a5.3 5.3 0 1 1 0-10.6zM10 9v6l5-3z"},
        {"spotify", "M12 2a10 10 0 1 0 0 20a10 10 0 1 0 0-20zM6.5 9.2c3.8-1.2 7.6-.9 11 .9l-.6 1.3c-3.1-1.6-6.5-1.9-10-.8z"
                    "M7.2 12.4c3.1-.9 6.1-.6 8.8.8l-.6 1.2c-2.4-1.2-5.1-1.5-7.8-.7zM7.9 15.3c2.4-.6 4.6-.4 6.6.6l-.5 1"
                    "c-1.8-.9-3.8-1-5.8-.5z"},
        {"applemusic", "M5 2h14a3 3 0 0 1 3 3v14a3 3 0 0 1-3 3H5a3 3 0 0 1-3-3V5a3 3 0 0 1 3-3zM16 5.5l-7 1.6v7.3a2.2 2.2 0 "
                       "1 0 1.2 2V9.6l4.6-1v4.8a2.2 2.2 0 1 0 1.2 2z"},
        {"soundcloud", "M1 15a2 2 0 0 1 2-2v4a2 2 0 0 1-2-2zM4 12h1v5H4zM6 10h1v7H6zM8 9h1v8H8zM10 8a6 6 0 0 1 8.5 3.6"
                       "A3 3 0 1 1 20 17h-10z"},
        {"vimeo", "M2 8.5l1 1.3c1-.7 1.6-1 1.9-.6c.9 1 1.8 6.8 3.4 8.9c1.3 1.7 3.2 1.4 5.2-1c2.4-2.9 5.7-7.8 6.3-10.8"
                  "c.5-2.6-1.6-3.9-4.6-2.6c1 .1 2.1.9 1.3 3c-.9 2.3-2.8 5-3.6 4.7c-.8-.3-1.1-4.9-2-7.2c-.8-2-3-1.6-4.3-.7z"},
        {"twitch", "M4 2L2 6v14h5v3h3l3-3h4l5-5V2zM20 14l-3 3h-4l-3 3v-3H6V4h14zM15 7h2v6h-2zM10 7h2v6h-2z"},
        {"reddit", "M12 2a10 10 0 1 0 0 20a10 10 0 1 0 0-20zM8.5 11a1.5 1.5 0 1 0 0 3a1.5 1.5 0 1 0 0-3zM15.5 11a1.5 1.5 0 "
                   "1 0 0 3a1.5 1.5 0 1 0 0-3zM8 16c2.4 1.6 5.6 1.6 8 0l-.6-.8c-2 1.3-4.8 1.3-6.8 0z"},
    };
    const auto it = marks.constFind(serviceId);
    return it == marks.cend() ? std::nullopt : std::optional<QString>(*it);
}

namespace {

// Character references decoded, tags dropped, blanks folded: plain text.
QString embedPlain(const QString &html)
{
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    // The digit limits keep the number within a uint: at most 9999999 in decimal or FFFFFF in hex.
    static const QRegularExpression refs(QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]{2,6});"));
    static const QHash<QString, QString> named = {{"amp", "&"},  {"lt", "<"},    {"gt", ">"},
                                                  {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
    // Tags go before references are decoded, so an escaped "&lt;" ends up as a visible character
    // and is not taken for the start of a tag.
    const QString text = QString(html).remove(tags);
    QString out;
    qsizetype at = 0;
    for (auto it = refs.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // Copies the text between the last reference and this one. The text is read once only, so
        // "&amp;lt;" becomes "&lt;" and is not decoded further.
        out += text.mid(at, m.capturedStart() - at);
        const QString ref = m.captured(1);
        // Starts as the reference itself, so an unknown name such as "&copy;" stays as written.
        QString got = m.captured(0);
        if (ref.startsWith(u'#')) {
            bool ok = false;
            const uint code = ref.startsWith(QLatin1String("#x"), Qt::CaseInsensitive) ? ref.mid(2).toUInt(&ok, 16)
                                                                                       : ref.mid(1).toUInt(&ok, 10);
            // Zero, surrogates and values past the end of Unicode are no characters and stay as
            // written: "&#65;" gives "A", "&#xD800;" is left alone.
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                const char32_t c = code;
                got = QString::fromUcs4(&c, 1);
            }
        } else if (named.contains(ref)) {
            got = named.value(ref);
        }
        out += got;
        at = m.capturedEnd();
    }
    out += text.mid(at);
    return out.simplified();
}

// The content of <meta property|name="key" content="..."> in the head, decoded.
std::optional<QString> embedMeta(const QString &html, const QString &key)
{
    // A quoted value may hold a ">".
    static const QRegularExpression tag(QStringLiteral("<meta\\b(?:[^>\"']|\"[^\"]*\"|'[^']*')*>"),
                                        QRegularExpression::CaseInsensitiveOption);
    // Only quoted values are recognised. Group 3 holds a double-quoted value, group 4 a
    // single-quoted one.
    static const QRegularExpression attr(QStringLiteral("([a-zA-Z:-]+)\\s*=\\s*(\"([^\"]*)\"|'([^']*)')"));
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QString t = it.next().captured(0);
        QString name, content;
        for (auto a = attr.globalMatch(t); a.hasNext();) {
            const auto m = a.next();
            const QString k = m.captured(1).toLower();
            const QString v = m.captured(3).isNull() ? m.captured(4) : m.captured(3);
            if (k == u"property" || k == u"name")
                name = v.toLower();
            else if (k == u"content")
                content = v;
        }
        // The name was lower-cased, so key must be given in lower case. A tag with blank content
        // is passed over, and a later one of the same name can still count.
        if (name == key && !content.trimmed().isEmpty())
            return embedPlain(content);
    }
    return std::nullopt;
}

// Takes the first title element whose text holds no "<"; a blank one gives none.
std::optional<QString> embedTitleTag(const QString &html)
{
    static const QRegularExpression title(QStringLiteral("<title[^>]*>([^<]*)</title>"),
                                          QRegularExpression::CaseInsensitiveOption);
    const auto m = title.match(html);
    if (!m.hasMatch())
        return std::nullopt;
    const QString t = embedPlain(m.captured(1));
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// Gives none for a missing key, a value that is not a string and blank text alike, so callers need
// only test the optional.
std::optional<QString> embedText(const stelvane::Json &j, const char *key)
{
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string())
        return std::nullopt;
    const QString t = QString::fromStdString(it->get<std::string>()).trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

} // namespace

// Open Graph values come first, then the page's own title and description. It gives an Embed even
// when nothing was found, so the caller has to ask worthShowing().
Embed pageEmbed(const QString &link, const QString &html)
{
    // Bounds the work of the patterns on a long page; tags after the first 200000 characters are
    // not seen.
    const QString head = html.left(200000);
    Embed e;
    e.link = link;
    e.service = EmbedService::of(link);
    e.siteName = embedMeta(head, QStringLiteral("og:site_name"));
    e.title = embedMeta(head, QStringLiteral("og:title"));
    if (!e.title)
        e.title = embedTitleTag(head);
    e.description = embedMeta(head, QStringLiteral("og:description"));
    if (!e.description)
        e.description = embedMeta(head, QStringLiteral("description"));
    e.pictureAddress = embedMeta(head, QStringLiteral("og:image"));
    // A GIF page of a GIF site is shown as its GIF.
    const QString id = e.service ? e.service->id : QString();
    // Only the path is tested, so a query after ".gif" does not matter. With a still preview image
    // picture is not set here.
    if ((id == u"klipy" || id == u"tenor" || id == u"giphy") && e.pictureAddress
        && QUrl(*e.pictureAddress).path().toLower().endsWith(QLatin1String(".gif")))
        e.picture = true;
    return e;
}

// None means the answer was not a JSON object. An object without usable fields still gives an
// Embed, which the caller weighs with worthShowing().
std::optional<Embed> oembedEmbed(const QString &link, const QByteArray &json)
{
    const auto j = stelvane::parseJson(json);
    if (!j || !j->is_object())
        return std::nullopt;
    Embed e;
    e.link = link;
    e.service = EmbedService::of(link);
    e.title = embedText(*j, "title");
    // Without a title, the text of the first paragraph in the html field stands in for it. The
    // pattern is lazy, so it stops at the first closing tag, and it lets the paragraph run over
    // several lines.
    if (!e.title) {
        if (const auto html = embedText(*j, "html")) {
            static const QRegularExpression p(QStringLiteral("<p[^>]*>(.*?)</p>"),
                                              QRegularExpression::CaseInsensitiveOption
                                                  | QRegularExpression::DotMatchesEverythingOption);
            const auto m = p.match(*html);
            if (m.hasMatch()) {
                const QString t = embedPlain(m.captured(1));
                if (!t.isEmpty())
                    e.title = t;
            }
        }
    }
    // oEmbed has no description field, so the author's name takes that place.
    e.description = embedText(*j, "author_name");
    e.pictureAddress = embedText(*j, "thumbnail_url");
    return e;
}

QCoro::Task<std::optional<QByteArray>> peekFetch(QString address, qint64 mostBytes)
{
    stelvane::web::HttpRequest request;
    request.keepAlive = false;
    stelvane::web::HttpClientOptions options;
    options.timeoutMs = 20000;
    // The client gets the limit, and the size is tested again on the finished answer, so no body
    // over mostBytes is handed out.
    options.limits.bodyBytes = mostBytes;
    std::optional<QByteArray> out;
    // Standard exceptions are logged and turned into none, so to lookUp() a failed fetch looks the
    // same as a refused one.
    try {
        auto fetching = stelvane::web::httpFetch(QUrl(address), request, options);
        // The outer limit of 26000 ms leaves the client 6000 ms beyond its own timeout of 20000.
        auto bounded = stelvane::within(6000 + 20000, std::move(fetching));
        const auto answer = co_await std::move(bounded);
        // Only a plain answer counts: a redirect is not followed.
        if (answer && answer->status == 200 && answer->body.size() <= mostBytes)
            out = answer->body;
    } catch (const std::exception &e) {
        stelvane::devLog(u"embeds", QStringLiteral("a preview fetch failed: %1").arg(stelvane::errorText(e)));
    }
    co_return out;
}

} // namespace embeds

// One result that several callers can wait for; lookUp() completes it.
struct Embeds::Lookup {
    stelvane::Pending<std::optional<Embed>> answer;
};

// The table sits behind a shared_ptr, so copies of an Embeds share their lookups, including the
// copy lookUp() runs on. An empty fetch is replaced by peekFetch(); an empty relayAt stays empty
// and makes through() give none.
Embeds::Embeds(RelayAt relayAt, Fetch fetch)
    : _relayAt(std::move(relayAt)), _fetch(std::move(fetch)),
      _lookups(std::make_shared<QHash<QString, std::shared_ptr<Lookup>>>())
{
    if (!_fetch)
        _fetch = [](QString address, qint64 most) { return embeds::peekFetch(std::move(address), most); };
}

std::optional<QCoro::Task<std::optional<Embed>>> Embeds::of(const QString &link, bool any)
{
    // This outer none means that no lookup was started; a lookup that found nothing gives its none
    // through the task instead.
    if (!any && !EmbedService::of(link))
        return std::nullopt;
    // The key is the link exactly as given, so two spellings of one address are looked up
    // separately.
    auto &lookup = (*_lookups)[link];
    if (!lookup) {
        // Stored before lookUp() starts, so a second request for the link finds this entry and
        // does not fetch again.
        lookup = std::make_shared<Lookup>();
        // The task is dropped and runs on by itself. It works on copies of the Lookup pointer,
        // this object and the link, so this Embeds may go away meanwhile.
        auto t = lookUp(lookup, *this, link);
        Q_UNUSED(t);
    }
    // Points at the answer but shares ownership of the whole Lookup, which therefore lives as long
    // as someone waits.
    auto shared = std::shared_ptr<stelvane::Pending<std::optional<Embed>>>(lookup, &lookup->answer);
    return stelvane::outcome(shared);
}

QCoro::Task<void> Embeds::lookUp(std::shared_ptr<Lookup> lookup, Embeds self, QString link)
{
    std::optional<Embed> found;
    const std::optional<EmbedService> service = EmbedService::of(link);
    // Needs no fetch and comes before any service. The service is still noted, so source() can
    // name it.
    if (embeds::linksAPicture(link)) {
        Embed e;
        e.picture = true;
        e.link = link;
        e.service = service;
        e.pictureAddress = link;
        found = e;
    }
    if (!found && service && !service->oembed.isEmpty()) {
        QUrl ask(service->oembed);
        QUrlQuery q;
        // Encoded so that the link's own "?", "=" and "&" stay inside the url parameter:
        // "?v=1&t=2" becomes "%3Fv%3D1%26t%3D2".
        q.addQueryItem(QStringLiteral("url"), QString::fromLatin1(QUrl::toPercentEncoding(link)));
        q.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
        if (service->id == u"x")
            q.addQueryItem(QStringLiteral("omit_script"), QStringLiteral("1"));
        ask.setQuery(q);
        // The whole endpoint address, with its query, becomes the "u" value of a relay address.
        if (const auto at = self.through(ask.toString(QUrl::FullyEncoded), false)) {
            auto fetching = self._fetch(at->toString(QUrl::FullyEncoded), embeds::kPageBytes);
            const auto bytes = co_await std::move(fetching);
            if (bytes) {
                const auto e = embeds::oembedEmbed(link, *bytes);
                // An answer with neither title nor picture is dropped, which leaves the page its
                // turn below.
                if (e && e->worthShowing())
                    found = e;
            }
        }
    }
    // The last source, for unknown sites, services without an endpoint and oEmbed requests that
    // gave nothing.
    if (!found) {
        if (const auto at = self.through(link, false)) {
            auto fetching = self._fetch(at->toString(QUrl::FullyEncoded), embeds::kPageBytes);
            const auto bytes = co_await std::move(fetching);
            if (bytes) {
                // The bytes are read as UTF-8 whatever charset the page declares.
                const Embed e = embeds::pageEmbed(link, QString::fromUtf8(*bytes));
                if (e.worthShowing())
                    found = e;
            }
        }
    }
    // Has to be reached on every path, with none as a valid result: an early return above would
    // leave the callers of of() waiting.
    lookup->answer.complete(found);
}

// Builds the relay address for a target: "/peek/picture" for images, "/peek" for pages and oEmbed
// answers. The target is handed over as it is, in "u".
std::optional<QUrl> Embeds::through(const QString &link, bool picture) const
{
    if (!_relayAt)
        return std::nullopt;
    return _relayAt(picture ? QStringLiteral("/peek/picture") : QStringLiteral("/peek"), {{QStringLiteral("u"), link}});
}

// Gives none when there is no relay address, and does not fall back to the picture's own address.
std::optional<QString> Embeds::pictureAt(const QString &address) const
{
    const auto url = through(address, true);
    if (!url)
        return std::nullopt;
    return url->toString(QUrl::FullyEncoded);
}

} // namespace quorvel
