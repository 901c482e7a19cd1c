// Envelopes as they arrive from other accounts.
#include "quorvel_messaging/net/envelope.h"
#include "tools/fuzz/fuzz_check.h"

#include "stelvane_base/clock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static stelvane::FakeClock clock;
    if (size > 2048)
        return 0; // deep nesting is refused by the JSON parser itself
    const auto e = quorvel::Envelope::decode(fuzzBytes(data, size));
    if (!e)
        return 0;
    const QByteArray wire = e->encode();
    const auto again = quorvel::Envelope::decode(wire);
    FUZZ_REQUIRE(again && again->encode() == wire);
    e->toString();
    e->nobodyWrote();
    return 0;
}
