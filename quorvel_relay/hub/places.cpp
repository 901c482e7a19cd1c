/*
 * Works out which network place a connection belongs to, limits open sockets by place, and lists
 * the signed-in ends of each account. mayAttach() only asks; attached() and detached() do the
 * counting and must be called in pairs with the same place and known flag. signIn() and signOut()
 * keep the account lists apart from those counts, so connected() gives signed-in ends, not open
 * sockets.
 */
#include "quorvel_relay/hub/places.h"

#include <algorithm>

namespace quorvel::relay {

QString Places::clientOf(const std::optional<QHostAddress> &peer, const std::optional<QString> &forwarded)
{
    if (!peer || peer->isNull())
        return {};
    if (!peer->isLoopback() && !_privateAddress(*peer))
        return peer->toString();
    if (forwarded) {
        const QString last = forwarded->split(QLatin1Char(',')).last().trimmed();
        QHostAddress parsed;
        if (parsed.setAddress(last))
            return parsed.toString();
    }
    return peer->toString();
}

bool Places::_privateAddress(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    // toIPv4Address() also succeeds for an IPv4 address in IPv6 form, so the protocol is tested
    // too.
    if (isV4 && address.protocol() == QAbstractSocket::IPv4Protocol) {
        const int a = int(v4 >> 24), b = int((v4 >> 16) & 0xff);
        return a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR v6 = address.toIPv6Address();
        return (v6[0] & 0xfe) == 0xfc;
    }
    return false;
}

QString Places::placeOf(const QString &text)
{
    QHostAddress address;
    if (!address.setAddress(text) || address.protocol() == QAbstractSocket::IPv4Protocol)
        return text;
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    bool mapped = v6[10] == 0xff && v6[11] == 0xff;
    for (int i = 0; i < 10 && mapped; ++i)
        mapped = v6[i] == 0;
    if (mapped)
        return QStringLiteral("%1.%2.%3.%4").arg(v6[12]).arg(v6[13]).arg(v6[14]).arg(v6[15]);
    // Joins two bytes into hex without leading zeros: 0x0d and 0xb8 give db8.
    auto group = [&](int i) { return QString::number((int(v6[i]) << 8) | v6[i + 1], 16); };
    return group(0) + QLatin1Char(':') + group(2) + QLatin1Char(':') + group(4) + QLatin1String("::/48");
}

bool Places::_placeKnown(const QString &place)
{
    // Both loopback forms count as unknown; the second is what placeOf() makes of the IPv6 one.
    return !place.isEmpty() && !place.endsWith(QLatin1Char('|')) && place != QLatin1String("127.0.0.1")
        && place != QLatin1String("0:0:0::/48");
}

quint64 Places::_placeNo(const QString &place)
{
    if (place.isEmpty() || place.endsWith(QLatin1Char('|')))
        return 0;
    quint64 h = 0xCBF29CE484222325ULL;
    // An FNV-1a style hash over UTF-16 units, cut to 62 bits; different places can share a number.
    for (QChar c : place)
        h = ((h ^ c.unicode()) * 0x100000001B3ULL) & 0x3FFFFFFFFFFFFFFFULL;
    return h | 1;
}

bool Places::mayAttach(const QString &place, bool known) const
{
    return !full() && !(known && _socketsByPlace.value(place) >= kMostPerPlace);
}

void Places::attached(const QString &place, bool known)
{
    ++_open;
    if (known)
        _socketsByPlace[place] += 1;
}

void Places::detached(const QString &place, bool known)
{
    --_open;
    if (known) {
        auto p = _socketsByPlace.find(place);
        if (p != _socketsByPlace.end() && --p.value() <= 0)
            _socketsByPlace.erase(p);
    }
}

std::vector<EndPtr> Places::signIn(const EndPtr &end)
{
    auto &list = _ends[end->account];
    std::vector<EndPtr> replaced;
    for (auto it = list.begin(); it != list.end();) {
        if ((*it)->device == end->device) {
            replaced.push_back(*it);
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    // Checked after same-device ends have gone, so a device signing in again on a full account
    // pushes out no other. Otherwise the end that signed in earliest goes.
    if (list.size() >= size_t(kMostEndsPerAccount)) {
        replaced.push_back(list.front());
        list.erase(list.begin());
    }
    end->id = nextId();
    list.push_back(end);
    // The replaced ends are already off the list, but their sockets are untouched; those are left
    // to the caller.
    return replaced;
}

void Places::signOut(const EndPtr &end)
{
    auto list = _ends.find(end->account);
    if (list == _ends.end())
        return;
    auto &v = list.value();
    // Compares pointers, so an end that signIn() has replaced does not take out its successor.
    auto pos = std::find(v.begin(), v.end(), end);
    if (pos != v.end())
        v.erase(pos);
    if (v.empty())
        _ends.erase(list);
}

// The reference holds only until the next signIn() or signOut().
const std::vector<EndPtr> &Places::endsOf(const QString &account) const
{
    static const std::vector<EndPtr> none;
    auto it = _ends.find(account);
    return it == _ends.end() ? none : it.value();
}

EndPtr Places::byId(quint64 id) const
{
    for (const auto &list : _ends)
        for (const EndPtr &e : list)
            if (e->id == id)
                return e;
    return nullptr;
}

int Places::connected() const
{
    int n = 0;
    for (const auto &list : _ends)
        n += int(list.size());
    return n;
}

} // namespace quorvel::relay
