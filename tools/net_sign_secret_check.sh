#!/usr/bin/env bash
# Checks that the client's network key (P-256), and the console's identity
# key, are never a branch or a memory index while they are read (from the
# hex text their files hold, and from their bytes), while the key signs
# (with the nonce made from the key and the message) and while it agrees a
# shared secret with a peer's key: the test marks the key, or its text,
# undefined and memcheck reports any use of it in a branch or an address.
# Nothing is suppressed: the digits are read by the base library's
# constant-time hex reading, the nonce is made by HMAC-SHA-256, and the
# public key, the signature and the agreement by the base library's
# constant-time P-256. Needs valgrind (in scripts/setup.sh).
# Usage: tools/net_sign_secret_check.sh [build folder]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
check() {
  QT_QPA_PLATFORM=offscreen valgrind --tool=memcheck --error-exitcode=1 --track-origins=yes "$@"
}
check "$build/stelvane_crypto/stelvane_crypto_core_tests" --gtest_filter='NetSignSecrets.*'
# The console's own identity, read from its text as identity.key holds it.
check "$build/quorvel_messaging/quorvel_messaging_standalone_tests" --gtest_filter='IdentitySecrets.*'
