// A conversation with an accepted friend by username: its wallet messages
// stand as their cards in the timeline, and the header's wallet button
// opens the panel on the chat's payments; other chats keep their bubbles.
#include "quorvel_screens/conversation/thread_wallet.h"
#include "quorvel_screens/analytics/usage.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_screens/conversation/bubbles/bubble_row.h"
#include "quorvel_screens/conversation/line_look.h"
#include "quorvel_screens/conversation/composer/thread_sender.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "brisomar/src/components/pressable.h"
#include "quorvel_screens/conversation/thread_timeline.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_screens/tests/conversation/thread_fixture.h"
#include "quorvel_messaging/tests/friends/fake_friends_link.h"
#include "quorvel_messaging/tests/friends/friends_fixture.h"
#include "quorvel_screens/conversation/thread.h"
#include "quorvel_screens/conversation/composer/thread_composer.h"
#include "quorvel_messaging/wallet/payments.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_messaging/wallet/wc/wc_client.h"
#include "quorvel_screens/wallet/wallet_panel.h"
#include "quorvel_screens/wallet/souls_send.h"
#include "quorvel_messaging/souls/souls.h"
#include "quorvel_messaging/tests/wallet/dev_wallet.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QThread>

#include <gtest/gtest.h>

namespace quorvel::thread_wallet {
namespace {

using stelvane::testing::waitFor;

// Drives a whole chat screen with a wallet attached and checks which cards, lines, buttons, panels
// and menus it shows. ChatWalletRig builds the friends list, the wallet and the shared ChatWallet.
// A test first puts incoming messages into the thread phone and may swap fields of the rig, then
// calls open(), which builds the screen and pumps it until it has loaded and settled. The
// assertions then find widgets by type or object name in the tree under the theme. Redraws and
// closed sheets can leave old widgets in that tree for a while, so several lookups also ask for
// visibility.
struct ChatWalletRig {
    ChatWalletRig() {
        waitFor(friends.start());
        stelvane::Json list = stelvane::Json::array();
        // The two states split the tests: ana with "yes" counts as an accepted friend, bob with
        // "sent" does not. Each id is one letter repeated 32 times, so a test can write ana's id
        // as QString(32, u'a').
        for (const auto &[user, digit, state] : {std::tuple{"ana", u'a', "yes"}, std::tuple{"bob", u'b', "sent"}}) {
            Buddy b;
            b.username = QString::fromUtf8(user);
            b.id = QString(32, digit);
            b.key = QStringLiteral("a2V5");
            b.state = QString::fromUtf8(state);
            list.push_back(b.toJson());
        }
        // The list has to be in the port before load() runs, or side.list would come up without
        // ana and bob.
        side.port->stored = QString::fromUtf8(stelvane::dumpJson(list));
        auto loading = side.list->load();
        waitFor(std::move(loading));
        w = wallet::testing::keptNowhere();
        waitFor(w->load());
        chat = std::make_shared<wallet_cards::ChatWallet>();
        // The chat holds plain pointers to the rig's own members. A test that puts another wallet
        // into w must set chat->wallet again before it opens the screen.
        chat->wallet = w.get();
        chat->payments = &payments;
        chat->book = &book;
        chat->walletOn = [] { return true; };
        chat->ownNetwork = [] { return true; };
    }
    ~ChatWalletRig() {
        // The theme holds the navigator and the screen, so it goes first, and the deferred deletes
        // are then run by hand. Both happen in the destructor's body, while the wallet, the
        // payments and the book that the widgets point to still exist.
        theme.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ThreadScreen &open(const QString &address, const std::function<void(conversation::ThreadServices &)> &more = {}) {
        conversation::ThreadServices s = t.services();
        s.friends = &friends;
        s.buddies = side.list.get();
        s.wallet = chat;
        // The hook runs after the rig has set its own services and before the screen is built, so
        // a test can replace whichever service it likes.
        if (more)
            more(s);
        // The thread is found by the same address that the tests pass to t.in(), so messages put
        // in before open() are there when the screen first reads.
        const qint64 thread = t.thread(address);
        screen = new ThreadScreen(conversation::ThreadInputs{thread, {Person{address, {}, {}, {}}}, std::nullopt, false, {}},
                                  s);
        auto *nav = new stelvane::view::Navigator(screen);
        theme = std::make_unique<brisomar::BrisomarTheme>(brisomar::shippedSheet(),
                                                          brisomar::TokenAttrs{{"theme", "light"}, {"platform", "desktop"}});
        theme->setContent(nav);
        theme->resize(480, 720);
        theme->show();
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->state().loading(); }));
        // The end of loading is not the end of the work: frames and events queued by it still have
        // to run. Twenty rounds let them, so a test that expects something to be absent does not
        // look too early.
        for (int i = 0; i < 20; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
        return *screen;
    }

    // The models outlive the screen.
    std::unique_ptr<wallet::Wallet> w;
    wallet::Payments payments;
    wallet::WalletBook book;
    std::shared_ptr<wallet_cards::ChatWallet> chat;
    convtest::ThreadPhone t;
    // This stands before friends because members are initialised in the order they are declared,
    // and the initializer of friends reads link.
    std::shared_ptr<friends_testing::FakeFriendsLink> link = std::make_shared<friends_testing::FakeFriendsLink>();
    Friends friends{link};
    friends_testing::Side side{QStringLiteral("me")};
    std::unique_ptr<brisomar::BrisomarTheme> theme;
    // Not owned here: the widget tree under theme holds the screen, so this pointer is of no use
    // once theme has been reset.
    ThreadScreen *screen = nullptr;
};

TEST(ThreadWallet, AFriendsWalletMessagesStandAsCardsAndTheButtonOpensThePanel) {
    ChatWalletRig rig;
    const wallet::WalletAddress card{QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC"), {10143}};
    // Both messages go in before the screen opens, so the cards are tested on a chat that is
    // loaded, not on a message that arrives later.
    rig.t.in(QStringLiteral("@ana"), card.words(), 1700000000000);
    rig.t.in(QStringLiteral("@ana"), QStringLiteral("hello"), 1700000001000);
    ThreadScreen &screen = rig.open(QStringLiteral("@ana"));
    ASSERT_TRUE(friendOf(screen.state()));
    EXPECT_EQ(friendOf(screen.state())->id, QString(32, u'a'));
    ASSERT_TRUE(stelvane::testing::pumpUntil(
        [&] { return screen.findChild<wallet_cards::WalletCardBox *>(QStringLiteral("wallet-address-card")) != nullptr; }));
    // Two messages came in, and only the address may become a card row, so the count is exactly 1.
    EXPECT_EQ(screen.findChildren<conversation::bubbles::CardRow *>().size(), 1) << "hello keeps its bubble";
    // The shared address stands in the look's monospaced face.
    auto *detail = screen.findChild<wallet_cards::WalletCardBox *>(QStringLiteral("wallet-address-card"))
                       ->findChild<QLabel *>(QStringLiteral("wallet-card-detail"));
    ASSERT_TRUE(detail);
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(detail);
    ASSERT_TRUE(tk);
    // The expected family is taken from pageText with the same tokens, so the test keeps holding
    // if the theme moves to another monospaced font.
    EXPECT_EQ(detail->font().family().toStdString(),
              kit::pageText(*tk, 12, std::nullopt, std::nullopt, true).font().family().toStdString());
    // The card, once shown, put the friend's address in the book.
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return rig.book.of(QString(32, u'a')).has_value(); }));

    // The button now on screen (a redraw leaves old ones to go later).
    QAbstractButton *button = nullptr;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        for (QAbstractButton *b : screen.findChildren<QAbstractButton *>(QStringLiteral("composer-wallet")))
            if (b->isVisible())
                button = b;
        return button != nullptr;
    }));
    // It stands in the composer's row, before the others, not in the header.
    ASSERT_TRUE(screen.composer());
    EXPECT_TRUE(screen.composer()->isAncestorOf(button));
    EXPECT_FALSE(screen.findChild<QAbstractButton *>(QStringLiteral("thread-wallet")));
    button->click();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return rig.theme->findChild<wallet_panel::WalletPanel *>() != nullptr; }));
    auto *panel = rig.theme->findChild<wallet_panel::WalletPanel *>();
    // The navigator is looked up from the panel itself, which proves that the panel stands as a
    // page in it. The page's usage name is then read from that navigator's current entry.
    stelvane::view::Navigator *nav = stelvane::view::Navigator::of(panel);
    ASSERT_TRUE(nav);
    EXPECT_EQ(usage::screenOf(nav->current()), QStringLiteral("wallet/friend"));
    // Its head names the wallet and its address on its first chain.
    auto *which = panel->findChild<QLabel *>(QStringLiteral("wallet-panel-which"));
    ASSERT_TRUE(which);
    // A non-joiner keeps the face from drawing "0x" as a times sign.
    EXPECT_EQ(which->text(), QStringLiteral("Stelvane wallet · 0\u200Cx7099…79C8"));
    // Each balance stands over its symbol.
    auto *held = panel->findChild<QLabel *>(QStringLiteral("wallet-panel-held-10143"));
    auto *unit = panel->findChild<QLabel *>(QStringLiteral("wallet-panel-unit-10143"));
    ASSERT_TRUE(held && unit);
    EXPECT_EQ(unit->text().toStdString(), "MON");
    // Both corners are mapped into the panel because y() alone is relative to each label's own
    // parent. A larger y is lower on the screen, so the symbol is below the balance.
    EXPECT_GT(unit->mapTo(panel, QPoint()).y(), held->mapTo(panel, QPoint()).y());
}

// A wallet app's session whose wakes are counted; nothing is dialled.
struct PanelWakeClient : wallet::WcLinkClient {
    bool hasSession() const override { return true; }
    QCoro::Task<void> attend() override {
        // A QCoro::Task starts running when it is called, so the count goes up at the call,
        // whether or not the caller waits for the result.
        ++attends;
        co_return;
    }
    QCoro::Task<std::shared_ptr<wallet::WcConnecting>> connect(QStringList) override {
        // An empty pointer is enough because this test starts no new connection; it only counts
        // wakes.
        co_return std::shared_ptr<wallet::WcConnecting>();
    }
    QCoro::Task<void> disconnect() override { co_return; }
    int attends = 0;
};

// A request whose text opens with white space other than ASCII (a no-break
// or an ideographic space) stands as its card, and so in the panel too.
TEST(ThreadWallet, ARequestOpeningWithAWideSpaceStandsInThePanel) {
    ChatWalletRig rig;
    const wallet::WalletAsset mon = wallet::WalletAsset::nativeOf(wallet::WalletChain::monadTestnet());
    const QString to = QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC");
    // Each request needs its own id, because the panel's rows are looked up by id at the end of
    // the test.
    const QStringList ids{wallet::WalletRequest::newId(), wallet::WalletRequest::newId()};
    const QList<QChar> leads{QChar(0x00A0), QChar(0x3000)};
    // Each message is one wide space followed by the request's normal words, a second apart. The
    // amount 500000000000000000 is 0.5 MON, as MON has 18 decimals.
    for (int i = 0; i < 2; ++i)
        rig.t.in(QStringLiteral("@ana"),
                 QString(leads[i]) + wallet::WalletRequest{mon, wallet::BigInt("500000000000000000"), to, ids[i], {}}.words(),
                 1700000000000 + i * 1000);
    ThreadScreen &screen = rig.open(QStringLiteral("@ana"));
    QAbstractButton *button = nullptr;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        for (QAbstractButton *b : screen.findChildren<QAbstractButton *>(QStringLiteral("composer-wallet")))
            if (b->isVisible())
                button = b;
        return button != nullptr;
    }));
    button->click();
    wallet_panel::WalletPanel *panel = nullptr;
    // The condition both stores and tests the pointer, so panel is set as soon as the wait
    // succeeds.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (panel = rig.theme->findChild<wallet_panel::WalletPanel *>()); }));
    for (const QString &id : ids)
        EXPECT_TRUE(panel->findChild<QWidget *>(QStringLiteral("wallet-panel-request-") + id)) << "Ana's request " << id.toStdString();
}

TEST(ThreadWallet, ThePanelWakesTheWalletWhenTheAppComesBack) {
    ChatWalletRig rig;
    // Filled in by the client factory below. The wallet owns the client, so this pointer is only
    // good while rig.w lives.
    PanelWakeClient *client = nullptr;
    wallet::WcRelayConfig config = wallet::Wallet::defaultConfig();
    config.projectId = QStringLiteral("0123456789abcdef0123456789abcdef");
    config.relayUrl = QStringLiteral("ws://127.0.0.1:9");
    // This assignment destroys the wallet the rig made, and chat->wallet points at nothing valid
    // until it is set again below. The new wallet reads an empty vault, takes the dev words from
    // its account, gets no hub link and makes its client through the factory, which hands over the
    // counting one.
    rig.w = std::make_unique<wallet::Wallet>(
        wallet::WalletVault{[]() -> QCoro::Task<wallet::VaultRead> { co_return wallet::VaultRead{}; },
                            [](QString) -> QCoro::Task<void> { co_return; }},
        wallet::WalletAccount{[]() -> QCoro::Task<QStringList> { co_return wallet::testing::devWords(); },
                              []() -> std::optional<QString> { return QStringLiteral("0xaccount"); }},
        config, [](QString) -> QCoro::Task<HubLink *> { co_return static_cast<HubLink *>(nullptr); },
        [&client](wallet::WcRelay &) {
            auto c = std::make_unique<PanelWakeClient>();
            client = c.get();
            return c;
        });
    waitFor(rig.w->load());
    // Must come before open(), since the screen reaches the wallet through the pointer held in the
    // chat.
    rig.chat->wallet = rig.w.get();
    ThreadScreen &screen = rig.open(QStringLiteral("@ana"));
    QAbstractButton *button = nullptr;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        for (QAbstractButton *b : screen.findChildren<QAbstractButton *>(QStringLiteral("composer-wallet")))
            if (b->isVisible())
                button = b;
        return button != nullptr;
    }));
    ASSERT_NE(client, nullptr);
    // Loading the wallet or opening the chat may already have woken the client, so the test counts
    // from here and not from zero.
    const int before = client->attends;
    button->click();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return rig.theme->findChild<wallet_panel::WalletPanel *>() != nullptr; }));
    // Equality is meant: one opening gives one wake. A second wake for the same opening would
    // break the count that the next wait expects.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return client->attends == before + 1; })) << "opening wakes it";
    // The test sends the application's signal itself, as no real switch between applications
    // happens here. With the panel still open it must bring one more wake, before + 2 in all.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return client->attends == before + 2; }))
        << "the app came back while the panel was open";
}

// Under the line look each wallet message is one line of words, never its
// raw text; a payment's card stays beside its line, unseen, to look it up.
TEST(ThreadWallet, TheLineLookWritesEachCardAsOneLine) {
    ChatWalletRig rig;
    // The payment below has to go to the user's own address for its line to read as coins from the
    // friend. The check stops the test early if the wallet gives no address, rather than building
    // a payment to nobody.
    const QString mine = rig.w->addressOn(wallet::WalletChain::monadTestnet()).value_or(QString());
    ASSERT_FALSE(mine.isEmpty());
    const wallet::WalletAddress card{QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC"), {10143}};
    const wallet::WalletAsset mon = wallet::WalletAsset::nativeOf(wallet::WalletChain::monadTestnet());
    // The transfer's hash is well formed but made up, 0x and 64 times the letter a. Nothing
    // confirms it, which is why the line expected below ends in "Not confirmed yet."
    const wallet::WalletPayment paid{wallet::WalletChain::monadTestnet(), mon, std::nullopt,
                                     wallet::BigInt("500000000000000000"), mine,
                                     QStringLiteral("0x") + QString(64, u'a'), QString()};
    rig.t.in(QStringLiteral("@ana"), card.words(), 1700000000000);
    rig.t.in(QStringLiteral("@ana"), paid.words(), 1700000001000);
    rig.t.in(QStringLiteral("@ana"), QStringLiteral("hello"), 1700000002000);
    ThreadScreen &screen = rig.open(QStringLiteral("@ana"));
    auto *timeline = screen.findChild<conversation::ThreadTimeline *>();
    ASSERT_TRUE(timeline);
    // The look is switched after the screen has been drawn, so the rows already on screen have to
    // be turned into lines.
    timeline->setLineLook(true);
    QStringList lines;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        // Rows can be replaced between two polls, so each poll gathers the texts afresh. Without
        // the clear, the same lines would pile up and the count of three would be reached too
        // soon.
        lines.clear();
        for (auto *row : screen.findChildren<conversation::LineRow *>())
            lines << row->texts();
        return lines.size() >= 3;
    })) << lines.join(u'|').toStdString();
    const QString all = lines.join(u'\n');
    ASSERT_TRUE(friendOf(screen.state()));
    // The lines use the friend's display name, so it is read from the screen's state instead of
    // being written out here.
    const QString name = friendOf(screen.state())->name;
    EXPECT_TRUE(all.contains(name + QStringLiteral("'s wallet address: 0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC. Receives ")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("0.5 MON on Monad testnet from ") + name + QStringLiteral(". Not confirmed yet.")))
        << all.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("hello")));
    EXPECT_FALSE(all.contains(QStringLiteral("Wallet payment:"))) << "never the raw text";
    EXPECT_FALSE(all.contains(QStringLiteral("My wallet address is")));
    // The payment's card is kept, hidden, under its line.
    const auto keptCard = [&]() -> wallet_cards::WalletPaymentCard * {
        for (auto *card : screen.findChildren<wallet_cards::WalletPaymentCard *>())
            if (qobject_cast<conversation::LineRow *>(card->parentWidget()))
                return card;
        return nullptr;
    };
    // A QPointer turns null when its widget is deleted. After the refresh, a null here would mean
    // the card was thrown away, and a different result from keptCard() would mean a second one was
    // made.
    QPointer<wallet_cards::WalletPaymentCard> kept = keptCard();
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->isVisible());
    // A redraw of the rows keeps the same card: it is not made again.
    timeline->refresh();
    for (int i = 0; i < 10; ++i) {
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
    EXPECT_TRUE(kept);
    EXPECT_EQ(keptCard(), kept.data());
}

// A gift card repeats only an older gift card with its receipt: a text that
// quotes the receipt line is no card, and the gift after it is a gift.
TEST(ThreadWallet, AGiftCardRepeatsAnOlderGiftCardNotATextQuotingItsReceipt) {
    ChatWalletRig rig;
    const SoulsCard three{3, QString(), QString(32, u'e')};
    const SoulsCard five{5, QString(), QString(32, u'b')};
    // In order: a gift of 3, a text quoting the receipt of the gift of 5, the gift of 5 itself,
    // and the gift of 3 again with the same receipt. Only the last has an older card with its
    // receipt, so three cards show and one of them is a repeat.
    rig.t.in(QStringLiteral("@ana"), three.words(), 1700000000000);
    rig.t.in(QStringLiteral("@ana"), QStringLiteral("Keep this. Quintar receipt: ") + five.receiptId, 1700000001000);
    rig.t.in(QStringLiteral("@ana"), five.words(), 1700000002000);
    rig.t.in(QStringLiteral("@ana"), three.words(), 1700000003000);
    ThreadScreen &screen = rig.open(QStringLiteral("@ana"));
    QStringList lines;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        lines.clear();
        for (auto *card : screen.findChildren<souls_send::SoulsSentCard *>())
            if (card->isVisible())
                lines << card->line();
        // Exactly three of the four messages are cards. A fourth would mean that the text quoting
        // a receipt had been taken for a gift.
        return lines.size() == 3;
    })) << lines.join(u'|').toStdString();
    QStringList repeats;
    for (const QString &l : lines)
        if (l.contains(QStringLiteral("Nothing more was sent")))
            repeats << l;
    // If the quoted receipt counted as an earlier card, the gift of 5 would be marked as repeated
    // too and this would be 2.
    ASSERT_EQ(repeats.size(), 1) << lines.join(u'|').toStdString();
    EXPECT_TRUE(repeats.first().contains(QStringLiteral("3 quintar"))) << repeats.first().toStdString();
}

TEST(ThreadWallet, SomeoneWhoIsNotAnAcceptedFriendGetsNoCardsNorButton) {
    ChatWalletRig rig;
    const wallet::WalletAddress card{QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC"), {10143}};
    rig.t.in(QStringLiteral("@bob"), card.words(), 1700000000000);
    ThreadScreen &screen = rig.open(QStringLiteral("@bob"));
    EXPECT_FALSE(friendOf(screen.state()));
    EXPECT_TRUE(screen.findChildren<conversation::bubbles::CardRow *>().isEmpty());
    // The button may exist as a widget, but it must not be visible; having no such widget at all
    // passes as well.
    for (QAbstractButton *b : screen.findChildren<QAbstractButton *>(QStringLiteral("composer-wallet")))
        EXPECT_FALSE(b->isVisible());
}

// The composer's plus button now on screen (a redraw leaves old ones to go later).
QAbstractButton *plusOf(ThreadScreen &screen) {
    for (QAbstractButton *b : screen.findChildren<QAbstractButton *>(QStringLiteral("composer-plus")))
        if (b->isVisible())
            return b;
    return nullptr;
}

// The choice sheet shown over the screen (a closed one may wait to go).
kit::ChoiceSheet *shownSheet(ChatWalletRig &rig) {
    // A closed sheet waits for its deferred delete, which a nested pump never runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The search starts at the theme and not at the screen, since a sheet stands over the screen
    // as a page of its own.
    for (kit::ChoiceSheet *sheet : rig.theme->findChildren<kit::ChoiceSheet *>())
        if (sheet->isVisible())
            return sheet;
    return nullptr;
}

// The labels of the choice sheet over the screen, once it is up.
QStringList sheetLabels(ChatWalletRig &rig) {
    kit::ChoiceSheet *sheet = nullptr;
    // EXPECT is used because the ASSERT macros can only stand in functions that return void. The
    // test goes on after a failed wait, so the sheet is checked for null again before its rows are
    // read.
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
        stelvane::view::pumpFrames();
        return (sheet = shownSheet(rig)) != nullptr;
    }));
    QStringList out;
    if (sheet)
        for (brisomar::BrisomarPressable *row : sheet->rows())
            out << row->semanticLabel();
    return out;
}

// A failed ASSERT in here ends only this helper, not the test that called it. A label that matches
// no row activates nothing, and the wait for the sheet to close then fails and reports it.
void chooseRow(ChatWalletRig &rig, const QString &label) {
    kit::ChoiceSheet *sheet = shownSheet(rig);
    ASSERT_TRUE(sheet);
    for (brisomar::BrisomarPressable *row : sheet->rows())
        if (row->semanticLabel() == label) {
            // Activating a row closes the sheet, so the loop ends right after it and does not go
            // on through the rows of a sheet that is going away.
            row->activate();
            break;
        }
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
        stelvane::view::pumpFrames();
        return !shownSheet(rig);
    }));
}

// The plus button of a chat with an accepted friend: files from this
// computer up to five, a gift of quintar for that friend and the wallet's
// choices; a chat with someone who is not yet a friend offers no such menu.
TEST(ThreadWallet, AFriendChatsPlusMenuAttachesFilesGivesQuintarAndOffersTheWallet) {
    ChatWalletRig rig;
    QStringList gifts;
    // The gift flow is replaced by one that notes the friend as "id|address" and pushes a bare
    // page. The test needs that page so that it can close it again and see what the chat does.
    rig.chat->sendQuintar = [&gifts](QWidget *context, wallet_cards::WalletFriend f) {
        gifts << f.id + QLatin1Char('|') + f.address;
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("gift-page"));
        kit::common::push(context, page);
    };
    int picked = 0;
    ThreadScreen &screen = rig.open(QStringLiteral("@ana"), [&picked](conversation::ThreadServices &s) {
        s.pickFiles = [&picked]() -> QCoro::Task<QStringList> {
            ++picked;
            // Seven paths are offered where five may be attached, so the last two have to be
            // dropped.
            co_return QStringList{"/f/1.txt", "/f/2.txt", "/f/3.txt", "/f/4.txt", "/f/5.txt", "/f/6.txt", "/f/7.txt"};
        };
    });
    // Looked up again at each use, since a redraw can put a new button in place of the one clicked
    // before.
    const auto plus = [&] { return plusOf(screen); };
    ASSERT_TRUE(plus());
    plus()->click();
    EXPECT_EQ(sheetLabels(rig), (QStringList{"Files", "Send quintar", "Send coins", "Request coins", "Share my wallet address"}));
    chooseRow(rig, QStringLiteral("Send quintar"));
    EXPECT_EQ(gifts, QStringList{QString(32, u'a') + QStringLiteral("|@ana")});
    // Once the gift page closes, the chat is read again.
    auto *nav = stelvane::view::Navigator::of(&screen);
    ASSERT_TRUE(nav && nav->current() && nav->current()->page());
    ASSERT_EQ(nav->current()->page()->objectName(), QStringLiteral("gift-page"));
    // The reads are counted just before the page closes, so only a read that comes after the pop
    // can satisfy the wait.
    const qsizetype reads = rig.t.calls->of(QStringLiteral("messages")).size();
    nav->pop();
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
        stelvane::view::pumpFrames();
        return rig.t.calls->of(QStringLiteral("messages")).size() > reads;
    }));

    ASSERT_TRUE(plus());
    plus()->click();
    // Called only to wait until the sheet is up; chooseRow does not wait for it and fails if no
    // sheet is shown.
    sheetLabels(rig);
    chooseRow(rig, QStringLiteral("Files"));
    // The sender stops at five files, and the next checks show that the picker was asked once and
    // that the first path kept its place.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen.sender()->attached().size() == 5; }));
    EXPECT_EQ(picked, 1);
    EXPECT_EQ(screen.sender()->attached().first(), QStringLiteral("/f/1.txt"));
    // Full: the menu keeps only what attaches nothing.
    ASSERT_TRUE(plus());
    plus()->click();
    EXPECT_EQ(sheetLabels(rig), (QStringList{"Send quintar", "Send coins", "Request coins", "Share my wallet address"}));
}

TEST(ThreadWallet, SomeoneOnlyAskedHasNoFriendPlusMenu) {
    ChatWalletRig rig;
    ThreadScreen &screen = rig.open(QStringLiteral("@bob"));
    // The plus button is still shown to someone who was only asked, but it is disabled, so no menu
    // can be opened from it.
    ASSERT_TRUE(plusOf(screen));
    EXPECT_FALSE(plusOf(screen)->isEnabled());
}

} // namespace
} // namespace quorvel::thread_wallet
