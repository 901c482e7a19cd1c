// The SDK panes' smaller faults: a bad link's problem reads in red, a
// post-as name is bounded, and a space whose relay can't be reached says so
// on its pane.
#include "stelvane_admin/admin_look.h"
#include "stelvane_admin/admin_pieces.h"
#include "stelvane_admin/panes/sdk_panes.h"
#include "stelvane_admin/sdk_spaces.h"

#include "stelvane_admin/tests/common/app_gallery.h"
#include "stelvane_admin/tests/common/panes_fixture.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using testing::AppShot;
using testing::PanesWorld;
using testing::ShotLook;

TEST(SdkFaults, ABadLinksProblemReadsInRed) {
    PanesWorld world;
    for (const QString &theme : {QStringLiteral("dark"), QStringLiteral("light")}) {
        AppShot shot(ShotLook{theme});
        auto *pane = shot.put(new AddSdkPane(world.sdk, [](const QString &) {}));
        shot.show();
        pane->findChild<brisomar::BrisomarInput *>("admin-add-link")->setValue("not a link");
        pane->findChild<AdminButton *>("admin-add-go")->pressable()->activate();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return pane->problem().has_value(); }, 2000));
        shot.settle();
        auto *note = pane->findChild<AdminNote *>("admin-add-problem");
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->textPiece()->style().color, adminInk(*shot.tokens(), QColor(0xF2766B))) << theme.toStdString();
    }
}

TEST(SdkFaults, APostAsNameIsBoundedWithoutCuttingACharacter) {
    PanesWorld world;
    const QString huge(30945, QLatin1Char('n'));
    auto [key, link] = makeSdkSpace("Shop", {});
    const QString id = stelvane::testing::waitFor(world.sdk.add(link, key, huge, {}));
    EXPECT_EQ(world.sdk.byId(id)->as.size(), 64);

    // Cut before a character that two units make, not between them.
    const QString emoji = QString(63, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("bc");
    stelvane::testing::waitFor(world.sdk.rename(id, emoji));
    EXPECT_EQ(world.sdk.byId(id)->as, QString(63, QLatin1Char('a')));
    stelvane::testing::waitFor(world.sdk.rename(id, QStringLiteral("  Desk  ")));
    EXPECT_EQ(world.sdk.byId(id)->as, "Desk");

    // The fields take no more than the store keeps.
    AppShot shot;
    auto *pane = shot.put(new AddSdkPane(world.sdk, [](const QString &) {}));
    shot.show();
    auto *as = pane->findChild<brisomar::BrisomarInput *>("admin-add-as");
    ASSERT_NE(as, nullptr);
    as->lineEdit()->selectAll();
    as->lineEdit()->insert(huge);
    EXPECT_LE(as->text().size(), 64);
}

TEST(SdkFaults, ARelayThatCantBeReachedIsSaidOnThePane) {
    PanesWorld world;
    auto [key, link] = makeSdkSpace("Shop", {});
    // A plain ws:// relay address on a loopback port nothing listens on.
    const QString id =
        stelvane::testing::waitFor(world.sdk.add(link, key, "Team", QStringLiteral("ws://127.0.0.1:9/hub")));
    ASSERT_NE(world.sdk.room(id), nullptr);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return world.sdk.reachProblem(id).has_value(); }, 15000));
    AppShot shot;
    auto *card = shot.put(new SdkHereCard(world.sdk, *world.sdk.byId(id), [] {}));
    shot.show();
    auto *note = card->findChild<AdminNote *>("admin-sdk-unreachable");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->textPiece()->text().startsWith("Can't reach this space's relay at ws://127.0.0.1:9/hub: "))
        << note->textPiece()->text().toStdString();
    stelvane::testing::waitFor(world.sdk.close(id));
}

} // namespace
} // namespace stelvane::admin
