#include "quorvel_messaging/friends/friend_files.h"

#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/friends/file_card.h"
#include "quorvel_messaging/friends/voice_channel.h"

#include <QFileInfo>

#include <memory>

namespace quorvel::friend_files {

QCoro::Task<void> sendFilesToFriend(FriendFilesPort &port, QString handle, QStringList paths) {
    port.usage(QStringLiteral("file_shared"), stelvane::Json{{"chat", "friend"}, {"count", paths.size()}});
    QString name = handle;
    if (name.startsWith(QLatin1Char('@')))
        name.remove(0, 1);
    name = name.toLower();
    const auto buddy = port.friendNamed(name);
    if (buddy && buddy->beyond)
        throw FriendFilesRefused(buddy->shown +
                                 QStringLiteral(" is on another relay. Pictures and files can only be sent to "
                                                "friends on yours for now"));
    auto keying = port.mineKey();
    const std::optional<QByteArray> key = co_await std::move(keying);
    if (!key || key->isEmpty())
        throw FriendFilesRefused(QStringLiteral("pictures and files to a friend need an Stelvane account on this device"));
    // One space per friend: what one friend's card opens holds nothing sent
    // to anyone else.
    QString whose = name;
    if (buddy)
        whose = buddy->id;
    const QString seed = FileCard::seedOf(*key, whose);
    const VoiceChannel space = FileCard::channelOf(seed);

    QList<std::shared_ptr<OutgoingFile>> files;
    for (const QString &path : paths.mid(0, FileCard::kMostFiles)) {
        auto f = std::make_shared<OutgoingFile>();
        if (path.startsWith(QLatin1String("content:"))) {
            auto keeping = port.keepFile(path);
            const KeptFile kept = co_await std::move(keeping);
            f->path = kept.path;
            f->name = kept.name;
            f->size = kept.size;
            f->owned = true;
        } else {
            QString last = path.section(QLatin1Char('\\'), -1).section(QLatin1Char('/'), -1);
            // The cleaning gives "file" for a name with nothing usable in it.
            const QString cleaned = SpaceFile::cleanName(last);
            f->name = cleaned;
            if (cleaned == QLatin1String("file") && last != cleaned)
                f->name = QStringLiteral("File");
            f->path = path;
            const QFileInfo info(path);
            if (!info.isFile() || !info.isReadable())
                throw FriendFilesRefused(QStringLiteral("%1 could not be read").arg(f->name));
            f->size = info.size();
        }
        f->mime = FileKind::mimeOf(f->name);
        files.append(f);
    }
    if (files.isEmpty())
        throw FriendFilesRefused(QStringLiteral("there was nothing to send"));

    FileCard card;
    card.seed = seed;
    const int budget = FileCard::thumbMost(int(files.size()));
    for (const auto &f : files) {
        auto uploading = port.store().uploadForChat(space, f, port.username(), nullptr, budget);
        card.files.append(co_await std::move(uploading));
    }
    auto sending = port.sendText(handle, card.words());
    if (co_await std::move(sending))
        co_return;
    throw FriendFilesRefused(
        port.lastRefusal().value_or(QStringLiteral("no connection. A friend by username is reached over the internet, through the relay")));
}

} // namespace quorvel::friend_files
