// A network plug-in's connection card and switching a network off.

#include "quorvel_messaging/conversation/scroll_memory.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/inbox_screens/network_card.h"
#include "quorvel_messaging/kit/choices.h"
#include "quorvel_messaging/tests/inbox_screens/chat_fake.h"

#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/navigator.h"

#include <gtest/gtest.h>

namespace quorvel::inbox_screens {
namespace {

// Checks the wording that a network's state and account lead to, and the path from turning a
// network off to its sign-out. The fake reads its account and its "coming soon" flag from plain
// fields, so a test can change them between two calls on the same object. Turning off a signed-in
// network goes through a choice sheet on the navigator, and the sign-out and the forgetting of
// scroll places follow from the choice made there.
class AccountFake : public inbox_screens_testing::ChatFake {
public:
    using ChatFake::ChatFake;
    std::optional<QString> account() const override { return signedInAs; }
    bool comingSoon() const override { return soon; }
    std::optional<QString> signedInAs;
    bool soon = false;
};

TEST(NetworkCard, SummaryAndTitleFollowTheState) {
    AccountFake n(QStringLiteral("signal"), QStringLiteral("Signal"));
    // Ready appears twice: without an account both texts fall back to "Signed in", and with one
    // the title is the bare account.
    struct Case {
        InboxState state;
        std::optional<QString> account;
        const char *summary;
        const char *title;
    } cases[] = {
        {InboxState::unavailable, std::nullopt, "Not in this build", "Not in this build"},
        {InboxState::signedOut, std::nullopt, "Not signed in", "Sign in to Signal"},
        {InboxState::signingIn, std::nullopt, "Signing in…", "Carry on signing in"},
        {InboxState::ready, std::nullopt, "Signed in", "Signed in"},
        {InboxState::ready, QStringLiteral("+15551230000"), "Signed in as +15551230000", "+15551230000"},
    };
    for (const Case &c : cases) {
        n.shownState = c.state;
        n.signedInAs = c.account;
        EXPECT_EQ(networkSummary(n), QString::fromUtf8(c.summary));
        EXPECT_EQ(connectionTitle(n), QString::fromUtf8(c.title));
    }
    // The fake is still ready and has an account from the last case, so this shows that "coming
    // soon" goes ahead of the state.
    n.soon = true;
    EXPECT_EQ(networkSummary(n), QStringLiteral("Coming soon"));
}

TEST(NetworkCard, TurningOffASignedInNetworkAsksAndForgetsItsChats) {
    brisomar::testing::Themed ui;
    auto *nav = new stelvane::view::Navigator;
    auto *home = new QWidget;
    nav->push(home, stelvane::view::Transition::instant());
    ui.add(nav);
    ui.show();
    auto owned = std::make_unique<AccountFake>(QStringLiteral("signal"), QStringLiteral("Signal"));
    // Taken before the move below, because the inbox owns the fake from then on. The pointer is
    // good while the inbox lives.
    AccountFake *net = owned.get();
    Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    Inbox inbox(std::move(deps));
    conversation::ScrollMemory memory;
    // Both keys end in the same chat id and differ just in the network, so forgetting by chat id
    // alone would be caught.
    memory.hold(QStringLiteral("inbox:signal:c1"), 3);
    memory.hold(QStringLiteral("inbox:bluesky:c1"), 3);

    // The task ends while the sheet is still open; the sign-out belongs to the choice, not to this
    // wait.
    stelvane::testing::waitFor(turnOffNetwork(home, &inbox, net, &memory));
    auto *sheet = qobject_cast<kit::ChoiceSheet *>(nav->current()->page());
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(net->asked.filter(QStringLiteral("signOut")).isEmpty()); // nothing before the choice
    sheet->choose(0);
    // The sign-out runs from the event loop after the choice, hence the pumping. The scroll places
    // are checked right after it, without another wait, so they must be gone by then.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return net->asked.contains(QStringLiteral("signOut")); }));
    EXPECT_FALSE(memory.of(QStringLiteral("inbox:signal:c1")));
    EXPECT_TRUE(memory.of(QStringLiteral("inbox:bluesky:c1")));

    // Signed out already: off at once, no question.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return nav->current() && nav->current()->page() == home; }));
    net->shownState = InboxState::signedOut;
    stelvane::testing::waitFor(turnOffNetwork(home, &inbox, net, &memory));
    // Gives a sheet, had one been opened, the frames to appear before the page is compared.
    stelvane::view::pumpFrames();
    EXPECT_EQ(nav->current()->page(), home);
}

} // namespace
} // namespace quorvel::inbox_screens
