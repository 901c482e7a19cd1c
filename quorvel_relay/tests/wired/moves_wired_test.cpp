/*
 * Posts a signed account move over a live connection and checks what it does to the two accounts.
 * The helper builds a statement signed by both keys; the test sends it first from the old account,
 * which is refused, then from the new one, which makes the relay close the old socket and drop its
 * held mail. A restart on the same folder then shows that the move was stored.
 */
#include "wired_fixture.h"

#include "quorvel_relay/store/moves.h"

namespace quorvel::relay::testing {
namespace {

// The signing order matters: newKey signs the statement bytes together with the old key's
// signature, so `so` has to exist before `sn` can be made. The signed bytes include t, so the JSON
// must carry that same t.
Json statement(const TestKey &oldKey, const TestKey &newKey, qint64 t)
{
    const QByteArray ok = oldKey.publicKey(), nk = newKey.publicKey();
    const QByteArray bytes = MoveStatement::signedBytes(oldKey.account(), ok, newKey.account(), nk, t, QString());
    const QByteArray so = oldKey.sign(bytes);
    const QByteArray sn = newKey.sign(MoveStatement::countersignedBytes(bytes, so));
    return Json{{"v", 1},
                {"o", std8(oldKey.account())},
                {"ok", ok.toBase64().toStdString()},
                {"n", std8(newKey.account())},
                {"nk", nk.toBase64().toStdString()},
                {"t", t},
                {"d", ""},
                {"so", so.toBase64().toStdString()},
                {"sn", sn.toBase64().toStdString()}};
}

TEST_F(WiredTest, AMoveStatementRetiresTheOldAccount)
{
    startWired();
    auto oldKey = std::make_shared<TestKey>();
    auto newKey = std::make_shared<TestKey>();
    Client old(oldKey), fresh(newKey);
    ASSERT_TRUE(old.signIn(url(), {{"device", "laptop"}}));
    ASSERT_TRUE(fresh.signIn(url()));

    // A frame to itself waits for the old account's other devices.
    old.sendBinary(directFrame(1, old.accountBytes(), "note"));
    ASSERT_TRUE(old.next());
    ASSERT_EQ(HubTestPeer(*hub).heldFor(old.account()), 1);

    // Only the new account may post the statement.
    const Json st = statement(*oldKey, *newKey, clock->nowMs());
    old.send({{"dir", "move"}, {"move", st}});
    EXPECT_EQ(*old.next(), (Json{{"dir", "move"}, {"ok", false}, {"err", "not yours"}}));
    EXPECT_FALSE(old.closed);

    // The very same statement is sent again, so the sender alone decides between the two answers.
    fresh.send({{"dir", "move"}, {"move", st}});
    const Json answer = *fresh.next();
    EXPECT_EQ(answer["ok"], true);
    EXPECT_EQ(answer["o"], std8(old.account()));
    ASSERT_TRUE(old.waitClosed());
    EXPECT_EQ(old.closeCode, 4410);
    EXPECT_EQ(old.closeReason, "moved");
    EXPECT_EQ(HubTestPeer(*hub).heldFor(old.account()), 0);
    EXPECT_EQ(HubTestPeer(*hub).heldCount(), 0);

    // The old account is refused from now on; the move is kept on the folder.
    stopRelay();
    startWired();
    Client back(oldKey);
    const auto refused = back.signIn(url());
    EXPECT_EQ((*refused)["err"], "moved");
    EXPECT_EQ((*refused)["move"], st);
    ASSERT_TRUE(back.waitClosed());
    EXPECT_EQ(back.closeCode, 4410);
}

} // namespace
} // namespace quorvel::relay::testing
