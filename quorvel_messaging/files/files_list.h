#pragma once

// The listing of a space, folded from its log: the files by id in the order
// they were first added, every folder that exists, and the roster version in
// effect. Every device that folds the same log gets the same listing.

#include "quorvel_messaging/files/file_op.h"
#include "quorvel_messaging/files/space_file.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

class FilesRoster;

// A roster found in a log and accepted, with the rules it gives.
struct LoggedRoster {
    std::shared_ptr<const FilesRoster> roster;
    std::shared_ptr<const FilesRules> rules;
    qint64 version = 0;
};

// Files by id, kept in the order in which they were first added. The
// records are shared: copying a listing, or folding an add read before,
// copies no file.
class FileMap {
public:
    const SpaceFile *find(const QString &id) const;
    bool contains(const QString &id) const { return _slot.contains(id); }
    qsizetype size() const { return _slot.size(); }
    bool isEmpty() const { return _slot.isEmpty(); }
    // Replaces a file in its place, or puts a new one last.
    void put(const SpaceFile &file);
    void put(std::shared_ptr<const SpaceFile> file);
    // Puts a file whose id is not here yet last.
    void putNew(std::shared_ptr<const SpaceFile> file);
    void remove(const QString &id);
    void reserve(qsizetype n);
    std::vector<SpaceFile> values() const;

    template <class F> void forEach(F &&f) const {
        for (const auto &file : _files)
            if (file)
                f(*file);
    }

private:
    void compact();

    QHash<QString, qsizetype> _slot;
    // In order; a removed file leaves an empty slot until the next compaction.
    std::vector<std::shared_ptr<const SpaceFile>> _files;
};

class FilesList {
public:
    FileMap files;
    QStringList folders; // insertion order, each leading path included
    qint64 rosterVersion = 0;

    using RosterJudge =
        std::function<std::optional<LoggedRoster>(const stelvane::Json &roster, const std::optional<LoggedRoster> &previous)>;
    struct ReadOptions {
        RosterJudge rosters = {};
        std::optional<qint64> rulesVersion = {};
        std::optional<qint64> strictAfter = {};
    };
    static FilesList read(const std::vector<LoggedOp> &entries, std::shared_ptr<const FilesRules> rules,
                          const ReadOptions &options);
    static FilesList read(const std::vector<LoggedOp> &entries, std::shared_ptr<const FilesRules> rules) {
        return read(entries, std::move(rules), ReadOptions{});
    }

    bool hasFolder(const QString &folder) const { return _folderSet.contains(folder); }
    // Strictly under the folder, at any depth, in set order.
    QStringList foldersUnder(const QString &folder) const;
    std::vector<SpaceFile> filesUnder(const QString &folder) const;
    std::vector<SpaceFile> filesIn(const std::optional<QString> &folder) const;
    // Direct children, by last name compared case-insensitively.
    QStringList subfolders(const std::optional<QString> &folder) const;
    qint64 bytes() const;

private:
    friend class FilesFold;
    void addFolderLine(const QString &path);
    void removeFolders(const std::function<bool(const QString &)> &gone);
    QSet<QString> _folderSet;
};

} // namespace quorvel
