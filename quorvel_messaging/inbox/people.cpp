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
    QList<Building> buildings = {};
    QHash<QString, qsizetype> byNumber = {};
    QHash<QString, int> phoneNames = {}; // name key to the phone contacts that carry it
    // How many people show a name key, and the sum of where they stand:
    // with one, the sum is where that one stands.
    struct Named {
        qsizetype count = 0;
        qsizetype sum = 0;
    };
    QHash<QString, Named> byName = {};
    QList<QString> shownKey = {};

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
bool othersAnswer(const QList<qsizetype> &from, const Others &others, const QString &lowered, const QString &q,
                  const QString &digits) {
    if (q.isEmpty() || lowered.contains(q))
        return true;
    for (const qsizetype i : from) {
        const Others::Keys &k = others.keysAt(i);
        if (digits.size() > 2 && k.digits.contains(digits))
            return true;
        if (!k.handle.isEmpty() && k.handle.contains(q))
            return true;
    }
    return false;
}

// A person made of outside contacts alone, as joined.
struct Alone {
    QString lowered;
    qsizetype first = 0; // where its first contact stands among the others
    QList<qsizetype> from;
    int group = -1;
    mutable std::optional<Someone> made; // made when first shown
    mutable size_t stamp = 0;
    const Someone &someone(const QList<InboxContact> &all) const {
        if (!made) {
            made = Building{nullptr, from}.someone(all);
            stamp = stampOf(*made);
        }
        return *made;
    }
};

// The people of some phone contacts and some outside contacts (all of
// them when others is null), each kind in its order.
struct Joined {
    std::vector<Someone> phone; // one a phone contact, in order
    std::vector<Alone> alone;   // in the order they were made, which is by first
    size_t taken = 0;           // phone people handed on so far
};

Joined join(const std::vector<const PhoneContact *> &phone, const std::vector<qsizetype> *others, const Others &o) {
    const QList<InboxContact> &contacts = o.contacts();
    Gathering g{contacts};
    g.buildings.reserve(qsizetype(phone.size()) + (others ? qsizetype(others->size()) : contacts.size()));
    for (const PhoneContact *c : phone)
        g.addPhone(*c);
    if (others)
        for (const qsizetype n : *others)
            g.addOther(contacts[n], o.keysAt(n), n);
    else
        for (qsizetype n = 0; n < contacts.size(); ++n)
            g.addOther(contacts[n], o.keysAt(n), n);
    Joined out;
    out.phone.reserve(phone.size());
    for (const Building &b : std::as_const(g.buildings)) {
        if (b.phone)
            out.phone.push_back(b.someone(contacts));
        else
            out.alone.push_back(Alone{loweredName(b, o), b.from.first(), b.from, -1, std::nullopt});
    }
    return out;
}

// Everyone's group: two share one when a number or a name (of two words or
// more) could join them, directly or through others. Joining keeps within
// a group, so a group joins alike whatever the rest of the lists hold.
struct Groups {
    std::vector<int> ofPhone, ofOther;
    std::vector<std::vector<int>> phones;        // each group's phone contacts, in order
    std::vector<std::vector<qsizetype>> others;  // and its outside contacts
};

Groups groupsOf(const QList<PhoneContact> &phone, const Others &o) {
    const qsizetype np = phone.size(), no = o.contacts().size();
    std::vector<qsizetype> up(size_t(np + no));
    for (size_t i = 0; i < up.size(); ++i)
        up[i] = qsizetype(i);
    auto root = [&](qsizetype i) {
        while (up[size_t(i)] != i)
            i = up[size_t(i)] = up[size_t(up[size_t(i)])];
        return i;
    };
    QHash<QString, qsizetype> byNumber, byName;
    auto link = [&](QHash<QString, qsizetype> &holders, const QString &key, qsizetype item) {
        if (key.isEmpty())
            return;
        const auto it = holders.constFind(key);
        if (it == holders.constEnd())
            holders.insert(key, item);
        else
            up[size_t(root(item))] = root(*it);
    };
    // Only a name with a blank is ever looked up.
    auto named = [&](const QString &key, qsizetype item) {
        if (key.contains(QLatin1Char(' ')))
            link(byName, key, item);
    };
    for (qsizetype i = 0; i < np; ++i) {
        const PhoneContact &c = phone[i];
        link(byNumber, numberKey(c.address), i);
        named(nameKey(c.name), i);
        named(nameKey(c.address), i); // a blank name shows the number
    }
    for (qsizetype n = 0; n < no; ++n) {
        const Others::Keys &k = o.keysAt(n);
        link(byNumber, k.number, np + n);
        named(k.name, np + n);
        if (const auto &number = o.contacts()[n].number)
            named(nameKey(number), np + n);
    }
    Groups g;
    QHash<qsizetype, int> ids;
    auto groupOf = [&](qsizetype item) {
        const qsizetype r = root(item);
        auto it = ids.constFind(r);
        if (it != ids.constEnd())
            return *it;
        const int id = int(g.phones.size());
        ids.insert(r, id);
        g.phones.emplace_back();
        g.others.emplace_back();
        return id;
    };
    for (qsizetype i = 0; i < np; ++i) {
        g.ofPhone.push_back(groupOf(i));
        g.phones[size_t(g.ofPhone.back())].push_back(int(i));
    }
    for (qsizetype n = 0; n < no; ++n) {
        g.ofOther.push_back(groupOf(np + n));
        g.others[size_t(g.ofOther.back())].push_back(n);
    }
    return g;
}

QList<Someone> shown(Joined &joined, const Others &others, const QString &query) {
    const QString q = query.trimmed().toLower();
    const QString digits = digitsOf(q);
    QList<Someone> out;
    out.reserve(qsizetype(joined.phone.size()));
    for (Someone &s : joined.phone)
        out.append(std::move(s));
    std::vector<const Alone *> order;
    for (const Alone &a : joined.alone)
        if (othersAnswer(a.from, others, a.lowered, q, digits))
            order.push_back(&a);
    std::stable_sort(order.begin(), order.end(), [](const Alone *a, const Alone *b) { return a->lowered < b->lowered; });
    for (const Alone *a : order)
        out.append(a->someone(others.contacts()));
    return out;
}

} // namespace

QList<Someone> gather(const QList<PhoneContact> &phone, const Others &others, const QString &query) {
    std::vector<const PhoneContact *> all;
    all.reserve(size_t(phone.size()));
    for (const PhoneContact &c : phone)
        all.push_back(&c);
    Joined joined = join(all, nullptr, others);
    return shown(joined, others, query);
}

// The phone list joined whole, its people by phone contact and by group.
struct Gatherer::Base {
    QList<PhoneContact> phone;
    Groups groups;
    std::vector<Someone> people; // one a phone contact
    mutable std::vector<size_t> stamps; // of people, 0 until asked for
    std::vector<Alone> alone;    // by lowered name, then by first
    // Each group's people without its phone contacts, once asked for.
    mutable std::vector<std::optional<std::vector<Alone>>> bare;
};

Gatherer::Gatherer(std::shared_ptr<const Others> others) : _others(std::move(others)) {}

Gatherer::~Gatherer() = default;

namespace {

// Marks the phone contacts of base that phone holds, in order; false when
// phone is not drawn from base.
bool drawnFrom(const QList<PhoneContact> &phone, const QList<PhoneContact> &base, std::vector<char> &kept) {
    kept.assign(size_t(base.size()), 0);
    qsizetype j = 0;
    for (const PhoneContact &c : phone) {
        while (j < base.size() && !(base[j] == c))
            ++j;
        if (j == base.size())
            return false;
        kept[size_t(j++)] = 1;
    }
    return true;
}

} // namespace

std::unique_ptr<Gatherer::Base> Gatherer::whole(const QList<PhoneContact> &phone, const Others &others) {
    auto base = std::make_unique<Base>();
    base->phone = phone;
    std::vector<const PhoneContact *> all;
    for (const PhoneContact &c : std::as_const(base->phone))
        all.push_back(&c);
    Joined joined = join(all, nullptr, others);
    base->groups = groupsOf(base->phone, others);
    base->people = std::move(joined.phone);
    base->alone = std::move(joined.alone);
    for (Alone &a : base->alone)
        a.group = base->groups.ofOther[size_t(a.first)];
    base->bare.resize(base->groups.phones.size());
    base->stamps.assign(base->people.size(), 0);
    std::stable_sort(base->alone.begin(), base->alone.end(), [](const Alone &a, const Alone &b) { return a.lowered < b.lowered; });
    return base;
}

QList<Someone> Gatherer::gather(const QList<PhoneContact> &phone, const QString &query, QList<size_t> *stamps) {
    const Others &others = *_others;
    std::vector<char> kept;
    if (!_base || !drawnFrom(phone, _base->phone, kept)) {
        _base = whole(phone, others);
        kept.assign(size_t(phone.size()), 1);
    }
    const Base &b = *_base;
    // A group that lost a phone contact is joined again without it, unless
    // it holds no outside contacts (its phone contacts stand alone) or it
    // lost them all (it joins as it does without any, once).
    enum Change : char { same, bare, again };
    std::vector<char> change(b.groups.phones.size(), same);
    for (size_t j = 0; j < kept.size(); ++j) {
        const int g = b.groups.ofPhone[j];
        if (!kept[j] && !b.groups.others[size_t(g)].empty())
            change[size_t(g)] = bare;
    }
    std::vector<Joined> joined;
    std::vector<int> slot(change.size(), -1);
    for (size_t g = 0; g < change.size(); ++g) {
        if (change[g] != bare)
            continue;
        std::vector<const PhoneContact *> left;
        for (const int j : b.groups.phones[g])
            if (kept[size_t(j)])
                left.push_back(&b.phone[j]);
        if (left.empty()) {
            if (!b.bare[g])
                b.bare[g] = join({}, &b.groups.others[g], others).alone;
            continue;
        }
        change[g] = again;
        slot[g] = int(joined.size());
        joined.push_back(join(left, &b.groups.others[g], others));
    }
    _joinedAgain = int(joined.size());
    QList<Someone> out;
    out.reserve(phone.size());
    for (size_t j = 0; j < kept.size(); ++j) {
        if (!kept[j])
            continue;
        const int g = b.groups.ofPhone[j];
        if (change[size_t(g)] == again) {
            Joined &re = joined[size_t(slot[size_t(g)])];
            out.append(re.phone[re.taken++]);
            if (stamps)
                stamps->append(stampOf(out.last()));
        } else {
            out.append(b.people[j]);
            if (stamps) {
                if (!b.stamps[j])
                    b.stamps[j] = stampOf(b.people[j]);
                stamps->append(b.stamps[j]);
            }
        }
    }
    // The others alone that answer, by name and then by where they stand.
    const QString q = query.trimmed().toLower();
    const QString digits = digitsOf(q);
    std::vector<const Alone *> order;
    auto add = [&](const Alone &a) {
        if (othersAnswer(a.from, others, a.lowered, q, digits))
            order.push_back(&a);
    };
    for (const Alone &a : b.alone)
        if (change[size_t(a.group)] == same)
            add(a);
    const size_t unchanged = order.size();
    for (size_t g = 0; g < change.size(); ++g)
        if (change[g] == bare)
            for (const Alone &a : *b.bare[g])
                add(a);
    for (const Joined &re : joined)
        for (const Alone &a : re.alone)
            add(a);
    if (order.size() != unchanged)
        std::sort(order.begin(), order.end(), [](const Alone *x, const Alone *y) {
            return x->lowered != y->lowered ? x->lowered < y->lowered : x->first < y->first;
        });
    for (const Alone *a : order) {
        out.append(a->someone(others.contacts()));
        if (stamps)
            stamps->append(a->stamp);
    }
    return out;
}

size_t stampOf(const Someone &s) {
    size_t h = qHashMulti(0, s.name, s.photo.has_value(), s.photo.value_or(QString()), s.number.value_or(QString()),
                          s.label.value_or(QString()), s.isFriend, s.onPhone);
    for (const Reach &r : s.reaches) {
        if (r.number)
            h = qHashMulti(h, 1, *r.number);
        if (const auto &c = r.contact)
            h = qHashMulti(h, 2, c->network, c->id, c->name, c->number.value_or(QString()), c->avatar.value_or(QString()),
                           c->handle.value_or(QString()));
    }
    return h ? h : 1;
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
