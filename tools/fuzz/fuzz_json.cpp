// JSON: any bytes are read safely, exactly as the JSON library's own strict
// parse behind the nesting bound reads them, and what is read prints back to
// text that reads as the same value.
#include "stelvane_base/json.h"
#include "stelvane_base/testing/json_reference.h"
#include "tools/fuzz/fuzz_check.h"

using stelvane::Json;
using stelvane::testing::libraryRead;
using stelvane::testing::sameTree;

namespace {

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray in = fuzzBytes(data, size);
    const auto ours = stelvane::parseJson(in);
    const auto theirs = libraryRead(in);
    FUZZ_REQUIRE(ours.has_value() == theirs.has_value());
    if (ours) {
        FUZZ_REQUIRE(sameTree(*ours, *theirs));
        const auto again = stelvane::parseJson(stelvane::dumpJson(*ours));
        FUZZ_REQUIRE(again && *again == *ours);
    }
    return 0;
}
