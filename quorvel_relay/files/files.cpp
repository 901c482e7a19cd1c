/*
 * Keeps the files spaces in memory in step with their folders on disk: it turns a space into its
 * JSON record and back, loads the spaces at start, saves changes and clears out what has expired.
 * start() waits for _load(), which ends with a first sweep, and then sets the timer for later
 * ones; stop() syncs open uploads and writes the records. In between, _saveSoon() gathers changes
 * and _saveNow() writes them. Two totals must move together with the blobs: a space's used, which
 * counts declared sizes and log bytes wherever the contents lie, and _stored, which counts what is
 * charged to this relay's disk. _load, _dropBlob and _remove each adjust them by the same rules.
 */
#include "quorvel_relay/files/files.h"

#include "quorvel_relay/accounts/traffic.h"
#include "quorvel_relay/files/files_parts.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/json.h"
#include "stelvane_base/pending.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace quorvel::relay {

using stelvane::Json;

namespace {

// Ten minutes between the sweeps that the timer in start() sets off.
constexpr qint64 kSweepMs = 600'000;

// This boot of the computer, where the system tells it; empty elsewhere.
// Within one boot a killed relay loses nothing the kernel was given, so an
// upload's written tail still counts; after a restart of the computer only
// what was synced does.
const QString &thisBoot()
{
    // Read once per process. A file that can't be opened leaves an empty text, so callers test for
    // that before comparing: two unknown boots must not pass for the same one.
    static const QString boot = [] {
        QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString();
    }();
    return boot;
}
// How long _saveSoon waits after the last change before the record is written.
constexpr qint64 kSaveSoonMs = 2'000;

// Relay storage reports through the developer log (standard error) and
// goes on.
void complain(const QString &line)
{
    stelvane::devLog(u"files", line);
}

QString dayOf(qint64 ms)
{
    // Year, month and day with leading zeros, in UTC, so that comparing two of these texts with <
    // puts them in date order. sweep() relies on that.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).date().toString(Qt::ISODate);
}

// Raised while a space is rebuilt from disk. _load catches it for each folder on its own, so one
// bad record costs that space and not the rest.
class MetaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Wrong type and missing key are treated alike: both throw. Used for the keys a space or file
// can't be built without.
QString requiredText(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        throw MetaError(std::string("\"") + key + "\" is not a text");
    return stelvane::toQString(it->get<std::string>());
}

// Lenient counterpart to requiredText: a missing key, a value that is no number, or one that
// jsonInteger gives nothing for becomes 0. A fraction loses its decimals, so 3.9 reads as 3.
qint64 numberOr0(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_number())
        return 0;
    if (it->is_number_float())
        return qint64(it->get<double>());
    return stelvane::jsonInteger(*it).value_or(0);
}

// An entry that is not a text is taken as its JSON form, so the number 7 becomes "7" and the list
// around it still loads.
QString textOf(const Json &v)
{
    return v.is_string() ? stelvane::toQString(v.get<std::string>()) : stelvane::toQString(v.dump());
}

// A space fresh from disk has no earlier operation to wait for, so its chain begins already
// completed.
std::shared_ptr<stelvane::Pending<bool>> completedChain()
{
    auto chain = std::make_shared<stelvane::Pending<bool>>();
    chain->complete(true);
    return chain;
}

} // namespace

// Keys with nothing to say are left out, and the reader takes their absence as 0, empty or unset.
// used and logBytes are not written at all: loading works them out again from the file sizes and
// the log.
Json filesSpaceJson(const FilesSpace &space)
{
    Json j = Json::object();
    j["v"] = 1;
    j["h"] = stelvane::toStd(space.tokenHash);
    j["o"] = stelvane::toStd(space.owner);
    j["by"] = stelvane::toStd(space.by);
    j["c"] = space.createdAt;
    j["d"] = stelvane::toStd(space.day);
    j["seq"] = space.seq;
    if (space.rosterVersion > 0)
        j["rv"] = space.rosterVersion;
    if (space.rosterHash)
        j["rh"] = stelvane::toStd(*space.rosterHash);
    // The set has no fixed order, so it is sorted to give the same admins the same record. An
    // empty set is still written as an empty list, which keeps it apart from no set at all.
    if (space.admins) {
        QStringList sorted(space.admins->begin(), space.admins->end());
        sorted.sort();
        Json list = Json::array();
        for (const QString &a : sorted)
            list.push_back(stelvane::toStd(a));
        j["ad"] = list;
    }
    if (space.circle) {
        j["cr"] = stelvane::toStd(*space.circle);
        if (space.ca > 0)
            j["ca"] = space.ca;
    }
    if (!space.ownerNamed.isEmpty())
        j["on"] = stelvane::toStd(space.ownerNamed);
    Json blobs = Json::array();
    for (const auto &[id, blob] : space.blobs) {
        Json b = Json::object();
        b["id"] = stelvane::toStd(blob->id);
        b["by"] = stelvane::toStd(blob->by);
        b["z"] = blob->size;
        // An unfinished upload claims only synced bytes: with 40 MB received and 32 MB synced, the
        // record says 32 MB. A finished file states its full count.
        b["h"] = blob->done ? blob->have : std::min(blob->have, blob->synced);
        if (blob->done)
            b["done"] = 1;
        b["at"] = blob->at;
        if (blob->pre)
            b["pre"] = 1;
        // The order of the chunks matters: the chunk at index i covers the file from i * kChunk
        // on, and no offset is stored beside it.
        if (blob->chunks) {
            Json pl = Json::array();
            for (const auto &c : *blob->chunks) {
                Json r = Json::array();
                for (const QString &relay : c.relays)
                    r.push_back(stelvane::toStd(relay));
                pl.push_back(Json{{"h", stelvane::toStd(c.hash)}, {"r", r}});
            }
            b["pl"] = pl;
        }
        blobs.push_back(b);
    }
    j["blobs"] = blobs;
    return j;
}

// Builds a space from its record; throws MetaError when a required key is
// missing or of the wrong type, or a file id or chunk hash is not hex (they
// name files under the space's folder).
FilesSpacePtr filesSpaceFromJson(const QString &id, const Json &j)
{
    if (!j.is_object())
        throw MetaError("not an object");
    auto space = std::make_shared<FilesSpace>();
    space->id = id;
    space->tokenHash = requiredText(j, "h");
    space->day = requiredText(j, "d");
    space->owner = stelvane::jsonText(j, "o").value_or(QString());
    space->by = stelvane::jsonText(j, "by").value_or(QString());
    space->ownerNamed = stelvane::jsonText(j, "on").value_or(QString());
    space->createdAt = numberOr0(j, "c");
    space->seq = numberOr0(j, "seq");
    space->rosterVersion = numberOr0(j, "rv");
    space->ca = numberOr0(j, "ca");
    if (auto rh = stelvane::jsonText(j, "rh"))
        space->rosterHash = *rh;
    if (auto cr = stelvane::jsonText(j, "cr"))
        space->circle = *cr;
    // Anything but a list leaves admins unset instead of failing the record.
    if (auto it = j.find("ad"); it != j.end() && it->is_array()) {
        QSet<QString> admins;
        for (const auto &a : *it)
            admins.insert(textOf(a));
        space->admins = admins;
    }
    space->chain = completedChain();
    // A record without this key is a space with no files; one where it has another type is
    // refused.
    if (auto it = j.find("blobs"); it != j.end()) {
        if (!it->is_array())
            throw MetaError("\"blobs\" is not a list");
        for (const auto &b : *it) {
            if (!b.is_object())
                throw MetaError("a file is not an object");
            auto blob = std::make_shared<FilesBlob>();
            blob->id = requiredText(b, "id");
            blob->by = requiredText(b, "by");
            auto z = b.find("z");
            // Checked here because numberOr0 would quietly turn a missing size into 0, and the
            // size feeds the space's used total.
            if (z == b.end() || !z->is_number())
                throw MetaError("\"z\" is not a number");
            blob->size = numberOr0(b, "z");
            blob->have = numberOr0(b, "h");
            blob->at = numberOr0(b, "at");
            // Only the number 1 sets a flag; true, "1" or 2 leave it off.
            auto isOne = [&](const char *key) {
                auto v = b.find(key);
                return v != b.end() && v->is_number() && !v->is_boolean() && v->get<double>() == 1;
            };
            blob->done = isOne("done");
            blob->pre = isOne("pre");
            if (!Files::_hex(blob->id, 32))
                throw MetaError("a file id is not 32 hex digits");
            if (auto pl = b.find("pl"); pl != b.end() && pl->is_array()) {
                std::vector<FilesChunk> chunks;
                for (const auto &c : *pl) {
                    if (!c.is_object())
                        throw MetaError("a chunk is not an object");
                    FilesChunk chunk;
                    chunk.hash = requiredText(c, "h");
                    if (!Files::_hex(chunk.hash, 64))
                        throw MetaError("a chunk hash is not 64 hex digits");
                    auto r = c.find("r");
                    if (r == c.end() || !r->is_array())
                        throw MetaError("\"r\" is not a list");
                    for (const auto &relay : *r)
                        chunk.relays << textOf(relay);
                    chunks.push_back(std::move(chunk));
                }
                // Set even when the list was empty: having chunks at all, not their count, is what
                // marks a file as placed in the code below.
                blob->chunks = std::move(chunks);
            }
            // The declared size counts from the start, so a 10 MB upload with 1 MB received
            // already takes 10 MB of the space. The log's bytes are added later, in _load.
            space->used += blob->size;
            space->blobs.putNewest(blob->id, blob);
        }
    }
    return space;
}

Files::Files(FilesConfig config, QString folder, Traffic *traffic, QObject *parent)
    : QObject(parent), _config(std::move(config)), _folder(std::move(folder)), _traffic(traffic)
{
}

Files::~Files() = default;

// Takes lower-case digits only and exactly the given length. Neither a slash nor a dot gets
// through, which matters because these values become parts of paths.
bool Files::_hex(const QString &value, int length)
{
    if (value.size() != length)
        return false;
    for (QChar c : value)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

QString Files::_day()
{
    return dayOf(stelvane::nowMs());
}

FilesSpacePtr Files::spaceOf(const QString &id) const
{
    const FilesSpacePtr *space = _spaces.find(id);
    return space ? *space : nullptr;
}

bool Files::sweepRunning() const
{
    return _sweepTimer && _sweepTimer->isActive();
}

QCoro::Task<> Files::start()
{
    // The object may be deleted while the load is awaited. The pointer turns null then, and it is
    // tested before any member is touched.
    QPointer<Files> self(this);
    auto loading = _load();
    co_await std::move(loading);
    // A timer that already exists means another start() got here first; a second one would double
    // the sweeps.
    if (!self || _sweepTimer)
        co_return;
    _sweepTimer = stelvane::Clock::instance().createTimer(this);
    // The returned task is dropped. sweep() awaits nothing, so its work is over when the call
    // returns.
    connect(_sweepTimer, &stelvane::Timer::timeout, this, [this] { sweep(); });
    _sweepTimer->start(kSweepMs);
}

// Writes every space's record at once, whether or not a delayed save was pending, and ends the
// sweeps.
void Files::stop()
{
    if (_sweepTimer) {
        _sweepTimer->stop();
        _sweepTimer->deleteLater();
        _sweepTimer = nullptr;
    }
    for (auto &[id, space] : _spaces) {
        // What was answered is synced now, so the record can claim it.
        for (auto &[fileId, blob] : space->blobs) {
            if (blob->syncTimer) {
                blob->syncTimer->stop();
                blob->syncTimer->deleteLater();
            }
            // Finished and placed files have no part file to sync. If the sync fails, synced stays
            // as it was and the record claims only the earlier bytes.
            if (!blob->done && !blob->chunks && blob->have > blob->synced
                && stelvane::durable::syncFile(_blobFile(id, fileId, true)))
                blob->synced = blob->have;
        }
        _saveNow(*space);
    }
}

// Each folder is loaded on its own, and a space enters the map only once its record, uploads and
// log have been read without error. A root that doesn't exist yet simply means no spaces.
QCoro::Task<> Files::_load()
{
    QDir root(_folder);
    if (!root.exists())
        co_return;
    // The boot the last run wrote in: the same one, and a killed run's
    // unsynced pieces are still whole.
    QFile noted(_folder + QStringLiteral("/boot"));
    // Must be settled before the sweep at the end of this method: that sweep may call _saveNow,
    // which writes the current boot into the same file and would make any earlier run look like
    // this one.
    const bool sameBoot = !thisBoot().isEmpty() && noted.open(QIODevice::ReadOnly)
                          && QString::fromLatin1(noted.read(64)).trimmed() == thisBoot();
    noted.close();
    const auto entries = root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString id = entry.fileName();
        // Folders with other names, or without a record, are passed over without a report.
        if (!_hex(id, 32) || !QFileInfo::exists(entry.filePath() + QStringLiteral("/meta.json")))
            continue;
        try {
            const QString metaPath = entry.filePath() + QStringLiteral("/meta.json");
            const auto bytes = stelvane::durable::readAll(metaPath);
            if (!bytes)
                throw MetaError("it could not be read");
            // A damaged record goes aside, so that nothing writes over it;
            // without it the folder is passed over and left alone.
            const bool checked = stelvane::durable::sealOf(*bytes) != stelvane::durable::Seal::Damaged;
            const auto json = checked ? stelvane::parseJson(*bytes) : std::nullopt;
            if (!json) {
                const char *why = checked ? "it is not JSON" : "its check fails";
                stelvane::durable::setAside(metaPath, QString::fromLatin1(why),
                                            QStringLiteral("nothing of the space; its folder is left alone"));
                throw MetaError(why);
            }
            FilesSpacePtr space = filesSpaceFromJson(id, *json);
            std::vector<FilesBlobPtr> missing;
            for (auto &[fileId, blob] : space->blobs) {
                if (blob->done || blob->chunks)
                    continue;
                const QString partPath = _blobFile(id, fileId, true);
                const QFileInfo part(partPath);
                const QFileInfo whole(_blobFile(id, fileId));
                // Renamed from .part but not yet recorded as finished.
                if (!part.exists() && whole.exists() && whole.size() == blob->size) {
                    // The record may still hold a smaller synced count, so have is raised to the
                    // full size along with the flag.
                    blob->done = true;
                    blob->have = blob->size;
                    continue;
                }
                const qint64 length = part.exists() ? part.size() : 0;
                // Killed in this boot: the pieces answered after the last sync are on
                // their way to the drive; synced now, they count.
                qint64 claimed = blob->have;
                if (sameBoot && length > claimed && stelvane::durable::syncFile(partPath))
                    claimed = length;
                // The smallest of file length, claim and declared size wins. With 32 MB recorded
                // and a 40 MB part file, the same boot and a good sync give 40 MB; otherwise 32 MB
                // count and the file is cut to that. A part file of only 20 MB gives 20 MB.
                blob->have = std::max<qint64>(0, std::min({length, claimed, blob->size}));
                blob->synced = blob->have;
                // Bytes past have are not vouched for, so the file is shortened until its length
                // and have agree. A failed cut is reported and loading goes on.
                if (blob->have < length && !QFile::resize(partPath, blob->have))
                    complain(QStringLiteral("%1 could not be cut back").arg(partPath));
            }
            const QString logPath = entry.filePath() + QStringLiteral("/log.jsonl");
            if (QFileInfo::exists(logPath)) {
                // Gives the length of the log that remains, or a negative number when it could not
                // be read. What remains counts towards the space's used total.
                const qint64 kept = filesCutTornLine(logPath);
                if (kept < 0)
                    throw MetaError("its log could not be read");
                space->logBytes = kept;
                space->used += kept;
                QFile log(logPath);
                if (!log.open(QIODevice::ReadOnly))
                    throw MetaError("its log could not be read");
                const QByteArray text = log.readAll();
                QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                const QString decoded = utf8(text);
                if (utf8.hasError())
                    throw MetaError("its log is not UTF-8");
                // The record is saved with a delay and can lag behind the log: with 10 recorded
                // and 12 lines present, seq becomes 12. A recorded number above the line count is
                // kept, so seq doesn't go backwards.
                space->seq = std::max(space->seq, qint64(text.count('\n')));
            }
            // Gathered first and removed afterwards, since removing here would change the map
            // being walked. Placed files are skipped because their contents lie in chunks, not
            // under this name.
            for (auto &[fileId, blob] : space->blobs)
                if (blob->done && !blob->chunks && !QFileInfo::exists(_blobFile(id, fileId)))
                    missing.push_back(blob);
            // A finished file whose contents are gone no longer counts.
            for (const auto &blob : missing) {
                space->blobs.remove(blob->id);
                space->used -= blob->size;
            }
            // Placed files count only with the chunks kept here. If used is 100 MB, including a
            // placed file of 60 MB with 10 MB of its chunks on this relay, _stored grows by 100 -
            // 60 + 10 = 50 MB. This comes after the last check that can throw, so a refused space
            // leaves the total alone.
            _stored += space->used - _placedOf(*space) + _keptChunksOf(*space);
            _spaces.putNewest(id, space);
        } catch (const std::exception &e) {
            complain(QStringLiteral("%1/meta.json could not be read: %2").arg(id, QString::fromUtf8(e.what())));
        }
    }
    // Clears what expired while the relay was not running, before start() goes on to set the
    // timer.
    auto sweeping = sweep();
    co_await std::move(sweeping);
}

QCoro::Task<> Files::sweep()
{
    const qint64 now = stelvane::nowMs();
    const QString idleCutoff = dayOf(now - _config.idleLifeMs());
    const qint64 partCutoff = now - _config.partLifeMs();
    const qint64 emptyCutoff = now - 600'000;
    // A copy of the list, because _remove takes spaces out of _spaces during the loop; the shared
    // pointers also keep each space alive until its turn is over.
    std::vector<FilesSpacePtr> all;
    for (const auto &[id, space] : _spaces)
        all.push_back(space);
    for (const auto &space : all) {
        // Both are day texts, so the comparison is by whole days, and a space last used on the
        // cutoff day itself stays.
        if (space->day < idleCutoff) {
            _remove(space, QStringLiteral("unused"));
            continue;
        }
        std::vector<FilesBlobPtr> stale;
        // An upload being written to is left alone. Otherwise it goes when its time is past the
        // part life, or after ten minutes if no byte has come. With the default of 24 hours, an
        // upload dated 11 minutes ago goes at 0 bytes and stays at 1 byte.
        for (const auto &[id, blob] : space->blobs)
            if (!blob->done && !blob->busy && (blob->at < partCutoff || (blob->have == 0 && blob->at < emptyCutoff)))
                stale.push_back(blob);
        for (const auto &blob : stale)
            _dropBlob(*space, blob);
        // One write per space, after its last drop, instead of one for each file.
        if (!stale.empty())
            _saveNow(*space);
    }
    _replays.prune(now);
    co_return;
}

std::vector<std::pair<QString, qint64>> Files::usedBySpace() const
{
    std::vector<std::pair<QString, qint64>> out;
    for (const auto &[id, space] : _spaces)
        out.emplace_back(id, space->used);
    return out;
}

// Finished files are only counted, while unfinished uploads are listed so that they can be
// resumed. Here "h" is the live byte count, which can be ahead of the synced count in the saved
// record.
Json Files::_info(const FilesSpace &space) const
{
    int finished = 0;
    std::vector<FilesBlobPtr> parts;
    for (const auto &[id, blob] : space.blobs) {
        if (blob->done)
            ++finished;
        else
            parts.push_back(blob);
    }
    // Newest first, so the cap of 100 below leaves out the oldest uploads. Equal times keep the
    // map's order.
    std::stable_sort(parts.begin(), parts.end(), [](const auto &a, const auto &b) { return a->at > b->at; });
    Json list = Json::array();
    for (std::size_t i = 0; i < parts.size() && i < 100; ++i) {
        const auto &b = parts[i];
        list.push_back(Json{{"id", stelvane::toStd(b->id)}, {"by", stelvane::toStd(b->by)}, {"z", b->size},
                            {"h", b->have}, {"at", b->at}});
    }
    Json j = Json::object();
    j["seq"] = space.seq;
    j["used"] = space.used;
    j["quota"] = _quotaOf(space);
    j["maxFile"] = _config.maxFile;
    j["files"] = finished;
    j["owner"] = stelvane::toStd(space.owner);
    j["rv"] = space.rosterVersion;
    j["cas"] = 1;
    j["parts"] = list;
    return j;
}

// Spaces in the pool share poolBytes, and each may use what the others leave: with a pool of 256
// GB and others at 100 and 50 GB, the answer is 106 GB. It includes what this space already uses,
// and it drops below zero if the others exceed the pool. Pool ids without a space count nothing.
qint64 Files::_ownQuotaOf(const FilesSpace &space) const
{
    if (!_config.pooled.contains(space.id))
        return _config.quota;
    qint64 others = 0;
    for (const QString &id : _config.pooled)
        if (id != space.id)
            if (const FilesSpacePtr *other = _spaces.find(id))
                others += (*other)->used;
    return _config.poolBytes - others;
}

qint64 Files::_quotaOf(const FilesSpace &space) const
{
    return _ownQuotaOf(space);
}

// Marks the space as used today, which is what holds off its removal in sweep(). Further calls on
// the same day return early, so a busy space isn't saved for this again and again.
void Files::_touch(FilesSpace &space)
{
    const QString today = _day();
    if (today == space.day)
        return;
    space.day = today;
    // The delayed save needs the shared pointer, which is looked up by id. A space that is no
    // longer in the map gets its new day but no save.
    if (auto shared = spaceOf(space.id); shared && shared.get() == &space)
        _saveSoon(shared);
}

void Files::_saveSoon(const FilesSpacePtr &space)
{
    if (space->gone)
        return;
    // The wait starts again with each call, so a run of changes ends in a single write two seconds
    // after the last.
    if (space->saveTimer)
        space->saveTimer->deleteLater();
    auto *timer = stelvane::Clock::instance().createTimer(this);
    timer->setSingleShot(true);
    // Held weakly, so a waiting save doesn't keep a removed space alive.
    std::weak_ptr<FilesSpace> weak = space;
    connect(timer, &stelvane::Timer::timeout, this, [this, weak, timer] {
        timer->deleteLater();
        // deleteLater() doesn't stop a replaced timer at once, and it may still fire. Only the
        // timer the space currently holds may save.
        if (auto s = weak.lock(); s && s->saveTimer == timer)
            _saveNow(*s);
    });
    space->saveTimer = timer;
    timer->start(kSaveSoonMs);
}

// Writes the record immediately and cancels a delayed save, which would only write the same state
// again.
void Files::_saveNow(FilesSpace &space)
{
    if (space.saveTimer) {
        space.saveTimer->stop();
        space.saveTimer->deleteLater();
        space.saveTimer = nullptr;
    }
    // _remove has deleted the folder of such a space; going on would create it anew.
    if (space.gone)
        return;
    QString error;
    const QString dir = _dirOf(space.id);
    // Done once per run, and only where the boot is known. If the write fails the flag stays
    // false, and the next save tries again.
    if (!_bootNoted && !thisBoot().isEmpty() && stelvane::durable::ensureDir(_folder))
        _bootNoted = stelvane::durable::writeAtomic(_folder + QStringLiteral("/boot"), thisBoot().toLatin1());
    if (!stelvane::durable::ensureDir(dir))
        error = QStringLiteral("the folder could not be made");
    else
        stelvane::durable::writeAtomic(dir + QStringLiteral("/meta.json"),
                                       stelvane::durable::sealed(stelvane::dumpJson(filesSpaceJson(space))),
                                       stelvane::durable::Access::Normal, &error);
    // A failure is reported but not passed to the caller. The state in memory stands, and the next
    // save writes the whole record again.
    if (!error.isEmpty())
        complain(QStringLiteral("%1/meta.json could not be written: %2").arg(space.id.left(6), error));
}

QString Files::_dirOf(const QString &spaceId) const
{
    return _folder + QLatin1Char('/') + spaceId;
}

// An upload is kept under the ".part" name and a finished file without it. _load reads the state
// of an interrupted finish from which of the two exists.
QString Files::_blobFile(const QString &spaceId, const QString &fileId, bool part) const
{
    return _dirOf(spaceId) + QStringLiteral("/blobs/") + fileId + (part ? QStringLiteral(".part") : QString());
}

QString Files::_chunkFile(const QString &spaceId, const QString &hash) const
{
    return _dirOf(spaceId) + QStringLiteral("/chunks/") + hash;
}

// Takes a file out of the space, both totals and the disk, but leaves saving the record to the
// caller. The pointer passed in must not be the map's own entry, as the first step removes that
// entry and the rest still uses the file; callers here pass one from a list of their own.
void Files::_dropBlob(FilesSpace &space, const FilesBlobPtr &blob)
{
    space.blobs.remove(blob->id);
    if (blob->syncTimer)
        blob->syncTimer->deleteLater();
    space.used -= blob->size;
    if (!blob->chunks)
        _stored -= blob->size;
    else
        _unplace(space, *blob, true);
    // Either name may exist, depending on how far the upload got; removing an absent file does
    // nothing.
    QFile::remove(_blobFile(space.id, blob->id));
    QFile::remove(_blobFile(space.id, blob->id, true));
}

// Deletes the chunks this relay holds, marked by an empty relay name; those held by others are not
// contacted. With here false, _stored is left alone because _remove has already settled it for the
// whole space.
void Files::_unplace(FilesSpace &space, const FilesBlob &blob, bool here)
{
    if (!space.circle || !blob.chunks)
        return;
    for (std::size_t i = 0; i < blob.chunks->size(); ++i) {
        const FilesChunk &chunk = (*blob.chunks)[i];
        for (const QString &relay : chunk.relays) {
            if (!relay.isEmpty())
                continue;
            // The last chunk is usually shorter: for a file of 2,621,440 bytes, chunk 2 starts at
            // 2,097,152 and takes 524,288 off the total.
            if (here)
                _stored -= std::min(blob.size - qint64(i) * kChunk, kChunk);
            QFile::remove(_chunkFile(space.id, chunk.hash));
        }
    }
}

void Files::_remove(const FilesSpacePtr &space, const QString &reason)
{
    Q_UNUSED(reason);
    _spaces.remove(space->id);
    // Others may still hold the pointer. The flag makes their later _saveSoon and _saveNow calls
    // do nothing.
    space->gone = true;
    if (space->saveTimer) {
        space->saveTimer->stop();
        space->saveTimer->deleteLater();
        space->saveTimer = nullptr;
    }
    // The exact reverse of what _load adds: 60 - 100 - 10 takes off the 50 MB of the example
    // there. It has to run while the blobs are still in the space, since both sums walk them.
    _stored += _placedOf(*space) - space->used - _keptChunksOf(*space);
    for (const auto &[id, blob] : space->blobs) {
        if (blob->syncTimer)
            blob->syncTimer->deleteLater();
        if (blob->chunks)
            _unplace(*space, *blob, false);
    }
    QDir(_dirOf(space->id)).removeRecursively();
}

// Bytes of placed files that lie on this relay. A chunk counts once however often the empty name
// is listed, and one that would start beyond the file's end counts 0.
qint64 Files::_keptChunksOf(const FilesSpace &space) const
{
    qint64 sum = 0;
    for (const auto &[id, blob] : space.blobs) {
        if (!blob->chunks)
            continue;
        for (std::size_t i = 0; i < blob->chunks->size(); ++i)
            if ((*blob->chunks)[i].relays.contains(QString()))
                sum += std::max<qint64>(0, std::min(blob->size - qint64(i) * kChunk, kChunk));
    }
    return sum;
}

// Full sizes of the placed files, wherever their chunks are, for taking them out of used when
// _stored is worked out.
qint64 Files::_placedOf(const FilesSpace &space) const
{
    qint64 sum = 0;
    for (const auto &[id, blob] : space.blobs)
        if (blob->chunks)
            sum += blob->size;
    return sum;
}

// Drops unfinished uploads that are idle for over an hour, oldest first, until need is met. With
// need at 50 MB and stale uploads of 30, 40 and 20 MB, the first two go and the third stays. It
// may free less than asked and doesn't say so, so a caller has to look at the total again. A need
// of 0 drops nothing.
void Files::_reclaim(qint64 need)
{
    const qint64 cutoff = stelvane::nowMs() - 3'600'000;
    std::vector<std::pair<FilesSpacePtr, FilesBlobPtr>> stale;
    for (const auto &[sid, space] : _spaces)
        for (const auto &[bid, blob] : space->blobs)
            if (!blob->done && !blob->busy && blob->at < cutoff)
                stale.emplace_back(space, blob);
    std::stable_sort(stale.begin(), stale.end(), [](const auto &a, const auto &b) { return a.second->at < b.second->at; });
    qint64 freed = 0;
    // A space can lose several uploads; it is listed once here so that its record is written once.
    std::vector<FilesSpacePtr> touched;
    for (const auto &[space, blob] : stale) {
        if (freed >= need)
            break;
        _dropBlob(*space, blob);
        freed += blob->size;
        if (std::find(touched.begin(), touched.end(), space) == touched.end())
            touched.push_back(space);
    }
    for (const auto &space : touched)
        _saveNow(*space);
}

// Bytes still to come from uploads begun at this address: one of 10 MB with 4 MB received adds 6
// MB. The address is not part of the saved record, so uploads loaded from disk start without one.
qint64 Files::_promisedTo(const QString &address) const
{
    qint64 sum = 0;
    for (const auto &[sid, space] : _spaces)
        for (const auto &[bid, blob] : space->blobs)
            if (!blob->done && blob->from == address)
                sum += blob->size - blob->have;
    return sum;
}

} // namespace quorvel::relay
