/*
 * Keeps signed revocations and key retirements in two maps, mirrored in one JSON file under the
 * root folder, and judges store packs against them. The constructor fills the maps from the file;
 * takeRevocations adds verified news, rewrites the file and emits changed(). storePackPasses reads
 * both maps when it checks a package's bytes against an approval. Installs, removals and the
 * developer agreement pass through serial, a chain of latches where one piece of work waits for
 * the one before it.
 */
#include "quorvel_messaging/plugins/installed_plugins.h"

#include <QPointer>

#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/json.h"
#include "stelvane_base/pending.h"
#include "stelvane_crypto/net_crypto.h"

#include <QDir>

namespace quorvel {

using stelvane::Json;
using stelvane::plugin_kit::PackApproval;
using stelvane::plugin_kit::PackRetirement;
using stelvane::plugin_kit::PackRevocation;
using stelvane::plugin_kit::Review;

namespace {

// Gives a record only when all seven fields can be read, so a partial entry is dropped before its
// signature is checked.
std::optional<PackRevocation> revocationFrom(const Json &j)
{
    // List entries can be any JSON value, so this comes before fields are read by name.
    if (!j.is_object())
        return std::nullopt;
    const auto v = stelvane::jsonInteger(j.value("v", Json()));
    const auto at = stelvane::jsonInteger(j.value("at", Json()));
    const auto plugin = stelvane::jsonText(j, "plugin"), sha = stelvane::jsonText(j, "sha256"),
               why = stelvane::jsonText(j, "why"), key = stelvane::jsonText(j, "key"), sig = stelvane::jsonText(j, "sig");
    if (!v || !at || !plugin || !sha || !why || !key || !sig)
        return std::nullopt;
    return PackRevocation{int(*v), *plugin, *sha, *at, *why, *key, *sig};
}

std::optional<PackRetirement> retirementFrom(const Json &j)
{
    if (!j.is_object())
        return std::nullopt;
    const auto v = stelvane::jsonInteger(j.value("v", Json()));
    const auto at = stelvane::jsonInteger(j.value("at", Json()));
    const auto key = stelvane::jsonText(j, "key"), sig = stelvane::jsonText(j, "sig");
    if (!v || !at || !key || !sig)
        return std::nullopt;
    return PackRetirement{int(*v), *key, *at, *sig};
}

// Writes the field names that revocationFrom reads, signature included, so that readKept can
// verify the record again after a restart.
Json toJson(const PackRevocation &r)
{
    return Json{{"v", r.v}, {"plugin", stelvane::toStd(r.plugin)}, {"sha256", stelvane::toStd(r.sha256)}, {"at", r.at},
                {"why", stelvane::toStd(r.why)}, {"key", stelvane::toStd(r.key)}, {"sig", stelvane::toStd(r.sig)}};
}

Json toJson(const PackRetirement &r)
{
    return Json{{"v", r.v}, {"key", stelvane::toStd(r.key)}, {"at", r.at}, {"sig", stelvane::toStd(r.sig)}};
}

QCoro::Task<PackOutcome> notLoadedWork()
{
    co_return PackOutcome::notLoaded();
}

} // namespace

InstalledPlugins::InstalledPlugins(QString root, InstalledFlags flags, QStringList trustedKeys, QObject *parent)
    : QObject(parent), _root(std::move(root)), _flags(flags), _trusted(std::move(trustedKeys))
{
    // Done before the constructor returns, so revoked() and retiredKeys() know the kept records
    // from the first call. No changed() is emitted for them.
    readKept();
}

InstalledPlugins::~InstalledPlugins() = default;

QString InstalledPlugins::keptPath() const
{
    return QDir(_root).filePath(QStringLiteral("revocations.json"));
}

void InstalledPlugins::readKept()
{
    const auto bytes = stelvane::durable::readAll(keptPath());
    if (!bytes)
        return;
    const auto json = stelvane::parseJson(*bytes);
    if (!json || !json->is_object()) {
        // The maps stay empty after this; the next writeKept puts a new file at the same path.
        stelvane::durable::setAside(keptPath());
        return;
    }
    // Each kept record is checked again: a changed file keeps nothing it changed.
    if (json->contains("retired") && (*json)["retired"].is_array()) {
        for (const Json &j : (*json)["retired"]) {
            if (const auto r = retirementFrom(j); r && Review::verifyRetirement(*r, _trusted))
                _retirements.insert(r->key, *r);
        }
    }
    if (json->contains("revoked") && (*json)["revoked"].is_array()) {
        for (const Json &j : (*json)["revoked"]) {
            if (const auto r = revocationFrom(j); r && Review::verifyRevocation(*r, _trusted))
                _revocations.insert(r->plugin + u' ' + r->sha256, *r);
        }
    }
}

// Writes both maps whole, not just what was added, so they must already hold the new records when
// this is called. False when the folder can't be made or the write fails.
bool InstalledPlugins::writeKept() const
{
    Json revoked = Json::array(), retired = Json::array();
    for (const auto &r : _revocations)
        revoked.push_back(toJson(r));
    for (const auto &r : _retirements)
        retired.push_back(toJson(r));
    if (!stelvane::durable::ensureDir(_root))
        return false;
    QString error;
    const bool ok = stelvane::durable::writeAtomic(keptPath(), stelvane::dumpJson(Json{{"revoked", revoked}, {"retired", retired}}, 1),
                                                   stelvane::durable::Access::Normal, &error);
    if (!ok)
        stelvane::devLog(u"plugin", QStringLiteral("revocations not kept: ") + error);
    return ok;
}

int InstalledPlugins::takeRevocations(const QByteArray &answer)
{
    const auto json = stelvane::parseJson(answer);
    if (!json || !json->is_object())
        return 0;
    int added = 0;
    if (json->contains("retired") && (*json)["retired"].is_array()) {
        const Json &list = (*json)["retired"];
        // The limit counts entries looked at, not entries kept: 100 that fail to verify use it up,
        // and a good one at index 100 is not read.
        for (size_t i = 0; i < list.size() && i < 100; ++i) {
            const auto r = retirementFrom(list[i]);
            // A key already retired keeps its first record and isn't counted, so the same answer
            // taken twice gives 0 the second time.
            if (r && Review::verifyRetirement(*r, _trusted) && !_retirements.contains(r->key)) {
                _retirements.insert(r->key, *r);
                ++added;
            }
        }
    }
    if (json->contains("revoked") && (*json)["revoked"].is_array()) {
        const Json &list = (*json)["revoked"];
        for (size_t i = 0; i < list.size() && i < 25000; ++i) {
            const auto r = revocationFrom(list[i]);
            if (!r || !Review::verifyRevocation(*r, _trusted))
                continue;
            // The pair is the key, so one build of a plug-in can be revoked while its others stay
            // usable: plugin "notes" with hash "ab12" becomes "notes ab12". revoked() must join
            // them the same way.
            const QString key = r->plugin + u' ' + r->sha256;
            if (!_revocations.contains(key)) {
                _revocations.insert(key, *r);
                ++added;
            }
        }
    }
    // Nothing new means no write and no signal. The maps are already updated here, so listeners to
    // changed() see the new records whatever writeKept gave.
    if (added > 0) {
        writeKept();
        Q_EMIT changed(); // no pack is loaded here, so none is unloaded
    }
    return added;
}

bool InstalledPlugins::revoked(const QString &packId, const QString &sha256) const
{
    return _revocations.contains(packId + u' ' + sha256);
}

QSet<QString> InstalledPlugins::revocationKeys() const
{
    const QStringList keys = _revocations.keys();
    return QSet<QString>(keys.cbegin(), keys.cend());
}

QSet<QString> InstalledPlugins::retiredKeys() const
{
    QSet<QString> out;
    for (const auto &r : _retirements) {
        if (_trusted.contains(r.key))
            out << r.key;
    }
    return out;
}

// The hash is taken from the bytes themselves and used for the later checks, so neither the
// approval nor the caller can vouch for it. Id and version are then read from the parsed pack,
// which ties the approval to what the bytes hold.
bool InstalledPlugins::storePackPasses(const QByteArray &installedBytes, const PackApproval &approval) const
{
    const QString sha = stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::sha256(installedBytes));
    if (sha != approval.sha256 || revoked(approval.plugin, sha))
        return false;
    const PackParse parsed = Manifest::parsePack(installedBytes);
    if (!parsed.pack || (*parsed.pack)->id != approval.plugin || (*parsed.pack)->version != approval.version)
        return false;
    // Retired keys are passed apart from the trusted ones, as _trusted itself never shrinks when a
    // key is retired.
    return Review::verifyApproval(approval, approval.plugin, retiredKeys(), sha, approval.version, _trusted);
}

QCoro::Task<PackOutcome> InstalledPlugins::serial(std::function<QCoro::Task<PackOutcome>()> work)
{
    // Taking the old tail and setting the new one must happen before any co_await. With A, B and C
    // handed in, B then waits for A's latch and C for B's; a suspension in between could let two
    // pieces wait for the same latch.
    auto before = _tail;
    auto mine = std::make_shared<stelvane::Pending<bool>>();
    _tail = mine;
    if (before) {
        auto waiting = before->latch.wait();
        co_await std::move(waiting);
    }
    std::exception_ptr error;
    PackOutcome result;
    // An exception is held, not passed on at once, because the latch below must complete first;
    // otherwise all work queued behind this would wait forever.
    try {
        auto running = work();
        result = co_await std::move(running);
    } catch (...) {
        error = std::current_exception();
    }
    // Uses only the coroutine's own copies, not members, since the object may be gone after the
    // waits above.
    mine->complete(true);
    if (error)
        std::rethrow_exception(error);
    co_return result;
}

QCoro::Task<PackOutcome> InstalledPlugins::installReviewed(QByteArray bytes, PackApproval approval)
{
    // The bytes are checked again here, whoever fetched them; then, as store
    // installs are not read on this console, nothing is loaded.
    QPointer<InstalledPlugins> self(this);
    // The captures live in the lambda object, not in the coroutine it starts. serial takes that
    // object by value and so keeps it alive until the work has ended.
    auto work = [self, bytes = std::move(bytes), approval = std::move(approval)]() -> QCoro::Task<PackOutcome> {
        // The check runs when the work's turn comes, so revocations taken while it waited count.
        // If the object was destroyed meanwhile, the answer is also "not_approved".
        if (!self || !self->storePackPasses(bytes, approval))
            co_return PackOutcome{false, QStringLiteral("not_approved"),
                                  QStringLiteral("This package isn't the one its approval names, so it wasn't added."),
                                  {}};
        co_return PackOutcome::notLoaded();
    };
    auto queued = serial(std::move(work));
    co_return co_await std::move(queued);
}

QCoro::Task<PackOutcome> InstalledPlugins::removeStore(QString pluginId)
{
    Q_UNUSED(pluginId);
    // The answer is fixed, but it still waits its turn, so a caller gets it after earlier queued
    // work has ended.
    auto queued = serial(&notLoadedWork);
    co_return co_await std::move(queued);
}

QCoro::Task<PackOutcome> InstalledPlugins::agreeDev()
{
    auto queued = serial(&notLoadedWork);
    co_return co_await std::move(queued);
}

QCoro::Task<PackOutcome> InstalledPlugins::loadDev(QByteArray bytes)
{
    Q_UNUSED(bytes);
    co_return PackOutcome::notLoaded();
}

QCoro::Task<PackOutcome> InstalledPlugins::loadDevFrom(QString address)
{
    Q_UNUSED(address);
    co_return PackOutcome::notLoaded();
}

void InstalledPlugins::unpause(const QString &pluginId)
{
    Q_UNUSED(pluginId); // no pack is loaded here, so none is paused
}

} // namespace quorvel
