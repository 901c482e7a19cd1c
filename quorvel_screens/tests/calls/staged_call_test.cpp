/*
 * Checks who takes the stage in a call, when the sharing banner shows, how a pin follows its
 * session, and when a person's sheet offers to pin them. Sessions are built with null
 * collaborators and members are added by hand, so the decisions run on plain data. A CallPin is
 * toggled first, stagedIn reads it together with the session and the dismissed id, and its answer
 * feeds bannerShows; pinChoice reads the same pin and returns an action that changes it.
 */
#include "quorvel_screens/calls/person_sheet.h"
#include "quorvel_screens/calls/staged_call.h"
#include "quorvel_messaging/calls/voice_session.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Fields up to dismissed are input, the rest is the expected outcome. When staged is empty,
// pinned, screen and mirror are not compared.
struct StagedCase {
    const char *what;
    bool myVideo = false, myScreen = false;
    std::vector<std::pair<QString, VoiceMember>> members;
    // The user's own tile is pinned as "me", not by the id that the session's me function returns.
    std::optional<QString> pin;
    std::optional<QString> dismissed;
    std::optional<QString> staged; // id
    bool pinned = false, screen = false, mirror = false;
    bool banner = false;
};

VoiceMember stagedMember(bool video, bool screen)
{
    VoiceMember m;
    m.name = QStringLiteral("x");
    m.video = video;
    m.screen = screen;
    return m;
}

TEST(StagedIn, PinsSharersAndTheDismissedOne)
{
    const auto sharer = stagedMember(true, true);
    const auto camera = stagedMember(true, false);
    const auto plain = stagedMember(false, false);
    // A pin wins if its member has a picture, otherwise the first sharer is staged. With b and d
    // both sharing and b dismissed, d does not step in: the stage stays empty and the banner
    // shows. The user's own pin takes the screen before the camera, and the camera alone is
    // mirrored.
    const std::vector<StagedCase> cases = {
        {"a sharer goes on stage by itself, no banner", false, false, {{"a", plain}, {"b", sharer}}, {}, {}, "b", false, true, false, false},
        {"a dismissed sharer leaves the banner", false, false, {{"b", sharer}}, {}, "b", {}, false, false, false, true},
        {"a pinned camera beats the sharer", false, false, {{"b", sharer}, {"c", camera}}, "c", {}, "c", true, false, false, true},
        {"a pin without a picture falls back", false, false, {{"b", sharer}, {"c", plain}}, "c", {}, "b", false, true, false, false},
        {"only the first sharer stages itself", false, false, {{"b", sharer}, {"d", sharer}}, {}, "b", {}, false, false, false, true},
        {"own screen only when pinned", false, true, {}, {}, {}, {}, false, false, false, true},
        {"own pin prefers the screen", true, true, {}, "me", {}, "me", true, true, false, true},
        {"own camera pinned is mirrored", true, false, {}, "me", {}, "me", true, false, true, false},
        {"nobody", false, false, {{"a", camera}}, {}, {}, {}, false, false, false, false},
    };
    for (const StagedCase &c : cases) {
        // A new session and pin for each case, so no member or pin carries over to the next.
        VoiceSession call(VoiceChannel::ofGroup("g1", "Hikers"), nullptr, nullptr, QStringLiteral("Ann"), 64, false, std::nullopt, {});
        call.me = [] { return QStringLiteral("me-id"); };
        call.video = c.myVideo;
        call.screen = c.myScreen;
        for (const auto &[id, m] : c.members)
            call.addMember(id, m);
        CallPin pin;
        // toggle takes the id even if that member has no picture; it is stagedIn that passes over
        // such a pin.
        if (c.pin)
            pin.toggle(&call, *c.pin);
        const auto staged = stagedIn(nullptr, call, &pin, c.dismissed);
        // Stops the test on a mismatch, so the expected id below is not read when there is none.
        ASSERT_EQ(staged.has_value(), c.staged.has_value()) << c.what;
        if (staged) {
            EXPECT_EQ(staged->id, *c.staged) << c.what;
            EXPECT_EQ(staged->pinned, c.pinned) << c.what;
            EXPECT_EQ(staged->screen, c.screen) << c.what;
            EXPECT_EQ(staged->mirror, c.mirror) << c.what;
        }
        // The second argument is true when someone is staged without a pin. Sharer b staged by
        // itself gives true and no banner; camera c pinned gives false, and the banner points to
        // b's screen. The user's own unpinned screen raises it too.
        EXPECT_EQ(bannerShows(call, staged && !staged->pinned), c.banner) << c.what;
    }
}

TEST(CallPinOfACall, TogglesReplacesAndBelongsToItsSession)
{
    VoiceSession a(VoiceChannel::ofGroup("g1", "A"), nullptr, nullptr, QStringLiteral("Ann"), 64, false, std::nullopt, {});
    VoiceSession b(VoiceChannel::ofGroup("g2", "B"), nullptr, nullptr, QStringLiteral("Ann"), 64, false, std::nullopt, {});
    a.me = [] { return QStringLiteral("me-id"); };
    a.addMember(QStringLiteral("p"), stagedMember(true, true));
    CallPin pin;
    pin.toggle(&a, QStringLiteral("p"));
    EXPECT_EQ(pin.inCall(&a).value_or(""), QStringLiteral("p"));
    // The pin is tied to the session it was made in, so another call does not see it.
    EXPECT_FALSE(pin.inCall(&b).has_value());
    pin.toggle(&b, QStringLiteral("q"));
    EXPECT_FALSE(pin.inCall(&a).has_value()) << "a new pin replaces the old one";
    // Toggling the same id in the same session a second time clears the pin.
    pin.toggle(&b, QStringLiteral("q"));
    EXPECT_FALSE(pin.who().has_value());
    // Pinning needs a picture: p has one, "gone" is not a member, and the user has neither camera
    // nor screen on.
    EXPECT_TRUE(CallPin::canPin(a, QStringLiteral("p")));
    EXPECT_FALSE(CallPin::canPin(a, QStringLiteral("gone")));
    EXPECT_FALSE(CallPin::canPin(a, QStringLiteral("me")));

    // Leaving a pinned sharer's stage clears the pin and dismisses them.
    pin.toggle(&a, QStringLiteral("p"));
    QString left;
    // The callback receives the dismissed id before leaveStage returns, so both effects can be
    // checked at once.
    leaveStage(&pin, a, QStringLiteral("p"), true, [&](const QString &id) { left = id; });
    EXPECT_FALSE(pin.who().has_value());
    EXPECT_EQ(left, QStringLiteral("p"));
}

TEST(PersonSheetPin, OfferedWithAPictureOrWhilePinned)
{
    VoiceSession call(VoiceChannel::ofGroup("g1", "A"), nullptr, nullptr, QStringLiteral("Ann"), 64, false, std::nullopt, {});
    call.me = [] { return QStringLiteral("me-id"); };
    call.addMember(QStringLiteral("cam"), stagedMember(true, false));
    call.addMember(QStringLiteral("none"), stagedMember(false, false));
    CallPin pin;
    EXPECT_FALSE(pinChoice(&pin, &call, QStringLiteral("none")).has_value());
    EXPECT_FALSE(pinChoice(&pin, &call, QStringLiteral("me")).has_value()) << "no camera, no screen";
    auto offered = pinChoice(&pin, &call, QStringLiteral("cam"));
    ASSERT_TRUE(offered.has_value());
    EXPECT_EQ(offered->label, QStringLiteral("Pin"));
    EXPECT_EQ(offered->detail, QStringLiteral("Keep their picture large. Only you see it that way."));
    // The action carries out the toggle itself; the caller needs neither the pin nor the id to run
    // it.
    offered->action();
    EXPECT_EQ(pin.inCall(&call).value_or(""), QStringLiteral("cam"));
    // Pinned, the camera gone: still offered, as Unpin.
    call.members[0].second.video = false;
    // Asked again because the label depends on the pin at the time of asking. Being pinned is
    // enough for an offer, or the user could not undo it here.
    auto again = pinChoice(&pin, &call, QStringLiteral("cam"));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->label, QStringLiteral("Unpin"));
    again->action();
    EXPECT_FALSE(pin.who().has_value());
    // Turning on the user's own camera makes "me" pinnable, and the wording changes from "their"
    // to "your".
    call.video = true;
    EXPECT_EQ(pinChoice(&pin, &call, QStringLiteral("me"))->detail, QStringLiteral("Keep your picture large. Only you see it that way."));
}

} // namespace
} // namespace quorvel
