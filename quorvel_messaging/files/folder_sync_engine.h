#pragma once

// One pass of two-way sync between a local folder and a space. Changes are
// found by comparing each side with what the last pass agreed; conflicts put
// the space's version beside the local file; nothing is deleted here (files
// removed from the space go into ".quorvel-deleted"); many removals at once
// wait for the user.

#include "quorvel_messaging/files/sync_drive.h"
#include "quorvel_messaging/files/sync_state.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

// A file on this computer as the sync sees it.
struct LocalFile {
    qint64 modified = 0; // ms since the epoch
    qint64 size = 0;
    bool operator==(const LocalFile &) const = default;
};

struct SyncLimits {
    int mostOps = 2000;
    int mostFiles = 20000;
    qint64 settleMs = 5000;
    int holdAbove = 20;
};

struct SyncInputs {
    QString root = {}; // resolved
    SyncDrive *drive = nullptr;
    SyncState *state = nullptr;
    QString driveName = {};
    QSet<QString> removeAnswers = {};
    QSet<QString> keepAnswers = {};
    std::function<bool()> stopped = {};
    std::function<void(int)> progress = {};
    SyncLimits limits = {};
};

class FolderSyncEngine {
public:
    explicit FolderSyncEngine(SyncInputs inputs);

    // Never throws; a stop is kept in the report.
    QCoro::Task<SyncReport> run();

    static QString deletedFolder() { return QStringLiteral(".quorvel-deleted"); }

    static bool hidden(const QString &name);
    static bool holdable(const QString &name);
    static bool holdableFolder(const std::optional<QString> &folder);
    static bool _safe(const QString &path);
    static QString _fold(const QString &path);
    static bool _within(const QString &a, const QString &b);
    // The folder with its links resolved and trailing separators dropped.
    static std::optional<QString> resolve(const QString &path);
    static std::optional<QString> whyNot(const QString &root, const std::optional<QString> &home,
                                         const QStringList &ownFolders);

    QString mark() const;
    // The local path of a relative path.
    QString local(const QString &path) const;
    std::optional<QString> _binPath(const QString &path) const;
    std::optional<QString> _beside(const QString &path) const;
    bool _makeParents(const QString &path) const;
    static std::optional<LocalFile> _stat(const QString &localPath);
    std::map<QString, LocalFile> _walk(SyncReport &report);

private:
    struct Op;
    struct SyncPlan;
    QCoro::Task<void> _run(SyncReport *report);
    // The drive's files, one per path (the newest), less unsafe names and
    // older copies of a synced file, which go into olderCopies.
    std::map<QString, DriveFile> _candidates(const std::vector<DriveFile> &listed, SyncReport &report,
                                             QSet<QString> &olderCopies) const;
    // One path per lower-case form: candidates that differ from a claimed
    // name only by capitals are dropped. Answers the candidates by their
    // lower-case form, as they stood before.
    static QHash<QString, QSet<QString>> _oneByCapitals(const std::map<QString, LocalFile> &locals,
                                                        std::map<QString, DriveFile> &candidates, SyncReport &report);
    // What each path needs: the operations and the removals either way.
    SyncPlan _plan(const std::map<QString, LocalFile> &locals, const std::map<QString, DriveFile> &candidates,
                   const QHash<QString, QSet<QString>> &candidateByLower, bool unreadable) const;
    // Many removals at once are held for the user's answer.
    void _holdRemovals(std::vector<Op> &removals, qsizetype syncedCount, QStringList &held) const;
    // The operations, one at a time, with the state saved as they go.
    QCoro::Task<void> _carryOut(std::vector<Op> ops, SyncReport *report);
    QCoro::Task<bool> _do(const Op &op, SyncReport *report);
    // Changed on both sides: kept when the same, else the drive's copy set
    // beside and this one sent up.
    QCoro::Task<bool> _doBoth(Op op, std::optional<SyncEntry> e, SyncReport *report);
    // The drive's copy brought here (over the local file it replaces),
    // recorded, and the copy it replaces retired.
    QCoro::Task<void> _takeDown(Op op, std::optional<LocalFile> over, QString oldId, SyncReport *report);
    QCoro::Task<void> _upStep(QString path, LocalFile l, std::optional<QString> kept,
                              std::optional<DriveFile> replaces, SyncReport *report);
    QCoro::Task<void> _retire(QString path, QString oldId, QString newId, SyncReport *report);
    QCoro::Task<void> _replaced(DriveFile older, SyncReport *report);
    QCoro::Task<LocalFile> _bring(DriveFile file, QString path, std::optional<LocalFile> replacing);
    void _setAside(const QString &path, const LocalFile &l);
    void _recordDown(const QString &path, const LocalFile &l, const DriveFile &r, const QString &hash);
    QCoro::Task<QString> _hash(QString localPath);
    void _save();

    SyncInputs _in;
    int _temps = 0;
    std::optional<qint64> _budget;
    std::map<QString, DriveFile> _listedById;
};

} // namespace quorvel
