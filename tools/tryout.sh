#!/usr/bin/env bash
# Tries the console on this machine as two newcomers would: the try-out
# network (the project's relay with the network's account and handle
# directories standing in beside it, on loopback) and two consoles, each in a
# throw-away HOME pointed at it, on your display.
#
#   tools/tryout.sh          # or ./run --tryout
#   tools/tryout.sh --fresh  # forgets the network's accounts first
#
# The network keeps its accounts and usernames in .tmp/tryout/network (kept
# from one run to the next); the consoles' homes are made anew each run.
# Ctrl-C stops the network and both consoles, by the ids this script
# started (a console by the id it runs under after a sign-in started it
# again). Needs only a display; the scripted walk-throughs beside it
# (tools/*_tryout.sh) need Xvfb, xdotool, xprop, ImageMagick's import, and
# xclip and zbarimg (zbar-tools) where they read the clipboard or a code.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=${OUT:-$ROOT/.tmp/tryout}
BUILD=${BUILD:-$ROOT/build}
NETWORK=$OUT/network
# shellcheck source=tools/tryout_common.sh
. "$ROOT/tools/tryout_common.sh"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "tryout: no display to show the consoles on (set DISPLAY, or use xvfb-run)." >&2
  exit 1
fi
SCREEN=${DISPLAY:-}
for exe in quorvel_messaging/quorvel_tryout_network runner/Tessaline; do
  if [ ! -x "$BUILD/$exe" ]; then
    echo "tryout: $BUILD/$exe is not built (./run builds it; or" \
      "cmake --build build --target quorvel_tryout_network Tessaline)." >&2
    exit 1
  fi
done

[ -d "$OUT" ] && tryout_stop_all # what a run before left going
rm -rf "$OUT"/home-* "$OUT"/*.log "$OUT"/*.out "$OUT"/*.err
[ "${1:-}" = "--fresh" ] && rm -rf "$NETWORK"
mkdir -p "$OUT" "$NETWORK"

stopping=0
stop() {
  [ "$stopping" = 1 ] && return
  stopping=1
  echo
  echo "tryout: stopping the consoles and the network"
  tryout_stop_all
  exit 0
}
trap stop INT TERM HUP EXIT

TRYOUT_NETWORK_ARGS=(--state "$NETWORK")
tryout_relay >/dev/null
for who in a b; do
  tryout_home "$OUT/home-$who"
  tryout_console "$OUT/home-$who" "console-$who"
done

cat <<TEXT

The try-out network runs on $HUB with two consoles on it (their windows may
lie on top of each other: move one aside). Their homes:
  A  $OUT/home-a
  B  $OUT/home-b
Accounts and usernames live in the network's directory, outside the
consoles: here the try-out network's stand-in, kept in
  $NETWORK

On each console:
  1. "Sign in with your phone": a username (say "ana" on A, "ben" on B) and
     any phone number (say +1 555 0100 and +1 555 0101), then "Text me a code".
     A number the network has not seen gets a new account; the code is
     printed below: type it in, then "Sign in" (the same button).
  2. The username typed is claimed for the new account (Settings > Me in
     "Open Stelvane" changes it); the console then shows its home.
  3. Add the other as a friend by that username; the other accepts.
  4. Send a message; reply, react, send a picture. (Editing and deleting a
     message, and a group of friends from "New message", need a phone: the
     console offers neither.)
  5. Make a circle, invite the other from it; the other joins from the
     invite's card at the top of the Messages list. The circle then shows
     in its maker's console sidebar.
  6. Call the other from the chat's head (the phone button): the other's
     window rings with "Decline" and "Answer"; the call page's red "Leave"
     button hangs up.
The older accounts "dev" and "sam" sign in with "Sign in to your account"
(passwords "dev words tryout" and "sam words tryout").

To see the consoles go offline and come back, stop the network with
  kill \$(cat $OUT/relay.pid)
(the console's account card then shows a grey square, "Not connected", and
the client's Settings > Relay server says the connection was lost); it
starts again here 10 seconds later, on the same address and folder.
Ctrl-C stops it all. The codes, as the network "texts" them:
TEXT

codes() {
  # The network's lines from here on: its codes.
  tail -n +1 -F "$OUT/relay.out" 2>/dev/null > >(grep --line-buffered '^code ') &
  echo $! >"$OUT/codes.pid"
}
codes
while :; do
  while kill -0 "$(cat "$OUT/relay.pid" 2>/dev/null || echo 0)" 2>/dev/null; do sleep 1; done
  echo "tryout: the network stopped; it starts again in 10 seconds" >&2
  sleep 10
  kill "$(cat "$OUT/codes.pid")" 2>/dev/null || true
  tryout_relay >/dev/null
  echo "tryout: the network is back on $HUB"
  codes
done
