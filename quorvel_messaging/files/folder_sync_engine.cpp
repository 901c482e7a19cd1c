/*
 * Runs one pass that brings a local folder and a space's drive into step. The pass reads both
 * sides, compares each path with the entry saved when it last matched, and turns the differences
 * into operations that are carried out one by one. A file's size and modified time show a change
 * here, a new id shows one in the space, and hashes settle the doubtful cases. A SyncSkip or a
 * file error costs one file and is counted in the report, while a SyncStop ends the pass. Entries
 * are written after the transfer they describe, so a pass that is cut short can be run again.
 */
#include "quorvel_messaging/files/folder_sync_engine.h"

#include "quorvel_messaging/files/file_digest.h"
#include "quorvel_messaging/files/file_kinds.h"
#include "quorvel_messaging/files/space_file.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/platform.h"
#include "stelvane_base/worker.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace quorvel {

namespace {

// A file-system failure inside an operation: "can't be read or written".
class SyncFsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class LocalKind { None, File, Folder, Link, Other };

// What one look found. With kind None, failed tells a path that couldn't be examined from one
// where nothing is.
struct LocalLook {
    LocalKind kind = LocalKind::None;
    LocalFile file;
    bool failed = false; // the look itself failed (not just "nothing there")
};

// Looks at a path without following links.
LocalLook lookAt(const QString &path) {
    LocalLook out;
#ifdef Q_OS_WIN
    QFileInfo fi(path);
    fi.setCaching(false);
    // Links are tested before exists(), because exists() follows a link and would report one with
    // a missing target as nothing there.
    if (fi.isSymLink() || fi.isJunction())
        out.kind = LocalKind::Link;
    else if (!fi.exists())
        return out;
    else if (fi.isDir())
        out.kind = LocalKind::Folder;
    else if (fi.isFile())
        out.kind = LocalKind::File;
    else
        out.kind = LocalKind::Other;
    out.file.modified = fi.lastModified().toMSecsSinceEpoch();
    out.file.size = fi.size();
    return out;
#else
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        // ENOENT and ENOTDIR both mean that nothing has this path. Any other error, such as a
        // folder that may not be searched, leaves the question open and sets failed.
        out.failed = errno != ENOENT && errno != ENOTDIR;
        return out;
    }
    if (S_ISLNK(st.st_mode))
        out.kind = LocalKind::Link;
    else if (S_ISDIR(st.st_mode))
        out.kind = LocalKind::Folder;
    else if (S_ISREG(st.st_mode))
        out.kind = LocalKind::File;
    else
        out.kind = LocalKind::Other;
    // Plain division rounds towards zero, which is wrong for times before 1970. With us = -1 the
    // result is -((1 + 999) / 1000) = -1, and with us = -1001 it is -2.
    const qint64 us = qint64(st.st_mtim.tv_sec) * 1000000 + qint64(st.st_mtim.tv_nsec) / 1000;
    out.file.modified = us >= 0 ? us / 1000 : -((-us + 999) / 1000); // floor
    out.file.size = qint64(st.st_size);
    return out;
#endif
}

bool somethingAt(const QString &path) { return lookAt(path).kind != LocalKind::None; }

// Replaces whatever file is at the target in one step. Both paths must be on the same volume,
// since neither call copies between volumes here.
bool renameOver(const QString &from, const QString &to) {
#ifdef Q_OS_WIN
    return MoveFileExW(reinterpret_cast<LPCWSTR>(from.utf16()), reinterpret_cast<LPCWSTR>(to.utf16()),
                       MOVEFILE_REPLACE_EXISTING) != 0;
#endif
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

struct PathParts {
    QString folderPart; // up to and with the last "/"
    QString base;
    QString ext;
};

// "a/b/report.txt" gives "a/b/", "report" and ".txt", so a number or mark can go in front of the
// ending. A path without "/" has an empty folder part.
PathParts splitPath(const QString &path) {
    PathParts p;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    p.folderPart = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 belongs to the name: ".env" is all base with no ending. "x.tar.gz"
    // splits at the last dot into "x.tar" and ".gz".
    if (dot > 0) {
        p.base = name.left(dot);
        p.ext = name.mid(dot);
    } else {
        p.base = name;
    }
    return p;
}

// A name passes when cleaning would leave it unchanged, so it is the same text on both sides.
// Otherwise the next pass would see two different paths.
bool cleanAndShort(const QString &name, qsizetype most) {
    return !name.isEmpty() && SpaceFile::cleanName(name) == name && name.size() <= most;
}

// Also the key under which _run looks up the skip count to learn whether part of the folder was
// unreadable, so every such skip must use this same text.
const QString kCantRead = QStringLiteral("can't be read");
const QString kChanged = QStringLiteral("changed while syncing");

} // namespace

// One step for one path. l and r are the two sides as the walk and the listing saw them; either
// may be none, depending on kind. Before a local file is replaced or moved it is compared with l
// again, because time has passed since.
struct FolderSyncEngine::Op {
    enum Kind { Up, Down, Replace, Both, DeleteThere, RemoveHere } kind = Up;
    QString path;
    std::optional<LocalFile> l;
    std::optional<DriveFile> r;
};

// Removals are kept apart from the other operations so that _holdRemovals can judge each direction
// by itself before anything runs.
struct FolderSyncEngine::SyncPlan {
    std::vector<Op> ops;
    std::vector<Op> removalsThere; // removed from the folder: delete there
    std::vector<Op> removalsHere;  // removed from the space: remove here
};

FolderSyncEngine::FolderSyncEngine(SyncInputs inputs) : _in(std::move(inputs)) {}

// These names stay out of the sync both ways: _walk passes over them and _safe refuses them from
// the space. The comparison ignores capitals, except that the two prefixes have none.
bool FolderSyncEngine::hidden(const QString &name) {
    if (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1String("~$")))
        return true;
    const QString lower = name.toLower();
    return lower == QLatin1String("desktop.ini") || lower == QLatin1String("thumbs.db") ||
           lower == QLatin1String("ehthumbs.db") || lower == QLatin1String("$recycle.bin") ||
           lower == QLatin1String("system volume information") || lower == QLatin1String("icon\r");
}

bool FolderSyncEngine::holdable(const QString &name) { return cleanAndShort(name, 200); }

// None stands for the top of the drive and can always be held.
bool FolderSyncEngine::holdableFolder(const std::optional<QString> &folder) {
    if (!folder)
        return true;
    const auto clean = SpaceFile::cleanFolder(*folder);
    return clean && *clean == *folder;
}

// Guards the step from a space's path to a local one: a part that is empty, ".", ".." or holds a
// backslash could lead out of the root or name another place. "a/../b" and "/a" are both refused.
bool FolderSyncEngine::_safe(const QString &path) {
    const QStringList parts = path.split(QLatin1Char('/'));
    // Nine parts are eight folders and a file name, the same depth that _walk goes down to. The
    // two limits must stay equal, or files could come down that the walk never sees.
    if (parts.isEmpty() || parts.size() > 9)
        return false;
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
            part.contains(QLatin1Char('\\')) || !cleanAndShort(part, 200) || hidden(part))
            return false;
    }
    return true;
}

// For comparing only; the result is not a path to open, since it loses the capitals.
QString FolderSyncEngine::_fold(const QString &path) {
    QString out = path.toLower();
    out.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return out;
}

// True when a is b or lies under it.
bool FolderSyncEngine::_within(const QString &a, const QString &b) {
    const QString fa = _fold(a);
    const QString fb = _fold(b);
    if (fa == fb)
        return true;
    // The closing slash keeps "/data/ab" from counting as inside "/data/a". A b that already ends
    // in one, such as "/", is used as it is.
    const QString prefix = fb.endsWith(QLatin1Char('/')) ? fb : fb + QLatin1Char('/');
    return fa.startsWith(prefix);
}

// Gives the folder's real path with links resolved and no closing slash, so that two spellings of
// one folder compare equal. None when the path is empty or isn't an existing folder.
std::optional<QString> FolderSyncEngine::resolve(const QString &path) {
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.isDir())
        return std::nullopt;
    QString out = info.canonicalFilePath();
    if (out.isEmpty())
        return std::nullopt;
    // "C:/" keeps its slash because "C:" alone means the current folder of that drive. The size
    // test in the loop does the same for "/".
    static const QRegularExpression driveRoot(QStringLiteral("^[A-Za-z]:[\\\\/]\\z"));
    while (out.size() > 1 && (out.endsWith(QLatin1Char('/')) || out.endsWith(QLatin1Char('\\'))) &&
           !driveRoot.match(out).hasMatch())
        out.chop(1);
    return out;
}

// Gives the sentence to show when root can't be synced, or none when it can. The comparisons are
// textual, so root should already have been through resolve.
std::optional<QString> FolderSyncEngine::whyNot(const QString &root, const std::optional<QString> &home,
                                                const QStringList &ownFolders) {
    static const QRegularExpression letter(QStringLiteral("^[A-Za-z]:[\\\\/]?\\z"));
    static const QRegularExpression share(QStringLiteral("^[\\\\/]{2}[^\\\\/]+[\\\\/][^\\\\/]+[\\\\/]?\\z"));
    static const QRegularExpression mounts(QStringLiteral("^/(Volumes|mnt|media)(/[^/]+)?\\z"));
    static const QRegularExpression media(QStringLiteral("^/media/[^/]+/[^/]+\\z"));
    const QString parent = QFileInfo(root).absolutePath();
    // A root that is its own parent is the top of a file system. The patterns add forms such as
    // "D:", "\\server\share", "/mnt/usb" and "/media/user/disk"; a folder below any of these
    // passes.
    if (parent == root || letter.match(root).hasMatch() || root == QLatin1String("/") ||
        share.match(root).hasMatch() || mounts.match(root).hasMatch() || media.match(root).hasMatch())
        return QStringLiteral("A whole disk can't be synced. Choose a folder in it.");
    if (home && !home->isEmpty()) {
        const QString h = resolve(*home).value_or(*home);
        // Refuses the home folder and whatever holds it, but not what lies in it: with home
        // "/home/u", both "/home" and "/home/u" are refused while "/home/u/Docs" is fine.
        if (_within(h, root))
            return QStringLiteral("Your home folder can't be synced. Choose a folder in it.");
    }
    for (const QString &own : ownFolders) {
        if (own.isEmpty())
            continue;
        // A folder that doesn't exist yet can't be resolved, so its text is compared as given.
        const QString o = resolve(own).value_or(own);
        // Checked both ways, because a chosen folder that contains the system's files would send
        // them to the space just as one inside them would.
        if (_within(root, o) || _within(o, root))
            return QStringLiteral("That is where Stelvane keeps its own files. Choose another folder.");
    }
    static const QRegularExpression seps(QStringLiteral("[\\\\/]"));
    const QStringList names = root.split(seps, Qt::SkipEmptyParts);
    if (!names.isEmpty() && hidden(names.last()))
        return QStringLiteral("A hidden folder can't be synced.");
    return std::nullopt;
}

// The text added to a copy's name. It must end in ")", because _beside cuts that character off to
// put a number in. A drive name that is over 40 characters or not fit for a file name gives way to
// "the space".
QString FolderSyncEngine::mark() const {
    if (_in.driveName == QLatin1String("My files"))
        return QStringLiteral(" (from My files)");
    QString name = _in.driveName;
    if (!holdable(name) || name.size() > 40)
        name = QStringLiteral("the space");
    return QStringLiteral(" (from ") + name + QLatin1Char(')');
}

QString FolderSyncEngine::local(const QString &path) const {
    const QChar sep = stelvane::platform::separator();
    QString rel = path;
    rel.replace(QLatin1Char('/'), sep);
    if (_in.root.endsWith(sep))
        return _in.root + rel;
    return _in.root + sep + rel;
}

// Finds a free place for a removed file, keeping its folders: "a/notes.txt" goes to "a/notes.txt"
// under the deleted folder, then to "a/notes (2).txt", and so on to 100. None when all are taken;
// nothing already there is overwritten.
std::optional<QString> FolderSyncEngine::_binPath(const QString &path) const {
    const PathParts p = splitPath(path);
    for (int i = 1; i <= 100; ++i) {
        QString candidate = deletedFolder() + QLatin1Char('/') + p.folderPart + p.base;
        if (i > 1)
            candidate += QStringLiteral(" (%1)").arg(i);
        candidate += p.ext;
        if (!somethingAt(local(candidate)))
            return candidate;
    }
    return std::nullopt;
}

// Finds a free name next to path for the space's version. "plan.txt" from My files gives "plan
// (from My files).txt", then "plan (from My files 2).txt". A name that grows past what holdable
// allows is passed over, so a very long one can end in none.
std::optional<QString> FolderSyncEngine::_beside(const QString &path) const {
    const PathParts p = splitPath(path);
    const QString m = mark();
    for (int i = 1; i <= 50; ++i) {
        QString name = p.base;
        if (i == 1)
            name += m;
        else
            name += m.left(m.size() - 1) + QStringLiteral(" %1)").arg(i);
        name += p.ext;
        if (holdable(name) && !somethingAt(local(p.folderPart + name)))
            return p.folderPart + name;
    }
    return std::nullopt;
}

// Makes the folders above path, but not path itself. It goes one level at a time and looks at each
// without following links, so that nothing is written through a link to a place outside the root.
// False means a link or a file is in the way; a folder that can't be made throws.
bool FolderSyncEngine::_makeParents(const QString &path) const {
    const QStringList parts = path.split(QLatin1Char('/'));
    QString rel;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        rel = rel.isEmpty() ? parts[i] : rel + QLatin1Char('/') + parts[i];
        const QString at = local(rel);
        const LocalLook look = lookAt(at);
        if (look.kind == LocalKind::Folder)
            continue;
        if (look.kind != LocalKind::None)
            return false;
        if (!QDir().mkdir(at))
            throw SyncFsError("can't make a folder");
    }
    return true;
}

// None for a link or folder as well as for nothing, so callers comparing with an earlier look see
// a file swapped for a link as changed.
std::optional<LocalFile> FolderSyncEngine::_stat(const QString &localPath) {
    const LocalLook look = lookAt(localPath);
    if (look.kind != LocalKind::File)
        return std::nullopt;
    return look.file;
}

// Lists the files that may take part in this pass. What is left out is mostly counted in the
// report, and absence from the result doesn't prove that a file is gone; _plan looks again for
// that reason.
std::map<QString, LocalFile> FolderSyncEngine::_walk(SyncReport &report) {
    std::map<QString, LocalFile> out;
    // Files modified after this moment wait for a later pass. With settleMs at 2000 and the time
    // at 10000, a file from 8500 waits and one from 8000 is taken.
    const qint64 cutoff = stelvane::nowMs() - _in.limits.settleMs;
    const QString cantHold = QStringLiteral("with a name ") + _in.driveName + QStringLiteral(" can't hold");
    // Pending entries, taken in text order of their full paths; the value
    // is the depth of the folder that holds them.
    std::map<QString, int> pending;
    auto list = [&](const QString &rel, int depth) {
        QDir dir(rel.isEmpty() ? _in.root : local(rel));
        if (!dir.exists() || !dir.isReadable()) {
            report.skip(kCantRead);
            return;
        }
        const QStringList names =
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
        // A folder that can be read but not entered may list as empty. Taking it for empty would
        // make its files look deleted, so it counts as unreadable.
        if (names.isEmpty() && !QFileInfo(dir.path()).isExecutable()) {
            report.skip(kCantRead);
            return;
        }
        for (const QString &name : names)
            pending.emplace(rel.isEmpty() ? name : rel + QLatin1Char('/') + name, depth);
    };
    list(QString(), 0);
    while (!pending.empty()) {
        // The limit counts files taken, not folders or skips. As entries are taken in text order,
        // an unchanged folder is cut at the same place each time.
        if (qsizetype(out.size()) >= _in.limits.mostFiles) {
            report.more = true;
            break;
        }
        auto first = pending.begin();
        const QString rel = first->first;
        const int depth = first->second;
        pending.erase(first);
        const QString name = rel.mid(rel.lastIndexOf(QLatin1Char('/')) + 1);
        if (hidden(name)) {
            // A copy cut short by a process that died: never finished, never
            // anyone's file.
            if (name.startsWith(QLatin1String(".quorvel-sync-")) && name.endsWith(QLatin1String(".part")) &&
                lookAt(local(rel)).kind == LocalKind::File)
                QFile::remove(local(rel));
            continue;
        }
        const LocalLook look = lookAt(local(rel));
        // Counted as unreadable rather than missing, which keeps _plan from deleting anything in
        // the space during this pass.
        if (look.failed) {
            report.skip(kCantRead);
            continue;
        }
        switch (look.kind) {
        case LocalKind::Link:
            report.skip(QStringLiteral("a link"));
            break;
        case LocalKind::Folder:
            // Entries at the top have depth 0. A folder at depth 7 is still opened and its files
            // have eight folders above them; a folder at depth 8 is not.
            if (cleanAndShort(name, 80) && depth < 8)
                list(rel, depth + 1);
            else if (depth == 8)
                report.skip(QStringLiteral("too deep in folders"));
            else
                report.skip(cantHold);
            break;
        case LocalKind::File:
            if (!cleanAndShort(name, 200))
                report.skip(cantHold);
            else if (look.file.modified > cutoff)
                report.skip(QStringLiteral("still being written"));
            else
                out.emplace(rel, look.file);
            break;
        default:
            break;
        }
    }
    return out;
}

// Failures caught here become the report's stop sentence, and the skips and held removals gathered
// before them stay in the report. The report lives in this coroutine's frame, so the pointer given
// to _run holds until the wait ends.
QCoro::Task<SyncReport> FolderSyncEngine::run() {
    SyncReport report;
    try {
        auto running = _run(&report);
        co_await std::move(running);
    } catch (const SyncStop &stop) {
        report.stop = stop.sentence();
    } catch (const std::exception &e) {
        report.stop = QStringLiteral("something went wrong (") + stelvane::errorText(e) + QLatin1Char(')');
    }
    co_return report;
}

QCoro::Task<QString> FolderSyncEngine::_hash(QString localPath) {
    auto hashing = shaOfFileAside(localPath);
    QString h = co_await std::move(hashing);
    co_return h;
}

// What a failure costs depends on the caller: thrown out of _doBoth it is caught per operation and
// skips that file, while thrown by the loop in _carryOut it ends the pass.
void FolderSyncEngine::_save() {
    if (!_in.state->save(_in.root))
        throw SyncFsError("can't write the sync state");
}

// The order of the steps matters: the listing must succeed before anything is judged missing, the
// answers must change the state before the plan reads it, and the state is trimmed before
// operations add to it.
QCoro::Task<void> FolderSyncEngine::_run(SyncReport *report) {
    // 1-2. The folder and the space.
    if (lookAt(_in.root).kind != LocalKind::Folder)
        throw SyncStop(QStringLiteral("the folder isn't there any more."));
    auto listing = _in.drive->list();
    const std::optional<std::vector<DriveFile>> listed = co_await std::move(listing);
    // An unreachable drive must not pass for an empty one, or every synced file would look removed
    // from the space.
    if (!listed)
        throw SyncStop(_in.driveName + QStringLiteral(" can't be reached right now."));

    // 3. The state, less what the user asked to keep.
    SyncState &state = *_in.state;
    state.load();
    // Without its entry a path looks as if it was never synced, so the side that still has it
    // sends it to the other instead of losing it too.
    for (const QString &path : _in.keepAnswers)
        state.remove(path);

    // 4-5. This computer's side.
    const std::map<QString, LocalFile> locals = _walk(*report);
    // Read after the walk, which is what counts these skips.
    const bool unreadable = report->skipped(kCantRead) > 0;
    _listedById.clear();
    for (const DriveFile &f : *listed)
        _listedById.emplace(f.id, f);

    // 6. Synced entries learn their file's added time.
    for (const QString &path : state.paths()) {
        SyncEntry *e = state.find(path);
        auto it = _listedById.find(e->id);
        // The time is taken only while the listing shows the same id at the same path. _candidates
        // later uses it to tell older copies from newer ones.
        if (!e->id.isEmpty() && it != _listedById.end() && it->second.path == path)
            e->a = it->second.at;
    }

    // 7-8. One candidate per path, and one path per lower-case form.
    QSet<QString> olderCopies;
    std::map<QString, DriveFile> candidates = _candidates(*listed, *report, olderCopies);
    const QHash<QString, QSet<QString>> candidateByLower = _oneByCapitals(locals, candidates, *report);

    // 9. What each path needs.
    SyncPlan plan = _plan(locals, candidates, candidateByLower, unreadable);

    // 10. Many removals at once wait for the user.
    qsizetype syncedCount = 0;
    for (const QString &path : state.paths())
        if (state.find(path)->synced())
            ++syncedCount;
    _holdRemovals(plan.removalsThere, syncedCount, report->goneHere);
    _holdRemovals(plan.removalsHere, syncedCount, report->goneThere);

    // 11. The operations.
    std::vector<Op> ops = std::move(plan.ops);
    // Removals go last, so when the pass reaches its limit of operations, uploads and downloads
    // have had their turn first.
    ops.insert(ops.end(), plan.removalsThere.begin(), plan.removalsThere.end());
    ops.insert(ops.end(), plan.removalsHere.begin(), plan.removalsHere.end());

    // 12. Forget paths neither side nor an older copy shows.
    for (const QString &path : state.paths()) {
        // An older copy keeps its entry alive, because the time in that entry is what stops the
        // copy from coming down again as a new file.
        if (locals.count(path) || candidates.count(path) || olderCopies.contains(path))
            continue;
        // Something the walk left out, such as a file still being written, may be here. Its entry
        // is needed when it shows up again.
        if (!somethingAt(local(path)))
            state.remove(path);
    }

    // 13-15. Carry them out, one at a time.
    auto carrying = _carryOut(std::move(ops), report);
    co_await std::move(carrying);
}

// The space can list several files with one path; this picks the one that counts. Paths left out
// as older copies are handed back so that their entries are kept.
std::map<QString, DriveFile> FolderSyncEngine::_candidates(const std::vector<DriveFile> &listed, SyncReport &report,
                                                           QSet<QString> &olderCopies) const {
    const SyncState &state = *_in.state;
    std::map<QString, DriveFile> candidates;
    QSet<QString> unsafe;
    for (const DriveFile &f : listed) {
        if (!_safe(f.path)) {
            // Several copies with the same unusable path count as one skip.
            if (!unsafe.contains(f.path)) {
                unsafe.insert(f.path);
                report.skip(QStringLiteral("with a name this computer can't hold"));
            }
            continue;
        }
        const SyncEntry *e = state.find(f.path);
        // With an entry at time 500, another file added at 400 or 500 is a leftover from before
        // and is ignored, while one added at 600 is news. A negative time means unknown and hides
        // nothing.
        if (e && e->a >= 0 && e->id != f.id && f.at <= e->a) {
            olderCopies.insert(f.path);
            continue;
        }
        auto it = candidates.find(f.path);
        if (it == candidates.end())
            candidates.emplace(f.path, f);
        else if (f.at > it->second.at || (f.at == it->second.at && f.id > it->second.id))
            it->second = f;
    }
    return candidates;
}

// Some file systems can't hold "Notes.txt" and "notes.txt" side by side, so one spelling claims
// the lower-case form and space files with another are dropped. Local files claim first; among
// space files alone the first in text order does.
QHash<QString, QSet<QString>> FolderSyncEngine::_oneByCapitals(const std::map<QString, LocalFile> &locals,
                                                               std::map<QString, DriveFile> &candidates, SyncReport &report) {
    QHash<QString, QString> claims;
    for (const auto &[path, l] : locals)
        if (!claims.contains(path.toLower()))
            claims.insert(path.toLower(), path);
    // Filled before the loop below erases anything, since _plan needs to know the dropped
    // spellings too.
    QHash<QString, QSet<QString>> candidateByLower;
    for (const auto &[path, f] : candidates)
        candidateByLower[path.toLower()].insert(path);
    for (auto it = candidates.begin(); it != candidates.end();) {
        const QString lower = it->first.toLower();
        auto claim = claims.constFind(lower);
        if (claim != claims.cend() && *claim != it->first) {
            report.skip(QStringLiteral("with a name that differs only by capitals"));
            it = candidates.erase(it);
            continue;
        }
        claims.insert(lower, it->first);
        ++it;
    }
    return candidateByLower;
}

// Compares three things for each path: the folder, the space and the saved entry. It changes
// nothing and only sorts the work into the plan.
FolderSyncEngine::SyncPlan FolderSyncEngine::_plan(const std::map<QString, LocalFile> &locals,
                                                   const std::map<QString, DriveFile> &candidates,
                                                   const QHash<QString, QSet<QString>> &candidateByLower,
                                                   bool unreadable) const {
    const SyncState &state = *_in.state;
    std::set<QString> all;
    for (const auto &[path, l] : locals)
        all.insert(path);
    for (const auto &[path, f] : candidates)
        all.insert(path);
    SyncPlan plan;
    for (const QString &path : all) {
        Op op;
        op.path = path;
        if (auto l = locals.find(path); l != locals.end())
            op.l = l->second;
        if (auto r = candidates.find(path); r != candidates.end())
            op.r = r->second;
        const SyncEntry *e = state.find(path);
        const bool synced = e && e->synced();
        // Without an entry both sides count as changed, so a file found on both sides for the
        // first time becomes Both and is compared by content.
        const bool localChanged = op.l && (!e || e->z != op.l->size || e->m != op.l->modified);
        const bool spaceChanged = op.r && (!e || e->id != op.r->id);
        if (op.l && !op.r) {
            bool capitals = false;
            // The space has this file under other capitals. It is neither new here nor removed
            // there, so it is left alone.
            for (const QString &other : candidateByLower.value(path.toLower()))
                capitals = capitals || other != path;
            if (capitals)
                continue;
            // Synced, untouched here and missing from the space means it was removed there. If it
            // was edited since, the edit wins and is uploaded.
            if (synced && !localChanged) {
                op.kind = Op::RemoveHere;
                plan.removalsHere.push_back(op);
            } else {
                op.kind = Op::Up;
                plan.ops.push_back(op);
            }
        } else if (!op.l && op.r) {
            // The walk may have left this path out because it was a link, still being written or
            // past the file limit. Bringing the space's file down or deleting it would then be
            // wrong.
            if (somethingAt(local(path)))
                continue;
            if (!synced || spaceChanged) {
                op.kind = Op::Down;
                // The file was synced and the space still has that same one, so it was removed
                // from the folder. If some folder couldn't be read, the absence proves nothing and
                // the path waits.
                plan.ops.push_back(op);
            } else if (!unreadable) {
                op.kind = Op::DeleteThere;
                plan.removalsThere.push_back(op);
            }
        } else if (op.l && op.r) {
            if (!localChanged && !spaceChanged)
                continue;
            // A change on one side goes to the other. Replace also needs a saved hash to confirm
            // that the local content is still what was synced; without one the path is handled as
            // Both.
            if (localChanged && !spaceChanged)
                op.kind = Op::Up;
            else if (!localChanged && spaceChanged && e && !e->h.isEmpty())
                op.kind = Op::Replace;
            else
                op.kind = Op::Both;
            plan.ops.push_back(op);
        }
    }
    return plan;
}

// Removals the user has agreed to always stay in the list. If the rest are too many, they move to
// held and don't run in this pass.
void FolderSyncEngine::_holdRemovals(std::vector<Op> &removals, qsizetype syncedCount, QStringList &held) const {
    std::vector<Op> answered;
    std::vector<Op> open;
    for (const Op &op : removals)
        (_in.removeAnswers.contains(op.path) ? answered : open).push_back(op);
    const qsizetype n = qsizetype(open.size());
    // More than holdAbove are always held. Below that, three or fewer pass, and from four on they
    // are held when they exceed half of the synced files: 4 of 7 wait (8 > 7), 4 of 8 don't (8 > 8
    // is false).
    if (n > _in.limits.holdAbove || (n > 3 && 2 * n > syncedCount)) {
        for (const Op &op : open)
            held << op.path;
        removals = std::move(answered);
    }
}

// Runs the operations in order. The free space is asked for once and counted down by _upStep; none
// means no limit is known.
QCoro::Task<void> FolderSyncEngine::_carryOut(std::vector<Op> ops, SyncReport *report) {
    auto freeing = _in.drive->free();
    _budget = co_await std::move(freeing);
    if (_in.progress)
        _in.progress(int(ops.size()));
    int done = 0;
    qint64 savedAt = 0;
    for (size_t i = 0; i < ops.size(); ++i) {
        if (_in.stopped && _in.stopped())
            throw SyncStop(QStringLiteral("stopped."));
        // done counts only operations that report real work, so skips and mere entry updates don't
        // use up the limit.
        if (done >= _in.limits.mostOps) {
            report->more = true;
            break;
        }
        // Errors about a single file are caught here and the loop goes on. A SyncStop isn't
        // caught, so it ends the pass.
        try {
            auto doing = _do(ops[i], report);
            if (co_await std::move(doing))
                ++done;
        } catch (const SyncSkip &skip) {
            report->skip(skip.sentence());
        } catch (const SyncFsError &) {
            report->skip(QStringLiteral("can't be read or written"));
        } catch (const FileReadError &) {
            report->skip(QStringLiteral("can't be read or written"));
        }
        // A pass cut short keeps what it finished; a file done but not yet
        // written down is found equal on both sides next time.
        const qint64 now = stelvane::Clock::instance().monotonicMs();
        // Writing the state after every small file would be slow, so writes are at least 250 ms
        // apart; the one after the loop covers the rest.
        if (now - savedAt >= 250) {
            _save();
            savedAt = now;
        }
        if (_in.progress)
            _in.progress(int(ops.size() - i - 1));
    }
    _save();
}

// Brings the space's file to its own path. over is the local file that may be replaced, none when
// the place must be empty. The older copy in the space is retired last, once the new one is in
// place and recorded.
QCoro::Task<void> FolderSyncEngine::_takeDown(Op op, std::optional<LocalFile> over, QString oldId, SyncReport *report) {
    auto bringing = _bring(*op.r, op.path, over);
    const LocalFile l = co_await std::move(bringing);
    QString hash = op.r->hash;
    if (hash.isEmpty()) {
        auto hashing = _hash(local(op.path));
        hash = co_await std::move(hashing);
    }
    _recordDown(op.path, l, *op.r, hash);
    auto retiring = _retire(op.path, oldId, op.r->id, report);
    co_await std::move(retiring);
}

// Both sides have a file and neither may be lost. Equal content only needs an entry; otherwise the
// space's version is put beside the local one, and the local one is uploaded under the path.
QCoro::Task<bool> FolderSyncEngine::_doBoth(Op op, std::optional<SyncEntry> e, SyncReport *report) {
    SyncState &state = *_in.state;
    const QString at = local(op.path);
    const bool synced = e && e->synced();
    // Hashing reads the whole file, so it is done only when the sizes agree and the drive gave a
    // hash to compare with.
    if (op.l->size == op.r->size && !op.r->hash.isEmpty()) {
        auto hashing = _hash(at);
        const QString h = co_await std::move(hashing);
        if (h == op.r->hash.toLower()) {
            SyncEntry n;
            n.z = op.l->size;
            n.m = op.l->modified;
            n.id = op.r->id;
            n.h = h;
            n.a = op.r->at;
            state.put(op.path, n);
            // The copy synced before is replaced (a pass cut between an
            // upload and that copy's removal ends here).
            if (synced) {
                auto retiring = _retire(op.path, e->id, op.r->id, report);
                co_await std::move(retiring);
            }
            co_return false;
        }
    }
    // k holds the id of the space's version already put beside. A pass cut after that step finds
    // it here and doesn't make a second copy.
    if (!(e && e->k && *e->k == op.r->id)) {
        const std::optional<QString> beside = _beside(op.path);
        // Thrown before the upload, so the space's version isn't replaced without a copy of it
        // here.
        if (!beside)
            throw SyncSkip(QStringLiteral("with too many copies beside it"));
        auto bringing = _bring(*op.r, *beside, std::nullopt);
        co_await std::move(bringing);
        SyncEntry n = e.value_or(SyncEntry{});
        n.k = op.r->id;
        state.put(op.path, n);
        // Written at once, not at the next interval, because a lost k would mean another copy
        // beside on the next pass.
        _save();
    }
    std::optional<DriveFile> replaces;
    // A space file that was never synced with this path isn't removed after the upload. The new
    // entry's time then marks it as an older copy.
    if (synced)
        replaces = op.r;
    auto up = _upStep(op.path, *op.l, op.r->id, replaces, report);
    co_await std::move(up);
    if (synced) {
        auto retiring = _retire(op.path, e->id, op.r->id, report);
        co_await std::move(retiring);
    }
    co_return true;
}

// True means the operation counts towards the pass's limit; false means only the entry changed.
// The entry is copied first, since the state is written to while the operation runs.
QCoro::Task<bool> FolderSyncEngine::_do(const Op &op, SyncReport *report) {
    SyncState &state = *_in.state;
    std::optional<SyncEntry> e;
    if (const SyncEntry *found = state.find(op.path))
        e = *found;
    const QString at = local(op.path);
    switch (op.kind) {
    case Op::Up: {
        // A file that was only touched has a new time but the same size and hash. Its entry takes
        // the new time and nothing is uploaded.
        if (op.r && e && e->id == op.r->id && !e->h.isEmpty() && op.l->size == e->z) {
            auto hashing = _hash(at);
            const QString h = co_await std::move(hashing);
            if (h == e->h) {
                SyncEntry n = *e;
                n.z = op.l->size;
                n.m = op.l->modified;
                n.a = op.r->at;
                state.put(op.path, n);
                co_return false;
            }
        }
        std::optional<DriveFile> replaces;
        if (op.r && e && e->id == op.r->id)
            replaces = op.r;
        auto up = _upStep(op.path, *op.l, std::nullopt, replaces, report);
        co_await std::move(up);
        co_return true;
    }
    case Op::Down: {
        if (!_makeParents(op.path))
            throw SyncSkip(QStringLiteral("under a link"));
        auto taking = _takeDown(op, std::nullopt, e ? e->id : QString(), report);
        co_await std::move(taking);
        co_return true;
    }
    case Op::Replace: {
        auto hashing = _hash(at);
        const QString h = co_await std::move(hashing);
        // Size and time said the local file was unchanged; the hash confirms it before the file is
        // overwritten. If the content differs after all, the path is handled as Both, so the local
        // version survives.
        if (h == e->h) {
            auto taking = _takeDown(op, op.l, e->id, report);
            co_await std::move(taking);
            co_return true;
        }
        Op both = op;
        both.kind = Op::Both;
        auto asBoth = _do(both, report);
        co_return co_await std::move(asBoth);
    }
    case Op::Both: {
        auto both = _doBoth(op, e, report);
        co_return co_await std::move(both);
    }
    case Op::DeleteThere: {
        auto removing = _in.drive->remove(*op.r);
        const bool gone = co_await std::move(removing);
        if (gone) {
            // The later of the two known times goes into the tombstone, so remaining copies added
            // up to then count as older and don't bring the file back.
            state.put(op.path, SyncEntry::tombstone(std::max(op.r->at, e ? e->a : qint64(-1))));
            co_return true;
        }
        // The drive refused. With the entry gone the path looks new on the next pass, and the file
        // comes down again.
        state.remove(op.path);
        throw SyncSkip(QStringLiteral("that aren't yours to remove from ") + _in.driveName +
                       QStringLiteral(", so they come back"));
    }
    case Op::RemoveHere: {
        bool same = false;
        // Only content known to be the synced one is put aside. With another hash, or none saved,
        // the file is uploaded instead, as it may hold work the space never had.
        if (e && !e->h.isEmpty()) {
            auto hashing = _hash(at);
            same = co_await std::move(hashing) == e->h;
        }
        if (same) {
            _setAside(op.path, *op.l);
            state.put(op.path, SyncEntry::tombstone(e->a));
            co_return true;
        }
        auto up = _upStep(op.path, *op.l, std::nullopt, std::nullopt, report);
        co_await std::move(up);
        co_return true;
    }
    }
    co_return false;
}

// l must be the file as it stands after placing, so that the next walk finds the same size and
// time. The hash is stored in lower case because later checks compare it as plain text.
void FolderSyncEngine::_recordDown(const QString &path, const LocalFile &l, const DriveFile &r, const QString &hash) {
    SyncEntry n;
    n.z = l.size;
    n.m = l.modified;
    n.id = r.id;
    n.h = hash.toLower();
    n.a = r.at;
    _in.state->put(path, n);
}

// Uploads one file, records it, and then removes the copy it replaces. kept is the id for k, and
// replaces is the space's copy to remove, none when there isn't one.
QCoro::Task<void> FolderSyncEngine::_upStep(QString path, LocalFile l, std::optional<QString> kept,
                                            std::optional<DriveFile> replaces, SyncReport *report) {
    const qint64 most = _in.drive->maxFile();
    // A limit of 0 or less means the drive has none.
    if (most > 0 && l.size > most)
        throw SyncSkip(QStringLiteral("too big (over ") + file_kinds::fileSize(most) + QLatin1Char(')'));
    if (_budget && l.size > *_budget)
        throw SyncSkip(QStringLiteral("with no room left in ") + _in.driveName);
    // "a/b/c.txt" gives folder "a/b" and name "c.txt"; a file at the top has no folder, which
    // differs from an empty one.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    std::optional<QString> folder;
    if (slash >= 0)
        folder = path.left(slash);
    const QString name = path.mid(slash + 1);
    if (!holdableFolder(folder))
        throw SyncSkip(QStringLiteral("with a name ") + _in.driveName + QStringLiteral(" can't hold"));
    const QString at = local(path);
    auto uploading = _in.drive->upload(at, folder, name);
    const std::optional<DriveFile> made = co_await std::move(uploading);
    const std::optional<LocalFile> now = _stat(at);
    // The file must still be as the walk saw it. Otherwise the entry would tie the uploaded id to
    // a size and time that don't belong to that content.
    if (!now || *now != l)
        throw SyncSkip(kChanged);
    if (_budget)
        *_budget -= l.size;
    SyncEntry n;
    n.z = l.size;
    n.m = l.modified;
    if (made)
        n.id = made->id;
    if (made && !made->hash.isEmpty()) {
        n.h = made->hash.toLower();
    } else {
        auto hashing = _hash(at);
        n.h = co_await std::move(hashing);
    }
    n.k = kept;
    // With no file returned by the upload the time stays -1, which _candidates treats as unknown.
    n.a = made ? made->at : -1;
    _in.state->put(path, n);
    if (replaces && (!made || made->id != replaces->id)) {
        // Not written down first: a pass cut before the removal finds the
        // same content on both sides next time and removes the copy then.
        auto replacing = _replaced(*replaces, report);
        co_await std::move(replacing);
    }
}

// Removes the copy synced before, now that newId has taken its place.
QCoro::Task<void> FolderSyncEngine::_retire(QString path, QString oldId, QString newId, SyncReport *report) {
    if (oldId.isEmpty() || oldId == newId)
        co_return;
    auto it = _listedById.find(oldId);
    // Only a copy the listing shows at this same path is removed. One that was moved in the space
    // keeps its id but has another path, and stays.
    if (it == _listedById.end() || it->second.path != path)
        co_return;
    auto replacing = _replaced(it->second, report);
    co_await std::move(replacing);
}

// The new version is already recorded when this runs, so a SyncSkip or SyncStop here is only
// reported and doesn't undo or end anything.
QCoro::Task<void> FolderSyncEngine::_replaced(DriveFile older, SyncReport *report) {
    try {
        auto removing = _in.drive->remove(older);
        const bool gone = co_await std::move(removing);
        if (!gone)
            report->skip(QStringLiteral("whose older copy in ") + _in.driveName + QStringLiteral(" isn't yours to remove"));
    } catch (const SyncSkip &skip) {
        report->skip(skip.sentence());
    } catch (const SyncStop &) {
        report->skip(QStringLiteral("whose older copy in ") + _in.driveName + QStringLiteral(" couldn't be removed yet"));
    }
}

// Places a file from the space at path, whose folder must exist. It is copied under a temporary
// name, checked, and only then renamed, so a half-written file never stands at the target. Gives
// the size and time of the placed file for its entry.
QCoro::Task<LocalFile> FolderSyncEngine::_bring(DriveFile file, QString path, std::optional<LocalFile> replacing) {
    auto fetching = _in.drive->fetch(file);
    const QString copy = co_await std::move(fetching);
    const QString target = local(path);
    const QString folder = QFileInfo(target).absolutePath();
    // In the target's own folder, so that the rename stays on one volume. The prefix and ending
    // are the ones _walk looks for when it clears leftovers, and they must change together; the
    // counter separates names made in the same millisecond.
    const QString temp = QDir(folder).filePath(QStringLiteral(".quorvel-sync-%1-%2.part")
                                                   .arg(QDateTime::currentMSecsSinceEpoch() * 1000)
                                                   .arg(_temps++));
    // Clears the temporary file on every way out, including a throw. After the rename nothing is
    // left under that name and it does nothing.
    struct TempGone {
        QString path;
        ~TempGone() {
            if (QFileInfo::exists(path) && !QFile::remove(path))
                qWarning("a sync's temporary file stays behind");
        }
    } gone{temp};
    auto copying = stelvane::runAside([copy, temp] { return QFile::copy(copy, temp); });
    if (!co_await std::move(copying))
        throw SyncFsError("can't copy");
    const std::optional<LocalFile> got = _stat(temp);
    if (!got || got->size != file.size)
        throw SyncSkip(QStringLiteral("didn't come down whole"));
    if (!file.hash.isEmpty()) {
        auto hashing = _hash(temp);
        if (co_await std::move(hashing) != file.hash.toLower())
            throw SyncSkip(QStringLiteral("didn't come down whole"));
    }
    // Checked after the slow copying and hashing, right before the rename. The target must still
    // be the very file the plan saw, or still be empty if none was expected; otherwise something
    // new would be overwritten.
    if (replacing) {
        const std::optional<LocalFile> there = _stat(target);
        if (!there || *there != *replacing)
            throw SyncSkip(kChanged);
    } else if (somethingAt(target)) {
        throw SyncSkip(kChanged);
    }
    if (!renameOver(temp, target))
        throw SyncSkip(QStringLiteral("in use"));
    const std::optional<LocalFile> placed = _stat(target);
    if (!placed)
        throw SyncFsError("gone after the rename");
    co_return *placed;
}

// Moves the file into the deleted folder instead of erasing it, so a removal made in the space can
// be undone here. The file is looked at again first, because it may have changed while it was
// hashed.
void FolderSyncEngine::_setAside(const QString &path, const LocalFile &l) {
    const std::optional<LocalFile> now = _stat(local(path));
    if (!now || *now != l)
        throw SyncSkip(kChanged);
    const std::optional<QString> bin = _binPath(path);
    if (!bin)
        throw SyncSkip(QStringLiteral("with too many removed copies kept"));
    if (!_makeParents(*bin))
        throw SyncSkip(QStringLiteral("under a link"));
    if (!renameOver(local(path), local(*bin)))
        throw SyncSkip(QStringLiteral("in use"));
}

} // namespace quorvel
