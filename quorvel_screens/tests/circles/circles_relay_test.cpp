// Three clients and the project's relay on loopback: a circle is made,
// joined by link, administered, and a kicked member gets no later key.

#include "quorvel_messaging/circles/app_join.h"
#include "quorvel_messaging/tests/circles/circle_clients.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/circle_keys.h"
#include "quorvel_messaging/circles/circle_room.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/circles/invite_word.h"
#include "quorvel_messaging/circles/paid_circle.h"
#include "quorvel_messaging/circles/relay_offers.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/space_wiring.h"
#include "quorvel_relay/federation/circle_grants.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/hub/hub_listener.h"
#include "quorvel_relay/wire_budget.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/testing/p256_check.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/fs_store.h"
#include "stelvane_crypto/net_crypto.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::waitFor;

namespace {

bool until(const std::function<bool()> &done, int ms = 20000) { return stelvane::testing::pumpUntil(done, ms); }

using Client = circle_testing::CircleClient;

// A bare device of its own in a circle's control room, that keeps every
// frame it hears.
struct Listener {
    std::shared_ptr<KeysSigner> signer = std::make_shared<KeysSigner>(NetKeys::generate());
    HubCarrier *carrier = nullptr;
    Tunnel way;
    QObject context;
    QList<RoomPacket> heard;

    void start(const QString &url, const QString &room, const QString &token) {
        carrier = new HubCarrier(signer, url, way, &context);
        QObject::connect(carrier, &HubCarrier::roomPacket, &context, [this](const RoomPacket &p) { heard << p; });
        waitFor(carrier->start());
        ASSERT_TRUE(until([&] { return carrier->signedIn(); }));
        auto j = carrier->join(room, token);
        waitFor(std::move(j));
    }
    std::vector<Json> opened(const QByteArray &key, const QString &from = {}) const {
        std::vector<Json> out;
        for (const RoomPacket &p : heard) {
            if (!from.isEmpty() && p.from != from)
                continue;
            if (auto plain = NetCrypto::open(key, p.bytes))
                if (auto j = stelvane::parseJson(*plain))
                    out.push_back(*j);
        }
        return out;
    }
};

class CirclesRelay : public ::testing::Test {
protected:
    void SetUp() override {
        relay::HubOptions o;
        o.relayId = QStringLiteral("00112233445566778899aabbccddeeff");
        o.wireBudget = &budget;
        // A directory that keeps invite words: hash -> sealed link.
        o.directory = [this](const QString &, const Json &m) -> std::optional<Json> {
            const std::string dir = m.value("dir", ""), h = m.value("h", "");
            if (dir == "word-set")
                words[h] = m.value("b", "");
            else if (dir == "word-drop")
                words.erase(h);
            else if (dir != "word")
                return std::nullopt;
            Json answer{{"dir", dir}};
            if (dir == "word" && words.count(h))
                answer["b"] = words[h];
            return answer;
        };
        hub = std::make_unique<relay::Hub>(o);
        hub->start();
        listener = std::make_unique<relay::HubListener>(hub.get());
        ASSERT_TRUE(listener->listen(QHostAddress::LocalHost, 0));
        url = QStringLiteral("ws://127.0.0.1:%1/hub").arg(listener->port());
    }
    void TearDown() override {
        for (Client *c : {&owner, &admin, &member})
            if (c->net.started())
                waitFor(c->net.shutdown());
        listener->close();
        hub->stop();
    }

    std::map<std::string, std::string> words;
    relay::WireBudget budget{nullptr, 16777216, 4194304};
    std::unique_ptr<relay::Hub> hub;
    std::unique_ptr<relay::HubListener> listener;
    QString url;
    Client owner{QStringLiteral("Olive")};
    Client admin{QStringLiteral("Ada")};
    Client member{QStringLiteral("Mo")};
};

} // namespace

TEST_F(CirclesRelay, TeaClubIsMadeJoinedAdministeredAndAKickedMemberGetsNoLaterKey) {
    owner.start(url);
    admin.start(url);
    member.start(url);

    auto made = waitFor(owner.circles.make({.name = QStringLiteral("Tea club")}));
    ASSERT_TRUE(made);
    const QString seed = made->seed;
    const CircleManifest &m = made->manifest;

    // The signature holds under OpenSSL over the documented text.
    const QByteArray text = (QStringLiteral("quorvel-circle manifest|") + m.raw + u'|' + *m.by + u'|' + *m.byKey).toUtf8();
    EXPECT_TRUE(stelvane::testing::opensslP256Verifies(QByteArray::fromHex(m.byKey->toLatin1()), text,
                                                       QByteArray::fromHex(m.sig->toLatin1())));
    auto body = stelvane::parseJson(m.raw.toUtf8());
    ASSERT_TRUE(body);
    QStringList keys;
    for (auto it = body->begin(); it != body->end(); ++it)
        keys << QString::fromStdString(it.key());
    EXPECT_EQ(keys, QStringList({"o", "v", "n", "h", "i", "sp", "g"}));
    EXPECT_EQ((*body)["n"], "Tea club");
    EXPECT_EQ((*body)["v"], 1);
    ASSERT_EQ((*body)["sp"].size(), 2u);
    EXPECT_EQ((*body)["sp"][0]["n"], "General");
    EXPECT_EQ((*body)["sp"][0]["k"], "text");
    EXPECT_EQ((*body)["sp"][1]["n"], "Lounge");
    EXPECT_FALSE((*body)["sp"][1].contains("k"));
    EXPECT_EQ(m.by, owner.id());

    Listener watch;
    watch.start(url, made->room(), made->token());

    // Invited by link, both join and take the signed manifest.
    const QString link = made->link();
    ASSERT_TRUE(admin.circles.joinLink(link));
    ASSERT_TRUE(member.circles.joinLink(link));
    ASSERT_TRUE(until([&] {
        return admin.held(seed) && admin.held(seed)->manifest.isSigned() && member.held(seed) &&
               member.held(seed)->manifest.isSigned();
    }));
    EXPECT_EQ(member.held(seed)->manifest.name, QStringLiteral("Tea club"));
    ASSERT_TRUE(until([&] {
        return owner.circles.lastJoinOf(seed, admin.id()) && owner.circles.lastJoinOf(seed, member.id());
    }));
    EXPECT_EQ(owner.circles.seenIn(*owner.held(seed))[member.id()], QStringLiteral("Mo"));

    // Roles: a signing role makes the holder an admin.
    CircleRole mods = CircleRole::make(QStringLiteral("Mods"), QStringLiteral("green"));
    mods.perms = {CirclePerm::circle, CirclePerm::write};
    ASSERT_TRUE(waitFor(owner.circles.saveRole(*owner.held(seed), mods)));
    ASSERT_TRUE(waitFor(owner.circles.setRolesOf(*owner.held(seed), admin.id(), {mods.id})));
    EXPECT_TRUE(owner.held(seed)->manifest.granted(admin.id()));
    ASSERT_TRUE(until([&] { return admin.circles.canEdit(*admin.held(seed)); }));
    EXPECT_EQ(admin.held(seed)->manifest.rolesOf(admin.id()).size(), 1u);

    // A first epoch reaches both.
    ASSERT_TRUE(until([&] { return owner.room(seed)->inboxes().size() >= 2; }));
    ASSERT_TRUE(waitFor(owner.circles.rotateKey(seed)));
    ASSERT_TRUE(until([&] {
        auto a = admin.circles.keys()->current(seed);
        auto b = member.circles.keys()->current(seed);
        return a && a->e == 1 && b && b->e == 1;
    }));

    // The member claims to have joined ten days from now.
    const qint64 future = stelvane::Clock::instance().nowMs() + 864000000;
    const qint64 before = *owner.circles.lastJoinOf(seed, member.id());
    member.room(seed)->sayJoined(QStringLiteral("Mo"), future);
    ASSERT_TRUE(until([&] { return *owner.circles.lastJoinOf(seed, member.id()) != before; }));
    EXPECT_LT(*owner.circles.lastJoinOf(seed, member.id()), future);

    // The admin kicks the member; the key is renewed without it.
    ASSERT_TRUE(waitFor(admin.circles.kickMember(*admin.held(seed), member.id())));
    ASSERT_TRUE(until([&] { return owner.held(seed)->manifest.kicked().count(member.id()) == 1; }));
    ASSERT_TRUE(until([&] { return !member.held(seed); }));
    EXPECT_EQ(member.circles.outOf(), QStringLiteral("Tea club"));
    ASSERT_TRUE(until([&] {
        auto a = owner.circles.keys()->current(seed);
        auto b = admin.circles.keys()->current(seed);
        return a && a->e == 2 && b && b->e == 2;
    }));
    ASSERT_TRUE(until([&] { return !owner.circles.presentIn(*owner.held(seed)).contains(member.id()); }));
    EXPECT_TRUE(owner.circles.isOut(*owner.held(seed), member.id()));
    EXPECT_FALSE(owner.circles.mayHaveKey(seed, member.id()));

    // Every key message of epoch 2 in the room: no box for the member.
    const QByteArray base = Circle::keyOf(seed);
    // The watcher hears the rotation a moment after the devices hold it.
    EXPECT_TRUE(until([&] {
        for (const Json &msg : watch.opened(base))
            if (msg.contains("h") && msg["h"].value("e", 0) == 2 && msg["t"] == "rk")
                return true;
        return false;
    }));
    for (const Json &msg : watch.opened(base)) {
        if (!msg.contains("h") || msg["h"].value("e", 0) != 2)
            continue;
        for (const Json &b : msg["x"])
            EXPECT_NE(b["i"], member.id().toStdString());
    }
    // The member's device holds no key of epoch 2 either.
    EXPECT_FALSE(member.circles.keys()->current(seed));

    // Manifests stay under the circle key: whoever holds the seed reads
    // what the circle is, epoch or not.
    const qsizetype seen = watch.heard.size();
    ASSERT_TRUE(waitFor(owner.circles.edit(*owner.held(seed), {.name = QStringLiteral("Tea club!")})));
    ASSERT_TRUE(until([&] { return admin.held(seed)->manifest.name == u"Tea club!"; }));
    // Among what the watcher hears from then on (a key bundle of the
    // rotation may still come first), the manifest opens under the base key.
    EXPECT_TRUE(until([&] {
        for (qsizetype i = seen; i < watch.heard.size(); ++i)
            if (const auto plain = NetCrypto::open(base, watch.heard.at(i).bytes);
                plain && stelvane::parseJson(*plain) && stelvane::parseJson(*plain)->value("t", "") == "circle")
                return true;
        return false;
    }));
}

// A newcomer by link to a circle that charges for entry holds no epoch key,
// yet takes the signed manifest (and with it the terms it would pay).
TEST_F(CirclesRelay, ANewcomerWithoutTheKeyTakesTheSignedManifest) {
    owner.start(url);
    member.start(url);
    auto made = waitFor(owner.circles.make({.name = QStringLiteral("Paid club")}));
    ASSERT_TRUE(made);
    const QString seed = made->seed;
    // Terms on a contract this build does not know: only signers get keys.
    const Json terms{{"o", "0x" + std::string(40, '2')}, {"t", "0x" + std::string(62, '0') + "ab"},
                     {"c", 10143}, {"a", "0x" + std::string(40, '1')}, {"p", "5"}, {"d", 30}, {"pp", "0"}};
    ASSERT_TRUE(waitFor(owner.circles.setPay(*owner.held(seed), *CirclePay::fromJson(terms))));
    ASSERT_TRUE(until([&] { return owner.circles.keys()->current(seed).has_value(); }));
    // A change made after the key: the newest manifest is the one to take.
    ASSERT_TRUE(waitFor(owner.circles.edit(*owner.held(seed), {.name = QStringLiteral("Paid club, v3")})));

    ASSERT_TRUE(member.circles.joinLink(made->link()));
    ASSERT_TRUE(until([&] { return member.held(seed) && member.held(seed)->manifest.name == u"Paid club, v3"; }));
    EXPECT_TRUE(member.held(seed)->manifest.isSigned());
    EXPECT_TRUE(member.held(seed)->manifest.extra.contains("pay"));
    EXPECT_FALSE(owner.circles.mayHaveKey(seed, member.id()));
    EXPECT_FALSE(member.circles.keys()->current(seed));
}

// A "was" whose move statement names the sender but does not hold is
// read by its earlier key's signature instead.
TEST_F(CirclesRelay, AnEarlierIdClaimWithABrokenStatementFallsBackToItsSignature) {
    owner.start(url);
    auto made = waitFor(owner.circles.make({.name = QStringLiteral("Tea club")}));
    ASSERT_TRUE(made);
    const QString seed = made->seed;
    KeysSigner earlier(NetKeys::generate());
    owner.circles.noteSeen(*owner.held(seed), {{earlier.id(), QStringLiteral("Mo")}});

    Listener now;
    now.start(url, made->room(), made->token());
    const QByteArray sig = waitFor(earlier.sign(CircleRoom::wasMessage(seed, now.signer->id())));
    const Json was{{"t", "was"},
                   {"mv", Json{{"n", now.signer->id().toStdString()}, {"o", earlier.id().toStdString()}}},
                   {"k", NetCrypto::hex(earlier.publicKey()).toStdString()},
                   {"sig", NetCrypto::hex(sig).toStdString()}};
    now.carrier->sendRoom(made->room(), NetCrypto::seal(Circle::keyOf(seed), stelvane::dumpJson(was)), true);
    EXPECT_TRUE(until([&] { return owner.circles.sameAs(earlier.id()) == now.signer->id(); }, 5000));
}

// An invite word claimed through the owner's relay link leads another
// device to the circle; dropped, it leads nowhere.
TEST_F(CirclesRelay, InviteWordLeadsToTheCircle) {
    owner.start(url);
    member.start(url);
    auto made = waitFor(owner.circles.make({.name = QStringLiteral("Tea club")}));
    ASSERT_TRUE(made);
    ASSERT_TRUE(waitFor(owner.circles.setInviteWord(*made, QStringLiteral("tea-time"))));
    EXPECT_EQ(owner.held(made->seed)->manifest.inviteWord(), QStringLiteral("tea-time"));
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words.begin()->first, inviteWordHash(QStringLiteral("tea-time")).toStdString());
    EXPECT_EQ(words.begin()->second.find(made->seed.toStdString()), std::string::npos);

    // The join entry takes the word's link, or the bare word as typed.
    const QString text = QStringLiteral("Come: ") + inviteWordLink(QStringLiteral("tea-time"));
    const JoinFound found = waitFor(joinByText(&member.circles, text));
    ASSERT_EQ(found.kind, JoinFound::Kind::circle);
    EXPECT_EQ(found.circle->seed, made->seed);
    ASSERT_TRUE(until([&] { return member.held(made->seed) && member.held(made->seed)->manifest.isSigned(); }));
    EXPECT_EQ(waitFor(joinByText(&member.circles, QStringLiteral(" Tea Time "))).circle->seed, made->seed);

    // The shell's join entry does the same and opens the circle joined.
    {
        brisomar::testing::Themed themed("light");
        shell::ShellScreens screens;
        screens.circles = &member.circles;
        shell::AppShellState state(nullptr, screens);
        auto *view = new shell::AppShell(&state);
        themed.add(view);
        themed.window.resize(1000, 600);
        themed.show();
        EXPECT_EQ(waitFor(state.joinByLink(QStringLiteral("no/such"))).kind, JoinFound::Kind::nothing);
        EXPECT_FALSE(state.openCircleSeed());
        EXPECT_EQ(waitFor(state.joinByLink(QStringLiteral("tea-time"))).kind, JoinFound::Kind::circle);
        EXPECT_EQ(state.openCircleSeed().value_or(QString()), made->seed);
        shell::AppShellState alone(nullptr, {});
        EXPECT_EQ(waitFor(alone.joinByLink(QStringLiteral("tea-time"))).kind, JoinFound::Kind::nothing);
    }

    ASSERT_TRUE(waitFor(owner.circles.setInviteWord(*owner.held(made->seed), std::nullopt)));
    EXPECT_TRUE(words.empty());
    EXPECT_EQ(waitFor(joinByText(&member.circles, QStringLiteral("tea-time"))).kind, JoinFound::Kind::unknownWord);
    EXPECT_EQ(waitFor(joinByText(&member.circles, QStringLiteral("no/such"))).kind, JoinFound::Kind::nothing);
}

// A blend between two circles' devices: the host circle opens a space to
// blending and invites the other circle, which joins; posts cross between
// the circles, and a member put out of the host circle gets no newer key.
TEST_F(CirclesRelay, ABlendCarriesPostsBetweenCirclesAndAKickedMemberGetsNoNewKey) {
    Client &guest = admin;
    owner.start(url);
    member.start(url);
    guest.start(url);
    auto tea = waitFor(owner.circles.make({.name = QStringLiteral("Tea club")}));
    auto books = waitFor(guest.circles.make({.name = QStringLiteral("Book club")}));
    ASSERT_TRUE(tea && books);
    const QString hostSeed = tea->seed;
    const QString seed = tea->manifest.spaces[0].id;
    ASSERT_TRUE(member.circles.joinLink(tea->link()));
    ASSERT_TRUE(until([&] { return member.held(hostSeed) && member.held(hostSeed)->manifest.isSigned(); }));
    ASSERT_TRUE(until([&] { return owner.room(hostSeed)->inboxes().size() >= 1; }));
    ASSERT_TRUE(waitFor(owner.circles.rotateKey(hostSeed)));
    ASSERT_TRUE(until([&] {
        auto k = member.circles.keys()->current(hostSeed);
        return k && k->e == 1;
    }));

    // Each device holds the blended space's room open, as its circle sees it.
    std::vector<std::unique_ptr<HangoutRoom>> rooms;
    auto enter = [&](Client &c, const QString &circle) -> HangoutRoom * {
        const Circle *held = c.held(circle);
        const CircleSpace *space = held ? held->space(seed) : nullptr;
        if (!space)
            return nullptr;
        auto route = std::make_shared<HubVoiceRoute>(c.hub(), c.signer);
        auto room = std::make_unique<HangoutRoom>(held->channelOf(*space), c.name, route, c.signer);
        HangoutRoom *r = room.get();
        wireSpaceRoom(*r, c.circles, nullptr);
        wireBlendRooms(*c.circles.blends(), [guard = QPointer<HangoutRoom>(r)](const VoiceChannel &ch) -> HangoutRoom * {
            return guard && ch.seed == guard->channel().seed ? guard.data() : nullptr;
        });
        rooms.push_back(std::move(room));
        waitFor(r->open());
        return r;
    };
    auto said = [](HangoutRoom *r, const QString &text) -> const HangoutMessage * {
        for (const HangoutMessage &m : r->messages())
            if (m.text == text)
                return &m;
        return nullptr;
    };

    ASSERT_TRUE(waitFor(owner.circles.blends()->enable(*owner.held(hostSeed), seed)));
    HangoutRoom *hostRoom = enter(owner, hostSeed);
    ASSERT_TRUE(hostRoom && hostRoom->channel().blended);
    auto invite = waitFor(owner.circles.blends()->invite(*owner.held(hostSeed), seed, QStringLiteral("Book club")));
    ASSERT_TRUE(invite);
    const qint64 firstEpoch = owner.circles.blends()->hostOf(seed)->host.e;

    // The invite travels as a link; the guest circle takes it.
    auto taken = BlendInvite::parse(invite->link());
    ASSERT_TRUE(taken);
    EXPECT_FALSE(guest.circles.blends()->whyNot(*guest.held(books->seed), *taken));
    ASSERT_TRUE(waitFor(guest.circles.blends()->accept(*guest.held(books->seed), *taken)));
    HangoutRoom *guestRoom = enter(guest, books->seed);
    ASSERT_TRUE(guestRoom && guestRoom->channel().blended);

    // Its hi reaches the host, whose roster hands the guest the key.
    ASSERT_TRUE(until([&] {
        auto h = owner.circles.blends()->hostOf(seed);
        const BlendCircle *p = h ? h->host.byId(taken->id()) : nullptr;
        return p && p->j > 0 && p->n == u"Book club";
    }));
    ASSERT_TRUE(until([&] { return guest.blendKeys.newest(seed) == firstEpoch; }));
    EXPECT_FALSE(guestRoom->waitingForKey());
    ASSERT_TRUE(until([&] { return guest.circles.blends()->membersOf(seed).size() == 2u; })) << "the roster after the hi";

    // The host circle's member holds the key through the manifest alone.
    ASSERT_TRUE(until([&] { return member.blendKeys.newest(seed) == firstEpoch; }));
    HangoutRoom *memberRoom = enter(member, hostSeed);
    ASSERT_TRUE(memberRoom && memberRoom->channel().blended);
    ASSERT_TRUE(memberRoom->send(QStringLiteral("hello from tea")));
    ASSERT_TRUE(until([&] { return said(guestRoom, QStringLiteral("hello from tea")); }));
    const HangoutMessage *fromTea = said(guestRoom, QStringLiteral("hello from tea"));
    EXPECT_EQ(fromTea->from, member.id());
    ASSERT_TRUE(fromTea->blend);
    EXPECT_EQ(fromTea->blend->id, QStringLiteral("h"));
    EXPECT_EQ(fromTea->blend->name, QStringLiteral("Tea club"));
    ASSERT_TRUE(guestRoom->send(QStringLiteral("hello from books")));
    ASSERT_TRUE(until([&] { return said(memberRoom, QStringLiteral("hello from books")); }));
    ASSERT_TRUE(said(memberRoom, QStringLiteral("hello from books"))->blend);
    EXPECT_EQ(said(memberRoom, QStringLiteral("hello from books"))->blend->id, taken->id());

    // The member is kicked from the host circle: the blend key is renewed,
    // the guest takes the new one, the member does not.
    ASSERT_TRUE(waitFor(owner.circles.kickMember(*owner.held(hostSeed), member.id())));
    const qint64 renewed = owner.circles.blends()->hostOf(seed)->host.e;
    EXPECT_EQ(renewed, firstEpoch + 1);
    ASSERT_TRUE(until([&] { return guest.blendKeys.newest(seed) == renewed; }));
    EXPECT_LT(member.blendKeys.newest(seed), renewed);
    ASSERT_TRUE(hostRoom->send(QStringLiteral("after the kick")));
    ASSERT_TRUE(until([&] { return said(guestRoom, QStringLiteral("after the kick")); }));
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return said(memberRoom, QStringLiteral("after the kick")); }, 500));
    EXPECT_LT(member.blendKeys.newest(seed), renewed);

    for (auto &r : rooms)
        waitFor(r->close());
}

TEST_F(CirclesRelay, JoiningTheAllZeroSeedAsksToSyncFirst) {
    const QString seed = QString(64, u'0');
    EXPECT_EQ(Circle::roomOf(seed), QStringLiteral("840a7484e1c3baeb4cf98c56c61c5904"));
    Listener watch;
    auto circle = Circle::fromLink(QStringLiteral("https://quorvel.net/join/#c.") + seed);
    ASSERT_TRUE(circle);
    watch.start(url, circle->room(), circle->token());
    member.start(url);
    ASSERT_TRUE(member.circles.joinLink(QStringLiteral("https://quorvel.net/join/#c.") + seed));
    ASSERT_TRUE(until([&] { return !watch.opened(Circle::keyOf(seed), member.id()).empty(); }));
    const Json first = watch.opened(Circle::keyOf(seed), member.id()).front();
    EXPECT_EQ(stelvane::dumpJson(first), QByteArray(R"({"t":"sync?","v":0,"gv":0,"o":"","ke":0})"));
}

namespace {

struct OwnRelay : ManagedRelay {
    std::optional<QString> id = QString(32, u'4');
    std::optional<QString> viaUrl = QStringLiteral("wss://relay.example.org/hub");
    HostLimits lim{1000000, 50, 60, false, false, {}};
    QSet<QString> chosen;
    std::vector<std::vector<Json>> handed;
    std::optional<QString> relayId() const override { return id; }
    std::optional<QString> via() const override { return viaUrl; }
    std::optional<HostLimits> limits() const override { return lim; }
    QSet<QString> circlesChosen() const override { return chosen; }
    QCoro::Task<void> setGrants(std::vector<Json> grants) override {
        handed.push_back(std::move(grants));
        co_return;
    }
};

} // namespace

TEST(RelayOffersLimits, DiskIsSharedByWeight) {
    OwnRelay r;
    r.chosen = {"a", "b", "c"};
    r.lim.shares = {{"a", 2}, {"b", 1}};
    r.lim.isPublic = true;
    EXPECT_EQ(RelayOffers::limitsFor(r, "a").disk, 400000);
    EXPECT_EQ(RelayOffers::limitsFor(r, "b").disk, 200000);
    EXPECT_EQ(RelayOffers::limitsFor(r, "c").disk, 200000);
    EXPECT_EQ(RelayOffers::limitsFor(r, "c").up, 50);
    r.lim.shares = {{"a", 0}, {"b", 0}, {"c", 0}, {"public", 0}};
    EXPECT_EQ(RelayOffers::limitsFor(r, "b").disk, 1000000);
    r.id.reset();
    EXPECT_FALSE(RelayOffers::addressOf(r));
}

TEST_F(CirclesRelay, OwnRelayIsOfferedGrantedAndHandedItsGrant) {
    owner.start(url);
    auto made = waitFor(owner.circles.make({.name = QStringLiteral("Tea club")}));
    ASSERT_TRUE(made);
    ASSERT_TRUE(until([&] { return owner.room(made->seed) && owner.room(made->seed)->joined().value_or(false); }));
    RelayOffers offers(&owner.circles);
    OwnRelay relay;
    EXPECT_EQ(offers.stateOf(relay, CircleRoom::roomHashOf(*made)), HostCircleState::chosen);
    relay.chosen = {CircleRoom::roomHashOf(*made)};
    EXPECT_EQ(waitFor(offers.sync(&relay)), 2); // offered and granted in one pass
    EXPECT_EQ(offers.stateOf(relay, CircleRoom::roomHashOf(*made)), HostCircleState::accepted);
    ASSERT_EQ(relay.handed.size(), 1u);
    ASSERT_EQ(relay.handed[0].size(), 1u);
    EXPECT_EQ(relay.handed[0][0]["t"], "relay-grant");
    EXPECT_TRUE(RelayCanon::checks(relay.handed[0][0]));
    // The relay takes it as a grant of its own when it reads its grants.
    EXPECT_TRUE(quorvel::relay::fed::CircleGrant::shape(relay.handed[0][0])) << stelvane::dumpJson(relay.handed[0][0]).toStdString();
    // Taken off the chosen list: withdrawn on the next pass.
    relay.chosen.clear();
    EXPECT_EQ(waitFor(offers.sync(&relay)), 1);
    EXPECT_TRUE(relay.handed.back().empty());
}

namespace {

// A relay whose grants are taken only when the gate opens.
struct GatedRelay : OwnRelay {
    std::shared_ptr<stelvane::Pending<bool>> gate;
    QCoro::Task<void> setGrants(std::vector<Json> grants) override {
        handed.push_back(std::move(grants));
        if (gate) {
            auto waiting = stelvane::outcome(gate);
            co_await std::move(waiting);
        }
    }
};

} // namespace

TEST_F(CirclesRelay, TwoViewsOfOneRelaySyncItOnePassAtATime) {
    owner.start(url);
    auto made = waitFor(owner.circles.make({.name = QStringLiteral("Tea club")}));
    ASSERT_TRUE(made);
    ASSERT_TRUE(until([&] { return owner.room(made->seed) && owner.room(made->seed)->joined().value_or(false); }));
    RelayOffers offers(&owner.circles);
    // The console's hosting pane and the client's hosting page show the same relay.
    GatedRelay pane, page;
    pane.chosen = page.chosen = {CircleRoom::roomHashOf(*made)};
    pane.gate = std::make_shared<stelvane::Pending<bool>>();
    auto first = offers.sync(&pane);
    ASSERT_TRUE(until([&] { return pane.handed.size() == 1; }));
    EXPECT_EQ(waitFor(offers.sync(&page)), 0) << "asked while a pass of the same relay runs";
    EXPECT_TRUE(page.handed.empty()) << "no second pass alongside";
    pane.gate->complete(true);
    EXPECT_EQ(waitFor(std::move(first)), 2); // offered and granted, then one more pass with nothing to do
    EXPECT_EQ(pane.handed.size(), 2u);
}

TEST_F(CirclesRelay, CirclesAreCarriedToTheAccountsNewId) {
    owner.start(url);
    auto made = waitFor(owner.circles.make({.name = QStringLiteral("Tea club")}));
    ASSERT_TRUE(made);
    Listener watch;
    watch.start(url, made->room(), made->token());
    const QString newId = KeysSigner(NetKeys::generate()).id();
    EXPECT_TRUE(waitFor(owner.circles.carryOver(owner.signer, newId)));
    EXPECT_TRUE(owner.held(made->seed)->manifest.granted(newId));
    EXPECT_EQ(owner.circles.sameAs(owner.id()), newId);
    // The claim went into the room, signed by the old key over the was text.
    ASSERT_TRUE(until([&] { return !watch.heard.isEmpty() && watch.heard.last().bytes.size() > 100; }));
}

// The owner and an admin share the renewals: the first in id order acts
// first, each device adds its own offset, and two epochs made at once are
// replaced by the maker of the losing one.
TEST_F(CirclesRelay, KeyIsRenewedWhenDueByTheFirstRenewerAndASplitIsMended) {
    owner.start(url);
    admin.start(url);
    auto made = waitFor(owner.circles.make({.name = QStringLiteral("Tea club")}));
    ASSERT_TRUE(made);
    const QString seed = made->seed;
    ASSERT_TRUE(admin.circles.joinLink(made->link()));
    ASSERT_TRUE(until([&] { return admin.held(seed) && admin.held(seed)->manifest.isSigned(); }));
    CircleRole mods = CircleRole::make(QStringLiteral("Mods"), QStringLiteral("green"));
    mods.perms = {CirclePerm::circle};
    ASSERT_TRUE(waitFor(owner.circles.saveRole(*owner.held(seed), mods)));
    ASSERT_TRUE(waitFor(owner.circles.setRolesOf(*owner.held(seed), admin.id(), {mods.id})));
    ASSERT_TRUE(until([&] { return admin.circles.canEdit(*admin.held(seed)); }));
    ASSERT_TRUE(until([&] {
        bool inbox = false;
        for (const CircleInbox &in : owner.room(seed)->inboxList())
            inbox = inbox || in.account == admin.id();
        return inbox && owner.room(seed)->members().contains(admin.id()) && admin.room(seed)->members().contains(owner.id());
    }));

    // The stagger: an hour for each renewer before this one in id order,
    // then the device's own minutes.
    auto offset = [](Client &c) { return (c.circles.keys()->deviceId().left(4).toLongLong(nullptr, 16) % 30) * 60000; };
    const bool ownerFirst = owner.id() < admin.id();
    EXPECT_EQ(owner.circles.renewDelay(*owner.held(seed)), (ownerFirst ? 0 : 3600000) + offset(owner));
    EXPECT_EQ(admin.circles.renewDelay(*admin.held(seed)), (ownerFirst ? 3600000 : 0) + offset(admin));

    // Something said: the owner's device renews once its delay has passed.
    qint64 t = stelvane::Clock::instance().nowMs();
    owner.circles.keys()->clock = [&t] { return t; };
    owner.circles.keys()->noteSaid(seed);
    const qint64 delay = owner.circles.renewDelay(*owner.held(seed));
    if (delay > 0) {
        t += delay - 1;
        EXPECT_EQ(owner.circles.lookRenewKeys(), 0);
        t += 1;
    }
    EXPECT_EQ(owner.circles.lookRenewKeys(), 1);
    ASSERT_TRUE(until([&] {
        auto a = admin.circles.keys()->current(seed);
        return a && a->e == 1 && !owner.circles.renewingKey(*owner.held(seed));
    }));
    EXPECT_EQ(owner.circles.lookRenewKeys(), 0); // nothing said since

    // Both renew at once: epoch 2 twice, then one epoch 3 for everyone.
    auto byOwner = owner.circles.rotateKey(seed);
    auto byAdmin = admin.circles.rotateKey(seed);
    EXPECT_TRUE(waitFor(std::move(byOwner)));
    EXPECT_TRUE(waitFor(std::move(byAdmin)));
    ASSERT_TRUE(until([&] {
        auto a = owner.circles.keys()->current(seed);
        auto b = admin.circles.keys()->current(seed);
        return a && b && a->e == 3 && b->e == 3 && a->c == b->c;
    }));
    EXPECT_FALSE(owner.circles.keys()->split(seed));
    EXPECT_FALSE(admin.circles.keys()->split(seed));
}

#include "quorvel_messaging/relay_host/relay_handover.h"
#include "quorvel_messaging/relay_host/relay_host.h"
#include "quorvel_screens/relay_host/host_pane.h"

namespace {

// A relay hosted by one client, not started: known by its id and the relay
// it stays linked to, with limits kept in its own folder.
struct PaneOfferedRelay {
    QTemporaryDir dir;
    QHash<QString, QString> settings;
    std::unique_ptr<relay_host::RelayHost> host;

    PaneOfferedRelay(const QString &id, const QString &via) {
        settings[QStringLiteral("relay_host_id")] = id;
        settings[QStringLiteral("relay_host_via")] = via;
        settings[QStringLiteral("relay_host_lan")] = QStringLiteral("off");
        const QString folder = dir.filePath(QStringLiteral("relay"));
        auto handover = std::make_unique<relay_host::RelayHandover>(
            [folder] { return std::optional<QString>(folder); },
            []() -> QCoro::Task<std::shared_ptr<SecretSeal>> { co_return std::shared_ptr<SecretSeal>(); });
        relay_host::RelayHostDeps deps;
        deps.recall = [this](const QString &k) { return settings.value(k); };
        deps.remember = [this](const QString &k, const QString &v) { settings[k] = v; };
        deps.folder = [folder] { return std::optional<QString>(folder); };
        host = std::make_unique<relay_host::RelayHost>(std::move(handover), std::move(deps));
        relay_host::HostLimits::Fields f;
        f.disk = 1000000000LL;
        EXPECT_EQ(waitFor(host->setLimits(relay_host::HostLimits(f))), std::nullopt);
    }
    ~PaneOfferedRelay() { waitFor(host->shutdown()); }
};

} // namespace

// The hosting pane's offers, through the view of the relay hosted here: the
// owner's own circle takes the offer at once; a member's offer waits, and
// when the owner turns it down it shows as declined and is not made again.
TEST_F(CirclesRelay, PaneOffersOfAHostedRelayAreAcceptedOrDeclined) {
    owner.start(url);
    member.start(url);
    auto made = waitFor(owner.circles.make({.name = QStringLiteral("Tea club")}));
    ASSERT_TRUE(made);
    const QString seed = made->seed;
    const QString room = CircleRoom::roomHashOf(*made);
    ASSERT_TRUE(member.circles.joinLink(made->link()));
    ASSERT_TRUE(until([&] { return member.held(seed) && member.held(seed)->manifest.isSigned(); }));

    RelayOffers ownerOffers(&owner.circles);
    PaneOfferedRelay mine(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"), url);
    const relay_host::PaneOffers ownerPane = relay_host::circlesOffers(mine.host.get(), &ownerOffers, &owner.circles);
    ASSERT_TRUE(ownerPane.stateOf && ownerPane.sync);
    EXPECT_EQ(ownerPane.notifier.data(), owner.circles.relays());
    EXPECT_EQ(ownerPane.stateOf(*mine.host, room), HostCircleState::chosen);
    mine.host->chooseCircle(room, true, QStringLiteral("Tea club"));
    ownerPane.sync(mine.host.get());
    ASSERT_TRUE(until([&] { return ownerPane.stateOf(*mine.host, room) == HostCircleState::accepted; }));

    RelayOffers memberOffers(&member.circles);
    PaneOfferedRelay theirs(QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"), url);
    const relay_host::PaneOffers memberPane = relay_host::circlesOffers(theirs.host.get(), &memberOffers, &member.circles);
    theirs.host->chooseCircle(room, true, QStringLiteral("Tea club"));
    memberPane.sync(theirs.host.get());
    ASSERT_TRUE(until([&] { return memberPane.stateOf(*theirs.host, room) == HostCircleState::waiting; }));
    ASSERT_TRUE(until([&] {
        return owner.circles.relays()->statusIn(*owner.held(seed), QString(32, u'b')) == CircleRelayStatus::offered;
    }));
    ASSERT_TRUE(waitFor(owner.circles.relays()->withdraw(*owner.held(seed), QString(32, u'b'))));
    ASSERT_TRUE(until([&] { return memberPane.stateOf(*theirs.host, room) == HostCircleState::declined; }));
    // A declined circle is left alone by the next pass.
    memberPane.sync(theirs.host.get());
    stelvane::testing::pumpUntil([] { return false; }, 300);
    EXPECT_EQ(memberPane.stateOf(*theirs.host, room), HostCircleState::declined);
}

// Made while the relay is away: the circle is there at once, and once its
// control room is joined the first manifest is said there kept, so that a
// device that comes while the owner is away still reads it.
TEST_F(CirclesRelay, AManifestMadeWhileTheRelayIsAwayIsKeptOnceItsRoomIsJoined) {
    owner.start(url);
    const quint16 port = listener->port();
    listener->close();
    hub->stop();
    ASSERT_TRUE(until([&] { return !owner.hub()->signedIn(); }));
    const auto made = waitFor(owner.circles.make({.name = QStringLiteral("Tea club")}));
    ASSERT_TRUE(made);
    // The relay back on its port, holding nothing from before.
    listener.reset();
    hub.reset();
    relay::HubOptions o;
    o.relayId = QStringLiteral("00112233445566778899aabbccddeeff");
    o.wireBudget = &budget;
    hub = std::make_unique<relay::Hub>(o);
    hub->start();
    listener = std::make_unique<relay::HubListener>(hub.get());
    ASSERT_TRUE(listener->listen(QHostAddress::LocalHost, port));
    ASSERT_TRUE(until(
        [&] {
            CircleRoom *room = owner.room(made->seed);
            return owner.hub()->signedIn() && room && room->joinedAt();
        },
        60000));
    Listener later;
    later.start(url, made->room(), made->token());
    EXPECT_TRUE(until([&] {
        for (const Json &m : later.opened(made->key(), owner.id()))
            if (m.value("t", "") == "circle" && !m.contains("to") && m.contains("m"))
                if (auto kept = CircleManifest::fromJson(m["m"]); kept && kept->trustedFor(made->owner))
                    return true;
        return false;
    }));
}
