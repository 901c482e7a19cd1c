/*
 * Reads the account's stored strangers into a map by device id and answers which of them to warn
 * about. Stranger::fromJson() filters each stored entry, _read() rebuilds the map from those that
 * pass, and warned() selects from it; linkedNames() reads its own stored map afresh on each call.
 */
#include "quorvel_messaging/friends/strangers.h"

#include "quorvel_messaging/me/me_store.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace quorvel::devices {

namespace {

// Only integer numbers count; anything else is 0.
qint64 wholeAt(const stelvane::Json &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer())
        return 0;
    return it->get<qint64>();
}

} // namespace

std::optional<Stranger> Stranger::fromJson(const QString &key, const stelvane::Json &value) {
    static const QRegularExpression deviceId(QStringLiteral("^[0-9a-f]{32}\\z"));
    if (!value.is_object() || !deviceId.match(key).hasMatch())
        return std::nullopt;
    Stranger s;
    s.key = key;
    s.first = wholeAt(value, "f");
    // A missing or non-integer "f" arrives here as 0 too, so the entry is dropped.
    if (s.first <= 0)
        return std::nullopt;
    s.last = wholeAt(value, "l");
    // With "f" 500 and no "l", last becomes 500.
    if (s.last < 1)
        s.last = s.first;
    s.m0 = wholeAt(value, "m0");
    s.m = wholeAt(value, "m");
    s.warnedAt = wholeAt(value, "w");
    const auto y = value.find("y");
    s.isMine = y != value.end() && y->is_number() && *y == 1;
    return s;
}

stelvane::Json Stranger::toJson() const {
    stelvane::Json j = stelvane::Json::object();
    j["f"] = first;
    j["l"] = last;
    j["m0"] = m0;
    j["m"] = m;
    // Left out when unset; fromJson() reads the absence back as 0 or false.
    if (warnedAt > 0)
        j["w"] = warnedAt;
    if (isMine)
        j["y"] = 1;
    return j;
}

StrangerDevices::StrangerDevices(MeStore &store, Now now, QObject *parent)
    : QObject(parent), _store(store), _now(std::move(now)) {
    // Calls _read() and not reread(), so construction emits no signal.
    _read();
}

qint64 StrangerDevices::now() const { return _now ? _now() : QDateTime::currentMSecsSinceEpoch(); }

void StrangerDevices::reread() {
    _read();
    Q_EMIT changed();
}

void StrangerDevices::_read() {
    // Cleared before parsing, so unreadable text leaves an empty map and not the earlier entries.
    _strangers.clear();
    const auto parsed = stelvane::parseJson(_store.choice(QStringLiteral("acct_strangers"), QStringLiteral("{}")).toUtf8());
    if (!parsed || !parsed->is_object())
        return;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        const QString key = stelvane::toQString(it.key());
        if (auto s = Stranger::fromJson(key, it.value()))
            _strangers.insert(key, std::move(*s));
    }
}

QList<Stranger> StrangerDevices::warned() const {
    QList<Stranger> out;
    for (const Stranger &s : _strangers)
        if (s.warnedAt > 0 && !s.isMine)
            out << s;
    // The map runs in key order, and the stable sort keeps that order between devices with the
    // same first time.
    std::stable_sort(out.begin(), out.end(), [](const Stranger &a, const Stranger &b) { return a.first < b.first; });
    return out;
}

QSet<QString> StrangerDevices::linkedNames() const {
    QSet<QString> names;
    const auto parsed = stelvane::parseJson(_store.choice(QStringLiteral("linked_hubs"), QStringLiteral("{}")).toUtf8());
    if (!parsed || !parsed->is_object())
        return names;
    for (auto it = parsed->begin(); it != parsed->end(); ++it)
        names.insert(stelvane::toQString(it.key()));
    return names;
}

} // namespace quorvel::devices
