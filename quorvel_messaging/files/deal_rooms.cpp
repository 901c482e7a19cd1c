/*
 * Makes, lists, changes and removes share links through signed relay requests. Each link has its
 * own random key: make() seals the manifest with it, and refresh() and views() use it to open what
 * the relay gives back. _loadKeys() fills _keys from the vault and must succeed before make() or
 * remove() asks the relay, because _keep() rewrites the whole stored map. _links holds the list as
 * last known, and changed() is emitted after it is updated. Those methods check a QPointer after a
 * wait before they touch members, since the object may be gone by then.
 */
#include "quorvel_messaging/files/deal_rooms.h"

#include "quorvel_messaging/net/site_host.h"
#include "stelvane_base/bytes.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/fast_gcm.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace quorvel {

using stelvane::Json;
using stelvane::crypto::FastGcm;
using stelvane::crypto::NetCrypto;

namespace {

// Text sealed under one label opens only under the same one, so changing either makes everything
// already sealed under it unreadable.
const QByteArray linkLabel = "stelvane-share v1";
const QByteArray viewLabel = "stelvane-share view v1";
const QString dealKeysName = QStringLiteral("deal_links");

FilesError keysUnread() { return FilesError(QStringLiteral("This device's link keys couldn't be read."), 0); }

// Accepts a whole number that arrives as a float, rounding down: 2.9 gives 2 and -0.5 gives -1. A
// missing key, another type or a non-finite value gives nothing, and the caller picks the default.
std::optional<qint64> wholeAt(const Json &map, const char *key) {
    const auto it = map.find(key);
    if (it == map.end() || !it->is_number())
        return std::nullopt;
    if (it->is_number_float()) {
        const double d = it->get<double>();
        return std::isfinite(d) ? std::optional<qint64>(qint64(std::floor(d))) : std::nullopt;
    }
    return stelvane::jsonInteger(*it);
}

// Gives a string as it stands and other values as their JSON text, so the number 5 becomes "5". A
// missing or null key gives an empty string.
QString textForm(const Json &map, const char *key) {
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return {};
    if (it->is_string())
        return stelvane::toQString(it->get<std::string>());
    return stelvane::toQString(it->dump());
}

// A link's id goes into request paths and into the link itself: only
// letters, digits, '-' and '_' keep both what they were.
bool linkId(const QString &id) {
    // An empty id would leave a bare "/" as the link's request path.
    if (id.isEmpty() || id.size() > 128)
        return false;
    return std::all_of(id.begin(), id.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
               c == u'_';
    });
}

} // namespace

// Replaces a last "files" segment with "share", or appends "share" if there is none: "/v1/files/"
// and "/v1" both give "/v1/share", and an empty path gives "/share". Empty segments are dropped
// first, so a trailing slash can't hide "files" and _call() can append its own part directly.
QUrl deal_link::dealBase(const QUrl &filesBase) {
    QUrl url = filesBase;
    QStringList segments;
    for (const QString &s : url.path().split(QLatin1Char('/')))
        if (!s.isEmpty())
            segments << s;
    if (!segments.isEmpty() && segments.back() == QLatin1String("files"))
        segments.removeLast();
    segments << QStringLiteral("share");
    url.setPath(QLatin1Char('/') + segments.join(QLatin1Char('/')));
    return url;
}

QString deal_link::dealHost(const QUrl &shareBase) {
    const QString host = shareBase.host();
    // An empty hint makes dealUrl() leave out the '@' part.
    if (isSiteHost(host))
        return {};
    const int port = shareBase.port();
    // QUrl gives -1 when no port is written. That and 443, the HTTPS default, add nothing, while
    // 8443 adds ":8443".
    return port > 0 && port != 443 ? host + QLatin1Char(':') + QString::number(port) : host;
}

// What follows '#' is a URL fragment, which browsers keep out of the request, so opening the link
// doesn't send the key. A 32-byte key takes 43 characters here, and neither '.' nor '@' occurs in
// base64url or in an id that linkId() accepts, so the parts can be told apart.
QString deal_link::dealUrl(const QString &id, const QByteArray &key, const QString &hint) {
    QString url = siteOrigin() + QStringLiteral("/d/#") + id + QLatin1Char('.') +
                  QString::fromLatin1(key.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    if (!hint.isEmpty())
        url += QLatin1Char('@') + hint;
    return url;
}

// The nonce goes in front of the sealed bytes, where dealOpen() takes it from. It is drawn anew
// for each call because GCM breaks down when a nonce repeats under the same key.
QString deal_link::dealSeal(const QByteArray &key, const QByteArray &bytes) {
    const QByteArray nonce = NetCrypto::randomBytes(12);
    FastGcm gcm(key);
    return QString::fromLatin1((nonce + gcm.seal(nonce, linkLabel, bytes)).toBase64());
}

std::optional<QByteArray> deal_link::dealOpen(const QByteArray &key, const QString &text, bool view) {
    try {
        const auto bytes = stelvane::base64Strict(text.toLatin1());
        // A 12-byte nonce and GCM's 16-byte tag already make 28 bytes with empty content, so
        // anything shorter can't be a sealed text.
        if (!bytes || bytes->size() <= 27)
            return std::nullopt;
        FastGcm gcm(key);
        return gcm.open(bytes->left(12), view ? viewLabel : linkLabel, bytes->mid(12));
    } catch (const std::exception &) {
        return std::nullopt; // a key of the wrong length opens nothing
    }
}

qint64 deal_link::lifeMs(DealLife life) {
    switch (life) {
    case DealLife::day:
        return 86'400'000;
    case DealLife::week:
        return 7 * 86'400'000LL;
    case DealLife::month:
        // Thirty days are 2,592,000,000 ms, more than a 32-bit int can hold, so the LL is needed.
        return 30 * 86'400'000LL;
    case DealLife::never:
        break;
    }
    return 0;
}

// Each entry includes the file's own key and nonce prefix, so the result is secret and make()
// passes it through dealSeal() before sending. read() looks up the same short names, so the two
// must change together.
Json DealManifest::toJson() const {
    Json list = Json::array();
    for (const SpaceFile &f : files)
        list.push_back(Json{{"n", stelvane::toStd(f.name)},
                            {"m", stelvane::toStd(f.mime)},
                            {"z", f.size},
                            {"b", stelvane::toStd(f.id)},
                            {"k", f.key.toBase64().toStdString()},
                            {"p", f.noncePrefix.toBase64().toStdString()},
                            {"c", f.pieceSize},
                            {"h", stelvane::toStd(f.sha256)}});
    return Json{{"v", 1},
                {"t", stelvane::toStd(title)},
                {"from", stelvane::toStd(from)},
                {"wm", watermark},
                {"dl", downloads},
                {"f", std::move(list)}};
}

// Takes only the title, the two flags and each file's name and size, and leaves the file keys
// behind. Without an "f" array the manifest is refused, while an empty array is valid and gives no
// files.
std::optional<DealManifest::Read> DealManifest::read(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    const auto f = value.find("f");
    if (f == value.end() || !f->is_array())
        return std::nullopt;
    Read r;
    r.title = stelvane::jsonText(value, "t").value_or(QString());
    r.watermark = stelvane::jsonBool(value, "wm");
    r.downloads = stelvane::jsonBool(value, "dl");
    // Entries that aren't objects are skipped. One without a name or size stays, with an empty
    // name or a size of 0.
    for (const Json &item : *f)
        if (item.is_object())
            r.files.push_back({stelvane::jsonText(item, "n").value_or(QString()), wholeAt(item, "z").value_or(0)});
    return r;
}

QString DealView::who() const {
    QStringList parts;
    if (!name.isEmpty())
        parts << name;
    if (!email.isEmpty())
        parts << email;
    return parts.isEmpty() ? QStringLiteral("Someone") : parts.join(QStringLiteral(" · "));
}

// Opens one entry of the relay's view list. The name, email, file and browser come from the sealed
// part, but the time is the "at" the relay gives beside it. An entry that can't be opened or
// parsed gives nothing, and views() passes over it.
std::optional<DealView> DealView::open(const QByteArray &key, const Json &item) {
    const auto sealed = stelvane::jsonText(item, "v");
    if (!sealed)
        return std::nullopt;
    const auto plain = deal_link::dealOpen(key, *sealed, true);
    if (!plain)
        return std::nullopt;
    const auto value = stelvane::parseJson(*plain);
    if (!value || !value->is_object())
        return std::nullopt;
    DealView v;
    v.name = textForm(*value, "n").trimmed();
    v.email = textForm(*value, "e").trimmed();
    const auto file = wholeAt(*value, "f");
    // A negative number, such as the -1 that wholeAt() makes of -0.5, leaves the file unset.
    if (file && *file >= 0)
        v.file = file;
    v.browser = _browser(textForm(*value, "ua"));
    v.at = QDateTime::fromMSecsSinceEpoch(wholeAt(item, "at").value_or(0));
    return v;
}

QString DealView::_browser(const QString &ua) {
    QString browser;
    // The order matters: Edge's user agent also contains "Chrome/" and "Safari/", and Chrome's
    // also contains "Safari/", so Safari has to come last.
    if (ua.contains(QLatin1String("Edg/")))
        browser = QStringLiteral("Edge");
    else if (ua.contains(QLatin1String("Firefox/")))
        browser = QStringLiteral("Firefox");
    else if (ua.contains(QLatin1String("Chrome/")))
        browser = QStringLiteral("Chrome");
    else if (ua.contains(QLatin1String("Safari/")))
        browser = QStringLiteral("Safari");
    QString system;
    // The first mark found wins. An iPhone's user agent also says "like Mac OS X" and an Android
    // one says "Linux", so the broader marks stand further down.
    for (const auto &[mark, word] : std::vector<std::pair<const char *, const char *>>{{"iPhone", "iPhone"},
                                                                                         {"iPad", "iPad"},
                                                                                         {"Android", "Android"},
                                                                                         {"Mac OS X", "Mac"},
                                                                                         {"Windows", "Windows"},
                                                                                         {"Linux", "Linux"}})
        if (ua.contains(QLatin1String(mark))) {
            system = QString::fromLatin1(word);
            break;
        }
    QStringList parts;
    if (!browser.isEmpty())
        parts << browser;
    if (!system.isEmpty())
        parts << QStringLiteral("on ") + system;
    // Gives "Chrome on Mac", "Chrome" or "on Mac", and an empty string when neither part was
    // recognised.
    return parts.join(QLatin1Char(' '));
}

DealRooms::DealRooms(DealVault *vault, std::shared_ptr<FilesHttp> http, QObject *parent)
    : QObject(parent), _vault(vault), _http(std::move(http)) {}

// Without a client from the constructor, the default one is made at the first request.
FilesHttp &DealRooms::_client() {
    if (!_http)
        _http = files_http_io::defaultFilesHttp();
    return *_http;
}

// An unset _keys means not read yet, while an empty map means read with nothing held. A vault that
// throws leaves it unset, so the next call tries again.
QCoro::Task<bool> DealRooms::_loadKeys() {
    if (_keys)
        co_return true;
    QPointer<DealRooms> self(this);
    std::optional<QString> text;
    if (_vault) {
        try {
            auto reading = _vault->read(dealKeysName);
            text = co_await std::move(reading);
        } catch (const std::exception &) {
            stelvane::logCaught(u"files", QStringLiteral("the share link keys could not be read"));
            co_return false;
        }
    }
    if (!self)
        co_return false;
    // While this call waited, another may have loaded the map and make() may have added a key.
    // Emplacing again would drop that key.
    if (_keys)
        co_return true;
    _keys.emplace();
    if (!text)
        co_return true;
    const auto value = stelvane::parseJson(text->toUtf8());
    if (!value || !value->is_object())
        co_return true;
    for (auto it = value->begin(); it != value->end(); ++it)
        (*_keys)[stelvane::toQString(it.key())] =
            it->is_string() ? stelvane::toQString(it->get<std::string>()) : stelvane::toQString(it->dump());
    co_return true;
}

// Replaces the stored text with the whole map, so it must run only once _loadKeys() has succeeded.
// The text is built before the wait, and no member is read after it.
QCoro::Task<void> DealRooms::_keep() {
    Json j = Json::object();
    if (_keys)
        for (const auto &[id, key] : *_keys)
            j[stelvane::toStd(id)] = stelvane::toStd(key);
    if (!_vault)
        co_return;
    auto writing = _vault->write(dealKeysName, QString::fromUtf8(stelvane::dumpJson(j)));
    co_await std::move(writing);
}

// Sends one signed request and gives the answer's JSON object. Arguments come by value because
// references to a caller's temporaries could dangle across the waits. `own` extends the base path,
// as "/v1/share" with "/abc/views".
QCoro::Task<Json> DealRooms::_call(QUrl shareBase, std::shared_ptr<NetSigner> signer, QByteArray method, QString own,
                                   std::optional<Json> json, std::optional<QString> token) {
    const QByteArray body = json ? stelvane::dumpJson(*json) : QByteArray();
    QUrl address = shareBase;
    address.setPath(shareBase.path() + own);
    const qint64 millis = stelvane::nowMs();
    // The signature covers the method, path, time and body hash, one to a line. The time and body
    // must be the very values sent below, or it won't match the request. Without JSON, the hash is
    // that of empty bytes.
    const QByteArray words = "quorvel-files v1\n" + method + '\n' + address.path(QUrl::FullyEncoded).toUtf8() + '\n' +
                             QByteArray::number(millis) + '\n' + NetCrypto::hex(NetCrypto::sha256(body)).toUtf8();
    auto signing = signer->sign(words);
    const QByteArray signature = co_await std::move(signing);
    stelvane::web::HttpHeaders headers;
    headers.set("x-quorvel-key", signer->publicKey().toBase64());
    headers.set("x-quorvel-time", QByteArray::number(millis));
    headers.set("x-quorvel-sig", signature.toBase64());
    headers.set("content-type", "application/json");
    if (token)
        headers.set("authorization", "Quorvel " + token->toUtf8());
    std::optional<QByteArray> sent;
    if (json)
        sent = body;
    auto sending = _client().send(method, address, headers, sent);
    const FilesAnswer answer = co_await std::move(sending);
    // Invalid UTF-8 is replaced rather than refused, and a body that isn't a JSON object leaves
    // the map empty, so callers can look up keys without checking the type.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(answer.body);
    Json map = Json::object();
    if (auto parsed = stelvane::parseJson(text.toUtf8()); parsed && parsed->is_object())
        map = std::move(*parsed);
    // Redirects count as failures too. The relay's own "err" text comes first; without it, 404 has
    // its own message and 500 reads "The relay said 500."
    if (answer.status >= 300) {
        QString err = stelvane::jsonText(map, "err").value_or(QString());
        if (!stelvane::jsonText(map, "err"))
            err = answer.status == 404 ? QStringLiteral("This relay doesn't make links yet.")
                                       : QStringLiteral("The relay said %1.").arg(answer.status);
        throw FilesError(err, answer.status);
    }
    co_return map;
}

QCoro::Task<DealLink> DealRooms::make(QUrl filesBase, DealLife life, DealManifest manifest,
                                      std::shared_ptr<NetSigner> signer, QString room, QString token) {
    QPointer<DealRooms> self(this);
    // The keys are read first, so a link is never made whose key can't be kept.
    auto loading = _loadKeys();
    if (!co_await std::move(loading) || !self)
        throw keysUnread();
    const QUrl shareBase = deal_link::dealBase(filesBase);
    const QByteArray key = NetCrypto::randomBytes(32);
    const qint64 now = stelvane::nowMs();
    // 0 means no end, here and when refresh() reads the field back.
    const qint64 expires = life == DealLife::never ? 0 : now + deal_link::lifeMs(life);
    // The relay gets the blob ids in the clear, while the names and file keys are only in the
    // sealed manifest.
    Json blobs = Json::array();
    for (const SpaceFile &f : manifest.files)
        blobs.push_back(stelvane::toStd(f.id));
    const Json body{{"space", stelvane::toStd(room)},
                    {"blobs", std::move(blobs)},
                    {"manifest", stelvane::toStd(deal_link::dealSeal(key, stelvane::dumpJson(manifest.toJson())))},
                    {"expires", expires}};
    auto asking = _call(shareBase, signer, "POST", QString(), body, token);
    const Json answer = co_await std::move(asking);
    const auto id = stelvane::jsonText(answer, "id");
    // The id becomes part of later request paths and of the link, so it is checked before anything
    // stores it.
    if (!id || !linkId(*id))
        throw FilesError(QStringLiteral("The relay's answer was not understood."), 0);
    DealLink link;
    link.id = *id;
    link.key = key;
    link.hint = deal_link::dealHost(shareBase);
    link.created = QDateTime::fromMSecsSinceEpoch(now);
    if (expires != 0)
        link.expires = QDateTime::fromMSecsSinceEpoch(expires);
    link.title = manifest.title;
    link.watermark = manifest.watermark;
    link.downloads = manifest.downloads;
    for (const SpaceFile &f : manifest.files)
        link.files.push_back({f.name, f.size});
    if (!self || !_keys)
        co_return link;
    (*_keys)[link.id] = QString::fromLatin1(key.toBase64());
    // The list is unset until a first refresh or make, and then starts with just this link.
    if (!_links)
        _links.emplace();
    _links->insert(_links->begin(), link);
    // Listeners see the new link without waiting for the vault write that follows.
    Q_EMIT changed();
    auto keeping = _keep();
    co_await std::move(keeping);
    co_return link;
}

// Joins the relay's list with the keys held here. The relay is asked first, so a failed request
// throws and leaves the earlier list in place.
QCoro::Task<std::vector<DealLink>> DealRooms::refresh(QUrl filesBase, std::shared_ptr<NetSigner> signer) {
    QPointer<DealRooms> self(this);
    const QUrl shareBase = deal_link::dealBase(filesBase);
    auto asking = _call(shareBase, signer, "GET", QString(), std::nullopt, std::nullopt);
    const Json answer = co_await std::move(asking);
    if (!self)
        co_return std::vector<DealLink>{};
    auto loading = _loadKeys();
    const bool loaded = co_await std::move(loading);
    if (!self)
        co_return std::vector<DealLink>{};
    // Keys that can't be read hold no link, this time.
    const std::map<QString, QString> held = loaded && _keys ? *_keys : std::map<QString, QString>{};
    std::vector<DealLink> links;
    if (const auto shares = answer.find("shares"); shares != answer.end() && shares->is_array()) {
        for (const Json &item : *shares) {
            const auto id = item.is_object() ? stelvane::jsonText(item, "id") : std::nullopt;
            if (!id || !linkId(*id))
                continue;
            // A link whose key isn't held here can't be opened or passed on, so it is left out.
            const auto key = held.find(*id);
            if (key == held.end())
                continue;
            DealLink link;
            link.id = *id;
            link.key = QByteArray::fromBase64(key->second.toLatin1());
            link.hint = deal_link::dealHost(shareBase);
            // If any of these steps fails, the title stays empty and both flags false, but the
            // link is still listed and can be changed or removed.
            if (const auto sealed = stelvane::jsonText(item, "manifest"))
                if (const auto plain = deal_link::dealOpen(link.key, *sealed))
                    if (const auto value = stelvane::parseJson(*plain))
                        if (const auto read = DealManifest::read(*value)) {
                            link.title = read->title;
                            link.files = read->files;
                            link.watermark = read->watermark;
                            link.downloads = read->downloads;
                        }
            const qint64 expires = wholeAt(item, "expires").value_or(0);
            if (expires != 0)
                link.expires = QDateTime::fromMSecsSinceEpoch(expires);
            link.created = QDateTime::fromMSecsSinceEpoch(wholeAt(item, "created").value_or(0));
            link.views = wholeAt(item, "views").value_or(0);
            link.gone = stelvane::jsonText(item, "gone");
            links.push_back(std::move(link));
        }
    }
    // The list is replaced whole, so a link the relay no longer names drops out, though its key
    // stays in _keys.
    _links = links;
    Q_EMIT changed();
    co_return links;
}

QCoro::Task<std::vector<DealView>> DealRooms::views(DealLink link, QUrl filesBase, std::shared_ptr<NetSigner> signer) {
    auto asking =
        _call(deal_link::dealBase(filesBase), signer, "GET", QStringLiteral("/%1/views").arg(link.id), std::nullopt, std::nullopt);
    const Json answer = co_await std::move(asking);
    std::vector<DealView> out;
    if (const auto list = answer.find("views"); list != answer.end() && list->is_array())
        for (const Json &item : *list)
            if (item.is_object())
                if (auto v = DealView::open(link.key, item))
                    out.push_back(std::move(*v));
    // Callers get the relay's order turned round.
    std::reverse(out.begin(), out.end());
    co_return out;
}

// An argument left out is not put in the body, so only what was passed is asked for. `on` is sent
// inverted: false gives "revoked": true.
QCoro::Task<void> DealRooms::change(DealLink link, QUrl filesBase, std::shared_ptr<NetSigner> signer,
                                    std::optional<DealLife> life, std::optional<bool> on) {
    QPointer<DealRooms> self(this);
    Json body = Json::object();
    if (on)
        body["revoked"] = !*on;
    // A new life counts from now, not from when the link was made: a week chosen on day three ends
    // on day ten.
    if (life)
        body["expires"] = *life == DealLife::never ? 0 : stelvane::nowMs() + deal_link::lifeMs(*life);
    auto asking = _call(deal_link::dealBase(filesBase), signer, "PATCH", QStringLiteral("/%1").arg(link.id), body,
                        std::nullopt);
    co_await std::move(asking);
    if (!self)
        co_return;
    // The list is fetched again rather than patched here, so it shows what the relay made of the
    // change.
    auto again = refresh(filesBase, signer);
    co_await std::move(again);
}

QCoro::Task<void> DealRooms::remove(DealLink link, QUrl filesBase, std::shared_ptr<NetSigner> signer) {
    QPointer<DealRooms> self(this);
    auto loading = _loadKeys();
    if (!co_await std::move(loading) || !self)
        throw keysUnread();
    // The relay goes first: if it refuses, _call() throws and the key and the listed link both
    // stay.
    auto asking = _call(deal_link::dealBase(filesBase), signer, "DELETE", QStringLiteral("/%1").arg(link.id),
                        std::nullopt, std::nullopt);
    co_await std::move(asking);
    if (!self || !_keys)
        co_return;
    _keys->erase(link.id);
    if (_links)
        std::erase_if(*_links, [&](const DealLink &l) { return l.id == link.id; });
    Q_EMIT changed();
    auto keeping = _keep();
    co_await std::move(keeping);
}

} // namespace quorvel
