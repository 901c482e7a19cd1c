// The file preview's sound player and zoomed picture through the client's
// real root, on a files store over the project's relay on loopback: playing
// from the stream, failed, a long and an empty-looking name, and a picture
// zoomed and reached by Tab, in light and dark at 2x, at 150 % text and right
// to left (STELVANE_GALLERY_OUT).
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/window_services.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/tests/files/files_rig.h"
#include "quorvel_messaging/files/file_stream.h"
#include "quorvel_screens/files/file_preview.h"
#include "quorvel_screens/files/picture_zoom.h"
#include "quorvel_screens/files/sound_player.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using quorvel::files_screens_testing::FilesRelay;
using stelvane::testing::pumpUntil;
using stelvane::voice::video::Micros;
using stelvane::voice::video::VideoEngine;
using stelvane::voice::video::VideoEngines;
using stelvane::voice::video::VideoNow;

// One look for the sound and picture shots. theme and text go into ClientShot with a fixed scale
// of 2, while rtl is applied later through the window's layout direction. name ends the file name
// of each picture taken in the look, so two rows with one name would save under the same names.
struct PlayerLook {
    const char *name;
    const char *theme;
    int text;
    bool rtl;
};

// dark-2x differs from light-2x in the theme alone, light-150-2x in the text size alone, and
// dark-rtl-2x from dark-2x in the direction alone, so a change in a picture can be laid to one
// setting. Four rows with two sound shots and two picture shots each make 16 named pictures.
const PlayerLook kPlayerLooks[] = {
    {"light-2x", "light", 100, false},
    {"dark-2x", "dark", 100, false},
    {"light-150-2x", "light", 150, false},
    {"dark-rtl-2x", "dark", 100, true},
};

// Publishes what the gallery asks for once opened.
class PlayerShotEngine : public VideoEngine {
public:
    // The engine shares the VideoNow with the test instead of copying it, so the test can rewrite
    // the state between pages and the next engine to open shows the new one.
    explicit PlayerShotEngine(std::shared_ptr<VideoNow> opened) : _opened(std::move(opened)) {}
    QCoro::Task<void> open(QString) override {
        // The state is read when open runs, not when the engine is made. It is published once, so
        // a later change to the shared object reaches no engine that is already open.
        publish(*_opened);
        co_return;
    }
    // The controls do nothing, so the position stays where the test put it and pictures taken at
    // different moments show the same time.
    void play() override {}
    void pause() override {}
    void seek(Micros) override {}
    void setVolume(double) override {}
    void chooseAudio(const QString &) override {}
    void chooseSubtitle(const std::optional<QString> &) override {}
    QCoro::Task<void> release() override { co_return; }

private:
    std::shared_ptr<VideoNow> _opened;
};

// Runs the interface on fake time: 30 frames of 16 ms are 480 ms. The clock moves first so that
// the pumped frame sees the new time, and the events that frame posted are delivered before the
// next one.
void settlePlayer(stelvane::FakeClock &clock, int frames = 30) {
    for (int i = 0; i < frames; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

// The first picture taken light at 100 % goes on to turn the open window's
// look and text size.
void shootPlayer(client_gallery::ClientShot &client, QWidget *window, QSize size, const QString &name) {
    // A 900 by 640 window needs 1800 by 1280 pixels here. With the device pixel ratio set to 2
    // before rendering, the window still paints in its own 900 by 640 coordinates and fills the
    // whole image.
    QImage shot(size * 2, QImage::Format_ARGB32_Premultiplied);
    shot.setDevicePixelRatio(2);
    // A new QImage holds undefined pixels, so it is cleared before the window paints over it.
    shot.fill(Qt::transparent);
    window->render(&shot);
    stelvane::testing::saveShot(shot, QStringLiteral("preview-") + name, window);
    // The turned look has to come to rest as well, so its grab is given a settling step that runs
    // on this client's own clock.
    client_gallery::turnAfterShot(client.state, QStringLiteral("preview-") + name, window,
                                  client.liveLook(window, [&client] { settlePlayer(client.clock); }).grab);
}

// Writes a 960 by 640 picture into the relay's local folder and returns its path for the upload.
// The 16 lines run from (x, 0) to (960 - x, 640), so they all cross at (480, 320), the centre of
// the disc drawn over them.
QString harbourPicture(FilesRelay &relay) {
    QImage img(960, 640, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(img.rect(), QColor(0x2a6f97));
    p.setPen(QPen(QColor(0xf4a261), 6));
    for (int x = 0; x < 960; x += 60)
        p.drawLine(x, 0, 960 - x, 640);
    p.setBrush(QColor(0xe9c46a));
    p.drawEllipse(QPoint(480, 320), 120, 120);
    p.end();
    const QString path = relay.dir.filePath(QStringLiteral("local/harbour lines.png"));
    // QImage::save does not create folders, so the parent has to exist first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    img.save(path);
    return path;
}

// gtest builds a new fixture for each test, and with it a new relay. The tests rely on that: one
// waits for exactly three files in the channel and the other for exactly one.
class PreviewPlayerGallery : public ::testing::Test {
protected:
    FilesRelay relay;
};

// Uploads the three files once, then builds a client window for each look and opens previews in it
// one after another: the long-named sound playing, the short one failed, then the picture fitted
// and zoomed.
TEST_F(PreviewPlayerGallery, TheSoundPlayerAndTheZoomedPictureInEachLook) {
    client_gallery::WindowServices real;
    quorvel::FilesStore &store = relay.member(QStringLiteral("Ann"), relay.ann);
    const QStringList paths{
        relay.local(QStringLiteral("The allotment committee's spring meeting, recorded on the porch with the "
                                   "rain on the roof, part two.mp3"),
                    400'000),
        relay.local(QStringLiteral("a.ogg"), 2'000), harbourPicture(relay)};
    store.upload(relay.channel, paths);
    // Uploads finish in their own time. Without this wait fileNamed could find nothing and hand
    // the preview an empty SpaceFile.
    ASSERT_TRUE(pumpUntil([&] { return store.of(relay.channel).list.files.size() == 3; }, 60000));
    // Transfers that are done leave the store's list before any preview opens; one in another
    // state would stay.
    store.transfers.remove_if([](const auto &t) { return t->state == quorvel::TransferState::done; });
    // Finds a file by the start of its name, with case counting. The three prefixes used below
    // each fit one uploaded file; a prefix that fits none gives an empty SpaceFile, not an error.
    auto fileNamed = [&](const QString &start) {
        for (const quorvel::SpaceFile &f : store.of(relay.channel).list.files.values())
            if (f.name.startsWith(start))
                return f;
        return quorvel::SpaceFile{};
    };
    auto opened = std::make_shared<VideoNow>();
    for (const PlayerLook &look : kPlayerLooks) {
        const QSize size(900, 640);
        client_gallery::ClientShot shot({look.theme, 2, look.text, size});
        ClientServices cs;
        // Each call makes a new engine, yet all of them hold the same opened state. The factory
        // must be in the services before the host is built from them.
        cs.videos = VideoEngines{[opened] { return std::unique_ptr<VideoEngine>(std::make_unique<PlayerShotEngine>(opened)); }};
        ClientHost host(&shot.state, &shot.keys, nullptr, real.services(cs));
        QWidget *window = host.open();
        window->resize(size);
        window->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        auto *shell = window->findChild<quorvel::shell::AppShell *>();
        ASSERT_TRUE(shell);
        settlePlayer(shot.clock);
        quorvel::FilesScreenServices s;
        s.store = &store;
        s.state = &shot.state;
        const QString name = QString::fromUtf8(look.name);
        struct Sound {
            const char *shot;
            const char *file;
            bool fails;
        };
        for (const Sound &sound : {Sound{"sound-playing-", "The allotment", false}, Sound{"sound-failed-", "a.ogg", true}}) {
            *opened = VideoNow{};
            // For the failed sound the engine publishes a state that is not ready and carries no
            // error text, so the wait below can end only when the player itself reports an error.
            opened->ready = !sound.fails;
            opened->playing = !sound.fails;
            // Micros counts microseconds: 92 s is 92,000,000 and the position of 37 s lies about
            // two fifths of the way along.
            opened->duration = Micros(qint64(92) * 1'000'000);
            opened->position = Micros(qint64(37) * 1'000'000);
            auto *page = new quorvel::FilePreviewScreen(relay.channel, fileNamed(QString::fromUtf8(sound.file)), s);
            shell->state()->show(page, {.section = {}, .showing = QStringLiteral("files-preview"), .thread = {}});
            // The client's clock moves only when it is advanced, so the condition itself runs two
            // frames at each poll. The player and its engine may not exist yet, hence the null
            // checks before their state is read.
            ASSERT_TRUE(pumpUntil(
                [&] {
                    settlePlayer(shot.clock, 2);
                    auto *player = page->findChild<quorvel::SoundPlayer *>();
                    return player && player->engine() && (player->error() || player->engine()->now().ready);
                },
                20000));
            // The play button reached by Tab shows its focus.
            if (auto *play = page->findChild<QWidget *>(QStringLiteral("sound-play")); play && play->isVisible())
                play->setFocus(Qt::TabFocusReason);
            settlePlayer(shot.clock);
            shootPlayer(shot, window, size, QString::fromUtf8(sound.shot) + name);
        }
        auto *picturePage = new quorvel::FilePreviewScreen(relay.channel, fileNamed(QStringLiteral("harbour")), s);
        shell->state()->show(picturePage, {.section = {}, .showing = QStringLiteral("files-preview"), .thread = {}});
        // The zoomable picture may appear some time after the page does. Once this passes, the
        // lookup below can be used without a null check.
        ASSERT_TRUE(pumpUntil(
            [&] {
                settlePlayer(shot.clock, 2);
                return picturePage->findChild<quorvel::ZoomPicture *>() != nullptr;
            },
            20000));
        settlePlayer(shot.clock);
        auto *zoom = picturePage->findChild<quorvel::ZoomPicture *>();
        // The fitted picture has to come before zoomBy, which changes the same widget.
        shootPlayer(shot, window, size, QStringLiteral("picture-fit-") + name);
        zoom->setFocus(Qt::TabFocusReason);
        // The point is given in the widget's own coordinates, 70 % across and 40 % down, so off
        // the centre: a widget of 900 by 500 would give (630, 200).
        zoom->zoomBy(3, QPointF(zoom->width() * 0.7, zoom->height() * 0.4));
        settlePlayer(shot.clock);
        shootPlayer(shot, window, size, QStringLiteral("picture-zoomed-") + name);
        // The window goes while the host, the state and the clock of this look still exist.
        // Objects waiting on deleteLater are then removed by hand, so none of them is carried into
        // the next look.
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Under the bevelled chrome a sound's play button is the chrome's flat
// tool: no round backing, and a pressed bevel at its edge only while held.
TEST_F(PreviewPlayerGallery, UnderTheBevelledChromeThePlayButtonIsTheChromesTool) {
    client_gallery::WindowServices real;
    quorvel::FilesStore &store = relay.member(QStringLiteral("Ann"), relay.ann);
    store.upload(relay.channel, {relay.local(QStringLiteral("porch.mp3"), 3'000)});
    ASSERT_TRUE(pumpUntil([&] { return store.of(relay.channel).list.files.size() == 1; }, 60000));
    const quorvel::SpaceFile file = store.of(relay.channel).list.files.values().front();
    auto opened = std::make_shared<VideoNow>();
    opened->ready = true;
    opened->duration = Micros(qint64(92) * 1'000'000);
    const QSize size(900, 640);
    // This client runs at scale 1, unlike the looks above, so positions measured in grabbed images
    // must be scaled by the button's own ratio.
    client_gallery::ClientShot shot({"light", 1, 100, size});
    ClientServices cs;
    cs.videos = VideoEngines{[opened] { return std::unique_ptr<VideoEngine>(std::make_unique<PlayerShotEngine>(opened)); }};
    ClientHost host(&shot.state, &shot.keys, nullptr, real.services(cs));
    QWidget *window = host.open();
    window->resize(size);
    auto *shell = window->findChild<quorvel::shell::AppShell *>();
    ASSERT_TRUE(shell);
    settlePlayer(shot.clock);
    brisomar::BrisomarTheme *theme = qobject_cast<RovorirAdezizariApp *>(window)->theme();
    // The current attributes are read, one is added and the whole set is put back, so the light
    // theme's other attributes stay. It is done before the page is made, which is then built under
    // the preset.
    auto attrs = theme->tokens()->attrs();
    attrs.insert(QStringLiteral("theme-preset"), QStringLiteral("dialup"));
    theme->setAttrs(attrs);
    settlePlayer(shot.clock);
    quorvel::FilesScreenServices s;
    s.store = &store;
    s.state = &shot.state;
    auto *page = new quorvel::FilePreviewScreen(relay.channel, file, s);
    shell->state()->show(page, {.section = {}, .showing = QStringLiteral("files-preview"), .thread = {}});
    auto *play = page->findChild<brisomar::BrisomarPressable *>(QStringLiteral("sound-play"));
    ASSERT_TRUE(pumpUntil([&] {
        settlePlayer(shot.clock, 2);
        auto *player = page->findChild<quorvel::SoundPlayer *>();
        // The button is looked up again at each poll, so the pointer used for grabbing and
        // pressing is the one present when the wait ended, not one found before the player was
        // ready.
        play = page->findChild<brisomar::BrisomarPressable *>(QStringLiteral("sound-play"));
        return player && player->engine() && player->engine()->now().ready && play && play->isVisible();
    }, 20000));
    settlePlayer(shot.clock);
    {
        // Kept as it stands: the look's preset is the test's own, which a
        // turn of the settings' look would not put back.
        QImage picture(size * 2, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(2);
        picture.fill(Qt::transparent);
        window->render(&picture);
        stelvane::testing::saveShot(picture, QStringLiteral("preview-sound-bevel-light"), window);
    }
    // grab returns an image in device pixels while the points below are in widget units, so they
    // are multiplied by this ratio.
    const double ratio = play->devicePixelRatioF();
    // Taken before the press, as the reference that the held state is compared with.
    const QImage rest = play->grab().toImage();
    // The press is sent without its release, which keeps the button down for the grab. Four
    // frames, 64 ms, give it time to repaint.
    QTest::mousePress(play, Qt::LeftButton, {}, play->rect().center());
    settlePlayer(shot.clock, 4);
    const QImage held = play->grab().toImage();
    QTest::mouseRelease(play, Qt::LeftButton, {}, play->rect().center());
    settlePlayer(shot.clock, 4);
    // The held bevel's line runs along the box's top edge, past a round
    // backing's reach; at rest nothing is drawn there.
    const QPoint edge(QPointF(10.5 * ratio, 4.5 * ratio).toPoint());
    EXPECT_NE(held.pixelColor(edge).rgb(), rest.pixelColor(edge).rgb()) << "no pressed bevel while held";
    // The corner pixel serves as the bare background. Equality at rest shows that no backing
    // reaches the edge point, so the difference above comes from the press. rgb() leaves
    // transparency out of both comparisons.
    EXPECT_EQ(rest.pixelColor(edge).rgb(), rest.pixelColor(QPoint(1, 1)).rgb());
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace stelvane::admin
