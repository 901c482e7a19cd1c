// gzip: any bytes are read safely, and what is written reads back.
#include "stelvane_crypto/gzip_bytes.h"
#include "tools/fuzz/fuzz_check.h"

using namespace stelvane::crypto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray in = fuzzBytes(data, size);
    if (const auto out = gunzipBytes(in, 1 << 20))
        FUZZ_REQUIRE(gunzipBytes(gzipBytes(*out)) == *out);
    // The input as plain bytes, at a level picked by its first byte.
    const int level = size > 0 ? 1 + data[0] % 9 : 6;
    FUZZ_REQUIRE(gunzipBytes(gzipBytes(in, level)) == in);
    return 0;
}
