/*
 * Tidies, checks and reads back the web links on a profile. problemOf holds the rules and gives
 * the first broken one as a sentence to show, or none. listOf applies them to a JSON list, and Me
 * uses it both when saving and when loading, so a link that breaks a rule is dropped on either
 * path. problemOf trims nothing itself, so typed text needs tidyLabel and tidyAddress first.
 */
#include "quorvel_messaging/me/own_links.h"

#include "quorvel_messaging/me/me.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace quorvel {

namespace {

// Control characters, zero-width characters, direction marks and overrides, and the byte order
// mark: unseen in text, yet able to make two names look alike or reorder what is read.
const QRegularExpression &unseen() {
    static const QRegularExpression r(QStringLiteral("[\\x{0000}-\\x{001F}\\x{007F}-\\x{009F}\\x{200B}-\\x{200F}"
                                                     "\\x{202A}-\\x{202E}\\x{2060}-\\x{2069}\\x{FEFF}]"),
                                      QRegularExpression::UseUnicodePropertiesOption);
    return r;
}

} // namespace

QString OwnLink::tidyLabel(const QString &text) {
    static const QRegularExpression space(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return text.trimmed().replace(space, QStringLiteral(" "));
}

// A bare example.com gets the https scheme. Text that already has a scheme keeps it, so an http
// one is refused later by problemOf.
QString OwnLink::tidyAddress(const QString &text) {
    const QString t = text.trimmed();
    if (!t.isEmpty() && !t.contains(QLatin1String("://")))
        return QStringLiteral("https://") + t;
    return t;
}

std::optional<QString> OwnLink::problemOf(const QString &label, const QString &address) {
    static const QRegularExpression space(QStringLiteral("\\s"), QRegularExpression::UseUnicodePropertiesOption);
    // At least one dot, parts of up to 63 characters, and a last part of 2 to 24 that starts with
    // a letter, so localhost or a dotted IPv4 number fails. \z is used because $ would also match
    // before a final newline.
    static const QRegularExpression host(
        QStringLiteral("^(?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\\.)+[a-z][a-z0-9-]{0,22}[a-z0-9]\\z"),
        QRegularExpression::CaseInsensitiveOption);
    if (label.isEmpty())
        return QStringLiteral("Give the link a name, like Website.");
    // Counted in code points, so an emoji stored as two UTF-16 units counts as one.
    if (label.toUcs4().size() > kMostLabel)
        return QStringLiteral("A link's name is 24 characters at most.");
    if (unseen().match(label).hasMatch())
        return QStringLiteral("That name has a character that can't be shown.");
    if (address.isEmpty())
        return QStringLiteral("Type the link's address.");
    if (address.size() > kMostAddress)
        return QStringLiteral("An address is 200 characters at most.");
    if (unseen().match(address).hasMatch() || space.match(address).hasMatch())
        return QStringLiteral("An address has no spaces in it.");
    if (!address.startsWith(QLatin1String("https://")))
        return QStringLiteral("Only https:// addresses can be added.");
    if (address.contains(u'\\'))
        return QStringLiteral("That isn't an address.");
    // The scheme takes eight characters. example.com:443/a?b is cut to example.com:443, then to
    // example.com. A user name or another port stays in and fails the pattern, which allows no @
    // or colon.
    QString site = address.mid(8);
    const qsizetype end = site.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    if (end >= 0)
        site = site.left(end);
    if (site.endsWith(QLatin1String(":443")))
        site.chop(4);
    if (site.size() > 100 || !host.match(site).hasMatch())
        return QStringLiteral("An address needs a site's name, like example.com.");
    // QUrl must read the same host as the cutting above, or the address is refused.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().toLower() != site.toLower())
        return QStringLiteral("That isn't an address.");
    return std::nullopt;
}

std::optional<QList<OwnLink>> OwnLink::listOf(const Json &json) {
    if (!json.is_array())
        return std::nullopt;
    QList<OwnLink> out;
    QSet<QString> addresses;
    int looked = 0;
    for (const Json &e : json) {
        // Bounds the work on a long list: at most 20 entries are looked at, bad ones included, and
        // 5 kept.
        if (looked++ >= 20 || out.size() >= kMostLinks)
            break;
        if (!e.is_object() || !e.contains("l") || !e["l"].is_string() || !e.contains("u") || !e["u"].is_string())
            continue;
        const QString l = toQString(e["l"].get<std::string>());
        const QString u = toQString(e["u"].get<std::string>());
        if (l.size() > 96 || u.size() > kMostAddress)
            continue;
        const QString label = tidyLabel(l);
        if (problemOf(label, u) || addresses.contains(u))
            continue;
        addresses.insert(u);
        out.append(OwnLink{label, u});
    }
    return out;
}

QString OwnLink::shortForm() const {
    QString s = address.mid(8);
    // A lone closing slash goes, so example.com/ shows as example.com, but example.com/a/ stays
    // whole.
    if (s.endsWith(u'/') && s.count(u'/') == 1)
        s.chop(1);
    return s;
}

QString OwnLink::host() const { return QUrl(address).host(); }

Json OwnLink::toJson() const { return Json{{"l", toStd(label)}, {"u", toStd(address)}}; }

QList<OwnLink> Me::ownLinks() const {
    if (!_store)
        return {};
    const auto j = stelvane::parseJson(_store->choice(QStringLiteral("me_own_links"), QString()).toUtf8());
    if (!j)
        return {};
    return OwnLink::listOf(*j).value_or(QList<OwnLink>());
}

void Me::setOwnLinks(const QList<OwnLink> &links) {
    if (_store) {
        Json maps = Json::array();
        for (const OwnLink &l : links)
            maps.push_back(l.toJson());
        // The round trip through listOf drops bad, repeated and surplus links before storing. An
        // empty result is stored as empty text, not as [].
        const QList<OwnLink> kept = OwnLink::listOf(maps).value_or(QList<OwnLink>());
        Json stored = Json::array();
        for (const OwnLink &l : kept)
            stored.push_back(l.toJson());
        const QString text = kept.isEmpty() ? QString() : QString::fromUtf8(stelvane::dumpJson(stored));
        const QString before = _store->choice(QStringLiteral("me_own_links"), QString());
        _store->set(QStringLiteral("me_own_links"), text);
        if (text != before)
            _changedHere(QStringLiteral("words"));
    }
    Q_EMIT changed();
}

} // namespace quorvel
