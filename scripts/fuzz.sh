#!/usr/bin/env bash
# Builds the fuzz targets under tools/fuzz with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/ (only the libraries they need)
# and runs each one briefly over its seed corpus. Part of ./test.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# g++ warns of false uninitialised reads under AddressSanitizer.
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -Wno-maybe-uninitialized"
libs="stelvane_crypto;quorvel_relay;stelvane_notes;stelvane_plugin_kit"
if [ -f build-fuzz/build.ninja ] && ! grep -q "^STELVANE_LIBS:STRING=$libs\$" build-fuzz/CMakeCache.txt; then
  cmake -S . -B build-fuzz -DSTELVANE_LIBS="$libs" # a folder made before the code targets came
fi
# CI (CI=true) fails on a compiler warning, as scripts/setup.sh's build does.
werror=OFF
[ "${CI:-}" = true ] && werror=ON
if [ -f build-fuzz/build.ninja ] && [ "$werror" = ON ] && ! grep -q "^STELVANE_WERROR:BOOL=ON\$" build-fuzz/CMakeCache.txt; then
  cmake -S . -B build-fuzz -DSTELVANE_WERROR=ON
fi
if [ ! -f build-fuzz/build.ninja ]; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSTELVANE_LIBS="$libs" -DSTELVANE_BENCH=OFF -DSTELVANE_FUZZ=ON -DSTELVANE_WERROR=$werror \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
fi
cmake --build build-fuzz -j"${FUZZ_JOBS:-$(nproc)}" --target fuzz_targets
cd build-fuzz
ctest -L fuzz --output-on-failure -j"$(nproc)" --timeout 120
