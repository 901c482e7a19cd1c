/*
 * Keeps the developer's last read view in memory and the statuses already seen in mine.json, and
 * emits notices for the differences. A fresh read goes from readMine to _heardMine, which loads
 * the stored statuses, compares, tells, and then overwrites the file. Views read by a screen take
 * the same path without the comparison. submitted changes the view and the file by one entry only.
 * mineWanted answers from the file alone, so it works before any view has been read in this run.
 */
#include "quorvel_messaging/market/market_mine.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <exception>

using stelvane::Json;
using stelvane::toStd;

namespace quorvel::market {

namespace {

QString mineText(const Json &obj, const char *key, const QString &fallback = {}) {
    return MarketRead::text(obj, key, fallback);
}

// Values that aren't strings are skipped, so one odd entry in mine.json doesn't spoil the rest.
QHash<QString, QString> textMap(const Json &value) {
    QHash<QString, QString> out;
    if (!value.is_object())
        return out;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (it->is_string())
            out.insert(stelvane::toQString(it.key()), stelvane::toQString(it->get<std::string>()));
    }
    return out;
}

Json mapJson(const QList<std::pair<QString, QString>> &pairs) {
    // Starts as an object so that an empty list is written as {} and not as null.
    Json out = Json::object();
    for (const auto &[k, v] : pairs)
        out[toStd(k)] = toStd(v);
    return out;
}

} // namespace

MarketMine::MarketMine(QString marketFolder, std::function<MarketApi()> live,
                       std::function<const std::optional<Catalog> &()> catalogue, QObject *parent)
    : QObject(parent), _folder(std::move(marketFolder)), _live(std::move(live)), _catalogue(std::move(catalogue)) {}

// A readMine still waiting holds its own reference to this flag and learns from it that the object
// is gone.
MarketMine::~MarketMine() { *_alive = false; }

std::optional<Json> MarketMine::_storedJson() const {
    QFile f(_folder + QStringLiteral("/mine.json"));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    auto json = stelvane::parseJson(f.readAll());
    // A file that doesn't parse, isn't an object or has another v counts as no file at all.
    if (!json || !json->is_object() || stelvane::jsonInteger(json->value("v", Json())) != 1)
        return std::nullopt;
    // Callers iterate both keys without checking, so a missing or wrongly typed one becomes an
    // empty object here.
    for (const char *key : {"seen", "plugins"}) {
        if (!(*json)[key].is_object())
            (*json)[key] = Json::object();
    }
    return json;
}

// None and empty maps differ: with none, _heardMine tells nothing, while empty maps mean a file
// was read that knows no entries.
std::optional<MarketMine::Seen> MarketMine::_stored() const {
    const auto json = _storedJson();
    if (!json)
        return std::nullopt;
    return Seen{textMap(json->value("seen", Json())), textMap(json->value("plugins", Json()))};
}

void MarketMine::_write(const Json &file) const {
    QDir().mkpath(_folder);
    // QSaveFile replaces the old file only on commit, so a failed write leaves the previous
    // mine.json whole. Failures aren't reported to the caller.
    QSaveFile f(_folder + QStringLiteral("/mine.json"));
    if (f.open(QIODevice::WriteOnly)) {
        const QByteArray bytes = stelvane::dumpJson(file);
        if (f.write(bytes) == bytes.size())
            f.commit();
        else
            f.cancelWriting(); // the next view writes it anew
    }
}

QCoro::Task<std::optional<MyMarket>> MarketMine::readMine() {
    // The copy lives in the coroutine's frame and outlasts the object. After the co_await no
    // member may be touched until *alive has been checked.
    auto alive = _alive;
    std::optional<MyMarket> view;
    try {
        auto asking = _live().mine();
        view = co_await std::move(asking);
    } catch (const MarketError &e) {
        stelvane::devLog(u"market", QStringLiteral("mine: ") + e.code());
    } catch (const std::exception &e) {
        stelvane::devLog(u"market", QStringLiteral("mine: ") + stelvane::errorText(e));
    }
    if (!*alive || !view)
        co_return std::nullopt;
    _heardMine(*view, true);
    co_return view;
}

// The statuses are still written to mine.json, so a change first seen on a screen brings no notice
// at the next readMine.
void MarketMine::seenMine(const MyMarket &view) { _heardMine(view, false); }

void MarketMine::submitted(const Json &submission)
{
    MyMarket view = _view.value_or(MyMarket{});
    const QString sid = mineText(submission, "sid");
    // A submission sent again under the same sid replaces its older entry instead of appearing
    // twice.
    view.submissions.removeIf([&](const Json &s) { return mineText(s, "sid") == sid; });
    view.submissions.prepend(submission);
    _view = std::move(view);

    // Only the new one is booked: what mine.json saw of the others stays, so
    // their next change is still told even when the own view wasn't read.
    Json file{{"v", 1}, {"seen", Json::object()}, {"plugins", Json::object()}};
    if (const auto stored = _storedJson()) {
        for (const char *key : {"seen", "plugins"}) {
            for (auto it = (*stored)[key].begin(); it != (*stored)[key].end(); ++it) {
                if (it->is_string())
                    file[key][it.key()] = *it;
            }
        }
    }
    // With {a: in_review} stored and b just sent, the file becomes {a: in_review, b: submitted}.
    // If a is approved later, the next readMine still sees the difference and tells it.
    if (!sid.isEmpty())
        file["seen"][toStd(sid)] = toStd(mineText(submission, "status", QStringLiteral("submitted")));
    _write(file);
    Q_EMIT changed();
}

std::optional<QString> MarketMine::toldOf(const Json &submission) {
    const QString name = mineText(submission, "name");
    const QString version = mineText(submission, "version");
    const QString status = mineText(submission, "status", QStringLiteral("submitted"));
    const QString head = name + u' ' + version;
    if (status == u"changes_requested")
        return head + QStringLiteral(": changes asked for. See Settings \u203a Plugins \u203a My submissions.");
    if (status == u"approved") {
        // The actual listing word decides when there is one; only without it does the wish in
        // "list" count. Approved with listing "unlisted" and list "now" therefore gives the
        // sentence about listing it later.
        const auto listing = MarketRead::optionalText(submission, "listing");
        const bool listed = listing ? *listing == u"listed" : mineText(submission, "list", QStringLiteral("now")) == u"now";
        return listed ? head + QStringLiteral(" was approved and is listed.")
                      : head + QStringLiteral(" was approved. List it from My submissions when you're ready.");
    }
    if (status == u"rejected")
        return head + QStringLiteral(" wasn't accepted.");
    // Other statuses, such as submitted or in_review, bring no notice.
    return std::nullopt;
}

void MarketMine::_heardMine(const MyMarket &view, bool tell) {
    // The view is set and announced before any notice, so a slot that handles a notice already
    // finds the new state in view(). The stored statuses must be loaded before the _write below
    // replaces them.
    _view = view;
    Q_EMIT changed();
    const std::optional<Seen> stored = tell ? _stored() : std::nullopt;

    // The list keeps the order of first appearance and the hash finds an entry's place: a, b, a
    // gives two entries, with a first and holding its later value.
    QList<std::pair<QString, QString>> seen;
    QHash<QString, qsizetype> seenAt;
    auto put = [](QList<std::pair<QString, QString>> &list, QHash<QString, qsizetype> &at, const QString &k,
                  const QString &v) {
        if (auto it = at.constFind(k); it != at.constEnd())
            list[*it].second = v; // a later duplicate replaces an earlier one
        else {
            at.insert(k, list.size());
            list.append({k, v});
        }
    };
    for (const Json &s : view.submissions)
        put(seen, seenAt, mineText(s, "sid"), mineText(s, "status", QStringLiteral("submitted")));
    QList<std::pair<QString, QString>> plugins;
    QHash<QString, qsizetype> pluginsAt;
    for (const PluginState &p : view.plugins)
        put(plugins, pluginsAt, p.id, p.listing);

    // Without stored statuses there is nothing to compare with, so a first read only fills the
    // file.
    if (stored) {
        for (const Json &s : view.submissions) {
            const QString sid = mineText(s, "sid");
            const auto before = stored->seen.constFind(sid);
            // A submission not yet in the file is new, not changed. The "submitted" default
            // matches the one used when booking, so a missing status doesn't look like a change.
            if (before == stored->seen.constEnd() || *before == mineText(s, "status", QStringLiteral("submitted")))
                continue;
            if (auto text = toldOf(s))
                Q_EMIT notice(PackNotice{QStringLiteral("submission"), mineText(s, "plugin"), *text});
        }
        for (const PluginState &p : view.plugins) {
            // Only the step from listed to unlisted made by "admin" is told; a plug-in the file
            // doesn't know, or one unlisted by somebody else, passes silently.
            if (stored->plugins.value(p.id) != u"listed" || p.listing != u"unlisted" || p.by != QStringLiteral("admin"))
                continue;
            QString name = p.id;
            for (const Json &s : view.submissions) {
                if (mineText(s, "plugin") == p.id) {
                    if (const QString named = mineText(s, "name"); !named.isEmpty())
                        name = named;
                    // Only the first submission of the plug-in is asked for a name; if that is
                    // empty, the notice shows the id.
                    break;
                }
            }
            Q_EMIT notice(PackNotice{QStringLiteral("submission"), p.id, name + QStringLiteral(" was taken off the Marketplace.")});
        }
    }

    // Written after the notices, so a stop in between repeats a notice rather than losing it.
    // Entries missing from the view drop out of the file.
    _write(Json{{"v", 1}, {"seen", mapJson(seen)}, {"plugins", mapJson(plugins)}});
    Q_EMIT changed();
}

bool MarketMine::mineWanted() const {
    const auto stored = _stored();
    if (!stored)
        return false;
    for (const QString &status : stored->seen) {
        // These statuses can still change, as can a listed plug-in below. A file holding only
        // approved and rejected submissions and no listed plug-in needs no refresh.
        if (status == u"submitted" || status == u"in_review" || status == u"changes_requested")
            return true;
    }
    for (const QString &listing : stored->plugins) {
        if (listing == u"listed")
            return true;
    }
    return false;
}

std::optional<QString> MarketMine::currentVersionOf(const QString &packId) const {
    if (_view) {
        for (const PluginState &p : _view->plugins) {
            if (p.id == packId) {
                if (p.current)
                    return p.current;
                // The plug-in is in the own view but has no current version, so the catalogue is
                // asked next.
                break;
            }
        }
    }
    if (_catalogue) {
        if (const auto &catalogue = _catalogue(); catalogue) {
            for (const CatalogEntry &e : catalogue->plugins) {
                if (e.id == packId)
                    return e.version;
            }
        }
    }
    return std::nullopt;
}

} // namespace quorvel::market
