/*
 * Keeps submit-screen drafts in memory by pack id and, when asked, saves them as a folder of
 * pictures plus a JSON file. A save updates memory first, then queues behind that pack's previous
 * unfinished write, so different packs don't wait for each other. Dropping a draft removes its
 * memory entry, which a waiting write checks before it touches the disk.
 */
#include "quorvel_messaging/market/market_drafts.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/pending.h"
#include "stelvane_plugin_kit/kit_ids.h"

#include <QDir>
#include <QSaveFile>

#include <algorithm>

using stelvane::Json;
using stelvane::toStd;

namespace quorvel::market {

namespace {

Json textList(const QStringList &list) {
    Json out = Json::array();
    for (const QString &t : list)
        out.push_back(toStd(t));
    return out;
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
// short write leaves the old file in place.
bool writeWhole(const QString &path, const QByteArray &bytes) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

} // namespace

// The picture bytes are left out; a new shot is represented only by the path set during the disk
// write.
Json DraftShot::toJson() const {
    Json j = Json::object();
    if (keep)
        j["keep"] = toStd(*keep);
    if (path)
        j["path"] = toStd(*path);
    return j;
}

Json SubmitDraft::toJson() const {
    Json j = Json::object();
    j["v"] = 1;
    j["packId"] = toStd(packId);
    j["name"] = toStd(name);
    j["tagline"] = toStd(tagline);
    j["description"] = toStd(description);
    // An unset icon is written as null, so the key is present either way.
    j["icon"] = icon ? Json(toStd(*icon)) : Json(nullptr);
    j["hue"] = toStd(hue);
    j["shelf"] = toStd(shelf);
    j["labels"] = textList(labels);
    j["version"] = toStd(version);
    j["whatsNew"] = toStd(whatsNew);
    j["support"] = toStd(support);
    Json shotList = Json::array();
    for (const DraftShot &s : shots)
        shotList.push_back(s.toJson());
    j["shots"] = std::move(shotList);
    j["notes"] = toStd(notes);
    j["list"] = list;
    j["agree"] = agree;
    // QSet has no fixed order; sorting gives the same JSON for the same set.
    QStringList names(changed.begin(), changed.end());
    std::sort(names.begin(), names.end());
    j["changed"] = textList(names);
    j["at"] = at;
    return j;
}

MarketDrafts::MarketDrafts(QString marketFolder, std::function<qint64()> now)
    : _folder(std::move(marketFolder)), _now(now ? std::move(now) : std::function<qint64()>(&stelvane::nowMs)) {}

MarketDrafts::~MarketDrafts() { *_alive = false; }

std::optional<QString> MarketDrafts::draftDir(const QString &packId) const {
    if (!stelvane::plugin_kit::KitIds::isPackId(packId))
        return std::nullopt; // only a checked id names a folder
    return _folder + QStringLiteral("/drafts/") + packId;
}

QCoro::Task<void> MarketDrafts::saveDraft(SubmitDraft draft, bool toDisk) {
    if (!stelvane::plugin_kit::KitIds::isPackId(draft.packId))
        co_return;
    draft.at = _now();
    const QString id = draft.packId;
    _drafts.insert(id, draft);
    if (!toDisk)
        co_return;
    // Replacing the entry before waiting makes the next save queue behind this one: of three saves
    // A, B, C, C waits for B and B for A.
    auto before = _pending.value(id);
    auto mine = std::make_shared<stelvane::Pending<bool>>();
    _pending.insert(id, mine);
    if (before && !before->done) {
        // A local copy of the flag outlives this object, whose members must not be touched after
        // the wait until the flag is checked.
        auto alive = _alive;
        auto waiting = stelvane::outcome(before);
        co_await std::move(waiting);
        if (!*alive) {
            // Completing even here lets a later save waiting on this one resume and stop too.
            mine->complete(false);
            co_return;
        }
    }
    _writeDraft(draft);
    mine->complete(true);
    // A newer save may own the entry by now; removing that would let the next save start without
    // waiting for it.
    if (_pending.value(id) == mine)
        _pending.remove(id);
}

void MarketDrafts::_writeDraft(const SubmitDraft &draft) const {
    if (!_drafts.contains(draft.packId))
        return; // dropped meanwhile
    const auto dir = draftDir(draft.packId);
    if (!dir || !QDir().mkpath(*dir))
        return;
    // Paths are set on a copy, so the draft in memory stays as the screen gave it.
    SubmitDraft written = draft;
    for (qsizetype n = 0; n < written.shots.size(); ++n) {
        DraftShot &shot = written.shots[n];
        if (shot.keep || shot.bytes.isEmpty())
            continue;
        // Numbered by place in the list: a kept shot followed by a new one yields only shot-1.png.
        const QString path = *dir + QStringLiteral("/shot-") + QString::number(n) + QStringLiteral(".png");
        if (!writeWhole(path, shot.bytes))
            return; // the memory draft stays; the disk keeps its last whole write
        shot.path = path;
    }
    if (!_drafts.contains(draft.packId))
        return;
    // Written last, so it names new pictures only once they are saved.
    writeWhole(*dir + QStringLiteral("/draft.json"), stelvane::dumpJson(written.toJson(), 2));
}

std::optional<SubmitDraft> MarketDrafts::draftOf(const QString &packId) const {
    const auto it = _drafts.constFind(packId);
    if (it == _drafts.constEnd())
        return std::nullopt;
    return *it;
}

void MarketDrafts::dropDraft(const QString &packId) {
    _drafts.remove(packId);
    _pending.remove(packId);
    // An id that fails the check yields no folder, so nothing is deleted.
    if (const auto dir = draftDir(packId))
        QDir(*dir).removeRecursively();
}

} // namespace quorvel::market
