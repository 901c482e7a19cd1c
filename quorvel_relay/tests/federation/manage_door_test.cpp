// The managers' signed requests, checked and answered on the via link.

#include "quorvel_relay/tests/federation/fed_fixture.h"

#include "quorvel_relay/p256.h"

#include <QFile>

namespace quorvel::relay::testing {
namespace {

class ManageDoorTest : public FedUnitTest {
protected:
    // The file is closed as f goes out of scope, so the text is on disk before a door reads it.
    void writeManagers(const QByteArray &text)
    {
        QFile f(dir.filePath("managers.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QString managerKey() const { return QString::fromLatin1(manager.publicKey().toHex()); }

    Json request(const QString &relay, Json extra = Json::object())
    {
        // The number n is 32 characters that start with the running count, "01" and thirty "a" for
        // the first request, so no two requests of a test are taken for a replay.
        Json r = {{"op", "stats"}, {"relay", stelvane::toStd(relay)}, {"at", stelvane::nowMs()},
                  {"n", stelvane::toStd(QString(32, 'a').replace(0, 2, QString::number(++count).rightJustified(2, '0')))},
                  {"key", stelvane::toStd(managerKey())}};
        // The extra members replace the defaults before signing. A faulty value thus carries a
        // valid signature, and the error comes from the check on that value.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            r[it.key()] = it.value();
        return signedBy(manager, r);
    }
    static Json signedBy(const TestKey &key, Json r)
    {
        // The signature cannot cover itself, so an old one is taken out first; a request can
        // therefore be changed and signed again.
        r.erase("sig");
        r["sig"] = key.sign(fed::ManageDoor::canonicalText(r)).toBase64().toStdString();
        return r;
    }

    TestKey manager;
    int count = 0;
};

TEST_F(ManageDoorTest, CanonicalTextSortsKeysAndHasNoBlanks)
{
    const auto v = stelvane::parseJson(R"({"b": [1, {"d": true, "c": null}], "a": "x"})");
    EXPECT_EQ(fed::ManageDoor::canonicalText(*v), R"({"a":"x","b":[1,{"c":null,"d":true}]})");
}

TEST_F(ManageDoorTest, RequestsAreCheckedInOrder)
{
    make();
    // The managers' file may give a key in capitals, while a request has to use small letters, as
    // the cases below show.
    writeManagers("[\"" + managerKey().toUpper().toLatin1() + "\"]");
    fed::ManageDoor door(dir.path());
    const QString me = fedUnit->id();
    // A request that passes the checks ends in "not set up" here, so in this test that error means
    // it was accepted as the manager's.
    EXPECT_EQ(door.answer(request(me), me), (Json{{"ok", false}, {"err", "not set up"}}));

    const qint64 now = stelvane::nowMs();
    // Apart from the last two, the faulty requests are signed as they stand. "@@" is no signature
    // at all and is "bad", while a member added after signing gives "bad signature". The two "old"
    // cases show that times too far ahead are turned down as well as times too far back.
    const std::vector<std::pair<Json, std::string>> cases = {
        {Json::array(), "bad"},
        {request(me, Json{{"op", "reboot"}}), "bad"},
        {request(me, Json{{"body", 5}}), "bad"},
        {request(QString(32, 'f')), "not this relay"},
        {request(me, Json{{"at", 1.5}}), "bad"},
        {request(me, Json{{"n", "xyz"}}), "bad"},
        {request(me, Json{{"key", managerKey().toUpper().toStdString()}}), "bad"},
        {request(me, Json{{"key", (managerKey() + "\n").toStdString()}}), "bad"},
        {request(me, Json{{"at", now + 600000}}), "old"},
        {request(me, Json{{"at", now - 300001}}), "old"},
        {[&] { Json r = request(me); r["sig"] = "@@"; return r; }(), "bad"},
        {[&] { Json r = request(me); r["extra"] = 1; return r; }(), "bad signature"},
    };
    for (const auto &[r, why] : cases)
        EXPECT_EQ(door.answer(r, me)["err"], why) << r.dump();

    // Member order does not matter; a stranger is not a manager; a replay is seen.
    Json r = request(me);
    Json reordered = Json::object();
    for (const char *k : {"sig", "n", "key", "at", "relay", "op"})
        reordered[k] = r[k];
    EXPECT_EQ(door.answer(reordered, me)["err"], "not set up");
    // It carries the same n as the reordered request, which was used up even though that one ended
    // in an error.
    EXPECT_EQ(door.answer(r, me)["err"], "seen");
    TestKey stranger;
    Json theirs = request(me, Json{{"key", QString::fromLatin1(stranger.publicKey().toHex()).toStdString()}});
    EXPECT_EQ(door.answer(signedBy(stranger, theirs), me)["err"], "not a manager");
    clock.advance(600001);
    // The old n with a new time and signature: after 600001 ms the number has been forgotten and
    // is taken again.
    Json late = r;
    late["at"] = stelvane::nowMs();
    late = signedBy(manager, late);
    EXPECT_EQ(door.answer(late, me)["err"], "not set up");
}

TEST_F(ManageDoorTest, AManageRequestOnTheViaLinkGetsASignedAnswer)
{
    make();
    writeManagers(R"({"managers": [{"key": ")" + managerKey().toLatin1() + R"("}, 7]})");
    TestKey via;
    MemorySocket *s = linkVia(via);
    const Json r = request(fedUnit->id());
    s->say(Json{{"t", "manage"}, {"q", "7"}, {"m", r}});
    // Counted after the request whose q is a string, so the single text added below is the answer
    // to the one with a numeric q.
    const size_t before = s->texts.size();
    EXPECT_NE(s->texts.back()["t"], "manage-back");
    // The same r is not "seen" here, so the ill-formed message did not use up its n.
    s->say(Json{{"t", "manage"}, {"q", 7}, {"m", r}});
    ASSERT_EQ(s->texts.size(), before + 1);
    const Json back = s->texts.back();
    std::vector<std::string> keys;
    for (auto it = back.begin(); it != back.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"t", "q", "a", "rkey", "rsig"}));
    EXPECT_EQ(back["q"], 7);
    EXPECT_EQ(back["a"], (Json{{"ok", false}, {"err", "not set up"}}));
    EXPECT_EQ(back["rkey"], fedUnit->key().toHex().toStdString());
    const QByteArray sig = QByteArray::fromBase64(QByteArray::fromStdString(back["rsig"].get<std::string>()));
    // The signature covers the request's n and this relay's id, neither of which is in the message
    // itself. A manager adds them from the request, so an answer to another request does not pass.
    const QByteArray signedText = R"({"a":{"err":"not set up","ok":false},"n":")" + QByteArray::fromStdString(r["n"].get<std::string>())
                                + R"(","relay":")" + fedUnit->id().toLatin1() + "\"}";
    EXPECT_TRUE(P256::verify(fedUnit->key(), signedText, sig));

    // With a manager, the via link is pinged every 20 s.
    clock.advance(1000);
    EXPECT_TRUE(s->texts.back().contains("ping"));
    const Json ping = s->texts.back();
    // The pong counts as a word from the other side, so the quiet time starts again here: 49000 ms
    // later the link is still open.
    s->say(Json{{"pong", ping["ping"]}});
    clock.advance(49000);
    EXPECT_TRUE(s->open);
    clock.advance(1000); // 50 s without a word closes it as quiet
    EXPECT_FALSE(s->open);
    EXPECT_EQ(s->closeReason, "quiet");
}

TEST_F(ManageDoorTest, EntriesThatAreNoManagersKeyNameNobody)
{
    make();
    const QByteArray key = managerKey().toLatin1();
    // A word, a key one digit short, an uncompressed prefix: none is a manager.
    writeManagers(R"({"managers": ["x", {"key": ")" + key.left(65) + R"("}, "04)" + key.mid(2) + R"("]})");
    EXPECT_TRUE(fedUnit->manage().managers().isEmpty());

    // Nobody can manage this relay, so its via link is not kept awake: no
    // pings, and no close for want of an answer.
    TestKey via;
    MemorySocket *s = linkVia(via);
    // Longer than the 50 s after which a link kept awake would be closed as quiet.
    clock.advance(60000);
    EXPECT_TRUE(s->open);
    for (const Json &t : s->texts)
        EXPECT_FALSE(t.contains("ping")) << t.dump();
}

} // namespace
} // namespace quorvel::relay::testing
