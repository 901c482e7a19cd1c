/*
 * Checks and normalises the short texts that packs are known by. The checks for pack ids, tags and
 * section keys share one shape test, and a plug-in id yields a pack id only if the rest after its
 * "x" passes that test and is not reserved. Versions are checked before they are compared. Nothing
 * here keeps state beyond constants built on first use.
 */
#include "stelvane_plugin_kit/kit_ids.h"

#include <QRegularExpression>

#include <stdexcept>

namespace stelvane::plugin_kit {

namespace {

// Plain ASCII ranges, so letters such as "é" are refused.
bool lowerAlnum(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'); }
bool lowerLetter(QChar c) { return c >= u'a' && c <= u'z'; }

bool shaped(const QString &s, int least, int most, bool digitsAfterFirst)
{
    // Callers pass a least of 1 or more, so an empty text returns here before s[0] is read.
    if (s.size() < least || s.size() > most || !lowerLetter(s[0]))
        return false;
    for (qsizetype i = 1; i < s.size(); ++i) {
        if (digitsAfterFirst ? !lowerAlnum(s[i]) : !lowerLetter(s[i]))
            return false;
    }
    return true;
}

} // namespace

bool KitIds::isPackId(const QString &id) { return shaped(id, 3, 24, true); }
bool KitIds::isTagName(const QString &tag) { return shaped(tag, 1, 16, true); }
bool KitIds::isSectionKey(const QString &key) { return shaped(key, 1, 12, false); }

// Unlike a pack id it may begin with a digit and has no upper length.
bool KitIds::isPluginId(const QString &id)
{
    if (id.isEmpty())
        return false;
    for (QChar c : id) {
        if (!lowerAlnum(c))
            return false;
    }
    return true;
}

std::optional<QString> KitIds::packIdOf(const QString &pluginId)
{
    if (!pluginId.startsWith(QLatin1Char('x')))
        return std::nullopt;
    const QString rest = pluginId.mid(1);
    // "xnotes1" gives "notes1"; "xab" is too short and "xfood" is reserved, so both give nothing.
    if (!isPackId(rest) || reservedId(rest))
        return std::nullopt;
    return rest;
}

const QStringList &KitIds::reservedWords()
{
    static const QStringList words = {
        "notion", "spotify", "codes", "kinds", "spam", "embeds", "actions", "replies", "quiet",
        "strangers", "cleaner", "translate", "recordcall", "scribe", "captions", "watch", "debt",
        "political", "sales", "scams", "reminders", "food", "deliveries", "appointments", "notices",
        "other", "quorvel", "rovoriradezizari", "official", "admin", "system", "market", "marketplace",
        "store", "plugin", "plugins", "settings", "messages"};
    return words;
}

bool KitIds::reservedId(const QString &packId)
{
    // Listed words must match whole, so "foods" is free; own words count anywhere in the id.
    return reservedWords().contains(packId) || ownWordIn(packId);
}

bool KitIds::ownWordIn(const QString &text)
{
    const QString lower = text.toLower();
    QString looked = lower;
    // Only the copy is changed: "steivane" then matches, while a word with its own "i" must be
    // sought in the unchanged text.
    looked.replace(QLatin1Char('i'), QLatin1Char('l'));
    return looked.contains(QLatin1String("stelvane")) || lower.contains(QLatin1String("quorvel"))
           || lower.contains(QLatin1String("rovoriradezizari"));
}

bool Versions::isVersion(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return false;
    for (const QString &p : parts) {
        // "0.10.2" passes, "01.2.3" does not; "1..2" splits into three parts, but the middle one
        // is empty.
        if (p.isEmpty() || p.size() > 5 || (p.size() > 1 && p[0] == u'0'))
            return false;
        for (QChar c : p) {
            if (c < u'0' || c > u'9')
                return false;
        }
    }
    return true;
}

int Versions::compare(const QString &a, const QString &b)
{
    for (const QString &t : {a, b}) {
        if (!isVersion(t))
            throw std::invalid_argument(("Not a version: \"" + t + "\"").toStdString());
    }
    const QStringList x = a.split(QLatin1Char('.')), y = b.split(QLatin1Char('.'));
    for (int i = 0; i < 3; ++i) {
        // Parts are at most 99999, so the difference fits an int, and 10 ranks above 9.
        const int d = x[i].toInt() - y[i].toInt();
        if (d != 0)
            return d;
    }
    return 0;
}

QString packSenderOf(const QString &text)
{
    bool numberLike = !text.isEmpty();
    QString digits;
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits += c;
        else if (!(c == u' ' || c == u'+' || c == u'(' || c == u')' || c == u'.' || c == u'-')) {
            numberLike = false;
            break;
        }
    }
    // "+49 (30) 12-3" becomes "4930123"; "Shop 24" becomes "shop 24".
    return numberLike ? digits : text.trimmed().toLower();
}

QString cutText(const QString &text, int max, bool ellipsis)
{
    if (text.size() <= max)
        return text;
    // The ellipsis takes one place: "abcdefg" cut to 5 is "abcd…".
    int take = ellipsis ? max - 1 : max;
    if (take > 0 && text[take - 1].isHighSurrogate())
        --take;
    // QString::left returns the whole text for a negative count, hence the floor of 0.
    QString out = text.left(std::max(take, 0));
    if (ellipsis)
        out += QChar(0x2026);
    return out;
}

QStringList wordsOfText(const QString &stored)
{
    // "\r\n" splits twice; the empty piece between is dropped below.
    static const QRegularExpression split(QStringLiteral("[\\r\\n,]"));
    QStringList out;
    for (const QString &w : stored.split(split)) {
        const QString t = w.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

} // namespace stelvane::plugin_kit
