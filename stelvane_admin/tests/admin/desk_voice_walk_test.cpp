/*
 * Drives the started console's client window through real mouse clicks, from a circle put straight
 * into the core to a sound file on disk. The lambda given to the console holds the whole walk, and
 * each step polls until the interface has caught up before the next one presses anything. The
 * recorder in the core is the shared state: the clicks change it, and the test reads its recording
 * state and level to know when to go on.
 */
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_screens/recordings/voice_message.h"
#include "quorvel_screens/spaces/space_chat.h"
#include "quorvel_screens/spaces/space_composer.h"
#include "brisomar/src/components/pressable.h"
#include "stelvane_admin/admin_start.h"
#include "stelvane_admin/client_window.h"
#include "quorvel_screens/circles/circle_list.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/tests/admin/started_windows.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_voice/record/desk_voice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

// Clicks the shown widget named key inside root, through its pressable part.
bool pressShown(QWidget *root, const QString &key) {
    QWidget *w = nullptr;
    // The search is repeated because the widget may appear only after earlier events are handled.
    // With several visible matches the last one found wins, and false means that none appeared in
    // time.
    if (!testing::pumpUntil([&] {
            for (QWidget *c : root->findChildren<QWidget *>(key))
                if (c->isVisibleTo(root))
                    w = c;
            return w != nullptr;
        }))
        return false;
    if (auto *p = w->findChild<brisomar::BrisomarPressable *>())
        w = p;
    // The centre is taken after w may have moved to the pressable child, since the click position
    // is in the clicked widget's own coordinates.
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    return true;
}

// A space's composer records a voice message from this computer's
// microphone (a tone here) and hands the recorded file on when sent.
TEST(DeskVoiceWalk, ASpacesMicrophoneRecordsOnThisComputer) {
    // Declared outside the lambda so that the folder outlives the console that writes into it.
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(testing::pumpUntil([&] { return core.circles->started(); }));
        ASSERT_TRUE(core.deskVoice) << "no recorder of voice messages";
        // Source and folder are both set before the microphone is pressed, so the recording takes
        // the tone and its file lands where the test looks.
        core.deskVoice->setSource([] { return QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.5"); });
        core.deskVoice->setFolder(dir.filePath("voice"));
        quorvel::Circle made;
        made.seed = QString(64, 'e');
        // The console's own signer owns the circle.
        made.manifest.owner = crypto::NetCrypto::hex(core.circles->currentSigner()->publicKey());
        made.manifest.name = QStringLiteral("Garden club");
        made.manifest.spaces = {
            quorvel::CircleSpace::make(QStringLiteral("Lounge"), 0, quorvel::SpaceKind(quorvel::SpaceKind::Text))};
        quorvel::CirclesTestAccess::put(*core.circles, made);
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        // The QPointer turns null if the window is deleted during the walk, which the check before
        // closing relies on.
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client && host->shell());
        host->shell()->openCircle(made.seed);
        ASSERT_TRUE(pressCircleSpace(client, QStringLiteral("Lounge")));
        quorvel::hangout_screen::HangoutChat *chat = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            for (auto *c : client->findChildren<quorvel::hangout_screen::HangoutChat *>())
                if (c->isVisibleTo(client) && c->composer())
                    chat = c;
            return chat != nullptr;
        }));
        ASSERT_TRUE(pressShown(chat, QStringLiteral("composer-mic")));
        quorvel::recordings::VoiceRecorder *recorder = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            for (auto *r : chat->findChildren<quorvel::recordings::VoiceRecorder *>())
                if (r->isVisibleTo(chat))
                    recorder = r;
            return recorder != nullptr;
        })) << "no recorder after the microphone";
        EXPECT_TRUE(core.deskVoice->recording());
        ASSERT_TRUE(testing::pumpUntil([&] { return core.deskVoice->level() > 0.5; }));
        // Records for 300 ms more, which leaves room above the 200 that the length must exceed.
        QTest::qWait(300);
        ASSERT_TRUE(pressShown(chat, QStringLiteral("voice-send")));
        // The folder is read only once recording has ended.
        ASSERT_TRUE(testing::pumpUntil([&] { return !core.deskVoice->recording(); }));
        const QStringList kept = QDir(dir.filePath("voice")).entryList({QStringLiteral("voice-*.wav")}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        QFile file(QDir(dir.filePath("voice")).filePath(kept.front()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_GT(stelvane::voice::record::DeskVoice::lengthOf(file.readAll()), 200);
        if (client)
            client->close();
        // Runs pending deleteLater calls now, so widgets released by the close are gone before
        // their circle is dropped.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        quorvel::CirclesTestAccess::drop(*core.circles);
    });
}

} // namespace
} // namespace stelvane::admin
