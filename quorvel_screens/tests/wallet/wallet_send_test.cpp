// The send and request coins screens of a chat: where the receiving address
// comes from, what the form offers and refuses, the real own-wallet send
// (a local EVM node is the oracle) with its payment card, and the request
// card with the user's own address.
#include "quorvel_screens/wallet/wallet_request.h"
#include "quorvel_screens/analytics/usage.h"
#include "quorvel_screens/wallet/wallet_send.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/tests/wallet/chain_node.h"
#include "quorvel_messaging/wallet/amounts.h"
#include "quorvel_messaging/wallet/chain_rpc.h"
#include "quorvel_messaging/wallet/payments.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_messaging/tests/wallet/dev_wallet.h"
#include "quorvel_screens/tests/wallet/wallet_friend.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/words.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QLineEdit>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace quorvel::wallet_send {
namespace {

using wallet::BigInt;
using wallet::WalletAsset;
using wallet::WalletChain;

const QString kCoinsWords = QStringLiteral("test test test test test test test test test test test junk");
const QString kCoinsOwn = QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8");  // index 1
const QString kCoinsFriend = QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC"); // index 2

// Takes the first asset on Monad that has a contract. The tests count on it having 6 decimals. The
// native coin is a fallback that keeps the return valid; the first test asserts the contract, so
// it would fail there at once.
WalletAsset usdcOnMonad() {
    for (const WalletAsset &a : WalletAsset::on(WalletChain::monad()))
        if (a.contract)
            return a;
    return WalletAsset::nativeOf(WalletChain::monad());
}

// The shown text without the break points put into addresses.
QString plainOf(QString text) {
    // Two kinds of invisible character can stand in an address, and both have to go before it is
    // compared with a constant.
    text.remove(QChar(0x200B));
    text.remove(QChar(0x200C));
    return text;
}

// The own wallet of the dev words, a navigator with a chat page under the
// screens, and a chat that records what is put into it.
struct CoinsWorld {
    CoinsWorld() {
        // The wallet is not loaded yet at this point. settle() waits for that, so a test should
        // open its screens through the helpers or wait for loaded() itself.
        w = wallet::testing::keptNowhere(kCoinsWords.split(u' '));
        chat = new QLabel(QStringLiteral("chat"));
        nav = new stelvane::view::Navigator(chat);
        // The toast provider wraps the navigator, so a toast outlives the screen that raised it
        // and can still be read after that screen has closed.
        toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
        nav->setMinimumSize(480, 720);
        ui.window.resize(512, 760);
        ui.show();
        buddy = wallet_cards::testing::ana();
        // The text is recorded before the answer is given, so put also counts messages that failed
        // to go. Tests that set answer to false have to expect one entry for each failed try.
        buddy.send = [this](QString text) -> QCoro::Task<bool> {
            put << text;
            const bool ok = answer;
            co_return ok;
        };
        services.wallet = w.get();
        services.book = &book;
        // Answers at once and counts the call, which is how the tests see whether a balance was
        // read again. The coin and the token have separate amounts, both of which a test can
        // change.
        services.balance = [this](WalletChain, std::optional<WalletAsset> token) -> QCoro::Task<std::optional<BigInt>> {
            ++reads;
            const std::optional<BigInt> h = token ? tokenHeld : held;
            co_return h;
        };
        services.settingsPage = [this]() -> QWidget * {
            ++settingsOpened;
            return new QLabel(QStringLiteral("wallet settings"));
        };
    }
    // Screens waiting for deletion are deleted here, while the wallet, the book and the services
    // they point to still exist.
    ~CoinsWorld() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Waits first for the wallet to load, at least 5 ms a round and 400 rounds at most, then runs
    // frames and events until the screens have caught up. A wallet that does not load gives no
    // failure here; the caller's next check finds it.
    void settle() {
        for (int i = 0; i < 400 && !w->loaded(); ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
        for (int i = 0; i < 20; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
    // Opens the screen from the chat page as the app would, for a free amount or to pay a given
    // request. The result is null if something else is on top, so callers assert it before use.
    SendCoinsScreen *openSend(std::optional<wallet::WalletRequest> request = std::nullopt) {
        if (request)
            openPayRequest(chat, services, buddy, *request);
        else
            openSendCoins(chat, services, buddy);
        settle();
        return nav->current()->page()->findChild<SendCoinsScreen *>();
    }
    wallet_request::RequestCoinsScreen *openRequest() {
        wallet_request::openRequestCoins(chat, services, buddy);
        settle();
        return nav->current()->page()->findChild<wallet_request::RequestCoinsScreen *>();
    }
    // The approval sheet comes up some time after the press, so this waits for it to be the top
    // page and then lets it settle. If it does not come the result is null, which callers have to
    // check.
    kit::ChoiceSheet *sheet() {
        stelvane::testing::pumpUntil(
            [&] { return nav->current() && qobject_cast<kit::ChoiceSheet *>(nav->current()->page()) != nullptr; });
        settle();
        return nav->current() ? qobject_cast<kit::ChoiceSheet *>(nav->current()->page()) : nullptr;
    }
    QString textOf(QWidget *in, const QString &key) const {
        auto *l = in->findChild<QLabel *>(key);
        return l ? plainOf(l->text()) : QStringLiteral("<none>");
    }
    kit::SettingRow *row(QWidget *in, const QString &key) const { return in->findChild<kit::SettingRow *>(key); }
    QString titleOf(QWidget *in, const QString &key) const {
        kit::SettingRow *r = row(in, key);
        return r ? r->row().title : QStringLiteral("<none>");
    }
    // The ASSERT leaves this helper, not the test that called it: a missing row is reported as a
    // failure, but the test goes on without the press having happened.
    void press(QWidget *in, const QString &key) {
        kit::SettingRow *r = row(in, key);
        ASSERT_TRUE(r && r->pressable()) << key.toStdString();
        r->pressable()->activate();
        settle();
    }
    QString lastToast() const { return toasts->current() ? toasts->current()->message : QString(); }
    // Puts the friend's address into the book with the chains it is meant for, as if their card
    // had come in. The time goes up by one with each call, so a later card counts as newer than
    // the one before.
    void learn(std::vector<int64_t> chains) {
        wallet::WalletAddress card{kCoinsFriend, std::move(chains)};
        book.learn(buddy.id, card, ++learnedAt);
    }

    // The models outlive the screens on the window.
    std::unique_ptr<wallet::Wallet> w;
    wallet::WalletBook book;
    brisomar::testing::Themed ui;
    QLabel *chat = nullptr;
    stelvane::view::Navigator *nav = nullptr;
    brisomar::BrisomarToastProvider *toasts = nullptr;
    wallet_cards::WalletFriend buddy;
    CoinsServices services;
    QStringList put;
    bool answer = true;
    int settingsOpened = 0;
    int reads = 0;
    qint64 learnedAt = 0;
    std::optional<BigInt> held = BigInt("1000000000000000000"); // 1 MON
    std::optional<BigInt> tokenHeld = BigInt("25000000000000000000");
};

// Checks the rules for the send row without a window. They come in order: no asset, no amount, not
// an amount, too much for the balance. The first that applies gives the sentence.
TEST(SendCoins, WhyTheSendCannotGoYetAndTheTokenHint) {
    const WalletAsset mon = WalletAsset::nativeOf(WalletChain::monadTestnet());
    const WalletAsset usdc = usdcOnMonad();
    ASSERT_TRUE(usdc.contract);
    const struct {
        std::optional<WalletAsset> asset;
        const char *amount;
        std::optional<BigInt> held;
        // The sentence that holds the send back. An empty one means that nothing does: sendWhy
        // gives no value then, and the loop turns that into an empty string.
        const char *why;
    } cases[] = {
        {std::nullopt, "1", {}, "Choose what to send."},
        {mon, "   ", {}, "Say how much to send."},
        {mon, "0", {}, "Say how much to send."},
        {mon, "0,000", {}, "Say how much to send."},
        {mon, "1.2.3", {}, "That isn't an amount. Write it like 0.05."},
        {mon, "1,2.3", {}, "That isn't an amount. Write it like 0.05."},
        {usdc, "1.0000001", {}, "That isn't an amount. Write it like 25 or 2.50, with at most 6 decimals."},
        {usdc, "1.000001", {}, ""},
        // Above the balance: the balance cut (not rounded) to four decimals.
        {mon, "2", BigInt("1234567890000000000"), "Your wallet holds about 1.2345 MON on Monad testnet."},
        {mon, "2", std::nullopt, ""}, // not read yet: the model judges
        {mon, "1,2345", BigInt("1234567890000000000"), ""},
    };
    // Zero in any spelling counts as not yet said, while two separators are no amount at all. USDC
    // has 6 decimals, so 1.000001 goes and 1.0000001 does not. 1,2345 against a holding of
    // 1.23456789 goes, as the comparison uses the full balance and not the cut one.
    for (const auto &c : cases)
        EXPECT_EQ(sendWhy(c.asset, QString::fromUtf8(c.amount), c.held).value_or(QString()).toStdString(), c.why)
            << c.amount;
    // A comma and a point read as the same amount.
    EXPECT_EQ(wallet::chains::parseCoins(QStringLiteral("2,5"), 18), wallet::chains::parseCoins(QStringLiteral("2.5"), 18));
    EXPECT_EQ(tokenHint(usdc).toStdString(), "USD Coin on Monad.");
    const WalletAsset quintar = *WalletAsset::token(10143, wallet::quintarToken());
    EXPECT_EQ(tokenHint(quintar).toStdString(), "Quintar on Monad testnet.");
    // The filter drops characters and does not judge: "1a,5 -e.2" becomes "1,5.2", which is still
    // no amount and is left for sendWhy to refuse. What is left is cut to 40 characters.
    EXPECT_EQ(amountChars(QStringLiteral("1a,5 -e.2")), QStringLiteral("1,5.2"));
    EXPECT_EQ(amountChars(QString(50, u'9')).size(), 40);
}

// With no card from the friend in the book, the screen offers a question in the chat instead of a
// form. The test lets that question fail and then has the card arrive while the same screen is
// open.
TEST(SendCoins, WithoutAnAddressItAsksTheFriendInTheChat) {
    CoinsWorld world;
    SendCoinsScreen *screen = world.openSend();
    ASSERT_TRUE(screen);
    // Makes sure that the wallet itself is ready, so the missing form below can only be due to the
    // missing address.
    ASSERT_TRUE(world.w->ready());
    EXPECT_EQ(usage::screenOf(world.nav->current()), QStringLiteral("wallet/send"));
    EXPECT_EQ(screen->title(), QStringLiteral("Send coins"));
    EXPECT_FALSE(screen->theirs());
    ASSERT_TRUE(world.row(screen, QStringLiteral("send-coins-ask")));
    EXPECT_EQ(world.titleOf(screen, QStringLiteral("send-coins-ask")), QStringLiteral("Ask Ana for it"));
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("send-coins-amount")))
        << "no field to type an address or an amount into";

    // The question that could not go: the screen stays.
    world.answer = false;
    world.press(screen, QStringLiteral("send-coins-ask"));
    // The chat was handed the question although it refused it. The second line of the text marks
    // the message as a wallet question for the program on the other side; the first is for the
    // person.
    ASSERT_EQ(world.put.size(), 1);
    EXPECT_EQ(world.put.last(), QStringLiteral("What's your wallet address? I'd like to send you some coins.\n"
                                               "Wallet ask: 1"));
    EXPECT_EQ(world.lastToast(), QStringLiteral("Couldn't ask Ana. Check your connection and try again."));
    // Compares the pointer and not just the type: the failed question must leave this very screen
    // open, not close it and open another.
    ASSERT_EQ(world.nav->current()->page()->findChild<SendCoinsScreen *>(), screen);

    // The friend's card reaches the book while the screen is open: the form.
    world.learn({10143});
    world.settle();
    EXPECT_TRUE(screen->theirs());
    EXPECT_FALSE(world.row(screen, QStringLiteral("send-coins-ask")));
    EXPECT_EQ(world.textOf(screen, QStringLiteral("send-coins-to-address")), kCoinsFriend);
}

// The counterpart to the failed question: the chat takes the message, so the screen has done its
// work and goes.
TEST(SendCoins, AnAskThatWentClosesTheScreen) {
    CoinsWorld world;
    SendCoinsScreen *screen = world.openSend();
    ASSERT_TRUE(screen);
    QPointer<SendCoinsScreen> held(screen);
    world.press(screen, QStringLiteral("send-coins-ask"));
    EXPECT_EQ(world.put.size(), 1);
    EXPECT_EQ(world.lastToast(), QStringLiteral("Asked Ana for a wallet address"));
    // Depth 1 is the chat page alone. The wait is needed because the screen may still be on its
    // way out when the press returns.
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return world.nav->depth() == 1; }));
}

// Every sentence with the friend's name or an amount in it is the word
// table's, the name put in after the look-up.
TEST(SendCoins, ItsSentencesWithANameAreInTheLanguageInUse) {
    struct Table {
        // The translator is shared by the whole program, so it is tied to an object: the
        // destructor takes it away again even if an ASSERT ends the test early, and later tests
        // read English.
        Table() {
            stelvane::words::setTranslator([](const QString &text) {
                // The keys are the sentences with their placeholders still in them. A sentence
                // whose name or amount was put in before the look-up would match no key and come
                // out in English, which is what the test would notice.
                static const QHash<QString, QString> german{
                    {QStringLiteral("{name} hasn't shared a wallet address with you here. An address is only ever taken "
                                    "from {name}, in this chat, never typed or looked up."),
                     QStringLiteral("{name} hat dir hier keine Adresse gegeben.")},
                    {QStringLiteral("Ask {name} for it"), QStringLiteral("Frag {name} danach")},
                    {QStringLiteral("Couldn't ask {name}. Check your connection and try again."),
                     QStringLiteral("{name} ließ sich nicht fragen.")},
                    {QStringLiteral("On {network}"), QStringLiteral("Auf {network}")},
                    {QStringLiteral("How much {label}"), QStringLiteral("Wie viel {label}")},
                    {QStringLiteral("Your wallet holds about {about} {label}."),
                     QStringLiteral("Deine Wallet hat etwa {about} {label}.")},
                    {QStringLiteral("You see whom it goes to, how much and the fee, and approve it here. A card in "
                                    "the chat tells {name}."),
                     QStringLiteral("Eine Karte im Chat sagt es {name}.")},
                };
                // A text that is not in the table comes back as it is. That is why "MON on Monad
                // testnet" stays English inside the German sentences below.
                return german.value(text, text);
            });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } german;
    CoinsWorld world;
    SendCoinsScreen *screen = world.openSend();
    ASSERT_TRUE(screen);
    // Collects what a reader of the screen would see: labels that are hidden, or lie in a hidden
    // part, are left out, and the break points are removed so that whole sentences can be
    // compared.
    const auto shown = [&] {
        QStringList out;
        for (QLabel *l : screen->findChildren<QLabel *>())
            if (l->isVisibleTo(screen))
                out << plainOf(l->text());
        return out;
    };
    EXPECT_TRUE(shown().contains(QStringLiteral("Ana hat dir hier keine Adresse gegeben."))) << shown().join(u'|').toStdString();
    EXPECT_EQ(world.titleOf(screen, QStringLiteral("send-coins-ask")), QStringLiteral("Frag Ana danach"));
    world.answer = false;
    world.press(screen, QStringLiteral("send-coins-ask"));
    EXPECT_EQ(world.lastToast(), QStringLiteral("Ana ließ sich nicht fragen."));

    world.learn({10143});
    world.settle();
    const QString ready = QStringLiteral("Eine Karte im Chat sagt es Ana.");
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !world.textOf(screen, QStringLiteral("send-coins-holds")).startsWith(u"<"); }));
    // Section headings are drawn in capitals.
    for (const QString &heading : {QStringLiteral("Auf Monad testnet"), QStringLiteral("Wie viel MON on Monad testnet")})
        EXPECT_TRUE(shown().contains(heading, Qt::CaseInsensitive))
            << heading.toStdString() << " in " << shown().join(u'|').toStdString();
    // 5 is more than the 1 MON held, which brings up the sentence about the balance; 0.5 further
    // down is within it and brings up the one about the card.
    screen->setAmount(QStringLiteral("5"));
    world.settle();
    EXPECT_EQ(world.textOf(screen, QStringLiteral("send-coins-hint")), QStringLiteral("Deine Wallet hat etwa 1 MON on Monad testnet."));
    EXPECT_TRUE(world.textOf(screen, QStringLiteral("send-coins-holds")).startsWith(u"Deine Wallet hat etwa 1 MON on Monad testnet. "))
        << world.textOf(screen, QStringLiteral("send-coins-holds")).toStdString();
    screen->setAmount(QStringLiteral("0.5"));
    world.settle();
    EXPECT_EQ(world.textOf(screen, QStringLiteral("send-coins-hint")), ready);
}

// Follows the form from its first look, with MON chosen, through an amount too high and one that
// fits, to a change of asset and back.
TEST(SendCoins, TheOwnWalletOffersMonThenQuintarAndKnowsItsBalance) {
    CoinsWorld world;
    world.learn({10143});
    SendCoinsScreen *screen = world.openSend();
    ASSERT_TRUE(screen);
    const WalletAsset mon = WalletAsset::nativeOf(WalletChain::monadTestnet());
    const WalletAsset quintar = *WalletAsset::token(10143, wallet::quintarToken());
    // The order matters, not just the contents: MON comes first, and it is also the asset chosen
    // when the screen opens.
    ASSERT_EQ(screen->assets(), (std::vector<WalletAsset>{mon, quintar}));
    ASSERT_TRUE(world.row(screen, QStringLiteral("send-coins-asset-10143")));
    ASSERT_TRUE(world.row(screen, QStringLiteral("send-coins-asset-") + quintar.id()));
    EXPECT_TRUE(screen->findChild<kit::Pick *>(QStringLiteral("send-coins-pick-10143"))->isOn());
    EXPECT_FALSE(screen->findChild<kit::Pick *>(QStringLiteral("send-coins-pick-") + quintar.id())->isOn());
    EXPECT_EQ(world.textOf(screen, QStringLiteral("send-coins-holds")),
              QStringLiteral("Your wallet holds about 1 MON on Monad testnet. The network's fee is paid in MON, and "
                             "shown before anything is sent."));
    EXPECT_EQ(world.titleOf(screen, QStringLiteral("send-coins-send")), QStringLiteral("Send"));
    EXPECT_EQ(world.textOf(screen, QStringLiteral("send-coins-hint")), QStringLiteral("Say how much to send."));

    // Above what it holds: the row is off; within it, the row names the send.
    screen->setAmount(QStringLiteral("1,5"));
    world.settle();
    EXPECT_EQ(world.textOf(screen, QStringLiteral("send-coins-hint")),
              QStringLiteral("Your wallet holds about 1 MON on Monad testnet."));
    // The row stays in view but is off, so the reason in the hint and the row it belongs to are
    // seen together.
    EXPECT_TRUE(world.row(screen, QStringLiteral("send-coins-send"))->row().off());
    screen->setAmount(QStringLiteral("0,5"));
    world.settle();
    EXPECT_FALSE(world.row(screen, QStringLiteral("send-coins-send"))->row().off());
    // The row's title writes the amount in its own form with a point, while the field further down
    // still holds the comma that was typed. Writing the parsed amount back would change the text
    // under the user's cursor.
    EXPECT_EQ(world.titleOf(screen, QStringLiteral("send-coins-send")),
              QStringLiteral("Send 0.5 MON on Monad testnet to Ana"));
    auto *amount = screen->findChild<brisomar::BrisomarInput *>(QStringLiteral("send-coins-amount"));
    EXPECT_EQ(amount->text(), QStringLiteral("0,5"));

    // The token: its own section title and balance, read once.
    const int readsBefore = world.reads;
    screen->choose(quintar);
    world.settle();
    EXPECT_TRUE(screen->findChild<kit::Pick *>(QStringLiteral("send-coins-pick-") + quintar.id())->isOn());
    // The title is looked up by its accessible name, which keeps the upper and lower case that the
    // drawn heading does not show.
    bool titled = false;
    for (auto *section : screen->findChildren<kit::PaneSection *>())
        titled = titled || (section->heading() && section->heading()->accessibleName() == u"How much QNTAR on Monad testnet");
    EXPECT_TRUE(titled);
    EXPECT_EQ(world.reads, readsBefore + 1);
    // Goes back and forth between two assets that have both been read. A screen that read on every
    // choice would add two here.
    screen->choose(mon);
    screen->choose(quintar);
    world.settle();
    EXPECT_EQ(world.reads, readsBefore + 1) << "an asset read once is not read again";
    EXPECT_EQ(amount->text(), QStringLiteral("0,5")) << "the field keeps what was typed";
}

// An asset's pick takes presses in its touch box, space step 10 square
// around its middle, while its place in the row stays the mark's own.
TEST(SendCoins, AnAssetsPickTakesPressesAllOverItsTouchBox) {
    CoinsWorld world;
    world.learn({10143});
    SendCoinsScreen *screen = world.openSend();
    ASSERT_TRUE(screen);
    const WalletAsset mon = WalletAsset::nativeOf(WalletChain::monadTestnet());
    const WalletAsset quintar = *WalletAsset::token(10143, wallet::quintarToken());
    auto *pick = screen->findChild<kit::Pick *>(QStringLiteral("send-coins-pick-") + quintar.id());
    ASSERT_TRUE(pick);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(screen);
    ASSERT_TRUE(t);
    // The mark's place is the touch box less one space step 2 on either side. The widget has that
    // smaller size, so the rest of the box has to take its presses by other means than the
    // widget's own rectangle.
    const int place = int(std::round(t->space(10) - 2 * t->space(2)));
    EXPECT_EQ(pick->size(), QSize(place, place)) << "the pick takes the mark's place in the row";
    // Half the side of the touch box, the distance from the pick's middle to each edge. The cases
    // stay 2 inside that edge or go 3 past it, which leaves room for rounding to whole pixels.
    const double half = t->space(10) / 2;
    // The page in its place, its slide in over.
    const stelvane::view::Route *route = stelvane::view::Navigator::routeOf(screen);
    ASSERT_TRUE(route);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !route->isAnimating(); }));
    const struct {
        const char *what;
        QPointF from; // from the pick's middle
        bool picks;
    } cases[] = {
        {"on the mark", {0, 0}, true},
        {"above the mark, in the box", {0, -(half - 2)}, true},
        {"after it, in the box", {half - 2, 0}, true},
        {"at the box's corner", {-(half - 2), half - 2}, true},
        {"just past the box", {0, -(half + 3)}, false},
    };
    for (const auto &c : cases) {
        // MON is chosen again before each click, so a pick left on by the case before cannot pass
        // for a hit in this one.
        screen->choose(mon);
        world.settle();
        // Found again in every round, since a change of asset may build the rows anew and leave
        // the earlier pointer behind.
        pick = screen->findChild<kit::Pick *>(QStringLiteral("send-coins-pick-") + quintar.id());
        ASSERT_TRUE(pick && !pick->isOn()) << c.what;
        QWidget *window = pick->window();
        const QPoint at = pick->mapTo(window, (QRectF(pick->rect()).center() + c.from).toPoint());
        // Asks the window which widget lies under the point and clicks that one, as a real press
        // would. Clicking the pick directly would skip this step and so would not test the box
        // around it.
        QWidget *hit = window->childAt(at);
        ASSERT_TRUE(hit) << c.what;
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(window, at));
        world.settle();
        // A click past the box may land on some other widget, which is fine as long as the asset
        // stays MON.
        EXPECT_EQ(screen->asset() == quintar, c.picks) << c.what;
    }
}

// The friend's address is for chain 143 and the own wallet is on 10143, so no chain is left to
// offer. The screen then shows one row that says why, and neither an amount field nor a send row.
TEST(SendCoins, NoChainInCommonWithTheOwnWalletEndsTheForm) {
    CoinsWorld world;
    world.learn({143});
    SendCoinsScreen *screen = world.openSend();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->chains().empty());
    ASSERT_TRUE(world.row(screen, QStringLiteral("send-coins-no-chain")));
    bool said = false;
    // The sentence is looked for among the labels inside the row, so the test does not depend on
    // which part of the row carries it.
    for (QLabel *l : world.row(screen, QStringLiteral("send-coins-no-chain"))->findChildren<QLabel *>())
        said = said || l->text() == u"Ana's address is for Monad. Your Stelvane wallet is on Monad testnet alone, "
                                    u"with MON and Quintar: connect another wallet to send there.";
    EXPECT_TRUE(said);
    EXPECT_FALSE(world.row(screen, QStringLiteral("send-coins-send")));
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("send-coins-amount")));
}

// A wallet with no words, no account and no relay set up: the send screen has nothing to send
// with, and its one row leads to the wallet settings.
TEST(SendCoins, WithoutAWalletTheRowOpensTheSettings) {
    CoinsWorld world;
    wallet::WalletVault vault{[]() -> QCoro::Task<wallet::VaultRead> { co_return wallet::VaultRead{}; },
                              [](QString) -> QCoro::Task<void> { co_return; }};
    wallet::WalletAccount none{[]() -> QCoro::Task<QStringList> { co_return QStringList(); },
                               []() -> std::optional<QString> { return std::nullopt; }};
    // The assignment destroys the wallet made by the world, so the pointer in the services has to
    // be set again before any screen is opened; it would point to the old one.
    world.w = std::make_unique<wallet::Wallet>(vault, none);
    world.services.wallet = world.w.get();
    wallet::Wallet &empty = *world.w;
    SendCoinsScreen *screen = nullptr;
    openSendCoins(world.chat, world.services, world.buddy);
    // Three things have to come together: the page is there, the wallet has loaded and the row has
    // been built after that. The screen pointer is set inside the condition, so it belongs to the
    // round that passed.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        screen = world.nav->current()->page()->findChild<SendCoinsScreen *>();
        return screen && empty.loaded() && world.row(screen, QStringLiteral("send-coins-connect"));
    }));
    bool line = false;
    for (QLabel *l : world.row(screen, QStringLiteral("send-coins-connect"))->findChildren<QLabel *>())
        line = line || l->text() == u"Not available in this build of Stelvane.";
    EXPECT_TRUE(line);
    world.press(screen, QStringLiteral("send-coins-connect"));
    EXPECT_EQ(world.settingsOpened, 1);
}

// The own wallet on a real local chain: a request paid from the screen.
class SendCoinsOnAChain : public ::testing::Test {
protected:
    // Starts a chain node on the dev words and puts a bridge between it and the wallet's chain
    // calls. The world comes last, so its wallet finds the calls already pointed at the bridge.
    void SetUp() override {
        node = std::make_unique<wallet::chaintest::ChainNode>(wallet::chaintest::ChainNodeOptions{kCoinsWords});
        // Without a node that runs there is nothing to compare with, so the test is skipped with
        // the node's reason and not failed.
        if (!node->running())
            GTEST_SKIP() << node->why().toStdString();
        bridge = std::make_unique<wallet::chaintest::ChainBridge>(node->url());
        // Both hooks are shared by the whole program and are replaced here, not passed to the
        // wallet. TearDown puts an empty hub back, so a later test does not call a bridge that is
        // gone.
        wallet::ChainRpc::relayHub() = [this] { return bridge->hub(); };
        // Holds the tunnel weakly: this hook is still set after the test, and once the fixture is
        // gone it gives null instead of a dead pointer.
        wallet::ChainRpc::wayOut() = [held = QPointer<Tunnel>(&way)]() -> Tunnel * { return held.data(); };
        world = std::make_unique<CoinsWorld>();
        world->services.balance = {}; // through the wallet, from the node
    }
    void TearDown() override {
        // The screens and the wallet go first, while the bridge and the node are still there for
        // anything they have under way. After a skipped test the pointer is empty and this does
        // nothing.
        world.reset();
        wallet::ChainRpc::relayHub() = [] { return QString(); };
    }
    // Asks the node itself, past the screen and the wallet, so the check does not rest on the code
    // under test. The node answers with a quantity as text, which is turned into a BigInt; a
    // failed answer would break here.
    BigInt heldOnChain(const QString &address) {
        const stelvane::Json v = node->call("eth_getBalance", stelvane::Json::array({address.toStdString(), "latest"}));
        return *wallet::chains::quantityOf(QString::fromStdString(v.get<std::string>()));
    }

    // Declared first and so destroyed last, after the world, the bridge and the node.
    Tunnel way;
    std::unique_ptr<wallet::chaintest::ChainNode> node;
    std::unique_ptr<wallet::chaintest::ChainBridge> bridge;
    std::unique_ptr<CoinsWorld> world;
};

// Goes through the same payment twice, refused and then approved. The bridge's list of methods
// shows whether a transfer went out, and the receiver's balance on the node shows what it did.
TEST_F(SendCoinsOnAChain, PayingARequestGoesOnlyOnceApprovedAndPutsItsCard) {
    const WalletAsset mon = WalletAsset::nativeOf(WalletChain::monadTestnet());
    // A request for 0.5 MON, which is 5 followed by 17 zeros at 18 decimals. Its id has to come
    // back in the payment card, as that is what ties the payment to the request.
    const wallet::WalletRequest request{mon, BigInt("500000000000000000"), kCoinsFriend, QStringLiteral("00112233aabbccdd"),
                                        QString()};
    SendCoinsScreen *screen = world->openSend(request);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), QStringLiteral("Pay Ana"));
    EXPECT_EQ(screen->assets(), std::vector<WalletAsset>{mon});
    auto *amount = screen->findChild<brisomar::BrisomarInput *>(QStringLiteral("send-coins-amount"));
    ASSERT_TRUE(amount);
    EXPECT_EQ(amount->text(), QStringLiteral("0.5"));
    // Passes when either the field or the line edit inside it is off, as one of them is enough to
    // keep typing out.
    EXPECT_FALSE(amount->isEnabled() && amount->lineEdit()->isEnabled()) << "the request's amount can't be edited";
    screen->setAmount(QStringLiteral("7"));
    // Setting 7 from code must not get through either: the value comes from the request, not from
    // the field.
    EXPECT_EQ(screen->value(), BigInt("500000000000000000"));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        return world->textOf(screen, QStringLiteral("send-coins-holds")).startsWith(u"Your wallet holds about 1234 MON");
    })) << world->textOf(screen, QStringLiteral("send-coins-holds")).toStdString();
    screen->setNote(QStringLiteral("  for   the\tpizza "));
    // Taken before anything is sent, because the node may start this address with coins of its
    // own; the later check compares the difference.
    const BigInt before = heldOnChain(kCoinsFriend);

    // Said no on the sheet: nothing reaches the node, the sentence shows.
    world->press(screen, QStringLiteral("send-coins-send"));
    kit::ChoiceSheet *sheet = world->sheet();
    ASSERT_TRUE(sheet);
    // The send counts as running while the sheet is still open, though nothing has been signed off
    // yet.
    EXPECT_TRUE(screen->sending());
    EXPECT_FALSE(bridge->methods.contains(QStringLiteral("eth_sendRawTransaction")));
    // Escape is sent to the sheet directly, which stands for a user who backs out without choosing
    // either row.
    sheet->setFocus();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(sheet, &esc);
    // The refusal travels back from the sheet to the screen in steps, so the test waits for the
    // send to end before it reads the sentence.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->sending(); }));
    world->settle();
    EXPECT_EQ(world->textOf(screen, QStringLiteral("send-coins-hint")), QStringLiteral("You said no. Nothing was sent."));
    EXPECT_FALSE(bridge->methods.contains(QStringLiteral("eth_sendRawTransaction")));
    EXPECT_TRUE(world->put.isEmpty());
    // Typing clears the sentence.
    screen->setNote(QStringLiteral("for the pizza"));
    EXPECT_FALSE(screen->error());

    // Approved: one transfer, the receiver up by exactly 0.5 MON, the card in the chat.
    world->press(screen, QStringLiteral("send-coins-send"));
    sheet = world->sheet();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(bridge->methods.contains(QStringLiteral("eth_sendRawTransaction"))) << "nothing while the sheet is open";
    // The first row of the sheet is the approval. Signing, sending and the wait for the chain
    // follow, hence the much longer limit on the next line.
    sheet->choose(0);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return world->put.size() == 1; }, 60000));
    // One in all, the refused try included: had it sent anything, or had the approved one been
    // sent twice, the count would be 2.
    EXPECT_EQ(bridge->methods.count(QStringLiteral("eth_sendRawTransaction")), 1);
    EXPECT_EQ(heldOnChain(kCoinsFriend) - before, BigInt("500000000000000000"));
    // Reads the chat message back with the model's own parser, as the friend's side would have to,
    // and then compares its fields one by one.
    const std::optional<wallet::WalletPayment> card = wallet::WalletPayment::of(world->put.first());
    ASSERT_TRUE(card) << world->put.first().toStdString();
    EXPECT_EQ(card->request, QStringLiteral("00112233aabbccdd"));
    EXPECT_EQ(card->to, kCoinsFriend);
    EXPECT_EQ(card->value, BigInt("500000000000000000"));
    EXPECT_EQ(card->note, QStringLiteral("for the pizza"));
    // The message is built in lines: the sentence, the note on a line of its own if there is one,
    // and the part meant for the program last.
    EXPECT_TRUE(world->put.first().startsWith(u"I sent you 0.5 MON on Monad testnet.\nfor the pizza\nWallet payment: "));
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return world->nav->depth() == 1; }));
    EXPECT_EQ(world->lastToast(), QStringLiteral("Sent 0.5 MON on Monad testnet to Ana"));
}

// The middle of each drawn line's x-height band, in logical pixels from
// the top: the rows inked at least half as much as the line's busiest row.
// Ink is what stands well apart from the commonest colour, the ground.
std::vector<double> lineMiddles(const QImage &picture) {
    // One fixed pixel format, so that equal colours are equal numbers and can be counted.
    const QImage img = picture.convertToFormat(QImage::Format_ARGB32);
    QHash<QRgb, int> seen;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ++seen[img.pixel(x, y)];
    // Starts from fully transparent black. If that colour is not in the picture its count is 0, so
    // the first colour seen replaces it and the loop ends with the commonest one.
    QRgb ground = 0;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        if (it.value() > seen.value(ground))
            ground = it.key();
    // The differences of the four channels added up, from 0 for the same colour to 1020. The limit
    // of 192 below leaves out the faint pixels that smoothing puts around the letters.
    const auto apart = [ground](QRgb c) {
        return std::abs(qRed(c) - qRed(ground)) + std::abs(qGreen(c) - qGreen(ground)) + std::abs(qBlue(c) - qBlue(ground)) +
               std::abs(qAlpha(c) - qAlpha(ground));
    };
    std::vector<int> ink(img.height(), 0);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ink[y] += apart(img.pixel(x, y)) > 192 ? 1 : 0;
    std::vector<double> middles;
    // The loop has no step of its own: an empty row moves on by one, a line of text moves on to
    // its end. Each path through the body has to advance y, or it would not finish.
    for (int y = 0; y < img.height();) {
        if (!ink[y]) {
            ++y;
            continue;
        }
        // A run of inked rows counts as one line, so at least one empty row must lie between two
        // lines. Lines whose letters touch would be taken for one.
        int end = y;
        while (end < img.height() && ink[end])
            ++end;
        // The busiest row of this line sets the measure. Rows with few letters that reach high or
        // low fall under half of it, so a tall letter in one line does not shift its middle.
        const int most = *std::max_element(ink.begin() + y, ink.begin() + end);
        double sum = 0, count = 0;
        for (int r = y; r < end; ++r)
            if (2 * ink[r] >= most) {
                // The half makes it the middle of the pixel row. With ink 2, 10, 9, 3 in rows 0 to
                // 3, rows 1 and 2 count, and (1.5 + 2.5) / 2 gives 2.0.
                sum += r + 0.5;
                ++count;
            }
        // The count cannot be 0, since the busiest row meets its own limit. Dividing by the pixel
        // ratio turns device rows into logical pixels, the unit of the font size it is compared
        // with.
        middles.push_back(sum / count / img.devicePixelRatio());
        y = end;
    }
    return middles;
}

// The transfer may or may not have gone through as far as the screen can tell, so the sentence has
// to stand out and warn against sending twice. The test checks its state, its font and the
// distance of its drawn lines.
TEST_F(SendCoinsOnAChain, AnOutcomeNotKnownIsSaidLoudWithLinesOneAndAHalfApart) {
    world->learn({10143});
    // The node takes the transfer, but neither its answer nor the look-up comes back.
    bridge->answer = [](const stelvane::Json &ask, stelvane::Json &) {
        // A call that is not a single object has no method to look at and gives an empty name,
        // which lets it pass. Only the two named calls lose their answers; balance and fee still
        // work, or the send would not get this far.
        const std::string method = ask.is_object() ? ask.value("method", "") : "";
        return method != "eth_sendRawTransaction" && method != "eth_getTransactionByHash";
    };
    SendCoinsScreen *screen = world->openSend();
    ASSERT_TRUE(screen);
    screen->setAmount(QStringLiteral("0.25"));
    world->settle();
    world->press(screen, QStringLiteral("send-coins-send"));
    kit::ChoiceSheet *sheet = world->sheet();
    ASSERT_TRUE(sheet);
    sheet->choose(0);
    // Both conditions are needed: the error belongs to the send that has ended, and the wallet may
    // try for a good while before it gives up on an answer.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->sending() && screen->error(); }, 60000));
    world->settle();
    // Loud sets this outcome apart from an ordinary hint under the form.
    EXPECT_TRUE(screen->loud()) << screen->error()->toStdString();
    auto *hint = screen->findChild<QLabel *>(QStringLiteral("send-coins-hint"));
    ASSERT_TRUE(hint);
    ASSERT_TRUE(hint->isVisible());
    EXPECT_TRUE(hint->text().contains(u"before sending again")) << hint->text().toStdString();
    // Full ink, semibold, the small size.
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(screen);
    ASSERT_TRUE(t);
    EXPECT_EQ(hint->palette().color(QPalette::WindowText), t->color(QStringLiteral("app-ink")));
    EXPECT_EQ(hint->font().weight(), QFont::DemiBold);
    // The size of the font that is really drawn with, which can differ from the one asked for. The
    // line distance is judged against this one.
    const double px = QFontInfo(hint->font()).pixelSize();
    EXPECT_NEAR(px, t->fontSize(QStringLiteral("sm")), 0.5);
    // Its lines drawn 1.4 font sizes apart.
    const std::vector<double> middles = lineMiddles(hint->grab().toImage());
    ASSERT_GE(middles.size(), 3u) << "the sentence takes several lines at this width";
    // The distance from the first line to the last, divided by the gaps between them. Taking the
    // mean spreads the whole-pixel error of the two ends over all gaps; three lines at least are
    // asked for, so there are two or more.
    const double pitch = (middles.back() - middles.front()) / double(middles.size() - 1);
    EXPECT_NEAR(pitch, 1.4 * px, 0.6) << "font " << px;
}

// The chat refuses messages from the start, but that touches the card alone: the transfer runs
// over the chain. The screen closes as after any finished send, and the toast says what is left to
// do.
TEST_F(SendCoinsOnAChain, ASentTransferWhoseCardCouldNotGoSaysSo) {
    world->learn({10143});
    world->answer = false;
    SendCoinsScreen *screen = world->openSend();
    ASSERT_TRUE(screen);
    screen->setAmount(QStringLiteral("0.25"));
    world->settle();
    world->press(screen, QStringLiteral("send-coins-send"));
    kit::ChoiceSheet *sheet = world->sheet();
    ASSERT_TRUE(sheet);
    sheet->choose(0);
    // The entry is the card that was tried and refused. It appears after the transfer has gone,
    // which makes it the sign to wait for.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return world->put.size() == 1; }, 60000));
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return world->nav->depth() == 1; }));
    // The toast must not sound like a failed send, as that could lead to a second one: it says
    // that the coins went and that the card did not.
    EXPECT_EQ(world->lastToast(), QStringLiteral("0.25 MON on Monad testnet went to Ana, but the card couldn't be put in "
                                                 "the chat. Tell them yourself."));
}

// The send has to finish without its screen: the friend still gets the card, while the toast that
// would report success stays away because its screen is gone.
TEST_F(SendCoinsOnAChain, AScreenClosedWhileItsSendRunsStillPutsTheCardAndSaysNothing) {
    world->learn({10143});
    SendCoinsScreen *screen = world->openSend();
    ASSERT_TRUE(screen);
    // Watches the screen without keeping it alive, as the plain pointer says nothing once the
    // screen has been deleted.
    QPointer<SendCoinsScreen> held(screen);
    screen->setAmount(QStringLiteral("0.125"));
    world->settle();
    world->press(screen, QStringLiteral("send-coins-send"));
    kit::ChoiceSheet *sheet = world->sheet();
    ASSERT_TRUE(sheet);
    sheet->choose(0);
    // Gone before the chain answered.
    world->nav->pop();
    world->nav->pop();
    // Carries out the deletions now, so the rest of the send runs with the screen really gone and
    // not just out of sight.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return held.isNull() || world->put.size() == 1; }, 60000));
    // The wait above may end because the screen is gone, so this one insists on the card itself.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return world->put.size() == 1; }, 60000));
    EXPECT_TRUE(wallet::WalletPayment::of(world->put.first()));
    world->settle();
    // Just the report of success is ruled out, whatever else may be shown.
    EXPECT_FALSE(world->lastToast().startsWith(u"Sent ")) << world->lastToast().toStdString();
    EXPECT_EQ(world->nav->depth(), 1);
}

// ---- request

TEST(RequestCoins, WhyTheRequestCannotGoYet) {
    // The request form has the same order of rules as the send form, but takes no balance: one can
    // ask for more than one holds. 2,50 fits the 6 decimals of USDC and goes.
    const WalletAsset mon = WalletAsset::nativeOf(WalletChain::monadTestnet());
    const WalletAsset usdc = usdcOnMonad();
    const struct {
        std::optional<WalletAsset> asset;
        const char *amount;
        const char *why;
    } cases[] = {
        {std::nullopt, "1", "Choose what to ask for."},
        {mon, " ", "Say how much to ask for."},
        {mon, "0.0", "Say how much to ask for."},
        {mon, "1.2,3", "That isn't an amount."},
        {usdc, "1.0000001", "That isn't an amount."},
        {usdc, "2,50", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wallet_request::requestWhy(c.asset, QString::fromUtf8(c.amount)).value_or(QString()).toStdString(),
                  c.why)
            << c.amount;
}

// Sends three requests: one that fails, the same one again, and one for the token with a note. The
// messages are compared as text, as the friend's side has to read exactly this form.
TEST(RequestCoins, TheCardNamesTheOwnAddressAndEachRequestItsOwnId) {
    CoinsWorld world;
    wallet_request::RequestCoinsScreen *screen = world.openRequest();
    ASSERT_TRUE(screen);
    EXPECT_EQ(usage::screenOf(world.nav->current()), QStringLiteral("wallet/request"));
    const WalletAsset quintar = *WalletAsset::token(10143, wallet::quintarToken());
    ASSERT_EQ(screen->assets().size(), 2u);
    EXPECT_TRUE(screen->findChild<kit::Pick *>(QStringLiteral("request-coins-pick-10143"))->isOn());
    // The card will carry this address, so the screen shows it before anything is sent. It is the
    // own wallet's and cannot be typed in.
    EXPECT_EQ(world.textOf(screen, QStringLiteral("request-coins-to")),
              QStringLiteral("Paid to your address on Monad testnet: ") + kCoinsOwn);
    EXPECT_EQ(world.textOf(screen, QStringLiteral("request-coins-hint")), QStringLiteral("Say how much to ask for."));
    EXPECT_TRUE(world.row(screen, QStringLiteral("request-coins-send"))->row().off());

    screen->setAmount(QStringLiteral("0,5"));
    world.settle();
    EXPECT_EQ(world.titleOf(screen, QStringLiteral("request-coins-send")),
              QStringLiteral("Ask Ana for 0.5 MON on Monad testnet"));
    // Could not go: the screen stays, with the sentence.
    world.answer = false;
    world.press(screen, QStringLiteral("request-coins-send"));
    EXPECT_EQ(world.textOf(screen, QStringLiteral("request-coins-hint")),
              QStringLiteral("Couldn't send the request. Check your connection and try again."));
    // The own address is noted as given out only after the message has gone; a request that failed
    // has told the friend nothing.
    EXPECT_TRUE(world.book.mine().isEmpty());
    world.answer = true;
    world.press(screen, QStringLiteral("request-coins-send"));
    // Two entries, the failed try and the one that went, since the chat records both.
    ASSERT_EQ(world.put.size(), 2);
    // The pattern is tied to both ends, so nothing may stand before or after it. The amount is
    // text in the smallest unit, 0.5 MON as 5 and 17 zeros, and the id is 16 hex digits.
    const QRegularExpression shape(QStringLiteral(
        "\\AI'm asking for 0\\.5 MON on Monad testnet\\.\\nWallet request: "
        "\\{\"c\":10143,\"id\":\"([0-9a-f]{16})\",\"to\":\"0x70997970C51812dc3A010C7d01b50e0d17dc79C8\","
        "\"v\":\"500000000000000000\"\\}\\z"));
    const auto first = shape.match(world.put[0]), second = shape.match(world.put[1]);
    ASSERT_TRUE(first.hasMatch()) << world.put[0].toStdString();
    ASSERT_TRUE(second.hasMatch()) << world.put[1].toStdString();
    // Pressing again after a failure makes a new request with a new id and does not repeat the old
    // one.
    EXPECT_NE(first.captured(1), second.captured(1)) << "two requests, two ids";
    EXPECT_EQ(world.book.mine(), QStringList{kCoinsOwn});
    EXPECT_EQ(world.lastToast(), QStringLiteral("Asked Ana for 0.5 MON on Monad testnet"));
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return world.nav->depth() == 1; }));

    // A token's request names its contract; a note stands on its own line.
    screen = world.openRequest();
    ASSERT_TRUE(screen);
    screen->choose(quintar);
    screen->setAmount(QStringLiteral("25"));
    // Spaces at the ends and the line break inside are there to be cleaned up: the note has to
    // stay on one line, because the next line of the message belongs to the program.
    screen->setNote(QStringLiteral("  concert\n tickets "));
    world.settle();
    world.press(screen, QStringLiteral("request-coins-send"));
    ASSERT_EQ(world.put.size(), 3);
    // Read back with the parser, so asset and note are checked as the receiver gets them. The last
    // check then looks at the raw text for the contract, under a key that the MON request does not
    // have.
    const std::optional<wallet::WalletRequest> asked = wallet::WalletRequest::of(world.put[2]);
    ASSERT_TRUE(asked) << world.put[2].toStdString();
    EXPECT_EQ(asked->asset, quintar);
    EXPECT_EQ(asked->note, QStringLiteral("concert tickets"));
    EXPECT_TRUE(world.put[2].contains(QStringLiteral("\"t\":\"") + *quintar.contract + u'"'));
}

} // namespace
} // namespace quorvel::wallet_send
