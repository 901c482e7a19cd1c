// A small coverage-guided mutation driver for the fuzz targets, for g++ with
// -fsanitize=address,undefined -fsanitize-coverage=trace-pc. Each target
// defines LLVMFuzzerTestOneInput (and may define LLVMFuzzerInitialize), so
// the same targets also link with clang's -fsanitize=fuzzer.
//
//   fuzz_<name> [-seconds=N] [-runs=N] [-seed=N] [-max_len=N] <corpus folder or file>...
//
// Every corpus file runs first; then mutated inputs run until the time or
// the run count is used up. An input that reaches new code joins the corpus
// in memory. A crash is reported by the sanitizers; the input that caused it
// is written to ./crash-<name>.input as the process ends.

#include <sanitizer/common_interface_defs.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

constexpr size_t kMapSize = 1 << 16;
uint8_t edges[kMapSize];
uintptr_t previous = 0;

} // namespace

// Called at every instrumented block: an edge is (previous block, this block).
// Not checked by the sanitizers: ifunc resolvers call it before they start.
extern "C" __attribute__((no_sanitize_coverage, no_sanitize_address, no_sanitize_undefined)) void
__sanitizer_cov_trace_pc() {
    const uintptr_t pc = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    const uintptr_t here = (pc >> 4) ^ (pc << 8);
    edges[(here ^ previous) & (kMapSize - 1)] = 1;
    previous = here >> 1;
}

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<uint8_t> seenEdges(kMapSize, 0);
std::string lastInputPath;

const Bytes *current = nullptr;

bool runOne(const Bytes &input) {
    std::memset(edges, 0, sizeof edges);
    previous = 0;
    current = &input;
    LLVMFuzzerTestOneInput(input.data(), input.size());
    current = nullptr;
    bool fresh = false;
    for (size_t i = 0; i < kMapSize; ++i)
        if (edges[i] && !seenEdges[i]) {
            seenEdges[i] = 1;
            fresh = true;
        }
    return fresh;
}

} // namespace

// Keeps the input that failed; the sanitizers call it before they end the
// process, and so do the targets' own checks.
extern "C" void fuzzKeepInput() {
    if (!current)
        return;
    if (FILE *f = std::fopen(lastInputPath.c_str(), "wb")) {
        std::fwrite(current->data(), 1, current->size(), f);
        std::fclose(f);
        std::fprintf(stderr, "the failing input is in %s\n", lastInputPath.c_str());
    }
}

namespace {

Bytes readFile(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const char *const kTokens[] = {"{", "}", "[", "]", "\"", ":", ",", "0", "-1", "true", "null", "\"v\"", "\"k\"",
                               "\"b\"", "\"f\"", "\"i\"", "\"a\"", "1e309", "\\u0000", "\xff\xff\xff\xff",
                               "\x00\x00\x00\x00", "\x7f\xff\xff\xff", "\x80\x00\x00\x00"};

void mutate(Bytes &b, const std::vector<Bytes> &corpus, std::mt19937_64 &rng, size_t maxLen) {
    auto pick = [&](size_t n) { return n == 0 ? 0 : size_t(rng() % n); };
    const int steps = 1 + int(rng() % 4);
    for (int s = 0; s < steps; ++s) {
        switch (rng() % 9) {
        case 0: // flip a bit
            if (!b.empty())
                b[pick(b.size())] ^= uint8_t(1u << (rng() % 8));
            break;
        case 1: // set a byte
            if (!b.empty())
                b[pick(b.size())] = uint8_t(rng());
            break;
        case 2: { // insert random bytes
            const size_t at = pick(b.size() + 1), n = 1 + pick(8);
            Bytes add(n);
            for (auto &c : add)
                c = uint8_t(rng());
            b.insert(b.begin() + long(at), add.begin(), add.end());
            break;
        }
        case 3: { // delete a range
            if (b.empty())
                break;
            const size_t at = pick(b.size()), n = 1 + pick(std::min<size_t>(16, b.size() - at));
            b.erase(b.begin() + long(at), b.begin() + long(std::min(b.size(), at + n)));
            break;
        }
        case 4: { // duplicate a range
            if (b.empty())
                break;
            const size_t at = pick(b.size()), n = 1 + pick(std::min<size_t>(64, b.size() - at));
            Bytes part(b.begin() + long(at), b.begin() + long(std::min(b.size(), at + n)));
            b.insert(b.begin() + long(pick(b.size() + 1)), part.begin(), part.end());
            break;
        }
        case 5: { // splice with another input
            const Bytes &other = corpus[pick(corpus.size())];
            if (other.empty())
                break;
            const size_t from = pick(other.size()), n = 1 + pick(other.size() - from);
            const size_t at = pick(b.size() + 1);
            b.erase(b.begin() + long(at), b.begin() + long(std::min(b.size(), at + n)));
            b.insert(b.begin() + long(at), other.begin() + long(from), other.begin() + long(from + n));
            break;
        }
        case 6: { // a token
            const char *t = kTokens[pick(std::size(kTokens))];
            const size_t n = std::max<size_t>(1, std::strlen(t));
            b.insert(b.begin() + long(pick(b.size() + 1)), t, t + n);
            break;
        }
        case 7: // an interesting byte
            if (!b.empty())
                b[pick(b.size())] = uint8_t(std::array<uint8_t, 6>{0, 1, 0x7f, 0x80, 0xfe, 0xff}[pick(6)]);
            break;
        case 8: // cut the end
            if (!b.empty())
                b.resize(pick(b.size()));
            break;
        }
    }
    if (b.size() > maxLen)
        b.resize(maxLen);
}

} // namespace

int main(int argc, char **argv) {
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    double seconds = 5;
    long runs = -1;
    uint64_t seed = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    size_t maxLen = 4096;
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("-seconds=", 0) == 0)
            seconds = std::atof(a.c_str() + 9);
        else if (a.rfind("-runs=", 0) == 0)
            runs = std::atol(a.c_str() + 6);
        else if (a.rfind("-seed=", 0) == 0)
            seed = std::strtoull(a.c_str() + 6, nullptr, 10);
        else if (a.rfind("-max_len=", 0) == 0)
            maxLen = size_t(std::atol(a.c_str() + 9));
        else if (!a.empty() && a[0] == '-')
            std::fprintf(stderr, "ignored option %s\n", a.c_str());
        else
            inputs.emplace_back(a);
    }
    const std::string name = std::filesystem::path(argv[0]).filename().string();
    lastInputPath = "crash-" + name + ".input";
    __sanitizer_set_death_callback(fuzzKeepInput);

    std::vector<Bytes> corpus;
    for (const auto &in : inputs) {
        if (std::filesystem::is_directory(in)) {
            std::vector<std::filesystem::path> files;
            for (const auto &e : std::filesystem::directory_iterator(in))
                if (e.is_regular_file())
                    files.push_back(e.path());
            std::sort(files.begin(), files.end());
            for (const auto &f : files)
                corpus.push_back(readFile(f));
        } else {
            corpus.push_back(readFile(in));
        }
    }
    if (corpus.empty())
        corpus.push_back({});
    for (const Bytes &b : corpus)
        runOne(b);
    std::printf("%s: %zu corpus inputs ran, seed %llu\n", name.c_str(), corpus.size(),
                static_cast<unsigned long long>(seed));

    std::mt19937_64 rng(seed);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long done = 0;
    while ((runs < 0 || done < runs) && (runs >= 0 || std::chrono::steady_clock::now() < until)) {
        Bytes b = corpus[size_t(rng() % corpus.size())];
        mutate(b, corpus, rng, maxLen);
        if (runOne(b))
            corpus.push_back(std::move(b));
        ++done;
    }
    size_t covered = size_t(std::count(seenEdges.begin(), seenEdges.end(), 1));
    std::printf("%s: %ld mutated runs, %zu inputs, %zu edges, no failure\n", name.c_str(), done, corpus.size(),
                covered);
    return 0;
}
