/*
 * Moves files between this device and a space derived from the account's key for the Claude chat,
 * with a card's JSON as the handle that callers hold. Uploading turns the key into a seed and the
 * seed into a channel, and the seed travels inside the card, so a later download works out the
 * same channel from the card without asking for the key. The store is asked for at each use and
 * may be null.
 */
#include "quorvel_messaging/assistant/claude_files.h"

#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/files/outgoing_file.h"
#include "quorvel_messaging/files/outgoing_paths.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_messaging/spaces/space_files.h"

#include <QFileInfo>

#include <memory>

namespace quorvel {

using stelvane::Json;

ClaudeFiles::ClaudeFiles(ClaudeFilesDeps deps) : _d(std::move(deps)) {}

QString ClaudeFiles::seedOf(const QByteArray &mineKey) {
    // Only the account's own devices open these cards: one space for the chat.
    return FileCard::seedOf(mineKey, QStringLiteral("claude"));
}

std::optional<std::pair<FileCard, SpaceFile>> ClaudeFiles::of(const Json &card, int index) {
    auto read = FileCard::fromJson(card);
    // With two files in the card, index 2 or -1 gives none, as does JSON that isn't a card.
    if (!read || index < 0 || index >= read->files.size())
        return std::nullopt;
    SpaceFile file = read->files[index];
    return std::make_pair(std::move(*read), std::move(file));
}

QCoro::Task<Json> ClaudeFiles::put(QStringList paths) {
    std::optional<QByteArray> key;
    if (_d.mineKey) {
        auto asking = _d.mineKey();
        key = co_await std::move(asking);
    }
    // Tested before any path is read, because the seed and so the channel come from the key.
    if (!key || key->isEmpty())
        throw ClaudeFilesError(QStringLiteral("pictures and files to Claude need a Stelvane account on this device"));
    FilesStore *store = _d.store ? _d.store() : nullptr;
    if (!store)
        throw ClaudeFilesError(QStringLiteral("the files store isn't running"));
    const QString seed = seedOf(*key);
    const VoiceChannel space = FileCard::channelOf(seed);

    OutgoingPaths how;
    how.most = FileCard::kMostFiles;
    how.keep = _d.keepFile;
    how.noKeeping = QStringLiteral("files from the phone can't be kept here");
    // Refused paths throw the same error type as the other failures here.
    how.refuse = [](const QString &words) { throw ClaudeFilesError(words); };
    auto reading = outgoingFiles(std::move(paths), std::move(how));
    const QList<std::shared_ptr<OutgoingFile>> files = co_await std::move(reading);

    FileCard card;
    card.seed = seed;
    const int budget = FileCard::thumbMost(int(files.size()));
    const QString uploader = _d.username ? _d.username() : QString();
    for (const auto &f : files) {
        // Asked for again before each upload, because the store may go away during the previous
        // co_await and a kept pointer would dangle.
        store = _d.store ? _d.store() : nullptr;
        if (!store)
            throw ClaudeFilesError(QStringLiteral("the files store isn't running"));
        auto uploading = store->uploadForChat(space, f, uploader, nullptr, budget);
        // One upload at a time keeps the card's files in the order of the list.
        card.files.append(co_await std::move(uploading));
    }
    co_return card.toJson();
}

QCoro::Task<QString> ClaudeFiles::fetch(Json card, int index) {
    const auto found = of(card, index);
    if (!found)
        throw ClaudeFilesError(QStringLiteral("there is no such file"));
    FilesStore *store = _d.store ? _d.store() : nullptr;
    if (!store)
        throw ClaudeFilesError(QStringLiteral("the files store isn't running"));
    auto fetching = store->fetch(filesChannelOf(FileCard::channelOf(found->first.seed)), found->second);
    co_return co_await std::move(fetching);
}

std::optional<QString> ClaudeFiles::cached(const Json &card, int index) const {
    const auto found = of(card, index);
    FilesStore *store = _d.store ? _d.store() : nullptr;
    if (!found || !store)
        return std::nullopt;
    // A bad card, a missing store and a failed read all look like "not cached".
    try {
        return store->cached(found->second);
    } catch (const std::exception &) {
        return std::nullopt; // a cache that can't be read holds nothing
    }
}

} // namespace quorvel
