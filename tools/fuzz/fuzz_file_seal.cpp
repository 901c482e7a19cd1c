// Sealed files and runs: a run with a record from outside opens safely, and
// sealing then opening gives the plaintext back.
#include "stelvane_crypto/file_seal.h"
#include "tools/fuzz/fuzz_check.h"

#include <cstring>

using namespace stelvane::crypto;

namespace {

qint64 take64(const uint8_t *&p, size_t &left) {
    quint64 v = 0;
    for (int i = 0; i < 8 && left > 0; ++i, --left)
        v = (v << 8) | *p++;
    return qint64(v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray key(32, '\x42'), prefix(8, '\x07');
    const QString blob = QStringLiteral("0a0b0c0d");
    const uint8_t *p = data;
    size_t left = size;
    // A record as a file's description might give it, then sealed bytes.
    const qint64 total = take64(p, left), first = take64(p, left), pieceSize = take64(p, left);
    const QByteArray rest = fuzzBytes(p, left);
    FileSeal::openRun(OpenRun{key, prefix, blob, total, first, rest, pieceSize});
    FileSeal::openRun(OpenRun{key, prefix, blob, total & 0xFFFFF, first & 0xF, rest, 1 + (pieceSize & 0xFF)});
    FileSeal::pieceCount(total, pieceSize);
    FileSeal::sealedSize(total);

    // Round trip: the rest as a whole file, sealed in pieces of 1..256 bytes.
    const qint64 piece = 1 + (pieceSize & 0xFF);
    const QByteArray sealed = FileSeal::sealRun(SealRun{key, prefix, blob, rest.size(), 0, rest, piece});
    const auto opened = FileSeal::openRun(OpenRun{key, prefix, blob, rest.size(), 0, sealed, piece});
    FUZZ_REQUIRE(opened && *opened == rest);
    if (!sealed.isEmpty()) {
        QByteArray bad = sealed;
        bad[qsizetype(total & 0x7FFFFFFF) % bad.size()] ^= 1;
        FUZZ_REQUIRE(!FileSeal::openRun(OpenRun{key, prefix, blob, rest.size(), 0, bad, piece}));
    }
    return 0;
}
