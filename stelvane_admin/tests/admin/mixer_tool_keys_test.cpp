// The recording mixer's small tool buttons, opened from a files space on the
// started console: Enter runs a button as Space does, and the focus ring
// shows only when the focus came from the keyboard.
#include "stelvane_admin/admin_main.h"
#include "stelvane_admin/admin_start.h"
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/tests/admin/started_windows.h"

#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/spaces/space_files.h"
#include "quorvel_messaging/tests/recorder/recorder_room.h"
#include "quorvel_screens/files/file_preview.h"
#include "quorvel_screens/recordings/console_timeline.h"
#include "quorvel_screens/recordings/recording_drawers.h"
#include "quorvel_screens/shell/app_shell.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_view/text_scale.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/words.h"
#include "stelvane_voice/record/track_player.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

namespace record = stelvane::voice::record;
using quorvel::recordings::console::ToolButton;

// The mixer's tool button of a key, or its play button by what it says.
ToolButton *toolIn(QWidget *drawer, const QString &key, const QString &says = {}) {
    // Matches on the object name first. The play button keeps one key while its accessible name
    // changes between "Play" and "Pause", so the name tells its two states apart; with no name
    // given, the first match is taken. Null means not there yet, which lets callers poll with
    // this.
    for (ToolButton *b : drawer->findChildren<ToolButton *>(key))
        if (says.isEmpty() || b->accessibleName() == says)
            return b;
    return nullptr;
}

TEST(MixerToolKeys, EnterRunsAToolButtonAndOnlyKeysShowItsRing) {
    // The fake sink needs no sound device, and sync=true makes it consume audio at the clock's
    // pace instead of at once, so the playback lasts long enough to be seen running.
    record::TrackPlayer::setSink("fakesink sync=true");
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        // The files store may not exist yet when the body starts, and it is dereferenced below for
        // the cached path.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.files != nullptr; }, 20000));
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QWidget *client = host->open();
        ASSERT_TRUE(client);
        auto *shell = client->findChild<quorvel::shell::AppShell *>();
        ASSERT_TRUE(shell);
        // A call recording kept in a files space opens in the mixer.
        quorvel::SpaceFile f;
        f.id = QString(32, QLatin1Char('8'));
        f.name = QStringLiteral("Friday call.mp4");
        // The recording is laid down at the path the store itself gives for this file's cached
        // copy, before the file is opened. QFile::copy creates no directories, so the parent has
        // to be made first.
        const QString copy = core.files->cachedPath(f);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).absolutePath()));
        const record::Recording made = quorvel::testing::toneRecording(dir.path(), "rec0d", {"Everyone", "Ann"});
        ASSERT_TRUE(QFile::copy(made.path, copy));
        // Read from the copy, so that the size the file claims agrees with the bytes on disk.
        f.size = QFileInfo(copy).size();
        quorvel::FilesChannel space;
        space.name = QStringLiteral("Plans");
        quorvel::openSpaceFile(shell, space, f, filesScreensOf(core, core.state));
        quorvel::recordings::RecordingPlaybackDrawer *drawer = nullptr;
        // The drawer comes up some time after the call that opens the file. The predicate assigns
        // as it tests, so the pointer is already set when the wait succeeds.
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return (drawer = client->findChild<quorvel::recordings::RecordingPlaybackDrawer *>()) != nullptr; },
            20000));
        ToolButton *play = nullptr;
        // The drawer can exist before its controls do; a button named "Play" shows that the
        // recording is loaded and not yet running.
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return (play = toolIn(drawer, QStringLiteral("recording-play"), QStringLiteral("Play"))) != nullptr; },
            20000));

        // A press of the pointer may focus a button, but draws no ring.
        ToolButton *zoom = toolIn(drawer, QStringLiteral("recording-zoom-in"));
        ASSERT_NE(zoom, nullptr);
        // Press and release are sent apart because focus arrives with the press: focus and ring
        // are checked while the button is still held down.
        QTest::mousePress(zoom, Qt::LeftButton, {}, zoom->rect().center());
        EXPECT_TRUE(zoom->hasFocus());
        EXPECT_FALSE(zoom->ringShown());
        QTest::mouseRelease(zoom, Qt::LeftButton, {}, QPoint(-20, -20)); // let go outside: nothing runs

        // Tab brings the ring; Enter plays.
        QTest::keyClick(zoom, Qt::Key_Tab);
        play = toolIn(drawer, QStringLiteral("recording-play"), QStringLiteral("Play"));
        ASSERT_NE(play, nullptr);
        // Focus is given directly with the Tab reason, so the check doesn't depend on how many
        // stops lie between the zoom button and this one.
        play->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(play->ringShown());
        QTest::keyClick(play, Qt::Key_Return);
        // Playback is recognised by the same key now answering to "Pause".
        EXPECT_TRUE(stelvane::testing::pumpUntil(
            [&] { return toolIn(drawer, QStringLiteral("recording-play"), QStringLiteral("Pause")) != nullptr; }, 20000))
            << "Enter did not start the playback";
    });
    // A failed ASSERT inside the lambda returns from the lambda only, so this line still runs and
    // later tests don't inherit the fake sink.
    record::TrackPlayer::setSink("autoaudiosink");
}

// A tool button draws its icon whole: the circle of "Zoom out" carries the
// icon's faint fill inside its ring, above the minus.
TEST(MixerToolKeys, AToolButtonsIconKeepsItsFaintFill) {
    record::TrackPlayer::setSink("fakesink sync=true");
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.files != nullptr; }, 20000));
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QWidget *client = host->open();
        ASSERT_TRUE(client);
        auto *shell = client->findChild<quorvel::shell::AppShell *>();
        ASSERT_TRUE(shell);
        quorvel::SpaceFile f;
        f.id = QString(32, QLatin1Char('9'));
        f.name = QStringLiteral("Monday call.mp4");
        const QString copy = core.files->cachedPath(f);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).absolutePath()));
        const record::Recording made = quorvel::testing::toneRecording(dir.path(), "rec0e", {"Everyone", "Ann"});
        ASSERT_TRUE(QFile::copy(made.path, copy));
        f.size = QFileInfo(copy).size();
        quorvel::FilesChannel space;
        space.name = QStringLiteral("Plans");
        quorvel::openSpaceFile(shell, space, f, filesScreensOf(core, core.state));
        quorvel::recordings::RecordingPlaybackDrawer *drawer = nullptr;
        ToolButton *zoom = nullptr;
        // Both pointers are looked up afresh on each pass. Visibility and a width above zero are
        // required because the button is grabbed and measured next, which needs a finished layout.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            drawer = client->findChild<quorvel::recordings::RecordingPlaybackDrawer *>();
            zoom = drawer ? toolIn(drawer, QStringLiteral("recording-zoom-out")) : nullptr;
            return zoom && zoom->isVisible() && zoom->width() > 0;
        }, 20000));
        const QImage shot = zoom->grab().toImage();
        // The grabbed image is in device pixels while the widget's sizes are in logical ones, so
        // each sampled point is multiplied by this ratio.
        const double ratio = zoom->devicePixelRatioF();
        // The 16 px icon stands in the middle of the 32 px button; its ring
        // runs 5.5 to 6.5 px from its centre and the minus 0.5 px either side.
        const QPointF centre(zoom->width() / 2.0, zoom->height() / 2.0);
        // 3.5 px above the centre falls between the minus, which ends at 0.5, and the ring, which
        // starts at 5.5. In a 32 px button at ratio 2 that is (16, 12.5), read at pixel (32, 25).
        const QColor inside = shot.pixelColor(((centre - QPointF(0, 3.5)) * ratio).toPoint());
        // A point near the corner lies well outside the circle and gives the button's own ground.
        const QColor ground = shot.pixelColor(QPoint(1, 1) * ratio);
        // Only a difference is asked for, not a certain colour, so the check holds whatever tint
        // the theme gives the fill.
        EXPECT_NE(inside.rgb(), ground.rgb()) << "the circle holds no fill";
    });
    record::TrackPlayer::setSink("autoaudiosink");
}

// A recording that can't be opened stays on the drawer's status text: in the
// look's small type, with step 6 clear around the centred part.
TEST(MixerToolKeys, TheOpeningScreenSaysItsStatusInSmallTypeWithRoomAround) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QWidget *client = host->open();
        ASSERT_TRUE(client);
        auto *shell = client->findChild<quorvel::shell::AppShell *>();
        ASSERT_TRUE(shell);
        quorvel::Recording gone;
        gone.id = QStringLiteral("rec0gone");
        // Nothing creates this file, so opening it has to fail and the drawer stays on its status
        // text.
        gone.path = dir.filePath(QStringLiteral("missing.mp4"));
        gone.people = {QStringLiteral("Ann")};
        startup::recordingServicesOf(core).openMixer(shell, gone);
        quorvel::recordings::RecordingPlaybackDrawer *drawer = nullptr;
        QLabel *status = nullptr;
        // Waiting for the start of the failure text, not just for a visible label, keeps an
        // earlier status from ending the wait too soon.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            drawer = client->findChild<quorvel::recordings::RecordingPlaybackDrawer *>();
            status = drawer ? drawer->findChild<QLabel *>(QStringLiteral("recording-playback-status")) : nullptr;
            return status && status->isVisible() && status->text().startsWith(QStringLiteral("This recording couldn't"));
        }, 20000));
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(drawer);
        ASSERT_TRUE(t);
        // The expected size is the theme's small step times the text scale at the label, rounded
        // to a whole pixel: 13 at a scale of 1.25 would be 16.25, so 16.
        EXPECT_EQ(status->font().pixelSize(),
                  int(std::lround(t->fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(status))));
        // The label may sit several parents deep, so its corner is mapped into the drawer's
        // coordinates before it is compared with the drawer's width.
        const QRect at(status->mapTo(drawer, QPoint(0, 0)), status->size());
        const int around = int(std::round(t->space(6)));
        EXPECT_GE(at.left(), around);
        // QRect::right() is left + width - 1, so 1 is added to get the true edge: a label at 24
        // that is 100 wide has right() 123 and ends at 124.
        EXPECT_LE(at.right() + 1, drawer->width() - around);
    });
}

// The opening screen's words come from the words table: its status, and its
// control that closes it.
TEST(MixerToolKeys, TheOpeningScreensWordsAreInTheAppsWords) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        // Set before the mixer opens, so its words are looked up through this table. One text is
        // changed and the others pass through as they are.
        stelvane::words::setTranslator([](const QString &text) {
            return text == u"Close the mixer" ? QStringLiteral("Fermer la table") : text;
        });
        // A shared_ptr given a deleter runs it even for a null pointer, so the translator is
        // cleared however the lambda ends, a failed ASSERT included.
        const std::shared_ptr<void> back(nullptr, [](void *) { stelvane::words::setTranslator({}); });
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QWidget *client = host->open();
        ASSERT_TRUE(client);
        auto *shell = client->findChild<quorvel::shell::AppShell *>();
        ASSERT_TRUE(shell);
        quorvel::Recording gone;
        gone.id = QStringLiteral("rec0gone");
        gone.path = dir.filePath(QStringLiteral("missing.mp4"));
        gone.people = {QStringLiteral("Ann")};
        startup::recordingServicesOf(core).openMixer(shell, gone);
        ToolButton *collapse = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            auto *drawer = client->findChild<quorvel::recordings::RecordingPlaybackDrawer *>();
            collapse = drawer ? toolIn(drawer, QStringLiteral("recording-collapse")) : nullptr;
            return collapse && collapse->isVisible();
        }, 20000));
        // Compared as std::string so that a failure prints readable text.
        EXPECT_EQ(collapse->accessibleName().toStdString(), "Fermer la table");
    });
}

// The console's caption over the tracks is in the app's words.
TEST(MixerToolKeys, TheTracksCaptionIsInTheAppsWords) {
    record::TrackPlayer::setSink("fakesink sync=true");
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        // A words table that knows the caption, once start-up has set its own.
        stelvane::words::setTranslator([](const QString &text) { return text == u"TRACKS" ? QStringLiteral("PISTES") : text; });
        // Clears the translator on leaving the lambda, also after a failed ASSERT.
        const std::shared_ptr<void> back(nullptr, [](void *) { stelvane::words::setTranslator({}); });
        ClientHost *host = startedHost();
        ASSERT_NE(host, nullptr);
        QWidget *client = host->open();
        ASSERT_TRUE(client);
        auto *shell = client->findChild<quorvel::shell::AppShell *>();
        ASSERT_TRUE(shell);
        const record::Recording made = quorvel::testing::toneRecording(dir.path(), "rec0t", {"Everyone", "Ann"});
        // The recording is opened straight from the disk through the recording services, with no
        // files space involved.
        startup::recordingServicesOf(core).openMixer(shell, made);
        // Accepts the caption in either language, so an untranslated one ends the wait and fails
        // on the comparison below, showing the wrong word instead of a timeout.
        const auto caption = [&]() -> QLabel * {
            for (auto *timeline : client->findChildren<quorvel::recordings::console::RecordingTimeline *>())
                for (QLabel *l : timeline->findChildren<QLabel *>())
                    if (l->isVisible() && (l->text() == u"PISTES" || l->text() == u"TRACKS"))
                        return l;
            return nullptr;
        };
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return caption() != nullptr; }, 20000)) << "no caption over the tracks";
        EXPECT_EQ(caption()->text().toStdString(), "PISTES");
    });
    // Reached even when the lambda gave up early.
    record::TrackPlayer::setSink("autoaudiosink");
}

} // namespace
} // namespace stelvane::admin
