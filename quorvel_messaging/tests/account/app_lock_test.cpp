// The app lock on a stepped clock with an in-memory secret.

#include "quorvel_messaging/app_lock/app_lock.h"
#include "quorvel_messaging/me/me_store.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::testing::waitFor;

namespace {

// The store callbacks capture this, so a rig must stay where it was built. The clock is declared
// before the lock and so outlives it.
struct LockRig {
    stelvane::FakeClock clock;
    std::optional<QString> kept;
    int writes = 0;
    std::unique_ptr<AppLock> lock;

    LockRig() {
        SecretLockStore store;
        store.read = [this]() -> QCoro::Task<std::optional<QString>> { co_return kept; };
        store.write = [this](QString text) -> QCoro::Task<void> {
            ++writes;
            // Empty text means the record was erased, so kept goes back to having no value, as on
            // a device that never set a lock.
            kept = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
            co_return;
        };
        lock = std::make_unique<AppLock>(store);
    }
};

TEST(AppLockRules, PinsRecordsAndWaitWords) {
    for (const char *good : {"1234", "12345678"})
        EXPECT_TRUE(PinHash::valid(QString::fromLatin1(good))) << good;
    // The last one guards against a pattern whose end anchor accepts a trailing line break.
    for (const char *bad : {"123", "123456789", "12a4", " 1234", "1234\n"})
        EXPECT_FALSE(PinHash::valid(QString::fromLatin1(bad))) << bad;
    // Two empty hashes must not count as a match, or a record without a hash would open to
    // anything.
    EXPECT_FALSE(PinHash::same(QByteArray(), QByteArray()));

    const QString base = QStringLiteral(R"({"v":1,"kdf":"argon2id","salt":"00ff","hash":"abcd","m":%1,"t":2,"after":%2,"fails":-3})");
    // Odd values are repaired where that does no harm: a delay of 45 becomes 60 and -3 fails
    // become 0. Unusable hash settings, such as m of 7 below, reject the whole record.
    const auto odd = LockRecord::tryParse(base.arg(19456).arg(45));
    ASSERT_TRUE(odd.has_value());
    EXPECT_EQ(odd->after, 60);
    EXPECT_EQ(odd->fails, 0);
    EXPECT_FALSE(odd->bio);
    EXPECT_FALSE(LockRecord::tryParse(base.arg(7).arg(60)).has_value());
    EXPECT_FALSE(LockRecord::tryParse(QStringLiteral(R"({"kdf":"scrypt","salt":"00","hash":"00","m":8,"t":1})")).has_value());
    EXPECT_FALSE(LockRecord::tryParse(QStringLiteral(R"({"kdf":"argon2id","salt":"0G","hash":"00","m":8,"t":1})")).has_value());
    EXPECT_FALSE(LockRecord::tryParse(QStringLiteral(R"({"kdf":"argon2id","salt":"00\n","hash":"00","m":8,"t":1})")).has_value());
    LockRecord r = *odd;
    // Fields missing from the input, bio and until, are written out with their defaults, and the
    // key order is fixed.
    EXPECT_EQ(r.toJson(), QStringLiteral(R"({"v":1,"kdf":"argon2id","salt":"00ff","hash":"abcd","m":19456,"t":2,"after":60,"bio":false,"fails":0,"until":0})"));

    // Waits round up, so the words never promise too little: 400 ms is 1 second and 61000 ms is 2
    // minutes.
    EXPECT_EQ(AppLock::waitWords(400), QStringLiteral("1 second"));
    EXPECT_EQ(AppLock::waitWords(59000), QStringLiteral("59 seconds"));
    EXPECT_EQ(AppLock::waitWords(60000), QStringLiteral("1 minute"));
    EXPECT_EQ(AppLock::waitWords(61000), QStringLiteral("2 minutes"));
}

TEST(AppLockRules, WrongTriesWaitLongerAndARightOneResets) {
    LockRig rig;
    AppLock &lock = *rig.lock;
    waitFor(lock.setPin(QStringLiteral("2468")));
    EXPECT_FALSE(lock.isLocked());
    EXPECT_THROW(waitFor(lock.setPin(QStringLiteral("12"))), std::invalid_argument);
    waitFor(lock.load());
    EXPECT_TRUE(lock.isLocked()); // a set lock is locked after loading

    // Four misses cost nothing; the fifth starts the 30 second wait.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(waitFor(lock.unlockWith(QStringLiteral("1111"))));
    EXPECT_EQ(lock.wait(), 0);
    EXPECT_FALSE(waitFor(lock.unlockWith(QStringLiteral("abc")))); // the fifth, without hashing
    EXPECT_EQ(lock.wait(), 30000);
    // Even the right PIN is refused while waiting, and fails stays at 5, so impatient tries don't
    // lengthen the wait.
    EXPECT_FALSE(waitFor(lock.unlockWith(QStringLiteral("2468")))); // during the wait: not counted
    EXPECT_EQ(lock.lockRecord()->fails, 5);
    // The wait ends exactly at 30000 ms, not one tick later.
    rig.clock.advance(30000);
    EXPECT_TRUE(waitFor(lock.unlockWith(QStringLiteral("2468"))));
    EXPECT_FALSE(lock.isLocked());
    EXPECT_EQ(lock.lockRecord()->fails, 0);
    EXPECT_EQ(lock.lockRecord()->until, 0);

    // A far "until" never waits longer than its count allows.
    LockRecord far = *lock.lockRecord();
    far.fails = 5;
    far.until = rig.clock.nowMs() + 86'400'000;
    // Put straight into the store, past the lock, so that load meets a record the lock would not
    // have written itself.
    rig.kept = far.toJson();
    waitFor(lock.load());
    EXPECT_EQ(lock.wait(), 30000);
}

TEST(AppLockRules, AwayBehindAndTheLockAfterDelay) {
    LockRig rig;
    AppLock &lock = *rig.lock;
    waitFor(lock.setPin(QStringLiteral("2468")));
    // 120 is not kept but becomes 60, while 0 below is a real choice.
    waitFor(lock.setAfter(120));
    EXPECT_EQ(lock.lockRecord()->after, 60);
    waitFor(lock.setAfter(0));
    EXPECT_EQ(lock.lockRecord()->after, 0);

    // Merely inactive with "after" 0: locked after 10 s, not at once.
    lock.away(true);
    EXPECT_FALSE(lock.isLocked());
    rig.clock.advance(9999);
    EXPECT_FALSE(lock.isLocked());
    // The limit is inclusive: 9999 ms is still open, 10000 ms is locked.
    rig.clock.advance(1);
    EXPECT_TRUE(lock.isLocked());
    EXPECT_EQ(lock.saidState(), QStringLiteral("on"));

    ASSERT_TRUE(waitFor(lock.unlockWith(QStringLiteral("2468"))));
    // Ends the earlier inactive spell, so the next away is judged as a fresh one.
    lock.back();
    lock.away();
    EXPECT_TRUE(lock.isLocked()); // to the background: at once

    ASSERT_TRUE(waitFor(lock.unlockWith(QStringLiteral("2468"))));
    waitFor(lock.setAfter(60));
    lock.away();
    // 30 seconds away is under the 60 second delay, so coming back finds the lock open.
    rig.clock.advance(30000);
    lock.back();
    EXPECT_FALSE(lock.isLocked());
    EXPECT_EQ(lock.saidState(), QStringLiteral("open"));

    // A wiped console keeps no lock.
    MemoryMeStore settings;
    // This note is what start takes as the sign of a wiped console; it then drops the record from
    // memory and from the store.
    settings.set(QStringLiteral("acct_note"), QStringLiteral("signed-out"));
    waitFor(lock.start(&settings, true));
    EXPECT_FALSE(lock.lockRecord().has_value());
    EXPECT_FALSE(rig.kept.has_value());
}

} // namespace
