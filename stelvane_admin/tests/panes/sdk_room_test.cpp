// An SDK space kept in sdk-spaces.json, looked after from the console
// against the project's relay on loopback: its pane opens the room as the
// owner on a connection of its own, and another client's post reaches it.

#include "stelvane_admin/admin_home.h"
#include "stelvane_admin/admin_kit.h"
#include "stelvane_admin/panes/register_panes.h"
#include "stelvane_admin/panes/space_pane.h"
#include "stelvane_admin/panes/voice_holds.h"
#include "stelvane_admin/sdk_spaces.h"
#include "stelvane_admin/tests/common/panes_fixture.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/segmented_control.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "stelvane_base/json.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using quorvel::spaces_testing::RoomClient;
using quorvel::spaces_testing::roomUntil;

class SdkRoomRelay : public quorvel::spaces_testing::SpaceRoomRelay {};

TEST_F(SdkRoomRelay, TheKeptSpaceOpensAsItsOwnerAndHearsAnotherClient) {
    testing::PanesWorld world;
    world.screens->sdkRoom = [&world](const SdkSpace &s) -> SpaceRoom * {
        return spaceRoomOf(world.sdk.room(s.id));
    };
    const auto [key, link] = makeSdkSpace(QStringLiteral("Shop chat"), {});
    const auto [otherKey, otherLink] = makeSdkSpace(QStringLiteral("Help desk"), {});
    const QString seed = quorvel::VoiceChannel::fromLink(link)->seed;
    const QString otherSeed = quorvel::VoiceChannel::fromLink(otherLink)->seed;

    // One good entry on this relay, one whose key is written in capitals.
    Json list = Json::array();
    list.push_back(Json{{"id", toStd(seed.left(12))}, {"link", toStd(link)}, {"key", toStd(key)},
                        {"as", "Desk"}, {"hub", toStd(url)}});
    list.push_back(Json{{"id", toStd(otherSeed.left(12))}, {"link", toStd(otherLink)}, {"key", toStd(otherKey.toUpper())}});
    const QString path = world.dir.filePath(QStringLiteral("seeded-sdk-spaces.json"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dumpJson(list));
    }
    SdkSpaces &sdk = world.sdk;
    stelvane::testing::waitFor(sdk.load(std::make_shared<FileSdkKeep>(path)));
    ASSERT_EQ(sdk.all().size(), 1);
    const QString id = seed.left(12);

    registerConsolePanes();
    testing::PanesWindow ui;
    auto *home = ui.put(new AdminHome(world.home()));
    ui.show();
    QWidget *row = home->sidebar()->findChild<QWidget *>("admin-place-sdk-" + id);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->findChild<AdminChip *>(), nullptr);
    EXPECT_EQ(row->findChild<AdminChip *>()->shownText(), "SDK");
    EXPECT_EQ(home->sidebar()->findChild<QWidget *>("admin-place-sdk-" + otherSeed.left(12)), nullptr);

    // The pane opens the room as the owner, on the entry's relay.
    home->choose({id, AdminKind::sdk});
    ui.settle();
    auto *admin = home->findChild<RoomAdmin *>();
    ASSERT_NE(admin, nullptr);
    QPointer<quorvel::HangoutRoom> room = sdk.room(id);
    ASSERT_TRUE(room);
    ASSERT_TRUE(roomUntil([&] { return room->joined(); }));
    EXPECT_EQ(room->me(), sdk.all().front().ownerId());
    EXPECT_TRUE(room->canManage());
    EXPECT_EQ(room->route()->carrier()->url(), url);
    EXPECT_EQ(room->myName(), "Desk");

    // Someone else in the space posts; the owner's room hears it.
    RoomClient guest(QStringLiteral("Gus"));
    guest.connect(url);
    guest.enter(sdk.all().front().space);
    ASSERT_TRUE(guest.room->send(QStringLiteral("is anyone minding the shop?")));
    ASSERT_TRUE(roomUntil([&] {
        for (const quorvel::HangoutMessage &m : room->messages())
            if (m.text == u"is anyone minding the shop?" && m.from == guest.id())
                return true;
        return false;
    }));

    // The posting tab: who may post is the owner's to change; the HTML copies whole.
    admin->setTab(QStringLiteral("posting"));
    ui.settle();
    auto *whoPosts = admin->findChild<brisomar::BrisomarSegmentedControl *>("admin-who-posts");
    ASSERT_NE(whoPosts, nullptr);
    EXPECT_TRUE(whoPosts->isEnabled());
    EXPECT_NE(admin->findChild<QWidget *>("admin-sdk-forget"), nullptr);
    auto *copy = admin->findChild<AdminButton *>("admin-embed-copy-html");
    ASSERT_NE(copy, nullptr);
    copy->pressable()->activate();
    ui.settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "<script src=\"https://quorvel.net/sdk/stelvane-chat.js\" defer></script>\n"
              "<stelvane-chat space=\"" +
                  link + "\"></stelvane-chat>");

    // A new posting name reaches the open room; forgetting closes it.
    stelvane::testing::waitFor(sdk.rename(id, QStringLiteral("  Front desk ")));
    EXPECT_EQ(room->myName(), "Front desk");
    stelvane::testing::waitFor(sdk.remove(id));
    ui.settle();
    EXPECT_TRUE(roomUntil([&] { return !room; }));
}

} // namespace
} // namespace stelvane::admin
