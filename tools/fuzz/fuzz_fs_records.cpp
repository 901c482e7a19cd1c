// Forward-secrecy records: bundles and prekeys read from peers and from
// storage, and the layout of a forward-secret sealed body.
#include "stelvane_crypto/forward_secrecy.h"
#include "stelvane_crypto/fs_bundle.h"
#include "tools/fuzz/fuzz_check.h"

#include "stelvane_base/json.h"

using namespace stelvane::crypto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray in = fuzzBytes(data, size);
    ForwardSecrecy::devicesIn(in);
    ForwardSecrecy::replayKey(in);
    if (size > 2048)
        return 0; // deep nesting is refused by the JSON parser itself
    const auto json = stelvane::parseJson(in);
    if (!json)
        return 0;
    if (const auto b = FsBundle::fromJson(*json)) {
        const auto again = FsBundle::fromJson(b->toJson());
        FUZZ_REQUIRE(again && again->toJson() == b->toJson());
    }
    if (const auto k = FsPrekey::fromJson(*json)) {
        const auto again = FsPrekey::fromJson(k->toJson());
        FUZZ_REQUIRE(again && again->toJson() == k->toJson());
    }
    return 0;
}
