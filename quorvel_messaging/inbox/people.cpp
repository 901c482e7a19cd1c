#include "quorvel_messaging/inbox/people.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace quorvel {

bool Someone::hasNumber() const {
    for (const Reach &r : reaches)
        if (r.number && !r.number->isEmpty())
            return true;
    return false;
}

QSet<QString> Someone::kinds() const {
    QSet<QString> out;
    for (const Reach &r : reaches)
        out.insert(r.contact ? r.contact->network : QStringLiteral("phone"));
    return out;
}

namespace people {

namespace {

QString digitsOf(const QString &text) {
    QString out;
    for (QChar c : text)
        if (c.isDigit())
            out.append(c);
    return out;
}

QString nameKey(const std::optional<QString> &name) {
    if (!name)
        return {};
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return name->trimmed().toLower().replace(blanks, QStringLiteral(" "));
}

int rankOf(const QString &network) {
    if (network == QLatin1String("telegram"))
        return 0;
    if (network == QLatin1String("signal"))
        return 1;
    return 2;
}

struct Building {
    std::optional<PhoneContact> phone;
    QList<InboxContact> contacts;

    std::optional<QString> number() const {
        if (phone && !phone->address.isEmpty())
            return phone->address;
        for (const InboxContact &c : contacts)
            if (c.number)
                return c.number;
        return std::nullopt;
    }
    QString name() const {
        if (phone && !phone->name.trimmed().isEmpty())
            return phone->name.trimmed();
        for (const InboxContact &c : contacts)
            if (!c.name.trimmed().isEmpty())
                return c.name;
        if (const auto n = number())
            return *n;
        return QStringLiteral("Someone");
    }
    bool holds(const QString &network) const {
        return std::any_of(contacts.cbegin(), contacts.cend(),
                           [&](const InboxContact &c) { return c.network == network; });
    }
    Someone someone() const {
        Someone s;
        s.name = name();
        s.number = number();
        if (phone) {
            s.photo = phone->photo;
            s.label = phone->label;
            s.isFriend = phone->isFriend;
            s.onPhone = true;
        }
        if (!s.photo)
            for (const InboxContact &c : contacts)
                if (c.avatar) {
                    s.photo = c.avatar;
                    break;
                }
        if (s.number && (!numberKey(*s.number).isEmpty() ||
                         (phone && phone->isFriend && s.number->startsWith(QLatin1Char('@')))))
            s.reaches.append(Reach::ofNumber(*s.number));
        QList<InboxContact> ranked = contacts;
        std::stable_sort(ranked.begin(), ranked.end(), [](const InboxContact &a, const InboxContact &b) {
            return rankOf(a.network) < rankOf(b.network);
        });
        for (const InboxContact &c : ranked)
            s.reaches.append(Reach::ofContact(c));
        return s;
    }
};

} // namespace

QString numberKey(const QString &number) {
    const QString digits = digitsOf(number);
    if (digits.size() < 7)
        return {};
    return digits.size() > 10 ? digits.right(10) : digits;
}

QList<Someone> gather(const QList<PhoneContact> &phone, const QList<InboxContact> &others) {
    QList<Building> buildings;
    QHash<QString, qsizetype> byNumber;
    QHash<QString, int> phoneNames; // name key to the phone contacts that carry it
    for (const PhoneContact &c : phone) {
        buildings.append(Building{c, {}});
        const QString key = numberKey(c.address);
        if (!key.isEmpty() && !byNumber.contains(key))
            byNumber.insert(key, buildings.size() - 1);
        phoneNames[nameKey(c.name)] += 1;
    }
    // Names shared by two contacts of one network are ambiguous.
    QHash<QString, int> sameNetworkName;
    for (const InboxContact &c : others)
        sameNetworkName[c.network + QChar(0x1F) + nameKey(c.name)] += 1;

    for (const InboxContact &c : others) {
        const QString key = numberKey(c.number.value_or(QString()));
        std::optional<qsizetype> candidate;
        if (!key.isEmpty() && byNumber.contains(key))
            candidate = byNumber.value(key);
        if (!candidate) {
            const QString name = nameKey(c.name);
            if (name.contains(QLatin1Char(' ')) && sameNetworkName.value(c.network + QChar(0x1F) + name) == 1 &&
                phoneNames.value(name) <= 1) {
                std::optional<qsizetype> only;
                int count = 0;
                for (qsizetype i = 0; i < buildings.size(); ++i)
                    if (nameKey(buildings[i].name()) == name) {
                        ++count;
                        only = i;
                    }
                if (count == 1) {
                    const QString theirs = numberKey(buildings[*only].number().value_or(QString()));
                    if (key.isEmpty() || theirs.isEmpty() || key == theirs)
                        candidate = only;
                }
            }
        }
        qsizetype at;
        if (!candidate || buildings[*candidate].holds(c.network)) {
            buildings.append(Building{std::nullopt, {c}});
            at = buildings.size() - 1;
        } else {
            at = *candidate;
            buildings[at].contacts.append(c);
        }
        if (!key.isEmpty() && !byNumber.contains(key))
            byNumber.insert(key, at);
    }

    QList<Someone> out;
    QList<Someone> rest;
    for (const Building &b : buildings)
        (b.phone ? out : rest).append(b.someone());
    std::stable_sort(rest.begin(), rest.end(),
                     [](const Someone &a, const Someone &b) { return a.name.toLower() < b.name.toLower(); });
    out.append(rest);
    return out;
}

QList<Someone> friendsFirst(const QList<Someone> &people) {
    QList<Someone> friends;
    QList<Someone> rest;
    for (const Someone &s : people)
        (s.isFriend ? friends : rest).append(s);
    std::stable_sort(friends.begin(), friends.end(),
                     [](const Someone &a, const Someone &b) { return a.name.toLower() < b.name.toLower(); });
    friends.append(rest);
    return friends;
}

QList<Someone> narrowed(const QList<Someone> &people, const QString &kind) {
    if (kind == QLatin1String("all"))
        return people;
    QList<Someone> out;
    for (const Someone &s : people) {
        bool keep;
        if (kind == QLatin1String("phone"))
            keep = s.onPhone || s.isFriend;
        else if (kind == QLatin1String("friends"))
            keep = s.isFriend;
        else
            keep = s.kinds().contains(kind);
        if (keep)
            out.append(s);
    }
    return out;
}

bool answers(const Someone &someone, const QString &query) {
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return true;
    if (someone.name.toLower().contains(q))
        return true;
    const QString digits = digitsOf(q);
    if (digits.size() > 2)
        for (const Reach &r : someone.reaches) {
            const auto number = r.contact ? r.contact->number : r.number;
            if (number && digitsOf(*number).contains(digits))
                return true;
        }
    for (const Reach &r : someone.reaches)
        if (r.contact && r.contact->handle) {
            const QString h = r.contact->handle->toLower();
            if (h.contains(q) || h.mid(1).contains(q))
                return true;
        }
    return false;
}

} // namespace people
} // namespace quorvel
