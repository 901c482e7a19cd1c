/*
 * Turns a space's file listing and a few page values into what the files page shows: lists,
 * sentences, shares of a width and sizes in bytes. The functions keep no state and work from their
 * arguments, so a page can call them again on each rebuild. An empty optional folder stands for
 * the top of the space. following() settles which folder is on show, listed() then fills it, and
 * the other functions word the lines and questions around it.
 */
#include "quorvel_screens/files/files_page.h"

#include "stelvane_base/words.h"

#include "quorvel_messaging/files/file_kinds.h"

#include <algorithm>

namespace quorvel::files_page {

namespace words = stelvane::words;

// Counts the names in the open folder's path: at 7 names a new folder would be the 8th and is
// offered, at 8 it is not.
bool offersNewFolder(const std::optional<QString> &current) {
    return SpaceFile::folderNames(current).size() < deepest;
}

// Blanks alone count as no search. Without a search the folder's own subfolders and files are
// listed, the folders in the order subfolders() gives; with one, the whole listing is walked and
// narrowed to the open folder, or left whole at the top.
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
        // The open folder could match by its own name, so it is left out of what is found in it.
        if (current && (path == *current || !SpaceFile::inFolder(path, *current)))
            continue;
        // The last name alone is matched: searching trips finds Trips but not Trips/2024, whose
        // own name lacks it.
        if (SpaceFile::folderName(path).toLower().contains(needle))
            out.folders << path;
    }
    // Sorting by the whole path puts a folder before those under it, trips before trips/2024.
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
        return words::t(QStringLiteral("No files yet"));
    // One and many are separate whole texts, so a translation can word each in its own way.
    return words::t(n == 1 ? QStringLiteral("{n} file") : QStringLiteral("{n} files"), {{QStringLiteral("n"), QString::number(n)}}) +
           QStringLiteral(" · ") + file_kinds::fileSize(list.bytes());
}

QString holds(const FilesList &list, const QString &folder) {
    const qsizetype files = qsizetype(list.filesUnder(folder).size());
    const qsizetype folders = list.foldersUnder(folder).size();
    // Past this point at least one count is above zero, and a zero count is left out: no files and
    // 2 folders give "2 folders".
    if (files == 0 && folders == 0)
        return words::t(QStringLiteral("Empty"));
    QStringList parts;
    if (files > 0)
        parts << words::t(files == 1 ? QStringLiteral("{n} file") : QStringLiteral("{n} files"),
                          {{QStringLiteral("n"), QString::number(files)}});
    if (folders > 0)
        parts << words::t(folders == 1 ? QStringLiteral("{n} folder") : QStringLiteral("{n} folders"),
                          {{QStringLiteral("n"), QString::number(folders)}});
    return parts.join(QStringLiteral(" · "));
}

std::optional<QString> standing(const FilesList &list, std::optional<QString> current) {
    // With a/b/c on show and a alone left, this goes from a/b/c to a/b to a and stops. If a is
    // gone too, current becomes empty, the top, which ends the loop.
    while (current && !list.hasFolder(*current))
        current = SpaceFile::folderParent(*current);
    return current;
}

std::optional<QString> carried(const QString &path, const QString &from, const std::optional<QString> &to) {
    // A path that is neither from nor under it comes back unchanged.
    if (path != from && !SpaceFile::inFolder(path, from))
        return path;
    // The 1 skips the slash: a/b/x from a/b leaves x. Without a target the folder lands at the top
    // under its own name, so a/b/x becomes b/x.
    const QString rest = path == from ? QString() : path.mid(from.size() + 1);
    const QString moved = to.value_or(SpaceFile::folderName(from));
    return rest.isEmpty() ? moved : moved + QLatin1Char('/') + rest;
}

std::optional<QString> following(const FilesList &list, const std::vector<LoggedOp> &entries,
                                 std::optional<QString> current) {
    // One hop follows one move: with a renamed to b and b to c, a goes to b, then to c, and the
    // loop ends once the folder exists. The cap of 16 ends moves that lead in a circle, such as a
    // to b and b to a, when the folder itself is gone.
    for (int hops = 0; hops < 16 && current && !list.hasFolder(*current); ++hops) {
        bool moved = false;
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (!it->op || !it->op->is_object() || it->op->value("t", std::string()) != "mvdir")
                continue;
            const auto from = SpaceFile::cleanFolder(it->op->value("d", stelvane::Json()));
            // A move counts if it took this folder or one above it. The first such entry from the
            // log's end decides the hop; older ones are not looked at until the next.
            if (!from || (*current != *from && !SpaceFile::inFolder(*current, *from)))
                continue;
            const auto to = SpaceFile::cleanFolder(it->op->value("to", stelvane::Json()));
            const auto next = carried(*current, *from, to);
            // A move onto the same path changes nothing, and another hop would find the same entry
            // again, so the hops end.
            moved = next != current;
            current = next;
            break;
        }
        if (!moved)
            break;
    }
    // What no move explains, such as a folder deleted outright, falls back to the nearest folder
    // above it that is left.
    return standing(list, std::move(current));
}

namespace {

void sortByPath(QStringList &paths) {
    // Stable, so paths that differ in case alone keep the listing's order.
    std::stable_sort(paths.begin(), paths.end(),
                     [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
}

} // namespace

QStringList folderMoveTargets(const FilesList &list, const QString &folder) {
    // A folder at the top has no parent. A path never equals an empty optional, so for such a
    // folder the first test leaves nothing out.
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
        return words::t(QStringLiteral("At the top of the space."));
    return words::t(QStringLiteral("In {folder}."), {{QStringLiteral("folder"), SpaceFile::folderName(*parent)}});
}

FolderDeleteAsk folderDeleteAsk(const FilesList &list, const QString &folder,
                                const std::function<bool(const SpaceFile &)> &mayChange, bool ownDrive) {
    FolderDeleteAsk ask;
    const QString name = SpaceFile::folderName(folder);
    const std::vector<SpaceFile> files = list.filesUnder(folder);
    ask.files = qsizetype(files.size());
    ask.empty = files.empty() && list.foldersUnder(folder).isEmpty();
    // An empty folder needs one question. allMine, keepDetail and everythingTitle keep their
    // defaults then, so a caller looks at empty first.
    if (ask.empty) {
        ask.title = words::t(QStringLiteral("Delete the folder {name}? It holds nothing."), {{QStringLiteral("name"), name}});
        return ask;
    }
    // Without mayChange a folder with files does not count as the user's. A folder holding just
    // subfolders has no files to test, and all_of over none gives true.
    ask.allMine = std::all_of(files.begin(), files.end(), [&](const SpaceFile &f) { return mayChange && mayChange(f); });
    ask.title = words::t(QStringLiteral("{name} holds {holds}."),
                         {{QStringLiteral("holds"), holds(list, folder)}, {QStringLiteral("name"), name}});
    if (!ask.allMine)
        ask.title += QLatin1Char(' ') + words::t(QStringLiteral("Some of the files are someone else's, and only they or "
                                                                "someone who manages files can move or delete them."));
    const std::optional<QString> parent = SpaceFile::folderParent(folder);
    ask.keepDetail = words::t(QStringLiteral("It all moves up to {folder}"),
                              {{QStringLiteral("folder"), parent ? SpaceFile::folderName(*parent)
                                                                 : words::t(QStringLiteral("the top of the space"))}});
    ask.everythingTitle =
        words::t(ask.files == 1 ? QStringLiteral("Delete {name} and {n} file in it? {gone}")
                                : QStringLiteral("Delete {name} and {n} files in it? {gone}"),
                 {{QStringLiteral("n"), QString::number(ask.files)},
                  {QStringLiteral("gone"), words::t(ownDrive ? QStringLiteral("They go from every device of your account.")
                                                             : QStringLiteral("They go for everyone in the space."))},
                  {QStringLiteral("name"), name}});
    return ask;
}

QString fileWho(const SpaceFile &file, const std::optional<QString> &me, const std::function<QString(QString)> &nameOf) {
    // Without the test for an empty id, a file whose by is empty would read as the user's own.
    if (me && !me->isEmpty() && file.by == *me)
        return words::t(QStringLiteral("You"));
    if (!file.uploader.isEmpty())
        return file.uploader;
    return nameOf ? nameOf(file.by) : file.by;
}

QString folderWhere(const QString &path) { return SpaceFile::folderNames(path).join(QStringLiteral(" \u203A ")); }

double quotaShare(qint64 used, qint64 quota) {
    // A quota of zero or less gives 0 and no division. More used than allowed is capped: 12 of 10
    // gives 1.
    if (quota <= 0)
        return 0;
    return std::clamp(double(used) / double(quota), 0.0, 1.0);
}

// Strictly above: 90 of 100 is not yet danger, 91 is.
bool quotaDanger(qint64 used, qint64 quota) { return quotaShare(used, quota) > 0.9; }

QString nothingSentence(const QString &typed, const std::optional<QString> &current) {
    // Blanks count as no search, as in listed(), though the sentence quotes the text as typed.
    if (!typed.trimmed().isEmpty())
        return words::t(QStringLiteral("Nothing here matches \"{typed}\"."), {{QStringLiteral("typed"), typed}});
    if (!current)
        return words::t(QStringLiteral("No files at the top of the space. Add files while it is shown and they go here."));
    return words::t(QStringLiteral("This folder is empty. Add files or folders while it is open and they go in it."));
}

QString transferStatus(const Transfer &t) {
    // A note replaces the byte count while running, and an error replaces the stock sentence while
    // waiting or failed. The last return covers a value outside the five states.
    switch (t.state) {
    case TransferState::queued:
        return words::t(QStringLiteral("Waiting its turn"));
    case TransferState::running:
        if (t.note)
            return *t.note;
        return words::t(QStringLiteral("{done} of {size}"), {{QStringLiteral("done"), file_kinds::fileSize(t.bytesDone)},
                                                              {QStringLiteral("size"), file_kinds::fileSize(t.size)}});
    case TransferState::waiting:
        return t.error ? *t.error : words::t(QStringLiteral("Waiting for the connection"));
    case TransferState::failed:
        return t.error ? *t.error : words::t(QStringLiteral("Couldn't add it"));
    case TransferState::done:
        return words::t(QStringLiteral("Added"));
    }
    return {};
}

std::optional<double> fadeFrom(double width) {
    // Written as a negation so that a width that is not a number gives none as well. A bar 480
    // wide starts its fade at 0.9, which is 432 px in.
    if (!(width > 48))
        return std::nullopt;
    return 1 - 48 / width;
}

qint64 thumbBudget(QSize view, double ratio) {
    // The ratio counts once for each side, and a pixel takes 4 bytes: 1000 by 700 at ratio 2 is
    // 2,800,000 pixels and 33,600,000 bytes. 800 by 600 at ratio 1 comes to 5,760,000 and gets the
    // floor instead, as does a size not yet set, whose sides of -1 count as 0.
    const double r = ratio > 0 ? ratio : 1;
    const double pixels = double(std::max(0, view.width())) * std::max(0, view.height()) * r * r;
    return std::max<qint64>(8 * 1024 * 1024, qint64(3 * 4 * pixels));
}

QString removePartQuestion(const FilesPart &part, const std::optional<QString> &by) {
    const QString size = file_kinds::fileSize(part.size);
    QString title = words::t(QStringLiteral("Unfinished upload · {held} of {total}"),
                             {{QStringLiteral("held"), file_kinds::fileSize(part.have)}, {QStringLiteral("total"), size}});
    // The store names the user "you".
    if (by)
        title += words::t(QStringLiteral(", started by {name}"),
                          {{QStringLiteral("name"), *by == QLatin1String("you") ? words::t(QStringLiteral("you")) : *by}});
    return title + QLatin1Char('\n') +
           words::t(QStringLiteral("It can't go on from here. Removing it frees its {size}; add the file again to send it."),
                    {{QStringLiteral("size"), size}});
}

QString ago(qint64 atMs, qint64 nowMs) {
    // The divisions drop the rest: 119 minutes is still "an hour ago" and 47 hours "a day ago". A
    // time ahead of the clock gives a negative count and reads "just now".
    const qint64 minutes = (nowMs - atMs) / 60000;
    if (minutes < 1)
        return words::t(QStringLiteral("just now"));
    if (minutes < 60)
        return words::t(QStringLiteral("{minutes} min ago"), {{QStringLiteral("minutes"), QString::number(minutes)}});
    const qint64 hours = minutes / 60;
    if (hours == 1)
        return words::t(QStringLiteral("an hour ago"));
    if (hours < 24)
        return words::t(QStringLiteral("{hours} hours ago"), {{QStringLiteral("hours"), QString::number(hours)}});
    const qint64 days = hours / 24;
    if (days == 1)
        return words::t(QStringLiteral("a day ago"));
    return words::t(QStringLiteral("{days} days ago"), {{QStringLiteral("days"), QString::number(days)}});
}

} // namespace quorvel::files_page
