#!/usr/bin/env bash
# Checks that AES-GCM never branches on, or indexes memory by, its key: the
# test marks the key undefined and memcheck reports any use of it in a
# branch or an address. Needs valgrind (apt-get install valgrind).
# Usage: tools/gcm_secret_check.sh [build folder]
set -euo pipefail
build="${1:-$(dirname "$0")/../build}"
exec valgrind --tool=memcheck --error-exitcode=1 --track-origins=yes \
  "$build/stelvane_crypto/stelvane_crypto_core_tests" --gtest_filter='FastGcmSecrets.*'
