// Relay messages: what signed-in devices send to the relay, as text and
// binary frames, read as a sequence of [kind][length u16][bytes] records.
// Bit 0 of kind: text (else binary); bit 1: from the second device.
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/tests/hub/memory_socket.h"
#include "quorvel_relay/wire_budget.h"
#include "tools/fuzz/fuzz_check.h"

#include "stelvane_base/clock.h"

#include <QCoreApplication>
#include <QPointer>

using namespace quorvel::relay;
using namespace quorvel::relay::testing;

namespace {

QCoreApplication *app = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    app = new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static stelvane::FakeClock clock;
    static MemoryDevice devices[2];
    WireBudget budget;
    HubOptions options;
    options.wireBudget = &budget;
    options.relayId = QStringLiteral("00112233445566778899aabbccddeeff");
    Hub hub(std::move(options));
    hub.start();
    QPointer<MemorySocket> sockets[2];
    for (int i = 0; i < 2; ++i) {
        devices[i].signIn(hub);
        sockets[i] = devices[i].socket;
    }
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t kind = data[at];
        // Each message is capped at 2 KiB: deep nesting is refused by the
        // JSON parser itself.
        const size_t length = std::min<size_t>((size_t(data[at + 1]) << 8 | data[at + 2]) & 0x7FF, size - at - 3);
        const QByteArray body = fuzzBytes(data + at + 3, length);
        at += 3 + length;
        MemorySocket *s = sockets[(kind >> 1) & 1];
        if (!s || !s->isOpen())
            continue;
        if (kind & 1)
            emit s->textReceived(QString::fromUtf8(body));
        else
            emit s->binaryReceived(body);
        if (kind & 4)
            clock.advance(1000);
    }
    clock.advance(60000);
    hub.stop();
    QCoreApplication::processEvents();
    return 0;
}
