/*
 * Gives the fuzz targets their input as a QByteArray and a check that stays active with NDEBUG
 * defined, unlike assert. A failed check prints its condition and place, calls the keep hook, then
 * aborts, so the hook has to return for the abort to happen.
 */
#pragma once

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" void fuzzKeepInput();

// A round-trip or invariant check inside a fuzz target: stops the run like
// a sanitizer finding does.
#define FUZZ_REQUIRE(cond)                                                                                 \
    do {                                                                                                   \
        if (!(cond)) {                                                                                     \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);            \
            fuzzKeepInput();                                                                               \
            std::abort();                                                                                  \
        }                                                                                                  \
    } while (0)

// Copies the bytes, so the result may outlive the fuzzer's buffer; a size of 0 gives an empty
// array.
inline QByteArray fuzzBytes(const uint8_t *data, size_t size) {
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}
