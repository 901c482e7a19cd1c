#!/usr/bin/env bash
# Tries the console's wallet as a new user would, on this machine only:
# a relay on loopback with "/chain" in front of a local chain node (the dev
# words' accounts, 10,000 MON each), the console pointed at it through its
# own settings file in a throw-away HOME, shown on a virtual screen.
#
#   tools/wallet_tryout.sh start   # starts it all, prints where things are
#   tools/wallet_tryout.sh checks  # signs in as "dev", opens the wallet, copies,
#                                  # opens the explorer, reads the QR
#   tools/wallet_tryout.sh shot N  # screenshot to $OUT/N.png
#   tools/wallet_tryout.sh stop    # stops what start started
#
# Drive the window with xdotool (DISPLAY=:79); the stub xdg-open writes each
# link it is asked to open to $OUT/opened.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=${OUT:-$ROOT/.tmp/tryout}
SCREEN=${SCREEN:-:79}
BUILD=${BUILD:-$ROOT/build}

start() {
  rm -rf "$OUT" && mkdir -p "$OUT/home" "$OUT/bin"
  local home=$OUT/home
  # The stub browser.
  cat >"$OUT/bin/xdg-open" <<STUB
#!/bin/sh
printf '%s\n' "\$*" >>"$OUT/opened.txt"
STUB
  chmod +x "$OUT/bin/xdg-open"

  "$BUILD/quorvel_messaging/quorvel_wallet_tryout_relay" >"$OUT/relay.out" 2>"$OUT/relay.err" &
  echo $! >"$OUT/relay.pid"
  for _ in $(seq 120); do grep -q '^hub ' "$OUT/relay.out" 2>/dev/null && break; sleep 0.5; done
  local hub
  hub=$(sed -n 's/^hub //p' "$OUT/relay.out")
  [ -n "$hub" ] || { echo "the relay did not start:" >&2; cat "$OUT/relay.err" >&2; exit 1; }

  # The console's settings before its first start: the relay to use.
  local data="$home/.local/share/Stelvane Admin"
  mkdir -p -m 700 "$home/.local" "$home/.local/share" "$data" "$data/account"
  printf '{"prefs":{"net_hub":"%s"}}\n' "$hub" >"$data/account/standalone.json"

  Xvfb "$SCREEN" -screen 0 1280x900x24 -nolisten tcp >"$OUT/xvfb.log" 2>&1 &
  echo $! >"$OUT/xvfb.pid"
  sleep 1
  env -i PATH="$OUT/bin:/usr/bin:/bin" HOME="$home" DISPLAY="$SCREEN" LANG=C.UTF-8 \
    "$BUILD/runner/Tessaline" >"$OUT/console.log" 2>&1 &
  echo $! >"$OUT/console.pid"
  echo "hub $hub"
  sed -n 's/^node /node /p' "$OUT/relay.out"
  echo "home $home"
}

shot() { DISPLAY=$SCREEN import -window root "$OUT/$1.png"; echo "$OUT/$1.png"; }

# Where things are on the 1280x900 screen, as the console lays them out
# (welcome, sign-in, the console's side row, the client's rail and pages).
checks() {
  export DISPLAY=$SCREEN
  local x=xdotool
  sleep 6
  $x mousemove 650 392 click 1; sleep 2                   # "Sign in to your account"
  $x mousemove 650 192 click 1; sleep 0.3; $x type --delay 40 dev
  $x mousemove 650 240 click 1; sleep 0.3; $x type --delay 40 "dev words tryout"
  $x key Return; sleep 10; shot signed-in
  $x mousemove 106 166 click 1; sleep 4                   # "Open Stelvane"
  $x mousemove 30 233 click 1; sleep 8; shot wallet       # the rail's wallet
  printf 'held (look at wallet.png): 10,000 MON expected\n'
  $x mousemove 995 539 click 1; sleep 1.5                 # the network row's copy
  printf 'clipboard: %s\n' "$(timeout 5 xclip -o -selection clipboard)"
  $x mousemove 1047 539 click 1; sleep 3                  # the network row's explorer
  printf 'opened: %s\n' "$(tail -1 "$OUT/opened.txt" 2>/dev/null)"
  $x mousemove 478 388 click 1; sleep 4; shot deposit     # Deposit
  printf 'qr: %s\n' "$(zbarimg -q --raw "$OUT/deposit.png" 2>/dev/null)"
}

stop() {
  for p in console relay xvfb; do
    [ -f "$OUT/$p.pid" ] && kill "$(cat "$OUT/$p.pid")" 2>/dev/null || true
  done
}

"${1:-start}" "${@:2}"
