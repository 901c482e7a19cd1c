// Signing in from the console's welcome against the project's relay on
// loopback, whose directory is the tests' fake: the home then shows the
// account card, the overview and the sidebar's places.

#include "stelvane_admin/admin_app.h"
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/admin_home.h"
#include "stelvane_admin/admin_kit.h"
#include "stelvane_admin/panes/register_panes.h"

#include "stelvane_admin/tests/common/console_fixture.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/account/sign_in_screen.h"
#include "quorvel_messaging/tests/account/account_fixture.h"
#include "quorvel_messaging/tests/account/test_words.h"
#include "quorvel_messaging/account/password_key.h"
#include "stelvane_base/json.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using quorvel::testing::kAddress;
using quorvel::testing::kWords;
using stelvane::testing::waitFor;

// Adds nothing to the messaging fixture; it only gives these tests their own suite name over its
// devices and directory.
class AdminSignIn : public quorvel::testing::DirectoryRelay {};

// One device makes the account and is shut down, then a second one with its own profile signs in
// by username and password, so what the home shows has to come through the directory.
TEST_F(AdminSignIn, TheWelcomeSignsInAndTheHomeShows) {
    const QString password = QStringLiteral("correct horse battery");
    // The account is made elsewhere, with its username claimed.
    quorvel::testing::Device &made = device(QStringLiteral("made"));
    bootUp(made);
    ASSERT_TRUE(waitFor(made.account->create(quorvel::AccountDraft{kWords, kAddress}, password)));
    made.shutdown();
    bootUp(made);
    // The username is claimed only after the directory has counted at least two acct-put requests.
    ASSERT_TRUE(quorvel::testing::until([&] { return directory.count(QStringLiteral("acct-put")) >= 2; }));
    waitFor(made.me->claimUsername(QStringLiteral("alice")));
    // The sign-in below finds the account by this username, so the claim and the refresh have to
    // be through before the device shuts down.
    ASSERT_TRUE(waitFor(made.account->refresh(true)));
    made.shutdown();

    // This computer: the console's root over its own profile and account.
    quorvel::testing::Device &here = device(QStringLiteral("here"));
    bootUp(here);
    // Done before the root is built, so that the panes are registered when the home opens on one.
    registerConsolePanes();
    // Declared before the window, so it is destroyed after it and outlives the root that reads
    // through its sources.
    quorvel::Circles circles;
    testing::ConsoleWindow w(QStringLiteral("dark"), 1, {1280, 720});
    auto *root = w.add(new AdminRoot(AdminHomeServices{adminSourcesOf(circles)}, here.me.get(), here.account.get()));
    w.show();
    ASSERT_NE(root->welcome(), nullptr);
    auto *signIn = root->findChild<quorvel::PairButton *>(QStringLiteral("admin-sign-in"));
    ASSERT_NE(signIn, nullptr);
    signIn->click();
    w.settle();
    auto *page = w.window.findChild<quorvel::SignInScreen *>(QStringLiteral("admin-sign-in-page"));
    ASSERT_NE(page, nullptr);
    page->usernameField()->setText(QStringLiteral("alice"));
    page->passwordField()->setText(password);
    page->submit();
    // Signing in runs asynchronously, so the window is settled on each try until the home exists.
    // The message after the assertion is evaluated only on failure, so the page isn't touched once
    // the home has replaced it.
    ASSERT_TRUE(quorvel::testing::until([&] {
        w.settle();
        return root->home() != nullptr;
    })) << page->problem().toStdString();

    AdminHome *home = root->home();
    EXPECT_NE(home->findChild<QWidget *>(QStringLiteral("admin-account-card")), nullptr);
    EXPECT_EQ(home->findChild<AdminText *>(QStringLiteral("admin-account-name"))->text(), "@alice");
    // The pane carries its place's key as its object name; for the overview the id part is empty.
    EXPECT_EQ(home->pane()->objectName(), "admin-overview-");
    for (const char *key : {"admin-place-overview", "admin-place-people", "admin-place-addSdk"})
        EXPECT_NE(home->sidebar()->findChild<QWidget *>(QString::fromLatin1(key)), nullptr) << key;
}

// The phone way, pressed as a user does: once the code is asked for, the
// button signs in with it, and a code the directory does not take is said to
// be wrong, not missing.
TEST_F(AdminSignIn, ThePhoneWaysButtonSignsInWithTheCodeAndAWrongCodeIsSaidSo) {
    quorvel::testing::Device &made = device(QStringLiteral("made"));
    bootUp(made);
    ASSERT_TRUE(waitFor(made.account->create(quorvel::AccountDraft{kWords, kAddress}, QStringLiteral("correct horse"))));
    made.shutdown();
    bootUp(made);
    waitFor(made.me->claimUsername(QStringLiteral("alice")));
    ASSERT_TRUE(waitFor(made.account->refresh(true)));
    made.shutdown();
    // A phone's account: the phone way gives no password, so the directory
    // here takes the empty one; it wants the texted code, and the one typed
    // is not it.
    ASSERT_TRUE(directory.accounts.contains(kAddress.toLower()));
    // A reference, so the verifier written below lands in the directory's own record. The check
    // above matters because operator[] would otherwise add an empty account.
    quorvel::testing::FakeDirectory::Account &kept = directory.accounts[kAddress.toLower()];
    stelvane::Json kdf = *stelvane::parseJson(kept.pw.toUtf8());
    // The key for the empty password is derived from the account's own stored settings, less this
    // one field, and its verifier replaces the one made from "correct horse".
    kdf.erase("c");
    const std::optional<quorvel::PasswordKey> empty = waitFor(quorvel::PasswordKey::forKdf(kdf, QString()));
    ASSERT_TRUE(empty);
    kept.pwv = empty->verifier();
    // Changes the directory's answers by kind. acct-find reports a phone, and acct-get does so too
    // but withholds the blob, whatever code is sent.
    directory.tweak = [](const QString &kind, stelvane::Json &answer) {
        if (kind == u"acct-find")
            answer["phone"] = true;
        if (kind == u"acct-get") {
            answer.erase("blob");
            answer["phone"] = true;
        }
    };

    quorvel::testing::Device &here = device(QStringLiteral("here"));
    bootUp(here);
    registerConsolePanes();
    quorvel::Circles circles;
    testing::ConsoleWindow w(QStringLiteral("light"), 1, {1280, 720});
    auto *root = w.add(new AdminRoot(AdminHomeServices{adminSourcesOf(circles)}, here.me.get(), here.account.get()));
    w.show();
    auto *phone = root->findChild<quorvel::PairButton *>(QStringLiteral("admin-sign-in-phone"));
    ASSERT_NE(phone, nullptr);
    // A mouse press and release on the widget itself, where the first test calls click() directly.
    QTest::mouseClick(phone, Qt::LeftButton, {}, phone->rect().center());
    w.settle();
    auto *page = w.window.findChild<quorvel::SignInScreen *>(QStringLiteral("admin-sign-in-phone-page"));
    ASSERT_NE(page, nullptr);
    auto *go = page->findChild<quorvel::PairButton *>(QStringLiteral("sign-in-go"));
    auto *number = page->findChild<QLineEdit *>(QStringLiteral("sign-in-number"));
    auto *code = page->findChild<QLineEdit *>(QStringLiteral("sign-in-code"));
    ASSERT_TRUE(go && number && code);
    EXPECT_EQ(go->shownLabel().toStdString(), "Text me a code");
    QTest::keyClicks(page->usernameField(), QStringLiteral("alice"));
    QTest::keyClicks(number, QStringLiteral("+1 555 0100"));
    // Return in the number field asks for the code, so the button is first pressed when it already
    // reads "Sign in".
    QTest::keyClick(number, Qt::Key_Return);
    // The code field was found before any code was asked for, so its existence proves nothing;
    // being visible to the page is what marks the second step.
    ASSERT_TRUE(quorvel::testing::until([&] {
        w.settle();
        return !page->busy() && code->isVisibleTo(page);
    })) << page->problem().toStdString();
    EXPECT_EQ(go->shownLabel().toStdString(), "Sign in");
    EXPECT_EQ(go->accessibleName().toStdString(), "Sign in");

    QTest::keyClicks(code, QStringLiteral("000000"));
    QTest::mouseClick(go, Qt::LeftButton, {}, go->rect().center());
    // Waits for a problem as well as for idle, since idle alone could be the moment before the
    // attempt starts.
    ASSERT_TRUE(quorvel::testing::until([&] {
        w.settle();
        return !page->busy() && !page->problem().isEmpty();
    }));
    EXPECT_EQ(page->problem().toStdString(), "That code isn't right.");
    stelvane::testing::saveShot(w.window.grab().toImage(), QStringLiteral("sign-in-phone-wrong-code"), &w.window);
    EXPECT_EQ(root->home(), nullptr);
    EXPECT_EQ(go->shownLabel().toStdString(), "Sign in");
    // Mending the code takes the old refusal away.
    auto *line = page->findChild<QWidget *>(QStringLiteral("sign-in-problem"));
    ASSERT_NE(line, nullptr);
    // One edit is enough: with "00000" left in the field, the problem text is emptied and its line
    // hidden without another attempt.
    QTest::keyClick(code, Qt::Key_Backspace);
    EXPECT_TRUE(page->problem().isEmpty());
    EXPECT_FALSE(line->isVisible());
}

// A console whose account the directory no longer lists for this device goes
// back to the welcome at its start, and the welcome says why.
TEST_F(AdminSignIn, SignedOutByTheDirectoryTheWelcomeSaysWhy) {
    // The same device is booted three times: to create the account, to claim the username, and to
    // learn from the directory that it is no longer listed.
    quorvel::testing::Device &here = device(QStringLiteral("here"));
    bootUp(here);
    ASSERT_TRUE(waitFor(here.account->create(quorvel::AccountDraft{kWords, kAddress}, QStringLiteral("correct horse"))));
    here.shutdown();
    bootUp(here);
    waitFor(here.me->claimUsername(QStringLiteral("alice")));
    ASSERT_TRUE(here.me->username().has_value());
    here.shutdown();

    // Another device took this one off the account meanwhile.
    directory.tweak = [](const QString &kind, stelvane::Json &answer) {
        // Replaces the whole answer: the account still exists, but this device is not known to it.
        // It is set after the shutdown, so the earlier boots got the directory's real answers.
        if (kind == u"acct-hello")
            answer = stelvane::Json{{"dir", "acct-hello"}, {"known", false}, {"account", true}};
    };
    bootUp(here, false);
    registerConsolePanes();
    quorvel::Circles circles;
    testing::ConsoleWindow w(QStringLiteral("light"), 1, {1280, 720});
    auto *root = w.add(new AdminRoot(AdminHomeServices{adminSourcesOf(circles)}, here.me.get(), here.account.get()));
    w.show();
    // Looks the note up afresh on each call, because the welcome gives way to the home and is
    // later built again; a kept pointer would not survive that.
    const auto noteIn = [&]() -> AdminText * {
        return root->welcome() ? root->welcome()->findChild<AdminText *>(QStringLiteral("admin-signed-out-why")) : nullptr;
    };
    EXPECT_EQ(noteIn(), nullptr) << "no note before any sign-out";
    bool wasHome = false;
    // The home is gone again by the time the wait below ends, so its presence has to be caught
    // during the account's changes.
    QObject::connect(here.account.get(), &quorvel::Account::changed, root,
                     [&] { wasHome = wasHome || root->home(); });
    // Started by hand only now, with the root and the listener in place, so the short signed-in
    // spell is not missed.
    here.account->start(here.accountStore.get());
    ASSERT_TRUE(quorvel::testing::until([&] {
        w.settle();
        return root->welcome() && here.account->signedOutElsewhere();
    }));
    EXPECT_TRUE(wasHome) << "signed in at the start";
    ASSERT_NE(noteIn(), nullptr);
    EXPECT_EQ(noteIn()->text(), "This device was signed out of, or removed from, the account by another device.");
    EXPECT_TRUE(noteIn()->isVisibleTo(root));
}

} // namespace
} // namespace stelvane::admin
