#include "quorvel_messaging/inbox/people.h"

#include "quorvel_messaging/friends/friends_port.h"

#include <QHash>

namespace quorvel {

bool Someone::hasNumber() const {
    for (const Reach &r : reaches)
        if (r.number && !r.number->isEmpty())
            return true;
    return false;
}

namespace people {

namespace {

// The comparable form of a phone number; none for what is not one.
std::optional<QString> numberKey(const QString &address) {
    if (address.trimmed().startsWith(QLatin1Char('@')))
        return Friends::digits(address);
    int digits = 0;
    for (QChar c : address)
        if (c.isDigit())
            ++digits;
    if (digits < 7)
        return std::nullopt;
    return Friends::digits(address);
}

QString nameKey(const QString &name) { return name.trimmed().toCaseFolded(); }

} // namespace

QList<Someone> gather(const QList<PhoneContact> &phone, const QList<InboxContact> &others) {
    QList<Someone> out;
    QHash<QString, qsizetype> byNumber;
    QHash<QString, qsizetype> byName;
    auto remember = [&](qsizetype at, const std::optional<QString> &number, const QString &name) {
        if (number)
            if (const auto key = numberKey(*number))
                byNumber.insert(*key, at);
        const QString n = nameKey(name);
        if (!n.isEmpty() && !byName.contains(n))
            byName.insert(n, at);
    };
    for (const PhoneContact &c : phone) {
        if (const auto key = numberKey(c.address); key && byNumber.contains(*key)) {
            Someone &same = out[byNumber.value(*key)];
            same.isFriend = same.isFriend || c.isFriend;
            continue;
        }
        Someone s;
        s.name = c.name.trimmed().isEmpty() ? c.address : c.name;
        s.photo = c.photo;
        if (!c.address.isEmpty())
            s.number = c.address;
        s.label = c.label;
        s.isFriend = c.isFriend;
        s.onPhone = true;
        if (s.number)
            s.reaches.append(Reach::ofNumber(*s.number));
        out.append(s);
        remember(out.size() - 1, s.number, s.name);
    }
    for (const InboxContact &c : others) {
        std::optional<qsizetype> at;
        if (c.phone)
            if (const auto key = numberKey(*c.phone); key && byNumber.contains(*key))
                at = byNumber.value(*key);
        if (!at && byName.contains(nameKey(c.name)))
            at = byName.value(nameKey(c.name));
        if (!at) {
            Someone s;
            s.name = c.name;
            out.append(s);
            at = out.size() - 1;
        }
        Someone &s = out[*at];
        if (!s.photo && c.photo)
            s.photo = c.photo;
        if (!s.number && c.phone && numberKey(*c.phone)) {
            s.number = c.phone;
            s.reaches.append(Reach::ofNumber(*c.phone));
        }
        s.reaches.append(Reach::ofContact(c));
        remember(*at, c.phone, c.name);
    }
    return out;
}

} // namespace people
} // namespace quorvel
