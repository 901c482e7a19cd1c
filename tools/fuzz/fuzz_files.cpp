// The relay's file service: what clients send it over HTTP and what it
// reads back from its own folders. The first byte picks the input: even,
// the bytes are a space record (meta.json) that must survive a round trip;
// odd, they are raw HTTP sent to a running service holding one space with
// one unfinished and one finished file.
#include "quorvel_relay/files/files.h"
#include "quorvel_relay/files/files_parts.h"
#include "tools/fuzz/fuzz_check.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_base/web/memory_stream.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace quorvel::relay;

namespace {

QCoreApplication *app = nullptr;
const QString kFuzzSpace = QStringLiteral("0123456789abcdef0123456789abcdef");

void writeSeed(const QString &root)
{
    QDir().mkpath(root + '/' + kFuzzSpace + "/blobs");
    QFile meta(root + '/' + kFuzzSpace + "/meta.json");
    meta.open(QIODevice::WriteOnly);
    // The token is 64 times "a".
    meta.write("{\"v\":1,\"h\":\"ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb\",\"o\":\"\","
               "\"by\":\"x\",\"c\":1,\"d\":\"2026-01-01\",\"seq\":0,\"blobs\":["
               "{\"id\":\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\",\"by\":\"x\",\"z\":64,\"h\":0,\"at\":1},"
               "{\"id\":\"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\",\"by\":\"x\",\"z\":16,\"h\":16,\"done\":1,\"at\":1}]}");
    meta.close();
    QFile part(root + '/' + kFuzzSpace + "/blobs/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.part");
    part.open(QIODevice::WriteOnly);
    QFile done(root + '/' + kFuzzSpace + "/blobs/bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
    done.open(QIODevice::WriteOnly);
    done.write(QByteArray(16, 'b'));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    app = new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static stelvane::FakeClock clock(1'767'225'600'000LL);
    static QTemporaryDir dir;
    if (size < 1)
        return 0;
    const QByteArray bytes = fuzzBytes(data + 1, size - 1);
    if ((data[0] & 1) == 0) {
        const auto json = stelvane::parseJson(bytes);
        if (!json)
            return 0;
        FilesSpacePtr space;
        try {
            space = filesSpaceFromJson(kFuzzSpace, *json);
        } catch (const std::exception &) {
            return 0; // an unreadable record is left out
        }
        for (const auto &[id, blob] : space->blobs) {
            FUZZ_REQUIRE(Files::_hex(blob->id, 32));
            if (blob->chunks)
                for (const auto &chunk : *blob->chunks)
                    FUZZ_REQUIRE(Files::_hex(chunk.hash, 64));
        }
        const QByteArray once = stelvane::dumpJson(filesSpaceJson(*space));
        const auto again = filesSpaceFromJson(kFuzzSpace, *stelvane::parseJson(once));
        FUZZ_REQUIRE(stelvane::dumpJson(filesSpaceJson(*again)) == once);
        return 0;
    }
    const QString root = dir.filePath(QStringLiteral("files"));
    QDir(root).removeRecursively();
    writeSeed(root);
    Files files(FilesConfig{}, root, nullptr);
    auto starting = files.start();
    while (!starting.isReady())
        QCoreApplication::processEvents();
    stelvane::web::HttpServer server;
    files.serveOn(&server);
    auto [client, served] = stelvane::web::MemoryStream::pair();
    server.adopt(served);
    client->start();
    client->write(bytes);
    client->finish();
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    qint64 used = 0;
    for (const auto &[id, u] : files.usedBySpace())
        used += u;
    FUZZ_REQUIRE(files.stored() == used);
    server.closeAll();
    files.stop();
    delete client;
    QCoreApplication::processEvents();
    // Nothing may be written outside the service's folder.
    FUZZ_REQUIRE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot) == QStringList{"files"});
    return 0;
}
