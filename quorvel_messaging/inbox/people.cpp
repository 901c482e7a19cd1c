#include "quorvel_messaging/inbox/people.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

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
    // Blanks run together as one space; asked for every contact of every
    // search, so no expression engine.
    const QString lower = name->trimmed().toLower();
    bool plain = true;
    for (qsizetype i = 0; i < lower.size() && plain; ++i)
        if (lower[i].isSpace())
            plain = lower[i] == QLatin1Char(' ') && !(i > 0 && lower[i - 1] == QLatin1Char(' '));
    if (plain)
        return lower;
    QString out;
    out.reserve(lower.size());
    bool blank = false;
    for (QChar c : lower) {
        if (c.isSpace()) {
            blank = true;
            continue;
        }
        if (blank)
            out.append(QLatin1Char(' '));
        blank = false;
        out.append(c);
    }
    return out;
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
    // The people gathered so far by the name key they show, kept up to date
    // as contacts join them.
    QHash<QString, QSet<qsizetype>> byName;
    QList<QString> shownKey;
    auto reindex = [&](qsizetype at, const QString &key) {
        if (at < shownKey.size()) {
            if (shownKey[at] == key)
                return;
            byName[shownKey[at]].remove(at);
            shownKey[at] = key;
        } else {
            shownKey.append(key);
        }
        byName[key].insert(at);
    };
    for (const PhoneContact &c : phone) {
        buildings.append(Building{c, {}});
        const QString name = nameKey(c.name);
        reindex(buildings.size() - 1, c.name.trimmed().isEmpty() ? nameKey(buildings.last().name()) : name);
        const QString key = numberKey(c.address);
        if (!key.isEmpty() && !byNumber.contains(key))
            byNumber.insert(key, buildings.size() - 1);
        phoneNames[name] += 1;
    }
    // Names shared by two contacts of one network are ambiguous.
    QHash<QString, int> sameNetworkName;
    QList<QString> contactNames;
    contactNames.reserve(others.size());
    for (const InboxContact &c : others) {
        contactNames.append(nameKey(c.name));
        sameNetworkName[c.network + QChar(0x1F) + contactNames.last()] += 1;
    }

    for (qsizetype n = 0; n < others.size(); ++n) {
        const InboxContact &c = others[n];
        const QString key = numberKey(c.number.value_or(QString()));
        std::optional<qsizetype> candidate;
        if (!key.isEmpty() && byNumber.contains(key))
            candidate = byNumber.value(key);
        if (!candidate) {
            const QString &name = contactNames[n];
            if (name.contains(QLatin1Char(' ')) && sameNetworkName.value(c.network + QChar(0x1F) + name) == 1 &&
                phoneNames.value(name) <= 1) {
                const QSet<qsizetype> named = byName.value(name);
                if (named.size() == 1) {
                    const qsizetype only = *named.cbegin();
                    const QString theirs = numberKey(buildings[only].number().value_or(QString()));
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
        // A phone contact's name stands; one made of contacts may take a later one's.
        const Building &b = buildings[at];
        if (b.contacts.size() == 1 && !b.phone)
            reindex(at, c.name.trimmed().isEmpty() ? nameKey(b.name()) : contactNames[n]);
        else if (!b.phone || b.phone->name.trimmed().isEmpty())
            reindex(at, nameKey(b.name()));
        if (!key.isEmpty() && !byNumber.contains(key))
            byNumber.insert(key, at);
    }

    QList<Someone> out;
    QList<Someone> rest;
    for (const Building &b : buildings)
        (b.phone ? out : rest).append(b.someone());
    // By name, each lowered once.
    std::vector<std::pair<QString, qsizetype>> order;
    order.reserve(size_t(rest.size()));
    for (qsizetype i = 0; i < rest.size(); ++i)
        order.emplace_back(rest[i].name.toLower(), i);
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    out.reserve(out.size() + rest.size());
    for (const auto &[key, i] : order)
        out.append(std::move(rest[i]));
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
