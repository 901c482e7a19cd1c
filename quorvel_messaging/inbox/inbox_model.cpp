/*
 * Turns loosely typed JSON and plain record fields into the values and wording the inbox shows.
 * Attachment cards come in through InboxCard::listOf(), which hands each object to of(); that
 * reads fields through cardText(), so a number or object where text was expected still becomes
 * text. The remaining functions work only on the record they belong to and on their arguments:
 * comparing chats for display, naming media kinds, wording presence, and telling whether a group
 * change holds anything.
 */
#include "quorvel_messaging/inbox/inbox_model.h"

#include "stelvane_base/json.h"

#include <QHashFunctions>

#include <algorithm>
#include <stdexcept>

namespace quorvel {

using stelvane::Json;

// The time specs are compared as well because QDateTime's == looks only at the instant: the same
// moment held once in UTC and once in local time is equal, yet would be displayed differently.
bool InboxChat::sameShown(const InboxChat &o) const {
    return id == o.id && title == o.title && last == o.last && unread == o.unread && at == o.at &&
           at.timeSpec() == o.at.timeSpec() && avatar == o.avatar && mine == o.mine && group == o.group &&
           pinned == o.pinned && muted == o.muted;
}

// The sticker flag matters only for images: "image/webp" with it gives "sticker", while
// "video/webm" with it is still "video". An empty or unknown type ends up as "file".
QString InboxMedia::kindOf(const QString &mime, bool sticker) {
    if (mime.startsWith(QLatin1String("image/")))
        return sticker ? QStringLiteral("sticker") : QStringLiteral("photo");
    if (mime.startsWith(QLatin1String("video/")))
        return QStringLiteral("video");
    if (mime.startsWith(QLatin1String("audio/")))
        return QStringLiteral("audio");
    return QStringLiteral("file");
}

namespace {

// A JSON value as text: strings as they stand, null as empty, others dumped.
QString cardText(const Json &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    if (it->is_string())
        return stelvane::toQString(it->get<std::string>());
    return QString::fromUtf8(stelvane::dumpJson(*it));
}

QString valueText(const Json &v) {
    if (v.is_null())
        return {};
    if (v.is_string())
        return stelvane::toQString(v.get<std::string>());
    return QString::fromUtf8(stelvane::dumpJson(v));
}

} // namespace

// Anything but an object gives an empty card. Wrongly typed text fields are tolerated, but a
// wrongly typed list or time throws, and the card built so far is lost with it.
InboxCard InboxCard::of(const Json &object) {
    InboxCard card;
    if (!object.is_object())
        return card;
    QString color = cardText(object, "color");
    if (color.startsWith(QLatin1Char('#')))
        color.remove(0, 1);
    // Six hexadecimal digits and nothing else: no sign, blank or "0x".
    const auto isHex = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
    };
    // "#36a64f" loses its "#", passes as six digits and becomes 0xFF36A64F, the top byte making it
    // opaque. A short form such as "#abc" fails the length test and leaves the colour unset.
    if (color.size() == 6 && std::all_of(color.cbegin(), color.cend(), isHex))
        card.color = 0xFF000000u | color.toUInt(nullptr, 16);
    card.pretext = cardText(object, "pretext").trimmed();
    card.author = cardText(object, "author").trimmed();
    card.title = cardText(object, "title").trimmed();
    card.text = cardText(object, "text").trimmed();
    card.footer = cardText(object, "footer").trimmed();
    if (const QString link = cardText(object, "link").trimmed(); !link.isEmpty())
        card.link = link;
    if (const auto f = object.find("fields"); f != object.end() && !f->is_null()) {
        if (!f->is_array())
            throw std::invalid_argument("card fields are not a list");
        for (const Json &item : *f) {
            if (!item.is_object())
                continue;
            InboxCardField field;
            field.title = cardText(item, "title").trimmed();
            field.value = cardText(item, "value").trimmed();
            const auto s = item.find("short");
            // The type is tested before get<bool>(), which throws on a value that is not a
            // boolean; a "short" of "true" in quotes therefore counts as false.
            field.isShort = s != item.end() && s->is_boolean() && s->get<bool>();
            card.fields.append(field);
        }
    }
    if (const auto ts = object.find("ts"); ts != object.end() && !ts->is_null()) {
        if (!ts->is_number())
            throw std::invalid_argument("card time is not a number");
        const double ms = ts->get<double>();
        // The time is in milliseconds. Zero, negative values and fractions below 1 mean no time,
        // so the card does not show the epoch.
        if (ms >= 1)
            card.at = QDateTime::fromMSecsSinceEpoch(qint64(ms));
    }
    if (const auto b = object.find("buttons"); b != object.end() && !b->is_null()) {
        if (!b->is_array())
            throw std::invalid_argument("card buttons are not a list");
        for (const Json &item : *b) {
            if (!item.is_object())
                continue;
            const QString url = cardText(item, "url");
            if (url.isEmpty())
                continue;
            // A button without words of its own is named by its address.
            const auto t = item.find("text");
            // Only a missing or null "text" falls back to the address. An empty string is kept as
            // an empty label, and a number such as 5 becomes "5".
            card.buttons.append({t == item.end() || t->is_null() ? url : valueText(*t), url});
        }
    }
    return card;
}

QList<InboxCard> InboxCard::listOf(const Json &value) {
    QList<InboxCard> out;
    if (!value.is_array())
        return out;
    // An exception from of() is not caught here, so one card with a badly typed list or time makes
    // the whole call fail, not just that card.
    for (const Json &item : value)
        if (item.is_object())
            out.append(of(item));
    return out;
}

QString InboxMention::toString() const {
    return QStringLiteral("InboxMention(%1+%2, user: %3, username: %4)").arg(offset).arg(length).arg(user, username);
}

// Hashes the same four fields that the defaulted == compares, so equal mentions hash alike. A
// field added to the record has to stay consistent between the two.
size_t qHash(const InboxMention &m, size_t seed) {
    return qHashMulti(seed, m.offset, m.length, m.user, m.username);
}

// The first matching flag wins, so somebody both busy and online reads as "busy". The last-seen
// data is consulted only when no flag is set, and an exact time is preferred to the network's own
// text.
std::optional<QString> InboxPresence::words(const QDateTime &now) const {
    if (busy)
        return QStringLiteral("busy");
    if (online)
        return QStringLiteral("online");
    if (away)
        return QStringLiteral("away");
    if (!lastSeen) {
        if (lastSeenText)
            return QStringLiteral("last seen ") + *lastSeenText;
        return std::nullopt;
    }
    const qint64 seconds = lastSeen->secsTo(now);
    // A last-seen time ahead of now, as when two clocks differ, gives negative seconds and also
    // lands here.
    if (seconds < 60)
        return QStringLiteral("last seen just now");
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QStringLiteral("last seen %1 min ago").arg(minutes);
    // The divisions round down: 7199 seconds are 119 minutes and so "1 h ago".
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QStringLiteral("last seen %1 h ago").arg(hours);
    const qint64 days = hours / 24;
    // 167 hours are still "6 d ago"; from 168 hours, seven full days, the wording turns vague.
    if (days > 6)
        return QStringLiteral("last seen a long time ago");
    return QStringLiteral("last seen %1 d ago").arg(days);
}

QSet<GroupFeature> GroupDetails::everyFeature() {
    QSet<GroupFeature> all;
    // Walks the enum by number, so it relies on title being the first value, leave the last, and
    // no gaps between them. A feature placed after leave would not be included.
    for (int f = int(GroupFeature::title); f <= int(GroupFeature::leave); ++f)
        all.insert(GroupFeature(f));
    return all;
}

// An optional counts as soon as it is set, whatever it holds: a description set to an empty
// string, or a rule set to false, is a change to be sent.
bool GroupChange::isEmpty() const {
    return !title && !description && !photo && !timer && add.isEmpty() && remove.isEmpty() && admin.isEmpty() &&
           unadmin.isEmpty() && !announcementsOnly && !editInfoAdminsOnly && !addPeopleAdminsOnly && !leave;
}

} // namespace quorvel
