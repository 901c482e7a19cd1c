// The started console and its relay link: the signed-in console's start-up
// account check when the link comes later than the check waits for it (once
// the link is up, the check runs and keeps the account in step), and the
// relay lost under an open friend chat (the chat says "Not connected" and why
// over its top, in words, and nothing once the relay is back).

#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/tests/admin/started_windows.h"
#include "stelvane_admin/tests/common/reach_pictures.h"

#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/net/carrier.h"
#include "quorvel_messaging/tests/common/loopback_relay.h"
#include "quorvel_screens/calls/connecting_banner.h"
#include "quorvel_screens/conversation_list/conversation_row.h"
#include "quorvel_screens/conversation_list/list_entry.h"

#include "stelvane_base/testing/file_tools.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include "stelvane_base/words.h"

#include <gtest/gtest.h>

#include <atomic>

namespace stelvane::admin {
namespace {

using stelvane::testing::pumpUntil;
using stelvane::testing::staysFalse;

// A console folder whose account is signed in under that username.
bool signedInAs(const QTemporaryDir &dir, const char *username) {
    // Has to run before aConsoleOn, so that the console finds the account when it starts. The path
    // lies under the same admin folder that the tests hand to the console.
    nlohmann::ordered_json state;
    state["prefs"]["acct_address"] = "0x52908400098527886E0F7030069857D2E4169EE7";
    state["prefs"]["me_username"] = username;
    // The folder is made first, since the file can't be written without it; if that fails, the
    // write is skipped and the result is false.
    return QDir().mkpath(dir.filePath("admin/account")) &&
           stelvane::testing::writeFile(dir.filePath("admin/account/standalone.json"),
                                        QByteArray::fromStdString(state.dump()));
}

TEST(AccountInStepStart, ACheckThatFoundNoLinkRunsOnceTheLinkIsUp) {
    QTemporaryDir dir;
    quorvel::relay_testing::LoopbackRelay relay;
    // Atomic, so the count holds even if the relay answers on another thread than the one reading
    // it.
    std::atomic<int> hellos{0};
    relay.directory = [&hellos](const QString &, const stelvane::Json &m) -> std::optional<stelvane::Json> {
        // Other directory questions get no answer from here and aren't counted, so hellos stands
        // for account checks alone.
        if (m.value("dir", "") != "acct-hello")
            return std::nullopt;
        ++hellos;
        return stelvane::Json{{"dir", "acct-hello"}, {"known", true}, {"hm", true}};
    };
    // Started once just to settle relay.url, which the console is given while nothing listens
    // there.
    ASSERT_TRUE(relay.start());
    relay.stop(); // its port is where the relay comes up later

    ASSERT_TRUE(signedInAs(dir, "hiker"));
    aConsoleOn(
        dir.filePath("admin"),
        [&](ClientCore &core) {
            // The account may not be there yet on the first passes, so the pointer is tested
            // before it is used.
            ASSERT_TRUE(pumpUntil([&] { return core.account && core.account->started(); }));
            ASSERT_TRUE(core.account->signedIn());
            // The start's check waits 10 s for a link and finds none.
            EXPECT_TRUE(staysFalse([&] { return core.account->keepsInStep() || hellos > 0; }, 12000));
            // The 12 s just watched outlast the 10 s wait by 2 s, so the start's check has given
            // up by now and a check seen from here on comes from the link.
            ASSERT_TRUE(relay.restart());
            // Waits for the account's own state and not for hellos, which rises as the question
            // reaches the relay, before its answer is back.
            EXPECT_TRUE(pumpUntil([&] { return core.account->keepsInStep(); }, 60000));
            // At least one, not exactly one: asking again is no failure.
            EXPECT_GE(hellos.load(), 1);
            EXPECT_FALSE(core.account->notOnRelay());
            relay.stop();
        },
        {}, relay.url);
}

// The friends' port asks the directory, through the started console's
// account, whether an account, a device and a relay device id go together.
TEST(OwnDevicesVouch, TheFriendsPortAsksTheDirectoryThroughTheAccount) {
    QTemporaryDir dir;
    quorvel::relay_testing::LoopbackRelay relay;
    std::atomic<int> asked{0};
    relay.directory = [&asked](const QString &, const stelvane::Json &m) -> std::optional<stelvane::Json> {
        if (m.value("dir", "") != "acct-hello")
            return std::nullopt;
        // A hello without "h" is answered as known but left out of the count, so asked rises just
        // for questions that carry a relay device id.
        if (!m.contains("h"))
            return stelvane::Json{{"dir", "acct-hello"}, {"known", true}, {"hm", true}};
        ++asked;
        // All three must match. With "dev-2" this is false, yet the answer below still carries the
        // name "hiker", so a caller that looked at the name alone would wrongly vouch.
        const bool together = m.value("a", "") == "0xabc" && m.value("d", "") == "dev-1" && m.value("h", "") == "hub-1";
        return stelvane::Json{{"dir", "acct-hello"}, {"known", together}, {"hm", together}, {"n", "hiker"}};
    };
    ASSERT_TRUE(relay.start());
    ASSERT_TRUE(signedInAs(dir, "hiker"));
    aConsoleOn(
        dir.filePath("admin"),
        [&](ClientCore &core) {
            // Held in a local until the end of the body, so the wish for a link lasts as long as
            // the checks do.
            auto wanting = core.net->want(QStringLiteral("test"), true);
            Q_UNUSED(wanting);
            ASSERT_TRUE(pumpUntil(
                [&] { return core.net->hub() && core.net->hub()->state() == quorvel::CarrierState::up; }, 30000));
            ASSERT_TRUE(core.friends);
            const quorvel::OwnDevices &own = core.friends->own();
            // The member is a callable that may be unset, so it is tested before the cases call
            // it.
            ASSERT_TRUE(own.vouches);
            struct Case {
                const char *account, *device, *handle;
                std::optional<QString> name;
                bool asks;
            };
            // The first case matches on all three and gives the name; the second is asked and
            // refused, so no name; the third ends without a name and without a question.
            const Case cases[] = {
                {"0xabc", "dev-1", "hub-1", QStringLiteral("hiker"), true},
                {"0xabc", "dev-2", "hub-1", std::nullopt, true},
                {"0xabc", "dev-1", "", std::nullopt, false}, // no relay device id: nothing asked
            };
            for (const Case &c : cases) {
                // The count runs on from case to case, so each is measured from its own start:
                // with one question per asking it goes 0 to 1, 1 to 2, then stays at 2.
                const int before = asked;
                // Waits for the result, so a question asked on the way has been counted before the
                // counts are compared.
                const auto name = stelvane::testing::waitFor(
                    own.vouches(QString::fromLatin1(c.account), QString::fromLatin1(c.device), QString::fromLatin1(c.handle)));
                EXPECT_EQ(name, c.name) << c.device << " " << c.handle;
                EXPECT_EQ(asked > before, c.asks) << c.device << " " << c.handle;
            }
            relay.stop();
        },
        {}, relay.url);
}

// The first relay pill that isn't hidden within the window and has some width, or null. A pill
// squeezed to no width counts as not shown, which lets the tests wait both for it to come and for
// it to go.
quorvel::ConnectingPill *shownRelayWait(QWidget *window) {
    for (auto *pill : window->findChildren<quorvel::ConnectingPill *>(QStringLiteral("relay-wait-pill")))
        if (pill->isVisibleTo(window) && pill->width() > 0)
            return pill;
    return nullptr;
}

TEST(OfflineWords, AFriendChatSaysNotConnectedWhileTheRelayIsLost) {
    QTemporaryDir dir;
    quorvel::relay_testing::LoopbackRelay relay;
    ASSERT_TRUE(relay.start());
    aConsoleOn(
        dir.filePath("admin"),
        [&](ClientCore &core) {
            auto wanting = core.net->want(QStringLiteral("test"), true);
            Q_UNUSED(wanting);
            // The link must be up before the relay is stopped, or the test would see a start
            // without a relay and not a loss.
            ASSERT_TRUE(pumpUntil(
                [&] { return core.net->hub() && core.net->hub()->state() == quorvel::CarrierState::up; }, 30000));
            const QString said = QStringLiteral("see you at eight");
            // A text from @ann comes in first, so that the list has a conversation to open; its
            // thread id then gives the key of the row.
            stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), said, 1000, "m-1"));
            const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
            ClientHost *host = core.client;
            ASSERT_NE(host, nullptr);
            QPointer<QWidget> client = host->open();
            ASSERT_TRUE(client);
            // A set size, so the checks on the pill's place and the pictures don't hang on the
            // window's default.
            client->resize(1100, 720);
            // Opened from the list, as a click does.
            const QString key = quorvel::conversation_list::ListEntry::textKey(thread);
            quorvel::conversation_list::ConversationRowView *row = nullptr;
            // Polled, since the row may come some time after the window opens. It is matched by
            // key and must be visible, so the click lands on the right conversation.
            ASSERT_TRUE(pumpUntil([&] {
                for (auto *r : client->findChildren<quorvel::conversation_list::ConversationRowView *>())
                    if (r->props().key == key && r->isVisibleTo(client))
                        row = r;
                return row != nullptr;
            }));
            QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
            // The composer showing is the sign that the click has opened the chat.
            ASSERT_TRUE(pumpUntil([&] {
                auto *field = client->findChild<QPlainTextEdit *>(QStringLiteral("composer-field"));
                return field && field->isVisibleTo(client);
            }));
            // Connected: nothing said.
            EXPECT_TRUE(stelvane::testing::staysFalse([&] { return shownRelayWait(client) != nullptr; }, 500));

            // No pill showed in the half second before this, so one that comes now is due to the
            // loss.
            relay.stop();
            quorvel::ConnectingPill *pill = nullptr;
            // The pill is kept from the same pass that found it, so the checks below read the one
            // that was seen.
            ASSERT_TRUE(pumpUntil([&] { return (pill = shownRelayWait(client)) != nullptr; }, 20000));
            // Tested first, because the lines below read through it.
            ASSERT_TRUE(pill->wait());
            EXPECT_EQ(pill->wait()->stage, QStringLiteral("Not connected"));
            // Any of the three reasons will do, as the one showing depends on how far the tries to
            // reconnect have got when the pill is read.
            const QStringList why = {QStringLiteral("The connection to the relay server was lost"),
                                     QStringLiteral("Reaching the relay server"),
                                     QStringLiteral("The relay server could not be reached")};
            EXPECT_TRUE(why.contains(pill->wait()->detail)) << pill->wait()->detail.toStdString();
            EXPECT_EQ(pill->accessibleName(), quorvel::ConnectingPill::spoken(pill->wait()));
            // Over the chat's top, whole in the window, clear of the composer.
            const QRect at(pill->mapTo(client, QPoint(0, 0)), pill->size());
            // The pill's corner was mapped into the window's coordinates, so the two rectangles
            // can be compared; contains() wants the whole pill inside, not just a part.
            EXPECT_TRUE(client->rect().contains(at));
            // Narrower than its size hint would mean the words had been squeezed.
            EXPECT_GE(at.width(), pill->sizeHint().width());
            // Taken before the relay comes back, while the pill still shows.
            reach::pictures(client, *core.state, reach::looks(), QStringLiteral("conversation-relay-lost"));

            ASSERT_TRUE(relay.restart());
            EXPECT_TRUE(pumpUntil([&] { return shownRelayWait(client) == nullptr; }, 90000));
            // The window goes while the core it was opened from is still there. Deletes put off
            // with deleteLater are then run by hand, as they would otherwise wait for an event
            // loop to get to them.
            delete client.data();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            relay.stop();
        },
        {}, relay.url);
}

// The same pill in the language in use: its stage and its reason are the
// word table's, drawn and spoken.
TEST(OfflineWords, TheNotConnectedPillIsInTheLanguageInUse) {
    QTemporaryDir dir;
    quorvel::relay_testing::LoopbackRelay relay;
    ASSERT_TRUE(relay.start());
    aConsoleOn(
        dir.filePath("admin"),
        [&](ClientCore &core) {
            // The translator is shared by the whole process, so it is tied to a local: the
            // destructor clears it even when a failed ASSERT returns early.
            struct Table {
                Table() {
                    stelvane::words::setTranslator([](const QString &text) {
                        static const QHash<QString, QString> german{
                            {QStringLiteral("Not connected"), QStringLiteral("Nicht verbunden")},
                            {QStringLiteral("The connection to the relay server was lost"), QStringLiteral("Die Verbindung ist weg")},
                            {QStringLiteral("Reaching the relay server"), QStringLiteral("Relay wird erreicht")},
                            {QStringLiteral("The relay server could not be reached"), QStringLiteral("Relay nicht erreichbar")}};
                        // A text not in the table comes back as it is, so the rest of the window
                        // keeps its own words.
                        return german.value(text, text);
                    });
                }
                ~Table() { stelvane::words::setTranslator({}); }
            } german; // after start-up, which installs the app's own table
            auto wanting = core.net->want(QStringLiteral("test"), true);
            Q_UNUSED(wanting);
            // As above, the link has to be up first, so that stopping the relay is a loss.
            ASSERT_TRUE(pumpUntil(
                [&] { return core.net->hub() && core.net->hub()->state() == quorvel::CarrierState::up; }, 30000));
            stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), QStringLiteral("hi"), 1000, "m-1"));
            const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
            ClientHost *host = core.client;
            ASSERT_NE(host, nullptr);
            QPointer<QWidget> client = host->open();
            ASSERT_TRUE(client);
            client->resize(1100, 720);
            const QString key = quorvel::conversation_list::ListEntry::textKey(thread);
            quorvel::conversation_list::ConversationRowView *row = nullptr;
            ASSERT_TRUE(pumpUntil([&] {
                for (auto *r : client->findChildren<quorvel::conversation_list::ConversationRowView *>())
                    if (r->props().key == key && r->isVisibleTo(client))
                        row = r;
                return row != nullptr;
            }));
            QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
            ASSERT_TRUE(pumpUntil([&] {
                auto *field = client->findChild<QPlainTextEdit *>(QStringLiteral("composer-field"));
                return field && field->isVisibleTo(client);
            }));
            relay.stop();
            quorvel::ConnectingPill *pill = nullptr;
            ASSERT_TRUE(pumpUntil([&] { return (pill = shownRelayWait(client)) != nullptr; }, 20000));
            // Reads the stage the pill shows, where the test above reads the untranslated one from
            // wait().
            EXPECT_EQ(pill->shownStage(), QStringLiteral("Nicht verbunden"));
            // The table's words for the same three reasons; one left untranslated isn't among them
            // and fails the check.
            const QStringList why = {QStringLiteral("Die Verbindung ist weg"), QStringLiteral("Relay wird erreicht"),
                                     QStringLiteral("Relay nicht erreichbar")};
            const QString spoken = pill->accessibleName();
            // An ASSERT, as the cut below relies on this start: "Nicht verbunden" is 15 characters
            // and the space makes 16, so mid(16) of "Nicht verbunden Relay nicht erreichbar"
            // leaves "Relay nicht erreichbar".
            ASSERT_TRUE(spoken.startsWith(QStringLiteral("Nicht verbunden "))) << spoken.toStdString();
            EXPECT_TRUE(why.contains(spoken.mid(16))) << spoken.toStdString();
            // Deleted before the body ends, so the window is gone by the time the table is
            // cleared.
            delete client.data();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        },
        {}, relay.url);
}

} // namespace
} // namespace stelvane::admin
