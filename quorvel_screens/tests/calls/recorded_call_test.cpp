// Three people in one space's call on the project's relay on loopback, one
// of them recording: the banners ask and answer, the take keeps only the
// voices that said yes, and the saved recording is remixed from the library.

#include "quorvel_messaging/tests/calls/call_devices.h"
#include "quorvel_messaging/tests/calls/live_call_app.h"
#include "quorvel_screens/tests/circles/sheet_world.h"
#include "quorvel_messaging/tests/recorder/recorder_room.h"
#include "brisomar/src/components/pressable.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/recordings/call_scribe.h"
#include "quorvel_screens/recordings/recording_banner.h"
#include "quorvel_screens/recordings/recording_drawers.h"
#include "quorvel_screens/recordings/recordings_screen.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_messaging/calls/call_recorder.h"
#include "quorvel_messaging/calls/recording_playback.h"
#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/record/track_player.h"

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using call_testing::LiveCallApp;
using spaces_testing::roomUntil;
using stelvane::testing::waitFor;

// One person's app with its own recorder and the banner over its call.
struct RecordingPerson {
    // The device set is shared: the fixture hands the same pointer to each of the three, and every
    // app keeps its own reference to it.
    explicit RecordingPerson(const QString &name, std::shared_ptr<stelvane::voice::SoundDevices> devices)
        : app(name, std::move(devices)) {}
    // Members are destroyed from the last up, so the recorder goes before the folder it writes to
    // and before the app whose call it records.
    LiveCallApp app;
    QTemporaryDir folder;
    CallRecorder recorder;
    // The widget the banner is shown in owns it. Screens are locals of the test and go before the
    // fixture, and this pointer then turns null by itself instead of dangling.
    QPointer<recordings::RecordingBanner> banner;

    // Needs a joined call, since the session is read once here, and a widget that already has a
    // layout. Without an openMixer the function stays empty, which suits people who aren't
    // recording.
    void showBanner(QWidget *in, std::function<void(QWidget *)> openMixer = {})
    {
        recordings::BannerServices s;
        s.session = app.call();
        s.recorder = &recorder;
        // Holds the bare voice pointer, so the banner has to be gone before the app is.
        s.nameOf = [voice = app.voice.get()](const QString &id) { return voice->nameOf(id); };
        s.openMixer = std::move(openMixer);
        banner = new recordings::RecordingBanner(s);
        // Adding it to the layout also makes the banner a child of that widget, which deletes it
        // later.
        in->layout()->addWidget(banner);
    }
    // The banner's line of a key, "" when it has none.
    QString line(const char *key) const
    {
        // The first line with the key wins. A missing line and a line without words read the same,
        // which lets the test wait for a line to go away with isEmpty().
        for (const recordings::BannerLine &l : banner->lines())
            if (l.key == QLatin1String(key))
                return l.text;
        return QString();
    }
    void press(const char *label)
    {
        // Buttons are looked up by object name, so the label passed in has to be the name the
        // banner gave its button.
        auto *b = banner->findChild<QAbstractButton *>(QString::fromLatin1(label));
        ASSERT_TRUE(b) << label;
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

class RecordedCall : public spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override
    {
        // Asked for before any call starts: the call's own elements, then those that write the
        // mp4, read it back and play it without a sound card.
        stelvane::voice::gst::requireElements(stelvane::voice::gst::callElements() +
                                              QStringList{"tee", "queue", "filesrc", "rawaudioparse", "mp4mux", "filesink",
                                                          "qtdemux", "decodebin", "opusdec", "fakesink"});
        // The sink is set for the whole process. With sync=true the fake sink keeps to the clock,
        // so playback runs at its real pace instead of as fast as it decodes.
        stelvane::voice::record::TrackPlayer::setSink("fakesink sync=true");
        SpaceRoomRelay::SetUp();
        // Runs after the base set-up, whose relay url is used here. The folder is set first so no
        // take can start without one.
        for (RecordingPerson *p : {&ann, &ben, &cai}) {
            p->recorder.setFolder(p->folder.path());
            p->app.net.connect(url);
            p->app.start();
        }
    }
    void TearDown() override
    {
        // Puts the ordinary sink back for tests that run later in the same process.
        stelvane::voice::record::TrackPlayer::setSink("autoaudiosink");
        SpaceRoomRelay::TearDown();
    }
    // Tells how a sees b, not the other way round. Before a has media it is false, and a peer
    // without an entry counts as still connecting.
    static bool linked(const LiveCallApp &a, const LiveCallApp &b)
    {
        return a.voice->media() &&
               a.voice->media()->links().value(b.net.id(), stelvane::voice::PeerLink::connecting) ==
                   stelvane::voice::PeerLink::connected;
    }
    // Everyone in the hall's call, each linked to each.
    void joinAll()
    {
        // One channel value serves all three joins, so they meet in the same call. It carries
        // Ann's public key in hex.
        const VoiceChannel hall = VoiceChannel::make(QStringLiteral("Hall"), SpaceKind(SpaceKind::Voice),
                                                     stelvane::crypto::NetCrypto::hex(ann.app.net.signer->publicKey()));
        for (RecordingPerson *p : {&ann, &ben, &cai})
            waitFor(p->app.voice->join(hall), 30000);
        // Links are looked at from both ends: three people make six ordered pairs, and one pair
        // still connecting keeps the wait going.
        ASSERT_TRUE(roomUntil([&] {
            for (RecordingPerson *a : {&ann, &ben, &cai})
                for (RecordingPerson *b : {&ann, &ben, &cai})
                    if (a != b && !linked(a->app, b->app))
                        return false;
            return true;
        }, 45000));
    }

    // Has to stand above the three people, because their initialisers read tones.devices, and it
    // outlives them for the same reason.
    call_testing::ToneDevicesScope tones;
    RecordingPerson ann{QStringLiteral("Ann"), tones.devices};
    RecordingPerson ben{QStringLiteral("Ben"), tones.devices};
    RecordingPerson cai{QStringLiteral("Cai"), tones.devices};
};

TEST_F(RecordedCall, ThreePeopleOneRecordsTheOneWhoSaidYesIsInTheFileAndTheMixIsSavedAgain)
{
    joinAll();
    SheetWorld annScreen;
    // The banner is put into the layout of the widget it gets, so Ann's page needs one first.
    auto *column = new QVBoxLayout(annScreen.first);
    column->setContentsMargins(0, 0, 0, 0);
    // Ann alone gets a mixer opener, since the Mixer button is pressed on her banner.
    ann.showBanner(annScreen.first, [&](QWidget *context) { recordings::showRecordingMixer(context, &ann.recorder); });
    brisomar::testing::Themed benScreen, caiScreen;
    ben.showBanner(benScreen.content);
    cai.showBanner(caiScreen.content);
    annScreen.settle();
    benScreen.show();
    caiScreen.show();

    // Ann starts; Ben and Cai are asked, Ben says yes and Cai no.
    ASSERT_TRUE(ann.recorder.start(ann.app.call()));
    // Noted while the take is running, to compare with the saved recording and to find its row in
    // the library later.
    const QString id = ann.recorder.take()->id;
    for (RecordingPerson *p : {&ben, &cai})
        ASSERT_TRUE(roomUntil([&] { return p->line("recording-ask") == "Ann is recording this call. Include your voice?"; }, 15000))
            << p->app.net.name.toStdString() << ": " << p->line("recording-ask").toStdString();
    ben.press("Include me");
    cai.press("Leave me out");
    ASSERT_TRUE(roomUntil([&] { return ben.line("recording-other") == "Ann is recording · your voice is in it"; }, 5000));
    ASSERT_TRUE(roomUntil([&] { return cai.line("recording-other") == "Ann is recording · your voice isn't in it"; }, 5000));
    // Ann is in without being asked, Ben because he said yes. His answer has to cross the relay
    // first, hence the wait.
    ASSERT_TRUE(roomUntil([&] { return ann.recorder.recordedNames() == QStringList{"Ann", "Ben"}; }, 15000))
        << ann.recorder.recordedNames().join(", ").toStdString();

    // As the banner turns 0:05, the mixer opens from it and a moment is marked.
    ASSERT_TRUE(roomUntil([&] { return ann.line("recording-mine").startsWith("Recording · 0:05"); }, 15000))
        << ann.line("recording-mine").toStdString();
    // The whole line is checked once the wait has caught 0:05. It names Ben but neither Ann, whose
    // own recording it is, nor Cai. The mark below must say 0:05 too, so the steps up to it have
    // to fit into the same second.
    EXPECT_EQ(ann.line("recording-mine"), "Recording · 0:05 · Ben");
    ann.press("Mixer");
    annScreen.settle();
    auto *drawer = qobject_cast<recordings::RecordingMixerDrawer *>(annScreen.top());
    ASSERT_TRUE(drawer);
    auto *mark = drawer->findChild<QAbstractButton *>("recording-mark");
    ASSERT_TRUE(mark);
    QTest::mouseClick(mark, Qt::LeftButton);
    EXPECT_EQ(annScreen.lastToast(), "Marked 0:05");

    // Back to the call, stopped from the banner: saved, and the file holds
    // the mix, Ann and Ben.
    QTest::mouseClick(drawer->findChild<QAbstractButton *>("recording-collapse"), Qt::LeftButton);
    // Collapsing leaves the take running. The first page is on top again, so Stop can be pressed
    // on its banner.
    annScreen.settle();
    ASSERT_EQ(annScreen.top(), annScreen.first);
    ann.press("Stop");
    // Both halves are needed: right after the press saving() may not be true yet, and a non-empty
    // list shows that a recording really arrived.
    ASSERT_TRUE(roomUntil([&] { return !ann.recorder.saving() && !ann.recorder.kept().empty(); }, 60000));
    annScreen.settle();
    EXPECT_EQ(annScreen.lastToast(), "Recording saved");
    // A copy, because the list gets a second entry further down and its front changes.
    const Recording saved = ann.recorder.kept().front();
    EXPECT_EQ(saved.id, id);
    EXPECT_EQ(saved.people, (QStringList{"Ann", "Ben"}));
    // The file has one sound track for the mix, titled Everyone, and then one per voice that said
    // yes. Cai has none.
    EXPECT_EQ(testing::discoveredSoundTitles(saved.path), (QStringList{"Everyone", "Ann", "Ben"}));
    ASSERT_TRUE(roomUntil([&] { return ben.line("recording-other").isEmpty() && cai.line("recording-other").isEmpty(); }, 10000));

    // The library's row, opened in the mixer, Ben alone, saved again.
    recordings::CallScribe scribe;
    recordings::RecordingServices services;
    services.recorder = &ann.recorder;
    services.scribe = &scribe;
    services.openMixer = [&](QWidget *context, const Recording &r) { recordings::showRecordingPlayback(context, &ann.recorder, r); };
    auto *library = new recordings::RecordingsScreen(services);
    // The library goes on the same stack as the call page, so the sheet and the playback drawer
    // opened from it are again found with top().
    kit::common::pushOn(annScreen.nav, annScreen.first, library);
    annScreen.settle();
    auto *row = library->findChild<kit::SettingRow *>("recording-" + id);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->row().subtitle.endsWith(" · Ann, Ben · marked at 0:05")) << row->row().subtitle.toStdString();
    QTest::mouseClick(row->pressable(), Qt::LeftButton, {}, QPoint(8, 8));
    annScreen.settle();
    auto *sheet = qobject_cast<kit::ChoiceSheet *>(annScreen.top());
    ASSERT_TRUE(sheet);
    // The choice is found by its spoken label. If no row has it, nothing is clicked and the check
    // for the playback drawer fails.
    for (brisomar::BrisomarPressable *choice : sheet->rows())
        if (choice->semanticLabel() == "Open in the mixer")
            QTest::mouseClick(choice, Qt::LeftButton, {}, QPoint(8, 8));
    annScreen.settle();
    auto *playback = qobject_cast<recordings::RecordingPlaybackDrawer *>(annScreen.top());
    ASSERT_TRUE(playback);
    // The recording opens in the background, so the lanes are touched after it reports open.
    ASSERT_TRUE(roomUntil([&] { return playback->playback()->isOpen(); }, 30000));
    annScreen.settle();
    // Lane ids follow the order of the tracks: Ann is 1 and Ben is 2. Solo on 2 therefore gives
    // Ann a gain of 0 and leaves Ben at 1.
    auto *solo = playback->findChild<QAbstractButton *>("recording-lane-solo-2");
    ASSERT_TRUE(solo);
    QTest::mouseClick(solo, Qt::LeftButton);
    EXPECT_EQ(playback->playback()->mix().gain("1"), 0);
    EXPECT_EQ(playback->playback()->mix().gain("2"), 1);
    annScreen.settle();
    QTest::mouseClick(playback->findChild<QAbstractButton *>("recording-save-mix"), Qt::LeftButton);
    // Saving the mix adds a recording and leaves the first one in place, so two are kept.
    ASSERT_TRUE(roomUntil([&] { return ann.recorder.kept().size() == 2; }, 60000));
    annScreen.settle();
    // The newest is at the front, and its from field holds the id of the recording it was mixed
    // from.
    const Recording again = ann.recorder.kept().front();
    EXPECT_EQ(again.from, std::optional<QString>(id));
    // The library was never closed, so this row shows that the open page follows the recorder's
    // list.
    auto *remixed = library->findChild<kit::SettingRow *>("recording-" + again.id);
    ASSERT_TRUE(remixed);
    EXPECT_TRUE(remixed->row().title.endsWith(" · mixed again")) << remixed->row().title.toStdString();

    // Everyone leaves while the relay is still up, as TearDown takes it away.
    for (RecordingPerson *p : {&ann, &ben, &cai})
        waitFor(p->app.voice->leave(), 20000);
}

} // namespace
} // namespace quorvel
