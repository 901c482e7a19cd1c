// Circle epoch keys, key inboxes and key boxes.

#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/circles/circle_keys.h"
#include "quorvel_messaging/circles/circle_room.h"
#include "quorvel_messaging/net/kept_values.h"
#include "stelvane_base/file_faults.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/user_error.h"
#include "stelvane_crypto/fs_store.h"
#include "stelvane_crypto/net_crypto.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::Json;
using quorvel::FilesFsStore;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::MemoryFsStore;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::waitFor;

namespace {

// One device's circle keys over a memory store, with a clock the test moves by hand. Passing the
// same account to two devices makes them two devices of one person, with different device ids.
struct Device {
    explicit Device(std::shared_ptr<KeysSigner> account = std::make_shared<KeysSigner>(NetKeys::generate()))
        : signer(std::move(account)), store(std::make_shared<MemoryFsStore>()),
          keys(NetCrypto::hex(NetCrypto::randomBytes(16)), store) {
        // The clock reads this object's now at each call, so changing now moves time for keys at
        // once. It is set before load so that loading already runs on the test's time. The
        // captured this means a Device must not be copied or moved.
        keys.clock = [this] { return now; };
        waitFor(keys.load());
    }
    std::shared_ptr<KeysSigner> signer;
    std::shared_ptr<MemoryFsStore> store;
    qint64 now = 1'700'000'000'000;
    CircleKeys keys;

    QString id() const { return signer->id(); }
    // Goes through the signed announcement and its check, as another member would receive it,
    // instead of reaching into keys. The result is dereferenced unchecked, so this is for
    // announcements that must be valid.
    CircleInbox inbox(const Circle &c) {
        auto said = waitFor(keys.inboxSaid(c.seed, signer));
        return *CircleKeys::inboxOf(c.seed, id(), said);
    }
};

// Makes a circle with a random seed and a version 1 manifest signed by its owner. The signature is
// needed because epochs are later checked against this manifest with trusted().
Circle circleOf(const KeysSigner &owner) {
    Circle c;
    c.seed = NetCrypto::hex(NetCrypto::randomBytes(32));
    c.owner = NetCrypto::hex(owner.publicKey());
    c.manifest = CircleManifest::make({.name = QStringLiteral("T"), .owner = c.owner, .version = 1});
    // The callback holds its own shared signer built from the same keys, so it does not depend on
    // how long the caller's reference lives.
    auto s = std::make_shared<KeysSigner>(owner.keys());
    c.manifest = waitFor(c.manifest.signedBy(owner.id(), owner.publicKey(), [s](QByteArray b) { return s->sign(b); }));
    return c;
}

} // namespace

// Follows one circle from the key derived from its seed to its first epoch. Before a rotation,
// known is 0 and frames open with the circle's base key; afterwards they need the epoch key that
// the member got through its inbox.
TEST(CircleKeysSealing, SeedKeyUntilAnEpochThenEpochFrames) {
    Device owner, member;
    const Circle c = circleOf(*owner.signer);
    const QByteArray base = c.key();
    EXPECT_EQ(owner.keys.known(c.seed), 0);
    EXPECT_FALSE(owner.keys.lacking(c.seed));
    auto plain = owner.keys.seal(c.seed, base, "circle", "hello");
    ASSERT_TRUE(plain);
    EXPECT_EQ(*NetCrypto::open(base, *plain), "hello");
    EXPECT_FALSE(member.keys.open(c.seed, base, "circle", *plain).stale);

    auto msgs = waitFor(owner.keys.rotate(c, owner.signer, {member.inbox(c)}));
    ASSERT_TRUE(msgs);
    ASSERT_EQ(msgs->size(), 1u);
    EXPECT_EQ((*msgs)[0]["t"], "rk");
    EXPECT_TRUE(member.keys.take(c, member.id(), (*msgs)[0]));
    // take reports whether the message brought something new, so a repeat returns false.
    EXPECT_FALSE(member.keys.take(c, member.id(), (*msgs)[0])); // the same message again
    auto sealed = owner.keys.seal(c.seed, base, "circle", "hi");
    ASSERT_TRUE(sealed);
    // An epoch frame starts with the three bytes QE1 and the epoch number in four bytes, high byte
    // first: 00 00 00 01 is epoch 1.
    EXPECT_EQ(sealed->left(7), QByteArray("QE1\0\0\0\x01", 7));
    // Once an epoch exists, holding the circle's base key is no longer enough to read new frames.
    EXPECT_FALSE(NetCrypto::open(base, *sealed));
    const CircleOpened o = member.keys.open(c.seed, base, "circle", *sealed);
    EXPECT_EQ(o.bytes, QByteArray("hi"));
    // Another label does not open it, and a stranger lacks the key.
    EXPECT_FALSE(member.keys.open(c.seed, base, "space", *sealed).bytes);
    Device stranger;
    // wanted tells that the frame is a real epoch frame whose key this device does not have, as
    // opposed to bytes that are no such frame.
    EXPECT_TRUE(stranger.keys.open(c.seed, base, "circle", *sealed).wanted);
    // A 39-byte payload starting with the magic is no epoch seal.
    EXPECT_FALSE(stranger.keys.open(c.seed, base, "circle", QByteArray("QE1") + QByteArray(36, 'x')).wanted);
}

TEST(CircleKeysSealing, HintsMakeOlderKeysStaleAfterTwoMinutes) {
    Device owner;
    const Circle c = circleOf(*owner.signer);
    // Each rotation raises the epoch by one even with no inboxes to send to, so the owner ends at
    // epoch 4.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(waitFor(owner.keys.rotate(c, owner.signer, {})));
    auto under4 = owner.keys.seal(c.seed, c.key(), "circle", "x");
    ASSERT_TRUE(under4);
    // A hint says that epoch 5 exists without giving its key.
    EXPECT_TRUE(owner.keys.hint(c.seed, 5));
    // With a newer epoch known but its key lacking, seal returns nothing rather than using the
    // older key 4.
    EXPECT_FALSE(owner.keys.seal(c.seed, c.key(), "circle", "x"));
    owner.now += 120000;
    // At exactly 120000 ms after the hint a frame under epoch 4 still counts as fresh; at 120001
    // ms it is stale. The limit itself belongs to the allowed time.
    EXPECT_FALSE(owner.keys.open(c.seed, c.key(), "circle", *under4).stale);
    owner.now += 1;
    EXPECT_TRUE(owner.keys.open(c.seed, c.key(), "circle", *under4).stale);
}

TEST(CircleKeysEpochs, NumbersAndTrust) {
    Device owner;
    const Circle c = circleOf(*owner.signer);
    auto msgs = waitFor(owner.keys.rotate(c, owner.signer, {}));
    // "h" is the signed epoch header that goes with the boxes. It is edited below to try out
    // single fields.
    Json h = (*msgs)[0]["h"];
    EXPECT_TRUE(CircleEpoch::fromJson(h)->trusted(c.manifest));
    // Epoch numbers run from 1 to 4294901760. The pairs check the top value, the one just above
    // it, and zero.
    for (auto [e, reads] : std::vector<std::pair<qint64, bool>>{{4294901760LL, true}, {4294901761LL, false}, {0, false}}) {
        h["e"] = e;
        EXPECT_EQ(bool(CircleEpoch::fromJson(h)), reads) << e;
    }
    Device other;
    // A signer who does not own the circle gets no rotation at all, not one that others would
    // later refuse.
    EXPECT_FALSE(waitFor(other.keys.rotate(c, other.signer, {})));
    h = (*msgs)[0]["h"];
    // The header still parses with a changed "at", but the signature no longer matches, so reading
    // a header and trusting it are separate steps.
    h["at"] = 5;
    EXPECT_FALSE(CircleEpoch::fromJson(h)->trusted(c.manifest));
    // A hint at the highest allowed number is accepted. The next epoch would be 4294901761, out of
    // range, so the owner's rotation gives nothing instead of wrapping round.
    EXPECT_TRUE(owner.keys.hint(c.seed, 4294901760LL));
    EXPECT_FALSE(waitFor(owner.keys.rotate(c, owner.signer, {})));
}

TEST(CircleKeysBoxes, MessagesArePacked) {
    CircleEpoch ep;
    ep.s = QString(64, u'a');
    ep.e = 1;
    ep.c = QString(64, u'b');
    // Builds n boxes whose JSON is exactly chars long. The wrapping {"i":""} takes 8 characters,
    // so a box of 20 carries 12 x's.
    auto sized = [](int n, int chars) {
        std::vector<Json> out;
        for (int i = 0; i < n; ++i)
            out.push_back(Json{{"i", std::string(size_t(chars - 8), 'x')}});
        return out;
    };
    // A rotation with nobody to send to still makes one message, because the header has to travel
    // even when the box list is empty.
    auto none = CircleKeys::messagesOf(ep, {});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0]["t"], "rk");
    EXPECT_TRUE(none[0]["x"].empty());
    // A message holds at most 200 boxes, so 450 are split into 200, 200 and 50. The first is "rk"
    // and the later ones are "kb".
    auto many = CircleKeys::messagesOf(ep, sized(450, 20));
    ASSERT_EQ(many.size(), 3u);
    EXPECT_EQ(many[0]["x"].size(), 200u);
    EXPECT_EQ(many[1]["t"], "kb");
    EXPECT_EQ(many[2]["x"].size(), 50u);
    // 49990 of box text, then a box of 20 characters: 49990 + 21 > 50000.
    std::vector<Json> boxes = sized(1, 49989);
    // Each box counts one character more than its own text. Two boxes are far below the limit of
    // 200, so here it is the text size of 50011 that forces the second message.
    ASSERT_EQ(stelvane::dumpJson(boxes[0]).size() + 1, 49990);
    boxes.push_back(sized(1, 20)[0]);
    ASSERT_EQ(stelvane::dumpJson(boxes[1]).size(), 20);
    EXPECT_EQ(CircleKeys::messagesOf(ep, boxes).size(), 2u);
}

TEST(CircleKeysInbox, AnnouncementIsSignedAndChecked) {
    Device d;
    const Circle c = circleOf(*d.signer);
    const Json said = waitFor(d.keys.inboxSaid(c.seed, d.signer));
    const QByteArray k = QByteArray::fromHex(QByteArray::fromStdString(said["k"].get<std::string>()));
    // The signed text is spelled out here instead of being taken from CircleKeys, so a change to
    // its wording or field order shows up as a failure. It joins the seed with "d" and "b".
    const QString text = QStringLiteral("quorvel-circle inbox v1|") + c.seed + u'|' +
                         QString::fromStdString(said["d"].get<std::string>()) + u'|' +
                         QString::fromStdString(said["b"].get<std::string>());
    EXPECT_TRUE(NetCrypto::verify(k, text.toUtf8(), QByteArray::fromHex(QByteArray::fromStdString(said["sig"]))));
    const QByteArray q = QByteArray::fromBase64(QByteArray::fromStdString(said["q"]));
    EXPECT_EQ(q.size(), 1184);
    const QByteArray b = QByteArray::fromHex(QByteArray::fromStdString(said["b"]));
    // The key in "q" has a signature of its own in "sq", over a message that also binds the seed,
    // "d" and "b". That is why a bad "q" or "sq" can cost the inbox its kem part and leave the
    // rest usable.
    EXPECT_TRUE(NetCrypto::verify(k, CircleKeys::inboxPqMessage(c.seed, QString::fromStdString(said["d"]), b, q),
                                  QByteArray::fromHex(QByteArray::fromStdString(said["sq"]))));
    auto in = CircleKeys::inboxOf(c.seed, d.id(), said);
    ASSERT_TRUE(in);
    EXPECT_TRUE(in->kem);
    // Another sender's id, or a bad signature: refused.
    EXPECT_FALSE(CircleKeys::inboxOf(c.seed, QString(32, u'0'), said));
    // A coefficient of 3329 or a non-hex "sq": classical only.
    Json bad = said;
    QByteArray q2 = q;
    q2[0] = char(0x01);
    // ML-KEM packs coefficients in 12 bits, low byte first: byte 0 gives 0x01 and the low half of
    // byte 1 gives 0xd, together 0xd01. The upper half belongs to the next coefficient and is
    // kept. Valid coefficients are below 3329, so this is the first value out of range.
    q2[1] = char((q2[1] & 0xf0) | 0x0d); // 0x0d01 = 3329
    bad["q"] = q2.toBase64().toStdString();
    EXPECT_FALSE(CircleKeys::inboxOf(c.seed, d.id(), bad)->kem);
    bad = said;
    // The length is right for a 64-byte signature in hex, but z is not a hex digit. inboxOf must
    // still return an inbox, as its result is dereferenced here.
    bad["sq"] = std::string(128, 'z');
    EXPECT_FALSE(CircleKeys::inboxOf(c.seed, d.id(), bad)->kem);
}

TEST(CircleKeysInbox, RetiredInboxesOpenFor38Days) {
    Device owner, member;
    const Circle c = circleOf(*owner.signer);
    // Kept from before the renewal, so the owner can go on sealing to an inbox the member has
    // since retired.
    const CircleInbox old = member.inbox(c);
    member.now += 604800000; // a week: the inbox is renewed
    ASSERT_TRUE(member.keys.renewInbox());
    member.now += 37LL * 86400000;
    auto m1 = waitFor(owner.keys.rotate(c, owner.signer, {old}));
    // 37 days after retirement the member still holds the old private key and can take the epoch
    // sealed to it.
    EXPECT_TRUE(member.keys.take(c, member.id(), (*m1)[0]));
    member.now += 86400000; // 38 days since it was retired
    auto m2 = waitFor(owner.keys.rotate(c, owner.signer, {old}));
    // At exactly 38 days the retired inbox no longer opens anything, so the limit itself is
    // already too late.
    EXPECT_FALSE(member.keys.take(c, member.id(), (*m2)[0]));
    // A hybrid box reaches the current inbox as well.
    auto m3 = waitFor(owner.keys.rotate(c, owner.signer, {member.inbox(c)}));
    ASSERT_TRUE((*m3)[0]["x"][0].contains("c"));
    EXPECT_TRUE(member.keys.take(c, member.id(), (*m3)[0]));
}

TEST(CircleKeysStore, SavedAndLoadedBack) {
    Device owner;
    const Circle c = circleOf(*owner.signer);
    ASSERT_TRUE(waitFor(owner.keys.rotate(c, owner.signer, {})));
    // An explicit save that has been waited for, so the store read below sees the finished state.
    waitFor(owner.keys.save());
    const auto text = waitFor(owner.store->read(QStringLiteral("circle_keys")));
    ASSERT_TRUE(text);
    CircleKeys again(QString(), owner.store);
    waitFor(again.load());
    // The second object was made without a device id, so the matching one must have come from the
    // store.
    EXPECT_EQ(again.deviceId(), owner.keys.deviceId());
    ASSERT_TRUE(again.current(c.seed));
    EXPECT_EQ(again.current(c.seed)->e, 1);
    EXPECT_EQ(again.inboxPublicKey(), owner.keys.inboxPublicKey());
    // Valid JSON of the wrong shape. load throws instead of carrying on as if no keys had been
    // kept.
    waitFor(owner.store->write(QStringLiteral("circle_keys"), QStringLiteral("[1]")));
    CircleKeys bad(QString(), owner.store);
    EXPECT_THROW(waitFor(bad.load()), std::exception);
}

// An inbox announcement carries its signed made time; an older one heard
// again does not replace the newer inbox.
TEST(CircleKeysInbox, ReplayedOldAnnouncementDoesNotWin) {
    Device d;
    const Circle c = circleOf(*d.signer);
    const Json old = waitFor(d.keys.inboxSaid(c.seed, d.signer));
    // Moving a week ahead makes renewInbox produce a new inbox, and gives the second announcement
    // a later made time than the first.
    d.now += 604800000;
    ASSERT_TRUE(d.keys.renewInbox());
    const Json fresh = waitFor(d.keys.inboxSaid(c.seed, d.signer));
    auto oldIn = CircleKeys::inboxOf(c.seed, d.id(), old);
    auto freshIn = CircleKeys::inboxOf(c.seed, d.id(), fresh);
    ASSERT_TRUE(oldIn && freshIn && oldIn->made && freshIn->made);
    EXPECT_LT(*oldIn->made, *freshIn->made);
    // The old announcement with its time moved one past the fresh one. The time is covered by a
    // signature, so made comes back empty, while the inbox itself is still read.
    Json forged = old;
    forged["im"] = *freshIn->made + 1;
    EXPECT_FALSE(CircleKeys::inboxOf(c.seed, d.id(), forged)->made);
    CircleRoom room(c, nullptr, &d.keys, {});
    // The fresh inbox goes in first, so both later calls try to replace it. All three come from
    // the same device, so the room keeps one entry, and neither an older time nor a missing one
    // displaces it.
    room.keepInbox(*freshIn);
    room.keepInbox(*oldIn);
    room.keepInbox(*CircleKeys::inboxOf(c.seed, d.id(), forged));
    ASSERT_EQ(room.inboxList().size(), 1u);
    EXPECT_EQ(room.inboxList()[0].publicKey, freshIn->publicKey);
}

// A key is due once it has served 7, 14 or 30 days by the number of
// inboxes, and only when something was said since it was made.
TEST(CircleKeysRenewal, DueAfterItsPeriodWhenSomethingWasSaid) {
    const qint64 day = 86400000;
    // The size limits are inclusive: 1000 inboxes still have 7 days and 1001 have 14; 10000 have
    // 14 and 10001 have 30.
    for (auto [inboxes, days] : std::vector<std::pair<qint64, qint64>>{{0, 7}, {1000, 7}, {1001, 14}, {10000, 14}, {10001, 30}}) {
        Device owner;
        const Circle c = circleOf(*owner.signer);
        EXPECT_FALSE(owner.keys.renewDue(c.seed, inboxes, 0)) << "nothing said yet";
        owner.keys.noteSaid(c.seed);
        // No epoch yet: due once the delay has passed since the first word.
        EXPECT_FALSE(owner.keys.renewDue(c.seed, inboxes, 60000));
        owner.now += 60000;
        // Due at exactly the delay: 60000 ms after the first word, where the same call at 0 ms was
        // refused.
        EXPECT_TRUE(owner.keys.renewDue(c.seed, inboxes, 60000));
        ASSERT_TRUE(waitFor(owner.keys.rotate(c, owner.signer, {})));
        const qint64 made = owner.now;
        // 400 days is far beyond the longest period, so only the lack of anything said can hold
        // the renewal back.
        owner.now += 400 * day;
        EXPECT_FALSE(owner.keys.renewDue(c.seed, inboxes, 0)) << "nothing said since the epoch";
        owner.keys.noteSaid(c.seed);
        // The clock goes back to one millisecond before the due time, which is the period plus the
        // delay counted from the epoch's making. For 7 days that is 604800000 + 5000 - 1 ms. The
        // word noted at 400 days still counts, since it is later than the epoch.
        owner.now = made + days * day + 5000 - 1;
        EXPECT_FALSE(owner.keys.renewDue(c.seed, inboxes, 5000)) << inboxes;
        owner.now += 1;
        EXPECT_TRUE(owner.keys.renewDue(c.seed, inboxes, 5000)) << inboxes;
        // One period short of the next size's.
        if (days < 30) {
            // Adding 9001 moves every row into a longer period: 0 becomes 9001 with 14 days, and
            // 1000 becomes 10001 with 30. At the shorter period's end the key is therefore not yet
            // due. Rows with 30 days are left out, as no longer period exists.
            owner.now = made + days * day;
            EXPECT_FALSE(owner.keys.renewDue(c.seed, inboxes + 9001, 0));
        }
    }
}

TEST(CircleKeysRenewal, SaidTimeIsWrittenAtMostHourly) {
    Device owner;
    const Circle c = circleOf(*owner.signer);
    waitFor(owner.keys.save());
    // The count after a first save is the baseline, so the later checks count only writes caused
    // from here on.
    const qsizetype before = owner.store->writes.size();
    owner.keys.noteSaid(c.seed);
    owner.now += 3600000;
    // Exactly one hour after the first word causes no write of its own; the time must be more than
    // an hour on.
    owner.keys.noteSaid(c.seed);
    waitFor(owner.keys.save());
    EXPECT_EQ(owner.store->writes.size(), before + 2); // one for the words, one asked for here
    owner.now += 1;
    owner.keys.noteSaid(c.seed);
    // This word comes 3600001 ms after the first. Its write is started by noteSaid and nobody
    // waits for it directly, so the test pumps until the third one appears.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return owner.store->writes.size() == before + 3; }, 5000));
    // The said time comes back after a restart.
    CircleKeys again(QString(), owner.store);
    waitFor(again.load());
    // The value read back is the time of the last word, not of an earlier one.
    EXPECT_EQ(again.saidAt(c.seed), owner.now);
}

// Two devices of the owner made epoch 7 at once: both keep the smaller
// commitment, and only the maker of the other one changes again.
TEST(CircleKeysRenewal, SplitEpochIsReplacedByTheLosersMaker) {
    auto account = std::make_shared<KeysSigner>(NetKeys::generate());
    Device a(account), b(account);
    const Circle c = circleOf(*account);
    // The hint puts both devices at a known epoch 6 without a key, so each one's rotation makes
    // epoch 7 on its own.
    for (Device *d : {&a, &b})
        EXPECT_TRUE(d->keys.hint(c.seed, 6));
    auto fromA = waitFor(a.keys.rotate(c, a.signer, {b.inbox(c)}));
    auto fromB = waitFor(b.keys.rotate(c, b.signer, {a.inbox(c)}));
    ASSERT_TRUE(fromA && fromB);
    // A device cannot know of a split until the other's message for the same number arrives.
    EXPECT_FALSE(a.keys.split(c.seed));
    // take returns true although the device already has an epoch 7, because the competing one is
    // news to it.
    EXPECT_TRUE(b.keys.take(c, b.id(), (*fromA)[0]));
    EXPECT_TRUE(a.keys.take(c, a.id(), (*fromB)[0]));
    for (Device *d : {&a, &b}) {
        EXPECT_TRUE(d->keys.split(c.seed));
        EXPECT_EQ(d->keys.newest(c.seed)->e, 7);
        EXPECT_FALSE(d->keys.renewDue(c.seed, 0, 0));
    }
    EXPECT_EQ(a.keys.newest(c.seed)->c, b.keys.newest(c.seed)->c);
    // The keys are random, so which commitment is smaller changes from run to run. Comparing the
    // kept one with the one a made shows who lost, and the rest is written for loser and winner.
    const bool aLost = a.keys.newest(c.seed)->c != CircleEpoch::fromJson((*fromA)[0]["h"])->c;
    Device &loser = aLost ? a : b;
    Device &winner = aLost ? b : a;
    EXPECT_TRUE(loser.keys.shouldChangeAgain(c.seed));
    EXPECT_FALSE(winner.keys.shouldChangeAgain(c.seed));
    // Recording that the change is under way turns the request off, so the loser does not rotate
    // twice for one split.
    loser.keys.changingAgain(c.seed);
    EXPECT_FALSE(loser.keys.shouldChangeAgain(c.seed));
    auto again = waitFor(loser.keys.rotate(c, loser.signer, {winner.inbox(c)}));
    ASSERT_TRUE(again);
    // Epoch 8 comes from the loser alone. Once the winner takes it, both share one newest key and
    // the split is over.
    EXPECT_TRUE(winner.keys.take(c, winner.id(), (*again)[0]));
    EXPECT_EQ(winner.keys.current(c.seed)->e, 8);
    EXPECT_FALSE(winner.keys.split(c.seed));
}

namespace {

// The keys in a kept file, written through the durable writer that tests
// make fail.
std::shared_ptr<FilesFsStore> keptKeysIn(const QString &folder) {
    return std::make_shared<FilesFsStore>([folder] { return std::optional<QString>(folder); });
}

// The keys as the next start reads them from the folder.
std::unique_ptr<CircleKeys> keysReadAgain(const QString &folder, const QString &device) {
    // A new store and a new key object, so nothing held in memory by the earlier ones can hide
    // what was or was not written.
    auto again = std::make_unique<CircleKeys>(device, keptKeysIn(folder));
    waitFor(again->load());
    return again;
}

// Writes wait until the test lets them through.
class GatedStore : public stelvane::crypto::FsStore {
public:
    QCoro::Task<std::optional<QString>> read(QString name) override {
        auto t = inner.read(name);
        co_return co_await std::move(t);
    }
    QCoro::Task<void> write(QString name, QString text) override {
        // The gate is looked at when a write begins: with none set the write goes straight
        // through. The local copy keeps the pending object alive while the write waits, even if
        // the test replaces gate meanwhile.
        if (auto g = gate) {
            auto opened = stelvane::outcome<bool>(g);
            co_await std::move(opened);
        }
        auto t = inner.write(name, text);
        co_await std::move(t);
    }
    MemoryFsStore inner;
    std::shared_ptr<stelvane::Pending<bool>> gate;
};

} // namespace

// forget must write the state without the circle before dropping it from memory. If it dropped the
// keys first, a failed write would leave memory and disk disagreeing, and a retry would find
// nothing to remove.
TEST(CircleKeysKept, ALeaveWhileTheDiskFailsFailsAndItsRetryWritesAgain) {
    QTemporaryDir dir;
    stelvane::FileFaultScope faults;
    auto owner = std::make_shared<KeysSigner>(NetKeys::generate());
    const QString device = NetCrypto::hex(NetCrypto::randomBytes(16));
    CircleKeys keys(device, keptKeysIn(dir.path()));
    waitFor(keys.load());
    const Circle left = circleOf(*owner);
    const Circle kept = circleOf(*owner);
    ASSERT_TRUE(waitFor(keys.rotate(left, owner, {})));
    ASSERT_TRUE(waitFor(keys.rotate(kept, owner, {})));

    // Armed after both rotations have been written, so the first rename from here on, the one made
    // by forget, is the one that fails.
    stelvane::FileFaults::failNth(stelvane::FileOp::Rename, 1, true);
    EXPECT_THROW(waitFor(keys.forget(left.seed)), stelvane::UserError);
    EXPECT_TRUE(keys.current(left.seed)); // kept until its removal is written
    stelvane::FileFaults::clear();
    // The file still holds the earlier state whole, since the new one never took its place.
    EXPECT_TRUE(keysReadAgain(dir.path(), device)->current(left.seed));

    // Another save keeps it, as the failed leave left it.
    waitFor(keys.save());
    EXPECT_TRUE(keysReadAgain(dir.path(), device)->current(left.seed));

    // The user's retry finds it and writes the state without it.
    waitFor(keys.forget(left.seed));
    EXPECT_FALSE(keys.current(left.seed));
    const auto again = keysReadAgain(dir.path(), device);
    EXPECT_FALSE(again->current(left.seed));
    // The whole record is gone, not just the key: known is back at 0, as for a circle never seen.
    // The other circle's key must survive the same write.
    EXPECT_EQ(again->known(left.seed), 0);
    EXPECT_TRUE(again->current(kept.seed));
}

// A new epoch key must be on disk before it seals anything or leaves the device. Otherwise a
// restart could lose a key that others already use. The first half makes the write fail, the
// second holds it open.
TEST(CircleKeysKept, ARotatedKeyIsUsedAndHandedOutOnlyOnceWritten) {
    QTemporaryDir dir;
    stelvane::FileFaultScope faults;
    Device member;
    auto owner = std::make_shared<KeysSigner>(NetKeys::generate());
    const QString device = NetCrypto::hex(NetCrypto::randomBytes(16));
    CircleKeys keys(device, keptKeysIn(dir.path()));
    waitFor(keys.load());
    const Circle c = circleOf(*owner);
    ASSERT_TRUE(waitFor(keys.rotate(c, owner, {})));
    ASSERT_EQ(keys.current(c.seed)->e, 1);

    // The write fails: the rotation fails, nothing seals with the new key,
    // and the next start knows only the first epoch.
    stelvane::FileFaults::failNth(stelvane::FileOp::Rename, 1, true);
    EXPECT_THROW(waitFor(keys.rotate(c, owner, {member.inbox(c)})), stelvane::UserError);
    EXPECT_EQ(keys.current(c.seed)->e, 1);
    EXPECT_EQ(keys.known(c.seed), 1);
    // Bytes 3 to 6 of a frame, just after the magic, are the epoch number, so this shows that
    // sealing still uses epoch 1.
    EXPECT_EQ(keys.seal(c.seed, c.key(), "circle", "hi")->mid(3, 4), QByteArray("\0\0\0\x01", 4));
    stelvane::FileFaults::clear();
    EXPECT_EQ(keysReadAgain(dir.path(), device)->known(c.seed), 1);

    // While the write is under way the new key is neither used nor given.
    auto gated = std::make_shared<GatedStore>();
    CircleKeys slow(device, gated);
    waitFor(slow.load());
    // No gate is set yet, so epoch 1 is written at once and gives the held rotation something to
    // fall back on.
    ASSERT_TRUE(waitFor(slow.rotate(c, owner, {})));
    gated->gate = std::make_shared<stelvane::Pending<bool>>();
    // The outer optional is filled when the rotation has finished; the inner one is rotate's own
    // answer, which is empty when it is refused.
    std::optional<std::optional<std::vector<Json>>> handed;
    const std::vector<CircleInbox> to{member.inbox(c)};
    // The lambda is kept in a named variable because its captures live in the lambda object, and
    // the coroutine still uses them after it has been suspended. The inbox list is named for the
    // same reason.
    auto rotating = [&]() -> QCoro::Task<void> {
        auto t = slow.rotate(c, owner, to);
        handed = co_await std::move(t);
    };
    auto running = rotating();
    // Gives the rotation time to finish wrongly. Without this wait, the checks below could pass
    // just because it had not got that far.
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return handed.has_value(); }));
    EXPECT_EQ(slow.current(c.seed)->e, 1);
    EXPECT_EQ(slow.known(c.seed), 1);
    EXPECT_EQ(slow.seal(c.seed, c.key(), "circle", "hi")->mid(3, 4), QByteArray("\0\0\0\x01", 4));
    // Asking for the keys since epoch 1 gives nothing either, so the unwritten epoch 2 does not
    // leak out by this second way.
    EXPECT_TRUE(slow.handOnSince(c, member.inbox(c), 1, 0).empty());
    // Letting the write through is all it takes: the rotation then finishes, hands out its
    // messages, and makes epoch 2 current.
    gated->gate->complete(true);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return handed.has_value(); }));
    ASSERT_TRUE(handed->has_value());
    EXPECT_TRUE(member.keys.take(c, member.id(), (**handed)[0]));
    EXPECT_EQ(slow.current(c.seed)->e, 2);
}
