/*
 * Ties each space's listing to the live services passed in as ops, and writes single operations to
 * a space's log. A write goes from _write through _writeQuiet, which ensures the room, to _append,
 * which signs and seals the operation against the position the space has read. The space is then
 * refreshed, and _write pings the text room. Going the other way, spaces call back through the
 * FilesSpaceHost methods for a client, rules, rosters and opened entries. Coroutines keep their
 * own copy of _alive and test it after waiting, because the store and its spaces may be gone by
 * then.
 */
#include "quorvel_messaging/files/files_store.h"

#include "quorvel_messaging/files/drive.h"
#include "quorvel_messaging/files/files_roster.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/file_seal.h"
#include "stelvane_crypto/net_crypto.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using stelvane::crypto::FileSeal;
using stelvane::crypto::NetCrypto;

namespace {

const QString notConnected = QStringLiteral("Not connected to the relay yet.");

// Roster trust decisions, oldest first; kept for the process.
struct BelievedMemo {
    // Ordered by last use: a hit moves its entry to the back and the front is dropped first. The
    // hash holds iterators into the list, which stay valid while other nodes come and go, so both
    // containers must change together.
    std::list<std::pair<QString, bool>> order;
    QHash<QString, std::list<std::pair<QString, bool>>::iterator> at;
};

BelievedMemo &believed() {
    static auto *memo = new BelievedMemo; // left for the process on purpose
    return *memo;
}

} // namespace

FilesStore::FilesStore(FilesStoreOps ops, QObject *parent) : QObject(parent), _ops(std::move(ops)) {}

// The flag is cleared before the spaces go, so a poll tick or a resumed coroutine that still holds
// it stops instead of touching the store.
FilesStore::~FilesStore() {
    *_alive = false;
    for (auto &[seed, space] : spaces)
        space->_dispose();
}

int FilesStore::believedSize() { return int(believed().order.size()); }

// Gives the space of the channel's seed, made on first use. The map owns it through a unique_ptr,
// so the reference stays valid while other spaces are added and ends with clear() or the store.
FilesSpace &FilesStore::of(const FilesChannel &channel) {
    auto it = spaces.find(channel.seed);
    if (it != spaces.end())
        return *it->second;
    auto made = std::make_unique<FilesSpace>(channel, this);
    FilesSpace &space = *made;
    spaces.emplace(channel.seed, std::move(made));
    // Loaded only once it is in the map, so a lookup of the same seed made from there finds this
    // space and does not make a second one.
    space._load();
    return space;
}

// Each open needs one close. Only the first open starts the poll timer; later ones raise the count
// and refresh again. The task ends when that refresh does.
QCoro::Task<void> FilesStore::open(FilesChannel channel) {
    FilesSpace &space = of(channel);
    ++space.opens;
    space._listen();
    if (!space.timer && _ops.pollTimer) {
        FilesSpace *s = &space;
        std::weak_ptr<bool> alive = _alive;
        space.timer = _ops.pollTimer([s, alive] {
            if (const auto live = alive.lock(); live && *live) {
                // Started and not awaited: a QCoro task runs from the call on and goes on after
                // its handle is dropped.
                auto again = s->refresh();
                Q_UNUSED(again);
            }
        });
    }
    auto refreshing = space.refresh();
    co_await std::move(refreshing);
}

// An unknown space or a count already at zero is ignored, so a surplus close cannot push the count
// below zero. The last close stops polling and room messages, but the space and its listing stay
// in the map.
void FilesStore::close(const FilesChannel &channel) {
    const auto it = spaces.find(channel.seed);
    if (it == spaces.end() || it->second->opens == 0)
        return;
    FilesSpace &space = *it->second;
    if (--space.opens == 0) {
        space.timer.reset();
        space.pings.reset();
    }
}

// Only looks and never makes a space, unlike of(). None means the count is not known yet, while 0
// means a loaded space without files.
std::optional<qsizetype> FilesStore::heldCount(const FilesChannel &channel) const {
    const auto it = spaces.find(channel.seed);
    if (it == spaces.end() || !it->second->loaded)
        return std::nullopt;
    return it->second->list.files.size();
}

QCoro::Task<void> FilesStore::clear() {
    QPointer<FilesStore> self(this);
    std::map<QString, std::unique_ptr<FilesSpace>> gone;
    // The map is emptied before the first wait, so a lookup made meanwhile gets a fresh space. The
    // old ones live in this coroutine's frame until it ends.
    gone.swap(spaces);
    for (auto &[seed, space] : gone)
        space->_dispose();
    // Others may still hold a transfer by shared_ptr after the list lets go, so the flag has to be
    // set first.
    for (const auto &t : transfers)
        t->cancelled = true;
    transfers.clear();
    Q_EMIT changed();
    // A kept copy on its way to the disk is let finish, so that nothing is
    // written after the folders are gone.
    for (int turn = 0; turn < 500; ++turn) {
        const bool writing = std::any_of(gone.begin(), gone.end(), [](const auto &s) { return s.second->writing(); });
        if (!writing)
            break;
        // At most 500 turns of 10 ms, about 5 s of waiting in all, after which clearing goes on
        // regardless.
        auto pause = stelvane::sleepFor(10);
        co_await std::move(pause);
    }
    Q_UNUSED(self);
}

// The order matters: spaces and syncs stop first, and only then are their folders removed. The
// store may be deleted during either wait, so self is tested before _ops is read again.
QCoro::Task<void> FilesStore::wipe() {
    QPointer<FilesStore> self(this);
    auto clearing = clear();
    co_await std::move(clearing);
    if (!self)
        co_return;
    // Folder syncs stop and forget their choices, so the next account never
    // syncs the previous one's folder.
    if (_ops.stopSyncs) {
        auto stopping = _ops.stopSyncs();
        co_await std::move(stopping);
        if (!self)
            co_return;
    }
    for (const QString &folder : {_ops.dataFolder, _ops.cacheFolder, _ops.syncFolder}) {
        // An empty path must be skipped because QDir takes it as the current directory, which
        // would then be removed.
        if (folder.isEmpty() || !QDir(folder).exists())
            continue;
        if (!QDir(folder).removeRecursively())
            stelvane::devLog(u"files", QStringLiteral("could not remove all of %1").arg(folder));
    }
}

std::optional<QString> FilesStore::_ownerId(const FilesChannel &channel) {
    if (channel.ownerKey.isEmpty())
        return std::nullopt;
    try {
        return NetCrypto::idOf(NetCrypto::unhex(channel.ownerKey));
    } catch (const std::exception &) {
        return std::nullopt; // an owner key that is not hex names nobody
    }
}

// A drive's own signer comes before the user's. _meOf chooses in the same order, so the id and the
// signature belong to the same party.
std::shared_ptr<NetSigner> FilesStore::_signerOf(const FilesChannel &channel) {
    if (auto drive = Drive::signerOf(channel))
        return drive;
    return _ops.signerNow ? _ops.signerNow() : nullptr;
}

std::optional<QString> FilesStore::_meOf(const FilesChannel &channel) {
    if (auto drive = Drive::signerOf(channel))
        return drive->id();
    return _ops.meNow ? _ops.meNow() : std::nullopt;
}

// Gives the room's client, kept while the base address and the signer stay the same. Signers are
// compared by pointer, so signerNow has to return the same object from call to call for the client
// to be reused.
std::shared_ptr<FilesApi> FilesStore::api(const FilesChannel &channel) {
    const std::optional<QUrl> base = _ops.baseNow ? _ops.baseNow() : std::nullopt;
    const auto signer = _signerOf(channel);
    if (!base || !signer)
        return nullptr;
    const QString room = FileSeal::filesRoom(channel.seed);
    auto it = apis.find(room);
    if (it != apis.end()) {
        if (it->second->base() == *base && it->second->signer() == signer)
            return it->second;
        // Calls still running keep the replaced client alive through their own shared_ptr; only
        // the map's entry changes.
        it->second->closeIdle();
    }
    auto made = std::make_shared<FilesApi>(*base, room, FileSeal::filesToken(channel.seed), signer,
                                           _ops.http ? _ops.http() : files_http_io::defaultFilesHttp());
    apis[room] = made;
    return made;
}

// The drive's owner comes first, then the rules the ops give, and the channel's owner alone when
// those ops are unset or return null.
std::shared_ptr<const FilesRules> FilesStore::rulesOf(const FilesChannel &channel) {
    if (auto drive = Drive::signerOf(channel))
        return std::make_shared<OwnerRules>(drive->id());
    if (_ops.spaceRules)
        if (auto rules = _ops.spaceRules(channel))
            return rules;
    return std::make_shared<OwnerRules>(_ownerId(channel));
}

// Remembers both yes and no answers, so a roster met again in a log costs a digest and a lookup
// instead of another trust check.
bool FilesStore::_trustedFor(const FilesRoster &roster, const QString &ownerKey) {
    const auto sig = roster.signature();
    if (!sig || ownerKey.isEmpty())
        return false;
    // Exactly 128 lower-case hex digits. The pattern ends in \z because $ would also accept a
    // trailing newline.
    static const QRegularExpression sigHex(QStringLiteral("^[0-9a-f]{128}\\z"));
    if (!sigHex.match(*sig).hasMatch())
        return false;
    // The key joins owner, digest of the signed bytes and signature, so a change to any of them is
    // decided afresh.
    const QString key = ownerKey + QLatin1Char(':') + NetCrypto::hex(NetCrypto::sha256(roster.signedBytes())) +
                        QLatin1Char(':') + *sig;
    BelievedMemo &memo = believed();
    if (const auto hit = memo.at.constFind(key); hit != memo.at.constEnd()) {
        // Copied out before the erase, which destroys the node the hit points to.
        const bool value = (*hit)->second;
        memo.order.erase(*hit);
        memo.order.emplace_back(key, value);
        memo.at[key] = std::prev(memo.order.end());
        return value;
    }
    // Makes room before adding: at 4096 entries the least recently used one goes, and the new one
    // brings the count back to 4096.
    while (int(memo.order.size()) >= believedMost) {
        memo.at.remove(memo.order.front().first);
        memo.order.pop_front();
    }
    const bool value = roster.trustedFor(ownerKey);
    memo.order.emplace_back(key, value);
    memo.at.insert(key, std::prev(memo.order.end()));
    return value;
}

// Decides whether a logged roster's signer was entitled to issue it; the signature itself is
// checked by _trustedFor. The owner always may. With current at version 5, a version 4 passes if
// its signer manages under 5, and another 5 only if it is the same roster. A 6 passes if its
// signer manages under current, or under a previous roster of version 5 or later. A 7 needs a
// previous roster of at least 6 that lets its signer manage.
bool FilesStore::chained(const FilesRoster &roster, const FilesRoster *previous, const FilesRoster *current) {
    const auto signer = roster.signer();
    if (!signer)
        return false;
    const QString &by = *signer;
    if (roster.isOwner(by))
        return true;
    if (current && current->version() >= roster.version()) {
        if (roster.version() < current->version())
            return current->canManage(by);
        // Two different rosters of one version cannot both stand, so an equal version must match
        // current by signature or by signed bytes.
        return (roster.signature() && roster.signature() == current->signature()) ||
               roster.signedBytes() == current->signedBytes();
    }
    if (previous && previous->version() + 1 >= roster.version() && previous->canManage(by))
        return true;
    if (current && current->version() + 1 >= roster.version())
        return current->canManage(by);
    return false;
}

std::shared_ptr<const FilesRoster> FilesStore::trusted(const FilesChannel &channel) {
    if (Drive::isDrive(channel) || !_ops.spaceRoster)
        return nullptr;
    auto roster = _ops.spaceRoster(channel);
    if (!roster || !_trustedFor(*roster, channel.ownerKey))
        return nullptr;
    return roster;
}

// A roster from the log counts only when it is readable, trusted for the owner and chained to the
// previous or current one. The local current keeps the roster alive while chained works on raw
// pointers.
std::optional<LoggedRoster> FilesStore::logged(const FilesChannel &channel, const Json &json,
                                               const std::optional<LoggedRoster> &previous) {
    const auto roster = _ops.readRoster ? _ops.readRoster(json) : nullptr;
    if (!roster || !_trustedFor(*roster, channel.ownerKey))
        return std::nullopt;
    const auto current = trusted(channel);
    const FilesRoster *before = previous && previous->roster ? previous->roster.get() : nullptr;
    if (!chained(*roster, before, current.get()))
        return std::nullopt;
    return LoggedRoster{roster, std::make_shared<RosterRules>(roster), roster->version()};
}

std::optional<Json> FilesStore::statement(const FilesRoster &roster) {
    const auto me = _ops.meNow ? _ops.meNow() : std::nullopt;
    if (!me || !roster.canManage(*me))
        return std::nullopt;
    QStringList admins = roster.admins();
    // Sorted so that the claim does not depend on the order in which the roster lists its admins.
    admins.sort();
    Json ad = Json::array();
    for (const QString &a : admins)
        ad.push_back(stelvane::toStd(a));
    Json s{{"v", roster.version()},
           {"h", stelvane::toStd(NetCrypto::hex(NetCrypto::sha256(roster.signedBytes())))},
           {"ad", std::move(ad)}};
    // The owner manages by right; another manager's claim also carries their grant, when the
    // roster has one.
    if (!roster.isOwner(*me))
        if (const auto grant = roster.grantFor(*me))
            s["g"] = stelvane::toStd(*grant);
    return s;
}

Json FilesStore::_proof(const FilesRoster &roster) {
    // The signed bytes travel as they are, in base64, since a signature holds only for the exact
    // bytes it was made over.
    return Json{{"r", roster.signedBytes().toBase64().toStdString()}, {"s", stelvane::toStd(roster.signature().value_or(QString()))}};
}

std::optional<QString> FilesStore::circleHash(const FilesChannel &channel) {
    return _ops.circleHash ? _ops.circleHash(channel) : std::nullopt;
}

// openEntry and _sealEntry both ask this, so reading and writing choose the same scheme. A true
// answer also means that channel.circle and _ops.circleKeys may be dereferenced.
bool FilesStore::_circleSealed(const FilesChannel &channel) const {
    return channel.circle && !channel.blended && _ops.circleKeys && _ops.circleKeys->loaded();
}

FilesSpaceHost::Opened FilesStore::openEntry(const FilesChannel &channel, const QByteArray &filesKey,
                                              const QByteArray &sealed) {
    if (!_circleSealed(channel))
        return Opened{FileOp::open(filesKey, sealed), false};
    const FilesCircleOpened opened = _ops.circleKeys->open(*channel.circle, filesKey, QStringLiteral("files"), sealed);
    // Waiting is reported only if the entry wants a key this device lacks and a newer one is
    // expected; otherwise the entry is simply unreadable.
    if (!opened.bytes)
        return Opened{std::nullopt, opened.wanted && _ops.circleKeys->lacking(*channel.circle)};
    auto value = stelvane::parseJson(*opened.bytes);
    // The seal did open here, so a later key would not help and the entry is not waited for.
    if (!value || !value->is_object())
        return Opened{std::nullopt, false};
    return Opened{std::move(*value), false};
}

QByteArray FilesStore::_sealEntry(const FilesChannel &channel, const QByteArray &filesKey, const Json &op) {
    if (!_circleSealed(channel))
        return FileOp::seal(filesKey, op);
    auto sealed = _ops.circleKeys->seal(*channel.circle, filesKey, QStringLiteral("files"), stelvane::dumpJson(op));
    if (!sealed) {
        // The key is reported missing before the throw. Status 0 makes _append give up at once,
        // and _writeQuiet shows the text as the space's error.
        _ops.circleKeys->missing(*channel.circle);
        throw FilesError(tr("Waiting for keys…"), 0);
    }
    return *sealed;
}

std::shared_ptr<void> FilesStore::awaitKey(const FilesChannel &channel, std::function<void()> taken) {
    if (!channel.circle || !_ops.circleKeys || !_ops.circleKeys->loaded())
        return nullptr;
    _ops.circleKeys->missing(*channel.circle);
    if (taken)
        return _ops.circleKeys->taken(*channel.circle, std::move(taken));
    // A non-null token without a subscription, so that the caller can tell an awaited key from
    // none.
    return std::make_shared<int>(0);
}

std::shared_ptr<void> FilesStore::roomMessages(const QString &roomId, std::function<void(QByteArray)> payload) {
    return _ops.hearRoom ? _ops.hearRoom(roomId, std::move(payload)) : nullptr;
}

// Best effort: the entry is already in the log, so a failure to seal or send is only logged and
// the write still counts. Members who miss the ping find the entry on their next refresh.
void FilesStore::_ping(const FilesChannel &channel, qint64 position) {
    if (Drive::isDrive(channel) || !_ops.sendToRoom)
        return;
    if (channel.textRoom.isEmpty())
        return;
    try {
        const QByteArray sealed =
            NetCrypto::seal(channel.voiceKey, stelvane::dumpJson(Json{{"t", "files"}, {"seq", position}}));
        _ops.sendToRoom(channel.textRoom, sealed);
    } catch (const std::exception &e) {
        stelvane::devLog(u"files", QStringLiteral("ping not sent: %1").arg(stelvane::errorText(e)));
    }
}

// The first call starts a 120 ms timer and later calls join it without extending it, so a steady
// run of changes cannot hold the signal back.
void FilesStore::_moved() {
    if (_movedTimer)
        return;
    _movedTimer = stelvane::Clock::instance().createTimer(this);
    _movedTimer->setSingleShot(true);
    connect(_movedTimer, &stelvane::Timer::timeout, this, [this] {
        if (_movedTimer)
            _movedTimer->deleteLater();
        // Cleared by hand, as deleteLater leaves the QPointer set until the event loop runs. It
        // comes before the signal so that a listener's own change can start a new timer.
        _movedTimer = nullptr;
        Q_EMIT changed();
    });
    _movedTimer->start(120);
}

// Appends op at the position the space has read and gives the position it got. A trusted roster
// newer than the log's goes in first. Without an op only that roster is written, and the result is
// the position after it, or 0 if none was added. Conflicts are retried after a refresh; other
// failures reach the caller as FilesError.
QCoro::Task<qint64> FilesStore::_append(FilesChannel channel, std::shared_ptr<FilesApi> client, FilesSpace *space,
                                        std::optional<Json> op) {
    auto alive = _alive;
    const auto signer = _signerOf(channel);
    if (!signer)
        throw FilesError(notConnected, 0);
    const QByteArray key = FileSeal::filesKey(channel.seed);
    const QString room = FileSeal::filesRoom(channel.seed);
    const auto roster = trusted(channel);
    auto signAndSeal = [&](const Json &body, qint64 rv) -> QCoro::Task<QByteArray> {
        QString previous;
        // The previous entry's hash is named only when the last entry held sits exactly at the
        // position being signed against.
        if (!space->entries.empty() && space->entries.back().seq == space->seq)
            previous = space->entries.back().shortHash.value_or(QString());
        auto signing = FileOp::sign(
            body, space->seq, previous, signer->publicKey(), rv,
            [signer](QByteArray b) { return signer->sign(std::move(b)); }, room);
        const Json signedOp = co_await std::move(signing);
        co_return _sealEntry(channel, key, signedOp);
    };
    for (int attempt = 0;; ++attempt) {
        // Carried out of the handler because C++ does not allow co_await inside a catch block, and
        // the retries below have to wait.
        std::optional<FilesError> failure;
        qint64 result = 0;
        try {
            // A skipped version is not tried again, but a newer roster is.
            if (roster && roster->version() > space->list.rosterVersion && roster->version() != space->skippedRoster) {
                const Json rosterJson = roster->toJson();
                // A roster above 24576 bytes as JSON is left out, and the operation is still
                // written without it.
                if (stelvane::dumpJson(rosterJson).size() > 24576) {
                    space->skippedRoster = roster->version();
                } else {
                    std::optional<FilesError> rosterFailure;
                    try {
                        auto sealing = signAndSeal(Json{{"t", "roster"}, {"r", rosterJson}}, roster->version());
                        const QByteArray sealed = co_await std::move(sealing);
                        auto appending = client->append(sealed, space->seq);
                        co_await std::move(appending);
                        if (!*alive)
                            co_return 0;
                        // Moves the space's position past the roster just written; the operation
                        // signed next would otherwise conflict with it.
                        auto refreshing = space->refresh();
                        co_await std::move(refreshing);
                        result = space->seq;
                    } catch (const FilesError &e) {
                        rosterFailure = e;
                    }
                    if (rosterFailure) {
                        const int st = rosterFailure->status();
                        // A conflict, a status of 0 or a server error goes to the outer handling.
                        // Any other refusal, such as 403 or 507, only marks this roster version as
                        // skipped, and the operation goes on.
                        if (st == 409 || st == 0 || (st >= 500 && st != 507))
                            throw *rosterFailure;
                        space->skippedRoster = roster->version();
                    }
                }
            }
            if (op) {
                // Names no roster version that the log has not reached. With version 7 held here
                // and 5 in the log it is 5; once the roster step has brought the log to 7, it is
                // 7.
                const qint64 rv = std::min<qint64>(roster ? roster->version() : 0, space->list.rosterVersion);
                auto sealing = signAndSeal(*op, rv);
                const QByteArray sealed = co_await std::move(sealing);
                auto appending = client->append(sealed, space->seq);
                const qint64 position = co_await std::move(appending);
                co_return position;
            }
            co_return result;
        } catch (const FilesError &e) {
            failure = e;
        }
        if (!*alive)
            co_return 0;
        const int status = failure->status();
        // The service's log ends before what was read here, say at 12 against 40, so the entries
        // held cannot be continued and the space starts over before the retry.
        if (status == 409 && failure->seq() && *failure->seq() < space->seq)
            space->_startOver();
        // Tried once: ensured is cleared and the space refreshed before the next attempt. The
        // refresh leaves its failure in space->error, which is thrown in place of the 404.
        if (status == 404 && attempt == 0) {
            space->ensured = false;
            auto refreshing = space->refresh();
            co_await std::move(refreshing);
            if (!*alive)
                co_return 0;
            if (space->error)
                throw *space->error;
            continue;
        }
        // Attempts 0 to 15 are repeated, so at most 17 appends are made. The first retry follows
        // at once; later ones wait a random time, below 80 ms after attempt 1 and below 640 ms
        // after attempt 15, so that competing devices drift apart.
        if (status == 409 && attempt <= 15) {
            if (attempt >= 1) {
                auto pause = stelvane::sleepFor(QRandomGenerator::global()->bounded(40 * (attempt + 1)));
                co_await std::move(pause);
                if (!*alive)
                    co_return 0;
            }
            // Brings in the entries that won the position, so the next attempt signs against the
            // new end of the log.
            auto refreshing = space->refresh();
            co_await std::move(refreshing);
            if (!*alive)
                co_return 0;
            continue;
        }
        throw *failure;
    }
}

// Pings only after the entry is in the log and the space has been refreshed; a false answer sends
// nothing.
QCoro::Task<bool> FilesStore::_write(FilesChannel channel, Json op) {
    auto alive = _alive;
    auto writing = _writeQuiet(channel, std::move(op));
    const std::optional<qint64> position = co_await std::move(writing);
    if (!position || !*alive)
        co_return false;
    _ping(channel, *position);
    co_return true;
}

// Turns a FilesError into the space's error and a change signal, so callers see only a position or
// none. None also comes back when the store went away during a wait, and then nothing is recorded.
QCoro::Task<std::optional<qint64>> FilesStore::_writeQuiet(FilesChannel channel, Json op) {
    auto alive = _alive;
    FilesSpace &space = of(channel);
    FilesSpace *s = &space;
    const auto client = api(channel);
    if (!client) {
        space.error = FilesError(notConnected, 0);
        _moved();
        co_return std::nullopt;
    }
    std::optional<FilesError> failure;
    qint64 position = 0;
    try {
        auto ensuring = s->_ensure(client);
        co_await std::move(ensuring);
        if (!*alive)
            co_return std::nullopt;
        auto appending = _append(channel, client, s, op);
        position = co_await std::move(appending);
        if (!*alive)
            co_return std::nullopt;
        // Reads the new entry back, so the listing can show the change before the caller learns
        // that it worked.
        auto refreshing = s->refresh();
        co_await std::move(refreshing);
        if (!*alive)
            co_return std::nullopt;
    } catch (const FilesError &e) {
        failure = e;
    }
    if (!failure)
        co_return position;
    if (*alive) {
        s->error = failure;
        _moved();
    }
    co_return std::nullopt;
}

} // namespace quorvel
