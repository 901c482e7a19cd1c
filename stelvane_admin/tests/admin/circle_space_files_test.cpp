// A circle's files space on the started console: its log goes under the
// circle's epoch keys, as the circle's other members seal it.

#include "stelvane_admin/tests/admin/started_console.h"

#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/circles/circle_keys.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/spaces/space_files.h"
#include "stelvane_crypto/file_seal.h"
#include "stelvane_crypto/fs_store.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <QTemporaryDir>

namespace stelvane::admin {
namespace {

using stelvane::crypto::FileSeal;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;

quorvel::Circle ownedCircle(const std::shared_ptr<KeysSigner> &owner) {
    quorvel::Circle c;
    // 32 random bytes give 64 hex digits, so each call makes a circle of its own.
    c.seed = NetCrypto::hex(NetCrypto::randomBytes(32));
    c.owner = NetCrypto::hex(owner->publicKey());
    c.manifest = quorvel::CircleManifest::make({.name = QStringLiteral("Garden"), .owner = c.owner, .version = 1});
    // The owner is written into the manifest first and the signed manifest then replaces the
    // unsigned one. The callback's copy of the shared pointer keeps the signer alive for as long
    // as the signing needs it.
    c.manifest = stelvane::testing::waitFor(
        c.manifest.signedBy(owner->id(), owner->publicKey(), [owner](QByteArray b) { return owner->sign(b); }));
    return c;
}

TEST(AdminMainCircleFiles, ACircleSpacesLogEntriesGoUnderTheCirclesEpochKey) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        // The services and the loaded keys come some time after the console starts, so nothing is
        // touched before all of them are there. An ASSERT in here leaves just this lambda, not the
        // whole test function.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            return core.files && core.circles && core.circles->keys() && core.circles->keys()->loaded();
        }, 20000));
        quorvel::CircleKeys &keys = *core.circles->keys();
        const auto owner = std::make_shared<KeysSigner>(NetKeys::generate());
        const quorvel::Circle circle = ownedCircle(owner);
        // Gives this device the circle's epoch key. It has to come before the seal below, which
        // works under that key.
        ASSERT_TRUE(stelvane::testing::waitFor(keys.rotate(circle, owner, {})));

        quorvel::FilesChannel space;
        space.seed = NetCrypto::hex(NetCrypto::randomBytes(32));
        space.name = QStringLiteral("Plans");
        space.circle = circle.seed;
        space.filesKind = true;
        const QByteArray filesKey = FileSeal::filesKey(space.seed);

        // Another member's entry, sealed under the circle's epoch key.
        const stelvane::Json op{{"t", "dir"}, {"d", "Seeds"}};
        // The files key and the "files" label used here are the same ones handed to keys.open
        // further down: sealing and opening have to agree on both.
        const auto sealed = keys.seal(circle.seed, filesKey, QStringLiteral("files"), stelvane::dumpJson(op));
        ASSERT_TRUE(sealed);
        // Fails if the entry were sealed with the space's key alone. Without this check the
        // successful openEntry below would not show that the circle's key takes part.
        ASSERT_FALSE(NetCrypto::open(filesKey, *sealed)) << "the space's own key alone does not open it";
        const auto opened = core.files->openEntry(space, filesKey, *sealed);
        ASSERT_TRUE(opened.op);
        EXPECT_EQ((*opened.op)["d"], "Seeds");
        EXPECT_FALSE(opened.waiting);

        // What this device appends is sealed the same way.
        const QByteArray ours = core.files->_sealEntry(space, filesKey, op);
        EXPECT_FALSE(NetCrypto::open(filesKey, ours));
        // Opens the device's own entry through the circle's keys directly instead of through
        // openEntry, so the files service is not merely shown to agree with itself.
        const quorvel::CircleOpened back = keys.open(circle.seed, filesKey, QStringLiteral("files"), ours);
        ASSERT_TRUE(back.bytes);
        EXPECT_EQ(stelvane::parseJson(*back.bytes).value_or(stelvane::Json())["d"], "Seeds");
    });
}

// An entry sealed under a newer epoch key this device lacks holds the read
// back until the key comes; a damaged one does not.
TEST(AdminMainCircleFiles, AnEntryUnderAKeyNotYetHeldWaitsForIt) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            return core.files && core.circles && core.circles->keys() && core.circles->keys()->loaded();
        }, 20000));
        const auto owner = std::make_shared<KeysSigner>(NetKeys::generate());
        const quorvel::Circle circle = ownedCircle(owner);
        // The owner's own device made the circle's first key.
        quorvel::CircleKeys ownersDevice(NetCrypto::hex(NetCrypto::randomBytes(16)),
                                         std::make_shared<stelvane::crypto::MemoryFsStore>());
        // A second key holder in memory, separate from the console's. What it makes by rotating
        // stays with it, and that is how the console comes to lack the key. Loading is awaited
        // before the first rotation.
        stelvane::testing::waitFor(ownersDevice.load());
        ASSERT_TRUE(stelvane::testing::waitFor(ownersDevice.rotate(circle, owner, {})));

        quorvel::FilesChannel space;
        space.seed = NetCrypto::hex(NetCrypto::randomBytes(32));
        space.circle = circle.seed;
        space.filesKind = true;
        const QByteArray filesKey = FileSeal::filesKey(space.seed);
        const auto sealed = ownersDevice.seal(circle.seed, filesKey, QStringLiteral("files"),
                                              stelvane::dumpJson(stelvane::Json{{"t", "dir"}, {"d", "Seeds"}}));
        ASSERT_TRUE(sealed);
        // This device has heard of epoch 1 but holds no key of it.
        core.circles->keys()->hint(circle.seed, 1);
        // No op and waiting set means "try again later", as opposed to an entry that cannot be
        // read at all. The hint above is what lets the console know of the epoch.
        const auto waiting = core.files->openEntry(space, filesKey, *sealed);
        EXPECT_FALSE(waiting.op);
        EXPECT_TRUE(waiting.waiting);
        // 48 equal bytes are no sealed entry, and no key that arrives later would open them.
        // waiting has to stay false here, or one such entry would hold the log back for good.
        const auto damaged = core.files->openEntry(space, filesKey, QByteArray(48, 'x'));
        EXPECT_FALSE(damaged.op);
        EXPECT_FALSE(damaged.waiting);
    });
}

} // namespace
} // namespace stelvane::admin
