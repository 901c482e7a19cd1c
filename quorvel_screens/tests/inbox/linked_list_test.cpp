// The conversation list's side of the linked chats: the phone's texts noted
// and folded away, and the members' chats left out of their networks' rows.

#include "quorvel_screens/inbox/inbox_list_network.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/inbox/chat_links.h"
#include "quorvel_messaging/inbox/merged_chats.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/tests/inbox/fake_network.h"

#include <gtest/gtest.h>

namespace quorvel::inbox_screens {
namespace {

// Links one Signal chat with one phone number and checks both ends of the list: foldedTextsOf
// picks the phone threads to hide, and listNetworksOf gives the network rows without the linked
// chat plus a row for the linked ones. phoneThread makes the threads, with a date that grows with
// the id. The merged chats are built before the inbox, which takes a pointer to them, and get the
// inbox back through useInbox before the link is made.
conversation_list::ListConversation phoneThread(qint64 id, const char *address, bool group = false) {
    conversation_list::ListConversation c;
    c.id = id;
    c.date = 1000 * id;
    Person p;
    p.address = QString::fromUtf8(address);
    c.people = {p};
    c.group = group;
    return c;
}

TEST(LinkedList, FoldedTextsAndMembersLeaveTheirOwnRows) {
    Sms phone;
    AppState app(phone);
    ChatLinks links(&app);
    MergedChats::Deps d;
    d.links = &links;
    MergedChats linked(std::move(d));
    auto owned = std::make_unique<inbox_testing::FakeNetwork>(QStringLiteral("signal"), QStringLiteral("Signal"));
    owned->shownState = InboxState::ready;
    owned->chatList = {inbox_testing::chatOf("signal", "s1", "Ann"), inbox_testing::chatOf("signal", "s2", "Bo")};
    Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    deps.linked = &linked;
    Inbox inbox(std::move(deps));
    linked.useInbox(&inbox);
    links.link(ChatLinks::chat(QStringLiteral("signal"), QStringLiteral("s1")),
               ChatLinks::text(QStringLiteral("+15550001")));

    // A group with the same one address is never folded.
    const QSet<qint64> folded = foldedTextsOf(
        linked, {phoneThread(1, "+15550001"), phoneThread(2, "+15550002"), phoneThread(3, "+15550001", true)});
    // Thread 1 has the linked number and is folded; thread 2 has another number and stays.
    EXPECT_EQ(folded, QSet<qint64>{1});

    QObject owner;
    const auto rows = listNetworksOf(inbox, &owner);
    // The inbox was given a single network; the second row is the merged chats, holding the one
    // linked person.
    ASSERT_EQ(rows.size(), 2);
    QStringList signalRows;
    for (const auto &c : rows[0]->shownChats())
        signalRows << c.id;
    // s1 has moved to the linked row and must not show twice, so Signal keeps s2 alone. The linked
    // row takes the title "Ann" from the Signal member.
    EXPECT_EQ(signalRows, QStringList{QStringLiteral("s2")});
    ASSERT_EQ(rows[1]->id(), QStringLiteral("linked"));
    ASSERT_EQ(rows[1]->shownChats().size(), 1);
    EXPECT_EQ(rows[1]->shownChats()[0].title, QStringLiteral("Ann"));
}

} // namespace
} // namespace quorvel::inbox_screens
