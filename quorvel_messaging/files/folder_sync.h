#pragma once

// The folder sync of one space as the screens see it: the chosen folder
// (kept in a small JSON file), when a pass runs, the status line, and the
// removals that wait for the user's answer. The one made at start-up syncs
// My files and makes the syncs of other spaces on first use. A pass runs
// when asked, after a change in the space (1 s later) and after a change in
// the local folder (5 s after the last one).

#include "quorvel_messaging/files/folder_sync_engine.h"
#include "quorvel_messaging/files/sync_drive.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QFileSystemWatcher;

namespace stelvane {
class Timer;
}

namespace quorvel {

struct FolderSyncDeps {
    // Where the choice and state files live.
    QString syncFolder;
    // USERPROFILE, else HOME.
    std::optional<QString> home;
    // Folders that hold the system's own files (data, keys, the relay's data).
    std::function<QStringList()> ownFolders = {};
    // The drive of a space (none: My files); none when there is none. May
    // throw SyncStop.
    std::function<QCoro::Task<std::shared_ptr<SyncDrive>>(std::optional<QString> space)> openDrive = {};
    // Watches a space: changed is called on each change of its log; the
    // handle ends the watch. None when the space can't be watched.
    std::function<QCoro::Task<std::shared_ptr<void>>(std::optional<QString> space, std::function<void()> changed)>
        watchSpace = {};
    std::function<void(const QString &event, const QString &with)> capture = {};
    qint64 spaceDelayMs = 1000;
    qint64 localDelayMs = 5000;
    SyncLimits limits = {};
};

class FolderSync : public QObject {
    Q_OBJECT
public:
    explicit FolderSync(FolderSyncDeps deps, std::optional<QString> space = std::nullopt,
                        QString driveName = QStringLiteral("My files"), QObject *parent = nullptr);
    ~FolderSync() override;

    // The sync of another space, made on first use (keyed by its files room).
    FolderSync *forSpace(const QString &space, const QString &name);

    // Gives this sync and every space's sync the way to their drives and
    // space watches, and the usage count when given (the files store comes
    // after the syncs at start-up); a chosen folder then starts a pass.
    void reachDrives(const FolderSyncDeps &with);

    void load();
    // Makes and loads the sync of every space whose choice file names a
    // folder, so a space's folder keeps in step from start-up on.
    void loadSpaces();
    // A reason when the folder can't be taken; starts a pass when it was.
    std::optional<QString> choose(const QString &path);
    QCoro::Task<void> pass();
    void stop();
    QCoro::Task<void> keepHeld();
    QCoro::Task<void> removeHeld();
    // Every sync ends and its choice and state files are deleted (sign-out).
    QCoro::Task<void> stopAllAndForget();

    const std::optional<QString> &space() const { return _space; }
    const QString &driveName() const { return _driveName; }
    const std::optional<QString> &root() const { return _root; }
    const QString &line() const { return _line; }
    bool busy() const { return _busy; }
    const QStringList &goneHere() const { return _goneHere; }
    const QStringList &goneThere() const { return _goneThere; }

    QString choiceFile() const;
    QString stateFile(const QString &driveId, const QString &root) const;
    QStringList _others() const;
    std::optional<QString> _taken(const QString &root) const;
    QStringList _ownFolders() const;

Q_SIGNALS:
    void changed();

private:
    SyncInputs inputsFor(const QString &root, SyncDrive *drive, SyncState *state, const QSet<QString> &removes,
                         const QSet<QString> &keeps, quint64 generation);
    bool took(const SyncReport &report, const QSet<QString> &removes, const QSet<QString> &keeps);
    void _say(const QString &text);
    void _save();
    void _clearAnswers();
    QCoro::Task<void> _answer(bool keep);
    QCoro::Task<void> _ensureWatch();
    void _endWatch();
    void _driveChanged();
    void _watchLocal();
    void _localChanged();
    void _forget();

    FolderSyncDeps _deps;
    std::optional<QString> _space;
    QString _driveName;
    std::optional<QString> _root;
    QString _line;
    bool _busy = false;
    QStringList _goneHere;
    QStringList _goneThere;
    QSet<QString> _removeAnswers;
    QSet<QString> _keepAnswers;
    quint64 _generation = 0;
    bool _loaded = false;
    bool _pending = false;
    bool _localPending = false;
    bool _watching = false;
    std::shared_ptr<void> _watch;
    QPointer<stelvane::Timer> _spaceTimer;
    QPointer<stelvane::Timer> _localTimer;
    QPointer<QFileSystemWatcher> _local;
    std::map<QString, FolderSync *> _spaces;
};

} // namespace quorvel
