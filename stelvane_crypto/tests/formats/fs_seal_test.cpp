/*
 * Checks the forward-secrecy layer by sealing for two devices of one identity and opening the
 * result on each. A fake clock drives prekey expiry, the delayed saving of records and the
 * worker's timeout, so the tests control time and never sleep for it. Receivers loads the devices
 * first and then collects the bundles that seal() needs. The worker tests swap in a runner that
 * hangs or throws and check what the caller gets instead. The worker is one shared instance, so a
 * replaced runner has to be put back before the next test.
 */
#include "fs_fixture.h"

#include "stelvane_crypto/fs_worker.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace fs_test;

namespace {

const QString kSender = hexId('5');
const QString kReceiver = hexId('6');

// Gives n bytes that run through a to z and start again, so byte 26 is 'a' once more. The loop
// writes every byte, which is why the array may start uninitialized.
QByteArray text(int n) {
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char('a' + i % 26);
    return b;
}

// Two devices of the receiving identity, loaded, and the bundles they
// publish, in the order the switchboard seals to them.
struct Receivers {
    // Both devices must be loaded before bundleFor is called, and its result is dereferenced
    // unchecked. The order of the bundles is the order of the entries in the sealed bytes, so
    // first has entry 0 and second has entry 1.
    Receivers() : first(hexId('a')), second(hexId('d')), key(NetCrypto::randomBytes(32)) {
        first.load();
        second.load();
        bundles = {*first.fs->bundleFor(kSender, kReceiver), *second.fs->bundleFor(kSender, kReceiver)};
    }
    // Goes through openAway, so a successful open leaves a seen record on that device, and a
    // second call with the same bytes gives a replay.
    FsOpened open(Device &d, const QByteArray &sealed) {
        return stelvane::testing::waitFor(d.fs->openAway(kSender, key, sealed, kReceiver));
    }
    // Calls the direct, synchronous seal, which needs no worker. The argument order differs from
    // ForwardSecrecy::seal, where second comes first.
    QByteArray seal(const QByteArray &plain, bool pq, bool second = false) const {
        return ForwardSecrecy::seal(second, plain, kSender, key, pq, bundles, kReceiver);
    }

    Device first;
    Device second;
    QByteArray key;
    // Tests may replace this to seal for fewer devices or for a newer prekey; seal() reads it on
    // each call.
    std::vector<FsBundle> bundles;
};

// Holds a worker thread until released.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    // The predicate is tested before sleeping, so a thread that arrives after release() passes
    // straight through, and a spurious wakeup does not let it out.
    void wait() {
        std::unique_lock lock(mutex);
        cv.wait(lock, [this] { return open; });
    }
    void release() {
        {
            // The flag changes under the mutex. Without it a waiter could read false, miss the
            // notification and then sleep forever.
            std::lock_guard lock(mutex);
            open = true;
        }
        // More than one dropped worker can be waiting here, so all of them are woken.
        cv.notify_all();
    }
};

// Restores the default runner in the destructor, so this also happens when a failed ASSERT or an
// exception leaves the block early.
struct RunnerScope {
    explicit RunnerScope(FsWorker::Runner r) { FsWorker::setRunnerForTesting(std::move(r)); }
    ~RunnerScope() { FsWorker::setRunnerForTesting(nullptr); }
};

} // namespace

TEST(ForwardSecretSeal, SizesHeadsAndDevices) {
    // Created before the devices, so their prekeys are made, and their delays counted, in fake
    // time.
    FakeClock clock;
    Receivers r;
    const QByteArray plain = text(100);
    const QByteArray classic = r.seal(plain, false);
    // A head of 34 bytes, 80 per device, the text, and 28 more: 34 + 2 * 80 + 100 + 28 = 322.
    EXPECT_EQ(classic.size(), 322);
    EXPECT_EQ(uint8_t(classic[0]), 2);
    const QByteArray pq1 = r.seal(plain, true);
    EXPECT_EQ(pq1.size(), 2500);
    // A post-quantum seal starts with a zero byte and then the variant, while a classical one
    // starts with 2, so the first byte already tells the two apart.
    EXPECT_EQ(pq1.left(3), QByteArray::fromHex("000102"));
    EXPECT_EQ(ForwardSecrecy::pqSize(2, 100), 2500);
    const QByteArray pq2 = r.seal(plain, true, true);
    EXPECT_EQ(pq2.left(3), QByteArray::fromHex("000202"));
    // The second variant counts only with post-quantum.
    EXPECT_EQ(uint8_t(r.seal(plain, false, true)[0]), 2);

    for (const auto &sealed : {classic, pq1, pq2})
        EXPECT_EQ(ForwardSecrecy::devicesIn(sealed), (QStringList{hexId('a'), hexId('d')}));
    // The first entry ends at 34 + 80 = 114, so 100 bytes cut through it and no device is listed.
    EXPECT_TRUE(ForwardSecrecy::devicesIn(classic.left(100)).isEmpty());
}

TEST(ForwardSecretSeal, EveryFormOpensOnceThenReplays) {
    FakeClock clock;
    Receivers r;
    const QByteArray plain = text(300);
    struct {
        const char *name;
        bool pq, second;
    } forms[] = {{"classical", false, false}, {"post-quantum 1", true, false}, {"post-quantum 2", true, true}};
    for (const auto &f : forms) {
        SCOPED_TRACE(f.name);
        const QByteArray sealed = r.seal(plain, f.pq, f.second);
        for (Device *d : {&r.first, &r.second}) {
            // wouldOpen must leave no trace: the real open right after it still reports opened and
            // not replay.
            EXPECT_TRUE(d->fs->wouldOpen(kSender, r.key, sealed, kReceiver));
            const FsOpened once = r.open(*d, sealed);
            EXPECT_EQ(once.result, FsResult::opened);
            EXPECT_EQ(once.plaintext, plain);
            const FsOpened twice = r.open(*d, sealed);
            EXPECT_EQ(twice.result, FsResult::replay);
            // A replay still hands back the plaintext; only the result tells the caller that it
            // was seen before.
            EXPECT_EQ(twice.plaintext, plain);
        }
        // Wrong direction or wrong conversation key: nothing opens.
        EXPECT_EQ(stelvane::testing::waitFor(r.first.fs->openAway(kReceiver, r.key, sealed, kSender)).result,
                  FsResult::bad);
        EXPECT_FALSE(r.first.fs->wouldOpen(kSender, NetCrypto::randomBytes(32), sealed, kReceiver));
    }
    // One entry for each of the three forms. Replays and failed opens add nothing, and the second
    // device keeps its own record.
    EXPECT_EQ(r.first.fs->seen().size(), 3u);
    EXPECT_EQ(r.first.fs->seen().begin()->second, r.first.fs->prekeys()[0].id());

    // The seen record is saved 2 seconds after the first change.
    clock.advance(1999);
    EXPECT_FALSE(r.first.settings->values.contains(QStringLiteral("fs_seen")));
    clock.advance(1);
    const auto saved = parseJson(r.first.settings->values.value(QStringLiteral("fs_seen")).toUtf8());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->size(), 3u);
    // The record is saved as an array of pairs, with the prekey id in second place.
    EXPECT_EQ((*saved)[0][1], toStd(r.first.fs->prekeys()[0].id()));
}

TEST(ForwardSecretSeal, DamagedAndForeignInputs) {
    FakeClock clock;
    Receivers r;
    const QByteArray plain = text(40);
    const QByteArray sealed = r.seal(plain, false);
    const QByteArray pq1 = r.seal(plain, true);

    // Takes the array by value, so each case damages its own copy. XOR with 1 makes sure the byte
    // really changes.
    auto flipped = [](QByteArray b, qsizetype at) {
        b[at] = char(b[at] ^ 0x01);
        return b;
    };
    QByteArray asVariant2 = pq1;
    asVariant2[1] = char(2);
    QByteArray otherDevice = sealed;
    // Each entry starts with a 16-byte device id, at 34 and at 114. Both are replaced, so the
    // first device finds no entry of its own.
    otherDevice.replace(34, 16, NetCrypto::unhex(hexId('e')));
    otherDevice.replace(34 + 80, 16, NetCrypto::unhex(hexId('f')));

    // The first case changes byte 174, which lies in the second device's entry, yet the first
    // device must refuse too: the entries are authenticated as a whole. A changed prekey id gives
    // noPrekey, because the lookup fails before any decryption.
    struct {
        const char *name;
        QByteArray input;
        FsResult result;
    } cases[] = {
        {"other device's entry changed", flipped(sealed, 34 + 80 + 60), FsResult::bad},
        {"ephemeral key changed", flipped(sealed, 5), FsResult::bad},
        {"body changed", flipped(sealed, sealed.size() - 20), FsResult::bad},
        {"own prekey id changed", flipped(sealed, 34 + 16), FsResult::noPrekey},
        {"no entry for this device", otherDevice, FsResult::notForThisDevice},
        {"variant 1 read as 2", asVariant2, FsResult::bad},
        {"no layout", QByteArray::fromHex("000301") + QByteArray(2000, '\0'), FsResult::bad},
        {"shorter than head + 28", sealed.left(34 + 160 + 27), FsResult::bad},
        {"empty", QByteArray(), FsResult::bad},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const FsOpened out = r.open(r.first, c.input);
        EXPECT_EQ(out.result, c.result);
        EXPECT_FALSE(out.plaintext);
    }
    // Failed opens must not be remembered, or damaged input could fill the record.
    EXPECT_TRUE(r.first.fs->seen().empty());
}

TEST(ForwardSecretSeal, FirstEntryOfADeviceCounts) {
    FakeClock clock;
    Receivers r;
    // Same device id and prekey id as the real bundle but another public key, so the entry made
    // from it cannot be opened with the device's private key.
    FsBundle impostor = r.bundles[0];
    impostor.key = NetKeys::generate().publicKey();
    const QByteArray plain = text(10);
    const QByteArray realFirst = ForwardSecrecy::seal(false, plain, kSender, r.key, false, {r.bundles[0], impostor}, kReceiver);
    const QByteArray fakeFirst = ForwardSecrecy::seal(false, plain, kSender, r.key, false, {impostor, r.bundles[0]}, kReceiver);
    EXPECT_EQ(r.open(r.first, realFirst).result, FsResult::opened);
    // The device takes the first entry bearing its id and does not go on to the next, although
    // that one would open.
    EXPECT_EQ(r.open(r.first, fakeFirst).result, FsResult::bad);
}

TEST(ForwardSecretSeal, ExpiredPrekeyIsNoPrekey) {
    FakeClock clock;
    Receivers r;
    const QByteArray sealed = r.seal(text(10), false);
    // A prekey opens until its age reaches 38 days: one millisecond earlier it still works, at
    // exactly 38 days it is gone.
    clock.advance(38 * kDay - 1);
    EXPECT_TRUE(r.first.fs->wouldOpen(kSender, r.key, sealed, kReceiver));
    clock.advance(1);
    EXPECT_EQ(r.open(r.first, sealed).result, FsResult::noPrekey);
}

TEST(ForwardSecretSeal, SeenEntriesGoWithTheirPrekey) {
    FakeClock clock;
    Receivers r;
    const QString first = r.first.fs->prekeys()[0].id();
    EXPECT_EQ(r.open(r.first, r.seal(text(10), false)).result, FsResult::opened);
    clock.advance(7 * kHour);
    stelvane::testing::waitFor(r.first.fs->refresh()); // a second prekey
    // Asks for the bundle again, since the stored one still names the old prekey. The next seal
    // then depends on the second prekey.
    r.bundles = {*r.first.fs->bundleFor(kSender, kReceiver)};
    EXPECT_EQ(r.open(r.first, r.seal(text(10), false)).result, FsResult::opened);
    ASSERT_EQ(r.first.fs->seen().size(), 2u);

    // This brings the total to exactly 38 days. The first prekey expires, while the second is only
    // 37 days and 17 hours old, so just one seen entry goes.
    clock.advance(38 * kDay - 7 * kHour);
    stelvane::testing::waitFor(r.first.fs->refresh());
    ASSERT_EQ(r.first.fs->seen().size(), 1u);
    EXPECT_NE(r.first.fs->seen().begin()->second, first);
    // Dropping an entry is a change like adding one, and reaches the store after the same two
    // seconds.
    clock.advance(2000);
    const auto saved = parseJson(r.first.settings->values.value(QStringLiteral("fs_seen")).toUtf8());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->size(), 1u);
}

TEST(ForwardSecretSeal, ArgumentErrors) {
    FakeClock clock;
    Receivers r;
    FsBundle classicOnly = r.bundles[0];
    classicOnly.kem.reset();
    FsBundle noKey = r.bundles[0];
    // Has the 33-byte length and the 02 prefix of a compressed point, but its x value of all ones
    // is no valid coordinate. The refusal has to come from parsing the key, not from its length.
    noKey.key = QByteArray(1, '\x02') + QByteArray(32, '\xff');
    struct {
        const char *name;
        std::vector<FsBundle> bundles;
        bool pq;
        QString message;
    } cases[] = {
        {"none", {}, false, QStringLiteral("sealed for 1 to 255 devices")},
        {"256", std::vector<FsBundle>(256, r.bundles[0]), false, QStringLiteral("sealed for 1 to 255 devices")},
        {"no ML-KEM key", {classicOnly}, true, QStringLiteral("sealed post-quantum for a device with no ML-KEM key")},
        {"no key", {noKey}, false, QStringLiteral("a prekey that is no key")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ForwardSecrecy::seal(false, text(5), kSender, r.key, c.pq, c.bundles, kReceiver);
            // Reached only when seal() returns. An exception of another type is not caught here
            // and fails the test by itself.
            ADD_FAILURE() << "sealed";
        } catch (const CryptoArgumentError &e) {
            EXPECT_EQ(e.sentence(), c.message);
        }
    }
    // From the worker's fallback, the same error reaches the caller.
    EXPECT_THROW(stelvane::testing::waitFor(
                     ForwardSecrecy::sealAway(false, text(5), kSender, r.key, true, {classicOnly}, kReceiver)),
                 CryptoArgumentError);
    // The upper limit itself is allowed: 255 * 80 + 5 + 62 = 20467 bytes. Repeating the same
    // device is no error.
    std::vector<FsBundle> most(255, r.bundles[0]);
    EXPECT_EQ(ForwardSecrecy::seal(false, text(5), kSender, r.key, false, most, kReceiver).size(),
              255 * 80 + 5 + 62);
}

TEST(FsWorkerTest, SealsAndOpensAway) {
    FakeClock clock;
    Receivers r;
    const QByteArray plain = text(500);
    const QByteArray sealed =
        stelvane::testing::waitFor(ForwardSecrecy::sealAway(true, plain, kSender, r.key, true, r.bundles, kReceiver));
    EXPECT_EQ(sealed.size(), ForwardSecrecy::pqSize(2, 500));
    EXPECT_EQ(sealed.left(2), QByteArray::fromHex("0002"));
    // A timeout would have dropped the worker, so finding it running shows that the seal did not
    // come from that fallback.
    EXPECT_TRUE(FsWorker::instance().running());
    const FsOpened out = r.open(r.second, sealed);
    EXPECT_EQ(out.result, FsResult::opened);
    EXPECT_EQ(out.plaintext, plain);
}

TEST(FsWorkerTest, SilentWorkerFallsBackAfterFiveSecondsWithTheSameResult) {
    FakeClock clock;
    Receivers r;
    const QByteArray plain = text(100);
    const QByteArray sealedBefore = r.seal(plain, false);
    const QByteArray sealedOther = r.seal(plain, true);
    // The counter carries over from earlier tests, so only the difference from here means
    // anything.
    const int startedBefore = FsWorker::instance().started();

    // Shared, and captured by value in the runner, because the dropped threads may still be
    // waiting on it after this block ends.
    auto gate = std::make_shared<Gate>();
    {
        RunnerScope hang([gate](const FsJob &) -> std::optional<QByteArray> {
            gate->wait();
            return QByteArray("late answer");
        });

        // The job has to be under way before the clock moves, or the five seconds would not count
        // for it.
        auto sealing = ForwardSecrecy::sealAway(false, plain, kSender, r.key, false, r.bundles, kReceiver);
        clock.advance(4999);
        EXPECT_FALSE(sealing.isReady());
        clock.advance(1);
        const QByteArray sealed = stelvane::testing::waitFor(std::move(sealing));
        // Seals of the same text differ each time, so the fallback's work is checked by its size
        // and first byte and by opening it below.
        EXPECT_EQ(sealed.size(), 322);
        EXPECT_EQ(uint8_t(sealed[0]), 2);
        // A worker that missed its time is given up, not reused; the next job starts another.
        EXPECT_FALSE(FsWorker::instance().running());

        // Opening falls back too, with the plaintext the worker would give.
        auto opening = r.first.fs->openAway(kSender, r.key, sealed, kReceiver);
        clock.advance(5000);
        const FsOpened out = stelvane::testing::waitFor(std::move(opening));
        EXPECT_EQ(out.result, FsResult::opened);
        EXPECT_EQ(out.plaintext, plain);
    }
    // Released after the runner is restored, so the late answers arrive while normal jobs can run
    // again.
    gate->release(); // the dropped threads wake; nothing they say is taken

    // A fresh worker serves the next jobs.
    const FsOpened viaWorker = r.open(r.first, sealedBefore);
    EXPECT_EQ(viaWorker.result, FsResult::opened);
    EXPECT_EQ(viaWorker.plaintext, plain);
    EXPECT_EQ(r.open(r.second, sealedOther).plaintext, plain);
    EXPECT_TRUE(FsWorker::instance().running());
    // Only two new starts are certain, because the first worker dropped may have been running
    // since before this test.
    EXPECT_GE(FsWorker::instance().started(), startedBefore + 2); // two dropped, one fresh
}

TEST(FsWorkerTest, AnswersOtherThanBytes) {
    FakeClock clock;
    Receivers r;
    const QByteArray plain = text(64);
    const QByteArray sealed = r.seal(plain, false);
    {
        // A worker whose jobs raise: a seal is made here, an open is not retried.
        RunnerScope raising([](const FsJob &) -> std::optional<QByteArray> { throw std::runtime_error("no"); });
        // The thrown error does not reach the caller, and no clock has to move: a raising job is
        // answered at once, unlike a silent one.
        const QByteArray made = stelvane::testing::waitFor(
            ForwardSecrecy::sealAway(false, plain, kSender, r.key, false, r.bundles, kReceiver));
        EXPECT_TRUE(r.first.fs->wouldOpen(kSender, r.key, made, kReceiver));
        EXPECT_EQ(r.open(r.first, sealed).result, FsResult::bad);
    }
    // Unknown jobs give none.
    EXPECT_FALSE(ForwardSecrecy::work(FsJob{}));
    // The same bytes that just gave bad now open, so the failed job left no seen record behind.
    EXPECT_EQ(r.open(r.first, sealed).result, FsResult::opened);
}

TEST(ForwardSecretSeal, PassingRecords) {
    FakeClock clock;
    Device d;
    d.load();
    const QString key = QStringLiteral("0011223344556677");
    EXPECT_FALSE(d.fs->wasPassed(key));
    EXPECT_FALSE(d.fs->passAgain(key));
    // True only for the first marking. After that passAgain allows two more, which makes three
    // passes for one key, and then refuses.
    EXPECT_TRUE(d.fs->markPassed(key));
    EXPECT_FALSE(d.fs->markPassed(key));
    EXPECT_TRUE(d.fs->wasPassed(key));
    EXPECT_TRUE(d.fs->passAgain(key));
    EXPECT_TRUE(d.fs->passAgain(key));
    EXPECT_FALSE(d.fs->passAgain(key));

    // With the key above this marks one more than the limit, so exactly one is pushed out and "0"
    // stays.
    for (int i = 0; i < ForwardSecrecy::kPassedMax; ++i)
        d.fs->markPassed(QString::number(i));
    EXPECT_FALSE(d.fs->wasPassed(key)); // the oldest went first
    EXPECT_EQ(d.fs->passed().size(), size_t(ForwardSecrecy::kPassedMax));

    clock.advance(2000);
    const auto saved = parseJson(d.settings->values.value(QStringLiteral("fs_passed")).toUtf8());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->size(), size_t(ForwardSecrecy::kPassedMax));
    // Saved as an object from key to number; a key marked once and never passed again has 1.
    EXPECT_EQ((*saved)["0"], 1);
}
