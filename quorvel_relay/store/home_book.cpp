/*
 * Puts relay addresses into one canonical spelling, reads and checks signed home records, and
 * keeps a book of them. A record goes from JSON through HomeRecord::read into HomeBook::keep,
 * which puts it in the own or the other map, so a name it files sits in one of the two. Changes to
 * own records go to the log and set _changed, which save() looks at; the other records stay in
 * memory.
 */
#include "quorvel_relay/store/home_book.h"

#include "quorvel_relay/store/json_read.h"
#include "quorvel_relay/store/store_digest.h"

#include "stelvane_base/clock.h"

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace quorvel::relay {

using stelvane::Json;
using namespace quorvel::relay::store;

namespace {

// 2^32 - 1, the largest count that fits the four bytes signedBytes gives it.
constexpr qint64 kMaxCount = 4294967295LL;
// 2^53 - 1, up to which a double holds whole numbers exactly; adding kLifeMs to it cannot overflow
// a qint64.
constexpr qint64 kMaxTime = (qint64(1) << 53) - 1;

using stelvane::nowMs;

// Accepts 1 to 200 printable ASCII characters without spaces, so toLatin1 in signedBytes loses
// nothing and the length fits its one byte.
bool plainAddress(const QString &text) {
    if (text.isEmpty() || text.size() > 200)
        return false;
    for (QChar c : text)
        if (c.unicode() < 33 || c.unicode() > 126)
            return false;
    return true;
}

} // namespace

// Gives equal addresses equal text: under wss, port 443 is left out and a path of /a// becomes /a.
// User info, a query or a fragment is refused, not stripped.
std::optional<QString> canonicalHub(const QString &text) {
    if (text.size() > 200)
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QStringLiteral("wss") && scheme != QStringLiteral("ws"))
        return std::nullopt;
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    QString out = scheme + QStringLiteral("://");
    // QUrl hands out an IPv6 host without its brackets; they go back on so that its colons cannot
    // be taken for the one before a port.
    out += host.contains(QLatin1Char(':')) ? QStringLiteral("[") + host + QStringLiteral("]") : host;
    const int port = url.port();
    const int standard = scheme == QStringLiteral("wss") ? 443 : 80;
    if (port != -1 && port != standard)
        out += QLatin1Char(':') + QString::number(port);
    QString path = url.path(QUrl::FullyEncoded);
    // A bare "/" shrinks to nothing, so an address with it and one without it come out the same.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return out + path;
}

std::optional<HomeAddress> HomeAddress::parse(const QString &text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    if (url.scheme().toLower() != QStringLiteral("quorvel-relay")) {
        auto hub = canonicalHub(text);
        if (!hub)
            return std::nullopt;
        HomeAddress a;
        a.hub = *hub;
        return a;
    }
    const QString host = url.host(QUrl::FullyEncoded);
    // QUrl lower-cases the host, so the hex check alone would let capitals through; finding the
    // host unchanged in the text shows it was written in lower case.
    if (!isLowerHex32(host) || !text.contains(host) || url.port() != -1 || !url.userInfo().isEmpty())
        return std::nullopt;
    HomeAddress a;
    a.relay = host;
    if (url.hasQuery()) {
        const QUrlQuery query(url);
        // A via that is not a proper hub address leaves the field empty; the relay id is still
        // returned.
        if (query.hasQueryItem(QStringLiteral("via")))
            a.via = canonicalHub(query.queryItemValue(QStringLiteral("via"), QUrl::FullyDecoded));
    }
    return a;
}

// Cheap shape checks come first and the signature last. Without verify, the future and signature
// checks are left out, so a stored record still loads after the clock was set back.
HomeRecord::Read HomeRecord::read(const Json &value, qint64 now, bool verify) {
    auto fail = [](const char *why) { return Read{QString::fromLatin1(why), std::nullopt}; };
    if (!value.is_object())
        return fail("shape");
    auto v = value.find("v");
    if (v == value.end() || !v->is_number_integer() || v->get<std::int64_t>() != 1)
        return fail("shape");
    const auto a = textOf(value, "a");
    const auto k = textOf(value, "k");
    const auto s = textOf(value, "s");
    auto h = value.find("h");
    // Text lengths are bounded before decoding: 33 key bytes take 44 base64 characters and 64
    // signature bytes take 88.
    if (!a || !k || !s || h == value.end() || !h->is_array() || k->size() > 64 || s->size() > 128)
        return fail("shape");
    const auto key = base64Of(*k);
    const auto sig = base64Of(*s);
    if (!key || !sig)
        return fail("shape");
    if (!isLowerHex32(*a) || key->size() != 33 || sig->size() != 64)
        return fail("shape");
    // The name must follow from the key; otherwise a valid signature by one key could speak for
    // another key's name.
    if (idOfKey(*key) != *a)
        return fail("name");
    if (h->empty() || h->size() > 3)
        return fail("addresses");
    QStringList texts;
    for (const Json &item : *h) {
        if (!item.is_string())
            return fail("addresses");
        const QString t = stelvane::toQString(item.get_ref<const std::string &>());
        if (!plainAddress(t))
            return fail("addresses");
        texts.append(t);
    }
    const auto n = integerOf(value, "n", 1, kMaxCount);
    if (!n)
        return fail("count");
    const auto t = integerOf(value, "t", 0, kMaxTime);
    if (!t)
        return fail("time");
    if (verify && *t > now + kAheadMs)
        return fail("future");
    // Same limit as goodAt: a record exactly 30 days old is already refused.
    if (now >= *t + kLifeMs)
        return fail("old");
    if (verify && !verifyP256(*key, signedBytes(*a, texts, *n, *t), *sig))
        return fail("signature");
    HomeRecord r;
    r._name = *a;
    r._key = *key;
    r._addressTexts = texts;
    r._count = *n;
    r._time = *t;
    r._sig = *sig;
    return Read{QString(), r};
}

// The signature covers exactly these bytes, numbers with the high byte first (count 258 is 00 00
// 01 02). A change to order, width or prefix makes existing signatures fail.
QByteArray HomeRecord::signedBytes(const QString &name, const QStringList &addressTexts, qint64 count, qint64 time) {
    QByteArray out("quorvel-home v1\n");
    out += unhex(name);
    for (int i = 3; i >= 0; --i)
        out.append(char((quint64(count) >> (8 * i)) & 0xFF));
    for (int i = 7; i >= 0; --i)
        out.append(char((quint64(time) >> (8 * i)) & 0xFF));
    out.append(char(addressTexts.size()));
    for (const QString &t : addressTexts) {
        const QByteArray ascii = t.toLatin1();
        out.append(char(ascii.size()));
        out += ascii;
    }
    return out;
}

// Count decides, then time, then the signature bytes, so the winner does not depend on which
// record came first. Only records equal in all three give 0, so a repeat is not newer than itself.
int HomeRecord::order(const HomeRecord &a, const HomeRecord &b) {
    if (a._count != b._count)
        return a._count < b._count ? -1 : 1;
    if (a._time != b._time)
        return a._time < b._time ? -1 : 1;
    const qsizetype n = std::min(a._sig.size(), b._sig.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Compared unsigned, so that 0x80 sorts above 0x7F even where char is signed.
        const auto x = static_cast<unsigned char>(a._sig[i]);
        const auto y = static_cast<unsigned char>(b._sig[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a._sig.size() != b._sig.size())
        return a._sig.size() < b._sig.size() ? -1 : 1;
    return 0;
}

Json HomeRecord::toJson() const {
    Json j = Json::object();
    j["v"] = 1;
    j["a"] = utf8Of(_name);
    j["k"] = _key.toBase64().toStdString();
    Json h = Json::array();
    for (const QString &t : _addressTexts)
        h.push_back(utf8Of(t));
    j["h"] = h;
    j["n"] = _count;
    j["t"] = _time;
    j["s"] = _sig.toBase64().toStdString();
    return j;
}

// Parsed on first use and shared with copies made afterwards. Texts that do not parse are skipped,
// so the list may be shorter than addressTexts(), or empty.
const std::vector<HomeAddress> &HomeRecord::addresses() const {
    if (!_addresses) {
        auto list = std::make_shared<std::vector<HomeAddress>>();
        for (const QString &t : _addressTexts)
            if (auto a = HomeAddress::parse(t))
                list->push_back(*a);
        _addresses = list;
    }
    return *_addresses;
}

// ---- HomeBook ----

HomeBook::HomeBook(std::optional<QString> file) : _file(std::move(file)) {
    if (_file)
        _log = std::make_unique<KeptLog>(*_file);
}

std::optional<qint64> HomeBook::ownSince(const QString &name) const {
    if (!_own.contains(name))
        return std::nullopt;
    auto it = _since.constFind(name);
    if (it == _since.cend())
        return std::nullopt;
    return it.value();
}

void HomeBook::_letGoOwn(const QString &name) {
    _own.remove(name);
    _since.remove(name);
    if (_log)
        _log->remove(name);
    _changed = true;
}

// Call this after _own and _since hold the name, because _entry reads both.
void HomeBook::_keptOwn(const QString &name) {
    if (_log)
        _log->set(name, _entry(name));
    _changed = true;
}

Json HomeBook::_entry(const QString &name) const {
    const HomeRecord *r = _own.find(name);
    if (!r)
        return Json();
    Json j = r->toJson();
    auto it = _since.constFind(name);
    j["since"] = it == _since.cend() ? nowMs() : it.value();
    return j;
}

KeptMap HomeBook::_all() const {
    KeptMap all;
    for (const auto &[name, record] : _own)
        all.set(name, _entry(name));
    return all;
}

bool HomeBook::keep(const HomeRecord &record, bool own) {
    const qint64 now = nowMs();
    if (!record.goodAt(now))
        return false;
    const QString &name = record.name();
    const HomeRecord *held = _own.find(name);
    if (!held)
        held = _others.find(name);
    // An expired record loses to a good one even if its count is higher.
    const bool wins = !held || !held->goodAt(now) || record.newerThan(*held);
    if (own) {
        const bool wasOwn = _own.contains(name);
        // Copied before the removals below, since held points into one of the maps.
        HomeRecord winner = wins ? record : *held;
        _own.remove(name);
        _others.remove(name);
        _own.putNewest(name, winner);
        // Only the first time is kept; a renewed record does not restart it.
        if (!_since.contains(name))
            _since.insert(name, now);
        while (_own.size() > kMost) {
            const QString oldest = _own.oldest().first;
            _letGoOwn(oldest);
        }
        if ((wins || !wasOwn) && _own.contains(name))
            _keptOwn(name);
    } else if (_own.contains(name)) {
        // A name that is already own stays own and keeps its place in the age order, even when the
        // record comes in as another's.
        if (wins) {
            _own.putInPlace(name, record);
            _keptOwn(name);
        }
    } else {
        HomeRecord winner = wins ? record : *held;
        _others.putNewest(name, winner);
        while (_others.size() > kMost)
            _others.remove(_others.oldest().first);
    }
    return wins;
}

std::optional<HomeRecord> HomeBook::of(const QString &name) {
    const qint64 now = nowMs();
    if (const HomeRecord *r = _own.find(name)) {
        if (r->goodAt(now))
            return *r;
        _letGoOwn(name);
        return std::nullopt;
    }
    // Taking the record out drops it if expired; a good one goes back as the newest, so names
    // asked for outlast others when keep() trims.
    auto other = _others.take(name);
    if (!other || !other->goodAt(now))
        return std::nullopt;
    _others.putNewest(name, *other);
    return other;
}

bool HomeBook::holds(const QString &name, qint64 count, const QByteArray &sig) const {
    const HomeRecord *r = _own.find(name);
    if (!r)
        r = _others.find(name);
    return r && r->count() == count && r->sig() == sig && r->goodAt(nowMs());
}

void HomeBook::load() {
    if (!_log)
        return;
    const qint64 now = nowMs();
    const KeptMap entries = _log->load([now](const Json &doc) {
        std::vector<KeptMap::Entry> out;
        auto own = doc.find("own");
        if (own == doc.end() || !own->is_array())
            return out;
        for (const Json &el : *own) {
            const auto a = textOf(el, "a");
            if (!a)
                continue;
            Json copy = el;
            // The record's own time serves as "since" if it lies before now; a missing or later
            // one gives now.
            const auto t = integerOf(el, "t", std::numeric_limits<qint64>::min(), now - 1);
            copy["since"] = t ? *t : now;
            out.emplace_back(*a, copy);
        }
        return out;
    });
    // Keeps the last kMost entries: of 1003, the first 3 are skipped.
    const std::size_t skip = entries.size() > kMost ? entries.size() - kMost : 0;
    std::size_t i = 0;
    for (const auto &[name, value] : entries) {
        if (i++ < skip || !value.is_object())
            continue;
        const HomeRecord::Read read = HomeRecord::read(value, now, false);
        if (!read.record || read.record->name() != name)
            continue;
        _own.putNewest(name, *read.record);
        const auto since = integerOf(value, "since", std::numeric_limits<qint64>::min(),
                                     std::numeric_limits<qint64>::max());
        _since.insert(name, since ? *since : now);
    }
    _changed = _log->dirty();
}

QFuture<bool> HomeBook::save() {
    if (!_log || !_changed)
        return QtFuture::makeReadyFuture(true);
    // Cleared before the flush starts, so a change made while it runs sets it again.
    _changed = false;
    return _log->flush(int(_own.size()), [this] { return _all(); });
}

void HomeBook::saveNow() {
    if (!_log)
        return;
    _log->flushNow([this] { return _all(); }, int(_own.size()));
    _changed = false;
}

} // namespace quorvel::relay
