// Throughput of the WebSocket engine and the HTTP request reader, the two
// paths every relay frame and every local API call go through.
#include "stelvane_base/web/http_parse.h"
#include "stelvane_base/web/ws_engine.h"

#include <benchmark/benchmark.h>

using namespace stelvane::web;

// A client sends messages of the given size; the server engine reads them.
static void BM_ServerReadsClientMessages(benchmark::State &state) {
    const qsizetype size = qsizetype(state.range(0));
    WsEngine client(WsRole::Client);
    const QByteArray payload(size, 'm');
    QByteArray wire;
    for (int i = 0; i < 16; ++i)
        client.queueBinary(payload);
    // The sixteen messages are framed once, ahead of the loop, so only the reading is timed.
    wire = client.takeOutput();
    for (auto _ : state) {
        // A new engine each round reads the same bytes from the same starting state; making it is
        // part of the time.
        WsEngine server(WsRole::Server);
        auto events = server.feed(wire);
        benchmark::DoNotOptimize(events);
    }
    // Counts the bytes on the wire, framing included, not just the payload.
    state.SetBytesProcessed(state.iterations() * wire.size());
}
BENCHMARK(BM_ServerReadsClientMessages)->Arg(64)->Arg(4096)->Arg(262144);

// The same bytes in small chunks, as they come off a slow link.
static void BM_ServerReadsInSmallChunks(benchmark::State &state) {
    WsEngine client(WsRole::Client);
    for (int i = 0; i < 64; ++i)
        client.queueBinary(QByteArray(1000, 'c'));
    const QByteArray wire = client.takeOutput();
    for (auto _ : state) {
        WsEngine server(WsRole::Server);
        // A chunk is shorter than one 1000-byte message, so each message is spread over at least
        // two feeds. mid() cuts the last chunk short at the end of the data, and its copying is
        // timed too.
        for (qsizetype at = 0; at < wire.size(); at += 536)
            benchmark::DoNotOptimize(server.feed(wire.mid(at, 536)));
    }
    state.SetBytesProcessed(state.iterations() * wire.size());
}
BENCHMARK(BM_ServerReadsInSmallChunks);

static void BM_ClientFramesMessages(benchmark::State &state) {
    const QByteArray payload(qsizetype(state.range(0)), 'f');
    WsEngine client(WsRole::Client);
    for (auto _ : state) {
        // One client serves all rounds; taking the output each time leaves one message to frame
        // per round.
        client.queueBinary(payload);
        benchmark::DoNotOptimize(client.takeOutput());
    }
    state.SetBytesProcessed(state.iterations() * payload.size());
}
BENCHMARK(BM_ClientFramesMessages)->Arg(64)->Arg(65536);

static void BM_ReadPipelinedRequests(benchmark::State &state) {
    QByteArray wire;
    // Content-Length must match the 17 bytes of the body, or the next request would be read from
    // the wrong place.
    for (int i = 0; i < 32; ++i)
        wire += "POST /api/v1/thing?id=42 HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nUser-Agent: bench\r\n"
                "Accept: application/json\r\nContent-Type: application/json\r\nContent-Length: 17\r\n\r\n"
                "{\"hello\":\"world\"}";
    for (auto _ : state) {
        QByteArray rest = wire;
        int n = 0;
        while (!rest.isEmpty()) {
            HttpRequestReader reader;
            auto s = reader.feed(rest);
            // An empty feed lets a reader that paused after the head go on with the bytes it
            // already has.
            while (s == HttpRequestReader::Status::Head)
                s = reader.feed({});
            // Leaves the loop on any other status, which would otherwise retry the same bytes
            // forever.
            if (s != HttpRequestReader::Status::Done)
                break;
            benchmark::DoNotOptimize(reader.take());
            // What follows this request goes to the next reader, until the 32nd leaves nothing
            // over.
            rest = reader.leftover();
            ++n;
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(BM_ReadPipelinedRequests);

BENCHMARK_MAIN();
