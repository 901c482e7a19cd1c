/*
 * Checks the voice settings pane: the names it gives to devices and noise modes, the rows that
 * follow stored settings, and the microphone test. PaneVoice starts a Voice on a settings store,
 * and PaneFixture opens the pane on the same two objects, so a test writes a setting and waits
 * until a row's text or switch follows. Settings meant for the first display are written before
 * open(). The default media maker counts what it makes, which shows whether a running test was
 * kept or replaced.
 */
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/tests/calls/call_devices.h"
#include "quorvel_screens/calls/voice_pane.h"
#include "quorvel_screens/kit/volume_slider.h"
#include "quorvel_messaging/tests/spaces/lone_voice.h"
#include "quorvel_messaging/spaces/space_history.h"
#include "quorvel_messaging/spaces/spaces.h"

#include "brisomar/src/components/switch.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_voice/rtc/rtc_media.h"
#include "stelvane_voice/voice_fx.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;
using stelvane::voice::DeviceList;
using stelvane::voice::RtcMedia;
using stelvane::voice::VoiceSettings;

// The voice works on pointers to settings and history. They are declared before it, so they are
// destroyed after it.
struct PaneVoice {
    AppState settings;
    SpaceHistory history;
    std::unique_ptr<Voice> voice;
    PaneVoice()
    {
        voice = std::make_unique<Voice>(spaces_testing::loneVoicePorts(&history));
        waitFor(voice->start(&settings));
    }
};

TEST(VoicePaneNames, StoredDevicesAgainstTheListing)
{
    // The list holds the hard cases for names: "default" and a share the label Desk, b and c share
    // Twin, and d has no label.
    const DeviceList listed = {{QStringLiteral("default"), QStringLiteral("audioinput"), QStringLiteral("Desk")},
                               {QStringLiteral("a"), QStringLiteral("audioinput"), QStringLiteral("Desk")},
                               {QStringLiteral("b"), QStringLiteral("audioinput"), QStringLiteral("Twin")},
                               {QStringLiteral("c"), QStringLiteral("audioinput"), QStringLiteral("Twin")},
                               {QStringLiteral("d"), QStringLiteral("audioinput"), QString()}};
    struct Case {
        DeviceList devices;
        QString id, name, shown;
    };
    // A listed id shows its present label, so b reads Twin whatever name was stored. For an id
    // that is gone the stored name is tried: Desk is still accepted, while Twin fits both b and c
    // and reads as not connected. With no devices listed, Desk is not connected either. Markup in
    // a name stays literal.
    const std::vector<Case> cases = {
        {listed, QString(), QString(), "The system's own"},
        {{}, "gone", "Desk", "Desk is not connected: using the system's own"},
        {listed, "gone", "Desk", "Desk"},
        {listed, "gone", "Twin", "Twin is not connected: using the system's own"},
        {listed, "gone", QString(), "Not connected: using the system's own"},
        {listed, "b", "Old name", "Twin"},
        {listed, "d", QString(), "A device"},
        {listed, "<b>x</b>", "<b>USB</b>", "<b>USB</b> is not connected: using the system's own"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(deviceChoiceName(c.devices, c.id, c.name), c.shown) << c.id.toStdString() << " " << c.name.toStdString();
}

TEST(VoicePaneNames, NoiseModeAndWhatACallReallyUses)
{
    VoiceSettings s;
    s.noiseMode = QStringLiteral("deepfilter");
    // These answer whether a noise mode can run here: no for every mode, or yes for every mode.
    const auto none = [](const QString &) { return false; };
    const auto all = [](const QString &) { return true; };
    // With false as the second argument the mode is named without a look at what can run. With
    // true, a mode that cannot run keeps its name and gains the note about the standard one.
    EXPECT_EQ(noiseModeName(s, false, none), QStringLiteral("Deep"));
    EXPECT_EQ(noiseModeName(s, true, none), QStringLiteral("Deep (Standard here)"));
    EXPECT_EQ(noiseModeName(s, true, all), QStringLiteral("Deep"));
    // Off needs no support, so it gets no note even where nothing can run.
    s.noiseMode = QStringLiteral("off");
    EXPECT_EQ(noiseModeName(s, true, none), QStringLiteral("Off"));
    // Music mode overrides the stored choice: webrtc is stored and could run, yet the call uses
    // none.
    s.music = true;
    s.noiseMode = QStringLiteral("webrtc");
    EXPECT_EQ(stelvane::voice::noiseOn(s, all), QStringLiteral("off"));
    // An unknown stored mode reads from the older flag.
    AppState store;
    // "loud" is not a known mode, so the older flag decides, and its "on" becomes webrtc.
    store.set(QStringLiteral("voice_noise_mode"), QStringLiteral("loud"));
    store.set(QStringLiteral("voice_noise"), QStringLiteral("on"));
    const VoiceSettings read = VoiceSettings::read([&](const QString &k, const QString &f) { return store.choice(k, f); });
    EXPECT_EQ(read.noiseMode, QStringLiteral("webrtc"));
}

TEST(LevelMeterInk, ThresholdsAndAnEmptyBar)
{
    // Both sides of each threshold: 0.05 and 0.85 still belong to the middle colour, 0.04 and 0.86
    // do not.
    EXPECT_EQ(LevelMeter::inkOf(0.04), QStringLiteral("app-ink-4"));
    EXPECT_EQ(LevelMeter::inkOf(0.05), QStringLiteral("#2fb35a"));
    EXPECT_EQ(LevelMeter::inkOf(0.85), QStringLiteral("#2fb35a"));
    EXPECT_EQ(LevelMeter::inkOf(0.86), QStringLiteral("danger"));
    LevelMeter meter;
    EXPECT_EQ(meter.accessibleDescription(), QStringLiteral("0%"));
    // A level above 1 is held at the full bar.
    meter.setLevel(2);
    EXPECT_EQ(meter.accessibleDescription(), QStringLiteral("100%"));
}

// Holds the pane together with what it points to. The voice, settings and net are declared before
// the theme, and TearDown destroys the theme while they still exist.
struct PaneFixture : ::testing::Test {
    PaneVoice v;
    Net net;
    std::unique_ptr<brisomar::BrisomarTheme> theme;
    VoicePane *pane = nullptr;
    int made = 0;
    std::vector<VoiceSettings> madeWith;
    std::shared_ptr<stelvane::voice::SoundDevices> devices; // the tests' media open these

    VoicePane *open(TestMediaMaker make = {})
    {
        stelvane::voice::VoiceFx::forget();
        theme = std::make_unique<brisomar::BrisomarTheme>(brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}});
        VoicePaneServices s;
        s.voice = v.voice.get();
        s.state = &v.settings;
        s.net = &net;
        // Without a maker of its own a test gets this one. It reads devices when it is called, not
        // when the pane opens, so devices must be set before the microphone test starts.
        s.testMedia = make ? make : TestMediaMaker([this](VoiceSettings settings) {
            ++made;
            madeWith.push_back(settings);
            return std::make_shared<RtcMedia>(devices, settings, RtcMedia::RelayHook{}, nullptr, true);
        });
        pane = new VoicePane(s);
        theme->setContent(pane);
        theme->resize(640, 1600);
        theme->show();
        return pane;
    }
    template <typename T = kit::SettingRow> T *row(const QString &key) { return pane->findChild<T *>(key); }
    // Reads the value label if the row has one and the subtitle otherwise. A missing row gives an
    // empty string, so a polling wait simply does not match yet.
    QString value(const QString &key)
    {
        kit::SettingRow *r = row(key);
        if (!r)
            return QString();
        return r->valueLabel() ? r->valueLabel()->text() : r->row().subtitle;
    }
    void TearDown() override
    {
        // Destroys the pane first, then delivers the deletes it has deferred, before the members
        // it uses go.
        theme.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(PaneFixture, MusicModeHoldsTheProcessingRowsAndGivesThemBack)
{
    // Each of these stored values is the opposite of what Music mode shows, so both the takeover
    // and the return can be seen.
    v.settings.set(QStringLiteral("voice_kbps"), QStringLiteral("128"));
    v.settings.setFlag(QStringLiteral("voice_stereo"), false);
    v.settings.setFlag(QStringLiteral("voice_echo"), true);
    v.settings.setFlag(QStringLiteral("voice_gain"), true);
    open();
    ASSERT_TRUE(pumpUntil([&] { return pane->loaded(); }));
    EXPECT_EQ(value("voice-rate"), QStringLiteral("128 kb/s"));
    v.settings.setFlag(QStringLiteral("voice_music"), true);
    // The pane follows the store by itself, so the test polls. The row shows 510 although 128 is
    // still stored.
    ASSERT_TRUE(pumpUntil([&] { return value("voice-rate") == QStringLiteral("510 kb/s in Music mode"); }));
    EXPECT_EQ(value("voice-noise"), QStringLiteral("Off in Music mode"));
    struct Shown {
        const char *key;
        bool on;
    };
    // Music mode shows stereo on and echo and gain off, and it disables the rows so that they
    // cannot be changed meanwhile.
    for (const Shown &s : {Shown{"voice-stereo", true}, Shown{"voice-echo", false}, Shown{"voice-gain", false}}) {
        auto *sw = pane->findChild<brisomar::BrisomarSwitch *>(QString::fromLatin1(s.key) + QStringLiteral("-switch"));
        ASSERT_NE(sw, nullptr) << s.key;
        EXPECT_EQ(sw->value(), s.on) << s.key;
        EXPECT_TRUE(row(QString::fromLatin1(s.key))->row().disabled) << s.key;
    }
    EXPECT_TRUE(row("voice-rate")->row().disabled);
    // The disabled row also has no press handler, so a press could not open the chooser.
    EXPECT_FALSE(row("voice-rate")->row().onPress);
    // Nothing but the flag is written back. The former values return because Music mode left the
    // stored ones alone.
    v.settings.setFlag(QStringLiteral("voice_music"), false);
    ASSERT_TRUE(pumpUntil([&] { return value("voice-rate") == QStringLiteral("128 kb/s"); }));
    EXPECT_TRUE(pane->findChild<brisomar::BrisomarSwitch *>(QStringLiteral("voice-gain-switch"))->value());
    EXPECT_FALSE(pane->findChild<brisomar::BrisomarSwitch *>(QStringLiteral("voice-stereo-switch"))->value());
}

TEST_F(PaneFixture, ChoosersMarkTheStoredValueAndDeepFilteringWaitsForTheNativeSide)
{
    v.settings.set(QStringLiteral("voice_video"), QStringLiteral("720"));
    v.settings.set(QStringLiteral("voice_noise_mode"), QStringLiteral("rnnoise"));
    open();
    // The tick stands before the stored value. No rate was stored here, so it marks 510, the
    // default.
    EXPECT_EQ(pane->rateChoices(),
              (QStringList{"✓  510 kb/s · the most Opus carries", "256 kb/s", "128 kb/s", "64 kb/s", "32 kb/s"}));
    EXPECT_EQ(pane->videoChoices(),
              (QStringList{"4K · up to 25 Mb/s", "1080p · up to 12 Mb/s", "✓  720p · up to 4 Mb/s", "480p · up to 1.5 Mb/s"}));
    // Three choices remain, and the stored rnnoise is the last of them, shown as Strong.
    const QStringList noise = pane->noiseChoices();
    ASSERT_EQ(noise.size(), 3) << "no deep filtering without the native side";
    EXPECT_TRUE(noise[2].startsWith(QStringLiteral("✓  Strong · ")));
    // The note about what is used here is expected once the pane has loaded, so the row is read
    // after that.
    ASSERT_TRUE(pumpUntil([&] { return pane->loaded(); }));
    // No native side here: the call uses the standard suppression.
    EXPECT_EQ(value("voice-noise"), QStringLiteral("Strong (Standard here)"));
    EXPECT_EQ(value("voice-video"), QStringLiteral("720p"));
}

TEST_F(PaneFixture, BoostedVolumeShowsInOrangeWithTheThumbThreeQuartersAlong)
{
    v.settings.set(QStringLiteral("voice_out_volume"), QStringLiteral("150"));
    // Text that is not a number reads as the normal 100%, without the look of a boosted volume.
    v.settings.set(QStringLiteral("voice_in_volume"), QStringLiteral("abc"));
    open();
    auto *out = row<LevelRow>(QStringLiteral("voice-out-volume"));
    auto *in = row<LevelRow>(QStringLiteral("voice-in-volume"));
    ASSERT_TRUE(out && in);
    EXPECT_EQ(out->percentLabel()->text(), QStringLiteral("150%"));
    EXPECT_TRUE(out->boosted());
    EXPECT_EQ(out->percentLabel()->font().weight(), QFont::Bold);
    EXPECT_EQ(out->percentLabel()->palette().color(QPalette::WindowText), QColor(QStringLiteral("#e08a1e")));
    // The slider runs from 0 to 2, so 150% is 1.5, and 1.5 / 2 puts the thumb at 0.75 of the
    // track.
    EXPECT_DOUBLE_EQ(out->slider()->value() / 2.0, 0.75);
    EXPECT_EQ(in->percentLabel()->text(), QStringLiteral("100%"));
    EXPECT_FALSE(in->boosted());
}

TEST_F(PaneFixture, OneTestAtATimeFollowingTheMicrophoneChoice)
{
    call_testing::ToneDevicesScope tones;
    // Must come before start(), where the maker picks the devices up.
    devices = tones.devices;
    open();
    AudioTest *test = pane->audioTest();
    // Both starts are called before either is awaited. The second meets one already under way and
    // must not make media of its own, so made stays at 1.
    auto first = test->start();
    auto second = test->start();
    ASSERT_TRUE(pumpUntil([&] { return test->media() != nullptr && !test->starting(); }, 20000));
    waitFor(std::move(second), 20000);
    EXPECT_EQ(made, 1);
    EXPECT_NE(pane->findChild<LevelMeter *>(), nullptr);
    // A new microphone reaches the running test, which goes on.
    RtcMedia *running = test->media();
    // The number of opened devices before the change; a higher one afterwards proves that the new
    // microphone was really opened.
    const int opened = tones.devices->count;
    waitFor(pane->useInput(QStringLiteral("usb-1"), QStringLiteral("USB")), 20000);
    // The same media object and an unchanged made show that the test was switched over, not
    // restarted.
    EXPECT_EQ(test->media(), running);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(running->settings.input, QStringLiteral("usb-1"));
    EXPECT_GT(tones.devices->count, opened) << "the new microphone was not opened";
    // The choice reaches the voice's own settings too, so it is not limited to the test.
    EXPECT_EQ(v.voice->settings().inputName, QStringLiteral("USB"));
    // Stopping takes away the media and, with it, the level meter in the pane.
    waitFor(test->stop(), 20000);
    EXPECT_EQ(test->media(), nullptr);
    EXPECT_EQ(pane->findChild<LevelMeter *>(), nullptr);
}

TEST_F(PaneFixture, ABrokenMicrophoneSaysWhyAndOffersTheTestAgain)
{
    call_testing::ToneDevicesScope tones;
    // Set on the shared devices before the test starts, so opening the microphone fails.
    tones.devices->micBroken = true;
    devices = tones.devices;
    open();
    AudioTest *test = pane->audioTest();
    // start() completes normally even when the microphone fails; the failure is read from error().
    waitFor(test->start(), 20000);
    ASSERT_TRUE(test->error().has_value());
    // Just the opening words are compared, because the reason that follows depends on the failure.
    EXPECT_TRUE(test->error()->startsWith(QStringLiteral("The microphone couldn't be opened: ")));
    EXPECT_EQ(test->media(), nullptr);
    EXPECT_FALSE(test->starting());
    // No media is left and nothing is starting, so the row is back at its first title and the test
    // can be tried again.
    auto *again = pane->findChild<kit::SettingRow *>(QStringLiteral("audio-test-row"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->row().title, QStringLiteral("Test your microphone"));
}

} // namespace
} // namespace quorvel
