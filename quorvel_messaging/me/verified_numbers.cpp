/*
 * Answers from a cache whether a person has a verified number, and fills that cache through an
 * asker function. A lookup without a fresh entry queues the id or name, a zero-delay timer sends
 * the queue once control is back in the event loop, and changed() then tells listeners to look
 * again. Me::badges has the shape of such an asker: ids and names go in, two sets of lower-cased
 * matches come out.
 */
#include "quorvel_messaging/me/verified_numbers.h"

#include "quorvel_messaging/me/me.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"

#include <QPointer>
#include <QTimer>

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace quorvel {

namespace {
using stelvane::nowMs;

QString keyText(const std::string &key) { return toQString(key).toLower(); }

// A value that is no array leaves its key out, while an array without strings still gives an empty
// list, so the two cases stay distinct.
QMap<QString, QStringList> listsOf(const Json &reply, const char *field) {
    QMap<QString, QStringList> out;
    const auto it = reply.find(field);
    if (it == reply.end() || !it->is_object())
        return out;
    for (const auto &[key, value] : it->items()) {
        if (!value.is_array())
            continue;
        QStringList items;
        for (const Json &v : value)
            if (v.is_string())
                items << toQString(v.get<std::string>());
        out.insert(keyText(key), items);
    }
    return out;
}

QMap<QString, QString> textsOf(const Json &reply, const char *field) {
    QMap<QString, QString> out;
    const auto it = reply.find(field);
    if (it == reply.end() || !it->is_object())
        return out;
    for (const auto &[key, value] : it->items())
        if (value.is_string())
            out.insert(keyText(key), toQString(value.get<std::string>()));
    return out;
}
} // namespace

// The lists are taken by value because the coroutine may resume after the caller's own lists are
// gone.
QCoro::Task<std::pair<QSet<QString>, QSet<QString>>> Me::badges(QStringList ids, QStringList names) {
    Json idList = Json::array();
    for (const QString &i : ids)
        idList.push_back(toStd(i));
    Json nameList = Json::array();
    for (const QString &n : names)
        nameList.push_back(toStd(n));
    auto asking = _ask(Json{{"dir", "badges"}, {"ids", idList}, {"names", nameList}}, QStringLiteral("badges"));
    const Json reply = co_await std::move(asking);
    // The news carries the ids and names that were asked about, so a listener can tell "asked, no
    // badge" from "not asked".
    if (specialBadgesHeard && reply.is_object())
        specialBadgesHeard(SpecialBadgeNews{ids, names, listsOf(reply, "special"), listsOf(reply, "specialNames"),
                                            textsOf(reply, "show"), textsOf(reply, "showNames")});
    std::pair<QSet<QString>, QSet<QString>> out;
    for (const char *key : {"ids", "names"}) {
        auto it = reply.find(key);
        if (it == reply.end() || !it->is_array())
            continue;
        for (const Json &v : *it)
            if (v.is_string())
                (key[0] == 'i' ? out.first : out.second).insert(toQString(v.get<std::string>()).toLower());
    }
    co_return out;
}

VerifiedNumbers::VerifiedNumbers(Asker asker, Me *me, QObject *parent)
    : QObject(parent), _asker(std::move(asker)), _me(me) {}

bool VerifiedNumbers::mine() const { return _me && !_me->number().value_or(QString()).isEmpty(); }

std::optional<bool> VerifiedNumbers::_fresh(const QString &key) const {
    auto it = _seen.find(key);
    if (it == _seen.end() || nowMs() - it->at > kFreshMs)
        return std::nullopt;
    return it->yes;
}

// One fresh yes decides at once, even if the other half is unknown. A no needs a fresh no for the
// id and, when a username is given, for the name too: id no and name unseen queues the name and
// returns none for now.
std::optional<bool> VerifiedNumbers::of(const QString &id, const QString &username) {
    const QString name = username.toLower();
    const auto a = _fresh(QStringLiteral("i:") + id);
    const auto b = name.isEmpty() ? std::nullopt : _fresh(QStringLiteral("u:") + name);
    if (a == true || b == true)
        return true;
    if (!a && !id.isEmpty())
        _want({id}, {});
    if (!name.isEmpty() && !b)
        _want({}, {name});
    if (a == false && (name.isEmpty() || b == false))
        return false;
    return std::nullopt;
}

// During the pause after a failure a request is dropped, not queued; a later of() call raises it
// again.
void VerifiedNumbers::_want(const QStringList &ids, const QStringList &names) {
    if (_failedAt && nowMs() - *_failedAt < kPauseMs)
        return;
    for (const QString &i : ids)
        if (!_ids.contains(i))
            _ids << i;
    for (const QString &n : names)
        if (!_names.contains(n))
            _names << n;
    // The flag means that a run is scheduled, not that an answer is awaited.
    if (_asking)
        return;
    _asking = true;
    // After the current piece of work, so that one screen's lookups go together.
    QTimer::singleShot(0, this, [this] {
        auto t = _askNow();
        Q_UNUSED(t);
    });
}

QCoro::Task<void> VerifiedNumbers::_askNow() {
    QPointer<VerifiedNumbers> self(this);
    // Cleared before the wait, so lookups made meanwhile can schedule a run of their own.
    _asking = false;
    // The limit holds for ids and names separately: 150 waiting ids go out as 64, 64 and 22.
    const QStringList ids = _ids.mid(0, kBatch);
    const QStringList names = _names.mid(0, kBatch);
    _ids = _ids.mid(ids.size());
    _names = _names.mid(names.size());
    if (ids.isEmpty() && names.isEmpty())
        co_return;
    // Age counts from the question, so a slow answer does not stay fresh for longer.
    const qint64 at = nowMs();
    ++_asks;
    try {
        auto asking = _asker(ids, names);
        const auto answer = co_await std::move(asking);
        // The object may be destroyed during the wait, so this check comes before any member is
        // touched.
        if (!self)
            co_return;
        // Everyone asked about gets an entry, with a no for those missing from the answer;
        // otherwise each lookup would ask about them again.
        for (const QString &i : ids)
            _seen.insert(QStringLiteral("i:") + i, Seen{at, answer.first.contains(i.toLower()) || answer.first.contains(i)});
        for (const QString &n : names)
            _seen.insert(QStringLiteral("u:") + n, Seen{at, answer.second.contains(n)});
        _failedAt.reset();
        Q_EMIT changed();
        if (!_ids.isEmpty() || !_names.isEmpty()) {
            _asking = true;
            QTimer::singleShot(0, this, [this] {
                auto t = _askNow();
                Q_UNUSED(t);
            });
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        stelvane::devLog(u"me", QStringLiteral("asking about verified numbers failed: ") + QString::fromUtf8(e.what()));
        _failedAt = nowMs();
        _ids.clear();
        _names.clear();
    }
}

} // namespace quorvel
