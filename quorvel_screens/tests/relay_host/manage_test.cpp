// Relay management: the signed request and its canonical bytes, the checks
// on an answer, pairing codes, and one console pairing with and managing
// another console's hosted relay over loopback.

#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/relay_host/manage_desk.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/relay_host/offers_view.h"
#include "quorvel_messaging/relay_host/relay_manage.h"
#include "quorvel_messaging/relay_host/remote_relay.h"
#include "quorvel_messaging/tests/relay_host/door_fixture.h"
#include "quorvel_relay/hub/hub.h"
#include "stelvane_base/bytes.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"
#include "stelvane_crypto/net_crypto.h"

#include <QFile>

namespace quorvel::relay_host {
namespace {

using door_testing::DoorHost;
using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

// The returned closure shares ownership of the signer, so the keys live as long as whoever holds
// the closure. A coroutine lambda keeps its captures in the closure object and not in the
// coroutine frame; the capture is read here before the first co_await, so nothing after a
// suspension depends on it.
ManageRequest::Sign signWith(std::shared_ptr<KeysSigner> signer)
{
    return [signer](QByteArray bytes) -> QCoro::Task<QByteArray> {
        auto signing = signer->sign(std::move(bytes));
        co_return co_await std::move(signing);
    };
}

// An answer as a relay with these keys would sign it.
Json signedAnswer(const NetKeys &keys, const QString &relay, const QString &n)
{
    // The relay id is passed apart from the keys, so a test can build an answer that claims one
    // relay while another's keys sign it.
    Json a{{"t", "manage-said"}, {"v", 1},    {"relay", stelvane::toStd(relay)}, {"n", stelvane::toStd(n)},
           {"key", stelvane::toStd(NetCrypto::hex(keys.publicKey()))},     {"ok", true}, {"body", Json::object()}};
    // The bytes are taken while the object has no "sig" yet. A check therefore has to remove that
    // field before it rebuilds the same bytes.
    a["sig"] = NetCrypto::sign(keys, manage::canonicalBytes(a)).toBase64().toStdString();
    return a;
}

// Signer and checker each rebuild the bytes from their own copy of the JSON, so two objects with
// equal content must give the same bytes whatever order their keys were written in.
TEST(ManageRequests, CanonicalBytesSortKeysAtEveryDepth)
{
    // Keys are out of order at three depths: the top level, "body", and the object inside the
    // array. The result is sorted at each one and has no whitespace, while the array's own order
    // is left alone.
    const Json value = Json::parse(R"({"v": 1, "t": "manage", "body": {"b": 2, "a": [{"y": 1, "x": 2}]}})");
    EXPECT_EQ(manage::canonicalBytes(value), QByteArray(R"({"body":{"a":[{"x":2,"y":1}],"b":2},"t":"manage","v":1})"));
}

TEST(ManageRequests, ARequestIsSignedOverItsCanonicalBytes)
{
    auto signer = std::make_shared<KeysSigner>(NetKeys::generate());
    const QString relay = QString(32, u'a');
    const QString n = manage::nonce();
    // The temporary closure from signWith lasts until the end of this full expression, and waitFor
    // has the finished request by then.
    const Json request = waitFor(ManageRequest::makeSigned(signWith(signer), Json{{"x", 1}}, signer->id(),
                                                           QStringLiteral("stats"), signer->publicKey(), relay, n));
    // The Json object iterates in insertion order, unlike its canonical bytes, so this list pins
    // the order in which fields are written, with "sig" added last.
    QStringList keys;
    for (auto it = request.begin(); it != request.end(); ++it)
        keys << QString::fromStdString(it.key());
    EXPECT_EQ(keys, QStringList({"t", "v", "relay", "op", "body", "by", "key", "at", "n", "sig"}));
    // 66 hex characters are a 33-byte public key; the nonce is 32 lower-case hex characters.
    EXPECT_EQ(request["key"].get<std::string>().size(), 66u);
    EXPECT_TRUE(stelvane::isLowerHex(n, 32));
    // Does the relay's side of the check: takes "sig" off a copy, rebuilds the canonical bytes of
    // the rest, and verifies with the key the request itself carries. A signature that isn't
    // strict base64 gives an empty optional, which counts as not verified.
    auto verifies = [](const Json &r) {
        Json rest = r;
        rest.erase("sig");
        const auto sig = stelvane::base64Strict(r["sig"].get<std::string>());
        return sig && NetCrypto::verify(QByteArray::fromHex(QByteArray::fromStdString(r["key"].get<std::string>())),
                                        manage::canonicalBytes(rest), *sig);
    };
    EXPECT_TRUE(verifies(request));
    // Each field is replaced alone on a fresh copy, so a field left out of the signed bytes would
    // show up by name. "at" gets a number and the others a string; comparing through std::string
    // compares the text and not the pointers.
    for (const char *key : {"op", "relay", "at", "n", "body"}) {
        Json changed = request;
        changed[key] = key == std::string("at") ? Json(1) : Json("other");
        EXPECT_FALSE(verifies(changed)) << key;
    }
}

TEST(ManageRequests, AnAnswerIsCheckedAgainstTheRelayAndTheNonce)
{
    const NetKeys relayKeys = NetKeys::generate();
    // The relay's id is derived from its keys, which lets the check tie the key inside an answer
    // to the relay that was asked, with no stored copy of the key.
    const QString relay = relayKeys.id();
    const QString n = manage::nonce();
    const Json good = signedAnswer(relayKeys, relay, n);
    EXPECT_EQ(ManageAnswer::check(good, n, relay), std::nullopt);

    // An accepted answer gives nullopt, a refused one the reason. The altered copies below start
    // from the good answer and keep its old signature unless it is erased.
    const NetKeys stranger = NetKeys::generate();
    Json tampered = good;
    tampered["ok"] = false;
    Json unsigned_ = good;
    unsigned_.erase("sig");
    Json notAnswer = good;
    notAnswer["t"] = "manage";
    struct Case {
        const char *what;
        Json answer;
        QString nonce;
        const char *reason;
    };
    // The cases also pin the order of the checks. Changing "t" spoils the signature too, yet the
    // reason given is "not an answer", so the kind is looked at before the signature. The
    // stranger's answer is correctly signed with the stranger's own key, so what refuses it is
    // that this key doesn't match the relay's id.
    for (const Case &c : {Case{"kind", notAnswer, n, "not an answer"},
                          Case{"nonce", good, manage::nonce(), "not this answer"},
                          Case{"stranger's key", signedAnswer(stranger, relay, n), n, "not the relay's key"},
                          Case{"no signature", unsigned_, n, "unsigned"},
                          Case{"changed", tampered, n, "bad signature"}})
        EXPECT_EQ(ManageAnswer::check(c.answer, c.nonce, relay), QString::fromLatin1(c.reason)) << c.what;
}

TEST(ManagePairing, CodesReadFromLinksAndTypedLines)
{
    const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
    const auto want = std::make_pair(id, QStringLiteral("ABCDEFGHJKMN"));
    // Both forms end as a lower-case id and twelve upper-case characters without separators, so a
    // link and a typed line compare equal.
    EXPECT_EQ(RelayPairing::parse(QStringLiteral("quorvelmsg://relay-pair?r=%1&c=abcd-efgh-jkmn").arg(id)), want);
    EXPECT_EQ(RelayPairing::parse(QStringLiteral("  %1 abcd efgh jkmn ").arg(id.toUpper())), want);
    EXPECT_EQ(RelayPairing::parse(QStringLiteral("%1 OIL0-0000-0000").arg(id))->second, QStringLiteral("011000000000"));
    // One fault each: a U, which codes don't use, though the length is right; eleven characters;
    // thirteen characters; an id of 31 characters; a code with no id; and an empty line.
    for (const QString &bad : {QStringLiteral("%1 ABCD-EFGH-JKMU").arg(id), QStringLiteral("%1 ABCD-EFGH-JKM").arg(id),
                               QStringLiteral("%1 ABCD-EFGH-JKMNP").arg(id),
                               QStringLiteral("%1 ABCD-EFGH-JKMN").arg(id.left(31)), QStringLiteral("ABCDEFGHJKMN"),
                               QString()})
        EXPECT_FALSE(RelayPairing::parse(bad)) << bad.toStdString();
    EXPECT_EQ(RelayPairing::fresh().size(), 12);
    // A fresh code has to get through the same parser, or a relay could show a code that can't be
    // typed back.
    EXPECT_TRUE(RelayPairing::parse(id + u' ' + RelayPairing::fresh()));

    // The relay a pairing goes through.
    EXPECT_EQ(hub_manage_link::pairingVia(
                  QStringLiteral("quorvelmsg://relay-pair?r=%1&c=ABCDEFGHJKMN&v=ws://127.0.0.1:9/hub").arg(id)),
              QStringLiteral("ws://127.0.0.1:9/hub"));
    // An address that isn't a hub's web socket address is not used: the pairing goes through the
    // home hub instead. Text that holds no pairing at all gives nullopt, so the two outcomes can
    // be told apart.
    EXPECT_EQ(hub_manage_link::pairingVia(
                  QStringLiteral("quorvelmsg://relay-pair?r=%1&c=ABCDEFGHJKMN&v=https://x.example/hub").arg(id)),
              Net::homeHub());
    EXPECT_EQ(hub_manage_link::pairingVia(QStringLiteral("nothing here")), std::nullopt);
}

TEST(ManagePairing, TheProofBindsTheCodeToTheManagersKeyAndNonce)
{
    // The made-up key and nonce have the lengths real ones have, 66 and 32 characters.
    const QString key = QString(66, u'a');
    const QString n = QString(32, u'b');
    // The code is normalised before it goes into the proof, so both sides agree however it was
    // typed. After that each of the three inputs is changed alone and must change the proof.
    const QString proof = manage::pairingProof(QStringLiteral("abcd-efgh-jkmn"), key, n);
    EXPECT_EQ(proof, manage::pairingProof(QStringLiteral("ABCDEFGHJKMN"), key, n));
    EXPECT_NE(proof, manage::pairingProof(QStringLiteral("ABCDEFGHJKMP"), key, n));
    EXPECT_NE(proof, manage::pairingProof(QStringLiteral("ABCDEFGHJKMN"), QString(66, u'c'), n));
    EXPECT_NE(proof, manage::pairingProof(QStringLiteral("ABCDEFGHJKMN"), key, QString(32, u'd')));
    EXPECT_FALSE(proof.contains(QStringLiteral("ABCDEFGHJKMN")));
}

TEST(RemoteRelayAnswers, AStatsAnswerIsReadTolerantly)
{
    // Stands in for the console's settings. The relay's callbacks hold it by reference, so it is
    // declared first and outlives the relay.
    QHash<QString, QString> kept;
    auto link = std::make_shared<HubManageLink>([]() -> HubCarrier * { return nullptr; });
    RemoteRelay relay(PairedRelay{QString(32, u'a'), QStringLiteral("Relay aaaaaa"), QString()}, link,
                      [&](const QString &k) { return kept.value(k); },
                      [&](const QString &k, const QString &v) { kept[k] = v; });
    // Without a carrier it can't be reached.
    ASSERT_TRUE(pumpUntil([&] { return relay.state() == HostState::failed; }));
    EXPECT_EQ(relay.problem(), QStringLiteral("It can't be reached just now."));

    // "since" counts only while the relay is on: here it is a valid time, but "on" is false and no
    // running time is given.
    relay.readAnswer(Json::parse(R"({"on": false, "state": "up", "since": 1700000000000})"));
    EXPECT_EQ(relay.state(), HostState::up);
    EXPECT_EQ(relay.runningSince(), std::nullopt);
    // A state word that isn't known falls back on "on": true reads as up, and in the next answer,
    // which has no "on", as off. The time 1.7e12 is parsed as a floating-point number, not an
    // integer, and is left out without failing the answer.
    relay.readAnswer(Json::parse(R"({"on": true, "state": "sideways", "since": 1.7e12, "via": "stays"})"));
    EXPECT_EQ(relay.state(), HostState::up);
    EXPECT_EQ(relay.runningSince(), std::nullopt);
    EXPECT_EQ(relay.viaLink().kind, ViaKind::stays);
    // An unknown "via" reads as off, and replaces the "stays" of the answer before.
    relay.readAnswer(Json::parse(R"({"state": "sideways", "via": "nowhere"})"));
    EXPECT_EQ(relay.state(), HostState::off);
    EXPECT_EQ(relay.viaLink().kind, ViaKind::off);

    // With no "drives" list, the single "drive" is offered as the relay's own. What is kept on it
    // is the sum of the three byte counts: 5 + 7 + 11 = 23.
    relay.readAnswer(Json::parse(R"({"on": true, "stats": {"historyBytes": 5, "filesBytes": 7, "heldBytes": 11,
        "connections": 3}, "drive": {"total": 100, "free": 40}})"));
    EXPECT_EQ(relay.connections(), 3);
    const auto drives = waitFor(relay.drives());
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0], (DriveChoice{QString(), QString(), 100, 40, 23, true}));

    // The own drive's path is blanked, since an empty path stands for the folder the relay already
    // uses. Free space of 4.5 is cut to 4. The second drive lacks "own" and "kept" and gets false
    // and 0; the third has no path or sizes and is dropped.
    relay.readAnswer(Json::parse(R"({"drives": [{"mount": "/", "path": "/srv/relay", "total": 9, "free": 4.5,
        "own": true, "kept": 2}, {"mount": "/d", "path": "/d/r", "total": 8, "free": 3}, {"mount": "/e"}]})"));
    EXPECT_EQ(waitFor(relay.drives()), (std::vector<DriveChoice>{DriveChoice{"/", QString(), 9, 4, 2, true},
                                                                  DriveChoice{"/d", "/d/r", 8, 3, 0, false}}));
    // Tolerance ends here: an integer time this far out throws, where the floating-point one above
    // was just left out.
    EXPECT_THROW(relay.readAnswer(Json::parse(R"({"since": 9000000000000000})")), HostingError);

    // Circles chosen for it live in its own setting, in the order chosen.
    relay.chooseCircle(QStringLiteral("b"), true, QStringLiteral("B"));
    relay.chooseCircle(QStringLiteral("a"), true, QStringLiteral("A"));
    // The stored list keeps the order of choosing, b before a, while circlesChosen gives a set, in
    // which order plays no part.
    EXPECT_EQ(kept.value(QStringLiteral("relay_remote_circles_") + QString(32, u'a')), QStringLiteral(R"(["b","a"])"));
    EXPECT_EQ(relay.circlesChosen(), (QSet<QString>{"a", "b"}));
    // A pass phrase is never reported as set for it.
    EXPECT_FALSE(relay.takesPass());
    EXPECT_THROW(waitFor(relay.setPass(QStringLiteral("secret"))), HostingError);
}

TEST(RemoteRelayAnswers, TheCircleOffersAddressItByItsIdAndAHubAddressOnly)
{
    // Both relays share one link and one store; their settings stay apart because the keys end in
    // the relay's id.
    auto link = std::make_shared<HubManageLink>([]() -> HubCarrier * { return nullptr; });
    QHash<QString, QString> kept;
    auto recall = [&](const QString &k) { return kept.value(k); };
    auto remember = [&](const QString &k, const QString &v) { kept[k] = v; };
    RemoteRelay viaHub(PairedRelay{QString(32, u'a'), QStringLiteral("A"), QStringLiteral("ws://10.0.0.5:7787/hub/")},
                       link, recall, remember);
    RemoteRelay viaNothing(PairedRelay{QString(32, u'b'), QStringLiteral("B"), QString()}, link, recall, remember);
    // The views are given pointers to the relays, so they are declared after them and go first.
    OffersView a(&viaHub), b(&viaNothing);
    EXPECT_EQ(a.relayId(), QString(32, u'a'));
    // The trailing slash is taken off the address. A relay paired without an address offers none,
    // so the second view gives nullopt and not an empty string.
    EXPECT_EQ(a.via(), QStringLiteral("ws://10.0.0.5:7787/hub"));
    EXPECT_EQ(b.via(), std::nullopt);
    // Chosen on the relay after the view was made, and still seen through it: the view reads the
    // relay's present state.
    viaHub.chooseCircle(QString(64, u'c'), true, QStringLiteral("C"));
    EXPECT_EQ(a.circlesChosen(), QSet<QString>{QString(64, u'c')});
    EXPECT_EQ(a.limits(), std::nullopt);
}

// Console B hosts a relay on loopback; console A reaches it with its own
// carrier, pairs with the code B shows, and manages it.
class TwoConsoles : public DoorHost {
protected:
    // The order matters: the host has to be up before its port goes into the address, and the
    // carrier signed in before a test sends anything through it. An ASSERT that fails here ends
    // the set-up early.
    void SetUp() override
    {
        DoorHost::SetUp();
        lanListed.clear();
        stelvane::testing::waitFor(host->setOn(true));
        ASSERT_EQ(host->state(), HostState::up);
        hubUrl = QStringLiteral("ws://127.0.0.1:%1/hub").arg(port);
        // The carrier is a child of the context object, which deletes it. The raw pointer in the
        // fixture doesn't own it.
        carrier = new HubCarrier(signer, hubUrl, way, &context);
        stelvane::testing::waitFor(carrier->start());
        ASSERT_TRUE(pumpUntil([&] { return carrier->signedIn(); }));
        link = std::make_shared<HubManageLink>([this]() -> HubCarrier * { return carrier; });
        relays = std::make_unique<RemoteRelays>(
            link, [this](const QString &k) { return consoleA.value(k); },
            [this](const QString &k, const QString &v) { consoleA[k] = v; });
    }
    // Console A's side goes before the host's: first the relays, which were given the link, then
    // the fixture's hold on the link. The carrier outlasts both, until the context member is
    // destroyed.
    void TearDown() override
    {
        relays.reset();
        link.reset();
        DoorHost::TearDown();
    }

    // Each call asks the desk for a new code, so a test that needs the same code twice has to keep
    // the string.
    QString pairingLink()
    {
        ManageDesk *desk = host->manageDesk();
        return desk->pairingLink(desk->newCode(), hubUrl);
    }

    // Declared before the context, so it is destroyed after it: the carrier that the context
    // deletes was built on this tunnel.
    Tunnel way;
    QObject context;
    std::shared_ptr<KeysSigner> signer = std::make_shared<KeysSigner>(NetKeys::generate());
    QString hubUrl;
    HubCarrier *carrier = nullptr;
    std::shared_ptr<HubManageLink> link;
    // Console A's settings, kept in memory so that tests can read and change what the relays
    // store.
    QHash<QString, QString> consoleA;
    std::unique_ptr<RemoteRelays> relays;
};

TEST_F(TwoConsoles, OnePairsWithTheOthersRelayAndManagesIt)
{
    const QString id = *host->relayId();
    // Before pairing, requests are refused by the relay.
    EXPECT_THROW(waitFor(link->manage(id, QStringLiteral("stats"), Json::object(), QString())), RelayManageError);
    // A wrong code does not pair.
    const QString wrong = host->manageDesk()->pairingLink(QStringLiteral("ABCDEFGHJKMN"), hubUrl);
    // pair gives nullopt when it worked and otherwise the sentence to show. The link is well
    // formed and names the right relay, so what fails is the code: it was written in the test and
    // not issued by the desk.
    EXPECT_EQ(waitFor(relays->pair(wrong)).value_or(QString()).toStdString(),
              "That pairing code isn't this relay's, or it ran out. Show a new one there.");
    EXPECT_TRUE(relays->all().empty());

    // Kept in a variable because the same code is tried again further down, after it has been
    // used.
    const QString code = pairingLink();
    EXPECT_EQ(waitFor(relays->pair(code)), std::nullopt);
    const auto paired = relays->all();
    ASSERT_EQ(paired.size(), 1u);
    // With no name given, the relay is called by the first six characters of its id, and the
    // address from the link is remembered for later requests.
    EXPECT_EQ(paired[0], (PairedRelay{id, QStringLiteral("Relay ") + id.left(6), hubUrl}));
    // The manager's key is kept owner-only, the code nowhere.
    const QString managers = dir.filePath(QStringLiteral("relay/managers.json"));
    EXPECT_EQ(QFile(managers).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    // The desk lists managers by public key in hex, the form a signed request carries under "key".
    EXPECT_TRUE(host->manageDesk()->managers().contains(NetCrypto::hex(signer->publicKey())));
    // A code pairs once.
    EXPECT_NE(waitFor(relays->pair(code)), std::nullopt);

    auto remote = relays->open(paired[0]);
    ASSERT_TRUE(pumpUntil([&] { return remote->loaded(); }));
    EXPECT_EQ(remote->state(), HostState::up);
    EXPECT_TRUE(remote->on());
    EXPECT_TRUE(remote->runningSince());
    // The relay's statistics, refreshed there every 2 seconds, count this console.
    EXPECT_TRUE(pumpUntil([&] { return remote->connections() >= 1; }));
    // A fatal check, since front() on an empty list is undefined.
    ASSERT_FALSE(remote->activity().empty());
    EXPECT_EQ(remote->activity().front().event, RelayEvent::started);

    // The drives it may keep its data on, its own first.
    std::vector<DriveChoice> drives;
    // The drive list may not be in the first answer, so each pass asks the relay again and then
    // reads what it said. The last result stays in the outer variable for the checks that follow.
    EXPECT_TRUE(pumpUntil([&] {
        waitFor(remote->refresh());
        drives = waitFor(remote->drives());
        return drives.size() >= 1 && drives.front().own;
    }));
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(drives.front().path, QString()); // its own folder

    // Limits: none yet, then set from here and read there.
    EXPECT_EQ(waitFor(remote->loadLimits()), std::nullopt);
    HostLimits::Fields f;
    f.disk = 2000000000LL;
    f.up = 1000000;
    // Read before the limits are sent. Read afterwards, it could already be the time of the new
    // sign-in, and the wait below for a later one would not end.
    const qint64 signedInBefore = carrier->signedInAt();
    EXPECT_EQ(waitFor(remote->setLimits(HostLimits(f))), std::nullopt);
    ASSERT_TRUE(pumpUntil([&] { return host->limits().has_value(); }));
    EXPECT_EQ(host->limits()->disk(), 2000000000LL);
    // New limits made the relay start again; this console signs in again.
    ASSERT_TRUE(pumpUntil([&] { return carrier->signedIn() && carrier->signedInAt() > signedInBefore; }));
    // Limits the relay can't use come back as the problem to show.
    Json bad = HostLimits(f).toJson();
    bad["disk"] = 5;
    const Json said = waitFor(link->manage(id, QStringLiteral("set-limits"), Json{{"limits", bad}}, hubUrl));
    EXPECT_EQ(said["problem"], "Those limits can't be used.");

    // Pausing from here stops it there.
    auto pausing = link->manage(id, QStringLiteral("pause"), Json::object(), hubUrl);
    waitFor(std::move(pausing));
    // The state is waited for and not read straight after the answer, since the relay may answer
    // before it has stopped.
    EXPECT_TRUE(pumpUntil([&] { return host->state() == HostState::off; }));

    // The relay is off by now, so the pairing is dropped from this console's list without its
    // help.
    relays->forget(id);
    EXPECT_TRUE(relays->all().empty());
}

// A room's kept frames are the relay's history: the watch tells their bytes.
TEST_F(TwoConsoles, KeptRoomFramesAreTheHostedRelaysHistory)
{
    // The counts come with limits; new limits start the relay again.
    HostLimits::Fields f;
    f.disk = 2000000000LL;
    const qint64 signedInBefore = carrier->signedInAt();
    EXPECT_EQ(waitFor(host->setLimits(HostLimits(f))), std::nullopt);
    ASSERT_TRUE(pumpUntil([&] { return carrier->signedIn() && carrier->signedInAt() > signedInBefore; }));
    const QString room = QStringLiteral("0123456789abcdef0123456789abcdef");
    // The room is joined, and the join waited for, before a frame is sent to it.
    auto joining = carrier->join(room, QString(64, u'7'));
    waitFor(std::move(joining));
    carrier->sendRoom(room, QByteArray(300, 'k'), true);
    // Two waits, because the hub's own count rises first and the host's statistics follow at their
    // next refresh. Comparing them after the first wait alone could catch the old figure.
    ASSERT_TRUE(pumpUntil([&] { return host->hubNow()->keptBytes() > 0; }));
    ASSERT_TRUE(pumpUntil([&] { return host->stats().historyBytes > 0; }));
    EXPECT_EQ(host->stats().historyBytes, host->hubNow()->keptBytes());
    // A lower bound and not an equality: the 300 bytes sent have to be counted, and a kept frame
    // may take more.
    EXPECT_GE(host->stats().historyBytes, 300);
}

TEST_F(TwoConsoles, ACarrierThroughAnotherRelayIsKeptUntilTwoMinutesAfterItsLastRequest)
{
    // This console uses another relay (not started here); requests to B go
    // through a carrier the link opens to B itself.
    auto *elsewhere = new HubCarrier(signer, Net::homeHub(), way, &context);
    // The second argument makes a carrier for an address other than that of the carrier in use.
    // Both sign with console A's keys, so the relay sees the same manager either way.
    HubManageLink through([elsewhere]() -> HubCarrier * { return elsewhere; },
                          [this](std::shared_ptr<stelvane::crypto::NetSigner> s, QString url) {
                              return new HubCarrier(std::move(s), std::move(url), way);
                          });
    auto pairing = through.pair(pairingLink());
    const auto paired = waitFor(std::move(pairing));
    EXPECT_EQ(paired.second, *host->relayId());
    EXPECT_EQ(through.keptCarriers(), 1);

    // The fake clock starts at the present time, so the times noted while pairing still make
    // sense, and then moves only when advanced.
    stelvane::FakeClock clock(stelvane::nowMs());
    // This request reuses the carrier opened for pairing, as the count staying at 1 shows, and
    // starts its two minutes afresh.
    auto asking = through.manage(*host->relayId(), QStringLiteral("stats"), Json::object(), hubUrl);
    const Json body = waitFor(std::move(asking));
    EXPECT_EQ(body["state"], "up");
    EXPECT_EQ(through.keptCarriers(), 1);
    // 119999 ms is one short of two minutes and the carrier is still kept; one more makes 120000
    // and it is let go, so the limit itself counts as over.
    clock.advance(119999);
    EXPECT_EQ(through.keptCarriers(), 1);
    clock.advance(1);
    EXPECT_EQ(through.keptCarriers(), 0);
}

TEST_F(TwoConsoles, ARelayInUseThatCantPassARequestOnFailsItAtOnce)
{
    // The id belongs to no relay here, and the empty address leaves the request to the carrier in
    // use, whose relay has nowhere to pass it on to.
    EXPECT_THROW(waitFor(link->manage(QString(32, u'e'), QStringLiteral("stats"), Json::object(), QString())),
                 RelayManageError);
}

TEST_F(DoorHost, AnUnansweredRequestTimesOutAfterTwentySeconds)
{
    // A relay without a folder has no key to answer with: it says nothing
    // that matches the request.
    waitFor(host->shutdown());
    remake(std::nullopt);
    waitFor(host->setOn(true));
    ASSERT_EQ(host->state(), HostState::up);
    // Tunnel, context and link are locals in this order so that they are destroyed in reverse: the
    // link first, then the context with its carrier, then the tunnel.
    Tunnel way;
    QObject context;
    auto *carrier = new HubCarrier(std::make_shared<KeysSigner>(NetKeys::generate()),
                                   QStringLiteral("ws://127.0.0.1:%1/hub").arg(port), way, &context);
    waitFor(carrier->start());
    ASSERT_TRUE(pumpUntil([&] { return carrier->signedIn(); })) << carrier->lastError().value_or(QString()).toStdString();
    HubManageLink link([carrier]() -> HubCarrier * { return carrier; });

    // Put in place after signing in, so connecting runs on real time and the request alone on the
    // fake clock.
    stelvane::FakeClock clock(stelvane::nowMs());
    std::optional<QString> sentence;
    // Both endings fill the sentence, success with an empty one, so the waits below notice either
    // and the last comparison tells them apart. The lambda is a named variable because its
    // captures live in it and are used again after the co_await.
    auto asking = [&]() -> QCoro::Task<void> {
        try {
            auto m = link.manage(*host->relayId(), QStringLiteral("stats"), Json::object(), QString());
            co_await std::move(m);
            sentence = QString();
        } catch (const RelayManageError &e) {
            sentence = e.sentence();
        }
    };
    auto running = asking();
    Q_UNUSED(running);
    // 300 ms of real time lets the request go out and whatever the relay sends come back, with
    // nothing settled by it.
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return sentence.has_value(); }, 300));
    // 19999 ms is still inside the limit; the one added below makes 20000 and ends the request.
    // The result is then pumped for, since the coroutine may resume through the event loop.
    clock.advance(19999);
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return sentence.has_value(); }, 100));
    clock.advance(1);
    ASSERT_TRUE(pumpUntil([&] { return sentence.has_value(); }));
    EXPECT_EQ(*sentence, QStringLiteral("It can't be reached just now."));
}

} // namespace
} // namespace quorvel::relay_host

#include "brisomar/src/components/text_field.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/relay_host/host_controls.h"
#include "quorvel_screens/relay_host/host_pages.h"
#include "stelvane_view/navigator.h"


namespace quorvel::relay_host {
namespace {

// Returns nothing, as the fatal ASSERTs require. A failed one leaves this helper but not the
// calling test, which is marked failed and carries on.
void pressRow(QWidget *row)
{
    ASSERT_NE(row, nullptr);
    auto *settingRow = qobject_cast<kit::SettingRow *>(row);
    ASSERT_NE(settingRow, nullptr);
    ASSERT_NE(settingRow->pressable(), nullptr);
    settingRow->pressable()->activate();
}

// From the "Other devices" section as a user goes: the pairing page, a code,
// the relay's own page in its place with the hosting pane once it answers,
// then "Stop managing it from here".
TEST_F(TwoConsoles, PairedFromItsPageShownOnItsOwnAndForgotten)
{
    brisomar::testing::Themed ui;
    // The section gets a plain pointer to the fixture's relays, and a console with no circles to
    // offer.
    auto *section = new RemoteRelaysSection(relays.get(), [] { return std::vector<HostCircle>{}; });
    auto *nav = ui.add(new stelvane::view::Navigator(remote_relay_ui::page(QStringLiteral("Host Relay"), {section}, false)));
    ui.window.resize(900, 1400);
    ui.show();
    pressRow(section->findChild<QWidget *>(QStringLiteral("host-manage-other")));
    ASSERT_TRUE(pumpUntil([&] { return nav->findChild<RemoteRelayPairPage *>() != nullptr; }));
    auto *pairing = nav->findChild<RemoteRelayPairPage *>();

    // Nothing typed: the page says what to do and stays.
    pairing->pair();
    // Waits for the attempt to be over as well as for the problem, so the next one doesn't start
    // while the page is still busy.
    ASSERT_TRUE(pumpUntil([&] { return pairing->problem().has_value() && !pairing->busy(); }));
    EXPECT_EQ(*pairing->problem(), QStringLiteral("Type the code your relay printed."));
    EXPECT_NE(pairing->findChild<QWidget *>(QStringLiteral("host-pair-problem")), nullptr);

    // The whole link goes into the field, not just the code: it carries the relay's id and address
    // too, and the parser takes links as well as typed lines.
    pairing->findChild<brisomar::BrisomarInput *>(QStringLiteral("host-pair-code"))->setValue(pairingLink());
    pairing->findChild<InkButton *>(QStringLiteral("host-pair"))->activate();
    // A QPointer turns null when its page is deleted, which is how the closing is seen at the end.
    // The wait also requires the pairing page to be gone, so the relay's page has replaced it and
    // not been laid on top.
    QPointer<RemoteRelayPage> page;
    ASSERT_TRUE(pumpUntil([&] {
        page = nav->findChild<RemoteRelayPage *>();
        return page && !nav->findChild<RemoteRelayPairPage *>();
    }));
    const QString id = *host->relayId();
    ASSERT_EQ(relays->all().size(), 1u);
    // The relay answers: the hosting pane shows it.
    ASSERT_TRUE(pumpUntil([&] { return page->relay() && page->relay()->loaded(); }));
    ASSERT_TRUE(pumpUntil([&] {
        auto *pane = page->findChild<HostRelayPane *>();
        return pane && pane->loaded();
    }));
    EXPECT_EQ(page->findChild<QWidget *>(QStringLiteral("host-remote-reaching")), nullptr);
    // The section behind the page has gained a row for the relay, named by the first eight
    // characters of its id.
    EXPECT_NE(section->findChild<QWidget *>(QStringLiteral("host-remote-") + id.left(8)), nullptr);

    // Written by hand because no circle was chosen here; without it the setting would be empty
    // anyway and the check after forgetting would prove nothing.
    consoleA[QStringLiteral("relay_remote_circles_") + id] = QStringLiteral(R"(["aa"])");
    // Taken before the press, while the page is still there to ask for its relay.
    QPointer<RemoteRelay> polled = page->relay();
    pressRow(page->findChild<QWidget *>(QStringLiteral("host-remote-forget")));
    // The page closes and takes its relay, and its polling, with it.
    ASSERT_TRUE(pumpUntil([&] { return !page && !polled; }));
    EXPECT_TRUE(relays->all().empty());
    // A missing key and an empty value both read as an empty string here, so either way of
    // clearing the setting passes.
    EXPECT_EQ(consoleA.value(QStringLiteral("relay_remote_circles_") + id), QString());
    // The row may go a little after the pairing itself, so its absence is waited for.
    ASSERT_TRUE(pumpUntil([&] { return !section->findChild<QWidget *>(QStringLiteral("host-remote-") + id.left(8)); }));
}

} // namespace
} // namespace quorvel::relay_host
