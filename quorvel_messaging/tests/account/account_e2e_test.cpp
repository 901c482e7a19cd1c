// The account's life against the fake directory on a loopback relay.

#include "account_fixture.h"
#include "quorvel_messaging/net/name_watch.h"
#include "quorvel_messaging/tests/account/test_words.h"

#include "quorvel_messaging/account/recovery.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/me/handles.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/relay_host/relay_handover.h"
#include "quorvel_messaging/relay_host/make_relay_host.h"
#include "quorvel_messaging/relay_host/relay_host.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/file_faults.h"
#include "stelvane_base/testing/file_tools.h"
#include "stelvane_base/testing/memory_scan.h"
#include "quorvel_messaging/account/account_start.h"
#include "stelvane_crypto/secret_bytes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>

using namespace quorvel;
using namespace quorvel::testing;
using stelvane::Json;
using stelvane::testing::waitFor;

namespace {

using quorvel::testing::kWords;
using quorvel::testing::kAddress;
// Tests that check for wiping hand over a string of their own instead of this one, because a
// QStringLiteral's characters are static data that every copy shares.
const QString kPassword = QStringLiteral("correct horse battery");

// Builds the path where a secret lies on disk: the name's UTF-8 bytes in hex, so "account_words"
// is looked for as secret-6163636f756e745f776f726473.key in the device's folder.
QString secretFile(const Device &d, const QString &name) {
    return d.dir + QStringLiteral("/secret-") + QString::fromLatin1(name.toUtf8().toHex()) + QStringLiteral(".key");
}

// Reads through the phone link rather than from the file, so tests see the opened value; an empty
// optional means the secret is not kept.
std::optional<QString> secret(Device &d, const QString &name) { return waitFor(d.phone.secretRead(name)); }

// Hidden files are listed too, so a leftover dot file shows up. Sorted because QDirIterator
// promises no order and the tests compare the whole list.
QStringList filesUnder(const QString &dir) {
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

// Joins the contents of the files, not their names, into one blob for searching. A file that does
// not open adds nothing to it.
QByteArray everythingUnder(const QString &dir) {
    QByteArray all;
    for (const QString &f : filesUnder(dir)) {
        QFile file(dir + u'/' + f);
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class AccountLife : public DirectoryRelay {};

// One account taken through its whole life. The stages build on each other: what device a leaves
// at the directory is what the words sign-in and then device b restore from, so their order can't
// be changed.
TEST_F(AccountLife, CreateSignOutResumeFromWordsAndPasswordThenWipe) {
    Device &a = device(QStringLiteral("a"));
    bootUp(a);
    const QString oldIdentity = a.identityId();

    // Created on a fresh device: the identity comes from the words.
    const bool fresh = waitFor(a.account->create(AccountDraft{kWords, kAddress}, kPassword));
    EXPECT_TRUE(fresh);
    EXPECT_EQ(a.account->address(), kAddress);
    EXPECT_EQ(a.account->mode(), QStringLiteral("seed"));
    // The directory files accounts under the lower-case address, while the device shows the
    // mixed-case one; lookups here have to lower it first.
    ASSERT_TRUE(directory.accounts.contains(kAddress.toLower()));
    EXPECT_EQ(directory.accounts[kAddress.toLower()].devices.size(), 1u);
    EXPECT_EQ(secret(a, QStringLiteral("account_words")), kWords.join(u' '));
    EXPECT_TRUE(secret(a, QStringLiteral("account_pwkey")).has_value());
    EXPECT_NE(a.identityId(), oldIdentity);
    // Words and keys are sealed on disk: nothing of them is readable there.
    EXPECT_FALSE(everythingUnder(a.dir).contains("abandon"));
    EXPECT_FALSE(everythingUnder(a.dir).contains(secret(a, QStringLiteral("account_pwkey"))->toUtf8()));

    // After the restart the account is checked and the backup resealed.
    a.shutdown();
    bootUp(a);
    // Waits for the put that follows the restart. The count adds up over the whole test, so a
    // threshold of 1 could be met by the creation alone.
    ASSERT_TRUE(until([&] { return directory.count(QStringLiteral("acct-put")) >= 2; }));
    // The name is brought to one form before it is claimed: "@Alice" loses its at sign and its
    // capital and becomes "alice".
    waitFor(a.me->claimUsername(QStringLiteral("@Alice")));
    EXPECT_EQ(a.me->username(), QStringLiteral("alice"));
    EXPECT_TRUE(waitFor(a.account->refresh(true))); // the username travels in the backup

    // Signing out forgets the account, the routes it used, and gives the
    // device a new identity.
    const QString accountIdentity = a.identityId();
    // One used route is planted so that there is something to forget; with an empty list the check
    // after signing out would prove nothing.
    InsertionMap<RouteUse> used;
    used.set(QString(32, u'e'), RouteUse{QStringLiteral("hub"), 1, std::nullopt, std::nullopt});
    Switchboard *board = a.net->switchboard();
    board->seedUsed(used);
    bool routesForgotten = false;
    // Connected after seedUsed, so the seeding itself can't set the flag. It is assigned on each
    // signal, so it tells how the list stood at the last change.
    QObject::connect(board, &Switchboard::usedChanged, board, [&] { routesForgotten = board->used().empty(); });
    // The username watch holds what it learned of the account's friends.
    NameWatchSetup watchSetup;
    // Gives the watch the device's own state to write to, which is where the name_watch value
    // checked below comes from.
    watchSetup.keep = [&a](const QString &key, const QString &text) { a.state->keep(key, text); };
    NameWatch watch(std::move(watchSetup));
    // The account gets a plain pointer to a local. The watch lives to the end of the test, past
    // the sign-out and the shutdown that follow.
    a.account->names = &watch;
    watch.start();
    watch.confirmed(QString(32, u'f'));
    // Makes sure the confirmed friend was really written down; otherwise finding the value empty
    // after signing out would mean nothing.
    ASSERT_FALSE(a.state->choice(QStringLiteral("name_watch"), QString()).isEmpty());
    // With false the device leaves the account but is not emptied; signOut(true) at the end of
    // this test is the one that clears the folder.
    EXPECT_TRUE(waitFor(a.account->signOut(false)));
    EXPECT_TRUE(routesForgotten);
    EXPECT_TRUE(watch.wiped());
    EXPECT_FALSE(watch.started());
    // The fallback is "x" on purpose: getting an empty string back shows the key is held as empty,
    // not merely answered by the fallback. The me_username check below works the same way.
    EXPECT_EQ(a.state->choice(QStringLiteral("name_watch"), QStringLiteral("x")), QString());
    EXPECT_EQ(a.restarts, 1);
    EXPECT_FALSE(a.account->signedIn());
    EXPECT_FALSE(secret(a, QStringLiteral("account_words")).has_value());
    EXPECT_FALSE(secret(a, QStringLiteral("account_pwkey")).has_value());
    EXPECT_NE(a.identityId(), accountIdentity);
    EXPECT_EQ(a.state->choice(QStringLiteral("me_username"), QStringLiteral("x")), QString());
    // Only the device list is emptied. The account and its backup stay at the directory, which is
    // what lets the words open them again below.
    EXPECT_TRUE(directory.accounts[kAddress.toLower()].devices.empty());

    // Back with the words: the kept backup opens, the identity returns.
    a.shutdown();
    bootUp(a);
    // Signing in takes two steps: this one fetches and opens the backup into an AccountRestore,
    // and finish() puts it in place on the device. Words alone give no password key, so that
    // member stays empty.
    AccountRestore byWords = waitFor(a.account->signInWithWords(kWords));
    EXPECT_TRUE(byWords.kept);
    EXPECT_FALSE(byWords.passwordKey.has_value());
    EXPECT_TRUE(waitFor(a.account->finish(byWords)));
    EXPECT_EQ(a.account->address(), kAddress);
    EXPECT_EQ(a.identityId(), accountIdentity);
    EXPECT_EQ(secret(a, QStringLiteral("account_words")), kWords.join(u' '));
    // A words sign-in keeps no password key until the words are shown once.
    EXPECT_FALSE(secret(a, QStringLiteral("account_pwkey")).has_value());
    // The name comes back from the backup, which is why refresh(true) had to run after the claim
    // and before the sign-out.
    EXPECT_EQ(a.state->choice(QStringLiteral("me_username"), QString()), QStringLiteral("alice"));

    // A second device signs in with the username and the password.
    a.shutdown();
    Device &b = device(QStringLiteral("b"));
    bootUp(b);
    // Spaces, at sign and capitals are all forgiven: " @ALICE " finds the account claimed as
    // "alice".
    AccountRestore byPassword = waitFor(b.account->signInWithPassword(QStringLiteral(" @ALICE "), kPassword));
    EXPECT_EQ(byPassword.address, kAddress); // checksummed from the directory's lower case
    ASSERT_TRUE(byPassword.passwordKey.has_value());
    EXPECT_TRUE(waitFor(b.account->finish(byPassword)));
    EXPECT_EQ(b.account->address(), kAddress);
    EXPECT_EQ(b.identityId(), accountIdentity);
    // Two devices: a, listed again by its words sign-in, and now b.
    EXPECT_EQ(directory.accounts[kAddress.toLower()].devices.size(), 2u);
    const auto wrong = [&] { waitFor(b.account->signInWithPassword(QStringLiteral("alice"), QStringLiteral("nope"))); };
    EXPECT_THROW(wrong(), AccountError);

    // Signed out with everything: nothing of the account is left on disk.
    b.shutdown();
    // Taken while b is down, so the wait after the restart can only be ended by a hello from the
    // new start.
    const int hellos = directory.count(QStringLiteral("acct-hello"));
    bootUp(b);
    ASSERT_TRUE(until([&] { return directory.count(QStringLiteral("acct-hello")) > hellos; }));
    // Signing out waits until the start's own exchange with the directory is through and the
    // account is known to be on this relay.
    ASSERT_TRUE(until([&] { return directory.count(QStringLiteral("acct-seed")) > 0 && !b.account->notOnRelay(); }));
    EXPECT_TRUE(waitFor(b.account->signOut(true)));
    const QStringList left = filesUnder(b.dir);
    // Everything else is gone, the identity and the sealed secrets included. The one file left
    // holds the note that says why the console is signed out.
    EXPECT_EQ(left, QStringList{QStringLiteral("standalone.json")}) << left.join(u' ').toStdString();
    const QByteArray state = everythingUnder(b.dir);
    EXPECT_TRUE(state.contains("acct_note"));
    EXPECT_TRUE(state.contains("signed-out"));
    // The search is by bytes and minds the case, so the checksummed and the lower-case spelling
    // are each looked for.
    EXPECT_FALSE(state.contains(kAddress.toLatin1()));
    EXPECT_FALSE(state.contains(kAddress.toLower().toLatin1()));
    // Down from two: b took itself off the list and a is still on it.
    EXPECT_EQ(directory.accounts[kAddress.toLower()].devices.size(), 1u);
}

// A password handed to the account is wiped where it lies once used, on
// every way through: made, changed, refused, signed in with and kept.
TEST_F(AccountLife, HandedPasswordsAreWipedWhereTheyLieOnceUsed) {
    // Texts of their own allocation, as typing makes them.
    const auto handed = [](const char *text) { return QString::fromUtf8(text); };
    // Relies on QString's implicit sharing. A copy taken beforehand points at the same characters,
    // so it reads as zeros only if the wipe wrote over that very buffer and not over a detached
    // one. An empty string is turned down because it would equal a run of no zeros.
    const auto zeroed = [](const QString &s) { return !s.isEmpty() && s == QString(s.size(), QChar(0)); };
    Device &a = device(QStringLiteral("a"));
    bootUp(a);
    QString made = handed("correct horse battery");
    // Taken before the move: made gives its buffer away on the next line, and this copy keeps it
    // alive to be looked at afterwards.
    const QString madeSeen = made;
    ASSERT_TRUE(waitFor(a.account->create(AccountDraft{kWords, kAddress}, std::move(made))));
    EXPECT_TRUE(zeroed(madeSeen));
    a.shutdown();
    bootUp(a);
    ASSERT_TRUE(until([&] { return directory.count(QStringLiteral("acct-put")) >= 2; }));
    waitFor(a.me->claimUsername(QStringLiteral("alice")));
    ASSERT_TRUE(waitFor(a.account->refresh(true)));

    // Being const does not spare them: the account's handle shares these characters, and the wipe
    // goes to the characters themselves.
    const QString oldOne = handed("correct horse battery"), newOne = handed("staple battery horse");
    waitFor(a.account->changePassword(oldOne, newOne));
    EXPECT_TRUE(zeroed(oldOne));
    EXPECT_TRUE(zeroed(newOne));
    const QString wrong = handed("not the password at all");
    // A refused password must be wiped as well, so the wipe can't depend on the check going well.
    EXPECT_THROW(waitFor(a.account->revealWords(wrong)), AccountError);
    EXPECT_TRUE(zeroed(wrong));
    const QString right = handed("staple battery horse");
    EXPECT_EQ(waitFor(a.account->revealWords(right)), kWords);
    EXPECT_TRUE(zeroed(right));
    a.shutdown();

    Device &b = device(QStringLiteral("b"));
    bootUp(b);
    // Two allocations of the same text. Were one a copy of the other, wiping typed would zero kept
    // too, and finish() would be handed zeros.
    const QString typed = handed("staple battery horse"), kept = handed("staple battery horse");
    AccountRestore restore = waitFor(b.account->signInWithPassword(QStringLiteral("alice"), typed));
    EXPECT_TRUE(zeroed(typed));
    // The password is handed over a second time here, to be kept with the restored account; this
    // way through has its own wipe to check.
    EXPECT_TRUE(waitFor(b.account->finish(restore, kept)));
    EXPECT_TRUE(zeroed(kept));
    EXPECT_EQ(b.account->address(), kAddress);
}

// Words typed to sign in are wiped where they lie once read, and no copy
// of them as one phrase is left in memory after the sign-in (the scan
// finds one planted).
TEST_F(AccountLife, TypedWordsAreWipedAndNoCopyOutlivesTheSignIn) {
    // Joining the words makes a copy of the phrase itself, so it is wiped before returning; left
    // in freed memory it would be found by the next scan. The result is taken first, as the scan
    // needs the phrase whole.
    const auto phraseCopies = [] {
        QString phrase = kWords.join(u' ');
        const qsizetype n = stelvane::testing::copiesInMemory(phrase).size();
        stelvane::crypto::wipe(phrase);
        return n;
    };
    Device &a = device(QStringLiteral("a"));
    bootUp(a);
    ASSERT_TRUE(waitFor(a.account->create(AccountDraft{kWords, kAddress}, stelvane::crypto::ownCopy(kPassword))));
    a.shutdown();
    bootUp(a);
    ASSERT_TRUE(until([&] { return directory.count(QStringLiteral("acct-put")) >= 2; }));
    // The starting point for the counts below: with nothing left over from device a, a later 1 can
    // only be the phrase typed on b.
    EXPECT_EQ(phraseCopies(), 0) << "after making the account";
    a.shutdown();

    Device &b = device(QStringLiteral("b"));
    bootUp(b);
    // As a field holds them: the phrase with the spaces typed around it.
    // Made in place, in room enough, so no outgrown copy is left behind.
    QString typed;
    typed.reserve(256);
    typed += QStringLiteral("  ");
    // Added word by word because join() would build the phrase in a temporary, and that one's
    // freed memory could be counted as a copy.
    for (qsizetype i = 0; i < kWords.size(); ++i) {
        if (i > 0)
            typed += u' ';
        typed += kWords[i];
    }
    typed += QStringLiteral(" \n");
    // Shares the typed buffer, so it adds no second copy to the count and keeps the memory
    // readable once typed has been moved away.
    const QString seen = typed;
    // Shows that the scan does find a phrase when there is one, so the 0 at the end carries
    // weight.
    EXPECT_EQ(phraseCopies(), 1);
    waitFor(signInWithWords(b.account.get(), std::move(typed)));
    EXPECT_EQ(b.account->address(), kAddress);
    EXPECT_TRUE(seen == QString(seen.size(), QChar(0))) << "the typed words are wiped where they lay";
    EXPECT_EQ(phraseCopies(), 0) << "after signing in by the words";
}

TEST_F(AccountLife, ResumesFromKeptWordsOnceADay) {
    Device &a = device(QStringLiteral("a"));
    bootUp(a);
    ASSERT_TRUE(waitFor(a.account->create(AccountDraft{kWords, kAddress}, kPassword)));
    a.shutdown();
    // The record is lost but the words are kept: the next start resumes.
    bootUp(a, false);
    // Emptied after the boot and before start(), so that start() meets a console with kept words
    // but no account on record.
    a.state->set(QStringLiteral("acct_address"), QString());
    a.account->start(a.accountStore.get());
    ASSERT_TRUE(until([&] { return a.account->signedIn(); }));
    EXPECT_EQ(a.account->address(), kAddress);
    // Resuming brings the sealed backup back into the state, not just the address.
    EXPECT_FALSE(a.state->choice(QStringLiteral("acct_sealed"), QString()).isEmpty());

    // A second try on the same day asks nothing.
    a.state->set(QStringLiteral("acct_address"), QString());
    // start() above has used up the day's try. The count is compared as well as the result,
    // because a false answer alone could also come from a try that went out and failed.
    const int hellos = directory.count(QStringLiteral("acct-hello"));
    EXPECT_FALSE(waitFor(a.account->resume()));
    EXPECT_EQ(directory.count(QStringLiteral("acct-hello")), hellos);
}

TEST_F(AccountLife, AFailedSecretReadLeavesTheSecretAlone) {
    Device &a = device(QStringLiteral("a"));
    bootUp(a);
    ASSERT_TRUE(waitFor(a.account->create(AccountDraft{kWords, kAddress}, kPassword)));
    const QString words = secretFile(a, QStringLiteral("account_words"));
    ASSERT_TRUE(QFile::exists(words));
    // The sealed bytes as they were, to be compared at the end: a secret sealed anew could open to
    // the same words and still have been rewritten.
    const QByteArray sealed = stelvane::testing::readFile(words);

    // The secret's file can't be read: nothing counts it as absent.
    ASSERT_TRUE(QFile::rename(words, words + QStringLiteral(".away")));
    // A folder in the file's place makes the path exist but fail to open as a file, which is
    // different from a secret that is simply not there.
    ASSERT_TRUE(QDir().mkdir(words));
    a.state->set(QStringLiteral("acct_address"), QString());
    EXPECT_FALSE(waitFor(a.account->resume()));
    // The address is put back because the next two calls are for a signed-in account. Where
    // resume() just answers false, these two have to throw and not go on without the words.
    a.state->set(QStringLiteral("acct_address"), kAddress);
    EXPECT_ANY_THROW(waitFor(a.account->listHereAgain()));
    EXPECT_ANY_THROW(waitFor(a.account->refresh(true)));
    ASSERT_TRUE(QDir(words).removeRecursively());
    ASSERT_TRUE(QFile::rename(words + QStringLiteral(".away"), words));
    // Byte for byte the same, so none of the three calls wrote over or renewed the secret.
    EXPECT_EQ(stelvane::testing::readFile(words), sealed);
    EXPECT_EQ(secret(a, QStringLiteral("account_words")), kWords.join(u' '));
}

TEST_F(AccountLife, SecretsSurviveARestartAndACutWrite) {
    Device &a = device(QStringLiteral("a"));
    bootUp(a);
    ASSERT_TRUE(waitFor(a.account->create(AccountDraft{kWords, kAddress}, kPassword)));
    const auto key = secret(a, QStringLiteral("account_pwkey"));
    ASSERT_TRUE(key.has_value());

    // The new password's key is cut short on its way to disk.
    {
        // The faults last only for this block, so the restart below works with an undisturbed
        // disk.
        stelvane::FileFaultScope faults;
        // Secret files carry their name in hex, so the filter has to be the hex of the name to hit
        // this one file and no other.
        stelvane::FileFaults::onlyPaths(QString::fromLatin1(QByteArray("account_pwkey").toHex()));
        // The failing step is the first rename. The old file is replaced only by a rename that
        // works, so it has to come through whole.
        stelvane::FileFaults::failNth(stelvane::FileOp::Rename, 1, true);
        EXPECT_THROW(waitFor(a.account->changePassword(kPassword, QStringLiteral("a new password"))),
                     stelvane::UserError);
    }
    a.shutdown();
    bootUp(a);
    EXPECT_EQ(secret(a, QStringLiteral("account_words")), kWords.join(u' '));
    // The same key as before the attempt: a password change that fails on disk leaves the old
    // password in force.
    EXPECT_EQ(secret(a, QStringLiteral("account_pwkey")), key);
}

// Takes one device through three answers to the same hello, each graver than the last: unknown
// here, removal claimed, removal proven. Each tweak replaces the one before.
TEST_F(AccountLife, ACheckActsOnWhatTheDirectorySays) {
    Device &a = device(QStringLiteral("a"));
    bootUp(a);
    ASSERT_TRUE(waitFor(a.account->create(AccountDraft{kWords, kAddress}, kPassword)));
    // Read while signed in: the signed removal further down must name this device after the
    // account has been forgotten.
    const QString dev = a.account->device();

    // Not known and no "account": only marked as not on this relay.
    directory.tweak = [](const QString &kind, Json &answer) {
        if (kind == u"acct-hello")
            answer = Json{{"dir", "acct-hello"}, {"known", false}};
    };
    waitFor(a.account->check());
    EXPECT_TRUE(a.account->notOnRelay());
    EXPECT_TRUE(a.account->signedIn());

    // A removal the relay merely claims is not proven: forgotten, not wiped.
    directory.tweak = [](const QString &kind, Json &answer) {
        if (kind == u"acct-hello")
            answer = Json{{"dir", "acct-hello"}, {"known", false}, {"account", true},
                          {"removed", Json{{"body", "{}"}, {"sig", "00"}}}};
    };
    waitFor(a.account->check());
    EXPECT_TRUE(a.account->signedOutElsewhere());
    EXPECT_FALSE(a.account->signedIn());
    // The identity file tells forgetting from wiping: it is still here now, and gone after the
    // proven removal.
    EXPECT_TRUE(QFile::exists(a.dir + QStringLiteral("/identity.key")));

    // A removal signed by the account wipes this console.
    a.state->set(QStringLiteral("acct_address"), kAddress);
    const AccountKeyset keys = Account::keysOf(kWords);
    // Built with keys made from the words, as the account's own devices would sign it, so the
    // signature holds. It names this device and when it joined.
    const Json removal = Account::signedRequest(QStringLiteral("acct-devices"), QStringLiteral("devices"), keys,
                                                QString(), a.account->joinedAt(), Json{{"remove", stelvane::toStd(dev)}});
    // Captures the removal by value because the tweak is kept in the fixture's directory, which
    // outlives this test's locals.
    directory.tweak = [removal](const QString &kind, Json &answer) {
        if (kind == u"acct-hello")
            answer = Json{{"dir", "acct-hello"}, {"known", false}, {"account", true},
                          {"removed", Json{{"body", removal["body"]}, {"sig", removal["sig"]}}}};
    };
    waitFor(a.account->check());
    EXPECT_EQ(filesUnder(a.dir), QStringList{QStringLiteral("standalone.json")});
    EXPECT_TRUE(everythingUnder(a.dir).contains("removed"));
}

TEST_F(AccountLife, StartingOverMovesToNewWordsAndIdentity) {
    Device &a = device(QStringLiteral("a"));
    bootUp(a);
    ASSERT_TRUE(waitFor(a.account->create(AccountDraft{kWords, kAddress}, kPassword)));
    const QString oldIdentity = a.identityId();
    Recovery recovery(*a.account);
    // Turns a refusal into its text so it can be compared; an empty string means begin() went
    // through.
    auto sentence = [&](AccountDraft draft, const QString &password) {
        try {
            waitFor(recovery.begin(draft, password));
        } catch (const AccountError &e) {
            return e.sentence();
        }
        return QString();
    };
    // Nine characters, one too few. The next try has ten and passes the length rule, so it is the
    // unchanged words that get it refused.
    EXPECT_EQ(sentence(Account::draft(), QStringLiteral("123456789")), QStringLiteral("A password is at least 10 characters."));
    EXPECT_EQ(sentence(AccountDraft{kWords, kAddress}, QStringLiteral("1234567890")),
              QStringLiteral("Those are your words now: new ones are needed."));
    // Refused tries leave no record, so the real start below begins from nothing.
    EXPECT_FALSE(recovery.record().has_value());

    const AccountDraft fresh = Account::draft();
    EXPECT_TRUE(waitFor(recovery.begin(fresh, QStringLiteral("1234567890"))));
    EXPECT_EQ(a.account->address(), fresh.address);
    EXPECT_EQ(a.account->mode(), QStringLiteral("seed"));
    EXPECT_EQ(a.state->choice(QStringLiteral("acct_pw_auto"), QStringLiteral("x")), QString());
    EXPECT_EQ(secret(a, QStringLiteral("account_words")), fresh.words.join(u' '));
    // A missing secret becomes empty text, which does not parse, so the test stops at the next
    // line instead of reading from nothing.
    const auto kept = stelvane::parseJson(secret(a, QStringLiteral("recovery")).value_or(QString()).toUtf8());
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ((*kept)["step"], "switched");
    // Kept as the library writes the record, its members in the order made.
    EXPECT_EQ(secret(a, QStringLiteral("recovery")).value_or(QString()).toUtf8(), stelvane::dumpJson(*recovery.record()));
    QStringList members;
    for (auto it = kept->begin(); it != kept->end(); ++it)
        members << QString::fromStdString(it.key());
    // Pins the record's exact members and their order; adding, dropping or moving one in the
    // record means changing this list too.
    EXPECT_EQ(members.join(u',').toStdString(), "v,step,at,ow,oa,oi,od,nw,na,ni,pk,mv,friends,circles,drive");
    EXPECT_EQ((*kept)["oa"], stelvane::toStd(kAddress));
    // The statement must hold against the identity the device had before. It names the new one,
    // which ties the two together.
    const auto move = MoveStatement::check((*kept)["mv"], std::nullopt, oldIdentity);
    ASSERT_TRUE(move.has_value());
    EXPECT_EQ(move->newId, a.identityId());
    EXPECT_TRUE(directory.accounts.contains(fresh.address.toLower()));
    EXPECT_TRUE(recovery.underway());
    EXPECT_EQ(recovery.whyNot(), QStringLiteral("You're starting over already."));
    // Dismissing while the move is still underway must not throw the record away.
    waitFor(recovery.dismiss());
    EXPECT_TRUE(recovery.record().has_value());
    EXPECT_FALSE(recovery.progress()->contested());
}

// Starting over leaves no copy of either phrase behind: the record's own
// strings are the only ones while it lasts, and they are wiped with it.
TEST_F(AccountLife, StartingOverLeavesNoCopyOfEitherPhrase) {
    const auto phraseCopies = [](const QStringList &words) {
        QString phrase = words.join(u' ');
        const qsizetype n = stelvane::testing::copiesInMemory(phrase).size();
        stelvane::crypto::wipe(phrase);
        return n;
    };
    const QStringList newWords =
        QStringLiteral("legal winner thank year wave sausage worth useful legal winner thank yellow").split(u' ');
    Device &a = device(QStringLiteral("a"));
    bootUp(a);
    ASSERT_TRUE(waitFor(a.account->create(AccountDraft{kWords, kAddress}, stelvane::crypto::ownCopy(kPassword))));
    // On the heap so that the test can end its life at a chosen point and scan the memory
    // afterwards.
    auto recovery = std::make_unique<Recovery>(*a.account);
    // The address is worked out from the words, so the draft's two halves belong together.
    const AccountDraft draft{newWords, Account::keysOf(newWords).address};
    ASSERT_TRUE(waitFor(recovery->begin(draft, QStringLiteral("1234567890"))));
    ASSERT_EQ(a.account->address(), draft.address);
    // Also shows that the scan sees these phrases at all, without which the zeros after reset()
    // would prove little.
    EXPECT_EQ(phraseCopies(kWords), 1) << "the record's own, while it lasts";
    EXPECT_EQ(phraseCopies(newWords), 1) << "the record's own, while it lasts";
    recovery.reset();
    EXPECT_EQ(phraseCopies(kWords), 0) << "after the record is let go";
    EXPECT_EQ(phraseCopies(newWords), 0) << "after the record is let go";
}

TEST_F(AccountLife, AsksOfOneKindWaitForEachOther) {
    Device &a = device(QStringLiteral("a"));
    bootUp(a);
    // The directory counts these asks but never answers, so each one waits until the test ends it.
    directory.silent.insert(QStringLiteral("acct-find"));
    // An error about another kind does not end the wait; one about its own does.
    directory.tweak = [](const QString &kind, Json &answer) {
        if (kind == u"acct-text")
            answer = Json{{"dir", "err"}, {"about", "acct-find"}};
    };
    bool firstDone = false, secondDone = false;
    QString firstError, secondError;
    // The lambda is a coroutine that reaches the test's locals through its captures, so it is kept
    // in a named variable that lives until both asks are done, not called as a temporary.
    auto first = [&]() -> QCoro::Task<void> {
        try {
            auto t = a.account->relay.ask(Json{{"dir", "acct-find"}, {"name", "x"}});
            co_await std::move(t);
        } catch (const AccountError &e) {
            firstError = e.sentence();
        }
        firstDone = true;
    };
    auto second = [&]() -> QCoro::Task<void> {
        try {
            auto t = a.account->relay.ask(Json{{"dir", "acct-find"}, {"name", "y"}});
            co_await std::move(t);
        } catch (const AccountError &e) {
            secondError = e.sentence();
        }
        secondDone = true;
    };
    // Both start running at once, up to their first wait; holding the tasks keeps them to be ended
    // one at a time below.
    auto t1 = first();
    auto t2 = second();
    ASSERT_TRUE(until([&] { return directory.count(QStringLiteral("acct-find")) == 1; }));
    // The second is held back while the first waits.
    waitFor(a.account->relay.ask(Json{{"dir", "acct-hello"}, {"a", "0x00"}, {"d", "x"}}));
    // The hello made its whole round trip in the meantime, so a second find sent too early would
    // have had time to be counted.
    EXPECT_EQ(directory.count(QStringLiteral("acct-find")), 1);
    a.hub()->sayHandles(Json{{"dir", "acct-text"}});
    ASSERT_TRUE(until([&] { return firstDone; }));
    // The error gives no reason of its own, so the general sentence is shown.
    EXPECT_EQ(firstError, QStringLiteral("That did not work."));
    ASSERT_TRUE(until([&] { return directory.count(QStringLiteral("acct-find")) == 2; }));
    // The first one's end only lets the second go out; it has an error of its own to wait for.
    EXPECT_FALSE(secondDone);
    a.hub()->sayHandles(Json{{"dir", "acct-text"}});
    ASSERT_TRUE(until([&] { return secondDone; }));
    // With both ended, the line for this kind is free again.
    EXPECT_FALSE(a.account->relay.pending(QStringLiteral("acct-find")));
}

} // namespace

namespace {

// The network's hosted relay in the test's folder, its local-network door on
// loopback; settings and secrets as the app keeps them.
std::function<std::unique_ptr<HostedRelay>(Net &)> loopbackRelayHost(const QString &folder) {
    // The folder is captured by value, as this is called at each boot, long after the function has
    // returned.
    return [folder](Net &net) -> std::unique_ptr<HostedRelay> {
        // Goes null when the network is destroyed, so recall and hubUrl then answer with an empty
        // string and remember does nothing.
        QPointer<Net> n(&net);
        auto seal = []() -> QCoro::Task<std::shared_ptr<SecretSeal>> {
            // The same key each time, so what was sealed before a restart opens after it.
            co_return std::make_shared<KeySeal>(QByteArray(32, '\x21'));
        };
        auto handover = std::make_unique<relay_host::RelayHandover>([folder] { return std::optional<QString>(folder); },
                                                                    std::move(seal));
        relay_host::RelayHostDeps deps;
        deps.recall = [n](const QString &key) { return n && n->state() ? n->state()->choice(key, QString()) : QString(); };
        deps.remember = [n](const QString &key, const QString &value) {
            if (n && n->state())
                n->state()->set(key, value);
        };
        // The settings this test's network starts on are the app's store, on its phone link.
        auto phoneOf = [](Net &on) -> Sms & { return qobject_cast<AppState *>(on.state())->phone(); };
        // Unlike recall and remember, these two go straight through the pointer: they may only be
        // called while the network lives.
        deps.secretRead = [n, phoneOf](QString name) { return phoneOf(*n).secretRead(std::move(name)); };
        deps.secretKeep = [n, phoneOf](QString name, QString value) {
            return phoneOf(*n).secretKeep(std::move(name), std::move(value));
        };
        deps.folder = [folder] { return std::optional<QString>(folder); };
        deps.hubUrl = [n] { return n ? n->hubUrl() : QString(); };
        // Left without effect, as the test does not move the console over to its own relay.
        deps.setHub = [](QString) -> QCoro::Task<void> { co_return; };
        deps.passAgain = [] {};
        deps.lanBind = [] { return QHostAddress(QHostAddress::LocalHost); };
        return std::make_unique<relay_host::RelayHost>(std::move(handover), std::move(deps));
    };
}

// Tells whether anything accepts a connection on the port, waiting two seconds at most. The probe
// hangs up when it goes out of scope.
bool doorOpensOn(quint16 port) {
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(2000);
}

} // namespace

// Signing out closes the hosted relay's door and forgets its pass phrase, so
// the next start under the new identity does not run it again.
TEST_F(AccountLife, SignOutStopsTheHostedRelayAndForgetsItsPassPhrase) {
    Device &a = device(QStringLiteral("a"));
    // Must be set before the boot, since the network is given its relay host while it starts.
    a.hostedRelay = loopbackRelayHost(tmp.path() + QStringLiteral("/relay"));
    bootUp(a);
    // Listening on port 0 has the system pick a free port; it is closed again so that the relay's
    // door can take the number over.
    QTcpServer pick;
    ASSERT_TRUE(pick.listen(QHostAddress::LocalHost, 0));
    const quint16 port = pick.serverPort();
    pick.close();
    a.state->set(QStringLiteral("relay_host_port"), QString::number(port));
    a.state->set(QStringLiteral("relay_host_lan"), QStringLiteral("on"));
    relay_host::RelayHost *host = relay_host::hostedBy(*a.net);
    ASSERT_NE(host, nullptr);
    // The pass phrase is set before hosting is switched on, with the port and the local door
    // already chosen in the settings.
    waitFor(host->setPass(QStringLiteral("river stone lantern")));
    waitFor(host->setOn(true));
    ASSERT_TRUE(until([&] { return host->running() && host->lanDoor(); })) << host->problem().value_or(QString()).toStdString();
    // The door is seen open and the phrase seen kept, so finding both gone after signing out says
    // something.
    ASSERT_TRUE(doorOpensOn(port));
    ASSERT_EQ(secret(a, QStringLiteral("relay_host_pass")), QStringLiteral("river stone lantern"));

    EXPECT_TRUE(waitFor(a.account->signOut(false)));
    EXPECT_FALSE(doorOpensOn(port));
    // Counts a missing secret and one kept as empty text alike: either way no phrase is left.
    EXPECT_EQ(secret(a, QStringLiteral("relay_host_pass")).value_or(QString()), QString());
    EXPECT_EQ(a.state->choice(QStringLiteral("relay_host_on"), QString()), QString());

    // The app starts again: hosting stays off, with no pass phrase.
    a.shutdown();
    bootUp(a);
    ASSERT_NE(relay_host::hostedBy(*a.net), nullptr);
    // Watched for half a second, because a relay that started by itself might not be running yet
    // at the first look.
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return relay_host::hostedBy(*a.net)->running(); }, 500));
    EXPECT_FALSE(doorOpensOn(port));
    EXPECT_FALSE(relay_host::hostedBy(*a.net)->hasPass());
}
