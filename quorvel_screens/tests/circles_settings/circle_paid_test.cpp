/*
 * Follows a paid circle from the price an owner types to the payment a member sends. Most tests
 * build on PaidWorld, whose callOwn answers in place of a wallet and records what it was asked;
 * the on-chain ones use a wallet of recovery words against a loopback chain node and read the raw
 * transactions it received. A save asks the wallet first and writes the circle's manifest after
 * that, and payOf reads the terms back for the next section or card. Several tests delete a page
 * or card in the middle of a call to see what still happens.
 */
#include "quorvel_screens/circles/settings/circle_paid.h"
#include "quorvel_screens/account/sign_in_screen.h"
#include "quorvel_screens/spaces/hangout_screen.h"
#include "quorvel_messaging/spaces/hangout_room.h"

#include "brisomar/src/components/field_core.h"
#include "quorvel_screens/circles/settings/circle_settings.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/wallet/own_approve.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/quintar/eip712.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/tests/circles/circle_clients.h"
#include "quorvel_messaging/tests/wallet/loopback_chain.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/hub/hub_listener.h"
#include "quorvel_relay/wire_budget.h"
#include "quorvel_messaging/wallet/chain_rpc.h"
#include "quorvel_messaging/wallet/known_chains.h"
#include "quorvel_messaging/wallet/wallet_error.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/words.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_view/navigator.h"

#include <QDateTime>
#include <QHostAddress>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

namespace cp = circle_paid;
namespace cs = circle_settings;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;

// Gives n whole Quintar in the token's small units. Amounts are whole numbers of those units, so a
// fraction is made by dividing: quintar(1) / 10 is a tenth of a Quintar.
BigInt quintar(int64_t n) { return quintar::QuintarUnits::of(n); }

const QString kOwnWallet = QStringLiteral("0x1111111111111111111111111111111111111111");

// The access part and the post part are worded separately and joined by a dot when both have a
// price. With a price set, 0 days reads "for life" and 1 day reads "a day"; with no price at all
// the line is empty.
TEST(CirclePaidWords, TermsInOneLine) {
    CirclePay t;
    const struct {
        int64_t price, days, post;
        const char *words;
    } cases[] = {
        {2, 30, 0, "2 Quintar every 30 days"}, {2, 0, 0, "2 Quintar, for life"}, {3, 1, 0, "3 Quintar a day"},
        {0, 0, 1, "1 Quintar a post"},         {2, 30, 1, "2 Quintar every 30 days · 1 Quintar a post"},
        {0, 0, 0, ""},
    };
    // One CirclePay serves every row. All three fields are written each time, so nothing carries
    // over from the row before.
    for (const auto &c : cases) {
        t.p = quintar(c.price);
        t.d = c.days;
        t.pp = quintar(c.post);
        EXPECT_EQ(cp::payWords(t), c.words);
    }
}

// termsFrom gives back either finished terms or the sentence to show the owner. The days are
// checked for a period, where 3650 still passes and 3651 does not. Without a price for access the
// post price has to carry the terms: "0.5" does, an empty one is refused, and "1..2" is refused
// with a sentence of its own because it can't be read as a number.
TEST(CirclePaidWords, TheFormRefusesWhatCanNotBeSold) {
    using A = cp::Access;
    const struct {
        A access;
        const char *price, *days, *post;
        const char *refused; // empty: accepted
    } cases[] = {
        {A::once, "0", "30", "", "Say a price in Quintar."},
        {A::once, ".", "30", "", "Say a price in Quintar."},
        {A::period, "2", "0", "", "Say how many days a payment buys, 1 to 3650."},
        {A::period, "2", "3651", "", "Say how many days a payment buys, 1 to 3650."},
        {A::period, "2", "3650", "", ""},
        {A::none, "", "30", "", "Choose a price for access or for posts, or make it free."},
        {A::none, "", "30", "1..2", "Say what a post costs, or leave it empty."},
        {A::none, "", "30", "0.5", ""},
    };
    for (const auto &c : cases) {
        cp::PaidForm f;
        f.access = c.access;
        f.price = c.price;
        f.days = c.days;
        f.post = c.post;
        const auto made = cp::termsFrom(f, kOwnWallet, std::nullopt);
        // An empty literal points at its terminating zero, so this is false for the rows that
        // expect acceptance.
        if (*c.refused) {
            ASSERT_TRUE(std::holds_alternative<QString>(made)) << c.price << " " << c.days;
            EXPECT_EQ(std::get<QString>(made), c.refused);
        } else {
            // The streamed text is evaluated just when the assertion fails, which is when made
            // holds the QString, so this std::get does not throw on accepted terms.
            ASSERT_TRUE(std::holds_alternative<CirclePay>(made)) << std::get<QString>(made).toStdString();
        }
    }
    // Once for life saves 0 days though the field still says 30.
    cp::PaidForm once;
    once.access = A::once;
    once.price = "2";
    const CirclePay life = std::get<CirclePay>(cp::termsFrom(once, kOwnWallet, std::nullopt));
    EXPECT_EQ(life.d, 0);
    EXPECT_EQ(life.c, 10143);
}

// Payments are kept under the terms' tag, so a changed tag would cut off members who already paid.
// termsFrom therefore takes the tag over from the terms in force while the payout wallet is the
// same, and makes another one for a different wallet.
TEST(CirclePaidWords, TheTagIsKeptForTheSameWalletOnly) {
    cp::PaidForm f;
    f.access = cp::Access::period;
    f.price = "2";
    CirclePay inForce = std::get<CirclePay>(cp::termsFrom(f, kOwnWallet, std::nullopt));
    EXPECT_EQ(std::get<CirclePay>(cp::termsFrom(f, kOwnWallet.toUpper().replace("0X", "0x"), inForce)).t, inForce.t);
    EXPECT_NE(std::get<CirclePay>(cp::termsFrom(f, "0x2222222222222222222222222222222222222222", inForce)).t, inForce.t);
    // The form opens on the terms: with 0 days, "once", the days field at 30.
    inForce.d = 0;
    // This is the way back from terms to form. The days field falls back to 30 instead of showing
    // 0, so switching the form to a period starts from a number that termsFrom accepts.
    const cp::PaidForm back = cp::PaidForm::of(inForce);
    EXPECT_EQ(back.access, cp::Access::once);
    EXPECT_EQ(back.days, "30");
    EXPECT_EQ(back.price, "2");
}

// A window with one circle, seen from its owner's side. The service functions capture this, so a
// PaidWorld must stay where it was built and can't be copied or moved into place.
struct PaidWorld {
    PaidWorld() {
        // The widgets nest: this first page sits in the navigator, the navigator in the toast
        // provider, and the provider in the fixture's window. Tests that need real presses lay
        // their section out on this page, so that sheets open above it.
        first = new QWidget;
        nav = new stelvane::view::Navigator(first);
        toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
        nav->setMinimumSize(800, 700);
        ui.window.resize(832, 732);
        club.seed = NetCrypto::hex(NetCrypto::randomBytes(32));
        // The owner's id, the manifest's signature and the signer handed to circles all come from
        // one key pair. They have to agree for this side to act as the circle's owner.
        club.owner = NetCrypto::hex(owner.publicKey());
        CircleManifest m = CircleManifest::make({.name = QStringLiteral("Tea house"), .owner = club.owner, .version = 1});
        auto sg = std::make_shared<KeysSigner>(owner);
        // The signing lambda holds its own share of the signer, so the signer lives as long as the
        // signing may need it.
        club.manifest = stelvane::testing::waitFor(m.signedBy(sg->id(), sg->publicKey(), [sg](QByteArray b) { return sg->sign(b); }));
        CirclesTestAccess::put(circles, club);
        CirclesTestAccess::signAs(circles, sg);
        s.circles = &circles;
        s.ownWallet = [] { return std::optional<QString>(kOwnWallet); };
        // Stands in for the wallet. The call is recorded before refuse is looked at, so a refused
        // call still appears in calls. Because refuse is read through this at each call, a test
        // can switch it after a section was built with these services.
        s.callOwn = [this](QWidget *, QString kind, QString, QString data, QString circleName, QString,
                           QString) -> QCoro::Task<QString> {
            calls << kind + " " + circleName;
            datas << data;
            if (refuse)
                throw wallet::WalletError(QStringLiteral("You said no. Nothing was sent."));
            co_return QStringLiteral("0xhash");
        };
        ui.show();
    }
    // The body of a destructor runs before the members are torn down, so widgets waiting in
    // deleteLater go here while circles and the services still exist.
    ~PaidWorld() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Looks the circle up anew by its seed, because a save changes the one in circles while club
    // stays as it was at the start, without terms. The circle must be in circles, since the result
    // is dereferenced directly.
    const Circle &held() const { return *circles.bySeed(club.seed); }

    brisomar::testing::Themed ui;
    NetKeys owner = NetKeys::generate();
    Circle club;
    Circles circles;
    // Sections and cards receive the services when they are built. A test that puts in another
    // callOwn afterwards has to build a new section or card for it to be used.
    cs::CircleSettingsServices s;
    // While the callOwn from the constructor is in place, calls[i] and datas[i] belong to the same
    // call. The replacements some tests put in fill calls alone.
    QStringList calls, datas;
    bool refuse = false;
    QWidget *first = nullptr;
    stelvane::view::Navigator *nav = nullptr;
    brisomar::BrisomarToastProvider *toasts = nullptr;
};

// The section is built on club, which never gets terms. The second save must therefore find the
// tag of the first one somewhere newer than the circle the section was given.
TEST(CirclePaidSectionTest, ASecondSaveInOneVisitKeepsTheTag) {
    PaidWorld w;
    auto *section = w.ui.add(new CirclePaidSection(w.s, w.club));
    section->form().access = cp::Access::period;
    section->form().price = "2";
    section->form().days = "30";
    stelvane::testing::waitFor(section->save());
    ASSERT_EQ(w.calls.size(), 1);
    EXPECT_EQ(w.calls[0], "terms Tea house");
    EXPECT_EQ(section->message(), "Saved. Members who haven't paid stop getting new messages.");
    // This is a copy, so it keeps the first terms for comparison after the second save has
    // replaced the ones in the manifest.
    const std::optional<CirclePay> first = payOf(w.held().manifest);
    ASSERT_TRUE(first);
    EXPECT_EQ(cp::payWords(*first), "2 Quintar every 30 days");
    // Same visit, a new price: the tag the first save set stays.
    section->form().price = "3";
    stelvane::testing::waitFor(section->save());
    const std::optional<CirclePay> second = payOf(w.held().manifest);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->t, first->t) << "members who paid under the first terms keep their access";
    EXPECT_EQ(cp::payWords(*second), "3 Quintar every 30 days");
}

// Two failures at different points of a save: the form check stops the first before callOwn is
// reached, and the wallet's no ends the second inside it. Both must leave a sentence to read, and
// a section that can be used again.
TEST(CirclePaidSectionTest, RefusalsAndWalletErrorsEndInTheMessage) {
    PaidWorld w;
    auto *section = w.ui.add(new CirclePaidSection(w.s, w.club));
    section->form().access = cp::Access::once;
    section->form().price = "0";
    stelvane::testing::waitFor(section->save());
    EXPECT_EQ(section->message(), "Say a price in Quintar.");
    EXPECT_TRUE(w.calls.isEmpty()) << "wrong input never reaches the network";
    section->form().price = "2";
    w.refuse = true;
    stelvane::testing::waitFor(section->save());
    EXPECT_EQ(section->message(), "You said no. Nothing was sent.");
    EXPECT_FALSE(section->busy());
    // The terms go into the manifest after the wallet call has succeeded, so a refusal leaves the
    // circle without any.
    EXPECT_FALSE(payOf(w.held().manifest));
}

TEST(CirclePaidSectionTest, WithoutAContractOrAWalletOnlyTheCallout) {
    PaidWorld w;
    const std::optional<QString> was = passContract();
    // passContract() hands out a reference to a value shared by the whole process. It is cleared
    // just while the section is built and put back at once, because other tests read it too. The
    // checks below thus need the section to have chosen its content in its constructor.
    passContract().reset();
    auto *closed = w.ui.add(new CirclePaidSection(w.s, w.club));
    passContract() = was;
    QStringList lines;
    for (auto *l : closed->findChildren<QLabel *>())
        lines << l->text();
    EXPECT_TRUE(lines.contains("Paid circles open once their contract is on Monad testnet.")) << lines.join("|").toStdString();
    EXPECT_FALSE(closed->findChild<QWidget *>("circle-paid-save"));
    // The contract is back by now, so the missing save row of this second section comes from the
    // missing wallet alone.
    w.s.ownWallet = [] { return std::optional<QString>(); };
    auto *walletless = w.ui.add(new CirclePaidSection(w.s, w.club));
    EXPECT_FALSE(walletless->findChild<QWidget *>("circle-paid-save"));
}

// A wallet of recovery words, kept in memory.
struct WordsWallet {
    // The first pair of functions reads and writes the wallet's vault, both on stored; the next
    // one hands over the recovery words. The vault functions capture this, so the object must not
    // be moved.
    explicit WordsWallet(QString words)
        : wallet({[this]() -> QCoro::Task<wallet::VaultRead> {
                      if (!stored)
                          co_return wallet::VaultRead{wallet::VaultRead::Kind::empty, {}};
                      const QString kept = *stored;
                      co_return wallet::VaultRead{wallet::VaultRead::Kind::found, kept};
                  },
                  [this](QString text) -> QCoro::Task<void> {
                      stored = text;
                      co_return;
                  }},
                 {[w = words.split(u' ')]() -> QCoro::Task<QStringList> {
                      const QStringList kept = w;
                      co_return kept;
                  },
                  [] { return std::optional<QString>(); }}) {
        // Loading runs to its end inside the constructor, so a test can ask for own() right away.
        auto loading = wallet.load();
        stelvane::testing::waitFor(std::move(loading));
    }
    // Declared before wallet so that it already exists when the wallet is constructed with
    // functions that read it, and still exists while the wallet is destroyed.
    std::optional<QString> stored;
    wallet::Wallet wallet;
};

// Runs ten rounds because one round can queue work, such as a layout or a posted event, that the
// next has to carry out. It checks for no outcome, so anything that waits on the network or on a
// wallet call needs pumpUntil instead.
void settle() {
    for (int i = 0; i < 10; ++i) {
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

// The shown one of a name (a rebuilt section keeps its old body until later).
template <typename W>
W *shown(QWidget *scope, const QString &key) {
    // isVisible() is also false when a parent is hidden, so the window has to be shown and the
    // right page on top. Without a visible match the result is null, and callers assert on it or
    // skip it.
    for (W *w : scope->findChildren<W *>(key))
        if (w->isVisible())
            return w;
    return nullptr;
}

// A press where a user presses: the middle of the row's pressable part, or
// of the offer's button.
void press(QWidget *scope, const QString &key) {
    // Offer buttons are looked for first, then setting rows. A row without a pressable part is
    // clicked itself.
    if (auto *button = shown<PairButton>(scope, key)) {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        settle();
        return;
    }
    auto *row = shown<kit::SettingRow>(scope, key);
    // A failed ASSERT leaves just this helper; the calling test carries on with nothing pressed.
    ASSERT_TRUE(row) << key.toStdString();
    QWidget *target = row->pressable() ? static_cast<QWidget *>(row->pressable()) : row;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    settle();
}

// Answers the approval sheet on top of nav with its first choice, by pointer.
// to: where the sheet's address row is written, when given.
QString approveOnTop(stelvane::view::Navigator *nav, QString *to = nullptr, QString *amount = nullptr,
                     QStringList *texts = nullptr) {
    QString title;
    // The sheet opens some events after the press that asks for it. The result of the wait is not
    // looked at, because the lookup below finds the same thing out: with no sheet the title comes
    // back empty, and a caller's comparison with the expected title fails.
    stelvane::testing::pumpUntil([&] {
        stelvane::view::pumpFrames();
        return nav->current() && qobject_cast<kit::ChoiceSheet *>(nav->current()->page());
    });
    auto *sheet = nav->current() ? qobject_cast<kit::ChoiceSheet *>(nav->current()->page()) : nullptr;
    if (!sheet)
        return {};
    // Lets the sheet finish laying itself out, so the labels are filled and the middle of the row
    // is where the click will land.
    settle();
    if (auto *t = sheet->findChild<QLabel *>("choice-sheet-title"))
        title = t->text();
    if (to)
        if (auto *address = sheet->findChild<QWidget *>("own-send-to"))
            *to = address->accessibleName();
    if (amount)
        if (auto *shown = sheet->findChild<QLabel *>("own-send-amount"))
            *amount = shown->text();
    // The texts are appended, so a list used for a second sheet would still hold those of the
    // first.
    if (texts)
        for (const QLabel *l : sheet->findChildren<QLabel *>())
            *texts << l->text();
    // value(0) gives null for an empty list, where an index would be out of range.
    QWidget *approve = sheet->rows().value(0);
    if (approve)
        QTest::mouseClick(approve, Qt::LeftButton, {}, approve->rect().center());
    settle();
    return title;
}

// The price and days fields let through only 0 to 9, and "." for prices,
// at most 12 characters: other digits, signs and letters are dropped.
// The owner leaves the settings page while the wallet sends the terms: once
// they are on the network, the circle's manifest carries them all the same.
TEST(CirclePaidSectionTest, TermsSentWhileThePageClosesStillReachTheManifest) {
    PaidWorld w;
    QPointer<CircleSettingsPage> page = new CircleSettingsPage(w.club.seed, w.s, cs::Section::paid, false);
    w.nav->push(page, stelvane::view::Transition::instant());
    settle();
    w.s.callOwn = [&w, &page](QWidget *, QString kind, QString, QString, QString circleName, QString,
                              QString) -> QCoro::Task<QString> {
        w.calls << kind + " " + circleName;
        // QPointer turns null with the delete, so a further call would not delete twice. Nothing
        // captured is used after this line, since the page may have held the copy of this function
        // that is running.
        if (page)
            delete page.data(); // the owner goes back while the wallet sends
        co_return QStringLiteral("0xhash");
    };
    // Built with the services before: the page anew, with the wallet that closes it.
    delete page.data();
    page = new CircleSettingsPage(w.club.seed, w.s, cs::Section::paid, false);
    w.nav->push(page, stelvane::view::Transition::instant());
    // The rows need a real size before a press can hit the middle of one.
    page->resize(800, 700);
    settle();
    press(page, "circle-paid-once");
    // Looked up after the press, not before it: choosing a kind of access can rebuild the section,
    // and a field found earlier could belong to the old body.
    auto *priceField = shown<brisomar::BrisomarFieldCore>(page, "circle-paid-price");
    ASSERT_TRUE(priceField);
    QTest::mouseClick(priceField->lineEdit(), Qt::LeftButton);
    QTest::keyClicks(priceField->lineEdit(), "5");
    press(page, "circle-paid-save");
    // Both conditions are needed. The page goes while the wallet call is still running, so its
    // absence alone would end the wait before the terms are written.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !page && payOf(w.held().manifest).has_value(); }))
        << w.calls.join(u'|').toStdString();
    EXPECT_EQ(w.calls, QStringList{"terms Tea house"});
    EXPECT_EQ(cp::payWords(*payOf(w.held().manifest)), "5 Quintar, for life");
}

// Types into the real line edits. The first two characters of the price are Arabic-Indic digits,
// which QChar::isDigit() accepts, so a filter built on it would let them in. Of the days, the 3
// and the plain 0 remain, giving 30. The post price has 15 characters and stops after 12, at
// "0.1234567890".
TEST(CirclePaidSectionTest, TheFieldsKeepOnlyTheDigitsZeroToNine) {
    PaidWorld w;
    auto *lay = new QVBoxLayout(w.first);
    auto *section = new CirclePaidSection(w.s, w.club);
    lay->addWidget(section);
    w.ui.show();
    settle();
    press(section, "circle-paid-period");
    const struct {
        const char *key;
        QString typed;
        QString kept;
    } cases[] = {
        {"circle-paid-price", QString::fromUtf8("\u0661\u06622a.5-+e"), "2.5"},
        {"circle-paid-days", QString::fromUtf8("3\u0660.0x"), "30"},
        {"circle-paid-post", "0.1234567890123", "0.1234567890"},
    };
    for (const auto &c : cases) {
        auto *field = shown<brisomar::BrisomarFieldCore>(section, c.key);
        ASSERT_TRUE(field) << c.key;
        QLineEdit *edit = field->lineEdit();
        QTest::mouseClick(edit, Qt::LeftButton);
        // Empties the field first, because the days field opens with a number in it and the typed
        // keys would be added to that.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
        // Key by key, each key's text as a keyboard of that script sends it.
        for (QChar ch : c.typed) {
            // The key code is 0, so the event's text alone says what was typed. Sending the event
            // straight to the line edit keeps window focus out of it.
            QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit, &down);
            QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit, &up);
        }
        settle();
        EXPECT_EQ(edit->text(), c.kept) << c.key;
    }
    // The form must hold the filtered text as well, since the terms are made from the form and not
    // from the line edits.
    EXPECT_EQ(section->form().price, "2.5");
    EXPECT_EQ(section->form().days, "30");
}

// The owner collects a member's receipt for their posts: the row names the
// member (or the start of an unknown account id) and the total, the press
// sends the collect call, and the collected receipt leaves the list.
TEST(CirclePaidSectionTest, TheOwnerCollectsAReceiptAndItLeavesTheList) {
    PaidWorld w;
    {
        // This section serves to put a price on posts, so that the circle has terms, and with them
        // a tag the receipt can be filed under. The section under test is built later, once the
        // receipt is there.
        auto *setter = w.ui.add(new CirclePaidSection(w.s, w.club));
        setter->form().post = "1";
        stelvane::testing::waitFor(setter->save());
    }
    const std::optional<CirclePay> terms = payOf(w.held().manifest);
    ASSERT_TRUE(terms && terms->pp > 0);
    const QString member = QStringLiteral("abcdef0123456789abcdef0123456789");
    const QString payer = QStringLiteral("0x2222222222222222222222222222222222222222");
    SpendReceipt r;
    r.w = payer;
    r.e = 1;
    r.n = quintar(3);
    r.s = QByteArray(64, '\x07') + char(27);
    r.p = QByteArray(32, '\x09');
    stelvane::Json kept = stelvane::Json::object();
    // Receipts are filed under the terms' tag and then under the member and the payer, joined by a
    // colon. The row's key further down joins the same two with a hyphen.
    kept[terms->t.toStdString()][(member + u':' + payer).toStdString()] = {{"i", member.toStdString()}, {"r", r.toJson()}};
    w.circles.posts()->loadReceipts(kept);
    // Drops the "terms" call of the first section, so the counts below cover the collecting alone.
    w.calls.clear();
    w.datas.clear();

    auto *section = w.ui.add(new CirclePaidSection(w.s, w.held()));
    settle();
    const QString key = QStringLiteral("circle-paid-collect-") + member + u'-' + payer;
    auto *row = shown<kit::SettingRow>(section, key);
    ASSERT_TRUE(row);
    // No name is known for this id, so the row shows its first eight characters and an ellipsis.
    EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("abcdef01…"));
    ASSERT_TRUE(row->subtitleLabel());
    EXPECT_EQ(row->subtitleLabel()->text(), "Up to 3 Quintar in all");
    press(section, key);
    // busy() is false before the call starts too, so the wait also asks for a message.
    stelvane::testing::pumpUntil([&] { return !section->busy() && !section->message().isEmpty(); });
    ASSERT_EQ(w.calls.size(), 1);
    EXPECT_EQ(w.calls[0], "collect Tea house");
    // Compares the whole call, so a wrong member, payer, amount or signature would show up here.
    EXPECT_EQ(w.datas[0], PassCalls::collectCall(*terms, member, payer, quintar(3), r.p, r.s));
    EXPECT_EQ(section->message(), "Collected. It reaches your wallet in a few seconds.");
    settle();
    auto *said = shown<QLabel>(section, "circle-paid-said");
    ASSERT_TRUE(said) << "the outcome stands under the save row";
    EXPECT_EQ(said->text(), "Collected. It reaches your wallet in a few seconds.");
    EXPECT_FALSE(shown<kit::SettingRow>(section, key));
    EXPECT_TRUE(shown<kit::SettingRow>(section, "circle-paid-collect-none"));
    EXPECT_TRUE(w.circles.posts()->toCollect(*terms).empty());

    // Not the owner: no collect section at all.
    w.s.circles = nullptr;
    auto *notOwner = w.ui.add(new CirclePaidSection(w.s, w.held()));
    settle();
    EXPECT_FALSE(notOwner->findChild<QWidget *>("circle-paid-collect-none"));
}

// The owner sets prices from the Stelvane wallet on a chain node behind the
// relay's "/chain" bridge; the member's card offers them, and a card closed
// between allowing and paying pays nothing.
TEST(CirclePaidOnChain, PricesSetOnceTheTagKeptAndAClosedCardPaysNothing) {
    wallet::testing::LoopbackChain node;
    // Both addresses go in as lower case, the same form the comparisons below bring theirs to.
    node.contracts << passContract()->toLower() << wallet::quintarToken().toLower();
    // The two hooks are shared by the whole process and point at locals of this test, which is why
    // they are reset at its end.
    wallet::ChainRpc::relayHub() = [&node] { return node.hub(); };
    Tunnel chainWay;
    // Through the QPointer the hook answers null once the tunnel is gone, instead of a dangling
    // address.
    wallet::ChainRpc::wayOut() = [held = QPointer<Tunnel>(&chainWay)]() -> Tunnel * { return held.data(); };
    WordsWallet owner(QStringLiteral("test test test test test test test test test test test junk"));
    ASSERT_TRUE(owner.wallet.own());
    PaidWorld w;
    // From here on the wallet's own approval sheets answer the section's calls, not the recording
    // callOwn. The test therefore looks at node.raws and leaves w.calls alone.
    cp::useWallet(w.s, &owner.wallet);
    auto *lay = new QVBoxLayout(w.first);
    auto *section = new CirclePaidSection(w.s, w.club);
    lay->addWidget(section);
    w.ui.show();
    settle();
    // Pay for a number of days: 2 Quintar, typed; 30 days as it stands.
    press(section, "circle-paid-period");
    auto *priceField = shown<brisomar::BrisomarFieldCore>(section, "circle-paid-price");
    ASSERT_TRUE(priceField);
    QLineEdit *price = priceField->lineEdit();
    QTest::mouseClick(price, Qt::LeftButton);
    QTest::keyClicks(price, "2");
    press(section, "circle-paid-save");
    // The sheet names the contract it calls in its address row.
    QString calls;
    EXPECT_EQ(approveOnTop(w.nav, &calls), "Set Tea house's price on the network?");
    EXPECT_EQ(calls.toLower(), passContract()->toLower());
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !section->busy(); }));
    EXPECT_EQ(section->message(), "Saved. Members who haven't paid stop getting new messages.");
    const std::optional<CirclePay> first = payOf(w.held().manifest);
    ASSERT_TRUE(first);
    EXPECT_EQ(cp::payWords(*first), "2 Quintar every 30 days");
    ASSERT_EQ(node.raws.size(), 1) << "one setTerms";
    const QString payTo = owner.wallet.addressOn(wallet::WalletChain::monadTestnet()).value_or(QString());
    // The call data lies inside the hex of the raw transaction, so its own "0x" is cut off before
    // the search.
    EXPECT_TRUE(node.raws[0].contains(PassCalls::setTermsCall(*first, payTo).mid(2), Qt::CaseInsensitive));
    // A second save in the same visit keeps the tag members paid under.
    press(section, "circle-paid-save");
    approveOnTop(w.nav);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !section->busy(); }));
    ASSERT_EQ(node.raws.size(), 2);
    EXPECT_EQ(payOf(w.held().manifest)->t, first->t);

    // The member, with a wallet of their own, sees the offers on the card.
    Circles memberSide;
    CirclesTestAccess::put(memberSide, w.held());
    CirclesTestAccess::signAs(memberSide, std::make_shared<KeysSigner>(NetKeys::generate()));
    WordsWallet member(QStringLiteral("abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
                                      "abandon about"));
    ASSERT_TRUE(member.wallet.own());
    // A copy of the owner's services with the circles and the wallet exchanged, so the owner's
    // section keeps its own.
    cs::CircleSettingsServices ms = w.s;
    ms.circles = &memberSide;
    cp::useWallet(ms, &member.wallet);
    QPointer<PaidCircleCard> card = new PaidCircleCard(ms, w.held(), false);
    lay->addWidget(card);
    settle();
    QStringList offers;
    // Each button multiplies one payment by its count: 3 times 30 days at 2 Quintar gives 90 days
    // for 6.
    for (int c : {1, 3, 12})
        if (auto *button = shown<PairButton>(card, QStringLiteral("paid-buy-%1").arg(c)))
            offers << button->shownLabel();
    EXPECT_EQ(offers, QStringList({"30 days for 2 Quintar", "90 days for 6 Quintar", "360 days for 24 Quintar"}));
    // Allowed, then the card closes before the payment is asked: no pay goes out.
    // The allowance goes to the token, and its sheet names the pass that
    // may take the money and how much.
    press(card, "paid-buy-1");
    // While it pays, no offer takes a press.
    for (int c : {1, 3, 12}) {
        auto *button = shown<PairButton>(card, QStringLiteral("paid-buy-%1").arg(c));
        ASSERT_TRUE(button) << c;
        EXPECT_FALSE(button->isEnabled()) << c;
    }
    QString amount;
    QStringList texts;
    EXPECT_EQ(approveOnTop(w.nav, &calls, &amount, &texts), "Allow paying 2 QNTAR on Monad testnet for Tea house?");
    EXPECT_EQ(calls.toLower(), passContract()->toLower());
    EXPECT_EQ(amount.toStdString(), "2 QNTAR on Monad testnet");
    EXPECT_TRUE(texts.contains("Tea house")) << "the circle under To: " << texts.join(u'|').toStdString();
    // Two price calls came before, so the third transaction is the allowance. The card has to be
    // deleted after it and before the payment is approved.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return node.raws.size() == 3; }));
    delete card.data();
    // A payment sent by mistake could come a little later, so its absence is watched for a second
    // and a half instead of being checked once.
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return node.raws.size() > 3; }, 1500));
    // 095ea7b3 is the selector of the ERC-20 approve call, which lets another address take tokens.
    EXPECT_TRUE(node.raws[2].contains(QStringLiteral("095ea7b3"))) << "the allowance";
    for (const QString &raw : node.raws)
        EXPECT_FALSE(raw.contains(PassCalls::buyCall(*first, memberSide.me(), 1, quintar(2)).mid(2), Qt::CaseInsensitive));
    wallet::ChainRpc::relayHub() = [] { return QString(); };
    wallet::ChainRpc::wayOut() = [] { return static_cast<Tunnel *>(nullptr); };
}

// A bare device in a circle's control room that keeps every frame it hears.
struct RoomEar {
    std::shared_ptr<KeysSigner> signer = std::make_shared<KeysSigner>(NetKeys::generate());
    HubCarrier *carrier = nullptr;
    Tunnel way;
    QObject context;
    QList<RoomPacket> heard;

    // Signs in before joining the room, and connects the handler before starting so that no early
    // frame is missed. A failed ASSERT leaves just this function, so the caller wraps it in
    // ASSERT_NO_FATAL_FAILURE.
    void start(const QString &url, const Circle &circle) {
        carrier = new HubCarrier(signer, url, way, &context);
        QObject::connect(carrier, &HubCarrier::roomPacket, &context, [this](const RoomPacket &p) { heard << p; });
        stelvane::testing::waitFor(carrier->start());
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return carrier->signedIn(); }));
        auto j = carrier->join(circle.room(), circle.token());
        stelvane::testing::waitFor(std::move(j));
    }
    // How often from asked the room for the circle's key.
    int keyAsks(const QString &seed, const QString &from) const {
        // Frames from other senders, frames the circle's key does not open and text that is not
        // JSON are passed over. heard is never cleared, so the count can't fall, and a test
        // compares it with an earlier one.
        int n = 0;
        for (const RoomPacket &p : heard)
            if (p.from == from)
                if (auto plain = NetCrypto::open(Circle::keyOf(seed), p.bytes))
                    if (auto j = stelvane::parseJson(*plain); j && j->value("t", "") == "k?")
                        ++n;
        return n;
    }
};

// The project's relay on loopback with the circle's owner and a member on it.
struct PaidRelay {
    PaidRelay() {
        relay::HubOptions o;
        o.relayId = QStringLiteral("00112233445566778899aabbccddeeff");
        o.wireBudget = &budget;
        hub = std::make_unique<relay::Hub>(o);
        hub->start();
        listener = std::make_unique<relay::HubListener>(hub.get());
        // Port 0 lets the system pick a free port, so the address can be put together after
        // listening has begun. The result is kept for the test to check, because a gtest ASSERT
        // can't be used in a constructor.
        listening = listener->listen(QHostAddress::LocalHost, 0);
        url = QStringLiteral("ws://127.0.0.1:%1/hub").arg(listener->port());
    }
    // The clients stop before the listener and the hub, so neither is still connected when its
    // other end goes away.
    ~PaidRelay() {
        member.stop();
        owner.stop();
        listener->close();
        hub->stop();
    }
    // The hub is given this object's address. Being declared first, it is destroyed after the hub.
    relay::WireBudget budget{nullptr, 16777216, 4194304};
    std::unique_ptr<relay::Hub> hub;
    std::unique_ptr<relay::HubListener> listener;
    bool listening = false;
    QString url;
    circle_testing::CircleClient owner{QStringLiteral("Olive")};
    circle_testing::CircleClient member{QStringLiteral("Mo")};
};

// The member pays on their circle's space and leaves the page while the
// network has not shown the payment yet: once it does, the circle's room is
// still asked for the key, so the member who paid need not wait for the
// next new key.
TEST(CirclePaidOnChain, AMemberWhoLeavesWhileThePaymentLandsStillAsksForTheKey) {
    wallet::testing::LoopbackChain node;
    node.contracts << passContract()->toLower() << wallet::quintarToken().toLower();
    Tunnel chainWay;
    wallet::ChainRpc::relayHub() = [&node] { return node.hub(); };
    wallet::ChainRpc::wayOut() = [held = QPointer<Tunnel>(&chainWay)]() -> Tunnel * { return held.data(); };
    // A shared_ptr runs its deleter even when it holds null, so this resets both hooks on every
    // way out of the test, a failed ASSERT included. It is declared after the node and the tunnel
    // and therefore runs before they are destroyed.
    const std::shared_ptr<void> unhook(nullptr, [](void *) {
        wallet::ChainRpc::relayHub() = [] { return QString(); };
        wallet::ChainRpc::wayOut() = [] { return static_cast<Tunnel *>(nullptr); };
    });
    PaidRelay net;
    ASSERT_TRUE(net.listening);
    net.owner.start(net.url);
    net.member.start(net.url);
    const std::optional<Circle> made = stelvane::testing::waitFor(net.owner.circles.make({.name = QStringLiteral("Tea house")}));
    ASSERT_TRUE(made);
    const QString seed = made->seed;
    cp::PaidForm form;
    form.access = cp::Access::period;
    form.price = "2";
    const CirclePay terms = std::get<CirclePay>(cp::termsFrom(form, kOwnWallet, std::nullopt));
    // The terms are set after made was copied, so neither made nor its link tells the member about
    // them.
    ASSERT_TRUE(stelvane::testing::waitFor(net.owner.circles.setPay(*net.owner.held(seed), terms)));
    ASSERT_TRUE(net.member.circles.joinLink(made->link()));
    // Waits until the terms have come to the member over the relay and the circle's room is open,
    // since the card and the key request need both.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        const Circle *c = net.member.held(seed);
        return c && payOf(c->manifest) && net.member.room(seed) && net.member.room(seed)->isOpen();
    }, 20000));
    RoomEar ear;
    ASSERT_NO_FATAL_FAILURE(ear.start(net.url, *made));
    // The chain shows the member's access once their payment went out.
    WordsWallet wallet(QStringLiteral("abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
                                      "abandon about"));
    ASSERT_TRUE(wallet.wallet.own());
    const QString me = net.member.circles.me();
    const QString asksAccess = PassCalls::accessUntilCall(terms, me);
    const qsizetype paidAt = 2; // the allowance, then the payment
    // Plays the pass contract. Until two transactions have gone out the member's access ends at 0;
    // after that it ends 30 days from now, which is 2592000 seconds. The number is padded to 64
    // hex digits, the 32-byte word a contract call returns. Calls other than this exact one get
    // zero.
    node.callAnswer = [&node, asksAccess, paidAt](const QString &, const QString &data) -> std::optional<QString> {
        const qint64 until = node.raws.size() >= paidAt ? QDateTime::currentSecsSinceEpoch() + 30 * 86400 : 0;
        if (data == asksAccess)
            return QStringLiteral("0x") + QString::number(until, 16).rightJustified(64, u'0');
        return QStringLiteral("0x0");
    };

    // The member's space, with its card, as start-up makes it.
    PaidWorld w;
    cs::CircleSettingsServices base;
    base.circles = &net.member.circles;
    hangout_screen::SpaceServices spaces;
    spaces.circles = &net.member.circles;
    // The base services carry no wallet; spaceCard is given it separately and makes the function
    // the space uses for its card.
    spaces.paidCard = cp::spaceCard(base, &wallet.wallet);
    const VoiceChannel general = net.member.held(seed)->channels().at(0);
    HangoutRoom room(general, QStringLiteral("Mo"), nullptr, nullptr);
    QPointer<hangout_screen::HangoutScreen> page = new hangout_screen::HangoutScreen(spaces, general, &room);
    w.nav->push(page, stelvane::view::Transition::instant());
    settle();
    QPointer<PaidCircleCard> card = shown<PaidCircleCard>(page, QStringLiteral("space-paid-card"));
    ASSERT_TRUE(card);
    press(card, "paid-buy-1");
    // Buying asks twice, first to allow the amount and then to pay it. The wait for the first
    // transaction in between makes sure the second sheet is the one answered next.
    EXPECT_EQ(approveOnTop(w.nav), "Allow paying 2 QNTAR on Monad testnet for Tea house?");
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return node.raws.size() == 1; }));
    EXPECT_EQ(approveOnTop(w.nav), "Pay 2 QNTAR on Monad testnet for Tea house?");
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return node.raws.size() == 2; }));
    EXPECT_TRUE(node.raws[1].contains(PassCalls::buyCall(terms, me, 1, quintar(2)).mid(2), Qt::CaseInsensitive));
    // The member may have asked for the key before, so just a count above this one shows that the
    // payment led to a request.
    const int asked = ear.keyAsks(seed, me);

    // Gone from the space before the network has the payment.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return w.nav->current() && w.nav->current()->page() == page; }));
    // The wait above has seen the approval sheet close, so the pop takes the space's page and not
    // the sheet.
    w.nav->maybePop();
    settle();
    // Outside a running event loop processEvents() leaves deleteLater requests waiting, so
    // settle() alone would not remove the page and its card.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The card has to be gone before the last check, which then shows that the request for the key
    // does not depend on it.
    ASSERT_FALSE(card) << "the card outlived its space";
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return ear.keyAsks(seed, me) > asked; }, 15000))
        << "the member paid, and the circle was never asked for its key";
}


// Reading is offered for 1, 3 and 12 payments, access for life as a single payment, and posts in
// packs of 10, 50 and 200. At a tenth of a Quintar a post the packs come to 1, 5 and 20 Quintar.
TEST(PaidCircleCardTest, OffersForReadingAndForPosts) {
    auto labels = [](const CirclePay &t, bool forPosts) {
        QStringList out;
        for (const cp::Offer &o : cp::offersOf(t, forPosts))
            out << QString::number(o.count) + ": " + o.label;
        return out;
    };
    CirclePay monthly;
    monthly.p = quintar(2);
    monthly.d = 30;
    EXPECT_EQ(labels(monthly, false),
              (QStringList{"1: 30 days for 2 Quintar", "3: 90 days for 6 Quintar", "12: 360 days for 24 Quintar"}));
    CirclePay life;
    life.p = quintar(5);
    EXPECT_EQ(labels(life, false), QStringList{"1: Pay 5 Quintar"});
    CirclePay posts;
    posts.pp = quintar(1) / 10;
    EXPECT_EQ(labels(posts, true),
              (QStringList{"10: 10 posts for 1 Quintar", "50: 50 posts for 5 Quintar", "200: 200 posts for 20 Quintar"}));
    // Reading not paid in a circle that bills posts too: the buttons buy reading.
    monthly.pp = quintar(1);
    // The second argument decides what is on offer, not the prices that happen to be set: with
    // false a post price changes nothing.
    EXPECT_EQ(cp::offersOf(monthly, false).size(), 3u);
    EXPECT_TRUE(labels(monthly, false)[0].contains("days"));
}

TEST(PaidCircleCardTest, ClosedBetweenAllowAndPaySendsNoPay) {
    PaidWorld w;
    // The circle sells reading: 2 Quintar for 30 days.
    auto *section = w.ui.add(new CirclePaidSection(w.s, w.club));
    section->form().access = cp::Access::period;
    section->form().price = "2";
    stelvane::testing::waitFor(section->save());
    ASSERT_TRUE(payOf(w.held().manifest));
    // Forgets the owner's "terms" call, so the final comparison sees the member's calls alone.
    w.calls.clear();
    QPointer<PaidCircleCard> card = w.ui.add(new PaidCircleCard(w.s, w.held(), false));
    w.ui.show();
    auto *buy = card->findChild<PairButton *>("paid-buy-3");
    ASSERT_TRUE(buy);
    EXPECT_EQ(buy->shownLabel(), "90 days for 6 Quintar");
    w.s.callOwn = [&w, &card](QWidget *, QString kind, QString, QString, QString circleName, QString,
                              QString) -> QCoro::Task<QString> {
        w.calls << kind + " " + circleName;
        if (kind == "allow" && card)
            delete card.data(); // the space closes while the wallet asks
        co_return QStringLiteral("0xhash");
    };
    // The card was built with the services before; hand the new ones to a fresh one.
    delete card.data();
    card = w.ui.add(new PaidCircleCard(w.s, w.held(), false));
    card->findChild<PairButton *>("paid-buy-1")->click();
    // The first loop ends as soon as a call has come, the second goes on for 20 more rounds so
    // that a payment following the allowance would have time to appear.
    for (int i = 0; i < 20 && w.calls.size() < 1; ++i)
        QApplication::processEvents();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    EXPECT_EQ(w.calls, QStringList{"allow Tea house"});
    EXPECT_FALSE(card);
}

// The card on its space, made as start-up makes it: on top of the member's
// space while reading is unpaid, offering the terms from the own wallet;
// gone once the owner lets the member in.
TEST(PaidCircleCardTest, TheSpaceShowsTheCardUntilTheMemberMayRead) {
    PaidWorld w;
    Circle withSpace = w.held();
    withSpace.manifest.spaces = {CircleSpace::make(QStringLiteral("General"), 0, SpaceKind(SpaceKind::Text))};
    auto sg = std::make_shared<KeysSigner>(w.owner);
    // The added space changes what was signed, so the manifest needs a new signature.
    withSpace.manifest = stelvane::testing::waitFor(
        withSpace.manifest.signedBy(sg->id(), sg->publicKey(), [sg](QByteArray b) { return sg->sign(b); }));
    // The old circle is dropped first, so that put leaves the one with the space in its place.
    CirclesTestAccess::drop(w.circles);
    CirclesTestAccess::put(w.circles, withSpace);
    // The owner's terms, signed: 2 Quintar for 30 days on the build's contract.
    auto *section = w.ui.add(new CirclePaidSection(w.s, w.held()));
    section->form().access = cp::Access::period;
    section->form().price = "2";
    stelvane::testing::waitFor(section->save());
    ASSERT_TRUE(payOf(w.held().manifest));

    Circles memberSide;
    // The member's side holds the same circle and terms under another key, so it is not the owner
    // and has to pay to read.
    CirclesTestAccess::put(memberSide, w.held());
    const auto memberKeys = std::make_shared<KeysSigner>(NetKeys::generate());
    CirclesTestAccess::signAs(memberSide, memberKeys);
    WordsWallet member(QStringLiteral("abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
                                      "abandon about"));
    cs::CircleSettingsServices base;
    base.circles = &memberSide;
    hangout_screen::SpaceServices spaces;
    spaces.circles = &memberSide;
    spaces.paidCard = cp::spaceCard(base, &member.wallet);
    const VoiceChannel general = w.held().channels().at(0);
    HangoutRoom room(general, QStringLiteral("Member"), nullptr, nullptr);
    auto *page = new hangout_screen::HangoutScreen(spaces, general, &room);
    w.nav->push(page, stelvane::view::Transition::instant());
    settle();
    auto *card = shown<PaidCircleCard>(page, QStringLiteral("space-paid-card"));
    ASSERT_TRUE(card);
    QStringList lines, offers;
    for (auto *l : card->findChildren<QLabel *>())
        if (l->isVisibleTo(card))
            lines << l->text();
    EXPECT_TRUE(lines.contains("Tea house is paid: 2 Quintar every 30 days")) << lines.join("|").toStdString();
    {
        auto *head = card->findChild<QLabel *>(QStringLiteral("paid-circle-head"));
        ASSERT_TRUE(head);
        EXPECT_EQ(head->font().weight(), QFont::Medium) << "the head line in medium weight";
    }
    // Saves a picture of the card just when the variable names a folder; a normal run skips it.
    if (const QString out = qEnvironmentVariable("STELVANE_GALLERY_OUT"); !out.isEmpty())
        card->grab().save(out + QStringLiteral("/paid-circle-card-on-its-space.png"));
    for (int c : {1, 3, 12})
        if (auto *button = shown<PairButton>(card, QStringLiteral("paid-buy-%1").arg(c)))
            offers << button->shownLabel();
    EXPECT_EQ(offers, QStringList({"30 days for 2 Quintar", "90 days for 6 Quintar", "360 days for 24 Quintar"}));
    // The same space as a blend shared with other circles shows no card.
    {
        VoiceChannel shared = general;
        shared.blended = true;
        HangoutRoom blendRoom(shared, QStringLiteral("Member"), nullptr, nullptr);
        auto *blendPage = new hangout_screen::HangoutScreen(spaces, shared, &blendRoom);
        w.nav->push(blendPage, stelvane::view::Transition::instant());
        settle();
        EXPECT_FALSE(shown<PaidCircleCard>(blendPage, QStringLiteral("space-paid-card"))) << "a blend's space asks no pay";
        // Takes the blend's page away again, so the first space is on top for the checks that
        // follow.
        w.nav->maybePop();
        settle();
        // The blend's page was given the address of blendRoom, so its deletion is carried out
        // here, before that room leaves the scope.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The callout stands set in from the space's edges.
    auto *callout = card->findChild<kit::SettingsCallout *>();
    ASSERT_TRUE(callout);
    EXPECT_EQ(callout->objectName(), "paid-circle-card") << "the card's key, under the space's name for it";
    // QRect::right() is the last column inside the rectangle, hence the "- 1" below. In a card 800
    // wide, a callout 768 wide at 16 ends at column 783, and 800 - 1 - 783 leaves 16.
    const QRect at(callout->mapTo(card, QPoint()), callout->size());
    EXPECT_EQ(at.left(), 16);
    EXPECT_EQ(at.top(), 12);
    EXPECT_EQ(card->width() - 1 - at.right(), 16);
    EXPECT_EQ(card->height() - 1 - at.bottom(), 8);

    // Let in free by the owner: the space shows its chat alone.
    Circle comped = w.held();
    comped.manifest.extra = withComped(comped.manifest, memberSide.me(), false);
    CirclesTestAccess::drop(memberSide);
    CirclesTestAccess::put(memberSide, comped);
    // Emitted by hand after the circle was exchanged, so that the open space looks at the member's
    // access again and takes its card away.
    Q_EMIT memberSide.changed();
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(shown<PaidCircleCard>(page, QStringLiteral("space-paid-card")));
    w.nav->maybePop();
    settle();
}

// The card's words go through the app's word table, with the circle's name
// and the amounts put into the translated words.
TEST(PaidCircleCardTest, ItsWordsGoThroughTheWordTable) {
    PaidWorld w;
    auto *section = w.ui.add(new CirclePaidSection(w.s, w.held()));
    section->form().access = cp::Access::period;
    section->form().price = "2";
    stelvane::testing::waitFor(section->save());
    ASSERT_TRUE(payOf(w.held().manifest));
    // The keys are whole sentences with their placeholders still in them. A sentence must be
    // looked up before names and amounts are filled in, or it would match no entry.
    const QMap<QString, QString> table{
        {"{name} is paid: {terms}", "{name} est payant : {terms}"},
        {"{days} days for {n} Quintar", "{days} jours pour {n} Quintar"},
        {"Make a Stelvane wallet in Settings › Wallet to pay.", "Créez un portefeuille Stelvane pour payer."},
    };
    // Text without an entry comes back unchanged. That is why the French head line below still
    // contains "2 Quintar every 30 days".
    stelvane::words::setTranslator([table](const QString &text) { return table.value(text, text); });
    Circles memberSide;
    CirclesTestAccess::put(memberSide, w.held());
    CirclesTestAccess::signAs(memberSide, std::make_shared<KeysSigner>(NetKeys::generate()));
    cs::CircleSettingsServices base;
    base.circles = &memberSide;
    WordsWallet member(QStringLiteral("abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
                                      "abandon about"));
    auto labelsOf = [](QWidget *card) {
        QStringList out;
        for (auto *l : card->findChildren<QLabel *>())
            out << l->text();
        for (auto *button : card->findChildren<PairButton *>())
            out << button->shownLabel();
        return out;
    };
    // With the member's wallet: the head and the offers.
    QWidget *card = w.ui.add(new PaidCircleCard(base, w.held(), false));
    // The card above has no wallet and shows the line about making one; this second one has a
    // wallet and shows the offers. Together they cover all three entries of the table.
    cs::CircleSettingsServices paying = base;
    cp::useWallet(paying, &member.wallet);
    QWidget *offered = w.ui.add(new PaidCircleCard(paying, w.held(), false));
    settle();
    const QStringList said = labelsOf(card) + labelsOf(offered);
    // The translator is shared by the whole process, so it is taken out as soon as the words are
    // collected, before anything else is worded.
    stelvane::words::setTranslator({});
    EXPECT_TRUE(said.contains("Tea house est payant : 2 Quintar every 30 days")) << said.join("|").toStdString();
    EXPECT_TRUE(said.contains("Créez un portefeuille Stelvane pour payer.")) << said.join("|").toStdString();
    EXPECT_TRUE(said.contains("90 jours pour 6 Quintar")) << said.join("|").toStdString();
}

// Deposit 3 less 1 spent leaves 2 Quintar. A closing time of 0 means nothing was asked back.
// Otherwise the wait is rounded up to whole days: one second ahead reads "tomorrow", 86401 seconds
// read "in 2 days", and a closing time equal to now is already ready.
TEST(PostBalancesWords, WhatIsLeftAndWhenItComesBack) {
    PassAccount a;
    a.deposit = quintar(3);
    a.spent = quintar(1);
    const qint64 now = 1'000'000;
    const struct {
        qint64 closing;
        const char *line;
    } cases[] = {
        {0, "2 Quintar left for posts"},
        {now + 1, "Up to 2 Quintar comes back tomorrow. Putting more aside there calls it off."},
        {now + 86401, "Up to 2 Quintar comes back in 2 days. Putting more aside there calls it off."},
        {now, "2 Quintar is ready to come back"},
    };
    for (const auto &c : cases) {
        a.closing = c.closing;
        const auto back = takeBackOf(a, now);
        ASSERT_TRUE(back);
        EXPECT_EQ(cp::balanceLine(*back), c.line) << c.closing;
    }
    a.closing = 0;
    // With a second amount given, the line states that one, 0.5, instead of the 2 worked out from
    // the account.
    EXPECT_EQ(cp::balanceLine(*takeBackOf(a, now), quintar(1) / 2), "0.5 Quintar left for posts");
    a.spent = a.deposit;
    EXPECT_FALSE(takeBackOf(a, now)) << "fully spent: no row";
}

// Taking a balance back: the wallet's own sentence is shown; a failure that
// is not the wallet's shows nothing of its raw text, and the block is free.
TEST(PostBalancesSectionTest, OnlyTheWalletsSentenceIsShownWhenACallFails) {
    const struct {
        bool wallets;
        const char *message;
    } cases[] = {
        {true, "You said no. Nothing was sent."},
        {false, ""},
    };
    for (const auto &c : cases) {
        PaidWorld w;
        const bool wallets = c.wallets;
        QStringList asked; // the sheet is made from the kind and the circle's name
        w.s.callOwn = [wallets, &asked](QWidget *, QString kind, QString, QString, QString circleName, QString,
                                        QString) -> QCoro::Task<QString> {
            asked << kind + " " + circleName;
            if (wallets)
                throw wallet::WalletError(QStringLiteral("You said no. Nothing was sent."));
            throw std::runtime_error("socket 7: connection reset by peer");
            // Never reached, but it makes the lambda a coroutine. Without it the exceptions would
            // leave the call itself instead of arriving through the awaited task.
            co_return QString();
        };
        auto *block = w.ui.add(new PostBalancesSection(w.s));
        CirclePay terms;
        terms.a = QStringLiteral("0x") + QString(40, u'1');
        stelvane::testing::waitFor(block->run(w.held(), terms, QStringLiteral("0x"), QStringLiteral("leave"),
                                              QStringLiteral("Asked. The rest is yours to take back in a week.")));
        EXPECT_EQ(block->message().toStdString(), c.message) << c.wallets;
        EXPECT_EQ(asked, QStringList{"leave Tea house"});
        // Checked for both kinds of exception, since a block that stayed busy could not be used
        // for another try.
        EXPECT_FALSE(block->busy());
    }
}

// The owner's price call, on the one own-wallet sheet every paid circle uses.
TEST(CirclePaidApproval, ApprovedOnlyByTheChoice) {
    // Choosing the first row answers yes, and leaving the sheet without a choice counts as no.
    // Either way the waiting task must finish, or the caller would hang.
    PaidWorld w;
    const QString pass = QStringLiteral("0x") + QString(40, u'1');
    const wallet::OwnSendQuote quote{*wallet::WalletAsset::token(10143, wallet::quintarToken()), pass, BigInt(0),
                                     wallet::Eip1559Tx(10143, 0, 1, BigInt("80000000000000"), 1, pass, BigInt(0)),
                                     BigInt("42100000000000"), QStringLiteral("terms")};
    for (const bool approve : {true, false}) {
        // The task is kept and awaited at the end. Waiting for it here would block, as nobody
        // could answer the sheet meanwhile.
        auto asking = own_approve::approveOwnSend(w.first, quote, QStringLiteral("Tea house"));
        for (int i = 0; i < 10; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
        auto *sheet = qobject_cast<kit::ChoiceSheet *>(w.nav->current()->page());
        ASSERT_TRUE(sheet);
        auto *title = sheet->findChild<QLabel *>("choice-sheet-title");
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text(), "Set Tea house's price on the network?");
        if (approve)
            sheet->choose(0);
        else
            w.nav->pop();
        EXPECT_EQ(stelvane::testing::waitFor(std::move(asking)), approve);
    }
}

} // namespace
} // namespace quorvel
