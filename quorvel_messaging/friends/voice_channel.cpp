/*
 * Holds what identifies a space and derives its keys, tokens and room ids from the seed. A
 * VoiceChannel comes from make(), ofGroup(), stored JSON or a join link, and the last two are
 * checked for a 64-digit hex seed first. The accessors go through _derive() and _hexOf(), which
 * share one process-wide cache behind a lock. SpaceKind supplies the names that JSON and links use
 * for the kind.
 */
#include "quorvel_messaging/friends/voice_channel.h"
#include "stelvane_base/bytes.h"
#include "stelvane_crypto/net_crypto.h"

#include "quorvel_messaging/friends/link_relay.h"
#include "quorvel_messaging/net/site_host.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QStringDecoder>

namespace quorvel {

QString SpaceKind::name() const {
    switch (_id) {
    case Voice: return QStringLiteral("voice");
    case Text: return QStringLiteral("text");
    case Files: return QStringLiteral("files");
    case Open: return QStringLiteral("open");
    }
    return QStringLiteral("voice");
}

QString SpaceKind::label() const {
    switch (_id) {
    case Voice: return QStringLiteral("Chat & voice");
    case Text: return QStringLiteral("Text");
    case Files: return QStringLiteral("Files");
    case Open: return QStringLiteral("Open space");
    }
    return {};
}

QString SpaceKind::description() const {
    switch (_id) {
    case Voice: return QStringLiteral("A chat with a call anyone can hop into");
    case Text: return QStringLiteral("Just messages, no call");
    case Files: return QStringLiteral("Share files and pictures, with a chat beside them");
    case Open: return QStringLiteral("A room you walk around in: hear who is near you");
    }
    return {};
}

SpaceKind SpaceKind::of(const QString &name) {
    // Compares with name() itself, so reading and writing share one set of names.
    for (Id id : {Voice, Text, Files, Open})
        if (SpaceKind(id).name() == name)
            return SpaceKind(id);
    return SpaceKind(Voice);
}

SpaceKind SpaceKind::of(const stelvane::Json &value) {
    return value.is_string() ? of(stelvane::toQString(value.get<std::string>())) : SpaceKind(Voice);
}

using stelvane::crypto::NetCrypto;

namespace {

// Derivations of seeds, kept for the life of the process: keys and room ids
// are asked for on every packet and row.
struct DerivedCache {
    // Guards both maps below. It is not recursive, so no method may call another that takes it
    // while holding it.
    QMutex lock;
    QHash<QString, QByteArray> bytes;
    QHash<QString, QString> hex;
};

DerivedCache &derivedCache() {
    static DerivedCache cache;
    return cache;
}

} // namespace

VoiceChannel VoiceChannel::make(const QString &name, SpaceKind kind, const QString &ownerKey) {
    VoiceChannel v;
    // 32 random bytes give the 64 hex digits the other methods expect.
    v.seed = NetCrypto::hex(NetCrypto::randomBytes(32));
    v.name = name;
    v.mine = true;
    v.ownerKey = ownerKey;
    v.kind = kind;
    return v;
}

VoiceChannel VoiceChannel::ofGroup(const QString &groupId, const QString &name) {
    VoiceChannel v;
    // The seed depends on the group id alone; the name plays no part, so members who name the
    // group differently still meet in the same rooms.
    v.seed = NetCrypto::hex(NetCrypto::sha256((QStringLiteral("quorvel-voice group|") + groupId).toUtf8()));
    v.name = name;
    v.group = groupId;
    return v;
}

stelvane::Json VoiceChannel::toJson() const {
    stelvane::Json j = stelvane::Json::object();
    j["s"] = stelvane::toStd(seed);
    j["n"] = stelvane::toStd(name);
    // Fields at their default are left out. The group, circle, blended flag and admin key are not
    // written at all, so a space read back has none of them.
    if (mine)
        j["m"] = 1;
    if (!ownerKey.isEmpty())
        j["o"] = stelvane::toStd(ownerKey);
    if (!(kind == SpaceKind(SpaceKind::Voice)))
        j["k"] = stelvane::toStd(kind.name());
    return j;
}

std::optional<VoiceChannel> VoiceChannel::fromJson(const stelvane::Json &value) {
    if (!value.is_object())
        return std::nullopt;
    auto s = value.find("s");
    auto n = value.find("n");
    if (s == value.end() || !s->is_string() || n == value.end() || !n->is_string())
        return std::nullopt;
    VoiceChannel v;
    // A seed that is not hex would break every derivation later on.
    if (!stelvane::isLowerHex(std::string_view(s->get_ref<const std::string &>()), 64))
        return std::nullopt;
    v.seed = stelvane::toQString(s->get<std::string>());
    v.name = stelvane::toQString(n->get<std::string>());
    static const QRegularExpression ownerPattern(QStringLiteral("^0[23][0-9a-f]{64}\\z"));
    const QString o = stelvane::jsonString(value, "o");
    // A malformed owner key is dropped without refusing the whole space.
    if (ownerPattern.match(o).hasMatch())
        v.ownerKey = o;
    auto m = value.find("m");
    v.mine = m != value.end() && m->is_number() && m->get<double>() == 1;
    auto k = value.find("k");
    // A missing, unknown or non-string kind reads as voice.
    v.kind = k == value.end() ? SpaceKind(SpaceKind::Voice) : SpaceKind::of(*k);
    return v;
}

// The parts are joined with dots, which neither hex nor URL-safe base64 contains. The name's dot
// is written even for an empty name, so a kind that follows is not taken for the name. Whether the
// space is the user's own is not in the link.
QString VoiceChannel::link() const {
    QString out = siteOrigin() + QStringLiteral("/join/#") + seed + QLatin1Char('.') +
                  QString::fromLatin1(name.toUtf8().toBase64(QByteArray::Base64UrlEncoding |
                                                             QByteArray::OmitTrailingEquals));
    if (!ownerKey.isEmpty())
        out += QLatin1Char('.') + ownerKey;
    if (!(kind == SpaceKind(SpaceKind::Voice)))
        out += QLatin1Char('.') + kind.name();
    return out;
}

std::optional<VoiceChannel> VoiceChannel::fromLink(const QString &text) {
    // The relay mark comes off first, because the pattern below must match up to the very end.
    QString rest = LinkRelay::split(text).first;
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    // A text without "#" is tried as it stands, so the bare part after the "#" works too.
    if (hash >= 0)
        rest = rest.mid(hash + 1);
    // Owner key and kind are told apart by their shape, so either may be missing:
    // "<seed>.RGVu.text" gives the name "Den", no owner key and the kind text.
    static const QRegularExpression pattern(QStringLiteral(
        "^([0-9a-f]{64})(?:\\.([A-Za-z0-9_-]*))?(?:\\.(0[23][0-9a-f]{64}))?(?:\\.(voice|text|files|open))?\\z"));
    const auto m = pattern.match(rest);
    if (!m.hasMatch())
        return std::nullopt;
    // Stays in use when the name is missing, empty, not base64 or not valid UTF-8; a bad name does
    // not refuse the link.
    QString name = QStringLiteral("Space");
    const QString encoded = m.captured(2);
    if (!encoded.isEmpty()) {
        const auto decoded = stelvane::base64Strict(encoded.toLatin1(), true);
        if (decoded) {
            // Stateless makes a character cut off at the end an error, where the decoder would
            // otherwise wait for more bytes.
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString s = utf8(*decoded);
            if (!utf8.hasError() && !s.isEmpty())
                name = s;
        }
    }
    VoiceChannel v;
    v.seed = m.captured(1);
    v.name = name;
    v.ownerKey = m.captured(3);
    // An absent kind is captured as empty text, which of() turns into voice.
    v.kind = SpaceKind::of(m.captured(4));
    return v;
}

QByteArray VoiceChannel::_seed() const { return NetCrypto::unhex(seed); }

QByteArray VoiceChannel::_derive(const QString &label) const {
    const QString cacheKey = label + QLatin1Char('|') + seed;
    DerivedCache &cache = derivedCache();
    {
        // Held only for the lookup, so a slow derivation does not block other threads. Two threads
        // may derive the same value at once; both get equal bytes, so the second insert changes
        // nothing.
        QMutexLocker locked(&cache.lock);
        auto it = cache.bytes.constFind(cacheKey);
        if (it != cache.bytes.constEnd())
            return *it;
    }
    const QByteArray out = NetCrypto::derive(_seed(), label);
    QMutexLocker locked(&cache.lock);
    cache.bytes.insert(cacheKey, out);
    return out;
}

// The cache key leaves out the length, so one label must always be asked for with the same length;
// otherwise the first caller's length would be returned to all.
QString VoiceChannel::_hexOf(const QString &label, std::optional<int> first) const {
    const QString cacheKey = label + QLatin1Char('|') + seed;
    DerivedCache &cache = derivedCache();
    {
        QMutexLocker locked(&cache.lock);
        auto it = cache.hex.constFind(cacheKey);
        if (it != cache.hex.constEnd())
            return *it;
    }
    // _derive() takes the same lock, so the block above must have released it by now.
    QByteArray bytes = _derive(label);
    if (first)
        bytes = bytes.left(*first);
    const QString out = NetCrypto::hex(bytes);
    QMutexLocker locked(&cache.lock);
    cache.hex.insert(cacheKey, out);
    return out;
}

QByteArray VoiceChannel::key() const {
    QByteArray copy = _derive(QStringLiteral("voice key"));
    // Gives the caller a buffer of its own, apart from the cached one.
    copy.detach();
    return copy;
}

// 16 bytes make the 32 hex digits of a room id; the tokens keep the full derivation.
QString VoiceChannel::hangoutRoom() const { return _hexOf(QStringLiteral("hangout room"), 16); }
QString VoiceChannel::chatToken() const { return _hexOf(QStringLiteral("hangout token")); }
QString VoiceChannel::adminsOnlyBase() const { return _hexOf(QStringLiteral("admins-only room"), 16); }
QString VoiceChannel::voiceToken() const { return _hexOf(QStringLiteral("voice token")); }

QString VoiceChannel::room() const {
    if (!adminKey)
        return _hexOf(QStringLiteral("voice room"), 16);
    // The admin key is part of the cache key, so another admin key gives another room and never
    // the cached one of an earlier key.
    const QString cacheKey = QStringLiteral("admins-only room|") + seed + QLatin1Char('|') + *adminKey;
    DerivedCache &cache = derivedCache();
    {
        QMutexLocker locked(&cache.lock);
        auto it = cache.hex.constFind(cacheKey);
        if (it != cache.hex.constEnd())
            return *it;
    }
    // Runs after the lock is released, since adminsOnlyBase() takes it as well. The room depends
    // on both the seed and the admin key, so the seed alone does not lead to it.
    const QByteArray hashed = NetCrypto::sha256(QByteArrayLiteral("quorvel-adm|") + NetCrypto::unhex(adminsOnlyBase()) +
                                                NetCrypto::unhex(*adminKey));
    const QString out = NetCrypto::hex(hashed.left(16));
    QMutexLocker locked(&cache.lock);
    cache.hex.insert(cacheKey, out);
    return out;
}

} // namespace quorvel
