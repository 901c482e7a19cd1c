/*
 * Runs a real files service on a loopback port and gives tests stores that talk to it, plus a
 * window to show a files page in. FilesRelay holds the server, the service, two key pairs, one
 * channel and the stores; member() adds a store that signs with a given key. FilesWindow opens a
 * page on such a store and pumps frames and events by hand, since no event loop runs by itself.
 * Nothing polls, so a store learns of another's changes when a test refreshes it. A FilesRelay
 * should be declared before the windows that use its stores, so that it outlives them.
 */
#pragma once

// Members' files stores on the project's relay on 127.0.0.1, and a themed
// window with a root navigator and toasts in which a files page stands.

#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_screens/files/files_screen.h"
#include "quorvel_relay/files/files.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel::files_screens_testing {

class ScreenStore : public FilesStore {
public:
    using FilesStore::FilesStore;
    QCoro::Task<SpaceFile> uploadForChat(VoiceChannel, std::shared_ptr<OutgoingFile>, QString, std::function<void()>,
                                         int) override {
        // Because this is a coroutine, the exception is kept in the task and surfaces when the
        // task is awaited, not at the call.
        throw FilesError(QStringLiteral("not here"), 0);
        // Never reached, but the co_return keyword is what makes the function a coroutine.
        co_return SpaceFile{};
    }
};

class FilesRelay {
public:
    FilesRelay() {
        EXPECT_TRUE(dir.isValid());
        files = std::make_unique<relay::Files>(relay::FilesConfig{}, dir.filePath(QStringLiteral("relay")), nullptr);
        stelvane::testing::waitFor(files->start());
        files->serveOn(&server);
        // Port 0 lets the system pick a free port, so tests running side by side do not collide.
        // The number is known only after this call.
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        // A random seed gives each FilesRelay a channel of its own. Its owner is ann, so a store
        // signing with her key acts as the owner.
        channel.seed = stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::randomBytes(32));
        channel.name = QStringLiteral("Plans");
        channel.ownerKey = stelvane::crypto::NetCrypto::hex(ann->publicKey());
    }
    // The stores go first, while the service they talk to is still running.
    ~FilesRelay() {
        stores.clear();
        files->stop();
    }
    // hub: another relay's address (none: this one); allowsFiles: the
    // circle's word on adding files (none: yes).
    ScreenStore &member(const QString &who, std::shared_ptr<stelvane::crypto::NetSigner> signer,
                        std::optional<QString> hub = std::nullopt,
                        std::function<bool(const FilesChannel &)> allowsFiles = {}) {
        FilesStoreOps o;
        o.circleAllowsFiles = std::move(allowsFiles);
        // The address is worked out at each call from the server's current port. The captured this
        // stays valid because the stores are destroyed along with this object.
        o.baseNow = [this, hub]() -> std::optional<QUrl> {
            return FilesApi::baseFor(hub.value_or(QStringLiteral("ws://127.0.0.1:%1/hub").arg(server.port())));
        };
        o.signerNow = [signer] { return signer; };
        o.meNow = [signer]() -> std::optional<QString> { return signer->id(); };
        o.dataFolder = dir.filePath(who + QStringLiteral("/desk/space-files"));
        o.cacheFolder = dir.filePath(who + QStringLiteral("/cache/space-files"));
        o.syncFolder = dir.filePath(who + QStringLiteral("/desk/folder-sync"));
        o.myName = [who] { return who; };
        // The callback is dropped and a dummy handle returned, so no timed refresh ever happens.
        // Whatever a test sees change comes from an explicit refresh or from the store's own work.
        o.pollTimer = [](std::function<void()>) { return std::make_shared<int>(0); };
        // Stores are held by pointer so that the returned reference stays valid when a later
        // member() call makes the vector grow.
        stores.push_back(std::make_unique<ScreenStore>(o));
        return *stores.back();
    }
    // Writes a file of exactly the given size and returns its path. The bytes depend on position
    // and on the length of the name: for "one.bin", seven characters long, the first byte is 7 and
    // the second 138.
    QString local(const QString &name, qint64 size) {
        const QString path = dir.filePath(QStringLiteral("local/") + name);
        // QFile::open does not create missing folders, so the parent is made first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray b(size, '\0');
        for (qint64 i = 0; i < size; ++i)
            b[i] = char(i * 131 + name.size());
        f.write(b);
        return path;
    }

    // Declared first and therefore destroyed last, after everything that keeps files in it.
    QTemporaryDir dir;
    stelvane::web::HttpServer server;
    std::unique_ptr<relay::Files> files;
    std::shared_ptr<stelvane::crypto::KeysSigner> ann =
        std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    std::shared_ptr<stelvane::crypto::KeysSigner> bob =
        std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    FilesChannel channel;
    std::vector<std::unique_ptr<ScreenStore>> stores;
};

// A window holding one files page over a root navigator.
struct FilesWindow {
    // preset: a look ("dialup": the bevelled retro chrome); none: the plain one.
    explicit FilesWindow(const QString &theme = QStringLiteral("light"), const QString &preset = {})
        : ui(theme, 1, false, preset) {
        first = new QLabel(QStringLiteral("home"));
        nav = new stelvane::view::Navigator(first);
        toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
        ui.column->setContentsMargins(0, 0, 0, 0);
        ui.window.resize(800, 640);
    }
    // Widgets released with deleteLater are normally deleted by an event loop. This deletes them
    // now, while the window's members still exist.
    ~FilesWindow() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    FilesSpaceScreen *open(const FilesChannel &channel, FilesScreenServices s) {
        auto *page = new FilesSpaceScreen(channel, std::move(s));
        nav->pushOverFirst(page, stelvane::view::Transition::instant());
        ui.window.show();
        settle();
        return page;
    }
    // Sets the width of the window, not of the page, which may be narrower.
    void resize(int width) {
        ui.window.resize(width, 640);
        settle();
    }
    // Runs a fixed number of rounds, because handling one round's events can request another
    // frame. It does not wait for network replies; tests put it inside pumpUntil for that.
    void settle() {
        for (int i = 0; i < 6; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
    QString lastToast() const { return toasts->current() ? toasts->current()->message : QString(); }

    brisomar::testing::Themed ui;
    QLabel *first = nullptr;
    stelvane::view::Navigator *nav = nullptr;
    brisomar::BrisomarToastProvider *toasts = nullptr;
};

} // namespace quorvel::files_screens_testing
