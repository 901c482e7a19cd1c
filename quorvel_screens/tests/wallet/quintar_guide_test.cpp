// The Quintar guide: the invite tab's words from the referral record, the
// wallet tab's status and buttons for each standing, and linking once.
#include "quorvel_screens/wallet/quintar_guide.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::quintar_guide {
namespace {

// The status tests expect this shortened to 0x7099…79C8: the first six characters, an ellipsis,
// then the last four. Its capitals matter too, because the fake link stores it in lower case and
// the guide must still take the two as one wallet.
const QString kGuideAddress = QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8");

// The record's state picks the sentence: a code is quoted, needPhone asks for the phone check, and
// an empty record falls back to the general hint. The rewards work the same way, with an empty
// record giving the default amounts 50, 200 and 500 and the 15 days.
TEST(QuintarGuideWords, TheInviteStepsFollowTheRecord) {
    const struct {
        stelvane::Json record;
        const char *code;
    } rows[] = {
        {stelvane::Json{{"code", "ABCD2345"}}, "Yours is ABCD2345."},
        {stelvane::Json{{"needPhone", true}}, "Verify your phone number in Settings › Me first: one number, one code."},
        {stelvane::Json::object(), "It's on the Invite friends page once your phone number is verified."},
    };
    for (const auto &r : rows)
        EXPECT_EQ(codeWords(r.record).toStdString(), r.code);
    EXPECT_EQ(earnWords(stelvane::Json::object()),
              QStringLiteral("50 Quintar when they join, 200 more once they've been active for 15 days, and 500 more when "
                             "they verify their phone number."));
    // An amount may arrive as a whole number, as text or as a fraction, and each must read the
    // same way in the sentence: 10, "20" and 2.5 come out as 10, 20 and 2.5.
    EXPECT_EQ(earnWords(stelvane::Json{{"amounts", {{"join", 10}, {"active", "20"}, {"phone", 2.5}, {"days", 7}}}}),
              QStringLiteral("10 Quintar when they join, 20 more once they've been active for 7 days, and 2.5 more when "
                             "they verify their phone number."));
}

TEST(QuintarGuideWords, StatusAndLinkOutcome) {
    // While the first argument is false nothing has been read yet, so the status stays at
    // "Checking…" even though an address is already given.
    EXPECT_EQ(linkStatus(false, kGuideAddress, false), QStringLiteral("Checking…"));
    EXPECT_TRUE(linkStatus(true, std::nullopt, false).startsWith(QStringLiteral("This device has no Stelvane wallet.")));
    EXPECT_EQ(linkStatus(true, kGuideAddress, true), QStringLiteral("Your Stelvane wallet 0x7099…79C8 is linked."));
    EXPECT_TRUE(linkStatus(true, kGuideAddress, false).startsWith(QStringLiteral("Link your Stelvane wallet 0x7099…79C8 to")));
    // Fixed so that the expected date can be written out: 30 days after 5 March, a month of 31
    // days, is 4 April.
    const QDateTime now(QDate(2026, 3, 5), QTime(12, 0));
    EXPECT_EQ(linkedWords(now.addDays(30).toMSecsSinceEpoch(), now), QStringLiteral("Linked. Quintar can be withdrawn to it from 4 Apr."));
    // The boundary: a ready time equal to now counts as reached, so no date is shown, just as for
    // one a day in the past.
    EXPECT_EQ(linkedWords(now.toMSecsSinceEpoch(), now), QStringLiteral("Linked."));
    EXPECT_EQ(linkedWords(now.addDays(-1).toMSecsSinceEpoch(), now), QStringLiteral("Linked."));
}

// Stands in for the services behind the guide. Most of the lambdas capture this and read the
// fields when they are called, so a test can change address before make(), and the object must
// stay where it was built.
struct GuideWorld {
    GuideWorld() {
        s.referral = []() -> QCoro::Task<stelvane::Json> { co_return stelvane::Json{{"code", "ABCD2345"}}; };
        s.ownAddress = [this]() -> QCoro::Task<std::optional<QString>> {
            const std::optional<QString> mine = address; // a member in co_return would be moved out
            co_return mine;
        };
        s.standing = [this]() -> QCoro::Task<QuintarStanding> {
            QuintarStanding st;
            st.wallet = standingWallet;
            co_return st;
        };
        // The address is noted before the sleep, so a second request would show up in linked at
        // once. The 20 ms pause keeps the link under way long enough to be observed. The returned
        // 0 is a moment long before the fixed now, which fits the plain "Linked." expected
        // afterwards.
        s.link = [this](QString a) -> QCoro::Task<qint64> {
            linked << a;
            co_await stelvane::sleepFor(20);
            standingWallet = a.toLower();
            co_return 0;
        };
        // Each opener records its name and hands back a fresh widget, which the callback given to
        // the guide in make() deletes. A test therefore checks opened, not a page on screen.
        s.walletPage = [this]() -> QWidget * {
            opened << QStringLiteral("wallet");
            return new QLabel;
        };
        s.withdrawPage = [this]() -> QWidget * {
            opened << QStringLiteral("withdraw");
            return new QLabel;
        };
        // Answers for whatever address it is given, so a missing "guide-view-mine" button comes
        // from the missing address and not from a missing page.
        s.holdingsPage = [](const QString &a) -> std::optional<QString> { return QStringLiteral("https://explorer.example/address/") + a; };
        // The same fixed noon as in the wording test, so results don't depend on the day the tests
        // run.
        s.now = [] { return QDateTime(QDate(2026, 3, 5), QTime(12, 0)); };
    }
    QuintarGuide *make() {
        guide = ui.add(new QuintarGuide(s, [this](QWidget *page) { delete page; }));
        ui.show();
        settle();
        return guide;
    }
    // Frames and events are pumped in turn, since an answered coroutine can ask for a rebuild that
    // in turn needs another frame. The twenty rounds wait for no set time, so the 20 ms link needs
    // a timed wait of its own.
    void settle() {
        for (int i = 0; i < 20; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
    // "(none)" keeps a label that isn't there apart from one that is there with empty text.
    QString said(const char *key) const {
        auto *l = guide->findChild<QLabel *>(QString::fromUtf8(key) + QStringLiteral("-text"));
        return l ? l->text() : QStringLiteral("(none)");
    }
    // Null when the button isn't shown, which the tests use to check for absence. Look it up again
    // after each settle() instead of keeping the pointer, as the buttons change with the standing.
    brisomar::BrisomarPressable *press(const char *key) const {
        return guide->findChild<brisomar::BrisomarPressable *>(QString::fromUtf8(key));
    }

    brisomar::testing::Themed ui;
    GuideServices s;
    std::optional<QString> address = kGuideAddress;
    // Empty means not linked. It is filled by the fake link, so the next standing read reports the
    // wallet.
    std::optional<QString> standingWallet;
    QStringList linked, opened;
    QuintarGuide *guide = nullptr;
};

TEST(QuintarGuideTabs, OpensOnInviteAndWithoutAWalletLeadsToTheWalletPage) {
    GuideWorld w;
    // Must come before make(), which shows the guide and lets it read the address.
    w.address.reset();
    QuintarGuide *g = w.make();
    EXPECT_FALSE(g->onWallet());
    EXPECT_EQ(w.said("guide-step-code"), QStringLiteral("Yours is ABCD2345."));
    g->showWallet(true);
    w.settle();
    EXPECT_TRUE(w.said("guide-step-link").startsWith(QStringLiteral("This device has no Stelvane wallet.")));
    EXPECT_FALSE(w.press("guide-link"));
    EXPECT_FALSE(w.press("guide-view-mine"));
    ASSERT_TRUE(w.press("guide-open-wallet"));
    EXPECT_EQ(w.press("guide-open-wallet")->semanticLabel(), QStringLiteral("Open my wallet"));
    w.press("guide-open-wallet")->activate();
    EXPECT_EQ(w.opened, QStringList{QStringLiteral("wallet")});
}

// Covers the whole change of standing: the link button disappears, and the button keyed
// "guide-open-wallet" stays but changes its label and the page it opens.
TEST(QuintarGuideTabs, LinkingOnceThenTheWalletButtonWithdraws) {
    GuideWorld w;
    QuintarGuide *g = w.make();
    g->showWallet(true);
    w.settle();
    ASSERT_TRUE(g->read());
    EXPECT_FALSE(g->linked());
    ASSERT_TRUE(w.press("guide-link"));
    EXPECT_TRUE(w.press("guide-view-mine"));
    // Two quick presses send one request.
    w.press("guide-link")->activate();
    // The coroutine runs straight away up to its first real wait, so the link is already under way
    // when activate() returns, with no events pumped.
    EXPECT_TRUE(g->linking());
    // The second request arrives while the first sleeps and must end without calling the service.
    // The list checked next would otherwise hold the address twice.
    auto again = g->link();
    EXPECT_EQ(w.linked, QStringList{kGuideAddress});
    // Both conditions are needed: the request has to finish, and the guide has to recognise the
    // lower-case address in the standing as its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !g->linking() && g->linked(); }, 3000));
    w.settle();
    EXPECT_EQ(w.said("guide-step-link"), QStringLiteral("Linked."));
    EXPECT_FALSE(w.press("guide-link"));
    EXPECT_EQ(w.press("guide-open-wallet")->semanticLabel(), QStringLiteral("Withdraw Quintar"));
    w.press("guide-open-wallet")->activate();
    EXPECT_EQ(w.opened, QStringList{QStringLiteral("withdraw")});
    // Counted again at the end, so a request sent late, after the first check, would fail too.
    EXPECT_EQ(w.linked.size(), 1);
}

} // namespace
} // namespace quorvel::quintar_guide
