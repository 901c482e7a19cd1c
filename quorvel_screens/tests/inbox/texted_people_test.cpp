// The people of a space carried by text: not an SMS space, the texter's own
// device with nobody yet, adding someone by name and number, and refusals.

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circle_keys.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/circles/sms_space.h"
#include "quorvel_screens/inbox/texted_people_screen.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_screens/tests/inbox/texted_fixture.h"
#include "quorvel_messaging/tests/standalone/store_fixture.h"

#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/fs_store.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace quorvel::inbox_screens {
namespace {

using stelvane::Json;
using stelvane::testing::waitFor;

// Each test gets a newly made circle and space, so someone added in one test isn't there in the
// next.
class TextedPeopleRig : public ::testing::Test, public inbox_screens_testing::TextedSpace {};

TEST_F(TextedPeopleRig, AChannelWithoutATexterIsNoSmsSpace) {
    brisomar::testing::Themed ui;
    VoiceChannel other = space;
    // Only the seed differs from the texted space, and no space has this one. The texter is
    // therefore looked for by seed, and finding none is enough to leave out the form for adding.
    other.seed = QString(64, QLatin1Char('b'));
    auto *screen = ui.add(new TextedPeopleScreen(other, spaces));
    ui.show();
    EXPECT_EQ(screen->callout(), QStringLiteral("This isn't an SMS space."));
    EXPECT_FALSE(screen->texter());
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("texted-add")));
}

TEST_F(TextedPeopleRig, TheTexterAddsSomeoneAndAnEmptyNumberKeepsTheFields) {
    brisomar::testing::Themed ui;
    auto *toasts = new brisomar::BrisomarToastProvider;
    auto *screen = new TextedPeopleScreen(space, spaces, toasts);
    ui.add(toasts);
    ui.window.resize(480, 900);
    ui.show();
    // True because the id in the space's "sms" mark and the one spaces.me gives are both the
    // owner's.
    ASSERT_TRUE(screen->mine());
    EXPECT_TRUE(screen->callout().startsWith(QStringLiteral("Your phone texts for ")));
    auto *nobody = screen->findChild<QWidget *>(QStringLiteral("texted-nobody"));
    ASSERT_TRUE(nobody);
    EXPECT_TRUE(nobody->findChild<QLabel *>()->text().startsWith(QStringLiteral("Nobody yet.")));
    const QList<TextedMember> members = screen->members();
    ASSERT_FALSE(members.isEmpty());
    // The user has an entry of their own even while the screen says that nobody is there yet.
    EXPECT_TRUE(members.first().me);
    EXPECT_EQ(members.first().how, QStringLiteral("Your phone texts for this space from +15550000001. You see everything here."));

    // An empty number: refused, the fields keep what was typed.
    screen->nameField()->lineEdit()->setText(QStringLiteral(" Ann "));
    waitFor(screen->add());
    ASSERT_TRUE(toasts->current());
    EXPECT_EQ(toasts->current()->message, QStringLiteral("They couldn't be added: a number is needed, and once is enough."));
    // The name is still there with its blanks, exactly as typed. Once the adding works, the toast
    // says "Ann" without them.
    EXPECT_EQ(screen->nameField()->lineEdit()->text(), QStringLiteral(" Ann "));

    screen->numberField()->lineEdit()->setText(QStringLiteral("+15557654321"));
    waitFor(screen->add());
    EXPECT_EQ(toasts->current()->message, QStringLiteral("Ann is texted now"));
    EXPECT_TRUE(screen->nameField()->lineEdit()->text().isEmpty());
    // Only Ann is counted here: the user's own entry is in the screen's members() but not among
    // the space's people.
    ASSERT_EQ(spaces.people(space.seed).size(), 1u);
    // The people are stored by the time add() ends, but the list may be rebuilt a little later, so
    // the new row is pumped for. Its name is "texted-" and the number.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->findChild<QWidget *>(QStringLiteral("texted-+15557654321")); }));
    // Replaced widgets stay children of the screen until their deferred delete is sent, and
    // findChild() would still find the "texted-nobody" row among them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the list before the change
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("texted-nobody")));
}

} // namespace
} // namespace quorvel::inbox_screens
