/*
 * Judges and tidies usernames, outside handles and phone numbers, and turns public keys into
 * did:key text and back. Phone numbers go straight to InviteSeal, while handles are matched
 * against patterns here. A constant table of networks serves both the lookup by id and the public
 * profile addresses. Base58 is plain big-number conversion on which Did builds, adding a key type
 * prefix and checking it again on the way back.
 */
#include "quorvel_messaging/me/handles.h"

#include "stelvane_crypto/invite_seal.h"

#include <QRegularExpression>

#include <cstring>
#include <stdexcept>

namespace quorvel::me {

// The tidied form is judged, not the raw text, so a caller that goes on to use the name must tidy
// it too.
bool goodUsername(const QString &text) {
    // One first character plus 2 to 19 more gives the length of 3 to 20. "\z" is used because "$"
    // would also match before a final newline.
    static const QRegularExpression shape(QStringLiteral("^[a-z0-9][a-z0-9._]{2,19}\\z"));
    const QString t = tidyHandle(text);
    return shape.match(t).hasMatch() && !t.contains(QLatin1String(".."));
}

// The handle is matched as it stands, so one with capitals fails unless it was tidied first. A
// network without a rule of its own gets the plain user pattern.
bool handleFits(const QString &network, const QString &handle) {
    static const QRegularExpression user(QStringLiteral("^[a-z0-9._-]{1,64}\\z"));
    // Each label has 1 to 63 characters with no hyphen at either end, and the last is 2 to 24
    // letters. At least one dot is required, so "localhost" fails.
    static const QRegularExpression host(QStringLiteral(
        "^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?)*\\.[a-z]{2,24}\\z"));
    if (network == QLatin1String("mastodon")) {
        const qsizetype at = handle.indexOf(u'@');
        // Turns away both a missing "@" (-1) and an empty user part (0). A second "@" falls into
        // the host part and fails there.
        if (at < 1)
            return false;
        return user.match(handle.left(at)).hasMatch() && host.match(handle.mid(at + 1)).hasMatch();
    }
    if (network == QLatin1String("bluesky"))
        return host.match(handle).hasMatch();
    return user.match(handle).hasMatch();
}

QString tidyNumber(const QString &text) { return stelvane::crypto::InviteSeal::tidyNumber(text); }

bool numberFits(const QString &text) { return stelvane::crypto::InviteSeal::numberFits(text); }

const std::vector<Network> &networks() {
    // The order matters: networkOf falls back to the first row for an unknown id.
    static const std::vector<Network> rows = {
        {"discord", "Discord", "indigo", "D", true, "username", "", false},
        {"telegram", "Telegram", "cyan", "T", true, "username", "", false},
        {"x", "X", "graphite", "X", true, "username", "", false},
        {"bluesky", "Bluesky", "blue", "B", false, "name.bsky.social", "your Bluesky bio (Edit profile › Description)",
         true},
        {"mastodon", "Mastodon", "purple", "M", false, "user@server.social",
         "your Mastodon bio, or one of its profile fields (Edit profile)", true},
        {"github", "GitHub", "slate", "G", false, "username", "your GitHub bio (Edit profile › Bio)", true},
    };
    return rows;
}

// The handle is joined in without escaping or a shape check. A network with no branch here, such
// as discord, has no address.
std::optional<QString> Network::profile(const QString &handle) const {
    if (id == u"telegram")
        return QStringLiteral("https://t.me/") + handle;
    if (id == u"x")
        return QStringLiteral("https://x.com/") + handle;
    if (id == u"bluesky")
        return QStringLiteral("https://bsky.app/profile/") + handle;
    if (id == u"github")
        return QStringLiteral("https://github.com/") + handle;
    if (id == u"mastodon") {
        const qsizetype at = handle.indexOf(u'@');
        if (at < 0)
            return std::nullopt;
        return QStringLiteral("https://") + handle.mid(at + 1) + QStringLiteral("/@") + handle.left(at);
    }
    return std::nullopt;
}

const Network &networkOf(const QString &id) {
    for (const Network &n : networks())
        if (n.id == id)
            return n;
    return networks().front();
}

} // namespace quorvel::me

namespace quorvel::names {

QString bareName(const QString &text) {
    QString t = text.trimmed();
    qsizetype i = 0;
    while (i < t.size() && t[i] == QLatin1Char('@'))
        ++i;
    return t.mid(i).trimmed();
}

} // namespace quorvel::names

namespace quorvel {

namespace {
const char kAlphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
}

// Leading zero bytes carry no numeric value, so they are counted apart and written as "1". The
// bytes 0, 58 give one zero and the digits 1, 0, hence "121".
QString Base58::encode(const QByteArray &bytes) {
    qsizetype zeros = 0;
    while (zeros < bytes.size() && bytes[zeros] == 0)
        ++zeros;
    std::vector<int> digits; // base 58, least significant first
    for (qsizetype i = zeros; i < bytes.size(); ++i) {
        int carry = static_cast<unsigned char>(bytes[i]);
        // Multiplies the number so far by 256 and adds the new byte. The carry stays at 255 or
        // less between digits, so int is wide enough.
        for (int &d : digits) {
            carry += d * 256;
            d = carry % 58;
            carry /= 58;
        }
        while (carry > 0) {
            digits.push_back(carry % 58);
            carry /= 58;
        }
    }
    QString out(zeros, QLatin1Char('1'));
    for (auto it = digits.rbegin(); it != digits.rend(); ++it)
        out += QLatin1Char(kAlphabet[*it]);
    return out;
}

QByteArray Base58::decode(const QString &text, bool *ok) {
    // Set to true only at the very end. Empty text decodes to an empty result too, so only this
    // flag tells success from failure.
    if (ok)
        *ok = false;
    qsizetype zeros = 0;
    while (zeros < text.size() && text[zeros] == QLatin1Char('1'))
        ++zeros;
    std::vector<int> bytes; // base 256, least significant first
    for (qsizetype i = zeros; i < text.size(); ++i) {
        // The range check comes before the narrowing to char, which would otherwise turn some wide
        // characters into alphabet ones.
        const char *at = text[i].unicode() < 128 ? std::strchr(kAlphabet, char(text[i].unicode())) : nullptr;
        // strchr also finds the closing zero byte when asked for a null character, so that match
        // is refused here.
        if (!at || !*at)
            return {};
        int carry = int(at - kAlphabet);
        for (int &b : bytes) {
            carry += b * 58;
            b = carry & 0xff;
            carry >>= 8;
        }
        while (carry > 0) {
            bytes.push_back(carry & 0xff);
            carry >>= 8;
        }
    }
    QByteArray out(zeros, '\0');
    for (auto it = bytes.rbegin(); it != bytes.rend(); ++it)
        out.append(char(*it));
    if (ok)
        *ok = true;
    return out;
}

QString Did::ofKey(const QByteArray &publicKey) {
    // The size is tested first, so an empty key is not indexed. 2 and 3 are the leading bytes of a
    // compressed point.
    if (publicKey.size() != 33 || (publicKey[0] != 2 && publicKey[0] != 3))
        throw std::invalid_argument("not a compressed P-256 key");
    return QStringLiteral("did:key:z") + Base58::encode(QByteArray("\x80\x24", 2) + publicKey);
}

QByteArray Did::keyOf(const QString &text) {
    const QString did = text.trimmed();
    if (!did.startsWith(QLatin1String("did:key:z")))
        return {};
    bool ok = false;
    const QByteArray bytes = Base58::decode(did.mid(9), &ok);
    // 35 is the two prefix bytes plus the 33 key bytes. Only the form is checked, not whether the
    // point lies on the curve.
    if (!ok || bytes.size() != 35 || !bytes.startsWith(QByteArray("\x80\x24", 2)))
        return {};
    const QByteArray key = bytes.mid(2);
    if (key[0] != 2 && key[0] != 3)
        return {};
    return key;
}

} // namespace quorvel
