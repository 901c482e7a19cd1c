/*
 * Turns the chosen paths into records ready to send, in the order given. Paths starting with
 * "content:" are first handed to the keep callback and become owned copies, while others are
 * checked and used in place. One refusal ends the whole call, so no partial list is returned.
 */
#include "quorvel_messaging/files/outgoing_paths.h"

#include "stelvane_base/user_error.h"

#include <QFileInfo>

namespace quorvel {
namespace {

[[noreturn]] void refuseWith(const OutgoingPaths &how, const QString &words) {
    // A callback that returns instead of throwing falls through to the throw below, so this
    // function never returns.
    if (how.refuse)
        how.refuse(words);
    throw stelvane::UserError(words);
}

} // namespace

QCoro::Task<QList<std::shared_ptr<OutgoingFile>>> outgoingFiles(QStringList paths, OutgoingPaths how) {
    QList<std::shared_ptr<OutgoingFile>> files;
    for (const QString &path : paths.mid(0, how.most)) {
        auto f = std::make_shared<OutgoingFile>();
        if (path.startsWith(QLatin1String("content:"))) {
            if (!how.keep)
                refuseWith(how, how.noKeeping);
            auto keeping = how.keep(path);
            const KeptFile kept = co_await std::move(keeping);
            f->path = kept.path;
            f->name = kept.name;
            f->size = kept.size;
            f->owned = true;
        } else {
            // Cuts at both separators: "C:\a/b.txt" gives "b.txt".
            const QString last = path.section(QLatin1Char('\\'), -1).section(QLatin1Char('/'), -1);
            f->name = SpaceFile::cleanName(last);
            // A name of "..." cleans to "file" and becomes "File", while a path really ending in
            // "file" keeps its spelling.
            if (how.capitalUnusable && f->name == QLatin1String("file") && last != f->name)
                f->name = QStringLiteral("File");
            f->path = path;
            const QFileInfo info(path);
            if (!info.isFile() || !info.isReadable())
                refuseWith(how, QStringLiteral("%1 could not be read").arg(f->name));
            f->size = info.size();
        }
        f->mime = FileKind::mimeOf(f->name);
        files.append(f);
    }
    if (files.isEmpty())
        refuseWith(how, QStringLiteral("there was nothing to send"));
    co_return files;
}

} // namespace quorvel
