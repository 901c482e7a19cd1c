/*
 * Keeps a chosen local folder in step with a drive by running sync passes, and reports progress as
 * one status line plus a changed() signal. One object serves the user's own files and holds a
 * child object for each space. Choosing a folder, a drive notification, a local file event or an
 * answer about held files leads to pass(), which runs one at a time and hands the comparing and
 * copying to FolderSyncEngine. A generation number, raised whenever the folder is chosen, stopped
 * or forgotten, makes a running pass give way. Choices and per-drive state live as JSON files in
 * the sync folder.
 */
#include "quorvel_messaging/files/folder_sync.h"

#include "quorvel_messaging/files/folder_sync_engine.h"
#include "quorvel_messaging/files/sync_state.h"

#include "stelvane_base/bytes.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

namespace quorvel {

namespace {

// An unreadable file, invalid JSON and a missing or empty root all come back as nullopt, so
// callers treat them alike as no folder chosen. The empty case matters because stop() leaves a
// file with an empty root behind.
std::optional<QString> rootIn(const QString &file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto json = stelvane::parseJson(f.readAll());
    if (!json || !json->is_object())
        return std::nullopt;
    const auto root = stelvane::jsonText(*json, "root");
    if (!root || root->isEmpty())
        return std::nullopt;
    return root;
}

} // namespace

FolderSync::FolderSync(FolderSyncDeps deps, std::optional<QString> space, QString driveName, QObject *parent)
    : QObject(parent), _deps(std::move(deps)), _space(std::move(space)), _driveName(std::move(driveName)) {
    _spaceTimer = stelvane::Clock::instance().createTimer(this);
    _spaceTimer->setSingleShot(true);
    connect(_spaceTimer, &stelvane::Timer::timeout, this, [this] {
        // A QCoro task starts running when called and carries on after its Task object is dropped,
        // so the result can be discarded here.
        auto t = pass();
        Q_UNUSED(t);
    });
    _localTimer = stelvane::Clock::instance().createTimer(this);
    _localTimer->setSingleShot(true);
    connect(_localTimer, &stelvane::Timer::timeout, this, [this] {
        auto t = pass();
        Q_UNUSED(t);
    });
}

// Dropping the handle ends the drive watch while the timers and other members its callback could
// reach are still alive.
FolderSync::~FolderSync() { _watch.reset(); }

// The child copies _deps as they are now and is owned by this object. The name counts only on the
// first call for a space; later calls return the existing child unchanged.
FolderSync *FolderSync::forSpace(const QString &space, const QString &name) {
    auto it = _spaces.find(space);
    if (it != _spaces.end())
        return it->second;
    auto *made = new FolderSync(_deps, space, name, this);
    _spaces.emplace(space, made);
    return made;
}

void FolderSync::reachDrives(const FolderSyncDeps &with) {
    _deps.openDrive = with.openDrive;
    _deps.watchSpace = with.watchSpace;
    // Unlike the two drive functions, capture is replaced only when a new one is given, so an
    // empty one keeps the earlier setting.
    if (with.capture)
        _deps.capture = with.capture;
    for (auto &[space, sync] : _spaces)
        sync->reachDrives(with);
    // Before load() has run it isn't known whether a folder was chosen, so no pass is started from
    // here.
    if (_loaded && _root) {
        auto t = pass();
        Q_UNUSED(t);
    }
}

QString FolderSync::choiceFile() const {
    const QString name = _space ? QStringLiteral("space-") + *_space + QStringLiteral(".json") : QStringLiteral("choice.json");
    return QDir(_deps.syncFolder).filePath(name);
}

// The state belongs to the pair of drive and folder, so picking another folder uses another file
// and returning to the first finds its old one. The newline keeps pairs apart that would otherwise
// join to the same text, such as "ab" + "c" and "a" + "bc". The name is 32 hex digits, which
// _others() can't mistake for a choice file.
QString FolderSync::stateFile(const QString &driveId, const QString &root) const {
    const QByteArray digest =
        QCryptographicHash::hash((driveId + QLatin1Char('\n') + root).toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(_deps.syncFolder).filePath(QString::fromLatin1(digest.left(32)) + QStringLiteral(".json"));
}

void FolderSync::load() {
    if (_loaded)
        return;
    _loaded = true;
    _root = rootIn(choiceFile());
    if (_root)
        _watchLocal();
}

// Recreates the children from their choice files, and does so only on the object that has no space
// itself.
void FolderSync::loadSpaces() {
    if (_space)
        return;
    const QDir dir(_deps.syncFolder);
    const QStringList choices = dir.entryList({QStringLiteral("space-*.json")}, QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QString &file : choices) {
        // Cuts off "space-" (6 characters) and ".json" (5), hence 11. A 43-character name leaves
        // 43 - 11 = 32 characters, the length the id check asks for.
        const QString id = file.mid(6, file.size() - 11);
        if (!stelvane::isLowerHex(id, 32))
            continue;
        QFile f(dir.filePath(file));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const auto json = stelvane::parseJson(f.readAll());
        if (!json || !json->is_object())
            continue;
        const auto root = stelvane::jsonText(*json, "root");
        const auto name = stelvane::jsonText(*json, "name");
        if (!root || root->isEmpty())
            continue;
        forSpace(id, name && !name->isEmpty() ? *name : QStringLiteral("this space"))->load();
    }
}

QStringList FolderSync::_ownFolders() const {
    QStringList own = _deps.ownFolders ? _deps.ownFolders() : QStringList();
    own << _deps.syncFolder;
    return own;
}

// Reads the roots from disk rather than from _spaces, so folders of spaces that haven't been
// loaded into objects count too. This object's own file is left out, or its folder would clash
// with itself.
QStringList FolderSync::_others() const {
    QStringList out;
    QDir dir(_deps.syncFolder);
    const QString mine = QFileInfo(choiceFile()).fileName();
    for (const QFileInfo &fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name)) {
        const QString name = fi.fileName();
        const bool choice = name == QLatin1String("choice.json") ||
                            (name.startsWith(QLatin1String("space-")) && name.endsWith(QLatin1String(".json")));
        if (!choice || name == mine)
            continue;
        if (auto root = rootIn(fi.filePath()))
            out << *root;
    }
    return out;
}

// Tests both directions, because a folder inside a synced one and a folder containing a synced one
// would each put the same files under two syncs.
std::optional<QString> FolderSync::_taken(const QString &root) const {
    for (const QString &other : _others())
        if (FolderSyncEngine::_within(root, other) || FolderSyncEngine::_within(other, root))
            return QStringLiteral(
                "That folder, or one in or around it, is already synced with My files or another space. Choose another folder.");
    return std::nullopt;
}

// Returns nullopt on success, or the sentence that says why the folder was refused. Nothing is
// changed until the checks have passed, so a refusal leaves the current folder syncing.
std::optional<QString> FolderSync::choose(const QString &path) {
    load();
    const std::optional<QString> resolved = FolderSyncEngine::resolve(path);
    if (!resolved)
        return QStringLiteral("That folder isn't there.");
    if (auto why = FolderSyncEngine::whyNot(*resolved, _deps.home, _ownFolders()))
        return why;
    if (auto why = _taken(*resolved))
        return why;
    // Tells a running pass to stop. In that case the pass() call below returns at once, and the
    // old pass queues a new one for this folder when it finishes.
    ++_generation;
    _root = resolved;
    _line.clear();
    _goneHere.clear();
    _goneThere.clear();
    _clearAnswers();
    _save();
    _watchLocal();
    Q_EMIT changed();
    if (_deps.capture)
        _deps.capture(QStringLiteral("folder_synced"), _space ? QStringLiteral("space") : QStringLiteral("own_files"));
    auto t = pass();
    Q_UNUSED(t);
    return std::nullopt;
}

void FolderSync::_clearAnswers() {
    _removeAnswers.clear();
    _keepAnswers.clear();
}

void FolderSync::_save() {
    if (!QDir().mkpath(_deps.syncFolder))
        return;
    stelvane::Json j = stelvane::Json::object();
    // With no folder chosen an empty string is written, which rootIn() and loadSpaces() read as no
    // choice.
    j["root"] = stelvane::toStd(_root.value_or(QString()));
    if (_space)
        j["name"] = stelvane::toStd(_driveName);
    QFile f(choiceFile());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    f.write(stelvane::dumpJson(j));
    f.flush();
}

void FolderSync::_say(const QString &text) {
    // Repeating the same line would only send listeners a needless changed().
    if (text == _line)
        return;
    _line = text;
    Q_EMIT changed();
}

// What one pass of the engine reads: the folder, the drive, the answers the
// user gave, and the way to stop when another folder is chosen meanwhile.
SyncInputs FolderSync::inputsFor(const QString &root, SyncDrive *drive, SyncState *state, const QSet<QString> &removes,
                                 const QSet<QString> &keeps, quint64 generation) {
    // The engine may call these functions after this object is gone, so they hold a guarded
    // pointer. Destruction and a newer generation both count as a request to stop. The drive and
    // state are plain pointers, which the caller must keep alive for the whole run.
    QPointer<FolderSync> self(this);
    SyncInputs in;
    in.root = root;
    in.drive = drive;
    in.state = state;
    in.driveName = _driveName;
    in.limits = _deps.limits;
    in.removeAnswers = removes;
    in.keepAnswers = keeps;
    in.stopped = [self, generation] { return !self || self->_generation != generation; };
    in.progress = [self, generation](int count) {
        if (self && self->_generation == generation && count > 0)
            self->_say(QStringLiteral("Syncing %1 %2").arg(count).arg(count == 1 ? QStringLiteral("file")
                                                                                 : QStringLiteral("files")));
    };
    return in;
}

// The pass's report taken in: the answers it used are spent; true when files
// were still being written, so the folder is looked at again.
bool FolderSync::took(const SyncReport &report, const QSet<QString> &removes, const QSet<QString> &keeps) {
    // Only the answers handed to this pass are removed, so one given while it ran stays for the
    // next.
    for (const QString &p : removes)
        _removeAnswers.remove(p);
    for (const QString &p : keeps)
        _keepAnswers.remove(p);
    // A pass that stopped early doesn't replace the lists of held files; the earlier ones stay.
    if (!report.stop) {
        _goneHere = report.goneHere;
        _goneThere = report.goneThere;
    }
    const bool again = report.skipped(QStringLiteral("still being written")) > 0;
    _say(report.line());
    _watchLocal(); // folders may have come and gone
    return again;
}

QCoro::Task<void> FolderSync::pass() {
    QPointer<FolderSync> self(this);
    load();
    // _busy allows one pass at a time, even across the suspension points below. From here on each
    // way out with the object still alive has to go through finish(), or no later pass could
    // start.
    if (!_root || _busy)
        co_return;
    const quint64 generation = _generation;
    // A copy, because choose() or stop() can change _root while this coroutine is suspended.
    const QString root = *_root;
    _busy = true;
    _spaceTimer->stop();
    _localTimer->stop();
    Q_EMIT changed();
    {
        // Not awaited, so a slow subscription doesn't hold up the sync. Starting it before the
        // drive is read lets changes that arrive during the pass be noted in _pending.
        auto watching = _ensureWatch();
        Q_UNUSED(watching);
    }
    if (!self)
        co_return;
    bool again = false; // files still settling: look once more later
    auto finish = [&] {
        // Has to come before _driveChanged() below, which would otherwise set _pending again
        // instead of starting the timer.
        _busy = false;
        // A folder chosen while this pass ran has had no pass of its own yet.
        if (generation != _generation && _root)
            _pending = true;
        Q_EMIT changed();
        if (_pending) {
            _pending = false;
            _driveChanged();
        } else if ((again || _localPending) && _root) {
            _localTimer->start(_deps.localDelayMs);
        }
        // Cleared in either case, since a pass started by the drive timer looks at the local
        // folder as well.
        _localPending = false;
    };
    try {
        // choose() stored a resolved path, so a different result now means the path leads
        // somewhere else. These checks are repeated on each pass because the disk and the other
        // choices may have changed since.
        const std::optional<QString> resolved = FolderSyncEngine::resolve(root);
        if (!resolved || *resolved != root) {
            _say(QStringLiteral("Stopped: the folder isn't there any more."));
        } else if (FolderSyncEngine::whyNot(root, _deps.home, _ownFolders())) {
            _say(QStringLiteral("Stopped: this folder can't be synced."));
        } else if (_taken(root)) {
            _say(QStringLiteral("Stopped: this folder is synced with My files or another space too."));
        } else {
            std::shared_ptr<SyncDrive> drive;
            std::optional<QString> failed;
            try {
                if (_deps.openDrive) {
                    auto opening = _deps.openDrive(_space);
                    drive = co_await std::move(opening);
                }
            } catch (const SyncStop &stop) {
                failed = QStringLiteral("Stopped: ") + stop.sentence();
            } catch (const std::exception &) {
                failed = QStringLiteral("Stopped: ") + _driveName + QStringLiteral(" can't be reached right now.");
            }
            if (!self)
                co_return;
            if (failed) {
                _say(*failed);
            } else if (!drive) {
                if (_space)
                    _say(QStringLiteral("Stopped: this space isn't on this computer any more."));
                else
                    _say(QStringLiteral("Stopped: sign in to your Stelvane account on this computer."));
            } else if (generation == _generation) {
                SyncState state(stateFile(drive->id(), root));
                // Copies, so that took() can tell the answers this pass used from those added
                // while it ran.
                const QSet<QString> removes = _removeAnswers;
                const QSet<QString> keeps = _keepAnswers;
                FolderSyncEngine engine(inputsFor(root, drive.get(), &state, removes, keeps, generation));
                auto running = engine.run();
                const SyncReport report = co_await std::move(running);
                if (!self)
                    co_return;
                if (generation == _generation)
                    again = took(report, removes, keeps);
            }
        }
    } catch (...) {
        // Without this an exception would leave _busy set and block later passes.
        if (self)
            finish();
        throw;
    }
    if (self)
        finish();
}

// Raising the generation halts a running pass. The choice file stays, with an empty root, so the
// folder isn't taken up again on the next load.
void FolderSync::stop() {
    ++_generation;
    _endWatch();
    _localTimer->stop();
    delete _local;
    _root.reset();
    _line.clear();
    _goneHere.clear();
    _goneThere.clear();
    _clearAnswers();
    _save();
    Q_EMIT changed();
}

void FolderSync::_forget() {
    ++_generation;
    _endWatch();
    _localTimer->stop();
    delete _local;
    _root.reset();
    _loaded = true; // the choice is gone: nothing to read back
    _line.clear();
    _goneHere.clear();
    _goneThere.clear();
    _clearAnswers();
    QFile::remove(choiceFile());
    Q_EMIT changed();
}

QCoro::Task<void> FolderSync::stopAllAndForget() {
    QPointer<FolderSync> self(this);
    // The generations are raised on this object and its children before any waiting, so running
    // passes wind down side by side.
    _forget();
    for (auto &[id, sync] : _spaces)
        sync->_forget();
    // A pass that was running ends before its next operation.
    for (int i = 0; i < 3000; ++i) {
        if (!self)
            co_return;
        bool running = _busy;
        for (auto &[id, sync] : _spaces)
            running = running || sync->_busy;
        if (!running)
            break;
        auto pause = stelvane::sleepFor(10);
        co_await std::move(pause);
    }
    if (!self)
        co_return;
    // The empty check matters: QDir takes an empty path as the current directory, which would then
    // be removed with its contents.
    if (!_deps.syncFolder.isEmpty() && QDir(_deps.syncFolder).exists() && !QDir(_deps.syncFolder).removeRecursively())
        qWarning("some folder sync files could not be removed");
}

QCoro::Task<void> FolderSync::keepHeld() { return _answer(true); }

QCoro::Task<void> FolderSync::removeHeld() { return _answer(false); }

// Applies one answer to the held paths from both sides and empties the lists, then runs a pass to
// act on it. If a pass is already running, the answers stay in their set for a later one.
QCoro::Task<void> FolderSync::_answer(bool keep) {
    QSet<QString> &answers = keep ? _keepAnswers : _removeAnswers;
    for (const QString &p : _goneHere)
        answers.insert(p);
    for (const QString &p : _goneThere)
        answers.insert(p);
    _goneHere.clear();
    _goneThere.clear();
    Q_EMIT changed();
    auto passing = pass();
    co_await std::move(passing);
}

QCoro::Task<void> FolderSync::_ensureWatch() {
    QPointer<FolderSync> self(this);
    // _watching covers the time between asking for a watch and getting its handle, so a second
    // pass doesn't subscribe twice.
    if (!_root || _watch || _watching || !_deps.watchSpace)
        co_return;
    _watching = true;
    std::shared_ptr<void> handle;
    try {
        auto watching = _deps.watchSpace(_space, [self] {
            if (self)
                self->_driveChanged();
        });
        handle = co_await std::move(watching);
    } catch (const std::exception &) {
        handle.reset(); // the next pass tries again
    }
    if (!self)
        co_return;
    _watching = false;
    if (!_root || _watch)
        co_return; // dropped meanwhile: the new handle ends with this scope
    _watch = std::move(handle);
}

// Clears the timer and the pending flag along with the handle, so a change reported earlier can't
// start another pass.
void FolderSync::_endWatch() {
    _spaceTimer->stop();
    _pending = false;
    _watch.reset();
}

void FolderSync::_driveChanged() {
    if (!_root)
        return;
    // The change may have come after the running pass read that part of the drive, so it is
    // remembered and finish() starts the timer.
    if (_busy) {
        _pending = true;
        return;
    }
    _spaceTimer->start(_deps.spaceDelayMs);
}

// QFileSystemWatcher doesn't look into subfolders, so each one is added by itself and the list is
// rebuilt after a pass. The list, root included, stops at 20000 folders.
void FolderSync::_watchLocal() {
    delete _local;
    if (!_root)
        return;
    _local = new QFileSystemWatcher(this);
    QStringList folders{*_root};
    QDirIterator it(*_root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext() && folders.size() < 20000) {
        const QString path = it.next();
        // Only the part below the root is tested, so a root that is itself under a hidden folder
        // still works: with root /u/.work, /u/.work/a gives "/a" and is kept, while /u/.work/a/.x
        // gives "/a/.x" and is skipped.
        if (path.mid(_root->size()).contains(QStringLiteral("/.")))
            continue; // hidden folders, the bin among them, are not synced
        folders << path;
    }
    _local->addPaths(folders);
    connect(_local, &QFileSystemWatcher::directoryChanged, this, &FolderSync::_localChanged);
    connect(_local, &QFileSystemWatcher::fileChanged, this, &FolderSync::_localChanged);
}

void FolderSync::_localChanged() {
    if (!_root)
        return;
    if (_busy) {
        _localPending = true; // our own writes too: one quiet pass more at most
        return;
    }
    _localTimer->start(_deps.localDelayMs);
}

} // namespace quorvel
