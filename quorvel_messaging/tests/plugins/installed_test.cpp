/*
 * Exercises installed plugin packs: the queue of operations, the kept revocations and the check of
 * store packs. Records signed with a fixed test key go as JSON text into takeRevocations and then
 * change what revoked and storePackPasses answer. Instances opened on one directory share what was
 * written there, so a test either reopens it on purpose or gives an instance its own subdirectory.
 * Signing and queued operations are coroutine tasks, whose results are collected through waitFor.
 */
#include "quorvel_messaging/plugins/installed_plugins.h"
#include "quorvel_messaging/tests/plugins/pack_fixture.h"

#include "stelvane_base/json.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace quorvel;
using namespace stelvane::plugin_kit;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;

namespace {

// Passed to the signing calls as a function in place of a real clock, so the signed time is the
// same on every run.
qint64 revokedAt() { return 1767225600000; }

// Holds a signer with a fixed key and a directory that is removed with the rig. The key text is
// computed from signer, and members are initialised in the order they are declared, so signer must
// stay above key.
struct ReviewerRig {
    KeysSigner signer{NetKeys::fromScalar(QByteArray(31, 0) + char(9))};
    QString key = QString::fromLatin1(signer.publicKey().toBase64());
    QTemporaryDir dir;

    PackRevocation revoke(const QString &plugin, const QString &sha)
    {
        auto t = Review::signRevocation(&signer, plugin, sha, "Reads codes", revokedAt);
        return stelvane::testing::waitFor(std::move(t));
    }
    // Writes a signed record with the field names that takeRevocations reads. A field left out or
    // altered here would no longer match what was signed.
    static stelvane::Json json(const PackRevocation &r)
    {
        return {{"v", r.v}, {"plugin", stelvane::toStd(r.plugin)}, {"sha256", stelvane::toStd(r.sha256)}, {"at", r.at},
                {"why", stelvane::toStd(r.why)}, {"key", stelvane::toStd(r.key)}, {"sig", stelvane::toStd(r.sig)}};
    }
};

} // namespace

TEST(InstalledPluginsWork, EveryOperationWaitsItsTurnAndAnswersNotLoaded) {
    QTemporaryDir dir;
    InstalledPlugins installed(dir.path(), {false, false});
    EXPECT_FALSE(installed.storeAllowed());
    EXPECT_TRUE(InstalledPlugins(dir.path(), {}).devAllowed()); // unset counts as allowed
    QStringList order;
    stelvane::Pending<bool> gate;
    // The coroutine reaches order and gate through the captures of this lambda, so the lambda must
    // outlive the task; naming it keeps it alive to the end of the test.
    auto slow = [&]() -> QCoro::Task<PackOutcome> {
        order << "slow begins";
        auto w = gate.latch.wait();
        co_await std::move(w);
        order << "slow ends";
        throw std::runtime_error("slow failed");
    };
    // The first operation starts at once and stops at the gate, while the two removals queue
    // behind it. The gate is opened before any waitFor, or the first wait would never end.
    auto first = installed.serial(slow);
    auto second = installed.removeStore("xbills");
    auto third = installed.removeStore("xbills");
    EXPECT_EQ(order.join(",").toStdString(), "slow begins");
    gate.complete(true);
    // The exception reaches the caller of the failed operation, and the two queued behind it must
    // still run and give their own answers.
    EXPECT_THROW(stelvane::testing::waitFor(std::move(first)), std::runtime_error);
    const PackOutcome a = stelvane::testing::waitFor(std::move(second));
    const PackOutcome b = stelvane::testing::waitFor(std::move(third));
    for (const PackOutcome &o : {a, b}) {
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.code.toStdString(), "not_loaded");
        EXPECT_EQ(o.message.toStdString(), "Plugins haven't been read on this device yet. Try again in a moment.");
    }
    // Nothing has been loaded here either, yet the answer is about the approval: an empty one is
    // refused before the loaded state matters.
    auto install = installed.installReviewed("{}", PackApproval{});
    EXPECT_EQ(stelvane::testing::waitFor(std::move(install)).code.toStdString(), "not_approved");
    auto dev = installed.loadDev("{}");
    EXPECT_EQ(stelvane::testing::waitFor(std::move(dev)).code.toStdString(), "not_loaded");
    EXPECT_TRUE(installed.store().isEmpty());
    EXPECT_FALSE(installed.mayTurnOnDev("xbills"));
}

TEST(InstalledPluginsRevocations, KeptSignedAcrossARestartAndAChangedFieldFails) {
    ReviewerRig rig;
    const QString sha(64, 'b');
    const PackRevocation good = rig.revoke("bills", sha);
    // Signed properly first and changed afterwards, so the signature is well formed but no longer
    // covers the text.
    PackRevocation forged = rig.revoke("other", sha);
    forged.why = "Changed after signing";
    // Of the three entries one is valid; the altered record and the bare string must be skipped
    // without losing the good one.
    stelvane::Json answer = {{"revoked", {ReviewerRig::json(good), ReviewerRig::json(forged), "junk"}}, {"retired", stelvane::Json::array()}};
    {
        InstalledPlugins installed(rig.dir.path(), {false, false}, {rig.key});
        // Valid JSON of the wrong shape, a list where an object is expected, counts as nothing
        // taken.
        EXPECT_EQ(installed.takeRevocations("[1]"), 0);
        EXPECT_EQ(installed.takeRevocations(stelvane::dumpJson(answer)), 1);
        EXPECT_EQ(installed.takeRevocations(stelvane::dumpJson(answer)), 0); // nothing new
        EXPECT_TRUE(installed.revoked("bills", sha));
        EXPECT_FALSE(installed.revoked("other", sha));
    }
    {
        // The first instance is gone by now, so the revocation can come only from the directory.
        InstalledPlugins again(rig.dir.path(), {false, false}, {rig.key});
        EXPECT_TRUE(again.revoked("bills", sha));
        EXPECT_EQ(again.revocationKeys().size(), 1);
    }
    // A kept record changed on disk is not trusted after the next start.
    const QString path = rig.dir.filePath("revocations.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray kept = f.readAll();
    f.close();
    // Both phrases have the same length and the file remains valid JSON, so the signature check is
    // what has to reject the record.
    kept.replace("Reads codes", "Reads cards");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(kept);
    f.close();
    InstalledPlugins tampered(rig.dir.path(), {false, false}, {rig.key});
    EXPECT_FALSE(tampered.revoked("bills", sha));
}

TEST(InstalledPluginsStorePacks, BytesApprovalRetirementAndRevocationAllCount) {
    ReviewerRig rig;
    const QByteArray bytes = quorvel::plugin_tests::bytesOf(quorvel::plugin_tests::billsPackJson());
    // The approval is signed over the hash of these exact bytes, so changing a single word of the
    // pack makes it useless.
    const QString sha = NetCrypto::hex(NetCrypto::sha256(bytes));
    auto signing = Review::signApproval(&rig.signer, "bills", sha, "1.2.0", revokedAt);
    const PackApproval approval = stelvane::testing::waitFor(std::move(signing));
    InstalledPlugins installed(rig.dir.path(), {false, false}, {rig.key});
    EXPECT_TRUE(installed.storePackPasses(bytes, approval));
    QByteArray changed = bytes;
    // The phrase must occur in the fixture pack; if it did not, changed would equal bytes and the
    // next check would fail.
    changed.replace("Bills in a tab", "Bills in a bag");
    EXPECT_FALSE(installed.storePackPasses(changed, approval));
    // Same bytes and same approval, but the accepted keys no longer include the one that signed
    // it.
    EXPECT_FALSE(InstalledPlugins(rig.dir.path(), {}, Review::builtInKeys()).storePackPasses(bytes, approval));

    auto retiring = Review::signRetirement(&rig.signer, revokedAt);
    const PackRetirement retired = stelvane::testing::waitFor(std::move(retiring));
    const stelvane::Json retire = {{"retired", {{{"v", 1}, {"key", stelvane::toStd(retired.key)}, {"at", retired.at},
                                                 {"sig", stelvane::toStd(retired.sig)}}}}};
    // A separate subdirectory keeps this retirement away from the revocation case below, so each
    // refusal has a single cause.
    InstalledPlugins withRetired(rig.dir.path() + "/b", {false, false}, {rig.key});
    EXPECT_EQ(withRetired.takeRevocations(stelvane::dumpJson(retire)), 1);
    EXPECT_EQ(withRetired.retiredKeys().size(), 1);
    EXPECT_FALSE(withRetired.storePackPasses(bytes, approval));

    InstalledPlugins withRevoked(rig.dir.path() + "/c", {false, false}, {rig.key});
    // Names the same plugin and hash as the approval, which is still correctly signed; the
    // revocation must win over it.
    const stelvane::Json revoke = {{"revoked", {ReviewerRig::json(rig.revoke("bills", sha))}}};
    EXPECT_EQ(withRevoked.takeRevocations(stelvane::dumpJson(revoke)), 1);
    EXPECT_FALSE(withRevoked.storePackPasses(bytes, approval));
}
