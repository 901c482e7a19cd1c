// The started console under the bevelled retro chrome: the list's rows take
// the chrome's check boxes while selecting, and a chat's send button is the
// chrome's framed one.

#include "stelvane_admin/tests/admin/circle_walkers.h"
#include "stelvane_admin/tests/admin/started_console.h"

#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/conversation/composer/composer_box.h"
#include "quorvel_messaging/conversation_list/conversation_row.h"
#include "quorvel_messaging/looks/accent.h"
#include "quorvel_messaging/ui/thread.h"

#include "stelvane_base/testing/gallery_save.h"

#include <QContextMenuEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using stelvane::testing::pumpUntil;

// The dial-up preset on the client's root theme.
void retroChromeOn(QWidget *client, quorvel::AppState *state, const QString &theme) {
    auto *root = client->findChild<brisomar::BrisomarTheme *>();
    ASSERT_NE(root, nullptr);
    brisomar::TokenAttrs attrs = quorvel::quorvelAttrs(state, QStringLiteral("mobile"));
    attrs.insert(QStringLiteral("theme"), theme);
    attrs.insert(QStringLiteral("theme-preset"), QStringLiteral("dialup"));
    root->setAttrs(attrs);
}

quorvel::conversation_list::ConversationRowView *listRowTitled(QWidget *client, const QString &title) {
    for (auto *row : client->findChildren<quorvel::conversation_list::ConversationRowView *>())
        if (row->isVisibleTo(client) && row->props().title == title)
            return row;
    return nullptr;
}

// Right click on @ann's row, "Select": the row stands with the chrome's
// sunken check, ticked, @ben's with an empty one; taps tick and clear them;
// leaving selection takes them away.
// Opening the chat, its send button is the chrome's framed "Send", and its
// press sends (refused here: the console is offline).
TEST(StartedReach, UnderTheRetroChromeTheListSelectsWithChecksAndTheChatSendsByTheFramedButton) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("hello there"), 1000, "m-1"));
        testing::waitFor(core.phone->netTextIn(QStringLiteral("@ben"), QStringLiteral("and here"), 2000, "m-2"));
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 800);
        client->show();
        ASSERT_NO_FATAL_FAILURE(retroChromeOn(client, core.state, QStringLiteral("light")));
        const QString ann = QStringLiteral("@ann");
        ASSERT_TRUE(pumpUntil([&] { return listRowTitled(client, ann) != nullptr; }, 10000)) << "no row of @ann's chat";
        EXPECT_TRUE(pumpUntil([&] {
            auto *r = listRowTitled(client, ann);
            return r && r->props().style == quorvel::conversation_list::RowStyle::retro;
        }, 5000)) << "the row did not take the retro look";
        auto *row = listRowTitled(client, ann);
        EXPECT_EQ(row->retroCheck(), nullptr) << "a check before selecting";

        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(20, 20), row->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(row, &menu);
        ASSERT_TRUE(pumpUntil([&] { return walk::sheetIn(client) != nullptr; }, 5000)) << "no menu on the row";
        ASSERT_TRUE(walk::chooseIn(client, QStringLiteral("Select")));
        const auto check = [&]() -> brisomar::DialupCheck * {
            auto *r = listRowTitled(client, ann);
            return r ? r->retroCheck() : nullptr;
        };
        ASSERT_TRUE(pumpUntil([&] { return check() && check()->isVisibleTo(client) && check()->value(); }, 5000))
            << "the selected row shows no ticked check";
        ASSERT_TRUE(pumpUntil([&] { return walk::sheetIn(client) == nullptr; }, 5000)) << "the menu stayed open";
        EXPECT_EQ(check()->size(), QSize(20, 20));
        {
            auto *r = listRowTitled(client, ann);
            const QRect at(check()->mapTo(r, QPoint(0, 0)), check()->size());
            EXPECT_TRUE(QRect(r->rect()).contains(at)) << "the check stands outside its row";
            EXPECT_EQ(r->findChildren<brisomar::DialupCheck *>().size(), 1);
        }
        stelvane::testing::saveShot(client->grab().toImage(), QStringLiteral("retro-list-selecting"), client);
        if (!qEnvironmentVariable("STELVANE_GALLERY_OUT").isEmpty()) {
            ASSERT_NO_FATAL_FAILURE(retroChromeOn(client, core.state, QStringLiteral("dark")));
            client->setLayoutDirection(Qt::RightToLeft);
            pumpUntil([&] { return check() && check()->x() > client->width() / 8; }, 2000);
            stelvane::testing::saveShot(client->grab().toImage(), QStringLiteral("retro-list-selecting-dark-rtl"), client);
            client->setLayoutDirection(Qt::LeftToRight);
            ASSERT_NO_FATAL_FAILURE(retroChromeOn(client, core.state, QStringLiteral("light")));
        }
        // @ben's row: unticked until tapped; then a tap on @ann's clears hers.
        const QString ben = QStringLiteral("@ben");
        const auto checkOf = [&](const QString &title) -> brisomar::DialupCheck * {
            auto *r = listRowTitled(client, title);
            return r ? r->retroCheck() : nullptr;
        };
        ASSERT_TRUE(pumpUntil([&] { return checkOf(ben) && !checkOf(ben)->value(); }, 5000))
            << "the other row shows no empty check while selecting";
        QTest::mouseClick(listRowTitled(client, ben), Qt::LeftButton, {}, QPoint(80, 12));
        EXPECT_TRUE(pumpUntil([&] { return checkOf(ben) && checkOf(ben)->value(); }, 5000)) << "a tap did not tick it";
        QTest::mouseClick(listRowTitled(client, ann), Qt::LeftButton, {}, QPoint(80, 12));
        EXPECT_TRUE(pumpUntil([&] { return check() && !check()->value() && checkOf(ben) && checkOf(ben)->value(); }, 5000))
            << "a tap did not clear the check";
        auto *stop = walk::shownIn(client, QStringLiteral("stop-selecting"));
        ASSERT_NE(stop, nullptr);
        QTest::mouseClick(stop, Qt::LeftButton, {}, stop->rect().center());
        EXPECT_TRUE(pumpUntil([&] { return listRowTitled(client, ann) && !check() && !checkOf(ben); }, 5000))
            << "the checks outlived selecting";

        // The chat: its send button under the chrome.
        QTest::mouseClick(listRowTitled(client, ann), Qt::LeftButton, {}, QPoint(80, 12));
        quorvel::ThreadScreen *chat = nullptr;
        ASSERT_TRUE(pumpUntil([&] {
            chat = nullptr;
            for (auto *s : client->findChildren<quorvel::ThreadScreen *>())
                if (s->isVisibleTo(client))
                    chat = s;
            return chat && chat->sender();
        }, 10000)) << "the row opened no chat";
        QPointer<quorvel::ThreadScreen> held = chat;
        const auto field = [&]() -> QPlainTextEdit * {
            if (held)
                for (auto *f : held->findChildren<QPlainTextEdit *>())
                    if (f->isVisibleTo(client))
                        return f;
            return nullptr;
        };
        ASSERT_NE(field(), nullptr) << "no composer field in the chat";
        QTest::mouseClick(field()->viewport(), Qt::LeftButton);
        QTest::keyClicks(field(), QStringLiteral("framed hello"));
        const auto send = [&]() -> brisomar::DialupSendButton * {
            if (!held)
                return nullptr;
            for (auto *tap : held->findChildren<brisomar::IconTap *>(QStringLiteral("composer-send")))
                if (tap->isVisibleTo(client))
                    if (auto *b = tap->findChild<brisomar::DialupSendButton *>(QString(), Qt::FindDirectChildrenOnly))
                        return b;
            return nullptr;
        };
        ASSERT_TRUE(pumpUntil([&] { return send() && send()->isVisibleTo(client); }, 5000))
            << "the chat's send button is not the chrome's";
        EXPECT_EQ(send()->semanticLabel(), QStringLiteral("Send"));
        EXPECT_TRUE(send()->isEnabled());
        EXPECT_GE(send()->width(), 72);
        EXPECT_EQ(send()->bevelRect().height(), 40);
        // The chat's page fades in; the picture once it stands at rest.
        QWidget *paneRoot = held;
        while (paneRoot && paneRoot->objectName() != QStringLiteral("pane-root"))
            paneRoot = paneRoot->parentWidget();
        ASSERT_NE(paneRoot, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return paneRoot->graphicsEffect() == nullptr; }, 5000));
        // The idle buttons have given way to the filled ones.
        EXPECT_TRUE(pumpUntil([&] {
            for (auto *box : held->findChildren<quorvel::conversation::ComposerBox *>())
                if (box->isVisibleTo(client) && box->gliding())
                    return false;
            return true;
        }, 5000));
        stelvane::testing::saveShot(client->grab().toImage(), QStringLiteral("retro-chat-send"), client);
        // The console stands offline here: the press reaches the chat's send,
        // which says so and keeps the words.
        QTest::mouseClick(send(), Qt::LeftButton, {}, send()->rect().center());
        EXPECT_TRUE(pumpUntil([&] {
            for (auto *t : client->findChildren<brisomar::BrisomarToast *>())
                if (t->message()->text().startsWith(QStringLiteral("Couldn't send: no connection.")))
                    return true;
            return false;
        }, 10000)) << "the framed button did not send";
        EXPECT_EQ(field() ? field()->toPlainText() : QString(), QStringLiteral("framed hello"));
        field()->clear();

        // Off the chrome the send button is the round one again.
        client->findChild<brisomar::BrisomarTheme *>()->setAttrs(
            quorvel::quorvelAttrs(core.state, QStringLiteral("mobile")));
        if (field())
            QTest::keyClicks(field(), QStringLiteral("again"));
        EXPECT_TRUE(pumpUntil([&] {
            if (!held)
                return false;
            for (auto *tap : held->findChildren<brisomar::IconTap *>(QStringLiteral("composer-send")))
                if (tap->isVisibleTo(client))
                    return tap->findChild<brisomar::DialupSendButton *>() == nullptr;
            return false;
        }, 5000));
    });
}

} // namespace
} // namespace stelvane::admin
