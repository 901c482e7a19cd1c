// A space's roles and settings page, the role editor, the role choice and
// the moderation rows through the client's real root, on rooms of a
// loopback relay. Pictures (STELVANE_GALLERY_OUT) in light
// and dark at 2x, at 150 % text and right to left, with long and empty
// content.
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_admin/client_root.h"
#include "stelvane_admin/panes/space_pane.h"
#include "stelvane_admin/panes/voice_holds.h"
#include "stelvane_admin/tests/common/app_gallery.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/window_services.h"

#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_messaging/tests/spaces/spaces_fixture.h"
#include "quorvel_screens/spaces/hangout_settings.h"
#include "quorvel_messaging/spaces/space_history.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_screens/calls/role_choice.h"
#include "quorvel_screens/spaces/roles/roles_screen.h"
#include "stelvane_base/clock.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/layout.h"
#include "stelvane_view/navigator.h"
#include "quorvel_messaging/spaces/hangout_moderation.h"

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using quorvel::spaces_testing::RoomClient;
using quorvel::spaces_testing::roomUntil;
namespace hs = quorvel::hangout_screen;

// Takes pictures of the pages where a space's roles, settings and moderation are handled, seen by
// its owner, by a plain member and in a space without an owner. fill() gives the owner's room
// people, roles and a ban, and waits until the member's room has the same roster, so it must run
// before a page that shows them. shoot() hosts a page, optionally presses something on it, waits
// until it is drawn and saves it. The console test goes through another harness, and the last test
// builds its own spaces services, with and without a relay.
void settleRoles(stelvane::FakeClock &clock) {
    for (int i = 0; i < 30; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

struct RolesLook {
    const char *name;
    const char *theme;
    int textPercent;
    bool rtl;
};

// Four looks for the tests that use shoot(); the console test takes its looks from galleryLooks()
// instead.
const RolesLook kRolesLooks[] = {
    {"light-2x", "light", 100, false},
    {"dark-2x", "dark", 100, false},
    {"light-150-2x", "light", 150, false},
    {"dark-rtl-2x", "dark", 100, true},
};

class SpaceRolesGallery : public quorvel::spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        owner.connect(url);
        member.connect(url);
        space = quorvel::VoiceChannel::make(QStringLiteral("Lounge of the Northern Allotments Society"),
                                            quorvel::SpaceKind(quorvel::SpaceKind::Voice), {});
        space.ownerKey = stelvane::crypto::NetCrypto::hex(owner.signer->publicKey());
        owner.enter(space);
        member.enter(space);
        // Entering goes over the relay, so the owner's room learns of the member a little later.
        // The moderation rows are about that member and need it to be known.
        ASSERT_TRUE(roomUntil([&] { return owner.room->person(member.id()) != nullptr; }));
    }
    // A moderator with a long name, a custom role, a ban.
    void fill() {
        // Ids of people without a client of their own: they come into the owner's room through the
        // greetings below. Bo becomes the moderator and Nour gets the custom role.
        const QString bo = QString(32, QLatin1Char('b'));
        const QString nour = QString(32, QLatin1Char('c'));
        owner.hear(bo, stelvane::Json{{"t", "hi"}, {"n", "Bartholomew Featherstonehaugh-Wainwright the Younger"}});
        owner.hear(nour, stelvane::Json{{"t", "hi"}, {"n", "نور الهدى"}});
        // Waits for the second of the two greetings; Bo's was heard before it.
        ASSERT_TRUE(roomUntil([&] { return owner.room->person(nour) != nullptr; }));
        // The roster changes run one after another, each waited for and checked, because later
        // ones build on earlier ones.
        ASSERT_TRUE(stelvane::testing::waitFor(owner.room->moderation().setRole(bo, QStringLiteral("moderator"))));
        // The id rlead is what ties things together: it is given to Nour below and opened by
        // RoleEditor, so it must stay the same in all three places.
        quorvel::Role lead = hs::newRole(QStringLiteral("rlead"));
        lead.name = QStringLiteral("Seed swap organisers and their helpers");
        lead.rank = 25;
        lead.color = QStringLiteral("#9b59b6");
        // Saved before it is given to anyone, so that the role exists when Nour is put into it.
        ASSERT_TRUE(stelvane::testing::waitFor(owner.room->moderation().saveRole(lead)));
        ASSERT_TRUE(stelvane::testing::waitFor(owner.room->moderation().setRole(nour, QStringLiteral("rlead"))));
        // This id has sent no greeting, so the ban is on someone the room has no name for.
        ASSERT_TRUE(stelvane::testing::waitFor(owner.room->moderation().ban(QString(32, QLatin1Char('d')))));
        // The changes were made in the owner's room and reach the member's over the relay. Equal
        // versions mean they have arrived; without this wait the member's pages could show the old
        // roles.
        ASSERT_TRUE(roomUntil([&] { return member.room->roster().version == owner.room->roster().version; }));
    }
    RoomClient owner{QStringLiteral("Olive")};
    RoomClient member{QStringLiteral("Mo")};
    quorvel::VoiceChannel space;
};

// The page in the client's root, laid out before it shows.
void shoot(const RolesLook &look, const QString &name, const std::function<QWidget *()> &make,
           const std::function<void(QWidget *)> &then = {}, QSize size = QSize(560, 900)) {
    client_gallery::ClientShot shot({look.theme, 2, look.textPercent, size});
    // The caller passes a function and not a finished widget, so that the page is built after shot
    // has been set up.
    QWidget *page = make();
    client_gallery::HostedWindow hosted(&shot.state);
    auto *root = hosted.put(page);
    root->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
    root->resize(size);
    stelvane::view::showLaidOut(root);
    settleRoles(shot.clock);
    if (then) {
        then(page);
        settleRoles(shot.clock);
    }
    // Under load the page may not have drawn yet: wait until the window is more than its ground.
    stelvane::testing::pumpUntil([&] {
        // Looks at every seventh pixel both ways, about one in 49, to keep the repeated check
        // cheap. The top left pixel counts as the ground, and one pixel of another colour is
        // enough to go on.
        const QImage g = root->grab().toImage();
        const QRgb first = g.pixel(0, 0);
        for (int y = 0; y < g.height(); y += 7)
            for (int x = 0; x < g.width(); x += 7)
                if (g.pixel(x, y) != first)
                    return true;
        // Still a single colour: try again. The wait ends after 5000 ms at the latest, and the
        // picture is then saved as it is.
        return false;
    }, 5000);
    // The name pick-role with dark-rtl-2x gives space-roles-pick-role-dark-rtl-2x.
    const QString file = QStringLiteral("space-roles-%1-%2").arg(name, QString::fromUtf8(look.name));
    shot.saveAndClose(root, file.toUtf8().constData());
}

TEST_F(SpaceRolesGallery, RolesAndSettingsForms) {
    fill();
    // Hooks that do nothing, given to the owner's settings form alone; the other two pages here
    // are made without hooks.
    hs::RolesHooks hooks;
    hooks.invite = [](QWidget *, quorvel::HangoutRoom *) {};
    hooks.exportChat = [](QWidget *, quorvel::HangoutRoom *) {};
    hooks.editAbout = [](QWidget *, quorvel::HangoutRoom *) {};
    hooks.deleteSpace = [](QWidget *, quorvel::HangoutRoom *) {};
    for (const RolesLook &look : kRolesLooks) {
        // The third argument chooses the form: true for the settings form, false for the roles
        // page.
        shoot(look, "settings-owner", [&] { return new hs::RolesScreen({}, owner.room.get(), true, hooks); });
        shoot(look, "roles-member", [&] { return new hs::RolesScreen({}, member.room.get(), false); });
        // The role choice over the page, for the moderator.
        shoot(look, "pick-role", [&] { return new hs::RolesScreen({}, owner.room.get(), false); },
              [&](QWidget *page) {
                  // Rows for people are found by the object name person- and the id, here that of
                  // Bo, whom fill() made moderator.
                  auto *row = page->findChild<quorvel::kit::SettingRow *>("person-" + QString(32, QLatin1Char('b')));
                  ASSERT_TRUE(row && row->row().onPress);
                  // Calls the row's own handler directly, so no mouse position or hit test is
                  // involved, and the choice opens over the settled page.
                  row->row().onPress();
              });
    }
}

// The console's room pane on the owner's room, its People & roles tab in
// the settings form, with the choice of the role new people join as open.
TEST_F(SpaceRolesGallery, ConsolePeopleAndRolesTab) {
    fill();
    for (const testing::ShotLook &look : testing::galleryLooks({1100, 760})) {
        // Declared before the harness, so that the fake time is in place while the console is
        // built and until it is gone.
        stelvane::FakeClock clock;
        testing::AppShot ui(look);
        HostedScreens screens;
        // The console knows its rooms by a general type. The cast finds out whether this one is a
        // voice space with a hangout behind it; for another kind of room the function gives null
        // instead of a page.
        screens.roles = [](SpaceRoom *room, bool settingsForm) -> QWidget * {
            auto *held = qobject_cast<VoiceSpaceRoom *>(room);
            return held ? new hs::RolesScreen({}, held->hangout(), settingsForm) : nullptr;
        };
        RoomAdmin::Shape shape;
        shape.room = spaceRoomOf(owner.room.get());
        shape.icon = stelvane::icons::lucide::headphones;
        shape.color = QColor(0x8F, 0xC1, 0xE3);
        shape.subtitle = QStringLiteral("Chat & voice · yours");
        shape.spaceSettings = true;
        auto *admin = ui.put(new RoomAdmin(shape, screens));
        ui.show();
        auto *joinAs = admin->findChild<quorvel::kit::SettingRow *>(QStringLiteral("newcomer-role"));
        // The look is added to the message, since the same check runs once for each look.
        ASSERT_TRUE(joinAs && joinAs->row().onPress) << look.name().toStdString();
        joinAs->row().onPress();
        // The sheet has to exist before time moves on: settle first, then advance by 400 ms so
        // that its opening ends before the picture.
        ui.settle();
        clock.advance(400); // the sheet risen
        ui.save(QStringLiteral("space-console-roles-newcomer"));
    }
}

TEST_F(SpaceRolesGallery, EmptyRoomWithoutOwner) {
    RoomClient old{QStringLiteral("Early")};
    old.connect(url);
    // No ownerKey is set here, unlike in SetUp(), and fill() isn't called: the space has no owner
    // and no roles, ban or guests added by the test.
    auto before = quorvel::VoiceChannel::make(QStringLiteral("Old lounge"), quorvel::SpaceKind(quorvel::SpaceKind::Voice), {});
    old.enter(before);
    for (const RolesLook &look : kRolesLooks)
        shoot(look, "settings-no-owner", [&] { return new hs::RolesScreen({}, old.room.get(), true); });
}

TEST_F(SpaceRolesGallery, RoleEditor) {
    fill();
    for (const RolesLook &look : kRolesLooks) {
        shoot(look, "editor-admin", [&] { return new hs::RoleScreen(owner.room.get(), QStringLiteral("admin")); });
        // This role exists because fill() saved it, while admin and moderator are named without
        // having been made here.
        shoot(look, "editor-custom", [&] { return new hs::RoleScreen(owner.room.get(), QStringLiteral("rlead")); });
        // Opened from the member's room. fill() gives that member no role, so this shows the
        // editor to someone without one.
        shoot(look, "editor-member-view", [&] { return new hs::RoleScreen(member.room.get(), QStringLiteral("moderator")); });
    }
}

TEST_F(SpaceRolesGallery, ModerationRows) {
    fill();
    for (const RolesLook &look : kRolesLooks) {
        // The owner looking at the member; the next picture turns it round, the member looking at
        // the owner, and is lower, 240 against 420.
        shoot(
            look, "moderation",
            [&] { return new hs::HangoutModeration(owner.room.get(), member.id(), QStringLiteral("Mo")); }, {},
            QSize(560, 420));
        shoot(
            look, "moderation-own",
            [&] { return new hs::HangoutModeration(member.room.get(), owner.id(), QStringLiteral("Olive")); }, {},
            QSize(560, 240));
    }
}

// The page the space menu opens, on a spaces service with or without the relay.
TEST_F(SpaceRolesGallery, SettingsPageFromTheMenu) {
    // Builds a started spaces service on the given carrier, where null stands for no relay. It
    // keeps pointers to settings and history, so both must outlive the service it returns.
    const auto serviceOn = [&](quorvel::HubCarrier *carrier, quorvel::AppState &settings,
                               quorvel::SpaceHistory &history) {
        quorvel::VoicePorts p;
        p.carrier = [carrier] { return carrier; };
        p.groups = [] { return std::vector<quorvel::SpaceGroup>{}; };
        p.myName = [] { return QStringLiteral("Olive"); };
        p.username = [] { return std::optional<QString>(); };
        p.want = [](const QString &, bool) {};
        p.wire = [](quorvel::HangoutRoom &) {};
        p.history = &history;
        auto v = std::make_unique<quorvel::Voice>(p);
        // Waits for the start to finish, so that a page never meets a service that is still
        // loading.
        stelvane::testing::waitFor(v->start(&settings));
        return v;
    };
    // Two sets of preferences, one per service, so that what one stores doesn't turn up in the
    // other. They and the histories are declared above the services and so are destroyed after
    // them.
    quorvel::spaces_testing::SpacesPrefsScope phone, phone2;
    quorvel::AppState settings{phone.link}, settings2{phone2.link};
    quorvel::SpaceHistory history, history2;
    auto offline = serviceOn(nullptr, settings, history);
    // Uses the carrier of the owner's client, which SetUp() has connected to the relay.
    auto online = serviceOn(owner.carrier, settings2, history2);
    hs::SpaceServices away;
    away.voice = offline.get();
    hs::SpaceServices here;
    here.voice = online.get();
    here.exportChat = [](QWidget *, quorvel::HangoutRoom *) {};
    // Neither client enters this space beforehand, so the page has to come by the room through the
    // service it was given.
    auto garden = quorvel::VoiceChannel::make(QStringLiteral("Garden of the Northern Allotments Society"),
                                              quorvel::SpaceKind(quorvel::SpaceKind::Text), {});
    garden.ownerKey = stelvane::crypto::NetCrypto::hex(owner.signer->publicKey());
    // Has neither a name nor an owner key, for the page's words when there is no name to show.
    const auto unnamed = quorvel::VoiceChannel::make(QString(), quorvel::SpaceKind(quorvel::SpaceKind::Text), {});
    for (const RolesLook &look : kRolesLooks) {
        shoot(look, "menu-unreachable", [&] { return new hs::HangoutSettingsScreen(away, space); });
        shoot(look, "menu-unreachable-unnamed", [&] { return new hs::HangoutSettingsScreen(away, unnamed); });
        shoot(look, "menu-held", [&] { return new hs::HangoutSettingsScreen(here, garden); },
              [&](QWidget *page) {
                  // The room may be missing at first and then be there but not yet open, so both
                  // are checked on each try. A picture taken sooner could look like the
                  // unreachable page.
                  ASSERT_TRUE(roomUntil([&] {
                      auto *held = qobject_cast<hs::HangoutSettingsScreen *>(page)->room();
                      return held && held->isOpen();
                  }));
              });
    }
}

} // namespace
} // namespace stelvane::admin
