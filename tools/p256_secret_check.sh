#!/usr/bin/env bash
# Checks that the relay's P-256 signing, the reading of its key file's hex
# text into the secret, and the public key it makes from a secret never
# branch on, or index memory by, the secret, its text or the nonce made from
# it: the test marks the secret, or its text, undefined and memcheck reports
# any use of it in a branch or an address. Nothing is suppressed: the digits
# are read by the base library's constant-time hex reading, and every step
# on the secret and the nonce is the base library's constant-time P-256
# (stelvane_base/p256.h), which the client signs with too. Needs valgrind
# (in scripts/setup.sh).
# Usage: tools/p256_secret_check.sh [build folder]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
QT_QPA_PLATFORM=offscreen exec valgrind --tool=memcheck --error-exitcode=1 --track-origins=yes \
  "$build/quorvel_relay/quorvel_relay_hub_tests" --gtest_filter='P256Secrets.*'
