#!/usr/bin/env bash
# Checks that the client's network signing (P-256, the nonce made from the
# key and the message) never branches on, or indexes memory by, its key or
# that nonce: the test marks the key undefined and memcheck reports any use
# of it in a branch or an address. Nothing is suppressed: the nonce is made
# by HMAC-SHA-256 and the signature by the base library's constant-time
# P-256 signer. Needs valgrind (in scripts/setup.sh).
# Usage: tools/net_sign_secret_check.sh [build folder]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
QT_QPA_PLATFORM=offscreen exec valgrind --tool=memcheck --error-exitcode=1 --track-origins=yes \
  "$build/stelvane_crypto/stelvane_crypto_core_tests" --gtest_filter='NetSignSecrets.*'
