// Sharing the own address with a friend: the question names the address,
// the card goes into the chat and is recorded as shared only when sent;
// without a wallet the settings open instead.
#include "quorvel_messaging/wallet_screens/wallet_cards.h"

#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/kit/choices.h"
#include "quorvel_messaging/wallet/payments.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QLabel>
#include <QThread>

#include <gtest/gtest.h>

namespace quorvel::wallet_cards {
namespace {

// The address the wallet is expected to derive from the test words in ShareWorld. It is the second
// one of that well-known development phrase, not the first.
const QString kDevAddress = QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8");

// A window with a chat page, a wallet that has not loaded yet and a friend whose send function the
// test controls. The lambdas keep a pointer to this object, so it must stay in place while sharing
// runs.
struct ShareWorld {
    explicit ShareWorld(bool withWords) {
        // Reads give a default VaultRead and writes are discarded, so nothing is kept between
        // tests and the wallet depends on the account's words.
        wallet::WalletVault vault{[]() -> QCoro::Task<wallet::VaultRead> { co_return wallet::VaultRead{}; },
                                  [](QString) -> QCoro::Task<void> { co_return; }};
        wallet::WalletAccount account{
            [withWords]() -> QCoro::Task<QStringList> {
                if (!withWords)
                    co_return QStringList();
                co_return QStringLiteral("test test test test test test test test test test test junk").split(u' ');
            },
            [withWords]() -> std::optional<QString> {
                return withWords ? std::optional<QString>(QStringLiteral("0xaccount")) : std::nullopt;
            }};
        wallet = std::make_unique<wallet::Wallet>(vault, account); // not loaded yet
        home = new QLabel(QStringLiteral("chat"));
        nav = new stelvane::view::Navigator(home);
        toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
        nav->setMinimumSize(420, 640);
        ui.window.resize(452, 680);
        ui.show();
        buddy.address = QStringLiteral("@ana");
        buddy.id = QString(32, u'a');
        buddy.name = QStringLiteral("Ana");
        buddy.send = [this](QString text) -> QCoro::Task<bool> {
            // Noted before the outcome is decided, so a failed send also appears in the list.
            sent << text;
            const bool ok = answer;
            co_return ok;
        };
        // Plain pointers to members of this struct; the services own neither the wallet nor the
        // book.
        services.wallet = wallet.get();
        services.book = &book;
        services.settings = [this]() -> QWidget * {
            ++settingsOpened;
            return new QLabel(QStringLiteral("wallet settings"));
        };
    }
    // Widgets marked for later deletion go now, while the wallet and the book still exist; the
    // members are destroyed only after this body.
    ~ShareWorld() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    void settle() {
        // A fixed number of rounds, because opening a page or a toast takes several frames and the
        // coroutines move on only with the event loop.
        for (int i = 0; i < 20; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
    // Until the wallet has loaded (its own wallet is made aside), then a few frames.
    void settleLoaded() {
        // Gives up after 400 rounds of at least 5 ms, so no sooner than two seconds. Running out
        // is not reported here, which is why the first test asserts loaded() afterwards.
        for (int i = 0; i < 400 && !wallet->loaded(); ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
        settle();
    }
    // Null when no page is open or when the page on top is something else, such as the settings.
    kit::ChoiceSheet *sheet() const {
        return nav->current() ? qobject_cast<kit::ChoiceSheet *>(nav->current()->page()) : nullptr;
    }
    QString sheetTitle() const {
        // Picks the question out by its first word, as the sheet holds other labels too. The sheet
        // must be open, so callers assert that first.
        for (QLabel *l : sheet()->findChildren<QLabel *>())
            if (l->text().startsWith(QStringLiteral("Share ")))
                return l->text();
        return {};
    }
    QString lastToast() const { return toasts->current() ? toasts->current()->message : QString(); }

    brisomar::testing::Themed ui;
    std::unique_ptr<wallet::Wallet> wallet;
    wallet::WalletBook book;
    QLabel *home = nullptr;
    stelvane::view::Navigator *nav = nullptr;
    brisomar::BrisomarToastProvider *toasts = nullptr;
    WalletFriend buddy;
    ShareServices services;
    QStringList sent;
    // Read when the send runs, so a test sets it before choosing.
    bool answer = true;
    int settingsOpened = 0;
};

TEST(ShareWalletAddress, WaitsForTheWalletAsksThenSendsTheCardAndRecordsIt) {
    ShareWorld w(true);
    ASSERT_FALSE(w.wallet->loaded());
    // Asked while the wallet is still loading: the share has to wait for it instead of treating it
    // as missing. The task is held in a variable while the loop below drives it.
    auto sharing = shareWalletAddress(w.home, w.services, w.buddy);
    w.settleLoaded();
    ASSERT_TRUE(w.wallet->loaded());
    ASSERT_TRUE(w.sheet()) << w.lastToast().toStdString() << " opened " << w.settingsOpened;
    EXPECT_EQ(w.sheetTitle(), QStringLiteral("Share %1 with Ana? Anyone who has an address can see what it holds and "
                                             "every transfer it has made.")
                                  .arg(kDevAddress));
    EXPECT_TRUE(w.sent.isEmpty()) << "nothing goes before the yes";
    // The first choice is the yes; until then the list of sent texts must stay empty.
    w.sheet()->choose(0);
    w.settle();
    ASSERT_EQ(w.sent.size(), 1);
    // Parses the sent text back, so the check covers what the friend's side would read and not
    // just that something went out.
    const std::optional<wallet::WalletAddress> card = wallet::WalletAddress::of(w.sent.first());
    ASSERT_TRUE(card) << w.sent.first().toStdString();
    EXPECT_EQ(card->address, kDevAddress);
    EXPECT_EQ(card->chains, std::vector<int64_t>{10143});
    // The book lists the address only after the send reported success.
    EXPECT_EQ(w.book.mine(), QStringList{kDevAddress});
    EXPECT_EQ(w.lastToast(), QStringLiteral("Shared your wallet address with Ana"));
}

TEST(ShareWalletAddress, ASendThatFailsRecordsNothing) {
    ShareWorld w(true);
    // The send is still attempted, as the count of one below shows, but it reports false. The book
    // must then stay empty, or the address would count as shared with nobody having received it.
    w.answer = false;
    auto sharing = shareWalletAddress(w.home, w.services, w.buddy);
    w.settleLoaded();
    ASSERT_TRUE(w.sheet());
    w.sheet()->choose(0);
    w.settle();
    EXPECT_EQ(w.sent.size(), 1);
    EXPECT_TRUE(w.book.mine().isEmpty());
    EXPECT_EQ(w.lastToast(), QStringLiteral("Couldn't share it. Check your connection and try again."));
}

TEST(ShareWalletAddress, WithoutAWalletTheSettingsOpen) {
    ShareWorld w(false);
    auto sharing = shareWalletAddress(w.home, w.services, w.buddy);
    w.settleLoaded();
    EXPECT_FALSE(w.sheet());
    // Exactly one opening, together with a toast that says why the settings appeared instead of
    // the question.
    EXPECT_EQ(w.settingsOpened, 1);
    EXPECT_EQ(w.lastToast(), QStringLiteral("Connect a wallet first, then share its address."));
    EXPECT_TRUE(w.sent.isEmpty());
}

} // namespace
} // namespace quorvel::wallet_cards
