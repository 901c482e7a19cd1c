#pragma once

// Files between the person and a task, as file cards: the person's pictures
// and files and what the agent sends back go into the account's own space
// for the Claude chat; a card's file is fetched to this computer or found in
// the local cache.

#include "quorvel_messaging/friends/file_card.h"
#include "quorvel_messaging/standalone/sms_records.h"

#include "stelvane_base/json.h"
#include "stelvane_base/user_error.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace quorvel {

class FilesStore;

class ClaudeFilesError : public stelvane::UserError {
public:
    using stelvane::UserError::UserError;
};

struct ClaudeFilesDeps {
    // The account's own key, or none without an account on this device.
    std::function<QCoro::Task<std::optional<QByteArray>>()> mineKey = {};
    // Copies a file picked on the phone ("content:…") into app storage.
    std::function<QCoro::Task<KeptFile>(QString uri)> keepFile = {};
    std::function<FilesStore *()> store = {};
    // The uploader's name shown with the files; empty without one.
    std::function<QString()> username = {};
};

class ClaudeFiles {
public:
    explicit ClaudeFiles(ClaudeFilesDeps deps);

    // Uploads the first five of the paths and gives their card's JSON.
    QCoro::Task<stelvane::Json> put(QStringList paths);
    // The local path of one file of a card, downloaded when not cached.
    QCoro::Task<QString> fetch(stelvane::Json card, int index);
    std::optional<QString> cached(const stelvane::Json &card, int index) const;

    static std::optional<std::pair<FileCard, SpaceFile>> of(const stelvane::Json &card, int index);
    // The seed of the account's space for the Claude chat's files.
    static QString seedOf(const QByteArray &mineKey);

private:
    ClaudeFilesDeps _d;
};

} // namespace quorvel
