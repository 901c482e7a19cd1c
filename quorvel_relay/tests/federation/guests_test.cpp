// Guests: another relay's client sockets whose rooms live on this relay.

#include "quorvel_relay/tests/federation/fed_fixture.h"

#include "quorvel_relay/accounts/account_moves.h"
#include "quorvel_relay/store/moves.h"

namespace quorvel::relay::testing {
namespace {

// 32 hex digits, since a room frame carries the room as 16 raw bytes after its kind byte.
const std::string kGuestRoom = "0123456789abcdef0123456789abcdef";
const std::string kGuestToken(64, 'a');

class GuestsTest : public FedUnitTest {
protected:
    // A relay core over a federation whose via relay is also kept.
    MemorySocket *start(bool kept = true, std::function<void(Hub &)> before = nullptr)
    {
        FedConfig c = viaConfig();
        // The via relay is linked either way. Listing its address in kept as well is what lets
        // guests come over that link, so kept = false changes nothing else.
        if (kept)
            c.kept << c.via;
        make(c);
        budget = std::make_unique<WireBudget>(nullptr, 16777216, 4194304);
        HubOptions options;
        options.federation = fedUnit.get();
        options.wireBudget = budget.get();
        options.relayId = fedUnit->id();
        hub = std::make_unique<Hub>(std::move(options));
        // Runs while the hub exists but no link does, so a test can put in place what a new link
        // should be told about.
        if (before)
            before(*hub);
        return linkVia(viaKey);
    }
    // The hub was given raw pointers to the federation and the budget, so it is stopped and
    // destroyed while both still exist. It is null when a test ended before start().
    void TearDown() override
    {
        if (hub)
            hub->stop();
        hub.reset();
    }

    // Layout: 40, the guest number in four bytes, the 16-byte account, the device's length in one
    // byte, the device, a kind byte (0 for text, 1 for binary), then what the guest said. With the
    // device "dev" the length is at index 21 and the kind at index 25.
    static QByteArray guestFrame(quint32 number, const QString &account, const QByteArray &device, char kind,
                                 const QByteArray &said)
    {
        QByteArray f(1, char(40));
        for (int i = 3; i >= 0; --i)
            f.append(char((number >> (8 * i)) & 0xff));
        f += QByteArray::fromHex(account.toLatin1());
        f += char(device.size());
        f += device;
        f += char(kind);
        return f + said;
    }
    static QByteArray text(const Json &j) { return stelvane::dumpJson(j); }
    Json present(const TestKey &key, Json extra = Json::object())
    {
        Json p = {{"present", true}, {"key", key.publicKey().toBase64().toStdString()}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            p[it.key()] = it.value();
        return p;
    }
    // Texts the relay sent back to guest `number`.
    static std::vector<Json> backTo(const MemorySocket *s, quint32 number)
    {
        std::vector<Json> out;
        for (const QByteArray &b : s->binaries) {
            // Frames to a guest start with 41 and the number, and have the kind at index 5 with no
            // account or device before it. Only the lowest byte of the number is compared, so the
            // tests use guest numbers below 256. Binary frames are left out.
            if (b.size() < 6 || uchar(b[0]) != 41 || uchar(b[4]) != number || b[5] != 0)
                continue;
            if (auto j = stelvane::parseJson(b.mid(6)))
                out.push_back(*j);
        }
        return out;
    }

    TestKey viaKey, guest, other;
    std::unique_ptr<WireBudget> budget;
    std::unique_ptr<Hub> hub;
};

TEST_F(GuestsTest, AGuestJoinsARoomAndIsPresentOnlyOnceItSaysSo)
{
    MemorySocket *s = start();
    s->sayBinary(guestFrame(1, guest.account(), "dev", 0, text(Json{{"join", kGuestRoom}, {"token", kGuestToken}})));
    auto back = backTo(s, 1);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]["ok"], true);
    // Joining a room does not make an account present. That takes a separate message, sent below.
    EXPECT_FALSE(HubTestPeer(*hub).presence().present(guest.account()));

    // A present with the key of another account is ignored.
    s->sayBinary(guestFrame(1, guest.account(), "dev", 0, text(present(other))));
    EXPECT_FALSE(HubTestPeer(*hub).presence().present(guest.account()));
    s->sayBinary(guestFrame(1, guest.account(), "dev", 0, text(present(guest, Json{{"g", "0123456789abcdef"}}))));
    EXPECT_TRUE(HubTestPeer(*hub).presence().present(guest.account()));

    // The guest number keeps its account.
    s->sayBinary(guestFrame(1, other.account(), "dev", 0, text(present(other))));
    // Number 1 was bound to the first account by its first frame, so a frame that names another
    // account under it does not make that one present.
    EXPECT_FALSE(HubTestPeer(*hub).presence().present(other.account()));

    // A second guest in the room hears the first one's room frames.
    s->sayBinary(guestFrame(2, other.account(), "d2", 0, text(Json{{"join", kGuestRoom}, {"token", kGuestToken}})));
    const QByteArray roomBytes = QByteArray(1, char(wire::kRoom)) + QByteArray::fromHex(kGuestRoom.c_str()) + "hello";
    // Only what arrives after this point is searched, so answers to the joins cannot be mistaken
    // for the room frame.
    const size_t before = s->binaries.size();
    s->sayBinary(guestFrame(1, guest.account(), "dev", 1, roomBytes));
    bool heard = false;
    // Looks for a frame addressed to guest 2, of the binary kind, that ends with the payload.
    for (size_t i = before; i < s->binaries.size(); ++i)
        heard = heard || (uchar(s->binaries[i][4]) == 2 && s->binaries[i][5] == 1 && s->binaries[i].endsWith("hello"));
    EXPECT_TRUE(heard);
    // A direct frame from a guest is not taken.
    const size_t still = s->binaries.size();
    s->sayBinary(guestFrame(1, guest.account(), "dev", 1, directFrame(1, QByteArray::fromHex(other.account().toLatin1()), "x")));
    // The count stays the same, so the guest is not sent a refusal either.
    EXPECT_EQ(s->binaries.size(), still);

    // The link drops: both guests leave their rooms and are gone.
    s->close(1006, {});
    // No frame of kind 42 was sent for either guest. Losing the link alone has to end them.
    EXPECT_FALSE(HubTestPeer(*hub).presence().present(guest.account()));
}

TEST_F(GuestsTest, GuestsComeOnlyFromKeptLinks)
{
    MemorySocket *s = start(false);
    s->sayBinary(guestFrame(1, guest.account(), "dev", 0, text(present(guest))));
    EXPECT_FALSE(HubTestPeer(*hub).presence().present(guest.account()));
    // The frame is dropped without an answer, so the other relay is not told why.
    EXPECT_TRUE(backTo(s, 1).empty());
}

TEST_F(GuestsTest, MalformedGuestFramesAreDropped)
{
    MemorySocket *s = start();
    // The same frame is sent whole at the end, which shows that the link is still in use and that
    // each earlier drop was due to what was changed in the frame.
    const QByteArray good = guestFrame(1, guest.account(), "dev", 0, text(present(guest)));
    // The first cut ends right after the account, at 1 + 4 + 16 = 21 bytes, with no device length.
    // The second, at 24, leaves "de" of a device announced as three bytes long. Then come a device
    // that is not valid UTF-8, a kind that is neither 0 nor 1, and a text in which 0xc3 lacks its
    // second byte.
    for (const QByteArray &bad : {good.left(21), good.left(24), guestFrame(1, guest.account(), "\xff\xfe", 0, text(present(guest))),
                                  guestFrame(1, guest.account(), "dev", 2, text(present(guest))),
                                  guestFrame(1, guest.account(), "dev", 0, "\xc3\x28")})
        s->sayBinary(bad);
    EXPECT_FALSE(HubTestPeer(*hub).presence().present(guest.account()));
    s->sayBinary(good);
    EXPECT_TRUE(HubTestPeer(*hub).presence().present(guest.account()));
    // Kind 42: the guest ended.
    QByteArray ended(1, char(42));
    // The number in four bytes is all that follows the kind. The account needs no mention, since
    // the number is already bound to it.
    ended += QByteArray::fromHex("00000001");
    s->sayBinary(ended);
    EXPECT_FALSE(HubTestPeer(*hub).presence().present(guest.account()));
}


TEST_F(GuestsTest, AMoveOfAGuestsAccountEndsTheGuest)
{
    MemorySocket *s = start();
    const Json join = {{"join", kGuestRoom}, {"token", kGuestToken}};
    s->sayBinary(guestFrame(1, guest.account(), "dev", 0, text(join)));
    s->sayBinary(guestFrame(1, guest.account(), "dev", 0, text(present(guest))));
    // The second guest shares the room only as a witness: what it is sent shows that the first one
    // left.
    s->sayBinary(guestFrame(2, other.account(), "d2", 0, text(join)));
    ASSERT_TRUE(HubTestPeer(*hub).presence().present(guest.account()));

    TestKey movedTo;
    auto &moves = dynamic_cast<AccountMoves &>(HubTestPeer(*hub).moves());
    // Takes the move straight into the store. The checks below do not wait, so the guest has to be
    // ended before take() returns.
    ASSERT_EQ(moves.store().take(moveStatementOf(guest, movedTo, stelvane::nowMs())).second, MoveTake::fresh);

    // The old account's guest has left its room and is no longer present.
    EXPECT_FALSE(HubTestPeer(*hub).presence().present(guest.account()));
    const Json went = {{"room", kGuestRoom}, {"went", guest.account().toStdString()}};
    const auto toOther = backTo(s, 2);
    // Searches all texts to the witness, since others may come before or after the one about
    // leaving.
    EXPECT_NE(std::find(toOther.begin(), toOther.end(), went), toOther.end());
}

// A guest asks what a signed-in socket may ask, present or not yet.
TEST_F(GuestsTest, AGuestsSharedRequestsAreAnswered)
{
    MemorySocket *s = start();
    TestKey movedFrom;
    // Not yet present: its watch and its directory requests are answered.
    s->sayBinary(guestFrame(1, guest.account(), "dev", 0, text(Json{{"watch", {other.account().toStdString()}}})));
    s->sayBinary(guestFrame(1, guest.account(), "dev", 0, text(Json{{"dir", "acct-find"}})));
    auto back = backTo(s, 1);
    ASSERT_EQ(back.size(), 2u);
    // Nobody is present yet and the watched account was never seen, so each part of the answer is
    // empty. The answer still comes, and in the order the requests were sent.
    EXPECT_EQ(back[0], (Json{{"here", Json::array()}, {"away", Json::array()}, {"busy", Json::array()}, {"seen", Json::object()}}));
    EXPECT_EQ(back[1], (Json{{"dir", "err"}, {"about", "acct-find"}, {"err", "This server keeps no accounts."}}));

    // What it watches comes to it: the other account arrives.
    s->sayBinary(guestFrame(2, other.account(), "d2", 0, text(present(other))));
    back = backTo(s, 1);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[2], (Json{{"came", other.account().toStdString()}}));

    // A move to the guest's account, posted by the guest, is taken.
    const Json statement = moveStatementOf(movedFrom, guest, stelvane::nowMs());
    s->sayBinary(guestFrame(1, guest.account(), "dev", 0, text(Json{{"dir", "move"}, {"move", statement}})));
    back = backTo(s, 1);
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(back[3], (Json{{"dir", "move"}, {"ok", true}, {"o", movedFrom.account().toStdString()},
                             {"n", guest.account().toStdString()}, {"listed", false}, {"contested", false}}));
    // Posted by the other account's guest, the same statement is not its own.
    s->sayBinary(guestFrame(2, other.account(), "d2", 0, text(Json{{"dir", "move"}, {"move", statement}})));
    const auto toOther = backTo(s, 2);
    ASSERT_FALSE(toOther.empty());
    // This guest is present and its request is well formed. It is refused because the move does
    // not lead to its account.
    EXPECT_EQ(toOther.back(), (Json{{"dir", "move"}, {"ok", false}, {"err", "not yours"}}));
}

// A guest that never said it is present leaves without news of its going.
TEST_F(GuestsTest, AGuestThatWasNotPresentLeavesQuietly)
{
    MemorySocket *s = start();
    // The other account is present and watches the guest, so it would hear any news of the guest's
    // going.
    s->sayBinary(guestFrame(2, other.account(), "d2", 0, text(present(other))));
    s->sayBinary(guestFrame(2, other.account(), "d2", 0, text(Json{{"watch", {guest.account().toStdString()}}})));
    s->sayBinary(guestFrame(1, guest.account(), "dev", 0, text(Json{{"watch", {other.account().toStdString()}}})));
    const size_t before = backTo(s, 2).size();
    QByteArray ended(1, char(42));
    ended += QByteArray::fromHex("00000001");
    s->sayBinary(ended);
    EXPECT_EQ(backTo(s, 2).size(), before);
    // An account that was never present gets no time of last being seen, even though its guest had
    // a connection.
    EXPECT_FALSE(HubTestPeer(*hub).presence().lastSeen(guest.account()));

    // Present later under a new number, it arrives as usual.
    s->sayBinary(guestFrame(3, guest.account(), "dev", 0, text(present(guest))));
    const auto toOther = backTo(s, 2);
    // Exactly one more text than before: the arrival is told once, and nothing about the earlier
    // connection comes with it.
    ASSERT_EQ(toOther.size(), before + 1);
    EXPECT_EQ(toOther.back(), (Json{{"came", guest.account().toStdString()}}));
}

TEST_F(GuestsTest, MovesGoToANewLinkAndAheadOfAFrameForTheOldAccount)
{
    TestKey moved, movedTo, sender;
    // The move is in the store before the link comes up, so the new link has to be sent it without
    // asking. The link is not a kept one, which moves do not need.
    MemorySocket *s = start(false, [&](Hub &h) {
        auto &moves = dynamic_cast<AccountMoves &>(HubTestPeer(h).moves());
        ASSERT_EQ(moves.store().take(moveStatementOf(moved, movedTo, stelvane::nowMs())).second, MoveTake::fresh);
    });
    std::vector<Json> told;
    // A text without "fed" gives null here, which is not equal to "move", so it is passed over.
    for (const Json &t : s->texts)
        if (t.value("fed", Json()) == "move")
            told.push_back(t);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0]["entry"]["move"]["o"], moved.account().toStdString());
    EXPECT_FALSE(told[0]["entry"].contains("holder"));

    QByteArray frame(1, char(5));
    frame += QByteArray::fromHex("00000009");
    frame += QByteArray::fromHex(moved.account().toLatin1()) + QByteArray::fromHex(sender.account().toLatin1()) + "p";
    s->sayBinary(frame);
    ASSERT_GE(s->texts.size(), 2u);
    // The move is sent again just ahead of the refusal, although the link was told of it when it
    // came up.
    EXPECT_EQ(s->texts[s->texts.size() - 2]["fed"], "move");
    // Neither account has a home record here, and still the answer is "retired" and not "to" or
    // "home". The move therefore decides before those checks do.
    EXPECT_EQ(s->texts.back(), (Json{{"nak", 9}, {"err", "retired"}}));
}

} // namespace
} // namespace quorvel::relay::testing
