#include "quorvel_screens/files/files_page.h"

#include "stelvane_base/words.h"

#include "quorvel_messaging/files/file_kinds.h"

#include <algorithm>

namespace quorvel::files_page {

bool offersNewFolder(const std::optional<QString> &current) {
    return SpaceFile::folderNames(current).size() < deepest;
}

Listing listed(const FilesList &list, const std::optional<QString> &current, const QString &search, FilesSort sort) {
    Listing out;
    const QString needle = search.trimmed().toLower();
    out.searching = !needle.isEmpty();
    if (!out.searching) {
        out.folders = list.subfolders(current);
        out.files = sort.apply(list.filesIn(current));
        return out;
    }
    for (const QString &path : list.folders) {
        if (current && (path == *current || !SpaceFile::inFolder(path, *current)))
            continue;
        if (SpaceFile::folderName(path).toLower().contains(needle))
            out.folders << path;
    }
    std::sort(out.folders.begin(), out.folders.end(),
              [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
    std::vector<SpaceFile> found;
    list.files.forEach([&](const SpaceFile &f) {
        if (current && !SpaceFile::inFolder(f.folder, *current))
            return;
        if (f.name.toLower().contains(needle) || f.uploader.toLower().contains(needle))
            found.push_back(f);
    });
    out.files = sort.apply(std::move(found));
    return out;
}

QString countLine(const FilesList &list) {
    const qsizetype n = list.files.size();
    if (n == 0)
        return QStringLiteral("No files yet");
    return QStringLiteral("%1 %2 · %3")
        .arg(n)
        .arg(n == 1 ? QStringLiteral("file") : QStringLiteral("files"), file_kinds::fileSize(list.bytes()));
}

QString holds(const FilesList &list, const QString &folder) {
    const qsizetype files = qsizetype(list.filesUnder(folder).size());
    const qsizetype folders = list.foldersUnder(folder).size();
    if (files == 0 && folders == 0)
        return QStringLiteral("Empty");
    QStringList parts;
    if (files > 0)
        parts << QStringLiteral("%1 %2").arg(files).arg(files == 1 ? QStringLiteral("file") : QStringLiteral("files"));
    if (folders > 0)
        parts << QStringLiteral("%1 %2").arg(folders).arg(folders == 1 ? QStringLiteral("folder")
                                                                         : QStringLiteral("folders"));
    return parts.join(QStringLiteral(" · "));
}

std::optional<QString> standing(const FilesList &list, std::optional<QString> current) {
    while (current && !list.hasFolder(*current))
        current = SpaceFile::folderParent(*current);
    return current;
}

std::optional<QString> carried(const QString &path, const QString &from, const std::optional<QString> &to) {
    if (path != from && !SpaceFile::inFolder(path, from))
        return path;
    const QString rest = path == from ? QString() : path.mid(from.size() + 1);
    const QString moved = to.value_or(SpaceFile::folderName(from));
    return rest.isEmpty() ? moved : moved + QLatin1Char('/') + rest;
}

std::optional<QString> following(const FilesList &list, const std::vector<LoggedOp> &entries,
                                 std::optional<QString> current) {
    for (int hops = 0; hops < 16 && current && !list.hasFolder(*current); ++hops) {
        bool moved = false;
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (!it->op || !it->op->is_object() || it->op->value("t", std::string()) != "mvdir")
                continue;
            const auto from = SpaceFile::cleanFolder(it->op->value("d", stelvane::Json()));
            if (!from || (*current != *from && !SpaceFile::inFolder(*current, *from)))
                continue;
            const auto to = SpaceFile::cleanFolder(it->op->value("to", stelvane::Json()));
            const auto next = carried(*current, *from, to);
            moved = next != current;
            current = next;
            break;
        }
        if (!moved)
            break;
    }
    return standing(list, std::move(current));
}

namespace {

void sortByPath(QStringList &paths) {
    std::stable_sort(paths.begin(), paths.end(),
                     [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
}

} // namespace

QStringList folderMoveTargets(const FilesList &list, const QString &folder) {
    const std::optional<QString> parent = SpaceFile::folderParent(folder);
    QStringList out;
    for (const QString &path : list.folders)
        if (path != parent && path != folder && !SpaceFile::inFolder(path, folder))
            out << path;
    sortByPath(out);
    return out;
}

QStringList fileMoveTargets(const FilesList &list, const SpaceFile &file) {
    QStringList out;
    for (const QString &path : list.folders)
        if (path != file.folder)
            out << path;
    sortByPath(out);
    return out;
}

std::optional<QString> newFolderParent(const std::optional<QString> &here) {
    if (here && SpaceFile::folderNames(here).size() < deepest)
        return here;
    return std::nullopt;
}

QString newFolderHint(const std::optional<QString> &parent) {
    if (!parent)
        return QStringLiteral("At the top of the space.");
    return stelvane::words::t(QStringLiteral("In %1.")).arg(SpaceFile::folderName(*parent));
}

FolderDeleteAsk folderDeleteAsk(const FilesList &list, const QString &folder,
                                const std::function<bool(const SpaceFile &)> &mayChange, bool ownDrive) {
    FolderDeleteAsk ask;
    const QString name = SpaceFile::folderName(folder);
    const std::vector<SpaceFile> files = list.filesUnder(folder);
    ask.files = qsizetype(files.size());
    ask.empty = files.empty() && list.foldersUnder(folder).isEmpty();
    if (ask.empty) {
        ask.title = QStringLiteral("Delete the folder %1? It holds nothing.").arg(name);
        return ask;
    }
    ask.allMine = std::all_of(files.begin(), files.end(), [&](const SpaceFile &f) { return mayChange && mayChange(f); });
    ask.title = QStringLiteral("%1 holds %2.").arg(name, holds(list, folder));
    if (!ask.allMine)
        ask.title += QStringLiteral(" Some of the files are someone else's, and only they or someone who manages "
                                    "files can move or delete them.");
    const std::optional<QString> parent = SpaceFile::folderParent(folder);
    ask.keepDetail = QStringLiteral("It all moves up to %1")
                         .arg(parent ? SpaceFile::folderName(*parent) : QStringLiteral("the top of the space"));
    ask.everythingTitle = QStringLiteral("Delete %1 and %2 %3 in it? %4")
                              .arg(name, QString::number(ask.files),
                                   ask.files == 1 ? QStringLiteral("file") : QStringLiteral("files"),
                                   ownDrive ? QStringLiteral("They go from every device of your account.")
                                            : QStringLiteral("They go for everyone in the space."));
    return ask;
}

QString fileWho(const SpaceFile &file, const std::optional<QString> &me, const std::function<QString(QString)> &nameOf) {
    if (me && !me->isEmpty() && file.by == *me)
        return QStringLiteral("You");
    if (!file.uploader.isEmpty())
        return file.uploader;
    return nameOf ? nameOf(file.by) : file.by;
}

QString folderWhere(const QString &path) { return SpaceFile::folderNames(path).join(QStringLiteral(" \u203A ")); }

double quotaShare(qint64 used, qint64 quota) {
    if (quota <= 0)
        return 0;
    return std::clamp(double(used) / double(quota), 0.0, 1.0);
}

bool quotaDanger(qint64 used, qint64 quota) { return quotaShare(used, quota) > 0.9; }

QString nothingSentence(const QString &typed, const std::optional<QString> &current) {
    if (!typed.trimmed().isEmpty())
        return QStringLiteral("Nothing here matches \"%1\".").arg(typed);
    if (!current)
        return QStringLiteral("No files at the top of the space. Add files while it is shown and they go here.");
    return QStringLiteral("This folder is empty. Add files or folders while it is open and they go in it.");
}

QString transferStatus(const Transfer &t) {
    switch (t.state) {
    case TransferState::queued:
        return QStringLiteral("Waiting its turn");
    case TransferState::running:
        if (t.note)
            return *t.note;
        return QStringLiteral("%1 of %2").arg(file_kinds::fileSize(t.bytesDone), file_kinds::fileSize(t.size));
    case TransferState::waiting:
        return t.error.value_or(QStringLiteral("Waiting for the connection"));
    case TransferState::failed:
        return t.error.value_or(QStringLiteral("Couldn't add it"));
    case TransferState::done:
        return QStringLiteral("Added");
    }
    return {};
}

std::optional<double> fadeFrom(double width) {
    if (!(width > 48))
        return std::nullopt;
    return 1 - 48 / width;
}

qint64 thumbBudget(QSize view, double ratio) {
    const double r = ratio > 0 ? ratio : 1;
    const double pixels = double(std::max(0, view.width())) * std::max(0, view.height()) * r * r;
    return std::max<qint64>(8 * 1024 * 1024, qint64(3 * 4 * pixels));
}

QString removePartQuestion(const FilesPart &part, const std::optional<QString> &by) {
    const QString size = file_kinds::fileSize(part.size);
    QString title = QStringLiteral("Unfinished upload · %1 of %2").arg(file_kinds::fileSize(part.have), size);
    if (by)
        title += QStringLiteral(", started by ") + *by;
    return title + QStringLiteral("\nIt can't go on from here. Removing it frees its %1; add the file again to send it.").arg(size);
}

QString ago(qint64 atMs, qint64 nowMs) {
    const qint64 minutes = (nowMs - atMs) / 60000;
    if (minutes < 1)
        return QStringLiteral("just now");
    if (minutes < 60)
        return QStringLiteral("%1 min ago").arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours == 1)
        return QStringLiteral("an hour ago");
    if (hours < 24)
        return QStringLiteral("%1 hours ago").arg(hours);
    const qint64 days = hours / 24;
    if (days == 1)
        return QStringLiteral("a day ago");
    return QStringLiteral("%1 days ago").arg(days);
}

} // namespace quorvel::files_page
