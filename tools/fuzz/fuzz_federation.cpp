// Federation messages: what another relay sends on a signed-in link, as
// text and binary frames, read as a sequence of [kind][length u16][bytes]
// records. Bit 0 of kind: text (else binary); bit 2: a second passes after it.
#include "quorvel_relay/federation/federation.h"
#include "quorvel_relay/store/home_book.h"
#include "quorvel_relay/tests/common/test_keys.h"
#include "quorvel_relay/tests/hub/memory_socket.h"
#include "tools/fuzz/fuzz_check.h"

#include "stelvane_base/clock.h"

#include <QCoreApplication>
#include <QPointer>

using namespace quorvel::relay;
using namespace quorvel::relay::testing;
using quorvel::relay::fed::FedConfig;

namespace {

QCoreApplication *app = nullptr;
QPointer<MemorySocket> dialledSocket;

// The via relay's end of the link, in memory.
QCoro::Task<HubSocket *> dialInMemory(QString address)
{
    Q_UNUSED(address);
    auto *s = new MemorySocket;
    dialledSocket = s;
    co_return s;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    app = new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static stelvane::FakeClock clock;
    static TestKey via;
    const QString viaUrl = QStringLiteral("wss://via.example/hub");
    FedConfig config;
    config.via = viaUrl;
    // The public share in memory, so that its requests are read too.
    config.sharePublic = true;
    config.publicBytes = 65536;
    fed::Federation federation(config, std::nullopt, dialInMemory, std::make_shared<HomeBook>(std::nullopt));
    FederationCore core;
    core.deliver = [](const QString &, const QString &, const QByteArray &) -> std::optional<bool> { return true; };
    core.isHere = [](const QString &) { return false; };
    core.knows = [](const QString &) { return true; };
    core.heardHello = [](const QString &) { return false; };
    federation.bind(core);
    federation.start();
    QCoreApplication::processEvents();
    QPointer<MemorySocket> socket = dialledSocket;
    FUZZ_REQUIRE(socket);

    // The via relay's hello and its answer bring the link up.
    const QByteArray challenge(32, '\x5a');
    socket->say(Json{{"hello", challenge.toHex().toStdString()},
                     {"relay", Json{{"id", via.account().toStdString()}, {"key", via.publicKey().toBase64().toStdString()}}}});
    FUZZ_REQUIRE(!socket->texts.empty());
    const Json dial = socket->texts.back();
    const QByteArray c = QByteArray::fromHex(QByteArray::fromStdString(dial["c"].get<std::string>()));
    const QByteArray sig = via.sign(fed::Federation::answerBytes(via.account(), c, viaUrl, federation.id()));
    socket->say(Json{{"ok", true}, {"fed", 1}, {"id", via.account().toStdString()}, {"stay", true},
                     {"public", "public"}, {"sig", sig.toBase64().toStdString()}});
    FUZZ_REQUIRE(federation.links().size() == 1);

    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t kind = data[at];
        const size_t length = std::min<size_t>((size_t(data[at + 1]) << 8 | data[at + 2]) & 0x7FF, size - at - 3);
        const QByteArray body = fuzzBytes(data + at + 3, length);
        at += 3 + length;
        if (!socket || !socket->isOpen())
            break;
        if (kind & 1)
            emit socket->textReceived(QString::fromUtf8(body));
        else
            socket->sayBinary(body);
        if (kind & 4)
            clock.advance(1000);
    }
    clock.advance(60000);
    federation.stop();
    QCoreApplication::processEvents();
    return 0;
}
