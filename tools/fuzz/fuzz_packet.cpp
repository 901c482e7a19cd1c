// Packets from carriers: parsing, joining parts, and wrapping again.
#include "stelvane_crypto/packet.h"
#include "tools/fuzz/fuzz_check.h"

#include "stelvane_base/clock.h"

using namespace stelvane::crypto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static stelvane::FakeClock clock;
    const QByteArray in = fuzzBytes(data, size);
    PartJoiner joiner;
    // The input whole, then cut into pieces at 0xFE bytes, as separate packets.
    QList<QByteArray> pieces = in.split('\xfe');
    pieces << in;
    for (const QByteArray &piece : pieces) {
        const auto p = Packet::parse(piece);
        if (!p)
            continue;
        for (const Packet &whole : joiner.join(*p)) {
            if (whole.isPart())
                continue;
            const QByteArray again =
                Packet::wrap(whole.sender, whole.body, whole.sealed, whole.directed, whole.forwardSecret, whole.passed);
            const auto back = Packet::parse(again);
            FUZZ_REQUIRE(back && back->body == whole.body && back->sender == whole.sender);
        }
    }
    // Splitting the input as a framed message and joining the parts again.
    const int largest = size > 0 ? 40 + data[0] : 64;
    if (in.isEmpty())
        return 0;
    if (const auto parts = Packet::split(Packet::wrap(QStringLiteral("00112233445566778899aabbccddeeff"), in, true),
                                         largest, 255)) {
        PartJoiner again;
        QList<Packet> joined;
        for (const QByteArray &part : *parts) {
            const auto p = Packet::parse(part);
            FUZZ_REQUIRE(p);
            joined = again.join(*p);
        }
        FUZZ_REQUIRE(!joined.isEmpty() && joined.first().body == in);
    }
    return 0;
}
