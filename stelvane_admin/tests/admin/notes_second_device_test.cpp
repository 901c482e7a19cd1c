// The started console's note to self and another device of its account on
// the project's relay on loopback: what one writes reaches the other, and
// what both write at once merges the same way on both. The username watch
// is shared with that device too.

#include "stelvane_admin/admin_main.h"
#include "stelvane_admin/client_core.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/chat_helpers/notes_doc.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/name_watch.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/own_room.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/standalone/phone_net.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/tests/common/loopback_relay.h"
#include "quorvel_messaging/tests/net_switch/memory_prefs.h"
#include "stelvane_base/testing/env_scope.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/account_crypto.h"
#include "stelvane_notes/src/sync/note_history.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using stelvane::testing::EnvScope;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

bool noteDeviceUntil(const std::function<bool()> &done) { return pumpUntil(done, 20000); }

// The account's other device: its own settings and device id, the
// console's account and own-devices key.
struct OtherNoteDevice {
    quorvel::Sms phone{std::make_shared<quorvel::MemoryPrefs>()};
    quorvel::AppState state{phone};
    quorvel::Net net;

    void start(const QString &url, std::shared_ptr<stelvane::crypto::NetSigner> signer, QByteArray ownKey) {
        phone.setStandalone(true);
        state.set(QStringLiteral("net_hub"), url);
        quorvel::NetSetup s;
        s.signer = std::move(signer);
        s.ownKey = std::move(ownKey);
        s.peers = []() -> QCoro::Task<std::vector<quorvel::Peer>> { co_return std::vector<quorvel::Peer>{}; };
        s.hubMaker = [this](const QString &address, std::shared_ptr<stelvane::crypto::NetSigner> sig, QObject *parent) {
            auto *c = new quorvel::HubCarrier(std::move(sig), address, *net.wayOut(), parent);
            c->deviceId = [this] { return net.deviceId(); };
            return static_cast<quorvel::Carrier *>(c);
        };
        waitFor(net.start(&state, std::move(s)));
        waitFor(net.want(QStringLiteral("notes test"), true));
    }
    bool inRoom() const { return net.ownRoom() && net.ownRoom()->in(); }
};

// One console start on the folder: its core, started, handed to run, and
// every write on disk before it ends.
void aNoteConsole(const QString &hub, const std::function<void(ClientCore &)> &run) {
    quorvel::Net::setHomeHub(hub);
    ClientCore core;
    QWidget window;
    waitFor(adminMain(&window, {}, core));
    EXPECT_TRUE(pumpUntil([&] { return core.net->started(); }));
    run(core);
    waitFor(std::dynamic_pointer_cast<quorvel::StandaloneCalls>(core.phone->calls())->writesFinished());
    waitFor(core.net->shutdown());
    quorvel::Net::setHomeHub(QString());
    core.scheduled->unlink();
}

TEST(AdminMain, TheNoteWrittenOnAnotherDeviceOfTheAccountMergesIntoTheConsolesNote) {
    quorvel::relay_testing::LoopbackRelay relay;
    ASSERT_TRUE(relay.start());
    QTemporaryDir dir;
    EnvScope env("STELVANE_ADMIN_DIR", dir.filePath("admin").toUtf8());
    // The account's recovery words, kept as signing up keeps them: the own
    // devices' key comes from them at the next start.
    const QStringList words = stelvane::crypto::AccountCrypto::newWords();
    aNoteConsole(QStringLiteral("ws://127.0.0.1:9/hub"), [&](ClientCore &core) {
        waitFor(core.phone->secretKeep(QStringLiteral("account_words"), words.join(u' ')));
    });
    aNoteConsole(relay.url, [&](ClientCore &core) {
        quorvel::Net &net = *core.net;
        ASSERT_TRUE(core.notes && core.notes->hearing());
        const std::optional<QByteArray> ownKey = waitFor(core.me->mineKey());
        ASSERT_TRUE(ownKey);
        EXPECT_EQ(*ownKey, quorvel::Me::mineKeyOf(words));

        // The other device holds the same account and words.
        const quorvel::NetIdentity id = waitFor(core.phone->netIdentity());
        OtherNoteDevice other;
        other.start(relay.url, std::make_shared<quorvel::PhoneSigner>(*core.phone, id.id, id.key), *ownKey);
        quorvel::NotesDoc two(quorvel::AppNotesPort(&other.state, &other.phone, &other.net));
        two.hearOnNet();
        // The console has no friends to reach; its relay link runs while asked.
        waitFor(net.want(QStringLiteral("notes test"), true));
        ASSERT_TRUE(noteDeviceUntil([&] {
            return net.ownRoom() && net.ownRoom()->in() && other.inRoom() && net.ownRoom()->siblings() &&
                   other.net.ownRoom()->siblings();
        }));
        ASSERT_NE(net.deviceId(), other.net.deviceId());

        // Written on the other device: the console's note takes it.
        two.edited(QStringLiteral("shopping\n- milk"));
        two.flush();
        ASSERT_TRUE(noteDeviceUntil([&] { return core.notes->text() == two.text(); }))
            << core.notes->text().toStdString();

        // Written on both before either hears the other.
        core.notes->edited(QStringLiteral("Shopping\n- milk"));
        two.edited(QStringLiteral("shopping\n- milk\n- eggs"));
        core.notes->flush();
        two.flush();
        const QString merged = QStringLiteral("Shopping\n- milk\n- eggs");
        ASSERT_TRUE(noteDeviceUntil([&] { return core.notes->text() == merged && two.text() == merged; }))
            << core.notes->text().toStdString() << " | " << two.text().toStdString();
        EXPECT_EQ(core.notes->history().headId(), two.history().headId());
        waitFor(other.net.shutdown());
    });
    // The merge was kept: the next start reads it.
    aNoteConsole(QStringLiteral("ws://127.0.0.1:9/hub"), [](ClientCore &core) {
        EXPECT_EQ(core.notes->text(), QStringLiteral("Shopping\n- milk\n- eggs"));
    });
    relay.stop();
}

// Once the console has heard another device of its account, the two share
// the username watch: each asks a friend every second day, on other days.
TEST(AdminMain, TheUsernameWatchIsSharedWithTheAccountsOtherDevice) {
    quorvel::relay_testing::LoopbackRelay relay;
    ASSERT_TRUE(relay.start());
    QTemporaryDir dir;
    EnvScope env("STELVANE_ADMIN_DIR", dir.filePath("admin").toUtf8());
    const QStringList words = stelvane::crypto::AccountCrypto::newWords();
    aNoteConsole(QStringLiteral("ws://127.0.0.1:9/hub"), [&](ClientCore &core) {
        waitFor(core.phone->secretKeep(QStringLiteral("account_words"), words.join(u' ')));
    });
    aNoteConsole(relay.url, [&](ClientCore &core) {
        quorvel::Net &net = *core.net;
        ASSERT_TRUE(core.names);
        const QString friendId(32, u'a');
        const qint64 day = quorvel::NameWatch::dayMs;
        const qint64 start = 1'700'000'000'000;
        // Alone, the console asks every day.
        const qint64 first = core.names->turnAfter(friendId, start);
        EXPECT_EQ(core.names->turnAfter(friendId, first), first + day);

        const std::optional<QByteArray> ownKey = waitFor(core.me->mineKey());
        ASSERT_TRUE(ownKey);
        const quorvel::NetIdentity id = waitFor(core.phone->netIdentity());
        OtherNoteDevice other;
        other.start(relay.url, std::make_shared<quorvel::PhoneSigner>(*core.phone, id.id, id.key), *ownKey);
        waitFor(net.want(QStringLiteral("notes test"), true));
        ASSERT_TRUE(noteDeviceUntil([&] {
            return net.ownRoom() && net.ownRoom()->in() && other.inRoom() && net.ownRoom()->siblings();
        }));
        const qint64 shared = core.names->turnAfter(friendId, start);
        EXPECT_EQ(core.names->turnAfter(friendId, shared), shared + 2 * day)
            << "with a second device of the account the console still asks every day";
        waitFor(other.net.shutdown());
    });
    relay.stop();
}

} // namespace
} // namespace stelvane::admin
