#pragma once

// The files store on the spaces service: spaces seen as the files layer
// knows them, their rosters as it asks them, and the store's ties to the
// service's route, signer, rooms and calls.

#include "quorvel_messaging/files/files_roster.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_messaging/spaces/roster.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace quorvel {

class AppSeen;
class CircleKeys;
class Voice;

FilesChannel filesChannelOf(const VoiceChannel &space);
std::shared_ptr<const FilesRoster> filesRosterOf(Roster roster);

class SpacesFilesStore : public FilesStore {
    Q_OBJECT
public:
    using FilesStore::FilesStore;
    QCoro::Task<SpaceFile> uploadForChat(VoiceChannel space, std::shared_ptr<OutgoingFile> file, QString uploader,
                                         std::function<void()> changed, int thumbBudget) override;
};

struct SpacesFilesSetup {
    QPointer<Voice> voice;
    // The desktop data folder and the cache folder; "space-files" in each.
    QString deskFolder;
    QString cacheFolder;
    QPointer<AppSeen> seen;
    std::function<void(const QString &event, const stelvane::Json &props)> usage = {};
    std::function<QCoro::Task<std::optional<QByteArray>>(QString path)> videoFrame = {};
    std::function<QCoro::Task<void>()> stopSyncs = {};
    QString syncFolder;
    // The circles' key store, once there is one; none: circle spaces seal
    // with their own keys alone.
    std::function<CircleKeys *()> circleKeys = {};
};

FilesStoreOps spacesFilesOps(SpacesFilesSetup setup);

// The account's wipe step: the files store's wipe, after the step before it.
QCoro::Task<void> wipeFilesThen(QPointer<FilesStore> store, std::function<QCoro::Task<void>()> before);

} // namespace quorvel
