/*
 * Judges from each device heard whether a friend's account has gained one, and keeps the findings
 * as one JSON text in the store. heard() opens a record on first contact; later it either releases
 * the devices held against the one now speaking, or adds a new device and then holds it, notes it
 * or just learns it. sawUnnamedOld() releases those held without a named predecessor. Changes are
 * written before changed() is emitted, and the constructor reads them back.
 */
#include "quorvel_messaging/friends/friend_devices.h"

#include "quorvel_messaging/me/me_store.h"
#include "stelvane_base/bytes.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"


#include <algorithm>

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace {

const QString kKey = QStringLiteral("friend_devices");

bool deviceId(const QString &id) { return stelvane::isLowerHex(id, 32); }

bool isInt(const Json &v) { return v.is_number_integer() || v.is_number_unsigned(); }

} // namespace

FriendDevices::FriendDevices(MeStore *store, QObject *parent) : QObject(parent), _store(store) { read(); }

// Forgets devices held for kHoldMs, seven days, or longer: the old device stayed silent all that
// time, so it counts as a move. The result tells the caller that the record needs writing.
bool FriendDevices::dropHeld(Peer &peer, qint64 now) {
    return peer.held.removeIf([now](const QString &, const Held &h) { return now - h.time >= kHoldMs; });
}

// Adds to the last note when the two times are less than a day apart, else starts a new one. The
// note keeps its first time: devices at hour 0 and hour 20 give one note with count 2, and one at
// hour 25 starts another.
NewDeviceNote FriendDevices::note(Peer &peer, qint64 time) {
    if (!peer.notes.isEmpty() && std::llabs(peer.notes.last().time - time) < kDayMs) {
        peer.notes.last().count += 1;
        return peer.notes.last();
    }
    peer.notes.append({time, 1});
    // A released device brings the earlier time at which it was held, so its note may belong
    // before the last one. Sorting keeps last() the newest and lets the trimming below drop the
    // oldest.
    std::stable_sort(peer.notes.begin(), peer.notes.end(),
                     [](const NewDeviceNote &a, const NewDeviceNote &b) { return a.time < b.time; });
    while (peer.notes.size() > kMostNotes)
        peer.notes.removeFirst();
    return {time, 1};
}

std::optional<NewDeviceNote> FriendDevices::heard(const QString &friendId, const QString &device,
                                                  const std::optional<QString> &replaces, bool unnamedOld) {
    if (friendId == _own)
        return std::nullopt;
    const qint64 now = stelvane::Clock::instance().nowMs();
    Peer *peer = _peers.find(friendId);
    // The first device heard from a friend is the starting point and makes no note, as there is
    // nothing to compare it with.
    if (!peer) {
        Peer p;
        p.first = now;
        p.devices.set(device, now);
        _peers.set(friendId, p);
        write();
        return std::nullopt;
    }
    bool changedAny = dropHeld(*peer, now);
    std::optional<NewDeviceNote> made;
    // A known device speaks. Whatever is held as its replacement was in fact added beside it, and
    // is noted with the time it was first heard. The ids are gathered first, so that held is not
    // changed while it is walked.
    if (peer->devices.contains(device)) {
        QList<std::pair<QString, Held>> released;
        for (const auto &[id, h] : peer->held)
            if (h.replaces == device)
                released.append({id, h});
        for (const auto &[id, h] : released) {
            peer->held.remove(id);
            made = note(*peer, h.time);
        }
        if (changedAny || made)
            write();
        if (made)
            Q_EMIT changed();
        return made;
    }
    // The device counts as known from here on, even while it is held. The time stored is that of
    // this first hearing and is not renewed later, so the trimming below drops the device that was
    // first heard longest ago.
    peer->devices.set(device, now);
    while (int(peer->devices.size()) > kMostDevices) {
        QString oldest;
        qint64 at = 0;
        bool first = true;
        for (const auto &[id, t] : peer->devices)
            if (first || t < at) {
                oldest = id;
                at = t;
                first = false;
            }
        peer->devices.remove(oldest);
    }
    // Devices that turn up within a day of first contact are learnt without a note. After that,
    // one that names a known predecessor is held under that name, one with an unnamed predecessor
    // is held under an empty name, and the rest are noted at once.
    if (now - peer->first >= kDayMs) {
        if (replaces && !replaces->isEmpty() && peer->devices.contains(*replaces))
            peer->held.set(device, Held{now, *replaces});
        else if (unnamedOld)
            peer->held.set(device, Held{now, QString()});
        else
            made = note(*peer, now);
    }
    write();
    if (made)
        Q_EMIT changed();
    return made;
}

// The counterpart of heard() for an old device that gives no id: it releases the devices held
// under an empty name. An unknown friend gets no record here.
std::optional<NewDeviceNote> FriendDevices::sawUnnamedOld(const QString &friendId) {
    Peer *peer = _peers.find(friendId);
    if (!peer)
        return std::nullopt;
    const qint64 now = stelvane::Clock::instance().nowMs();
    bool changedAny = dropHeld(*peer, now);
    std::optional<NewDeviceNote> made;
    QList<std::pair<QString, Held>> released;
    for (const auto &[id, h] : peer->held)
        if (h.replaces.isEmpty())
            released.append({id, h});
    for (const auto &[id, h] : released) {
        peer->held.remove(id);
        made = note(*peer, h.time);
    }
    if (changedAny || made)
        write();
    if (made)
        Q_EMIT changed();
    return made;
}

QList<NewDeviceNote> FriendDevices::notesFor(const QString &friendId) const {
    const Peer *peer = _peers.find(friendId);
    return peer ? peer->notes : QList<NewDeviceNote>();
}

// The whole record goes, so the next device heard from this friend is a first contact again and
// makes no note.
bool FriendDevices::forget(const QString &friendId) {
    if (!_peers.remove(friendId))
        return false;
    write();
    Q_EMIT changed();
    return true;
}

void FriendDevices::read() {
    _peers.clear();
    if (!_store)
        return;
    QString text = _store->choice(kKey, QString());
    if (text.isEmpty())
        text = QStringLiteral("{}");
    const auto parsed = stelvane::parseJson(text.toUtf8());
    if (!parsed || !parsed->is_object()) {
        stelvane::devLog(u"friends", QStringLiteral("the friend devices record did not read"));
        return;
    }
    // A friend without a whole number in "f" or an object in "d" is skipped, while a bad device,
    // held entry or note is skipped alone. Each friend is set once fully read, so an exception
    // keeps those before it.
    try {
        for (auto it = parsed->begin(); it != parsed->end(); ++it) {
            const Json &m = it.value();
            if (!m.is_object() || !m.contains("f") || !isInt(m["f"]) || !m.contains("d") || !m["d"].is_object())
                continue;
            Peer p;
            p.first = m["f"].get<qint64>();
            for (auto d = m["d"].begin(); d != m["d"].end(); ++d)
                if (deviceId(toQString(d.key())) && isInt(d.value()))
                    p.devices.set(toQString(d.key()), d.value().get<qint64>());
            if (m.contains("h") && m["h"].is_object())
                for (auto h = m["h"].begin(); h != m["h"].end(); ++h) {
                    const Json &v = h.value();
                    if (deviceId(toQString(h.key())) && v.is_array() && v.size() == 2 && isInt(v[0]) &&
                        v[1].is_string())
                        p.held.set(toQString(h.key()), Held{v[0].get<qint64>(), toQString(v[1].get<std::string>())});
                }
            if (m.contains("n") && m["n"].is_array())
                for (const Json &n : m["n"])
                    if (n.is_array() && n.size() == 2 && isInt(n[0]) && isInt(n[1]))
                        p.notes.append({n[0].get<qint64>(), int(n[1].get<qint64>())});
            _peers.set(toQString(it.key()), p);
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"friends", QStringLiteral("the friend devices record read in part: ") +
                                         QString::fromUtf8(e.what()));
    }
}

// Trims to kMostFriends, dropping the earliest first contacts, before storing. This may remove the
// very peer a caller is working on, so a Peer pointer must not be used after this call.
void FriendDevices::write() {
    while (int(_peers.size()) > kMostFriends) {
        QString oldest;
        qint64 at = 0;
        bool first = true;
        for (const auto &[id, p] : _peers)
            if (first || p.first < at) {
                oldest = id;
                at = p.first;
                first = false;
            }
        _peers.remove(oldest);
    }
    if (!_store)
        return;
    if (_peers.empty()) {
        _store->set(kKey, QString());
        return;
    }
    Json all = Json::object();
    for (const auto &[id, p] : _peers) {
        Json m = Json::object();
        m["f"] = p.first;
        Json d = Json::object();
        for (const auto &[dev, t] : p.devices)
            d[toStd(dev)] = t;
        m["d"] = d;
        if (!p.held.empty()) {
            Json h = Json::object();
            for (const auto &[dev, held] : p.held)
                h[toStd(dev)] = Json::array({held.time, toStd(held.replaces)});
            m["h"] = h;
        }
        if (!p.notes.isEmpty()) {
            Json n = Json::array();
            for (const NewDeviceNote &x : p.notes)
                n.push_back(Json::array({x.time, x.count}));
            m["n"] = n;
        }
        all[toStd(id)] = m;
    }
    _store->set(kKey, QString::fromUtf8(stelvane::dumpJson(all)));
}

} // namespace quorvel
