// The sealed formats: file pieces by run, the forward-secret seal and its
// unwrap for several devices, and the password key at its default cost.
#include "stelvane_crypto/account_crypto.h"
#include "stelvane_crypto/file_seal.h"
#include "stelvane_crypto/forward_secrecy.h"

#include <benchmark/benchmark.h>

using namespace stelvane::crypto;

namespace {

const QString kFrom(32, QLatin1Char('5'));
const QString kTo(32, QLatin1Char('6'));

// A run of whole 256 KiB pieces; sealing and opening should stay close to
// the speed of the cipher itself.
void FileSealRun(benchmark::State &state) {
    const qint64 pieces = state.range(0);
    const qint64 total = pieces * FileSeal::kPieceSize;
    SealRun run{QByteArray(32, 'k'), QByteArray(8, 'n'), QStringLiteral("0a0b"), total, 0,
                QByteArray(total, 'p'), FileSeal::kPieceSize};
    for (auto _ : state)
        benchmark::DoNotOptimize(FileSeal::sealRun(run));
    state.SetBytesProcessed(state.iterations() * total);
}
BENCHMARK(FileSealRun)->Arg(1)->Arg(16);

void FileOpenRun(benchmark::State &state) {
    const qint64 pieces = state.range(0);
    const qint64 total = pieces * FileSeal::kPieceSize;
    SealRun run{QByteArray(32, 'k'), QByteArray(8, 'n'), QStringLiteral("0a0b"), total, 0,
                QByteArray(total, 'p'), FileSeal::kPieceSize};
    const OpenRun open{run.fileKey, run.noncePrefix, run.blobId, total, 0, FileSeal::sealRun(run),
                       FileSeal::kPieceSize};
    for (auto _ : state)
        benchmark::DoNotOptimize(FileSeal::openRun(open));
    state.SetBytesProcessed(state.iterations() * total);
}
BENCHMARK(FileOpenRun)->Arg(1)->Arg(16);

std::vector<FsBundle> bundles(int n, std::vector<FsPrekey> *keep = nullptr) {
    std::vector<FsBundle> out;
    for (int i = 0; i < n; ++i) {
        const auto kem = MlKem768::generate();
        FsPrekey prekey(QStringLiteral("%1").arg(i, 8, 16, QLatin1Char('0')), NetKeys::generate(), 0, kem.seed);
        FsBundle b;
        b.device = QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'));
        b.prekey = prekey.id();
        b.key = prekey.keys().publicKey();
        b.kem = kem.keyPair.encapsulationKey;
        b.version = 2;
        out.push_back(b);
        if (keep)
            keep->push_back(prekey);
    }
    return out;
}

// One message to n devices, classical (arg 1 = 0) or post-quantum (1).
// The time a send spends on the worker grows with the devices.
void ForwardSecretSeal(benchmark::State &state) {
    const auto targets = bundles(int(state.range(0)));
    const bool pq = state.range(1) != 0;
    const QByteArray key(32, 'c'), plain(1000, 'm');
    for (auto _ : state)
        benchmark::DoNotOptimize(ForwardSecrecy::seal(true, plain, kFrom, key, pq, targets, kTo));
}
BENCHMARK(ForwardSecretSeal)->Args({1, 0})->Args({8, 0})->Args({1, 1})->Args({8, 1});

void ForwardSecretUnwrap(benchmark::State &state) {
    std::vector<FsPrekey> prekeys;
    const auto targets = bundles(1, &prekeys);
    const bool pq = state.range(0) != 0;
    const QByteArray key(32, 'c'), plain(1000, 'm');
    const QByteArray sealed = ForwardSecrecy::seal(true, plain, kFrom, key, pq, targets, kTo);
    FsOpenJob job;
    job.prekeyScalar = prekeys[0].keys().scalar();
    job.device = targets[0].device;
    job.from = kFrom;
    job.to = kTo;
    job.conversationKey = key;
    job.sealed = sealed;
    job.at = pq ? 36 : 34;
    job.headLength = pq ? 36 + 1168 : 34 + 80;
    if (pq)
        job.decapsulationKey = prekeys[0].kem()->decapsulationKey;
    for (auto _ : state)
        benchmark::DoNotOptimize(ForwardSecrecy::unwrap(job));
}
BENCHMARK(ForwardSecretUnwrap)->Arg(0)->Arg(1);

// Argon2id at the costs new accounts use (64 MiB, 3 passes, 1 lane).
void PasswordKeyDefault(benchmark::State &state) {
    const QByteArray salt(16, 's');
    for (auto _ : state)
        benchmark::DoNotOptimize(AccountCrypto::passwordKey(QStringLiteral("correct horse"), salt, 1, 65536, 3));
}
BENCHMARK(PasswordKeyDefault)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
