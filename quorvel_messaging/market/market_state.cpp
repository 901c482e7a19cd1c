/*
 * Keeps the plug-in marketplace current and installs from it. refresh() lets one _refresh() run at
 * a time; that run loads the catalogue, takes in revocations and has _check() turn entries into
 * listings by screening and verifying approvals, then fetching, hashing and parsing packages.
 * Revocations must be in before _check() reads them. install() gets its package through
 * packageOf() as well, which tries memory, then disk, then the hub. These are coroutines on an
 * object that can be destroyed while one of them waits, so a weak pointer to _alive shows after a
 * wait whether members may still be touched.
 */
#include "quorvel_messaging/market/market_state.h"

#include "quorvel_messaging/plugins/installed_plugins.h"
#include "quorvel_messaging/net/site_host.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/pending.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_plugin_kit/kit_ids.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

using stelvane::Json;

namespace quorvel::market {

namespace {

// 256 KiB, the largest package file that packageOf() takes from disk.
constexpr qint64 kMostFileRead = 262144;
constexpr int kFetchWorkers = 4;

QString sha256Hex(const QByteArray &bytes)
{
    return stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::sha256(bytes));
}

// No value means the file could not be opened; callers then carry on as if nothing was stored.
std::optional<Json> readJsonFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return stelvane::parseJson(f.readAll());
}

// Writes beside the file and moves it over; false when anything failed.
bool writeThenMove(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString tmp = path + QStringLiteral(".tmp");
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The order matters: flush() hands Qt's buffer to the system, and fsync() puts it on the disk
    // before the rename makes it visible. A crash in between leaves the old file in place instead
    // of a half-written new one.
    const bool written = f.write(bytes) == bytes.size() && f.flush() && ::fsync(f.handle()) == 0;
    f.close();
    // std::rename replaces an existing target in one step, whereas QFile::rename refuses when the
    // target exists.
    if (!written || std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(tmp);
        return false;
    }
    return true;
}

} // namespace

MarketSetup MarketSetup::builtIn()
{
    MarketSetup setup;
#ifdef STELVANE_MARKET_HUB
    setup.defaultHub = QStringLiteral(STELVANE_MARKET_HUB);
#else
    setup.defaultHub = defaultRelayAddress();
#endif
    setup.trustedKeys = stelvane::plugin_kit::Review::builtInKeys();
#ifdef STELVANE_MARKET_REVIEWERS
    // Empty parts are dropped but spaces are kept: "a,,b" gives "a" and "b", while "a, b" gives
    // "a" and " b".
    setup.reviewers = QStringLiteral(STELVANE_MARKET_REVIEWERS).split(u',', Qt::SkipEmptyParts);
#else
    setup.reviewers = {QStringLiteral("stelvane")};
#endif
    return setup;
}

MarketState::MarketState(InstalledPlugins &installed, MarketSetup setup, QObject *parent)
    : QObject(parent), _installed(installed), _setup(std::move(setup))
{
    // The folder sits beside the plug-in root, not in it: a root of /a/b/plugins gives
    // /a/b/market.
    _folder = QDir::cleanPath(QFileInfo(_installed.root()).absolutePath() + QStringLiteral("/market"));
    // Both callbacks read this object at the time of the call, so MarketMine sees the current
    // client and catalogue. The second one spells out its reference return type because a lambda
    // would otherwise return a copy. Capturing this is sound as _mine is owned here and goes with
    // the object.
    _mine = std::make_unique<MarketMine>(
        _folder, [this] { return api(); }, [this]() -> const std::optional<Catalog> & { return _catalogue; });
    _drafts = std::make_unique<MarketDrafts>(_folder);
}

MarketState::~MarketState() { *_alive = false; }

MarketApi MarketState::api() const { return _setup.live ? _setup.live() : MarketApi(_setup.defaultHub, nullptr); }

QString MarketState::defaultServiceUrl() const
{
    try {
        return marketUrlFor(_setup.defaultHub).toString();
    } catch (const MarketError &) {
        return {}; // a default hub that isn't https never equals a service URL
    }
}

std::shared_ptr<ListingPlugin> MarketState::listingOf(const QString &packId) const
{
    for (const auto &l : _listings) {
        if (l->entry().id == packId)
            return l;
    }
    return nullptr;
}

void MarketState::reviewQueueRead(int count)
{
    // The flag beside the count tells a queue that was read and is empty from one that was not
    // read yet.
    _reviewQueueCount = count;
    _reviewQueueKnown = true;
    Q_EMIT changed();
}

// Pairs each installed store pack with the first listing of the same id. A listing that needs a
// newer app is passed over, and the search for that pack ends there too.
QList<std::pair<InstalledPack, std::shared_ptr<ListingPlugin>>> MarketState::updates() const
{
    QList<std::pair<InstalledPack, std::shared_ptr<ListingPlugin>>> out;
    for (const InstalledPack &p : _installed.store()) {
        for (const auto &l : _listings) {
            if (l->entry().id == p.packId) {
                if (!l->needsNewerApp())
                    out.append({p, l});
                break;
            }
        }
    }
    return out;
}

void MarketState::opened()
{
    if (!_wanted)
        return;
    auto refreshing = refresh(false);
    Q_UNUSED(refreshing);
}

void MarketState::_log(const QString &line) const { stelvane::devLog(u"market", line); }

void MarketState::_leaveOut(const CatalogEntry &entry, const QString &reason) const
{
    _log(entry.id + QStringLiteral(" left out: ") + reason);
}

void MarketState::_write(const QString &name, const QByteArray &bytes) const
{
    writeThenMove(_folder + u'/' + name, bytes); // the state goes on without the file
}

QCoro::Task<void> MarketState::refresh(bool force)
{
    // A caller that arrives during a run waits for that run and starts none of its own, even with
    // force. It touches no member after the wait.
    if (_running) {
        auto waiting = stelvane::outcome(_running);
        co_await std::move(waiting);
        co_return;
    }
    // Without force, a run is skipped within ten minutes of the last start. With a last start at
    // 1000000, a call at 1599999 returns at once and one at 1600000 goes on.
    if (!force && _lastRefreshMs && stelvane::nowMs() - *_lastRefreshMs < kQuietMs)
        co_return;
    auto pending = std::make_shared<stelvane::Pending<bool>>();
    _running = pending;
    // The weak pointer expires when the object's own shared pointer is destroyed with it, so it
    // can be asked even after the object is gone.
    const std::weak_ptr<bool> alive = _alive;
    std::exception_ptr failure;
    try {
        auto running = _refresh();
        co_await std::move(running);
    } catch (...) {
        // The exception is kept so that the cleanup below happens first. If it left from here,
        // _running would stay set and later callers would wait for a run that never ends.
        failure = std::current_exception();
    }
    // Cleared before the pending result is settled, so a waiter that resumes and calls refresh()
    // again doesn't find the finished run.
    if (!alive.expired())
        _running.reset();
    if (failure) {
        pending->fail(failure);
        std::rethrow_exception(failure);
    }
    pending->complete(true);
}

QCoro::Task<void> MarketState::_refresh()
{
    const std::weak_ptr<bool> alive = _alive;
    // Stamped at the start, so a run that fails also begins the quiet time.
    _lastRefreshMs = stelvane::nowMs();
    // One client serves the catalogue, the revocations and the packages of this run, even if api()
    // would give a different one halfway through.
    MarketApi client = api();
    // The stored catalogue is read only while none is in memory. Its etag goes along, so the
    // request below can name the copy already held.
    if (!_catalogue) {
        if (const auto stored = readJsonFile(_folder + QStringLiteral("/catalog.json"));
            stored && stored->is_object() && stored->contains("catalog") && (*stored)["catalog"].is_object())
            _catalogue = Catalog::fromJson((*stored)["catalog"], MarketRead::optionalText(*stored, "etag"));
    }
    std::optional<QString> code;
    std::optional<Catalog> fresh;
    try {
        auto asking = client.catalog(_catalogue ? _catalogue->etag : std::nullopt);
        fresh = co_await std::move(asking);
    } catch (const MarketError &e) {
        code = e.code();
    }
    if (alive.expired())
        co_return;
    if (code) {
        // Only "off" is reported regardless of what is held. Another error counts as "unreachable"
        // when there is no catalogue to show; with one, the older copy stays in use and the
        // problem is cleared.
        if (*code == u"off")
            _problem = MarketProblem{stelvane::nowMs(), QStringLiteral("off")};
        else if (!_catalogue)
            _problem = MarketProblem{stelvane::nowMs(), QStringLiteral("unreachable")};
        else
            _problem.reset();
        _log(QStringLiteral("catalog: ") + *code);
    } else {
        // No error and no catalogue in the answer means that the one in memory stays as it is, and
        // nothing is written.
        if (fresh) {
            _catalogue = std::move(fresh);
            const Json file{{"etag", _catalogue->etag ? Json(stelvane::toStd(*_catalogue->etag)) : Json(nullptr)},
                            {"catalog", _catalogue->toJson()}};
            _write(QStringLiteral("catalog.json"), stelvane::dumpJson(file));
        }
        _problem.reset();
    }
    const bool off = code && *code == u"off";
    // When the marketplace is off the listings go and _check() is skipped below, but revocations
    // are still taken in, as they concern packs already installed.
    if (off)
        _listings.clear();
    Q_EMIT changed();

    // Has to finish before _check(), which asks _installed for retired keys and revoked packages
    // and would otherwise work from the previous lists.
    auto taking = _takeRevoked(client);
    co_await std::move(taking);
    if (alive.expired())
        co_return;
    QString own;
    try {
        own = marketUrlFor(client.hub()).toString();
    } catch (const MarketError &) {
        own.clear(); // not a service address: the default hub's list still counts
    }
    // A second list is fetched only when the client's hub is another service than the default one.
    // If neither address is usable both strings are empty, hence equal, and the second request is
    // left out.
    if (own != defaultServiceUrl()) {
        auto more = _takeRevoked(client.at(_setup.defaultHub));
        co_await std::move(more);
        if (alive.expired())
            co_return;
    }
    if (!off && _catalogue) {
        auto checking = _check(client, *_catalogue);
        co_await std::move(checking);
        if (alive.expired())
            co_return;
    }
    // Comes last, so an exception from here finds the catalogue and the listings already updated.
    if (_mine->mineWanted()) {
        auto reading = _mine->readMine();
        co_await std::move(reading);
    }
}

QCoro::Task<void> MarketState::_takeRevoked(MarketApi client)
{
    const std::weak_ptr<bool> alive = _alive;
    std::optional<RevokedList> list;
    try {
        auto asking = client.revoked();
        list = co_await std::move(asking);
    } catch (const MarketError &e) {
        _log(QStringLiteral("revoked: ") + e.code());
        co_return;
    } catch (const std::exception &e) {
        _log(QStringLiteral("revoked: ") + stelvane::errorText(e));
        co_return;
    }
    // A list with nothing revoked and nothing retired is not handed on, so it doesn't touch what
    // _installed holds.
    if (alive.expired() || !list || (list->revoked().isEmpty() && list->retired().isEmpty()))
        co_return;
    _installed.takeRevocations(stelvane::dumpJson(list->answer));
}

// Fingerprints of approvals that verified earlier on this device. A missing file or another format
// number gives an empty set, which only means that the approvals are verified again.
QSet<QString> MarketState::_verifiedSet() const
{
    QSet<QString> ok;
    if (const auto stored = readJsonFile(_folder + QStringLiteral("/verified.json"));
        stored && stored->is_object() && stelvane::jsonInteger(stored->value("v", Json())) == 1 &&
        stored->contains("ok") && (*stored)["ok"].is_array()) {
        for (const QString &f : MarketRead::texts((*stored)["ok"]))
            ok.insert(f);
    }
    return ok;
}

// Compares fields and keys without verifying the approval itself, which _verified() does later. No
// value means that the entry may go on. The approval must name the same id, version and hash as
// the entry, so one given for version 1.0 doesn't carry over to a 1.1 entry. A key that is trusted
// by this build but has been retired is refused too.
std::optional<QString> MarketState::_approvalProblem(const CatalogEntry &entry, const QSet<QString> &retired) const
{
    const auto &a = entry.approval;
    if (a.v != 1 || a.plugin != entry.id || a.version != entry.version || a.sha256 != entry.sha256)
        return QStringLiteral("bad_approval");
    if (_setup.trustedKeys.contains(a.key) && !retired.contains(a.key))
        return std::nullopt;
    return QStringLiteral("untrusted_key");
}

// With an app version of 0.13.62, a minimum of 0.14.0 gives true; no minimum gives false.
bool MarketState::_newer(const std::optional<QString> &version) const
{
    if (!version)
        return false;
    try {
        return stelvane::plugin_kit::Versions::compare(*version, _setup.appVersion) > 0;
    } catch (const std::invalid_argument &) {
        return false; // a version that can't be read counts as not newer
    }
}

QCoro::Task<QList<bool>> MarketState::verifyApprovals(QList<ApprovalCheck> batch, QStringList trusted)
{
    // The worker owns its copies of the batch and the keys and uses no member, so it can finish
    // even if the state is destroyed meanwhile.
    QFuture<QList<bool>> future = QtConcurrent::run([batch = std::move(batch), trusted = std::move(trusted)] {
        QList<bool> out;
        out.reserve(batch.size());
        for (const ApprovalCheck &c : batch)
            out << stelvane::plugin_kit::Review::verifyApproval(c.approval, c.plugin, c.retired, c.sha256, c.version,
                                                                trusted);
        return out;
    });
    QList<bool> answers = co_await future;
    co_return answers;
}

// Expects entries that passed _approvalProblem(). The stored fingerprint covers the approval
// alone, and it is that earlier check which ties the approval to the entry's id, version and hash.
// The result keeps the order of the entries.
QCoro::Task<QList<CatalogEntry>> MarketState::_verified(QList<CatalogEntry> entries, QSet<QString> retired)
{
    if (entries.isEmpty())
        co_return QList<CatalogEntry>{};
    const std::weak_ptr<bool> alive = _alive;
    QSet<QString> ok = _verifiedSet();
    QList<ApprovalCheck> batch;
    // Maps each place in the batch back to its entry. With four entries of which number 1 is
    // already known, batchAt is 0, 2, 3, so answers[1] belongs to entry 2.
    QList<int> batchAt;
    QList<bool> passed(entries.size(), false);
    for (int i = 0; i < entries.size(); ++i) {
        const CatalogEntry &e = entries[i];
        if (ok.contains(MarketApproval::fingerprint(e.approval))) {
            passed[i] = true;
            continue;
        }
        batch << ApprovalCheck{e.approval, e.id, retired, e.sha256, e.version};
        batchAt << i;
    }
    if (!batch.isEmpty()) {
        QList<bool> answers;
        try {
            auto verifying = verifyApprovals(batch, _setup.trustedKeys);
            answers = co_await std::move(verifying);
        } catch (const std::exception &e) {
            _log(QStringLiteral("verifying: ") + stelvane::errorText(e));
        }
        if (alive.expired())
            co_return QList<CatalogEntry>{};
        bool gained = false;
        for (int k = 0; k < batchAt.size(); ++k) {
            const CatalogEntry &e = entries[batchAt[k]];
            // If verifying threw, answers is empty, and the size test then refuses the whole
            // batch.
            if (k < answers.size() && answers[k]) {
                passed[batchAt[k]] = true;
                ok.insert(MarketApproval::fingerprint(e.approval));
                gained = true;
            } else {
                _leaveOut(e, QStringLiteral("bad_approval"));
            }
        }
        if (gained) {
            // A set has no fixed order; sorting makes the same set give the same file.
            QStringList sorted(ok.begin(), ok.end());
            sorted.sort();
            Json list = Json::array();
            for (const QString &f : sorted)
                list.push_back(stelvane::toStd(f));
            _write(QStringLiteral("verified.json"), stelvane::dumpJson(Json{{"v", 1}, {"ok", std::move(list)}}));
        }
    }
    QList<CatalogEntry> out;
    for (int i = 0; i < entries.size(); ++i) {
        if (passed[i])
            out << entries[i];
    }
    co_return out;
}

// Four workers draw from one shared list, so a slow download holds up one of them and not the
// rest. Results come in the order of completion, and _check() therefore looks them up by hash.
QCoro::Task<QList<std::pair<CatalogEntry, QByteArray>>> MarketState::_fetchAll(MarketApi client,
                                                                              QList<CatalogEntry> entries)
{
    struct Shared {
        QList<CatalogEntry> entries;
        int next = 0;
        QList<std::pair<CatalogEntry, QByteArray>> results;
    };
    auto shared = std::make_shared<Shared>();
    shared->entries = std::move(entries);
    const std::weak_ptr<bool> alive = _alive;
    // The captures live in this lambda object and not in the coroutine frames, so it must outlive
    // the tasks. It does, because all of them are awaited before the function returns.
    auto worker = [this, client, shared, alive]() -> QCoro::Task<void> {
        for (;;) {
            if (alive.expired() || shared->next >= shared->entries.size())
                co_return;
            // No co_await lies between the bounds test and this increment, so workers that take
            // turns at their waits don't pick the same entry.
            const CatalogEntry entry = shared->entries[shared->next++];
            std::optional<QString> failed;
            try {
                // Nothing is kept on disk yet; _check() stores a package only after it has parsed
                // and matched its listing.
                auto fetching = packageOf(client, entry, false);
                const std::optional<QByteArray> bytes = co_await std::move(fetching);
                if (alive.expired())
                    co_return;
                if (bytes) {
                    // packageOf() returns bytes from memory, disk or the hub without vouching for
                    // their hash, so its callers compare it themselves.
                    if (sha256Hex(*bytes) == entry.sha256)
                        shared->results.append({entry, *bytes});
                    else
                        _leaveOut(entry, QStringLiteral("sha_mismatch"));
                }
            } catch (const std::exception &e) {
                failed = stelvane::errorText(e);
            }
            if (alive.expired())
                co_return;
            if (failed)
                _leaveOut(entry, QStringLiteral("failed: ") + *failed);
            _checking = std::max(0, _checking - 1);
            Q_EMIT changed();
        }
    };
    std::vector<QCoro::Task<void>> running;
    // QCoro tasks start when they are created, so all the workers are under way before the first
    // is awaited below.
    for (int i = 0; i < kFetchWorkers; ++i)
        running.push_back(worker());
    for (auto &task : running)
        co_await std::move(task);
    co_return shared->results;
}

QCoro::Task<void> MarketState::_check(MarketApi client, Catalog catalogue)
{
    const std::weak_ptr<bool> alive = _alive;
    QList<CatalogEntry> candidates = catalogue.plugins;
    // Sorted by falling updatedAt before the cut, so of 250 entries the 200 most recently updated
    // remain. The listings keep this order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const CatalogEntry &a, const CatalogEntry &b) { return a.updatedAt > b.updatedAt; });
    if (candidates.size() > kMostCandidates)
        candidates.resize(kMostCandidates);

    QHash<QString, std::shared_ptr<ListingPlugin>> current;
    for (const auto &l : _listings)
        current.insert(l->entry().sha256, l);
    const QSet<QString> retired = _installed.retiredKeys();
    const QSet<QString> seen = _verifiedSet();

    QHash<QString, std::shared_ptr<ListingPlugin>> reused; // by sha256
    QList<CatalogEntry> toVerify;
    int refused = 0;
    for (const CatalogEntry &e : candidates) {
        const auto was = current.value(e.sha256);
        const bool revoked = _installed.revoked(e.id, e.sha256);
        const std::optional<QString> problem = _approvalProblem(e, retired);
        // Reused only when this approval is one that has verified on this device.
        if (was && was->entry().id == e.id && was->entry().version == e.version && !revoked && !problem &&
            seen.contains(MarketApproval::fingerprint(e.approval))) {
            // Takes the new catalogue entry but the pack parsed earlier, which saves verifying,
            // fetching and parsing it again.
            reused.insert(e.sha256, std::make_shared<ListingPlugin>(e, was->pack(), was->needsNewerApp()));
            continue;
        }
        if (problem) {
            _leaveOut(e, *problem);
            // Counts approval problems only. Revoked entries are left out of it, since they say
            // nothing about whether the keys are trusted.
            ++refused;
        } else if (revoked) {
            _leaveOut(e, QStringLiteral("revoked"));
        } else {
            toVerify << e;
        }
    }
    _checking = int(toVerify.size());
    Q_EMIT changed();

    auto verifying = _verified(toVerify, retired);
    const QList<CatalogEntry> verified = co_await std::move(verifying);
    if (alive.expired())
        co_return;
    _checking = int(verified.size());
    Q_EMIT changed();

    auto fetching = _fetchAll(client, verified);
    const QList<std::pair<CatalogEntry, QByteArray>> fetched = co_await std::move(fetching);
    if (alive.expired())
        co_return;

    QList<QByteArray> packages;
    for (const auto &pair : fetched)
        packages << pair.second;
    // Parsed on a worker thread from its own copy of the list. The answers keep the order of
    // fetched, so parsed[i] belongs to fetched[i].
    QFuture<QList<PackParse>> parsing = QtConcurrent::run([packages] {
        QList<PackParse> out;
        PackParseOptions options;
        // A pack made for a newer app still parses, so that it can be listed and marked through
        // _newer() below.
        options.minimumAppCheck = false;
        for (const QByteArray &bytes : packages)
            out << Manifest::parsePack(bytes, options);
        return out;
    });
    const QList<PackParse> parsed = co_await parsing;
    if (alive.expired())
        co_return;

    QHash<QString, std::pair<QByteArray, std::shared_ptr<const PluginPack>>> accepted;
    for (int i = 0; i < fetched.size(); ++i) {
        const CatalogEntry &e = fetched[i].first;
        if (!parsed[i].pack) {
            _leaveOut(e, QStringLiteral("invalid"));
            continue;
        }
        const std::shared_ptr<const PluginPack> pack = *parsed[i].pack;
        // The hash only shows that these are the listed bytes; this makes sure that the pack
        // inside states the id and version the listing shows.
        if (pack->id != e.id || pack->version != e.version) {
            _leaveOut(e, QStringLiteral("listing_mismatch"));
            continue;
        }
        accepted.insert(e.sha256, {fetched[i].second, pack});
        const QString file = packageFile(e.sha256);
        if (!QFileInfo::exists(file))
            keepPackage(file, fetched[i].second);
    }

    QList<std::shared_ptr<ListingPlugin>> made;
    // Walks the candidates again because reused and accepted are hashes without order. The
    // finished list replaces the old one in one go, so readers don't see it half built.
    for (const CatalogEntry &e : candidates) {
        if (const auto r = reused.value(e.sha256); r && r->entry().id == e.id) {
            made << r;
        } else if (const auto it = accepted.constFind(e.sha256); it != accepted.cend()) {
            hold(e.sha256, it->first);
            made << std::make_shared<ListingPlugin>(e, it->second, _newer(it->second->minApp));
        }
    }
    _listings = made;
    _checking = 0;
    // Reported when no approval held up, whether refused by its fields or failed in verifying. If
    // all entries were merely revoked, or verified packages couldn't be fetched, this stays
    // silent. A problem already set by _refresh() is kept.
    if (!_problem && !candidates.isEmpty() && reused.isEmpty() && verified.isEmpty() &&
        (!toVerify.isEmpty() || refused > 0))
        _problem = MarketProblem{stelvane::nowMs(), QStringLiteral("untrusted")};
    Q_EMIT changed();
}

std::optional<QByteArray> MarketState::heldOf(const QString &sha256)
{
    for (auto it = _held.begin(); it != _held.end(); ++it) {
        if (it->first == sha256) {
            // Moves the entry to the end, which marks it as the most recently used; splice leaves
            // the iterator valid and copies no bytes.
            _held.splice(_held.end(), _held, it);
            return _held.back().second;
        }
    }
    return std::nullopt;
}

void MarketState::hold(const QString &sha256, const QByteArray &bytes)
{
    for (auto it = _held.begin(); it != _held.end(); ++it) {
        if (it->first == sha256) {
            // An older copy under the same hash is taken off the total first, or its size would
            // count twice.
            _heldBytes -= it->second.size();
            _held.erase(it);
            break;
        }
    }
    _held.emplace_back(sha256, bytes);
    _heldBytes += bytes.size();
    // Drops the least recently used until at most 64 MiB remain. With 20 and 40 MiB held, adding
    // 10 makes 70, so the 20 goes and 50 stays. The newest entry is kept even if it alone exceeds
    // the limit.
    while (_heldBytes > kMostHeldBytes && _held.size() > 1) {
        _heldBytes -= _held.front().second.size();
        _held.pop_front();
    }
}

QString MarketState::packageFile(const QString &sha256) const
{
    return _folder + QStringLiteral("/packages/") + sha256;
}

void MarketState::keepPackage(const QString &path, const QByteArray &bytes)
{
    if (!writeThenMove(path, bytes))
        return;
    const QDir dir(QFileInfo(path).absolutePath());
    QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Time | QDir::Reversed);
    qint64 sum = 0;
    QFileInfoList kept;
    for (const QFileInfo &f : files) {
        // These are the unfinished files of writeThenMove(), not packages.
        if (f.fileName().endsWith(QStringLiteral(".tmp")))
            continue;
        kept << f;
        sum += f.size();
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() < b.lastModified(); });
    const QString written = QFileInfo(path).absoluteFilePath();
    // Goes from the oldest modification time, which packageOf() renews on each read, until the
    // folder fits in 64 MiB. It stops at the file just written, so that one is not removed. A file
    // that can't be removed still counts, and the next one is tried.
    for (const QFileInfo &f : kept) {
        if (sum <= kMostFileBytes || f.absoluteFilePath() == written)
            break;
        if (QFile::remove(f.absoluteFilePath()))
            sum -= f.size();
    }
}

QCoro::Task<std::optional<QByteArray>> MarketState::packageOf(MarketApi client, CatalogEntry entry, bool keep)
{
    if (auto held = heldOf(entry.sha256))
        co_return held;
    // The hash becomes a file name below, so a text of another form must not get that far.
    if (!MarketIds::isSha256(entry.sha256)) {
        _leaveOut(entry, QStringLiteral("fetch bad_request"));
        co_return std::nullopt;
    }
    const QString path = packageFile(entry.sha256);
    if (QFile f(path); f.open(QIODevice::ReadOnly)) {
        // Asks for one byte above the limit to tell a file of exactly 262144 bytes, which is
        // taken, from a larger one, which is fetched anew.
        const QByteArray bytes = f.read(kMostFileRead + 1);
        if (bytes.size() <= kMostFileRead && f.error() == QFile::NoError) {
            // Its modification time is its last use.
            if (QFile stamp(path); stamp.open(QIODevice::ReadWrite))
                stamp.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
            co_return bytes;
        }
    }
    const std::weak_ptr<bool> alive = _alive;
    std::optional<QString> code;
    QByteArray bytes;
    try {
        auto fetching = client.package(entry.sha256);
        bytes = co_await std::move(fetching);
    } catch (const MarketError &e) {
        code = e.code();
    }
    if (alive.expired())
        co_return std::nullopt;
    if (code) {
        _leaveOut(entry, QStringLiteral("fetch ") + *code);
        co_return std::nullopt;
    }
    // Bytes with another hash are returned but not stored under this name; the caller's own
    // comparison then turns them down.
    if (keep && sha256Hex(bytes) == entry.sha256)
        keepPackage(path, bytes);
    co_return bytes;
}

// Screenshots are cached in memory only, up to 24 by number and not by size, with the least
// recently used at the front. No value comes back for a failed request or bytes with another hash,
// and neither is cached.
QCoro::Task<std::optional<QByteArray>> MarketState::shotOf(QString sha256)
{
    for (auto it = _shots.begin(); it != _shots.end(); ++it) {
        if (it->first == sha256) {
            _shots.splice(_shots.end(), _shots, it);
            co_return _shots.back().second;
        }
    }
    const std::weak_ptr<bool> alive = _alive;
    QByteArray bytes;
    bool ok = false;
    try {
        MarketApi client = api();
        auto fetching = client.shot(sha256);
        bytes = co_await std::move(fetching);
        ok = true;
    } catch (const std::exception &e) {
        // Logged without going through a member, as the state may be gone by now; that is asked
        // only below.
        stelvane::devLog(u"market", QStringLiteral("shot: ") + stelvane::errorText(e));
    }
    if (!ok || alive.expired() || sha256Hex(bytes) != sha256)
        co_return std::nullopt;
    _shots.emplace_back(sha256, bytes);
    while (int(_shots.size()) > kMostShots)
        _shots.pop_front();
    co_return bytes;
}

void MarketState::count(const QString &event, const Json &details) const
{
    if (_setup.count)
        _setup.count(event, details);
}

QCoro::Task<PackOutcome> MarketState::install(std::shared_ptr<ListingPlugin> listing)
{
    const CatalogEntry entry = listing->entry();
    const QString name = listing->name();
    // Counted before the busy test, so a second press while the pack is being added counts as
    // well.
    count(QStringLiteral("plugin_added"), Json{{"plugin", stelvane::toStd(listing->id())}});
    if (_adding.contains(entry.id))
        co_return PackOutcome{false, QStringLiteral("busy"), name + QStringLiteral(" is being added."), {}};
    _adding.insert(entry.id);
    Q_EMIT changed();
    const std::weak_ptr<bool> alive = _alive;
    PackOutcome out;
    try {
        auto fetching = packageOf(api(), entry);
        const std::optional<QByteArray> bytes = co_await std::move(fetching);
        // The message is built from the local copies of entry and name, since members can't be
        // used here.
        if (alive.expired())
            co_return PackOutcome{false, QStringLiteral("failed"), QStringLiteral("Couldn't add ") + name + u'.', {}};
        // Missing bytes and a wrong hash end in the same "fetch_failed" answer, and nothing
        // reaches the installer.
        if (bytes && sha256Hex(*bytes) == entry.sha256) {
            auto installing = _installed.installReviewed(*bytes, entry.approval);
            out = co_await std::move(installing);
        } else {
            _leaveOut(entry, QStringLiteral("add fetch_failed"));
            out = PackOutcome{false, QStringLiteral("fetch_failed"),
                              QStringLiteral("Couldn't fetch ") + name + QStringLiteral(". Try again in a moment."), {}};
        }
    } catch (const std::exception &e) {
        out = PackOutcome{false, QStringLiteral("failed"),
                          QStringLiteral("Couldn't add ") + name + QStringLiteral(": ") + stelvane::errorText(e), {}};
    }
    // Also reached after an exception, so a failed attempt doesn't leave the pack marked as busy.
    if (!alive.expired()) {
        _adding.remove(entry.id);
        Q_EMIT changed();
    }
    co_return out;
}

} // namespace quorvel::market
