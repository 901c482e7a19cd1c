// Packs: any bytes are judged without failing; a pack that passes gives
// canonical bytes that pass again with the same hash.
#include "quorvel_messaging/plugins/pack/plugin_pack.h"
#include "tools/fuzz/fuzz_check.h"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const PackParse p = Manifest::parsePack(fuzzBytes(data, size));
    FUZZ_REQUIRE(p.pack.has_value() == p.errors().isEmpty());
    if (p.pack) {
        FUZZ_REQUIRE(p.canonical && p.sha256);
        const PackParse again = Manifest::parsePack(*p.canonical);
        FUZZ_REQUIRE(again.pack && again.sha256 == p.sha256);
    }
    return 0;
}
