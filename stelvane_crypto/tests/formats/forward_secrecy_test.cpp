/*
 * These tests drive ForwardSecrecy over in-memory stores and a fake clock, reading both its
 * answers and the writes it made. Loading or refreshing fills the device's own prekeys, which live
 * in the secrets store under fs_prekeys. Bundles from peers go in through heard(), come back
 * through targets(), and shape what bundleFor() sends; they are kept in the settings store with
 * the old-build, seen and passed records. Where time matters, the FakeClock is built before the
 * Device, and ages are measured from its time. A reopened device shows what survives a restart.
 */
#include "fs_fixture.h"

#include "stelvane_base/dev_log.h"

#include <gtest/gtest.h>

using namespace fs_test;

namespace {

// These are identities, not devices: one identity can have several devices, each with its own
// bundle. The device under test is hexId('a').
const QString kPeer = hexId('b');
const QString kOwn = hexId('c');

// A store whose writes take 10 ms of the process clock.
class SlowStore : public MemoryFsStore {
public:
    // The value and its log entry appear only after the pause, so a write stays pending until the
    // test moves the clock.
    QCoro::Task<void> write(QString name, QString text) override {
        auto pause = sleepFor(10);
        co_await std::move(pause);
        values.insert(name, text);
        writes << name;
    }
};

} // namespace

TEST(ForwardSecrecyStore, RejectsBadDeviceIds) {
    auto store = std::make_shared<MemoryFsStore>();
    // Upper-case digits, 31 digits and an empty id are each refused by the constructor, before any
    // load.
    for (const QString &bad : {QStringLiteral("ABCDEF0123456789ABCDEF0123456789"), hexId('a', 31), QString()}) {
        try {
            ForwardSecrecy fs(bad, store, store);
            FAIL() << "took " << bad.toStdString();
        } catch (const CryptoArgumentError &e) {
            EXPECT_EQ(e.sentence(), QStringLiteral("a device is named by 32 hex digits"));
        }
    }
}

TEST(ForwardSecrecyStore, FirstLoadMakesOnePrekeyAndLaterLoadsWriteNothing) {
    FakeClock clock;
    Device d;
    EXPECT_TRUE(stelvane::testing::waitFor(d.fs->tryLoad()));
    ASSERT_EQ(d.fs->prekeys().size(), 1u);
    EXPECT_TRUE(d.fs->prekeys()[0].kemSeed().has_value());
    EXPECT_EQ(d.fs->prekeys()[0].id().size(), 8);
    EXPECT_FALSE(d.fs->due());
    EXPECT_EQ(d.secrets->writes, QStringList{QStringLiteral("fs_prekeys")});

    // Five hours is short of the six at which a prekey becomes due, so loading again has no reason
    // to write.
    clock.advance(5 * kHour);
    auto again = d.reopened();
    stelvane::testing::waitFor(again->load());
    EXPECT_EQ(d.secrets->writes.size(), 1);
    ASSERT_EQ(again->prekeys().size(), 1u);
    // The reopened instance must give the same JSON, seed included, so the stored form loses
    // nothing that toJson() shows.
    EXPECT_EQ(again->prekeys()[0].toJson(), d.fs->prekeys()[0].toJson());
}

TEST(ForwardSecrecyStore, RotatesAndExpiresPrekeys) {
    FakeClock clock;
    Device d;
    d.load();
    const QString first = d.fs->prekeys()[0].id();

    // Exactly six hours is already due. The refresh appends the new prekey and keeps the old one,
    // so the list runs from oldest to newest.
    clock.advance(6 * kHour);
    EXPECT_TRUE(d.fs->due());
    stelvane::testing::waitFor(d.fs->refresh());
    ASSERT_EQ(d.fs->prekeys().size(), 2u);
    EXPECT_EQ(d.fs->prekeys()[0].id(), first);

    // The first prekey is now 38 days and 6 hours old, past its keeping time.
    clock.advance(38 * kDay);
    EXPECT_TRUE(d.fs->due());
    stelvane::testing::waitFor(d.fs->refresh());
    for (const auto &p : d.fs->prekeys())
        EXPECT_NE(p.id(), first);
}

TEST(ForwardSecrecyStore, RepairsStoredPrekeys) {
    FakeClock clock;
    const qint64 now = clock.nowMs();
    const NetKeys older = NetKeys::generate(), newer = NetKeys::generate();
    // Builds a record of two prekeys without ML-KEM seeds, the older made three hours ago and the
    // newest at the given time.
    auto stored = [&](qint64 newestMade) {
        Json list = Json::array();
        list.push_back(FsPrekey(QStringLiteral("00000001"), older, now - 3 * kHour, std::nullopt).toJson());
        list.push_back(FsPrekey(QStringLiteral("00000002"), newer, newestMade, std::nullopt).toJson());
        return QString::fromUtf8(dumpJson(list));
    };

    // The newest without an ML-KEM seed gets one and keeps the rest.
    Device d;
    // The newest is only an hour old, so no rotation is due and any change comes from the repair
    // alone.
    d.secrets->values[QStringLiteral("fs_prekeys")] = stored(now - kHour);
    d.load();
    ASSERT_EQ(d.fs->prekeys().size(), 2u);
    // Only the newest is given a seed; the older one stays as it was stored.
    EXPECT_FALSE(d.fs->prekeys()[0].kemSeed());
    const FsPrekey &fixed = d.fs->prekeys()[1];
    EXPECT_EQ(fixed.id(), QStringLiteral("00000002"));
    EXPECT_EQ(fixed.keys().scalar(), newer.scalar());
    EXPECT_EQ(fixed.made(), now - kHour);
    EXPECT_TRUE(fixed.kemSeed());

    // A newest made two days ahead (the clock was set back) is replaced.
    Device e;
    // Judged by age alone, this prekey would hold off rotation for 2 days and 6 hours. A third one
    // made now is added after it, and the two stored ones stay.
    e.secrets->values[QStringLiteral("fs_prekeys")] = stored(now + 2 * kDay);
    e.load();
    ASSERT_EQ(e.fs->prekeys().size(), 3u);
    EXPECT_EQ(e.fs->prekeys()[2].made(), now);
}

TEST(ForwardSecrecyStore, DamagedPrekeysAreLoggedEveryTime) {
    FakeClock clock;
    LogCapture log;
    Device d;
    d.secrets->values[QStringLiteral("fs_prekeys")] = QStringLiteral("{not a list");
    EXPECT_FALSE(stelvane::testing::waitFor(d.fs->tryLoad()));
    // A failed load leaves the object unloaded, so the second call reads and logs again instead of
    // reusing the first failure.
    EXPECT_FALSE(stelvane::testing::waitFor(d.fs->tryLoad()));
    EXPECT_FALSE(d.fs->loaded());
    EXPECT_EQ(log.count(u"fs_prekeys"), 2);
    EXPECT_FALSE(d.fs->bundleFor(kPeer, kOwn));
    EXPECT_TRUE(d.secrets->writes.isEmpty()); // the damaged record is left for repair, not overwritten

    // An unreadable secret store is logged the same way.
    Device unreadable;
    unreadable.secrets->failReads = true;
    EXPECT_FALSE(stelvane::testing::waitFor(unreadable.fs->tryLoad()));
    // The log spans the whole test: two lines from the damaged record and one from here.
    EXPECT_EQ(log.count(u"fs_prekeys"), 3);

    // A first prekey that cannot be stored leaves the layer off.
    Device unwritable;
    unwritable.secrets->failWritesOf = QStringLiteral("fs_prekeys");
    EXPECT_FALSE(stelvane::testing::waitFor(unwritable.fs->tryLoad()));
    EXPECT_FALSE(unwritable.fs->loaded());
    EXPECT_FALSE(unwritable.fs->bundleFor(kPeer, kOwn));

    // A list holding only unusable entries loads as no prekeys and starts afresh.
    Device e;
    // This text does parse as a list, unlike the damaged one above. Its first entry lacks the
    // other fields and the second has a value for "s" that is not hex; both are dropped and one
    // new prekey is made.
    e.secrets->values[QStringLiteral("fs_prekeys")] = QStringLiteral(R"([{"i":"x"},{"i":"00000001","s":"zz","m":1}])");
    EXPECT_TRUE(stelvane::testing::waitFor(e.fs->tryLoad()));
    EXPECT_EQ(e.fs->prekeys().size(), 1u);
}

TEST(ForwardSecrecyStore, FailedPrekeyWriteKeepsMemoryAndReachesTheCaller) {
    FakeClock clock;
    Device d;
    d.load();
    const Json before = d.fs->prekeys()[0].toJson();
    // Seven hours makes a rotation due, so refresh() has to write.
    clock.advance(7 * kHour);
    d.secrets->failWritesOf = QStringLiteral("fs_prekeys");
    EXPECT_THROW(stelvane::testing::waitFor(d.fs->refresh()), CryptoError);
    // Memory takes the new prekey only once it is stored. Otherwise a bundle could announce a
    // prekey that is gone after a restart.
    ASSERT_EQ(d.fs->prekeys().size(), 1u);
    EXPECT_EQ(d.fs->prekeys()[0].toJson(), before);
}

TEST(ForwardSecrecyStore, ConcurrentRefreshesShareOneRun) {
    FakeClock clock;
    auto settings = std::make_shared<MemoryFsStore>();
    auto secrets = std::make_shared<SlowStore>();
    ForwardSecrecy fs(hexId('a'), settings, secrets);
    auto loading = fs.load(); // writes the first prekey slowly
    // Started while the load is still waiting on its write, so it must join that run. A refresh
    // working on its own would make and write a second prekey.
    auto second = fs.refresh();
    // Ten milliseconds is exactly the pause of one SlowStore write, which lets both tasks finish.
    clock.advance(10);
    stelvane::testing::waitFor(std::move(loading));
    stelvane::testing::waitFor(std::move(second));
    EXPECT_EQ(secrets->writes, QStringList{QStringLiteral("fs_prekeys")});
    EXPECT_EQ(fs.prekeys().size(), 1u);
}

TEST(ForwardSecrecyBundles, HeardKeepsNewerBundlesAndUpdatesTheirPqFields) {
    FakeClock clock;
    const qint64 now = clock.nowMs();
    Device d;
    d.load();
    int calls = 0;
    // Counts the callbacks for kPeer alone, so hearing the same bundle twice must leave the count
    // at 1.
    d.fs->setCallbacks([&](const QString &identity, const FsBundle &, bool) { calls += identity == kPeer; }, {});

    const QByteArray kem = MlKem768::generate().keyPair.encapsulationKey;
    Json b = peerBundle(hexId('1'), QStringLiteral("0000000a"), now - kHour);
    b["q"] = kem.toBase64().toStdString();
    EXPECT_TRUE(d.fs->heard(kPeer, b));
    // Taken after the first bundle was stored, so the checks below count only later writes.
    const int peerWrites = int(d.settings->writes.count(QStringLiteral("fs_peers")));
    EXPECT_FALSE(d.fs->heard(kPeer, b));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(d.settings->writes.count(QStringLiteral("fs_peers")), peerWrites);

    // Same prekey, new heard list, no "q": updated in place, the key kept.
    Json update = b;
    update.erase("q");
    // The entry that is not hex is dropped and the rest are sorted, so 00000003 comes before
    // 0000000f in the result.
    update["h"] = Json::array({"0000000f", "00000003", "not-hex"});
    // The result is false because the prekey is not new, yet the changed list is still written
    // once.
    EXPECT_FALSE(d.fs->heard(kPeer, update));
    auto t = d.fs->targets(kPeer);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].heard, (QStringList{QStringLiteral("00000003"), QStringLiteral("0000000f")}));
    EXPECT_EQ(t[0].kem, kem);
    EXPECT_EQ(d.settings->writes.count(QStringLiteral("fs_peers")), peerWrites + 1);

    // Older or equally old bundles of the same device are ignored.
    EXPECT_FALSE(d.fs->heard(kPeer, peerBundle(hexId('1'), QStringLiteral("0000000b"), now - 2 * kHour)));
    EXPECT_EQ(d.fs->targets(kPeer)[0].prekey, QStringLiteral("0000000a"));

    // What is kept survives a restart.
    auto again = d.reopened();
    stelvane::testing::waitFor(again->load());
    ASSERT_EQ(again->targets(kPeer).size(), 1u);
    EXPECT_EQ(again->targets(kPeer)[0].toJson(), d.fs->targets(kPeer)[0].toJson());
}

TEST(ForwardSecrecyBundles, ValidationTable) {
    FakeClock clock;
    const qint64 now = clock.nowMs();
    Device d;
    d.load();

    QByteArray badKem = MlKem768::generate().keyPair.encapsulationKey;
    // ML-KEM packs 12-bit coefficients, low byte first: 0xFF plus the low four bits of the next
    // byte gives 0xFFF = 4095. Valid values stop at 3328, so the key must be refused.
    badKem[0] = char(0xFF);
    badKem[1] = char(badKem[1] | 0x0F); // first coefficient 4095
    QByteArray uncompressed = NetKeys::generate().publicKey();
    // In SEC 1 encoding 4 marks an uncompressed point, while compressed ones start with 2 or 3.
    uncompressed[0] = 4;

    struct Case {
        const char *name;
        Json bundle;
        bool taken;
    };
    Json withBadKem = peerBundle(hexId('2'), QStringLiteral("00000001"), now);
    withBadKem["q"] = badKem.toBase64().toStdString();
    Json selfReplacing = peerBundle(hexId('3'), QStringLiteral("00000001"), now);
    selfReplacing["r"] = toStd(hexId('3'));
    Json version1000 = peerBundle(hexId('4'), QStringLiteral("00000001"), now);
    version1000["v"] = 1000;
    Json upperHex = peerBundle(QStringLiteral("ABCDEF0123456789ABCDEF0123456789"), QStringLiteral("00000001"), now);
    Json notAPoint = peerBundle(hexId('5'), QStringLiteral("00000001"), now, QByteArray(1, '\x02') + QByteArray(32, '\xff'));
    // A bad optional field costs only that field and the bundle is still taken. A bad device id,
    // public key or time refuses the whole bundle; the row a day ahead is one millisecond over the
    // limit.
    Case cases[] = {
        {"bad ML-KEM key is dropped", withBadKem, true},
        {"r equal to d is dropped", selfReplacing, true},
        {"v of 1000 reads as 0", version1000, true},
        {"uncompressed key", peerBundle(hexId('6'), QStringLiteral("00000001"), now, uncompressed), false},
        {"not on the curve", notAPoint, false},
        {"upper-case device", upperHex, false},
        {"own device", peerBundle(hexId('a'), QStringLiteral("00000001"), now), false},
        {"more than a day ahead", peerBundle(hexId('7'), QStringLiteral("00000001"), now + kDay + 1), false},
        {"not an object", Json::array(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(d.fs->heard(kPeer, c.bundle), c.taken);
    }
    const auto t = d.fs->targets(kPeer);
    // Three bundles were taken, so the refused ones left no trace. Targets are ordered by device
    // id, which fixes the indexes used below.
    ASSERT_EQ(t.size(), 3u);
    EXPECT_FALSE(t[0].kem);             // device 2
    EXPECT_TRUE(t[1].replaces.isEmpty()); // device 3
    EXPECT_EQ(t[2].version, 0);           // device 4
    // A version of 0 is left out of the JSON instead of being written as a number.
    EXPECT_FALSE(t[2].toJson().contains("v"));
}

TEST(ForwardSecrecyBundles, NinthDeviceAndStaleBundlesAndOrder) {
    FakeClock clock;
    const qint64 now = clock.nowMs();
    Device d;
    d.load();
    // Nine devices, heard in an order unlike their ids; device 5 is made earliest.
    const char ids[] = {'9', '3', '7', '5', '1', '8', '2', '6', '4'};
    for (int i = 0; i < 9; ++i) {
        // Device 5 is three days old; the others are an hour old, less one millisecond per step.
        // Even the last one heard, device 4, is far newer than device 5.
        const qint64 made = ids[i] == '5' ? now - 3 * kDay : now - kHour - i;
        EXPECT_TRUE(d.fs->heard(kPeer, peerBundle(hexId(ids[i]), QStringLiteral("00000001"), made)));
    }
    auto t = d.fs->targets(kPeer);
    ASSERT_EQ(t.size(), 8u);
    QStringList devices;
    for (const auto &b : t)
        devices << b.device.left(1);
    // Eight devices are kept per peer. The ninth pushes out the bundle made earliest, not the one
    // heard first, and the rest come back sorted by id.
    EXPECT_EQ(devices.join(QString()), QStringLiteral("12346789"));

    // A bundle made exactly 7 days ago is dropped.
    Device e;
    e.load();
    e.fs->heard(kPeer, peerBundle(hexId('1'), QStringLiteral("00000001"), now - 7 * kDay));
    // One millisecond short of seven days is still kept, so the limit itself is already too old.
    e.fs->heard(kPeer, peerBundle(hexId('2'), QStringLiteral("00000001"), now - 7 * kDay + 1));
    t = e.fs->targets(kPeer);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].device, hexId('2'));
}

TEST(ForwardSecrecyBundles, BundleForSendsTheKemKeyUntilEveryDeviceHeardIt) {
    FakeClock clock;
    const qint64 now = clock.nowMs();
    Device d;
    // Set 29 days back, so the announcement still goes out now and has lapsed after the two-day
    // step at the end.
    d.fs->setReplaced(hexId('e'), now - 29 * kDay);
    d.load();
    const QString newest = d.fs->prekeys()[0].id();

    auto b = d.fs->bundleFor(kPeer, kOwn);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->device, d.fs->deviceId());
    EXPECT_EQ(b->prekey, newest);
    EXPECT_EQ(b->version, 2);
    EXPECT_TRUE(b->wantsPq);
    EXPECT_EQ(b->replaces, hexId('e'));
    ASSERT_TRUE(b->kem);
    // 1184 bytes is the size of an ML-KEM-768 encapsulation key.
    EXPECT_EQ(b->kem->size(), 1184);

    const QByteArray kem = MlKem768::generate().keyPair.encapsulationKey;
    Json one = peerBundle(hexId('1'), QStringLiteral("00000011"), now);
    one["q"] = kem.toBase64().toStdString();
    // Listing our newest prekey in "h" is how a device confirms that it has the KEM key sent with
    // it.
    one["h"] = Json::array({toStd(newest)});
    Json two = peerBundle(hexId('2'), QStringLiteral("00000022"), now);
    d.fs->heard(kPeer, one);
    d.fs->heard(kPeer, two);
    b = d.fs->bundleFor(kPeer, kOwn);
    EXPECT_TRUE(b->kem); // device 2 has not confirmed it
    // Device 2 sent no "q", so its prekey is not confirmed back to it.
    EXPECT_EQ(b->heard, QStringList{QStringLiteral("00000011")});

    // With both devices confirming, the large key is no longer needed and "q" disappears from the
    // bundle.
    two["h"] = Json::array({toStd(newest)});
    d.fs->heard(kPeer, two);
    b = d.fs->bundleFor(kPeer, kOwn);
    EXPECT_FALSE(b->kem);
    EXPECT_EQ(b->toJson().dump().find("\"q\""), std::string::npos);

    // Without the switch and without a peer asking, nothing post-quantum goes.
    d.fs->setPostQuantum(false);
    b = d.fs->bundleFor(kPeer, kOwn);
    EXPECT_FALSE(b->wantsPq);
    EXPECT_TRUE(b->heard.isEmpty());
    // Turning the switch off stops post-quantum use even though device 1 has sent its KEM key.
    EXPECT_FALSE(d.fs->pqReady(kPeer, d.fs->targets(kPeer), kOwn));
    Json asking = peerBundle(hexId('3'), QStringLiteral("00000033"), now);
    asking["w"] = 1;
    d.fs->heard(kOwn, asking); // another device of the own identity wants it
    // With the local switch still off, a wish from either identity is enough.
    EXPECT_TRUE(d.fs->pqWith(kPeer, kOwn));

    // 29 + 2 = 31 days since the replacement.
    clock.advance(2 * kDay);
    EXPECT_TRUE(d.fs->bundleFor(kPeer, kOwn)->replaces.isEmpty()); // announced for 30 days only
}

TEST(ForwardSecrecyBundles, OldBuildMarks) {
    // 19 December 2026, 12:00 UTC.
    FakeClock clock(1'797'681'600'000LL);
    Device d;
    d.load();
    int oldCalls = 0;
    d.fs->setCallbacks({}, [&](const QString &) { ++oldCalls; });

    // An empty device id marks the identity as a whole. Such a mark ends at a fixed time, however
    // recently it was set.
    d.fs->sawOld(kPeer, QString());
    EXPECT_EQ(oldCalls, 1);
    EXPECT_TRUE(d.fs->needsOld(kPeer));
    clock.advance(12 * kHour); // 20 December, 00:00
    EXPECT_FALSE(d.fs->needsOld(kPeer));

    // A mark that names a device outlives that fixed time: it still holds six days later, and
    // readsNew() stays false meanwhile.
    d.fs->sawOld(kPeer, hexId('1'));
    clock.advance(6 * kDay);
    EXPECT_TRUE(d.fs->needsOld(kPeer));
    EXPECT_FALSE(d.fs->readsNew(kPeer));

    // Hearing that device's bundle clears its mark.
    EXPECT_TRUE(d.fs->heard(kPeer, peerBundle(hexId('1'), QStringLiteral("00000001"), clock.nowMs())));
    EXPECT_FALSE(d.fs->needsOld(kPeer));
    EXPECT_TRUE(d.fs->readsNew(kPeer));

    // Rewritten only when new or more than an hour old.
    const int before = int(d.settings->writes.count(QStringLiteral("fs_old")));
    d.fs->sawOld(kOwn, hexId('2'));
    clock.advance(30 * 60 * 1000);
    d.fs->sawOld(kOwn, hexId('2'));
    // Two sightings 30 minutes apart cost one write, since the stored mark is less than an hour
    // old.
    EXPECT_EQ(d.settings->writes.count(QStringLiteral("fs_old")), before + 1);
    const auto old = parseJson(d.settings->values[QStringLiteral("fs_old")].toUtf8());
    ASSERT_TRUE(old);
    // The record is nested, with the identity outside and its devices inside.
    EXPECT_TRUE((*old)[toStd(kOwn)].contains(toStd(hexId('2'))));
}

TEST(ForwardSecrecyBundles, OlderRecordFormsLoad) {
    FakeClock clock;
    Device d;
    d.settings->values[QStringLiteral("fs_old")] = QStringLiteral(R"({"%1": %2})").arg(kPeer).arg(clock.nowMs());
    d.settings->values[QStringLiteral("fs_passed")] = QStringLiteral(R"(["k1", "k2", 5])");
    // Only the full pair survives; the entry with one item and the bare string are skipped, as is
    // the number in fs_passed.
    d.settings->values[QStringLiteral("fs_seen")] = QStringLiteral(R"([["r1","00000001"],["r2"],"x"])");
    // An unreadable peers record must not stop the other records from loading, unlike damage to
    // fs_prekeys.
    d.settings->values[QStringLiteral("fs_peers")] = QStringLiteral("garbage");
    d.load();
    // Here the identity maps straight to a time, with no device named, so the mark counts only
    // before the fixed end. The comparison holds on whichever side of it the fake clock starts.
    EXPECT_TRUE(d.fs->needsOld(kPeer) == (clock.nowMs() < ForwardSecrecy::kOldBuildsCopiedUntil));
    EXPECT_TRUE(d.fs->wasPassed(QStringLiteral("k1")));
    EXPECT_TRUE(d.fs->passAgain(QStringLiteral("k2")));
    EXPECT_EQ(d.fs->passed().size(), 2u);
    EXPECT_EQ(d.fs->seen().size(), 1u);
}

TEST(ForwardSecrecyBundles, WipeEmptiesEveryRecord) {
    FakeClock clock;
    Device d;
    d.load();
    d.fs->heard(kPeer, peerBundle(hexId('1'), QStringLiteral("00000001"), clock.nowMs()));
    d.fs->markPassed(QStringLiteral("p"));
    stelvane::testing::waitFor(d.fs->wipe());
    // The "?" fallback tells a missing record from an emptied one: wipe() must write an empty
    // value, not just leave the name out.
    EXPECT_EQ(d.secrets->values.value(QStringLiteral("fs_prekeys"), QStringLiteral("?")), QString());
    for (const char *name : {"fs_peers", "fs_seen", "fs_old", "fs_passed"})
        EXPECT_EQ(d.settings->values.value(QString::fromLatin1(name), QStringLiteral("?")), QString()) << name;
    EXPECT_FALSE(d.fs->bundleFor(kPeer, kOwn));
    EXPECT_TRUE(d.fs->targets(kPeer).empty());
    // With no prekeys left one is due at once, and a refresh is enough to make bundles available
    // again without another load.
    EXPECT_TRUE(d.fs->due());
    stelvane::testing::waitFor(d.fs->refresh());
    EXPECT_TRUE(d.fs->bundleFor(kPeer, kOwn));
}

TEST(ForwardSecrecyRecords, InsertionMapCopiesStandAlone) {
    InsertionMap<int> a;
    a.set(QStringLiteral("x"), 1);
    a.set(QStringLiteral("y"), 2);
    // The copy holds x then y. After x is removed from a and set again, a runs y, x while b keeps
    // its order, so removeOldest() takes x from b. A copy sharing positions with its source would
    // lose the wrong entry.
    InsertionMap<int> b = a;
    a.remove(QStringLiteral("x"));
    a.set(QStringLiteral("x"), 3); // goes last in a
    b.removeOldest();              // x leaves b only
    ASSERT_NE(b.find(QStringLiteral("y")), nullptr);
    EXPECT_EQ(*b.find(QStringLiteral("y")), 2);
    EXPECT_FALSE(b.contains(QStringLiteral("x")));
    EXPECT_EQ(a.begin()->first, QStringLiteral("y"));
    EXPECT_EQ(*a.find(QStringLiteral("x")), 3);
}
