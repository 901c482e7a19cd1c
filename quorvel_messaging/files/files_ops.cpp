/*
 * Answers what the person using this device may do in a space, and turns accepted requests into
 * entries of its log. The changing methods refuse by answering false. They are coroutines that
 * take their arguments by value, because they go on after the caller's expression has ended. Those
 * that touch the store after an await copy _alive first and look at it on resuming, since the
 * store may be gone by then. Deleting also drops the stored bytes, and an unfinished upload is
 * dropped without a log entry.
 */
#include "quorvel_messaging/files/files_roster.h"
#include "quorvel_messaging/files/files_store.h"
#include "stelvane_base/dev_log.h"

#include <algorithm>

namespace quorvel {

using stelvane::Json;

namespace {

qsizetype depthOf(const std::optional<QString> &path) { return SpaceFile::folderNames(path).size(); }

// Whether nothing is left of a name once control characters, and dots and
// blanks at its ends, are gone (cleaning would give the stand-in name).
bool cleansToNothing(const QString &name) {
    // Chopping from the back is enough, since dots and blanks at the front matter only when
    // nothing else is left: ". ." loses all three characters and counts as nothing, while ".a"
    // stops at the letter and is kept.
    QString kept;
    // Format characters go too, so a name made only of zero-width joiners counts as empty.
    for (QChar c : name)
        if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            kept += c;
    kept = kept.trimmed();
    while (!kept.isEmpty() && (kept.back() == QLatin1Char('.') || kept.back().isSpace()))
        kept.chop(1);
    return kept.isEmpty();
}

} // namespace

// Dresses an unfinished upload as a file, so that canChange can judge it by its uploader with the
// same rules as a finished one.
SpaceFile FilesStore::_asFile(const FilesPart &part) {
    SpaceFile f;
    f.id = part.id;
    f.size = part.size;
    f.key = QByteArray(32, '\0');
    f.noncePrefix = QByteArray(8, '\0');
    f.by = part.by;
    f.at = part.at;
    return f;
}

// An unset circleAllowsFiles objects to nothing, and an unknown identity passes here, whereas
// canChange and canFolder refuse it.
bool FilesStore::canUpload(const FilesChannel &channel) {
    if (_ops.circleAllowsFiles && !_ops.circleAllowsFiles(channel))
        return false;
    const auto me = _meOf(channel);
    return !me || rulesOf(channel)->mayAdd(*me);
}

bool FilesStore::canChange(const FilesChannel &channel, const SpaceFile &file) {
    const auto me = _meOf(channel);
    return me && rulesOf(channel)->mayChange(*me, file);
}

bool FilesStore::canFolder(const FilesChannel &channel) {
    const auto me = _meOf(channel);
    return me && rulesOf(channel)->mayFolder(*me);
}

bool FilesStore::canRemoveUnfinished(const FilesChannel &channel, const FilesPart &part) {
    return canChange(channel, _asFile(part));
}

// True means that the removal was written to the log. Dropping the bytes comes second, and its
// failure does not change the answer.
QCoro::Task<bool> FilesStore::deleteFile(FilesChannel channel, SpaceFile file) {
    auto alive = _alive;
    if (!canChange(channel, file))
        co_return false;
    // The members are told once the bytes are gone, so their reads find
    // the room used without the file.
    auto writing = _writeQuiet(channel, FileOp::remove(file.id));
    const std::optional<qint64> position = co_await std::move(writing);
    if (!position || !*alive)
        co_return false;
    _forgetCached(file);
    const auto me = _meOf(channel);
    std::optional<Json> proof;
    // The uploader and the space's owner drop the bytes without a proof. Others send one made from
    // the trusted roster, and with no such roster the bytes stay on the service.
    bool mayDrop = me && (*me == file.by || _ownerId(channel) == *me);
    if (!mayDrop)
        if (const auto roster = trusted(channel)) {
            proof = _proof(*roster);
            mayDrop = true;
        }
    if (mayDrop) {
        if (const auto client = api(channel)) {
            bool dropped = false;
            try {
                auto dropping = client->deleteBlob(file.id, proof);
                co_await std::move(dropping);
                dropped = true;
            } catch (const FilesError &e) {
                // Only logged, because the entry that removes the file is already written.
                stelvane::devLog(u"files", QStringLiteral("blob kept: %1").arg(e.text()));
            }
            // The write's read of the service came before the drop: read
            // again, so the room used no longer counts the file.
            if (dropped && *alive) {
                auto refreshing = of(channel).refresh();
                co_await std::move(refreshing);
                if (*alive)
                    _moved();
            }
        }
    }
    // Sent even when the bytes were kept, as the quiet write left the members untold.
    if (*alive)
        _ping(channel, *position);
    co_return true;
}

// An empty folder means the top level. A move to where the file already is writes nothing and
// answers false.
QCoro::Task<bool> FilesStore::moveFile(FilesChannel channel, SpaceFile file, std::optional<QString> folder) {
    const std::optional<QString> clean = folder ? SpaceFile::cleanFolder(*folder) : std::nullopt;
    if (clean == file.folder || !canChange(channel, file))
        co_return false;
    auto writing = _write(channel, FileOp::move(file.id, clean));
    co_return co_await std::move(writing);
}

QCoro::Task<bool> FilesStore::renameFile(FilesChannel channel, SpaceFile file, QString name) {
    const QString clean = SpaceFile::cleanName(name);
    if (cleansToNothing(name) || clean == file.name || !canChange(channel, file))
        co_return false;
    auto writing = _write(channel, FileOp::rename(file.id, clean));
    co_return co_await std::move(writing);
}

QCoro::Task<bool> FilesStore::newFolder(FilesChannel channel, QString name, std::optional<QString> parent) {
    const std::optional<QString> cleanParent = parent ? SpaceFile::cleanFolder(*parent) : std::nullopt;
    // The name may hold several folders itself, so its own depth is added to the parent's: "a/b"
    // under a parent 6 deep makes 8 and passes, under one 7 deep it makes 9 and is refused.
    const auto path = SpaceFile::joinFolder(cleanParent, name);
    if (!path || of(channel).list.hasFolder(*path) ||
        depthOf(cleanParent) + depthOf(SpaceFile::cleanFolder(name)) >= 9)
        co_return false;
    auto writing = _write(channel, FileOp::folder(*path));
    co_return co_await std::move(writing);
}

// Without withFiles, a folder that holds something is dissolved through moveFolder with no target
// rather than deleted with its contents.
QCoro::Task<bool> FilesStore::removeFolder(FilesChannel channel, QString folder, bool withFiles) {
    auto alive = _alive;
    FilesSpace *space = &of(channel);
    const std::vector<SpaceFile> inside = space->list.filesUnder(folder);
    const QStringList below = space->list.foldersUnder(folder);
    if (!inside.empty() || !below.isEmpty()) {
        if (!withFiles) {
            auto moving = moveFolder(channel, folder, std::nullopt);
            co_return co_await std::move(moving);
        }
        // Every file is checked before the first is deleted, so one that may not be changed leaves
        // the folder whole.
        for (const SpaceFile &f : inside)
            if (!canChange(channel, f))
                co_return false;
        for (const SpaceFile &f : inside) {
            // The list can be rebuilt during each deletion, so the file is looked up again and
            // copied before the next await. The older copy serves if it is no longer listed.
            const SpaceFile *now = space->list.files.find(f.id);
            const SpaceFile current = now ? *now : f;
            auto deleting = deleteFile(channel, current);
            // A failure here stops the loop. Files deleted so far stay deleted, and the folder's
            // own entry is not written.
            if (!co_await std::move(deleting) || !*alive)
                co_return false;
        }
    }
    auto writing = _write(channel, FileOp::unfolder(folder));
    co_return co_await std::move(writing);
}

// The target is the folder's whole new path, not the folder it goes into; an empty one dissolves
// the folder into its parent.
QCoro::Task<bool> FilesStore::moveFolder(FilesChannel channel, QString folder, std::optional<QString> to) {
    std::optional<QString> clean;
    if (to) {
        clean = SpaceFile::cleanFolder(*to);
        // Passing the empty result on would dissolve the folder instead of moving it.
        if (!clean)
            co_return false;
    }
    if (clean == folder || whyNotMoveFolder(channel, folder, clean))
        co_return false;
    auto writing = _write(channel, FileOp::moveFolder(folder, clean));
    co_return co_await std::move(writing);
}

// A rename is a move under the same parent. A slash in the name is refused, since it would put the
// folder deeper.
QCoro::Task<bool> FilesStore::renameFolder(FilesChannel channel, QString folder, QString name) {
    const auto clean = SpaceFile::cleanFolder(name);
    if (!clean || clean->contains(QLatin1Char('/')))
        co_return false;
    auto moving = moveFolder(channel, folder, SpaceFile::joinFolder(SpaceFile::folderParent(folder), *clean));
    co_return co_await std::move(moving);
}

// Gives the reason as text for the screens, or nothing when the move is allowed.
std::optional<QString> FilesStore::whyNotMoveFolder(const FilesChannel &channel, const QString &folder,
                                                    const std::optional<QString> &to) {
    if (!canFolder(channel))
        return tr("Your role here can't change folders.");
    const FilesList &list = of(channel).list;
    if (!list.hasFolder(folder))
        return tr("That folder isn't here any more.");
    if (to && SpaceFile::inFolder(*to, folder))
        return tr("A folder can't go inside itself.");
    if (to && list.hasFolder(*to))
        return tr("There's already a folder called %1 there.").arg(SpaceFile::folderName(*to));
    const std::optional<QString> target = to ? to : SpaceFile::folderParent(folder);
    // Reach is how far the deepest subfolder lies below the folder: moving "a/b", which holds
    // "a/b/c/d", has a reach of 2, so a new path 6 deep just fits and one 7 deep does not.
    qsizetype reach = 0;
    QStringList moving = list.foldersUnder(folder);
    moving << folder;
    for (const QString &f : moving)
        reach = std::max(reach, depthOf(f) - depthOf(folder));
    if (depthOf(target) + reach > 8)
        return tr("Folders go at most 8 deep.");
    // Moving the folder moves its files as well, so each must be one this person may change.
    for (const SpaceFile &f : list.filesUnder(folder))
        if (!canChange(channel, f))
            return tr("Some of the files in it are someone else's, and only they or someone who manages files can "
                      "move them.");
    return std::nullopt;
}

// Leaves out the parts that a transfer in this store is still working on, matched by both space
// and blob. Until the service's info is known the answer is empty.
std::vector<FilesPart> FilesStore::unfinished(const FilesChannel &channel) {
    const FilesSpace &space = of(channel);
    std::vector<FilesPart> out;
    if (!space.info)
        return out;
    for (const FilesPart &p : space.info->parts) {
        const bool ours = std::any_of(transfers.begin(), transfers.end(), [&](const std::shared_ptr<Transfer> &t) {
            return t->seed == channel.seed && t->blob == p.id;
        });
        if (!ours)
            out.push_back(p);
    }
    return out;
}

std::optional<QString> FilesStore::unfinishedBy(const FilesChannel &channel, const FilesPart &part) {
    // A marker the screens put in their own words, never a shown text.
    if (_meOf(channel) == part.by)
        return QStringLiteral("you");
    std::optional<QString> name;
    // The name is borrowed from the first listed file by the same uploader that carries one.
    // forEach can't stop early, so the test on name keeps the first.
    of(channel).list.files.forEach([&](const SpaceFile &f) {
        if (!name && f.by == part.by && !f.uploader.isEmpty())
            name = f.uploader;
    });
    return name;
}

QCoro::Task<bool> FilesStore::removeUnfinished(FilesChannel channel, FilesPart part) {
    auto alive = _alive;
    const auto client = api(channel);
    if (!canRemoveUnfinished(channel, part) || !client)
        co_return false;
    const auto me = _meOf(channel);
    std::optional<Json> proof;
    // The same rule as in deleteFile: only someone who is neither uploader nor owner needs a
    // proof.
    if (!(me && (*me == part.by || _ownerId(channel) == *me)))
        if (const auto roster = trusted(channel))
            proof = _proof(*roster);
    std::optional<FilesError> failure;
    try {
        auto dropping = client->deleteBlob(part.id, proof);
        co_await std::move(dropping);
    } catch (const FilesError &e) {
        failure = e;
    }
    // A 404 means the part is already gone, which is the result wanted, so it counts as success.
    if (failure && failure->status() != 404)
        co_return false;
    if (!*alive)
        co_return false;
    auto refreshing = of(channel).refresh();
    co_await std::move(refreshing);
    if (*alive)
        _moved();
    co_return true;
}

} // namespace quorvel
