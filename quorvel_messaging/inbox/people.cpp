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
    // Written in place: asked for every contact of every search.
    QString out(text.size(), Qt::Uninitialized);
    qsizetype n = 0;
    for (QChar c : text)
        if (c.isDigit())
            out[n++] = c;
    out.truncate(n);
    return out;
}

// Whether numberKey would give a key (seven digits or more), counted
// without making one.
bool hasNumberKey(const QString &number) {
    int digits = 0;
    for (QChar c : number)
        if (c.isDigit() && ++digits >= 7)
            return true;
    return false;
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

// A person as they are gathered: their phone contact, and the outside
// contacts that joined them by where they stand among the others (read in
// place, never copied until the person is made).
struct Building {
    const PhoneContact *phone = nullptr; // in the list gathered
    QList<qsizetype> from; // where its contacts stand among the others

    std::optional<QString> number(const QList<InboxContact> &all) const {
        if (phone && !phone->address.isEmpty())
            return phone->address;
        for (const qsizetype i : from)
            if (all[i].number)
                return all[i].number;
        return std::nullopt;
    }
    QString name(const QList<InboxContact> &all) const {
        if (phone && !phone->name.trimmed().isEmpty())
            return phone->name.trimmed();
        for (const qsizetype i : from)
            if (!all[i].name.trimmed().isEmpty())
                return all[i].name;
        if (const auto n = number(all))
            return *n;
        return QStringLiteral("Someone");
    }
    bool holds(const QList<InboxContact> &all, const QString &network) const {
        return std::any_of(from.cbegin(), from.cend(), [&](qsizetype i) { return all[i].network == network; });
    }
    Someone someone(const QList<InboxContact> &all) const {
        Someone s;
        s.name = name(all);
        s.number = number(all);
        if (phone) {
            s.photo = phone->photo;
            s.label = phone->label;
            s.isFriend = phone->isFriend;
            s.onPhone = true;
        }
        if (!s.photo)
            for (const qsizetype i : from)
                if (all[i].avatar) {
                    s.photo = all[i].avatar;
                    break;
                }
        if (s.number && (hasNumberKey(*s.number) ||
                         (phone && phone->isFriend && s.number->startsWith(QLatin1Char('@')))))
            s.reaches.append(Reach::ofNumber(*s.number));
        QList<qsizetype> ranked = from;
        std::stable_sort(ranked.begin(), ranked.end(), [&](qsizetype a, qsizetype b) {
            return rankOf(all[a].network) < rankOf(all[b].network);
        });
        for (const qsizetype i : ranked)
            s.reaches.append(Reach::ofContact(all[i]));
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

Others::Others(QList<InboxContact> contacts) : _contacts(std::move(contacts)) {
    _keys.reserve(size_t(_contacts.size()));
    // Names shared by two contacts of one network are ambiguous.
    QHash<QString, int> sameNetworkName;
    for (const InboxContact &c : std::as_const(_contacts)) {
        Keys k;
        k.name = nameKey(c.name);
        k.number = numberKey(c.number.value_or(QString()));
        if (!c.name.trimmed().isEmpty())
            k.lowered = c.name.toLower();
        if (c.number)
            k.digits = digitsOf(*c.number);
        if (c.handle)
            k.handle = c.handle->toLower();
        sameNetworkName[c.network + QChar(0x1F) + k.name] += 1;
        _keys.push_back(std::move(k));
    }
    for (qsizetype i = 0; i < _contacts.size(); ++i)
        _keys[size_t(i)].sameNetwork = sameNetworkName.value(_contacts[i].network + QChar(0x1F) + _keys[size_t(i)].name);
}

QList<Someone> gather(const QList<PhoneContact> &phone, const QList<InboxContact> &others) {
    return gather(phone, Others(others));
}

namespace {

// The people gathered so far: who holds which number, which phone names
// are shared, and the people by the name key they show, kept up to date as
// contacts join them.
struct Gathering {
    const QList<InboxContact> &all; // the outside contacts
    QList<Building> buildings;
    QHash<QString, qsizetype> byNumber;
    QHash<QString, int> phoneNames; // name key to the phone contacts that carry it
    // How many people show a name key, and the sum of where they stand:
    // with one, the sum is where that one stands.
    struct Named {
        qsizetype count = 0;
        qsizetype sum = 0;
    };
    QHash<QString, Named> byName;
    QList<QString> shownKey;

    void reindex(qsizetype at, const QString &key) {
        if (at < shownKey.size()) {
            if (shownKey[at] == key)
                return;
            Named &before = byName[shownKey[at]];
            before.count -= 1;
            before.sum -= at;
            shownKey[at] = key;
        } else {
            shownKey.append(key);
        }
        Named &now = byName[key];
        now.count += 1;
        now.sum += at;
    }
    void addPhone(const PhoneContact &c) {
        buildings.append(Building{&c, {}});
        const QString name = nameKey(c.name);
        reindex(buildings.size() - 1, c.name.trimmed().isEmpty() ? nameKey(buildings.last().name(all)) : name);
        const QString key = numberKey(c.address);
        if (!key.isEmpty() && !byNumber.contains(key))
            byNumber.insert(key, buildings.size() - 1);
        phoneNames[name] += 1;
    }
    // The person an outside contact joins, if any.
    std::optional<qsizetype> joins(const Others::Keys &k) const {
        if (!k.number.isEmpty() && byNumber.contains(k.number))
            return byNumber.value(k.number);
        if (!k.name.contains(QLatin1Char(' ')) || k.sameNetwork != 1 || phoneNames.value(k.name) > 1)
            return std::nullopt;
        const auto named = byName.constFind(k.name);
        if (named == byName.constEnd() || named->count != 1)
            return std::nullopt;
        const qsizetype only = named->sum;
        const QString theirs = numberKey(buildings[only].number(all).value_or(QString()));
        if (k.number.isEmpty() || theirs.isEmpty() || k.number == theirs)
            return only;
        return std::nullopt;
    }
    void addOther(const InboxContact &c, const Others::Keys &k, qsizetype index) {
        const std::optional<qsizetype> candidate = joins(k);
        qsizetype at;
        if (!candidate || buildings[*candidate].holds(all, c.network)) {
            buildings.append(Building{nullptr, {index}});
            at = buildings.size() - 1;
        } else {
            at = *candidate;
            buildings[at].from.append(index);
        }
        // A phone contact's name stands; one made of contacts may take a later one's.
        const Building &b = buildings[at];
        if (b.from.size() == 1 && !b.phone)
            reindex(at, c.name.trimmed().isEmpty() ? nameKey(b.name(all)) : k.name);
        else if (!b.phone || b.phone->name.trimmed().isEmpty())
            reindex(at, nameKey(b.name(all)));
        if (!k.number.isEmpty() && !byNumber.contains(k.number))
            byNumber.insert(k.number, at);
    }
};

// The shown name of a person made of outside contacts alone, lowered.
QString loweredName(const Building &b, const Others &others) {
    for (const qsizetype i : b.from)
        if (const QString &l = others.keysAt(i).lowered; !l.isEmpty())
            return l;
    return b.name(others.contacts()).toLower();
}

// answers() of such a person, from the keys worked out before.
bool othersAnswer(const Building &b, const Others &others, const QString &lowered, const QString &q,
                  const QString &digits) {
    if (q.isEmpty() || lowered.contains(q))
        return true;
    for (const qsizetype i : b.from) {
        const Others::Keys &k = others.keysAt(i);
        if (digits.size() > 2 && k.digits.contains(digits))
            return true;
        if (!k.handle.isEmpty() && k.handle.contains(q))
            return true;
    }
    return false;
}

} // namespace

QList<Someone> gather(const QList<PhoneContact> &phone, const Others &others, const QString &query) {
    const QList<InboxContact> &contacts = others.contacts();
    Gathering g{contacts};
    g.buildings.reserve(phone.size() + others.contacts().size());
    for (const PhoneContact &c : phone)
        g.addPhone(c);
    for (qsizetype n = 0; n < contacts.size(); ++n)
        g.addOther(contacts[n], others.keysAt(n), n);

    const QString q = query.trimmed().toLower();
    const QString digits = digitsOf(q);
    QList<Someone> out;
    // The rest by name, each lowered once.
    std::vector<std::pair<QString, qsizetype>> order;
    for (qsizetype i = 0; i < g.buildings.size(); ++i) {
        const Building &b = g.buildings[i];
        if (b.phone) {
            out.append(b.someone(contacts));
            continue;
        }
        QString lowered = loweredName(b, others);
        if (othersAnswer(b, others, lowered, q, digits))
            order.emplace_back(std::move(lowered), i);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    out.reserve(out.size() + qsizetype(order.size()));
    for (const auto &[key, i] : order)
        out.append(g.buildings[i].someone(contacts));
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
