/*
 * Takes the place of a FilesStore without any network: an upload either answers with a SpaceFile
 * made up from the outgoing file or throws FilesError when the file's name is in refuse. Tests set
 * refuse and refusal beforehand, and read budgets and cancelled afterwards.
 */
#pragma once

// A chat files store for tests: stores every file at once, except those it
// is told to refuse.

#include "quorvel_messaging/files/files_error.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/friends/voice_channel.h"

#include <QStringList>

#include <vector>

namespace quorvel::spaces_testing {

class FakeChatFiles : public FilesStore {
public:
    QStringList refuse;
    QString refusal = QStringLiteral("The space's files are full.");
    std::vector<int> budgets;
    int cancelled = 0;

    QCoro::Task<SpaceFile> uploadForChat(VoiceChannel, std::shared_ptr<OutgoingFile> file, QString uploader,
                                         std::function<void()> changed, int thumbBudget) override {
        // Noted ahead of the refusal, so a refused upload leaves its budget and its transfer
        // behind too.
        budgets.push_back(thumbBudget);
        file->transfer = std::make_shared<Transfer>();
        if (refuse.contains(file->name))
            throw FilesError(refusal);
        // Set before changed() runs, so the callback already sees the full progress.
        file->progress = 1;
        changed();
        SpaceFile f;
        f.id = QString(32, QLatin1Char('a'));
        f.name = file->name;
        f.size = file->size;
        f.mime = file->mime;
        f.key = QByteArray(32, 'k');
        f.noncePrefix = QByteArray(8, 'n');
        f.uploader = uploader;
        co_return f;
    }
    void cancel(const std::shared_ptr<Transfer> &) override { ++cancelled; }
};

} // namespace quorvel::spaces_testing
