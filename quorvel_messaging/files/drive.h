#pragma once

// The account's own files space "My files": its seed and owner key come
// from the account key, so every device of the account finds the same drive
// and can sign for it.

#include "quorvel_messaging/files/files_channel.h"
#include "stelvane_crypto/net_crypto.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class Drive {
public:
    using MineKey = std::function<QCoro::Task<std::optional<QByteArray>>()>;

    // The drive of the signed-in account; none without an account key.
    static QCoro::Task<std::optional<FilesChannel>> mine(MineKey mineKey);
    static FilesChannel channelOf(const QByteArray &accountKey);
    static QString seedOf(const QByteArray &accountKey);
    static stelvane::crypto::NetKeys keysOf(const QString &seed);
    // The drive's signer; none when the channel is no drive. Each channel is
    // judged once per process.
    static std::shared_ptr<stelvane::crypto::NetSigner> signerOf(const FilesChannel &channel);
    static bool isDrive(const FilesChannel &channel) { return signerOf(channel) != nullptr; }
    // Times a channel was judged anew (for tests of the memo).
    static int judged();
};

class PrivateFiles {
public:
    // Replaces the file's content at once and flushes it to the disk.
    static bool writeSync(const QString &path, const QString &text);
};

} // namespace quorvel
