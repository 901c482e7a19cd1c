// A friend whose account moves to new keys, on the started console: the
// friend list follows the move as the console hears it, and a move claimed
// twice is marked so that the conversation's line opens the choice.

#include "stelvane_admin/tests/admin/started_console.h"

#include "stelvane_admin/client_window.h"

#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/tests/friends/friends_fixture.h"
#include "quorvel_screens/conversation/bubbles/bubble_row.h"
#include "quorvel_screens/conversation/thread.h"
#include "quorvel_screens/conversation_list/conversation_row.h"
#include "quorvel_screens/conversation_list/list_entry.h"
#include "quorvel_screens/kit/choices.h"

#include <QApplication>
#include <QDateTime>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using quorvel::friends_testing::TestAccount;
using quorvel::friends_testing::recordOf;

ClientHost *movedFriendHost() {
    for (QWidget *top : QApplication::topLevelWidgets())
        if (QWidget *root = top->findChild<QWidget *>("admin-root"))
            if (const ClientDoor *door = ClientDoorScope::peek(root); door && door->host)
                return door->host;
    return nullptr;
}

// The friend "noor", accepted, with a word from them so that their chat is listed.
void befriendNoor(ClientCore &core, const TestAccount &noor) {
    stelvane::Json list = stelvane::Json::array();
    list.push_back(recordOf(noor, QStringLiteral("yes")).toJson());
    EXPECT_EQ(stelvane::testing::waitFor(core.buddies->takeFromAccount(list)), 1);
    stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@noor"), QStringLiteral("hi"),
                                                     QDateTime::currentMSecsSinceEpoch() - 60'000, "m-1"));
}

TEST(MovedFriend, AFriendWhoMovedIsFollowedToTheNewKeysOnTheStartedConsole) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        TestAccount noor, noorNew;
        noor.name = QStringLiteral("noor");
        befriendNoor(core, noor);
        ASSERT_NE(core.moves->take(quorvel::MoveStatement::make(noor.keys, noorNew.keys,
                                                                 QDateTime::currentMSecsSinceEpoch())),
                  quorvel::MoveTake::refused);
        // Heard, the move carries the friendship over: the same person on
        // their new id and key, the old id kept among the former ones.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.buddies->byId(noorNew.id()).has_value(); }))
            << "the friend stayed on their old keys";
        const quorvel::Buddy now = *core.buddies->byId(noorNew.id());
        EXPECT_EQ(now.state, "yes");
        EXPECT_EQ(now.username, "noor");
        EXPECT_EQ(now.key, noorNew.key());
        EXPECT_EQ(now.w, QStringList{noor.id()});
        EXPECT_FALSE(core.buddies->byId(noor.id()));
    });
}

TEST(MovedFriend, KeysMovedTwiceMarkTheFriendAndTheLineOpensTheChoiceOnTheStartedConsole) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        TestAccount noor, one, other;
        noor.name = QStringLiteral("noor");
        befriendNoor(core, noor);
        const qint64 at = QDateTime::currentMSecsSinceEpoch();
        ASSERT_NE(core.moves->take(quorvel::MoveStatement::make(noor.keys, one.keys, at)), quorvel::MoveTake::refused);
        ASSERT_NE(core.moves->take(quorvel::MoveStatement::make(noor.keys, other.keys, at + 1)),
                  quorvel::MoveTake::refused);
        ASSERT_TRUE(core.moves->contested(noor.id()));
        // Whether the first claim was followed before the second came or not,
        // the friend is marked.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            const auto b = core.buddies->byAddress(QStringLiteral("@noor"));
            return b && b->state == QLatin1String("contested");
        })) << "the friend was not marked contested";

        // In the chat, the line about the two claims is pressed: the choice
        // between the new keys comes up.
        const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@noor")}));
        ClientHost *host = movedFriendHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        const QString key = quorvel::conversation_list::ListEntry::textKey(thread);
        quorvel::conversation_list::ConversationRowView *row = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *r : client->findChildren<quorvel::conversation_list::ConversationRowView *>())
                if (r->props().key == key && r->isVisibleTo(client))
                    row = r;
            return row != nullptr;
        }));
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
        quorvel::conversation::bubbles::BubbleRow *line = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *r : client->findChildren<quorvel::conversation::bubbles::BubbleRow *>())
                if (r->input().message.notice == QStringLiteral("contested") && r->isVisibleTo(client) &&
                    r->width() > 0)
                    line = r;
            return line != nullptr;
        })) << "no line about the two claims";
        QTest::mouseClick(line, Qt::LeftButton, {}, line->rect().center());
        quorvel::kit::ChoiceSheet *sheet = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                for (auto *s : top->findChildren<quorvel::kit::ChoiceSheet *>())
                    if (s->isVisible())
                        sheet = s;
            return sheet != nullptr;
        })) << "the line did not open the choice";
        QStringList rows;
        for (auto *r : sheet->rows())
            rows << r->semanticLabel();
        EXPECT_EQ(rows.size(), 2) << rows.join(u'|').toStdString();
        EXPECT_TRUE(rows.join(u'|').contains(QStringLiteral("Compare new keys 1"))) << rows.join(u'|').toStdString();
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// The moves heard, a claim against one and the user's choice outlive a
// restart of the console.
TEST(MovedFriend, MovesHeardAndTheChoiceMadeAreKeptAcrossARestart) {
    QTemporaryDir dir;
    TestAccount moved, first, chosen;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        const qint64 at = QDateTime::currentMSecsSinceEpoch();
        ASSERT_EQ(core.moves->take(quorvel::MoveStatement::make(moved.keys, first.keys, at)), quorvel::MoveTake::first);
        ASSERT_EQ(core.moves->take(quorvel::MoveStatement::make(moved.keys, chosen.keys, at + 1)),
                  quorvel::MoveTake::contested);
        core.moves->choose(moved.id(), chosen.id());
        EXPECT_EQ(core.moves->current(moved.id()), chosen.id());
    });
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        EXPECT_TRUE(core.moves->retired(moved.id())) << "the move was forgotten";
        EXPECT_EQ(core.moves->claims(moved.id()).size(), 2u);
        EXPECT_EQ(core.moves->current(moved.id()), chosen.id()) << "the choice was forgotten";
    });
}

} // namespace
} // namespace stelvane::admin
