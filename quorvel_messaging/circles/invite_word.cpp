/*
 * Turns typed text into one canonical word and derives two things from it: a hash that names the
 * directory record and a key that seals the link inside it. Claiming sends both hash and sealed
 * link; resolving sends the hash and opens the answer with the key made from the same word. Hash
 * and key depend on the word's exact bytes and do not tidy it themselves, so callers must pass a
 * word that has been through tidyInviteWord, or a claimed word will not be found again.
 */
#include "quorvel_messaging/circles/invite_word.h"

#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/net/site_host.h"
#include "stelvane_crypto/fast_gcm.h"
#include "stelvane_crypto/net_crypto.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <openssl/evp.h>

namespace quorvel {

using stelvane::Json;
using stelvane::crypto::NetCrypto;

namespace {

// Mixed into every word's hash, key and seal; the same on every device and
// in the directory's records.
const QByteArray kLabel("quorvel-invite-word1");

QString hostsPattern() {
    QStringList hosts;
    // Only the first two site hosts count. The group does not capture, which keeps the word at
    // captured(1) in inviteWordIn.
    for (const QString &h : siteHosts().mid(0, 2))
        hosts << QRegularExpression::escape(h);
    return QStringLiteral("(?:") + hosts.join(u'|') + u')';
}

} // namespace

std::optional<QString> tidyInviteWord(const QString &text) {
    // Lowercasing comes first because the patterns below accept only a-z. The link prefix must go
    // before the other characters are dropped, or its slashes and dots would vanish and the host
    // would melt into the word.
    QString t = text.trimmed().toLower();
    static const QRegularExpression prefix(QStringLiteral("^(?:https?://)?(?:www\\.)?") + hostsPattern() +
                                           QStringLiteral("/c/"));
    t.remove(prefix);
    static const QRegularExpression spaces(QStringLiteral("[\\s_]+"), QRegularExpression::UseUnicodePropertiesOption);
    t.replace(spaces, QStringLiteral("-"));
    static const QRegularExpression other(QStringLiteral("[^a-z0-9-]"));
    t.remove(other);
    // Runs are folded after the removal, which can bring hyphens together: "Rock & Roll" becomes
    // "rock-&-roll", then "rock--roll", then "rock-roll".
    static const QRegularExpression hyphens(QStringLiteral("-{2,}"));
    t.replace(hyphens, QStringLiteral("-"));
    while (t.startsWith(u'-'))
        t.remove(0, 1);
    while (t.endsWith(u'-'))
        t.chop(1);
    // The length is that of the tidied word: "a!b" shrinks to "ab" and is refused.
    if (t.size() < 3 || t.size() > 32)
        return std::nullopt;
    return t;
}

// Gives the sentence to show, or nullopt when the word may be tried. The directory is not asked,
// so nullopt does not mean the word is unclaimed.
std::optional<QString> inviteWordProblem(const QString &text) {
    const auto w = tidyInviteWord(text);
    if (!w)
        return QStringLiteral("A word is 3 to 32 letters, numbers or hyphens.");
    static const QSet<QString> reserved{
        "admin",   "alpha",   "api",      "app",     "apps",     "beta",  "c",        "docs",
        "download", "feedback", "files",  "help",    "hub",      "join",  "link",     "mac",
        "official", "pair",    "privacy", "relay",   "root",     "security", "staff", "support",
        "team",    "terms",   "windows",  "word",    "www",      "stelvane", "quorvel", "rovoriradezizari",
        "quorvelnet", "qvl",   "qvllink"};
    if (reserved.contains(*w))
        return u'"' + *w + QStringLiteral("\" is kept for Stelvane itself. Try another.");
    return std::nullopt;
}

QString inviteWordLink(const QString &word) { return siteOrigin() + QStringLiteral("/c/") + word; }

std::optional<QString> inviteWordIn(const QString &text) {
    // Not anchored, so a link is found in the middle of a message. The captured word is still
    // tidied, and "---" therefore ends as nullopt.
    static const QRegularExpression p(hostsPattern() + QStringLiteral("/c/([A-Za-z0-9-]{3,32})"));
    const auto m = p.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return tidyInviteWord(m.captured(1));
}

QString inviteWordHash(const QString &word) {
    return NetCrypto::hex(NetCrypto::sha256(kLabel + ':' + word.toUtf8()));
}

// The label is the PBKDF2 salt and has to be fixed, since someone who knows only the word must
// reach the same key. Changing the label, the 60000 rounds or the digest would leave links already
// sealed unopenable.
QByteArray inviteWordKey(const QString &word) {
    const QByteArray w = word.toUtf8();
    QByteArray out(32, Qt::Uninitialized);
    PKCS5_PBKDF2_HMAC(w.constData(), int(w.size()), reinterpret_cast<const unsigned char *>(kLabel.constData()),
                      int(kLabel.size()), 60000, EVP_sha256(), 32, reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

QString sealInviteWord(const QString &word, const QString &text) {
    // A word always gives the same key, and GCM must not reuse a nonce under one key, so each seal
    // draws a new one and carries it in front of the sealed bytes.
    const QByteArray nonce = NetCrypto::randomBytes(12);
    stelvane::crypto::FastGcm gcm(inviteWordKey(word));
    return QString::fromLatin1((nonce + gcm.seal(nonce, kLabel, text.toUtf8())).toBase64());
}

std::optional<QString> openInviteWord(const QString &word, const QString &sealed) {
    auto bytes = QByteArray::fromBase64Encoding(sealed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // 12 bytes of nonce and 16 of GCM tag make 28, the least a sealed text can be.
    if (!bytes || bytes.decoded.size() <= 27)
        return std::nullopt;
    stelvane::crypto::FastGcm gcm(inviteWordKey(word));
    auto plain = gcm.open(bytes.decoded.left(12), kLabel, bytes.decoded.mid(12));
    if (!plain)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder converts only when its result becomes a QString, so hasError means something
    // only after this line.
    const QString text = utf8(*plain);
    if (utf8.hasError())
        return std::nullopt;
    // Only a circle link found in the opened text is returned, not the text itself.
    return Circles::linkIn(text);
}

// Gives no result: a refusal shows only as the error that ask throws.
QCoro::Task<void> InviteWords::claim(Ask ask, QString word, QString link) {
    Json m = Json::object();
    m["dir"] = "word-set";
    m["h"] = stelvane::toStd(inviteWordHash(word));
    m["b"] = stelvane::toStd(sealInviteWord(word, link));
    auto t = ask(m);
    co_await std::move(t);
}

QCoro::Task<void> InviteWords::drop(Ask ask, QString word) {
    Json m = Json::object();
    m["dir"] = "word-drop";
    m["h"] = stelvane::toStd(inviteWordHash(word));
    auto t = ask(m);
    co_await std::move(t);
}

QCoro::Task<std::optional<QString>> InviteWords::resolve(Ask ask, QString word) {
    Json m = Json::object();
    m["dir"] = "word";
    m["h"] = stelvane::toStd(inviteWordHash(word));
    auto t = ask(m);
    const Json answer = co_await std::move(t);
    // A missing or non-string "b" gives nullopt, as does one that does not open under this word;
    // errors from ask pass through.
    auto b = answer.find("b");
    if (b == answer.end() || !b->is_string())
        co_return std::nullopt;
    co_return openInviteWord(word, stelvane::toQString(b->get<std::string>()));
}

} // namespace quorvel
