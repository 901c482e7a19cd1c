// The sign-in page against the fake directory on a loopback relay.

#include "account_fixture.h"
#include "quorvel_messaging/tests/account/test_words.h"

#include "quorvel_messaging/account/ui/sign_in_screen.h"

#include <QLabel>
#include <QLineEdit>

namespace {

using namespace quorvel;
using namespace quorvel::testing;
using stelvane::testing::waitFor;

const QString kSignInPassword = QStringLiteral("correct horse battery");

class SignInPage : public DirectoryRelay {};

TEST_F(SignInPage, TheAccountWaySignsInAndShowsSentencesPlainly) {
    Device &a = device(QStringLiteral("a"));
    bootUp(a);
    ASSERT_TRUE(waitFor(a.account->create(AccountDraft{kWords, kAddress}, kSignInPassword)));
    // The name is claimed on the account's own identity, after a restart.
    a.shutdown();
    bootUp(a);
    // Waits until the directory has counted two acct-put requests, so that the restarted account
    // has stored itself again before the name is claimed.
    ASSERT_TRUE(until([&] { return directory.count(QStringLiteral("acct-put")) >= 2; }));
    waitFor(a.me->claimUsername(QStringLiteral("alice")));
    // This has to finish before the first device goes away, since the second one signs in by this
    // name and expects it as its own.
    ASSERT_TRUE(waitFor(a.account->refresh(true)));
    a.shutdown();

    Device &b = device(QStringLiteral("b"));
    bootUp(b);
    SignInScreen page(SignInWay::account, b.account.get());
    int signedIn = 0;
    QObject::connect(&page, &SignInScreen::signedIn, [&] { ++signedIn; });

    // A wrong password: the directory's sentence, shown as plain text.
    page.usernameField()->setText(QStringLiteral("alice"));
    page.passwordField()->setText(QStringLiteral("<b>nope</b>"));
    page.submit();
    // submit returns before the answer is in. An idle page alone would not prove that one came, so
    // the wait also asks for a problem to show.
    ASSERT_TRUE(until([&] { return !page.busy() && !page.problem().isEmpty(); }));
    EXPECT_EQ(page.findChild<QLabel *>(QStringLiteral("sign-in-problem"))->textFormat(), Qt::PlainText);
    EXPECT_FALSE(b.account->signedIn());

    page.passwordField()->setText(kSignInPassword);
    page.submit();
    ASSERT_TRUE(until([&] { return b.account->address().has_value(); })) << page.problem().toStdString();
    // The address and the signal are waited for one after the other, so the test does not rely on
    // both arriving in the same turn of the event loop.
    ASSERT_TRUE(until([&] { return signedIn == 1; }));
    EXPECT_EQ(b.account->address(), kAddress);
    EXPECT_EQ(b.me->username(), QStringLiteral("alice"));
    EXPECT_TRUE(page.problem().isEmpty());
}

} // namespace
