// Giving a friend Quintar: why the gift can't go yet, the question, the
// same receipt id for a retry of the same count, what the relay's answers
// show, and the chat card's words and checks.
#include "quorvel_screens/wallet/souls_send.h"

#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/wallet/soul_flame.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

namespace quorvel::souls_send {
namespace {

using stelvane::Json;

// The friend's id in the gift page and chat tests: 32 hex digits.
const QString kGiftFriend = QStringLiteral("0123456789abcdef0123456789abcdef");

// The souls service on a script of answers; records the gift ids asked.
struct GiftWorld {
    // Builds the window and then the services. The lambdas read this object's fields when they are
    // called, so a test can change the balance or the relay's behaviour after the page is open.
    GiftWorld() {
        home = new QLabel(QStringLiteral("chat"));
        nav = new stelvane::view::Navigator(home);
        toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
        nav->setMinimumSize(480, 720);
        ui.window.resize(512, 760);
        ui.show();
        s.have = [this] { return have; };
        s.onChain = [this] { return onChain; };
        s.took = [this](qint64 n) { took << n; };
        s.api = [this] {
            // Answers in place of the network. The switches are read in a fixed order: first hold,
            // then unreachable, then refuse, and a receipt when none is set.
            SoulsApi::Http http = [this](AppHttpAsk ask) -> QCoro::Task<AppHttpAnswer> {
                const Json body = stelvane::parseJson(ask.body).value_or(Json());
                // Noted before any switch is looked at, so failed and waiting attempts are counted
                // as well. The list shows when a retry used the same id.
                ids << QString::fromStdString(body.value("id", ""));
                while (hold)
                    co_await QCoro::sleepFor(std::chrono::milliseconds(10));
                if (unreachable)
                    co_return AppHttpAnswer{QByteArray("{\"ok\":false,\"error\":\"unreachable\"}"), 503};
                if (refuse)
                    co_return AppHttpAnswer{QByteArray("{\"ok\":false,\"error\":\"daily_limit\",\"message\":\"That's all the quintar you can send today.\"}"), 400};
                // The receipt repeats the id, friend and count of the request, with the signer as
                // sender, so it agrees with the gift that was asked for.
                const Json receipt{{"id", body["id"]}, {"at", 1}, {"from", signer->id().toStdString()},
                                   {"to", body["to"]}, {"souls", body["souls"]}};
                // "n" is the balance after the gift: 150 - 5 = 145. have itself doesn't change.
                co_return AppHttpAnswer{stelvane::dumpJson(Json{{"ok", true}, {"n", have - body["souls"].get<qint64>()},
                                                                {"receipt", receipt}}),
                                        200};
            };
            return SoulsApi(QStringLiteral("wss://relay.example/hub"), signer, http);
        };
        // Takes the place of sending a chat message. It keeps the text, which the test reads back
        // as a card, and answers with writes.
        write = [this](QString text) -> QCoro::Task<bool> {
            written << text;
            const bool ok = writes;
            co_return ok;
        };
    }
    // Runs before the members are destroyed, so closed pages go while the services and the window
    // still exist.
    ~GiftWorld() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    void settle() {
        for (int i = 0; i < 20; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
    // Pushes the gift page and returns the screen inside it. friendWallet is read through a
    // lambda, so no copy is made here.
    SendSoulsScreen *open() {
        wallet_cards::WalletFriend f;
        f.id = kGiftFriend;
        f.name = QStringLiteral("Ana");
        f.send = write;
        kit::common::push(home, sendSoulsPage(s, f, [this] { return friendWallet; }));
        settle();
        return nav->current()->page()->findChild<SendSoulsScreen *>();
    }
    // Waits for the question, since the sheet needn't be there when ask() returns. Null means it
    // didn't come in time, and callers assert on that.
    kit::ChoiceSheet *sheet() {
        stelvane::testing::pumpUntil(
            [&] { return nav->current() && qobject_cast<kit::ChoiceSheet *>(nav->current()->page()) != nullptr; });
        settle();
        return nav->current() ? qobject_cast<kit::ChoiceSheet *>(nav->current()->page()) : nullptr;
    }
    // Finds the question by its first word, so it returns the first label that starts with "Send
    // ".
    static QString sheetTitle(kit::ChoiceSheet *sheet) {
        for (QLabel *l : sheet->findChildren<QLabel *>())
            if (l->text().startsWith(u"Send "))
                return l->text();
        return QStringLiteral("<none>");
    }
    QString hintOf(QWidget *screen) const {
        auto *l = screen->findChild<QLabel *>(QStringLiteral("send-souls-hint"));
        return l ? l->text() : QStringLiteral("<none>");
    }
    QString titleOf(QWidget *screen) const {
        auto *r = screen->findChild<kit::SettingRow *>(QStringLiteral("send-souls-send"));
        return r ? r->row().title : QStringLiteral("<none>");
    }
    QString lastToast() const { return toasts->current() ? toasts->current()->message : QString(); }

    brisomar::testing::Themed ui;
    QLabel *home = nullptr;
    stelvane::view::Navigator *nav = nullptr;
    brisomar::BrisomarToastProvider *toasts = nullptr;
    // New keys for each world. Their id is the sender in the scripted receipts.
    std::shared_ptr<stelvane::crypto::NetSigner> signer =
        std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    SoulsSendServices s;
    Write write;
    qint64 have = 150;
    bool onChain = false;
    bool unreachable = false;
    bool refuse = false;
    bool writes = true;
    // The relay keeps the gift waiting while this is set.
    bool hold = false;
    std::optional<QString> friendWallet;
    // Each entry is the new balance handed over after a gift, not the amount given.
    QList<qint64> took;
    QStringList ids, written;
};

TEST(SendSouls, WhyAGiftCannotGoAndTheCardsWords) {
    // An empty balance is named first, whatever was typed, even for a count of 5 that would
    // otherwise be fine. A count of 0 and no count at all get the same sentence. 100 is the most
    // for one gift, so 100 passes and 101 doesn't.
    const struct {
        qint64 have;
        std::optional<qint64> n;
        const char *why;
    } whys[] = {
        {0, 5, "You have no quintar to send yet."},
        {0, {}, "You have no quintar to send yet."},
        {150, 100, nullptr},
        {150, 101, "Up to 100 quintar at a time."},
        {12, 20, "You have 12 quintar."},
        {150, 0, "Say how much quintar to send."},
        {150, {}, "Say how much quintar to send."},
    };
    // No reason means that the gift can go. Both sides write that as "(ready)" so that they can be
    // compared as text.
    for (const auto &c : whys)
        EXPECT_EQ(soulsWhy(c.have, c.n).value_or(QStringLiteral("(ready)")).toStdString(), c.why ? c.why : "(ready)")
            << c.have << " " << c.n.value_or(-1);
    // Letters and signs are dropped and three digits kept: "1a2-34" becomes 1234 and then 123.
    // Three digits are enough for the limit of 100.
    EXPECT_EQ(soulsChars(QStringLiteral("1a2-34")), QStringLiteral("123"));

    const SoulsCard card{3, QStringLiteral("for the help"), QString(32, u'a')};
    const SoulsCard bare{3, QString(), QString(32, u'a')};
    using S = SoulsCardState;
    // Being repeated outranks the state: the first row is confirmed and still reads as a repeat.
    // The note appears only on a confirmed gift. The unknown and refused rows use the card that
    // has a note, and their detail is the sentence about the relay.
    const struct {
        SoulsCard card;
        S state;
        bool mine, repeated;
        const char *title;
        const char *detail; // none: no detail
    } cases[] = {
        {card, S::confirmed, true, true, "Quintar card, repeated", "The same 3 quintar as the card above. Nothing more was sent."},
        {card, S::unknown, true, false, "3 quintar to Ana", "Not confirmed yet. Checking with the relay."},
        {card, S::unknown, false, false, "3 quintar from Ana", "Not confirmed yet. Checking with the relay."},
        {card, S::refused, true, false, "Not confirmed", "This says you sent 3 quintar, but the relay has no record of it."},
        {card, S::refused, false, false, "Not confirmed", "This says Ana sent you 3 quintar, but the relay has no record of it."},
        {card, S::confirmed, true, false, "You sent Ana 3 quintar", "for the help"},
        {bare, S::confirmed, false, false, "Ana sent you 3 quintar", nullptr},
    };
    for (const auto &c : cases) {
        // The detail comes first in the pair and the title second.
        const auto [detail, title] = soulsCardWords(c.card, c.state, c.mine, QStringLiteral("Ana"), c.repeated);
        EXPECT_EQ(title.toStdString(), c.title);
        EXPECT_EQ(detail.value_or(QStringLiteral("(none)")).toStdString(), c.detail ? c.detail : "(none)") << c.title;
    }
}

// One screen goes through a failure, another count, a refusal and a success. After a failure the
// page can't know whether the relay booked the gift, so the id is kept and a retry can't count
// twice. A refusal is a clear answer, so the next gift gets a new id.
TEST(SendSouls, ARetryOfTheSameCountKeepsItsIdAndASentGiftCloses) {
    GiftWorld world;
    SendSoulsScreen *screen = world.open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(world.hintOf(screen), QStringLiteral("Say how much quintar to send."));
    screen->setAmount(QStringLiteral("100"));
    EXPECT_EQ(world.titleOf(screen), QStringLiteral("Send 100 quintar to Ana"));
    screen->setAmount(QStringLiteral("5"));
    // The extra spaces are there on purpose: the card in the chat must carry the note trimmed,
    // with single spaces.
    screen->setNote(QStringLiteral("  thanks   for the help "));

    // Unreachable (tried twice within one send): the sentence and the same id kept.
    world.unreachable = true;
    // send() goes straight to the relay. The question belongs to ask(), which is used further
    // down.
    auto first = screen->send(5);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->sending(); }));
    world.settle();
    // Two requests came from one send(), because an unreachable relay is tried a second time with
    // the same id.
    ASSERT_EQ(world.ids.size(), 2);
    EXPECT_EQ(world.ids[0], world.ids[1]);
    EXPECT_TRUE(world.hintOf(screen).endsWith(u" Send again: nothing is sent twice.")) << world.hintOf(screen).toStdString();
    const QString id = world.ids[0];
    EXPECT_EQ(id.size(), 32);
    // Another count is another gift.
    auto six = screen->send(6);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->sending(); }));
    // The kept id belongs to the count of 5, so a gift of 6 must not reuse it.
    EXPECT_NE(world.ids.last(), id);
    const QString sixId = world.ids.last();
    // A refusal shows its own sentence and forgets the id.
    world.unreachable = false;
    world.refuse = true;
    auto refused = screen->send(6);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->sending(); }));
    world.settle();
    // The same count after the failure went out under the same id, and only the refusal then
    // cleared it.
    EXPECT_EQ(world.ids.last(), sixId);
    EXPECT_EQ(world.hintOf(screen), QStringLiteral("That's all the quintar you can send today."));
    EXPECT_FALSE(screen->receiptId());

    // Through the question: sent, the card in the chat, the count taken, closed.
    world.refuse = false;
    // ask() takes the count from the field, which still says 5. The calls of send(6) didn't change
    // it.
    screen->ask();
    kit::ChoiceSheet *sheet = world.sheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(GiftWorld::sheetTitle(sheet), QStringLiteral("Send 5 quintar to Ana? They can't be taken back."));
    // The first row is the one that sends.
    sheet->choose(0);
    // A depth of 1 leaves only the chat: both the sheet and the gift page have closed.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return world.nav->depth() == 1; }));
    ASSERT_EQ(world.written.size(), 1);
    const std::optional<SoulsCard> card = SoulsCard::of(world.written.first());
    ASSERT_TRUE(card) << world.written.first().toStdString();
    EXPECT_EQ(card->count, 5);
    EXPECT_EQ(card->note, QStringLiteral("thanks for the help"));
    // The card carries the id the relay booked, so that the friend's side can look the receipt up.
    EXPECT_EQ(card->receiptId, world.ids.last());
    // The balance from the relay's answer is handed on, 150 - 5, and only once.
    EXPECT_EQ(world.took, QList<qint64>{145});
    EXPECT_EQ(world.lastToast(), QStringLiteral("Sent 5 quintar to Ana"));
}

// The count stands beside the Quintar flame, and while the gift is on its
// way neither field takes typing.
TEST(SendSouls, TheFieldsRestWhileTheGiftIsOnItsWay) {
    GiftWorld world;
    SendSoulsScreen *screen = world.open();
    ASSERT_TRUE(screen);
    EXPECT_NE(screen->findChild<wallet_screens::SoulFlame *>(QStringLiteral("send-souls-flame")), nullptr);
    // Looks the field up afresh on each call, so the checks below don't rely on an earlier
    // pointer.
    const auto field = [&](const char *key) {
        return screen->findChild<brisomar::BrisomarInput *>(QString::fromUtf8(key));
    };
    ASSERT_TRUE(field("send-souls-amount") && field("send-souls-note"));
    EXPECT_FALSE(field("send-souls-amount")->isDisabled() || field("send-souls-note")->isDisabled());
    // The list starts one small step (spacing step 2) under the page's head.
    auto *list = world.nav->current()->page()->findChild<QScrollArea *>(QStringLiteral("coins-page-list"));
    ASSERT_TRUE(list && list->widget() && list->widget()->layout());
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(list);
    ASSERT_TRUE(tk);
    EXPECT_EQ(list->widget()->layout()->contentsMargins().top(), int(tk->space(2)));
    screen->setAmount(QStringLiteral("5"));
    // Set before the question is answered, so that the gift is sure to be waiting when the fields
    // are checked.
    world.hold = true;
    screen->ask();
    kit::ChoiceSheet *sheet = world.sheet();
    ASSERT_TRUE(sheet);
    sheet->choose(0);
    // sending() alone could be true before the request is out. A recorded id shows that it has
    // reached the relay's script.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->sending() && !world.ids.isEmpty(); }));
    world.settle();
    EXPECT_TRUE(field("send-souls-amount")->isDisabled());
    EXPECT_TRUE(field("send-souls-note")->isDisabled());
    // Lets the waiting request go on to its receipt, after which the page closes by itself.
    world.hold = false;
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return world.nav->depth() == 1; }));
}

TEST(SendSouls, OnChainTheQuestionSaysWhenTheFriendsWalletIsUnconfirmed) {
    // Each turn has a world of its own, once with no wallet known for the friend and once with
    // one.
    for (const bool confirmed : {false, true}) {
        GiftWorld world;
        world.onChain = true;
        if (confirmed)
            world.friendWallet = QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC");
        SendSoulsScreen *screen = world.open();
        ASSERT_TRUE(screen);
        screen->setAmount(QStringLiteral("7"));
        screen->ask();
        kit::ChoiceSheet *sheet = world.sheet();
        ASSERT_TRUE(sheet);
        const QString title = GiftWorld::sheetTitle(sheet);
        // The warning must be there exactly when no wallet is confirmed, so one comparison covers
        // both turns.
        EXPECT_EQ(title.contains(u"\n\nAna's app hasn't confirmed which wallet is theirs yet"), !confirmed)
            << title.toStdString();
        // Without the model the chain path ends as the relay's "off", and the id is dropped.
        sheet->choose(0);
        // A depth of 2 is the chat and the gift page: the question has closed, and the page stays
        // open to show why nothing went.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return world.nav->depth() == 2 && !screen->sending(); }));
        world.settle();
        EXPECT_EQ(world.hintOf(screen), QStringLiteral("Quintar can't be spent this way on this relay yet."));
        EXPECT_TRUE(world.ids.isEmpty()) << "nothing went to the relay's souls service";
    }
    {
        GiftWorld world;
        world.have = 0;
        SendSoulsScreen *screen = world.open();
        screen->setAmount(QStringLiteral("5"));
        EXPECT_EQ(world.hintOf(screen), QStringLiteral("You have no quintar to send yet."));
        // With no balance the reason is shown and the send row is off as well, although a valid
        // count was typed.
        EXPECT_TRUE(screen->findChild<kit::SettingRow *>(QStringLiteral("send-souls-send"))->row().off());
    }
}

TEST(SendSouls, ACardIsCheckedUnlessRepeatedAndAReceivedOneRefreshesTheCount) {
    brisomar::testing::Themed ui;
    int looked = 0;
    // looked counts the lookups of both cards, so it shows whether the repeated card asked for a
    // receipt.
    SoulsReceipts receipts([&](QString id) -> QCoro::Task<std::optional<SoulsReceipt>> {
        ++looked;
        // The receipt agrees with the card in id, sender, receiver and count, which is what a
        // confirmed card needs here.
        co_return SoulsReceipt{id, QStringLiteral("friend"), QStringLiteral("me"), 3};
    });
    int asked = 0;
    SoulsCardServices s{&receipts, nullptr, [&] { ++asked; }};
    const SoulsCard gift{3, QString(), QString(32, u'c')};
    // Both cards hold the same gift and share one receipt source. Only the last argument,
    // repeated, differs.
    auto *repeated = ui.add(new SoulsSentCard(s, gift, false, QStringLiteral("Ana"), QStringLiteral("friend"),
                                              QStringLiteral("me"), true));
    auto *received = ui.add(new SoulsSentCard(s, gift, false, QStringLiteral("Ana"), QStringLiteral("friend"),
                                              QStringLiteral("me"), false));
    // Read before the window is shown, while the receipt hasn't been looked up yet.
    EXPECT_EQ(received->line(), QStringLiteral("3 quintar from Ana. Not confirmed yet. Checking with the relay."));
    ui.show();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return received->state() == SoulsCardState::confirmed; }));
    EXPECT_EQ(received->checks(), 1);
    EXPECT_EQ(repeated->checks(), 0);
    EXPECT_EQ(looked, 1);
    // A received gift raises the user's balance, so its confirmation asks for the new count once.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(received->fields().title, QStringLiteral("Ana sent you 3 quintar"));
    EXPECT_TRUE(received->fields().lit);
    EXPECT_EQ(repeated->fields().title, QStringLiteral("Quintar card, repeated"));
    EXPECT_FALSE(repeated->fields().lit);
    EXPECT_EQ(received->objectName(), QStringLiteral("souls-card-") + QString(32, u'c'));
    // The user's own confirmed gift asks for no count.
    const SoulsCard mine{4, QString(), QString(32, u'd')};
    // The sender and receiver are swapped here, because this gift goes from the user to the
    // friend.
    SoulsReceipts own([&](QString id) -> QCoro::Task<std::optional<SoulsReceipt>> {
        co_return SoulsReceipt{id, QStringLiteral("me"), QStringLiteral("friend"), 4};
    });
    // Uses the same counter as the received card, so a further request would raise it to 2.
    SoulsCardServices so{&own, nullptr, [&] { ++asked; }};
    auto *sent = ui.add(new SoulsSentCard(so, mine, true, QStringLiteral("Ana"), QStringLiteral("me"),
                                          QStringLiteral("friend"), false));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return sent->state() == SoulsCardState::confirmed; }));
    EXPECT_EQ(sent->fields().title, QStringLiteral("You sent Ana 4 quintar"));
    // Still 1: for a sent gift the gift page already took the new balance from the relay's answer.
    EXPECT_EQ(asked, 1);
}

// In a chat: the newer of two cards with one receipt id repeats the older;
// a received card is from the friend to the user.
TEST(SendSouls, AChatsQuintarMessagesBecomeCards) {
    brisomar::testing::Themed ui;
    SoulsReceipts receipts([](QString id) -> QCoro::Task<std::optional<SoulsReceipt>> {
        co_return SoulsReceipt{id, kGiftFriend, QStringLiteral("me"), 2};
    });
    wallet_cards::ChatWallet w;
    w.receipts = &receipts;
    w.ownId = [] { return QStringLiteral("me"); };
    wallet_cards::WalletFriend buddy;
    buddy.id = kGiftFriend;
    buddy.name = QStringLiteral("Ana");
    // The chat carries a card as plain text. words() writes the form that SoulsCard::of reads.
    const QString text = SoulsCard{2, QString(), QString(32, u'f')}.words();
    // Both messages have the same text and so the same receipt id. The dates are one second apart
    // for each step of the id, so message 2 is the newer one.
    const auto message = [&](qint64 id) {
        Message m;
        m.id = id;
        m.kind = QStringLiteral("sms");
        m.body = text;
        m.date = QDateTime::fromMSecsSinceEpoch(1700000000000 + id * 1000);
        return m;
    };
    const QList<Message> messages{message(2), message(1)}; // newest first
    // The number after the list is the message's own place in it. With the newest first, message 0
    // has the older card behind it and becomes the repeat, while message 1 has none behind it.
    const std::optional<wallet_cards::ChatCard> newer = wallet_cards::walletCardFor(w, messages[0], buddy, messages, 0, 320, {});
    const std::optional<wallet_cards::ChatCard> older = wallet_cards::walletCardFor(w, messages[1], buddy, messages, 1, 320, {});
    ASSERT_TRUE(newer && older);
    auto *repeat = qobject_cast<SoulsSentCard *>(ui.add(newer->make()));
    auto *first = qobject_cast<SoulsSentCard *>(ui.add(older->make()));
    ASSERT_TRUE(repeat && first);
    ui.show();
    // The receipt names the friend as sender and "me" as receiver, so confirmation also shows that
    // the chat gave the card those two ids the right way round.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return first->state() == SoulsCardState::confirmed; }));
    EXPECT_EQ(first->fields().title, QStringLiteral("Ana sent you 2 quintar"));
    EXPECT_EQ(repeat->fields().title, QStringLiteral("Quintar card, repeated"));
    // The confirmed gift is lit with the Quintar flame; the repeat keeps the plain mark.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return first->findChild<wallet_screens::SoulFlame *>() != nullptr; }));
    EXPECT_EQ(repeat->findChild<wallet_screens::SoulFlame *>(), nullptr);
    // The repeat takes its words from the repetition alone and doesn't ask the relay.
    EXPECT_EQ(repeat->checks(), 0);
}

} // namespace
} // namespace quorvel::souls_send
