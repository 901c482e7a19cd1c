// The started console's ways to a referral code: the invite page opened
// from the wallet home's Quintar place, and the contacts' invite card, can
// each take the user to their profile's settings to verify a number.

#include "stelvane_admin/tests/admin/started_console.h"

#include "brisomar/src/components/pressable.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/wallet/referral_page.h"
#include "quorvel_screens/wallet/wallet_home.h"
#include "stelvane_admin/client_window.h"

#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace stelvane::admin {
namespace {

// Polls until a visible T exists under the client and returns it, or null once pumpUntil gives up,
// so callers must check the result. Leaving the key out matches any object name. If several are
// visible, the last one found wins.
template <class T> T *referralWayShown(QWidget *client, const QString &key = {}) {
    T *found = nullptr;
    stelvane::testing::pumpUntil([&] {
        found = nullptr;
        for (T *w : client->findChildren<T *>(key))
            if (w->isVisible())
                found = w;
        return found != nullptr;
    });
    return found;
}

// Waits for the pressable, then clicks its centre in its own coordinates. A failed ASSERT returns
// only from this helper, not from the test, so callers check for the page they expect afterwards.
void referralWayClick(QWidget *client, const QString &key) {
    auto *p = referralWayShown<brisomar::BrisomarPressable>(client, key);
    ASSERT_NE(p, nullptr) << key.toStdString();
    QTest::mouseClick(p, Qt::LeftButton, {}, p->rect().center());
}

TEST(ReferralWays, TheInvitePageAndCardLeadToTheProfilesSettings) {
    QTemporaryDir dir;
    // The body is a lambda returning void, which the ASSERT macros need; a failure leaves the
    // lambda and not the whole test function.
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1300, 800);
        client->show();
        quorvel::shell::AppShellState *shell = core.client->shell();
        ASSERT_NE(shell, nullptr);

        shell->go(QStringLiteral("wallet"));
        // Waits for the wallet home, because the places clicked next belong to it.
        ASSERT_NE(referralWayShown<quorvel::wallet_screens::WalletHome>(client), nullptr);
        referralWayClick(client, QStringLiteral("wallet-home-place-quintar-press"));
        referralWayClick(client, QStringLiteral("wallet-home-way-invite"));
        auto *page = referralWayShown<quorvel::referral_page::ReferralPage>(client);
        ASSERT_NE(page, nullptr);
        // Checked before the call below, so a missing callback gives this message instead of a
        // call on an empty one.
        ASSERT_TRUE(page->services().openMe) << "\"Verify your phone number\" would do nothing";
        page->services().openMe(page);
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return shell->showing() == QStringLiteral("settings"); }));

        // Leaves settings again; otherwise the last expectation could pass on what the first half
        // of the test left showing.
        shell->go(QStringLiteral("contacts"));
        quorvel::referral_page::InviteCodeCard *card = nullptr;
        // The card is searched for without regard to visibility, so the wait also requires that
        // contacts is the place showing.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            card = client->findChild<quorvel::referral_page::InviteCodeCard *>();
            return card != nullptr && shell->showing() == QStringLiteral("contacts");
        }));
        ASSERT_TRUE(card->services().openMe) << "the card's \"Verify your phone number\" would do nothing";
        card->services().openMe(card);
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return shell->showing() == QStringLiteral("settings"); }));
    });
}

// The invite page opened from the wallet home shows the user's code at its
// row's end large and bold, and a friend's code the relay refuses gets its
// sentence under the claim button.
TEST(ReferralWays, TheInvitePageShowsTheCodeLargeAndSaysWhyAClaimWasRefused) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client && core.me);
        // Set before the client opens, so the invite page's first question already gets this
        // answer. The lambda captures nothing and takes the request by value, so the coroutine
        // doesn't depend on the lambda staying alive.
        core.me->setPhoneRoute([](stelvane::Json request) -> QCoro::Task<stelvane::Json> {
            // The status question gets a code and permission to claim. Anything else is treated as
            // a claim and refused with "self", whatever code was typed; a request without "dir"
            // lands there too.
            if (request.value("dir", "") == "referral?")
                co_return stelvane::Json{{"canClaim", true}, {"code", "WXYZ9876"}};
            co_return stelvane::Json{{"claimed", false}, {"err", "self"}, {"canClaim", true}, {"code", "WXYZ9876"}};
        });
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1300, 800);
        client->show();
        quorvel::shell::AppShellState *shell = core.client->shell();
        ASSERT_NE(shell, nullptr);
        shell->go(QStringLiteral("wallet"));
        ASSERT_NE(referralWayShown<quorvel::wallet_screens::WalletHome>(client), nullptr);
        referralWayClick(client, QStringLiteral("wallet-home-place-quintar-press"));
        referralWayClick(client, QStringLiteral("wallet-home-way-invite"));
        auto *page = referralWayShown<quorvel::referral_page::ReferralPage>(client);
        ASSERT_NE(page, nullptr);

        // Searched for under the page, not the whole client, so a code shown elsewhere can't
        // satisfy the check.
        auto *code = referralWayShown<QLabel>(page, QStringLiteral("referral-code-value"));
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(code->text(), QStringLiteral("WXYZ9876"));
        auto *row = page->findChild<quorvel::kit::SettingRow *>(QStringLiteral("referral-code"));
        ASSERT_TRUE(row && row->titleLabel());
        EXPECT_GE(code->font().weight(), QFont::Bold);
        // QFontInfo gives the pixel size really used, while QFont::pixelSize() is -1 for a font
        // set in points.
        EXPECT_GT(QFontInfo(code->font()).pixelSize(), QFontInfo(row->titleLabel()->font()).pixelSize())
            << "larger than the row's title";

        auto *field = referralWayShown<QLineEdit>(page);
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field, QStringLiteral("WXYZ9876"));
        // Return submits the claim, so the claim button isn't clicked in this test.
        QTest::keyClick(field, Qt::Key_Return);
        QLabel *problem = nullptr;
        // The label may be absent or hidden until the refusal arrives, so both its existence and
        // its visibility are awaited.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            problem = page->findChild<QLabel *>(QStringLiteral("referral-problem"));
            return problem && problem->isVisible();
        }));
        // The reply carries only the short reason "self"; the page has to turn it into this
        // sentence.
        EXPECT_EQ(problem->text(), QStringLiteral("That's your own code."));
    });
}

} // namespace
} // namespace stelvane::admin
