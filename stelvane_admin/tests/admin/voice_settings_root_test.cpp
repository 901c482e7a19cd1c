// Ann's client window with the voice settings as start-up contributes them,
// on the project's relay on loopback and the test's tone devices: the
// microphone test of the "Voice and video" section, opened from the
// settings list.

#include "stelvane_admin/client_window.h"
#include "stelvane_admin/voice_section.h"
#include "quorvel_messaging/friends/buddies.h"

#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/tests/calls/call_devices.h"
#include "quorvel_messaging/tests/calls/live_call_app.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_screens/calls/voice_pane.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/shell/keys.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/exact_lines.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_view/text_scale.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_voice/rtc/rtc_media.h"
#include "stelvane_voice/voice_fx.h"

#include <QCoreApplication>
#include <QLabel>

#include <cmath>
#include <cstdlib>
#include <QImage>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using quorvel::spaces_testing::roomUntil;

// Drives the voice section in a full client window with pointer clicks and checks the widgets and
// media that result. SetUp joins Ann's client to the relay, contributes the section and shows the
// window; each test then goes through openSection() and polls with roomUntil(), because the
// section's widgets appear some time after the click. Widgets are found by object name through
// shown(), which passes over hidden ones. The fake devices in tones are shared between test and
// client, so a test can break the microphone, list another one or read how many were opened.
class VoiceSettingsRoot : public quorvel::spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        stelvane::voice::VoiceFx::forget();
        ann.net.connect(url);
        quorvel::Voice &voice = ann.start();
        quorvel::settings_screens::SettingsServices settings;
        settings.state = &ann.settings;
        settings.keys = &keys;
        // As start-up contributes the voice section.
        settings.contributed = [held = QPointer<quorvel::Voice>(&voice), state = QPointer<quorvel::AppState>(&ann.settings)] {
            // Both captures are QPointers, so they read null once the voice or the settings object
            // is destroyed, instead of dangling inside the stored function.
            return QList<quorvel::settings_screens::SettingsSection>{voiceSection(held, state, nullptr)};
        };
        ClientServices services;
        services.voice = &voice;
        host = std::make_unique<ClientHost>(settings, nullptr, services);
        host->useVoice(&voice);
        window = host->open();
        window->resize(1100, 900);
        // Without this every child reports isVisible() as false, and shown() would find nothing.
        window->show();
    }
    void TearDown() override {
        // The window goes first, while the host, voice and settings behind it still exist. Objects
        // it left to deleteLater() are then destroyed by the explicit DeferredDelete pass, and the
        // host and the relay follow.
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        host.reset();
        SpaceRoomRelay::TearDown();
    }
    // Searches the whole window tree once, without waiting, and gives the first visible match or
    // null. A caller that expects a widget to appear later has to repeat the call inside
    // roomUntil().
    template <typename T = QWidget> T *shown(const QString &key) const {
        for (T *w : window->findChildren<T *>(key))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // The settings list's row of a section, pressed as the pointer does.
    bool openSection(const QString &id) {
        // No section is named here, so the wanted one has to be reached by clicking its row.
        host->shell()->settings(std::nullopt);
        QWidget *press = nullptr;
        if (!roomUntil([&] {
                // Cleared on each attempt, so a row found earlier and since destroyed cannot be
                // clicked.
                press = nullptr;
                for (auto *row : window->findChildren<QWidget *>(QStringLiteral("settings-row-") + id))
                    if (auto *p = row->findChild<QWidget *>(QStringLiteral("settings-row-press")); p && p->isVisible())
                        press = p;
                return press != nullptr;
            }))
            return false;
        QTest::mouseClick(press, Qt::LeftButton, {}, press->rect().center());
        // True means the row was clicked, not that its section is already drawn; callers still
        // wait for the widgets they need.
        return true;
    }

    // Declared before ann, which is built from tones.devices; members are destroyed in reverse
    // order, so ann goes first.
    quorvel::call_testing::ToneDevicesScope tones;
    quorvel::call_testing::LiveCallApp ann{QStringLiteral("Ann"), tones.devices};
    quorvel::shell::Keys keys;
    std::unique_ptr<ClientHost> host;
    // Opened by the host but deleted in TearDown(). It stays null if SetUp() stops before opening
    // it, and deleting null does nothing.
    QWidget *window = nullptr;
};

// A microphone that cannot be opened: the reason stands in the test's own
// section, under its description and over the row that offers the test again.
TEST_F(VoiceSettingsRoot, AMicrophoneThatWontOpenSaysWhyInsideTheTestSection) {
    // Set before the test row is pressed, so the attempt to open the microphone meets the failure.
    tones.devices->micBroken = true;
    ASSERT_TRUE(openSection(QStringLiteral("voice")));
    quorvel::AudioTest *test = nullptr;
    ASSERT_TRUE(roomUntil([&] { return (test = shown<quorvel::AudioTest>(QStringLiteral("audio-test"))) != nullptr; }));
    auto *row = shown<quorvel::kit::SettingRow>(QStringLiteral("audio-test-row"));
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->pressable(), nullptr);
    QTest::mouseClick(row->pressable(), Qt::LeftButton, {}, row->pressable()->rect().center());
    QWidget *error = nullptr;
    ASSERT_TRUE(roomUntil([&] { return (error = shown(QStringLiteral("audio-test-error"))) != nullptr; }, 20000));
    auto *words = qobject_cast<QLabel *>(error);
    ASSERT_NE(words, nullptr);
    EXPECT_TRUE(words->text().startsWith(QStringLiteral("The microphone couldn't be opened: "))) << words->text().toStdString();
    // Lets pending layout work run before positions are measured below.
    QCoreApplication::processEvents();

    auto *section = qobject_cast<quorvel::kit::PaneSection *>(error->parentWidget());
    // Climbs from the label through its parents to the nearest PaneSection; reaching the top
    // without one leaves section null.
    for (QWidget *w = error; w && !section; w = w->parentWidget())
        section = qobject_cast<quorvel::kit::PaneSection *>(w);
    ASSERT_NE(section, nullptr) << "the reason stands outside the test's section";
    // Being inside the section is not enough: the label must be within its card, where the rows
    // are.
    ASSERT_TRUE(section->card()->isAncestorOf(error)) << "the reason is not among the section's rows";
    auto *about = section->findChild<brisomar::ExactLinesText *>();
    ASSERT_NE(about, nullptr);
    // Maps to window coordinates, since widgets with different parents have y values that cannot
    // be compared directly.
    const auto top = [&](QWidget *w) { return w->mapTo(window, QPoint(0, 0)).y(); };
    EXPECT_GE(top(error), top(about) + about->height()) << "under the description";
    // Looked up afresh, as the row may have been rebuilt when the test failed.
    auto *again = shown<quorvel::kit::SettingRow>(QStringLiteral("audio-test-row"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->row().title, QStringLiteral("Test your microphone"));
    EXPECT_LE(top(error) + error->height(), top(again)) << "over the test's row";
}

// Another microphone chosen in the pane while the test runs: the same test
// goes on, now hearing the new microphone.
TEST_F(VoiceSettingsRoot, AnotherMicrophoneChosenWhileTestingKeepsTheTestRunning) {
    // Each entry carries its own kind, so "audioinput" makes this one a microphone although the
    // list is named cameras.
    tones.devices->cameras = {{QStringLiteral("usb-1"), QStringLiteral("audioinput"), QStringLiteral("USB microphone")}};
    ASSERT_TRUE(openSection(QStringLiteral("voice")));
    quorvel::AudioTest *test = nullptr;
    ASSERT_TRUE(roomUntil([&] { return (test = shown<quorvel::AudioTest>(QStringLiteral("audio-test"))) != nullptr; }));
    auto *row = shown<quorvel::kit::SettingRow>(QStringLiteral("audio-test-row"));
    ASSERT_TRUE(row && row->pressable());
    QTest::mouseClick(row->pressable(), Qt::LeftButton, {}, row->pressable()->rect().center());
    // Waits for both the changed title and a non-null media object, which is needed for the
    // comparison further down.
    ASSERT_TRUE(roomUntil([&] {
        auto *r = shown<quorvel::kit::SettingRow>(QStringLiteral("audio-test-row"));
        return r && r->row().title == u"Stop the test" && test->media();
    }));
    stelvane::voice::RtcMedia *running = test->media();
    // Taken before the switch: if 1 device was opened so far, the count must reach at least 2
    // afterwards.
    const int opened = tones.devices->count;

    QWidget *mic = nullptr;
    ASSERT_TRUE(roomUntil([&] {
        auto *r = shown<quorvel::kit::SettingRow>(QStringLiteral("voice-microphone"));
        mic = r ? r->pressable() : nullptr;
        return mic != nullptr;
    }));
    QTest::mouseClick(mic, Qt::LeftButton, {}, mic->rect().center());
    quorvel::kit::ChoiceSheet *sheet = nullptr;
    ASSERT_TRUE(roomUntil([&] {
        sheet = nullptr;
        for (auto *s : window->findChildren<quorvel::kit::ChoiceSheet *>())
            if (s->isVisibleTo(window))
                sheet = s;
        return sheet != nullptr;
    }));
    // Stays -1 when no row carries the label, which the assertion below catches before choose()
    // gets an index.
    int usb = -1;
    const auto rows = sheet->rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i]->semanticLabel().contains(QStringLiteral("USB microphone")))
            usb = i;
    ASSERT_GE(usb, 0) << "the sheet does not offer the listed microphone";
    sheet->choose(usb);
    ASSERT_TRUE(roomUntil([&] { return ann.voice->settings().input == u"usb-1" && tones.devices->count > opened; }));
    ASSERT_TRUE(roomUntil([&] { return running->settings.input == u"usb-1"; })) << "the test did not take the new microphone";
    // The same object as before the switch shows that the device was changed within the running
    // test.
    EXPECT_EQ(test->media(), running) << "the test was started again";
    auto *still = shown<quorvel::kit::SettingRow>(QStringLiteral("audio-test-row"));
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->row().title, QStringLiteral("Stop the test"));
    // Ends the test and waits for it, so it is not still running when TearDown() deletes the
    // window.
    stelvane::testing::waitFor(test->stop(), 20000);
}

// The volume rows' titles: one line in the medium size and weight.
TEST_F(VoiceSettingsRoot, TheVolumeRowsTitlesStandInTheMediumSizeAndWeight) {
    ASSERT_TRUE(openSection(QStringLiteral("voice")));
    QLabel *title = nullptr;
    ASSERT_TRUE(roomUntil([&] { return (title = shown<QLabel>(QStringLiteral("level-label"))) != nullptr; }));
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(title);
    ASSERT_TRUE(t);
    EXPECT_EQ(title->font().weight(), QFont::Medium);
    // The expected size is rounded as a whole: a token of 14 at a scale of 1.1 gives 15.4, so 15
    // pixels.
    EXPECT_EQ(title->font().pixelSize(), int(std::lround(t->fontSize(QStringLiteral("md")) * stelvane::view::textScaleAt(title))));
    EXPECT_FALSE(title->wordWrap()) << "one line";
}

// The ink of a volume row's chip across its middle: how wide its icon is drawn.
int chipInkWidth(QWidget *chip) {
    const QImage drawn = chip->grab().toImage();
    const int y = drawn.height() / 2;
    // Background sample a tenth of the way in, x = 3 on a 30-pixel chip, which must lie left of
    // the icon.
    const QColor wash = drawn.pixelColor(drawn.width() / 10, y);
    int first = -1, last = -1;
    for (int x = 0; x < drawn.width(); ++x) {
        const QColor c = drawn.pixelColor(x, y);
        // The three channel differences are summed, so faint edge blending up to 60 does not count
        // as ink.
        if (std::abs(c.red() - wash.red()) + std::abs(c.green() - wash.green()) + std::abs(c.blue() - wash.blue()) > 60) {
            first = first < 0 ? x : first;
            last = x;
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

// The volume rows' icon chips are 1.85rem and their icons 1.05rem, both
// growing with the text size as the rows' labels do.
TEST_F(VoiceSettingsRoot, TheVolumeRowsChipsGrowWithTheTextSize) {
    ASSERT_TRUE(openSection(QStringLiteral("voice")));
    QWidget *chip = nullptr;
    ASSERT_TRUE(roomUntil([&] { return (chip = shown(QStringLiteral("level-chip"))) != nullptr; }));
    // With 16 pixels to the rem, 1.85 gives 29.6, rounded to 30; at 150 % it is 44.4, rounded to
    // 44.
    EXPECT_EQ(chip->size(), QSize(30, 30)) << "1.85rem";
    const int small = chipInkWidth(chip);
    EXPECT_GT(small, 0);
    ann.settings.setTextPercent(150);
    // Finds the chip again on each attempt and waits until its width has left 30, as the new text
    // size need not show at once.
    ASSERT_TRUE(roomUntil([&] { return (chip = shown(QStringLiteral("level-chip"))) && chip->width() != 30; }));
    EXPECT_EQ(chip->size(), QSize(44, 44)) << "1.85rem at 150 %";
    // The full growth would be 1.5; asking for 1.3 leaves room for pixel rounding. An icon 12 wide
    // must reach at least 16, since 15.6 is the limit.
    EXPECT_GE(chipInkWidth(chip), small * 1.3) << "the icon grows with its chip";
}

} // namespace
} // namespace stelvane::admin
