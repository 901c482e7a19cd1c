// The sign-in page against the fake directory on a loopback relay.

#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/tests/account/account_fixture.h"
#include "quorvel_messaging/tests/account/test_words.h"

#include "quorvel_screens/account/sign_in_screen.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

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
    ASSERT_TRUE(until([&] { return directory.count(QStringLiteral("acct-put")) >= 2; }));
    waitFor(a.me->claimUsername(QStringLiteral("alice")));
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
    ASSERT_TRUE(until([&] { return !page.busy() && !page.problem().isEmpty(); }));
    EXPECT_EQ(page.findChild<QLabel *>(QStringLiteral("sign-in-problem"))->textFormat(), Qt::PlainText);
    EXPECT_FALSE(b.account->signedIn());

    // Typed as the user types it; the field's text is wiped where it lies.
    page.passwordField()->clear();
    QTest::keyClicks(page.passwordField(), kSignInPassword);
    const QString typed = page.passwordField()->text();
    ASSERT_EQ(typed, kSignInPassword);
    page.submit();
    ASSERT_TRUE(until([&] { return b.account->address().has_value(); })) << page.problem().toStdString();
    ASSERT_TRUE(until([&] { return signedIn == 1; }));
    EXPECT_EQ(b.account->address(), kAddress);
    EXPECT_EQ(b.me->username(), QStringLiteral("alice"));
    EXPECT_TRUE(page.problem().isEmpty());
    EXPECT_TRUE(page.passwordField()->text().isEmpty());
    EXPECT_EQ(typed, QString(kSignInPassword.size(), QChar(0)));
}

// An empty field is said at once, takes the focus and asks nothing of the
// account: no "Signing in…".
TEST(SignInPageEmpty, AnEmptyFieldIsSaidAtOnceAndNothingIsAsked) {
    struct Case {
        SignInWay way;
        const char *user, *second;
        const char *words, *focused;
    };
    const Case cases[] = {
        {SignInWay::account, "", "secret", "Type your username.", "sign-in-username"},
        {SignInWay::account, "   ", "secret", "Type your username.", "sign-in-username"},
        {SignInWay::account, "alice", "", "Type your password.", "sign-in-password"},
        {SignInWay::phone, "alice", "", "Type your phone's number.", "sign-in-number"},
    };
    for (const Case &c : cases) {
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        // Without an account a submit past the check would say nothing at all.
        auto *page = new SignInScreen(c.way, nullptr);
        column->addWidget(page);
        window.show();
        page->usernameField()->setText(QString::fromUtf8(c.user));
        QLineEdit *second = c.way == SignInWay::account ? page->passwordField()
                                                        : page->findChild<QLineEdit *>(QStringLiteral("sign-in-number"));
        ASSERT_NE(second, nullptr);
        second->setText(QString::fromUtf8(c.second));
        page->submit();
        EXPECT_EQ(page->problem(), QString::fromUtf8(c.words)) << c.words;
        EXPECT_FALSE(page->busy()) << c.words;
        ASSERT_NE(page->emptyField(), nullptr);
        EXPECT_EQ(page->emptyField()->objectName(), QString::fromUtf8(c.focused));
        EXPECT_EQ(window.focusWidget() ? window.focusWidget()->objectName() : QString(), QString::fromUtf8(c.focused));
    }
}

// In a right-to-left window the empty fields' English placeholders and their
// carets stand at the right, the caret clear of the last letter.
TEST(SignInPageDirection, EmptyFieldsStartAtTheRightInARightToLeftWindow) {
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(&window);
    auto *page = new SignInScreen(SignInWay::account, nullptr);
    column->addWidget(page);
    window.resize(480, 640);
    window.show();
    for (QLineEdit *edit : {page->usernameField(), page->passwordField()}) {
        ASSERT_TRUE(edit);
        edit->clearFocus(); // the caret is not drawn
        // Inside the frame.
        const int inset = 3;
        const auto ink = brisomar::testing::inkSpan(edit->grab(edit->rect().adjusted(inset, inset, -inset, -inset)).toImage());
        ASSERT_TRUE(ink) << edit->objectName().toStdString();
        const int w = edit->width();
        const int first = ink->first + inset, last = ink->second + inset;
        EXPECT_LT(w - 1 - last, first) << edit->objectName().toStdString();
        const QRect caret = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        EXPECT_GT(caret.center().x(), w / 2) << edit->objectName().toStdString();
        EXPECT_LT(last + 1, caret.center().x()) << edit->objectName().toStdString();
    }
}

} // namespace
