// A conversation with a friend whose wallet messages stand as their cards,
// and the wallet panel its header button opens, through the client's real
// root: light, dark at 2x, 150 % text and right to left, a long name.
#include "stelvane_admin/client_root.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/conversation/bubbles/bubble_row.h"
#include "quorvel_screens/conversation/line_look.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/looks/chat_background.h"
#include "quorvel_screens/conversation/scroll_memory.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_screens/tests/chat_settings/settings_fixture.h"
#include "quorvel_messaging/tests/friends/fake_friends_link.h"
#include "quorvel_messaging/tests/friends/friends_fixture.h"
#include "quorvel_screens/conversation/thread.h"
#include "quorvel_messaging/wallet/payments.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_screens/wallet/chat_cards.h"
#include "quorvel_screens/wallet/wallet_panel.h"
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/app_root_shot.h"
#include "stelvane_admin/tests/common/kept_attrs.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"

#include <QAbstractButton>
#include <QApplication>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

// One way to draw the chat. The tests that loop over the looks build a fresh store, screen and
// root for each entry, so nothing carries over from one look to the next. name ends the file name
// of the saved pictures, so it must differ from look to look.
struct ChatWalletLook {
    const char *name;
    const char *theme;
    double ratio;
    int textPercent;
    bool rtl;
};

// The plain light look must stay first: the test of the symbols takes entry 0 and compares the
// arrows with fixed colours.
const ChatWalletLook kChatWalletLooks[] = {
    {"light", "light", 1, 100, false},
    {"dark-2x", "dark", 2, 100, false},
    {"light-150", "light", 1, 150, false},
    {"dark-rtl", "dark", 1, 100, true},
};

// Steps the client through 30 frames of 16 ms, 480 ms on the fake clock. The clock moves before
// the frames are pumped so that they see the new time, and the events they post are handled before
// the next step. Timers on the real clock are not moved on by this.
void settleChatWallet(stelvane::FakeClock &clock) {
    for (int i = 0; i < 30; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

// Ana, an accepted friend with a long name, and a chat of wallet messages.
struct ChatWalletStore {
    // Members are built in this order and destroyed in the reverse: calls needs the folder's
    // files, phone needs calls, friends needs link. The tests build the store before the root, so
    // the root goes first, while the parts the screen points to are still there.
    quorvel::testing::StoreFolder folder;
    std::shared_ptr<quorvel::StandaloneCalls> calls = quorvel::StandaloneCalls::on(folder.files());
    quorvel::Sms phone{calls};
    quorvel::conversation::ScrollMemory memory;
    std::shared_ptr<quorvel::friends_testing::FakeFriendsLink> link =
        std::make_shared<quorvel::friends_testing::FakeFriendsLink>();
    quorvel::Friends friends{link};
    quorvel::friends_testing::Side side{QStringLiteral("me")};
    std::unique_ptr<quorvel::wallet::Wallet> wallet;
    quorvel::wallet::Payments payments;
    quorvel::wallet::WalletBook book;
    std::shared_ptr<quorvel::wallet_cards::ChatWallet> chat = std::make_shared<quorvel::wallet_cards::ChatWallet>();
    // Stays 0 until the end of the constructor, which looks the thread up once the lines are in
    // it.
    qint64 thread = 0;

    // Fills the store step by step. Each coroutine is waited for before the next begins, so a
    // later step finds the earlier ones done.
    ChatWalletStore() {
        stelvane::testing::waitFor(calls->loadAgain());
        phone.setStandalone(true);
        stelvane::testing::waitFor(friends.start());
        quorvel::Buddy ana;
        ana.username = QStringLiteral("ana");
        ana.name = QStringLiteral("Esperanza María de los Ángeles Fernández-Oyelaran");
        ana.id = QString(32, u'a');
        ana.key = QStringLiteral("a2V5");
        // The friend is put into the port as stored JSON, a list of one, and has to be there
        // before the load that follows.
        side.port->stored = QString::fromUtf8(stelvane::dumpJson(stelvane::Json::array({ana.toJson()})));
        stelvane::testing::waitFor(side.list->load());
        // A vault with nothing in it: reading gives a default VaultRead and writing drops what it
        // is given, so no run leaves anything for the next.
        quorvel::wallet::WalletVault vault{
            []() -> QCoro::Task<quorvel::wallet::VaultRead> { co_return quorvel::wallet::VaultRead{}; },
            [](QString) -> QCoro::Task<void> { co_return; }};
        // The words and the account are constants, so the wallet loads from the same input in each
        // run. The words come from a coroutine as a list of twelve, split at the spaces.
        quorvel::wallet::WalletAccount account{
            []() -> QCoro::Task<QStringList> {
                co_return QStringLiteral("test test test test test test test test test test test junk").split(u' ');
            },
            []() -> std::optional<QString> { return QStringLiteral("0xaccount"); }};
        wallet = std::make_unique<quorvel::wallet::Wallet>(vault, account);
        stelvane::testing::waitFor(wallet->load());
        // chat holds plain pointers to the wallet, payments and book that this store owns. The
        // screen gets chat as a shared pointer, which keeps chat itself alive but not these three,
        // so the store must outlive the screen.
        chat->wallet = wallet.get();
        chat->payments = &payments;
        chat->book = &book;
        chat->walletOn = [] { return true; };
        chat->ownNetwork = [] { return true; };

        using quorvel::wallet::BigInt;
        const auto test = quorvel::wallet::WalletChain::monadTestnet();
        const auto mon = quorvel::wallet::WalletAsset::nativeOf(test);
        const QString own = QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8");
        const QString theirs = QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC");
        // An hour before now by the real clock. The five lines below go a minute apart, so the
        // last lands 56 minutes back and none lies in the future.
        const qint64 at = QDateTime::currentMSecsSinceEpoch() - 3'600'000;
        int n = 0;
        // Each line a minute after the last, under its own id.
        const auto in = [&](const QString &body) {
            // when is taken before n is raised: the first line gets the time at and the id w-1,
            // the second a minute more and w-2. Both lambdas share n, so lines of either direction
            // follow one another and no id comes twice.
            const qint64 when = at + 60'000 * n;
            const QString id = QStringLiteral("w-%1").arg(++n);
            stelvane::testing::waitFor(phone.netTextIn(QStringLiteral("@ana"), body, when, id));
        };
        const auto out = [&](const QString &body) {
            const qint64 when = at + 60'000 * n;
            const QString id = QStringLiteral("w-%1").arg(++n);
            stelvane::testing::waitFor(phone.netTextOut(QStringLiteral("@ana"), body, when, id, QStringLiteral("sent")));
        };
        out(QStringLiteral("What's your wallet address? I'd like to send you some coins.\nWallet ask: 1"));
        in(quorvel::wallet::WalletAddress{theirs, {10143}}.words());
        // The amount is a whole number of the coin's smallest units. With the 18 decimals usual
        // for such a native coin, 5 and 17 zeros is 0.5, and the 25 and 16 zeros of the request
        // below is 0.25.
        out(quorvel::wallet::WalletPayment{test, mon, std::nullopt, BigInt("500000000000000000"), theirs,
                                           QStringLiteral("0x") + QString(64, u'd'), QStringLiteral("For the pizza")}
                .words());
        in(QStringLiteral("Thanks! And the tickets?"));
        in(quorvel::wallet::WalletRequest{mon, BigInt("250000000000000000"), theirs, QStringLiteral("0000000000000001"),
                                          QStringLiteral("Concert tickets")}
               .words());
        thread = stelvane::testing::waitFor(phone.threadFor({QStringLiteral("@ana")}));
    }
    // The services point into this store and are handed out by value, so a test can add to its own
    // copy, as the one with the background does with state, background and pickFiles.
    quorvel::conversation::ThreadServices services() {
        quorvel::conversation::ThreadServices s;
        s.phone = &phone;
        s.memory = &memory;
        s.friends = &friends;
        s.buddies = side.list.get();
        s.wallet = chat;
        // The chat's settings behind its header, as the window opens them.
        quorvel::PeopleServices people;
        people.phone = &phone;
        people.friends = &friends;
        people.buddies = side.list.get();
        s.settingsPage = chatSettingsMaker(people);
        return s;
    }
};

struct ChatWalletRoot : client_gallery::AppRootShot {
    ChatWalletRoot(const ChatWalletLook &look, QSize s, QWidget *home) : AppRootShot(look, s, home, settleChatWallet, 2) {}
};

TEST(ChatWalletGallery, TheCardsInTheChatAndThePanel) {
    for (const ChatWalletLook &look : kChatWalletLooks) {
        ChatWalletStore store;
        auto *screen = new quorvel::ThreadScreen(
            quorvel::conversation::ThreadInputs{store.thread, {quorvel::Person{QStringLiteral("@ana"), {}, {}, {}}},
                                                QString(), false, {}},
            store.services());
        ChatWalletRoot g(look, {480, 860}, screen);
        // The chat loads while frames are pumped, so the test waits until the state says it is
        // done; a picture taken earlier could show the loading chat. A failed ASSERT leaves the
        // whole test, so the looks after it are not drawn.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->state().loading(); }));
        settleChatWallet(g.clock);
        // Four of the five stored lines become cards: the ask, the address, the payment and the
        // request. The line of thanks stays an ordinary message.
        EXPECT_EQ(screen->findChildren<quorvel::conversation::bubbles::CardRow *>().size(), 4);
        g.save(QStringLiteral("chat-wallet-cards-%1").arg(QString::fromUtf8(look.name)));
        // The button now on screen (a redraw leaves old ones to go later).
        QAbstractButton *button = nullptr;
        for (QAbstractButton *b : screen->findChildren<QAbstractButton *>(QStringLiteral("composer-wallet")))
            if (b->isVisible())
                button = b;
        // With no visible button the pointer is still null, and the test stops here before the
        // click.
        ASSERT_TRUE(button);
        button->click();
        settleChatWallet(g.clock);
        // The panel is looked for under the root, since it need not be a child of the screen whose
        // button opened it.
        ASSERT_TRUE(g.root->findChild<quorvel::wallet_panel::WalletPanel *>());
        g.save(QStringLiteral("chat-wallet-panel-%1").arg(QString::fromUtf8(look.name)));
    }
}

// The ask card wears a speech bubble with a question mark; the panel's two
// totals tiles their arrows, up in blue for what was sent and down in green
// for what came, at 15 px beside their labels.
TEST(ChatWalletGallery, TheAskCardAndThePanelsTotalsWearTheirSymbols) {
    ChatWalletStore store;
    auto *screen = new quorvel::ThreadScreen(
        quorvel::conversation::ThreadInputs{store.thread, {quorvel::Person{QStringLiteral("@ana"), {}, {}, {}}},
                                            QString(), false, {}},
        store.services());
    ChatWalletRoot g(kChatWalletLooks[0], {480, 860}, screen);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->state().loading(); }));
    settleChatWallet(g.clock);
    quorvel::wallet_cards::WalletCardBox *ask = nullptr;
    for (auto *box : screen->findChildren<quorvel::wallet_cards::WalletCardBox *>(QStringLiteral("wallet-ask-card")))
        ask = box;
    ASSERT_TRUE(ask);
    // Checked before the dereference below, so a card without a symbol ends the test with a
    // message instead of a crash.
    ASSERT_TRUE(ask->fields().symbol);
    EXPECT_EQ(ask->fields().symbol->nameText(), QStringLiteral("message-circle-question-mark"));

    QAbstractButton *button = nullptr;
    for (QAbstractButton *b : screen->findChildren<QAbstractButton *>(QStringLiteral("composer-wallet")))
        if (b->isVisible())
            button = b;
    ASSERT_TRUE(button);
    button->click();
    settleChatWallet(g.clock);
    auto *panel = g.root->findChild<quorvel::wallet_panel::WalletPanel *>();
    ASSERT_TRUE(panel);
    const struct {
        const char *tile;
        const char *symbol;
        QColor hue;
    } tiles[] = {{"wallet-panel-sent", "arrow-up", QColor(0x2F, 0x80, 0xED)},
                 {"wallet-panel-received", "arrow-down", QColor(0x1F, 0xA9, 0x71)}};
    for (const auto &c : tiles) {
        SCOPED_TRACE(c.tile);
        // The mark's name is built from the tile's, wallet-panel-sent-mark for the first row. The
        // colour is read from the mark's drawing plan and must match exactly, so a new hue in the
        // design has to be entered in the table too.
        auto *mark = panel->findChild<brisomar::AppIcon *>(QString::fromLatin1(c.tile) + QStringLiteral("-mark"));
        ASSERT_TRUE(mark);
        EXPECT_EQ(mark->icon().nameText(), QString::fromLatin1(c.symbol));
        EXPECT_EQ(mark->plan().painter.color, c.hue);
        EXPECT_EQ(mark->sizeHint(), QSize(15, 15));
    }
}

// Under the retro chrome the chat is a transcript: each wallet card one line.
TEST(ChatWalletGallery, TheCardsAsLinesUnderTheRetroChrome) {
    for (const ChatWalletLook &look : kChatWalletLooks) {
        ChatWalletStore store;
        auto *screen = new quorvel::ThreadScreen(
            quorvel::conversation::ThreadInputs{store.thread, {quorvel::Person{QStringLiteral("@ana"), {}, {}, {}}},
                                                QString(), false, {}},
            store.services());
        ChatWalletRoot g(look, {480, 860}, screen);
        // Put on before the wait and the settling, so that they also cover the chat's change from
        // bubbles to lines.
        client_gallery::keepRootAttrs(g.root->theme(), g.state, {{QStringLiteral("theme-preset"), QStringLiteral("dialup")}});
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->state().loading(); }));
        settleChatWallet(g.clock);
        // Asks only that there are lines at all; how each card reads as one is left to the saved
        // picture.
        EXPECT_FALSE(screen->findChildren<quorvel::conversation::LineRow *>().isEmpty());
        g.save(QStringLiteral("chat-wallet-lines-%1").arg(QString::fromUtf8(look.name)));
    }
}

// The friend chat's plus menu over a chat that wears a preset background.
TEST(ChatWalletGallery, ThePlusMenuOverTheChatsBackground) {
    for (const ChatWalletLook &look : kChatWalletLooks) {
        ChatWalletStore store;
        quorvel::AppState settings{store.phone};
        // Set before the screen is built, under this thread's own key, so the chat can wear it
        // from its first drawing. The value is "preset:" and the id of the first preset, so the
        // list of presets must not be empty.
        settings.set(quorvel::ChatBackground::threadKey(store.thread),
                     QStringLiteral("preset:") + quorvel::ChatBackground::presets().first().id);
        quorvel::conversation::ThreadServices services = store.services();
        services.state = &settings;
        services.background = chatBackgroundMaker(&settings);
        // The picker answers at once with no files, so this test never waits on a file dialog.
        services.pickFiles = []() -> QCoro::Task<QStringList> { co_return QStringList(); };
        auto *screen = new quorvel::ThreadScreen(
            quorvel::conversation::ThreadInputs{store.thread, {quorvel::Person{QStringLiteral("@ana"), {}, {}, {}}},
                                                QString(), false, {}},
            services);
        ChatWalletRoot g(look, {480, 860}, screen);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->state().loading(); }));
        settleChatWallet(g.clock);
        g.save(QStringLiteral("chat-wallet-background-%1").arg(QString::fromUtf8(look.name)));
        QAbstractButton *plus = nullptr;
        for (QAbstractButton *b : screen->findChildren<QAbstractButton *>(QStringLiteral("composer-plus")))
            if (b->isVisible())
                plus = b;
        // Being visible is not enough: click() does nothing on a disabled button, and the sheet
        // looked for below would never come.
        ASSERT_TRUE(plus && plus->isEnabled());
        plus->click();
        settleChatWallet(g.clock);
        ASSERT_TRUE(g.root->findChild<quorvel::kit::ChoiceSheet *>());
        g.save(QStringLiteral("chat-wallet-plus-%1").arg(QString::fromUtf8(look.name)));
    }
}

} // namespace
} // namespace stelvane::admin
