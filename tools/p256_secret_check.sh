#!/usr/bin/env bash
# Checks that the relay's P-256 signing never branches on, or indexes memory
# by, its secret or the nonce made from it: the test marks the secret
# undefined and memcheck reports any use of it in a branch or an address.
# What OpenSSL does with the nonce (its read, k·G, r) and with the public key
# made from the secret is listed, with the reason, in
# p256_secret_check.supp. Needs valgrind (in scripts/setup.sh).
# Usage: tools/p256_secret_check.sh [build folder]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
QT_QPA_PLATFORM=offscreen exec valgrind --tool=memcheck --error-exitcode=1 --track-origins=yes \
  --suppressions="$here/p256_secret_check.supp" \
  "$build/quorvel_relay/quorvel_relay_hub_tests" --gtest_filter='P256Secrets.*'
