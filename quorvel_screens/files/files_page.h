#pragma once

// What the files page shows, worked out from a space's listing: which
// folders and files a folder or a search lists, what a folder holds in
// words, the count line, the folder left after another device removed the
// one on show, who added a file and where it lies.

#include "quorvel_messaging/files/files_list.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_screens/files/files_sort.h"

#include <functional>
#include <optional>

namespace quorvel::files_page {

// Widths at which the layout changes, in logical pixels.
inline constexpr int narrowBelow = 520;
inline constexpr int columnsFrom = 700;
// Folders nest at most this deep.
inline constexpr int deepest = 8;
inline bool narrowToolbar(int width) { return width < narrowBelow; }
inline bool wideList(int width) { return width >= columnsFrom; }
// The new-folder chip stands in folders less than 8 names deep.
bool offersNewFolder(const std::optional<QString> &current);

struct Listing {
    QStringList folders;
    std::vector<SpaceFile> files;
    bool searching = false;
};
// The folders and files a folder lists, or those a search finds in it and
// under it (the text trimmed and matched without case; files also by their
// uploader's name).
Listing listed(const FilesList &list, const std::optional<QString> &current, const QString &search, FilesSort sort);

// "No files yet", else "3 files · 2.4 MB" over the whole space.
QString countLine(const FilesList &list);
// "Empty", else "<n> files · <m> folders" under the folder at any depth.
QString holds(const FilesList &list, const QString &folder);
// The folder on show, or its nearest ancestor that still exists.
std::optional<QString> standing(const FilesList &list, std::optional<QString> current);

// As standing, but a folder that was moved or renamed (on any device) is
// followed to where it went first: the newest such move in the log.
std::optional<QString> following(const FilesList &list, const std::vector<LoggedOp> &entries,
                                 std::optional<QString> current);
// The path under from carried to to: a/b/x from a/b to a/c is a/c/x.
std::optional<QString> carried(const QString &path, const QString &from, const std::optional<QString> &to);

// Where a folder may move: every folder but its parent, itself and those
// under it; where a file may move: every folder but its own. By the whole
// path without case.
QStringList folderMoveTargets(const FilesList &list, const QString &folder);
QStringList fileMoveTargets(const FilesList &list, const SpaceFile &file);
// The parent of a folder made while moving a file: the folder on show when
// a folder may still go in it, else the top.
std::optional<QString> newFolderParent(const std::optional<QString> &here);
// "At the top of the space." or "In Trips."
QString newFolderHint(const std::optional<QString> &parent);

// What deleting a folder asks: nothing under it asks once; the member's own
// folder offers keeping what it holds or deleting it all; a folder holding
// someone else's file only explains.
struct FolderDeleteAsk {
    bool empty = false;
    bool allMine = false;
    qsizetype files = 0;
    QString title;
    QString keepDetail;     // "It all moves up to …"
    QString everythingTitle; // the second question
};
FolderDeleteAsk folderDeleteAsk(const FilesList &list, const QString &folder,
                                const std::function<bool(const SpaceFile &)> &mayChange, bool ownDrive);

// "You" for the user's own files, else the stored name, else the spaces'
// name of the adder.
QString fileWho(const SpaceFile &file, const std::optional<QString> &me, const std::function<QString(QString)> &nameOf);
// Trips › 2024.
QString folderWhere(const QString &path);

// The quota bar turns to the danger tone above 90 %.
double quotaShare(qint64 used, qint64 quota);
bool quotaDanger(qint64 used, qint64 quota);

// The sentence shown when nothing is listed.
QString nothingSentence(const QString &typed, const std::optional<QString> &current);

// An upload row's status line, by its state.
QString transferStatus(const Transfer &transfer);
// Where the folder bar's fade starts, as a share of its width: its last
// 48 px; none when it is 48 or less wide.
std::optional<double> fadeFrom(double width);

// The bytes of decoded thumbnails a page keeps: three views' worth of
// pixels at the screen's ratio, at least 8 MiB.
qint64 thumbBudget(QSize view, double ratio);

// The question before an unfinished upload is removed: how much of it the
// service holds, who started it ("you" or a name; none: unknown), and what
// removing it does.
QString removePartQuestion(const FilesPart &part, const std::optional<QString> &by);

// "just now", "5 min ago", "an hour ago", "3 hours ago", "a day ago", "4 days ago".
QString ago(qint64 atMs, qint64 nowMs);

} // namespace quorvel::files_page
