// The on-chain name record against a loopback JSON-RPC fake.

#include "account_fixture.h"

#include "quorvel_messaging/me/handles.h"
#include "quorvel_messaging/me/name_chain.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/wallet/name_chain_nodes.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/web/http_server.h"

using namespace quorvel;
using namespace quorvel::testing;
using stelvane::Json;
using stelvane::toStd;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::waitFor;

namespace {

const QString kContract = QStringLiteral("0x00000000000000000000000000000000000000aa");

// One 32-byte word as 64 hex digits, with tail right-aligned behind zeros as the contract encoding
// holds numbers. A tail longer than 32 bytes has no room.
QString word(const QByteArray &tail) { return QString::fromLatin1((QByteArray(32 - tail.size(), '\0') + tail).toHex()); }

// holderOf's answer for a key (or an empty record).
QString holderRecord(const std::optional<QByteArray> &key, qint64 since = 1700000000, int length = 33) {
    // An account's id is the first 16 bytes of the SHA-256 of its key; holderFrom() checks the two
    // against each other.
    const QByteArray id = key ? NetCrypto::sha256(*key).left(16) : QByteArray(16, '\0');
    // The first word is where the key's bytes begin: 0x60 is 96, just past the three leading words
    // for offset, id and time.
    QString out = QStringLiteral("0x") + word(QByteArray("\x60", 1));
    // Fixed-size bytes are left-aligned in their word, unlike numbers, so the zeros follow the id.
    out += QString::fromLatin1((id + QByteArray(16, '\0')).toHex());
    QByteArray s(8, '\0');
    // Writes the time big-endian from the last byte back: 1200 is 0x04b0, so s[7] becomes 0xb0 and
    // s[6] 0x04.
    for (int i = 7; i >= 0; --i, since >>= 8)
        s[i] = char(since & 0xff);
    out += word(s);
    // The length is stated apart from the bytes, so a test can claim 32 while 33 follow.
    out += word(QByteArray(1, char(key ? length : 0)));
    if (key)
        out += QString::fromLatin1((*key + QByteArray(31, '\0')).toHex());
    return out;
}

TEST(NameChainRecords, HolderAndSince) {
    NameChain::setContract(kContract);
    const QByteArray key = NetKeys::generate().publicKey();
    const auto h = NameChain::holderFrom(holderRecord(key));
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->first, NetCrypto::idOf(key));
    EXPECT_EQ(h->second, QString::fromLatin1(key.toBase64()));
    EXPECT_EQ(NameChain::sinceFrom(holderRecord(key)), 1700000000);
    // Four words of zeros are an empty record: no holder, and no exception either.
    EXPECT_FALSE(NameChain::holderFrom(QStringLiteral("0x") + QString(256, u'0')).has_value());
    auto failure = [](const QString &answer) {
        try {
            NameChain::holderFrom(answer);
        } catch (const std::runtime_error &e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    EXPECT_EQ(failure(holderRecord(key, 1, 32)), QStringLiteral("a key that isn't one"));
    // Position 66 is the first byte of the id: 2 characters for 0x and 64 for the first word.
    QString wrongId = holderRecord(key);
    // Another id byte, whatever the random key's id holds there.
    wrongId.replace(66, 2, wrongId.mid(66, 2) == u"ff" ? QStringLiteral("00") : QStringLiteral("ff"));
    EXPECT_EQ(failure(wrongId), QStringLiteral("a key that doesn't make its id"));
    EXPECT_EQ(failure(QStringLiteral("0x00")), QStringLiteral("a short answer"));
    QString badSince = holderRecord(key);
    // 2 + 128 is the first byte of the third word. The time uses the word's last 8 bytes, so a set
    // byte up there is beyond the range and gives no time.
    badSince.replace(2 + 128, 2, QStringLiteral("01"));
    EXPECT_FALSE(NameChain::sinceFrom(badSince).has_value());

    const QByteArray bytes = NameChain::signedBytes(10143, 5, QByteArray(33, '\x02'), QByteArray(32, '\x11'), 7, 1);
    // The heading is 22 bytes, the chain number 32 and the contract address 20; the rest is one
    // byte, the 32- and 33-byte arguments and two numbers of 8 bytes, 156 in all. A signature
    // covers these exact bytes, so any change of layout makes it fail.
    EXPECT_EQ(bytes.size(), 22 + 32 + 20 + 1 + 32 + 33 + 8 + 8);
    EXPECT_TRUE(bytes.startsWith("quorvel-name-chain v1\n"));
    EXPECT_EQ(quint8(bytes[22 + 31]), 0x9f); // 10143 = 0x279f
    EXPECT_EQ(NameChain::holderOfCall(QString(64, u'a')), QStringLiteral("0xfe6a9a8c") + QString(64, u'a'));
    // The contract is shared by the whole process and has to be cleared for the tests that follow.
    NameChain::setContract(QString());
}

TEST(NameChainRecords, ChainCallsGoOnlyOverHttpsOrLoopback) {
    // Plain http to a distant host, a foreign scheme even on loopback, and a private network
    // address, which isn't loopback.
    for (const char *bad : {"http://rpc.example.org/", "ftp://127.0.0.1/", "http://10.0.0.1/"}) {
        EXPECT_THROW(waitFor(wallet::NameChainNodes::straight(QUrl(QString::fromLatin1(bad)), QStringLiteral("{}"))), wallet::RpcError) << bad;
    }
}

// Adds a loopback chain node to the relay fixture. Each call gets chainAnswer as it stands at that
// moment and is counted, so a test sets the next record by assigning the field.
class NameOnChainTest : public DirectoryRelay {
protected:
    void SetUp() override {
        DirectoryRelay::SetUp();
        ASSERT_TRUE(rpc.listen());
        QObject::connect(&rpc, &stelvane::web::HttpServer::request, &rpc, [this](stelvane::web::HttpExchange *x) {
            const auto body = stelvane::parseJson(x->request().body);
            ++calls;
            Json answer{{"jsonrpc", "2.0"}, {"id", 1}, {"result", toStd(chainAnswer)}};
            x->respond(stelvane::web::HttpResponse::json(200, stelvane::dumpJson(answer)));
            Q_UNUSED(body);
        });
        wallet::WalletChain fake = wallet::WalletChain::monadTestnet();
        // The port is known once listen() has succeeded. The address may be plain http because it
        // is loopback.
        fake.rpcs = {QStringLiteral("http://127.0.0.1:%1/").arg(rpc.port())};
        nodes = std::make_shared<wallet::NameChainNodes>(fake);
        NameChain::setContract(kContract);
    }
    void TearDown() override {
        NameChain::setContract(QString());
        DirectoryRelay::TearDown();
    }
    stelvane::web::HttpServer rpc;
    std::shared_ptr<wallet::NameChainNodes> nodes;
    QString chainAnswer;
    int calls = 0;
};

TEST_F(NameOnChainTest, TheChainsHolderWinsUnlessItHasMovedOn) {
    Device &d = device(QStringLiteral("c"));
    d.boot(url, false);
    d.state->setFlag(QStringLiteral("me_used"), true);
    d.shutdown();
    d.boot(url, false);
    ASSERT_TRUE(until([&] { return d.me->greeted(); }));
    const NetKeys relayHolder = NetKeys::generate();
    const NetKeys chainHolder = NetKeys::generate();
    directory.names.insert(QStringLiteral("bob"), relayHolder.id());
    directory.keys.insert(relayHolder.id(), QString::fromLatin1(relayHolder.publicKey().toBase64()));
    chainAnswer = holderRecord(chainHolder.publicKey());

    // Without a chain given, the relay's answer stands and no chain is asked.
    directory.names.insert(QStringLiteral("eve"), relayHolder.id());
    ASSERT_TRUE(waitFor(d.me->whois(QStringLiteral("eve"))).has_value());
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(d.me->chainSaid(QStringLiteral("eve")).has_value());
    // From here whois() also asks the chain. Each step looks up a name not used before and sets
    // chainAnswer first, so its verdict comes from that record.
    d.me->nameChain = nodes;

    QList<QString> flagged;
    QObject::connect(d.me.get(), &Me::chainDiffers, d.me.get(),
                     [&flagged](const QString &handle, const NameOnChain &) { flagged << handle; });
    const auto bob = waitFor(d.me->whois(QStringLiteral("bob")));
    ASSERT_TRUE(bob.has_value());
    // The names contract holds the name for another account: that one is
    // the answer, key and all.
    EXPECT_EQ(bob->first.toStdString(), chainHolder.id().toStdString());
    EXPECT_EQ(bob->second.toStdString(), chainHolder.publicKey().toBase64().toStdString());
    EXPECT_EQ(flagged, QList<QString>{QStringLiteral("bob")});
    ASSERT_TRUE(d.me->chainSaid(QStringLiteral("@Bob")).has_value());
    EXPECT_EQ(d.me->chainSaid(QStringLiteral("bob"))->verdict, NameChainVerdict::differs);
    EXPECT_EQ(d.me->chainSaid(QStringLiteral("bob"))->id, chainHolder.id());

    // The same holder on chain: same, and no flag.
    chainAnswer = holderRecord(relayHolder.publicKey());
    directory.names.insert(QStringLiteral("cy"), relayHolder.id());
    waitFor(d.me->whois(QStringLiteral("cy")));
    EXPECT_EQ(d.me->chainSaid(QStringLiteral("cy"))->verdict, NameChainVerdict::same);
    EXPECT_EQ(flagged.size(), 1);
    chainAnswer = holderRecord(std::nullopt);
    directory.names.insert(QStringLiteral("dee"), relayHolder.id());
    waitFor(d.me->whois(QStringLiteral("dee")));
    EXPECT_EQ(d.me->chainSaid(QStringLiteral("dee"))->verdict, NameChainVerdict::notOnChain);

    // A chain holder whose key has moved on to another leaves the relay's answer.
    Moves moves;
    // The profile holds a bare pointer to a local, so it has to be taken back before the test
    // returns and moves is destroyed.
    d.me->moves = &moves;
    const NetKeys movedTo = NetKeys::generate();
    moves.take(MoveStatement::make(chainHolder, movedTo, stelvane::Clock::instance().nowMs()));
    ASSERT_TRUE(moves.retired(chainHolder.id()));
    chainAnswer = holderRecord(chainHolder.publicKey());
    directory.names.insert(QStringLiteral("eli"), relayHolder.id());
    const auto eli = waitFor(d.me->whois(QStringLiteral("eli")));
    ASSERT_TRUE(eli.has_value());
    // The verdict still reports the difference; it is the answer that goes back to the relay's
    // holder, because the chain's key is retired.
    EXPECT_EQ(d.me->chainSaid(QStringLiteral("eli"))->verdict, NameChainVerdict::differs);
    EXPECT_EQ(eli->first.toStdString(), relayHolder.id().toStdString());
    d.me->moves = nullptr;
}

TEST_F(NameOnChainTest, TheClaimStateFollowsTheRelay) {
    Device &d = device(QStringLiteral("c"));
    d.boot(url, false);
    d.state->setFlag(QStringLiteral("me_used"), true);
    d.state->set(QStringLiteral("me_username"), QStringLiteral("al"));
    d.shutdown();
    // Upper case except for the 0x, so that the contract matches only if letter case is ignored.
    Json chain{{"contract", toStd(kContract.toUpper().replace(QStringLiteral("0X"), QStringLiteral("0x")))},
               {"chainId", 10143},
               {"ready", true},
               {"nonce", 4}};
    // chain is captured by reference: assigning to it later changes what the relay answers from
    // then on.
    directory.tweak = [&chain](const QString &kind, Json &answer) {
        if (kind == u"name") {
            answer["k"] = toStd(me::nameKeyOf(QStringLiteral("al")));
            answer["n"] = "al";
            answer["chain"] = chain;
        }
        // The relay turns the claim down as too new, which ownChain() shows as waiting.
        if (kind == u"name-chain")
            answer = Json{{"dir", "name-chain"}, {"ok", false}, {"err", "too-new"}};
    };
    d.boot(url, false);
    ASSERT_TRUE(until([&] { return d.me->ownChain() == QStringLiteral("waiting"); }));
    ASSERT_TRUE(directory.count(QStringLiteral("name-chain")) >= 1);
    Json sent;
    for (const Json &j : directory.heard)
        if (j.value("dir", "") == "name-chain")
            sent = j;
    EXPECT_EQ(sent["op"], "claim");
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(sent["sig"].get<std::string>())).size(), 64);

    // Progress reports from the relay move the state.
    d.me->_heard(Json{{"dir", "name-chain"}, {"state", "done"}, {"op", "claim"}});
    EXPECT_EQ(d.me->ownChain(), QStringLiteral("on"));
    // pending would ask for another state, but the chain number is 1 and not 10143, so the answer
    // is passed over.
    chain = Json{{"contract", toStd(kContract)}, {"chainId", 1}, {"pending", true}};
    waitFor(d.me->_toChain(true));
    EXPECT_EQ(d.me->ownChain(), QStringLiteral("on")); // another chain changes nothing
}

} // namespace

namespace {

// A chain of 1001 blocks, two a second from time 1000, with one claim.
struct FakeChain {
    stelvane::web::HttpServer server;
    QString nameKey = QString(64, u'c');
    QString holderId = QString(32, u'd');
    int reads = 0;
    int holderCalls = 0;
    QString holderAnswer;     // what eth_call gives
    bool stallBlocks = false; // block reads are never answered
    std::vector<QPointer<stelvane::web::HttpExchange>> stalled;

    // Two blocks share each second: 400 and 401 both have the time 1200, while block 1000 has
    // 1500. Transactions are listed only when full ones are asked for.
    static Json block(qint64 n, bool full, const FakeChain &c) {
        Json b{{"number", toStd(QStringLiteral("0x") + QString::number(n, 16))},
               {"timestamp", toStd(QStringLiteral("0x") + QString::number(1000 + n / 2, 16))}};
        Json txs = Json::array();
        // The claim sits in the second block of its second, so a search that stopped at the first
        // block of that time would miss it.
        if (full && n == 401)
            txs.push_back(Json{{"hash", "0xfeed"},
                               {"to", toStd(kContract.toUpper().replace(QStringLiteral("0X"), QStringLiteral("0x")))},
                               {"input", toStd(QStringLiteral("0x12345678") + c.nameKey)}});
        b["transactions"] = txs;
        return b;
    }

    FakeChain() {
        server.listen();
        QObject::connect(&server, &stelvane::web::HttpServer::request, &server, [this](stelvane::web::HttpExchange *x) {
            const Json req = *stelvane::parseJson(x->request().body);
            const std::string method = req["method"];
            Json result;
            if (method == "eth_call") {
                ++holderCalls;
                result = toStd(holderAnswer);
            } else if (method == "eth_getBlockByNumber" && stallBlocks) {
                stalled.push_back(x);
                return;
            } else if (method == "eth_getBlockByNumber") {
                ++reads;
                const std::string which = req["params"][0];
                // latest is block 1000; other numbers come as hex after 0x. Past the end the
                // result is null.
                const qint64 n = which == "latest" ? 1000 : QString::fromStdString(which).mid(2).toLongLong(nullptr, 16);
                result = n <= 1000 ? block(n, req["params"][1].get<bool>(), *this) : Json();
            } else if (method == "eth_getTransactionReceipt") {
                // 0x191 is block 401. The log's topics are the event, the name key and the
                // holder's id, left-aligned with zeros behind it, and these tie the transaction to
                // one name and one holder.
                result = Json{{"status", "0x1"},
                              {"blockNumber", "0x191"},
                              {"logs", Json::array({Json{{"address", toStd(kContract)},
                                                         {"topics", Json::array({"0xb1947c4d0ce8f7bb93560a42135d90d296d74a39e8f24a83ee77ec1cf5f995f1",
                                                                                 toStd(QStringLiteral("0x") + nameKey),
                                                                                 toStd(QStringLiteral("0x") + holderId + QString(32, u'0'))})}}})}};
            }
            x->respond(stelvane::web::HttpResponse::json(
                200, stelvane::dumpJson(Json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", result}})));
        });
        wallet::WalletChain fake = wallet::WalletChain::monadTestnet();
        fake.rpcs = {QStringLiteral("http://127.0.0.1:%1/").arg(server.port())};
        nodes = std::make_shared<wallet::NameChainNodes>(fake);
        NameChain::setContract(kContract);
    }
    ~FakeChain() { NameChain::setContract(QString()); }
    std::shared_ptr<wallet::NameChainNodes> nodes;
};

TEST(NameChainSearch, ProofsShareALookupAndSearchAgainOnlyWhenUnfinished) {
    FakeChain chain;
    const QByteArray key(33, '\x02');
    // The receipt's log names this id, which must be the one made from the key in the record, or
    // the claim wouldn't match its holder.
    chain.holderId = QString::fromLatin1(NetCrypto::sha256(key).left(16).toHex());
    chain.holderAnswer = holderRecord(key, 1200);

    // Two callers in one turn share one look-up.
    auto first = NameChain::proof(chain.nameKey, chain.nodes);
    // Neither call is awaited yet, so the second joins the look-up the first has started.
    auto second = NameChain::proof(chain.nameKey, chain.nodes);
    const auto a = waitFor(std::move(first));
    const auto b = waitFor(std::move(second));
    EXPECT_EQ(chain.holderCalls, 1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->tx, QStringLiteral("0xfeed"));
    EXPECT_TRUE(a->searched);
    EXPECT_EQ(b->tx, a->tx);

    // A later call, in a later turn, after the last look-up was let go.
    const auto later = [&] {
        QCoreApplication::processEvents();
        return NameChain::proof(chain.nameKey, chain.nodes);
    };
    // A finished search is not run again for the same holder and time.
    chain.reads = 0;
    EXPECT_EQ(waitFor(later())->tx, QStringLiteral("0xfeed"));
    // The holder is asked for again, since it may have changed, but no block is read.
    EXPECT_EQ(chain.holderCalls, 2);
    EXPECT_EQ(chain.reads, 0);

    // A search that runs out of its 40 seconds is run again on the next call.
    stelvane::FakeClock fakeTime;
    chain.holderAnswer = holderRecord(key, 1300);
    chain.stallBlocks = true;
    auto timing = later();
    // The clock may move only once a block read is hanging; before that the 40 seconds might not
    // have begun to count.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !chain.stalled.empty(); }, 5000));
    fakeTime.advance(40000);
    const auto late = waitFor(std::move(timing));
    ASSERT_TRUE(late);
    // The proof itself comes back; searched tells an unfinished search from one that found
    // nothing.
    EXPECT_FALSE(late->searched);
    EXPECT_FALSE(late->tx);
    chain.stallBlocks = false;
    const auto again = waitFor(later());
    EXPECT_GT(chain.reads, 0);
    EXPECT_TRUE(again->searched);
    // 1300 falls on blocks 600 and 601, while the claim is in block 401.
    EXPECT_FALSE(again->tx) << "no claim at that time";
    // One that found nothing, but finished, is not searched again.
    chain.reads = 0;
    EXPECT_TRUE(waitFor(later())->searched);
    EXPECT_EQ(chain.reads, 0);
}

TEST(NameChainSearch, FirstBlockAtATimeAndTheClaim) {
    FakeChain chain;
    NameChainReads *rpc = chain.nodes.get();
    // Block 399 has the time 1199, so 400 is the first at 1200. 1500 is reached by the last block
    // alone, 1000 already by block 0, and no block is as late as 1501.
    EXPECT_EQ(waitFor(NameChain::firstBlockAt(1200, rpc)), 400);
    EXPECT_EQ(waitFor(NameChain::firstBlockAt(1500, rpc)), 1000);
    EXPECT_EQ(waitFor(NameChain::firstBlockAt(1000, rpc)), 0);
    EXPECT_FALSE(waitFor(NameChain::firstBlockAt(1501, rpc)).has_value());
    chain.reads = 0;
    EXPECT_EQ(waitFor(NameChain::claimTx(chain.nameKey, chain.holderId, 1200, rpc)), QStringLiteral("0xfeed"));
    // At most 65 block reads, against 1001 for going through the whole chain; reads was set to
    // zero above so that the earlier searches don't count.
    EXPECT_LE(chain.reads, 1 + 48 + 16);
    // Blocks of another time end the search.
    EXPECT_FALSE(waitFor(NameChain::claimTx(chain.nameKey, chain.holderId, 1300, rpc)).has_value());
}

} // namespace

#include "quorvel_messaging/quintar/quintar_bridge.h"

namespace {

TEST(QuintarBridge, SignedSoulsRequest) {
    // The secure socket address becomes https and /quintar/souls takes the place of /hub.
    EXPECT_EQ(QuintarBridgeApi(QStringLiteral("wss://relay.example/hub"), nullptr).addressOf(QStringLiteral("souls")),
              QStringLiteral("https://relay.example/quintar/souls"));
    stelvane::web::HttpServer server;
    ASSERT_TRUE(server.listen());
    const NetKeys keys = NetKeys::generate();
    bool verified = false;
    QObject::connect(&server, &stelvane::web::HttpServer::request, &server, [&](stelvane::web::HttpExchange *x) {
        const auto &r = x->request();
        // The server rebuilds the signed text: heading, method, path, the time from the header and
        // the hex SHA-256 of the body, one per line and no line break at the end. Both sides must
        // agree on every byte or the signature fails.
        const QByteArray signedText = "quorvel-quintar v1\nPOST\n/quintar/souls\n" + r.header("x-quorvel-time") + '\n' +
                                      NetCrypto::hex(NetCrypto::sha256(r.body)).toLatin1();
        verified = NetCrypto::verify(QByteArray::fromBase64(r.header("x-quorvel-key")), signedText,
                                     QByteArray::fromBase64(r.header("x-quorvel-sig")));
        // The answer is the same whether or not the signature held, so verified is checked by
        // itself.
        x->respond(stelvane::web::HttpResponse::json(200, R"({"ok":true,"n":42})"));
    });
    QuintarBridgeApi bridge(QStringLiteral("ws://127.0.0.1:%1/hub").arg(server.port()),
                            std::make_shared<stelvane::crypto::KeysSigner>(keys));
    const Json answer = waitFor(bridge.souls());
    EXPECT_TRUE(verified);
    EXPECT_EQ(answer["n"], 42);
    // Without a signer the request fails with no_identity, and not with a connection error from
    // port 1.
    QuintarBridgeApi unsigned_(QStringLiteral("ws://127.0.0.1:1/hub"), nullptr);
    try {
        waitFor(unsigned_.souls());
        ADD_FAILURE();
    } catch (const QuintarMoveError &e) {
        EXPECT_EQ(e.code(), QStringLiteral("no_identity"));
    }
}

} // namespace
