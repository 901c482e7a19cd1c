/*
 * Sends files to one friend: looks the friend up, derives the seed of the space, uploads the files
 * one after another and sends a text with the card. The text comes last, since the card lists the
 * uploaded files and a failed upload must not leave a card behind. Refusals are thrown as
 * FriendFilesRefused.
 */
#include "quorvel_messaging/friends/friend_files.h"

#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/files/outgoing_paths.h"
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
    // The lookup takes the lower-case name without the @, while sendText() below gets the handle
    // as it was given.
    const auto buddy = port.friendNamed(name);
    if (buddy && buddy->beyond)
        throw FriendFilesRefused(buddy->shown +
                                 QStringLiteral(" is on another relay. Pictures and files can only be sent to "
                                                "friends on yours for now"));
    auto keying = port.mineKey();
    const std::optional<QByteArray> key = co_await std::move(keying);
    if (!key || key->isEmpty())
        throw FriendFilesRefused(QStringLiteral("pictures and files to a friend need a Stelvane account on this device"));
    // One space per friend: what one friend's card opens holds nothing sent
    // to anyone else.
    QString whose = name;
    // The seed hangs on this value, so the name and the id of one person lead to two different
    // spaces.
    if (buddy)
        whose = buddy->id;
    const QString seed = FileCard::seedOf(*key, whose);
    const VoiceChannel space = FileCard::channelOf(seed);

    OutgoingPaths how;
    how.most = FileCard::kMostFiles;
    // The callback holds a reference to port, which therefore has to outlive the awaited reading
    // below.
    how.keep = [&port](QString uri) { return port.keepFile(std::move(uri)); };
    how.refuse = [](const QString &words) { throw FriendFilesRefused(words); };
    how.capitalUnusable = true;
    auto reading = outgoingFiles(std::move(paths), std::move(how));
    const QList<std::shared_ptr<OutgoingFile>> files = co_await std::move(reading);

    FileCard card;
    card.seed = seed;
    // The budget follows the files that were really read: with five of them, each gets 3686.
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
