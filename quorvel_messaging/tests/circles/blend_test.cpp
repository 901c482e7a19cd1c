// Blend records and invite links.

#include "quorvel_messaging/circles/blend.h"
#include "quorvel_messaging/circles/blend_keys.h"
#include "quorvel_messaging/circles/circle.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/fs_store.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::Json;
using stelvane::crypto::NetCrypto;

namespace {

// Repeated digits keep the fields at their proper lengths, 64 hex digits for the space and the key
// and 66 for the owner. The time is fixed, so the lapse checks count from a known moment.
BlendInvite blendSample() {
    BlendInvite in;
    in.space = QString(64, u'a');
    in.key = QString(64, u'b');
    in.hostOwner = QStringLiteral("02") + QString(64, u'c');
    in.hostName = QStringLiteral("Tea club");
    in.hostHue = QStringLiteral("mint");
    in.name = QStringLiteral("Shared talk");
    in.kind = SpaceKind(SpaceKind::Text);
    in.at = 1'700'000'000'000;
    return in;
}

// Wraps raw bytes as an invite link, so a test can give parse() payloads that link() would not
// write. Base64url without padding keeps the text free of signs that have a meaning in a URL.
QString blendLinkOf(const QByteArray &payload) {
    return QStringLiteral("https://quorvel.net/join/#b.") +
           QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

TEST(BlendRecords, PlaceIdsAndHostRecord) {
    const QString key = QString(64, u'b');
    // The id is the first 6 bytes of a hash over the key, written as 12 hex digits. Both sides can
    // work it out from the key, while the id does not give the key away.
    EXPECT_EQ(blendIdOf(key), NetCrypto::hex(NetCrypto::sha256(("quorvel-blend id|" + key).toUtf8()).left(6)));
    EXPECT_EQ(blendIdOf(key).size(), 12);
    Json list = Json::array();
    for (int i = 0; i < 9; ++i)
        list.push_back(Json{{"x", std::string(63, 'a') + char('0' + i)}});
    // Entries 0 and 1 now share a key. The list is cut to its first seven before the repeat is
    // dropped, leaving six; entry 7 does not move up to fill the gap.
    list[1]["x"] = list[0]["x"];
    const auto host = BlendHost::fromJson(Json{{"e", 1}, {"k", std::string(64, 'f')}, {"c", list}});
    ASSERT_TRUE(host);
    EXPECT_EQ(host->c.size(), 6u); // the first seven, one of them a repeat
    EXPECT_EQ(host->c[0].h, "indigo");
    // Epochs start at 1, and the key has to be lower-case hex.
    EXPECT_FALSE(BlendHost::fromJson(Json{{"e", 0}, {"k", std::string(64, 'f')}}));
    EXPECT_FALSE(BlendHost::fromJson(Json{{"e", 1}, {"k", std::string(64, 'F')}}));
    const BlendHost r = host->rotated({});
    EXPECT_EQ(r.e, 2);
    EXPECT_NE(r.k, host->k);
    EXPECT_EQ(BlendHost::fresh().room(), 7);

    stelvane::FakeClock clock;
    const BlendCircle fresh = BlendCircle::invite(QStringLiteral("  Ann  "));
    EXPECT_EQ(fresh.to, QStringLiteral("Ann"));
    EXPECT_EQ(fresh.daysLeft(clock.nowMs()), 7);
    EXPECT_EQ(fresh.daysLeft(clock.nowMs() + 561600000), 1); // 6.5 days: a half rounds up
    // The last millisecond of the seventh day still counts; one more and the invite has lapsed,
    // with 0 days left.
    EXPECT_FALSE(fresh.lapsed(clock.nowMs() + 604800000));
    EXPECT_TRUE(fresh.lapsed(clock.nowMs() + 604800001));
    EXPECT_EQ(fresh.daysLeft(clock.nowMs() + 604800001), 0);
    EXPECT_EQ(BlendCircle::fromJson(fresh.toJson()), fresh);

    CircleSpace s = CircleSpace::make(QStringLiteral("S"), 0, SpaceKind(SpaceKind::Text));
    // A foreign entry that has to survive both setting and removing the blend record.
    s.extra["x"] = 1;
    s = SpaceBlend::withBlendHost(s, *host);
    // Written straight into extra so that the space carries a host and a guest record at once,
    // which shows which of them is believed.
    s.extra["bg"] = BlendGuest{QString(64, u'1'), QStringLiteral("02") + QString(64, u'c')}.toJson();
    EXPECT_TRUE(SpaceBlend::hostOf(s));
    EXPECT_FALSE(SpaceBlend::guestOf(s)); // the host record wins
    EXPECT_FALSE(SpaceBlend::isBlended(s)); // no joined circle yet
    // Removing the host record takes out just its own entry. The guest record it was hiding then
    // counts, and the space is blended through that.
    s = SpaceBlend::withBlendHost(s, std::nullopt);
    EXPECT_FALSE(s.extra.contains("bl"));
    EXPECT_TRUE(s.extra.contains("x"));
    EXPECT_TRUE(SpaceBlend::isBlended(s));

    // The host owner key of a guest record matches whole.
    EXPECT_TRUE(BlendGuest::fromJson(BlendGuest{QString(64, u'1'), QStringLiteral("02") + QString(64, u'c')}.toJson()));
    // In a regular expression, $ also matches before a final newline, so a key with one at its end
    // could slip through a pattern that is not anchored strictly.
    EXPECT_FALSE(BlendGuest::fromJson(BlendGuest{QString(64, u'1'), QStringLiteral("02") + QString(64, u'c') + u'\n'}.toJson()));
    // A name that is blank once trimmed makes the member unreadable, while one that is too long is
    // merely cut to 40.
    EXPECT_FALSE(BlendMember::fromJson(Json{{"i", "h"}, {"n", " "}}));
    EXPECT_EQ(BlendMember::fromJson(Json{{"i", "h"}, {"n", std::string(50, 'n')}})->n.size(), 40);
}

TEST(BlendInvites, LinksRoundTripAndAreFoundInText) {
    const BlendInvite in = blendSample();
    const QString link = in.link();
    auto back = BlendInvite::parse(link);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->space, in.space);
    EXPECT_EQ(back->key, in.key);
    EXPECT_EQ(back->hostOwner, in.hostOwner);
    EXPECT_EQ(back->hostName, in.hostName);
    EXPECT_EQ(back->hostHue, in.hostHue);
    EXPECT_EQ(back->name, in.name);
    EXPECT_EQ(back->kind, in.kind);
    EXPECT_EQ(back->at, in.at);
    // The host in the link does not matter to parse(): the payload after the # is what is read.
    EXPECT_EQ(BlendInvite::parse(in.link(QStringLiteral("relay.example.org")))->key, in.key);
    // The bracket and full stop around a link in running text are not taken as part of it.
    EXPECT_EQ(BlendInvite::linkIn(QStringLiteral("Join (") + link + QStringLiteral(").")), link);
    EXPECT_TRUE(in.words().startsWith(QStringLiteral("Tea club invites your circle into Shared talk, a blend on Stelvane: ")));
    // The voice kind writes an empty kind text.
    BlendInvite voice = in;
    voice.kind = SpaceKind(SpaceKind::Voice);
    EXPECT_EQ(BlendInvite::parse(voice.link())->kind, SpaceKind(SpaceKind::Voice));

    // 101 bytes give nothing; 102 with no texts give the defaults.
    QByteArray p(1, char(2));
    // The sizes add up to 1 + 32 + 32 + 33 = 98 bytes. Three zeros make 101, one short, and the
    // fourth zero below makes the 102 that parse.
    p += QByteArray(32, '\xaa') + QByteArray(32, '\xbb') + QByteArray::fromHex("02" + QByteArray(64, 'c'));
    p += QByteArray(3, '\0');
    EXPECT_FALSE(BlendInvite::parse(blendLinkOf(p)));
    p += '\0';
    auto bare = BlendInvite::parse(blendLinkOf(p));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->hostName, QStringLiteral("Circle"));
    EXPECT_EQ(bare->name, QStringLiteral("Blend"));
    EXPECT_EQ(bare->hostHue, QStringLiteral("indigo"));
    EXPECT_EQ(bare->kind, SpaceKind(SpaceKind::Voice));

    // The JSON form never lapses.
    const QByteArray js = stelvane::dumpJson(Json{{"s", std::string(64, 'a')}, {"x", std::string(64, 'b')},
                                                 {"o", "02" + std::string(64, 'c')}, {"k", "files"}});
    auto fromJson = BlendInvite::parse(blendLinkOf(js));
    ASSERT_TRUE(fromJson);
    EXPECT_EQ(fromJson->kind, SpaceKind(SpaceKind::Files));
    // The payload carries no time, so there is nothing to count the seven days from, even ten
    // times over.
    EXPECT_FALSE(fromJson->lapsed(in.at + 10LL * 604800000));
    EXPECT_FALSE(in.lapsed(in.at + 604800000));
    EXPECT_TRUE(in.lapsed(in.at + 604800001));

    // Offers keep their link and drop what does not parse.
    BlendOffer o{link, in, QStringLiteral("Ann"), 5, true, true};
    auto offer = BlendOffer::fromJson(o.toJson());
    ASSERT_TRUE(offer);
    EXPECT_TRUE(offer->later);
    // Set to true in o, but it does not come back through the JSON, while later does.
    EXPECT_FALSE(offer->fresh);
    // The same id as the place on the host's side, so an offer and its place can be matched.
    EXPECT_EQ(offer->id(), blendIdOf(in.key));
    EXPECT_FALSE(BlendOffer::fromJson(Json{{"l", "nothing"}}));
}

TEST(BlendKeyStore, EpochsReplacementAndSealing) {
    BlendKeys keys;
    qint64 now = 1'700'000'000'000;
    // Time is the local variable now, which the test moves by hand to reach the exact edge of the
    // two minutes.
    keys.clock = [&now] { return now; };
    QStringList taken, replaced;
    // A connection without a receiver object runs at once in the emitting thread, so both lists
    // can be read straight after take().
    QObject::connect(&keys, &BlendKeys::taken, [&](const QString &s) { taken << s; });
    QObject::connect(&keys, &BlendKeys::replaced, [&](const QString &s) { replaced << s; });
    const QString seed = QString(64, u'a');
    for (int e = 1; e <= 7; ++e)
        ASSERT_TRUE(keys.take(seed, e, QByteArray(32, char(e)), false));
    EXPECT_EQ(keys.newest(seed), 7);
    // Six epochs are kept for a space: taking the seventh pushed out epoch 1.
    EXPECT_EQ(keys.toJson()[seed.toStdString()].size(), 6u);
    EXPECT_FALSE(keys.toJson()[seed.toStdString()].contains("1"));
    EXPECT_TRUE(keys.take(seed, 1, QByteArray(32, '\1'), false)); // stored and dropped at once
    EXPECT_FALSE(keys.toJson()[seed.toStdString()].contains("1"));
    taken.clear();
    // The same bytes for an epoch already held are no news: false comes back and no signal goes
    // out. Other bytes for that epoch, as below, replace the key and raise both signals.
    EXPECT_FALSE(keys.take(seed, 7, QByteArray(32, char(7)), true));
    EXPECT_TRUE(taken.isEmpty());
    EXPECT_TRUE(keys.take(seed, 7, QByteArray(32, 'z'), true));
    EXPECT_EQ(replaced, QStringList{seed});
    EXPECT_EQ(taken, QStringList{seed});
    EXPECT_EQ(keys.toJson()["settled"], Json::array({seed.toStdString()}));
    // Asking uses the mark up: the first call gives true and the second false, so a caller must
    // act on the first answer.
    EXPECT_TRUE(keys.settled(seed));
    EXPECT_FALSE(keys.settled(seed));

    const QByteArray base(32, 'B');
    auto sealed = keys.seal(seed, base, "space", "hello");
    ASSERT_TRUE(sealed);
    // The header is the three magic letters and the epoch in four bytes, highest first, so 7 is 00
    // 00 00 07. The length is passed because the literal contains zero bytes.
    EXPECT_EQ(sealed->left(7), QByteArray("QB1\0\0\0\x07", 7));
    EXPECT_EQ(keys.open(seed, base, "space", *sealed).bytes, QByteArray("hello"));
    // The label given when sealing is bound to the box, so words sealed for "space" do not open as
    // "call".
    EXPECT_FALSE(keys.open(seed, base, "call", *sealed).bytes);
    QByteArray newer = *sealed;
    // Byte 6 is the lowest byte of the epoch. Epoch 9 lies above the newest key held, 7, so the
    // key is reported as wanted; epoch 1 lies below the six kept, and its key is not asked for.
    newer[6] = 9;
    EXPECT_TRUE(keys.open(seed, base, "space", newer).wanted);
    QByteArray gone = *sealed;
    gone[6] = 1;
    EXPECT_FALSE(keys.open(seed, base, "space", gone).wanted);
    // Without the header the box is opened with the base key and marked as plain.
    EXPECT_TRUE(keys.open(seed, base, "space", NetCrypto::seal(base, "plain")).plain);
    // 35 bytes with the magic: only the fallback reads it.
    EXPECT_FALSE(keys.open(seed, base, "space", QByteArray("QB1\0\0\0\x09", 7) + QByteArray(28, 'x')).wanted);
    // With 7 + 29 = 36 bytes the header is believed; one byte fewer and it is not.
    EXPECT_TRUE(keys.open(seed, base, "space", QByteArray("QB1\0\0\0\x09", 7) + QByteArray(29, 'x')).wanted);
    // An older epoch is accepted for two minutes after the newer key came.
    ASSERT_TRUE(keys.take(seed, 8, QByteArray(32, '8'), false));
    // Epoch 7 is still among the six kept after 8 arrives, so the old box opens. At exactly 120000
    // ms it is not stale yet; 1 ms later it is.
    now += 120000;
    EXPECT_FALSE(keys.open(seed, base, "space", *sealed).stale);
    now += 1;
    EXPECT_TRUE(keys.open(seed, base, "space", *sealed).stale);
}

// The keys are kept in the sealed secret store, never in plain settings.
TEST(BlendKeyStore, KeptAsASecret) {
    auto secrets = std::make_shared<stelvane::crypto::MemoryFsStore>();
    const QString seed = QString(64, u'a');
    {
        // Ends with the block, so the second store can know the epoch only through the secrets.
        BlendKeys keys;
        stelvane::testing::waitFor(keys.keepIn(secrets));
        ASSERT_TRUE(keys.take(seed, 3, QByteArray(32, '3'), false));
        // The save runs after take() returns; without this wait the keys could be destroyed before
        // anything was written.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return secrets->values.contains(QStringLiteral("blend_keys")); }, 5000));
    }
    BlendKeys again;
    stelvane::testing::waitFor(again.keepIn(secrets));
    EXPECT_EQ(again.newest(seed), 3);
}

namespace {

struct BlendSigner {
    stelvane::crypto::KeysSigner keys{stelvane::crypto::NetKeys::generate()};
    // The returned signer calls back into this object, which therefore has to outlive it.
    BlendRoster::Signer signer() {
        return {keys.id(), keys.publicKey(), [this](QByteArray b) { return keys.sign(b); }};
    }
    QString hexKey() const { return NetCrypto::hex(keys.publicKey()); }
};

} // namespace

TEST(BlendRosters, MadeReadUnboxedAndTrusted) {
    BlendSigner owner, admin;
    BlendHost host = BlendHost::fresh();
    BlendCircle joined = BlendCircle::invite(QStringLiteral("Ann"));
    // A j above 0 makes this place a joined one; the other keeps 0 and is still waiting.
    joined.j = 5;
    joined.n = QStringLiteral("Ann's circle");
    const BlendCircle waiting = BlendCircle::invite(QStringLiteral("Bo"));
    host = host.withCircles({joined, waiting});
    const QString seed = QString(64, u'a');
    const BlendMember tag{QStringLiteral("h"), QStringLiteral("Tea club"), QStringLiteral("mint"), {}, 0};
    const BlendRoster r = stelvane::testing::waitFor(
        BlendRoster::make({}, host, {owner.keys.id()}, tag, seed, owner.signer(), 4));
    // The members are the host's own tag and the joined circle; the waiting one is not listed. It
    // still gets a box, hence two of those as well, so it can have the blend key as soon as it
    // takes its invite.
    ASSERT_EQ(r.members.size(), 2u);
    EXPECT_EQ(r.boxes.size(), 2u);
    auto back = BlendRoster::fromJson(r.toJson());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->trustedFor(owner.hexKey()));
    EXPECT_FALSE(back->trustedFor(admin.hexKey()));
    // A box opens with the key of its own place, for the same space and epoch, and gives the raw
    // bytes of the blend key. Another place's key gives nothing, and neither does the same box in
    // upper-case hex.
    EXPECT_EQ(BlendRoster::unbox(seed, host.e, waiting.x, back->boxes.at(blendIdOf(waiting.x))),
              QByteArray::fromHex(host.k.toLatin1()));
    EXPECT_FALSE(BlendRoster::unbox(seed, host.e, joined.x, back->boxes.at(blendIdOf(waiting.x))));
    EXPECT_FALSE(BlendRoster::unbox(seed, host.e, waiting.x, back->boxes.at(blendIdOf(waiting.x)).toUpper()));
    Json tooLong = r.toJson();
    tooLong["b"] = std::string(30001, ' ');
    EXPECT_FALSE(BlendRoster::fromJson(tooLong));

    // An admin: its grant alone is not enough; with the owner's signed grant
    // list at the newest version it is; once a newer list without it has
    // been seen, the old standing no longer counts.
    const QString grant = NetCrypto::hex(stelvane::testing::waitFor(
        owner.keys.sign(CircleManifest::grantMessage(owner.hexKey(), admin.keys.id()))));
    const std::map<QString, QString> grants{{admin.keys.id(), grant}};
    // The owner signs the version together with the whole list, so neither can be changed without
    // breaking the signature.
    const QString gs = NetCrypto::hex(
        stelvane::testing::waitFor(owner.keys.sign(CircleManifest::grantsMessage(owner.hexKey(), 2, grants))));
    // The grant is genuine, but with no signed list nothing shows that it is still in force.
    const BlendRoster bare = stelvane::testing::waitFor(
        BlendRoster::make({grant, 0, {}, std::nullopt}, host, {}, tag, seed, admin.signer(), 4));
    EXPECT_FALSE(BlendRoster::fromJson(bare.toJson())->trustedFor(owner.hexKey()));
    const BlendRoster standing = stelvane::testing::waitFor(
        BlendRoster::make({grant, 2, grants, gs}, host, {}, tag, seed, admin.signer(), 4));
    const auto read = BlendRoster::fromJson(standing.toJson());
    EXPECT_TRUE(read->trustedFor(owner.hexKey()));
    // The second argument is the lowest list version the reader will accept: a list at 2 passes
    // for 2 and fails for 3.
    EXPECT_TRUE(read->trustedFor(owner.hexKey(), 2));
    EXPECT_FALSE(read->trustedFor(owner.hexKey(), 3));
    Json forged = standing.toJson();
    // Version 9 would meet either minimum above, but the signature was made over 2 and no longer
    // fits.
    forged["gv"] = 9;
    EXPECT_FALSE(BlendRoster::fromJson(forged)->trustedFor(owner.hexKey()));
}
