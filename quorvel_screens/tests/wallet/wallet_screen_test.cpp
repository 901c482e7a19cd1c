// The wallet settings on the own wallet of the dev words: nothing before
// the wallet loads, balances read once per address and again on a press,
// the Quintar rows by the account's on-chain record; the settings row's
// and the summary's words.
#include "quorvel_screens/wallet/wallet_screen.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <deque>

namespace quorvel::wallet_screens {
namespace {

using wallet::BigInt;

// Written in mixed case as the screen shows it; the record test below lowers it to check that the
// two forms count as the same address.
const QString kOwn = QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8");

// The stored state is read once the latch opens (none: at once).
std::unique_ptr<wallet::Wallet> screenWallet(bool withWords, wallet::WcRelayConfig config = {},
                                             std::shared_ptr<stelvane::web::Latch> stored = {}) {
    // The latch is captured by value, so the vault shares ownership of it and a read that is still
    // waiting does not depend on the caller keeping its own copy.
    wallet::WalletVault vault{[stored]() -> QCoro::Task<wallet::VaultRead> {
                                  if (stored)
                                      co_await stored->wait();
                                  // An empty read stands for a wallet that has stored nothing yet,
                                  // so what the screen shows comes from the words alone.
                                  co_return wallet::VaultRead{};
                              },
                              [](QString) -> QCoro::Task<void> { co_return; }};
    wallet::WalletAccount account{
        [withWords]() -> QCoro::Task<QStringList> {
            if (!withWords)
                co_return QStringList();
            co_return QStringLiteral("test test test test test test test test test test test junk").split(u' ');
        },
        [withWords]() -> std::optional<QString> {
            // The account id goes together with the words: with withWords false both are missing,
            // and the wallet has nothing of its own to show.
            return withWords ? std::optional<QString>(QStringLiteral("0xaccount")) : std::nullopt;
        }};
    return std::make_unique<wallet::Wallet>(vault, account, config);
}

// Reads that wait until answered, oldest first.
struct ScreenReads {
    // Both members are shared pointers, so the copy in the queue and the copy in the waiting
    // coroutine mean the same latch and the same slot. Plain members would leave the coroutine
    // waiting on a latch the test cannot reach.
    struct Ask {
        std::shared_ptr<stelvane::web::Latch> go = std::make_shared<stelvane::web::Latch>();
        std::shared_ptr<std::optional<BigInt>> answer = std::make_shared<std::optional<BigInt>>();
    };
    // Nothing is taken out after an answer, so an index stays bound to its read and the size is
    // the number of reads made so far, which the tests compare.
    std::deque<Ask> asks;
    // Answers read i, which must already have been asked for. The value is stored before the latch
    // opens, since the coroutine looks into the slot once it is awake; nullopt plays a read that
    // failed.
    void answer(size_t i, std::optional<BigInt> v) {
        *asks[i].answer = std::move(v);
        asks[i].go->wake();
    }
};

// A wallet screen in a themed window, over a wallet whose stored state waits on a latch and whose
// balance reads wait in a queue. The test thus decides when the wallet loads and when each balance
// arrives.
struct ScreenWorld {
    explicit ScreenWorld(std::optional<ChainQuintar> chain = std::nullopt) {
        wallet = screenWallet(true, {}, stored);
        WalletScreenServices s;
        s.wallet = wallet.get();
        // The record is looked up when the screen asks, not copied into the services, so setting
        // it on the next line still comes in time: the screen is built further down.
        s.chain = [this] { return record; };
        record = std::move(chain);
        s.balance = [this](wallet::WalletChain, std::optional<wallet::WalletAsset>) -> QCoro::Task<std::optional<BigInt>> {
            ScreenReads::Ask ask;
            reads.asks.push_back(ask);
            co_await ask.go->wait();
            std::optional<BigInt> out = *ask.answer;
            co_return out;
        };
        screen = new WalletScreen(s, true);
        ui.column->addWidget(screen);
        ui.window.resize(520, 900);
        ui.show();
        settle();
    }
    // Runs before any member is destroyed, so widgets that were marked for later deletion go while
    // the wallet and the read queue they may refer to are still there.
    ~ScreenWorld() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // One pass is not enough, because handling an event can ask for a frame and a frame can post
    // further events. Eight rounds let such chains run out.
    void settle() {
        for (int i = 0; i < 8; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
    // A missing label gives a text of its own, so a test can tell a row that is not there from one
    // that is empty.
    QString textOf(const QString &key) const {
        auto *l = screen->findChild<QLabel *>(key);
        return l ? l->text() : QStringLiteral("(none)");
    }
    bool has(const char *key) const { return screen->findChild<QWidget *>(QString::fromUtf8(key)) != nullptr; }

    // The wallet outlives the screen.
    std::shared_ptr<stelvane::web::Latch> stored = std::make_shared<stelvane::web::Latch>();
    std::unique_ptr<wallet::Wallet> wallet;
    brisomar::testing::Themed ui;
    std::optional<ChainQuintar> record;
    ScreenReads reads;
    WalletScreen *screen = nullptr;
};

TEST(WalletScreen, NothingBeforeTheLoadThenTheOwnWalletReadOncePerAddress) {
    ScreenWorld w;
    EXPECT_FALSE(w.has("wallet-own-address")) << "nothing before the wallet has loaded";
    // The latch opens before the load is waited for; the other way round the wait would hang on a
    // stored state that cannot arrive.
    w.stored->wake();
    auto loading = w.wallet->load();
    stelvane::testing::waitFor(std::move(loading));
    w.settle();
    auto *address = w.screen->findChild<kit::SettingRow *>(QStringLiteral("wallet-own-address"));
    ASSERT_TRUE(address);
    EXPECT_EQ(QString(address->row().subtitle).remove(QChar(0x200B)).remove(QChar(0x200C)), kOwn)
        << "shown with break points only";
    EXPECT_TRUE(w.has("wallet-own-qr"));
    // One read per asset, in the order of the rows: index 0 is MON and index 1 the token, which
    // the answers below rely on.
    ASSERT_EQ(w.reads.asks.size(), 2u) << "MON and the Quintar token";
    const QString mon = QStringLiteral("wallet-own-held-10143");
    EXPECT_EQ(w.textOf(mon), QStringLiteral("…"));
    // With 18 decimals this is 1.23456789, cut after four places to 1.2345. Rounding would give
    // 1.2346 and claim more than the wallet holds.
    w.reads.answer(0, BigInt("1234567890000000000")); // 1.23456789 MON
    // The failed read touches its own row alone: MON shows its number while the token's row says
    // that it couldn't be read.
    w.reads.answer(1, std::nullopt);
    w.settle();
    EXPECT_EQ(w.textOf(mon), QStringLiteral("1.2345 MON")) << "cut, not rounded";
    EXPECT_TRUE(w.textOf(QStringLiteral("wallet-own-held-") + wallet::WalletAsset::builtIn().at(1).id())
                    .startsWith(QStringLiteral("Couldn't read")));

    // The signal is sent without any real change, which makes the screen build its rows anew; the
    // balances already read for this address must survive that.
    Q_EMIT w.wallet->changed();
    w.settle();
    EXPECT_EQ(w.reads.asks.size(), 2u) << "a rebuild reads nothing again";
    auto *monRow = w.screen->findChild<kit::SettingRow *>(QStringLiteral("wallet-own-mon"));
    ASSERT_TRUE(monRow && monRow->pressable());
    monRow->pressable()->activate();
    w.settle();
    // The press on MON asks for both assets again, so two reads become four. Index 2 is then the
    // new MON read, and its row is back to the dots until that is answered.
    EXPECT_EQ(w.reads.asks.size(), 4u) << "pressing MON reads again";
    EXPECT_EQ(w.textOf(mon), QStringLiteral("…"));
    // This is 0.00001, smaller than the four decimals shown, so the cut leaves a plain 0 and not a
    // row of zeros.
    w.reads.answer(2, BigInt("10000000000000")); // 0.00001 MON
    w.settle();
    EXPECT_EQ(w.textOf(mon), QStringLiteral("0 MON"));
}

// Each record gets a world of its own. Without a record the withdraw and deposit rows are there;
// with one they are gone, and the Quintar row stays if the record names this wallet and goes if it
// names another.
TEST(WalletScreen, TheQuintarRowsFollowTheOnChainRecord) {
    ChainQuintar here;
    // In lower case on purpose: the screen has to match it to its mixed-case own address, or this
    // case would look like the one linked elsewhere.
    here.wallet = kOwn.toLower();
    here.balance = 42;
    ChainQuintar elsewhere;
    elsewhere.wallet = QStringLiteral("0x3c44cdddb6a900fa2b585dd299e03d12fa4293bc");
    const struct {
        const char *name;
        std::optional<ChainQuintar> record;
        bool moves;
        // Three meanings: a text is the start of the count to be shown, "(none)" means that label
        // and row must be missing, and an empty string skips the check of the count while the row
        // must still be there.
        QString quintar; // the record's count, when it is shown
    } cases[] = {
        {"no record", std::nullopt, true, QString()},
        {"linked here", here, false, QStringLiteral("42 QNTAR")},
        {"linked elsewhere", elsewhere, false, QStringLiteral("(none)")},
    };
    for (const auto &c : cases) {
        ScreenWorld w(c.record);
        w.stored->wake();
        auto loading = w.wallet->load();
        stelvane::testing::waitFor(std::move(loading));
        w.settle();
        EXPECT_EQ(w.has("wallet-own-withdraw"), c.moves) << c.name;
        EXPECT_EQ(w.has("wallet-own-deposit"), c.moves) << c.name;
        if (!c.quintar.isEmpty()) {
            EXPECT_TRUE(w.textOf(QStringLiteral("wallet-own-held-quintar-v2")).startsWith(c.quintar)) << c.name;
        }
        EXPECT_EQ(w.has("wallet-own-quintar"), c.quintar != QStringLiteral("(none)")) << c.name;
    }
}

// Compares an own wallet, one without words in a plain config and one without words that has a
// relay set up, first the own one before its load and then all three after it.
TEST(WalletSettingsRow, WordsForEachWallet) {
    auto held = std::make_shared<stelvane::web::Latch>();
    auto own = screenWallet(true, {}, held);
    auto none = screenWallet(false);
    // The project id and the relay address are all that sets noneReady apart from none. They turn
    // "Not available in this build" into "None connected yet.", while the button says Connect in
    // both.
    wallet::WcRelayConfig ready;
    ready.projectId = QString(32, u'f');
    ready.relayUrl = QStringLiteral("wss://127.0.0.1:1");
    auto noneReady = screenWallet(false, ready);
    // The words are already there, but until the load is done the summary speaks as if there were
    // no wallet.
    EXPECT_EQ(wallet_screen::walletSummary(*own), QStringLiteral("None connected yet.")) << "before the load";
    // Has to open before the loop: the own wallet is loaded first there and would wait on the
    // latch without end.
    held->wake();
    for (auto *w : {own.get(), none.get(), noneReady.get()}) {
        auto loading = w->load();
        stelvane::testing::waitFor(std::move(loading));
    }
    EXPECT_EQ(wallet_screen::walletSummary(*own), QStringLiteral("Your Stelvane wallet"));
    // The row shortens the address to 0x with its first four and last four digits, so
    // 0x70997970…dc79C8 becomes 0x7099…79C8.
    EXPECT_EQ(WalletSettingsRow::texts(*own),
              std::make_pair(QStringLiteral("Your Stelvane wallet · 0x7099…79C8"), QStringLiteral("Built in")));
    ASSERT_TRUE(noneReady->setUp());
    EXPECT_EQ(WalletSettingsRow::texts(*noneReady),
              std::make_pair(QStringLiteral("None connected yet."), QStringLiteral("Connect")));
    EXPECT_EQ(WalletSettingsRow::texts(*none),
              std::make_pair(QStringLiteral("Not available in this build of Stelvane."), QStringLiteral("Connect")));
}

} // namespace
} // namespace quorvel::wallet_screens
