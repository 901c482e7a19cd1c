// Watched outside handles, their joins, and being listed in the directory.

#include "quorvel_messaging/me/handles.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "stelvane_base/clock.h"

#include <QRegularExpression>

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace quorvel {

// Sends a message per full slice and one for the remainder, so an empty list sends nothing.
// Without a hub the keys are not sent, though the caller has already stored the handles.
void Me::_sendWatchKeys(const std::vector<Watched> &list) {
    if (!_hub)
        return;
    Json slice = Json::array();
    for (const Watched &w : list) {
        slice.push_back(toStd(me::handleKey(w.p, w.h)));
        if (int(slice.size()) == kWatchSlice) {
            _hub->sayHandles(Json{{"dir", "watch"}, {"add", slice}});
            slice = Json::array();
        }
    }
    if (!slice.empty())
        _hub->sayHandles(Json{{"dir", "watch"}, {"add", slice}});
}

// Returns how many handles were added. The set of known handles grows with each one accepted, so a
// handle repeated within one call is taken once.
int Me::addWatch(const QString &network, const QStringList &handles) {
    const QString own = _links.value(network);
    QSet<QString> have;
    for (const Watched &w : _watched)
        have.insert(w.p + u':' + w.h);
    std::vector<Watched> taken;
    for (const QString &raw : handles) {
        // Stored and newly accepted handles count together: with two places left, the first two
        // that pass are taken and the rest are ignored.
        if (int(_watched.size() + taken.size()) >= kMostWatched)
            break;
        // Tidied before the checks, so different spellings of one handle compare equal.
        const QString h = me::tidyHandle(raw);
        if (!me::handleFits(network, h) || h == own || have.contains(network + u':' + h))
            continue;
        have.insert(network + u':' + h);
        taken.push_back({network, h});
    }
    if (taken.empty())
        return 0;
    _watched.insert(_watched.begin(), taken.begin(), taken.end());
    if (_store)
        _store->setFlag(QStringLiteral("me_used"), true);
    _write();
    // Just the new handles are sent, as an addition to those sent before.
    _sendWatchKeys(taken);
    return int(taken.size());
}

// The join record goes too, so a removed handle no longer counts in unseen().
void Me::removeWatch(const Watched &w) {
    std::erase_if(_watched, [&](const Watched &x) { return x.p == w.p && x.h == w.h; });
    std::erase_if(_joined, [&](const Joined &j) { return j.p == w.p && j.h == w.h; });
    _write();
    if (_hub)
        _hub->sayHandles(Json{{"dir", "watch"}, {"remove", Json::array({toStd(me::handleKey(w.p, w.h))})}});
}

// Separators in a row count as one break. Duplicates are compared after tidying, and the first
// place is kept.
QStringList Me::split(const QString &text) {
    static const QRegularExpression breaks(QStringLiteral("[\\s,;]+"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList out;
    for (const QString &piece : text.split(breaks, Qt::SkipEmptyParts)) {
        const QString h = me::tidyHandle(piece);
        if (!h.isEmpty() && !out.contains(h))
            out << h;
    }
    return out;
}

// The reply lists keys, not handles, so each watched handle's key is computed again and looked up;
// keys that match no watched handle are ignored.
void Me::_heardJoined(const Json &reply) {
    QSet<QString> keys;
    if (auto it = reply.find("list"); it != reply.end() && it->is_array())
        for (const Json &k : *it)
            if (k.is_string())
                keys.insert(toQString(k.get<std::string>()));
    bool added = false;
    for (const Watched &w : _watched) {
        if (!keys.contains(me::handleKey(w.p, w.h)))
            continue;
        // A join already recorded keeps its time and seen mark when the same key is reported
        // again.
        const bool known = std::any_of(_joined.begin(), _joined.end(),
                                       [&](const Joined &j) { return j.p == w.p && j.h == w.h; });
        if (known)
            continue;
        _joined.insert(_joined.begin(), Joined{w.p, w.h, stelvane::Clock::instance().now(), false});
        added = true;
    }
    if (added)
        _write();
}

int Me::unseen() const {
    return int(std::count_if(_joined.begin(), _joined.end(), [](const Joined &j) { return !j.seen; }));
}

void Me::markSeen() {
    if (unseen() == 0)
        return;
    for (Joined &j : _joined)
        j.seen = true;
    _write();
}

// With a phone route the choice shows at once, then gives way to the answer, or to the old value
// on failure. Without one it is passed to _list.
QCoro::Task<void> Me::setListed(bool on) {
    QPointer<Me> self(this);
    if (!_phoneRoute) {
        if (_store)
            _store->setFlag(QStringLiteral("me_listed_chosen"), true);
        _list(on);
        co_return;
    }
    const bool old = _listed;
    _listed = on;
    Q_EMIT changed();
    try {
        auto asking = _phoneRoute(Json{{"dir", "listed"}, {"on", on}});
        const Json answer = co_await std::move(asking);
        if (!self)
            co_return;
        auto it = answer.find("on");
        // A reply without a boolean "on" leaves the requested value standing.
        _listed = it != answer.end() && it->is_boolean() ? it->get<bool>() : on;
        _phoneNote.reset();
    } catch (const MeError &e) {
        if (!self)
            co_return;
        _listed = old;
        _phoneNote = e.sentence();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        _listed = old;
        _phoneNote = _words(e);
    }
    // Reached after success and failure alike, so listeners see the settled value and the note.
    Q_EMIT changed();
}

} // namespace quorvel
