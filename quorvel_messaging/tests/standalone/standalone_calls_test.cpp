/*
 * Checks the answerer that keeps settings, chats, secrets and an identity in a folder: what it
 * answers, what it writes to standalone.json and identity.key, and how it deals with damaged
 * files, failed writes and restarts. Console loads an answerer over a StoreFolder and asks it by
 * method name; a second Console on the same folder plays the next start. State writes are queued
 * behind the answers, so a test that needs a setting or chat on disk drains the queue first, with
 * settle(), a restart or the quit signal. Other tests put an Sms in front and compare its direct
 * path with the one by name, and startStandalone is tested as a whole, groups included.
 */
#include "store_fixture.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/friends/groups.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/standalone/standalone_start.h"

#include "stelvane_crypto/net_crypto.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/platform.h"
#include "stelvane_base/file_faults.h"
#include "stelvane_base/json.h"
#include "stelvane_base/testing/wait.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QRegularExpression>

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
// Turns on the body of the key text test below, which needs the header's macros; without them that
// test skips itself.
#define QUORVEL_IDENTITY_MEMCHECK 1
#endif

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::testing::waitFor;
using testing::StoreFolder;

// Usable as a scalar as well as right in form. It is in lower case, as IdentityKeys::hex() writes
// it, so the two can be compared directly.
const QString kHex64 = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// One answerer over the folder, loaded; a second one plays the next start.
struct Console {
    std::shared_ptr<StandaloneFiles> files;
    std::shared_ptr<StandaloneCalls> calls;

    // Members are built in the order they are declared, so files is ready when calls is made from
    // it.
    explicit Console(const StoreFolder &f) : files(f.files()), calls(StandaloneCalls::on(files)) {
        // Loading runs to its end here, so ask() works on loaded state, and a load that fails
        // throws out of the constructor.
        waitFor(calls->loadAgain());
    }

    // Waits for the answer only. setPref answers while its write is still queued, so call settle()
    // before looking at the state file.
    QVariant ask(const QString &method, const QVariantMap &args = {}) {
        return waitFor(calls->invokeMethod(method, args));
    }
    // Waits until every queued state write has reached the disk.
    void settle() { waitFor(calls->writesFinished()); }
};

// When a key is given twice the last value wins, since insert() replaces.
QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> items) {
    QVariantMap m;
    for (const auto &[k, v] : items)
        m.insert(k, v);
    return m;
}

// Reads what is on disk now, not what the answerer holds in memory, so queued writes have to be
// drained before it is called.
Json stateOf(const StoreFolder &f) { return stelvane::parseJson(f.read(QStringLiteral("standalone.json"))).value(); }

TEST(StandaloneCalls, FirstStartIsEmptyWithANewSealedIdentity) {
    StoreFolder f;
    Console c(f);
    EXPECT_TRUE(c.ask(QStringLiteral("prefs")).toMap().isEmpty());
    EXPECT_EQ(c.ask(QStringLiteral("buddiesKept")).toString(), QStringLiteral("[]"));
    EXPECT_EQ(c.ask(QStringLiteral("conversationsPage")).toMap().value(QStringLiteral("items")).toList().size(), 0);

    // Read without settle(): the key file has to be there once loading is done and doesn't wait
    // for the queue of state writes.
    const QByteArray raw = f.read(QStringLiteral("identity.key"));
    EXPECT_TRUE(SecretSeal::looksSealed(raw));
    const QString hex = QString::fromUtf8(f.seal->unseal(raw, QStringLiteral("identity.key")).text);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(hex).hasMatch());
    // The key in the file and the one in memory must be the same, or the next start would come up
    // with another identity.
    EXPECT_EQ(hex, IdentityKeys::hex(c.calls->keys().scalar()));
}

// Two phone links on two answerers in one process: each hears only its own
// store's changes.
TEST(StandaloneCalls, EachLinkHearsItsOwnStoresChanges) {
    StoreFolder f1, f2;
    Console one(f1), two(f2);
    Sms first(one.calls), second(two.calls);
    first.setStandalone(true);
    second.setStandalone(true);
    QSignalSpy firstPrefs(&first, &Sms::prefsChanged), secondPrefs(&second, &Sms::prefsChanged);
    QSignalSpy firstChats(&first, &Sms::changes), secondChats(&second, &Sms::changes);

    // The list was "[]" before as well, so keeping it reports prefsChanged even when the text
    // stays the same.
    waitFor(first.buddiesKeep(QStringLiteral("[]")));
    EXPECT_EQ(firstPrefs.size(), 1);
    EXPECT_EQ(secondPrefs.size(), 0);
    waitFor(second.netTextIn(QStringLiteral("@ann"), QStringLiteral("hi"), 5000, QStringLiteral("m1")));
    EXPECT_TRUE(firstChats.isEmpty());
    ASSERT_FALSE(secondChats.isEmpty());
    // One text may send more than one signal, so the last is read. It must carry the id that
    // threadFor() gives for the same address.
    EXPECT_EQ(secondChats.last()[0].toLongLong(), waitFor(second.threadFor({QStringLiteral("@ann")})));
    // A link moved to another target no longer hears the first.
    first.setCalls(two.calls);
    // This writes to the second store through the moved link, which hears it once more: 1 + 1 = 2.
    waitFor(first.buddiesKeep(QStringLiteral("[]")));
    EXPECT_EQ(firstPrefs.size(), 2);
    // Written to the first store past any link. The count stays at 2 only if setCalls() has let go
    // of the old answerer.
    waitFor(one.calls->invokeMethod(QStringLiteral("buddiesKeep"), QVariantMap{{QStringLiteral("json"), QStringLiteral("[]")}}));
    EXPECT_EQ(firstPrefs.size(), 2);
}

TEST(StandaloneCalls, ASecondStartFindsEverythingAsLeft) {
    StoreFolder f;
    QString id;
    {
        Console c(f);
        // The same key is written twice, so the next start must find the later value, "de".
        c.ask(QStringLiteral("setPref"), map({{"key", "language"}, {"value", "fr"}}));
        c.ask(QStringLiteral("setPref"), map({{"key", "language"}, {"value", "de"}}));
        c.ask(QStringLiteral("setPref"), map({{"key", "enter_sends"}, {"value", "off"}}));
        c.ask(QStringLiteral("secretKeep"), map({{"name", "recovery"}, {"value", "apple banana cherry"}}));
        const qint64 thread = c.ask(QStringLiteral("threadFor"), map({{"addresses", QVariantList{"@ann"}}})).toLongLong();
        c.ask(QStringLiteral("setDraft"), map({{"thread", thread}, {"text", "half a thought"}}));
        id = c.ask(QStringLiteral("netIdentity")).toMap().value(QStringLiteral("id")).toString();
        // The queue has to be empty before the block ends, because the next Console reads the same
        // file.
        c.settle();
    }
    Console again(f);
    const QVariantMap prefs = again.ask(QStringLiteral("prefs")).toMap();
    EXPECT_EQ(prefs.value(QStringLiteral("language")), QStringLiteral("de"));
    EXPECT_EQ(prefs.value(QStringLiteral("enter_sends")), QStringLiteral("off"));
    EXPECT_EQ(again.ask(QStringLiteral("secretRead"), map({{"name", "recovery"}})), QStringLiteral("apple banana cherry"));
    EXPECT_EQ(again.ask(QStringLiteral("netIdentity")).toMap().value(QStringLiteral("id")).toString(), id);
    const QVariantList items =
        again.ask(QStringLiteral("conversationsPage")).toMap().value(QStringLiteral("items")).toList();
    // The thread holds a draft and no messages, and must still be listed after the restart.
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].toMap().value(QStringLiteral("draft")), QStringLiteral("half a thought"));
    // The words given to secretKeep may not appear as plain text in the state file.
    EXPECT_FALSE(f.read(QStringLiteral("standalone.json")).contains("apple"));
}

TEST(StandaloneCalls, SetPrefAnswersBeforeItsWriteAndEveryWriteLands) {
    StoreFolder f;
    Console c(f);
    c.ask(QStringLiteral("setPref"), map({{"key", "a"}, {"value", "1"}}));
    c.ask(QStringLiteral("setPref"), map({{"key", "b"}, {"value", "2"}}));
    EXPECT_EQ(c.calls->queuedWrites(), 2); // not merged
    // The application is about to quit: the queue is drained at once.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    // The direct connection runs the slots inside the call above, so the writes must be finished
    // when it returns, without a turn of the event loop.
    EXPECT_EQ(c.calls->queuedWrites(), 0);
    const Json state = stateOf(f);
    EXPECT_EQ(state["prefs"], Json({{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(state["buddies"], "[]");
    // Compared as a sequence, not as a set: Json keeps the keys as they stand in the file, so
    // their order is checked too.
    std::vector<std::string> keys;
    for (auto it = state.begin(); it != state.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"prefs", "buddies", "next", "threads"}));
}

TEST(StandaloneCalls, UnreadableStateIsSetAsideAndTheStoreStartsEmpty) {
    // Each is wrong as a whole in its own way: no object at the top, no content, broken JSON, a
    // part of the wrong kind, or bytes that aren't UTF-8. In the fifth the prefs could be read and
    // only buddies is wrong, yet the store must still start empty.
    const QByteArray cases[] = {"null", "[]", "", "{broken", R"({"prefs":{"kept":"x"},"buddies":5})",
                                R"({"prefs":[1]})", R"({"threads":{"id":1}})", "\xff\xfe{}"};
    for (const QByteArray &content : cases) {
        SCOPED_TRACE(content.toStdString());
        StoreFolder f;
        f.write(QStringLiteral("standalone.json"), content);
        Console c(f);
        EXPECT_TRUE(c.ask(QStringLiteral("prefs")).toMap().isEmpty());
        const QStringList aside = f.entries(QStringLiteral("standalone.json.bad-*"));
        ASSERT_EQ(aside.size(), 1);
        // The set-aside file must hold the same bytes as before, so that nothing of the user's is
        // lost. This goes for the empty file too.
        EXPECT_EQ(f.read(aside[0]), content);
        // The next save writes a fresh file; the set-aside one stays.
        c.ask(QStringLiteral("setPref"), map({{"key", "k"}, {"value", "v"}}));
        c.settle();
        EXPECT_EQ(f.entries(QStringLiteral("standalone.json.bad-*")).size(), 1);
    }
}

TEST(StandaloneCalls, SettingsOfOtherKindsLoadAsTheirTextForms) {
    StoreFolder f;
    // A prefs part that is no object makes the file unreadable, but single values of another kind
    // don't: 5 becomes "5", and null becomes the text "null" rather than a missing setting.
    f.write(QStringLiteral("standalone.json"), R"({"prefs":{"n":5,"z":null,"t":true,"s":"x"}})");
    Console c(f);
    const QVariantMap prefs = c.ask(QStringLiteral("prefs")).toMap();
    EXPECT_EQ(prefs.value(QStringLiteral("n")), QStringLiteral("5"));
    EXPECT_EQ(prefs.value(QStringLiteral("z")), QStringLiteral("null"));
    EXPECT_EQ(prefs.value(QStringLiteral("t")), QStringLiteral("true"));
    EXPECT_EQ(prefs.value(QStringLiteral("s")), QStringLiteral("x"));
}

TEST(StandaloneCalls, AMalformedChatRowSkipsOnlyThatRow) {
    StoreFolder f;
    // Thread 3 has three rows, one of them with the text "two" as its id, so two messages are
    // left. The entry that is no object is dropped whole, and thread 5 loads although it leaves
    // out most of the fields.
    f.write(QStringLiteral("standalone.json"), R"({"prefs":{"a":"1"},"buddies":"[]","next":9,"threads":[
        {"id":3,"a":"@ann","m":1,"u":false,"ra":0,"ar":false,"p":false,"mu":false,"d":null,
         "rows":[{"i":1,"b":"hi","t":10,"o":true,"s":"sent"},{"i":"two","b":"bad"},{"i":3,"b":"yo","t":20,"o":false,"s":"received"}]},
        "not a thread",
        {"id":5,"a":"@bob","rows":[{"i":4,"b":"x","t":5,"o":true,"s":"sent"}]}]})");
    // Made before the Console, because the message about skipped rows is logged while loading.
    stelvane::LogCapture log;
    Console c(f);
    EXPECT_EQ(c.ask(QStringLiteral("prefs")).toMap().value(QStringLiteral("a")), QStringLiteral("1"));
    EXPECT_EQ(c.ask(QStringLiteral("messages"), map({{"thread", 3}})).toList().size(), 2);
    EXPECT_EQ(c.ask(QStringLiteral("messages"), map({{"thread", 5}})).toList().size(), 1);
    EXPECT_TRUE(log.contains(u"skipped"));
    // What could not be read is kept in a copy before the next write.
    ASSERT_EQ(f.entries(QStringLiteral("standalone.json.bad-*")).size(), 1);
    // The state file itself must stay in place beside the copy.
    EXPECT_TRUE(QFileInfo::exists(f.path(QStringLiteral("standalone.json"))));
}

TEST(StandaloneCalls, IdentityFileForms) {
    struct Case {
        QByteArray content;
        // Whether the stored key is taken. If not, a new one is made and the old file is set
        // aside.
        bool kept;
    };
    // A newline at the end and upper-case digits are accepted; 63 or 65 digits are not.
    const Case cases[] = {
        {kHex64.toLatin1() + "\n", true},
        {kHex64.toUpper().toLatin1(), true},
        {kHex64.left(63).toLatin1(), false},
        {kHex64.toLatin1() + "0", false},
        {QByteArray(64, '0'), false}, // the scalar 0 is no key
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.content.toStdString());
        StoreFolder f;
        // Sealed with the folder's own seal under the file's own name, so the seal opens and the
        // text inside decides the case.
        f.write(QStringLiteral("identity.key"), f.seal->seal(k.content, QStringLiteral("identity.key")));
        Console c(f);
        // For the upper-case key this also shows that hex() gives lower case, whatever form was
        // stored.
        EXPECT_EQ(IdentityKeys::hex(c.calls->keys().scalar()) == kHex64, k.kept);
        // An unusable key is never lost: it is set aside beside the new one.
        EXPECT_EQ(f.entries(QStringLiteral("identity.key.bad-*")).size(), k.kept ? 0 : 1);
    }
}

// Run by tools/net_sign_secret_check.sh under valgrind: the identity's text,
// as identity.key holds it once unsealed, is marked undefined, so memcheck
// reports any branch or memory index on a digit while it becomes the keys.
// Either case, and a key with zero top bytes. Nothing is suppressed.
TEST(IdentitySecrets, KeyTextReadIsNeverABranchOrAnIndex) {
#ifdef QUORVEL_IDENTITY_MEMCHECK
    if (!RUNNING_ON_VALGRIND)
        GTEST_SKIP() << "only under valgrind";
    // Runs once on an unmarked key before the errors are counted, so that one-time set-up isn't
    // part of the measured run.
    IdentityKeys::fromScalar(*IdentityKeys::unhex(kHex64)); // warm up
    // The second key is "0000" and 60 digits, so its top two bytes are zero; a shortcut taken for
    // small numbers would show up with it.
    for (const QString &stored : {kHex64.toUpper(), QStringLiteral("0000") + kHex64.left(60)}) {
        // Worked out through Qt's fromHex() while the text is still unmarked, so the result of the
        // measured path has something to be compared with.
        const QByteArray publicKey = IdentityKeys::fromScalar(QByteArray::fromHex(stored.toLatin1()))->publicKey();
        QString text = stored;
        // Gives text a buffer of its own. Otherwise the marking could touch stored, whose
        // characters are used in the messages below.
        text.detach();
        // Changes only what memcheck believes about these bytes. The digits keep their values, so
        // the right keys still come out.
        VALGRIND_MAKE_MEM_UNDEFINED(text.data(), text.size() * qsizetype(sizeof(QChar)));
        const unsigned before = VALGRIND_COUNT_ERRORS;
        std::optional<QByteArray> bytes = IdentityKeys::unhex(text);
        const std::optional<IdentityKeys> keys = bytes ? IdentityKeys::fromScalar(*bytes) : std::nullopt;
        // Taken before the checks below, since they branch on data that comes from the marked text
        // and would add errors of their own.
        const unsigned after = VALGRIND_COUNT_ERRORS;
        VALGRIND_MAKE_MEM_DEFINED(text.data(), text.size() * qsizetype(sizeof(QChar)));
        ASSERT_TRUE(keys) << stored.toStdString();
        // The mark follows the data into whatever is computed from it, so the results have to be
        // cleared as well before they are compared.
        VALGRIND_MAKE_MEM_DEFINED(bytes->data(), bytes->size());
        VALGRIND_MAKE_MEM_DEFINED(keys->scalar().constData(), keys->scalar().size());
        EXPECT_EQ(after - before, 0u) << stored.toStdString();
        EXPECT_EQ(keys->publicKey(), publicKey) << stored.toStdString();
    }
#else
    GTEST_SKIP() << "built without valgrind's headers";
#endif
}

TEST(StandaloneCalls, AnUnusableIdentityIsReplacedOnlyWhenTheUserSaysSo) {
    struct Case {
        const char *what;
        QByteArray content; // sealed with the folder's seal unless foreign
        // Sealed with another key, so this folder's seal can't open the file although the text
        // inside is a good key.
        bool foreign;
        // The end of the reason that the user is shown. The reason must also name the folder,
        // which differs on each run and is checked apart from this.
        const char *why;
    };
    const Case cases[] = {
        {"sealed elsewhere", kHex64.toLatin1(), true, "was sealed with a key that this computer doesn't have."},
        {"damaged", kHex64.left(63).toLatin1(), false, "is damaged."},
    };
    // Each kind of unusable file runs with both answers: a no must leave the file as it is, and a
    // yes must set it aside and make a new key.
    for (const Case &k : cases) {
        for (const bool makeNew : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (makeNew ? ", make a new one" : ", keep it"));
            StoreFolder f;
            const auto seal = k.foreign ? testing::testSeal('x') : f.seal;
            const QByteArray kept = seal->seal(k.content, QStringLiteral("identity.key"));
            f.write(QStringLiteral("identity.key"), kept);
            auto calls = StandaloneCalls::on(f.files());
            QStringList asked;
            // Has to be set before loadAgain(), because the question is asked during loading.
            calls->setAskNewIdentity([&](QString why) -> QCoro::Task<bool> {
                asked << why;
                co_return makeNew;
            });
            if (!makeNew) {
                // A no ends the load with an exception instead of going on without an identity.
                // The file keeps its bytes and nothing is set aside.
                EXPECT_THROW(waitFor(calls->loadAgain()), IdentityKept);
                EXPECT_EQ(f.read(QStringLiteral("identity.key")), kept);
                EXPECT_EQ(f.entries(QStringLiteral("identity.key.*")).size(), 0);
            } else {
                waitFor(calls->loadAgain());
                EXPECT_NE(IdentityKeys::hex(calls->keys().scalar()), kHex64);
                EXPECT_EQ(f.entries(QStringLiteral("identity.key.bad-*")).size(), 1);
            }
            ASSERT_EQ(asked.size(), 1); // asked once, never again by the retries
            EXPECT_TRUE(asked.first().contains(f.dir)) << asked.first().toStdString();
            EXPECT_TRUE(asked.first().endsWith(QString::fromUtf8(k.why))) << asked.first().toStdString();
        }
    }
    // A usable identity, or none yet, asks nothing.
    for (const bool withIdentity : {false, true}) {
        StoreFolder f;
        if (withIdentity)
            f.write(QStringLiteral("identity.key"), f.seal->seal(kHex64.toLatin1(), QStringLiteral("identity.key")));
        auto calls = StandaloneCalls::on(f.files());
        int asked = 0;
        // Answers no, so a question asked by mistake would make the load throw as well as raise
        // the count.
        calls->setAskNewIdentity([&](QString) -> QCoro::Task<bool> {
            ++asked;
            co_return false;
        });
        waitFor(calls->loadAgain());
        EXPECT_EQ(asked, 0);
        // With a stored key that key is used; on the empty folder a new one is made, which differs
        // from it.
        EXPECT_EQ(IdentityKeys::hex(calls->keys().scalar()) == kHex64, withIdentity);
    }
}

TEST(StandaloneCalls, IdentityImportAndSigning) {
    StoreFolder f;
    const QByteArray scalar = QByteArray::fromHex(kHex64.toLatin1());
    {
        Console c(f);
        c.ask(QStringLiteral("identityImport"), map({{"scalar", scalar}, {"public", QByteArray()}}));
        EXPECT_EQ(c.ask(QStringLiteral("identityExport")).toByteArray(), scalar);
        const QByteArray signature = c.ask(QStringLiteral("netSign"), map({{"message", QByteArray("m")}})).toByteArray();
        EXPECT_EQ(signature.size(), 64);
        // A list of byte numbers is taken as bytes too. 109 is the letter "m", so the signature
        // must be equal, which also needs signing to give the same result for the same message
        // each time.
        EXPECT_EQ(c.ask(QStringLiteral("netSign"), map({{"message", QVariantList{109}}})).toByteArray(), signature);
        EXPECT_TRUE(stelvane::crypto::NetCrypto::verify(c.calls->keys().publicKey(), "m", signature));
        // 32 zero bytes have the right length but make the scalar 0, which is no key. The export
        // after the next start shows that the earlier identity was kept.
        EXPECT_THROW(c.ask(QStringLiteral("identityImport"), map({{"scalar", QByteArray(32, '\0')}})),
                     stelvane::UserError);
        // Text is refused as a message, not turned into bytes.
        EXPECT_THROW(c.ask(QStringLiteral("netSign"), map({{"message", "text"}})), SmsTypeError);
    }
    // Started without settle(), so an import must already be in the key file when it answers.
    Console again(f);
    const QVariantMap id = again.ask(QStringLiteral("netIdentity")).toMap();
    const QByteArray key = QByteArray::fromBase64(id.value(QStringLiteral("key")).toString().toLatin1());
    EXPECT_EQ(key.size(), 33);
    EXPECT_EQ(id.value(QStringLiteral("id")).toString(), IdentityKeys::idOf(key));
    EXPECT_EQ(again.ask(QStringLiteral("identityExport")).toByteArray(), scalar);
    // The link on it takes identity and signatures straight, the same as by name.
    Sms link(again.calls);
    const NetIdentity direct = waitFor(link.netIdentity());
    EXPECT_EQ(direct.id, id.value(QStringLiteral("id")).toString());
    EXPECT_EQ(direct.key, key);
    // The signature made straight must be equal to the one made by name and must verify with the
    // public key that netIdentity() gave.
    const QByteArray signature = waitFor(link.netSign(QByteArray("m")));
    EXPECT_EQ(signature, again.ask(QStringLiteral("netSign"), map({{"message", QByteArray("m")}})).toByteArray());
    EXPECT_TRUE(stelvane::crypto::NetCrypto::verify(key, "m", signature));
}

TEST(StandaloneCalls, SecretsThroughTheAnswerer) {
    StoreFolder f;
    Console c(f);
    c.ask(QStringLiteral("secretKeep"), map({{"name", "relay_pass"}, {"value", "hunter2"}}));
    EXPECT_EQ(c.ask(QStringLiteral("secretRead"), map({{"name", "relay_pass"}})), QStringLiteral("hunter2"));
    c.ask(QStringLiteral("secretKeep"), map({{"name", "relay_pass"}})); // empty value deletes
    // A deleted secret reads as null, not as an empty text.
    EXPECT_TRUE(smsvalue::isNull(c.ask(QStringLiteral("secretRead"), map({{"name", "relay_pass"}}))));
    // A missing value is a deletion, but a missing name is an error.
    EXPECT_THROW(c.ask(QStringLiteral("secretKeep"), map({{"name", ""}, {"value", "v"}})), StoreError);
}

// The link on the answerer takes secrets, settings, the identity and the
// friend list straight; each reads back the same by name, and by name written
// reads back the same straight.
TEST(StandaloneCalls, TheLinkTakesItsStoreStraightAndAgreesWithTheNames) {
    StoreFolder f;
    Console c(f);
    Sms link(c.calls);
    link.setStandalone(true);

    waitFor(link.secretKeep(QStringLiteral("relay_pass"), QStringLiteral("hunter2")));
    EXPECT_EQ(c.ask(QStringLiteral("secretRead"), map({{"name", "relay_pass"}})), QStringLiteral("hunter2"));
    c.ask(QStringLiteral("secretKeep"), map({{"name", "other"}, {"value", "v"}}));
    EXPECT_EQ(waitFor(link.secretRead(QStringLiteral("other"))), std::optional<QString>(QStringLiteral("v")));
    // By name a secret is deleted by leaving out its value; on the direct path an empty QString
    // does the same.
    waitFor(link.secretKeep(QStringLiteral("relay_pass"), QString()));
    EXPECT_EQ(waitFor(link.secretRead(QStringLiteral("relay_pass"))), std::nullopt);
    EXPECT_THROW(waitFor(link.secretKeep(QString(), QStringLiteral("v"))), StoreError);

    // One setting is written straight and one by name, then both are read together without waiting
    // for the disk, so the two paths must work on the same state.
    waitFor(link.setPref(QStringLiteral("theme"), QStringLiteral("dark")));
    c.ask(QStringLiteral("setPref"), map({{"key", "lang"}, {"value", "fr"}}));
    const auto prefs = waitFor(link.prefs());
    EXPECT_EQ(prefs.value(QStringLiteral("theme")), QStringLiteral("dark"));
    EXPECT_EQ(prefs.value(QStringLiteral("lang")), QStringLiteral("fr"));
    EXPECT_EQ(c.ask(QStringLiteral("prefs")).toMap().value(QStringLiteral("theme")), QStringLiteral("dark"));

    const QByteArray scalar = QByteArray::fromHex(kHex64.toLatin1());
    waitFor(link.identityImport(scalar, QByteArray()));
    EXPECT_EQ(waitFor(link.identityExport()), scalar);
    EXPECT_EQ(c.ask(QStringLiteral("identityExport")).toByteArray(), scalar);
    EXPECT_THROW(waitFor(link.identityImport(QByteArray(32, '\0'), QByteArray())), stelvane::UserError);
    // The refused import must leave the identity as it was.
    EXPECT_EQ(waitFor(link.identityExport()), scalar);

    int told = 0;
    QObject::connect(&link, &Sms::prefsChanged, [&told] { ++told; });
    // A link hears its answerer without listen() and attached(), as the test with two stores
    // shows. Making both calls as well must not double the signal, so told ends at 1.
    link.listen();
    c.calls->attached(link);
    waitFor(link.buddiesKeep(QStringLiteral("[{\"username\":\"ann\"}]")));
    EXPECT_EQ(c.ask(QStringLiteral("buddiesKept")).toString(), QStringLiteral("[{\"username\":\"ann\"}]"));
    EXPECT_EQ(told, 1);
    // A null list is kept as the empty list, not as a null or the text "null".
    c.ask(QStringLiteral("buddiesKeep"), map({{"json", QVariant()}}));
    EXPECT_EQ(waitFor(link.buddiesKept()), QStringLiteral("[]"));

    c.settle();
    Console again(f);
    EXPECT_EQ(again.ask(QStringLiteral("identityExport")).toByteArray(), scalar);
    EXPECT_EQ(again.ask(QStringLiteral("prefs")).toMap().value(QStringLiteral("lang")), QStringLiteral("fr"));
}

TEST(StandaloneCalls, RestartWaitsForTheWritesAndStopsOnAFailedOne) {
    stelvane::FileFaultScope faults;
    StoreFolder f;
    Console c(f);
    int restarts = 0;
    // Counts instead of relaunching, so the test can see whether the restart got as far as its
    // last step.
    c.calls->setRestart([&]() -> QCoro::Task<bool> {
        ++restarts;
        co_return true;
    });
    for (int i = 0; i < 3; ++i)
        c.ask(QStringLiteral("setPref"), map({{"key", QStringLiteral("k%1").arg(i)}, {"value", "v"}}));
    EXPECT_TRUE(c.ask(QStringLiteral("restartApp")).toBool());
    EXPECT_EQ(restarts, 1);
    // Read right after the answer and without settle(): the restart itself must have put all three
    // settings on disk.
    EXPECT_EQ(stateOf(f)["prefs"].size(), 3u);

    // While the state cannot be written the restart stops; the kept state
    // is tried again first, so once it can be written the restart goes on.
    stelvane::FileFaults::onlyPaths(QStringLiteral("standalone.json"));
    // The rename is what puts a new state file in place of the old one. When it fails the old file
    // stays whole, which is why three settings are still found below.
    stelvane::FileFaults::failNth(stelvane::FileOp::Rename, 1, true);
    c.ask(QStringLiteral("setPref"), map({{"key", "kept"}, {"value", "v"}}));
    // The setPref before it answered as usual, as it doesn't wait for its write. The failure comes
    // out here, before the relaunch action runs, so the count stays at 1.
    EXPECT_THROW(c.ask(QStringLiteral("restartApp")), StoreError);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(stateOf(f)["prefs"].size(), 3u);
    stelvane::FileFaults::clear();
    EXPECT_TRUE(c.ask(QStringLiteral("restartApp")).toBool());
    EXPECT_EQ(restarts, 2);
    EXPECT_EQ(stateOf(f)["prefs"]["kept"], "v");
}

TEST(StandaloneCalls, OpenLinkGoesToItsAction) {
    StoreFolder f;
    Console c(f);
    QStringList opened;
    c.calls->setOpenLink([&](QString url) -> QCoro::Task<bool> {
        opened.append(url);
        co_return url.startsWith(QLatin1String("https:"));
    });
    EXPECT_TRUE(c.ask(QStringLiteral("openLink"), map({{"url", "https://example.org/"}})).toBool());
    // Without a url the action still runs, with an empty text, and its own false is what comes
    // back.
    EXPECT_FALSE(c.ask(QStringLiteral("openLink")).toBool());
    EXPECT_EQ(opened, (QStringList{QStringLiteral("https://example.org/"), QString()}));
    EXPECT_FALSE(c.ask(QStringLiteral("restartApp")).toBool()); // no relaunch action given
}

// The app's one opener is handed in; an answerer given none opens nothing.
TEST(StandaloneCalls, WithoutAnOpenerHandedInNoLinkOpens) {
    QStringList ran;
    // Catches the programs that the platform layer would start, so an opener used by mistake shows
    // up in ran instead of opening something on the desktop.
    stelvane::platform::setRunnerForTests([&](QString program, QStringList args) -> QCoro::Task<int> {
        ran << program + QLatin1Char(' ') + args.join(u' ');
        co_return 0;
    });
    StoreFolder f;
    Console c(f);
    for (const char *link : {"https://example.org/", "mailto:someone@example.org"})
        EXPECT_FALSE(c.ask(QStringLiteral("openLink"), map({{"url", link}})).toBool()) << link;
    EXPECT_TRUE(ran.isEmpty()) << ran.join(u'|').toStdString();
    // The runner holds a reference to ran and isn't tied to this test's scope, so it has to be
    // taken off before the test ends.
    stelvane::platform::setRunnerForTests({});
}

TEST(StandaloneCalls, LoadTriesThreeTimesFourHundredMsApart) {
    // Replaces real waiting: the pauses between the attempts pass only when the test moves this
    // clock.
    stelvane::FakeClock clock;
    StoreFolder f;
    // A plain file where the folder should be: every attempt fails.
    ASSERT_TRUE(stelvane::testing::writeFile(f.dir, "in the way"));
    auto calls = StandaloneCalls::on(f.files());
    auto task = calls->loadAgain();
    // At 399 ms the load is still waiting. The second attempt comes at 400 and the third at 800,
    // and as that is the last, its error is the one that comes out.
    clock.advance(399);
    EXPECT_FALSE(task.isReady());
    clock.advance(1);
    clock.advance(400);
    EXPECT_THROW(waitFor(std::move(task)), StoreError);

    // Cleared after the first failure, the second attempt succeeds.
    auto again = StandaloneCalls::on(f.files());
    auto task2 = again->loadAgain();
    // Removed only after loadAgain() has made its first attempt, so that one still fails and the
    // next, at 400 ms, finds the way free.
    QFile::remove(f.dir);
    clock.advance(400);
    waitFor(std::move(task2));
    EXPECT_TRUE(again->keys().valid());
}

TEST(StandaloneCalls, WipeLeavesOnlyTheNote) {
    StoreFolder f;
    Console c(f);
    c.ask(QStringLiteral("setPref"), map({{"key", "a"}, {"value", "1"}}));
    c.ask(QStringLiteral("secretKeep"), map({{"name", "s"}, {"value", "v"}}));
    c.ask(QStringLiteral("wipeHere"), map({{"note", "signed out"}}));
    // Read without settle(): when wipeHere answers, the identity, the secrets and the old state
    // must already be gone from the folder.
    EXPECT_EQ(f.entries(), QStringList{QStringLiteral("standalone.json")});
    EXPECT_EQ(f.read(QStringLiteral("standalone.json")), QByteArray(R"({"prefs":{"acct_note":"signed out"}})"));

    // After the wipe the answerer still takes writes and answers them from memory, so "b" reads
    // back as 2. Nothing of it may reach the folder, or a setting, a secret or a key would be back
    // on disk after signing out.
    c.ask(QStringLiteral("setPref"), map({{"key", "b"}, {"value", "2"}}));
    c.ask(QStringLiteral("secretKeep"), map({{"name", "s2"}, {"value", "v"}}));
    c.ask(QStringLiteral("identityImport"), map({{"scalar", QByteArray::fromHex(kHex64.toLatin1())}}));
    c.settle();
    EXPECT_EQ(c.ask(QStringLiteral("prefs")).toMap().value(QStringLiteral("b")), QStringLiteral("2"));
    EXPECT_EQ(f.entries(), QStringList{QStringLiteral("standalone.json")});
    EXPECT_EQ(f.read(QStringLiteral("standalone.json")), QByteArray(R"({"prefs":{"acct_note":"signed out"}})"));
}

TEST(StandaloneCalls, ThreadsAndPages) {
    stelvane::FakeClock clock;
    StoreFolder f;
    Console c(f);
    // More than one address gets no thread: threadFor answers -1 and send throws. The count of 0
    // shows that neither call leaves a thread behind.
    EXPECT_EQ(c.ask(QStringLiteral("threadFor"), map({{"addresses", QVariantList{"@a", "@b"}}})).toLongLong(), -1);
    EXPECT_THROW(c.ask(QStringLiteral("send"), map({{"addresses", QVariantList{"@a", "@b"}}, {"body", "hi"}})),
                 stelvane::UserError);
    EXPECT_EQ(c.calls->chats().threadCount(), 0);

    // Five threads, newest first by their last text; the fourth is pinned.
    QList<qint64> ids;
    // The times run from 1000 down to 996, so ids[0] is the newest and the order of ids is also
    // the expected order of the list.
    for (int i = 0; i < 5; ++i) {
        const QString address = QStringLiteral("@p%1").arg(i);
        const qint64 row = c.ask(QStringLiteral("netTextOut"),
                                 map({{"address", address}, {"body", "x"}, {"at", 1000 - i}, {"mid", "m" + address}}))
                               .toLongLong();
        EXPECT_GT(row, 0);
        ids.append(c.calls->chats().threadWith(address).id);
    }
    c.ask(QStringLiteral("threadFlag"), map({{"name", "pinned"}, {"thread", ids[3]}, {"on", true}}));
    const QVariantMap page = c.ask(QStringLiteral("conversationsPage"),
                                   map({{"offset", 0}, {"limit", 2}, {"pinned", true}})).toMap();
    QList<qint64> got;
    for (const QVariant &item : page.value(QStringLiteral("items")).toList())
        got.append(item.toMap().value(QStringLiteral("id")).toLongLong());
    // The limit counts the rows by date, and a pinned thread from further down comes on top of it:
    // ids[0] and ids[1] fill the limit of two, then ids[3] follows.
    EXPECT_EQ(got, (QList<qint64>{ids[0], ids[1], ids[3]}));
    // Where the next page starts by date. The extra pinned row isn't counted, so this is 2 and not
    // 3.
    EXPECT_EQ(page.value(QStringLiteral("next")).toLongLong(), 2);
    const QVariantMap beyond = c.ask(QStringLiteral("conversationsPage"), map({{"offset", 9}, {"limit", 2}})).toMap();
    EXPECT_TRUE(beyond.value(QStringLiteral("items")).toList().isEmpty());
    // An offset of 9 lies past the five threads. That is no error: the page is empty, and the null
    // tells the caller that there is no further page.
    EXPECT_TRUE(smsvalue::isNull(beyond.value(QStringLiteral("next"))));

    // A thread id given as text is refused, not turned into the number 3.
    EXPECT_THROW(c.ask(QStringLiteral("markRead"), map({{"thread", "3"}})), SmsTypeError);
    EXPECT_EQ(c.ask(QStringLiteral("e2e"), map({{"address", "@p0"}})).toMap().value(QStringLiteral("state")),
              QStringLiteral("none"));
    EXPECT_TRUE(smsvalue::isNull(c.ask(QStringLiteral("photo"), map({{"uri", "friend:abc"}}))));
    // A method name that the answerer doesn't know gives null like a photo it doesn't have, and no
    // exception.
    EXPECT_TRUE(smsvalue::isNull(c.ask(QStringLiteral("noSuchMethod"))));
}

TEST(StandaloneCalls, ATornWriteNeverLosesTheLastWholeState) {
    StoreFolder f;
    {
        Console c(f);
        c.ask(QStringLiteral("setPref"), map({{"key", "theme"}, {"value", "dark"}}));
        c.settle();
    }
    // Taken once the write has landed. Each start in the loop below must leave the file with
    // exactly these bytes.
    const QByteArray whole = f.read(QStringLiteral("standalone.json"));
    const QByteArray next = R"({"prefs":{"theme":"light","more":"x"},"buddies":"[]","next":1,"threads":[]})";
    // The process died at some byte of the next write: only its ".new" is torn.
    for (qsizetype cut = 0; cut < next.size(); cut += 7) {
        // The cut moves through 0, 7, 14 and so on and stays below the full length, so the new
        // file is never whole.
        f.write(QStringLiteral("standalone.json.new"), next.left(cut));
        Console again(f);
        // The torn file would say "light". It may not be used, even when the cut comes after that
        // setting.
        EXPECT_EQ(again.ask(QStringLiteral("prefs")).toMap().value(QStringLiteral("theme")), QStringLiteral("dark"));
        EXPECT_EQ(f.read(QStringLiteral("standalone.json")), whole);
    }
}

TEST(StandaloneStart, InstallsTheAnswererForThePhoneLink) {
    StoreFolder f;
    int restarts = 0;
    QStringList links;
    Sms phone;
    // One call loads the answerer and puts it on the link: the checks below find the link
    // standalone although the test never calls setCalls() or setStandalone().
    auto calls = waitFor(startStandalone(
        &phone, f.dir,
        [&]() -> QCoro::Task<bool> {
            ++restarts;
            co_return true;
        },
        [&](QString url) -> QCoro::Task<bool> {
            links.append(url);
            co_return true;
        },
        f.seal));
    EXPECT_TRUE(phone.standalone());
    EXPECT_FALSE(phone.can());
    EXPECT_FALSE(phone.paired());

    // Kept but not awaited, and the read on the next lines must see "fr" all the same.
    auto write = phone.setPref(QStringLiteral("language"), QStringLiteral("fr"));
    Q_UNUSED(write);
    EXPECT_EQ(waitFor(phone.prefs()).value(QStringLiteral("language")), QStringLiteral("fr"));
    waitFor(phone.secretKeep(QStringLiteral("api_token"), QStringLiteral("t0k3n")));
    EXPECT_EQ(waitFor(phone.secretRead(QStringLiteral("api_token"))), QStringLiteral("t0k3n"));
    EXPECT_TRUE(waitFor(phone.openLink(QStringLiteral("https://example.org"))));
    EXPECT_TRUE(waitFor(phone.restartApp()));
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(links, QStringList{QStringLiteral("https://example.org")});
    // The restart came after the setting reached the disk.
    EXPECT_EQ(stateOf(f)["prefs"]["language"], "fr");
    // A friend's text taken from the network lands in the chat by username.
    const qint64 row = waitFor(phone.netTextIn(QStringLiteral("@ann"), QStringLiteral("hi"), 5000, QStringLiteral("m1")));
    EXPECT_GT(row, 0);
    // The same username must lead to the chat that the text went into. The single message found
    // there shows that no second thread was made.
    const qint64 thread = waitFor(phone.threadFor({QStringLiteral("@ann")}));
    const QList<Message> got = waitFor(phone.messages(thread));
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].body, QStringLiteral("hi"));
    EXPECT_FALSE(got[0].outgoing);
    EXPECT_EQ(got[0].state, QStringLiteral("received"));
}

TEST(StandaloneStart, TheGroupsStartOnAFreshFolder) {
    StoreFolder f;
    Sms phone;
    // The actions aren't what is tested here, so both just answer no.
    waitFor(startStandalone(
        &phone, f.dir, []() -> QCoro::Task<bool> { co_return false; },
        [](QString) -> QCoro::Task<bool> { co_return false; }, f.seal));
    EXPECT_EQ(waitFor(phone.groupList()), QStringLiteral("[]"));
    // The app's groups reach the store through the friends' settings.
    AppState state{phone};
    Net net;
    std::unique_ptr<Friends> friends = appFriends();
    // The friends get bare pointers to state and net, which are declared before them and so are
    // destroyed after them.
    attachFriends(*friends, &state, &net);
    // The groups in turn get a bare pointer to the friends, so made has to stay declared after
    // friends.
    std::unique_ptr<Groups> made(appGroups(net, friends.get(), nullptr));
    Groups &groups = *made;
    EXPECT_NO_THROW(waitFor(groups.start()));
    EXPECT_TRUE(groups.running());
    EXPECT_TRUE(groups.all().isEmpty());
}

TEST(StandaloneStart, OpenInBrowserTakesWebAndMailLinksOnly) {
    // Another scheme, a local file as a path and as a link, plain words and a script. No test
    // runner is set here, so an accepted link would go to the real opener; the list holds only
    // refused ones.
    const char *refused[] = {"ftp://example.org/x", "/etc/passwd", "file:///etc/passwd", "not a link", "javascript:alert(1)"};
    for (const char *link : refused)
        EXPECT_FALSE(waitFor(stelvane::platform::openInBrowser(QString::fromLatin1(link)))) << link;
}

} // namespace
} // namespace quorvel
