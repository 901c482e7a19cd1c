/*
 * Checks the JSON record of a send whose outcome is still open: it must read back as written, and
 * a record with a doubtful chain, receiver, value, asset, time or chat must give nothing. Each
 * test starts from pendingRecord and changes single keys.
 */
#include "quorvel_messaging/wallet/pending_send.h"

#include <gtest/gtest.h>

namespace quorvel::wallet {
namespace {

using stelvane::Json;

// The receiver is in lower case, which is accepted and read back in checksum spelling. With no "k"
// key the asset is the chain's own coin.
Json pendingRecord() {
    return Json::parse(R"({"i":1700000000000000,"c":143,"r":"0123456789abcdef","to":"0x70997970c51812dc3a010c7d01b50e0d17dc79c8",
                           "v":"500000000000000000","a":"friend","n":"lunch","at":1700000000000})");
}

TEST(PendingSend, KeepsItsKeysInOrderAndReadsBackWhatItWrote) {
    const auto send = PendingSend::fromJson(pendingRecord());
    ASSERT_TRUE(send);
    EXPECT_EQ(send->to, QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8"));
    EXPECT_EQ(send->value, BigInt("500000000000000000"));
    std::vector<std::string> keys;
    const Json out = send->toJson();
    for (auto it = out.begin(); it != out.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(send->request, QStringLiteral("0123456789abcdef"));
    // The order holds only if the Json type keeps keys as they were inserted; one that sorts them
    // would fail here.
    EXPECT_EQ(keys, (std::vector<std::string>{"i", "c", "r", "to", "v", "a", "n", "at"}));
    // Compared with the written form, since the first record spells the address differently.
    EXPECT_EQ(PendingSend::fromJson(out)->toJson(), out);

    // A token carries its asset id, between the chain and the request.
    const auto usdc = *WalletAsset::token(143, *WalletAsset::on(WalletChain::monad()).back().contract);
    Json token = pendingRecord();
    token["k"] = usdc.id().toStdString();
    const auto tokenSend = PendingSend::fromJson(token);
    ASSERT_TRUE(tokenSend);
    EXPECT_EQ(tokenSend->asset, usdc);
    // Position 2, after "i" and "c" and before "r".
    EXPECT_EQ(std::next(tokenSend->toJson().begin(), 2).key(), "k");
}

TEST(PendingSend, RefusesRecordsItCannotTrust) {
    struct Case {
        const char *what;
        const char *key;
        Json value;
    };
    // The mixed-case address differs from the right one in its last letter alone. Lower case
    // throughout passes, but mixed case has to match the checksum.
    const std::vector<Case> cases{
        {"an unknown chain", "c", 1},
        {"a bad checksum", "to", "0x70997970C51812dc3A010C7d01b50e0d17dc79c8"},
        {"nothing sent", "v", "0"},
        {"a value that is no number", "v", "1e18"},
        {"an asset of another chain", "k", "10143"},
        {"an unknown asset", "k", "143:0x0000000000000000000000000000000000000001"},
        {"a time that is text", "at", "1700000000000"},
        {"a chat that is no text", "a", 5},
    };
    for (const Case &c : cases) {
        // A new record for each case, so one fault at a time is tested; "k" is added, the other
        // keys are replaced.
        Json record = pendingRecord();
        record[c.key] = c.value;
        EXPECT_FALSE(PendingSend::fromJson(record)) << c.what;
    }
    // A bad request id or note is dropped, not the send.
    Json loose = pendingRecord();
    loose["r"] = "x";
    loose["n"] = 3;
    const auto send = PendingSend::fromJson(loose);
    ASSERT_TRUE(send);
    EXPECT_FALSE(send->request);
    EXPECT_TRUE(send->note.isEmpty());
}

} // namespace
} // namespace quorvel::wallet
