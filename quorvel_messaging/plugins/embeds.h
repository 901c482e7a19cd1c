#pragma once

// Link previews: the known sources, one link's preview, and the addresses
// through which previews and their pictures are fetched (always the user's
// relay, never the link's own host).

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

struct EmbedService {
    QString id;
    QString name;
    quint32 colour = 0; // ARGB
    QStringList hosts;
    bool audio = false; // pictures at 1.6 : 1
    bool video = false; // pictures carry a play badge
    QString oembed;     // the source's oEmbed service; empty: none

    // The known sources, in lookup order.
    static const QList<EmbedService> &all();
    // The first source whose hosts match the link's host (lower-cased,
    // without a leading "www", "m" or "mobile"), exactly or as a subdomain.
    static std::optional<EmbedService> of(const QString &link);
    // A link's host as sources match it; empty when it has none.
    static QString hostOf(const QString &link);
};

struct Embed {
    bool picture = false; // the link itself is a picture
    QString link;
    std::optional<EmbedService> service = {};
    std::optional<QString> siteName = {};
    std::optional<QString> title = {};
    std::optional<QString> description = {};
    std::optional<QString> pictureAddress = {};

    // The source's name; else the site's; else the link's host without a
    // leading "www"; else "".
    QString source() const;
    bool worthShowing() const;
};

namespace embeds {
// An https link with a host whose path ends in a picture's ending.
bool linksAPicture(const QString &link);
// The source mark of a source id as a 24 x 24 path; none without one.
std::optional<QString> markOf(const QString &serviceId);
// What a page says of itself: its title and meta tags (site name, title,
// description, picture), from its first 200,000 characters.
Embed pageEmbed(const QString &link, const QString &html);
// An oEmbed answer: its title (else its HTML's first paragraph), author and picture.
std::optional<Embed> oembedEmbed(const QString &link, const QByteArray &json);
// Fetches one address: a 200 answer's body of at most mostBytes; none for
// anything else. Redirects are not followed.
QCoro::Task<std::optional<QByteArray>> peekFetch(QString address, qint64 mostBytes);
inline constexpr qint64 kPageBytes = 512 * 1024;
inline constexpr qint64 kPictureBytes = 8 * 1024 * 1024;
} // namespace embeds

// Where previews are fetched: the relay's "/peek" service.
class Embeds {
public:
    // relayAt: the HTTP address of a relay service path with its query;
    // none when no relay is known.
    using RelayAt = std::function<std::optional<QUrl>(const QString &path, const QMap<QString, QString> &query)>;
    // fetch: an address and its byte limit; none: the relay over HTTP.
    using Fetch = std::function<QCoro::Task<std::optional<QByteArray>>(QString address, qint64 mostBytes)>;
    explicit Embeds(RelayAt relayAt = {}, Fetch fetch = {});

    std::optional<QUrl> through(const QString &link, bool picture) const;
    // The address a preview picture is fetched from; none without a relay.
    std::optional<QString> pictureAt(const QString &address) const;
    // A link's preview: none at once for a link of no known source unless
    // any; otherwise one shared lookup per link, kept while this lives.
    std::optional<QCoro::Task<std::optional<Embed>>> of(const QString &link, bool any);
    const Fetch &fetch() const { return _fetch; }

private:
    struct Lookup;
    static QCoro::Task<void> lookUp(std::shared_ptr<Lookup> lookup, Embeds self, QString link);
    RelayAt _relayAt;
    Fetch _fetch;
    std::shared_ptr<QHash<QString, std::shared_ptr<Lookup>>> _lookups;
};

} // namespace quorvel
