/*
 * Exercises the pill and the panel that steer a call running on another of the user's devices,
 * plus the wording that names that device. No network is involved: a bench feeds a real RemoteCall
 * the JSON another device would report, the widgets draw from that model, and each tap comes back
 * as a message body the bench has collected. Expectations therefore compare both ends, the words
 * on screen and the last command sent. Time comes from a fake clock that moves on after each
 * report, and the last test steps it frame by frame to watch the mute button ease.
 */
#include "quorvel_screens/calls/remote_call_screens.h"
#include "quorvel_screens/kit/volume_slider.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_messaging/spaces/spaces.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/user_error.h"
#include "quorvel_messaging/net/envelope.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::Json;

// Remote control on a model fed the other devices' reports by the test.
struct RemoteScreensBench {
    // Reports are ordered by when they came.
    stelvane::FakeClock clock;
    // Bodies in the order they were sent, newest last, whatever their kind.
    std::vector<Json> sent;
    // While set, join throws this text as a UserError. Resetting it lets the next join succeed.
    std::optional<QString> joinFails;
    QStringList joined;
    // Stands last on purpose: ports() hands out functions that hold this bench, so the clock and
    // the lists they write to must exist before it and outlive it.
    RemoteCall remote{ports()};

    RemoteCallPorts ports()
    {
        RemoteCallPorts p;
        // Nothing in here suspends, so the body is in the list by the time the call returns and a
        // test can look at it straight after a tap.
        p.sendMine = [this](Envelope e) -> QCoro::Task<void> {
            sent.push_back(e.body());
            co_return;
        };
        p.deviceId = [] { return QStringLiteral("here-device"); };
        p.label = [] { return QStringLiteral("Linux PC"); };
        // This device has no call of its own, and the changes port below drops its callback, so
        // what the widgets show comes from the reports.
        p.now = [] { return std::optional<CallHere>(); };
        p.changes = [](QObject *, std::function<void()>) {};
        // A failing join throws before the name is noted, so joined lists successful switches and
        // nothing else.
        p.join = [this](VoiceChannel space) -> QCoro::Task<void> {
            if (joinFails)
                throw stelvane::UserError(*joinFails);
            joined << space.name;
            co_return;
        };
        p.leave = []() -> QCoro::Task<void> { co_return; };
        p.setVolume = [](int) {};
        p.setMuted = [](bool) {};
        p.setDeafened = [](bool) {};
        return p;
    }
    // Plays one report from another device into the model. The mute and lock flags are left out
    // when false rather than sent as 0, and the volume is in percent: muted, locked and 80 gives m
    // 1, l 1 and o 80.
    void report(const char *device, const char *name, const char *space, bool muted = false, bool locked = false, int volume = 100)
    {
        const VoiceChannel channel = VoiceChannel::make(QString::fromUtf8(space), SpaceKind(SpaceKind::Voice), {});
        Json body{{"t", "rcs"}, {"d", device}, {"n", name}, {"c", remoteChannelJson(channel)}, {"o", volume}};
        if (muted)
            body["m"] = 1;
        if (locked)
            body["l"] = 1;
        remote.received(body, true);
        // Moves on a second after the report, so two reports in a row never carry the same time
        // and the later one is clearly the newest.
        clock.advance(1000);
    }
    // Walks back from the newest message and skips those of another kind, so a report sent in
    // between doesn't hide the command. Empty when no command went out.
    std::optional<Json> lastCommand() const
    {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->value("t", "") == "rcc")
                return *it;
        return std::nullopt;
    }
};

// Sets the name alone, the one thing the wording is tested against; the rest keeps its defaults.
RemoteCallState remoteNamed(const char *name)
{
    RemoteCallState s;
    s.name = QString::fromUtf8(name);
    return s;
}

TEST(RemoteDeviceWords, KnownNamesAndAnyOther)
{
    const std::pair<const char *, const char *> cases[] = {
        {"Mac", "your Mac"},           {"Windows PC", "your Windows PC"},
        {"Linux PC", "your Linux PC"}, {"iPhone", "your iPhone"},
        {"Android phone", "your Android phone"}, {"browser", "your browser"},
        {"linux pc", "another of your devices"}, {"other device", "another of your devices"},
        {"", "another of your devices"},
    };
    // The match is exact, capitals included: "Linux PC" gets its own words while "linux pc", an
    // unknown name and an empty one fall back to the general phrase.
    for (const auto &[name, words] : cases)
        EXPECT_EQ(remoteDeviceWords(remoteNamed(name)), QString::fromUtf8(words)) << name;
}

TEST(RemoteCallNotePill, ShowsTheNewestReportBelowTheMovedNote)
{
    RemoteScreensBench bench;
    // Going back to the moved call does nothing here; the test needs just the note, for the room
    // it takes.
    MovedAway moved([](VoiceChannel) -> QCoro::Task<void> { co_return; });
    auto *page = new QWidget;
    brisomar::BrisomarTheme theme{brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}}};
    auto *wrap = new RemoteCallNote(&bench.remote, &moved, page);
    RemoteCallNote &note = *wrap;
    theme.setContent(wrap);
    theme.resize(480, 640);
    theme.show();
    EXPECT_EQ(note.pill(), nullptr) << "nothing reported";

    // The markup in the name is there to prove further down that the pill prints it as it stands.
    bench.report("phone", "Android phone", "Lounge <b>x</b>");
    bench.report("laptop", "Linux PC", "Band practice");
    ASSERT_NE(note.pill(), nullptr);
    EXPECT_EQ(note.pill()->words(), QStringLiteral("In a call on your Linux PC · Band practice")) << "the last report";
    EXPECT_EQ(note.pill()->open()->semanticLabel(), QStringLiteral("In a call on your Linux PC: Band practice. Open the remote control"));
    EXPECT_EQ(note.pill()->mute()->semanticLabel(), QStringLiteral("Mute on your Linux PC"));
    EXPECT_EQ(note.pill()->y(), 8);
    // Twice the left gap plus the width should be the full width. The slack of 1 is for an odd
    // remainder: a 301 px pill in 480 px sits at 89 or 90, which gives 479 or 481.
    EXPECT_NEAR(2 * note.pill()->x() + note.pill()->width(), note.width(), 1) << "centred";
    EXPECT_EQ(note.child(), page);

    // While the moved-call note shows, the pill sits 3.75rem lower.
    moved.moved(VoiceChannel::make(QStringLiteral("Lounge"), SpaceKind(SpaceKind::Voice), {}));
    // 3.75rem at 16 px each is 60 px, on top of the usual gap of 8.
    EXPECT_EQ(note.pill()->y(), 8 + 60);
    moved.dismiss();
    EXPECT_EQ(note.pill()->y(), 8);

    // The quick mute asks the device and updates the copy at once.
    note.pill()->mute()->activate();
    ASSERT_TRUE(bench.lastCommand().has_value());
    EXPECT_EQ(bench.lastCommand()->value("c", ""), "mute");
    // No report follows the command on this bench, so the new label can come from nowhere but the
    // model's own copy.
    EXPECT_EQ(note.pill()->mute()->semanticLabel(), QStringLiteral("Unmute on your Linux PC"));

    // "Not now" hides that call; the other device's shows.
    note.pill()->hideButton()->activate();
    // The laptop's call is hidden, not the pill as such, so the older report from the phone takes
    // its place. Hiding that one too leaves nothing to show.
    ASSERT_NE(note.pill(), nullptr);
    EXPECT_EQ(note.pill()->words(), QStringLiteral("In a call on your Android phone · Lounge <b>x</b>")) << "plain text";
    note.pill()->hideButton()->activate();
    EXPECT_EQ(note.pill(), nullptr);
}

TEST(RemoteCallPanelControls, LockedMuteStillLetsTheRestWork)
{
    RemoteScreensBench bench;
    bench.report("laptop", "Linux PC", "Band practice", true, true, 80);
    bool closed = false;
    brisomar::BrisomarTheme theme{brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}}};
    auto *shown = new RemoteCallPanel(&bench.remote, QStringLiteral("laptop"), [&] { closed = true; });
    RemoteCallPanel &panel = *shown;
    theme.setContent(shown);
    theme.resize(360, 600);
    theme.show();
    EXPECT_EQ(panel.name()->toolTip(), QStringLiteral("Band practice"));
    EXPECT_EQ(panel.micWords()->text(), QStringLiteral("Muted by a moderator"));
    EXPECT_EQ(panel.hint()->text(), QStringLiteral("Only a moderator can unmute you"));
    // The lock closes the mute button alone; the deafen and leave buttons below still send their
    // commands.
    EXPECT_FALSE(panel.mute()->enabledForTaps());
    EXPECT_EQ(panel.volumeWords()->text(), QStringLiteral("80%"));
    // The report counts in percent and the slider in parts of one, so 80 becomes 0.8.
    EXPECT_DOUBLE_EQ(panel.volume()->value(), 0.8);
    EXPECT_EQ(panel.deafen()->label(), QStringLiteral("Deafen"));

    panel.deafen()->tap();
    EXPECT_EQ(bench.lastCommand()->value("c", ""), "deafen");
    // Like mute, deafen flips the model's copy without waiting for the other device to answer.
    EXPECT_EQ(panel.deafen()->label(), QStringLiteral("Undeafen"));
    EXPECT_EQ(panel.deafen()->iconName(), QStringLiteral("headphone-off"));
    EXPECT_TRUE(panel.deafen()->look().on);

    // Leaving removes the call at once: empty, then closed after the frame.
    panel.leave()->tap();
    EXPECT_EQ(bench.lastCommand()->value("c", ""), "leave");
    EXPECT_FALSE(closed);
    // The panel asks to be closed from the next frame and not from inside the tap, which is why
    // the flag is still false just above.
    stelvane::view::pumpFrames();
    EXPECT_TRUE(closed);
}

TEST(RemoteCallPanelControls, MuteHintAndVolumeAsked)
{
    RemoteScreensBench bench;
    bench.report("laptop", "Mac", "Band practice");
    brisomar::BrisomarTheme theme{brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}}};
    auto *shown = new RemoteCallPanel(&bench.remote, QStringLiteral("laptop"), [] {});
    RemoteCallPanel &panel = *shown;
    theme.setContent(shown);
    theme.resize(360, 600);
    theme.show();
    EXPECT_EQ(panel.micWords()->text(), QStringLiteral("Mic on"));
    EXPECT_EQ(panel.hint()->text(), QStringLiteral("Tap to mute on your Mac"));
    panel.mute()->activate();
    EXPECT_EQ(panel.micWords()->text(), QStringLiteral("Muted"));
    EXPECT_EQ(panel.hint()->text(), QStringLiteral("Tap to unmute on your Mac"));
    EXPECT_EQ(panel.mute()->semanticLabel(), QStringLiteral("Unmute on your Mac"));
    // The slider's 1.5 goes out as 150.
    panel.volume()->setFocus();
    panel.volume()->setValue(1.5);
    // One step to the right from 1.5 lands on 1.6, and times 100 that makes the 160 expected in
    // the last command.
    QTest::keyClick(panel.volume(), Qt::Key_Right);
    ASSERT_TRUE(bench.lastCommand().has_value());
    EXPECT_EQ(bench.lastCommand()->value("c", ""), "volume");
    EXPECT_EQ(bench.lastCommand()->value("v", 0), 160);
}

TEST(RemoteCallPanelSwitch, AFailedSwitchToastsAndStaysOpen)
{
    RemoteScreensBench bench;
    bench.report("laptop", "Mac", "Band practice");
    bench.joinFails = QStringLiteral("The relay is away.");
    bool closed = false;
    brisomar::BrisomarTheme theme{brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}}};
    auto *panel = new RemoteCallPanel(&bench.remote, QStringLiteral("laptop"), [&] { closed = true; });
    // Wraps the panel, so that a toast raised from inside it finds a provider above.
    auto *toasts = new brisomar::BrisomarToastProvider(panel);
    theme.setContent(toasts);
    theme.resize(360, 640);
    theme.show();
    panel->switchHere()->tap();
    // The switch runs as a task, so the toast may come after the tap has returned. The wait's own
    // result isn't looked at; the assertion after it decides.
    stelvane::testing::pumpUntil([&] { return toasts->current().has_value(); });
    ASSERT_TRUE(toasts->current().has_value());
    EXPECT_EQ(toasts->current()->message, QStringLiteral("Couldn't join: The relay is away."));
    EXPECT_FALSE(closed);

    bench.joinFails.reset();
    // Reports the call once more, so the second try has one to switch to whatever the first left
    // in the model.
    bench.report("laptop", "Mac", "Band practice");
    panel->switchHere()->tap();
    stelvane::testing::pumpUntil([&] { return closed; });
    EXPECT_TRUE(closed);
    // One entry after two tries: the failed one threw before its name was noted.
    EXPECT_EQ(bench.joined, QStringList{QStringLiteral("Band practice")});
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// Moves the fake clock in steps of 10 ms and draws a frame after each, so an easing passes through
// its middle values instead of jumping to the end. 80 ms makes 8 frames; a length that isn't a
// multiple of 10 is rounded up.
void stepRemoteClock(stelvane::FakeClock &clock, int ms)
{
    for (int done = 0; done < ms; done += 10) {
        clock.advance(10);
        stelvane::view::pumpFrames();
    }
}

// The big mute button eases its ground and its press shrink over 160 ms.
TEST(RemoteCallPanelMute, SizeAndColourEaseOver160Ms)
{
    RemoteScreensBench bench;
    bench.report("laptop", "Mac", "Band practice");
    brisomar::BrisomarTheme theme{brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}}};
    auto *shown = new RemoteCallPanel(&bench.remote, QStringLiteral("laptop"), [] {});
    RemoteCallPanel &panel = *shown;
    theme.setContent(shown);
    theme.resize(360, 600);
    theme.show();
    const brisomar::TokensPtr tokens = brisomar::BrisomarTheme::maybeOf(&panel);
    ASSERT_TRUE(tokens);
    const QColor live = kit::app_colors::online(*tokens), muted = kit::app_colors::danger(*tokens);
    // If the theme gave both states one colour, the checks on the blend below would mean nothing.
    ASSERT_NE(live, muted);
    EXPECT_EQ(panel.muteGround(), live);
    EXPECT_DOUBLE_EQ(panel.muteSide(), 144);

    // Held down: the circle shrinks to 85 % over 160 ms, not at once.
    QWidget *button = panel.mute();
    const QPoint centre = button->rect().center();
    QTest::mousePress(button, Qt::LeftButton, {}, centre);
    stepRemoteClock(bench.clock, 80);
    // Half-way through, the side must lie strictly between the ends: 144 * 0.85 is 122.4, so it
    // has to be above 123.4 and below 143.
    EXPECT_GT(panel.muteSide(), 144 * 0.85 + 1);
    EXPECT_LT(panel.muteSide(), 144 - 1);
    // 80 and 90 make 170 ms, just past the 160 the easing takes, so the end value is reached.
    stepRemoteClock(bench.clock, 90);
    EXPECT_NEAR(panel.muteSide(), 144 * 0.85, 1e-6);

    // Let go: muted, the ground turns from green to red over 160 ms.
    QTest::mouseRelease(button, Qt::LeftButton, {}, centre);
    // Press and release on the same spot count as one tap, and the command goes out on the
    // release.
    ASSERT_TRUE(bench.lastCommand().has_value());
    EXPECT_EQ(bench.lastCommand()->value("c", ""), "mute");
    stepRemoteClock(bench.clock, 80);
    const QColor mid = panel.muteGround();
    EXPECT_NE(mid, live);
    EXPECT_NE(mid, muted);
    // The circle grows back while the colour turns, so after 80 ms it is already more than a pixel
    // above its smallest size.
    EXPECT_GT(panel.muteSide(), 144 * 0.85 + 1);
    stepRemoteClock(bench.clock, 90);
    EXPECT_EQ(panel.muteGround(), muted);
    EXPECT_DOUBLE_EQ(panel.muteSide(), 144);
}

} // namespace
} // namespace quorvel
